// CImage: block layout, life cycle and pixel access. Files are read and
// written in ImageFile.cpp, pixel operations are in ImagePixels.cpp.

#include "image/Image.h"
#include "image/ImageInternal.h"

#include <cstring>

// Unit name passed with the assertion report in CopyTo.
#define STITCH_UNIT "Image"

namespace {

// Pixel area of a block: stride and stride x height, or false when either
// does not fit the header's 32-bit fields.
bool PixelArea(int64_t nWidth, int64_t nHeight, WORD wBitCount, int64_t *pStride, uint64_t *pBytes)
{
    // Both limits matter because the width and height are 32-bit signed and biSizeImage 32-bit
    // unsigned. For example, width 100 000 000 at 24 bits has a stride of 300 000 000, within
    // int32, but 30 rows already make 9 000 000 000 bytes, past kMaxU32, so this returns false.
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
    // Rounds each row's bits up to whole 32-bit words. For example, width 5 at 24 bits is 120
    // bits, (120 + 31) / 32 = 4 words = 16 bytes, of which 15 hold pixels.
    return ((static_cast<int64_t>(wBitCount) * nWidth + 31) / 32) * 4;
}

uint32_t CImage::BitsOffset(WORD wBitCount)
{
    switch (wBitCount) {
    case 1:
        // 40-byte header plus two 4-byte palette entries.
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
    // Indexed by bit count minus one: 1 gives 2, 4 gives 16, 8 gives 256; the other counts up to
    // 8, and anything above 8, have no palette.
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
    // An attached block belongs to the host; only a block this image created is freed.
    if (m_hDib && !m_bAttached) {
        g_pfnFree(m_hDib);
    }
}

void CImage::Release()
{
    // Detach clears the fields without freeing, which is what an attached block needs.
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

namespace {

// How a new block's pixel rows start out.
enum class RowStart {
    Zero,     // every byte zero
    Unset,    // left to the caller; the padding at each row's end zero
    Coloured, // every pixel the colour given (24 bits), the padding zero
};

// Every pixel of the 24-bit rows := the colour 0x00BBGGRR; the padding at
// each row's end is left as it is.
void FillPixels24(BYTE *pBits, int nWidth, int nHeight, size_t nStride, COLORREF color)
{
    if (nWidth <= 0 || nHeight <= 0) {
        return;
    }
    // COLORREF keeps red in its low byte, while a pixel stores blue, green, red in that order.
    const BYTE blue = static_cast<BYTE>(color >> 16);
    const BYTE green = static_cast<BYTE>(color >> 8);
    const BYTE red = static_cast<BYTE>(color);
    for (int x = 0; x < nWidth; ++x) {
        pBits[3 * x] = blue;
        pBits[3 * x + 1] = green;
        pBits[3 * x + 2] = red;
    }
    // The remaining rows copy row 0's pixel bytes instead of repeating the loop.
    for (int y = 1; y < nHeight; ++y) {
        std::memcpy(pBits + size_t(y) * nStride, pBits, size_t(nWidth) * 3);
    }
}

} // namespace

int CImage::CreateBlock(int nWidth, int nHeight, WORD wBitCount, int nRowStart, COLORREF color)
{
    const RowStart start = static_cast<RowStart>(nRowStart);
    if (!SupportedBitCount(wBitCount)) {
        // An unsupported bit count is reported through the assertion, then treated as 24 bits
        // instead of failing.
        STITCH_ASSERT(false);
        wBitCount = 24;
    }
    int64_t stride = 0;
    uint64_t pixelBytes = 0;
    if (!PixelArea(nWidth, nHeight, wBitCount, &stride, &pixelBytes)) {
        return STITCH_E_MEMORY;
    }
    const uint32_t offset = BitsOffset(wBitCount);
    // The total is in 64 bits, so offset (at most 1064) plus pixelBytes cannot wrap. When it
    // passes 32 bits, HostAlloc gives null and this returns STITCH_E_MEMORY.
    const uint64_t total = offset + pixelBytes;
    STITCH_HANDLE h = nullptr;
    BYTE *p = static_cast<BYTE *>(HostAllocLocked(total, &h));
    if (!p) {
        return STITCH_E_MEMORY;
    }
    if (start == RowStart::Zero) {
        std::memset(p, 0, static_cast<size_t>(total));
    } else {
        // Header and palette are zeroed in every mode because only some of their fields are
        // written below.
        std::memset(p, 0, offset);
        BYTE *pBits = p + offset;
        // Bytes that actually hold pixels. For example, width 5 at 24 bits uses 15 of a 16-byte
        // stride, so one padding byte per row is zeroed; at 1 bit, width 10 uses 2 of 4.
        const int64_t nUsed = (int64_t(wBitCount) * nWidth + 7) / 8;
        if (nUsed < stride) {
            for (int y = 0; y < nHeight; ++y) {
                std::memset(pBits + size_t(y) * size_t(stride) + size_t(nUsed), 0, size_t(stride - nUsed));
            }
        }
        if (start == RowStart::Coloured) {
            // CreateFilled asks for Coloured with 24 bits, the only layout FillPixels24 writes.
            FillPixels24(pBits, nWidth, nHeight, size_t(stride), color);
        }
    }
    auto *header = reinterpret_cast<BITMAPINFOHEADER *>(p);
    const uint32_t paletteCount = FixedPaletteCount(wBitCount);
    header->biSize = 40;
    header->biWidth = nWidth;
    header->biHeight = nHeight;
    header->biPlanes = 1;
    header->biBitCount = wBitCount;
    header->biCompression = 0;
    // biSizeImage is the padded area, stride x height, which ClearBits uses as its memset length.
    header->biSizeImage = static_cast<uint32_t>(pixelBytes);
    // 0 for 24 and 32 bits, where PaletteCount's table also gives 0.
    header->biClrUsed = paletteCount;
    BYTE *palette = p + kInfoHeaderSize;
    if (wBitCount == 1) {
        // Entry 0 black, entry 1 white.
        palette[4] = palette[5] = palette[6] = 255;
    } else if (wBitCount == 8) {
        for (uint32_t i = 0; i < paletteCount; ++i) {
            // Grey ramp: index i becomes blue = green = red = i, with the fourth byte left zero by
            // the memset above.
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<BYTE>(i);
        }
    }
    // The block is handed over unlocked; its pixels are reached again only through Lock.
    g_pfnUnlock(h);
    // Every failure returns before this point, so a failed create leaves the image holding what it
    // had; only now is the old block released.
    TakeOwned(h, stride);
    return STITCH_OK;
}

void CImage::TakeOwned(STITCH_HANDLE h, int64_t nStride)
{
    Release();
    m_hDib = h;
    m_bAttached = false;
    m_nStride = static_cast<int32_t>(nStride);
}

int CImage::Create(int nWidth, int nHeight, WORD wBitCount)
{
    return CreateBlock(nWidth, nHeight, wBitCount, int(RowStart::Zero), 0);
}

int CImage::CreateForRows(int nWidth, int nHeight, WORD wBitCount)
{
    return CreateBlock(nWidth, nHeight, wBitCount, int(RowStart::Unset), 0);
}

int CImage::CreateFilled(int nWidth, int nHeight, COLORREF color)
{
    return CreateBlock(nWidth, nHeight, 24, int(RowStart::Coloured), color);
}

int CImage::EnsureFormat(int nWidth, int nHeight, WORD wBitCount)
{
    if (!IsNull()) {
        LockGuard lock(this);
        // A block that cannot be locked, or that differs in width, height or bit count, is
        // replaced by a new zeroed one.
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
    } else if (header->biSizeImage != static_cast<uint32_t>(pixelBytes)) {
        // A block that already says its size is left untouched: the host may
        // hand out blocks it shares between loads.
        header->biSizeImage = static_cast<uint32_t>(pixelBytes);
    }
    // Unlocked on every path, including failure. The handle is recorded only on success, so a
    // failed attach leaves the image empty after the Release above.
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
    // The offset depends only on the bit count, so an unsupported count gives 0, and the lock is
    // undone.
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
    // Pointers are kept when the host's unlock says the address stays valid (the default unlock
    // returns 1), so Bits() stays usable after Unlock.
    if (m_hDib && !UnlockKeepsAddress(g_pfnUnlock(m_hDib))) {
        m_pHeader = nullptr;
        m_pBits = nullptr;
    }
    return STITCH_OK;
}

void CImage::ClearBits(BYTE value)
{
    if (m_pHeader && m_pBits) {
        // The length is biSizeImage, which CreateBlock and Attach both set to stride x height.
        std::memset(m_pBits, value, m_pHeader->biSizeImage);
    }
}

void CImage::Fill(COLORREF color)
{
    LockGuard lock(this);
    if (!lock.ok() || BitCount() != 24) {
        return;
    }
    FillPixels24(Row(0), Width(), Height(), size_t(Stride()), color);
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
    // Stride x height includes the padding; equal width and bit count mean equal strides, so the
    // two areas have the same size.
    const size_t bytes = static_cast<size_t>(m_nStride) * static_cast<size_t>(Height());
    std::memcpy(pDestImage->Bits(), m_pBits, bytes);
    return STITCH_OK;
}
