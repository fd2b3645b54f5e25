// The three warps: every panorama pixel of a photo's place is mapped back
// into the photo (row and closed row: cylinder about the vertical axis;
// column: cylinder about the horizontal axis; grid: the projection's
// surface) and sampled bilinearly through the photo's colour tables.

#include "composition/StitchBlend.h"

#include "composition/Projection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"

#include <cmath>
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
};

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

bool CStitchBlend::SamplePhoto(const CImage &photo, const CStitchImage &record, int nBrightness, double u, double w,
                               BYTE *pOut)
{
    if (photo.Bits() == nullptr || photo.BitCount() != 24) {
        return false;
    }
    const Source src = {photo.Bits(),     photo.Stride(),    photo.Width(),   photo.Height(),
                        record.m_lutBlue, record.m_lutGreen, record.m_lutRed, nBrightness};
    return SampleAt(src, u, w, pOut);
}

int CStitchBlend::WarpRow(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked,
                          int nFrom, int nTo)
{
    return WarpFrame(kWarpRow, pPhoto, pRecord, d, ppOut, ppMask, pbLocked, nFrom, nTo);
}

int CStitchBlend::WarpColumn(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask,
                             bool *pbLocked, int nFrom, int nTo)
{
    return WarpFrame(kWarpColumn, pPhoto, pRecord, d, ppOut, ppMask, pbLocked, nFrom, nTo);
}

int CStitchBlend::WarpGrid(CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask, bool *pbLocked,
                           int nFrom, int nTo)
{
    return WarpFrame(kWarpGrid, pPhoto, pRecord, d, ppOut, ppMask, pbLocked, nFrom, nTo);
}

int CStitchBlend::WarpFrame(int nKind, CImage *pPhoto, CStitchImage *pRecord, int d, CImage **ppOut, CMask **ppMask,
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
        d >= m_nBlendRecords) {
        return STITCH_E_INVALIDARG;
    }
    const CBlendRecord &blend = m_pBlendRecords[d];
    const RECT rc = blend.m_rcBounds;
    const int64_t nWidth = int64_t(rc.right) - rc.left;
    const int64_t nHeight = int64_t(rc.bottom) - rc.top;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 2147483647 || nHeight > 2147483647 || !blend.HasSpans()) {
        return STITCH_E_GEOMETRY;
    }
    const CStitchContext *ctx = m_pContext;
    const int nLayout = ctx->m_grid.m_nLayout;
    const CProjection projection(nLayout, ctx->m_nCompositor);

    CImage *pOut = new (std::nothrow) CImage();
    if (pOut == nullptr) {
        return STITCH_E_MEMORY;
    }
    if (pOut->Create(int(nWidth), int(nHeight), 24) != STITCH_OK || pOut->IsNull()) {
        delete pOut;
        return STITCH_E_INVALIDARG;
    }
    *ppOut = pOut;
    pOut->Fill(ctx->m_crBackground);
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
        pRecord->m_lutBlue,
        pRecord->m_lutGreen,
        pRecord->m_lutRed,
        (nKind == kWarpRow && (nLayout == STITCH_360 || nLayout == STITCH_TILE)) ? pRecord->m_nBrightness : 0};
    const Target dst = {pOut, *ppMask, rc.left, rc.top};
    const double f = ctx->m_dFocal / LevelFactor(int(m_nLevel));
    const double cx = (src.nWidth - 1) * 0.5;
    const double cy = (src.nHeight - 1) * 0.5;
    const double R = m_dRadius;
    const double *m = pRecord->m_mGlobal.m;
    const int64_t nLines = nKind == kWarpColumn ? nHeight : nWidth;
    const int64_t nWindow = int64_t(nTo) - nFrom;
    // The closed row's axis, with the products of its components that every
    // turn about it uses.
    const CVector3 axis = m_pAxis ? *m_pAxis : CVector3(1.0, 0.0, 0.0);
    const double nxx = axis.x * axis.x, nxy = axis.x * axis.y, nxz = axis.x * axis.z;
    const double nyy = axis.y * axis.y, nyz = axis.y * axis.z, nzz = axis.z * axis.z;

    for (int64_t k = 0; k < nLines; ++k) {
        if (ReportProgress(uint32_t(nFrom + k * nWindow / nLines), &bCancel)) {
            return STITCH_CANCELLED;
        }
        if (nKind == kWarpColumn) {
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
            continue;
        }

        const int x = int(rc.left + k);
        int nMin = blend.ColumnSpan(x).nMin;
        int nMax = blend.ColumnSpan(x).nMax;
        const int nSpanMin = nMin;
        const int nSpanMax = nMax;
        ClipSpan(nMin, nMax, rc.top, rc.bottom - 1);
        if (nMax < nMin) {
            continue;
        }
        if (nKind == kWarpGrid) {
            for (int y = nMin; y <= nMax; ++y) {
                CVector3 img(0.0, 0.0, f);
                projection.PanoramaToImage(CVector3(double(x), double(y), R), img, pRecord->m_mGlobal);
                Sample(src, dst, img.x + cx, img.y + cy, x, y);
            }
            continue;
        }
        const double dTheta = x / R;
        const double vx = R * std::sin(dTheta);
        const double vz = -R * std::cos(dTheta);
        if (nLayout != STITCH_360) {
            const double ax = m[0] * vx, cxz = m[6] * vz;
            const double ay = m[1] * vx, cyz = m[7] * vz;
            const double az = m[2] * vx, czz = m[8] * vz;
            for (int y = nMin; y <= nMax; ++y) {
                const double px = ax + m[3] * y + cxz;
                const double py = ay + m[4] * y + cyz;
                const double pz = az + m[5] * y + czz;
                Sample(src, dst, -f * px / pz + cx, -f * py / pz + cy, x, y);
            }
            continue;
        }
        // The closed row: the ray is first turned about the ring's axis by
        // the column's drift angle at that row.
        const AnglePair angles = blend.ColumnAngle(x);
        const double a0 = angles.dTop;
        const double a1 = angles.dBottom;
        const double s = (std::fabs(a1 - a0) < 0.01 || nSpanMax == nSpanMin) ? 0.0 : (a1 - a0) / (nSpanMax - nSpanMin);
        CMatrix3 Qt;
        if (s == 0.0) {
            CMatrix3 Q;
            Q.SetAxisAngle(axis, a0);
            Q.TransposeTo(Qt);
        }
        for (int y = nMin; y <= nMax; ++y) {
            CVector3 turned;
            if (s == 0.0) {
                Qt.Transform(CVector3(vx, double(y), vz), turned);
            } else {
                // Q^T v with Q the turn by the row's angle, each term formed
                // as SetAxisAngle and Transform form it.
                const double dAngle = a0 + (y - nSpanMin) * s;
                const double c = std::cos(dAngle);
                const double sn = std::sin(dAngle);
                const double t = 1.0 - c;
                const double vy = double(y);
                turned.x = (nxx * t + c) * vx + (nxy * t + axis.z * sn) * vy + (nxz * t - axis.y * sn) * vz;
                turned.y = (nxy * t - axis.z * sn) * vx + (nyy * t + c) * vy + (nyz * t + axis.x * sn) * vz;
                turned.z = (nxz * t + axis.y * sn) * vx + (nyz * t - axis.x * sn) * vy + (nzz * t + c) * vz;
            }
            CVector3 img(0.0, 0.0, f);
            CProjection::ProjectToImage(turned, img, pRecord->m_mGlobal);
            Sample(src, dst, img.x + cx, img.y + cy, x, y);
        }
    }
    return ReportProgress(uint32_t(nTo), &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}
