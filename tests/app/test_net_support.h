#pragma once
// A file held by the stand-in server on 127.0.0.1, opened by this program as its network client.
// The records the server's file starts with come from MakeRecords; ReceivedCommands lists the
// server's commands since the file was opened.
#include "adr_textstream.h"
#include "net_notify.h"
#include "netcom.h"
#include "qlmserver.h"
#include "session_hooks.h"
#include "tw_tools.h"
#include "../data/test_adr_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace nettest {

class ServerFileTest : public ::testing::Test {
protected:
    // Opens NetFile from the server after MakeRecords put its records into the file.
    void OpenServerFile(const QString &NetFile, const std::function<void(TAdrList &)> &MakeRecords)
    {
        adrtest::ResetOpenFile();
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + QStringLiteral("/files");
        QDir().mkpath(folder);
        MakeRecords(Session().AdrList);
        TAdrTextWriteParams p;
        p.Categories = {QStringLiteral("*.* Alle")};
        QFile f(folder + QLatin1Char('/') + NetFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeAdrText(MakeAdrText(p)));
        f.close();
        adrtest::ResetOpenFile();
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
        start = ReceivedCommands().size();
    }
    void TearDown() override
    {
        FreeNetCom();
        server.Stop(false);
        Session().NetworkMode = false;
        Session().NetConnected = false;
        Session().NetUsePolling = false;
        Session().ServerName.clear();
        SessionHooks() = TSessionHooks{};
        adrtest::ResetOpenFile();
    }
    QStringList ReceivedCommands()
    {
        QStringList r;
        server.Call([&](TQlmServer &s) { r = s.ReceivedCommands(); });
        return r.mid(start);
    }
    // The commands once there are at least N of them (or after three seconds).
    QStringList CommandsAfter(qsizetype N)
    {
        QElapsedTimer t;
        t.start();
        while (ReceivedCommands().size() < N && t.elapsed() < 3000)
            QTest::qWait(20);
        return ReceivedCommands();
    }

    QTemporaryDir dir;
    TQlmServerConfig config;
    TQlmServerThread server;
    qsizetype start = 0;
};

} // namespace nettest
