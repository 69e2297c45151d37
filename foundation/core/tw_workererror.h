#pragma once
// Errors of work done on other threads. An exception that leaves a thread's task (a pool task, a
// std::thread) ends the whole process; the work is therefore run through TWorkerError, which keeps
// the first error, and the thread that waits for the work raises it there as the program's own
// error with a German text, for the operation's caller to show.
#include <QString>

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

// The text of a worker's error that is not one of the program's own.
inline constexpr const char *WorkerErrorText = "Bei der Arbeit im Hintergrund ist ein Fehler aufgetreten";

// Raises Error as the program's own error: Exception (and EOSError) as it is, std::bad_alloc as
// "Der Arbeitsspeicher reicht nicht aus.", any other as WorkerErrorText with its own text.
[[noreturn]] void RaiseAsProgramError(std::exception_ptr Error);

class TWorkerError {
public:
    // Runs Work on the calling thread; an error it raises is kept (the first of all threads)
    // instead of leaving the thread.
    template <class F>
    void Run(F &&Work) noexcept
    {
        try {
            std::forward<F>(Work)();
        } catch (...) {
            Keep(std::current_exception());
        }
    }
    void Keep(std::exception_ptr Error) noexcept;
    bool Failed() const { return m_failed.load(); }
    // Raises the kept error, once, as the program's own error; nothing when there was none.
    void RaiseIfFailed();
    // The German text of the kept error, once; empty when there was none (for work that nobody
    // waits for, whose error is shown instead).
    QString TakeText();

private:
    std::mutex m_lock;
    std::exception_ptr m_error;
    std::atomic<bool> m_failed{false};
};
