#pragma once
// The documents page "&2 Dokumente" of the detail notebook: the document links (DocFiles) of the
// current address in the grid sgFiles, and the commands on them (add, remove, delete with the
// file, rename or move, open, open the folder, default folders). Also the helpers that the
// pictures page shares: the multi-file open dialog, the record lock around a change, opening a
// linked file through the desktop and the default-folder menus.
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QTableWidget;
class QWidget;
class Tfrm_Main;
struct TAdresse;

// ---------------------------------------------------------------- shared with the pictures page
// The open dialog of the add commands (several files); tests answer it. True when accepted.
using TLinkFilesDialogFn = std::function<bool(const QString &Title, const QString &Filter, const QString &InitialDir,
                                              QStringList &Files)>;
TLinkFilesDialogFn &LinkFilesDialogHook();
bool ChooseLinkFiles(const QString &Title, const QString &Filter, QStringList &Files);
// The folder the add dialogs open in (set from the default-folder menus; not stored).
QString &LastLinkFolder();

// The current address when one is shown, else nullptr.
TAdresse *LinkPageAdr();
// The current address when one is shown and (in network mode) the server gave its lock, else
// nullptr: the start of every change of a link page.
TAdresse *BeginLinkPageChange();
// Network mode: asks the server for the record lock (a refusal has been shown). True otherwise.
bool BeginLinkChange(TAdresse *A);
// Network mode: gives the record lock back without a change.
void ReleaseLinkRecord(TAdresse *A);
// A change of A is done: stamps LastTime (when asked), sends the record in network mode (a failed
// send is reported) or marks the file changed.
void FinishLinkChange(TAdresse *A, bool Stamp);
// The stored path as the program opens it (portable mapping) and whether a file or folder is there.
bool LinkedFileExists(const QString &StoredPath);
// Hands a local file or folder to the desktop (never a shell); a missing one gets a message.
void OpenLocalPath(const QString &Path);
// Moves a linked file for a rename; False (after a message naming both paths) when it failed or
// would replace another file.
bool MoveLinkedFile(const QString &OldPath, const QString &NewPath);
// Deletes a linked file; a missing file counts as deleted. False (after a message naming the
// file) when it could not be deleted.
bool DeleteLinkedFile(const QString &Path);
// The message for a name that cannot be linked (relative, or holding control characters).
void ShowBadLinkPath(const QString &Path);
// Rebuilds a default-folder menu: the fixed items stay, one item per folder of Section follows.
void FillDefaultFolderMenu(Tfrm_Main *Form, QMenu *Menu, int FixedCount, const QString &Section, const QString &Handler,
                           const QString &Hint);
// The folder a default-folder menu item names ("Dokumente": the user's documents folder).
QString FolderOfMenuItem(const QAction *Item);
// A default-folder menu item was chosen: when its folder exists it becomes LastLinkFolder and
// Add runs; otherwise a message names the folder.
void AddFromDefaultFolder(QObject *Sender, void (*Add)(QObject *));
// The list editor on a default-folder section, with its caption.
void EditDefaultFolders(const QString &Section, const QString &Caption);
// The default-folder menu PopupName of the main window, rebuilt from Section (its items run
// Handler, Hint as their tool tip), popped up below the button Control.
void ShowDefaultFolderMenu(const QString &PopupName, const QString &Section, const QString &Handler, const QString &Hint,
                           const char *Control);
// The fixed items of a default-folder menu, by their names: the hidden template of the folder
// items, the command that edits the folders (EditCaption), "Dokumente", the current folder and
// the folder of the selected file (MappedSelection: its path as opened, empty without one);
// the last two show their folder when the menu opens. The folder items run Handler.
struct TDefaultFolderMenuNames {
    const char *Template;
    const char *Manage;
    const char *Documents;
    const char *CurrentDir;
    const char *FileDir;
};
void AddDefaultFolderMenuItems(Tfrm_Main *Form, QMenu *Menu, const TDefaultFolderMenuNames &Names, const QString &EditCaption,
                               const char *Handler, std::function<QString()> MappedSelection);
// The menu of one linked file: "Öffnen" (running OpenHandler), "Öffnen mit...", "Datei löschen",
// the order command (OrderCaption) and "Eigenschaften", by their names in this order.
void AddLinkedFileMenuItems(Tfrm_Main *Form, QMenu *Menu, const char *const (&Names)[5], const char *OpenHandler,
                            const QString &OrderCaption);
// Hands the folder of the linked file at Mapped to the desktop (nothing without a folder).
void OpenLinkFolder(const QString &Mapped);
// Asks whether the file at Path is to be deleted with its link; True on "Ja".
bool ConfirmDeleteLinkedFile(const QString &Path);
// The rename dialog for a linked file at Mapped: True with the new path when the link is to
// change (the file already moved when asked for). False (record given back) otherwise.
bool AskRenameLink(TAdresse *A, const QString &Mapped, QString &NewPath);
// A menu item that runs a main-window handler (its name + "Click" unless given).
QAction *AddPopupItem(Tfrm_Main *Form, QMenu *Menu, const char *Name, const QString &Caption, const char *Handler = nullptr);

// ---------------------------------------------------------------- the documents page
void ShowDocumentList();
void FillDocGrid(QTableWidget *Grid, const QStringList &List);
void AddDocumentLinks(QObject *Sender);
void RemoveDocumentLink(QObject *Sender);
void DeleteFileAndLink(QObject *Sender);
void EditDocumentLinks(QObject *Sender);
void OpenLinkedDoc();
void OpenDocFolder();
void DefaultDocFolderMenu();
void OpenDocFolderEx1(QObject *Sender);
void EditDefaultDocFolders();
// The stored path of the grid's current row (empty when none).
QString SelectedDocPath();

// Wires the page into the main window (once per window).
void InstallDocPage(Tfrm_Main *Form);
