#pragma once
// The commands behind the main window's menus and buttons, and the calls the main window makes
// into the units that own the open file.
//
// Commands are registered by handler name ("mnu_SaveClick", "MNU_EditClick", ...). Every menu
// item and button of the main window names its handler in the dynamic property "Handler"; a
// click runs that handler with the item as Sender, behind the exception guard. The units that
// own a command register it once at program start:
//
//     RegisterMainCommand("mnu_SaveClick", [](QObject *Sender) { SaveCurrentFile(); });
//
// A handler that nobody registered tells the user that the command is not available.
#include "tw_msgdlg.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

class QWidget;
class Tfrm_Main;

using TMainCommand = std::function<void(QObject *Sender)>;

void RegisterMainCommand(const QString &Handler, TMainCommand Fn);
void UnregisterMainCommand(const QString &Handler);
bool HasMainCommand(const QString &Handler);
// Runs the handler without a guard (exceptions reach the caller). An unknown handler shows
// CommandNotAvailableText.
void CallMainCommand(const QString &Handler, QObject *Sender);

// What the command table announces to the window parts.
class TMainCommandNotices : public QObject {
    Q_OBJECT
signals:
    // A command is about to run, by its handler's name: work still under way in the window
    // completes first, so the command sees its result.
    void CommandStarting(const QString &Handler);
};
TMainCommandNotices &MainCommandNotices();

// The message shown for a command whose unit is not part of this build: CommandNotAvailableText
// (tw_msgdlg.h).
// The message whose exception offers to create a document from a template instead.
inline const QString NoDocumentOpenText =
    QStringLiteral("Dieser Befehl ist nicht verfügbar, weil kein Dokument geöffnet ist");

// Handler name of a menu item or button (its "Handler" property; empty when it has none).
QString HandlerOf(const QObject *Control);

// The main window's calls into the units of the file session, the program initialisation and
// the address editor, and the test seams of its window parts. Each is installed by its unit at
// start; a test replaces one to see or to stop what the window asks of it. An empty hook does what
// the comment says.
struct TMainWindowHooks {
    // ---- the start of the program
    // Reads the options, loads the lists and shortcuts, installs the application hooks and
    // enables StartTimer as its last step. Empty: the settings steps of the program start
    // (InitProgramSettings), then StartTimer is enabled.
    std::function<void(Tfrm_Main *)> InitProgram;
    // Opens the start file (run once by StartTimer). Empty: the file session's OpenStartFile
    // with the command-line arguments.
    std::function<void()> OpenStartFile;
    // Creates the address window once, after the main window. Empty: no address window.
    std::function<void()> CreateAdrWork;

    // ---- the file session's steps the window runs
    // The close query: asks about unsaved changes and stores the program's state. Empty: the
    // file session's CheckBeforeExit.
    std::function<void(QObject *Sender, bool &CanClose)> CheckBeforeExit;
    // Closes the open file, asking about unsaved changes; False keeps it open. Empty: the file
    // session's CloseAdrFile.
    std::function<bool()> CloseAdrFile;
    // Loads an address file as the current one. Empty: the file session's LoadAdrFile.
    std::function<bool(QString &FileName)> LoadAdrFile;

    // ---- the window parts' seams (lbNamesClick and SetNameListRow are installed by their part
    // only when a test has not put its own in first)
    // Makes one per-address table frame on the given tab sheet (grid editing off, its double
    // click bound to the given function). Empty: the sheet stays empty.
    std::function<QWidget *(QWidget *Sheet, std::function<void()> OnDoubleClick)> CreateSimpleTable;
    // The application-wide message filter (mouse wheel, keyboard routing, clicks swallowed
    // while the address window is open). True when the event was handled.
    std::function<bool(QObject *Target, class QEvent *Event)> HandleAppMessage;
    // Detail refresh of the current address (the name list's click handler). Empty: nothing.
    std::function<void(QObject *Sender)> lbNamesClick;
    // Row of the name list for a display position of the shown list, and its repaint. Empty:
    // nothing.
    std::function<void(int Row)> SetNameListRow;
    // The value of an option global by its name ("OptTextverarbeitung", "OptEditorExename",
    // "OptInvoiceProgramPath", "OptSpreadsheetExename"). Empty: the option globals.
    std::function<QString(const QString &OptName)> OptionText;
};
TMainWindowHooks &MainHooks();

// Shows an exception through the main window's exception handler (or, before the main
// window exists, as an error message). Never throws.
void ReportException(QObject *Sender, const std::exception &E);
void ReportUnknownException(QObject *Sender);

// Runs Fn; an exception that escapes it is shown through ReportException and the program
// goes on. Returns False when an exception was caught.
bool GuardedCall(QObject *Sender, const std::function<void()> &Fn);
