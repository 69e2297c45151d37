#pragma once
// The temporary address box "Temporäre Adressablage": a small window beside the main window that
// keeps copies of address records outside any address file, in "AdressBox.txt" of the settings
// folder. Addresses are copied or moved into it from the open file and inserted into another file
// from it; this is how addresses travel between address files.
//
// One entry is one record line of the address (AdrToFieldLines: ID and the 59 values joined by
// U+0001). The box file holds one entry per line, each ended by LF, as UTF-8 with byte-order mark
// and readable only by its owner (whole addresses in clear text, also from files with a
// password). A box file that is no UTF-8 is read as Windows-1252 and kept in that code page by the
// delete and insert commands. A box file that exists but cannot be read is never overwritten:
// the commands that would write it refuse with a message.
//
// The window is created once per run (ShowTempAdrClip) as a child window of the main window, so
// it stays on top of it; closing it only hides it.
#include "app_windows.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QListView;
class QMenu;
class QTimer;
class QToolButton;
class Tfrm_Main;
class TAdrColumnMap;
class TAdrList;
struct TAdresse;

// ---------------------------------------------------------------- the box file
inline const QString BoxFileBaseName = QStringLiteral("AdressBox.txt");
// SettingsDir (with a trailing "/") followed by "AdressBox.txt".
QString TempAdrBoxFileName();

struct TBoxFileContent {
    QStringList Lines;
    bool Ansi = false;     // the file was no UTF-8 and was read as Windows-1252
    bool Readable = true;  // False: the file exists but could not be read
};
// Reads the box file: a missing file is an empty, readable box; a byte-order mark is skipped;
// empty lines are no entries.
TBoxFileContent ReadBoxFile(const QString &FileName);
// Writes the entries (each ended by LF) through a work file with permissions 0600: UTF-8 with
// byte-order mark, or Windows-1252 when Ansi. False with a German reason when it failed; the
// file on disk is then as it was.
bool WriteBoxFile(const QString &FileName, const QStringList &Lines, bool Ansi, QString &Error);

// ---------------------------------------------------------------- entries and the open file
// Fills Adr from a box line by the column names of the open file's data lines (FileFieldList;
// the standard columns when the file has none). A missing field is empty; values past the
// file's columns are not taken. False when the line's ID is no whole number (the other columns
// are still taken).
bool BoxLineToAdr(TAdresse *Adr, const QString &Line);
bool BoxLineToAdr(TAdresse *Adr, const QString &Line, const TAdrColumnMap &Columns);

// The live addresses of a list by ID, made once per command so that checking many entries does
// not scan the list for each of them.
class TLiveAdrIndex {
public:
    explicit TLiveAdrIndex(const TAdrList &List);
    // A live address with that ID and exactly that Name.
    bool Contains(int ID, const QString &Name) const;
    void Add(const TAdresse *Adr);

private:
    QMultiHash<int, const TAdresse *> m_byId;
};

// True when the open file holds a live address with the line's ID and Name (case-sensitive).
// A line whose ID is no whole number names no address.
bool BoxAdrExists(const QString &Line);
bool BoxAdrExists(const QString &Line, const TLiveAdrIndex &Index);

// What the box list shows for an entry: Name and Name2 written together, ", ", Name3, ", ", PLZ.
QString BoxEntryCaption(const QString &Line);

// ---------------------------------------------------------------- the window
class TBoxModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    const QStringList &Lines() const { return m_lines; }
    void SetLines(const QStringList &Lines);
    void Append(const QString &Line);
    void RemoveLast();

private:
    QStringList m_lines;
};

class Tf_TempAdrClip : public QDialog {
    Q_OBJECT
public:
    explicit Tf_TempAdrClip(QWidget *Owner);
    ~Tf_TempAdrClip() override;

    QToolButton *bnMove = nullptr;   // Tag 1
    QToolButton *bnCopy = nullptr;   // Tag 2
    QToolButton *bnInsert = nullptr;
    QListView *lbAdr = nullptr;
    QLabel *pnStatus = nullptr;
    QMenu *PopupAdrBox = nullptr;
    QAction *mnu_DeleteOne = nullptr;
    QAction *mnu_DeleteAll = nullptr;
    QTimer *Timer1 = nullptr;
    QString TempAdrFile;

    // The entries in list order.
    const QStringList &Entries() const { return m_model->Lines(); }
    int SelectedIndex() const; // the current entry, -1 for none
    void SelectOnly(int Index);
    void SelectRows(const QList<int> &Rows);

    void lbAdrClick();       // the status line
    void Timer1Timer();      // the buttons' enabled state
    void bnMoveClick(bool Move);
    void bnInsertClick();
    void mnu_DeleteOneClick();
    void mnu_DeleteAllClick();

protected:
    void closeEvent(QCloseEvent *E) override;
    void reject() override;

private:
    void loadBox();
    // The box file could be read (tries again when it could not); else a message.
    bool boxWritable();
    bool saveBox(bool Utf8);
    void afterMove();

    TBoxModel *m_model = nullptr;
    bool m_ansi = false;
    bool m_readable = true;
};

// The one box of the run is AppWindows.f_TempAdrClip (nullptr until it is created).
// Creates the box once (a child window of the main window), shows it and brings it to the front.
void ShowTempAdrClip();
// Creates the box at program start when it was open at the last exit, and shows it.
void RestoreTempAdrClip();
// Registers the menu command and the function-bar button.
void InstallTempAdrClip();

// Messages.
inline const QString BoxUnreadableText =
    QStringLiteral("Die Datei der temporären Adressablage kann nicht gelesen werden und wird deshalb nicht "
                   "überschrieben:\n\n");
inline const QString BoxNotSavedText =
    QStringLiteral("Die temporäre Adressablage konnte nicht gespeichert werden. Es wurde nichts verändert.\n\n");
