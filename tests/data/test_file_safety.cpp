// What the file session does with files it may not write, with the modes of what it writes and
// with a save that fails: a write-protected file or folder opens read-only and is never replaced,
// reading never opens a file for writing, every file written from the user's file is as private
// as that file, and a failed save says in German what happened while the file stays as it was.
#include "test_save_support.h"

#include "autobackup.h"
#include "qlm_error.h"
#include "tw_tablefile.h"

#include <QScopeGuard>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

class FileSafetyTest : public SessionTest {
protected:
    static unsigned ModeOf(const QString &Path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFF;
    }
    static void SetMode(const QString &Path, unsigned Mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), Mode), 0) << qPrintable(Path);
    }
    // One address changed in memory, as an edit in the address window leaves it.
    static void ChangeOneAddress()
    {
        Session().AdrList[1]->Ort = QStringLiteral("Görlitz");
        Session().AdrFileModified = true;
    }
    QString AllMessages() const { return responder->Messages().join(QStringLiteral("\n---\n")); }
};

TEST_F(FileSafetyTest, WriteProtectedFileOpensReadOnlyAndIsNeverReplaced)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("A.qlmap"), 5);
    SetMode(Path("A.qlmap"), 0444);
    const QByteArray old = ReadBytes(Path("A.qlmap"));

    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_TRUE(window.banner);
    EXPECT_TRUE(MessagesContain(QStringLiteral("konnte nur im Lesenmodus geöffnet werden"))) << qPrintable(AllMessages());
    EXPECT_FALSE(MessagesContain(QStringLiteral("bereits in Benutzung"))) << qPrintable(AllMessages());
    // Those who may write the file are not shut out by a lock of a reader.
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));

    ChangeOneAddress();
    responder->Clear();
    EXPECT_FALSE(SaveCurrentFile());
    EXPECT_TRUE(MessagesContain(QStringLiteral("ist schreibgeschützt"))) << qPrintable(AllMessages());
    EXPECT_EQ(ReadBytes(Path("A.qlmap")), old);
    EXPECT_EQ(ModeOf(Path("A.qlmap")), 0444u);
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST_F(FileSafetyTest, FileWhosePermissionIsTakenAwayWhileOpenIsNotSaved)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("A.qlmap"), 5);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_FALSE(Session().FileReadOnly);
    const qint64 sizeBefore = QFileInfo(Path("A.qlmap")).size();
    const QDateTime timeBefore = QFileInfo(Path("A.qlmap")).lastModified();
    SetMode(Path("A.qlmap"), 0);
    const auto restore = qScopeGuard([this] { ::chmod(QFile::encodeName(Path("A.qlmap")).constData(), 0644); });

    ChangeOneAddress();
    responder->Clear();
    EXPECT_FALSE(SaveCurrentFile());
    EXPECT_TRUE(MessagesContain(QStringLiteral("ist schreibgeschützt"))) << qPrintable(AllMessages());
    // Neither replaced nor given a mode its owner did not choose.
    EXPECT_EQ(ModeOf(Path("A.qlmap")), 0u);
    EXPECT_EQ(QFileInfo(Path("A.qlmap")).size(), sizeBefore);
    EXPECT_EQ(QFileInfo(Path("A.qlmap")).lastModified(), timeBefore);
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST_F(FileSafetyTest, ReadOnlyFolderSaysItIsWriteProtected)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    const QString folder = Path("nurlesen");
    ASSERT_TRUE(QDir().mkpath(folder));
    MakeFile(QStringLiteral("nurlesen/A.qlmap"), 5);
    SetMode(folder, 0555);
    const auto restore = qScopeGuard([folder] { ::chmod(QFile::encodeName(folder).constData(), 0755); });

    ASSERT_TRUE(Open(QStringLiteral("nurlesen/A.qlmap")));
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_TRUE(MessagesContain(QStringLiteral("Der Ordner\n\n\"") + folder + QStringLiteral("\"\n\nist schreibgeschützt")))
        << qPrintable(AllMessages());
    EXPECT_FALSE(MessagesContain(QStringLiteral("bereits in Benutzung"))) << qPrintable(AllMessages());

    // Saving there, under the name or under another one, says the same.
    ChangeOneAddress();
    dialogAnswers = {{folder + QStringLiteral("/B.qlmap"), 1}};
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Speichern unter" : "Speichern");
        responder->Clear();
        EXPECT_FALSE(saveAs ? SaveAdrFileAs() : SaveCurrentFile());
        EXPECT_TRUE(MessagesContain(QStringLiteral("ist schreibgeschützt"))) << qPrintable(AllMessages());
        EXPECT_FALSE(MessagesContain(QStringLiteral("bereits in Benutzung"))) << qPrintable(AllMessages());
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("A.qlmap")});
}

TEST_F(FileSafetyTest, ReadingOpensNothingForWritingAndMakesNoFile)
{
    MakeFile(QStringLiteral("A.qlmap"), 5);
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    ASSERT_GE(::inotify_add_watch(fd, QFile::encodeName(Path("A.qlmap")).constData(), IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB), 0);

    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    CloseAdrFileSilently();
    char events[4096];
    EXPECT_LT(::read(fd, events, sizeof events), 0) << "the file was opened for writing while it was read";

    // A missing container is nothing to read, not a new file.
    TCSVTableFile tf(QString(), false, QStringLiteral(".qlmap"), false);
    EXPECT_FALSE(tf.LoadFromFile(Path("Fehlt.qlmap"), QString()));
    EXPECT_FALSE(QFile::exists(Path("Fehlt.qlmap")));
}

TEST_F(FileSafetyTest, SavedFileAndEveryCopyOfItKeepItsMode)
{
    const mode_t savedMask = ::umask(022);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    for (const unsigned mode : {0600u, 0640u}) {
        SCOPED_TRACE(QString::number(mode, 8).toStdString());
        ResetSession(backupDir);
        QDir(backupDir).removeRecursively();
        QFile::remove(Path("A.BAK"));
        MakeFile(QStringLiteral("A.qlmap"), 5);
        SetMode(Path("A.qlmap"), mode);
        Options().OptTwentyfourHourBackup = true;
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        ChangeOneAddress();
        // The work file holds the addresses before the rename: it must not be more open either.
        unsigned workMode = 0;
        SetWorkFileFaultHook([&workMode](const char *Step, const QString &Name) {
            if (QByteArray(Step) == "flush" && Name.endsWith(QStringLiteral(".work.qlmap")))
                workMode = ModeOf(Name);
        });
        ASSERT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
        SetWorkFileFaultHook({});
        EXPECT_EQ(workMode, mode);
        EXPECT_EQ(ModeOf(Path("A.qlmap")), mode);
        EXPECT_EQ(ModeOf(Path("A.BAK")), mode);
        const QDateTime now = SessionNow();
        const QString weekday = backupDir + QLatin1Char('/') + GermanWeekdayName(now.date());
        EXPECT_EQ(ModeOf(weekday + QStringLiteral("/A.qlmap")), mode);
        EXPECT_EQ(ModeOf(weekday + QLatin1Char('/') + now.toString(QStringLiteral("HH")) + QStringLiteral("00-Uhr/A.qlmap")), mode);
        CloseAdrFileSilently();
    }
}

// A failed save: the reason in German, the file on disk as it was, the changes still in memory.
void ExpectGermanSaveFailure(const QStringList &Messages, const QString &Reason)
{
    const QString all = Messages.join(QStringLiteral("\n---\n"));
    ASSERT_FALSE(Messages.isEmpty());
    const QString m = Messages.last();
    EXPECT_TRUE(m.startsWith(QStringLiteral("Fehler beim Speichern der Datei \""))) << qPrintable(all);
    EXPECT_TRUE(m.contains(Reason)) << qPrintable(all);
    EXPECT_TRUE(m.contains(QStringLiteral("Die Datei auf dem Datenträger ist unverändert."))) << qPrintable(all);
    EXPECT_TRUE(m.contains(QStringLiteral("Mit \"Speichern unter...\""))) << qPrintable(all);
    // Neither the system's English text nor the work file's name reaches the user.
    EXPECT_FALSE(m.contains(QStringLiteral("Code:"))) << qPrintable(all);
    EXPECT_FALSE(m.contains(QStringLiteral(".work"))) << qPrintable(all);
}

TEST_F(FileSafetyTest, FailedSaveSaysInGermanWhatHappened)
{
    const QList<QPair<int, QString>> cases = {
        {ENOSPC, QStringLiteral("nicht mehr genügend freier Speicherplatz")},
        {EACCES, QStringLiteral("keine Berechtigung")},
        {ENOENT, QStringLiteral("Der Ordner der Datei existiert nicht (mehr)")},
    };
    for (const auto &[code, reason] : cases) {
        SCOPED_TRACE(code);
        ResetSession(backupDir);
        MakeFile(QStringLiteral("A.qlmap"), 5);
        const QByteArray old = ReadBytes(Path("A.qlmap"));
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        ChangeOneAddress();
        responder->Clear();
        SetWorkFileFaultHook([code](const char *Step, const QString &Name) {
            if (QByteArray(Step) == "flush" && Name.endsWith(QStringLiteral(".work.qlmap")))
                throw EOSError(code, QStringLiteral("Schreiben: ") + Name);
        });
        EXPECT_FALSE(SaveCurrentFile());
        SetWorkFileFaultHook({});
        ExpectGermanSaveFailure(responder->Messages(), reason);
        EXPECT_EQ(ReadBytes(Path("A.qlmap")), old);
        EXPECT_TRUE(Session().AdrFileModified);
        EXPECT_EQ(OtherFiles({"A.qlmap", "A.inuse", "A.BAK"}), QStringList());
        CloseAdrFileSilently();
    }
}

TEST_F(FileSafetyTest, FullDiskLeavesTheFileAndSaysSo)
{
    const QString disk = Path("klein");
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here; FailedSaveSaysInGermanWhatHappened covers a full disk "
                        "through the work file's fault seam";
    const auto unmount = qScopeGuard([disk] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    MakeFile(QStringLiteral("klein/A.qlmap"), 300);
    const QByteArray old = ReadBytes(Path("klein/A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("klein/A.qlmap")));
    // The rest of the disk is filled up.
    {
        QFile filler(disk + QStringLiteral("/voll"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    ChangeOneAddress();
    responder->Clear();
    EXPECT_FALSE(SaveCurrentFile());
    ExpectGermanSaveFailure(responder->Messages(), QStringLiteral("nicht mehr genügend freier Speicherplatz"));
    EXPECT_EQ(ReadBytes(Path("klein/A.qlmap")), old);
    EXPECT_TRUE(Session().AdrFileModified);
    QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("A.inuse"), QStringLiteral("A.qlmap"), QStringLiteral("voll")}));
    CloseAdrFileSilently();
}

} // namespace
