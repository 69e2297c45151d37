// Field value lists in their three forms: settings sections, the address-file item and ".flds".
#include "fieldlists.h"
#include "test_adr_support.h"
#include "tw_inifile.h"
#include "tw_safefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace adrtest;

namespace {

class FieldLists : public DataTest {
protected:
    QTemporaryDir dir;
    QString path(const char *Name) const { return dir.filePath(QLatin1String(Name)); }
    void write(const QString &File, const QByteArray &Text)
    {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    }
};

TEST_F(FieldLists, SettingsFormDefaultsAndMissingKeys)
{
    const QString ini = path("a.ini");
    write(ini, "[Feldliste2]\nNrOf=3\nKat1=a\nKat3=c\n"
               "[Anredekopf_Liste]\nNrOf=3\nKat1=Herrn\nKat3=Frau\n"
               "[Feldliste12]\nNrOf=0\n"
               "[Feldliste5]\nNrOf=2000000000\nKat1=x\nKat2=y\n");
    const TFieldListSet lists = ReadFieldListsFromIni(ini);
    EXPECT_EQ(lists.value("Feldliste2"), (QStringList{"a", "Fehler", "c"}));
    EXPECT_EQ(lists.value("Anredekopf_Liste"), (QStringList{"Herrn", "Frau"}));
    // A damaged count reads only the keys that exist.
    EXPECT_EQ(lists.value("Feldliste5"), (QStringList{"x", "y"}));
    // Lists with built-in entries come back with them; the others stay empty.
    EXPECT_EQ(lists.value("Staat_Liste").size(), 19);
    EXPECT_EQ(lists.value("Staat_Liste").first(), QStringLiteral("BELGIEN"));
    EXPECT_EQ(lists.value("AnredeTitel_Liste"), FieldListDefaults("AnredeTitel_Liste"));
    EXPECT_EQ(lists.value("Internet_Liste").size(), 3);
    EXPECT_TRUE(lists.value("Feldliste12").isEmpty());
    EXPECT_TRUE(lists.value("AnredeText_Liste").isEmpty());
    // The defaults were written into the file.
    const TIniFile check(ini);
    EXPECT_EQ(check.ReadInteger("Staat_Liste", "NrOf", 0), 19);
    EXPECT_EQ(check.ReadString("Anredekopf_Liste", "Kat1", ""), QStringLiteral("Herrn"));
}

// A settings file that cannot take the defaults (its write fails for want of space): the lists
// come back whole with their defaults, nothing is raised, and the file stays as it was.
TEST_F(FieldLists, DefaultsThatCannotBeWrittenAreReadAllTheSame)
{
    const QString ini = path("voll.ini");
    write(ini, "[Anredekopf_Liste]\nNrOf=1\nKat1=Herrn\n");
    SetSafeFileFaultHook([](const char *Step, const QString &) { return QByteArray(Step) == "create" ? ENOSPC : 0; });
    TFieldListSet lists;
    EXPECT_NO_THROW(lists = ReadFieldListsFromIni(ini));
    SetSafeFileFaultHook(nullptr);
    EXPECT_EQ(lists.value("Staat_Liste").size(), 19);
    EXPECT_EQ(lists.value("Anredekopf_Liste"), (QStringList{"Herrn"}));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Anredekopf_Liste]\nNrOf=1\nKat1=Herrn\n"));
}

TEST_F(FieldLists, AddressFileForm)
{
    TFieldListSet lists;
    lists.insert("Internet_Liste", {"https://a.de"});
    lists.insert("Feldliste1", {"eins", "zwei  "});
    lists.insert("Feldliste10", {"zehn"});
    // Entries that hold the form's separators or a line break are blanked, not split.
    lists.insert("AnredeText_Liste", {QStringLiteral("Hallo\x02x"), QStringLiteral("A\x05") + "B", "Zeile\nzwei"});
    const QString value = FieldListsToAdrValue(lists);
    EXPECT_TRUE(value.startsWith(QStringLiteral("Internet_Liste=https://a.de\x05Staat_Liste=\x05")));
    EXPECT_TRUE(value.endsWith(QChar(5)));
    EXPECT_EQ(value.count(QChar(5)), 21);
    EXPECT_EQ(FieldListPieceFields(value, "Feldliste1"), (QStringList{"eins", "zwei"})); // trailing blanks of the last entry go
    EXPECT_EQ(FieldListPieceFields(value, "Feldliste10"), (QStringList{"zehn"}));
    EXPECT_EQ(FieldListPieceFields(value, "AnredeText_Liste"), (QStringList{"Hallo x", "A B", "Zeile zwei"}));

    const QString work = path("DBFLDSPREF.INI");
    const QString piece = QStringLiteral("Feldliste3=a\x02\x02") + "b" + QChar(5);
    const TFieldListSet back = FieldListsFromAdrValue(piece, work);
    EXPECT_EQ(back.value("Feldliste3"), (QStringList{"a", "b"}));
    const TIniFile ini(work);
    EXPECT_EQ(ini.ReadInteger("Feldliste3", "NrOf", -1), 3);
    EXPECT_EQ(ini.ReadString("Feldliste3", "Kat1", "?"), "a");
    EXPECT_FALSE(ini.ValueExists("Feldliste3", "Kat2"));
    EXPECT_EQ(ini.ReadString("Feldliste3", "Kat3", "?"), "b");
    EXPECT_EQ(ini.ReadInteger("Staat_Liste", "NrOf", -1), 0); // a missing list reads as empty
}

TEST_F(FieldLists, FldsRoundTripOfAllBlocks)
{
    const QString from = path("from.ini");
    {
        TIniFile ini(from);
        for (const TFieldListDef &d : FieldListDefs())
            WriteFieldListSection(ini, d.Section, {d.Section + "-1", d.Section + "-2"});
    }
    const QString text = FieldListsExportText(from);
    EXPECT_EQ(text.count('['), 21);
    EXPECT_TRUE(text.startsWith("[Anredekopf_Liste]\nNrOf=2\nKat1=Anredekopf_Liste-1\nKat2=Anredekopf_Liste-2\n[AnredeTitel_Liste]"));
    const QString flds = path("Feldlisten.flds");
    write(flds, text.toUtf8());
    const QString to = path("to.ini");
    {
        TIniFile ini(to);
        WriteFieldListSection(ini, "Feldliste7", {"alt"});
    }
    ASSERT_TRUE(ImportFieldListsFile(flds, to));
    const TIniFile result(to);
    for (const TFieldListDef &d : FieldListDefs()) {
        EXPECT_EQ(result.ReadInteger(d.Section, "NrOf", 0), 2) << qPrintable(d.Section);
        EXPECT_EQ(result.ReadString(d.Section, "Kat2", ""), d.Section + "-2");
    }
}

TEST_F(FieldLists, ImportBadInput)
{
    const QString to = path("to.ini");
    {
        TIniFile ini(to);
        WriteFieldListSection(ini, "Feldliste1", {"bleibt"});
    }
    EXPECT_FALSE(ImportFieldListsFile(path("fehlt.flds"), to));
    EXPECT_EQ(TIniFile(to).ReadString("Feldliste1", "Kat1", ""), "bleibt");
    const QString flds = path("teil.flds");
    write(flds, "[Feldliste2]\nNrOf=999999999\nKat1=x\nKat2=Tab\there\n");
    ASSERT_TRUE(ImportFieldListsFile(flds, to));
    const TIniFile ini(to);
    EXPECT_EQ(ini.ReadInteger("Feldliste1", "NrOf", -1), 0); // missing in the file: empty
    EXPECT_EQ(ini.ReadInteger("Feldliste2", "NrOf", -1), 2);
    EXPECT_EQ(ini.ReadString("Feldliste2", "Kat2", ""), "Tab here");
}

} // namespace
