/*
 * Caches SIFT feature objects by photo path and level in an ordered map that owns them through
 * SIFTObjectPtr, so overwriting or erasing an entry destroys its object. LevelFeatures computes a
 * new object: it locks one level image of a record, copies the requested rectangle into a 24-bit
 * strip with 4-byte-aligned rows, and gives the level back. It then runs SIFT_Create and
 * SIFT_Compute on the strip.
 */
#include "model/FeatureStore.h"

#include "base/Platform.h"
#include "image/EngineGlobals.h"
#include "model/StitchImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

const SIFTObject *CFeatureStore::Find(const QString &strPath, int nLevel) const
{
    // Null both for a missing key and for a key kept with a null object; Holds tells the two
    // apart.
    const auto found = m_features.find(std::make_pair(strPath, nLevel));
    return found != m_features.end() ? found->second.get() : nullptr;
}

const SIFTObject *CFeatureStore::Keep(const QString &strPath, int nLevel, SIFTObjectPtr object)
{
    // operator[] inserts an empty entry for a new key. The assignment destroys any object already
    // held there.
    SIFTObjectPtr &held = m_features[std::make_pair(strPath, nLevel)];
    held = std::move(object);
    return held.get();
}

bool CFeatureStore::Holds(const QString &strPath, int nLevel) const
{
    return m_features.count(std::make_pair(strPath, nLevel)) != 0;
}

void CFeatureStore::Forget(const QString &strPath)
{
    for (auto it = m_features.begin(); it != m_features.end();) {
        // erase returns the next iterator, so the walk stays valid. Entries of every level for the
        // path are removed.
        it = it->first.first == strPath ? m_features.erase(it) : std::next(it);
    }
}

int LevelFeatures(CStitchImage &record, int nLevel, const RECT &rect, FeatureProgress progress, SIFTObject **ppObject)
{
    *ppObject = nullptr;
    // Every exit after this point gives the level back with ReleaseLevel.
    const STITCH_HANDLE hLevel = record.GetLevel(nLevel);
    if (hLevel == nullptr) {
        return STITCH_E_BADINPUT;
    }
    const auto *pBlock = static_cast<const uint8_t *>(g_pfnLock(hLevel));
    if (pBlock == nullptr) {
        record.ReleaseLevel(nLevel);
        return STITCH_E_BADINPUT;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, pBlock, sizeof(header));
    // Only 24-bit images with a positive width and height are read.
    if (header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight <= 0) {
        g_pfnUnlock(hLevel);
        record.ReleaseLevel(nLevel);
        return STITCH_E_BADINPUT;
    }
    // The rect cut to the level image: rows and columns from its top and
    // left, in stored row order.
    const RECT rcLevel = {0, 0, header.biWidth, header.biHeight};
    RECT rc;
    IntersectRect(&rc, &rect, &rcLevel);
    // A rectangle that misses the image leaves an empty intersection; the clamps keep the sizes at
    // zero or above.
    const int nWidth = std::max(0, int(rc.right - rc.left));
    const int nHeight = std::max(0, int(rc.bottom - rc.top));
    // Rows are padded to a multiple of 4 bytes. For example, a width of 5 gives 15 bytes of
    // pixels, and (120+31)/32*4 = 16.
    const int nStride = int(((24 * int64_t(nWidth) + 31) / 32) * 4);
    // The strip starts at 255, so the padding bytes of each row have a defined value.
    std::vector<uint8_t> strip(size_t(nStride) * size_t(nHeight), 255);
    const int64_t nSourceStride = ((24 * int64_t(header.biWidth) + 31) / 32) * 4;
    // The pixels start right after the 40-byte BITMAPINFOHEADER, with no colour table between.
    const uint8_t *pBits = pBlock + 40;
    for (int y = 0; y < nHeight; ++y) {
        std::memcpy(strip.data() + size_t(y) * size_t(nStride),
                    pBits + (rc.top + y) * nSourceStride + 3 * int64_t(rc.left), size_t(3) * size_t(nWidth));
    }
    // The level is given back before the feature computation starts.
    g_pfnUnlock(hLevel);
    record.ReleaseLevel(nLevel);
    const SIFTImage image = {0, nWidth, nHeight, nStride, strip.empty() ? nullptr : strip.data()};
    SIFTObject *pObject = SIFT_Create(&image);
    strip.clear();
    strip.shrink_to_fit();
    if (pObject == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    // Only the Reported form passes the host's progress callback.
    const int nResult = progress == FeatureProgress::Reported ? SIFT_Compute(pObject, 0, 0, g_pHostUser, g_pfnProgress)
                                                              : SIFT_Compute(pObject, 0, 0, nullptr, nullptr);
    if (nResult != 0) {
        // The failed object is destroyed, and *ppObject stays null.
        SIFT_Destroy(&pObject);
        return nResult;
    }
    *ppObject = pObject;
    return STITCH_OK;
}
