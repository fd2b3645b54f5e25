// The pyramid: the halving of one level into the next, the level range the
// photos' sizes call for, and the level build of the records and the grid.

#include "model/Pyramid.h"
#include "base/CpuFeatures.h"

#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "model/StitchContext.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

void HalveBgr24RowPlain(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest, int nDestWidth)
{
    for (int k = 0; k < 3 * nDestWidth; ++k) {
        // Output byte k (pixel k / 3, channel k % 3) reads source bytes i and i + 3.
        const int i = k + 3 * (k / 3);
        pDest[k] = uint8_t((pTop[i] + pTop[i + 3] + pBottom[i] + pBottom[i + 3] + 2) >> 2);
    }
}

#if defined(__x86_64__) || defined(__i386__)

// Four output pixels (12 bytes) per step from 24 bytes of each row. A byte
// shuffle puts the two source bytes of every output byte side by side, and a
// multiply-add with ones sums each pair into a 16-bit lane.
__attribute__((target("ssse3"))) int HalveBgr24RowSsse3(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest,
                                                        int nDestWidth)
{
    // Output bytes 0..7 pair source bytes (0,3) (1,4) (2,5) (6,9) (7,10)
    // (8,11) (12,15) (13,16): 0..15 come from the first load, 16 from the
    // second (which starts at byte 8). Output bytes 8..11 pair (14,17)
    // (18,21) (19,22) (20,23), all in the second load. -1 selects zero.
    const __m128i mLow0 = _mm_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, 12, 15, 13, -1);
    const __m128i mLow1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8);
    const __m128i mHigh = _mm_setr_epi8(6, 9, 10, 13, 11, 14, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i round = _mm_set1_epi16(2);
    int j = 0;
    for (; j + 4 <= nDestWidth; j += 4) {
        const uint8_t *t = pTop + 6 * j;
        const uint8_t *b = pBottom + 6 * j;
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + 8));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 8));
        const __m128i tLow = _mm_or_si128(_mm_shuffle_epi8(t0, mLow0), _mm_shuffle_epi8(t1, mLow1));
        const __m128i bLow = _mm_or_si128(_mm_shuffle_epi8(b0, mLow0), _mm_shuffle_epi8(b1, mLow1));
        const __m128i tHigh = _mm_shuffle_epi8(t1, mHigh);
        const __m128i bHigh = _mm_shuffle_epi8(b1, mHigh);
        __m128i low = _mm_add_epi16(_mm_maddubs_epi16(tLow, ones), _mm_maddubs_epi16(bLow, ones));
        __m128i high = _mm_add_epi16(_mm_maddubs_epi16(tHigh, ones), _mm_maddubs_epi16(bHigh, ones));
        low = _mm_srli_epi16(_mm_add_epi16(low, round), 2);
        high = _mm_srli_epi16(_mm_add_epi16(high, round), 2);
        const __m128i packed = _mm_packus_epi16(low, high);
        uint8_t *d = pDest + 3 * j;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), packed);
        const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        std::memcpy(d + 8, &last, 4);
    }
    return j;
}

#endif

} // namespace

void HalveBgr24Row(const uint8_t *pTop, const uint8_t *pBottom, uint8_t *pDest, int nDestWidth, kernels::Form form)
{
    int j = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (form == kernels::Form::Vector && TheCpu().bSsse3) {
        j = HalveBgr24RowSsse3(pTop, pBottom, pDest, nDestWidth);
    }
#else
    (void)form;
#endif
    HalveBgr24RowPlain(pTop + 6 * j, pBottom + 6 * j, pDest + 3 * j, nDestWidth - j);
}

// ---------------------------------------------------------------- level range and level build

void CStitchContext::CalcLevelRange(int nCount, const StitchImageSize *pSizes)
{
    // Smallest photo area, an int32 product compared unsigned.
    uint32_t nArea = (1u << 28) - 1;
    for (int i = 0; i < nCount; ++i) {
        const uint32_t a = uint32_t(pSizes[i].nWidth) * uint32_t(pSizes[i].nHeight);
        nArea = std::min(nArea, a);
    }
    int nCoarsest = 0;
    if (nArea >= 3600) {
        nCoarsest = 1;
        while ((nArea >> (2 * nCoarsest)) >= 3600) {
            ++nCoarsest;
        }
    }
    const int nCap = m_nScaleOption == 0 ? 0 : m_nScaleOption == 1 ? 1 : 2;
    m_nCoarsestLevel = nCoarsest;
    m_nFinestLevel = std::min(nCoarsest, nCap);
}

STITCH_HANDLE CStitchImage::RebuildLevel(int nLevel)
{
    const bool bBelowHeld = m_photo.phLevels[nLevel - 1] != nullptr;
    CImage source;
    if (source.Attach(GetLevel(nLevel - 1)) != 0 || source.Lock() != 0) {
        source.Detach();
        return nullptr;
    }
    CImage halved;
    const int nDestWidth = source.Width() / 2;
    const int nDestHeight = source.Height() / 2;
    if (source.BitCount() == 24 && halved.Create(nDestWidth, nDestHeight, 24) == 0 && halved.Lock() == 0) {
        // The rows the build halved, in the same way: the level comes back
        // to the bit as it was.
        const size_t nSrcStride = size_t(source.Stride());
        const size_t nDstStride = size_t(halved.Stride());
        for (int i = 0; i < nDestHeight; ++i) {
            const uint8_t *pTop = source.Bits() + nSrcStride * size_t(2 * i);
            HalveBgr24Row(pTop, pTop + nSrcStride, halved.Bits() + nDstStride * size_t(i), nDestWidth);
        }
        halved.Unlock();
        m_photo.phLevels[nLevel] = halved.Detach();
    }
    source.Unlock();
    source.Detach();
    // Level 0 goes back to the host when it was loaded for this alone.
    if (!bBelowHeld) {
        ReleaseLevel(nLevel - 1);
    }
    return m_photo.phLevels[nLevel];
}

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
    // Every row is written below (a cancelled level is freed unread).
    if (source.BitCount() != 24 || destination.CreateForRows(nDestWidth, nDestHeight, 24) != 0) {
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
    const size_t nSrcStride = size_t(source.Stride());
    const size_t nDstStride = size_t(destination.Stride());
    for (int i = 0; i < nDestHeight; ++i) {
        if (ReportProgress(nFrom + (i * (nTo - nFrom)) / nDestHeight, &bCancel)) {
            source.Unlock();
            destination.Unlock();
            return STITCH_CANCELLED;
        }
        const uint8_t *pTop = pSrc + nSrcStride * size_t(2 * i);
        HalveBgr24Row(pTop, pTop + nSrcStride, pDst + nDstStride * size_t(i), nDestWidth);
    }
    source.Unlock();
    destination.Unlock();
    return ReportProgress(nTo, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

int CStitchImage::BuildLevels(CStitchContext *pContext, int nFrom, int nTo)
{
    char bCancel = 0;
    if (ReportProgress(nFrom, &bCancel)) {
        return STITCH_CANCELLED;
    }
    if (m_photo.strPath.isEmpty() || g_pfnLoadImage == nullptr) {
        return STITCH_E_BADINPUT;
    }
    STITCH_HANDLE hPhoto = nullptr;
    const int nLoad = g_pfnLoadImage(&m_photo.strPath, &hPhoto, g_pHostUser);
    if (nLoad != 0) {
        return nLoad;
    }
    if (hPhoto == nullptr) {
        return STITCH_E_BADINPUT;
    }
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
    m_photo.nWidth = nWidth;
    m_photo.nHeight = nHeight;
    g_nMaxWidth = std::max(g_nMaxWidth, nWidth);
    g_nMaxHeight = std::max(g_nMaxHeight, nHeight);

    const int nCoarsest = std::max(pContext->m_nCoarsestLevel, 0);
    FreeAllLevels();
    m_photo.phLevels = new STITCH_HANDLE[size_t(nCoarsest) + 1]();
    m_photo.phLevels[0] = hPhoto;
    m_photo.nLevelsHeld = 1;
    hPhoto = nullptr;

    const double dBase = nFrom + 2;
    const double dSpan = nTo - nFrom - 2;
    for (int L = 1; L <= nCoarsest; ++L) {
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
        m_photo.phLevels[L] = halved.Detach();
        m_photo.nLevelsHeld = L + 1;
        // Quarter size works on level 2 and up: level 1 is never read.
        if (L == 2 && pContext->m_nScaleOption == 2) {
            FreeLevel(1);
        }
    }
    return ReportProgress(nTo, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}

int CImageGrid::BuildLevels(int nReloadable, CStitchContext *pContext)
{
    char bCancel = 0;
    ReportProgress(0, &bCancel);
    g_nMaxWidth = 0;
    g_nMaxHeight = 0;
    const int n = m_nCount;
    const int nRecords = std::min(m_nCount, m_nCapacity);
    int k = 0;
    for (int i = 0; i < nRecords; ++i) {
        CStitchImage &record = m_pRecords[i];
        if (m_nLayout == STITCH_TILE && !record.m_bInUse) {
            continue;
        }
        const int nFrom = k * 100 / n;
        const int nTo = (k + 1) * 100 / n;
        ++k;
        if (ReportProgress(nFrom, &bCancel)) {
            return STITCH_CANCELLED;
        }
        record.m_photo.nReloadable = nReloadable;
        const int nResult = record.BuildLevels(pContext, nFrom, nTo);
        if (nResult != 0) {
            return nResult;
        }
    }
    return ReportProgress(100, &bCancel) ? STITCH_CANCELLED : STITCH_OK;
}
