// The restore of a copy in a backup folder that two users of one group share (2770, and 3770 with
// the sticky bit). The user lists the copies of the shared file with "Backup-Dateien suchen";
// before he presses "Datei Wiederherstellen", the colleague (a process of her own with her own
// rights, uid 1) renames the listed copy away and puts a link to his private file at its name.
// The restore reads only the file the list showed: it is refused with a sentence that says what
// stands there now, nothing is loaded or closed, and the private and the shared file are as they
// were. Where she may not touch the copy (his own, in the sticky folder), it is restored.
#include "test_filemenu_support.h"

#include "adr_load.h"
#include "autobackup.h"
#include "backup_restore.h"
#include "frm_restore.h"
#include "lockfile.h"
#include "tw_stringlist.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>

#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned TeamGroup = 4242;
const char *const Handed = "QLM_TEST_RESTORE_SWAP";

struct TCase {
    const char *what;
    unsigned Mode;
    bool Hers;       // the copy chosen is the colleague's own (listed "(gehört ...)"), taken after "Ja"
    bool SheCanSwap; // the folder lets her rename the copy
};
const TCase Cases[] = {
    {"his own copy in a group folder", 02770, false, true},
    {"her copy, chosen after the question whose it is, in a sticky group folder", 03770, true, true},
    {"his own copy in a sticky group folder, which she may not rename", 03770, false, false},
};

QString caseFolder(const QString &Root, int Case)
{
    return Root + QStringLiteral("/fall%1").arg(Case);
}

bool giveTo(const QString &Path, uid_t Uid, gid_t Gid, mode_t Mode)
{
    const QByteArray p = QFile::encodeName(Path);
    return ::chown(p.constData(), Uid, Gid) == 0 && ::chmod(p.constData(), Mode) == 0;
}

class RestoreSharedTest : public filemenutest::FileMenuTest {
protected:
    void TearDown() override
    {
        qunsetenv(Handed);
        colleague.reset();
        filemenutest::FileMenuTest::TearDown();
    }
    std::unique_ptr<QTemporaryDir> prepared;
    std::unique_ptr<qlmtest::TColleague> colleague;
};

} // namespace

TEST_F(RestoreSharedTest, ACopySwappedForALinkAfterTheListIsRefusedAndNothingIsLoaded)
{
    if (::geteuid() == 0) {
        prepared = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qlm-restore-XXXXXX"));
        ASSERT_TRUE(prepared->isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(prepared->path()).constData(), 0755), 0);
        const QString sample = MakeFile(QStringLiteral("Vorlage.qlmap"));
        for (int c = 0; c < int(std::size(Cases)); ++c) {
            const TCase &k = Cases[c];
            const QString folder = caseFolder(prepared->path(), c);
            ASSERT_TRUE(QDir().mkpath(folder));
            // His file in the team's folder, his private file beside it, and the backup folder of
            // the group (root's, so that in the sticky folder each keeps what is his).
            ASSERT_FALSE(qlmtest::MakeSharedTeamFolder(folder, QStringLiteral("team"), sample, TeamGroup, 02770, 65534).isEmpty());
            ASSERT_FALSE(qlmtest::MakeNobodysPrivateFile(folder, qlmtest::ReadBytes(sample)).isEmpty());
            const QString backup = folder + QStringLiteral("/sicherung");
            ASSERT_TRUE(QDir().mkpath(backup));
            ASSERT_TRUE(giveTo(backup, 0, TeamGroup, k.Mode));
            if (k.Hers) {
                // Her program was the first of the day: the weekday folder and the copy under the
                // file's name are hers.
                const QString day = backup + QLatin1Char('/') + GermanWeekdayName(QDate::currentDate());
                ASSERT_TRUE(QDir().mkpath(day));
                ASSERT_TRUE(giveTo(day, 1, TeamGroup, k.Mode));
                ASSERT_TRUE(QFile::copy(sample, day + QStringLiteral("/Team.qlmap")));
                ASSERT_TRUE(giveTo(day + QStringLiteral("/Team.qlmap"), 1, TeamGroup, 0660));
            }
        }
        colleague = std::make_unique<qlmtest::TColleague>(prepared->path() + QStringLiteral("/post"), TeamGroup);
        ASSERT_TRUE(colleague->Running());
        qputenv(Handed, QFile::encodeName(prepared->path()));
    }
    QLM_RUN_AS_UNPRIVILEGED_USER(QString::number(TeamGroup));
    const QString root = qEnvironmentVariable(Handed);
    ASSERT_FALSE(root.isEmpty()) << "only root can start the colleague: run as root";
    const QString post = root + QStringLiteral("/post");

    for (int c = 0; c < int(std::size(Cases)); ++c) {
        const TCase &k = Cases[c];
        SCOPED_TRACE(k.what);
        const QString folder = caseFolder(root, c);
        const QString file = folder + QStringLiteral("/team/Team.qlmap");
        const QString priv = folder + QStringLiteral("/privat/wichtig.qlmap");
        const QString backup = folder + QStringLiteral("/sicherung");
        const QString day = backup + QLatin1Char('/') + GermanWeekdayName(QDate::currentDate());
        // Only this case's backup folder is in use.
        QFile::remove(BackupFolderListFile());
        Options().OptAutoBackupPath = backup;
        Options().OptSevenDaysBackup = true;
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name)) << qPrintable(Messages().join(QLatin1Char('\n')));
        Session().CurrentFileName = file;
        ASSERT_FALSE(Session().FileReadOnly);
        const int count = Session().AdrList.Count();

        Tf_Restore dlg;
        ASSERT_TRUE(dlg.rbAktFile->isChecked());
        dlg.bnSearchBackFilesClick();
        int row = -1;
        for (int r = 0; r < dlg.sgFiles->rowCount(); ++r)
            if (dlg.CopyOfRow(r)->OfOtherUser == k.Hers)
                row = r;
        ASSERT_GE(row, 0);
        const QString copy = dlg.CopyOfRow(row)->Path();
        ASSERT_TRUE(copy.startsWith(day + QLatin1Char('/'))) << qPrintable(copy);
        if (k.Hers)
            EXPECT_TRUE(dlg.sgFiles->item(row, 2)->text().endsWith(QStringLiteral(" (gehört ") + LoginNameOf(1) + QLatin1Char(')')));
        const QByteArray fileBefore = qlmtest::ReadBytes(file), privBefore = qlmtest::ReadBytes(priv),
                         copyBefore = qlmtest::ReadBytes(copy);

        // Between the list and the restore she swaps the copy for a link to his private file.
        const int answer = qlmtest::AskColleague(
            post, QStringLiteral("mv %1 %1.weg && ln -s %2 %1").arg(qlmtest::ShellWord(copy), qlmtest::ShellWord(priv)));
        ASSERT_NE(answer, -1) << "she did not answer";
        EXPECT_EQ(answer == 0, k.SheCanSwap);

        dlg.sgFiles->selectRow(row);
        responder->Clear();
        responder->Queue(mrYes); // "Wollen Sie die Datei ... ersetzen?"
        dlg.bnRestoreClick();
        const QStringList said = Messages();
        ASSERT_FALSE(said.isEmpty());
        // The question for her copy names the folder it lies in: both files it names are "Team.qlmap".
        if (k.Hers)
            EXPECT_TRUE(said.first().contains(QStringLiteral("Achtung: Die Datei Team.qlmap im Ordner \"") + day +
                                              QStringLiteral("\" gehört dem Benutzer \"") + LoginNameOf(1) + QLatin1Char('"')))
                << qPrintable(said.first());
        EXPECT_EQ(Session().CurrentFileName, file);
        EXPECT_EQ(Session().AdrList.Count(), count);
        if (k.SheCanSwap) {
            // Refused, truly: what stands there now, and that the open file stays as it is.
            const QString told = said.last();
            EXPECT_TRUE(told.contains(QStringLiteral("wurde nicht wiederhergestellt."))) << qPrintable(told);
            EXPECT_TRUE(told.contains(QStringLiteral("An ihrer Stelle steht jetzt eine Verknüpfung (ein symbolischer Link)")))
                << qPrintable(told);
            EXPECT_TRUE(told.contains(QStringLiteral("Die geöffnete Datei \"Team.qlmap\" bleibt unverändert geöffnet."))) << qPrintable(told);
            EXPECT_FALSE(Session().AdrFileModified);
            EXPECT_EQ(qlmtest::ReadBytes(copy + QStringLiteral(".weg")), copyBefore);
            EXPECT_EQ(QFileInfo(copy).symLinkTarget(), priv);
        } else {
            // Where she could not touch it, the copy listed is the one restored.
            EXPECT_EQ(said.last(), QStringLiteral("Datei wurde wiederhergestellt")) << qPrintable(said.join(QLatin1Char('\n')));
            EXPECT_TRUE(Session().AdrFileModified);
            EXPECT_EQ(Session().LockFileName, InuseFileName(file));
            EXPECT_EQ(qlmtest::ReadBytes(copy), copyBefore);
        }
        // Nothing was written: not the private file, not the shared one.
        EXPECT_EQ(qlmtest::ReadBytes(priv), privBefore);
        EXPECT_EQ(qlmtest::ModeOf(priv), 0600u);
        EXPECT_EQ(qlmtest::ReadBytes(file), fileBefore);
        CloseAdrFileSilently();
    }
}
