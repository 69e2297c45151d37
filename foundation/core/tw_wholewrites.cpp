#include "tw_wholewrites.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
int g_underWay = 0;
bool g_ended = false;
std::thread::id g_endingThread;
std::atomic<bool> g_abandoned{false};
thread_local int t_depth = 0;

} // namespace

TWholeFileWrite::TWholeFileWrite()
{
    std::unique_lock<std::mutex> lock(g_lock);
    if (t_depth == 0)
        g_changed.wait(lock, [] { return !g_ended || g_endingThread == std::this_thread::get_id(); });
    ++t_depth;
    ++g_underWay;
}

TWholeFileWrite::~TWholeFileWrite()
{
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        --t_depth;
        --g_underWay;
    }
    g_changed.notify_all();
}

void EndFileWrites(bool Abandon)
{
    if (Abandon)
        g_abandoned = true;
    std::unique_lock<std::mutex> lock(g_lock);
    g_ended = true;
    g_endingThread = std::this_thread::get_id();
    // The ending thread's own writes are its business: it waits for the others'.
    g_changed.wait(lock, [] { return g_underWay == t_depth; });
}

bool WholeFileWritesAbandoned()
{
    return g_abandoned.load();
}

bool WholeFileWriteOnThisThread()
{
    return t_depth > 0;
}

int WholeFileWritesUnderWay()
{
    const std::lock_guard<std::mutex> lock(g_lock);
    return g_underWay;
}

void ReopenFileWritesForTests()
{
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_ended = false;
        g_endingThread = {};
        g_abandoned = false;
    }
    g_changed.notify_all();
}
