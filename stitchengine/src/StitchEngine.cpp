// The frame of the engine's procedural interface: creating and destroying a
// context, handing it the photos (the stitch driver's hand-over, StitchRun.h),
// releasing its result, reading the link a refusal named. No exception
// leaves an entry point: an allocation failure becomes STITCH_E_MEMORY.

#include "StitchEngine.h"
#include "StitchEngineStitch.h"
#include "StitchRun.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <QStringList>

#include <algorithm>
#include <new>

namespace {

// Model and compositor of a new context from its creation mode and layout.
void ChooseModel(CStitchContext &ctx, int nCreationMode, int nLayout)
{
    if (nCreationMode == 1) {
        ctx.m_nModel = nLayout == STITCH_360 ? MODEL_ROTATION : MODEL_AFFINE;
        ctx.m_nCompositor = nLayout == STITCH_360 ? COMPOSITOR_STRIP : COMPOSITOR_AFFINE;
    } else if (nCreationMode == 0) {
        ctx.m_nModel = MODEL_ROTATION;
        ctx.m_nCompositor = nLayout == STITCH_TILE ? COMPOSITOR_GRID : COMPOSITOR_STRIP;
    } else {
        ctx.m_nModel = MODEL_FIXED_FOCAL;
        ctx.m_nCompositor = nLayout == STITCH_TILE ? COMPOSITOR_GRID : COMPOSITOR_STRIP;
    }
}

// Everything the context holds, its temporary folder included.
void ReleaseContext(CStitchContext *ctx)
{
    ctx->Reset();
    delete[] ctx->m_pOverlapRects;
    ctx->m_pOverlapRects = nullptr;
    ctx->FreeSeamPathList();
    ctx->FreeResults();
    ctx->RemoveTempFolder();
}

} // namespace

CStitchContext *StitchEngine_Create(int32_t layoutType, int32_t scaleOption, int32_t creationMode,
                                    const StitchCallbacks *callbacks, int32_t *status)
{
    auto report = [status](int32_t nCode) {
        if (status) {
            *status = nCode;
        }
    };
    if (callbacks == nullptr) {
        report(STITCH_E_INVALIDARG);
        return nullptr;
    }
    CStitchContext *ctx = nullptr;
    try {
        ctx = new CStitchContext;
        if (!ctx->EnsureTempFolder()) {
            report(ctx->m_scratch.Failure() != 0 ? ctx->m_scratch.Failure() : STITCH_E_SCRATCH);
            ReleaseContext(ctx);
            delete ctx;
            return nullptr;
        }
        g_pPreviousHostUser = g_pHostUser;
        ctx->m_grid.m_nLayout = layoutType;
        ctx->m_nScaleOption = scaleOption;
        InstallHostCallbacks(*callbacks);
        ChooseModel(*ctx, creationMode, layoutType);
        report(STITCH_OK);
        return ctx;
    } catch (...) {
        if (ctx) {
            ReleaseContext(ctx);
            delete ctx;
        }
        report(STITCH_E_MEMORY);
        return nullptr;
    }
}

void StitchEngine_Destroy(CStitchContext *ctx)
{
    if (ctx == nullptr) {
        return;
    }
    try {
        ReleaseContext(ctx);
    } catch (...) {
        // Walking the folder ran out of memory, or a host callback threw:
        // the records and results are gone already; the folder's lock goes with the context, so the next
        // context made sweeps the folder away.
    }
    delete ctx;
}

QString StitchEngine_ScratchRoot()
{
    return CScratchFolder::Root();
}

void StitchEngine_FreeResult(CStitchContext *ctx)
{
    if (ctx && ctx->m_hResult) {
        g_pfnFree(ctx->m_hResult);
        ctx->m_hResult = nullptr;
    }
}

int32_t StitchEngine_GetFailedLink(const CStitchContext *ctx, QString *photoA, QString *photoB, double *score)
{
    if (ctx == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    const UnconfirmedLink &link = ctx->m_unconfirmed;
    if (link.strPathA.isEmpty() || link.strPathB.isEmpty()) {
        return STITCH_E_BADINPUT;
    }
    if (photoA != nullptr) {
        *photoA = link.strPathA;
    }
    if (photoB != nullptr) {
        *photoB = link.strPathB;
    }
    if (score != nullptr) {
        *score = link.dScore;
    }
    return STITCH_OK;
}

int32_t CheckPhotoSizes(int32_t count, const StitchImageSize *sizes)
{
    const int32_t nRule = StitchEngine_CheckSizes(sizes, count);
    if (nRule == STITCH_E_TOOSMALL && StitchEngine_CheckSizes(sizes, count, 1) == STITCH_OK) {
        return STITCH_OK; // small alike: every photo has pixels and none spreads
    }
    return nRule;
}

int32_t StitchEngine_SetImages(CStitchContext *ctx, int32_t count, const QStringList &paths,
                               const StitchImageSize *sizes)
{
    if (ctx == nullptr || paths.isEmpty() || sizes == nullptr || count < 1 || count > paths.size()) {
        return STITCH_E_BADINPUT;
    }
    if (const int nSizes = CheckPhotoSizes(count, sizes)) {
        return nSizes;
    }
    return HandOverImages(ctx, count, paths, sizes);
}

int32_t HandOverImages(CStitchContext *ctx, int32_t count, const QStringList &paths, const StitchImageSize *sizes)
{
    if (ctx == nullptr || paths.isEmpty() || sizes == nullptr || count < 1 || count > paths.size()) {
        return STITCH_E_BADINPUT;
    }
    const ProgressCall progress;
    const int nResult = CStitchRun(ctx).HandOver(count, paths, sizes);
    // The callbacks' user of the context made before this one comes back
    // when the host cancels the hand-over; once the photos are in, it is
    // forgotten.
    if (nResult == STITCH_OK) {
        g_pPreviousHostUser = nullptr;
    } else if (nResult == STITCH_CANCELLED && g_pPreviousHostUser) {
        g_pHostUser = g_pPreviousHostUser;
        g_pPreviousHostUser = nullptr;
    }
    return nResult;
}

int32_t StitchEngine_RemoveImages(CStitchContext *ctx, int32_t count, const int32_t *indices)
{
    return RemoveRecords(ctx, count, indices, nullptr);
}

int32_t RemoveRecords(CStitchContext *ctx, int32_t count, const int32_t *indices, EntryProbe probe)
{
    if (ctx == nullptr || indices == nullptr) {
        return STITCH_E_BADINPUT;
    }
    const CImageGrid &grid = ctx->m_grid;
    if (count < 0 || count > std::min(grid.m_nCount, grid.m_nCapacity)) {
        return STITCH_E_BADINPUT;
    }
    try {
        if (probe) {
            probe();
        }
        return CStitchRun(ctx).Remove(count, indices);
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_SetOrder(CStitchContext *ctx, QStringList *paths)
{
    return ReorderRecords(ctx, paths, nullptr);
}

int32_t ReorderRecords(CStitchContext *ctx, QStringList *paths, EntryProbe probe)
{
    if (ctx == nullptr || paths == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    try {
        if (probe) {
            probe();
        }
        return CStitchRun(ctx).Reorder(*paths);
    } catch (...) {
        return STITCH_E_MEMORY;
    }
}
