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

#include <QString>
#include <exception>
#include <functional>

class QObject;
class QWidget;
class Tfrm_Main;

using TMainCommand = std::function<void(QObject *Sender)>;

void RegisterMainCommand(const QString &Handler, TMainCommand Fn);
void UnregisterMainCommand(const QString &Handler);
bool HasMainCommand(const QString &Handler);
// Runs the handler without a guard (exceptions reach the caller). An unknown handler shows
// CommandNotAvailableText.
void CallMainCommand(const QString &Handler, QObject *Sender);
// Called with the handler's name before every command runs (work still under way in the window
// completes first, so the command sees its result). Empty: nothing.
void SetBeforeMainCommand(std::function<void(const QString &Handler)> Fn);

// The message shown for a command whose unit is not part of this build: CommandNotAvailableText
// (tw_msgdlg.h).
// The message whose exception offers to create a document from a template instead.
inline const QString NoDocumentOpenText =
    QStringLiteral("Dieser Befehl ist nicht verfügbar, weil kein Dokument geöffnet ist");

// Handler name of a menu item or button (its "Handler" property; empty when it has none).
QString HandlerOf(const QObject *Control);

// Calls into the units of the file session, the program initialisation and the address editor.
// Each is installed by its unit at start; an empty hook does what the comment says.
struct TMainWindowHooks {
    // Reads the options, loads the lists and shortcuts, installs the application hooks and
    // enables StartTimer as its last step. Empty: the settings steps of the program start
    // (InitProgramSettings), then StartTimer is enabled.
    std::function<void(Tfrm_Main *)> InitProgram;
    // Restores the window position and shows the start tips. Empty: nothing.
    std::function<void()> ShowTipsAtStart;
    // The close query: asks about unsaved changes and stores the program's state. Empty: the
    // file session's CheckBeforeExit.
    std::function<void(QObject *Sender, bool &CanClose)> CheckBeforeExit;
    // Opens the start file (run once by StartTimer). Empty: the file session's OpenStartFile
    // with the command-line arguments.
    std::function<void()> OpenStartFile;
    // Closes the open file, asking about unsaved changes; False keeps it open. Empty: the file
    // session's CloseAdrFile.
    std::function<bool()> CloseAdrFile;
    // Loads an address file as the current one. Empty: the file session's LoadAdrFile.
    std::function<bool(QString &FileName)> LoadAdrFile;
    // Makes one per-address table frame on the given tab sheet (grid editing off, its double
    // click bound to the given function). Empty: the sheet stays empty.
    std::function<QWidget *(QWidget *Sheet, std::function<void()> OnDoubleClick)> CreateSimpleTable;
    // Creates the address window once, after the main window.
    std::function<void()> CreateAdrWork;
    // The application-wide message filter (mouse wheel, keyboard routing, clicks swallowed
    // while the address window is open). True when the event was handled.
    std::function<bool(QObject *Target, class QEvent *Event)> HandleAppMessage;
    // Detail refresh of the current address (the name list's click handler).
    std::function<void(QObject *Sender)> lbNamesClick;
    // The value of an option global by its name ("OptTextverarbeitung", "OptEditorExename",
    // "OptInvoiceProgramPath", "OptSpreadsheetExename"). Empty: the option globals.
    std::function<QString(const QString &OptName)> OptionText;
    // Row of the name list for a display position of the shown list, and its repaint.
    std::function<void(int Row)> SetNameListRow;
};
TMainWindowHooks &MainHooks();

// Shows an exception through the main window's exception handler (or, before the main
// window exists, as an error message). Never throws.
void ReportException(QObject *Sender, const std::exception &E);
void ReportUnknownException(QObject *Sender);

// Runs Fn; an exception that escapes it is shown through ReportException and the program
// goes on. Returns False when an exception was caught.
bool GuardedCall(QObject *Sender, const std::function<void()> &Fn);
