// The file-wide link commands of the main window: the check for missing files, the change of
// link targets, and opening a link written in an address field.
#include "detailpanes.h"
#include "frm_changelinks.h"
#include "linkcheck.h"
#include "linkfields.h"
#include "test_modal_support.h"
#include "test_namelist_support.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

using namespace nltest;

namespace {

// Runs the main window's link commands by name and compares the address fields and the message
// boxes they leave behind. The fixture keeps one existing and one missing file in a temporary
// folder and spreads them over the document and picture fields of three addresses, so the tests
// can count what is found or changed. Message boxes are caught by a ScopedMsgResponder, which must
// exist before the command runs. The last test needs no window: it redirects the desktop's URL
// handling to a recorder and feeds link texts straight to OpenDetailLink.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class LinkCheckTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        there = tmp.filePath(QStringLiteral("da.txt"));
        QFile f(there);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        gone = tmp.filePath(QStringLiteral("weg.txt"));
        a = Add(QStringLiteral("Anton"), QString(), QString());
        b = Add(QStringLiteral("Berta"), QString(), QString());
        c = Add(QStringLiteral("Cäsar"), QString(), QString());
        // A document entry is a path, LinkDateSep and a date, while PicturePath is a bare path, so
        // both forms get covered.
        a->DocFiles = gone + LinkDateSep + QStringLiteral("01.01.2020");
        b->PicturePath = there;
        c->PicturePath = gone;
        ShowAll();
    }
    void TearDown() override
    {
        // Repeated here because a failed ASSERT leaves the test body before its own reset and
        // would pass network mode on to later tests.
        Session().NetworkMode = false;
        NameListWindowTest::TearDown();
    }
    QTemporaryDir tmp;
    QString there, gone;
    TAdresse *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(LinkCheckTest, CheckMarksAndShowsTheAddressesWithMissingFiles)
{
    b->Markiert = true; // shown and marked before: the mark goes
    ScopedMsgResponder r;
    window->Run(QStringLiteral("mnu_FindBrokenLinksClick"), window->Action(QStringLiteral("mnu_FindBrokenLinks")));
    ASSERT_FALSE(r.Calls().empty());
    // The two are Anton's document and Cäsar's picture, since Berta's picture exists.
    EXPECT_EQ(r.Calls()[0].Msg, QStringLiteral("2 verlorene Verknüpfungen gefunden."));
    EXPECT_TRUE(a->Markiert && c->Markiert);
    EXPECT_FALSE(b->Markiert);
    EXPECT_EQ(Shown(), (QStringList{"Anton", "Cäsar"}));

    // With both links repaired, the second run has to clear the marks that the first one set.
    a->DocFiles.clear();
    c->PicturePath = there;
    r.Clear();
    window->Run(QStringLiteral("mnu_FindBrokenLinksClick"), nullptr);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Keine verlorene Verknüpfungen gefunden."));
    EXPECT_FALSE(a->Markiert || c->Markiert);
}

TEST_F(LinkCheckTest, ChangeOfLinkTargetsChecksTheTargetAndReports)
{
    {
        Session().NetworkMode = true;
        ScopedMsgResponder r;
        window->Run(QStringLiteral("mnu_ChangeLinksClick"), nullptr);
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().Msg, QStringLiteral("Diese Funktion ist nur im Einzelplatzmodus möglich!"));
        Session().NetworkMode = false;
    }
    const QString target = tmp.filePath(QStringLiteral("neu"));
    QDir().mkpath(target);
    ScopedMsgResponder r;
    bool stayedOpen = false;
    // The callback has to be registered before Run, because the command shows the dialog itself
    // and the clicks happen while it is open.
    modaltest::whenShown<Tf_ChangeLinks>([&](Tf_ChangeLinks *d) {
        EXPECT_GE(d->edQuelle->findText(tmp.path() + QLatin1Char('/')), 0) << "the folders of the links are offered";
        d->edQuelle->setCurrentText(tmp.path());
        d->edZiel->setCurrentText(tmp.filePath(QStringLiteral("gibtsnicht")));
        QTest::mouseClick(d->bnOK, Qt::LeftButton);
        // Stored while the dialog is up, between the refused OK and the accepted one.
        stayedOpen = d->isVisible();
        d->edZiel->setCurrentText(target);
        QTest::mouseClick(d->bnOK, Qt::LeftButton);
    });
    window->Run(QStringLiteral("mnu_ChangeLinksClick"), nullptr);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(r.Calls().size(), 2u);
    EXPECT_EQ(r.Calls()[0].Msg, QStringLiteral("Das Zielverzeichnis existiert nicht!"));
    // The three are one document and two pictures; Anton's and Cäsar's links count although their
    // file is missing.
    EXPECT_TRUE(r.Last().Msg.startsWith(QStringLiteral("Es wurden 3 Einträge geändert.")));
    EXPECT_EQ(b->PicturePath, target + QStringLiteral("/da.txt"));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/da.txt")));
    // Just the folder part is replaced, so file name and date stay as they were.
    EXPECT_EQ(a->DocFiles, target + QStringLiteral("/weg.txt") + LinkDateSep + QStringLiteral("01.01.2020"));
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST(OpenAddressLink, OnlyWebAddressesAndExistingFilesReachTheDesktop)
{
    OpenedUrls opened;
    // The refused schemes get a handler too, so a link let through by mistake is recorded here
    // instead of starting a program.
    for (const char *scheme : {"http", "https", "ftp", "file", "mailto", "javascript", "smb"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    QTemporaryDir tmp;
    ScopedMsgResponder r;
    const struct {
        QString Text;
        bool Opens;
    } cases[] = {
        {QStringLiteral("www.x.de"), true},
        {QStringLiteral("https://x.de/a?b=1"), true},
        {QStringLiteral("ftp://x.de/f"), true},
        {tmp.path(), true},
        {tmp.filePath(QStringLiteral("fehlt.odt")), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("smb://server/share"), false},
        {QStringLiteral("mailto:a@b.de"), false},
        {QStringLiteral("rm -rf x"), false},
    };
    // Both recorders are emptied per case, so a text must give either exactly one opened URL or
    // exactly one message.
    for (const auto &c : cases) {
        opened.urls.clear();
        r.Clear();
        OpenDetailLink(c.Text);
        EXPECT_EQ(opened.urls.size(), c.Opens ? 1 : 0) << qPrintable(c.Text);
        EXPECT_EQ(r.Calls().size(), c.Opens ? 0u : 1u) << qPrintable(c.Text);
    }
    // URL handlers hold for the whole process, so they are removed before the recorder goes out of
    // scope.
    for (const char *scheme : {"http", "https", "ftp", "file", "mailto", "javascript", "smb"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

} // namespace

#include "test_linkcheck.moc"
