// The postcode and first-name lists the build puts beside the program: what a user gets from them
// in the address window, and the layout and order the start reads them in.
#include "adr_dataunit.h"
#include "editaids.h"
#include "program_init.h"
#include "test_adr_support.h"
#include "tw_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

using namespace adrtest;

namespace {

class ShippedLists : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        savedResources = ResourcesDir;
        ResourcesDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        clearLists();
    }
    void TearDown() override
    {
        clearLists();
        ResourcesDir = savedResources;
        DataTest::TearDown();
    }
    static void clearLists()
    {
        for (TStringList *l : {&SettingsLists.PlzListD, &SettingsLists.PlzListA, &SettingsLists.PlzListB, &SettingsLists.PlzListCH, &SettingsLists.VornamenList})
            l->Clear();
    }
    // The lines of a list file as the program reads them (UTF-8), failing on bytes that are not.
    static QStringList fileLines(const QString &Name)
    {
        QFile f(ResourcesDir + Name);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << qPrintable(f.fileName());
            return {};
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(f.readAll());
        EXPECT_FALSE(utf8.hasError()) << qPrintable(Name) << " is not UTF-8";
        QStringList lines = text.split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.last().isEmpty()) << qPrintable(Name) << ": the last line has no line end";
        lines.removeLast();
        return lines;
    }
    QString savedResources;
};

TEST_F(ShippedLists, TownsAndSalutationsComeFromTheRealLists)
{
    LoadReferenceLists();
    // Real lists, not the samples of a few dozen lines.
    EXPECT_GT(SettingsLists.PlzListD.Count(), 8000);
    EXPECT_GT(SettingsLists.PlzListA.Count(), 2000);
    EXPECT_GT(SettingsLists.VornamenList.Count(), 10000);

    const TMyStrList noView;
    const TAdrList noAddresses;
    const struct {
        const char *land, *plz;
        QStringList towns;
    } towns[] = {
        {"D", "80331", {"München"}},
        {"D", "24937", {"Flensburg"}},
        {"", "79098", {"Freiburg"}},                 // the source's "im Breisgau" is a note beside the name
        {"D", "99998", {"Körner", "Weinbergen"}},    // every town of a shared postcode is offered
        {"D", "01454", {"Radeberg", "Großerkmannsdorf", "Ullersdorf", "Wachau"}}, // the others lie "bei Radeberg"
        {"A", "1010", {"Wien"}},
        {"a", "9992", {"Iselsberg-Stronach"}},
        {"CH", "8001", {"Zürich"}},
        {"B", "1000", {"Brüssel"}},
        {"A", "80331", {"München"}},                 // five digits are a German postcode whatever the country
        {"D", "00000", {}},
    };
    for (const auto &c : towns)
        EXPECT_EQ(TownsForPostcode(QString::fromUtf8(c.land), QString::fromUtf8(c.plz), ProgramPostcodeLists(), noView, noAddresses), c.towns)
            << c.land << " " << c.plz;

    const struct {
        const char *vorname, *anrede;
    } names[] = {
        {"Jörg", "Herrn"},   {"JÖRG", "Herrn"},   {"anna", "Frau"},
        {"Chris", "Frau"},   // listed as both: the female entry wins
        {"Andrea", "Frau"},  // female in German, though male in Italian
        {"Adam", "Herrn"},   // the French list gives it both ways; the German list decides
        {"Mehmet", "Herrn"}, {"Özlem", "Frau"},   {"Jean-Luc", "Herrn"},
        {"Xqzyw", ""},
    };
    for (const auto &c : names)
        EXPECT_EQ(AnredeFromVorname(QString::fromUtf8(c.vorname)), QString::fromUtf8(c.anrede)) << c.vorname;
}

TEST_F(ShippedLists, FilesHaveTheLayoutAndOrderTheStartReads)
{
    const struct {
        const char *file;
        const char *pattern;
    } layouts[] = {
        {"plz-d.txt", "^\\d{5} \\S(.*\\S)?$"},
        {"plz-a.txt", "^\\d{4} \\S(.*\\S)?$"},
        {"plz-b.txt", "^\\d{4} \\S(.*\\S)?$"},
        {"plz-ch.txt", "^\\d{4} \\S(.*\\S)?$"},
        {"Vornamen.txt", "^[MW] \\S(.*\\S)?$"},
    };
    for (const auto &l : layouts) {
        const QRegularExpression re(QString::fromLatin1(l.pattern));
        const QStringList lines = fileLines(QString::fromLatin1(l.file));
        EXPECT_FALSE(lines.isEmpty()) << l.file;
        const QSet<QString> unique(lines.begin(), lines.end());
        EXPECT_EQ(unique.size(), lines.size()) << l.file << " repeats a line";
        for (int i = 0; i < lines.size(); ++i)
            ASSERT_TRUE(re.match(lines[i]).hasMatch()) << l.file << " line " << i + 1 << ": " << qPrintable(lines[i]);
    }
    // The first names are written in the order the list keeps them, so the start takes them as
    // they stand instead of sorting tens of thousands of names.
    const QStringList names = fileLines(QStringLiteral("Vornamen.txt"));
    for (int i = 1; i < names.size(); ++i)
        ASSERT_LT(SettingsLists.VornamenList.CompareStrings(names[i - 1], names[i]), 0) << "line " << i + 1 << ": " << qPrintable(names[i]);
}

} // namespace
