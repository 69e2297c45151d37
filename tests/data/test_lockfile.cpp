// The lock file and the edit session: who may save, read-only mode, lost sessions, the re-check
// and the logged take-over.
#include "test_save_support.h"

#include "adr_session.h"
#include "live_sessions.h"
#include "tw_msgdlg.h"
#include "tw_guid.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <barrier>
#include <functional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

class LockTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The take-over log lies in the settings folder of the whole run: a take-over of a test
        // before this one may have written it.
        QFile::remove(TakeOverLogFileName());
        TSessionHooks h = SessionHooks();
        h.Now = [] { return QDateTime(QDate(2026, 3, 9), QTime(14, 20, 5)); };
        h.ComputerName = [] { return QStringLiteral("PC-Büro"); };
        h.UserName = [] { return QStringLiteral("anna"); };
        SessionHooks() = h;
    }
    // A lock file as another program writes it.
    QString ForeignLock(const QString &AdrName)
    {
        QString id;
        EXPECT_TRUE(CreateInuseFile(InuseFileName(Path(AdrName)), id));
        return id;
    }
};

TEST_F(LockTest, LockFileNameAndContent)
{
    EXPECT_EQ(InuseFileName(Path("Adressen.qlmap")), Path("Adressen.inuse"));
    EXPECT_EQ(InuseFileName(Path("Adressen.qvb")), Path("Adressen.inuse"));
    EXPECT_EQ(InuseFileName(Path("ohne")), Path("ohne.inuse"));
    EXPECT_EQ(InuseFileName(Path("a.b/ohne")), Path("a.b/ohne.inuse"));

    QString id;
    ASSERT_TRUE(CreateInuseFile(Path("X.inuse"), id));
    EXPECT_TRUE(IsGUIDStr(id));
    EXPECT_EQ(QString::fromUtf8(ReadBytes(Path("X.inuse"))),
              QStringLiteral("[Usage]\nUsedOnPC=PC-Büro\nUsedByUser=anna\nSessionID=") + id +
                  QStringLiteral("\nUsedSince=2026-03-09 14:20:05\n\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("X.inuse")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Exclusive: a second creation fails and leaves the first lock.
    QString id2 = QStringLiteral("x");
    EXPECT_FALSE(CreateInuseFile(Path("X.inuse"), id2));
    EXPECT_TRUE(id2.isEmpty());
    // Release deletes only with the right session; both texts are emptied in any case.
    QString file = Path("X.inuse"), other = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    ReleaseInuseFile(file, other);
    EXPECT_TRUE(file.isEmpty() && other.isEmpty());
    EXPECT_TRUE(QFile::exists(Path("X.inuse")));
    file = Path("X.inuse");
    ReleaseInuseFile(file, id);
    EXPECT_FALSE(QFile::exists(Path("X.inuse")));

    // The lock holds no secret: the group that may write the address file may write its lock, so
    // that any member can take it over in place.
    for (const auto &[fileMode, lockMode] : {std::pair{0660u, 0664u}, std::pair{0600u, 0644u}, std::pair{0640u, 0644u}}) {
        SCOPED_TRACE(fileMode);
        WriteBytes(Path("G.qlmap"), "x");
        qlmtest::SetMode(Path("G.qlmap"), fileMode);
        ASSERT_TRUE(CreateInuseFile(Path("G.inuse"), id));
        EXPECT_EQ(qlmtest::ModeOf(Path("G.inuse")), lockMode);
        QString g = Path("G.inuse");
        ReleaseInuseFile(g, id);
    }
}

TEST_F(LockTest, OpeningTakesTheLockAndClosingReleasesIt)
{
    MakeFile(QStringLiteral("Adressen.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("Adressen.qlmap")));
    EXPECT_FALSE(Session().FileReadOnly);
    EXPECT_EQ(Session().LockFileName, Path("Adressen.inuse"));
    EXPECT_TRUE(IsOwnSession(Path("Adressen.qlmap")));
    EXPECT_FALSE(window.banner);
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_FALSE(QFile::exists(Path("Adressen.inuse")));
    EXPECT_TRUE(Session().LockFileName.isEmpty());
}

TEST_F(LockTest, AForeignLockGivesReadOnlyModeAndItsClosingLeavesTheLock)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString other = ForeignLock(QStringLiteral("A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_TRUE(window.banner);
    ASSERT_NE(Session().UsageTimer, nullptr);
    EXPECT_TRUE(Session().UsageTimer->isActive());
    EXPECT_TRUE(MessagesContain(QStringLiteral("PC: PC-Büro\nBenutzer: anna")));
    EXPECT_FALSE(IsOwnSession(Path("A.qlmap")));
    responder->Clear();
    const QByteArray before = ReadBytes(Path("A.qlmap"));
    Session().AdrFileModified = true;
    EXPECT_FALSE(SaveAdrFile(QStringLiteral("all"), Path("A.qlmap"), true, QStringLiteral("100")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("ist bereits in Benutzung")));
    EXPECT_EQ(ReadBytes(Path("A.qlmap")), before);
    CloseAdrFileSilently();
    QHash<QString, QString> v;
    ASSERT_TRUE(ReadInuseValues(Path("A.inuse"), v));
    EXPECT_EQ(v.value(QStringLiteral("sessionid")), other);
}

TEST_F(LockTest, ALockTakenOverByAnotherProgramMakesTheNextSaveReadOnly)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    QString theirs;
    ASSERT_TRUE(TakeOverInuseFile(Path("A.inuse"), Path("log.dat"), theirs));
    responder->Clear();
    Session().AdrFileModified = true;
    EXPECT_FALSE(SaveCurrentFile());
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_TRUE(Session().SessionLost);
    EXPECT_TRUE(window.banner);
    EXPECT_TRUE(MessagesContain(QStringLiteral("ursprüngliche Bearbeitungssitzung nicht mehr gültig")));
    ReleaseFileLock();
    QHash<QString, QString> v;
    ASSERT_TRUE(ReadInuseValues(Path("A.inuse"), v));
    EXPECT_EQ(v.value(QStringLiteral("sessionid")), theirs);
}

TEST_F(LockTest, TakeOverRewritesFourValuesAndAppendsOneLogBlock)
{
    WriteBytes(Path("L.inuse"), "[Andere]\nX=1\n[Usage]\nUsedOnPC=alt-pc\nSessionID={1}\nExtra=bleibt\n"
                                "UsedByUser=bert\nUsedSince=2026-03-01 08:05:00\n\n");
    WriteBytes(Path("Logfile.dat"), "frueher"); // no final line feed
    QString id;
    ASSERT_TRUE(TakeOverInuseFile(Path("L.inuse"), Path("Logfile.dat"), id));
    EXPECT_TRUE(IsGUIDStr(id));
    EXPECT_EQ(QString::fromUtf8(ReadBytes(Path("L.inuse"))),
              QStringLiteral("[Andere]\nX=1\n[Usage]\nUsedOnPC=PC-Büro\nSessionID=") + id +
                  QStringLiteral("\nExtra=bleibt\nUsedByUser=anna\nUsedSince=2026-03-09 14:20:05\n\n"));
    EXPECT_EQ(QString::fromUtf8(ReadBytes(Path("Logfile.dat"))),
              QStringLiteral("frueher\nSession vor Übernahme:\nSession-Datei: ") + Path("L.qlmap") +
                  QStringLiteral("\nSession-Start: 01.03.2026 08:05\nSession-PC: alt-pc\nSession-User: bert\n\n"
                                 "Session nach Übernahme:\nSession-PC: PC-Büro\nSession-User: anna\n\n"
                                 "Datum und Zeit der Übernahme: 09.03.2026 14:20\n") +
                  QString(39, QLatin1Char('-')) + QLatin1Char('\n'));
}

TEST_F(LockTest, AFailedLogLeavesTheLockAsItWas)
{
    const QByteArray lock = "[Usage]\nSessionID={1}\n";
    WriteBytes(Path("L.inuse"), lock);
    QDir().mkpath(Path("log-ist-ordner"));
    QString id = QStringLiteral("x");
    EXPECT_THROW(TakeOverInuseFile(Path("L.inuse"), Path("log-ist-ordner"), id), Exception);
    EXPECT_TRUE(id.isEmpty());
    EXPECT_EQ(ReadBytes(Path("L.inuse")), lock);
    EXPECT_THROW(TakeOverInuseFile(Path("fehlt.inuse"), Path("Logfile.dat"), id), Exception);
    EXPECT_FALSE(QFile::exists(Path("Logfile.dat")));
}

// A program that holds a session keeps a kernel lock on its record; another program (a child
// process here, standing for one in another container or on another computer sharing the folder)
// holds it while it runs and loses it however it ends.
class RecordHolder {
public:
    // Starts a process that takes the record's lock and keeps it until Stop.
    explicit RecordHolder(const QString &Record)
    {
        int ready[2], stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0)
            return;
        const QByteArray path = QFile::encodeName(Record);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(stop[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        char ok = '0';
        m_locked = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~RecordHolder() { Stop(); }
    bool Locked() const { return m_locked; }
    void Stop()
    {
        if (m_stop >= 0)
            ::close(m_stop);
        m_stop = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    bool m_locked = false;
};

QString RecordOf(const QString &SessionID)
{
    return LiveSessionFolder() + QLatin1Char('/') + QString(SessionID).remove(QRegularExpression("[{}]")) + QStringLiteral(".sitzung");
}

// The record of a session whose program is gone: what is left on disk, with no one holding it.
QString LeaveRecordBehind(const QString &SessionID)
{
    const QString record = RecordOf(SessionID);
    const QByteArray text = ReadBytes(record);
    ForgetLiveSession(SessionID);
    WriteBytes(record, text);
    return record;
}

// A lock counts as left behind only when its record is there and no program holds the record's
// kernel lock; a lock without a record, one of another user, or one whose program runs (this one,
// or another process) is never taken.
TEST_F(LockTest, OnlyALockWhoseRecordNobodyHoldsCountsAsLeftBehind)
{
    const QString lock = InuseFileName(Path("Adressen.qlmap"));
    const auto fresh = [&](QString &Id) {
        QFile::remove(lock);
        ASSERT_TRUE(CreateInuseFile(lock, Id));
    };
    QHash<QString, QString> values;
    QString id;

    // Written durably, complete and private, with nothing half-written beside it.
    fresh(id);
    const QString record = RecordOf(id);
    const QString text = QString::fromUtf8(ReadBytes(record));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Session=") + id + QLatin1Char('\n'))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("Lock=") + lock + QLatin1Char('\n'))) << qPrintable(text);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(record).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(LiveSessionFolder()).entryList({QStringLiteral("*.neu")}, QDir::Files | QDir::Hidden), QStringList());

    SCOPED_TRACE("this program runs");
    ASSERT_TRUE(ReadInuseValues(lock, values));
    EXPECT_FALSE(IsLeftBehindLock(values));

    SCOPED_TRACE("its program is gone");
    LeaveRecordBehind(id);
    EXPECT_TRUE(IsLeftBehindLock(values));

    SCOPED_TRACE("another user's lock");
    QHash<QString, QString> other = values;
    other.insert(QStringLiteral("usedbyuser"), QStringLiteral("bert"));
    EXPECT_FALSE(IsLeftBehindLock(other));

    SCOPED_TRACE("another process holds it (another container, another computer of the same name)");
    {
        RecordHolder holder(record);
        ASSERT_TRUE(holder.Locked());
        EXPECT_FALSE(IsLeftBehindLock(values));
        holder.Stop();
        EXPECT_TRUE(IsLeftBehindLock(values));
    }

    SCOPED_TRACE("no record: left behind on this computer (no program of the user's wrote it), maybe alive on another");
    QFile::remove(record);
    EXPECT_TRUE(IsLeftBehindLock(values));
    QHash<QString, QString> elsewhere = values;
    elsewhere.insert(QStringLiteral("usedonpc"), QStringLiteral("anderer-pc"));
    EXPECT_FALSE(IsLeftBehindLock(elsewhere));
    SCOPED_TRACE("a record that is no regular file");
    ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
    EXPECT_FALSE(IsLeftBehindLock(values));
    QFile::remove(record);
    QFile::remove(lock);

    // Releasing a lock removes its record.
    fresh(id);
    ASSERT_TRUE(QFile::exists(RecordOf(id)));
    QString file = lock;
    const QString released = id;
    ReleaseInuseFile(file, id);
    EXPECT_FALSE(QFile::exists(RecordOf(released)));
}

// A run ended while it wrote the record of a session leaves "<session>.sitzung.neu" behind. The
// start's sweep removes such a file that nobody holds; one a running program is writing (another
// process holds its kernel lock), a link in its place and anything that is no regular file stay,
// and so does every record of a live session. Once its writer is gone, the next sweep takes it.
TEST_F(LockTest, TheStartRemovesHalfWrittenRecordsThatNobodyWrites)
{
    const QString folder = LiveSessionFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto named = [&](int N) {
        return folder + QStringLiteral("/0A1B2C3D-0000-4000-8000-%1.sitzung.neu").arg(N, 12, 10, QLatin1Char('0'));
    };
    const QString stale = named(1), writing = named(2), link = named(3), fifo = named(4);
    WriteBytes(stale, "Session={0A1B2C3D-0000-4000-8000-000000000001}\nPid=1\n");
    WriteBytes(writing, "Session={0A1B");
    WriteBytes(Path("fremd.txt"), "fremd");
    ASSERT_TRUE(QFile::link(Path("fremd.txt"), link));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString lock = InuseFileName(Path("Adressen.qlmap")), id;
    ASSERT_TRUE(CreateInuseFile(lock, id));
    RecordHolder holder(writing);
    ASSERT_TRUE(holder.Locked());

    EXPECT_EQ(SweepLiveSessionLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(writing));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(Path("fremd.txt")), QByteArray("fremd"));
    EXPECT_TRUE(QFileInfo::exists(fifo));
    EXPECT_TRUE(QFileInfo::exists(RecordOf(id)));
    holder.Stop();
    EXPECT_EQ(SweepLiveSessionLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(writing));

    ReleaseInuseFile(lock, id);
    QFile::remove(link);
    QFile::remove(fifo);
}

// Opening a file whose lock was left behind tells the user and takes the lock over with its log
// entry; a take-over aimed at that session leaves a lock alone that is no longer it.
TEST_F(LockTest, OpeningTakesOverALeftBehindLockAndLogsIt)
{
    MakeFile(QStringLiteral("Adressen.qlmap"), 3);
    const QString lock = Path("Adressen.inuse");
    QString old;
    ASSERT_TRUE(CreateInuseFile(lock, old));
    const QString record = LeaveRecordBehind(old);

    QString other;
    EXPECT_FALSE(TakeOverInuseFile(lock, TakeOverLogFileName(), other, QStringLiteral("{nicht-diese}")));
    EXPECT_FALSE(QFile::exists(TakeOverLogFileName()));

    ScopedMsgResponder r;
    ASSERT_TRUE(Open(QStringLiteral("Adressen.qlmap")));
    EXPECT_FALSE(Session().FileReadOnly);
    EXPECT_TRUE(IsOwnSession(Path("Adressen.qlmap")));
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("nicht mehr läuft")));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(TakeOverLogFileName())).contains(QStringLiteral("Session vor Übernahme:")));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_FALSE(QFile::exists(lock));
    QFile::remove(TakeOverLogFileName());
}

// A member of the group rewrites the user's lock to name the user on this computer with a session
// of her making. No program of the user's holds that session (none has a record of it): the next
// open takes the lock over as one left behind, says so, and logs what it held. The same forged
// lock naming another computer may be a live session there: the file opens read-only.
TEST_F(LockTest, AForgedLockNamingTheUserOnThisComputerIsTakenOverWithItsLogEntry)
{
    const auto noLog = qScopeGuard([] { QFile::remove(TakeOverLogFileName()); });
    MakeFile(QStringLiteral("Adressen.qlmap"), 3);
    const QString lock = Path("Adressen.inuse");
    QString id;
    ASSERT_TRUE(CreateInuseFile(lock, id));
    QHash<QString, QString> mine;
    ASSERT_TRUE(ReadInuseValues(lock, mine));
    QString held = lock;
    ReleaseInuseFile(held, id);
    const QString pc = mine.value(QStringLiteral("usedonpc")), user = mine.value(QStringLiteral("usedbyuser"));
    const auto forged = [&](const QString &Pc) {
        return ("[Usage]\nUsedOnPC=" + Pc + "\nUsedByUser=" + user +
                "\nSessionID={0C0FFEE0-0000-4000-8000-00000000F0F0}\nUsedSince=2026-03-02 08:15:00\n\n")
            .toUtf8();
    };

    WriteBytes(lock, forged(QStringLiteral("anderer-pc")));
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("Adressen.qlmap")));
    EXPECT_TRUE(Session().FileReadOnly);
    CloseAdrFileSilently();
    EXPECT_EQ(ReadBytes(lock), forged(QStringLiteral("anderer-pc")));
    EXPECT_FALSE(QFile::exists(TakeOverLogFileName()));

    WriteBytes(lock, forged(pc));
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("Adressen.qlmap")));
    EXPECT_FALSE(Session().FileReadOnly) << qPrintable(responder->Messages().join('|'));
    EXPECT_TRUE(IsOwnSession(Path("Adressen.qlmap")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("nicht mehr läuft"))) << qPrintable(responder->Messages().join('|'));
    const QString log = QString::fromUtf8(ReadBytes(TakeOverLogFileName()));
    EXPECT_TRUE(log.contains(QStringLiteral("Session vor Übernahme:\nSession-Datei: ") + Path("Adressen.qlmap") +
                             QStringLiteral("\nSession-Start: 02.03.2026 08:15\nSession-PC: ") + pc +
                             QStringLiteral("\nSession-User: ") + user + QLatin1Char('\n')))
        << qPrintable(log);
    EXPECT_FALSE(ReadBytes(lock).contains("0C0FFEE0"));
    EXPECT_TRUE(CloseAdrFile());
    EXPECT_FALSE(QFile::exists(lock));
}

// Whatever lies where the lock file belongs (a FIFO, a link to a device, a huge sparse file, a
// lock file someone keeps under flock), opening the address file neither hangs nor reads it
// whole: the file opens read-only and the message says what is wrong with the lock file.
TEST_F(LockTest, AHostileLockFileNeitherHangsNorExhaustsTheOpen)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString lock = Path("A.inuse");
    int held = -1;
    struct Case {
        const char *name;
        std::function<void()> make;
        TInuseRead read;
        const char *says;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0666), 0); }, TInuseRead::NotAFile,
         "keine gewöhnliche Datei"},
        {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), lock)); }, TInuseRead::NotAFile,
         "keine gewöhnliche Datei"},
        {"a sparse file of 3 GB",
         [&] {
             QFile f(lock);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(qint64(3) << 30));
         },
         TInuseRead::TooLarge, "zu groß für eine Sperrdatei"},
        {"a lock file held under flock -x",
         [&] {
             QString id;
             ASSERT_TRUE(CreateInuseFile(lock, id));
             ForgetLiveSession(id);
             held = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
             ASSERT_EQ(::flock(held, LOCK_EX), 0);
         },
         TInuseRead::Blocked, "gesperrt gehalten"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lock);
        c.make();
        QHash<QString, QString> values;
        EXPECT_EQ(ReadInuseFile(lock, values), c.read);
        // A hang ends the test program (the alarm's default action) instead of stopping the run.
        responder->Clear();
        ::alarm(120);
        const bool opened = Open(QStringLiteral("A.qlmap"));
        ::alarm(0);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(Session().FileReadOnly);
        EXPECT_TRUE(MessagesContain(QString::fromUtf8(c.says))) << qPrintable(responder->Messages().join("\n---\n"));
        EXPECT_FALSE(MessagesContain(QStringLiteral("bereits in Benutzung")));
        CloseAdrFileSilently();
        // Closing leaves what is not this program's own.
        EXPECT_TRUE(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
        if (held >= 0)
            ::close(held);
        held = -1;
    }
    QFile::remove(lock);
}

// Two holders of one lock file on two threads: one takes the lock and gives it back, the other
// takes it over in the very moments it is given back. Whoever believes it holds the lock finds
// its own session in the file at the lock's path, so no second holder can appear beside it.
TEST_F(LockTest, ATakeOverWhileTheHolderReleasesLeavesAtMostOneHolder)
{
    const QString lock = Path("Rennen.inuse");
    std::barrier step(2);
    std::atomic<int> takeOvers{0};
    QStringList wrong;
    constexpr int Rounds = 60;
    std::thread holder([&] {
        for (int i = 0; i < Rounds; ++i) {
            QString file = lock, id;
            const bool held = CreateInuseFile(lock, id);
            step.arrive_and_wait(); // the lock is there
            if (held)
                ReleaseInuseFile(file, id);
            step.arrive_and_wait(); // given back, or found taken over
            step.arrive_and_wait(); // the taker has looked and let go
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        step.arrive_and_wait();
        QString id;
        bool took = false;
        try {
            took = TakeOverInuseFile(lock, Path("Logfile.dat"), id);
        } catch (const Exception &) {
        }
        step.arrive_and_wait();
        if (took) {
            ++takeOvers;
            QHash<QString, QString> v;
            if (!ReadInuseValues(lock, v) || v.value(QStringLiteral("sessionid")) != id)
                wrong << QStringLiteral("round %1: %2").arg(i).arg(v.value(QStringLiteral("sessionid"), QStringLiteral("no lock file")));
            QString file = lock;
            ReleaseInuseFile(file, id);
        }
        QFile::remove(lock); // a lock written where nobody sees it leaves no trace for the next round
        step.arrive_and_wait();
    }
    holder.join();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << takeOvers.load() << " take-overs, first: "
                                 << wrong.mid(0, 3).join(QStringLiteral(", ")).toStdString();
}

// A lock appears whole or not at all: in the moment before it is put in place nothing is at its
// name, and a lock another program put there meanwhile stays that program's. A take-over that
// holds a lock nobody finished (a slow log on a network drive) keeps it: a program making a lock
// of its own meanwhile neither waits for it nor removes it.
namespace {

QString g_lockPath;
QList<TInuseRead> g_seenBeforeInPlace;
QByteArray g_putMeanwhile;
int lookBeforeInPlace(const QString &LockFile)
{
    QHash<QString, QString> v;
    g_seenBeforeInPlace << ReadInuseFile(LockFile, v);
    if (!g_putMeanwhile.isEmpty())
        WriteBytes(LockFile, g_putMeanwhile);
    return 0;
}

std::atomic<bool> g_takerHolds{false}, g_takerMayGoOn{false};
void slowTakeOver(const QString &)
{
    g_takerHolds = true;
    while (!g_takerMayGoOn.load())
        std::this_thread::yield();
}

} // namespace

TEST_F(LockTest, ALockAppearsWholeOrNotAtAllAndNoMakerRemovesAnother)
{
    const QString lock = Path("Ganz.inuse");
    SetInuseCreateHook(lookBeforeInPlace);
    const auto restore = qScopeGuard([] {
        SetInuseCreateHook(nullptr);
        SetTakeOverHook(nullptr);
        g_putMeanwhile.clear();
        g_seenBeforeInPlace.clear();
    });
    QString id;
    ASSERT_TRUE(CreateInuseFile(lock, id));
    EXPECT_EQ(g_seenBeforeInPlace, QList<TInuseRead>{TInuseRead::Missing});
    QHash<QString, QString> v;
    ASSERT_EQ(ReadInuseFile(lock, v), TInuseRead::Ok);
    EXPECT_EQ(v.value(QStringLiteral("sessionid")), id);
    // Nothing of the making is left beside the lock.
    EXPECT_EQ(QDir(Path(QString())).entryList({QStringLiteral(".Ganz*")}, QDir::Files | QDir::Hidden), QStringList());
    QString file = lock;
    ReleaseInuseFile(file, id);

    g_putMeanwhile = "[Usage]\nUsedOnPC=pc2\nUsedByUser=bert\nSessionID={fremd}\nUsedSince=2026-03-09 14:00:00\n\n";
    QString other = QStringLiteral("x");
    EXPECT_FALSE(CreateInuseFile(lock, other));
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(LastInuseCreateError(), EEXIST);
    EXPECT_EQ(ReadBytes(lock), g_putMeanwhile);
    QFile::remove(lock);
    SetInuseCreateHook(nullptr);

    // The slow take-over of a lock a kill of an older program left empty.
    WriteBytes(lock, QByteArray());
    SetTakeOverHook(slowTakeOver);
    g_takerHolds = false;
    g_takerMayGoOn = false;
    QString taken;
    bool took = false;
    std::thread taker([&] { took = TakeOverStaleInuseFile(lock, Path("Logfile.dat"), taken); });
    while (!g_takerHolds.load())
        std::this_thread::yield();
    struct stat held {};
    ASSERT_EQ(::stat(QFile::encodeName(lock).constData(), &held), 0);
    QString maker;
    EXPECT_FALSE(CreateInuseFile(lock, maker));
    EXPECT_EQ(LastInuseCreateError(), EEXIST);
    g_takerMayGoOn = true;
    taker.join();
    ASSERT_TRUE(took);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(lock).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, held.st_ino);
    ASSERT_TRUE(ReadInuseValues(lock, v));
    EXPECT_EQ(v.value(QStringLiteral("sessionid")), taken);
    QString takenFile = lock;
    ReleaseInuseFile(takenFile, taken);
    EXPECT_FALSE(QFile::exists(lock));
}

// Which locks protect nothing and are taken over at the open without a question: an empty one
// and one cut off before it named a user and the time, but not a whole lock another kind of
// program wrote without a session, which names its user. A left-behind lock of this user whose
// record a power cut left unreadable is taken over too, with the message that says so.
TEST_F(LockTest, OnlyLocksThatNameNobodyOrAreLeftBehindAreTakenOverAtTheOpen)
{
    const auto noLog = qScopeGuard([] { QFile::remove(TakeOverLogFileName()); });
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString lock = Path("A.inuse");
    struct Case {
        const char *name;
        QByteArray content;
        bool taken;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"cut off after the computer", "[Usage]\nUsedOnPC=pc\nUsedByUser=", true},
        {"cut off before the time", "[Usage]\nUsedOnPC=pc\nUsedByUser=bert\n", true},
        {"whole, without a session", "[Usage]\nUsedOnPC=pc-bert\nUsedByUser=bert\nUsedSince=2026-03-09 08:00:00\n\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(lock, c.content);
        responder->Clear();
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        EXPECT_EQ(Session().FileReadOnly, !c.taken) << qPrintable(responder->Messages().join('|'));
        if (c.taken) {
            EXPECT_TRUE(responder->Messages().isEmpty()) << qPrintable(responder->Messages().join('|'));
        } else {
            EXPECT_TRUE(MessagesContain(QStringLiteral("PC: pc-bert\nBenutzer: bert"))) << qPrintable(responder->Messages().join('|'));
            EXPECT_EQ(ReadBytes(lock), c.content);
        }
        CloseAdrFileSilently();
        EXPECT_EQ(QFile::exists(lock), !c.taken);
        QFile::remove(lock);
    }

    // A lock of this user whose record cannot be read any more, and nobody holds it.
    QString id;
    ASSERT_TRUE(CreateInuseFile(lock, id));
    const QString record = LeaveRecordBehind(id);
    WriteBytes(record, QByteArray("\0\0\0", 3));
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_FALSE(Session().FileReadOnly) << qPrintable(responder->Messages().join('|'));
    EXPECT_TRUE(MessagesContain(QStringLiteral("nicht mehr läuft"))) << qPrintable(responder->Messages().join('|'));
    CloseAdrFileSilently();
    EXPECT_FALSE(QFile::exists(lock));
}

// "Speichern unter" onto a file whose lock a kill left empty takes the lock over as the open
// does and writes the file; a whole lock of someone else still refuses it, naming that user.
TEST_F(LockTest, SavingUnderANameWhoseLockAKillLeftEmptyTakesItOver)
{
    const auto noLog = qScopeGuard([] { QFile::remove(TakeOverLogFileName()); });
    MakeFile(QStringLiteral("A.qlmap"), 3);
    MakeFile(QStringLiteral("Ziel.qlmap"), 1);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString target = Path("Ziel.qlmap");
    WriteBytes(Path("Ziel.inuse"), QByteArray());
    responder->Clear();
    ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), target, false, QStringLiteral("100"))) << qPrintable(responder->Messages().join('|'));
    EXPECT_FALSE(QFile::exists(Path("Ziel.inuse")));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(TakeOverLogFileName())).contains(QStringLiteral("Session-Datei: ") + target));

    WriteBytes(Path("Ziel.inuse"), "[Usage]\nUsedOnPC=pc-bert\nUsedByUser=bert\nSessionID={B}\nUsedSince=2026-03-09 08:00:00\n\n");
    responder->Clear();
    EXPECT_FALSE(SaveAdrFile(QStringLiteral("all"), target, false, QStringLiteral("100")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("PC: pc-bert\nBenutzer: bert"))) << qPrintable(responder->Messages().join('|'));
    EXPECT_TRUE(QFile::exists(Path("Ziel.inuse")));
    CloseAdrFileSilently();
}

// A lock file that cannot be made for want of space: the file opens read-only with one message
// that says why and that the changes can be saved elsewhere. A save says the same, also after a
// lock of another file was made meanwhile. Once there is room, the re-check makes the lock
// without a question, and the file saves.
TEST_F(LockTest, ALockThatFindsNoSpaceIsSaidOnceAndMadeWhenThereIsRoom)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    SetInuseCreateHook([](const QString &) { return ENOSPC; });
    struct Restore {
        ~Restore() { SetInuseCreateHook(nullptr); }
    } restore;
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_TRUE(window.banner);
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));
    const auto saidWhy = [this] {
        const QStringList m = responder->Messages();
        return m.size() == 1 && m.first().contains(QStringLiteral("konnte keine Sperrdatei angelegt werden: ")) &&
               m.first().contains(GermanOsErrorText(ENOSPC)) && m.first().contains(QStringLiteral("an einem anderen Ort speichern"));
    };
    EXPECT_TRUE(saidWhy()) << responder->Messages().join('|').toStdString();

    SetInuseCreateHook(nullptr);
    QString otherLock = Path("B.inuse"), otherId;
    ASSERT_TRUE(CreateInuseFile(otherLock, otherId));
    ReleaseInuseFile(otherLock, otherId);
    Session().AdrFileModified = true;
    responder->Clear();
    EXPECT_FALSE(SaveCurrentFile());
    EXPECT_TRUE(saidWhy()) << responder->Messages().join('|').toStdString();
    EXPECT_TRUE(dialogAnswers.isEmpty() && window.dialogNames.isEmpty()) << "no name was asked for";

    responder->Clear();
    Session().UsageTimer->CheckUsage();
    EXPECT_TRUE(responder->Messages().isEmpty()) << responder->Messages().join('|').toStdString();
    EXPECT_FALSE(Session().FileReadOnly);
    EXPECT_FALSE(window.banner);
    EXPECT_TRUE(IsOwnSession(Path("A.qlmap")));
    EXPECT_TRUE(SaveCurrentFile()) << responder->Messages().join('|').toStdString();
}

TEST_F(LockTest, UsedSinceFormats)
{
    const QList<QPair<QString, QString>> cases = {{"2026-03-01 08:05:59", "01.03.2026 08:05"},
                                                  {"gestern", "gestern"},
                                                  {"", "unbekannt"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(FormatUsedSince(in), out) << in.toStdString();
}

TEST_F(LockTest, AlwaysReadOnlyOptionMakesNoLockAndGivesUpAHeldOne)
{
    MakeFile(QStringLiteral("A.qlmap"), 2);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_TRUE(QFile::exists(Path("A.inuse")));
    bool buttonEnabled = true;
    QObject receiver;
    QObject::connect(&Session(), &TAdrSession::MoreOptionsButtonChanged, &receiver,
                     [&](bool, bool enabled) { buttonEnabled = enabled; });
    Options().OptAdressAlwaysReadOnlyMode = true;
    UpdateReadOnlyState(); // the options dialog closed
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_FALSE(buttonEnabled);
    EXPECT_FALSE(Session().UsageTimer->isActive());
    CloseAdrFileSilently();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_FALSE(QFile::exists(Path("A.inuse")));
    responder->Clear();
    EXPECT_FALSE(SaveCurrentFile());
    EXPECT_TRUE(MessagesContain(QStringLiteral("dauerhaften Nur-Lesenmodus")));
}

TEST_F(LockTest, ReCheckReloadsOnlyAfterTheEditsWereSavedAsACopy)
{
    MakeFile(QStringLiteral("A.qlmap"), 4);
    ForeignLock(QStringLiteral("A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_TRUE(Session().FileReadOnly);
    // While the lock is there nothing happens.
    Session().UsageTimer->CheckUsage();
    EXPECT_TRUE(Session().FileReadOnly);
    QFile::remove(Path("A.inuse"));
    Session().AdrList[0]->Name = QStringLiteral("Lesemodus-Änderung");
    Session().AdrFileModified = true;
    const QStringList edited = Dump();

    // Yes, but the copy is cancelled: the file and the edits stay.
    responder->Clear();
    Session().UsageTimer->CheckUsage();
    EXPECT_TRUE(responder->Messages().value(0).contains(QStringLiteral("Während des Nur Lesemodus")));
    EXPECT_EQ(Session().CurrentFileName, Path("A.qlmap"));
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_EQ(Dump(), edited);
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_TRUE(Session().UsageTimer->isActive());

    // Yes with a written copy: the current version is read with a fresh lock.
    dialogAnswers = {{Path("Kopie.qlmap"), 1}};
    Session().UsageTimer->CheckUsage();
    EXPECT_TRUE(QFile::exists(Path("Kopie.qlmap")));
    EXPECT_EQ(Session().CurrentFileName, Path("A.qlmap"));
    EXPECT_FALSE(Session().FileReadOnly);
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Müller1"));
    EXPECT_TRUE(IsOwnSession(Path("A.qlmap")));
    EXPECT_FALSE(Session().UsageTimer->isActive());
}

TEST_F(LockTest, TheReCheckRunsOnItsTimerOnlyWhileTheMainWindowIsActive)
{
    bool active = false;
    TSessionHooks h = SessionHooks();
    h.UsageTimerInterval = 5;
    h.MainFormActive = [&] { return active; };
    SessionHooks() = h;
    MakeFile(QStringLiteral("A.qlmap"), 2);
    ForeignLock(QStringLiteral("A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    QFile::remove(Path("A.inuse"));
    responder->Clear();
    responder->SetFallback(mrNo);
    auto spin = [](int Ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    spin(100); // a dialog is open: no question
    EXPECT_TRUE(responder->Calls().empty());
    active = true;
    QElapsedTimer t;
    t.start();
    while (responder->Calls().empty() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(responder->Calls().empty());
    EXPECT_TRUE(responder->Last().Msg.startsWith(QStringLiteral("Die Adressdatei wird nicht mehr von einem anderen")));
    EXPECT_TRUE(Session().FileReadOnly); // No: the question comes again later
    EXPECT_TRUE(Session().UsageTimer->isActive());
}

TEST_F(LockTest, TakeOverOfAFileSavedSinceLoadingGoesWithTheCurrentVersion)
{
    MakeFile(QStringLiteral("Neu.qlmap"), 6, QString(), QStringLiteral("Schulze"));
    MakeFile(QStringLiteral("A.qlmap"), 4);
    const QString other = ForeignLock(QStringLiteral("A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_TRUE(Session().FileReadOnly);
    // The holder saves meanwhile.
    QFile::remove(Path("A.qlmap"));
    QFile::copy(Path("Neu.qlmap"), Path("A.qlmap"));

    // Declining the reload declines the take-over: nothing is written over the holder's save.
    responder->Clear();
    responder->Queue(mrYes);
    responder->Queue(mrNo);
    Session().UsageTimer->TakeOver();
    EXPECT_TRUE(Session().FileReadOnly);
    EXPECT_FALSE(QFile::exists(TakeOverLogFileName()));
    QHash<QString, QString> v;
    ASSERT_TRUE(ReadInuseValues(Path("A.inuse"), v));
    EXPECT_EQ(v.value(QStringLiteral("sessionid")), other);

    responder->Queue(mrYes);
    responder->Queue(mrYes);
    Session().UsageTimer->TakeOver();
    EXPECT_FALSE(Session().FileReadOnly);
    EXPECT_TRUE(IsOwnSession(Path("A.qlmap")));
    EXPECT_EQ(Session().AdrList.Count(), 6);
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Schulze1"));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(TakeOverLogFileName())).contains(QStringLiteral("Session-PC: PC-Büro")));
    QFile::remove(TakeOverLogFileName());
}

} // namespace
