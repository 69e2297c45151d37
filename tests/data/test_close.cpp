// Closing the file and the checks at the end of the program.
#include "test_save_support.h"

#include "adr_session.h"
#include "net_notify.h"
#include "qlm_error.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QScopeGuard>

#include <optional>

#include <cerrno>

using namespace sessiontest;

namespace {

class CloseTest : public SessionTest {};

TEST_F(CloseTest, QuestionBeforeClosingAModifiedFile)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    // No changes: no question.
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_TRUE(window.questions.isEmpty());
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    EXPECT_EQ(Session().AdrList.Count(), 0);
    EXPECT_TRUE(Session().SessionCategories.isEmpty());

    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    Session().AdrList[0]->Name = QStringLiteral("Neu");
    Session().AdrFileModified = true;
    closeAnswer = 4; // go on editing
    EXPECT_FALSE(CloseAdrFile());
    EXPECT_EQ(window.questions, QStringList({"Rückfrage vor schließen"}));
    EXPECT_EQ(Session().CurrentFileName, Path("A.qlmap"));
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Neu"));

    closeAnswer = 1; // save
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Neu"));

    Session().AdrList[0]->Name = QStringLiteral("Verworfen");
    Session().AdrFileModified = true;
    closeAnswer = 2; // discard (also the close box)
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_TRUE(Session().FileInfo.PassWordUtf8.isEmpty());
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Neu"));
}

TEST_F(CloseTest, AModifiedReadOnlyFileOffersTheCopyAndStaysOpen)
{
    MakeFile(QStringLiteral("A.qlmap"), 2);
    QString theirs;
    ASSERT_TRUE(CreateInuseFile(Path("A.inuse"), theirs));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_TRUE(window.banner);
    Session().AdrFileModified = true;
    closeAnswer = 1;
    dialogAnswers = {{Path("Kopie.qlmap"), 1}};
    EXPECT_FALSE(CloseAdrFile());
    EXPECT_TRUE(QFile::exists(Path("Kopie.qlmap")));
    EXPECT_EQ(Session().CurrentFileName, Path("A.qlmap"));
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST_F(CloseTest, EndOfProgramAsksSavesAndStoresTheState)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    Session().AdrFileModified = true;
    closeAnswer = 4;
    bool canClose = true;
    CheckBeforeExit(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(window.questions, QStringList({"Rückfrage vor beenden"}));
    EXPECT_TRUE(QFile::exists(Path("A.inuse")));

    // Automatic save at the end: no question.
    window.questions.clear();
    Options().OptAutoSaveAtEnd = true;
    Session().AdrList[2]->Name = QStringLiteral("Gespeichert beim Beenden");
    canClose = true;
    Session().ViewList.ItemIndex = 1;
    CheckBeforeExit(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(window.questions.isEmpty());
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));
    EXPECT_TRUE(Session().ProgramClosing);
    EXPECT_EQ(IniReadString(QStringLiteral("Start"), QStringLiteral("Lastfilename"), QString()), Path("A.qlmap"));
    EXPECT_EQ(IniReadInteger(QStringLiteral("Start"), QStringLiteral("LastAdrID"), -1),
              Session().AdrList[Session().ViewList.Objects(1)]->ID);
    Session().ProgramClosing = false;
}

// Settings that cannot be written (their folder is a file here; a full disk fails every write the
// same way) hold nothing up: the file closes whole, lock and all, and what could not be written is
// said once, in German and without the names of the program's routines. Closing the file on its
// own says it at once; "Beenden", which closes the file before the window, leaves it to the one
// message of the end.
TEST_F(CloseTest, SettingsThatCannotBeWrittenAreSaidOnceAndHoldNothingUp)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    WriteBytes(Path("kein-ordner"), "eine Datei, kein Ordner");
    const QString savedIni = IniFileName;
    const auto restore = qScopeGuard([savedIni] { IniFileName = savedIni; });
    const QString unwritable = Path("kein-ordner/Quillmap.cfg");
    const QString told = QStringLiteral("Die Programmeinstellungen konnten nicht vollständig gespeichert werden.") + LineBreaks(2) +
                         OsErrorText(ENOTDIR) + QLatin1Char('\n') + unwritable;

    struct Case {
        const char *what;
        bool ending; // closed by "Beenden": held for the end's message
    } cases[] = {{"Schließen", false}, {"Beenden", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IniFileName = savedIni;
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        Session().ViewList.ItemIndex = 1;
        Session().CurrentAdrIndex = Session().ViewList.Objects(1);
        IniFileName = unwritable;
        responder->Clear();
        bool closed = false;
        {
            std::optional<THoldSettingsFailures> hold;
            if (c.ending)
                hold.emplace();
            closed = CloseAdrFile();
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(Session().CurrentFileName.isEmpty());
        EXPECT_EQ(Session().AdrList.Count(), 0);
        EXPECT_FALSE(QFile::exists(Path("A.inuse")));
        if (!c.ending) {
            ASSERT_EQ(responder->Calls().size(), 1u);
            EXPECT_EQ(responder->Last().Msg, told);
            continue;
        }
        EXPECT_TRUE(responder->Calls().empty());
        bool canClose = true;
        CheckBeforeExit(canClose);
        EXPECT_TRUE(canClose);
        EXPECT_TRUE(Session().ProgramClosing);
        Session().ProgramClosing = false;
        ASSERT_EQ(responder->Calls().size(), 1u);
        EXPECT_EQ(responder->Last().Msg, told + LineBreaks(2) + QStringLiteral("Das Programm wird aber dennoch beendet."));
    }
}

TEST_F(CloseTest, NoCurrentAddressIsSkippedNotACrash)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    IniWriteString(QStringLiteral("LoadKat"), Path("A.qlmap"), QStringLiteral("Privat###2"));
    IniWriteInteger(QStringLiteral("Start"), QStringLiteral("LastAdrID"), 77);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    Session().ViewList.ItemIndex = -1;
    Session().CurrentAdrIndex = -1;
    bool canClose = true;
    CheckBeforeExit(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(IniReadInteger(QStringLiteral("Start"), QStringLiteral("LastAdrID"), -1), 77);
    // The start view keeps its address when none is current.
    EXPECT_EQ(IniReadString(QStringLiteral("LoadKat"), Path("A.qlmap"), QString()), QStringLiteral("Privat###2"));
    Session().ProgramClosing = false;
}

TEST_F(CloseTest, StartViewIsStoredForNamedFilesWithAddresses)
{
    adrtest::ResetOpenFile();
    FillAddresses(3);
    Session().CurrentAdrIndex = 2;
    Session().StartViewSetting = QStringLiteral("Privat#a#b#1");
    StoreStartView(QStringLiteral("unbenannt"), QStringLiteral("Kunden"));
    EXPECT_EQ(Session().StartViewSetting, QStringLiteral("Privat#a#b#1"));
    StoreStartView(Path("A.qlmap"), QStringLiteral("Kunden"));
    EXPECT_EQ(Session().StartViewSetting, QStringLiteral("Kunden#a#b#3"));
    EXPECT_EQ(IniReadString(QStringLiteral("LoadKat"), Path("A.qlmap"), QString()), QStringLiteral("Kunden#a#b#3"));
    // An empty name list: field 1 changes in memory, nothing is written.
    Session().ViewList.Clear();
    StoreStartView(Path("A.qlmap"), QStringLiteral("EDV"));
    EXPECT_EQ(Session().StartViewSetting, QStringLiteral("EDV#a#b#3"));
    EXPECT_EQ(IniReadString(QStringLiteral("LoadKat"), Path("A.qlmap"), QString()), QStringLiteral("Kunden#a#b#3"));
}

// A change the server refused stays only here (the title shows "*"): closing the file and ending
// the program ask for it as for any change, and "&Speichern" keeps it in a copy, after which the
// file may close.
TEST_F(CloseTest, ChangesTheServerRefusedAreAskedForAndKeptInACopy)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    Session().NetworkMode = true; // the file is the server's from here on
    Session().AdrList[1]->Name = QStringLiteral("Abgelehnt");
    EXPECT_FALSE(ServerTookChange(QStringLiteral("Die Änderung wurde nicht übernommen."))); // kept locally
    ASSERT_TRUE(Session().AdrFileModified);

    closeAnswer = 4;
    bool canClose = true;
    CheckBeforeExit(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_FALSE(CloseAdrFile());
    EXPECT_EQ(window.questions, QStringList({"Rückfrage vor beenden", "Rückfrage vor schließen"}));

    closeAnswer = 1;
    dialogAnswers = {{Path("Kopie.qlmap"), 1}};
    canClose = true;
    CheckBeforeExit(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_FALSE(Session().AdrFileModified);
    Session().ProgramClosing = false;
    Session().NetworkMode = false;
    CloseAdrFileSilently();
    ASSERT_TRUE(Open(QStringLiteral("Kopie.qlmap")));
    EXPECT_EQ(Session().AdrList[1]->Name, QStringLiteral("Abgelehnt"));
}

} // namespace
