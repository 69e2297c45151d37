#pragma once
// The commands of the main window's "&Datei" menu that replace the open address file (new file,
// open by dialog, reopen from the list of recently used files), close it or end the program; the
// program start on the window side (options applied to the controls, the list of recent files,
// the start-file hooks); and the file dialogs of the main window, which tests answer through
// hooks.
//
// InstallFileMenu() runs once at program start, before the main window is created: it registers
// the commands and installs the start of the program (MainHooks().InitProgram) and the hooks of
// the start file and the file session.
#include "frm_main.h"

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;
class TF_Dateivorlagen;
struct TSaveDialogRequest;

// ---------------------------------------------------------------- dialogs with test hooks
// One request to the open-file dialog (od3 of the main window).
struct TOpenDialogRequest {
    QString Title;
    QString Filter;      // "Text (*.x)|*.x|..." pairs
    int FilterIndex = 1; // 1-based, in and out
    QString InitialDir;
    QString FileName;    // in: proposed name; out: the chosen full path
};
using TOpenFileDialogFn = std::function<bool(TOpenDialogRequest &Request)>;
// The open-file dialog; tests replace it. Empty: the main window's od3.
TOpenFileDialogFn &OpenFileDialogHook();
bool ExecuteOpenDialog(TOpenDialogRequest &Request);
// The save-file dialog (Sd2) that the file session uses when none is installed.
bool ExecuteSaveDialog(TSaveDialogRequest &Request);
// The folder a file dialog starts in: InitialDir when given, else the folder of the file chosen
// last in one of the main window's file dialogs, else the data folder.
QString FileDialogStartFolder(const QString &InitialDir);
// A "Text (*.x)|*.x|..." filter as the name filters of a file dialog.
QStringList FileDialogNameFilters(const QString &Filter);

// Shows the new-file dialog and returns its modal result; tests replace it. Empty: exec().
using TNewFileDialogFn = std::function<int(TF_Dateivorlagen &Dialog)>;
TNewFileDialogFn &NewFileDialogHook();

// ---------------------------------------------------------------- start
// The save commands of the file menu and the function bar by handler name.
QList<QPair<QString, std::function<void()>>> SaveCommands();
void InstallFileMenu();
// Removes what InstallFileMenu installed (tests).
void UninstallFileMenu();
// The window side of the program start (the main window's creation runs it): the settings
// steps (InitProgramSettings), then the options applied to the controls, the recent files, the
// stored grid layout and, as the last step, StartTimer.
void InitProgram(Tfrm_Main *MainForm);
// The first show of the main window: search box focused; the tips topic at the first start only.
void ShowTipsAtStart();
// The edit font options applied to the edits, combo boxes, lists, memos and grids of Form.
void ApplyEditFont(QWidget *Form);

// ---------------------------------------------------------------- commands
void NewAdrFile();
void ChooseAndOpenFile();
// Puts the file on top of the recent-files menu mnu_Reopen (at most 9 items, "&n path").
void HandleReopenMenu(const QString &FileName);
// The paths of the recent-files menu, most recent first.
QStringList RecentFileMenuPaths();
// Opens the file of a recent-files item (Sender: the item).
void ReopenFile(QObject *Sender);
// The pop-up list of recent files at the button.
void bnReopenClick(QObject *Sender);
// Erases the stored list and empties the menu.
void ClearRecentFiles();
// Closes the file and, when it was closed, the main window.
void QuitProgram();

// The messages of the commands, for the tests.
QString FileNotFoundText(const QString &Path);
inline const QString NewFileQuestionText =
    QStringLiteral("Letzte Änderungen noch nicht gespeichert.\r\rÄnderungen können sich sowohl auf Adressen als auch auf "
                   "\rÄnderungen von Programmeinstellungen beziehen!\r\rJetzt speichern?");
inline const QString NoRecentFilesText = QStringLiteral("Es wurden zuvor noch keine anderen Dateien geladen!");
inline const QString RecentFilesClearedText =
    QStringLiteral("Die Einträge der zuletzt geöffneten Adressdateien wurden erfolgreich gelöscht!");
