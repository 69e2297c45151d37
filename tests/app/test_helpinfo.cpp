// Help topics, web pages, the about box, the folder overview, the help pages and the help viewer.
#include "adr_dataunit.h"
#include "frm_main_interface.h"
#include "helpinfo.h"
#include "leafdock.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include <memory>

namespace {

// Records the addresses the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Takes over the three schemes so that nothing really opens during a test. Qt calls the slot
    // by its name, so "Open" must match the slot below. Only one recorder should exist at a time,
    // since a second would take the handlers over.
    UrlRecorder()
    {
        for (const char *s : {"https", "http", "file"})
            QDesktopServices::setUrlHandler(QString::fromUtf8(s), this, "Open");
    }
    // Hands the schemes back to the desktop.
    ~UrlRecorder() override
    {
        for (const char *s : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromUtf8(s));
    }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl &url) { opened << url; }
};

// Replaces what the help commands reach outside the program: message boxes are answered by the
// responder, and program starts are only noted. Tests set the dialog and text viewer hooks
// themselves, and TearDown undoes all of it.
class HelpTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, with the foundation set up before the data unit.
    static void SetUpTestSuite()
    {
        InitFoundationUnit();
        InitDataUnit();
    }
    void SetUp() override
    {
        ResetOptionGlobals();
        responder = std::make_unique<ScopedMsgResponder>();
        // Notes the program followed by its arguments and returns true without starting anything.
        // The lambda holds this fixture, so TearDown must put the previous starter back before the
        // fixture goes away.
        previous = SetProgramStarter([this](const QString &program, const QStringList &args) {
            started << (QStringList{program} + args);
            return true;
        });
        // From here on CallMainCommand can reach the help handlers by name.
        InstallHelpCommands();
    }
    void TearDown() override
    {
        UninstallHelpCommands();
        SetProgramStarter(previous);
        HelpDialogHook() = nullptr;
        DesktopTextViewerHook() = nullptr;
        // Some tests write this entry to the settings, where it would last into the next test.
        IniWriteString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"), QString());
        ResetOptionGlobals();
        // Comes last, so a message raised during the steps above would still be answered.
        responder.reset();
    }
    std::unique_ptr<ScopedMsgResponder> responder;
    TProgramStarter previous;
    QList<QStringList> started;
};

TEST_F(HelpTest, EachHelpCommandOpensItsTopicInTheViewer)
{
    // Any program file that exists will do as viewer, for the starter only notes the call.
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"), QStringLiteral("/bin/sh"));
    const std::pair<const char *, const char *> cases[] = {
        {"mnu_HilfeInhaltClick", "index.htm"},
        {"mnu_SErviceClick", "Service_und_Software.htm"},
        {"WosindmeineDatengespeichert1Click", "Datenspeicher_Orte.htm"},
        {"Button1Click", "ReadonlyMode.htm"},
    };
    for (const auto &[handler, topic] : cases) {
        // Emptied for each command, so that a size of 1 means this command alone started
        // something.
        started.clear();
        CallMainCommand(QString::fromUtf8(handler), nullptr);
        ASSERT_EQ(started.size(), 1) << handler;
        // The viewer gets the help folder first and then the topic's file name.
        EXPECT_EQ(started[0], (QStringList{QStringLiteral("/bin/sh"), HelpFolder(), QString::fromUtf8(topic)})) << handler;
    }
    EXPECT_TRUE(responder->Messages().isEmpty());
}

TEST_F(HelpTest, WebPagesGoToTheChosenBrowserOrTheDesktop)
{
    // With no browser chosen, both pages must arrive here and the program starter must stay
    // unused.
    UrlRecorder urls;
    CallMainCommand(QStringLiteral("QuillmapimInternet1Click"), nullptr);
    CallMainCommand(QStringLiteral("bnHelpDownloadPageQLMClick"), nullptr);
    EXPECT_EQ(urls.opened, (QList<QUrl>{QUrl(ProductHomepageURL), QUrl(DownloadPageURL)}));
    EXPECT_TRUE(started.isEmpty());

    // With a browser set: the address is its only argument; the download page still uses the desktop.
    urls.opened.clear();
    // The name contains blanks and shell characters on purpose. It has to reach the starter whole,
    // as one program name, and not be split or run through a shell.
    Options().OptInternetProgName = QStringLiteral("/opt/browser; rm -rf ~");
    CallMainCommand(QStringLiteral("QuillmapimInternet1Click"), nullptr);
    CallMainCommand(QStringLiteral("bnHelpDownloadPageQLMClick"), nullptr);
    OpenWebAddress(MakerHomepageURL);
    // Two starts for three calls, in call order: the download page is missing here because it went
    // to the desktop.
    EXPECT_EQ(started, (QList<QStringList>{{Options().OptInternetProgName, ProductHomepageURL}, {Options().OptInternetProgName, MakerHomepageURL}}));
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(DownloadPageURL)});
    for (const QString &u : {ProductHomepageURL, MakerHomepageURL, DownloadPageURL})
        EXPECT_TRUE(u.startsWith(QLatin1String("https://")));
}

TEST_F(HelpTest, ReadmeAndTheMissingInstallLog)
{
    // The build puts the readme beside the program; it tells in German what changed.
    DesktopTextViewerHook() = [] { return true; };
    UrlRecorder urls;
    const QString readme = AddTrailingSlash(ResourcesDir) + QStringLiteral("LIESMICH.TXT");
    CallMainCommand(QStringLiteral("LetzteInformationenLiesmichtxt1Click"), nullptr);
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl::fromLocalFile(readme)});
    QFile text(readme);
    // Reads the real readme from the program's folder, so the test needs a complete build.
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(text.readAll()).contains(QStringLiteral("Was ist neu in dieser Version?")));
    EXPECT_TRUE(responder->Messages().isEmpty());

    // Without the files: a message names the one missing, nothing is opened.
    CallMainCommand(QStringLiteral("bnShowInstallLogHlpClick"), nullptr);
    // An empty folder takes the place of the program folder, so the readme cannot be found there.
    QTemporaryDir elsewhere;
    const QString programFolder = ResourcesDir;
    ResourcesDir = AddTrailingSlash(elsewhere.path());
    CallMainCommand(QStringLiteral("LetzteInformationenLiesmichtxt1Click"), nullptr);
    // The folder is a global, so it is put back right after the call and before the checks.
    ResourcesDir = programFolder;
    // One message for each call, in call order. The install log is looked for in the application
    // folder and the readme in the resources folder.
    EXPECT_EQ(responder->Messages(),
              (QStringList{QStringLiteral("Die Datei ") + GetAppDir() + QStringLiteral("INSTALL1.LOG wurde auf dem System nicht gefunden!"),
                           QStringLiteral("Die Datei ") + AddTrailingSlash(elsewhere.path()) +
                               QStringLiteral("LIESMICH.TXT wurde auf dem System nicht gefunden!")}));
    // The one address is still the readme opened at the start.
    EXPECT_EQ(urls.opened.size(), 1);
}

// A desktop without a program for text files: the help viewer shows the readme and the log; with
// no help viewer either, a message says why nothing opens.
TEST_F(HelpTest, TextFilesGoToTheHelpViewerWhereTheDesktopHasNoTextProgram)
{
    DesktopTextViewerHook() = [] { return false; };
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"), QStringLiteral("/bin/sh"));
    UrlRecorder urls;
    QTemporaryDir programDir;
    const QString log = AddTrailingSlash(programDir.path()) + QStringLiteral("INSTALL1.LOG");
    {
        // The inner block closes the file, so its text is on disk before the viewer reads it.
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Installiert nach /usr/local\n");
    }
    const QString readme = AddTrailingSlash(ResourcesDir) + QStringLiteral("LIESMICH.TXT");
    CallMainCommand(QStringLiteral("LetzteInformationenLiesmichtxt1Click"), nullptr);
    ASSERT_EQ(started.size(), 1);
    // "--text" tells the viewer that a full file path follows and not the name of a help topic.
    EXPECT_EQ(started[0], (QStringList{QStringLiteral("/bin/sh"), HelpFolder(), QStringLiteral("--text"), readme}));
    EXPECT_TRUE(urls.opened.isEmpty());
    EXPECT_TRUE(responder->Messages().isEmpty());

    // The folder exists but the file in it does not, which counts as having no help viewer.
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"), programDir.path() + QStringLiteral("/fehlt"));
    CallMainCommand(QStringLiteral("LetzteInformationenLiesmichtxt1Click"), nullptr);
    // Still the start from before: a missing viewer must not be tried.
    EXPECT_EQ(started.size(), 1);
    ASSERT_EQ(responder->Messages().size(), 1);
    EXPECT_TRUE(responder->Messages()[0].startsWith(QStringLiteral("Die Datei ") + readme + QStringLiteral(" kann nicht angezeigt werden")));

    // The viewer itself shows a text file as it stands.
    TLeafdockWindow w(QStringLiteral(QLM_HELP_DIR));
    // Unlike a topic, a text file may lie outside the help folder, as this one in a temporary
    // folder does.
    EXPECT_TRUE(w.ShowTextFile(log));
    EXPECT_EQ(w.Browser->toPlainText(), QStringLiteral("Installiert nach /usr/local\n"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quillmap Hilfe - INSTALL1.LOG"));
    EXPECT_FALSE(w.ShowTextFile(log + QStringLiteral(".weg")));
    EXPECT_TRUE(w.lbStatus->text().contains(QStringLiteral("kann nicht gelesen werden")));
}

TEST_F(HelpTest, FolderOverview)
{
    // Set without a slash at the end. The last row shows "/sicher/", so the overview adds it.
    Options().OptAutoBackupPath = QStringLiteral("/sicher");
    const auto rows = PathInfoRows();
    ASSERT_EQ(rows.size(), 7);
    // No programs folder on this platform: the standard program folder starts with the maker.
    EXPECT_EQ(rows[0].second, QStringLiteral("tarnowick/Quillmap"));
    EXPECT_EQ(rows[3], std::pair(QStringLiteral("Programm-Ini-Datei"), IniFileName));
    EXPECT_EQ(rows[6].second, QStringLiteral("/sicher/"));
    // Scales up to 1 keep a height of 20. Above that the rows grow by more than the plain factor:
    // 1.5 gives 33 and not 30, 1.25 gives 28 and not 25.
    for (const auto &[scale, height] : {std::pair{1.0, 20}, std::pair{0.8, 20}, std::pair{1.5, 33}, std::pair{1.25, 28}})
        EXPECT_EQ(PathInfoRowHeight(scale), height) << scale;

    UrlRecorder urls;
    bool shown = false;
    // The hook receives the dialog the command has built, which lets the test work its controls.
    // The cast holds only because this command opens exactly this type of dialog.
    HelpDialogHook() = [&](QDialog &d) {
        auto &info = static_cast<Tf_MoreInfo &>(d);
        shown = true;
        EXPECT_EQ(info.windowTitle(), QStringLiteral("Information über Verzeichnispfade..."));
        ASSERT_EQ(info.ve->rowCount(), 7);
        // On the settings file's row "Verzeichnis anzeigen" opens the folder that holds it.
        info.ve->setCurrentCell(3, 1);
        info.Verzeichnisanzeigen1Click();
        // A value that is no folder opens nothing.
        info.ve->setCurrentCell(6, 1);
        // Row 6 holds "/sicher/", a folder the test machine is expected not to have.
        info.Verzeichnisanzeigen1Click();
        info.ve->setCurrentCell(2, 1);
        // Copies the value of the chosen row. Row 2 holds ConfigDir, as the message checked below
        // shows.
        info.bnCopyToClipboardClick();
    };
    CallMainCommand(QStringLiteral("InfoberVerzeichnispfade1Click"), nullptr);
    // Without this check the test could pass although the hook, and all checks inside it, never
    // ran.
    EXPECT_TRUE(shown);
    // A single address: row 3 gives the folder of the settings file, not the file itself, and row
    // 6 gives none.
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(IniFileName).absolutePath())});
    EXPECT_EQ(responder->Messages(),
              QStringList{QStringLiteral("Der Text: \n\n") + ConfigDir + QStringLiteral("\n\nwurde in die Zwischenablage kopiert.")});
}

TEST_F(HelpTest, AboutBoxNamesTheRealPlatform)
{
    bool shown = false;
    HelpDialogHook() = [&](QDialog &d) {
        auto &box = static_cast<Tfrm_AboutBox &>(d);
        shown = true;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Info über..."));
        // Compared with what Qt reports at run time, so the test holds on any processor.
        EXPECT_TRUE(box.lbWinVersion->text().contains(QSysInfo::currentCpuArchitecture()));
        EXPECT_FALSE(box.lbWinVersion->text().contains(QStringLiteral("ARM Platform")));
        // Only the beginning is compared, since the rest changes with the build.
        EXPECT_TRUE(box.lbBuildTime->text().startsWith(QStringLiteral("[Build vom ")));
    };
    CallMainCommand(QStringLiteral("mnu_HilfeInfoClick"), nullptr);
    EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------- help pages

QString SourceRoot()
{
    // The source tree lies three levels above the test data, and cleanPath resolves the ".."
    // parts.
    return QDir::cleanPath(QStringLiteral(QLM_TEST_DATA_DIR "/../../.."));
}

TEST(HelpPages, EveryTopicTheProgramOpensHasAPage)
{
    // Finds complete names in quotes made of letters, digits and underscores. A topic put together
    // at run time, or one with another character in its name, is not seen by this test.
    static const QRegularExpression topicRe(QStringLiteral("\"([A-Za-z0-9_]+\\.htm)\""));
    QStringList topics;
    for (const char *folder : {"app", "editor", "data", "foundation", "print", "exchange"}) {
        // Goes through subfolders too, but reads .cpp files only, so a topic named in a header is
        // not checked. A folder that does not exist simply yields no files.
        QDirIterator it(SourceRoot() + QLatin1Char('/') + QString::fromUtf8(folder), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            auto m = topicRe.globalMatch(QString::fromUtf8(f.readAll()));
            while (m.hasNext())
                topics << m.next().captured(1);
        }
    }
    // Has to come before the count below, which is meant for different topics and not for
    // mentions.
    topics.removeDuplicates();
    topics.removeAll(QStringLiteral("qlm32.htm")); // the download page on the web
    // Guards against a wrong source path: with no files read, the loop over the topics would pass
    // without checking anything.
    ASSERT_GT(topics.size(), 20);
    for (const char *t : {"TippsTricks.htm", "Dialog_Dateifavoriten.htm", "Oeffnen_im_netzwerk.htm", "index.htm"})
        EXPECT_TRUE(topics.contains(QString::fromUtf8(t))) << t;
    const QDir pages(QStringLiteral(QLM_HELP_DIR));
    for (const QString &t : topics)
        EXPECT_TRUE(pages.exists(t)) << qPrintable(t) << " has no help page";
}

TEST(HelpPages, LinksBetweenPagesLeadToPages)
{
    const QDir pages(QStringLiteral(QLM_HELP_DIR));
    static const QRegularExpression linkRe(QStringLiteral("href=\"([^\"]+)\""));
    const QStringList all = pages.entryList({QStringLiteral("*.htm")}, QDir::Files);
    // An empty or wrong help folder would otherwise pass, as the loop would not run.
    ASSERT_FALSE(all.isEmpty());
    for (const QString &page : all) {
        QFile f(pages.filePath(page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << qPrintable(page);
        auto m = linkRe.globalMatch(html);
        while (m.hasNext()) {
            const QString target = m.next().captured(1);
            // A colon marks an address with a scheme, such as https: or mailto:, which is not
            // looked up. Any other target is taken as a file name in full, so a link with "#" and
            // an anchor would fail here.
            if (!target.contains(QLatin1Char(':')))
                EXPECT_TRUE(pages.exists(target)) << qPrintable(page) << " links to " << qPrintable(target);
        }
    }
}

TEST(HelpViewer, ShowsTopicsSearchesAndStaysInItsFolder)
{
    TLeafdockWindow w(QStringLiteral(QLM_HELP_DIR));
    EXPECT_TRUE(w.ShowTopic(QStringLiteral("Dialog_Tastaturbefehle.htm")));
    EXPECT_EQ(w.CurrentTopic(), QStringLiteral("Dialog_Tastaturbefehle.htm"));
    EXPECT_TRUE(w.Browser->toPlainText().contains(QStringLiteral("Tastenkürzel")));
    // A topic without a page shows the contents and says so; a path never leaves the folder.
    EXPECT_FALSE(w.ShowTopic(QStringLiteral("Gibt_es_nicht.htm")));
    EXPECT_EQ(w.CurrentTopic(), QStringLiteral("index.htm"));
    EXPECT_EQ(w.lbStatus->text(), QStringLiteral("Die Hilfeseite \"Gibt_es_nicht.htm\" wurde nicht gefunden."));
    // Only the last part of the path counts: "../../etc/index.htm" becomes "index.htm", which
    // exists, hence true. The next check compares the full address to prove that the page came
    // from the help folder.
    EXPECT_TRUE(w.ShowTopic(QStringLiteral("../../etc/index.htm")));
    EXPECT_EQ(w.Browser->source(), QUrl::fromLocalFile(QDir(QStringLiteral(QLM_HELP_DIR)).filePath(QStringLiteral("index.htm"))));
    // Back returns to the page shown before.
    w.ShowTopic(QStringLiteral("Optionen_Netzwerk.htm"));
    // The history holds index.htm from the path test and then Optionen_Netzwerk.htm, so one step
    // back is index.htm.
    w.Browser->backward();
    EXPECT_EQ(w.CurrentTopic(), QStringLiteral("index.htm"));

    // The hits are file names of pages, in the form that ShowTopic takes.
    const QStringList hits = w.Search(QStringLiteral("favoritenleiste"));
    EXPECT_TRUE(hits.contains(QStringLiteral("Dialog_Dateifavoriten.htm")));
    EXPECT_FALSE(hits.contains(QStringLiteral("Optionen_Netzwerk.htm")));
    // A search for blanks alone finds nothing, although blanks occur in ordinary page text.
    EXPECT_TRUE(w.Search(QStringLiteral("   ")).isEmpty());
}

} // namespace

#include "test_helpinfo.moc"
