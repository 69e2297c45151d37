// The wizard of the automatic document assignment over a temporary folder.
#include "frm_link.h"
#include "linkfields.h"
#include "test_namelist_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace nltest;

namespace {

// Drives the Tf_Link wizard without showing it: the tests set its controls, call Run and then read
// the DocFiles of the addresses. The fixture writes a letter that names three people and a file
// that cannot be read as a document. It also gives one address links that differ in case alone, so
// matching, duplicate removal and the error list can be seen in one run. Session().AdrFileModified
// tells whether the run changed anything.
class LinkWizardTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        meier = Add(QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("Köln"));
        meier->Plz = QStringLiteral("50667");
        meier->Strasse = QStringLiteral("Hauptstr. 1");
        becker = Add(QStringLiteral("Becker"), QStringLiteral("Eva"), QStringLiteral("Bonn"));
        becker->Plz = QStringLiteral("53111");
        becker->Strasse = QStringLiteral("Markt 2");
        noStreet = Add(QStringLiteral("Schulz"), QString(), QStringLiteral("Köln"));
        noStreet->Plz = QStringLiteral("50667");
        // The letter is Latin-1, with \xf6 for ö. Schulz appears with postcode and town but
        // without a street, just as in his record.
        letter = Write(QStringLiteral("Briefe/brief.txt"), "Hans Meier\nHauptstr. 1\n50667 K\xf6ln\n\nEva Becker, Markt 2, 53111 Bonn\nSchulz 50667 K\xf6ln");
        Write(QStringLiteral("Briefe/kaputt.docx"), "kein Paket");
        const QString old = QStringLiteral("/alt/x.txt") + LinkDateSep + QStringLiteral("01.01.2020 10:00:00");
        // Three entries go in, and the first two are equal apart from case, so a clean-up leaves
        // two.
        becker->DocFiles = JoinLinkItems({old, old.toUpper(), letter.toUpper() + LinkDateSep + QStringLiteral("01.01.2020 10:00:00")});
        ShowAll();
        // Cleared last, so that a set flag afterwards can come from the wizard alone.
        Session().AdrFileModified = false;
    }
    // Creates the parent folders as needed and returns the full path. The file closes when f
    // leaves scope, so its bytes are on disk for the reader. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    QString Write(const QString &Name, const QByteArray &Bytes)
    {
        const QString p = tmp.filePath(Name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return p;
    }
    QTemporaryDir tmp;
    QString letter;
    TAdresse *meier = nullptr, *becker = nullptr, *noStreet = nullptr;
};

TEST_F(LinkWizardTest, LinksNamedAddressesOnceAndListsUnreadableFiles)
{
    Tf_Link w(window.get());
    EXPECT_EQ(w.bnWeiter->text(), QStringLiteral("Weiter >>"));
    for (int i = 0; i < 3; ++i)
        w.bnWeiterClick(w.bnWeiter);
    EXPECT_EQ(w.nbLink->currentIndex(), 3);
    EXPECT_EQ(w.bnWeiter->text(), QStringLiteral("Start"));
    EXPECT_TRUE(w.bnBack->isEnabled());
    w.Edit1->setText(tmp.filePath(QStringLiteral("Briefe")));
    w.cboFileType->setCurrentText(QStringLiteral("*.*"));
    w.rbAllFiles->setChecked(true);

    ScopedMsgResponder r;
    // One address gains a link: Meier. Becker already has the letter in upper case, and Schulz has
    // no street to match.
    EXPECT_EQ(w.Run(), 1);
    ASSERT_FALSE(r.Calls().empty());
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Es wurden 1 Adressen mit Textdateien verknüpft."));
    const QStringList m = SplitLinkItems(meier->DocFiles);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(LinkItemPath(m[0]), letter);
    EXPECT_TRUE(LinkItemDateTime(LinkItemDate(m[0])).isValid());
    // The list ends with a separator, yet SplitLinkItems above gave one item, so the trailing
    // separator adds no empty entry.
    EXPECT_TRUE(meier->DocFiles.endsWith(LinkItemSep));
    // Already linked (ignoring case): not again; the two equal entries were reduced to one.
    EXPECT_EQ(SplitLinkItems(becker->DocFiles).size(), 2);
    EXPECT_TRUE(noStreet->DocFiles.isEmpty());
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_TRUE(w.mInfo->toPlainText().contains(QStringLiteral("Datei ") + tmp.filePath(QStringLiteral("Briefe/kaputt.docx")) +
                                                 QStringLiteral(" konnte nicht geöffnet werden!")));
}

TEST_F(LinkWizardTest, OnlyTheDuplicateCleanUpStillMarksTheFileChanged)
{
    Tf_Link w(window.get());
    // This folder is never created, so no file can be linked and the result is 0. The flag can
    // then come just from reducing Becker's three entries to two.
    w.Edit1->setText(tmp.filePath(QStringLiteral("leer")));
    ScopedMsgResponder r;
    EXPECT_EQ(w.Run(), 0);
    EXPECT_EQ(SplitLinkItems(becker->DocFiles).size(), 2);
    EXPECT_TRUE(Session().AdrFileModified);
}

} // namespace
