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

// The column walks take this many columns at a time (see WarpFrame).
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
    const CProjection projection(nLayout, ctx->m_nCompositor);

    const int nCanvas = composeparts::CreateCanvas(m_state, ppOut, ppMask, &rc, pbLocked);
    if (nCanvas != STITCH_OK) {
        return nCanvas;
    }

    warprows::Photo src = {
        pPhoto->Bits(),
        pPhoto->Stride(),
        pPhoto->Width(),
        pPhoto->Height(),
        {pRecord->m_place.lutBlue, pRecord->m_place.lutGreen, pRecord->m_place.lutRed},
        (nKind == kWarpRow && (nLayout == STITCH_360 || nLayout == STITCH_TILE)) ? pRecord->m_place.nBrightness : 0,
        IdentityTables(pRecord->m_place.lutBlue, pRecord->m_place.lutGreen, pRecord->m_place.lutRed)};
    // Tables that change values are applied once per photo byte, into a
    // copy of the photo, rather than to the four neighbours of every
    // sample: each source pixel is read by about four samples. Without
    // memory for the copy the sampler applies them itself.
    std::unique_ptr<BYTE[]> pTabled;
    if (!src.bIdentity) {
        pTabled.reset(new (std::nothrow) BYTE[size_t(src.nStride) * size_t(src.nHeight)]);
        if (pTabled) {
            warprows::ApplyTables(src, pTabled.get());
            src.pBits = pTabled.get();
            src.bIdentity = true;
        }
    }
    CImage &out = **ppOut;
    CMask &mask = **ppMask;
    const warprows::Path path = m_path;
    alignas(32) double u[warprows::kRun];
    alignas(32) double w[warprows::kRun];
    const double f = ctx->m_dFocal / LevelFactor(int(m_state.m_nLevel));
    const double cx = (src.nWidth - 1) * 0.5;
    const double cy = (src.nHeight - 1) * 0.5;
    const double R = m_state.m_dRadius;
    const double *m = pRecord->m_place.mGlobal.m;
    const int64_t nLines = nKind == kWarpColumn ? nHeight : nWidth;
    const int64_t nWindow = int64_t(nTo) - nFrom;
    // The closed row's axis, with the products of its components that every
    // turn about it uses.
    const CVector3 axis = m_state.m_pAxis ? *m_state.m_pAxis : CVector3(1.0, 0.0, 0.0);
    const double nxx = axis.x * axis.x, nxy = axis.x * axis.y, nxz = axis.x * axis.z;
    const double nyy = axis.y * axis.y, nyz = axis.y * axis.z, nzz = axis.z * axis.z;

    if (nKind == kWarpColumn) {
        // Row by row: the output and the photo are both walked along their
        // rows.
        for (int64_t k = 0; k < nLines; ++k) {
            if (ReportProgress(uint32_t(nFrom + k * nWindow / nLines), &bCancel)) {
                return STITCH_CANCELLED;
            }
            // Row y: the cylinder about the horizontal axis.
            const int y = int(rc.top + k);
            int nMin = blend.RowSpan(y).nMin;
            int nMax = blend.RowSpan(y).nMax;
            ClipSpan(nMin, nMax, rc.left, rc.right - 1);
            if (nMax < nMin) {
                continue;
            }
            const double dTheta = y / R;
            const double vy = R * std::sin(dTheta);
            const double vz = -R * std::cos(dTheta);
            // p = M^T v with v = (x, vy, vz), summed in the direct order.
            const double bx = m[3] * vy, cxz = m[6] * vz;
            const double by = m[4] * vy, cyz = m[7] * vz;
            const double bz = m[5] * vy, czz = m[8] * vz;
            const warprows::CylinderColumn terms = {m[0], m[1], m[2], bx, by, bz, cxz, cyz, czz, f, cx, cy};
            BYTE *pOutRow = out.Row(y - rc.top);
            BYTE *pMaskRow = mask.Row(uint32_t(y - rc.top));
            for (int x0 = nMin; x0 <= nMax; x0 += warprows::kRun) {
                const int n = std::min(warprows::kRun, nMax - x0 + 1);
                warprows::MapCylinderColumn(x0, n, terms, u, w, path);
                const uint64_t bits = warprows::SampleRun(src, u, w, n, pOutRow + 3 * (x0 - rc.left), path);
                warprows::SetRunBits(pMaskRow, uint32_t(x0 - rc.left), bits, n);
            }
        }
        return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
    }

    // The row, closed row and grid warps go column by column through the
    // panorama, which crosses the rows of the photo and of the output: a
    // walk down whole columns touches a new row of both at every pixel. So
    // the columns are taken in blocks, and each block is walked row by row:
    // every pixel is computed exactly as a column walk computes it, from
    // the terms of its column (worked out once per column) and of its row.
    const bool bSphere = nKind == kWarpGrid && projection.Sphere();
    const bool bTurned = nKind == kWarpRow && nLayout == STITCH_360;
    // The grid's sphere: the latitude terms of every row of the place.
    std::unique_ptr<double[]> pLatitude;
    if (bSphere) {
        pLatitude.reset(new (std::nothrow) double[size_t(nHeight) * 3]);
        if (!pLatitude) {
            return STITCH_E_MEMORY;
        }
        for (int64_t r = 0; r < nHeight; ++r) {
            // SphereToPoint of (R, x / R, y / R): R cos(phi) sin(lambda),
            // R sin(phi), -R cos(phi) cos(lambda), multiplied left to right.
            const double dPhi = double(rc.top + r) / R;
            const double dCosPhi = std::cos(dPhi);
            pLatitude[size_t(r) * 3 + 0] = R * dCosPhi;
            pLatitude[size_t(r) * 3 + 1] = R * std::sin(dPhi);
            pLatitude[size_t(r) * 3 + 2] = -R * dCosPhi;
        }
    }

    // The terms of the block's columns, one lane each; the closed row's
    // columns whose angle changes along the column are turned pixel by
    // pixel.
    std::unique_ptr<warprows::ColumnTerms> pTerms(new (std::nothrow) warprows::ColumnTerms());
    if (!pTerms) {
        return STITCH_E_MEMORY;
    }
    warprows::ColumnTerms &terms = *pTerms;
    struct DriftColumn {
        int c;
        int nSpanMin;
        double a0;
        double s;
    };
    DriftColumn drifts[kBlockColumns];
    for (int64_t k0 = 0; k0 < nLines; k0 += kBlockColumns) {
        const int nCount = int(std::min<int64_t>(kBlockColumns, nLines - k0));
        for (int c = 0; c < nCount; ++c) {
            if (ReportProgress(uint32_t(nFrom + (k0 + c) * nWindow / nLines), &bCancel)) {
                return STITCH_CANCELLED;
            }
        }
        int yLo = INT32_MAX;
        int yHi = INT32_MIN;
        int nDrifts = 0;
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
            if (nKind == kWarpGrid) {
                if (bSphere) {
                    const double dLambda = double(x) / R;
                    terms.t[0][c] = std::sin(dLambda);
                    terms.t[1][c] = std::cos(dLambda);
                }
                continue;
            }
            const double dTheta = x / R;
            const double vx = R * std::sin(dTheta);
            const double vz = -R * std::cos(dTheta);
            if (!bTurned) {
                terms.t[0][c] = m[0] * vx;
                terms.t[1][c] = m[6] * vz;
                terms.t[2][c] = m[1] * vx;
                terms.t[3][c] = m[7] * vz;
                terms.t[4][c] = m[2] * vx;
                terms.t[5][c] = m[8] * vz;
                continue;
            }
            // The closed row: the ray is first turned about the ring's axis
            // by the column's drift angle at that row.
            const AnglePair angles = blend.ColumnAngle(x);
            const double a0 = angles.dTop;
            const double a1 = angles.dBottom;
            const double s = (std::fabs(a1 - a0) < 0.01 || nSpanMax == nSpanMin)
                                 ? 0.0
                                 : (a1 - a0) / (static_cast<double>(nSpanMax) - nSpanMin);
            terms.t[0][c] = vx;
            terms.t[1][c] = vz;
            if (s == 0.0) {
                CMatrix3 Q;
                CMatrix3 Qt;
                Q.SetAxisAngle(axis, a0);
                Q.TransposeTo(Qt);
                for (int e = 0; e < 9; ++e) {
                    terms.t[2 + e][c] = Qt.m[e];
                }
            } else {
                drifts[nDrifts++] = DriftColumn{c, nSpanMin, a0, s};
            }
        }

        for (int y = yLo; y <= yHi; ++y) {
            if (bSphere) {
                const double *pRowTerms = &pLatitude[size_t(y - rc.top) * 3];
                const warprows::SphereRow row = {m, pRowTerms[0], pRowTerms[1], pRowTerms[2], f, cx, cy};
                warprows::MapSphereRow(terms, nCount, y, row, u, w, path);
            } else if (nKind == kWarpGrid) {
                for (int c = 0; c < nCount; ++c) {
                    if (y < terms.nMin[c] || y > terms.nMax[c]) {
                        u[c] = -1.0;
                        w[c] = -1.0;
                        continue;
                    }
                    CVector3 img(0.0, 0.0, f);
                    projection.PanoramaToImage(CVector3(double(rc.left + k0 + c), double(y), R), img,
                                               pRecord->m_place.mGlobal);
                    u[c] = img.x + cx;
                    w[c] = img.y + cy;
                }
            } else if (!bTurned) {
                const warprows::CylinderRow row = {m[3] * y, m[4] * y, m[5] * y, f, cx, cy};
                warprows::MapCylinderRow(terms, nCount, y, row, u, w, path);
            } else {
                const warprows::TurnedRow row = {m, f, cx, cy};
                warprows::MapTurnedRow(terms, nCount, y, row, u, w, path);
                for (int e = 0; e < nDrifts; ++e) {
                    const DriftColumn &drift = drifts[e];
                    const int c = drift.c;
                    if (y < terms.nMin[c] || y > terms.nMax[c]) {
                        continue;
                    }
                    // Q^T v with Q the turn by the row's angle, each term
                    // formed as SetAxisAngle and Transform form it.
                    const double vx = terms.t[0][c];
                    const double vz = terms.t[1][c];
                    const double dAngle = drift.a0 + (double(y) - drift.nSpanMin) * drift.s;
                    const double cs = std::cos(dAngle);
                    const double sn = std::sin(dAngle);
                    const double t = 1.0 - cs;
                    const double vy = double(y);
                    CVector3 turned;
                    turned.x = (nxx * t + cs) * vx + (nxy * t + axis.z * sn) * vy + (nxz * t - axis.y * sn) * vz;
                    turned.y = (nxy * t - axis.z * sn) * vx + (nyy * t + cs) * vy + (nyz * t + axis.x * sn) * vz;
                    turned.z = (nxz * t + axis.y * sn) * vx + (nyz * t - axis.x * sn) * vy + (nzz * t + cs) * vz;
                    CVector3 img(0.0, 0.0, f);
                    CProjection::ProjectToImage(turned, img, pRecord->m_place.mGlobal);
                    u[c] = img.x + cx;
                    w[c] = img.y + cy;
                }
            }
            const uint64_t bits = warprows::SampleRun(src, u, w, nCount, out.Row(y - rc.top) + 3 * k0, path);
            warprows::SetRunBits(mask.Row(uint32_t(y - rc.top)), uint32_t(k0), bits, nCount);
        }
    }
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}
