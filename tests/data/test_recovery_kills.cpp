// A recovery copy is whole or recognisably not. A child opens a file, changes an address and
// writes the recovery copy as the end of the program does, under a library that ends it (SIGKILL)
// at one write, sync, close, rename or file creation in the copy's folder, for every one that the
// writing of the copy meets, counted as the library counts them. After each, a start opens the
// file as the user does: the copy is offered exactly when it holds the whole change, "Ja" brings
// the change into the list, a cut copy is said once by its name and no password is asked that the
// file does not need; after the close that follows, nothing the killed run left stays. In the
// backup folder (the settings folder), the data folder and beside the file, with and without a
// password.
#include "autobackup.h"
#include "live_sessions.h"
#include "recovery_copies.h"
#include "test_save_support.h"
#include "tw_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <dlfcn.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>
#include <utime.h>

using namespace sessiontest;

namespace {

// The child's orders.
const char *const ChildFile = "QLM_RECOVERY_KILL_FILE";
const char *const ChildHome = "QLM_RECOVERY_KILL_HOME";
const char *const ChildBackup = "QLM_RECOVERY_KILL_BACKUP";
const char *const ChildPassword = "QLM_RECOVERY_KILL_PASSWORD";
// Where the child notes how many calls of the counted kind its open made, how many it had made
// when the copy was written, and whether a copy was kept (1) or not (0).
const char *const ChildCounts = "QLM_RECOVERY_KILL_COUNTS";
// Set: a failing call may leave the child without any copy (every place refused it).
const char *const ChildMayLose = "QLM_RECOVERY_KILL_MAY_LOSE";

const QString Changed = QStringLiteral("Neu vor dem Ende");

struct TRow {
    const char *place; // "backup", "data", "beside"
    const char *password;
};

const TRow Rows[] = {{"backup", ""}, {"backup", "geheim"}, {"data", ""}, {"data", "geheim"}, {"beside", ""}, {"beside", "geheim"}};
const char *const Calls[] = {"open", "write", "fsync", "close", "rename"};

// What a child run came to: whether the library ended it, and where the calls of the copy's
// writing begin and end among those it counted.
struct TChildRun {
    bool injected = false;
    long before = -1;
    long after = -1;
    bool kept = false; // the child's end kept the changes in a copy
};

class RecoveryKillTest : public SessionTest, public ::testing::WithParamInterface<TRow> {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        root = dir.path() + QStringLiteral("/lauf");
        folder = root + QStringLiteral("/dateien");
        file = folder + QStringLiteral("/Adressen.qlmap");
        noFolder = root + QStringLiteral("/keinordner");
        report = root + QStringLiteral("/bericht");
    }
    void TearDown() override
    {
        QFile::remove(UserDataDir());
        SessionTest::TearDown();
    }

    // The folder the copy goes to in Row, where the faults count.
    QString copyFolder(const TRow &Row) const
    {
        const QString place = QString::fromLatin1(Row.place);
        if (place == QLatin1String("backup"))
            return QDir::cleanPath(SettingsDir);
        if (place == QLatin1String("data"))
            return UserDataDir();
        return folder;
    }

    // The backup folder of Row: empty (the settings folder), or a file where no folder can be.
    QString backupOption(const TRow &Row) const
    {
        return QString::fromLatin1(Row.place) == QLatin1String("backup") ? QString() : noFolder;
    }

    // Every folder and file as a run begins: the file as the fixture made it (saved a while ago),
    // no copy, record, lock, index or session anywhere; the data folder a file where the copy is to
    // go beside the file.
    void Prepare(const TRow &Row, const QByteArray &Fixture)
    {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteBytes(file, Fixture);
        const time_t past = time(nullptr) - 120;
        const utimbuf times{past, past};
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0);
        const QDir settings(SettingsDir);
        for (const QString &e : settings.entryList(QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(settings.filePath(e));
        for (const QString &e : settings.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(settings.filePath(e)).removeRecursively();
        QFile::remove(UserDataDir());
        QDir(UserDataDir()).removeRecursively();
        if (QString::fromLatin1(Row.place) == QLatin1String("beside")) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(UserDataDir()).path()));
            WriteBytes(UserDataDir(), "kein Ordner");
        }
        WriteBytes(noFolder, "kein Ordner");
    }

    // Runs the child for Row; with Call, the library counts that kind of call in the copy's folder,
    // and ends the child at the N-th of them (N > 0), or, with Error, makes that call fail so.
    TChildRun RunWriter(const TRow &Row, const char *Call = nullptr, long N = 0, int Error = 0)
    {
        const QString counts = root + QStringLiteral("/zaehlung");
        QStringList env{QString::fromLatin1(ChildFile) + QLatin1Char('=') + file,
                        QString::fromLatin1(ChildHome) + QLatin1Char('=') + QDir::homePath(),
                        QString::fromLatin1(ChildBackup) + QLatin1Char('=') + backupOption(Row),
                        QString::fromLatin1(ChildPassword) + QLatin1Char('=') + QString::fromLatin1(Row.password),
                        QString::fromLatin1(ChildCounts) + QLatin1Char('=') + counts};
        QFile::remove(report);
        QFile::remove(counts);
        if (Call) {
            env << QStringLiteral("LD_PRELOAD=") + qlmtest::PreloadBehindSanitizer(qlmtest::Reachable(QStringLiteral(QLM_FAULTSHIM)))
                << QStringLiteral("QLM_FAULT_DIR=") + copyFolder(Row) << QStringLiteral("QLM_FAULT_CALL=") + QString::fromLatin1(Call)
                << QStringLiteral("QLM_FAULT_N=") + QString::number(N) << QStringLiteral("QLM_FAULT_REPORT=") + report;
            if (Error != 0)
                env << QStringLiteral("QLM_FAULT_ERRNO=") + QString::number(Error) << QString::fromLatin1(ChildMayLose) + QStringLiteral("=1");
            else if (N > 0)
                env << QStringLiteral("QLM_FAULT_KILL=1");
        }
        auto child = RunChild(QStringLiteral("RecoveryKillChild.WritesTheCopy"), env);
        TChildRun run;
        run.injected = ReadBytes(report).contains("injected");
        if (!run.injected || Error != 0) {
            EXPECT_TRUE(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0) << "exit " << child->exitCode();
        }
        const QList<QByteArray> numbers = ReadBytes(counts).trimmed().split(' ');
        if (numbers.size() == 3) {
            run.before = numbers[0].toLong();
            run.after = numbers[1].toLong();
            run.kept = numbers[2] == "1";
        }
        return run;
    }

    // The recovery copies of the file in Folder.
    static QStringList copiesIn(const QString &Folder)
    {
        QStringList found;
        const QDir d(Folder);
        for (const QString &n : d.entryList({QStringLiteral("Adressen-Wiederherstellung-*.qlmap")}, QDir::Files | QDir::System))
            found << d.filePath(n);
        return found;
    }

    // Whether Copy holds the whole change, read with Password as any reader reads a container.
    static bool holdsTheChange(const QString &Copy, const QString &Password)
    {
        QByteArray stream;
        return ReadAdrCopyBytes(Copy, Password, stream) == TContainerRead::Ok && stream.contains(Changed.toUtf8());
    }

    // Every place a copy may go to.
    QStringList places() const
    {
        QStringList all{QDir::cleanPath(SettingsDir), UserDataDir(), folder};
        all.removeDuplicates();
        return all;
    }

    // Nothing names a recovery copy that is not there: neither the user's record nor the index of
    // a place.
    void ExpectNoWordOfACopyThatIsNotThere() const
    {
        for (const TRecordedRecoveryCopy &e : RecordedRecoveryCopies())
            EXPECT_TRUE(QFileInfo::exists(e.Copy)) << qPrintable(e.Copy);
        for (const QString &p : places()) {
            TBackupIndex index;
            if (index.Read(p) != 0)
                continue;
            for (const TBackupIndexLine &l : index.Lines()) {
                EXPECT_TRUE(!l.Copy.contains(RecoveryCopyMark) || QFileInfo::exists(l.Copy)) << qPrintable(l.Copy);
            }
        }
    }

    // The start of the program as the user makes it after the child's end, every question answered
    // "Ja": the file opened (True), and how often a recovery copy was offered.
    bool OpenAsAStart(const TRow &Row, int &Offered)
    {
        ResetSession(backupOption(Row));
        Options().OptSevenDaysBackup = false;
        responder->Clear();
        Offered = 0;
        responder->OnAsk([&](const TMsgDlgRequest &Request) {
            if (Request.Msg.contains(QStringLiteral("Soll die Wiederherstellungskopie jetzt geöffnet werden?")))
                ++Offered;
            return int(mrYes);
        });
        storagePassword = QString::fromLatin1(Row.password);
        passwordQuestions = 0;
        SweepLiveSessionLeftovers(); // as every start does
        QString name = file;
        const bool opened = LoadAdrFile(name);
        Session().CurrentFileName = file;
        responder->OnAsk({});
        return opened;
    }

    // After a kill at Where: the start, as the user makes it, and the close after it.
    void StartAfterTheKill(const TRow &Row, const QString &Where)
    {
        SCOPED_TRACE(Where.toStdString());
        const QString password = QString::fromLatin1(Row.password);
        // What the kill left, read before the start.
        QStringList whole, cut;
        for (const QString &c : copiesIn(copyFolder(Row)))
            (holdsTheChange(c, password) ? whole : cut) << c;
        ASSERT_LE(whole.size(), 1);
        QStringList recorded;
        for (const TRecordedRecoveryCopy &e : RecordedRecoveryCopies())
            recorded << e.Copy;

        int offered = 0;
        ASSERT_TRUE(OpenAsAStart(Row, offered)) << qPrintable(AllMessages());

        // Offered exactly when a copy holds the whole change, and "Ja" brings it.
        EXPECT_EQ(offered, whole.isEmpty() ? 0 : 1) << qPrintable(AllMessages());
        bool arrived = false;
        for (const TAdresse *a : Session().AdrList)
            arrived = arrived || a->Name == Changed;
        EXPECT_EQ(arrived, !whole.isEmpty());
        EXPECT_EQ(Session().AdrFileModified, !whole.isEmpty());
        // Only the file's own password is asked for, once, and only when it has one.
        EXPECT_EQ(passwordQuestions, password.isEmpty() ? 0 : 1);
        // A cut copy the record names is said once, by its name; one it does not name is not.
        const QStringList said = responder->Messages().filter(QStringLiteral("Wiederherstellungskopie"));
        QStringList cutRecorded;
        for (const QString &c : cut)
            if (recorded.contains(c))
                cutRecorded << c;
        const QStringList cutSaid = said.filter(QStringLiteral("unvollständig"));
        EXPECT_EQ(cutSaid.size(), cutRecorded.isEmpty() ? 0 : 1) << qPrintable(AllMessages());
        for (const QString &c : cutRecorded)
            EXPECT_TRUE(!cutSaid.isEmpty() && cutSaid.first().contains(c)) << qPrintable(c);
        for (const QString &m : said) {
            EXPECT_FALSE(m.contains(QStringLiteral("Passwort wurde nicht oder falsch"))) << qPrintable(m);
            EXPECT_FALSE(m.contains(QStringLiteral("beschädigt"))) << qPrintable(m);
            EXPECT_FALSE(m.contains(QStringLiteral("nicht mehr vorhanden"))) << qPrintable(m);
        }
        EXPECT_EQ(said.size(), cutSaid.size() + offered) << qPrintable(AllMessages());

        // The close the user makes ("Verwerfen"): nothing of the killed run stays.
        Session().AdrFileModified = false;
        CloseAdrFileSilently();
        for (const QString &f : {copyFolder(Row), folder}) {
            for (const QString &n : QDir(f).entryList(QDir::Files | QDir::System | QDir::Hidden)) {
                EXPECT_FALSE(n.endsWith(QStringLiteral(".inuse")) || n.contains(QStringLiteral("_TMP")) ||
                             n.contains(QStringLiteral(".work")))
                    << qPrintable(f + QLatin1Char('/') + n);
            }
        }
        EXPECT_EQ(copiesIn(copyFolder(Row)), whole);
        // A cut copy that was swept took its record line and its index line along.
        ExpectNoWordOfACopyThatIsNotThere();
        if (copyFolder(Row) != folder) {
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{QStringLiteral("Adressen.qlmap")});
        }
        EXPECT_TRUE(QDir(LiveSessionFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty())
            << qPrintable(QDir(LiveSessionFolder()).entryList(QDir::Files).join(QLatin1Char(' ')));
        for (const TRecordedRecoveryCopy &e : RecordedRecoveryCopies())
            EXPECT_TRUE(whole.contains(e.Copy)) << qPrintable(e.Copy);
    }

    // After a write of the copy that failed at Where (the child's end kept the changes in a copy
    // of another place, or in none: Kept): the start, as the user makes it, and the close after
    // it. Every sentence is true: no copy that was never written is said to be renamed, moved or
    // deleted; the changes are offered when a place kept them, and said to be lost when none did.
    void StartAfterAFailure(const TRow &Row, bool Kept, const QString &Where)
    {
        SCOPED_TRACE(Where.toStdString());
        const QString password = QString::fromLatin1(Row.password);
        QStringList whole;
        for (const QString &p : places())
            for (const QString &c : copiesIn(p))
                if (holdsTheChange(c, password))
                    whole << c;
        EXPECT_EQ(whole.size(), Kept ? 1 : 0) << qPrintable(whole.join(QLatin1Char(' ')));
        ExpectNoWordOfACopyThatIsNotThere();

        int offered = 0;
        ASSERT_TRUE(OpenAsAStart(Row, offered)) << qPrintable(AllMessages());
        EXPECT_EQ(offered, Kept ? 1 : 0) << qPrintable(AllMessages());
        bool arrived = false;
        for (const TAdresse *a : Session().AdrList)
            arrived = arrived || a->Name == Changed;
        EXPECT_EQ(arrived, Kept);
        const QStringList messages = responder->Messages();
        EXPECT_TRUE(messages.filter(QStringLiteral("umbenannt, verschoben oder gelöscht")).isEmpty()) << qPrintable(AllMessages());
        EXPECT_TRUE(messages.filter(QStringLiteral("unvollständig")).isEmpty()) << qPrintable(AllMessages());
        const QStringList lost = messages.filter(QStringLiteral("Sie konnten nicht aufbewahrt werden"));
        EXPECT_EQ(lost.size(), Kept ? 0 : 1) << qPrintable(AllMessages());
        for (const QString &m : lost)
            EXPECT_TRUE(m.contains(file)) << qPrintable(m);
        // Said once.
        EXPECT_TRUE(UnkeptRecoveryChanges().isEmpty());
        Session().AdrFileModified = false;
        CloseAdrFileSilently();
        EXPECT_TRUE(QDir(LiveSessionFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty())
            << qPrintable(QDir(LiveSessionFolder()).entryList(QDir::Files).join(QLatin1Char(' ')));
    }

    QString root, folder, file, noFolder, report;
};

} // namespace

// Run by RecoveryKillTest as a process of its own, in the parent's home: opens the file, changes
// an address and writes the recovery copy as the end of the program does.
TEST(RecoveryKillChild, WritesTheCopy)
{
    const QString file = qEnvironmentVariable(ChildFile);
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as a child of the recovery kill test";
    SetHomeDirOverride(qEnvironmentVariable(ChildHome));
    InitSettingsUnit();
    ResetSession(qEnvironmentVariable(ChildBackup));
    Options().OptSevenDaysBackup = false;
    const QString password = qEnvironmentVariable(ChildPassword);
    const TScopedStorageHooks storage(ChildStorageHooks(password));
    ScopedMsgResponder r;
    r.SetFallback(mrYes);
    // The fault library's count of calls, when it is there.
    const auto calls = reinterpret_cast<long (*)()>(::dlsym(RTLD_DEFAULT, "qlm_fault_calls"));
    QString name = file;
    ASSERT_TRUE(LoadAdrFile(name));
    Session().CurrentFileName = name;
    Session().AdrList[0]->Name = Changed;
    Session().AdrFileModified = true;
    const long before = calls ? calls() : 0;
    const bool kept = !WriteRecoveryCopy().isEmpty();
    if (!qEnvironmentVariableIsSet(ChildMayLose)) {
        ASSERT_TRUE(kept);
    }
    const long after = calls ? calls() : 0;
    WriteBytes(qEnvironmentVariable(ChildCounts),
               QByteArray::number(before) + ' ' + QByteArray::number(after) + ' ' + (kept ? "1" : "0"));
    // Ended as an end by a signal ends it: the lock of the file is left to the next start.
    ::_exit(0);
}

// One place and password a test, each run as "nobody" in a child of its own: the work of a child
// is one row's kills, whatever the speed of the machine.
TEST_P(RecoveryKillTest, EveryKillWhileTheCopyIsWrittenLeavesItWholeOrSaidAndSwept)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    const TRow &row = GetParam();
    // The file, made once.
    MakeFile(QStringLiteral("Vorlage.qlmap"), 12, QString::fromLatin1(row.password));
    const QByteArray fixture = ReadBytes(Path("Vorlage.qlmap"));
    int kills = 0;
    for (const char *call : Calls) {
        Prepare(row, fixture);
        const TChildRun counted = RunWriter(row, call);
        const long before = counted.before, all = counted.after;
        ASSERT_GE(before, 0) << call;
        ASSERT_GE(all, before) << call;
        for (long n = before + 1; n <= all; ++n) {
            Prepare(row, fixture);
            const TChildRun run = RunWriter(row, call, n);
            ASSERT_TRUE(run.injected) << call << " " << n;
            ++kills;
            StartAfterTheKill(row, QStringLiteral("%1 %2 von %3").arg(QString::fromLatin1(call)).arg(n - before).arg(all - before));
            if (HasFatalFailure())
                return;
        }
    }
    // The writing of a copy meets each kind of call.
    EXPECT_GE(kills, 10);
    // Unharmed, the copy is whole and offered.
    Prepare(row, fixture);
    RunWriter(row);
    StartAfterTheKill(row, QStringLiteral("ohne Abbruch"));
}

// A full disk or a disk error at any write or sync of the place where the copy goes: the changes
// go to the next place (the data folder, beside the file), and where no place is left they are
// said to be lost at the next start. No place that failed leaves a copy, a record or an index
// line behind, so nothing sends the user looking for a copy that was never written.
TEST_P(RecoveryKillTest, AWriteOfTheCopyThatFailsLeavesNoWordOfACopyThatIsNotThere)
{
    const TRow &row = GetParam();
    MakeFile(QStringLiteral("Vorlage.qlmap"), 12, QString::fromLatin1(row.password));
    const QByteArray fixture = ReadBytes(Path("Vorlage.qlmap"));
    const std::pair<const char *, int> faults[] = {{"write", ENOSPC}, {"write", EIO}, {"fsync", EIO}};
    int failures = 0;
    for (const auto &[call, error] : faults) {
        Prepare(row, fixture);
        const TChildRun counted = RunWriter(row, call);
        ASSERT_GE(counted.before, 0) << call;
        ASSERT_GE(counted.after, counted.before) << call;
        for (long n = counted.before + 1; n <= counted.after; ++n) {
            Prepare(row, fixture);
            const TChildRun run = RunWriter(row, call, n, error);
            ASSERT_TRUE(run.injected) << call << " " << n;
            ++failures;
            StartAfterAFailure(row, run.kept,
                               QStringLiteral("%1 %2 von %3, Fehler %4")
                                   .arg(QString::fromLatin1(call))
                                   .arg(n - counted.before)
                                   .arg(counted.after - counted.before)
                                   .arg(error));
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GE(failures, 3);
}

// The names are those of the ctest entries (tests/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(Orte, RecoveryKillTest, ::testing::ValuesIn(Rows), [](const ::testing::TestParamInfo<TRow> &Info) {
    return std::string(Info.param.place) + (*Info.param.password ? "MitPasswort" : "OhnePasswort");
});
