// The folders the program makes for itself are their owner's alone, and a copy of a file is never
// more open to others than the file is through its folders.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tw_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qlmtest::ModeOf;
using qlmtest::SetMode;

void touch(const QString &Path)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(PrivateFolders, MissingFoldersAreMadeForTheOwnerAloneAndExistingOnesStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetMode(dir.path(), 0755);
    // A umask that would leave new folders open to everybody does not widen them.
    const mode_t before = ::umask(0);
    const QString deep = dir.path() + QStringLiteral("/a/b/c");
    int error = -1;
    EXPECT_TRUE(ForcePrivateFolder(deep, &error));
    ::umask(before);
    EXPECT_EQ(error, 0);
    for (const QString &f : {dir.path() + QStringLiteral("/a"), dir.path() + QStringLiteral("/a/b"), deep})
        EXPECT_EQ(ModeOf(f), 0700u) << qPrintable(f);
    EXPECT_EQ(ModeOf(dir.path()), 0755u); // what was there is the user's business

    // A file where a folder belongs: no folder, and the reason.
    touch(dir.path() + QStringLiteral("/datei"));
    EXPECT_FALSE(ForcePrivateFolder(dir.path() + QStringLiteral("/datei/x"), &error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_FALSE(ForcePrivateFolder(dir.path() + QStringLiteral("/datei"), &error));
    EXPECT_EQ(error, ENOTDIR);
}

TEST(PrivateFolders, AnOwnFolderMadeWiderIsNarrowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/Quillmap");
    ASSERT_TRUE(QDir().mkdir(folder));
    SetMode(folder, 02755);
    NarrowOwnFolder(folder);
    EXPECT_EQ(ModeOf(folder), 02700u);
    NarrowOwnFolder(dir.path() + QStringLiteral("/fehlt")); // nothing there, nothing done
}

// A table of folders around a file of mode 0664 (a group shared file): which bits a copy of it
// kept elsewhere may have.
TEST(PrivateFolders, ACopyIsNoMoreOpenThanTheFileThroughItsFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetMode(dir.path(), 0755);
    touch(dir.path() + QStringLiteral("/probe"));
    if (ModeOpenThroughFolders(dir.path() + QStringLiteral("/probe"), 0664) != 0664)
        GTEST_SKIP() << "the temporary folder " << qPrintable(dir.path()) << " is closed to others already";
    struct Case {
        const char *what;
        unsigned folder;
        unsigned expected;
    };
    const Case cases[] = {
        {"a folder open to all", 0755, 0664},
        {"a folder of the owner alone", 0700, 0600},
        {"a folder only the group may pass", 0750, 0660},
        {"a folder others may pass but not list", 0711, 0664},
        {"a group folder with set-group-ID", 02770, 0660},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.path() + QStringLiteral("/f%1").arg(c.folder, 0, 8);
        ASSERT_TRUE(QDir().mkdir(folder));
        SetMode(folder, c.folder);
        const QString file = folder + QStringLiteral("/A.qlmap");
        touch(file);
        SetMode(file, 0664);
        EXPECT_EQ(ModeOpenThroughFolders(file, 0664), c.expected);
        EXPECT_EQ(ModeOpenThroughFolders(file, 0600), 0600u); // never wider than asked
    }
    // A folder further up closes it just the same.
    const QString inner = dir.path() + QStringLiteral("/f700/innen");
    ASSERT_TRUE(QDir().mkdir(inner));
    SetMode(inner, 0755);
    touch(inner + QStringLiteral("/B.qlmap"));
    EXPECT_EQ(ModeOpenThroughFolders(inner + QStringLiteral("/B.qlmap"), 0644), 0600u);
    // What cannot be looked at counts as closed.
    EXPECT_EQ(ModeOpenThroughFolders(dir.path() + QStringLiteral("/fehlt/C.qlmap"), 0644), 0600u);
}

// The group of a folder decides how the file's group passes it: another group passes by the bits
// of the others.
TEST(PrivateFolders, AFolderOfAnotherGroupLetsTheFilesGroupPassOnlyAsOthers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetMode(dir.path(), 0755);
    const QString folder = dir.path() + QStringLiteral("/team");
    ASSERT_TRUE(QDir().mkdir(folder));
    SetMode(folder, 0750);
    const QString file = folder + QStringLiteral("/A.qlmap");
    touch(file);
    // Only root can give the file a group the folder does not have.
    const gid_t other = ::getegid() == 4242 ? 4243 : 4242;
    if (::chown(QFile::encodeName(file).constData(), uid_t(-1), other) != 0)
        GTEST_SKIP() << "needs root to give a file a group of its own";
    EXPECT_EQ(ModeOpenThroughFolders(file, 0660), 0600u);
    SetMode(folder, 0751);
    EXPECT_EQ(ModeOpenThroughFolders(file, 0660), 0660u);
}

TEST(PrivateFolders, TheUserDataFolderFollowsTheHome)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/irgendwo/daten");
    EXPECT_EQ(UserDataDir(), QStringLiteral("/irgendwo/daten/Quillmap"));
    qputenv("XDG_DATA_HOME", "relativ");
    EXPECT_EQ(UserDataDir(), QDir::cleanPath(GetHomeDir() + QStringLiteral(".local/share/Quillmap")));
    qputenv("XDG_DATA_HOME", saved);
    QTemporaryDir home;
    SetHomeDirOverride(home.path());
    EXPECT_EQ(UserDataDir(), home.path() + QStringLiteral("/.local/share/Quillmap"));
    SetHomeDirOverride(QString());
}
