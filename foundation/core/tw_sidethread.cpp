/*
 * Runs functions one after another on a single worker thread. Post queues them in a bounded deque,
 * loop takes them out and runs them with the lock released, and Wait or the destructor sleeps
 * until the deque is empty and nothing is running. One mutex and one condition variable serve both
 * sides, so each sleeper tests its own condition after a wake-up.
 */
#include "tw_sidethread.h"

#include "tw_workererror.h"

#include <system_error>
#include <utility>

TSideThread::TSideThread(size_t MaxWaiting) : m_maxWaiting(MaxWaiting > 0 ? MaxWaiting : 1)
{
    try {
        m_thread = std::thread([this] { loop(); });
    } catch (const std::system_error &) {
        // No thread to be had: Post does the work itself.
    }
}

TSideThread::~TSideThread()
{
    {
        std::unique_lock<std::mutex> l(m_lock);
        m_changed.wait(l, [this] { return m_work.empty() && !m_busy; });
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TSideThread::Post(std::function<void()> Work)
{
    if (!m_thread.joinable()) {
        try {
            Work();
        } catch (...) {
            if (!m_error)
                m_error = std::current_exception();
        }
        return;
    }
    {
        std::unique_lock<std::mutex> l(m_lock);
        m_changed.wait(l, [this] { return m_work.size() < m_maxWaiting; });
        m_work.push_back(std::move(Work));
    }
    m_changed.notify_all();
}

void TSideThread::Wait()
{
    std::unique_lock<std::mutex> l(m_lock);
    m_changed.wait(l, [this] { return m_work.empty() && !m_busy; });
    if (m_error) {
        const std::exception_ptr error = std::exchange(m_error, nullptr);
        l.unlock();
        RaiseAsProgramError(error);
    }
}

void TSideThread::loop()
{
    std::unique_lock<std::mutex> l(m_lock);
    for (;;) {
        m_changed.wait(l, [this] { return m_quit || !m_work.empty(); });
        // Reached with an empty deque only when m_quit is set, so work still queued is done before
        // the thread ends.
        if (m_work.empty())
            return;
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        // Set under the same lock as the pop; otherwise Wait could see an empty deque while this
        // piece is still running.
        m_busy = true;
        l.unlock();
        m_changed.notify_all(); // room for the next piece
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        l.lock();
        if (error && !m_error)
            m_error = error;
        m_busy = false;
        m_changed.notify_all();
    }
}
