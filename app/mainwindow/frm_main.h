#pragma once
// The main window of Quillmap: function bar with its tab row, search row, name list, detail
// panes, status bar and main menu. Every control carries its component name as objectName;
// other units find controls with Tfrm_Main::Control<T>(name) or findChild.
#include "app_windows.h"
#include "program_version.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <exception>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QScrollBar;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QWidget;
class QKeyEvent;

// ---------------------------------------------------------------------------------------
// Globals of the main window.

class Tfrm_Main;
// The one main window is AppWindows.frm_Main (app_windows.h).

// ---------------------------------------------------------------------------------------
// A panel of the function bar's tab row. It behaves like the tab of a ribbon: a click selects
// its page, the mouse entering or leaving it recolours it. Its Tag is 1 while it is selected.
class TTabPanel : public QLabel {
    Q_OBJECT
public:
    TTabPanel(const QString &name, const QString &caption, QWidget *parent);

    QString Caption() const { return m_caption; } // with its accelerator mark, e.g. "&Datei"
    int Tag = 0;
    bool ParentBackground = true;

    QColor Color() const { return m_color; }
    QColor FontColor() const { return m_fontColor; }
    void SetColor(const QColor &c);
    void SetFontColor(const QColor &c);

signals:
    void Clicked();
    void MouseEnter();
    void MouseLeave();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void ApplyColors();
    QString m_caption;
    QColor m_color;
    QColor m_fontColor;
};

// A plain panel (a frame that can hold a caption strip); stands in for the panels of the
// window layout so that "is a panel" tests can tell panels from other controls.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(const QString &name, QWidget *parent = nullptr);
};

// A flat speed button of the function bar.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    TSpeedButton(const QString &name, const QString &caption, const QString &hint, QWidget *parent);
    // The caption as written in the layout ("\r" marks the line breaks of two-line captions).
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);

private:
    QString m_caption;
};

// ---------------------------------------------------------------------------------------
class Tfrm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget *parent = nullptr);
    ~Tfrm_Main() override;

    // Public fields.
    QString sStartOnOtherOS;   // path handed over by the desktop, waiting for StartOnOtherOS
    QString LastShortCut;      // text of the last menu shortcut run through the keyboard
    QString vCardFile;         // vCard file named on the command line
    bool MoveOnRowZero = false;
    bool FirstShow = true;
    QWidget *F_SimpleTable1 = nullptr;
    QWidget *F_SimpleTable2 = nullptr;
    QWidget *F_SimpleTable3 = nullptr;
    qint64 MMManagerIDMain = 0; // subscription of the help-message listener (0: none)
    // Set by the quit command once the file is closed, just before the window closes: the window
    // then skips its resize refresh and the drawing of the name list.
    bool ProgramEnding = false;

    // Look-ups by component name (exact name; GetStatusPanel ignores case as specified).
    template <class T = QWidget>
    T *Control(const QString &name) const { return findChild<T *>(name); }
    QAction *Action(const QString &name) const;   // a menu item (top-level menus: their menuAction)
    QMenu *PopupMenu(const QString &name) const;  // a context or drop-down menu
    QLabel *GetStatusPanel(int Index) const;      // "panels" + Index, nil when none
    QMenuBar *Menu1() const { return m_menu1; }
    QTimer *Timer(const QString &name) const;

    // Event handlers of the form.
    void FormCreate();
    void FormShow();
    void FormCloseQuery(QObject *Sender, bool &CanClose);
    void FormDestroy();
    void FormResize();
    void AdvSplitter1Moved();
    void ApplicationEvents1Restore();
    void DoMaximizeAdjustment();
    void ApplyOptionsAtStart();
    void AdjustLayoutOnResize();
    void MainFormCleanup();
    // Writes the window's own layout (position, detail pane width, splitters, search field)
    // into the settings file object of the end of the program.
    void WriteWindowSettings(class TIniFile &Ini);
    // Fills the detail tab bar TabSet1 with the captions of the four detail pages.
    void FillDetailTabs();

    // Function bar tabs.
    void sbFileClick(QObject *Sender);
    void sbOpenMouseEnter(QObject *Sender);
    void sbOpenMouseLeave(QObject *Sender);
    QList<TTabPanel *> TabPanels() const; // the tabs of pnCaption in their order

    // Timers, hooks and keyboard (frm_main_timers.cpp).
    void StartTimerTimer(QObject *Sender);
    void TimerCommunicateTimer(QObject *Sender);
    void NavTimerTimer(QObject *Sender);
    void StartOnOtherOSTimer(QObject *Sender);
    void OpenFileFromFinder(const QString &FileName);
    void HelpMessageReceived(const QString &Text);
    bool ApplicationEvents1Help(int Command, qintptr Data, bool &CallHelp);
    void DisplayHint(const QString &Hint);
    void ApplicationEvents1ShowHint();
    void AppException(QObject *Sender, const std::exception &E);
    void AppExceptionUnknown(QObject *Sender);
    // Key handling of the form (before its controls see the keys). Return true when consumed.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    bool FormKeyUp(int Key, Qt::KeyboardModifiers Shift);
    bool FormKeyPress(const QString &Text, Qt::KeyboardModifiers Shift);

    // Runs a command handler by name (see frm_main_interface.h) behind the exception guard.
    void Run(const QString &handler, QObject *Sender);
    // The menu item or button that started the command now running (nil outside commands).
    QObject *CurrentSender() const { return m_currentSender; }

signals:
    // The detail panes show the current address anew (another address, or another page chosen):
    // the pictures and documents pages follow.
    void DetailPagesShown();
    // The window is being destroyed (after the lock file was released): what a unit keeps for
    // it is freed now.
    void Destroying();

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TMainLayoutBuilder;
    void BuildLayout();
    bool IsOwnWindowActive() const;
    bool HandleShortcutOverride(QKeyEvent *ke);
    bool AltLetterHasUserShortcut(QKeyEvent *ke) const;
    void ConnectTimers();
    void InstallOpenFileHandler();
    void InstallSessionHooks();
    void RemoveSessionHooks();
    bool ProgramClosingFlag() const;
    bool AlreadySeen(QKeyEvent *ke);

    QMenuBar *m_menu1 = nullptr;
    QObject *m_currentSender = nullptr;
    bool m_shown = false;
    bool m_destroyed = false;
    QMetaObject::Connection m_helpConnection;
    // The key event last looked at: a key event travels up the parent chain and passes the
    // application-wide filter once per widget; it is handled only once.
    const QKeyEvent *m_lastKey = nullptr;
    int m_lastKeyType = 0;
    int m_lastKeyCode = 0;
    quint64 m_lastKeyStamp = 0;
};
