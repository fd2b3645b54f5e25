// The three warps: every panorama pixel of a photo's place is mapped back
// into the photo (row and closed row: cylinder about the vertical axis;
// column: cylinder about the horizontal axis; grid: the projection's
// surface) and sampled bilinearly through the photo's colour tables.

#include "composition/PhotoWarp.h"

#include "composition/CompositionState.h"
#include "composition/Projection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define STITCH_UNIT "StitchBlend"

namespace {

enum WarpKind { kWarpRow, kWarpColumn, kWarpGrid };

// What the sampler needs of the photo and its record.
struct Source {
    const BYTE *pBits;
    int nStride;
    int nWidth;
    int nHeight;
    const uint8_t *pLutBlue;
    const uint8_t *pLutGreen;
    const uint8_t *pLutRed;
    int nBrightness;
    bool bIdentity; // all three tables map every value onto itself
};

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
constexpr int kBlockColumns = 64;

// Where the samples go.
struct Target {
    CImage *pImage;
    CMask *pMask;
    int nLeft;
    int nTop;
};

// lrint for a value known to fit an int: round to nearest, ties to even,
// as the default floating-point environment rounds. The SSE2 conversion
// rounds by that same mode, without a library call per sample.
inline long RoundNearest(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return std::lrint(v);
#endif
}

inline BYTE Clamp255(int v)
{
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Bilinear sample of photo position (u, w) into out (blue, green, red). A
// position outside the photo's full 2 x 2 neighbourhoods, or one that is not
// finite, gives false and writes nothing.
inline bool SampleAt(const Source &src, double u, double w, BYTE *out)
{
    // The comparisons are false for NaN; the upper bounds keep lrint in
    // range (any position past them has no neighbourhood anyway).
    if (!(u >= 0.0 && w >= 0.0 && u < double(src.nWidth) && w < double(src.nHeight))) {
        return false;
    }
    const long i = RoundNearest(u - 0.5);
    const long j = RoundNearest(w - 0.5);
    if (i < 0 || i > src.nWidth - 2 || j < 0 || j > src.nHeight - 2) {
        return false;
    }
    const int fx = int(RoundNearest((u - double(i)) * 256.0 - 0.5));
    const int fy = int(RoundNearest((w - double(j)) * 256.0 - 0.5));
    const int w00 = (256 - fx) * (256 - fy);
    const int w10 = fx * (256 - fy);
    const int w01 = (256 - fx) * fy;
    const int w11 = fx * fy;
    const BYTE *p0 = src.pBits + ptrdiff_t(j) * src.nStride + 3 * i;
    const BYTE *p1 = p0 + src.nStride;
    if (src.bIdentity) {
        for (int k = 0; k < 3; ++k) {
            const int v = (w00 * p0[k] + w10 * p0[k + 3] + w01 * p1[k] + w11 * p1[k + 3]) >> 16;
            out[k] = Clamp255(v + src.nBrightness);
        }
        return true;
    }
    const uint8_t *luts[3] = {src.pLutBlue, src.pLutGreen, src.pLutRed};
    for (int k = 0; k < 3; ++k) {
        const uint8_t *lut = luts[k];
        const int v = (w00 * lut[p0[k]] + w10 * lut[p0[k + 3]] + w01 * lut[p1[k]] + w11 * lut[p1[k + 3]]) >> 16;
        out[k] = Clamp255(v + src.nBrightness);
    }
    return true;
}

// The sample written at panorama (x, y) of the target, with its mask bit.
inline void Sample(const Source &src, const Target &dst, double u, double w, int x, int y)
{
    BYTE *out = dst.pImage->Row(y - dst.nTop) + 3 * (x - dst.nLeft);
    if (SampleAt(src, u, w, out)) {
        dst.pMask->SetBit(uint32_t(y - dst.nTop), uint32_t(x - dst.nLeft), true);
    }
}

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
    const Source src = {photo.Bits(),
                        photo.Stride(),
                        photo.Width(),
                        photo.Height(),
                        record.m_place.lutBlue,
                        record.m_place.lutGreen,
                        record.m_place.lutRed,
                        nBrightness,
                        false};
    return SampleAt(src, u, w, pOut);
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

    CImage *pOut = new (std::nothrow) CImage();
    if (pOut == nullptr) {
        return STITCH_E_MEMORY;
    }
    if (pOut->CreateFilled(int(nWidth), int(nHeight), ctx->m_crBackground) != STITCH_OK || pOut->IsNull()) {
        delete pOut;
        return STITCH_E_INVALIDARG;
    }
    *ppOut = pOut;
    if (pOut->Lock() != STITCH_OK) {
        return STITCH_E_INVALIDARG;
    }
    *pbLocked = true;
    try {
        *ppMask = new CMask(int32_t(nWidth), int32_t(nHeight));
    } catch (const std::bad_alloc &) {
        return STITCH_E_MEMORY;
    }

    const Source src = {
        pPhoto->Bits(),
        pPhoto->Stride(),
        pPhoto->Width(),
        pPhoto->Height(),
        pRecord->m_place.lutBlue,
        pRecord->m_place.lutGreen,
        pRecord->m_place.lutRed,
        (nKind == kWarpRow && (nLayout == STITCH_360 || nLayout == STITCH_TILE)) ? pRecord->m_place.nBrightness : 0,
        IdentityTables(pRecord->m_place.lutBlue, pRecord->m_place.lutGreen, pRecord->m_place.lutRed)};
    const Target dst = {pOut, *ppMask, rc.left, rc.top};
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
            for (int x = nMin; x <= nMax; ++x) {
                const double px = m[0] * x + bx + cxz;
                const double py = m[1] * x + by + cyz;
                const double pz = m[2] * x + bz + czz;
                Sample(src, dst, -f * px / pz + cx, -f * py / pz + cy, x, y);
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

    struct ColumnTerms {
        int nMin;
        int nMax;
        int nSpanMin;
        double t[6];
        CMatrix3 Qt;
    };
    ColumnTerms columns[kBlockColumns];
    for (int64_t k0 = 0; k0 < nLines; k0 += kBlockColumns) {
        const int nCount = int(std::min<int64_t>(kBlockColumns, nLines - k0));
        for (int c = 0; c < nCount; ++c) {
            if (ReportProgress(uint32_t(nFrom + (k0 + c) * nWindow / nLines), &bCancel)) {
                return STITCH_CANCELLED;
            }
        }
        int yLo = INT32_MAX;
        int yHi = INT32_MIN;
        for (int c = 0; c < nCount; ++c) {
            ColumnTerms &col = columns[c];
            const int x = int(rc.left + k0 + c);
            col.nMin = blend.ColumnSpan(x).nMin;
            col.nMax = blend.ColumnSpan(x).nMax;
            col.nSpanMin = col.nMin;
            const int nSpanMax = col.nMax;
            ClipSpan(col.nMin, col.nMax, rc.top, rc.bottom - 1);
            if (col.nMax < col.nMin) {
                continue;
            }
            yLo = std::min(yLo, col.nMin);
            yHi = std::max(yHi, col.nMax);
            if (nKind == kWarpGrid) {
                if (bSphere) {
                    const double dLambda = double(x) / R;
                    col.t[0] = std::sin(dLambda);
                    col.t[1] = std::cos(dLambda);
                }
                continue;
            }
            const double dTheta = x / R;
            const double vx = R * std::sin(dTheta);
            const double vz = -R * std::cos(dTheta);
            if (!bTurned) {
                col.t[0] = m[0] * vx;
                col.t[1] = m[6] * vz;
                col.t[2] = m[1] * vx;
                col.t[3] = m[7] * vz;
                col.t[4] = m[2] * vx;
                col.t[5] = m[8] * vz;
                continue;
            }
            // The closed row: the ray is first turned about the ring's axis
            // by the column's drift angle at that row.
            const AnglePair angles = blend.ColumnAngle(x);
            const double a0 = angles.dTop;
            const double a1 = angles.dBottom;
            const double s = (std::fabs(a1 - a0) < 0.01 || nSpanMax == col.nSpanMin)
                                 ? 0.0
                                 : (a1 - a0) / (static_cast<double>(nSpanMax) - col.nSpanMin);
            col.t[0] = vx;
            col.t[1] = vz;
            col.t[2] = a0;
            col.t[3] = s;
            if (s == 0.0) {
                CMatrix3 Q;
                Q.SetAxisAngle(axis, a0);
                Q.TransposeTo(col.Qt);
            }
        }

        for (int y = yLo; y <= yHi; ++y) {
            const double *pRowTerms = bSphere ? &pLatitude[size_t(y - rc.top) * 3] : nullptr;
            for (int c = 0; c < nCount; ++c) {
                const ColumnTerms &col = columns[c];
                if (y < col.nMin || y > col.nMax) {
                    continue;
                }
                const int x = int(rc.left + k0 + c);
                if (bSphere) {
                    // ProjectToImage of the sphere point, term by term.
                    const double Px = pRowTerms[0] * col.t[0];
                    const double Py = pRowTerms[1];
                    const double Pz = pRowTerms[2] * col.t[1];
                    const double qx = m[0] * Px + m[3] * Py + m[6] * Pz;
                    const double qy = m[1] * Px + m[4] * Py + m[7] * Pz;
                    const double qz = m[2] * Px + m[5] * Py + m[8] * Pz;
                    Sample(src, dst, -qx / qz * f + cx, -qy / qz * f + cy, x, y);
                } else if (nKind == kWarpGrid) {
                    CVector3 img(0.0, 0.0, f);
                    projection.PanoramaToImage(CVector3(double(x), double(y), R), img, pRecord->m_place.mGlobal);
                    Sample(src, dst, img.x + cx, img.y + cy, x, y);
                } else if (!bTurned) {
                    const double px = col.t[0] + m[3] * y + col.t[1];
                    const double py = col.t[2] + m[4] * y + col.t[3];
                    const double pz = col.t[4] + m[5] * y + col.t[5];
                    Sample(src, dst, -f * px / pz + cx, -f * py / pz + cy, x, y);
                } else {
                    const double vx = col.t[0];
                    const double vz = col.t[1];
                    CVector3 turned;
                    if (col.t[3] == 0.0) {
                        col.Qt.Transform(CVector3(vx, double(y), vz), turned);
                    } else {
                        // Q^T v with Q the turn by the row's angle, each term
                        // formed as SetAxisAngle and Transform form it.
                        const double dAngle = col.t[2] + (double(y) - col.nSpanMin) * col.t[3];
                        const double cs = std::cos(dAngle);
                        const double sn = std::sin(dAngle);
                        const double t = 1.0 - cs;
                        const double vy = double(y);
                        turned.x = (nxx * t + cs) * vx + (nxy * t + axis.z * sn) * vy + (nxz * t - axis.y * sn) * vz;
                        turned.y = (nxy * t - axis.z * sn) * vx + (nyy * t + cs) * vy + (nyz * t + axis.x * sn) * vz;
                        turned.z = (nxz * t + axis.y * sn) * vx + (nyz * t - axis.x * sn) * vy + (nzz * t + cs) * vz;
                    }
                    CVector3 img(0.0, 0.0, f);
                    CProjection::ProjectToImage(turned, img, pRecord->m_place.mGlobal);
                    Sample(src, dst, img.x + cx, img.y + cy, x, y);
                }
            }
        }
    }
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}
