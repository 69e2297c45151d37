// Program folders, the Ini* functions on the settings file, dates, file helpers and the help viewer.
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Checks the settings unit against temporary folders, through its free functions and its globals.
// Fixture tests redirect the home folder and rerun InitSettingsUnit, which fills ConfigDir,
// IniFileName, SettingsDir and their neighbours from it; teardown does the same with the override
// removed. ReadAll and WriteAll bypass the Ini functions, so what those do is compared with real
// bytes on disk. The program starter, PATH and Seams belong to the whole process, so a test that
// changes them has to put them back for the tests that follow.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only: a failed open marks the test as failed, but the
// caller carries on. The QFile destructor closes the file, so the data can be read as soon as the
// helper returns.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Points the program's folders at a temporary home and restores them afterwards.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    void SetUp() override
    {
        // The override must come before InitSettingsUnit, because the folder globals are worked
        // out from the home folder during that call. In the other order a test would still use the
        // previous folders.
        SetHomeDirOverride(home.path());
        InitSettingsUnit();
    }
    void TearDown() override
    {
        // An empty override means no override. Running InitSettingsUnit again also repairs globals
        // that a test has assigned itself, such as IniFileName in the write error test.
        SetHomeDirOverride(QString());
        InitSettingsUnit();
        Seams.HelpFolderOverride.clear();
    }
};

} // namespace

TEST_F(SettingsTest, StartUpSetsTheFoldersAndCreatesTheSettingsFolder)
{
    const QString base = home.path() + "/.config/Quillmap";
    EXPECT_EQ(ConfigDir, base);
    EXPECT_EQ(ConfigBaseDir, base);
    EXPECT_EQ(CfgFileName, base + "/Quillmap.cfg");
    EXPECT_EQ(IniFileName, CfgFileName);
    // SettingsDir ends in a slash while ConfigDir does not, so file names can be appended to
    // SettingsDir directly, as the tests below do.
    EXPECT_EQ(SettingsDir, base + "/");
    EXPECT_EQ(DocumentsDir, home.path() + "/Documents");
    EXPECT_EQ(InstallMode, "Fixed");
    EXPECT_TRUE(ResourcesDir.endsWith('/'));
    EXPECT_TRUE(QDir(base).exists());
    EXPECT_FALSE(QFile::exists(IniFileName)); // created by the first write only

    // Without the override the folders follow HOME, which the test main points at a temp folder.
    SetHomeDirOverride(QString());
    InitSettingsUnit();
    EXPECT_EQ(ConfigDir, QDir::homePath() + "/.config/Quillmap");
}

TEST_F(SettingsTest, IniFunctionsReopenTheFileForEveryCall)
{
    EXPECT_EQ(IniReadString("Optionen", "Start", "def"), "def"); // no file yet: defaults
    IniWriteString("Optionen", "Start", "/data/Adressen.qlmap");
    IniWriteInteger("Optionen", "Zoom", 130);
    IniWriteBool("Optionen", "AutoSave", true);
    EXPECT_EQ(IniReadString("optionen", "START", ""), "/data/Adressen.qlmap");
    EXPECT_EQ(IniReadInteger("Optionen", "Zoom", 0), 130);
    EXPECT_TRUE(IniReadBool("Optionen", "AutoSave", false));

    // A change made by someone else between two calls is seen, and not overwritten.
    QByteArray text = ReadAll(IniFileName);
    // The edit goes straight to the file. A copy cached by the Ini functions would still answer
    // 130 on the next read.
    text.replace("Zoom=130", "Zoom=90");
    WriteAll(IniFileName, text + "[Fremd]\nx=1\n");
    EXPECT_EQ(IniReadInteger("Optionen", "Zoom", 0), 90);
    // This write must start from the file as it is now. Saving an older copy would drop the
    // [Fremd] section that was just added.
    IniWriteString("Optionen", "Start", "");
    EXPECT_EQ(IniReadString("Fremd", "x", ""), "1");
    EXPECT_EQ(IniReadString("Optionen", "Start", "def"), ""); // present but empty

    // Empty section or key: empty text, not the default.
    EXPECT_EQ(IniReadString("", "Start", "def"), "");
    EXPECT_EQ(IniReadString("Optionen", "", "def"), "");
}

TEST_F(SettingsTest, WriteErrorsReachTheCallerExceptInIniWriteStringTo)
{
    // The parent folder does not exist, so the settings file cannot be created here.
    IniFileName = home.filePath("no/such/folder/Quillmap.cfg");
    EXPECT_THROW(IniWriteString("S", "k", "v"), EOSError);
    EXPECT_NO_THROW(IniWriteStringTo("x.ini", "S", "k", "v"));
    // Reading is more lenient than writing: a file that is not there gives the default and raises
    // nothing.
    EXPECT_EQ(IniReadString("S", "k", "def"), "def");
}

TEST_F(SettingsTest, FilesBesideTheSettingsFile)
{
    IniWriteStringTo("QLMGRIDS.INI", "Grid", "Adressen.qlmap", "a#b");
    EXPECT_EQ(ReadAll(SettingsDir + "QLMGRIDS.INI").toStdString(), std::string("[Grid]\nAdressen.qlmap=a#b\n"));
    EXPECT_EQ(IniReadStringFrom("QLMGRIDS.INI", "grid", "ADRESSEN.QLMAP", ""), "a#b");
    // An empty file name behaves like an empty section or key: the result is empty text, not the
    // default.
    EXPECT_EQ(IniReadStringFrom("", "Grid", "Adressen.qlmap", "def"), "");
    // One of the three names is empty in each of these calls. None may create a file or change a
    // byte of the existing one, which the two checks after them confirm.
    IniWriteStringTo("", "Grid", "k", "v");
    IniWriteStringTo("QLMGRIDS.INI", "", "k", "v");
    IniWriteStringTo("QLMGRIDS.INI", "Grid", "", "v");
    EXPECT_EQ(QDir(SettingsDir).entryList(QDir::Files), QStringList({"QLMGRIDS.INI"}));
    EXPECT_EQ(ReadAll(SettingsDir + "QLMGRIDS.INI").toStdString(), std::string("[Grid]\nAdressen.qlmap=a#b\n"));
}

TEST_F(SettingsTest, NumberedLists)
{
    // Item2 is present but empty, and that counts as a gap, so Item3 is never reached. [Andere]
    // has an Item1 too, which would show up if sections were mixed.
    WriteAll(IniFileName, "[Liste]\nItem1=a\nItem2=\nItem3=c\n[Andere]\nItem1=z\n");
    // The old entry proves that loading replaces the list instead of adding to it.
    QStringList list{"old"};
    LoadListFromIni(list, "liste");
    EXPECT_EQ(list, QStringList({"a"})); // a gap ends the list

    WriteAll(IniFileName, "[Liste]\nItem1=x\nItem9=y\nFremd=z\n[Andere]\nItem1=z\n");
    // The last argument is the highest index, not a count: 2 covers indexes 0 to 2 and so writes
    // three entries, Item1 to Item3. The section is replaced as a whole, so Item9 and Fremd
    // disappear, while [Andere] stays.
    SaveListToIni({"1", "2", "3", "4", "5"}, "Liste", 2);
    TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadSection("Liste"), QStringList({"Item1", "Item2", "Item3"}));
    EXPECT_EQ(ini.ReadString("Liste", "Item3", ""), "3");
    EXPECT_EQ(ini.ReadString("Andere", "Item1", ""), "z");
    LoadListFromIni(list, "Liste");
    EXPECT_EQ(list, QStringList({"1", "2", "3"}));

    // Saving an empty list removes the section header as well, not just the items.
    SaveListToIni(QStringList(), "Liste", 10);
    EXPECT_FALSE(TIniFile(IniFileName).SectionExists("Liste"));
}

TEST(SettingsDates, GermanDates)
{
    // There is no fixture here, so the unit is initialised by hand before FormatSettings is read
    // below.
    InitSettingsUnit();
    const QDate today = QDate::currentDate();
    // An invalid expected date stands for text that must be refused, so isValid() doubles as the
    // expected return value. A two-digit 24 means 2024, and a date without a year takes the
    // current one, with or without the closing dot.
    struct Case {
        const char *text;
        QDate expected; // invalid: not a date
    } cases[] = {
        {"31.01.2024", QDate(2024, 1, 31)},
        {"1.2.2024", QDate(2024, 2, 1)},
        {"29.02.2023", QDate()},
        {"31.01.24", QDate(2024, 1, 31)},
        {"5.6.", QDate(today.year(), 6, 5)},
        {"5.6", QDate(today.year(), 6, 5)},
        {"2024-01-31", QDate()},
        {"31.01.2024 12:00", QDate()},
        {"", QDate()},
        {"a.b.c", QDate()},
    };
    for (const Case &c : cases) {
        QDate d;
        const bool ok = TryStrToDate(c.text, GermanFormatSettings(), d);
        EXPECT_EQ(ok, c.expected.isValid()) << c.text;
        // The date is compared only after success; what a refused text leaves in d is not laid
        // down.
        if (ok) {
            EXPECT_EQ(d, c.expected) << c.text;
        }
    }
    // TryStrToDate is stricter: it refuses "31.01.2024 12:00" in the table above, although its
    // first ten characters are a valid date.
    EXPECT_TRUE(IsDateStr("31.01.2024 und mehr")); // only the first ten characters count
    EXPECT_FALSE(IsDateStr("20240131"));
    EXPECT_FALSE(IsDateStr("31.02.2024"));
    // Both name lists count from 0: index 2 is March, and index 0 of the days is Sunday.
    EXPECT_EQ(GermanFormatSettings().ShortMonthNames.at(2), "Mrz");
    EXPECT_EQ(GermanFormatSettings().ShortDayNames.at(0), "So");
    EXPECT_EQ(FormatSettings.DateSeparator, '.');
    EXPECT_EQ(FormatSettings.ThousandSeparator, '.');
}

TEST(SettingsFiles, PathHelpers)
{
    // Empty text stays empty. Adding a slash to it would turn "no folder" into the root folder.
    EXPECT_EQ(AddTrailingSlash(""), "");
    EXPECT_EQ(AddTrailingSlash("/a"), "/a/");
    EXPECT_EQ(AddTrailingSlash("/a/"), "/a/");
    EXPECT_EQ(GetAppDir(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(MapPathForMobile("/x/y"), "/x/y");
    EXPECT_EQ(MapPathForMobile2("/x/y"), "/x/y");
    EXPECT_EQ(GetSpecialFolderPath(5), "");
    EXPECT_FALSE(GetUserNameStr().isEmpty());
    // The pattern covers the whole text: one word without blanks, a space, then two numbers joined
    // by a dot, as in "Linux 6.1". A patch level after that would fail.
    EXPECT_TRUE(GetOSVersionStr().contains(QRegularExpression("^\\S+ \\d+\\.\\d+$"))) << GetOSVersionStr().toStdString();
}

TEST(SettingsFiles, UniqueFileNames)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    // A number is added even though a.txt itself does not exist; only numbered names are tried.
    EXPECT_EQ(GetUniqueFileName(d + "a.txt"), d + "a1.txt");
    WriteAll(d + "a1.txt", "x");
    EXPECT_EQ(GetUniqueFileName(d + "a.txt"), d + "a2.txt");
    // Digits at the end of the name are dropped before counting, so Export7 becomes Export and
    // then Export1. For 123.txt nothing is left of the name, which gives 1.txt.
    EXPECT_EQ(GetUniqueFileName(d + "Export7.csv"), d + "Export1.csv");
    EXPECT_EQ(GetUniqueFileName(d + "123.txt"), d + "1.txt");
    EXPECT_EQ(GetUniqueFileName(d + "noext"), d + "noext1");

    // Unlike GetUniqueFileName, this one returns the name unchanged if it is free and no start
    // number is given.
    EXPECT_EQ(GetUniqueFileNameFrom(d + "b.txt", ""), d + "b.txt");
    WriteAll(d + "b.txt", "x");
    EXPECT_EQ(GetUniqueFileNameFrom(d + "b.txt", ""), d + "b1.txt");
    EXPECT_EQ(GetUniqueFileNameFrom(d + "b.txt", "5"), d + "b5.txt");
    WriteAll(d + "b5.txt", "x");
    // Counting goes on from the start number: b5.txt is taken by now, so 6 is next.
    EXPECT_EQ(GetUniqueFileNameFrom(d + "b.txt", "5"), d + "b6.txt");
}

TEST(SettingsFiles, CopyFileForceDir)
{
    QTemporaryDir dir;
    // 3 << 20 is 3145728 bytes, and "end" makes it 3145731, so a copy made in blocks has to get a
    // short last block right too.
    WriteAll(dir.filePath("src.bin"), QByteArray(3 << 20, 'q') + "end");
    const QString target = dir.filePath("new/deep/target.bin");
    EXPECT_TRUE(CopyFileForceDir(dir.filePath("src.bin"), target));
    EXPECT_EQ(ReadAll(target), ReadAll(dir.filePath("src.bin")));

    WriteAll(dir.filePath("small.txt"), "small");
    EXPECT_TRUE(CopyFileForceDir(dir.filePath("small.txt"), target)); // replaces
    EXPECT_EQ(ReadAll(target).toStdString(), std::string("small"));

    EXPECT_FALSE(CopyFileForceDir(dir.filePath("missing.txt"), target)); // a missing source is a failure
    EXPECT_EQ(ReadAll(target).toStdString(), std::string("small"));                    // and the target stays
    // A failed copy must not leave an empty target behind either.
    EXPECT_FALSE(CopyFileForceDir(dir.filePath("missing.txt"), dir.filePath("other.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("other.txt")));

    WriteAll(dir.filePath("blocker"), "a file where a folder should be");
    EXPECT_FALSE(CopyFileForceDir(dir.filePath("small.txt"), dir.filePath("blocker/x.txt")));
}

TEST(SettingsFiles, SizesAndTimes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    WriteAll(file, "12345");
    EXPECT_EQ(GetSizeOfFile(file), 5);
    // -1 keeps a missing file apart from an empty one, whose size is 0.
    EXPECT_EQ(GetSizeOfFile(dir.filePath("missing")), -1);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Whole seconds, so the comparison does not depend on how finely the file system stores times.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(GetFileDateTime(file), old);
    EXPECT_EQ(FileAgeOrNow(file), old);

    // A link: the directory entry itself for GetFileDateTime, the target for FileAgeOrNow.
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(FileAgeOrNow(link), old);
    // The link was made just now, so its own time lies far after the 2001 of its target.
    EXPECT_GT(GetFileDateTime(link).date().year(), 2001);

    // A missing file is given the present time. The second of slack keeps rounding from failing
    // the comparison.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_GE(GetFileDateTime(dir.filePath("missing")), before);
    EXPECT_GE(FileAgeOrNow(dir.filePath("missing")), before);
}

TEST(SettingsWait, WaitMsRunsEventsOnlyWhenAsked)
{
    bool fired = false;
    // A timer of 0 ms is due at once but fires only when events are processed. It therefore stays
    // pending through the first wait and fires in the second.
    QTimer::singleShot(0, [&] { fired = true; });
    WaitMs(20, false);
    EXPECT_FALSE(fired);
    QElapsedTimer t;
    t.start();
    WaitMs(20, true);
    EXPECT_TRUE(fired);
    EXPECT_GE(t.elapsed(), 20);
}

TEST_F(SettingsTest, HelpViewerGetsFolderAndTopicAsSeparateArgumentsWithoutAShell)
{
    Seams.HelpFolderOverride = home.filePath("Quillmap.cHelp");
    const QString viewer = home.filePath("myviewer");
    WriteAll(viewer, "#!/bin/sh\n");
    // The file must be executable to count as a viewer. It is never run, because the starter below
    // takes the call.
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    IniWriteString("Optionen", "HelpViewer", viewer);

    QStringList calls;
    // The lambda holds a reference to calls, so the previous starter has to be back in place
    // before this test ends.
    TProgramStarter previous = SetProgramStarter([&](const QString &program, const QStringList &args) {
        calls << program + "|" + args.join("|");
        return true;
    });
    ScopedMsgResponder responder;
    // A shell would split this topic at the blanks and the semicolon and expand $HOME. It has to
    // arrive unchanged as one argument; the 17 does not appear among the arguments.
    OpenHelpTopic("Topic; rm -rf $HOME \"x\".htm", 17);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], viewer + "|" + Seams.HelpFolderOverride + "|Topic; rm -rf $HOME \"x\".htm");
    EXPECT_TRUE(responder.Calls().empty());

    // Without the viewer program the message names the help folder and nothing starts.
    IniWriteString("Optionen", "HelpViewer", home.filePath("not-there"));
    OpenHelpTopic("Start.htm");
    EXPECT_EQ(calls.size(), 1);
    ASSERT_EQ(responder.Calls().size(), 1u);
    EXPECT_EQ(responder.Last().Msg, Seams.HelpFolderOverride + " nicht vorhanden.");
    EXPECT_EQ(responder.Last().DlgType, mtInformation);
    SetProgramStarter(previous);
}

TEST_F(SettingsTest, DefaultHelpViewerIsLookedUpOnThePath)
{
    // "leafdock" is not installed on a build machine: the message appears.
    const QByteArray oldPath = qgetenv("PATH");
    // With only the temporary home on PATH, the result does not depend on what the machine has
    // installed.
    qputenv("PATH", home.path().toUtf8());
    ScopedMsgResponder responder;
    QStringList calls;
    TProgramStarter previous = SetProgramStarter([&](const QString &program, const QStringList &) {
        calls << program;
        return true;
    });
    // The settings file of this new home has no HelpViewer entry, so the default name is looked
    // up.
    OpenHelpTopic("a.htm");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(responder.Calls().size(), 1u);

    WriteAll(home.filePath("leafdock"), "#!/bin/sh\n");
    QFile::setPermissions(home.filePath("leafdock"), QFile::ReadOwner | QFile::ExeOwner);
    OpenHelpTopic("a.htm");
    // The starter receives the full path that the lookup found, not the bare name.
    EXPECT_EQ(calls, QStringList({home.filePath("leafdock")}));
    SetProgramStarter(previous);
    qputenv("PATH", oldPath);
}
