#pragma once
// Notifications of the Quillmap server: when another user changes the shared file, the server
// tells every client that has it open. The network client receives a notification on its
// listening port (a worker thread per connection) or by polling (main thread), decodes it and
// hands it to ProcessServerMessage on the main thread; that one step applies the change to the
// open file's data and brings the main window in step. Nothing else applies notifications, so
// each one takes effect exactly once, whichever way it came.
//
// The window side (lamps, labels, the category box, the address grid, the address window, the
// selection dialog, the network information dialog) follows the signals of TNetNotices. Only the
// two steps that replace a default of this unit are TNetNotifyHooks, which the main window
// installs at start and tests replace.
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

// Program-wide: this run's identity towards the server.
// This run's network user identifier, sent as "UserId=" with every request. A new braced GUID at
// start; the program initialisation replaces it by the identity kept in the settings file.
extern QString NetUserID;

// Keeps the two receivers of notifications (listener workers, polling tick) apart. Held by a
// listener worker for one whole connection and by the polling tick for one exchange; no other
// code takes it. The main thread only ever tries it, so it never blocks on a waiting worker.
QMutex &NotifyLock();

// The names of the notifications the receivers recognise (compared exactly).
bool IsKnownNotification(const QString &Cmd);
// The notifications that are followed by a data block.
bool NotificationHasBlock(const QString &Cmd);

// The server's notifications as the windows see them: sent on the main thread by
// ProcessServerMessage (and by the network client) once the change is in the session.
class TNetNotices : public QObject {
    Q_OBJECT
signals:
    // "Testdaten" reached the listener: the open network information dialog shows "OK".
    void TestDataReceived();
    // "Info": the receive lamp turns green; UserCount is set for "NrOfDBUsers", else empty.
    void InfoReceived(const QString &InfoType, const QString &UserCount);
    // The captions or the categories of the addresses changed: the address grid is made again.
    void AddressGridRepaintRequested();
    // The category now selected in the category box is another one: the shown list follows it.
    void CategoryViewChanged();
    // Every OldKat of the file's addresses is now NewKat (an address being edited follows).
    void CategoryRenamed(const QString &OldKat, const QString &NewKat);
    // The file's filter definitions changed (the selection dialog's list follows).
    void FilterListChanged(const QString &ListText);
    // The value lists of the address window are to be reloaded from IniFile.
    void FieldListsChanged(const QString &IniFile, bool UseAdminList);
    // A server file was closed (by the user or for "CloseServer"): the network icon and the
    // user count go, the lamps turn red.
    void ServerFileClosed();
    // The polling found the server gone (no connection could be made): the lamps turn red and
    // the status line says so, once until the server answers again.
    void ServerConnectionLost();
};
TNetNotices &NetNotices();

// The two steps that the window layer takes in place of this unit's own: each slot, when set,
// replaces that step, so exactly one of them runs.
struct TNetNotifyHooks {
    // Rebuild the shown list for the chosen category and make the address with that ID current
    // again (-1: none). Empty: the shown list is rebuilt from every live address.
    std::function<void(int AdrID)> RefreshViewKeepCurrent;
    // Closing the file for "CloseServer". Empty: CloseAdrFile.
    std::function<bool()> CloseAdrFile;
};
TNetNotifyHooks &NetNotifyHooks();

// Installs hooks for the lifetime of the object and puts the previous ones back afterwards.
class TScopedNetNotifyHooks {
public:
    explicit TScopedNetNotifyHooks(TNetNotifyHooks Hooks) : m_saved(NetNotifyHooks()) { NetNotifyHooks() = std::move(Hooks); }
    ~TScopedNetNotifyHooks() { NetNotifyHooks() = m_saved; }
    TScopedNetNotifyHooks(const TScopedNetNotifyHooks &) = delete;
    TScopedNetNotifyHooks &operator=(const TScopedNetNotifyHooks &) = delete;

private:
    TNetNotifyHooks m_saved;
};

// The main-thread step for one notification: Line is the unscrambled notification line,
// BlockText the text of its data block (lines joined by line feeds, without the final one; empty
// for notifications without a block). Applies the change to AdrList, FieldCaptions, VerwList,
// FilterList and the category box and refreshes the view. A notification with a block whose text
// is empty, an unknown name or an AdrID that is no number changes nothing. Returns True when the
// notification was applied.
bool ProcessServerMessage(const QString &Line, const QString &BlockText = QString());

// The message shown when a change could not be sent to the server.
void ShowServerSendError();
// The reply to a change sent with a data block: True when the server took it ("OK"). Anything
// else means the server does not have the change: a refusal (the server's own text) is shown as
// every refusal of the server is, a failed send with the send-failure message. With KeptLocally
// the change stays in the local list, which is then marked changed, so it is never taken as
// sent; without it the caller leaves the change out locally too.
bool ServerTookChange(const QString &Reply, bool KeptLocally = true);
inline const QString ServerSendErrorText = QStringLiteral("Konnte Nachricht nicht an Server übermitteln!") + QChar(13) + QChar(13) +
                                    QStringLiteral("Es wird empfohlen, das Programm zu beenden und neu zu starten!");
// The message shown when "CloseServer" closed the file: the server announced its end, so it is
// told as an orderly end (a server that vanishes without a word is told by the status lights).
inline const QString ServerClosedText = QStringLiteral(
    "Quillmap Server wurde beendet. Ohne das Serverprogramm kann die Datei nicht im Netzwerkmodus "
    "bearbeitet werden, daher wurde sie geschlossen. Bitte wenden Sie sich an Ihren Netzwerk-Administrator für "
    "weitere Informationen.");
