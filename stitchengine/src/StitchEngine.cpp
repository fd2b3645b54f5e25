// The frame of the engine's procedural interface: creating and destroying a
// context, handing it the photos, releasing its result. No exception leaves
// an entry point: an allocation failure becomes STITCH_E_MEMORY.

#include "StitchEngine.h"
#include "StitchEngineStitch.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <QStringList>

#include <algorithm>
#include <new>
#include <vector>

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

void ReportDone()
{
    char bCancel = 0;
    ReportProgress(100, &bCancel);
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
    } catch (const std::bad_alloc &) {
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
    } catch (const std::bad_alloc &) {
        // Walking the folder ran out of memory: the records and results are
        // gone already; the folder's lock goes with the context, so the next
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

int32_t StitchEngine_SetImages(CStitchContext *ctx, int32_t count, const QStringList &paths,
                               const StitchImageSize *sizes)
{
    if (ctx == nullptr || paths.isEmpty() || sizes == nullptr || count < 1 || count > paths.size()) {
        return STITCH_E_BADINPUT;
    }
    if (const int nSizes = CStitchContext::CheckPhotoSizes(count, sizes)) {
        return nSizes;
    }
    return HandOverImages(ctx, count, paths, sizes);
}

int32_t HandOverImages(CStitchContext *ctx, int32_t count, const QStringList &paths, const StitchImageSize *sizes)
{
    if (ctx == nullptr || paths.isEmpty() || sizes == nullptr || count < 1 || count > paths.size()) {
        return STITCH_E_BADINPUT;
    }
    try {
        ctx->Reset();
        ctx->m_nArrangedCount = 0;
        ctx->m_nArrangedKept = 0;
        ctx->m_grid.Allocate(count);
        for (int i = 0; i < count; ++i) {
            ctx->m_grid.m_pRecords[i].m_photo.strPath = paths.at(i);
        }
        ctx->m_grid.SetLine(count);
        ctx->CalcLevelRange(count, sizes);
        const int nResult = ctx->m_grid.BuildLevels(1, ctx);
        if (nResult != STITCH_OK) {
            ReportDone();
            if (nResult == STITCH_CANCELLED && g_pPreviousHostUser) {
                g_pHostUser = g_pPreviousHostUser;
                g_pPreviousHostUser = nullptr;
            }
            return nResult;
        }
        g_pPreviousHostUser = nullptr;
        if (ctx->m_nModel == MODEL_FIXED_FOCAL) {
            ctx->m_dFocal = std::max(g_nMaxWidth, g_nMaxHeight) * (ctx->m_dFocal / 36.0);
        }
        // Set or cleared every time, so an affine context never leaves its
        // thresholds to a later rotation context.
        g_bAffineModel = ctx->m_nModel == MODEL_AFFINE;
        return STITCH_OK;
    } catch (const std::bad_alloc &) {
        ctx->Reset();
        ReportDone();
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_RemoveImages(CStitchContext *ctx, int32_t count, const int32_t *indices)
{
    if (ctx == nullptr || indices == nullptr) {
        return STITCH_E_BADINPUT;
    }
    CImageGrid &grid = ctx->m_grid;
    const int nRecords = std::min(grid.m_nCount, grid.m_nCapacity);
    if (count < 0 || count > nRecords) {
        return STITCH_E_BADINPUT;
    }
    try {
        std::vector<bool> removed(size_t(nRecords), false);
        for (int i = 0; i < count; ++i) {
            if (indices[i] < 0 || indices[i] >= nRecords || removed[size_t(indices[i])]) {
                return STITCH_E_BADINPUT;
            }
            removed[size_t(indices[i])] = true;
        }
        const int nKept = nRecords - count;
        CStitchImage *pOld = grid.m_pRecords;
        CStitchImage *pNew = nKept > 0 ? new CStitchImage[size_t(nKept)] : nullptr;
        int k = 0;
        for (int i = 0; i < nRecords; ++i) {
            if (!removed[size_t(i)]) {
                pNew[k++].SwapAll(pOld[i]);
            } else {
                ctx->ReleaseRecord(pOld[i]);
                // Its seam paths go with it: the seam list handed out must
                // not keep pointing at them.
                ctx->ReplaceSeamPath(pOld[i].m_right.pSeam, nullptr);
                ctx->ReplaceSeamPath(pOld[i].m_below.pSeam, nullptr);
            }
        }
        // The old array now holds the removed records and empty ones; its
        // destruction frees whatever the removed records still owned.
        delete[] pOld;
        grid.m_pRecords = pNew;
        grid.m_nCapacity = nKept;
        // A grid keeps its shape.
        if (grid.m_nLayout == STITCH_TILE) {
            grid.SetCount(nKept);
        } else {
            grid.SetLine(nKept);
        }
        return STITCH_OK;
    } catch (const std::bad_alloc &) {
        return STITCH_E_MEMORY;
    }
}

int32_t StitchEngine_SetOrder(CStitchContext *ctx, QStringList *paths)
{
    if (ctx == nullptr || paths == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    try {
        return ctx->ReorderByPaths(*paths);
    } catch (const std::bad_alloc &) {
        return STITCH_E_MEMORY;
    }
}
