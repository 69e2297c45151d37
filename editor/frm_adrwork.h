#pragma once
// The address window: edits one address card for the main window's new, edit and duplicate
// commands. It is created once (frmAdrWork) and shown modally for every edit. The window never
// touches an address record: every field has a control named by a kind prefix and the field
// name ("txt" + field, else "cbo" + field, else "clb" + field, compared without regard to case),
// and the main window fills and reads the controls by these names. The names are therefore the
// interface between the two.
//
// After a showing the caller reads Tag (-1 accepted, anything else cancelled), SaveImmediately,
// NavigatorBtn and JumpToLink.
#include "app_windows.h"
#include "info_memo.h"
#include "tw_stringlist.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QEvent;
class QFrame;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TF_SimpleTable;

enum TNavigatorBtn { TNone, Tnext, Tprev, Tfirst, Tlast };

// A list box whose items carry check marks (the DSGVO storage reasons).
class TAdrCheckListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    // The texts of the checked items joined by "+".
    QString CheckedText() const;
    // Checks, for each "+"-separated part, the first item whose text equals it (letter case
    // ignored); other items keep their state.
    void CheckParts(const QString &Value);
    void UncheckAll();
};

// The address window's questions: what the window needs of the main window. The main window
// installs these at start; an empty hook does what its comment says.
struct TAdrWorkHooks {
    // The items of the main window's category view (first item "*.* Alle"). Empty: none.
    std::function<QStringList()> CategoryChoices;
    // Whether the open file is read-only (the main window's read-only banner). Empty: False.
    std::function<bool()> ReadOnlyFile;
    // Selected row and row count of the main window's name list (row 0 is the header).
    // Empty: derived from the shown list.
    std::function<int()> NameListRow;
    std::function<int()> NameListRowCount;
    // The main window's own application message hook, to which the window passes messages on.
    std::function<bool(QObject *, QEvent *)> MainAppMessage;
    // The close question "Rückfrage vor schließen": 1 save, 2 discard, 4 go on editing.
    // Empty: the window's own dialog.
    std::function<int(QWidget *Owner, const QString &SaveCaption, const QString &Info)> CloseQuestion;
};
TAdrWorkHooks &AdrWorkHooks();

// Commands of the window's buttons and menu items that live outside the window's own code, by
// handler name ("bnFindClick", "sbListeditClick", ...). Every button and menu item of the window
// that has no handler of its own runs its command through RunAdrWorkCommand; a command nobody
// registered answers CommandNotAvailableText, so no control of the window is silent.
using TAdrWorkCommand = std::function<void(QObject *Sender)>;
void RegisterAdrWorkCommand(const QString &Handler, TAdrWorkCommand Fn); // empty Fn: removes it
bool HasAdrWorkCommand(const QString &Handler);
void RunAdrWorkCommand(const QString &Handler, QObject *Sender);
// The handler name a control of the window runs through RunAdrWorkCommand (its "Handler"
// property); empty for controls with a handler of their own.
QString AdrWorkHandlerOf(const QObject *Control);

class TfrmAdrWork : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAdrWork(QWidget *Parent = nullptr);
    ~TfrmAdrWork() override;

    // ---- public fields
    QComboBox *LastComboBox = nullptr;
    QWidget *LastComboControl = nullptr;
    bool DontClose = false;
    TNavigatorBtn NavigatorBtn = TNone;
    int JumpToLink = -1;
    QPointer<QWidget> LastControl;
    int LastPage = 0;
    TF_SimpleTable *F_AdrSimpleTable1 = nullptr;
    TF_SimpleTable *F_AdrSimpleTable2 = nullptr;
    TF_SimpleTable *F_AdrSimpleTable3 = nullptr;
    // 0 after activation, -1 when the entry was accepted.
    int Tag = 0;
    // Set before the window is shown again with entries that could not be stored yet: it comes
    // up as changed, so "Speichern" can be pressed again without touching a field.
    bool ReshowWithEntries = false;
    // The shown address was changed since the window was shown.
    bool AdrEditChanged = false;
    // True when the accepted OK step came from the save button (the caller saves at once).
    bool SaveImmediately = false;
    // The salutation-text templates of the salutation field; sorted.
    TStringList AnredeTextList;

    // ---- controls used by the logic (all others are found by name)
    QLineEdit *txtKategorie = nullptr;
    QComboBox *cboKategorie = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtVorname = nullptr;
    QLineEdit *txtZusatz = nullptr;
    QLineEdit *txtStrasse = nullptr;
    QLineEdit *txtPLZ = nullptr;
    QComboBox *txtOrt = nullptr;
    QComboBox *cboAnredeKopf = nullptr;
    QComboBox *cboAnrede = nullptr;
    QComboBox *txteMail = nullptr;
    QComboBox *txteMail2 = nullptr;
    QComboBox *txtInternet = nullptr;
    QLineEdit *txtLink = nullptr;
    TInfoMemo *txtInfo = nullptr;
    TAdrCheckListBox *clbDSGVOSpeichergrund = nullptr;
    QListWidget *lbLink = nullptr;
    QStackedWidget *nbAdr = nullptr;
    QTabBar *TabData = nullptr;
    QTabWidget *PCTabelle = nullptr;
    QWidget *pnTop = nullptr;
    QWidget *pnNavigator2 = nullptr;
    QToolButton *bnESC = nullptr;
    QToolButton *bnOKSave = nullptr;
    QToolButton *bnChangeAdr = nullptr;
    QToolButton *bnInternet = nullptr;
    QToolButton *bnCounter = nullptr;
    QToolButton *bnFirstPage = nullptr;
    QToolButton *bnDecPage = nullptr;
    QToolButton *bnIncPage = nullptr;
    QToolButton *bnLastPage = nullptr;
    QToolButton *bnWiedervorlage = nullptr;
    QToolButton *bnShowMemoBig = nullptr;
    QToolButton *bnGotoAdr = nullptr;
    QToolButton *bnUpdateField = nullptr;
    QToolButton *bnDate = nullptr;
    QToolButton *bnTime = nullptr;
    QToolButton *bnListen = nullptr;
    QToolButton *bnTCut = nullptr;
    QToolButton *bnTCopy = nullptr;
    QToolButton *bnTPaste = nullptr;
    QAction *bnOk = nullptr;        // "Übernehmen ohne speichern"
    QAction *mnu_Save = nullptr;
    QAction *mnu_Close = nullptr;
    QAction *mnu_CloseWithoutRequest = nullptr;
    QAction *mnu_Counter = nullptr;
    QAction *mnu_Vorwahl = nullptr;
    QAction *sbListEdit = nullptr;
    QAction *bnCut = nullptr;
    QAction *bnCopy = nullptr;
    QAction *bnPaste = nullptr;
    QAction *bnUndo = nullptr;
    QAction *bnFax = nullptr;
    QAction *bnTel = nullptr;
    QAction *Wiedervorlage1 = nullptr;
    QMenu *PopSave = nullptr;
    QMenu *PopClose = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *vCardTimer = nullptr;

    // A control of the window by its name (exact), or nullptr.
    template <class T = QWidget>
    T *Control(const QString &Name) const { return findChild<T *>(Name); }
    // The field control of a field: "txt" + Field, else "cbo" + Field, else "clb" + Field, names
    // compared without regard to case; memos are not field controls. nullptr when there is none.
    QWidget *FieldControl(const QString &Field) const;
    // Every edit, combo box and check list of the window in component order.
    QList<QWidget *> FieldControls() const;

    // ---- offered to the main window and the dialogs of the window
    void cboKategorieChange();
    QString GetCurrentValueOfComponent(const QString &FieldName) const;
    void CheckValidData();
    void CheckSelStatus();
    // The change handler of every field (Control may be nullptr).
    void txtKategorieChange(QWidget *Control);

    // ---- handlers
    void bnOKClick();
    void bnTakeOverClick();
    void bnEscClick();
    void mnu_CloseWithoutRequestClick();
    void bnNavigatorClick(QToolButton *Button);
    void bnGotoAdrClick();
    void sbKatClick();
    // What the user typed into the category field to open the categories dialog; the dialog
    // takes it (as its filter or as a new category) and empties it.
    QString PendingCategoryText;
    void mnu_CounterClick();
    void Timer1Timer();
    void vCardTimerTimer();
    void bnShowMemoBigClick();
    // The date (4) or time (20) key applied to the last focused field (date and time buttons).
    void InsertDateTime(QChar Key);
    // "Suchen": asks for a text and selects its next occurrence in the Info memo.
    void bnFindClick();
    // "Aktualisieren": the menu PopFields2 for the last focused extra field.
    void bnUpdateFieldMouseUp();
    // Replaces every "<Field>" in the combo's text by the window's value of that field.
    void ReplacePlaceholders(QComboBox *Combo);
    QString LastInfoSearch;
    // Runs the OK step with Sender; see CheckAndSaveAddress.
    bool RunOkStep(QObject *Sender);

    // Closes the window through the close question (when changed).
    void CloseWindow();
    // Closes without any question (the OK step has accepted, or the discard item).
    void CloseAccepted();

    // The application message hook of the window: everything but a left-button press goes to
    // the main window's hook.
    bool SpyMessage(QObject *Target, QEvent *Event);
    // The close question; True when the window may close.
    bool AdrFormCloseQuery();

    // Whether the caption marks a new address ("Neu" or "übernehmen").
    bool IsNewAddressCaption() const;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

public:
    void reject() override;

private:
    friend class TAdrWorkBuilder;
    void FormCreate();
    void AdrFormShow();
    void AdrFormActivate(bool First);
    bool FormKeyPress(QWidget *Target, int Key, Qt::KeyboardModifiers Mods, const QString &Text);
    void FieldEnter(QWidget *W);
    void FieldExit(QWidget *W);
    void storePosition();
    bool m_closing = false;
    bool m_firstActivationDone = false;
    // The left button went down on the category field and has not come up since: its release
    // is a click. The toolkit hands the release that opened the categories dialog to the field
    // a second time once that dialog has closed (the first dialog of a run); without its own
    // press it opens nothing.
    bool m_categoryPressed = false;
    bool m_inCloseQuery = false;
};

// ---------------------------------------------------------------- unit state
// The one address window of the run is AppWindows.frmAdrWork, created once and shown for every
// edit; the main window's commands and the editor's aids reach it there.

// Creates frmAdrWork once (nothing when it exists).
TfrmAdrWork *CreateAdrWork(QWidget *Parent = nullptr);
// Frees frmAdrWork (end of the program and tests).
void FreeAdrWork();

// Empties every edit and combo box, unchecks every check list, fills cboKategorie with the
// category choices without "*.* Alle" and selects its first item, empties txtInfo and the tables.
void ClearAdrForm();
// Searches the direct children of Parent for a widget named Name, focuses it and returns it.
QWidget *FocusChildByName(QWidget *Parent, const QString &Name);
// Sets a combo box's text as typing it would: the matching item (letter case ignored) becomes
// the current item, else no item is current.
void SetComboText(QComboBox *Combo, const QString &Text);
// The text of a field control (edit, combo box, check list).
QString FieldControlText(const QWidget *W);
// The text of a memo as typed: line breaks as line feeds, every other character unchanged
// (the plain-text view of the editor would turn non-breaking spaces into blanks).
QString MemoText(const QPlainTextEdit *Memo);
// Replaces every character below code 32 of an edit's or combo box's text by a blank, keeping
// the caret.
void CleanEditControlText(QWidget *Control);

