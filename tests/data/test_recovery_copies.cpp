// Recovery copies are offered only when this user's program made them: in a folder shared with
// colleagues, a file of that name that someone else put there, another member's own copy, a link,
// or one dated ahead is neither offered nor read, and nothing is said about it; a copy of the
// user's that a kill left empty or cut short is said once and removed. The record that names the
// user's copies lies in the user's own folders and is never written through a name someone else
// put there.
#include "adr_load.h"
#include "autobackup.h"
#include "backup_restore.h"
#include "file_copies.h"
#include "recovery_copies.h"
#include "recovery_offer.h"
#include "recovery_read.h"
#include "test_cut_copies.h"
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
// one was never recorded. None is offered or read; the open says once, by their names, that the
// two cut ones are incomplete and removes them, and speaks of nothing else; it shows the team's
// addresses. The user's own whole copy, recorded and private, is offered.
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

        const TRecoverySurvey survey = SurveyRecoveryCopies(file, {});
        EXPECT_FALSE(survey.Offer) << qPrintable(survey.Offer->Path());
        EXPECT_EQ(survey.Cut.size(), 2);
        // The open of the file has something to say.
        EXPECT_EQ(FileWithPendingRecoveryCopy(), file);
        responder->Clear();
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
        Session().CurrentFileName = file;
        const QString cutOnes = folder + QLatin1Char('/') + Mark + QStringLiteral("20260101-07000");
        ASSERT_EQ(responder->Messages().filter(QStringLiteral("Wiederherstellungskopie")).size(), 1) << qPrintable(AllMessages());
        const QString said = responder->Messages().filter(QStringLiteral("Wiederherstellungskopie")).first();
        EXPECT_TRUE(said.contains(QStringLiteral("unvollständig")) && said.contains(cutOnes + QStringLiteral("2.qlmap")) &&
                    said.contains(cutOnes + QStringLiteral("3.qlmap")) && said.contains(QStringLiteral("entfernt")))
            << qPrintable(said);
        for (const char *other : {"4", "5", "6"})
            EXPECT_FALSE(said.contains(cutOnes + QString::fromLatin1(other))) << other;
        EXPECT_FALSE(QFile::exists(cutOnes + QStringLiteral("2.qlmap")));
        EXPECT_FALSE(QFile::exists(cutOnes + QStringLiteral("3.qlmap")));
        for (const char *other : {"4", "5", "6"})
            EXPECT_TRUE(QFile::exists(cutOnes + QString::fromLatin1(other) + QStringLiteral(".qlmap"))) << other;
        EXPECT_EQ(passwordQuestions, 0);
        EXPECT_EQ(GetAdrCount(), 5);
        EXPECT_FALSE(Session().AdrFileModified);
        CloseAdrFileSilently();
        // Said once: nothing is left to say.
        EXPECT_TRUE(FileWithPendingRecoveryCopy().isEmpty());

        // The user's own: offered at the open, and by the start.
        const QString kept = folder + QLatin1Char('/') + Mark + QStringLiteral("20260101-070007.qlmap");
        WriteBytes(kept, whole);
        SetMode(kept, 0600);
        ASSERT_TRUE(setTime(kept, now.addSecs(-5)));
        ASSERT_TRUE(RecordRecoveryCopy(kept, file));
        const TRecoverySurvey offered = SurveyRecoveryCopies(file, {});
        ASSERT_TRUE(offered.Offer);
        EXPECT_EQ(offered.Offer->Path(), kept);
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

namespace {

// What root prepared for the two runs of the user below: the shared file, the shared backup
// folder and the user's home, one per line; and which of the two runs the child is.
const char *const SharedVariable = "QLM_TEST_RECOVERY_SHARED";
const char *const PhaseVariable = "QLM_TEST_RECOVERY_PHASE";

} // namespace

// A recovery copy goes where nobody else can rename or remove it: with a backup folder the group
// shares (2770, the colleague's), into the user's data folder. Only where no other place takes
// it (the backup and data folders unusable) does it go beside the file in the folder the group
// shares. There the colleague (uid 1) renames one such copy away and removes another; the copy in
// the user's data folder she cannot touch. The next start says once, naming both, that they are
// gone, offers the one in the data folder, and "Ja" brings its change; the start after it says
// nothing more of them.
TEST_F(RecoveryCopiesTest, ACopyGoesWhereNobodyElseCanRenameItAndOneAColleagueTookAwayIsSaid)
{
    if (::geteuid() == 0) {
        const QString base = qlmtest::FolderForOrdinaryUsers();
        ASSERT_FALSE(base.isEmpty());
        const QString source = dir.path() + QStringLiteral("/Quelle.qlmap");
        WriteBytes(source, Container(5, QStringLiteral("Team")));
        const QString file = qlmtest::MakeSharedTeamFolder(base, QStringLiteral("team"), source, 4242, 02770, 65534);
        ASSERT_FALSE(file.isEmpty());
        const QString team = QFileInfo(file).absolutePath();
        const QString backup = team + QStringLiteral("/sicherung");
        ASSERT_TRUE(qlmtest::PlantAsColleague(backup, qlmtest::TPlant::ColleaguesFolder, 4242));
        const QString home = base + QStringLiteral("/heim");
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
        SetMode(home, 0700);
        qputenv(SharedVariable, QFile::encodeName(QStringList{file, backup, home}.join(QLatin1Char('\n'))));
        const auto forget = qScopeGuard([] {
            qunsetenv(SharedVariable);
            qunsetenv(PhaseVariable);
        });
        QString why;
        qputenv(PhaseVariable, "schreiben");
        ASSERT_EQ(qlmtest::RunAsUnprivilegedUser(why, QStringLiteral("4242")), qlmtest::TUnprivilegedRun::DoneInChild) << qPrintable(why);
        if (HasFailure())
            return;
        // The copies beside the file: the colleague renames one away and removes the other.
        const QStringList beside = QDir(team).entryList({QStringLiteral("Team-Wiederherstellung-*.qlmap")}, QDir::Files);
        ASSERT_EQ(beside.size(), 2) << qPrintable(beside.join(QLatin1Char(' ')));
        const QString renamed = team + QLatin1Char('/') + beside[0], removed = team + QLatin1Char('/') + beside[1];
        EXPECT_TRUE(qlmtest::RunAsColleague(QStringLiteral("/bin/mv"), {renamed, team + QStringLiteral("/weg.qlmap")}, 4242));
        EXPECT_TRUE(qlmtest::RunAsColleague(QStringLiteral("/bin/rm"), {QStringLiteral("-f"), removed}, 4242));
        EXPECT_FALSE(QFile::exists(renamed) || QFile::exists(removed));
        // The one in the user's data folder is out of her reach.
        const QString data = home + QStringLiteral("/.local/share/Quillmap");
        const QStringList kept = QDir(data).entryList({QStringLiteral("Team-Wiederherstellung-*.qlmap")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_FALSE(qlmtest::RunAsColleague(QStringLiteral("/bin/mv"), {data + QLatin1Char('/') + kept[0], team + QStringLiteral("/auch.qlmap")}, 4242));
        qputenv(PhaseVariable, "starten");
        EXPECT_EQ(qlmtest::RunAsUnprivilegedUser(why, QStringLiteral("4242")), qlmtest::TUnprivilegedRun::DoneInChild) << qPrintable(why);
        return;
    }
    QLM_RUN_AS_UNPRIVILEGED_USER(QStringLiteral("4242"));
    const QStringList shared = qEnvironmentVariable(SharedVariable).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(shared.size(), 3) << "needs root to prepare a folder shared with a colleague";
    const QString &file = shared[0], &backup = shared[1], &home = shared[2];
    const QString team = QFileInfo(file).absolutePath();
    // The user's own settings and data folder, kept from the first run to the second.
    SetHomeDirOverride(home);
    InitSettingsUnit();
    const auto back = qScopeGuard([] {
        SetHomeDirOverride(QString());
        InitSettingsUnit();
    });
    ResetSession(backup);
    Options().OptSevenDaysBackup = false;
    const QString phase = qEnvironmentVariable(PhaseVariable);
    QString name = file;
    if (phase == QLatin1String("schreiben")) {
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
        Session().CurrentFileName = file;
        Session().AdrList[0]->Name = QStringLiteral("Behalten");
        Session().AdrFileModified = true;
        // The backup folder is shared: the copy goes to the data folder.
        const QString kept = WriteRecoveryCopy();
        EXPECT_TRUE(kept.startsWith(UserDataDir() + QLatin1Char('/'))) << qPrintable(kept);
        EXPECT_EQ(qlmtest::ModeOf(kept), 0600u);
        // Neither the backup folder nor the data folder takes one: beside the file, as the last place.
        SetMode(UserDataDir(), 0500);
        Options().OptAutoBackupPath = file;
        for (int n = 0; n < 2; ++n) {
            const QString beside = WriteRecoveryCopy();
            EXPECT_EQ(QFileInfo(beside).absolutePath(), team) << qPrintable(beside);
            EXPECT_EQ(qlmtest::ModeOf(beside), 0600u);
        }
        SetMode(UserDataDir(), 0700);
        Session().AdrFileModified = false;
        CloseAdrFileSilently();
        return;
    }
    ASSERT_EQ(phase, QStringLiteral("starten"));
    responder->Clear();
    responder->SetFallback(mrYes); // "Ja" to the offer of the copy in the data folder
    ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
    Session().CurrentFileName = file;
    const QStringList gone = responder->Messages().filter(QStringLiteral("nicht mehr vorhanden"));
    ASSERT_EQ(gone.size(), 1) << qPrintable(AllMessages());
    EXPECT_EQ(gone.first().count(team + QStringLiteral("/Team-Wiederherstellung-")), 2) << qPrintable(gone.first());
    const QStringList offered = responder->Messages().filter(QStringLiteral("Soll die Wiederherstellungskopie jetzt geöffnet werden?"));
    ASSERT_EQ(offered.size(), 1) << qPrintable(AllMessages());
    EXPECT_TRUE(offered.first().contains(UserDataDir() + QStringLiteral("/Team-Wiederherstellung-"))) << qPrintable(offered.first());
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Behalten"));
    EXPECT_TRUE(Session().AdrFileModified);
    Session().AdrFileModified = false;
    CloseAdrFileSilently();
    // Said once.
    responder->Clear();
    responder->SetFallback(mrNo);
    ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
    EXPECT_TRUE(responder->Messages().filter(QStringLiteral("nicht mehr vorhanden")).isEmpty()) << qPrintable(AllMessages());
    CloseAdrFileSilently();
}

// A copy an earlier version left when it was killed after it had put the copy's table beside it
// and before it moved it in (a file with a password): the copy holds the whole change with that
// table. The open offers it and names nothing as damaged or readable without the password;
// "Nein" leaves copy and table as they are; "Ja" brings its addresses and completes it on the disk
// (the table inside, the file beside it gone, its date kept), after which it reads whole as it is.
TEST_F(RecoveryCopiesTest, ACopyAnEarlierVersionLeftWithItsTableBesideIsOfferedAndCompleted)
{
    const QString password = QStringLiteral("geheim");
    MakeFile(QStringLiteral("A.qlmap"), 4, password);
    const QString file = Path("A.qlmap");
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(setTime(file, now.addSecs(-600)));
    MakeFile(QStringLiteral("Kopie.qlmap"), 6, password, QStringLiteral("Geändert"));
    const QByteArray whole = ReadBytes(Path("Kopie.qlmap"));
    ASSERT_TRUE(QDir().mkpath(backupDir));
    const QString copy = backupDir + QStringLiteral("/A-Wiederherstellung-20261217-100000.qlmap");
    const QString table = TBinaryDB::GetDataTempFileForBinary(copy);
    cuttest::WriteWithTableBeside(copy, whole);
    const QDateTime made = now.addSecs(-60);
    ASSERT_TRUE(setTime(copy, made));
    ASSERT_TRUE(RecordRecoveryCopy(copy, file));
    const QByteArray cut = ReadBytes(copy), besides = ReadBytes(table);

    for (const int answer : {int(mrNo), int(mrYes)}) {
        SCOPED_TRACE(answer == mrYes ? "Ja" : "Nein");
        responder->Clear();
        int offered = 0;
        responder->OnAsk([&](const TMsgDlgRequest &Request) {
            if (Request.Msg.contains(QStringLiteral("Soll die Wiederherstellungskopie jetzt geöffnet werden?"))) {
                ++offered;
                return answer;
            }
            return int(mrOk);
        });
        storagePassword = password;
        passwordQuestions = 0;
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
        Session().CurrentFileName = file;
        responder->OnAsk({});
        EXPECT_EQ(offered, 1) << qPrintable(AllMessages());
        EXPECT_EQ(passwordQuestions, 1); // the file's own
        for (const QString &m : responder->Messages()) {
            EXPECT_FALSE(m.contains(QStringLiteral("beschädigt"))) << qPrintable(m);
            EXPECT_FALSE(m.contains(QStringLiteral("ohne Passwort lesbar"))) << qPrintable(m);
        }
        EXPECT_EQ(GetAdrCount(), answer == mrYes ? 6 : 4);
        EXPECT_EQ(Session().AdrFileModified, answer == mrYes);
        Session().AdrFileModified = false;
        CloseAdrFileSilently();
        if (answer == mrNo) {
            EXPECT_EQ(ReadBytes(copy), cut);
            EXPECT_EQ(ReadBytes(table), besides);
        }
    }
    EXPECT_FALSE(QFile::exists(table));
    EXPECT_EQ(ReadBytes(copy).size(), whole.size());
    EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(), made.toSecsSinceEpoch());
    QByteArray stream;
    ASSERT_EQ(ReadAdrCopyBytes(copy, password, stream), TContainerRead::Ok);
    EXPECT_TRUE(stream.contains("Geändert6"));
}

// The password of the file was changed before the program was ended: its recovery copy has the new
// one, the file on the disk the old. The open reads the file with its password, offers the copy
// saying that "Ja" asks for the copy's own password, and asks for it under the copy's name: a wrong
// one takes nothing and says so, the copy stays and is offered again; the right one brings the
// change, and the file is saved with the copy's password from then on.
TEST_F(RecoveryCopiesTest, ACopyWithAnotherPasswordIsOfferedAndAsksForItsOwn)
{
    MakeFile(QStringLiteral("A.qlmap"), 3, QStringLiteral("alt"));
    const QString file = Path("A.qlmap");
    ASSERT_TRUE(setTime(file, QDateTime::currentDateTime().addSecs(-600)));
    MakeFile(QStringLiteral("Kopie.qlmap"), 5, QStringLiteral("neu"), QStringLiteral("Geändert"));
    ASSERT_TRUE(QDir().mkpath(backupDir));
    const QString copy = backupDir + QStringLiteral("/A-Wiederherstellung-20261217-110000.qlmap");
    WriteBytes(copy, ReadBytes(Path("Kopie.qlmap")));
    SetMode(copy, 0600);
    ASSERT_TRUE(setTime(copy, QDateTime::currentDateTime().addSecs(-60)));
    ASSERT_TRUE(RecordRecoveryCopy(copy, file));
    const QByteArray before = ReadBytes(copy);

    for (const QString &given : {QStringLiteral("falsch"), QStringLiteral("neu")}) {
        SCOPED_TRACE(given.toStdString());
        QStringList asked;
        TStorageHooks sh;
        sh.ShowPlainMessage = [](const QString &) {};
        sh.AskPassword = [&](const QString &Label, QString &Password) {
            asked << Label;
            Password = asked.size() == 1 ? QStringLiteral("alt") : given;
            return true;
        };
        const TScopedStorageHooks answers(sh);
        responder->Clear();
        responder->SetFallback(mrYes);
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(AllMessages());
        Session().CurrentFileName = file;
        const QStringList offer = responder->Messages().filter(QStringLiteral("Soll die Wiederherstellungskopie jetzt geöffnet werden?"));
        ASSERT_EQ(offer.size(), 1) << qPrintable(AllMessages());
        EXPECT_TRUE(offer.first().contains(QStringLiteral("Mit \"Ja\" wird nach diesem Passwort gefragt."))) << qPrintable(offer.first());
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[1].startsWith(QFileInfo(copy).fileName())) << qPrintable(asked[1]);
        const bool right = given == QLatin1String("neu");
        EXPECT_EQ(GetAdrCount(), right ? 5 : 3);
        EXPECT_EQ(Session().AdrFileModified, right);
        EXPECT_EQ(Session().FileInfo.PassWordUtf8, right ? QStringLiteral("neu") : QStringLiteral("alt"));
        EXPECT_EQ(MessagesContain(QStringLiteral("Das eingegebene Passwort öffnet sie nicht.")), !right) << qPrintable(AllMessages());
        EXPECT_EQ(ReadBytes(copy), before);
        Session().AdrFileModified = false;
        CloseAdrFileSilently();
    }
}
