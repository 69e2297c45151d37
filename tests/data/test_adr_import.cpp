// Taking imported records into the open file: numbers, sort keys and marks in single-user mode,
// and against the stand-in server one "InsertAdr" per record, nothing taken without the
// server's consent or answer.
#include "test_adr_support.h"
#include "adr_session.h"
#include "adr_import.h"
#include "adr_textstream.h"
#include "net_notify.h"
#include "net_session.h"
#include "netcom.h"
#include "qlmserver.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace {

void addImported(std::initializer_list<const char *> Names)
{
    for (const char *n : Names) {
        auto *a = new TAdresse;
        a->Name = QString::fromUtf8(n);
        a->Markiert = true;
        Session().ImportAdrList.append(a);
    }
}

QStringList shownNames()
{
    QStringList r;
    for (int i = 0; i < Session().ViewList.Count(); ++i)
        r << Session().AdrList[Session().ViewList.Objects(i)]->Name;
    return r;
}

} // namespace

class ImportInsertTest : public adrtest::DataTest {
protected:
    void TearDown() override
    {
        ClearImportAdrList();
        FreeNetCom();
        m_server.Stop(false);
        Session().NetworkMode = false;
        Session().NetConnected = false;
        Session().ServerName.clear();
        Session().SessionKey.clear();
        Session().CurrentFileName.clear();
        Session().AdrFileModified = false;
        adrtest::DataTest::TearDown();
    }
    void openServerFile()
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(m_dir.path() + QStringLiteral("/files"));
        Session().AdrList.Add(adrtest::NewAdr(1, QStringLiteral("Bestand")));
        TAdrTextWriteParams p;
        QFile f(m_dir.path() + QStringLiteral("/files/Firma.qlmap"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeAdrText(MakeAdrText(p)));
        f.close();
        adrtest::ResetOpenFile();
        TQlmServerConfig c;
        c.Folder = m_dir.path() + QStringLiteral("/files");
        ASSERT_TRUE(m_server.Start(c));
        Session().ServerName = QStringLiteral("127.0.0.1");
        TF_NetCom *n = NetCom();
        n->ClientPort = m_server.Port();
        n->Timeouts.ConnectMs = 2000;
        n->Timeouts.ReadMs = 3000;
        ASSERT_EQ(n->EstablishServerConnection(QStringLiteral("127.0.0.1"), true), QStringLiteral("OK"));
        ASSERT_TRUE(n->GetFileFromServer(JoinSepFields({QStringLiteral("UserId=") + NetUserID, QStringLiteral("cmd=GetThisFile"),
                                                        QStringLiteral("Options="), QStringLiteral("FileName=Firma.qlmap")},
                                                       SepKeyValue)));
        ASSERT_TRUE(Session().NetworkMode);
        n->PollingTimer->stop();
    }
    QStringList received()
    {
        QStringList r;
        m_server.Call([&](TQlmServer &s) { r = s.ReceivedCommands(); });
        return r;
    }

    QTemporaryDir m_dir;
    TQlmServerThread m_server;
};

TEST_F(ImportInsertTest, SingleUserNumbersSortsAndShows)
{
    Session().AdrList.Add(adrtest::NewAdr(7, QStringLiteral("Mitte")));
    Session().ViewList.AddObject(GetAdrSortKey(Session().AdrList[0], Session().SortKeyField1), 0);
    Session().HighestAdrID = 7;
    addImported({"Zeh", "Abel", "Mitte"});
    int shown = 0;
    QObject receiver;
    QObject::connect(&Session(), &TAdrSession::ImportedAdrsShown, &receiver, [&] { ++shown; });
    EXPECT_TRUE(InsertImportedAdr());
    EXPECT_TRUE(Session().ImportAdrList.isEmpty());
    ASSERT_EQ(Session().AdrList.Count(), 4);
    EXPECT_EQ(Session().AdrList[1]->ID, 8);
    EXPECT_EQ(Session().AdrList[3]->ID, 10);
    EXPECT_EQ(Session().HighestAdrID, 10);
    // Sorted once, in the order single insertions give (a later equal key first).
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Abel"), QStringLiteral("Mitte"), QStringLiteral("Mitte"),
                                         QStringLiteral("Zeh")}));
    EXPECT_EQ(Session().ViewList.Objects(1), 3);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST_F(ImportInsertTest, ServerGetsOneInsertPerRecord)
{
    openServerFile();
    addImported({"Neu1", "Neu2"});
    EXPECT_TRUE(InsertImportedAdr());
    // The last record goes out as a data block without an answer: the server may still be
    // reading it when the insertion returns.
    QStringList cmds = received();
    for (QDeadlineTimer deadline(20000); cmds.count(QStringLiteral("InsertAdr")) < 2 && !deadline.hasExpired();) {
        QThread::msleep(20);
        cmds = received();
    }
    EXPECT_EQ(cmds.count(QStringLiteral("InsertAdr")), 2);
    EXPECT_EQ(cmds.count(QStringLiteral("CanInsertAdr")), 1);
    ASSERT_EQ(Session().AdrList.Count(), 3);
    EXPECT_NE(Session().AdrList[1]->ID, Session().AdrList[2]->ID);
    QStringList lines;
    m_server.Call([&](TQlmServer &s) { lines = s.RecordLines(QStringLiteral("Firma.qlmap")); });
    EXPECT_EQ(lines.filter(QStringLiteral("Neu")).size(), 2);
    EXPECT_FALSE(Session().AdrFileModified); // the server keeps the file
}

TEST_F(ImportInsertTest, RefusalOrLostServerAddsNothing)
{
    openServerFile();
    ScopedMsgResponder r;
    addImported({"Neu1"});
    m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanInsertAdr"), QStringLiteral("Datei gesperrt")); });
    EXPECT_FALSE(InsertImportedAdr());
    EXPECT_EQ(Session().AdrList.Count(), 1);
    EXPECT_EQ(Session().ImportAdrList.size(), 1);
    EXPECT_EQ(r.Messages(), QStringList{QStringLiteral("Datei gesperrt")});

    // The server is gone: nothing is taken either, and the records wait in the import list.
    r.Clear();
    NetCom()->Timeouts.ConnectMs = 300;
    m_server.Stop(false);
    EXPECT_FALSE(InsertImportedAdr());
    EXPECT_EQ(Session().AdrList.Count(), 1);
    EXPECT_EQ(Session().ImportAdrList.size(), 1);
    EXPECT_EQ(r.Messages().size(), 1);
}
