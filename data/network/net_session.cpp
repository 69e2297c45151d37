#include "net_session.h"

#include "adr_session.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_tools.h"

#include <QList>
#include <QTimer>

namespace {

QString FileRequest(const QString &Command, const QString &FileKey, const QString &FileName)
{
    return JoinSepFields({QStringLiteral("cmd=") + Command, FileKey + QLatin1Char('=') + FileName}, SepKeyValue);
}

void StopPolling()
{
    if (AppWindows.F_NetCom && AppWindows.F_NetCom->PollingTimer)
        AppWindows.F_NetCom->PollingTimer->stop();
    Session().NetUsePolling = false;
}

// The client's connections to the session's notices; installing again replaces them.
QList<QMetaObject::Connection> &netConnections()
{
    static QList<QMetaObject::Connection> connections;
    return connections;
}

void disconnectNet()
{
    for (const QMetaObject::Connection &c : std::as_const(netConnections()))
        QObject::disconnect(c);
    netConnections().clear();
}

} // namespace

void InstallNetSessionHooks()
{
    TSessionHooks &h = SessionHooks();

    // Closing a server file: the close notice (no reply), polling off, then the session ends.
    // The main window stops showing a connection in any case.
    h.NetCloseFile = [](const QString &FileName) {
        if (Session().NetConnected) {
            TF_NetCom *net = NetCom();
            net->SendMessageToServer(FileRequest(QStringLiteral("CloseFile"), QStringLiteral("FileName"), FileName));
            StopPolling();
            Session().NetworkMode = false;
            net->SendMessageToServer(QStringLiteral("cmd=DisconnectClient"));
            Session().NetConnected = false;
        }
        emit NetNotices().ServerFileClosed();
    };

    h.NetCanEditFileProp = [] { return NetCom()->CanEditFileProp(); };
    h.NetSendUpdateData = [](const QString &Request) { return NetCom()->ServerSendUpdateData(Request, nullptr); };
    h.NetServerRequest = [](const QString &Request) { return NetCom()->ServerRequest(Request); };

    disconnectNet();
    TAdrSession *s = &Session();
    // The end of the program: the session ends, the listener stops and the client goes.
    netConnections() << QObject::connect(s, &TAdrSession::NetShutdownRequested, [] {
        if (!AppWindows.F_NetCom)
            return;
        if (Session().NetConnected) {
            AppWindows.F_NetCom->SendMessageToServer(QStringLiteral("cmd=DisconnectClient"));
            Session().NetConnected = false;
        }
        AppWindows.F_NetCom->StopListener();
        FreeNetCom();
    });
    // The server saves its files itself; the user may only ask it to save now. The reply is
    // not evaluated.
    netConnections() << QObject::connect(s, &TAdrSession::ServerSaveRequested, [](const QString &FileName) {
        NetCom()->ServerRequest(FileRequest(QStringLiteral("req_SaveExplizit"), QStringLiteral("File"), FileName));
    });
    // "Speichern unter" made a local copy: the server file is closed for this client.
    netConnections() << QObject::connect(s, &TAdrSession::ServerFileLeft, [](const QString &OldName) {
        NetCom()->ServerRequest(FileRequest(QStringLiteral("CloseFile"), QStringLiteral("File"), OldName));
        StopPolling();
    });
}

void RemoveNetSessionHooks()
{
    TSessionHooks &h = SessionHooks();
    h.NetCloseFile = nullptr;
    h.NetCanEditFileProp = nullptr;
    h.NetSendUpdateData = nullptr;
    h.NetServerRequest = nullptr;
    disconnectNet();
}
