// The three warps: every panorama pixel of a photo's place is mapped back
// into the photo (row and closed row: cylinder about the vertical axis;
// column: cylinder about the horizontal axis; grid: the projection's
// surface) and sampled bilinearly through the photo's colour tables.

#include "composition/PhotoWarp.h"

#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "composition/Projection.h"
#include "composition/WarpRows.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#define STITCH_UNIT "StitchBlend"

namespace {

enum WarpKind { kWarpRow, kWarpColumn, kWarpGrid };

// True when the three tables leave every value as it is (the closed row's
// tables always do): the sampler then skips them.
inline bool IdentityTables(const uint8_t *pBlue, const uint8_t *pGreen, const uint8_t *pRed)
{
    for (int v = 0; v < 256; ++v) {
        if (pBlue[v] != v || pGreen[v] != v || pRed[v] != v) {
            return false;
        }
    }
    return true;
}

// The column walks take this many columns at a time (see CColumnBlocks).
constexpr int kBlockColumns = warprows::kRun;

// A span clipped to [lo, hi].
inline void ClipSpan(int &nMin, int &nMax, int lo, int hi)
{
    if (nMin < lo) {
        nMin = lo;
    }
    if (nMax > hi) {
        nMax = hi;
    }
}

// The photo as the sampler reads it. Only the row warp of the closed row and
// of the grid layout adds the brightness offset.
warprows::Photo SourceOf(const CImage &photo, const CStitchImage &record, int nKind, int nLayout)
{
    const Placement &place = record.m_place;
    const bool bBrightness = nKind == kWarpRow && (nLayout == STITCH_360 || nLayout == STITCH_TILE);
    return warprows::Photo{photo.Bits(),
                           photo.Stride(),
                           photo.Width(),
                           photo.Height(),
                           {place.lutBlue, place.lutGreen, place.lutRed},
                           bBrightness ? place.nBrightness : 0,
                           IdentityTables(place.lutBlue, place.lutGreen, place.lutRed)};
}

// Tables that change values are applied once per photo byte, into a copy of
// the photo held by pTabled, rather than to the four neighbours of every
// sample: each source pixel is read by about four samples. Without memory
// for the copy the sampler applies them itself.
void ApplyTablesOnce(warprows::Photo &src, std::unique_ptr<BYTE[]> &pTabled)
{
    if (src.bIdentity) {
        return;
    }
    pTabled.reset(new (std::nothrow) BYTE[size_t(src.nStride) * size_t(src.nHeight)]);
    if (pTabled) {
        warprows::ApplyTables(src, pTabled.get());
        src.pBits = pTabled.get();
        src.bIdentity = true;
    }
}

// One warp once its canvas exists: the place, the photo, the out image and
// mask, the lens and radius of the projection, and the progress window over
// the place's lines (rows for the column warp, columns otherwise).
struct WarpJob {
    const CBlendRecord &blend;
    RECT rc;
    const warprows::Photo &src;
    CImage &out;
    CMask &mask;
    projectionbatch::Lens lens;
    double R;
    kernels::Form form;
    int nFrom;
    int64_t nWindow;
    int64_t nLines;

    // Reports the progress before line k; true when the host cancelled.
    bool Cancelled(int64_t k) const
    {
        char bCancel = 0;
        return ReportProgress(uint32_t(nFrom + k * nWindow / nLines), &bCancel);
    }

    // Samples the run of n panorama pixels from (x0, y) at the photo
    // positions u, w and sets their mask bits.
    void Sample(int x0, int y, const double *u, const double *w, int n) const
    {
        const uint64_t bits = warprows::SampleRun(src, u, w, n, out.Row(y - rc.top) + 3 * (x0 - rc.left), form);
        warprows::SetRunBits(mask.Row(uint32_t(y - rc.top)), uint32_t(x0 - rc.left), bits, n);
    }
};

// The column warp, row by row: the output and the photo are both walked
// along their rows, in runs of the row's span.
int WarpByRows(const WarpJob &job)
{
    alignas(32) double u[warprows::kRun];
    alignas(32) double w[warprows::kRun];
    const RECT rc = job.rc;
    for (int64_t k = 0; k < job.nLines; ++k) {
        if (job.Cancelled(k)) {
            return STITCH_CANCELLED;
        }
        const int y = int(rc.top + k);
        int nMin = job.blend.RowSpan(y).nMin;
        int nMax = job.blend.RowSpan(y).nMax;
        ClipSpan(nMin, nMax, rc.left, rc.right - 1);
        if (nMax < nMin) {
            continue;
        }
        double b[6];
        projectionlane::HorizontalRow(y, job.R, job.lens.m, b);
        for (int x0 = nMin; x0 <= nMax; x0 += warprows::kRun) {
            const int n = std::min(warprows::kRun, nMax - x0 + 1);
            projectionbatch::MapHorizontal(x0, n, b, job.lens, u, w, job.form);
            job.Sample(x0, y, u, w, n);
        }
    }
    return STITCH_OK;
}

// How the column walk maps the rows of a block: the batch form of the
// vertical cylinder (row warp), of the closed row's turned cylinder, of the
// sphere (grid warp), or the projection's point map pixel by pixel (the
// grid warp over any other surface).
enum class BlockMap { Vertical, Turned, Sphere, PointMap };

// A closed-row column whose angle changes along it: its turn is set for
// every row.
struct DriftColumn {
    int c;
    int nSpanMin;
    double a0;
    double s;
};

// The column walk: one block of columns at a time.
class CColumnBlocks {
public:
    CColumnBlocks(const WarpJob &job, BlockMap map, const CProjection &projection, const CMatrix3 &M,
                  const CVector3 &axis)
        : m_job(job), m_map(map), m_projection(projection), m_M(M), m_axis(axis)
    {
    }

    int Run();

private:
    // The terms and spans of the block's columns from k0 on; [yLo, yHi] the
    // rows any of them covers.
    void SetColumns(int64_t k0, int nCount, int &yLo, int &yHi);
    void MapRow(int64_t k0, int nCount, int y, double *u, double *w);

    const WarpJob &m_job;
    BlockMap m_map;
    const CProjection &m_projection;
    const CMatrix3 &m_M;
    const CVector3 &m_axis;
    // The sphere's latitude terms of every row of the place.
    std::unique_ptr<double[]> m_pLatitude;
    std::unique_ptr<projectionbatch::ColumnTerms> m_pTerms;
    DriftColumn m_drifts[kBlockColumns];
    int m_nDrifts = 0;
};

// The row, closed row and grid warps go column by column through the
// panorama, which crosses the rows of the photo and of the output: a walk
// down whole columns touches a new row of both at every pixel. So the
// columns are taken in blocks, and each block is walked row by row: every
// pixel is computed exactly as a column walk computes it, from the terms of
// its column (worked out once per column) and of its row.
int CColumnBlocks::Run()
{
    const RECT rc = m_job.rc;
    const int64_t nHeight = int64_t(rc.bottom) - rc.top;
    if (m_map == BlockMap::Sphere) {
        m_pLatitude.reset(new (std::nothrow) double[size_t(nHeight) * 3]);
        if (!m_pLatitude) {
            return STITCH_E_MEMORY;
        }
        for (int64_t r = 0; r < nHeight; ++r) {
            projectionlane::SphereRow(double(rc.top + r), m_job.R, &m_pLatitude[size_t(r) * 3]);
        }
    }
    m_pTerms.reset(new (std::nothrow) projectionbatch::ColumnTerms());
    if (!m_pTerms) {
        return STITCH_E_MEMORY;
    }
    alignas(32) double u[warprows::kRun];
    alignas(32) double w[warprows::kRun];
    for (int64_t k0 = 0; k0 < m_job.nLines; k0 += kBlockColumns) {
        const int nCount = int(std::min<int64_t>(kBlockColumns, m_job.nLines - k0));
        for (int c = 0; c < nCount; ++c) {
            if (m_job.Cancelled(k0 + c)) {
                return STITCH_CANCELLED;
            }
        }
        int yLo = INT32_MAX;
        int yHi = INT32_MIN;
        SetColumns(k0, nCount, yLo, yHi);
        for (int y = yLo; y <= yHi; ++y) {
            MapRow(k0, nCount, y, u, w);
            m_job.Sample(int(rc.left + k0), y, u, w, nCount);
        }
    }
    return STITCH_OK;
}

void CColumnBlocks::SetColumns(int64_t k0, int nCount, int &yLo, int &yHi)
{
    const RECT rc = m_job.rc;
    const CBlendRecord &blend = m_job.blend;
    projectionbatch::ColumnTerms &terms = *m_pTerms;
    m_nDrifts = 0;
    for (int c = 0; c < nCount; ++c) {
        const int x = int(rc.left + k0 + c);
        int nMin = blend.ColumnSpan(x).nMin;
        int nMax = blend.ColumnSpan(x).nMax;
        const int nSpanMin = nMin;
        const int nSpanMax = nMax;
        ClipSpan(nMin, nMax, rc.top, rc.bottom - 1);
        terms.nMin[c] = nMin;
        terms.nMax[c] = nMax;
        if (nMax < nMin) {
            continue;
        }
        yLo = std::min(yLo, nMin);
        yHi = std::max(yHi, nMax);
        switch (m_map) {
        case BlockMap::Vertical:
            projectionbatch::SetVerticalColumn(terms, c, x, m_job.R, m_job.lens.m);
            break;
        case BlockMap::Sphere:
            projectionbatch::SetSphereColumn(terms, c, x, m_job.R);
            break;
        case BlockMap::PointMap:
            break;
        case BlockMap::Turned: {
            // The ray is first turned about the ring's axis by the column's
            // drift angle at that row.
            const AnglePair angles = blend.ColumnAngle(x);
            const double a0 = angles.dTop;
            const double a1 = angles.dBottom;
            const double s = (std::fabs(a1 - a0) < 0.01 || nSpanMax == nSpanMin)
                                 ? 0.0
                                 : (a1 - a0) / (static_cast<double>(nSpanMax) - nSpanMin);
            projectionbatch::SetTurnedColumn(terms, c, x, m_job.R);
            if (s == 0.0) {
                projectionbatch::SetTurn(terms, c, m_axis, a0);
            } else {
                m_drifts[m_nDrifts++] = DriftColumn{c, nSpanMin, a0, s};
            }
            break;
        }
        }
    }
}

void CColumnBlocks::MapRow(int64_t k0, int nCount, int y, double *u, double *w)
{
    const projectionbatch::ColumnTerms &terms = *m_pTerms;
    switch (m_map) {
    case BlockMap::Vertical:
        projectionbatch::MapVertical(terms, nCount, y, m_job.lens, u, w, m_job.form);
        break;
    case BlockMap::Sphere:
        projectionbatch::MapSphere(terms, nCount, y, &m_pLatitude[size_t(y - m_job.rc.top) * 3], m_job.lens, u, w,
                                   m_job.form);
        break;
    case BlockMap::Turned:
        for (int e = 0; e < m_nDrifts; ++e) {
            const DriftColumn &drift = m_drifts[e];
            if (y >= terms.nMin[drift.c] && y <= terms.nMax[drift.c]) {
                projectionbatch::SetTurn(*m_pTerms, drift.c, m_axis, drift.a0 + (double(y) - drift.nSpanMin) * drift.s);
            }
        }
        projectionbatch::MapTurned(terms, nCount, y, m_job.lens, u, w, m_job.form);
        break;
    case BlockMap::PointMap:
        for (int c = 0; c < nCount; ++c) {
            if (y < terms.nMin[c] || y > terms.nMax[c]) {
                u[c] = -1.0;
                w[c] = -1.0;
                continue;
            }
            CVector3 img(0.0, 0.0, m_job.lens.f);
            m_projection.PanoramaToImage(CVector3(double(m_job.rc.left + k0 + c), double(y), m_job.R), img, m_M);
            u[c] = img.x + m_job.lens.cx;
            w[c] = img.y + m_job.lens.cy;
        }
        break;
    }
}

} // namespace

bool CPhotoWarp::SamplePhoto(const CImage &photo, const CStitchImage &record, int nBrightness, double u, double w,
                             BYTE *pOut)
{
    if (photo.Bits() == nullptr || photo.BitCount() != 24) {
        return false;
    }
    // Every source byte goes through the tables here, identity or not: the
    // warps' sampling is checked against this one.
    const warprows::Photo src = {photo.Bits(),
                                 photo.Stride(),
                                 photo.Width(),
                                 photo.Height(),
                                 {record.m_place.lutBlue, record.m_place.lutGreen, record.m_place.lutRed},
                                 nBrightness,
                                 false};
    return warprows::SampleAt(src, u, w, pOut);
}

int CPhotoWarp::WarpRow(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked,
                        int nFrom, int nTo)
{
    return WarpFrame(kWarpRow, pPhoto, pRecord, d, ppOut, ppMask, pbLocked, nFrom, nTo);
}

int CPhotoWarp::WarpColumn(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked,
                           int nFrom, int nTo)
{
    return WarpFrame(kWarpColumn, pPhoto, pRecord, d, ppOut, ppMask, pbLocked, nFrom, nTo);
}

int CPhotoWarp::WarpGrid(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked,
                         int nFrom, int nTo)
{
    return WarpFrame(kWarpGrid, pPhoto, pRecord, d, ppOut, ppMask, pbLocked, nFrom, nTo);
}

int CPhotoWarp::WarpFrame(int nKind, CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask,
                          bool *pbLocked, int nFrom, int nTo)
{
    *ppOut = nullptr;
    *ppMask = nullptr;
    *pbLocked = false;
    char bCancel = 0;
    if (ReportProgress(uint32_t(nFrom), &bCancel)) {
        return STITCH_CANCELLED;
    }
    if (pPhoto == nullptr || pRecord == nullptr || pPhoto->Bits() == nullptr || pPhoto->BitCount() != 24 || d < 0 ||
        d >= m_state.m_nBlendRecords) {
        return STITCH_E_INVALIDARG;
    }
    const CBlendRecord &blend = m_state.m_pBlendRecords[d];
    const RECT rc = blend.m_rcBounds;
    const int64_t nWidth = int64_t(rc.right) - rc.left;
    const int64_t nHeight = int64_t(rc.bottom) - rc.top;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 2147483647 || nHeight > 2147483647 || !blend.HasSpans()) {
        return STITCH_E_GEOMETRY;
    }
    const CStitchContext *ctx = m_state.m_pContext;
    const int nLayout = ctx->m_grid.m_nLayout;
    const CProjection projection = CProjection::Of(*ctx);

    const int nCanvas = composeparts::CreateCanvas(m_state, ppOut, ppMask, &rc, pbLocked);
    if (nCanvas != STITCH_OK) {
        return nCanvas;
    }
    warprows::Photo src = SourceOf(*pPhoto, *pRecord, nKind, nLayout);
    std::unique_ptr<BYTE[]> pTabled;
    ApplyTablesOnce(src, pTabled);

    const double f = ctx->m_dFocal / LevelFactor(int(m_state.m_nLevel));
    const projectionbatch::Lens lens = {pRecord->m_place.mGlobal.m, f, (src.nWidth - 1) * 0.5, (src.nHeight - 1) * 0.5};
    const WarpJob job = {blend,
                         rc,
                         src,
                         **ppOut,
                         **ppMask,
                         lens,
                         m_state.m_dRadius,
                         m_form,
                         nFrom,
                         int64_t(nTo) - nFrom,
                         nKind == kWarpColumn ? nHeight : nWidth};
    int nResult;
    if (nKind == kWarpColumn) {
        nResult = WarpByRows(job);
    } else {
        BlockMap map = BlockMap::Vertical;
        if (nKind == kWarpGrid) {
            map = projection.Kind() == ProjectionKind::Sphere ? BlockMap::Sphere : BlockMap::PointMap;
        } else if (nLayout == STITCH_360) {
            map = BlockMap::Turned;
        }
        // The closed row's axis.
        const CVector3 axis = m_state.m_pAxis ? *m_state.m_pAxis : CVector3(1.0, 0.0, 0.0);
        nResult = CColumnBlocks(job, map, projection, pRecord->m_place.mGlobal, axis).Run();
    }
    if (nResult != STITCH_OK) {
        return nResult;
    }
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}
