#pragma once
// Notifications of the Quillmap server: when another user changes the shared file, the server
// tells every client that has it open. The network client receives a notification on its
// listening port (a worker thread per connection) or by polling (main thread), decodes it and
// hands it to ProcessServerMessage on the main thread; that one step applies the change to the
// open file's data and brings the main window in step. Nothing else applies notifications, so
// each one takes effect exactly once, whichever way it came.
//
// The window side (lamps, labels, the category box, the address grid, the address window, the
// selection dialog, the network information dialog) is reached through TNetNotifyHooks, which the
// main window installs at start and tests replace.
#include <QMutex>
#include <QString>

#include <functional>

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

struct TNetNotifyHooks {
    // Rebuild the shown list for the chosen category and make the address with that ID current
    // again (-1: none). Empty: the shown list is rebuilt from every live address.
    std::function<void(int AdrID)> RefreshViewKeepCurrent;
    // "Testdaten" reached the listener: the open network information dialog shows "OK" in green.
    std::function<void()> TestDataReceived;
    // "Info": the receive lamp turns green; UserCount is set for "NrOfDBUsers", else empty.
    std::function<void(const QString &InfoType, const QString &UserCount)> InfoReceived;
    // The address grid sgAdress is repainted (captions or categories changed).
    std::function<void()> RepaintAddressGrid;
    // cboAnsichtChange: the shown list is rebuilt for the category now selected.
    std::function<void()> CategoryViewChanged;
    // The open address window shows OldKat in its category edit while an address is edited:
    // it is set to NewKat.
    std::function<void(const QString &OldKat, const QString &NewKat)> RenameCategoryInEditor;
    // The selection dialog's list shows the new filter list (keeping the selected line).
    std::function<void(const QString &ListText)> FilterListChanged;
    // The value lists of the address window are reloaded.
    std::function<void(const QString &IniFile, bool UseAdminList)> LoadFieldLists;
    // Closing the file for "CloseServer". Empty: CloseAdrFile.
    std::function<bool()> CloseAdrFile;
    // A server file was closed (by the user or for "CloseServer"): the network icon and the
    // user count with its lamps go, the lamps turn red.
    std::function<void()> ServerFileClosed;
    // The polling found the server gone (no connection could be made): the lamps turn red and
    // the status line says so, once until the server answers again.
    std::function<void()> ServerConnectionLost;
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
extern const QString ServerSendErrorText;
// The message shown when "CloseServer" closed the file.
extern const QString ServerClosedText;
