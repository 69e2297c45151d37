/*
 * Keeps a table from handler name to function and runs entries from it on request. CallMainCommand
 * announces the name first and looks it up afterwards, so a slot connected to the notice can still
 * change what is found. GuardedCall passes a thrown exception to the reporting functions, which
 * use the main window if there is one and a message box before that.
 */
#include "frm_main_interface.h"

#include "frm_main.h"
#include "qlm_error.h"
#include "tw_msgdlg.h"

#include <QHash>
#include <QObject>
#include <QVariant>

namespace {
QHash<QString, TMainCommand> &Commands()
{
    // Made on the first call, so a command can be registered even while other units are still
    // initialising their static objects.
    static QHash<QString, TMainCommand> commands;
    return commands;
}
} // namespace

void RegisterMainCommand(const QString &Handler, TMainCommand Fn)
{
    // An empty function could be found but not called, so it removes the name instead. Registering
    // a name again replaces its function.
    if (Fn)
        Commands().insert(Handler, std::move(Fn));
    else
        Commands().remove(Handler);
}

void UnregisterMainCommand(const QString &Handler)
{
    Commands().remove(Handler);
}

bool HasMainCommand(const QString &Handler)
{
    return Commands().contains(Handler);
}

TMainCommandNotices &MainCommandNotices()
{
    static TMainCommandNotices notices;
    return notices;
}

void CallMainCommand(const QString &Handler, QObject *Sender)
{
    emit MainCommandNotices().CommandStarting(Handler);
    const auto it = Commands().constFind(Handler);
    if (it == Commands().constEnd() || !*it) {
        ShowMsg(CommandNotAvailableText);
        return;
    }
    // A copy: the command may register or unregister commands while it runs.
    const TMainCommand fn = *it;
    fn(Sender);
}

QString HandlerOf(const QObject *Control)
{
    return Control ? Control->property("Handler").toString() : QString();
}

TMainWindowHooks &MainHooks()
{
    static TMainWindowHooks hooks;
    return hooks;
}

void ReportException(QObject *Sender, const std::exception &E)
{
    try {
        if (AppWindows.frm_Main) {
            AppWindows.frm_Main->AppException(Sender, E);
            return;
        }
        // The cast gives null for a standard exception; its what() text is then read as UTF-8.
        const auto *own = dynamic_cast<const Exception *>(&E);
        MsgDlg(own ? own->Message() : QString::fromUtf8(E.what()), mtError, mbOK, 0);
    } catch (...) {
        // Showing the message failed; nothing more can be done without losing the program.
    }
}

void ReportUnknownException(QObject *Sender)
{
    try {
        if (AppWindows.frm_Main) {
            AppWindows.frm_Main->AppExceptionUnknown(Sender);
            return;
        }
        MsgDlg(QStringLiteral("Unbekannter Fehler."), mtError, mbOK, 0);
    } catch (...) {
    }
}

bool GuardedCall(QObject *Sender, const std::function<void()> &Fn)
{
    try {
        Fn();
        return true;
    } catch (const std::exception &e) {
        ReportException(Sender, e);
    } catch (...) {
        ReportUnknownException(Sender);
    }
    return false;
}
