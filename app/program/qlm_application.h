#pragma once
// The program's application object. It guards every event: an exception that escapes an event
// handler is shown through the main window's exception handler and the program keeps running.
// Requests to quit (desktop session, platform, signals) reach the main window's close query
// through the application delegate (tw_appdelegate.h), which the main window installs.
#include <QApplication>

#include <functional>

class QlmApplication : public QApplication {
    Q_OBJECT
public:
    QlmApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Runs QApplication::notify behind the exception guard; shared with tests, which run under
    // a plain QApplication.
    static bool GuardedNotify(QObject *receiver, const std::function<bool()> &deliver);
};

// Asks the main window to close through its close query; True when it closed (or there is
// no main window). Used for quit requests that do not come from the window itself.
bool RequestMainWindowClose();
