#pragma once
// The main window's commands that put address data into the open file through the address
// window (new, edit, duplicate) and that delete addresses and undo the last delete.
//
// Deleting never removes a record from AdrList: it stamps Deleted with the number of the delete
// operation and takes the entry out of the shown list; saving writes only live records. The undo
// restores the records of the last delete operation, and only in the file in which they were
// deleted: closing the file or opening another one forgets it.
#include <QDialog>
#include <QString>

class QLabel;
class QObject;
class QPushButton;
class QRadioButton;
struct TAdresse;

// ---------------------------------------------------------------- state of the delete commands
// Whether there is a delete operation to undo (mirrors the enabled state of MNU_Rueck).
bool DeleteUndoAvailable();
// Forgets the last delete operation (the file was closed or another one opened).
void ClearDeleteUndo();

// ---------------------------------------------------------------- start
// Registers the commands with the main window (MNU_AdresseNeuClick, MNU_EditClick,
// MNU_AdresseLoeschenClick, MNU_RueckClick, Duplizieren1Click), installs the address window's
// hooks and the main window's hooks for creating the address window and the table frames.
void InstallAdrCommands();

// ---------------------------------------------------------------- new and edit
// The new-address entry: empties the address window, asks the server in network mode
// (CanInsertAdr), then NewAdr without a template.
void NewAdrChecked(QObject *Sender);
// New address through the address window, optionally pre-filled from a template record.
void NewAdr(const TAdresse *Template);
// The steps of NewAdr for commands that fill the window themselves: the category of a new
// address preselected in cboKategorie (the view's category, else the file's last one), the
// per-address tables emptied under the file's table captions, and the window shown until the
// new address is stored (AddNewAdrRecord, CommitNewAdr) or cancelled.
void PreselectNewAdrCategory();
// The category the main window's view shows (cboAnsicht; "*.* Alle" for all).
QString CategoryViewText();
void PrepareAdrTables();
void ShowNewAdrWindow();
// Creates a record from the accepted address window (identifier, time stamps, fields), appends it
// to AdrList, enters it into the shown list and makes it current. nullptr when the server handed
// out no identifier.
TAdresse *AddNewAdrRecord();
// Sends the new record to the server ("cmd=InsertAdr"), or saves at once when asked.
void CommitNewAdr(TAdresse *Adr);
// Edit of the current address.
void EditAdr(QObject *Sender);
// Said when an accepted edit finds its address deleted meanwhile (its changes are not stored).
inline const QString EditedAddressGoneText =
    QStringLiteral("Die bearbeitete Adresse wurde inzwischen von einem anderen Benutzer gelöscht. Ihre Änderungen "
                   "konnten daher nicht übernommen werden.");
// Copies all named controls, the tables and the Info memo of the address window into Adr.
void ReadEditFieldsToAdr(TAdresse *Adr);

// Single-line cleaning: characters below 32 become blanks; then trimmed.
QString CleanEditText(const QString &Text);
// The same, keeping the link separators 3 and 4.
QString CleanLinkText(const QString &Text);
// Multi-line cleaning: tab, line feed and carriage return are kept.
QString CleanMemoText(const QString &Text);

// ---------------------------------------------------------------- delete, undo, duplicate
void DeleteMarkedAdrs(QObject *Sender);
// Deletes the current address (asking first when Ask); True when it did.
bool DeleteCurrentAdr(bool Ask);
void UndeleteAdr(QObject *Sender);
void DuplicateAdr(QObject *Sender);

// The question before a single delete.
QString DeleteQuestionText(const TAdresse *Adr);

// The choice between the current and all marked addresses.
class Tf_Delete : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Delete(QWidget *Owner = nullptr);
    QLabel *Label1 = nullptr;
    QRadioButton *rb1 = nullptr;
    QRadioButton *rb2 = nullptr;
    QLabel *lbNetInfo = nullptr;
    QPushButton *bnNetInfo = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnCancel = nullptr;
    void bnNetInfoClick();
};
