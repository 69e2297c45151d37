// Closing the file and the checks at the end of the program.
#include "test_save_support.h"

#include "tw_settings.h"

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
    EXPECT_TRUE(CurrentFileName.isEmpty());
    EXPECT_EQ(AdrList.Count(), 0);
    EXPECT_TRUE(SessionCategories.isEmpty());

    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    AdrList[0]->Name = QStringLiteral("Neu");
    AdrFileModified = true;
    closeAnswer = 4; // go on editing
    EXPECT_FALSE(CloseAdrFile());
    EXPECT_EQ(window.questions, QStringList({"Rückfrage vor schließen"}));
    EXPECT_EQ(CurrentFileName, Path("A.qlmap"));
    EXPECT_EQ(AdrList[0]->Name, QStringLiteral("Neu"));

    closeAnswer = 1; // save
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_EQ(AdrList[0]->Name, QStringLiteral("Neu"));

    AdrList[0]->Name = QStringLiteral("Verworfen");
    AdrFileModified = true;
    closeAnswer = 2; // discard (also the close box)
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_FALSE(AdrFileModified);
    EXPECT_TRUE(FileInfo.PassWordUtf8.isEmpty());
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_EQ(AdrList[0]->Name, QStringLiteral("Neu"));
}

TEST_F(CloseTest, AModifiedReadOnlyFileOffersTheCopyAndStaysOpen)
{
    MakeFile(QStringLiteral("A.qlmap"), 2);
    QString theirs;
    ASSERT_TRUE(CreateInuseFile(Path("A.inuse"), theirs));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_TRUE(window.banner);
    AdrFileModified = true;
    closeAnswer = 1;
    dialogAnswers = {{Path("Kopie.qlmap"), 1}};
    EXPECT_FALSE(CloseAdrFile());
    EXPECT_TRUE(QFile::exists(Path("Kopie.qlmap")));
    EXPECT_EQ(CurrentFileName, Path("A.qlmap"));
    EXPECT_TRUE(AdrFileModified);
}

TEST_F(CloseTest, EndOfProgramAsksSavesAndStoresTheState)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    AdrFileModified = true;
    closeAnswer = 4;
    bool canClose = true;
    CheckBeforeExit(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(window.questions, QStringList({"Rückfrage vor beenden"}));
    EXPECT_TRUE(QFile::exists(Path("A.inuse")));

    // Automatic save at the end: no question.
    window.questions.clear();
    Options().OptAutoSaveAtEnd = true;
    AdrList[2]->Name = QStringLiteral("Gespeichert beim Beenden");
    canClose = true;
    ViewList.ItemIndex = 1;
    CheckBeforeExit(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(window.questions.isEmpty());
    EXPECT_FALSE(AdrFileModified);
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));
    EXPECT_TRUE(ProgramClosing);
    EXPECT_EQ(IniReadString(QStringLiteral("Start"), QStringLiteral("Lastfilename"), QString()), Path("A.qlmap"));
    EXPECT_EQ(IniReadInteger(QStringLiteral("Start"), QStringLiteral("LastAdrID"), -1),
              AdrList[ViewList.Objects(1)]->ID);
    ProgramClosing = false;
}

TEST_F(CloseTest, NoCurrentAddressIsSkippedNotACrash)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    IniWriteString(QStringLiteral("LoadKat"), Path("A.qlmap"), QStringLiteral("Privat###2"));
    IniWriteInteger(QStringLiteral("Start"), QStringLiteral("LastAdrID"), 77);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ViewList.ItemIndex = -1;
    CurrentAdrIndex = -1;
    bool canClose = true;
    CheckBeforeExit(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(IniReadInteger(QStringLiteral("Start"), QStringLiteral("LastAdrID"), -1), 77);
    // The start view keeps its address when none is current.
    EXPECT_EQ(IniReadString(QStringLiteral("LoadKat"), Path("A.qlmap"), QString()), QStringLiteral("Privat###2"));
    ProgramClosing = false;
}

TEST_F(CloseTest, StartViewIsStoredForNamedFilesWithAddresses)
{
    adrtest::ResetOpenFile();
    FillAddresses(3);
    CurrentAdrIndex = 2;
    StartViewSetting = QStringLiteral("Privat#a#b#1");
    StoreStartView(QStringLiteral("unbenannt"), QStringLiteral("Kunden"));
    EXPECT_EQ(StartViewSetting, QStringLiteral("Privat#a#b#1"));
    StoreStartView(Path("A.qlmap"), QStringLiteral("Kunden"));
    EXPECT_EQ(StartViewSetting, QStringLiteral("Kunden#a#b#3"));
    EXPECT_EQ(IniReadString(QStringLiteral("LoadKat"), Path("A.qlmap"), QString()), QStringLiteral("Kunden#a#b#3"));
    // An empty name list: field 1 changes in memory, nothing is written.
    ViewList.Clear();
    StoreStartView(Path("A.qlmap"), QStringLiteral("EDV"));
    EXPECT_EQ(StartViewSetting, QStringLiteral("EDV#a#b#3"));
    EXPECT_EQ(IniReadString(QStringLiteral("LoadKat"), Path("A.qlmap"), QString()), QStringLiteral("Kunden#a#b#3"));
}

} // namespace
