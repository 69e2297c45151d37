// What a user who is not root meets: copies of a file that are no more open to others than the
// file is, a start whose settings folder cannot be made, backup folders the user may not write,
// a lock made by another member of the file's group, and locks a killed program left empty.
#include "adr_dataunit.h"
#include "backup_restore.h"
#include "file_copies.h"
#include "live_sessions.h"
#include "lockfile.h"
#include "password_copies.h"
#include "recovery_copies.h"
#include "test_save_support.h"
#include "tw_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

using qlmtest::ModeOf;
using qlmtest::SetMode;

class OrdinaryUserTest : public SessionTest {
protected:
    static QString Weekday() { return GermanWeekdayName(QDate::currentDate()); }
    static int TakeOverBlocks()
    {
        return QString::fromUtf8(ReadBytes(TakeOverLogFileName())).count(QStringLiteral("Session vor Übernahme:"));
    }
};

} // namespace

// A file kept private by its folder has copies that are private too; one in an open folder keeps
// its mode. The weekday folders are the program's own (0700), also one an older version made
// wider; a backup folder the user chose stays as the user made it.
TEST_F(OrdinaryUserTest, BackupCopiesAreNoMoreOpenThanTheFile)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    SetMode(dir.path(), 0755);
    for (QString up = QFileInfo(dir.path()).path(); up != QLatin1String("/"); up = QFileInfo(up).path())
        if ((ModeOf(up) & S_IXOTH) == 0)
            GTEST_SKIP() << "the temporary folder " << qPrintable(up) << " is closed to others already";
    ASSERT_TRUE(QDir().mkpath(Path("privat")));
    ASSERT_TRUE(QDir().mkpath(Path("offen")));
    SetMode(Path("privat"), 0700);
    SetMode(Path("offen"), 0755);
    ASSERT_TRUE(QDir().mkpath(backupDir));
    SetMode(backupDir, 0755);
    // A weekday folder made by an older version, open to all.
    ASSERT_TRUE(QDir().mkpath(backupDir + QLatin1Char('/') + Weekday()));
    SetMode(backupDir + QLatin1Char('/') + Weekday(), 0755);
    Options().OptTwentyfourHourBackup = true;

    struct Case {
        const char *file;
        unsigned expected;
    };
    for (const Case &c : {Case{"privat/A.qlmap", 0600}, Case{"offen/B.qlmap", 0644}}) {
        SCOPED_TRACE(c.file);
        MakeFile(QString::fromLatin1(c.file), 3);
        Options().OptTwentyfourHourBackup = true;
        SetMode(Path(QString::fromLatin1(c.file)), 0644);
        ASSERT_TRUE(Open(QString::fromLatin1(c.file))) << qPrintable(AllMessages());
        const QString name = QFileInfo(QString::fromLatin1(c.file)).fileName();
        const QString day = backupDir + QLatin1Char('/') + Weekday();
        const QString hour = day + QLatin1Char('/') + HourlyBackupFolderName(QTime::currentTime().hour());
        for (const QString &copy : {day + QLatin1Char('/') + name, hour + QLatin1Char('/') + name}) {
            ASSERT_TRUE(QFile::exists(copy)) << qPrintable(copy);
            EXPECT_EQ(ModeOf(copy), c.expected) << qPrintable(copy);
        }
        EXPECT_EQ(ModeOf(day), 0700u);
        EXPECT_EQ(ModeOf(hour), 0700u);
        EXPECT_EQ(ModeOf(backupDir), 0755u);
        // The file itself keeps its mode at a save.
        ChangeOneAddress();
        ASSERT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
        EXPECT_EQ(ModeOf(Path(QString::fromLatin1(c.file))), 0644u);
        CloseAdrFileSilently();
    }

    // Without a backup folder of the user's, the copies go into the settings folder, which is the
    // program's own as well.
    Options().OptAutoBackupPath.clear();
    ASSERT_TRUE(Open(QStringLiteral("offen/B.qlmap")));
    EXPECT_EQ(ModeOf(ConfigDir), 0700u);
    EXPECT_EQ(ModeOf(ConfigDir + QLatin1Char('/') + Weekday()), 0700u);
    EXPECT_TRUE(QFile::exists(ConfigDir + QLatin1Char('/') + Weekday() + QStringLiteral("/B.qlmap")));
}

// A backup folder the user may not write is said once for the open file, at its open, with its
// reason; the saves that follow say nothing more about it; the next open says it again.
TEST_F(OrdinaryUserTest, AnUnwritableBackupFolderIsSaidOncePerOpenFile)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(QDir().mkpath(backupDir));
    SetMode(backupDir, 0555);
    const auto restore = qScopeGuard([this] { ::chmod(QFile::encodeName(backupDir).constData(), 0755); });
    const QString told = QStringLiteral("konnte im Ordner \"") + backupDir;

    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_EQ(responder->Messages().size(), 1) << qPrintable(AllMessages());
    EXPECT_TRUE(MessagesContain(told)) << qPrintable(AllMessages());
    EXPECT_TRUE(MessagesContain(QStringLiteral("Zugriff verweigert"))) << qPrintable(AllMessages());
    for (int save = 0; save < 2; ++save) {
        ChangeOneAddress();
        responder->Clear();
        ASSERT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
        EXPECT_FALSE(MessagesContain(told)) << qPrintable(AllMessages());
    }
    CloseAdrFileSilently();
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(MessagesContain(told)) << qPrintable(AllMessages());
}

// A backup folder on a disk mounted read-only says that, not that a permission is missing.
TEST_F(OrdinaryUserTest, ABackupFolderOnAReadOnlyDiskSaysSo)
{
    ASSERT_TRUE(QDir().mkpath(backupDir));
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(backupDir).constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "no read-only tmpfs can be mounted here (needs root)";
    const auto unmount = qScopeGuard([this] { ::umount2(QFile::encodeName(backupDir).constData(), MNT_DETACH); });
    MakeFile(QStringLiteral("A.qlmap"), 3);
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("Der Datenträger ist schreibgeschützt."))) << qPrintable(AllMessages());
    EXPECT_FALSE(MessagesContain(QStringLiteral("Berechtigung"))) << qPrintable(AllMessages());
}

// A write-protected file is said to be write-protected at its open, and "Speichern unter" to its
// own name says so before asking whether to overwrite it; a name in a folder the user may not
// write likewise.
TEST_F(OrdinaryUserTest, WriteProtectionIsSaidBeforeAnythingIsAsked)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("A.qlmap"), 3);
    SetMode(Path("A.qlmap"), 0444);
    ASSERT_TRUE(QDir().mkpath(Path("nurlesen")));
    MakeFile(QStringLiteral("nurlesen/B.qlmap"), 3);
    SetMode(Path("nurlesen"), 0555);
    const auto restore = qScopeGuard([this] { ::chmod(QFile::encodeName(Path("nurlesen")).constData(), 0755); });
    const QByteArray before = ReadBytes(Path("A.qlmap"));

    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("ist schreibgeschützt: Sie haben keine Berechtigung, diese Datei zu ändern.")))
        << qPrintable(AllMessages());
    EXPECT_FALSE(MessagesContain(QStringLiteral("anderen Anwendung"))) << qPrintable(AllMessages());

    ChangeOneAddress();
    for (const QString &target : {Path("A.qlmap"), Path("nurlesen/B.qlmap")}) {
        SCOPED_TRACE(target.toStdString());
        dialogAnswers = {{target, 1}};
        responder->Clear();
        EXPECT_FALSE(SaveAdrFileAs());
        ASSERT_FALSE(responder->Messages().isEmpty());
        EXPECT_TRUE(responder->Messages().first().contains(QStringLiteral("ist schreibgeschützt"))) << qPrintable(AllMessages());
        EXPECT_FALSE(MessagesContain(QStringLiteral("Überschreiben?"))) << qPrintable(AllMessages());
    }
    EXPECT_EQ(ReadBytes(Path("A.qlmap")), before);
    EXPECT_TRUE(Session().AdrFileModified);
}

// The settings folder cannot be made (".config" is a file, or a folder the user may not write):
// the start goes on, says why once, and works with the defaults without an error at each write.
TEST_F(OrdinaryUserTest, ASettingsFolderThatCannotBeMadeLeavesTheDefaults)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    const auto restart = qScopeGuard([] {
        DoneDataUnit();
        SetHomeDirOverride(QString());
        InitSettingsUnit();
        InitDataUnit();
    });
    struct Case {
        const char *what;
        std::function<void(const QString &Home)> prepare;
        QString reason;
    };
    const Case cases[] = {
        {".config is a file", [](const QString &Home) { WriteBytes(Home + QStringLiteral("/.config"), "kein Ordner"); },
         QStringLiteral("Ein Teil des Pfades ist kein Ordner.")},
        {".config may not be written",
         [](const QString &Home) {
             ASSERT_TRUE(QDir().mkpath(Home + QStringLiteral("/.config")));
             ::chmod(QFile::encodeName(Home + QStringLiteral("/.config")).constData(), 0555);
         },
         QStringLiteral("Zugriff verweigert")},
        {"the settings folder is there but read-only",
         [](const QString &Home) {
             ASSERT_TRUE(QDir().mkpath(Home + QStringLiteral("/.config/Quillmap")));
             ::chmod(QFile::encodeName(Home + QStringLiteral("/.config/Quillmap")).constData(), 0500);
         },
         QStringLiteral("kann nicht beschrieben werden. Zugriff verweigert")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        c.prepare(home.path());
        const auto writable = qScopeGuard([&home] {
            ::chmod(QFile::encodeName(home.path() + "/.config").constData(), 0755);
            ::chmod(QFile::encodeName(home.path() + "/.config/Quillmap").constData(), 0700);
        });
        DoneDataUnit();
        SetHomeDirOverride(home.path());
        InitSettingsUnit();
        InitDataUnit();
        EXPECT_TRUE(DataUnitStarted());
        const QString reason = SettingsNotKeptReason();
        EXPECT_TRUE(reason.contains(home.path() + QStringLiteral("/.config/Quillmap"))) << qPrintable(reason);
        EXPECT_TRUE(reason.contains(c.reason)) << qPrintable(reason);
        EXPECT_TRUE(reason.contains(QStringLiteral("Standardeinstellungen"))) << qPrintable(reason);
        // Writing a setting is no error, and reading gives the default.
        EXPECT_NO_THROW(IniWriteString(QStringLiteral("Options"), QStringLiteral("LastSearchField"), QStringLiteral("Ort")));
        EXPECT_EQ(IniReadString(QStringLiteral("Options"), QStringLiteral("LastSearchField"), QStringLiteral("Alle Felder")),
                  QStringLiteral("Alle Felder"));
        // The backups that would go into that folder were part of what the start said.
        adrtest::ResetOpenFile();
        Options().OptAutoBackupPath.clear();
        MakeFile(QStringLiteral("A.qlmap"), 2);
        Options().OptAutoBackupPath.clear();
        responder->Clear();
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        EXPECT_TRUE(responder->Messages().isEmpty()) << qPrintable(AllMessages());
        CloseAdrFileSilently();
    }
    DoneDataUnit();
    SetHomeDirOverride(QString());
    InitSettingsUnit();
    InitDataUnit();
    EXPECT_TRUE(SettingsNotKeptReason().isEmpty());
}

// Changes the end of the program kept where the backup folder could not take them - the user's
// data folder, or beside the file - are found at the next open, and the restore lists them.
TEST_F(OrdinaryUserTest, RecoveryCopiesOutsideTheBackupFolderAreFoundAtTheNextOpen)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    MakeFile(QStringLiteral("Kopie.qlmap"), 4);
    const QString file = Path("A.qlmap");
    QFile a(file);
    ASSERT_TRUE(a.open(QIODevice::ReadWrite));
    ASSERT_TRUE(a.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    a.close();
    ASSERT_TRUE(ForcePrivateFolder(UserDataDir()));
    const QString inData = UserDataDir() + QStringLiteral("/A-Wiederherstellung-20260101-100000.qlmap");
    const QString beside = Path("A-Wiederherstellung-20260101-110000.qlmap");
    const auto clean = qScopeGuard([inData] { QFile::remove(inData); });
    ASSERT_TRUE(QFile::copy(Path("Kopie.qlmap"), inData));
    NoteRecoveryCopy(inData, file);
    ASSERT_TRUE(QFile::copy(Path("Kopie.qlmap"), beside));
    // As the end of the program leaves them: the user's alone, and the one beside the file
    // recorded in the user's own record only.
    RecordRecoveryCopy(beside, file);
    for (const auto &[copy, ago] : {std::pair{inData, 120}, std::pair{beside, 60}}) {
        SetMode(copy, 0600);
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ago), QFileDevice::FileModificationTime));
    }

    // The one in the data folder is the file's by its index line; the one beside the file has
    // none there, and is the file's by the user's own record.
    QStringList own, listed;
    for (const TBackupCopy &c : ListCopiesOfFile(file)) {
        listed << c.Path();
        if (c.OfFile)
            own << c.Path();
    }
    EXPECT_TRUE(own.contains(inData)) << qPrintable(listed.join(QLatin1Char('\n')));
    EXPECT_TRUE(listed.contains(beside)) << qPrintable(listed.join(QLatin1Char('\n')));
    EXPECT_TRUE(own.contains(beside)) << qPrintable(own.join(QLatin1Char('\n')));

    // The newer one, beside the file, is offered and opened in its place.
    responder->Clear();
    responder->Queue(mrYes);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(MessagesContain(beside)) << qPrintable(AllMessages());
    EXPECT_EQ(GetAdrCount(), 4);
    EXPECT_TRUE(Session().AdrFileModified);
}

// A lock another member of the file's group made (mode 0644, the program that made it killed) is
// taken over with "Weitere Optionen": the new lock takes its place, the take-over is logged, and
// the file is saved with its group and mode.
TEST_F(OrdinaryUserTest, AGroupMemberTakesOverAColleaguesLock)
{
    // Only root can make the colleague's files; it prepares a folder shared through the group
    // 4242 and hands its name on to the child, a member of that group.
    const char *const handed = "QLM_TEST_TEAM_ORDNER";
    std::unique_ptr<QTemporaryDir> prepared;
    if (::geteuid() == 0) {
        prepared = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qlm-team-XXXXXX"));
        ASSERT_TRUE(prepared->isValid());
        MakeFile(QStringLiteral("Vorlage.qlmap"), 5);
        const QString file = qlmtest::MakeColleaguesSharedFile(prepared->path(), Path("Vorlage.qlmap"), 4242);
        ASSERT_FALSE(file.isEmpty());
        qputenv(handed, QFile::encodeName(file));
    }
    const auto forget = qScopeGuard([handed] { qunsetenv(handed); });
    QLM_RUN_AS_UNPRIVILEGED_USER(QStringLiteral("4242"));
    QString file = qEnvironmentVariable(handed);
    if (file.isEmpty())
        GTEST_SKIP() << "needs root to prepare a colleague's lock in a folder shared through a group";
    const QString lock = InuseFileName(file);

    ASSERT_TRUE(LoadAdrFile(file));
    Session().CurrentFileName = file;
    ASSERT_TRUE(Session().FileReadOnly);
    EXPECT_TRUE(MessagesContain(QStringLiteral("Benutzer: kollegin"))) << qPrintable(AllMessages());

    // "Weitere Optionen", then "Ja".
    const int logged = TakeOverBlocks();
    responder->Clear();
    responder->Queue(mrYes);
    TakeOverFromBanner();
    ASSERT_FALSE(Session().FileReadOnly) << qPrintable(AllMessages());
    EXPECT_FALSE(MessagesContain(QStringLiteral("konnte nicht übernommen"))) << qPrintable(AllMessages());
    QHash<QString, QString> values;
    ASSERT_TRUE(ReadInuseValues(lock, values));
    EXPECT_EQ(values.value(QStringLiteral("sessionid")), Session().LockSessionID);
    EXPECT_EQ(values.value(QStringLiteral("usedbyuser")), SessionUserName());
    EXPECT_EQ(ModeOf(lock), 0644u);
    EXPECT_EQ(TakeOverBlocks(), logged + 1);
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(TakeOverLogFileName())).contains(QStringLiteral("Session-User: kollegin")));
    EXPECT_FALSE(QFile::exists(lock + QStringLiteral(".uebernahme")));

    ChangeOneAddress();
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, gid_t(4242));
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    CloseAdrFileSilently();
    EXPECT_FALSE(QFile::exists(lock));
    ASSERT_TRUE(LoadAdrFile(file));
    EXPECT_EQ(Session().AdrList[1]->Ort, QStringLiteral("Görlitz"));
    CloseAdrFileSilently();
}

// A lock that a kill left empty or half written names no session: the open takes it over with the
// log entry of a take-over and the file may be saved. One that a program is writing this moment
// (it holds the lock file) is a live lock.
TEST_F(OrdinaryUserTest, ALockAKillLeftEmptyOrHalfWrittenIsTakenOver)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString lock = Path("A.inuse");
    for (const QByteArray &left : {QByteArray(), QByteArray("[Usage]\nUsedOnPC=pc\nUsedByUs")}) {
        SCOPED_TRACE(left.isEmpty() ? "empty" : "half written");
        WriteBytes(lock, left);
        const int logged = TakeOverBlocks();
        responder->Clear();
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        EXPECT_FALSE(Session().FileReadOnly) << qPrintable(AllMessages());
        EXPECT_FALSE(MessagesContain(QStringLiteral("bereits in Benutzung"))) << qPrintable(AllMessages());
        EXPECT_EQ(TakeOverBlocks(), logged + 1);
        EXPECT_TRUE(IsOwnSession(Path("A.qlmap")));
        ChangeOneAddress();
        ASSERT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
        CloseAdrFileSilently();
        EXPECT_FALSE(QFile::exists(lock));
    }

    // Held by the program that is writing it: not stale, the file opens read-only.
    WriteBytes(lock, QByteArray());
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const int logged = TakeOverBlocks();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_EQ(TakeOverBlocks(), logged);
    CloseAdrFileSilently();
    ::close(fd);
    EXPECT_TRUE(QFile::exists(lock));
    QFile::remove(lock);
}

// Beside a copy, such a lock protects nothing either: the copy is given the file's new password
// at the save, and no message calls it open in another program.
TEST_F(OrdinaryUserTest, ALockAKillLeftEmptyBesideACopyDoesNotKeepItFromThePassword)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString copy = backupDir + QLatin1Char('/') + Weekday() + QStringLiteral("/A.qlmap");
    ASSERT_TRUE(QFile::exists(copy));
    WriteBytes(ReplaceFileExt(copy, QStringLiteral(".inuse")), "[Usage]\nUsedOnPC=");
    const int logged = TakeOverBlocks();

    NoteFilePasswordChange(QString(), QStringLiteral("Sesam"));
    Session().FileInfo.PassWordUtf8 = QStringLiteral("Sesam");
    ChangeOneAddress();
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
    QByteArray bytes;
    EXPECT_NE(ReadAdrCopyBytes(copy, QString(), bytes), TContainerRead::Ok);
    EXPECT_EQ(ReadAdrCopyBytes(copy, QStringLiteral("Sesam"), bytes), TContainerRead::Ok);
    EXPECT_FALSE(MessagesContain(QStringLiteral("in einem anderen Programm"))) << qPrintable(AllMessages());
    EXPECT_FALSE(MessagesContain(QStringLiteral("noch ohne Passwort lesbar"))) << qPrintable(AllMessages());
    EXPECT_FALSE(QFile::exists(ReplaceFileExt(copy, QStringLiteral(".inuse"))));
    // Taken over as a take-over is: with its entry in the log.
    EXPECT_EQ(TakeOverBlocks(), logged + 1);
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(TakeOverLogFileName())).contains(QStringLiteral("Session-Datei: ") + copy));
}
