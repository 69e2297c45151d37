#pragma once
// A small stand-in for the Quillmap server, written from what the program's network client
// expects of it: the handshake and the connection tests, the permission requests with record and
// list locks per client, the data blocks, the file list and the files of a folder of address text
// streams, and notifications to the other clients that have the same file open (to their
// listener, or into their polling queue).
//
// Files: every file of the folder whose content is an address text stream (UTF-8, first line the
// version record "@tw-VER@") is offered under its name. Changes are kept in memory for the run;
// nothing is written back to the folder.
//
// The server keeps no state that the program's data layer uses, so a test can run it in the same
// process as the clients (on its own thread: TQlmServerThread).
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QThread;

struct TQlmServerConfig {
    QString Folder;                                      // the address files
    QString ServerName = QStringLiteral("QLMSTANDIN");   // reported as "ServerName"
    QString ServerVersion = QStringLiteral("Quillmap Server 10.15");
    QString HandshakeKey;                                // empty: the program's setting (HandshakeKey())
    QString HandshakeFirstLine = QStringLiteral("OK");   // the first handshake reply line
    QHostAddress Address = QHostAddress::LocalHost;
    quint16 Port = 0;                                    // 0: a free port
    int ContinuationWaitMs = 150; // silence on a new polling connection before the next notification
    // Limits against clients that hold connections or half lines: a connection that sends nothing
    // for IdleTimeoutMs is closed; all unhandled input together stays below MaxBufferedBytes (the
    // connection that would pass it is closed); at most MaxConnections are open at a time.
    // One client address holds at most MaxIdlePerAddress connections that have not yet sent
    // their request line: a further one from that address closes its oldest such connection, so
    // one client cannot use up MaxConnections and shut the others out until its time-outs run.
    int IdleTimeoutMs = 30000;
    qint64 MaxBufferedBytes = qint64(128) << 20;
    int MaxConnections = 256;
    int MaxIdlePerAddress = 16;
};

class TQlmServer : public QObject {
    Q_OBJECT
public:
    explicit TQlmServer(const TQlmServerConfig &Config, QObject *Parent = nullptr);
    ~TQlmServer() override;

    // Loads the folder and starts listening; False when the port cannot be bound.
    bool Start();
    quint16 Port() const;
    // Tells every client that has a file open ("CloseServer") when Announce is set, then stops.
    void Stop(bool Announce);

    QString SessionKey() const;

    // ---- inspection and fault injection for tests (call on the server's thread)
    // The commands received, in order ("cmd" values).
    QStringList ReceivedCommands() const { return m_received; }
    // The live records of a file as record lines (for checking what the server holds).
    QStringList RecordLines(const QString &FileName) const;
    // The raw bytes sent for the next "GetThisFile" instead of the file's block.
    void SetNextFileBlock(const QByteArray &Raw) { m_nextFileBlock = Raw; m_hasNextFileBlock = true; }
    // The raw bytes sent for the next "GetDBFiles" instead of the list's block.
    void SetNextListBlock(const QByteArray &Raw) { m_nextListBlock = Raw; m_hasNextListBlock = true; }
    // The reply line for the next request with that command (scrambled with the session key as
    // usual), instead of the server's own answer.
    void SetNextReply(const QString &Cmd, const QString &Reply) { m_nextReply.insert(Cmd, Reply); }
    // Sends a notification to a client by its user identifier (listener or polling queue, as the
    // client registered). RawLine, when set, is sent as it stands (not scrambled); Block is sent as
    // it stands after the line.
    void SendNotification(const QString &UserId, const QString &Line, const QByteArray &Block, bool RawLine = false);
    // The user identifiers of the connected clients.
    QStringList ClientIds() const { return m_clients.keys(); }

signals:
    // After every handled request (for tests that wait on the server).
    void RequestHandled(const QString &Cmd);
    // After a notification was delivered to a listener or put into a polling queue.
    void NotificationQueued(const QString &UserId, const QString &Cmd);

private:
    struct TRecord {
        int ID = 0;
        QString Line;
        bool Deleted = false;
    };
    struct TFile {
        QString Name;
        QString VersionLine;
        QString FieldLine;
        QStringList Kategorien, Verwaltung, Filterliste, Tabellen;
        QString Feldnamen;
        QList<TRecord> Records;
        int KategorieColumn = -1; // column of "Kategorie" in the record lines
        qint64 NextID = 1; // may pass the top of the record numbers; then gaps are handed out
        QString Counter = QStringLiteral("1");
        QHash<int, QString> RecordLocks;   // ID -> user
        QHash<QString, QString> ListLocks; // list name -> user
    };
    struct TNote {
        QString Line;     // plain (scrambled when sent) or raw
        QByteArray Block; // packed block, or empty for notifications without one
        bool HasBlock = false;
        bool Raw = false;
    };
    struct TClient {
        QString UserId, UserName, ComputerName;
        QHostAddress Address;
        quint16 RecievePort = 0;
        bool UsePolling = false;
        QString FileName;
        QList<TNote> Queue;    // polling queue
        QList<TNote> Outgoing; // listener deliveries, one connection at a time
        bool Sending = false;
    };
    struct TConnection;

    void loadFolder();
    bool parseFile(const QString &Name, const QByteArray &Bytes);
    QByteArray fileStream(const TFile &F) const;
    TFile *file(const QString &Name);
    QString handshakeKey() const;

    void onNewConnection();
    void onReadyRead(TConnection *C);
    void onDisconnected(TConnection *C);
    void handleLine(TConnection *C, const QString &Line, bool Handshake);
    void handleBlock(TConnection *C);
    void reply(TConnection *C, const QString &Line, const QString &Key);
    void sendBlock(TConnection *C, const QByteArray &Block);
    void sendPolling(TConnection *C, const QString &UserId, QList<TNote> Items, bool WithCount);
    void closeConnection(TConnection *C);
    // Closes a connection at once and forgets it, without handling what it sent.
    void dropConnection(TConnection *C);
public:
    // The connections open now and the bytes of input they hold (for tests).
    int OpenConnections() const { return int(m_connections.size()); }
    qint64 BufferedBytes() const;

private:

    void notifyOthers(const QString &FromUser, const QString &FileName, const QString &Line,
                      const QStringList &BlockLines = QStringList(), bool HasBlock = false);
    void deliver(const QString &UserId, const TNote &Note);
    void pumpOutgoing(const QString &UserId);
    void releaseLocks(const QString &UserId);
    void sendUserCount(const QString &FileName);
    QString lockHolderText(const QString &UserId) const;

    TQlmServerConfig m_config;
    QTcpServer *m_server = nullptr;
    QMap<QString, TFile> m_files;
    QMap<QString, TClient> m_clients;
    QList<TConnection *> m_connections;
    // Notifications of a polling exchange that still wait for the client's next connection.
    QHash<QString, QPair<QString, QList<TNote>>> m_continuations; // peer address -> user, items
    QStringList m_received;
    QByteArray m_nextFileBlock, m_nextListBlock;
    bool m_hasNextFileBlock = false, m_hasNextListBlock = false;
    QHash<QString, QString> m_nextReply;
};

// Runs a TQlmServer on a thread of its own, for tests whose clients block the main thread.
class TQlmServerThread {
public:
    TQlmServerThread() = default;
    ~TQlmServerThread() { Stop(false); }
    TQlmServerThread(const TQlmServerThread &) = delete;
    TQlmServerThread &operator=(const TQlmServerThread &) = delete;

    // Starts the server; False when it could not listen.
    bool Start(const TQlmServerConfig &Config);
    quint16 Port() const { return m_port; }
    QString SessionKey() const { return m_key; }
    // Runs Fn on the server's thread and waits for it.
    void Call(const std::function<void(TQlmServer &)> &Fn);
    void Stop(bool Announce);

private:
    QThread *m_thread = nullptr;
    TQlmServer *m_server = nullptr;
    QObject *m_calls = nullptr; // takes the calls on the server's thread (a child of the server)
    quint16 m_port = 0;
    QString m_key;
};
