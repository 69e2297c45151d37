// The files and folders the program keeps for itself: nothing that stands in their place (a link,
// a named pipe, a folder, another user's file) is written through, replaced, read or widened, and
// nothing of it makes a read wait.
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "test_support.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_stringlist.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qlmtest::ModeOf;
using qlmtest::ReadBytes;
using qlmtest::SetMode;
using qlmtest::TPlant;
using qlmtest::WriteBytes;

// A read that would wait for a writer of a pipe ends the test program instead of hanging it.
struct TNoHang {
    TNoHang() { ::alarm(60); }
    ~TNoHang() { ::alarm(0); }
};

struct TPlanted {
    const char *what;
    TPlant kind;
    const char *target; // of a link, below the test folder
};

// What may stand where a file of the program's belongs. The other user's file needs root to be
// made (it is root's own otherwise).
const TPlanted PlantedFiles[] = {
    {"link to a private file", TPlant::Link, "privat/wichtig.qlmap"},
    {"dangling link", TPlant::Link, "privat/fehlt.qlmap"},
    {"named pipe", TPlant::Pipe, ""},
    {"folder", TPlant::ColleaguesFolder, ""},
    {"another user's file", TPlant::ColleaguesFile, ""},
};

class OwnFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("privat")));
        WriteBytes(Path("privat/wichtig.qlmap"), "drei private Adressen");
        SetMode(Path("privat/wichtig.qlmap"), 0600);
    }
    QString Path(const char *Name) const { return dir.path() + QLatin1Char('/') + QString::fromUtf8(Name); }
    // Plants P at Name; false (the case is left out) for another user's file when not root.
    bool Plant(const QString &Name, const TPlanted &P)
    {
        if (P.kind == TPlant::ColleaguesFile && ::geteuid() != 0)
            return false;
        EXPECT_TRUE(qlmtest::PlantAsColleague(Name, P.kind, unsigned(::getegid()), Path(P.target))) << P.what;
        return true;
    }
    // The private file is as it was and nothing was made where a dangling link led.
    void ExpectPrivateFileUntouched() const
    {
        EXPECT_EQ(ReadBytes(Path("privat/wichtig.qlmap")), QByteArray("drei private Adressen"));
        EXPECT_EQ(ModeOf(Path("privat/wichtig.qlmap")), 0600u);
        EXPECT_FALSE(QFile::exists(Path("privat/fehlt.qlmap")));
    }
    QTemporaryDir dir;
};

} // namespace

// A file of the program's own is written in its own place only: whatever else stands there stays
// as it is, and the write fails with its own German reason. One of its own is replaced.
TEST_F(OwnFiles, AProgramsOwnFileIsNeverWrittenThroughWhatStandsInItsPlace)
{
    for (const TPlanted &p : PlantedFiles) {
        SCOPED_TRACE(p.what);
        const QString name = Path("Team.BAK");
        if (!Plant(name, p))
            continue;
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &before), 0);
        EXPECT_EQ(OwnFileStateOf(name), TOwnFileState::NotOwn);

        TSafeFile f(name, TSafeTarget::ProgramOwn);
        EXPECT_FALSE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.ErrorCode(), NotOwnFileError);
        EXPECT_TRUE(f.ErrorText().contains(QStringLiteral("Verknüpfung"))) << qPrintable(f.ErrorText());
        // The copy and the list writers take the same way.
        int error = 0;
        EXPECT_FALSE(CopyFileForceDir(Path("privat/wichtig.qlmap"), name, true, &error));
        EXPECT_EQ(error, NotOwnFileError);
        TStringList list;
        list.Add(QStringLiteral("Zeile"));
        EXPECT_THROW(list.SaveToOwnFile(name), EOSError);

        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        ExpectPrivateFileUntouched();
        EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral("Team.BAK.*")}, QDir::AllEntries | QDir::System),
                  QStringList());
        QDir().rmdir(name);
        QFile::remove(name);
    }

    // Its own file, and a missing one, are written as always; the file a user names may still be
    // a link, and the write goes where it leads.
    const QString own = Path("Own.dat");
    TStringList list;
    list.Add(QStringLiteral("neu"));
    ASSERT_NO_THROW(list.SaveToOwnFile(own));
    ASSERT_NO_THROW(list.SaveToOwnFile(own));
    EXPECT_EQ(OwnFileStateOf(own), TOwnFileState::Own);
    EXPECT_EQ(OwnFileStateOf(Path("fehlt.dat")), TOwnFileState::Missing);
    ASSERT_EQ(::symlink("privat/wichtig.qlmap", QFile::encodeName(Path("Adressen.qlmap")).constData()), 0);
    ASSERT_NO_THROW(list.SaveToFile(Path("Adressen.qlmap")));
    EXPECT_TRUE(QFileInfo(Path("Adressen.qlmap")).isSymLink());
    EXPECT_TRUE(ReadBytes(Path("privat/wichtig.qlmap")).contains("neu"));
}

// A file the program reads beside a file or in its folders is read only when it is a regular file
// of a sane size: a pipe never makes the read wait, a link is not followed, and the reason is German.
TEST_F(OwnFiles, ASideFileIsReadOnlyWhenItIsARegularFileOfASaneSize)
{
    const TNoHang guard;
    for (const TPlanted &p : PlantedFiles) {
        if (p.kind == TPlant::ColleaguesFile)
            continue; // a regular file: read, whoever owns it
        SCOPED_TRACE(p.what);
        const QString name = Path("Autobackup.dat");
        ASSERT_TRUE(Plant(name, p));
        QByteArray bytes("alt");
        EXPECT_EQ(ReadSideFile(name, SideFileMaxBytes, bytes), NotOwnFileError);
        EXPECT_TRUE(bytes.isEmpty());
        TStringList list;
        EXPECT_EQ(list.LoadFromSideFile(name), NotOwnFileError);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_TRUE(SideFileSkippedText(name, NotOwnFileError).contains(QStringLiteral("benannte Pipe")));
        QDir().rmdir(name);
        QFile::remove(name);
    }
    const QString name = Path("Autobackup.dat");
    QByteArray bytes;
    EXPECT_EQ(ReadSideFile(name, SideFileMaxBytes, bytes), ENOENT);
    WriteBytes(name, "a=b\nc=d\n");
    EXPECT_EQ(ReadSideFile(name, SideFileMaxBytes, bytes), 0);
    EXPECT_EQ(bytes, QByteArray("a=b\nc=d\n"));
    EXPECT_EQ(ReadSideFile(name, 4, bytes), EFBIG);
    EXPECT_TRUE(bytes.isEmpty());
    // The settings file, which the user may have linked, is read through the link; a pipe in its
    // place reads as no settings.
    ASSERT_EQ(::symlink("Autobackup.dat", QFile::encodeName(Path("Quillmap.cfg")).constData()), 0);
    EXPECT_EQ(ReadSideFile(Path("Quillmap.cfg"), SideFileMaxBytes, bytes, true), 0);
    EXPECT_EQ(bytes, QByteArray("a=b\nc=d\n"));
    ASSERT_TRUE(qlmtest::PlantAsColleague(Path("Pipe.cfg"), TPlant::Pipe, unsigned(::getegid())));
    EXPECT_EQ(TIniFile(Path("Pipe.cfg")).ReadString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("leer")),
              QStringLiteral("leer"));
}

// The weekday and hourly folders inside a backup folder the user chose and shares with the group
// stay writable for the group; inside any other they are the owner's alone. A part that is a link
// or no folder is left alone, and the folder behind the link keeps its mode.
TEST_F(OwnFiles, AFolderMadeInsideAChosenFolderIsAsOpenAsItAndNeverMadeThroughALink)
{
    const mode_t umask = ::umask(077);
    const auto restore = qScopeGuard([umask] { ::umask(umask); });
    struct Case {
        unsigned chosen, made, narrowed;
    };
    for (const Case &c : {Case{02770, 02770, 02770}, Case{03770, 03770, 02770}, Case{0755, 0700, 02700}, Case{0700, 0700, 02700}}) {
        SCOPED_TRACE(c.chosen);
        const QString base = Path("backup");
        ASSERT_TRUE(QDir().mkpath(base));
        SetMode(base, c.chosen);
        EXPECT_EQ(ForceFolderInside(base, QStringLiteral("Dienstag/1400-Uhr")), 0);
        EXPECT_EQ(ModeOf(base + QStringLiteral("/Dienstag")), c.made);
        EXPECT_EQ(ModeOf(base + QStringLiteral("/Dienstag/1400-Uhr")), c.made);
        // One of this user's made wider is narrowed, never widened.
        SetMode(base + QStringLiteral("/Dienstag"), 02777);
        EXPECT_EQ(ForceFolderInside(base, QStringLiteral("Dienstag")), 0);
        EXPECT_EQ(ModeOf(base + QStringLiteral("/Dienstag")), c.narrowed);
        SetMode(base + QStringLiteral("/Dienstag"), 0700);
        EXPECT_EQ(ForceFolderInside(base, QStringLiteral("Dienstag")), 0);
        EXPECT_EQ(ModeOf(base + QStringLiteral("/Dienstag")), 0700u);
        QDir(base).removeRecursively();
    }

    const QString base = Path("backup");
    ASSERT_TRUE(QDir().mkpath(base));
    ASSERT_TRUE(QDir().mkpath(Path("team")));
    SetMode(Path("team"), 02775);
    for (const TPlanted &p : {TPlanted{"link to a team folder", TPlant::Link, "team"},
                              TPlanted{"dangling link", TPlant::Link, "privat/fehlt"},
                              TPlanted{"named pipe", TPlant::Pipe, ""}}) {
        SCOPED_TRACE(p.what);
        const QString weekday = base + QStringLiteral("/Dienstag");
        ASSERT_TRUE(Plant(weekday, p));
        EXPECT_EQ(ForceFolderInside(base, QStringLiteral("Dienstag/1400-Uhr")), NotOwnFileError);
        NarrowOwnFolder(weekday);
        EXPECT_EQ(ModeOf(Path("team")), 02775u);
        EXPECT_TRUE(QDir(Path("team")).isEmpty());
        EXPECT_FALSE(QFile::exists(Path("privat/fehlt")));
        QFile::remove(weekday);
    }
}
