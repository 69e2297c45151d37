#pragma once
// Work handed to one thread of its own, done there in the order it was given, while the giver
// goes on. Where the system gives no further thread, each piece of work is done at once on the
// giver's thread instead, with the same result.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TSideThread {
public:
    // At most MaxWaiting pieces wait; Post waits for room beyond that.
    explicit TSideThread(size_t MaxWaiting = 4);
    // Waits for the work given so far; an error of it is not handed on.
    ~TSideThread();
    TSideThread(const TSideThread &) = delete;
    TSideThread &operator=(const TSideThread &) = delete;

    void Post(std::function<void()> Work);
    // Waits until the work given so far is done and hands on the first error it raised (once),
    // as the program's own error (RaiseAsProgramError).
    void Wait();

private:
    void loop();

    const size_t m_maxWaiting;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    std::exception_ptr m_error;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};
