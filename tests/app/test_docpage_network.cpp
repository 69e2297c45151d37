// The documents page in network mode with the stand-in server: every change asks for the record
// lock first and ends by sending the record or giving the lock back, also after a failure.
#include "adr_textstream.h"
#include "detailpanes.h"
#include "net_notify.h"
#include "tw_tools.h"
#include "docpage.h"
#include "frm_linkfiles.h"
#include "linkfields.h"
#include "netcom.h"
#include "qlmserver.h"
#include "test_modal_support.h"
#include "test_namelist_support.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace nltest;

namespace {

const QString NetFile = QStringLiteral("Dokumente.qlmap");

class DocPageNetTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("files"));
        QDir().mkpath(folder);
        doc = dir.filePath(QStringLiteral("brief.txt"));
        QFile d(doc);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("x");
        d.close();
        auto *a = new TAdresse;
        a->ID = 1;
        a->Name = QStringLiteral("Meier");
        a->DocFiles = doc + LinkDateSep + QStringLiteral("01.01.2020");
        Session().AdrList.Add(a);
        TAdrTextWriteParams p;
        p.Categories = {QStringLiteral("*.* Alle")};
        QFile f(folder + QLatin1Char('/') + NetFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeAdrText(MakeAdrText(p)));
        f.close();
        Session().Reset();
        config.Folder = folder;
        ASSERT_TRUE(server.Start(config));
        Session().ServerName = QStringLiteral("127.0.0.1");
        TF_NetCom *c = NetCom();
        c->ClientPort = server.Port();
        c->Timeouts.ConnectMs = 2000;
        c->Timeouts.ReadMs = 3000;
        ASSERT_EQ(c->EstablishServerConnection(QStringLiteral("127.0.0.1"), true), QStringLiteral("OK"));
        ASSERT_TRUE(c->GetFileFromServer(JoinSepFields({QStringLiteral("UserId=") + NetUserID, QStringLiteral("cmd=GetThisFile"),
                                                        QStringLiteral("Options="), QStringLiteral("FileName=") + NetFile},
                                                       SepKeyValue)));
        if (c->PollingTimer)
            c->PollingTimer->stop();
        ASSERT_TRUE(Session().NetworkMode);
        ASSERT_EQ(Session().AdrList.Count(), 1);
        ShowAll();
        Session().ViewList.ItemIndex = 0;
        ShowAdrDetails();
        window->Control<QTabBar>(QStringLiteral("TabSet1"))->setCurrentIndex(1);
        window->Control<QTableWidget>(QStringLiteral("sgFiles"))->setCurrentCell(0, 0);
        ASSERT_EQ(SelectedDocPath(), doc);
        start = commands().size();
    }
    void TearDown() override
    {
        LinkFilesDialogHook() = nullptr;
        FreeNetCom();
        server.Stop(false);
        Session().NetworkMode = false;
        Session().NetConnected = false;
        Session().NetUsePolling = false;
        Session().ServerName.clear();
        NameListWindowTest::TearDown();
    }
    QStringList commands()
    {
        QStringList r;
        server.Call([&](TQlmServer &s) { r = s.ReceivedCommands(); });
        return r.mid(start);
    }
    QStringList commandsAfter(qsizetype N)
    {
        QElapsedTimer t;
        t.start();
        while (commands().size() < N && t.elapsed() < 3000)
            QTest::qWait(20);
        return commands();
    }
    TAdresse *adr() const { return Session().AdrList[0]; }

    QTemporaryDir dir;
    TQlmServerConfig config;
    TQlmServerThread server;
    qsizetype start = 0;
    QString doc;
};

TEST_F(DocPageNetTest, EveryChangeEndsWithSendOrRelease)
{
    ScopedMsgResponder r;
    // Cancelled add: the lock goes back.
    LinkFilesDialogHook() = [](const QString &, const QString &, const QString &, QStringList &) { return false; };
    AddDocumentLinks(nullptr);
    EXPECT_EQ(commandsAfter(2), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("ReleaseRecord")}));

    // A rename whose file move fails: the link stays and the lock goes back.
    start += 2;
    const QString blocker = dir.filePath(QStringLiteral("datei"));
    QFile b(blocker);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.close();
    modaltest::whenShown<Tf_Rename>([&](Tf_Rename *d) {
        d->edNew->setText(blocker + QStringLiteral("/neu.txt"));
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    EditDocumentLinks(nullptr);
    EXPECT_EQ(commandsAfter(2), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("ReleaseRecord")}));
    EXPECT_EQ(LinkItemPath(adr()->DocFiles), doc);
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("verschoben werden")));

    // A link removed: the record goes to the server.
    start += 2;
    RemoveDocumentLink(nullptr);
    EXPECT_EQ(commandsAfter(2), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("UpdateAndReleaseRecord")}));
    EXPECT_TRUE(adr()->DocFiles.isEmpty());
    EXPECT_FALSE(Session().AdrFileModified);

    // Refused: nothing changes and nothing more is sent.
    start += 2;
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanEditAdr"), QStringLiteral("Die Adresse wird gerade bearbeitet.")); });
    LinkFilesDialogHook() = [&](const QString &, const QString &, const QString &, QStringList &Files) {
        ADD_FAILURE() << "no dialog after a refusal";
        Files = {doc};
        return true;
    };
    AddDocumentLinks(nullptr);
    EXPECT_EQ(commandsAfter(1), (QStringList{QStringLiteral("CanEditAdr")}));
    QTest::qWait(100);
    EXPECT_EQ(commands().size(), 1);
    EXPECT_TRUE(adr()->DocFiles.isEmpty());
}

} // namespace
