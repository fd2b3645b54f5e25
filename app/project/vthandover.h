#pragma once
// A thread pool hands its runnables over under Qt's own mutexes, which
// ThreadSanitizer cannot see (Qt is not built for it). VT_HANDED_OVER(p)
// before the start and VT_TAKEN_OVER(p) at the top of the run tell it what
// the pool guarantees: everything done to `p` before the start happens
// before the run. Both are nothing in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#define VT_HANDED_OVER(object) __tsan_release(object)
#define VT_TAKEN_OVER(object) __tsan_acquire(object)
#else
#define VT_HANDED_OVER(object)
#define VT_TAKEN_OVER(object)
#endif
