#pragma once
// The network client of the Quillmap server (TF_NetCom, global F_NetCom).
//
// Protocol: TCP, one request per connection (connect, one line, the reply, disconnect). A line is
// key=value fields joined by U+0005, sent as UTF-8 ended by CR LF and scrambled with the line
// scrambler: the handshake and the connection tests under the handshake key (a setting shared with
// the server program), every other line under the session key, which the handshake reply gives
// ("ServerName" followed by the last six characters of "ServerVer"). Some lines are followed by a
// data block: UTF-8 text, packed (zlib, RC4 under the session key) and written as raw bytes up to
// the end of the connection.
//
// Requests run synchronously on the main thread. Notifications of the server arrive either at the
// listener (a QTcpServer on its own thread and a few worker threads; each worker reads one
// notification, then, in the order the connections came in and under NotifyLock, hands it to the
// main thread, waiting until it was applied) or by polling every 5 s on the main thread. Both end
// in ProcessServerMessage.
//
// The listener only takes notifications from the address of the server this client talks to,
// and only while a server file is open (the "Testdaten" of the connection test excepted, while
// that test waits for it). Line length and block size are capped.
#include "adr_session.h"
#include "app_windows.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

struct TAdresse;
class QTcpSocket;
class QThread;
class QTimer;
class TNetListenerServer;

// ---------------------------------------------------------------- constants of the network client
// The client's state (server, port, session key, chosen file and its password) is the session's
// (adr_session.h).
inline constexpr int DefaultRecievePort = 6275;
inline constexpr int MinServerVersion = 7;
// The number this client reports as its version in the handshake.
inline constexpr int NetClientVersion = 100;

// The handshake key: "Optionen"/"HandshakeKey" of the settings file, default DefaultHandshakeKey.
QString HandshakeKey();

// The message when no answer could be had from the server.
QString GeneralConnectionMessage();
// The key derived from a reply line: its "ServerName" followed by the last six characters of the
// field VersionField ("ServerVer" after the handshake, "ServerVerBase" after the connection test).
QString SessionKeyFromReply(const QString &Reply, const QString &VersionField);
// The version number of a server version text: its third blank-separated word read as a decimal
// number ("," or "." as decimal separator); 0 when it cannot be read.
double ServerVersionNumber(const QString &ServerVersion);
// The major version of a server version text: "Quillmap Server " removed (letter case ignored),
// trimmed, the whole number at its start; 6 when there is none. A name without that prefix is
// read by the number rule above.
int ServerMajorVersion(const QString &ServerVersion);
// "ACHTUNG: ..." : the open dialogs' message about a server older than version 7.
QString ServerTooOldMessage(const QString &ServerVersion);
// The handshake's message about a server older than version 7.
QString HandshakeVersionMessage(const QString &ServerVersion);

// A text block for a data block: one line per item, each ended by LF, UTF-8.
QByteArray NetBlockPayload(const QStringList &Lines);
// The text of a received block payload: its lines joined by LF without the final line break.
QString NetBlockText(const QByteArray &Payload);

// Time-outs and waits of the client, injectable so that failure tests run fast.
struct TNetTimeouts {
    int ConnectMs = 6000;      // connect time-out
    int ReadMs = 30000;        // read time-out of one line or block
    int PollIntervalMs = 5000; // polling timer
    int ListenerReadMs = 5000; // a notification connection that stays silent longer is dropped
};

// Caps on what the client accepts from the network.
struct TNetLimits {
    qint64 MaxLineBytes = 1 << 20;            // one line (request reply or notification)
    qint64 MaxBlockBytes = qint64(256) << 20;  // a received (packed) block
    qint64 MaxInflatedBytes = qint64(512) << 20; // a block after unpacking
    int MaxListenerConnections = 8;              // notification connections read at a time
    int MaxListenerQueue = 32;                   // connections of the server waiting for a reader
};

// Unpacks a received block with Key (RC4, then inflate) into its payload, refusing an unpacked
// size above ZInflateCap(block size, MaxInflated). Raises Exception with a German message for a
// damaged block.
QByteArray UnpackNetBlock(const QByteArray &Block, const QString &Key, qint64 MaxInflated);

class TF_NetCom : public QObject {
    Q_OBJECT
public:
    explicit TF_NetCom(QObject *Parent = nullptr);
    ~TF_NetCom() override;

    // Reads "Optionen"/"BridgeServername", "Sendport" and "RecievePort" (the constructor runs it).
    void FormCreate();

    // ---- published state
    QString ClientHost;      // host of the outgoing connections ("BridgeServername")
    int ClientPort = DefaultServerSendPort;
    QString ServerIPAddress; // the server's address as the handshake reports it
    QString ClientIPAddress; // this client's address as the server saw it
    QString ServerVersion;   // e.g. "Quillmap Server 10.15"
    QString StringData;      // text of the last list notification
    QTimer *PollingTimer = nullptr;
    // The user identifier sent with every request; empty: NetUserID. A test may run a second
    // client in the same process under another identifier.
    QString UserID;
    bool UsePolling = false; // the polling choice of the session
    TNetTimeouts Timeouts;
    TNetLimits Limits;

    // ---- requests (main thread)
    QString EstablishServerConnection(const QString &AServerName, bool UsePoll);
    QString ServerRequest(const QString &req);
    void SendMessageToServer(const QString &msg);
    // Sends a request line and its data block; the result is "OK" when the server took the
    // block, the server's answer when it refused it, empty when the block could not be sent.
    QString ServerSendUpdateData(const QString &msg, const TAdresse *tm);
    bool GetFileFromServer(const QString &FileInfo);
    bool CanEditAdr(const TAdresse *ad);
    bool CanInsertAdr();
    bool CanEditKatList();
    bool CanEditFileProp();
    bool CanEditFilterList();
    bool CanEditVerwList();
    bool CanAssignDocs();
    // A permission request of any other command with "File=" (e.g. "Can_ExportAdr").
    bool CanDo(const QString &Command);
    bool CanEditCounter(QString &NetCounter);
    // The next free record number; -1 (after a message) when the reply is no whole number.
    int GetNewIDFromServer();
    QString TestServerConnection(const QString &AServerName, const QString &AnAction, const QString &ASendPort,
                                 const QString &ARecievePort, QString &CanConnect, QString &CanGet);
    // Sends one line (session key) and appends the lines of the block the server sends back,
    // read as code page 1252 text. False when nothing usable came back; a damaged block shows its
    // message.
    bool SendStrReadStream(const QString &Line, QStringList &Target);

    // ---- listener
    // Starts the listener on Port (0: a free port) at the listen address; when Port is taken
    // (another program of another user on this computer holds it) a free port is taken instead,
    // and ListenerPort() tells which. True when it listens.
    bool StartListener(int Port);
    // The address the listener binds: the loopback address until a server is reached, then the
    // address of this computer on which that server reached it (never every interface).
    QHostAddress ListenerAddress() const { return m_listenAddress; }
    void StopListener();
    bool ListenerActive() const;
    // The port it listens on, or the port it will use when started.
    int ListenerPort() const;
    void SetListenerPort(int Port);
    // While set, a "Testdaten" notification is taken also when no server file is open.
    void SetAwaitTestData(bool Await);
    // Joins the listener's finished connection threads; the number still running.
    int ListenerConnections();

    // ---- polling
    void PollingTimerTimer();

    // The session key of this client; the global F_NetCom keeps SessionKey in step with it.
    QString Key() const { return m_key; }
    void SetKey(const QString &Key);

signals:
    // After a notification was applied on the main thread.
    void NotificationApplied(const QString &Line);
    // A notification that reached the main thread but was not applied (no server file open, or
    // not expected).
    void NotificationDropped(const QString &Line);

private:
    friend class TNetListenerServer;
    struct THandover;

    QString userId() const;
    void leaveFileSession(const QString &Msg);
    QString identityFields() const;
    bool connectClient(QTcpSocket &Socket, const QString &Host, int Port);
    bool writeLine(QTcpSocket &Socket, const QString &Line, const QString &Key);
    bool readLine(QTcpSocket &Socket, QString &Line, const QString &Key);
    bool readBlock(QTcpSocket &Socket, QByteArray &Block);
    // Sends Line (session key) to ServerName and reads the block that comes back until the server
    // closes the connection. False when that failed; Block keeps what came before a failing read.
    bool requestBlock(const QString &Line, QByteArray &Block);
    void setAllowedPeer(const QHostAddress &Peer);
    // Moves a running listener to Local (the address by which the server was just reached),
    // keeping its port when it can.
    void listenWhereServerReaches(const QHostAddress &Local);
    // Worker side of the listener: one incoming connection. Workers take their turns in the
    // order in which the connections came in, so notifications are applied in the order the
    // server sent them (an insert before the update of the same record).
    void serveConnection(qintptr Descriptor, quint64 Ticket);
    // A worker thread of the listener: serves waiting connections until none is left.
    void listenerWorker(std::atomic<bool> &Done);
    bool peerAllowed(const QHostAddress &Peer, QString &Key) const;
    // Joins the connection threads that have finished (m_stateLock held).
    void reapWorkers();
    // Main-thread side: checks and applies one received notification.
    void applyIncoming(const QString &Line, const QByteArray &Block, bool ViaListener);

    QString m_key;
    bool m_busy = false;
    bool m_serverLostShown = false; // the window has been told that the server is gone
    // Connects to the session's server; a server that cannot be reached while a server file is
    // open is told to the window once (status lights, status bar and title), and its return too.
    bool connectToServer(QTcpSocket &Socket);
    void noteServerReached(bool Reached);
    int m_listenPort = DefaultRecievePort;
    QHostAddress m_listenAddress = QHostAddress(QHostAddress::LocalHost);
    QThread *m_listenerThread = nullptr;
    TNetListenerServer *m_listener = nullptr;
    std::atomic<bool> m_stopping{false};
    mutable QMutex m_stateLock; // guards the fields below and m_workers
    QHostAddress m_allowedPeer;
    QString m_listenerKey;
    bool m_awaitTest = false;
    // At most MaxListenerConnections worker threads read the server's connections, which wait in
    // a queue of MaxListenerQueue (further ones are refused at once); a worker ends when the
    // queue is empty and is joined when the next connection comes, so that a long session does
    // not pile up the stacks of ended threads.
    struct TWorker {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<TWorker> m_workers;
    struct TPendingConnection {
        qintptr Descriptor = -1;
        quint64 Ticket = 0;
    };
    std::deque<TPendingConnection> m_pending; // accepted, waiting for a worker
    quint64 m_nextTicket = 0;
    quint64 m_turn = 0;
    QWaitCondition m_turnChanged;
};

// The client form of the program is AppWindows.F_NetCom, created on first use (NetCom()) as a
// child of the application and kept until the end.
TF_NetCom *NetCom();
// Ends the program's client (listener stopped, timer stopped).
void FreeNetCom();
