// The settings side of the program start: the network user identity, the word processors, the
// favourites taken over from the older list, and the list of recently used files.
#include "program_init.h"

#include "adr_dataunit.h"
#include "adr_session.h"
#include "net_notify.h"
#include "options.h"
#include "test_adr_support.h"
#include "tw_guid.h"
#include "tw_inifile.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the program's settings paths at a temporary folder, so that InitProgramSettings can run
// as at a real start without touching the user's files. The tests write settings entries first,
// call it, and then look at the globals and lists it filled; a second call in the same test plays
// the part of a later start. Because those globals outlive the test, they are saved in SetUp and
// put back in TearDown.
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        adrtest::StartDataLayer();
        ASSERT_TRUE(dir.isValid());
        // Saved by position: the order here must match the indexes 0 to 4 used in TearDown, or the
        // paths would be restored into the wrong variables.
        saved = {IniFileName, ConfigDir, DataDir, ResourcesDir, NetUserID};
        IniFileName = dir.path() + QStringLiteral("/Quillmap.cfg");
        ConfigDir = dir.path();
        // Ends with a slash because file names are appended to it directly.
        ResourcesDir = dir.path() + QStringLiteral("/res/");
        DataDir = dir.path();
        ResetOptionGlobals();
        SettingsLists.FavoritesList.Clear();
        SettingsLists.WordProcessorList.Clear();
        // A fresh GUID without a key in front is the state from which InitProgramSettings forms
        // the identity.
        NetUserID = NewGUIDStr();
    }
    void TearDown() override
    {
        IniFileName = saved[0];
        ConfigDir = saved[1];
        DataDir = saved[2];
        ResourcesDir = saved[3];
        NetUserID = saved[4];
        ResetOptionGlobals();
        SettingsLists.FavoritesList.Clear();
        SettingsLists.WordProcessorList.Clear();
        // InitProgramSettings may fill these lists as well, so they are emptied for the tests that
        // follow.
        SettingsLists.PlzListD.Clear();
        SettingsLists.VornamenList.Clear();
    }
    QTemporaryDir dir;
    QStringList saved;
};

TEST_F(ProgramStartTest, FirstStartWritesTheIdentityAndLaterStartsReuseIt)
{
    // Kept because the call below overwrites NetUserID with the key, a colon and this GUID.
    const QString runGuid = NetUserID;
    InitProgramSettings();
    const QString key = NetIdentityKey();
    EXPECT_EQ(NetUserID, key + QLatin1Char(':') + runGuid);
    {
        const TIniFile ini(IniFileName);
        // The first start adds exactly this one entry to an empty settings file.
        EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("NetUserID")});
        EXPECT_EQ(ini.ReadSection(QStringLiteral("NetUserID")), QStringList{key});
        EXPECT_EQ(ini.ReadString(QStringLiteral("NetUserID"), key, QString()), NetUserID);
        // Skips the key and the colon after it, leaving the GUID alone.
        const QString guid = NetUserID.mid(key.size() + 1);
        EXPECT_TRUE(IsGUIDStr(guid));
    }
    const QString first = NetUserID;
    NetUserID = NewGUIDStr(); // the next run
    InitProgramSettings();
    // The GUID made for the second run is dropped in favour of the stored identity; otherwise the
    // user would appear under a new one at each start.
    EXPECT_EQ(NetUserID, first);
}

TEST_F(ProgramStartTest, WordProcessorEntryGivesNameAndProgram)
{
    // The entry is split at semicolons: the first part becomes the name of the word processor and
    // the second its program. The name replaces the value "alt" stored under Optionen.
    IniWriteString(QStringLiteral("Textverarbeitungen"), QStringLiteral("Writer"), QStringLiteral("Quillwrite 3;/opt/qw/bin/qw;/vorlagen"));
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("Textverarbeitung"), QStringLiteral("alt"));
    InitProgramSettings();
    EXPECT_EQ(SettingsLists.WordProcessorList.Count(), 1);
    EXPECT_EQ(Options().OptTextverarbeitung, QStringLiteral("Quillwrite 3"));
    EXPECT_EQ(Options().OptEditorExename, QStringLiteral("/opt/qw/bin/qw"));
}

TEST_F(ProgramStartTest, OlderFavouritesListBecomesTheFavouritesFile)
{
    // The older format keeps all paths in one entry, separated by #, so this one yields two
    // favourites.
    IniWriteString(QStringLiteral("Fileheader"), QStringLiteral("List"), QStringLiteral("/daten/a.qlmap#/daten/b.qlmap"));
    InitProgramSettings();
    ASSERT_EQ(SettingsLists.FavoritesList.Count(), 2);
    EXPECT_EQ(GetKeyedValue(QStringLiteral("name"), SettingsLists.FavoritesList[0]), QStringLiteral("/daten/a.qlmap"));
    EXPECT_EQ(GetKeyedValue(QStringLiteral("showinfav"), SettingsLists.FavoritesList[1]), QStringLiteral("-1"));
    ASSERT_TRUE(QFile::exists(FavoritesFileName()));
    TStringList stored;
    stored.LoadFromFile(FavoritesFileName());
    // The file must hold the same lines as the list in memory, since later starts read the file.
    EXPECT_EQ(stored.ToStringList(), SettingsLists.FavoritesList.ToStringList());

    // Once the file exists it wins over the older list.
    IniWriteString(QStringLiteral("Fileheader"), QStringLiteral("List"), QStringLiteral("/daten/c.qlmap"));
    InitProgramSettings();
    // Had the older entry been used again, the list would hold only c.qlmap and the count would be
    // 1.
    EXPECT_EQ(SettingsLists.FavoritesList.Count(), 2);
}

TEST_F(ProgramStartTest, ReferenceListsAreReadWhenPresentAndSkippedWhenMissing)
{
    // The resource folder does not exist in the fresh temporary folder and has to be made before
    // the list can be saved there.
    QDir().mkpath(ResourcesDir);
    TStringList names;
    names.Add(QStringLiteral("M Jörg"));
    names.Add(QStringLiteral("W Anna"));
    names.SaveToFile(ResourcesDir + QStringLiteral("Vornamen.txt"));
    InitProgramSettings();
    EXPECT_EQ(SettingsLists.VornamenList.Count(), 2);
    // No file was provided for this list. A missing file leaves it empty and does not stop the
    // start.
    EXPECT_EQ(SettingsLists.PlzListD.Count(), 0);
    EXPECT_GE(Session().MailDomainList.Count(), 4);
}

TEST_F(ProgramStartTest, RecentFilesKeepNineNewestFirstWithoutDuplicates)
{
    QStringList files;
    // Ten files go into a list of at most nine: Datei10 ends up first, Datei1 drops out, and
    // Datei2 becomes the last.
    for (int i = 1; i <= 10; ++i)
        PutOnTopOfRecentFiles(files, QStringLiteral("/daten/Datei%1.qlmap").arg(i));
    ASSERT_EQ(files.size(), 9);
    EXPECT_EQ(files.first(), QStringLiteral("/daten/Datei10.qlmap"));
    EXPECT_EQ(files.last(), QStringLiteral("/daten/Datei2.qlmap"));
    // The same file in other letter case moves to the top instead of being added again.
    PutOnTopOfRecentFiles(files, QStringLiteral("/DATEN/datei5.QLMAP"));
    EXPECT_EQ(files.size(), 9);
    EXPECT_EQ(files.first(), QStringLiteral("/DATEN/datei5.QLMAP"));
    EXPECT_EQ(files.count(QStringLiteral("/daten/Datei5.qlmap")), 0);

    {
        TIniFile ini(IniFileName);
        // An entry left by an earlier run at a number that the four files written next do not
        // reach.
        ini.WriteString(QStringLiteral("Files"), QStringLiteral("Name9"), QStringLiteral("/alt/aus-frueherem-lauf.qlmap"));
        WriteRecentFiles(ini, files.mid(0, 4));
        ini.UpdateFile();
    }
    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Files"), QStringLiteral("Name1"), QString()), files.first());
    QStringList read = ReadRecentFiles(ini);
    // Four new entries plus the old Name9: writing a shorter list does not remove higher numbers,
    // and reading passes over the gap from Name5 to Name8 instead of stopping there.
    ASSERT_EQ(read.size(), 5);
    EXPECT_EQ(read.mid(0, 4), files.mid(0, 4));
}

} // namespace
