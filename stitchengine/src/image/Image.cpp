#include "image/Image.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#define STITCH_UNIT "Image"

namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();
constexpr int64_t kMaxI32 = std::numeric_limits<int32_t>::max();

// Unlocks on scope exit what it locked.
class LockGuard {
public:
    explicit LockGuard(CImage *image) : m_image(image), m_code(image->Lock()) {}
    ~LockGuard()
    {
        if (m_code == 0) {
            m_image->Unlock();
        }
    }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;
    int code() const { return m_code; }
    bool ok() const { return m_code == 0; }

private:
    CImage *m_image;
    int m_code;
};

bool SupportedBitCount(WORD wBitCount)
{
    return wBitCount == 1 || wBitCount == 8 || wBitCount == 24 || wBitCount == 32;
}

// Pixel area of a block: stride and stride x height, or false when either
// does not fit the header's 32-bit fields.
bool PixelArea(int64_t nWidth, int64_t nHeight, WORD wBitCount, int64_t *pStride, uint64_t *pBytes)
{
    if (nWidth < 0 || nHeight < 0) {
        return false;
    }
    const int64_t stride = CImage::StrideOf(nWidth, wBitCount);
    if (stride > kMaxI32) {
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(nHeight);
    if (bytes > kMaxU32) {
        return false;
    }
    *pStride = stride;
    *pBytes = bytes;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Layout helpers
// ---------------------------------------------------------------------------

int64_t CImage::StrideOf(int64_t nWidth, WORD wBitCount)
{
    return ((static_cast<int64_t>(wBitCount) * nWidth + 31) / 32) * 4;
}

uint32_t CImage::BitsOffset(WORD wBitCount)
{
    switch (wBitCount) {
    case 1:
        return 48;
    case 8:
        return 1064;
    case 24:
    case 32:
        return 40;
    default:
        return 0;
    }
}

uint32_t CImage::FixedPaletteCount(WORD wBitCount)
{
    switch (wBitCount) {
    case 1:
        return 2;
    case 8:
        return 256;
    default:
        return 0;
    }
}

uint32_t CImage::PaletteCount(const BITMAPINFOHEADER *pHeader)
{
    if (pHeader->biClrUsed != 0) {
        return pHeader->biClrUsed;
    }
    static const uint32_t kTable[8] = {2, 0, 0, 16, 0, 0, 0, 256};
    const WORD bits = pHeader->biBitCount;
    return bits >= 1 && bits <= 8 ? kTable[bits - 1] : 0;
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

CImage::CImage() = default;

CImage::CImage(int nWidth, int nHeight, WORD wBitCount)
{
    Create(nWidth, nHeight, wBitCount);
}

CImage::CImage(STITCH_HANDLE hDib)
{
    Attach(hDib);
}

CImage::~CImage()
{
    if (m_hDib && !m_bAttached) {
        g_pfnFree(m_hDib);
    }
}

void CImage::Release()
{
    if (m_bAttached) {
        Detach();
    } else if (m_hDib) {
        g_pfnFree(m_hDib);
    }
    m_hDib = nullptr;
    m_bAttached = false;
    m_pHeader = nullptr;
    m_pBits = nullptr;
}

STITCH_HANDLE CImage::Detach()
{
    STITCH_HANDLE h = m_hDib;
    m_hDib = nullptr;
    m_pHeader = nullptr;
    m_pBits = nullptr;
    m_bAttached = false;
    return h;
}

int CImage::Create(int nWidth, int nHeight, WORD wBitCount)
{
    if (!SupportedBitCount(wBitCount)) {
        STITCH_ASSERT(false);
        wBitCount = 24;
    }
    int64_t stride = 0;
    uint64_t pixelBytes = 0;
    if (!PixelArea(nWidth, nHeight, wBitCount, &stride, &pixelBytes)) {
        return STITCH_E_MEMORY;
    }
    const uint32_t offset = BitsOffset(wBitCount);
    const uint64_t total = offset + pixelBytes;
    STITCH_HANDLE h = HostAlloc(total);
    if (!h) {
        return STITCH_E_MEMORY;
    }
    BYTE *p = static_cast<BYTE *>(g_pfnLock(h));
    if (!p) {
        g_pfnFree(h);
        return STITCH_E_MEMORY;
    }
    std::memset(p, 0, static_cast<size_t>(total));
    auto *header = reinterpret_cast<BITMAPINFOHEADER *>(p);
    const uint32_t paletteCount = FixedPaletteCount(wBitCount);
    header->biSize = 40;
    header->biWidth = nWidth;
    header->biHeight = nHeight;
    header->biPlanes = 1;
    header->biBitCount = wBitCount;
    header->biCompression = 0;
    header->biSizeImage = static_cast<uint32_t>(pixelBytes);
    header->biClrUsed = paletteCount;
    BYTE *palette = p + kInfoHeaderSize;
    if (wBitCount == 1) {
        // Entry 0 black, entry 1 white.
        palette[4] = palette[5] = palette[6] = 255;
    } else if (wBitCount == 8) {
        for (uint32_t i = 0; i < paletteCount; ++i) {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<BYTE>(i);
        }
    }
    g_pfnUnlock(h);

    Release();
    m_hDib = h;
    m_bAttached = false;
    m_nStride = static_cast<int32_t>(stride);
    m_pHeader = nullptr;
    m_pBits = nullptr;
    return STITCH_OK;
}

int CImage::EnsureFormat(int nWidth, int nHeight, WORD wBitCount)
{
    if (!IsNull()) {
        LockGuard lock(this);
        if (lock.ok() && Width() == nWidth && Height() == nHeight && BitCount() == wBitCount) {
            return STITCH_OK;
        }
    }
    return Create(nWidth, nHeight, wBitCount);
}

int CImage::Attach(STITCH_HANDLE hDib)
{
    if (!hDib) {
        return STITCH_E_FILE;
    }
    Release();
    auto *header = static_cast<BITMAPINFOHEADER *>(g_pfnLock(hDib));
    if (!header) {
        return STITCH_E_MEMORY;
    }
    const WORD wBitCount = header->biBitCount;
    STITCH_ASSERT(wBitCount == 1 || wBitCount == 8 || wBitCount == 24 || wBitCount == 32);
    int code = STITCH_OK;
    int64_t stride = 0;
    uint64_t pixelBytes = 0;
    if (!SupportedBitCount(wBitCount) || header->biWidth < 0 || header->biHeight < 0) {
        code = STITCH_E_FORMAT;
    } else if (!PixelArea(header->biWidth, header->biHeight, wBitCount, &stride, &pixelBytes)) {
        code = STITCH_E_MEMORY;
    } else {
        header->biSizeImage = static_cast<uint32_t>(pixelBytes);
    }
    g_pfnUnlock(hDib);
    if (code != STITCH_OK) {
        return code;
    }
    m_hDib = hDib;
    m_bAttached = true;
    m_nStride = static_cast<int32_t>(stride);
    m_pHeader = nullptr;
    m_pBits = nullptr;
    return STITCH_OK;
}

// ---------------------------------------------------------------------------
// Access
// ---------------------------------------------------------------------------

int CImage::Lock()
{
    if (!m_hDib) {
        return STITCH_E_MEMORY;
    }
    auto *header = static_cast<BITMAPINFOHEADER *>(g_pfnLock(m_hDib));
    if (!header) {
        m_pHeader = nullptr;
        m_pBits = nullptr;
        return STITCH_E_MEMORY;
    }
    const uint32_t offset = BitsOffset(header->biBitCount);
    if (offset == 0) {
        STITCH_ASSERT(false);
        g_pfnUnlock(m_hDib);
        m_pHeader = nullptr;
        m_pBits = nullptr;
        return STITCH_E_FORMAT;
    }
    m_pHeader = header;
    m_pBits = reinterpret_cast<BYTE *>(header) + offset;
    m_nStride = static_cast<int32_t>(StrideOf(header->biWidth, header->biBitCount));
    return STITCH_OK;
}

int CImage::Unlock()
{
    if (m_hDib && !UnlockKeepsAddress(g_pfnUnlock(m_hDib))) {
        m_pHeader = nullptr;
        m_pBits = nullptr;
    }
    return STITCH_OK;
}

void CImage::ClearBits(BYTE value)
{
    if (m_pHeader && m_pBits) {
        std::memset(m_pBits, value, m_pHeader->biSizeImage);
    }
}

void CImage::Fill(COLORREF color)
{
    LockGuard lock(this);
    if (!lock.ok() || BitCount() != 24) {
        return;
    }
    const int width = Width();
    const int height = Height();
    if (width <= 0 || height <= 0) {
        return;
    }
    const BYTE blue = static_cast<BYTE>(color >> 16);
    const BYTE green = static_cast<BYTE>(color >> 8);
    const BYTE red = static_cast<BYTE>(color);
    BYTE *first = Row(0);
    for (int x = 0; x < width; ++x) {
        first[3 * x] = blue;
        first[3 * x + 1] = green;
        first[3 * x + 2] = red;
    }
    for (int y = 1; y < height; ++y) {
        std::memcpy(Row(y), first, static_cast<size_t>(width) * 3);
    }
}

bool Identical(CImage *pA, CImage *pB)
{
    if (!pA || !pB || pA->IsNull() || pB->IsNull()) {
        return false;
    }
    LockGuard lockA(pA);
    LockGuard lockB(pB);
    if (!lockA.ok() || !lockB.ok()) {
        return false;
    }
    return pA->Width() == pB->Width() && pA->Height() == pB->Height() && pA->BitCount() == pB->BitCount();
}

bool CImage::SameFormat(CImage *pOther)
{
    return !IsNull() && Identical(this, pOther);
}

bool CImage::SameSize(CImage *pOther)
{
    if (IsNull() || !pOther || pOther->IsNull()) {
        return false;
    }
    LockGuard lockA(this);
    LockGuard lockB(pOther);
    return lockA.ok() && lockB.ok() && Width() == pOther->Width() && Height() == pOther->Height();
}

int CImage::CopyTo(CImage *pDestImage)
{
    if (!Identical(this, pDestImage)) {
        StitchAssertFailed("Identical(this, pDestImage)", STITCH_UNIT, __LINE__);
        return STITCH_E_FORMAT;
    }
    LockGuard lockA(this);
    LockGuard lockB(pDestImage);
    if (!lockA.ok() || !lockB.ok()) {
        return STITCH_E_MEMORY;
    }
    const size_t bytes = static_cast<size_t>(m_nStride) * static_cast<size_t>(Height());
    std::memcpy(pDestImage->Bits(), m_pBits, bytes);
    return STITCH_OK;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

int CImage::Load(const QString &strPath)
{
    if (strPath.isEmpty()) {
        return STITCH_E_FILE;
    }
    const QString suffix = QFileInfo(strPath).suffix().toUpper();
    if (suffix != QLatin1String("JPG") && suffix != QLatin1String("JPEG")) {
        return LoadBmp(strPath);
    }
    if (!g_pfnLoadImage) {
        return STITCH_E_FILE;
    }
    STITCH_HANDLE h = nullptr;
    if (g_pfnLoadImage(&strPath, &h, g_pHostUser) != 0 || !h) {
        return STITCH_E_FILE;
    }
    const int code = Attach(h);
    if (code != STITCH_OK) {
        // The block stays the host's: give it back rather than leak it.
        if (g_pfnFreeImage) {
            g_pfnFreeImage(&h, g_pHostUser);
        }
        return code;
    }
    m_strFileName = strPath;
    return STITCH_OK;
}

int CImage::LoadBmp(const QString &strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return STITCH_E_FILE;
    }
    uint8_t fileBytes[kFileHeaderSize];
    uint8_t infoBytes[kInfoHeaderSize];
    if (file.read(reinterpret_cast<char *>(fileBytes), kFileHeaderSize) != static_cast<qint64>(kFileHeaderSize)) {
        return STITCH_E_FORMAT;
    }
    const BITMAPFILEHEADER fh = ReadFileHeader(fileBytes);
    if (fh.bfType != kBmpSignature) {
        return STITCH_E_FORMAT;
    }
    if (file.read(reinterpret_cast<char *>(infoBytes), kInfoHeaderSize) != static_cast<qint64>(kInfoHeaderSize)) {
        return STITCH_E_FORMAT;
    }
    const BITMAPINFOHEADER ih = ReadInfoHeader(infoBytes);
    if (ih.biSize != kInfoHeaderSize) {
        return STITCH_E_FORMAT;
    }
    // Only the fixed layout is read: uncompressed rows of 1, 8, 24 or 32
    // bits, bottom-up, right after the palette the bit count implies.
    const WORD wBitCount = ih.biBitCount;
    if (!SupportedBitCount(wBitCount) || ih.biCompression != 0 || ih.biWidth <= 0 || ih.biHeight <= 0) {
        return STITCH_E_FORMAT;
    }
    const uint32_t paletteCount = FixedPaletteCount(wBitCount);
    if (ih.biClrUsed != 0 && ih.biClrUsed != paletteCount) {
        return STITCH_E_FORMAT;
    }
    const uint64_t headerBytes = kFileHeaderSize + kInfoHeaderSize + 4ull * paletteCount;
    if (fh.bfOffBits != headerBytes) {
        return STITCH_E_FORMAT;
    }
    const uint64_t fileLength = static_cast<uint64_t>(file.size());
    if (fh.bfSize < fh.bfOffBits || fh.bfSize > fileLength) {
        return STITCH_E_FORMAT;
    }
    const uint64_t stride = static_cast<uint64_t>(StrideOf(ih.biWidth, wBitCount));
    const uint64_t rowBytes = stride * static_cast<uint64_t>(ih.biHeight);
    const uint64_t pixelBytes = std::max<uint64_t>(fh.bfSize - fh.bfOffBits, rowBytes);
    // A file that ends before its rows do is refused before anything is
    // allocated for it.
    if (headerBytes + pixelBytes > fileLength) {
        return STITCH_E_FORMAT;
    }
    if (stride > static_cast<uint64_t>(kMaxI32) || rowBytes > kMaxU32) {
        return STITCH_E_MEMORY;
    }
    const uint64_t paletteBytes = 4ull * paletteCount;
    STITCH_HANDLE h = HostAlloc(kInfoHeaderSize + paletteBytes + pixelBytes);
    if (!h) {
        return STITCH_E_MEMORY;
    }
    BYTE *p = static_cast<BYTE *>(g_pfnLock(h));
    if (!p) {
        g_pfnFree(h);
        return STITCH_E_MEMORY;
    }
    std::memcpy(p, infoBytes, kInfoHeaderSize);
    const bool complete = file.read(reinterpret_cast<char *>(p + kInfoHeaderSize), static_cast<qint64>(paletteBytes)) ==
                              static_cast<qint64>(paletteBytes) &&
                          file.read(reinterpret_cast<char *>(p + kInfoHeaderSize + paletteBytes),
                                    static_cast<qint64>(pixelBytes)) == static_cast<qint64>(pixelBytes);
    if (!complete) {
        g_pfnUnlock(h);
        g_pfnFree(h);
        return STITCH_E_FORMAT;
    }
    reinterpret_cast<BITMAPINFOHEADER *>(p)->biSizeImage = static_cast<uint32_t>(pixelBytes);
    g_pfnUnlock(h);

    Release();
    m_hDib = h;
    m_bAttached = false;
    m_nStride = static_cast<int32_t>(stride);
    m_strFileName = strPath;
    if (wBitCount == 8) {
        return GreyTo24();
    }
    return STITCH_OK;
}

int CImage::Save(const QString &strPath)
{
    if (IsNull() || strPath.isEmpty()) {
        return STITCH_E_FILE;
    }
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return STITCH_E_FILE;
    }
    LockGuard lock(this);
    if (!lock.ok()) {
        return lock.code();
    }
    // The palette written is the one the fixed layout holds for the bit
    // count, so the file never takes bytes from beyond the block's palette.
    const uint32_t paletteCount = FixedPaletteCount(BitCount());
    const uint64_t headerBytes = kInfoHeaderSize + 4ull * paletteCount;
    const uint64_t pixelBytes = static_cast<uint64_t>(m_nStride) * static_cast<uint64_t>(std::max(Height(), 0));
    const uint64_t fileSize = kFileHeaderSize + headerBytes + pixelBytes;
    if (fileSize > kMaxU32) {
        return STITCH_E_MEMORY;
    }
    uint8_t fileBytes[kFileHeaderSize];
    WriteFileHeader(fileBytes, BITMAPFILEHEADER{kBmpSignature, static_cast<uint32_t>(fileSize), 0, 0,
                                                static_cast<uint32_t>(kFileHeaderSize + headerBytes)});
    BITMAPINFOHEADER info = *m_pHeader;
    if (info.biClrUsed != 0) {
        info.biClrUsed = paletteCount;
    }
    uint8_t infoBytes[kInfoHeaderSize];
    WriteInfoHeader(infoBytes, info);
    const BYTE *palette = reinterpret_cast<const BYTE *>(m_pHeader) + kInfoHeaderSize;
    const qint64 paletteBytes = static_cast<qint64>(4ull * paletteCount);
    const bool written = file.write(reinterpret_cast<const char *>(fileBytes), kFileHeaderSize) ==
                             static_cast<qint64>(kFileHeaderSize) &&
                         file.write(reinterpret_cast<const char *>(infoBytes), kInfoHeaderSize) ==
                             static_cast<qint64>(kInfoHeaderSize) &&
                         file.write(reinterpret_cast<const char *>(palette), paletteBytes) == paletteBytes &&
                         file.write(reinterpret_cast<const char *>(m_pBits), static_cast<qint64>(pixelBytes)) ==
                             static_cast<qint64>(pixelBytes) &&
                         file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError ? STITCH_OK : STITCH_E_FILE;
}

// ---------------------------------------------------------------------------
// Pixel operations
// ---------------------------------------------------------------------------

int CImage::Resize(CImage *pSource, CImage *pDest, int nNewWidth, int nNewHeight)
{
    if (!pSource || !pDest || pSource == pDest) {
        return STITCH_E_INVALIDARG;
    }
    pDest->Release();
    LockGuard lockSource(pSource);
    if (!lockSource.ok()) {
        return lockSource.code();
    }
    const int w = pSource->Width();
    const int h = pSource->Height();
    const WORD bits = pSource->BitCount();
    // Whole bytes per pixel only; a one-bit source has none.
    if (bits == 1 || w <= 0 || h <= 0) {
        return STITCH_E_FORMAT;
    }
    const int c = bits / 8;
    if (pDest->Create(nNewWidth, nNewHeight, bits) != STITCH_OK) {
        return STITCH_E_MEMORY;
    }
    LockGuard lockDest(pDest);
    if (!lockDest.ok()) {
        return lockDest.code();
    }

    // Sample positions are not centred: destination pixel i takes source
    // position i x w / W'. Weights are 8-bit fixed point; the result is
    // truncated.
    std::vector<int32_t> first(static_cast<size_t>(nNewWidth));
    std::vector<int32_t> second(static_cast<size_t>(nNewWidth));
    std::vector<uint32_t> weight(static_cast<size_t>(nNewWidth));
    const double sx = static_cast<double>(w) / nNewWidth;
    for (int i = 0; i < nNewWidth; ++i) {
        const double x = i * sx;
        const int x0 = static_cast<int>(x);
        first[i] = std::min(x0, w - 1) * c;
        second[i] = std::min(x0 + 1, w - 1) * c;
        weight[i] = static_cast<uint32_t>((x0 + 1 - x) * 256);
    }
    std::vector<uint16_t> sums(static_cast<size_t>(w) * c);
    const double sy = static_cast<double>(h) / nNewHeight;
    const size_t rowBytes = static_cast<size_t>(w) * c;
    for (int j = 0; j < nNewHeight; ++j) {
        const double y = j * sy;
        const int y0 = static_cast<int>(y);
        const BYTE *r0 = pSource->Row(std::min(y0, h - 1));
        const BYTE *r1 = pSource->Row(std::min(y0 + 1, h - 1));
        const uint32_t wy = static_cast<uint32_t>((y0 + 1 - y) * 256);
        const uint32_t wy1 = 256 - wy;
        uint16_t *t = sums.data();
        for (size_t k = 0; k < rowBytes; ++k) {
            t[k] = static_cast<uint16_t>(r0[k] * wy + r1[k] * wy1);
        }
        BYTE *d = pDest->Row(j);
        if (c == 3) {
            for (int i = 0; i < nNewWidth; ++i) {
                const uint16_t *a = t + first[i];
                const uint16_t *b = t + second[i];
                const uint32_t wx = weight[i];
                const uint32_t wx1 = 256 - wx;
                d[0] = static_cast<BYTE>((wx * a[0] + wx1 * b[0]) >> 16);
                d[1] = static_cast<BYTE>((wx * a[1] + wx1 * b[1]) >> 16);
                d[2] = static_cast<BYTE>((wx * a[2] + wx1 * b[2]) >> 16);
                d += 3;
            }
        } else {
            for (int i = 0; i < nNewWidth; ++i) {
                const uint16_t *a = t + first[i];
                const uint16_t *b = t + second[i];
                const uint32_t wx = weight[i];
                const uint32_t wx1 = 256 - wx;
                for (int l = 0; l < c; ++l) {
                    d[l] = static_cast<BYTE>((wx * a[l] + wx1 * b[l]) >> 16);
                }
                d += c;
            }
        }
    }
    return STITCH_OK;
}

int CImage::GreyTo24()
{
    CImage grey;
    if (IsNull() || grey.Attach(m_hDib) != STITCH_OK) {
        return STITCH_E_MEMORY;
    }
    int width = 0;
    int height = 0;
    {
        LockGuard lock(&grey);
        if (!lock.ok()) {
            grey.Detach();
            return lock.code();
        }
        if (grey.BitCount() != 8) {
            grey.Detach();
            return STITCH_E_FORMAT;
        }
        width = grey.Width();
        height = grey.Height();
    }
    CImage colour;
    if (colour.Create(width, height, 24) != STITCH_OK) {
        grey.Detach();
        return STITCH_E_MEMORY;
    }
    {
        LockGuard lockGrey(&grey);
        LockGuard lockColour(&colour);
        if (!lockGrey.ok() || !lockColour.ok()) {
            grey.Detach();
            return STITCH_E_MEMORY;
        }
        for (int y = 0; y < height; ++y) {
            const BYTE *s = grey.Row(y);
            BYTE *d = colour.Row(y);
            for (int x = 0; x < width; ++x) {
                d[0] = d[1] = d[2] = s[x];
                d += 3;
            }
        }
    }
    grey.Detach();
    // The 8-bit block goes the way its ownership says.
    Release();
    m_hDib = colour.Detach();
    m_bAttached = false;
    m_nStride = static_cast<int32_t>(StrideOf(width, 24));
    return STITCH_OK;
}

int CImage::FromPlanes(const BYTE *pPlane1, const BYTE *pPlane2, const BYTE *pPlane3, int nWidth, int nHeight)
{
    if (!pPlane1 || !pPlane2 || !pPlane3) {
        return STITCH_E_INVALIDARG;
    }
    if (Create(nWidth, nHeight, 24) != STITCH_OK) {
        return STITCH_E_MEMORY;
    }
    LockGuard lock(this);
    if (!lock.ok()) {
        return lock.code();
    }
    for (int r = 0; r < nHeight; ++r) {
        const size_t planeRow = static_cast<size_t>(r) * nWidth;
        BYTE *d = Row(nHeight - 1 - r);
        for (int x = 0; x < nWidth; ++x) {
            d[0] = pPlane3[planeRow + x];
            d[1] = pPlane2[planeRow + x];
            d[2] = pPlane1[planeRow + x];
            d += 3;
        }
    }
    return STITCH_OK;
}

namespace {

// The three plane images exist as 8-bit images of the given size.
bool PlanesFit(CImage *const planes[3], int width, int height)
{
    for (int i = 0; i < 3; ++i) {
        CImage *plane = planes[i];
        if (!plane || plane->IsNull()) {
            return false;
        }
        LockGuard lock(plane);
        if (!lock.ok() || plane->BitCount() != 8 || plane->Width() != width || plane->Height() != height) {
            return false;
        }
    }
    return true;
}

// Locks an image of an accepted bit count and its three plane images, then
// calls rowOp(image row, plane 1 row, plane 2 row, plane 3 row, width, bytes
// per pixel) for every row; everything is unlocked afterwards. -1003 for
// another bit count or planes that are not 8-bit images of the image's size.
template <typename RowOp>
int ForEachPlaneRow(CImage *image, CImage *const planes[3], bool accept32, RowOp rowOp)
{
    LockGuard lock(image);
    if (!lock.ok()) {
        return lock.code();
    }
    const WORD bits = image->BitCount();
    if (bits != 24 && !(accept32 && bits == 32)) {
        return STITCH_E_FORMAT;
    }
    const int width = image->Width();
    const int height = image->Height();
    if (!PlanesFit(planes, width, height)) {
        return STITCH_E_FORMAT;
    }
    LockGuard l1(planes[0]);
    LockGuard l2(planes[1]);
    LockGuard l3(planes[2]);
    if (!l1.ok() || !l2.ok() || !l3.ok()) {
        return STITCH_E_MEMORY;
    }
    for (int y = 0; y < height; ++y) {
        rowOp(image->Row(y), planes[0]->Row(y), planes[1]->Row(y), planes[2]->Row(y), width, bits / 8);
    }
    return STITCH_OK;
}

} // namespace

int CImage::SplitPlanes(CImage *pPlane1, CImage *pPlane2, CImage *pPlane3)
{
    CImage *const planes[3] = {pPlane1, pPlane2, pPlane3};
    return ForEachPlaneRow(this, planes, true, [](const BYTE *s, BYTE *red, BYTE *green, BYTE *blue, int width, int c) {
        for (int x = 0; x < width; ++x) {
            blue[x] = s[0];
            green[x] = s[1];
            red[x] = s[2];
            s += c;
        }
    });
}

int CImage::MergePlanes(CImage *pPlane1, CImage *pPlane2, CImage *pPlane3)
{
    CImage *const planes[3] = {pPlane1, pPlane2, pPlane3};
    return ForEachPlaneRow(this, planes, false,
                           [](BYTE *d, const BYTE *red, const BYTE *green, const BYTE *blue, int width, int) {
                               for (int x = 0; x < width; ++x) {
                                   d[0] = blue[x];
                                   d[1] = green[x];
                                   d[2] = red[x];
                                   d += 3;
                               }
                           });
}
