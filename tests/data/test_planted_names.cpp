// Two users of one group share a file (the user's, 0660) in a folder of the group (2770, and 3770
// with the sticky bit).
// Whatever the colleague plants at a name the program writes beside the file or in the shared
// backup folder (a link to a private file of the user, a link to nothing, a named pipe, a file of
// her own) makes no save or open hang, write through it or change a file outside the folder.
#include "autobackup.h"
#include "lockfile.h"
#include "password_copies.h"
#include "qlm_error.h"
#include "test_save_support.h"
#include "tw_safefile.h"
#include "tw_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

using qlmtest::ModeOf;
using qlmtest::ReadBytes;
using qlmtest::TPlant;

constexpr unsigned TeamGroup = 4242;

// A planted name: below the shared folder; a "%W" stands for today's weekday folder, "%H" for the
// hour's folder. Folder: the program makes a folder there (a link then leads to a private folder).
struct TName {
    const char *name;
    bool folder;
};
const TName Names[] = {
    {"Team.BAK", false},
    {"Team.qlmap.0badf00d.tmp", false}, // what a killed save would leave
    {"backup/Autobackup.dat", false},
    {"backup/%W", true},
    {"backup/%W/%H", true},
    {"backup/%W/Team.qlmap", false},
    {"backup/%W/%H/Team.qlmap", false},
};
struct TKind {
    const char *what;
    TPlant plant;
    bool linkToPrivate; // a link to the user's private file (or folder); else to a missing one
};
const TKind Kinds[] = {
    {"link to a private file", TPlant::Link, true},
    {"dangling link", TPlant::Link, false},
    {"named pipe", TPlant::Pipe, false},
    {"colleague's file", TPlant::ColleaguesFile, false},
};

QString expand(const char *Name)
{
    return QString::fromUtf8(Name)
        .replace(QStringLiteral("%W"), GermanWeekdayName(QDate::currentDate()))
        .replace(QStringLiteral("%H"), HourlyBackupFolderName(QTime::currentTime().hour()));
}

// One case: the folder it lies in, named after its numbers.
QString caseFolder(const QString &Root, unsigned Mode, int Name, int Kind)
{
    return Root + QStringLiteral("/f%1-%2-%3").arg(Mode, 0, 8).arg(Name).arg(Kind);
}

struct TLstat {
    bool there = false;
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
};
TLstat lstatOf(const QString &Path)
{
    struct stat st {};
    TLstat r;
    if (::lstat(QFile::encodeName(Path).constData(), &st) == 0)
        r = {true, st.st_ino, st.st_mode, st.st_uid};
    return r;
}

class PlantedNamesTest : public SessionTest {
protected:
    // Root: every case's folder, the user's private file and what the colleague planted.
    static void Prepare(const QString &Root, const QString &Source)
    {
        for (const unsigned mode : {02770u, 03770u})
            for (int n = -1; n < int(std::size(Names)); ++n)
                for (int k = 0; k < int(std::size(Kinds)); ++k) {
                    if (n < 0 && k > 0)
                        continue; // nothing planted: one case per folder mode
                    const QString folder = caseFolder(Root, mode, n, k);
                    ASSERT_TRUE(QDir().mkpath(folder));
                    const QString file = qlmtest::MakeSharedTeamFolder(folder, QStringLiteral("team"), Source, TeamGroup, mode, 65534);
                    ASSERT_FALSE(file.isEmpty());
                    ASSERT_FALSE(qlmtest::MakeNobodysPrivateFile(folder, "drei private Adressen").isEmpty());
                    const QString team = folder + QStringLiteral("/team");
                    ASSERT_TRUE(qlmtest::PlantAsColleague(team + QStringLiteral("/backup"), TPlant::ColleaguesFolder, TeamGroup));
                    ASSERT_EQ(::chmod(QFile::encodeName(team + QStringLiteral("/backup")).constData(), mode), 0);
                    if (n < 0)
                        continue;
                    const QString name = team + QLatin1Char('/') + expand(Names[n].name);
                    // The folders above the planted name are the colleague's, as open as hers.
                    const QString above = QFileInfo(name).path();
                    ASSERT_TRUE(QDir().mkpath(above));
                    for (QString up = above; up != team; up = QFileInfo(up).path()) {
                        ASSERT_EQ(::chown(QFile::encodeName(up).constData(), 1, TeamGroup), 0);
                        ASSERT_EQ(::chmod(QFile::encodeName(up).constData(), mode), 0);
                    }
                    const QString target = folder + (Names[n].folder ? QStringLiteral("/privat") : QStringLiteral("/privat/wichtig.qlmap"));
                    const QString missing = folder + (Names[n].folder ? QStringLiteral("/privat/fehlt") : QStringLiteral("/privat/fehlt.qlmap"));
                    ASSERT_TRUE(qlmtest::PlantAsColleague(name, Kinds[k].plant, TeamGroup, Kinds[k].linkToPrivate ? target : missing))
                        << qPrintable(name);
                }
    }
};

} // namespace

TEST_F(PlantedNamesTest, NothingAColleaguePlantsBesideASharedFileOrInTheBackupFolderIsWrittenThrough)
{
    // Only root can make the colleague's files; it prepares every case and hands the folder on to
    // the child, a member of the group.
    const char *const handed = "QLM_TEST_PLANTED_CASES";
    std::unique_ptr<QTemporaryDir> prepared;
    if (::geteuid() == 0) {
        prepared = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qlm-planted-XXXXXX"));
        ASSERT_TRUE(prepared->isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(prepared->path()).constData(), 0755), 0);
        MakeFile(QStringLiteral("Vorlage.qlmap"), 5);
        ASSERT_NO_FATAL_FAILURE(Prepare(prepared->path(), Path("Vorlage.qlmap")));
        qputenv(handed, QFile::encodeName(prepared->path()));
    }
    const auto forget = qScopeGuard([handed] { qunsetenv(handed); });
    QLM_RUN_AS_UNPRIVILEGED_USER(QString::number(TeamGroup));
    const QString root = qEnvironmentVariable(handed);
    ASSERT_FALSE(root.isEmpty()) << "only root can prepare a colleague's files: run as root";
    // A read that waits for a pipe's writer ends the child: it fails rather than hangs.
    ::alarm(200);
    const auto noAlarm = qScopeGuard([] { ::alarm(0); });
    const QString notOwn = OsErrorText(NotOwnFileError);

    for (const unsigned mode : {02770u, 03770u})
        for (int n = -1; n < int(std::size(Names)); ++n)
            for (int k = 0; k < int(std::size(Kinds)); ++k) {
                if (n < 0 && k > 0)
                    continue;
                const QString folder = caseFolder(root, mode, n, k);
                SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2: %3").arg(mode, 0, 8)
                                            .arg(n < 0 ? QStringLiteral("nothing") : QString::fromUtf8(Names[n].name))
                                            .arg(QString::fromUtf8(Kinds[k].what))));
                const QString team = folder + QStringLiteral("/team");
                QString file = team + QStringLiteral("/Team.qlmap");
                const QString planted = n < 0 ? QString() : team + QLatin1Char('/') + expand(Names[n].name);
                const TLstat before = lstatOf(planted);
                const QString link = n >= 0 ? QFileInfo(planted).symLinkTarget() : QString();

                ResetSession(team + QStringLiteral("/backup"));
                Options().OptTwentyfourHourBackup = true;
                responder->Clear();
                ASSERT_TRUE(LoadAdrFile(file)) << qPrintable(AllMessages());
                Session().CurrentFileName = file;
                ChangeOneAddress();
                EXPECT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
                // What stands at the ".BAK" is said once a run, not at every save.
                const bool bak = n == 0;
                if (bak) {
                    ChangeOneAddress();
                    EXPECT_TRUE(SaveCurrentFile()) << qPrintable(AllMessages());
                    EXPECT_EQ(responder->Messages().filter(QStringLiteral("Team.BAK")).size(), 1) << qPrintable(AllMessages());
                }
                CloseAdrFileSilently();

                // Nothing outside the shared folder changed; the planted name is as it was.
                const QString priv = folder + QStringLiteral("/privat/wichtig.qlmap");
                EXPECT_EQ(ReadBytes(priv), QByteArray("drei private Adressen"));
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(priv).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u);
                EXPECT_EQ(st.st_gid, gid_t(65534));
                EXPECT_EQ(ModeOf(folder + QStringLiteral("/privat")), 0700u);
                EXPECT_EQ(QDir(folder + QStringLiteral("/privat")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                          QStringList{QStringLiteral("wichtig.qlmap")});
                if (n >= 0) {
                    const TLstat after = lstatOf(planted);
                    EXPECT_TRUE(after.there);
                    EXPECT_EQ(after.ino, before.ino);
                    EXPECT_EQ(after.mode, before.mode);
                    EXPECT_EQ(after.uid, uid_t(1));
                    EXPECT_EQ(QFileInfo(planted).symLinkTarget(), link);
                    if (Kinds[k].plant == TPlant::ColleaguesFile)
                        EXPECT_EQ(ReadBytes(planted), QByteArray("kollegin"));
                    // Said, except for a name no writer of the program takes (a left-behind
                    // temporary file is only swept when it is the user's own).
                    // A colleague's copy or index in the shared backup folder stays hers: the
                    // user's goes beside it under a name of his own, and nothing is said. Anything
                    // else in the backup folder is said as what stands there.
                    const bool backupName = QByteArray(Names[n].name).startsWith("backup/");
                    const bool besideHers = Kinds[k].plant == TPlant::ColleaguesFile && backupName && !Names[n].folder;
                    // The ".BAK" her program made beside the shared file is hers, and nothing needs
                    // doing; a link or a pipe there is said as what it is.
                    if (besideHers) {
                        EXPECT_TRUE(QFile::exists(QFileInfo(planted).path() + QLatin1Char('/') +
                                                  (n == 2 ? OwnBackupIndexFileName() : OwnCopyName(QStringLiteral("Team.qlmap")))));
                    } else if (bak && Kinds[k].plant == TPlant::ColleaguesFile) {
                        EXPECT_TRUE(MessagesContain(QStringLiteral("\" neben der Datei gehört dem Benutzer \"") + LoginNameOf(1) +
                                                    QStringLiteral("\" (Stand vom ")))
                            << qPrintable(AllMessages());
                        EXPECT_TRUE(MessagesContain(QStringLiteral("es ist nichts zu tun."))) << qPrintable(AllMessages());
                        EXPECT_FALSE(MessagesContain(QStringLiteral("konnte nicht angelegt werden"))) << qPrintable(AllMessages());
                        EXPECT_FALSE(MessagesContain(notOwn)) << qPrintable(AllMessages());
                    } else if (bak) {
                        EXPECT_TRUE(MessagesContain(QStringLiteral("Team.BAK\" konnte nicht angelegt werden."))) << qPrintable(AllMessages());
                        EXPECT_TRUE(MessagesContain(Kinds[k].plant == TPlant::Pipe
                                                        ? QStringLiteral("An dieser Stelle steht eine benannte Pipe,")
                                                        : QStringLiteral("An dieser Stelle steht eine Verknüpfung (ein symbolischer Link),")))
                            << qPrintable(AllMessages());
                    } else if (n != 1) {
                        EXPECT_TRUE(MessagesContain(notOwn) || (backupName && MessagesContain(QStringLiteral(" steht "))))
                            << qPrintable(AllMessages());
                    }
                } else {
                    // The folders made in the shared backup folder are as open as it.
                    const QString weekday = team + QStringLiteral("/backup/") + expand("%W");
                    EXPECT_EQ(ModeOf(weekday), mode);
                    EXPECT_EQ(ModeOf(weekday + QLatin1Char('/') + expand("%H")), mode);
                    EXPECT_EQ(ModeOf(weekday + QStringLiteral("/Team.qlmap")), 0660u);
                    EXPECT_FALSE(MessagesContain(notOwn)) << qPrintable(AllMessages());
                }
                // The saved file reads with the change.
                ASSERT_TRUE(LoadAdrFile(file)) << qPrintable(AllMessages());
                EXPECT_EQ(Session().AdrList[1]->Ort, QStringLiteral("Görlitz"));
                CloseAdrFileSilently();
            }
}

// The lists the program keeps in its settings folder: a link to a private file, a link to nothing or
// a named pipe in the place of one makes no start, open or save hang and is never written through.
TEST_F(PlantedNamesTest, ALinkOrAPipeInPlaceOfAListOfTheSettingsFolderIsNeitherFollowedNorWaitedFor)
{
    ::alarm(120);
    const auto noAlarm = qScopeGuard([] { ::alarm(0); });
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString priv = Path("wichtig.qlmap");
    qlmtest::WriteBytes(priv, "drei private Adressen");
    qlmtest::SetMode(priv, 0600);
    Options().OptTwentyfourHourBackup = true;
    for (const QString &name : {CopyProtectionNoteFile(), BackupFolderListFile(), backupDir + QStringLiteral("/Autobackup.dat")})
        for (const TKind &kind : Kinds) {
            if (kind.plant == TPlant::ColleaguesFile)
                continue; // a file of the user's own folder is the user's
            SCOPED_TRACE(qPrintable(name + QStringLiteral(": ") + QString::fromUtf8(kind.what)));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(name).path()));
            QFile::remove(name);
            ASSERT_TRUE(qlmtest::PlantAsColleague(name, kind.plant, unsigned(::getegid()),
                                                  kind.linkToPrivate ? priv : Path("fehlt.qlmap")));
            responder->Clear();
            SweepCopyProtectionLeftovers();
            ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << qPrintable(AllMessages());
            // A new password is recorded in the note before the save.
            Session().FileInfo.PassWordUtf8 = QStringLiteral("Sesam");
            NoteFilePasswordChange(QString(), QStringLiteral("Sesam"));
            ChangeOneAddress();
            SaveCurrentFile();
            CloseAdrFileSilently();
            EXPECT_EQ(ReadBytes(priv), QByteArray("drei private Adressen"));
            EXPECT_EQ(ModeOf(priv), 0600u);
            EXPECT_FALSE(QFile::exists(Path("fehlt.qlmap")));
            EXPECT_FALSE(QFileInfo(name).isFile() && !QFileInfo(name).isSymLink()) << "replaced";
            QFile::remove(name);
            // The file back without its password for the next round.
            MakeFile(QStringLiteral("A.qlmap"), 3);
            storagePassword.clear();
        }
}
