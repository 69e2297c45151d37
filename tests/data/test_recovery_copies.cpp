// Recovery copies are offered only when this user's program made them: in a folder shared with
// colleagues, a file of that name that someone else put there, another member's own copy, a link,
// a copy a kill left empty or cut short, or one dated ahead is neither offered nor read, and
// nothing is said about it. The record that names the user's copies lies in the user's own folders
// and is never written through a name someone else put there.
#include "adr_load.h"
#include "autobackup.h"
#include "backup_restore.h"
#include "file_copies.h"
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
#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

using qlmtest::ModeOf;
using qlmtest::SetMode;

const char *const TeamVariable = "QLM_TEST_RECOVERY_TEAMS";
const QString Mark = QStringLiteral("Team-Wiederherstellung-");

bool setTime(const QString &Path, const QDateTime &Time)
{
    QFile f(Path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(Time, QFileDevice::FileModificationTime);
}

// Sets the time of a link itself (root, for the colleague's plants).
void setLinkTime(const QString &Path, const QDateTime &Time)
{
    const timespec t{time_t(Time.toSecsSinceEpoch()), 0};
    const timespec times[2] = {t, t};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void giveTo(const QString &Path, uid_t Uid, unsigned Mode, bool Link = false)
{
    const QByteArray p = QFile::encodeName(Path);
    if (Link) {
        EXPECT_EQ(::lchown(p.constData(), Uid, 4242), 0) << p.constData();
        return;
    }
    EXPECT_EQ(::chown(p.constData(), Uid, 4242), 0) << p.constData();
    EXPECT_EQ(::chmod(p.constData(), mode_t(Mode)), 0) << p.constData();
}

class RecoveryCopiesTest : public SessionTest {
protected:
    // The bytes of a whole address file with N addresses.
    QByteArray Container(int N, const QString &Prefix)
    {
        const QString name = Prefix + QStringLiteral(".qlmap");
        MakeFile(name, N, QString(), Prefix);
        return ReadBytes(Path(name));
    }
};

} // namespace

// Two users of one group share "Team.qlmap" (0660) in a group folder, once 2770 and once 3770
// (sticky). The colleague put beside it: a file of her own named as a recovery copy and dated
// ahead, her own 0600 copy, and a link to a private file of the user. A kill left the user's own
// copies empty and cut short; one of the user's is dated ahead, one is not the user's alone (0644),
// one was never recorded. None is offered, read or spoken of; the open shows the team's addresses.
// The user's own whole copy, recorded and private, is offered.
TEST_F(RecoveryCopiesTest, OnlyTheUsersOwnRecordedPrivateWholeCopyIsOffered)
{
    // Only root can make the colleague's files: it prepares both folders and hands their files on
    // to the child, a member of the group 4242.
    std::unique_ptr<QTemporaryDir> prepared;
    if (::geteuid() == 0) {
        prepared = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qlm-recovery-XXXXXX"));
        ASSERT_TRUE(prepared->isValid());
        SetMode(prepared->path(), 0755);
        const QByteArray team = Container(5, QStringLiteral("Team"));
        const QByteArray hers = Container(2, QStringLiteral("Kollegin"));
        const QDateTime now = QDateTime::currentDateTime();
        QStringList files;
        for (const unsigned folderMode : {02770u, 03770u}) {
            const QString parent = prepared->path() + QStringLiteral("/%1").arg(folderMode, 0, 8);
            ASSERT_TRUE(QDir().mkpath(parent));
            WriteBytes(Path("Team.qlmap"), team);
            const QString file = qlmtest::MakeColleaguesSharedFile(parent, Path("Team.qlmap"), 4242);
            ASSERT_FALSE(file.isEmpty());
            const QString folder = QFileInfo(file).absolutePath();
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Team.inuse")));
            SetMode(folder, folderMode);
            ASSERT_TRUE(setTime(file, now.addSecs(-3600)));
            // Her file, dated ahead, that the group may read.
            const QString ahead = folder + QLatin1Char('/') + Mark + now.addDays(1).toString(QStringLiteral("yyyyMMdd")) +
                                  QStringLiteral("-080000.qlmap");
            WriteBytes(ahead, hers);
            giveTo(ahead, 1, 0660);
            ASSERT_TRUE(setTime(ahead, now.addDays(1)));
            // Her own copy, hers alone.
            const QString own = folder + QLatin1Char('/') + Mark + QStringLiteral("20260101-070000.qlmap");
            WriteBytes(own, hers);
            giveTo(own, 1, 0600);
            ASSERT_TRUE(setTime(own, now.addSecs(-60)));
            // A link to a file the user will keep in a folder of the user's own.
            const QString mine = parent + QStringLiteral("/nobody");
            ASSERT_TRUE(QDir().mkpath(mine));
            giveTo(mine, 65534, 0700);
            const QString link = folder + QLatin1Char('/') + Mark + QStringLiteral("20260101-070001.qlmap");
            ASSERT_TRUE(QFile::link(mine + QStringLiteral("/privat.qlmap"), link));
            giveTo(link, 1, 0, true);
            setLinkTime(link, now.addSecs(-50));
            files << file;
        }
        qputenv(TeamVariable, QFile::encodeName(files.join(QLatin1Char('\n'))));
    }
    const auto forget = qScopeGuard([] { qunsetenv(TeamVariable); });
    QLM_RUN_AS_UNPRIVILEGED_USER(QStringLiteral("4242"));
    const QStringList files = qEnvironmentVariable(TeamVariable).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(files.size(), 2) << "needs root to prepare a colleague's files in folders shared through a group";

    const QByteArray whole = Container(4, QStringLiteral("Eigene"));
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString folder = QFileInfo(file).absolutePath();
        // The user's private file the colleague's link points at, recorded as if the program had
        // made it: still a link, so none.
        const QString privat = QFileInfo(folder).path() + QStringLiteral("/nobody/privat.qlmap");
        WriteBytes(privat, whole);
        SetMode(privat, 0600);
        ASSERT_TRUE(setTime(privat, now.addSecs(-50)));
        RecordRecoveryCopy(folder + QLatin1Char('/') + Mark + QStringLiteral("20260101-070001.qlmap"), file);

        // What a kill and the user left, each failing one check.
        struct Left {
            const char *name;
            QByteArray bytes;
            unsigned mode;
            int age; // seconds before now; negative: ahead
            bool recorded;
        };
        const QList<Left> left = {
            {"20260101-070002.qlmap", QByteArray(), 0600, 40, true},                  // empty
            {"20260101-070003.qlmap", whole.left(whole.size() / 2), 0600, 30, true},  // cut short
            {"20260101-070004.qlmap", whole, 0600, -3600, true},                      // dated ahead
            {"20260101-070005.qlmap", whole, 0644, 20, true},                         // not the user's alone
            {"20260101-070006.qlmap", whole, 0600, 10, false},                        // never recorded
        };
        for (const Left &l : left) {
            const QString path = folder + QLatin1Char('/') + Mark + QString::fromLatin1(l.name);
            WriteBytes(path, l.bytes);
            SetMode(path, l.mode);
            ASSERT_TRUE(setTime(path, now.addSecs(-l.age)));
            if (l.recorded)
                RecordRecoveryCopy(path, file);
        }

        TBackupCopy found;
        for (const QString &place : RecoveryCopyFolders(file))
            EXPECT_FALSE(FindPendingRecoveryCopy(file, place, found)) << qPrintable(found.Path());
        EXPECT_TRUE(FileWithPendingRecoveryCopy().isEmpty());
        responder->Clear();
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
        Session().CurrentFileName = file;
        EXPECT_FALSE(MessagesContain(QStringLiteral("Wiederherstellungskopie"))) << qPrintable(AllMessages());
        EXPECT_EQ(GetAdrCount(), 5);
        EXPECT_FALSE(Session().AdrFileModified);
        CloseAdrFileSilently();

        // The user's own: offered at the open, and by the start.
        const QString kept = folder + QLatin1Char('/') + Mark + QStringLiteral("20260101-070007.qlmap");
        WriteBytes(kept, whole);
        SetMode(kept, 0600);
        ASSERT_TRUE(setTime(kept, now.addSecs(-5)));
        ASSERT_TRUE(RecordRecoveryCopy(kept, file));
        ASSERT_TRUE(FindPendingRecoveryCopy(file, folder, found));
        EXPECT_EQ(found.Path(), kept);
        EXPECT_EQ(FileWithPendingRecoveryCopy(), file);
        // It is the file's own copy (a new password reaches it); nothing the colleague put there is.
        QStringList own;
        for (const TBackupCopy &c : ListCopiesOfFile(file))
            if (c.OfFile && c.SrcFile.contains(Mark)) {
                own << c.Path();
                EXPECT_EQ(QFileInfo(c.Path()).ownerId(), ::geteuid()) << qPrintable(c.Path());
            }
        EXPECT_TRUE(own.contains(kept)) << qPrintable(own.join(QLatin1Char('\n')));
        responder->Clear();
        responder->Queue(mrYes);
        name = file;
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
        Session().CurrentFileName = file;
        EXPECT_TRUE(MessagesContain(kept)) << qPrintable(AllMessages());
        EXPECT_EQ(GetAdrCount(), 4);
        EXPECT_TRUE(Session().AdrFileModified);
        Session().AdrFileModified = false;
        CloseAdrFileSilently();
        ASSERT_TRUE(QFile::remove(kept));
    }
}

// The record goes to the settings folder, or to the user's data folder when the settings folder
// cannot take it; the start finds a copy recorded in either. A link, a named pipe or a colleague's
// file at the record's name is neither written through nor waited for.
TEST_F(RecoveryCopiesTest, TheRecordIsTheUsersOwnWhereverItCouldBeKept)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString file = Path("A.qlmap");
    ASSERT_TRUE(setTime(file, QDateTime::currentDateTime().addSecs(-600)));
    const QByteArray whole = Container(2, QStringLiteral("Kopie"));
    ASSERT_TRUE(ForcePrivateFolder(SettingsDir));
    const QString settingsRecord = SettingsDir + QLatin1Char('/') + RecoveryRecordName;
    const QString dataRecord = UserDataDir() + QLatin1Char('/') + RecoveryRecordName;
    const QString target = Path("fremd.txt");
    WriteBytes(target, "unverändert");
    const auto restore = qScopeGuard([] {
        ::chmod(QFile::encodeName(SettingsDir).constData(), 0700);
        QFile::remove(SettingsDir + QLatin1Char('/') + RecoveryRecordName);
        QFile::remove(UserDataDir() + QLatin1Char('/') + RecoveryRecordName);
    });

    struct Case {
        const char *what;
        std::function<void()> plant; // what stands at the settings folder's record name
        bool settingsTakeIt;
    };
    const QList<Case> cases = {
        {"nothing", [] {}, true},
        {"a link", [&] { ASSERT_TRUE(QFile::link(target, settingsRecord)); }, false},
        {"a dangling link", [&] { ASSERT_TRUE(QFile::link(Path("fehlt.txt"), settingsRecord)); }, false},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(settingsRecord).constData(), 0600), 0); }, false},
        {"a read-only settings folder", [] { SetMode(SettingsDir, 0500); }, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settingsRecord);
        QFile::remove(dataRecord);
        c.plant();
        const QString copy = backupDir + QStringLiteral("/A-Wiederherstellung-20260101-10000%1.qlmap").arg(n++);
        ASSERT_TRUE(QDir().mkpath(backupDir));
        WriteBytes(copy, whole);
        SetMode(copy, 0600);
        ASSERT_TRUE(setTime(copy, QDateTime::currentDateTime().addSecs(-60)));
        ASSERT_TRUE(RecordRecoveryCopy(copy, file));
        QFileInfo record(c.settingsTakeIt ? settingsRecord : dataRecord);
        EXPECT_TRUE(record.isFile() && !record.isSymLink());
        EXPECT_EQ(ModeOf(record.filePath()), 0600u);
        EXPECT_EQ(FileWithPendingRecoveryCopy(), file);
        EXPECT_EQ(ReadBytes(target), QByteArray("unverändert"));
        EXPECT_FALSE(QFile::exists(Path("fehlt.txt")));
        ::chmod(QFile::encodeName(SettingsDir).constData(), 0700);
        QFile::remove(copy);
        EXPECT_TRUE(FileWithPendingRecoveryCopy().isEmpty());
    }
}

// While the question about the user's recovery copy is open, someone who may write the folder
// renames the copy away and puts something else under its name: a link to another file, or a
// whole address file of other addresses. What "Ja" loads is the copy that was checked, read
// through the descriptor the checks were made on, never what stands at the name now; the file
// itself and what was planted stay as they are.
TEST_F(RecoveryCopiesTest, WhatIsLoadedAfterTheQuestionIsTheCopyThatWasChecked)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("Team.qlmap"), 5);
    const QString file = Path("Team.qlmap");
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(setTime(file, now.addSecs(-600)));
    const QByteArray saved = ReadBytes(file);
    const QByteArray checked = Container(4, QStringLiteral("Eigene"));
    const QByteArray planted = Container(2, QStringLiteral("Mallory"));
    const QString other = Path("Mallory.qlmap");
    ASSERT_TRUE(QDir().mkpath(backupDir));

    struct Case {
        const char *what;
        std::function<void(const QString &Copy)> plant;
    };
    const QList<Case> cases = {
        {"a link to another file", [&](const QString &Copy) { ASSERT_TRUE(QFile::link(other, Copy)); }},
        {"a file of other addresses, private like the copy", [&](const QString &Copy) {
             WriteBytes(Copy, planted);
             SetMode(Copy, 0600);
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString copy = backupDir + QStringLiteral("/Team-Wiederherstellung-20260101-08000%1.qlmap").arg(n++);
        WriteBytes(copy, checked);
        SetMode(copy, 0600);
        ASSERT_TRUE(setTime(copy, now.addSecs(-60)));
        ASSERT_TRUE(RecordRecoveryCopy(copy, file));
        const QString away = copy + QStringLiteral(".weg");
        responder->Clear();
        responder->OnAsk([&](const TMsgDlgRequest &Request) {
            if (!Request.Msg.contains(QStringLiteral("Soll die Wiederherstellungskopie jetzt geöffnet werden?")))
                return int(mrYes);
            EXPECT_TRUE(QFile::rename(copy, away));
            c.plant(copy);
            return int(mrYes);
        });
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
        Session().CurrentFileName = file;
        EXPECT_TRUE(MessagesContain(copy)) << qPrintable(AllMessages());
        EXPECT_EQ(GetAdrCount(), 4) << qPrintable(AllMessages());
        for (const TAdresse *a : Session().AdrList)
            EXPECT_FALSE(a->Name.contains(QStringLiteral("Mallory"))) << qPrintable(a->Name);
        EXPECT_TRUE(Session().AdrFileModified);
        Session().AdrFileModified = false;
        CloseAdrFileSilently();
        responder->OnAsk({});
        EXPECT_EQ(ReadBytes(file), saved);
        EXPECT_EQ(ReadBytes(away), checked);
        QFile::remove(copy);
        QFile::remove(away);
    }
}
