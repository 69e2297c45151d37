// The lock file and the edit session: who may save, read-only mode, lost sessions, the re-check
// and the logged take-over.
#include "test_save_support.h"

#include "adr_session.h"
#include "live_sessions.h"
#include "tw_msgdlg.h"
#include "tw_guid.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>

using namespace sessiontest;

namespace {

class LockTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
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

// A lock counts as left behind only when its own record shows that its program is gone; a
// lock of another computer, one without a record, or one whose program runs is never taken.
TEST_F(LockTest, OnlyALockWhoseRecordedProgramIsGoneCountsAsLeftBehind)
{
    const QString lock = InuseFileName(Path("Adressen.qlmap"));
    struct Case {
        const char *name;
        std::function<void(QString &Record)> record; // changes the record; nullptr removes it
        const char *lockPc;
        bool leftBehind;
    } cases[] = {
        {"this program runs", [](QString &) {}, nullptr, false},
        {"no record", nullptr, nullptr, false},
        {"the computer was started anew", [](QString &r) { r.replace(QRegularExpression("Boot=[^\n]*"), "Boot=anderer-start"); }, nullptr, true},
        {"the number belongs to another process now", [](QString &r) { r.replace(QRegularExpression("Start=[^\n]*"), "Start=1"); }, nullptr, true},
        {"no such process", [](QString &r) { r.replace(QRegularExpression("Pid=[^\n]*"), "Pid=999999999"); }, nullptr, true},
        {"another computer's lock", [](QString &r) { r.replace(QRegularExpression("Boot=[^\n]*"), "Boot=anderer-start"); }, "PC-Lager", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lock);
        QString id;
        ASSERT_TRUE(CreateInuseFile(lock, id));
        const QString record = LiveSessionFolder() + QLatin1Char('/') + QString(id).remove(QRegularExpression("[{}]")) + QStringLiteral(".sitzung");
        ASSERT_TRUE(QFile::exists(record));
        if (!c.record) {
            QFile::remove(record);
        } else {
            QString text = QString::fromUtf8(ReadBytes(record));
            c.record(text);
            WriteBytes(record, text.toUtf8());
        }
        if (c.lockPc) {
            QString text = QString::fromUtf8(ReadBytes(lock));
            text.replace(QStringLiteral("UsedOnPC=PC-Büro"), QStringLiteral("UsedOnPC=") + QString::fromUtf8(c.lockPc));
            WriteBytes(lock, text.toUtf8());
        }
        QHash<QString, QString> values;
        ASSERT_TRUE(ReadInuseValues(lock, values));
        EXPECT_EQ(IsLeftBehindLock(values), c.leftBehind);
    }
    // Releasing a lock removes its record.
    QString id;
    QFile::remove(lock);
    ASSERT_TRUE(CreateInuseFile(lock, id));
    const QString record = LiveSessionFolder() + QLatin1Char('/') + QString(id).remove(QRegularExpression("[{}]")) + QStringLiteral(".sitzung");
    ASSERT_TRUE(QFile::exists(record));
    QString file = lock;
    ReleaseInuseFile(file, id);
    EXPECT_FALSE(QFile::exists(record));
}

// Opening a file whose lock was left behind tells the user and takes the lock over with its log
// entry; a take-over aimed at that session leaves a lock alone that is no longer it.
TEST_F(LockTest, OpeningTakesOverALeftBehindLockAndLogsIt)
{
    MakeFile(QStringLiteral("Adressen.qlmap"), 3);
    const QString lock = Path("Adressen.inuse");
    QString old;
    ASSERT_TRUE(CreateInuseFile(lock, old));
    const QString record = LiveSessionFolder() + QLatin1Char('/') + QString(old).remove(QRegularExpression("[{}]")) + QStringLiteral(".sitzung");
    QString text = QString::fromUtf8(ReadBytes(record));
    text.replace(QRegularExpression("Boot=[^\n]*"), "Boot=anderer-start");
    WriteBytes(record, text.toUtf8());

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
