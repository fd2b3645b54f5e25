#pragma once
// Process-wide engine state: the host callbacks of the most recently created
// context and the few values every context shares. Only one context may work
// at a time.

#include "StitchTypes.h"

#include <cstdint>

// The callbacks of the most recent StitchEngine_Create. The four memory
// callbacks always hold usable functions (the engine's defaults until a
// host installs its own).
extern StitchProgressProc g_pfnProgress;
extern StitchLoadImageProc g_pfnLoadImage;
extern StitchFreeImageProc g_pfnFreeImage;
extern StitchPrepareResultProc g_pfnPrepareResult;
extern StitchAllocProc g_pfnAlloc;
extern StitchLockProc g_pfnLock;
extern StitchUnlockProc g_pfnUnlock;
extern StitchFreeProc g_pfnFree;

// pUser of the most recent StitchEngine_Create; the last argument of every
// callback that takes one.
extern void *g_pHostUser;
// pUser that was current before the most recent StitchEngine_Create.
extern void *g_pPreviousHostUser;

// Largest level-0 width and height of the last level build.
extern int32_t g_nMaxWidth;
extern int32_t g_nMaxHeight;
// Set when images were handed to a context with the affine model.
extern bool g_bAffineModel;

// Copies the table into the globals: pUser and the four image callbacks as
// given; the four memory callbacks as given when all four are set, else the
// engine's defaults for all four.
void InstallHostCallbacks(const StitchCallbacks &callbacks);

// The engine's own memory callbacks: malloc, a lock that returns the handle
// itself, an unlock that keeps the address (returns 1), free.
STITCH_HANDLE DefaultAlloc(uint32_t size);
void *DefaultLock(STITCH_HANDLE handle);
int32_t DefaultUnlock(STITCH_HANDLE handle);
void DefaultFree(STITCH_HANDLE handle);

// pfnAlloc for a size computed in 64 bits: null (without calling the host)
// when the size does not fit pfnAlloc's 32-bit argument.
STITCH_HANDLE HostAlloc(uint64_t size);
// HostAlloc, then pfnLock: the locked block, its handle in *ph; null (the
// handle freed again when the lock failed) when either fails.
void *HostAllocLocked(uint64_t size, STITCH_HANDLE *ph);
// True when an unlock result says the address stays valid.
inline bool UnlockKeepsAddress(int32_t unlockResult)
{
    return (static_cast<uint32_t>(unlockResult) & 0xFFu) != 0;
}
// pfnProgress when the host supplied one; the cancel byte is left alone
// otherwise. Returns true when the host asked to cancel. Within one entry
// point's call (ProgressCall) a 100 right after a 100 is not passed on: a
// step and the steps around it all end at 100, and the host sees it once.
bool ReportProgress(uint32_t percent, char *cancel);
// The last report of an operation that fails after it started reporting:
// 100 with a cancel byte of its own, so the host's progress display ends.
void ReportDone();

// One entry point's call, as the host's progress display sees it: held for
// the whole call, so that the 100 a failing step reports and the 100 of the
// steps around it (ReportDone) reach the host once. A call's first report
// is always passed on.
class ProgressCall {
public:
    ProgressCall();
    ~ProgressCall();
    ProgressCall(const ProgressCall &) = delete;
    ProgressCall &operator=(const ProgressCall &) = delete;
};
