// The image pyramid of every photo: level 0 from the host's loader, each
// further level the one before halved in both directions.

#include "Pyramid.h"

#include "Image.h"
#include "StitchContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Returns the handle held in slot nLevel, or null when no array exists or nLevel is outside 0 to
// m_nLevelsHeld - 1, the count of slots BuildLevels has filled. A reloaded level 0 is stored in
// slot 0, so later calls return it without loading again.
STITCH_HANDLE CStitchImage::GetLevel(int nLevel)
{
    if (m_phLevels == nullptr || nLevel < 0 || nLevel >= m_nLevelsHeld) {
        return nullptr;
    }
    // A freed slot above 0 stays null, because only level 0 has a path to load from.
    if (m_phLevels[nLevel] != nullptr || nLevel != 0) {
        return m_phLevels[nLevel];
    }
    // Only level 0 can be fetched again: from the photo's own path.
    STITCH_HANDLE hPhoto = nullptr;
    // Without a loader, on a nonzero code or on a null handle, slot 0 stays empty, so the next
    // call tries the load again.
    if (g_pfnLoadImage == nullptr || g_pfnLoadImage(&m_strSource, &hPhoto, g_pHostUser) != 0 || hPhoto == nullptr) {
        return nullptr;
    }
    m_phLevels[0] = hPhoto;
    return hPhoto;
}

// Averages each 2x2 block of 3-byte pixels from two source rows into one pixel, adding 2 before
// the shift so the result rounds to nearest: samples 10, 11, 12 and 13 give (46 + 2) >> 2 = 12.
// Source bytes 6j to 6j+5 of each row feed destination pixel j.
void HalveBgr24Row(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest, int nDestWidth)
{
    for (int j = 0; j < nDestWidth; ++j) {
        const uint8_t *a = pTop + 6 * j;
        const uint8_t *c = pBottom + 6 * j;
        uint8_t *d = pDest + 3 * j;
        d[0] = uint8_t((a[0] + a[3] + c[0] + c[3] + 2) >> 2);
        d[1] = uint8_t((a[1] + a[4] + c[1] + c[4] + 2) >> 2);
        d[2] = uint8_t((a[2] + a[5] + c[2] + c[5] + 2) >> 2);
    }
}

// Writes into destination a half-size copy of source, dropping an odd last row or column: 1001 x
// 667 becomes 500 x 333. Progress moves linearly from nFrom to nTo over the destination rows. A
// lock or create failure, or a source that is not 24-bit, gives STITCH_E_INVALIDARG.
int CStitchImage::HalveLevel(CImage &source, CImage &destination, int nFrom, int nTo)
{
    char bCancel = 0;
    if (ReportProgress(nFrom, &bCancel)) {
        return STITCH_CANCELLED;
    }
    if (source.Lock() != 0) {
        return STITCH_E_INVALIDARG;
    }
    const int nWidth = source.Width();
    const int nHeight = source.Height();
    const int nDestWidth = nWidth / 2;
    const int nDestHeight = nHeight / 2;
    // The depth is checked before the destination is made because HalveBgr24Row reads exactly 3
    // bytes per pixel.
    if (source.BitCount() != 24 || destination.Create(nDestWidth, nDestHeight, 24) != 0) {
        source.Unlock();
        return STITCH_E_INVALIDARG;
    }
    if (destination.Lock() != 0) {
        source.Unlock();
        destination.Release();
        return STITCH_E_INVALIDARG;
    }
    const uint8_t *pSrc = source.Bits();
    uint8_t *pDst = destination.Bits();
    // Rows are stepped by stride rather than width * 3, since rows may be padded; size_t keeps the
    // offset products out of int.
    const size_t nSrcStride = size_t(source.Stride());
    const size_t nDstStride = size_t(destination.Stride());
    for (int i = 0; i < nDestHeight; ++i) {
        // With nFrom 10, nTo 20 and 500 rows, row 250 reports 10 + 250 * 10 / 500 = 15. A zero
        // height skips the loop, so nothing divides by zero.
        if (ReportProgress(nFrom + (i * (nTo - nFrom)) / nDestHeight, &bCancel)) {
            source.Unlock();
            destination.Unlock();
            return STITCH_CANCELLED;
        }
        // Row 2i + 1 always exists because 2 * nDestHeight is at most nHeight.
        const uint8_t *pTop = pSrc + nSrcStride * size_t(2 * i);
        HalveBgr24Row(pTop, pTop + nSrcStride, pDst + nDstStride * size_t(i), nDestWidth);
    }
    source.Unlock();
    destination.Unlock();
    return ReportProgress(nTo, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

// Loads level 0 through the host, keeps it only if it is a non-empty 24-bit image, records its
// size and raises the global maxima, then halves level L - 1 into level L up to the context's
// coarsest level. The first two progress points cover the load. Level L takes the slice of the
// remaining span from 1 - 2^(1-L) to 1 - 2^(-L): half for level 1, a quarter for level 2.
int CStitchImage::BuildLevels(CStitchContext *pContext, int nFrom, int nTo)
{
    char bCancel = 0;
    if (ReportProgress(nFrom, &bCancel)) {
        return STITCH_CANCELLED;
    }
    if (m_strSource.isEmpty() || g_pfnLoadImage == nullptr) {
        return STITCH_E_BADINPUT;
    }
    STITCH_HANDLE hPhoto = nullptr;
    const int nLoad = g_pfnLoadImage(&m_strSource, &hPhoto, g_pHostUser);
    if (nLoad != 0) {
        return nLoad;
    }
    if (hPhoto == nullptr) {
        return STITCH_E_BADINPUT;
    }
    // Frees the photo only while this function still holds it; once it moves into slot 0, hPhoto
    // is null and the lambda does nothing.
    auto giveBack = [&hPhoto]() {
        if (hPhoto && g_pfnFreeImage) {
            g_pfnFreeImage(&hPhoto, g_pHostUser);
        }
        hPhoto = nullptr;
    };
    if (ReportProgress(nFrom + 2, &bCancel)) {
        giveBack();
        return STITCH_CANCELLED;
    }
    CImage level;
    // The handle is attached only to read its size and depth. Detach leaves it with hPhoto, so
    // giveBack can still free it.
    if (level.Attach(hPhoto) != 0 || level.Lock() != 0) {
        level.Detach();
        giveBack();
        return STITCH_E_BADINPUT;
    }
    const int nWidth = level.Width();
    const int nHeight = level.Height();
    const int nBits = level.BitCount();
    level.Unlock();
    level.Detach();
    // A photo the host could not decode arrives as an empty image: nothing
    // can be registered on it.
    if (nWidth <= 0 || nHeight <= 0 || nBits != 24) {
        giveBack();
        return STITCH_E_BADINPUT;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    g_nMaxWidth = std::max(g_nMaxWidth, nWidth);
    g_nMaxHeight = std::max(g_nMaxHeight, nHeight);

    // A negative coarsest level counts as 0: only level 0 is kept.
    const int nCoarsest = std::max(pContext->m_nCoarsestLevel, 0);
    FreeAllLevels();
    // The slots are value-initialised, so levels not yet built read as null in GetLevel.
    m_phLevels = new STITCH_HANDLE[size_t(nCoarsest) + 1]();
    m_phLevels[0] = hPhoto;
    m_nLevelsHeld = 1;
    hPhoto = nullptr;

    const double dBase = nFrom + 2;
    const double dSpan = nTo - nFrom - 2;
    for (int L = 1; L <= nCoarsest; ++L) {
        // With nFrom 0 and nTo 100, the base is 2 and the span 98. Level 1 runs from 2 to 51, and
        // level 2 from 51 to int(75.5) = 75.
        const int nStart = int(dBase + dSpan * (1.0 - std::ldexp(1.0, 1 - L)));
        const int nEnd = int(dBase + dSpan * (1.0 - std::ldexp(1.0, -L)));
        if (ReportProgress(nStart, &bCancel)) {
            FreeLevel(0);
            return STITCH_CANCELLED;
        }
        CImage source;
        if (source.Attach(GetLevel(L - 1)) != 0) {
            return STITCH_E_BADINPUT;
        }
        CImage halved;
        const int nResult = HalveLevel(source, halved, nStart, nEnd);
        source.Detach();
        if (nResult != 0) {
            return nResult;
        }
        // Level 0 goes back to the host as soon as level 1 stands; it is
        // loaded again from its path when a stage needs it.
        if (L == 1) {
            FreeLevel(0);
        }
        // Detach moves the new handle into the array; raising m_nLevelsHeld lets GetLevel accept
        // index L.
        m_phLevels[L] = halved.Detach();
        m_nLevelsHeld = L + 1;
        // Quarter size works on level 2 and up: level 1 is never read.
        if (L == 2 && pContext->m_nScaleOption == 2) {
            FreeLevel(1);
        }
    }
    return ReportProgress(nTo, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

// Builds each record's pyramid in turn. In layout 3, records not in use are skipped. The k-th
// record built gets progress k * 100 / n to (k + 1) * 100 / n: with 3 photos, 0 to 33, 33 to 66
// and 66 to 100. The first failing record's code is returned, and records already built keep their
// levels.
int CImageGrid::BuildLevels(int nReloadable, CStitchContext *pContext)
{
    char bCancel = 0;
    ReportProgress(0, &bCancel);
    g_nMaxWidth = 0;
    g_nMaxHeight = 0;
    const int n = m_nCount;
    // A count of 0 leaves nRecords at 0 or less, so the division by n is never reached.
    const int nRecords = std::min(m_nCount, m_nCapacity);
    int k = 0;
    for (int i = 0; i < nRecords; ++i) {
        CStitchImage &record = m_pRecords[i];
        if (m_nLayout == 3 && !record.m_bInUse) {
            continue;
        }
        const int nFrom = k * 100 / n;
        const int nTo = (k + 1) * 100 / n;
        ++k;
        if (ReportProgress(nFrom, &bCancel)) {
            return STITCH_CANCELLED;
        }
        record.m_nReloadable = nReloadable;
        const int nResult = record.BuildLevels(pContext, nFrom, nTo);
        if (nResult != 0) {
            return nResult;
        }
    }
    return ReportProgress(100, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

// Creates a blank 24-bit canvas the size of m_rcCanvas (left 10, right 110 gives width 100),
// stores it in m_hResult and passes it to the host's prepare callback. Returns false if a result
// is already held, if there is no callback, if the canvas is empty or cannot be created, or if the
// callback returns nonzero. In that last case m_hResult stays set.
bool CStitchContext::PrepareResultImage()
{
    if (m_hResult != nullptr || g_pfnPrepareResult == nullptr) {
        return false;
    }
    const int nWidth = m_rcCanvas.right - m_rcCanvas.left;
    const int nHeight = m_rcCanvas.bottom - m_rcCanvas.top;
    if (nWidth <= 0 || nHeight <= 0) {
        return false;
    }
    CImage canvas;
    if (canvas.Create(nWidth, nHeight, 24) != 0) {
        return false;
    }
    m_hResult = canvas.Detach();
    return g_pfnPrepareResult(m_hResult, g_pHostUser) == 0;
}
