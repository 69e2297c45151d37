#pragma once
// The application delegate: documents handed over by the desktop reach the main window, and every
// request to end the program passes through the main window's close question first.
//
// Ways a document arrives:
//   - a QFileOpenEvent sent to the application;
//   - a second start of the program: it hands its path to the running one over a local socket
//     that only this user can reach (HandOverToRunningInstance) and exits.
// Ways the program is asked to end: a quit request to the application (QEvent::Quit), the end of
// the desktop session, and the signals SIGTERM, SIGHUP and SIGINT. Each asks the quit handler
// (the main window's close question) and goes ahead only when it agrees.
//
// Also here: the custom tooltip window and the keyboard fix, facilities that nothing installs.
#include <QLabel>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QMenu;
class QSessionManager;
class QSocketNotifier;
class QWidget;

// The procedure that opens a file (full path).
using TOpenFileEvent = std::function<void(const QString &FileName)>;
// The main window's close question: true when the program may end now.
using TQuitRequestHandler = std::function<bool()>;
// The application's central exception handling (shows the error).
using TAppExceptionHandler = std::function<void(const std::exception &)>;

class TSignalWatch;

class TNSApplicationDelegateExtended : public QObject {
    Q_OBJECT
public:
    explicit TNSApplicationDelegateExtended(TOpenFileEvent AOnOpenFile, QObject *parent = nullptr);
    ~TNSApplicationDelegateExtended() override;

    TOpenFileEvent FOnOpenFile;

    // A document to open; true (YES) when the procedure took it, false when it raised an error,
    // which went to the application's exception handling.
    bool application(const QString &openFile);
    // A request to end the program: asks the quit handler (no handler: yes).
    bool applicationShouldTerminate();
    // The program ends: the hand-over socket is closed.
    void applicationWillTerminate();
    void applicationDidFinishLaunching() {}
    void applicationDidHide() {}
    void applicationDidUnhide() {}
    QMenu *applicationDockMenu() { return nullptr; } // the standard menu

    // Listens for documents handed over by later starts; false when the socket cannot be made.
    bool StartInstanceServer();
    QLocalServer *InstanceServer() const { return m_server; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend void InstallAppDelegate(TOpenFileEvent AOnOpenFile);
    void OnNewConnection();
    void OnSocketReadable(QLocalSocket *socket);
    void OnCommitDataRequest(QSessionManager &manager);
    void OnSignal();
    friend class TSignalWatch;

    QLocalServer *m_server = nullptr;
    // Reads the quit signals off the main thread, so a main thread busy with long work cannot
    // keep the program from ending (see TSignalWatchHandlers).
    std::unique_ptr<TSignalWatch> m_signalWatch;
};

// Creates the delegate once and installs it; a second call is a programming error and raises
// Exception("Assertion fehlgeschlagen ..."). Without a QApplication-type object nothing else happens.
void InstallAppDelegate(TOpenFileEvent AOnOpenFile);
TNSApplicationDelegateExtended *InstalledAppDelegate();
// Removes the installed delegate (tests only; the program keeps it to the end).
void ResetAppDelegateForTests();

TQuitRequestHandler SetQuitRequestHandler(TQuitRequestHandler handler);
// The end of the program on SIGTERM, SIGHUP or SIGINT. Without one, a signal asks the quit
// handler like any other request (which may wait for a question to be answered); with one, the
// handler alone decides and must end the program without waiting for the user.
using TSignalEndHandler = std::function<void()>;
TSignalEndHandler SetSignalEndHandler(TSignalEndHandler handler);
// The quit signals are read by a thread of their own, which hands them to the main thread. When
// the main thread is busy with long work (an import, a sort, a printout) it handles no events:
// then, AnswerMs after the signal, Busy runs on that signal thread: it ends the process itself,
// or returns when the main thread has begun the end after all. When the end the main thread
// began still runs DeadlineMs after the signal, Overdue runs there and ends the process.
// Installed together with the signal-end handler.
struct TSignalWatchHandlers {
    std::function<void()> Busy;
    std::function<void()> Overdue;
    int AnswerMs = 800;
    int DeadlineMs = 4500;
};
void SetSignalWatchHandlers(TSignalWatchHandlers Handlers);
TAppExceptionHandler SetAppExceptionHandler(TAppExceptionHandler handler);
// Hands an error to the application's exception handling (default: a message with its text).
void HandleApplicationException(const std::exception &e);

// The socket of the hand-over, per user and desktop session (display): in XDG_RUNTIME_DIR when
// set, else in a folder of the temporary folder that only this user can reach. Tests set their
// own path.
QString InstanceSocketName();
void SetInstanceSocketName(const QString &name); // empty: the default again
// A second start: hands FileName (made absolute; may be empty to just bring the running program
// to the front) to the running program. True when it took it: the caller then exits.
// False when no program is running or it did not answer within TimeoutMs: the caller then opens
// the file itself.
bool HandOverToRunningInstance(const QString &FileName, int TimeoutMs = 2000);

// ---------------------------------------------------------------- tooltip window and key fix
// A hint is written "short text|long text": the tooltip shows only the short part (trimmed); a
// hint without "|" is shown whole.
QString ShortHint(const QString &Hint);
// Makes every tooltip of the program show the short part of its hint (installed at start).
void InstallShortHints();

// Program-wide: the one tooltip window of the program and its font size.
extern int HintFontSize;
class TMyHintWindow;
extern TMyHintWindow *ActiveHintWindow;

class TMyHintWindow : public QLabel {
    Q_OBJECT
public:
    explicit TMyHintWindow(QWidget *parent = nullptr);
    ~TMyHintWindow() override;
    void SetFontSize(int Size);
    QRect CalcHintRect(int MaxWidth, const QString &AHint) const;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// Key codes as the keyboard reports them: 9 Tab, 37 left, 38 up, 40 down, 222 apostrophe key.
class TLinuxSpecialKeyFix {
public:
    explicit TLinuxSpecialKeyFix(QWidget *AForm);
    void NotifyExit(QWidget *Ctrl);
    void HandleKeyDown(quint16 &Key, Qt::KeyboardModifiers Shift);
    void HandleKeyPress(QChar &Key);

    QWidget *FForm;
    bool FPending = false;
    QChar FPendingChar;
    QWidget *FTargetCtrl = nullptr;
    int FSelStart = 0;
    int FSelLength = 0;
    QWidget *FLastExitedCtrl = nullptr;
    int FLastExitedSelStart = 0;
    int FLastExitedSelLength = 0;

    static bool IsEditControl(QWidget *w);

private:
    void ClearPending();
};
