#include "qlmserver.h"

#include <utility>

#include "qlm_error.h"
#include "tw_codepage.h"
#include "tw_handover.h"
#include "tw_rc4.h"
#include "tw_scrambler.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

namespace {

const QChar Sep = SepKeyValue;
const QChar FieldSep = SepFields;
constexpr qint64 MaxLine = 1 << 20;
constexpr qint64 MaxBlock = qint64(64) << 20;

QString kv(const QString &Key, const QString &Value)
{
    return Key + QLatin1Char('=') + Value;
}

QString joinFields(const QStringList &Parts)
{
    return Parts.join(Sep);
}

QByteArray packLines(const QStringList &Lines, const QString &Key, bool Ansi = false)
{
    QByteArray payload;
    for (const QString &l : Lines) {
        payload += Ansi ? UnicodeToAnsi(l) : l.toUtf8();
        payload += '\n';
    }
    PackAndEncryptStream(payload, Key);
    return payload;
}

bool isHandshakeCommand(const QString &Cmd)
{
    const QString c = Cmd.toLower();
    return c == QLatin1String("initconnectqlm") || c == QLatin1String("testconnectqlm") ||
           c == QLatin1String("testsendqlm") || c == QLatin1String("testconnectwithserver");
}

// Commands whose line is followed by a data block from the client.
bool hasClientBlock(const QString &Cmd)
{
    static const QStringList cmds = {QStringLiteral("UpdateAndReleaseRecord"), QStringLiteral("InsertAdr"),
                                     QStringLiteral("ChangeKatList"),        QStringLiteral("ChangeFilterList"),
                                     QStringLiteral("ChangeVerwList"),       QStringLiteral("ChangeFileProp"),
                                     QStringLiteral("ChangeAllKat")};
    return cmds.contains(Cmd);
}

bool NotificationHasBlockName(const QString &Cmd)
{
    return Cmd == QLatin1String("do_UpdateRecord") || Cmd == QLatin1String("do_InsertAdr") ||
           Cmd == QLatin1String("do_ChangeKatList") || Cmd == QLatin1String("do_ChangeVerwList") ||
           Cmd == QLatin1String("do_ChangeFilterList");
}

// The number for a new record: the next one while the range of record numbers lasts, then the
// smallest positive number no record carries; -1 (which the client refuses) when none is left.
template <typename TFileT> qint64 newRecordIdOf(TFileT &F)
{
    if (F.NextID <= std::numeric_limits<int>::max())
        return F.NextID++;
    std::vector<int> used;
    used.reserve(size_t(F.Records.size()));
    for (const auto &r : F.Records)
        used.push_back(r.ID);
    std::sort(used.begin(), used.end());
    qint64 candidate = 1;
    for (int id : used) {
        if (id == candidate)
            ++candidate;
        else if (id > candidate)
            break;
    }
    return candidate <= std::numeric_limits<int>::max() ? candidate : -1;
}

QString peerKey(const QHostAddress &A)
{
    bool ok = false;
    const quint32 v4 = A.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : A.toString();
}

} // namespace

struct TQlmServer::TConnection {
    QTcpSocket *Socket = nullptr;
    QByteArray Buffer;
    bool LineDone = false;
    bool ReadingBlock = false;
    bool Refused = false; // answered before its block: the block is read but changes nothing
    QString Line; // the unscrambled request line
    QString Cmd;
    QTimer *ContinuationTimer = nullptr;
    QTimer *IdleTimer = nullptr;
};

TQlmServer::TQlmServer(const TQlmServerConfig &Config, QObject *Parent) : QObject(Parent), m_config(Config) {}

TQlmServer::~TQlmServer()
{
    Stop(false);
}

QString TQlmServer::handshakeKey() const
{
    if (!m_config.HandshakeKey.isEmpty())
        return m_config.HandshakeKey;
    const QString key = IniReadString(QStringLiteral("Optionen"), QStringLiteral("HandshakeKey"), QString());
    return key.isEmpty() ? QString::fromLatin1(DefaultHandshakeKey) : key;
}

QString TQlmServer::SessionKey() const
{
    return m_config.ServerName + m_config.ServerVersion.right(6);
}

bool TQlmServer::Start()
{
    loadFolder();
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &TQlmServer::onNewConnection);
    if (!m_server->listen(m_config.Address, m_config.Port)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

quint16 TQlmServer::Port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void TQlmServer::Stop(bool Announce)
{
    if (!m_server)
        return;
    if (Announce) {
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
            if (!it->FileName.isEmpty())
                deliver(it.key(), TNote{kv(QStringLiteral("cmd"), QStringLiteral("CloseServer")), {}, false, false});
        // Let the announcements reach the listeners before the server goes.
        QElapsedTimer clock;
        clock.start();
        auto pending = [this] {
            for (const TClient &c : m_clients)
                if (c.Sending || !c.Outgoing.isEmpty())
                    return true;
            return false;
        };
        while (pending() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    m_server->close();
    // Aborting a socket reports its disconnection at once; the list is emptied first so that
    // the disconnection handler does not free the same connection while it is walked here.
    const QList<TConnection *> open = std::exchange(m_connections, {});
    for (TConnection *c : open) {
        c->Socket->abort();
        c->Socket->deleteLater();
        delete c;
    }
    delete m_server;
    m_server = nullptr;
}

// ---------------------------------------------------------------- files
void TQlmServer::loadFolder()
{
    m_files.clear();
    if (m_config.Folder.isEmpty())
        return;
    const QDir dir(m_config.Folder);
    // by name (not reached): the stand-in server of the network tests reads the folder its starter gives it (a test's
    //   temporary folder)
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        // by name (not reached): as above
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            parseFile(name, f.readAll());
    }
}

bool TQlmServer::parseFile(const QString &Name, const QByteArray &Bytes)
{
    QByteArray b = Bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    if (!b.startsWith("@tw-VER@"))
        return false;
    QStringList lines = QString::fromUtf8(b).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2)
        return false;
    TFile f;
    f.Name = Name;
    f.VersionLine = lines[0];
    f.FieldLine = lines[1];
    const QStringList cols = f.FieldLine.split(FieldSep);
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].compare(QLatin1String("Kategorie"), Qt::CaseInsensitive) == 0)
            f.KategorieColumn = i;
    QStringList *section = nullptr;
    bool records = false;
    for (int i = 2; i < lines.size(); ++i) {
        const QString &l = lines[i];
        if (records) {
            TRecord r;
            r.ID = l.section(FieldSep, 0, 0).toInt();
            r.Line = l;
            f.NextID = qMax(f.NextID, qint64(r.ID) + 1);
            f.Records.append(r);
            continue;
        }
        if (l == QLatin1String("-@Mode:Kategorien"))
            section = &f.Kategorien;
        else if (l == QLatin1String("-@Mode:Verwaltung"))
            section = &f.Verwaltung;
        else if (l == QLatin1String("-@Mode:Filterliste"))
            section = &f.Filterliste;
        else if (l == QLatin1String("-@Mode:Tabellen"))
            section = &f.Tabellen;
        else if (l == QLatin1String("-@Mode:Feldnamen"))
            section = nullptr, f.Feldnamen.clear();
        else if (l == QLatin1String("-@Mode:Datensatz"))
            records = true;
        else if (section)
            section->append(l);
        else
            f.Feldnamen = l;
    }
    m_files.insert(Name, f);
    return true;
}

QByteArray TQlmServer::fileStream(const TFile &F) const
{
    QStringList out;
    QString version = F.VersionLine;
    int live = 0;
    for (const TRecord &r : F.Records)
        live += r.Deleted ? 0 : 1;
    SetSepField(FieldSep, version, QString::number(live), 6);
    out << version << F.FieldLine << QStringLiteral("-@Mode:Kategorien") << F.Kategorien
        << QStringLiteral("-@Mode:Verwaltung") << F.Verwaltung << QStringLiteral("-@Mode:Feldnamen") << F.Feldnamen
        << QStringLiteral("-@Mode:Filterliste") << F.Filterliste << QStringLiteral("-@Mode:Tabellen") << F.Tabellen
        << QStringLiteral("-@Mode:Datensatz");
    for (const TRecord &r : F.Records)
        if (!r.Deleted)
            out << r.Line;
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &l : out) {
        bytes += l.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

TQlmServer::TFile *TQlmServer::file(const QString &Name)
{
    auto it = m_files.find(Name);
    return it == m_files.end() ? nullptr : &it.value();
}

QStringList TQlmServer::RecordLines(const QString &FileName) const
{
    QStringList out;
    auto it = m_files.find(FileName);
    if (it != m_files.end())
        for (const TRecord &r : it->Records)
            if (!r.Deleted)
                out << r.Line;
    return out;
}

// ---------------------------------------------------------------- connections
void TQlmServer::onNewConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        const QString peer = peerKey(s->peerAddress());
        // The oldest connections come first: the one that has waited longest without a line goes.
        QList<TConnection *> idle;
        for (TConnection *o : std::as_const(m_connections))
            if (!o->LineDone && !o->ReadingBlock && peerKey(o->Socket->peerAddress()) == peer)
                idle.append(o);
        for (qsizetype i = 0; i + m_config.MaxIdlePerAddress <= idle.size(); ++i)
            dropConnection(idle.at(i));
        if (m_connections.size() >= m_config.MaxConnections) {
            s->abort();
            s->deleteLater();
            continue;
        }
        auto *c = new TConnection;
        c->Socket = s;
        m_connections.append(c);
        c->IdleTimer = new QTimer(s);
        c->IdleTimer->setSingleShot(true);
        connect(c->IdleTimer, &QTimer::timeout, this, [this, c] {
            if (m_connections.contains(c))
                dropConnection(c);
        });
        c->IdleTimer->start(m_config.IdleTimeoutMs);
        connect(s, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        // A block on its way to a slow client is no idle connection.
        connect(s, &QTcpSocket::bytesWritten, this, [this, c] {
            if (m_connections.contains(c))
                c->IdleTimer->start(m_config.IdleTimeoutMs);
        });
        connect(s, &QTcpSocket::disconnected, this, [this, c] { onDisconnected(c); });
        if (m_continuations.contains(peer)) {
            // A polling client comes back for the rest of its notifications without writing.
            c->ContinuationTimer = new QTimer(s);
            c->ContinuationTimer->setSingleShot(true);
            connect(c->ContinuationTimer, &QTimer::timeout, this, [this, c, peer] {
                if (!m_connections.contains(c) || c->LineDone || !c->Buffer.isEmpty() || !m_continuations.contains(peer))
                    return;
                auto cont = m_continuations.take(peer);
                c->LineDone = true;
                sendPolling(c, cont.first, cont.second, false);
            });
            c->ContinuationTimer->start(m_config.ContinuationWaitMs);
        }
    }
}

void TQlmServer::closeConnection(TConnection *C)
{
    if (C->Socket->state() == QAbstractSocket::ConnectedState)
        C->Socket->disconnectFromHost();
}

void TQlmServer::dropConnection(TConnection *C)
{
    m_connections.removeOne(C);
    C->IdleTimer->stop();
    if (C->ContinuationTimer)
        C->ContinuationTimer->stop();
    C->Socket->disconnect(this);
    C->Socket->abort();
    C->Socket->deleteLater();
    delete C;
}

qint64 TQlmServer::BufferedBytes() const
{
    qint64 total = 0;
    for (const TConnection *c : m_connections)
        total += c->Buffer.size();
    return total;
}

void TQlmServer::onDisconnected(TConnection *C)
{
    if (!m_connections.contains(C))
        return;
    if (C->ContinuationTimer)
        C->ContinuationTimer->stop();
    C->IdleTimer->stop();
    if (C->ReadingBlock && !C->Refused) {
        C->Buffer += C->Socket->readAll();
        handleBlock(C);
    }
    m_connections.removeOne(C);
    C->Socket->deleteLater();
    delete C;
}

void TQlmServer::onReadyRead(TConnection *C)
{
    if (!m_connections.contains(C))
        return;
    C->IdleTimer->start(m_config.IdleTimeoutMs);
    C->Buffer += C->Socket->readAll();
    if (BufferedBytes() > m_config.MaxBufferedBytes) {
        dropConnection(C); // the memory of the server is shared by every client
        return;
    }
    if (C->ReadingBlock) {
        if (C->Buffer.size() > MaxBlock) {
            C->ReadingBlock = false;
            C->Socket->abort();
        }
        return;
    }
    if (C->LineDone)
        return;
    const qsizetype lf = C->Buffer.indexOf('\n');
    if (lf < 0) {
        if (C->Buffer.size() > MaxLine)
            C->Socket->abort();
        return;
    }
    QByteArray raw = C->Buffer.left(lf);
    C->Buffer.remove(0, lf + 1);
    if (raw.endsWith('\r'))
        raw.chop(1);
    C->LineDone = true;
    const QString scrambled = QString::fromUtf8(raw);
    // The handshake and the connection tests come under the handshake key, all else under the
    // session key: the command name tells which one fits.
    const QString hs = UnscrambleText(scrambled, handshakeKey());
    if (isHandshakeCommand(GetKeyedValue(QStringLiteral("cmd"), hs))) {
        handleLine(C, hs, true);
        return;
    }
    handleLine(C, UnscrambleText(scrambled, SessionKey()), false);
}

void TQlmServer::reply(TConnection *C, const QString &Line, const QString &Key)
{
    C->Socket->write(ScrambleText(Line, Key).toUtf8() + "\r\n");
}

void TQlmServer::sendBlock(TConnection *C, const QByteArray &Block)
{
    C->Socket->write(Block);
    closeConnection(C);
}

QString TQlmServer::lockHolderText(const QString &UserId) const
{
    const auto it = m_clients.find(UserId);
    if (it == m_clients.end())
        return QStringLiteral("einem anderen Benutzer");
    return it->UserName + QStringLiteral(" (") + it->ComputerName + QStringLiteral(")");
}

void TQlmServer::handleLine(TConnection *C, const QString &Line, bool Handshake)
{
    const QString cmd = GetKeyedValue(QStringLiteral("cmd"), Line);
    const QString user = GetKeyedValue(QStringLiteral("UserId"), Line);
    C->Line = Line;
    C->Cmd = cmd;
    m_received << cmd;
    const QString key = Handshake ? handshakeKey() : SessionKey();
    const QString peer = C->Socket->peerAddress().toString();
    const QString local = C->Socket->localAddress().toString();

    if (m_nextReply.contains(cmd)) {
        reply(C, m_nextReply.take(cmd), key);
        // Out at once: the client's end of the block may already be read, and the socket that
        // sees it closes without sending what still waits in its buffer.
        C->Socket->flush();
        if (hasClientBlock(cmd) && C->Socket->state() == QAbstractSocket::ConnectedState) {
            // A refused change: the client still sends its block and then reads this answer;
            // closing before the block is in would reset the connection and lose the answer.
            C->Refused = true;
            C->ReadingBlock = true;
        } else {
            closeConnection(C);
        }
        emit RequestHandled(cmd);
        return;
    }

    if (cmd == QLatin1String("InitConnectQLM")) {
        TClient &cl = m_clients[user];
        cl.UserId = user;
        cl.UserName = GetKeyedValue(QStringLiteral("UserName"), Line);
        cl.ComputerName = GetKeyedValue(QStringLiteral("ComputerName"), Line);
        cl.Address = C->Socket->peerAddress();
        cl.RecievePort = quint16(GetKeyedValue(QStringLiteral("RecievePort"), Line).toUInt());
        cl.UsePolling = GetKeyedValue(QStringLiteral("UsePolling"), Line) == QLatin1String("True");
        reply(C, m_config.HandshakeFirstLine, key);
        reply(C,
              joinFields({kv(QStringLiteral("ClientIP"), peer), kv(QStringLiteral("ServerIP"), local),
                          kv(QStringLiteral("ServerVer"), m_config.ServerVersion),
                          kv(QStringLiteral("ServerName"), m_config.ServerName)}),
              key);
        closeConnection(C);
    } else if (cmd == QLatin1String("TestConnectQLM")) {
        reply(C,
              joinFields({kv(QStringLiteral("ServerVer"), m_config.ServerVersion), kv(QStringLiteral("ServerIP"), local),
                          kv(QStringLiteral("ClientIP"), peer), kv(QStringLiteral("ServerName"), m_config.ServerName),
                          kv(QStringLiteral("ServerVerBase"), m_config.ServerVersion)}),
              key);
        closeConnection(C);
    } else if (cmd == QLatin1String("TestSendQLM")) {
        reply(C, QStringLiteral("OK"), key);
        closeConnection(C);
        // The test notification goes straight to the listening port named in the request.
        TClient probe;
        probe.UserId = QStringLiteral("#test#") + user;
        probe.Address = C->Socket->peerAddress();
        probe.RecievePort = quint16(GetKeyedValue(QStringLiteral("RecievePort"), Line).toUInt());
        m_clients.insert(probe.UserId, probe);
        deliver(probe.UserId, TNote{kv(QStringLiteral("cmd"), QStringLiteral("Testdaten")), {}, false, false});
    } else if (cmd.compare(QLatin1String("TestConnectWithServer"), Qt::CaseInsensitive) == 0 ||
               cmd == QLatin1String("TestGetFromServer")) {
        reply(C, QStringLiteral("OK"), key);
        closeConnection(C);
    } else if (cmd == QLatin1String("GetDBFiles")) {
        if (m_hasNextListBlock) {
            m_hasNextListBlock = false;
            sendBlock(C, m_nextListBlock);
        } else {
            sendBlock(C, packLines(m_files.keys(), SessionKey(), true));
        }
    } else if (cmd == QLatin1String("GetThisFile")) {
        const QString name = GetKeyedValue(QStringLiteral("FileName"), Line);
        if (m_hasNextFileBlock) {
            m_hasNextFileBlock = false;
            sendBlock(C, m_nextFileBlock);
        } else if (TFile *f = file(name)) {
            QByteArray block = fileStream(*f);
            PackAndEncryptStream(block, SessionKey());
            if (m_clients.contains(user))
                m_clients[user].FileName = name;
            sendBlock(C, block);
            sendUserCount(name);
        } else {
            closeConnection(C);
        }
    } else if (cmd == QLatin1String("NewMsgThere")) {
        QList<TNote> items;
        if (m_clients.contains(user))
            items.swap(m_clients[user].Queue);
        sendPolling(C, user, items, true);
    } else if (cmd == QLatin1String("DisconnectClient")) {
        releaseLocks(user);
        const QString was = m_clients.value(user).FileName;
        m_clients.remove(user);
        closeConnection(C);
        if (!was.isEmpty())
            sendUserCount(was);
    } else if (hasClientBlock(cmd)) {
        C->ReadingBlock = true;
        if (C->Socket->state() != QAbstractSocket::ConnectedState) {
            C->ReadingBlock = false;
            handleBlock(C);
        }
        return; // handled when the client has closed the connection
    } else {
        const QString fileName = GetKeyedValue(QStringLiteral("File"), Line);
        TFile *f = file(fileName);
        const int adrId = GetKeyedValue(QStringLiteral("AdrID"), Line).toInt();
        QString answer = QStringLiteral("OK");
        auto listLock = [&](const QString &list) {
            if (!f)
                return QStringLiteral("Datei ist auf dem Server nicht geöffnet!");
            const QString holder = f->ListLocks.value(list);
            if (!holder.isEmpty() && holder != user)
                return QStringLiteral("Die Liste wird zur Zeit von ") + lockHolderText(holder) +
                       QStringLiteral(" bearbeitet!");
            f->ListLocks.insert(list, user);
            return QStringLiteral("OK");
        };
        auto recordLock = [&]() -> QString {
            if (!f)
                return QStringLiteral("Datei ist auf dem Server nicht geöffnet!");
            const QString holder = f->RecordLocks.value(adrId);
            if (!holder.isEmpty() && holder != user)
                return QStringLiteral("Die Adresse wird zur Zeit von ") + lockHolderText(holder) +
                       QStringLiteral(" bearbeitet!");
            return QStringLiteral("OK");
        };
        if (cmd == QLatin1String("CanEditAdr")) {
            answer = recordLock();
            if (answer == QLatin1String("OK"))
                f->RecordLocks.insert(adrId, user);
        } else if (cmd == QLatin1String("CanDeleteAdr") || cmd == QLatin1String("req_UndeleteAdr")) {
            answer = recordLock();
            const bool del = cmd == QLatin1String("CanDeleteAdr");
            if (answer == QLatin1String("OK")) {
                bool found = false;
                for (TRecord &r : f->Records)
                    if (r.ID == adrId && r.Deleted != del) {
                        r.Deleted = del;
                        found = true;
                        break;
                    }
                if (found)
                    notifyOthers(user, fileName,
                                 joinFields({kv(QStringLiteral("cmd"), del ? QStringLiteral("do_DeleteAdr")
                                                                           : QStringLiteral("do_UndeleteAdr")),
                                             kv(QStringLiteral("AdrID"), QString::number(adrId)),
                                             kv(QStringLiteral("File"), fileName)}));
                else
                    answer = QStringLiteral("Adresse nicht gefunden!");
            }
        } else if (cmd == QLatin1String("Can_EditKatList")) {
            answer = listLock(QStringLiteral("Kat"));
        } else if (cmd == QLatin1String("Can_EditFilterList")) {
            answer = listLock(QStringLiteral("Filter"));
        } else if (cmd == QLatin1String("Can_EditVerwList")) {
            answer = listLock(QStringLiteral("Verw"));
        } else if (cmd == QLatin1String("can_EditFileProp")) {
            answer = listLock(QStringLiteral("FileProp"));
        } else if (cmd == QLatin1String("Can_EditCounter")) {
            answer = listLock(QStringLiteral("Counter"));
            if (answer == QLatin1String("OK"))
                answer = QStringLiteral("OK:") + f->Counter;
            else
                answer = QStringLiteral("NOK:") + answer;
        } else if (cmd == QLatin1String("ReleaseCounter")) {
            for (TFile &ff : m_files)
                if (ff.ListLocks.value(QStringLiteral("Counter")) == user) {
                    ff.Counter = GetKeyedValue(QStringLiteral("counter"), Line);
                    ff.ListLocks.remove(QStringLiteral("Counter"));
                }
        } else if (cmd == QLatin1String("GetNewAdrID")) {
            answer = f ? QString::number(newRecordIdOf(*f)) : QStringLiteral("Datei ist auf dem Server nicht geöffnet!");
        } else if (cmd == QLatin1String("ReleaseRecord")) {
            if (f && f->RecordLocks.value(adrId) == user)
                f->RecordLocks.remove(adrId);
        } else if (cmd == QLatin1String("ReleaseKatList") || cmd == QLatin1String("ReleaseFilterList") ||
                   cmd == QLatin1String("ReleaseVerwList") || cmd == QLatin1String("ReleaseFileProp")) {
            const QString list = cmd == QLatin1String("ReleaseKatList")      ? QStringLiteral("Kat")
                                 : cmd == QLatin1String("ReleaseFilterList") ? QStringLiteral("Filter")
                                 : cmd == QLatin1String("ReleaseVerwList")   ? QStringLiteral("Verw")
                                                                             : QStringLiteral("FileProp");
            if (f && f->ListLocks.value(list) == user)
                f->ListLocks.remove(list);
        } else if (cmd == QLatin1String("CloseFile")) {
            releaseLocks(user);
            const QString was = m_clients.value(user).FileName;
            if (m_clients.contains(user))
                m_clients[user].FileName.clear();
            if (!was.isEmpty())
                sendUserCount(was);
            if (fileName.isEmpty()) { // sent as a message: no reply
                closeConnection(C);
                emit RequestHandled(cmd);
                return;
            }
        } else if (cmd == QLatin1String("CanInsertAdr") || cmd == QLatin1String("Can_AssignDocs") ||
                   cmd == QLatin1String("Can_CompareAdr") || cmd == QLatin1String("Can_ExportAdr") ||
                   cmd == QLatin1String("Can_ImportAdr") || cmd == QLatin1String("req_SaveExplizit")) {
            if (!f)
                answer = QStringLiteral("Datei ist auf dem Server nicht geöffnet!");
        } else {
            answer = QStringLiteral("Unbekannter Befehl: ") + cmd;
        }
        reply(C, answer, key);
        closeConnection(C);
    }
    emit RequestHandled(cmd);
}

void TQlmServer::handleBlock(TConnection *C)
{
    C->ReadingBlock = false;
    QByteArray payload = C->Buffer;
    C->Buffer.clear();
    QString text;
    try {
        DecryptAndUnpackStream(payload, SessionKey());
        text = QString::fromUtf8(payload);
    } catch (const Exception &) {
        emit RequestHandled(C->Cmd);
        return; // a damaged block changes nothing
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QString &line = C->Line;
    const QString cmd = C->Cmd;
    const QString user = GetKeyedValue(QStringLiteral("UserId"), line);
    const QString fileName = GetKeyedValue(QStringLiteral("File"), line);
    TFile *f = file(fileName);
    if (!f) {
        emit RequestHandled(cmd);
        return;
    }
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    if (cmd == QLatin1String("UpdateAndReleaseRecord") || cmd == QLatin1String("InsertAdr")) {
        const int adrId = GetKeyedValue(QStringLiteral("AdrID"), line).toInt();
        QString rec = lines.value(0);
        const int columns = int(f->FieldLine.count(FieldSep)) + 1;
        while (rec.endsWith(FieldSep) && rec.count(FieldSep) >= columns)
            rec.chop(1);
        const bool insert = cmd == QLatin1String("InsertAdr");
        if (insert) {
            f->Records.append(TRecord{adrId, rec, false});
            f->NextID = qMax(f->NextID, qint64(adrId) + 1);
        } else {
            for (TRecord &r : f->Records)
                if (r.ID == adrId && !r.Deleted)
                    r.Line = rec;
            f->RecordLocks.remove(adrId);
        }
        notifyOthers(user, fileName,
                     joinFields({kv(QStringLiteral("cmd"), insert ? QStringLiteral("do_InsertAdr")
                                                                  : QStringLiteral("do_UpdateRecord")),
                                 kv(QStringLiteral("AdrID"), QString::number(adrId)), kv(QStringLiteral("File"), fileName)}),
                     {rec}, true);
    } else if (cmd == QLatin1String("ChangeKatList") || cmd == QLatin1String("ChangeFilterList") ||
               cmd == QLatin1String("ChangeVerwList")) {
        QString note, lock;
        if (cmd == QLatin1String("ChangeKatList"))
            f->Kategorien = lines, note = QStringLiteral("do_ChangeKatList"), lock = QStringLiteral("Kat");
        else if (cmd == QLatin1String("ChangeFilterList"))
            f->Filterliste = lines, note = QStringLiteral("do_ChangeFilterList"), lock = QStringLiteral("Filter");
        else
            f->Verwaltung = lines, note = QStringLiteral("do_ChangeVerwList"), lock = QStringLiteral("Verw");
        f->ListLocks.remove(lock);
        notifyOthers(user, fileName, joinFields({kv(QStringLiteral("cmd"), note), kv(QStringLiteral("File"), fileName)}),
                     lines, true);
    } else if (cmd == QLatin1String("ChangeFileProp")) {
        f->Feldnamen = GetKeyedValue(QStringLiteral("Fields"), line);
        f->ListLocks.remove(QStringLiteral("FileProp"));
        notifyOthers(user, fileName,
                     joinFields({kv(QStringLiteral("cmd"), QStringLiteral("do_ChangeFileProp")),
                                 kv(QStringLiteral("Fields"), f->Feldnamen), kv(QStringLiteral("File"), fileName)}));
    } else if (cmd == QLatin1String("ChangeAllKat")) {
        const QString oldKat = GetKeyedValue(QStringLiteral("OldKat"), line);
        const QString newKat = GetKeyedValue(QStringLiteral("NewKat"), line);
        if (f->KategorieColumn >= 0) {
            for (TRecord &r : f->Records) {
                QStringList fields = r.Line.split(FieldSep);
                if (f->KategorieColumn >= fields.size())
                    continue;
                QString kat = fields[f->KategorieColumn];
                const int n = CountSepFields(QLatin1Char('+'), kat);
                for (int i = 1; i <= n; ++i)
                    if (GetSepField(QLatin1Char('+'), kat, i).trimmed() == oldKat)
                        SetSepField(QLatin1Char('+'), kat, newKat, i);
                fields[f->KategorieColumn] = kat;
                r.Line = fields.join(FieldSep);
            }
        }
        notifyOthers(user, fileName,
                     joinFields({kv(QStringLiteral("cmd"), QStringLiteral("do_ChangeAllKat")),
                                 kv(QStringLiteral("OldKat"), oldKat), kv(QStringLiteral("NewKat"), newKat),
                                 kv(QStringLiteral("File"), fileName)}));
    }
    emit RequestHandled(cmd);
}

// ---------------------------------------------------------------- notifications
void TQlmServer::sendPolling(TConnection *C, const QString &UserId, QList<TNote> Items, bool WithCount)
{
    const QString key = SessionKey();
    if (WithCount)
        reply(C, QString::number(Items.size()), key);
    while (!Items.isEmpty()) {
        const TNote n = Items.takeFirst();
        if (n.Raw)
            C->Socket->write(n.Line.toUtf8() + "\r\n");
        else
            reply(C, n.Line, key);
        if (n.HasBlock) {
            C->Socket->write(n.Block);
            if (!Items.isEmpty())
                m_continuations.insert(peerKey(C->Socket->peerAddress()), qMakePair(UserId, Items));
            break;
        }
    }
    closeConnection(C);
}

void TQlmServer::notifyOthers(const QString &FromUser, const QString &FileName, const QString &Line,
                              const QStringList &BlockLines, bool HasBlock)
{
    TNote n;
    n.Line = Line;
    n.HasBlock = HasBlock;
    if (HasBlock)
        n.Block = packLines(BlockLines, SessionKey());
    const QStringList ids = m_clients.keys();
    for (const QString &id : ids)
        if (id != FromUser && m_clients[id].FileName == FileName)
            deliver(id, n);
}

void TQlmServer::SendNotification(const QString &UserId, const QString &Line, const QByteArray &Block, bool RawLine)
{
    TNote n;
    n.Line = Line;
    n.Block = Block;
    n.HasBlock = !Block.isEmpty() || NotificationHasBlockName(GetKeyedValue(QStringLiteral("cmd"), Line));
    n.Raw = RawLine;
    deliver(UserId, n);
}

void TQlmServer::deliver(const QString &UserId, const TNote &Note)
{
    auto it = m_clients.find(UserId);
    if (it == m_clients.end())
        return;
    const QString cmd = GetKeyedValue(QStringLiteral("cmd"), Note.Line);
    if (it->UsePolling) {
        it->Queue.append(Note);
    } else {
        it->Outgoing.append(Note);
        pumpOutgoing(UserId);
    }
    emit NotificationQueued(UserId, cmd);
}

// Listener deliveries to one client go one connection at a time, in order.
void TQlmServer::pumpOutgoing(const QString &UserId)
{
    auto it = m_clients.find(UserId);
    if (it == m_clients.end() || it->Sending || it->Outgoing.isEmpty())
        return;
    it->Sending = true;
    const TNote n = it->Outgoing.takeFirst();
    auto *s = new QTcpSocket(this);
    const QString key = SessionKey();
    auto finish = [this, s, UserId] {
        s->deleteLater();
        auto c = m_clients.find(UserId);
        if (c == m_clients.end())
            return;
        c->Sending = false;
        if (UserId.startsWith(QLatin1String("#test#")) && c->Outgoing.isEmpty())
            m_clients.erase(c);
        else
            pumpOutgoing(UserId);
    };
    connect(s, &QTcpSocket::connected, this, [s, n, key] {
        s->write(n.Raw ? n.Line.toUtf8() + "\r\n" : ScrambleText(n.Line, key).toUtf8() + "\r\n");
        if (n.HasBlock)
            s->write(n.Block);
        s->disconnectFromHost();
    });
    connect(s, &QTcpSocket::disconnected, this, finish);
    connect(s, &QTcpSocket::errorOccurred, this, [s, finish](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // disconnected follows
        if (s->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    s->connectToHost(it->Address, it->RecievePort);
}

void TQlmServer::releaseLocks(const QString &UserId)
{
    for (TFile &f : m_files) {
        for (auto it = f.RecordLocks.begin(); it != f.RecordLocks.end();)
            it = it.value() == UserId ? f.RecordLocks.erase(it) : std::next(it);
        for (auto it = f.ListLocks.begin(); it != f.ListLocks.end();)
            it = it.value() == UserId ? f.ListLocks.erase(it) : std::next(it);
    }
}

void TQlmServer::sendUserCount(const QString &FileName)
{
    int count = 0;
    for (const TClient &c : m_clients)
        count += c.FileName == FileName ? 1 : 0;
    const QString line = joinFields({kv(QStringLiteral("cmd"), QStringLiteral("Info")),
                                     kv(QStringLiteral("Info-Type"), QStringLiteral("NrOfDBUsers")),
                                     kv(QStringLiteral("UserCount"), QString::number(count))});
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
        if (it->FileName == FileName)
            deliver(it.key(), TNote{line, {}, false, false});
}

// ---------------------------------------------------------------- thread runner
namespace {

// What the caller of TQlmServerThread::Call waits for: its call done, under a lock the sanitizer
// sees.
struct TCallEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

// A call for the server's thread, posted as an event of its own: Qt queues and delivers it under
// locks of its own, which ThreadSanitizer does not see, so the event is marked as handed over once
// it is made, and taken over first thing on the server's thread. Its end is told when Qt deletes
// it, after the call or undelivered.
struct TServerCall final : QEvent {
    static QEvent::Type Kind()
    {
        static const QEvent::Type kind = QEvent::Type(QEvent::registerEventType());
        return kind;
    }
    TServerCall(const std::function<void(TQlmServer &)> &Fn, TCallEnd &End) : QEvent(Kind()), fn(Fn), end(End)
    {
        MarkHandOver(this);
    }
    ~TServerCall() override
    {
        const std::lock_guard<std::mutex> l(end.lock);
        end.done = true;
        end.changed.notify_all();
    }

    const std::function<void(TQlmServer &)> &fn;
    TCallEnd &end;
};

// Takes the calls on the server's thread; a child of the server, so it moves with it.
class TServerCalls final : public QObject {
public:
    explicit TServerCalls(TQlmServer *Server) : QObject(Server), m_server(Server) {}
    bool event(QEvent *E) override
    {
        if (E->type() != TServerCall::Kind())
            return QObject::event(E);
        const auto *call = static_cast<TServerCall *>(E);
        MarkTakeOver(call);
        call->fn(*m_server);
        return true;
    }

private:
    TQlmServer *const m_server;
};

} // namespace

bool TQlmServerThread::Start(const TQlmServerConfig &Config)
{
    Stop(false);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("QlmServerStandIn"));
    m_thread->start();
    m_server = new TQlmServer(Config);
    m_calls = new TServerCalls(m_server);
    m_server->moveToThread(m_thread);
    bool ok = false;
    Call([&](TQlmServer &s) {
        ok = s.Start();
        m_port = s.Port();
        m_key = s.SessionKey();
    });
    if (!ok) {
        Stop(false);
        return false;
    }
    return true;
}

void TQlmServerThread::Call(const std::function<void(TQlmServer &)> &Fn)
{
    if (!m_server)
        return;
    TCallEnd end;
    QCoreApplication::postEvent(m_calls, new TServerCall(Fn, end));
    std::unique_lock<std::mutex> l(end.lock);
    end.changed.wait(l, [&] { return end.done; });
}

void TQlmServerThread::Stop(bool Announce)
{
    if (!m_thread)
        return;
    if (m_server) {
        TQlmServer *s = m_server;
        QThread *caller = QThread::currentThread();
        Call([Announce, caller](TQlmServer &Server) {
            Server.Stop(Announce);
            Server.moveToThread(caller);
        });
        m_server = nullptr;
        m_calls = nullptr;
        m_thread->quit();
        m_thread->wait();
        delete s;
    }
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
