// A folder held by its descriptor: a name swapped between the program's look and its act (a
// colleague who renames the work file away and puts a link to a private file of another folder in
// its place) is refused, never followed, and the private file stays as it was.
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "test_support.h"
#include "tw_folderhandle.h"
#include "tw_safefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qlmtest::ReadBytes;
using qlmtest::WriteBytes;

namespace {

QByteArray Native(const QString &Path)
{
    return QFile::encodeName(Path);
}

struct stat LStat(const QString &Path)
{
    struct stat st {};
    st.st_mode = 0;
    ::lstat(Native(Path).constData(), &st);
    return st;
}

// A private file in a folder of its own, as the user keeps it beside the shared one.
struct TPrivateFile {
    explicit TPrivateFile(const QTemporaryDir &Dir)
    {
        QDir(Dir.path()).mkpath(QStringLiteral("privat"));
        Path = Dir.filePath(QStringLiteral("privat/wichtig.qlmap"));
        WriteBytes(Path, "private addresses");
        ::chmod(Native(Path).constData(), 0600);
    }
    void ExpectUnchanged() const
    {
        EXPECT_EQ(ReadBytes(Path), QByteArray("private addresses"));
        const struct stat st = LStat(Path);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(st.st_gid, ::getegid());
    }
    QString Path;
};

// What the colleague does: the name is renamed away and a link to the private file put there.
void SwapForLink(const QString &Name, const QString &LinkTo)
{
    ASSERT_EQ(::rename(Native(Name).constData(), Native(Name + QStringLiteral(".weg")).constData()), 0);
    ASSERT_EQ(::symlink(Native(LinkTo).constData(), Native(Name).constData()), 0);
}

QString g_swapLinkTo;
int SwapAtRename(const char *Step, const QString &Name)
{
    if (QByteArray(Step) != "rename")
        return 0;
    const QStringList temps = QDir(QFileInfo(Name).absolutePath()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::System);
    for (const QString &t : temps) {
        const QString path = QFileInfo(Name).absolutePath() + QLatin1Char('/') + t;
        if (S_ISREG(LStat(path).st_mode))
            SwapForLink(path, g_swapLinkTo);
    }
    return 0;
}

} // namespace

TEST(FolderHandle, ARenameOrRemoveOfASwappedNameIsRefusedAndTheLinkNeverFollowed)
{
    QTemporaryDir dir;
    const TPrivateFile secret(dir);
    QDir(dir.path()).mkpath(QStringLiteral("team"));
    const QString team = dir.filePath(QStringLiteral("team"));
    WriteBytes(team + QStringLiteral("/team.qlmap"), "old");
    TFolderHandle folder;
    ASSERT_EQ(TFolderHandle::Open(team, folder), 0);

    // The name holds the file that was made: renamed.
    QString work;
    int fd = folder.MakeNew(QStringLiteral("team."), QStringLiteral(".work"), work);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LStat(folder.PathOf(work)).st_mode & 07777, mode_t(0600));
    ASSERT_EQ(::write(fd, "new", 3), 3);
    EXPECT_EQ(folder.RenameHeld(fd, work, QStringLiteral("team.qlmap")), 0);
    EXPECT_EQ(ReadBytes(team + QStringLiteral("/team.qlmap")), QByteArray("new"));
    ::close(fd);

    // Swapped between making and renaming: nothing is renamed, the link stays where it was.
    fd = folder.MakeNew(QStringLiteral("team."), QStringLiteral(".work"), work);
    ASSERT_GE(fd, 0);
    SwapForLink(folder.PathOf(work), secret.Path);
    EXPECT_EQ(folder.RenameHeld(fd, work, QStringLiteral("team.qlmap")), NameSwappedError);
    EXPECT_TRUE(S_ISREG(LStat(team + QStringLiteral("/team.qlmap")).st_mode));
    EXPECT_EQ(ReadBytes(team + QStringLiteral("/team.qlmap")), QByteArray("new"));
    // Nor is it removed as the program's own work file.
    EXPECT_EQ(folder.UnlinkHeld(fd, work), NameSwappedError);
    EXPECT_TRUE(S_ISLNK(LStat(folder.PathOf(work)).st_mode));
    // Its own file under the other name is removed only while the name holds it.
    EXPECT_EQ(folder.UnlinkHeld(fd, work + QStringLiteral(".weg")), 0);
    EXPECT_EQ(folder.UnlinkHeld(fd, work + QStringLiteral(".weg")), NameSwappedError);
    ::close(fd);

    // Opening, reading and making through the handle never follow the link.
    struct stat st {};
    EXPECT_EQ(folder.Look(work, st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(folder.OpenRegular(work, nullptr, false), -NotOwnFileError);
    EXPECT_EQ(folder.OpenAt(work, O_WRONLY | O_TRUNC), -NotOwnFileError);
    EXPECT_EQ(folder.OpenAt(QStringLiteral("../privat/wichtig.qlmap"), O_RDONLY), -NotOwnFileError);
    ASSERT_EQ(::symlink(Native(dir.filePath(QStringLiteral("privat"))).constData(), Native(team + QStringLiteral("/Montag")).constData()), 0);
    TFolderHandle sub;
    EXPECT_EQ(folder.OpenSub(QStringLiteral("Montag"), sub, 0770), NotOwnFileError);
    EXPECT_FALSE(sub.IsOpen());
    // A folder made here gets its mode through its own descriptor.
    bool made = false;
    ASSERT_EQ(folder.OpenSub(QStringLiteral("Dienstag"), sub, 0750, &made), 0);
    EXPECT_TRUE(made);
    EXPECT_EQ(LStat(team + QStringLiteral("/Dienstag")).st_mode & 07777, mode_t(0750));
    ASSERT_EQ(folder.OpenSub(QStringLiteral("Dienstag"), sub, 0750, &made), 0);
    EXPECT_FALSE(made);
    secret.ExpectUnchanged();

    // A read-back reads the file the descriptor holds from its start, whatever its position.
    fd = folder.OpenRegular(QStringLiteral("team.qlmap"), &st);
    ASSERT_GE(fd, 0);
    char c;
    ASSERT_EQ(::read(fd, &c, 1), 1);
    QByteArray bytes;
    EXPECT_EQ(ReadAllFromFd(fd, 100, bytes), 0);
    EXPECT_EQ(bytes, QByteArray("new"));
    EXPECT_EQ(ReadAllFromFd(fd, 2, bytes), EFBIG);
    ::close(fd);
}

// The safe file written through a held folder: the temporary file swapped for a link in the
// moment before its rename makes the commit fail and say why; the private file keeps its content,
// mode and group, and the target is the old file, not a link.
TEST(FolderHandle, ASafeFileWhoseTemporaryIsSwappedBeforeItsRenameReplacesNothing)
{
    QTemporaryDir dir;
    const TPrivateFile secret(dir);
    QDir(dir.path()).mkpath(QStringLiteral("team"));
    const QString target = dir.filePath(QStringLiteral("team/team.BAK"));
    WriteBytes(target, "old");
    ::chmod(Native(target).constData(), 0660);
    TFolderHandle folder;
    ASSERT_EQ(TFolderHandle::Open(dir.filePath(QStringLiteral("team")), folder), 0);

    g_swapLinkTo = secret.Path;
    SetSafeFileFaultHook(SwapAtRename);
    {
        TSafeFile f(folder, QStringLiteral("team.BAK"), TSafeTarget::ProgramOwn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.ErrorText());
        f.write("new");
        EXPECT_FALSE(f.commit());
        EXPECT_EQ(f.ErrorCode(), NameSwappedError);
        EXPECT_FALSE(f.ErrorText().isEmpty());
    }
    // The path form holds its folder the same way.
    {
        TSafeFile f(target, TSafeTarget::UserNamed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.ErrorText());
        f.write("new");
        EXPECT_FALSE(f.commit());
        EXPECT_EQ(f.ErrorCode(), NameSwappedError);
    }
    SetSafeFileFaultHook(nullptr);
    secret.ExpectUnchanged();
    EXPECT_TRUE(S_ISREG(LStat(target).st_mode));
    EXPECT_EQ(ReadBytes(target), QByteArray("old"));
    EXPECT_EQ(LStat(target).st_mode & 07777, mode_t(0660));

    // Without the swap the held folder is written even after its name was taken by another one.
    ASSERT_EQ(::rename(Native(dir.filePath(QStringLiteral("team"))).constData(), Native(dir.filePath(QStringLiteral("alt"))).constData()), 0);
    QDir(dir.path()).mkpath(QStringLiteral("team"));
    TSafeFile f(folder, QStringLiteral("team.BAK"), TSafeTarget::ProgramOwn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.ErrorText());
    f.write("new");
    ASSERT_TRUE(f.commit()) << qPrintable(f.ErrorText());
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("alt/team.BAK"))), QByteArray("new"));
    EXPECT_EQ(LStat(dir.filePath(QStringLiteral("alt/team.BAK"))).st_mode & 07777, mode_t(0660));
    EXPECT_FALSE(QFileInfo::exists(target));
}
