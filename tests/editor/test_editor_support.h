#pragma once
// Shared set-up of the address editor tests: the settings and data layer started once, one
// address window, an empty open file, and a driver for modal windows.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "frm_adrwork.h"
#include "list_search.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace edtest {

inline void StartLayers()
{
    static bool done = false;
    if (done)
        return;
    InitSettingsUnit();
    InitDataUnit();
    done = true;
}

inline void ResetOpenFile()
{
    StartLayers();
    Session().Reset();
    if (AppWindows.frmAdrWork)
        AppWindows.frmAdrWork->SaveImmediately = false;
    Options().OptCheckFullAdress = true;
    Options().OptCheckDoublette = true;
}

// Runs the queued steps, one per timer tick, on whatever modal window is up (inside its loop).
// A modal window that shows up when no step is left is closed and counted, so no test can
// hang on a modal loop and an unexpected window is noticed.
class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget *Modal)>;
    ModalDriver() { schedule(); }
    void Queue(Step S) { m_steps.push_back(std::move(S)); }
    int Ran() const { return m_ran; }
    int Unexpected() const { return m_unexpected; }
    std::size_t Pending() const { return m_steps.size(); }

private:
    // A fresh single-shot timer per tick: a repeating timer would not fire again inside the
    // nested loop of a window that one of its own steps opened.
    void schedule()
    {
        QTimer::singleShot(5, this, [this] { tick(); });
    }
    void tick()
    {
        schedule();
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (m_steps.empty()) {
            ++m_unexpected;
            if (auto *d = qobject_cast<QDialog *>(modal)) {
                if (d == AppWindows.frmAdrWork) {
                    AppWindows.frmAdrWork->AdrEditChanged = false;
                    AppWindows.frmAdrWork->CloseAccepted();
                } else {
                    d->done(0);
                }
            }
            return;
        }
        Step s = std::move(m_steps.front());
        m_steps.pop_front();
        ++m_ran;
        // A step may open a nested modal window; its steps run from the nested loop.
        s(modal);
    }
    std::deque<Step> m_steps;
    int m_ran = 0;
    int m_unexpected = 0;
};

// Processes events until Done or about two seconds have passed.
inline bool WaitFor(const std::function<bool()> &Done, int Ms = 2000)
{
    QDeadlineTimer deadline(Ms);
    while (!Done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace edtest
