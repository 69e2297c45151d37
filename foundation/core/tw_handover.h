#pragma once
// Marks for ThreadSanitizer where one thread hands work to another inside a library not built
// with it (Qt's thread pool, a call queued to another thread), so that the sanitizer, which does
// not see the library's locks, sees the hand-over: what the giving thread did before
// MarkHandOver(Token) counts as done before what the taking thread does after
// MarkTakeOver(Token). Token is any address both threads know for that hand-over. Without
// ThreadSanitizer both are nothing.
#if defined(__SANITIZE_THREAD__)
#define QLM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QLM_THREAD_SANITIZER 1
#endif
#endif
#ifdef QLM_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

inline void MarkHandOver([[maybe_unused]] const void *Token)
{
#ifdef QLM_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(Token));
#endif
}

inline void MarkTakeOver([[maybe_unused]] const void *Token)
{
#ifdef QLM_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(Token));
#endif
}
