#pragma once
// CImage: the engine's wrapper of a packed DIB, one host memory block that
// holds a 40-byte information header, an optional palette and bottom-up
// pixel rows padded to 4 bytes. The pixel rows start at an offset fixed by
// the bit count alone: 40 for 24 and 32 bits, 48 for 1 bit (two palette
// entries) and 1064 for 8 bits (256 grey entries).

#include "base/Platform.h"
#include "image/EngineGlobals.h"

#include <QString>

#include <cstdint>

class CImage {
public:
    CImage();
    // Create(width, height, bit count); a failure leaves the image empty.
    CImage(int nWidth, int nHeight, WORD wBitCount);
    // An empty image that attaches the handle.
    explicit CImage(STITCH_HANDLE hDib);
    virtual ~CImage();

    CImage(const CImage &) = delete;
    CImage &operator=(const CImage &) = delete;

    // Forgets an attached block or frees an owned one; afterwards the image
    // is empty.
    virtual void Release();
    // Adopts a block without owning it: STITCH_OK, STITCH_E_FILE (null
    // handle), STITCH_E_MEMORY (lock failed or a size the header cannot
    // express), STITCH_E_FORMAT (a bit count other than 1, 8, 24, 32, or a
    // negative size).
    virtual int Attach(STITCH_HANDLE hDib);
    // Gives the block away without unlocking it and returns its handle.
    virtual STITCH_HANDLE Detach();
    // Reads a BMP file, or a JPEG file through the host's loader.
    virtual int Load(const QString &strPath);
    // Writes a BMP file whatever the path's suffix.
    virtual int Save(const QString &strPath);

    // A new owned block of the size and bit count, all zero (palette apart).
    int Create(int nWidth, int nHeight, WORD wBitCount);
    // As Create, but the pixels of every row are left as the allocator gave
    // them (header, palette and the padding at each row's end are written as
    // Create writes them): for a caller that writes every pixel of every row
    // before anything reads them.
    int CreateForRows(int nWidth, int nHeight, WORD wBitCount);
    // A new owned 24-bit block whose every pixel is the colour 0x00BBGGRR:
    // the bytes of Create followed by Fill, written once.
    int CreateFilled(int nWidth, int nHeight, COLORREF color);
    // Keeps the block when it already has exactly this format, else Create.
    int EnsureFormat(int nWidth, int nHeight, WORD wBitCount);

    // Header and bits are valid between Lock and Unlock (and after Unlock
    // while the host says the address stays valid). Locks do not nest.
    int Lock();
    int Unlock();

    bool IsNull() const { return m_hDib == nullptr; }
    bool IsAttached() const { return m_bAttached; }
    STITCH_HANDLE Handle() const { return m_hDib; }
    BITMAPINFOHEADER *Header() const { return m_pHeader; }
    // The first (bottom) pixel row.
    BYTE *Bits() const { return m_pBits; }
    int Stride() const { return m_nStride; }
    // Size and bit count from the locked header (0 when not locked).
    int Width() const { return m_pHeader ? m_pHeader->biWidth : 0; }
    int Height() const { return m_pHeader ? m_pHeader->biHeight : 0; }
    WORD BitCount() const { return m_pHeader ? m_pHeader->biBitCount : 0; }
    // Row y of the locked block, counted from the bottom.
    BYTE *Row(int y) const { return m_pBits + static_cast<ptrdiff_t>(y) * m_nStride; }
    const QString &FileName() const { return m_strFileName; }

    // Sets every byte of the pixel area to the value; needs the lock.
    void ClearBits(BYTE value);
    // Every pixel of a 24-bit image := the colour 0x00BBGGRR.
    void Fill(COLORREF color);
    // False without a handle, else equal width, height and bit count.
    bool SameFormat(CImage *pOther);
    bool SameSize(CImage *pOther);
    // Copies the pixels into an image of the same format; STITCH_E_FORMAT
    // when the formats differ or either image has no block, STITCH_E_MEMORY
    // when either cannot be locked.
    int CopyTo(CImage *pDestImage);

    // Bilinear resize of the source into a new block of the destination
    // (8, 24 or 32 bits per pixel).
    static int Resize(CImage *pSource, CImage *pDest, int nNewWidth, int nNewHeight);
    // Replaces an 8-bit image by a 24-bit grey image (index v becomes v, v, v).
    int GreyTo24();
    // A new 24-bit image from three top-down planes of width x height bytes:
    // blue from plane 3, green from plane 2, red from plane 1.
    int FromPlanes(const BYTE *pPlane1, const BYTE *pPlane2, const BYTE *pPlane3, int nWidth, int nHeight);
    // A 24- or 32-bit image into three existing 8-bit images of its size
    // (red, green, blue), and back.
    int SplitPlanes(CImage *pPlane1, CImage *pPlane2, CImage *pPlane3);
    int MergePlanes(CImage *pPlane1, CImage *pPlane2, CImage *pPlane3);

    // The grey window (306 R + 601 G + 117 B) >> 10 of width x height pixels
    // whose first pixel is (left, top) in rows as stored, smoothed 1-2-1
    // along rows and then down columns; written row by row. Needs the lock.
    void GetSmoothedGreyWindow(int nLeft, int nTop, int nWidth, int nHeight, BYTE *pOut) const;
    // One row smoothed 1-2-1, its ends weighted 3-1.
    static void SmoothRow121(const BYTE *pIn, BYTE *pOut, int n);
    // One row of blue-green-red pixels to grey.
    static void BGRToGreyRow(const BYTE *pIn, BYTE *pOut, int n);

    // biClrUsed, or the usual palette size of the bit count when it is 0.
    static uint32_t PaletteCount(const BITMAPINFOHEADER *pHeader);
    // The fixed offset of the pixel rows for a bit count (0 for an
    // unsupported one), and the palette entries at that offset.
    static uint32_t BitsOffset(WORD wBitCount);
    static uint32_t FixedPaletteCount(WORD wBitCount);
    // ((bit count x width + 31) / 32) x 4, in 64 bits.
    static int64_t StrideOf(int64_t nWidth, WORD wBitCount);

private:
    STITCH_HANDLE m_hDib = nullptr;
    bool m_bAttached = false;
    BITMAPINFOHEADER *m_pHeader = nullptr;
    BYTE *m_pBits = nullptr;
    int32_t m_nStride = 0;
    QString m_strFileName;

    int LoadBmp(const QString &strPath);
    // Releases what the image holds and takes the unlocked block h, which
    // it owns from now on.
    void TakeOwned(STITCH_HANDLE h, int64_t nStride);
    // Create and its variants; nRowStart says how the pixel rows start out.
    int CreateBlock(int nWidth, int nHeight, WORD wBitCount, int nRowStart, COLORREF color);
};

// Equal width, height and bit count; locks and unlocks both images.
bool Identical(CImage *pA, CImage *pB);
