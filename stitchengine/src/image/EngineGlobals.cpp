/*
 * Defines the process-wide host callbacks and shared values, with the engine's own malloc-based
 * memory callbacks as the starting set. InstallHostCallbacks replaces that set, and HostAlloc and
 * HostAllocLocked route every allocation through the current pfnAlloc and pfnLock. ReportProgress
 * forwards percentages to the host, and drops a repeated 100 within one ProgressCall, whose
 * constructor and destructor reset the remembered percentage.
 */
#include "image/EngineGlobals.h"

#include <cstdlib>
#include <limits>

StitchProgressProc g_pfnProgress = nullptr;
StitchLoadImageProc g_pfnLoadImage = nullptr;
StitchFreeImageProc g_pfnFreeImage = nullptr;
StitchPrepareResultProc g_pfnPrepareResult = nullptr;
// The memory callbacks start as the defaults, so allocation works before any host installs its
// own.
StitchAllocProc g_pfnAlloc = DefaultAlloc;
StitchLockProc g_pfnLock = DefaultLock;
StitchUnlockProc g_pfnUnlock = DefaultUnlock;
StitchFreeProc g_pfnFree = DefaultFree;

void *g_pHostUser = nullptr;
void *g_pPreviousHostUser = nullptr;

int32_t g_nMaxWidth = 0;
int32_t g_nMaxHeight = 0;
bool g_bAffineModel = false;

STITCH_HANDLE DefaultAlloc(uint32_t size)
{
    return std::malloc(size);
}

void *DefaultLock(STITCH_HANDLE handle)
{
    return handle;
}

int32_t DefaultUnlock(STITCH_HANDLE)
{
    return 1;
}

void DefaultFree(STITCH_HANDLE handle)
{
    std::free(handle);
}

void InstallHostCallbacks(const StitchCallbacks &callbacks)
{
    g_pHostUser = callbacks.pUser;
    g_pfnProgress = callbacks.pfnProgress;
    g_pfnLoadImage = callbacks.pfnLoadImage;
    g_pfnFreeImage = callbacks.pfnFreeImage;
    g_pfnPrepareResult = callbacks.pfnPrepareResult;
    // All four or none: a host allocator is never paired with the default lock or free, so one
    // block is never allocated by one set and locked or freed by the other.
    if (callbacks.pfnAlloc && callbacks.pfnLock && callbacks.pfnUnlock && callbacks.pfnFree) {
        g_pfnAlloc = callbacks.pfnAlloc;
        g_pfnLock = callbacks.pfnLock;
        g_pfnUnlock = callbacks.pfnUnlock;
        g_pfnFree = callbacks.pfnFree;
    } else {
        g_pfnAlloc = DefaultAlloc;
        g_pfnLock = DefaultLock;
        g_pfnUnlock = DefaultUnlock;
        g_pfnFree = DefaultFree;
    }
}

STITCH_HANDLE HostAlloc(uint64_t size)
{
    // Callers compute sizes in 64 bits; 2^32 bytes or more gives null instead of being truncated
    // into a small block.
    if (size > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    return g_pfnAlloc(static_cast<uint32_t>(size));
}

void *HostAllocLocked(uint64_t size, STITCH_HANDLE *ph)
{
    *ph = HostAlloc(size);
    if (!*ph) {
        return nullptr;
    }
    void *p = g_pfnLock(*ph);
    // A block that cannot be locked is freed at once, so the caller has nothing to clean up.
    if (!p) {
        g_pfnFree(*ph);
        *ph = nullptr;
    }
    return p;
}

namespace {

// The last percentage reported in the current entry point's call; -1 before
// its first report. Process-wide like the host callbacks it goes with.
int g_nLastProgress = -1;

} // namespace

bool ReportProgress(uint32_t percent, char *cancel)
{
    // The repeated 100 is swallowed, but the cancel byte is still read, so a cancel already set is
    // still reported.
    if (percent == 100 && g_nLastProgress == 100) {
        return cancel && *cancel != 0;
    }
    g_nLastProgress = int(percent);
    if (g_pfnProgress) {
        g_pfnProgress(percent, cancel, g_pHostUser);
    }
    return cancel && *cancel != 0;
}

ProgressCall::ProgressCall()
{
    g_nLastProgress = -1;
}

ProgressCall::~ProgressCall()
{
    g_nLastProgress = -1;
}

void ReportDone()
{
    char bCancel = 0;
    ReportProgress(100, &bCancel);
}
