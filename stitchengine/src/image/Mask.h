#pragma once
// CMask: a one-bit-per-pixel mask in ordinary heap memory. The bit of column
// x in row y is bit (x & 7) of byte y * stride + (x >> 3), least significant
// bit first; row 0 comes first (for a mask over an image block, mask row y is
// block row y). The stride is a multiple of 4 bytes.
//
// Mask file (little-endian): width, height, stride (u32 each), bounds left,
// top, right, bottom (i32 each), then stride * height bytes of bits.

#include "base/Platform.h"

#include <QString>

#include <cstdint>
#include <cstdio>

class CMask {
public:
    CMask();
    // All bits clear; width and height must be positive. Throws
    // std::bad_alloc when the bits cannot be allocated or their size does not
    // fit 32 bits.
    CMask(int32_t lWidth, int32_t lHeight);
    // Copies the bits; the other mask's bounds are brought up to date first
    // and copied.
    CMask(const CMask &other);
    CMask &operator=(const CMask &other);
    ~CMask();

    // Frees any bits, then as the sized constructor; the bounds stay as they are.
    bool Create(int32_t lWidth, int32_t lHeight);

    uint32_t Width() const { return m_nWidth; }
    uint32_t Height() const { return m_nHeight; }
    uint32_t Stride() const { return m_nStride; }
    uint32_t Size() const { return m_nSize; }
    BYTE *Bits() { return m_pBits; }
    const BYTE *Bits() const { return m_pBits; }
    BYTE *Row(uint32_t y) { return m_pBits + static_cast<size_t>(y) * m_nStride; }
    const BYTE *Row(uint32_t y) const { return m_pBits + static_cast<size_t>(y) * m_nStride; }
    // The bounding box of the set bits, right and bottom inclusive, as last
    // computed by UpdateBounds (or read from a file). Empty: (width, height, 0, 0).
    const RECT &Bounds() const { return m_rcBounds; }

    // No range checks: the caller keeps x < width and y < height.
    int GetBit(uint32_t y, uint32_t x) const { return (m_pBits[y * size_t(m_nStride) + (x >> 3)] >> (x & 7)) & 1; }
    bool TestBit(uint32_t y, uint32_t x) const;
    void SetBit(uint32_t y, uint32_t x, bool value)
    {
        BYTE &b = m_pBits[y * size_t(m_nStride) + (x >> 3)];
        const BYTE bit = static_cast<BYTE>(1u << (x & 7));
        b = value ? static_cast<BYTE>(b | bit) : static_cast<BYTE>(b & ~bit);
    }

    // All bits 0 (bounds unchanged).
    void Clear();
    // Copies the bits into a mask of the same size.
    void CopyBitsTo(CMask *pOther) const;
    const RECT *UpdateBounds();
    // Sets (Or) or clears (AndNot) every bit that is set in the other mask
    // of the same size.
    void Or(const CMask *mask);
    void AndNot(const CMask *mask);
    // Sets or clears the pixels of the line from (x0, y0) towards (x1, y1),
    // the end point excluded; pixels outside the mask are skipped.
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool set);

    // The mask file; true when the bits went through in full.
    bool Save(const QString &strPath) const;
    bool Load(const QString &strPath);
    // The same through a stream opened in binary mode.
    bool Write(FILE *stream) const;
    bool Read(FILE *stream);

private:
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nStride = 0;
    uint32_t m_nSize = 0;
    mutable RECT m_rcBounds = {0, 0, 0, 0};
    BYTE *m_pBits = nullptr;

    void Allocate(int32_t lWidth, int32_t lHeight);
    void FreeBits();
    void ComputeBounds() const;
    // d := combine(d, s) over every row byte of this mask that holds bits
    // inside the width, s the other mask's byte; nothing for another size.
    template <typename Combine>
    void CombineBits(const CMask &other, Combine combine);
    // The mask file through a byte sink or source (a QFile or a FILE stream).
    template <typename WriteFn>
    bool WriteFile(WriteFn write) const;
    template <typename ReadFn, typename RemainingFn>
    bool ReadFile(ReadFn read, RemainingFn remaining);
};
