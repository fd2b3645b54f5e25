/*
 * Implements the platform layer: rectangle operations that tolerate null pointers, field-by-field
 * conversion of the bitmap headers to and from little-endian bytes, a per-thread linear
 * congruential generator, and the assertion path. The rectangle functions return false without
 * writing when the destination is null, and IntersectRect and UnionRect build on IsRectEmpty and
 * SetRectEmpty. The generator state is thread_local, so each thread has its own sequence. The
 * assertion handler is held atomically, so it can be swapped while other threads report failures.
 */
#include "base/Platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

// ---------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------

bool IntersectRect(RECT *dst, const RECT *a, const RECT *b)
{
    // A null destination gives false and nothing is written.
    if (!dst) {
        return false;
    }
    // A null operand still clears the destination.
    if (!a || !b) {
        SetRectEmpty(dst);
        return false;
    }
    // For example, (0, 0, 10, 10) and (5, 5, 20, 20) give (5, 5, 10, 10). Touching rectangles (0,
    // 0, 5, 5) and (5, 0, 10, 5) give left = right = 5, which is empty.
    const RECT r = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                    std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return false;
    }
    *dst = r;
    return true;
}

bool UnionRect(RECT *dst, const RECT *a, const RECT *b)
{
    if (!dst) {
        return false;
    }
    // IsRectEmpty counts null as empty, so a null operand is ignored like an empty one.
    const bool aEmpty = IsRectEmpty(a);
    const bool bEmpty = IsRectEmpty(b);
    if (aEmpty && bEmpty) {
        SetRectEmpty(dst);
        return false;
    }
    if (aEmpty) {
        *dst = *b;
    } else if (bEmpty) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return true;
}

bool OffsetRect(RECT *rc, int32_t dx, int32_t dy)
{
    if (!rc) {
        return false;
    }
    // Wrapping arithmetic, as 32-bit coordinates do.
    auto add = [](int32_t v, int32_t d) {
        // The addition is done in unsigned arithmetic, which wraps modulo 2^32: 2147483647 + 1
        // becomes -2147483648.
        return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
    };
    rc->left = add(rc->left, dx);
    rc->right = add(rc->right, dx);
    rc->top = add(rc->top, dy);
    rc->bottom = add(rc->bottom, dy);
    return true;
}

bool SetRect(RECT *rc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!rc) {
        return false;
    }
    *rc = RECT{left, top, right, bottom};
    return true;
}

bool SetRectEmpty(RECT *rc)
{
    return SetRect(rc, 0, 0, 0, 0);
}

bool IsRectEmpty(const RECT *rc)
{
    // Null counts as empty, and so does (0, 0, 0, 5), because right equals left.
    return !rc || rc->right <= rc->left || rc->bottom <= rc->top;
}

bool EqualRect(const RECT *a, const RECT *b)
{
    if (!a || !b) {
        return false;
    }
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

bool PtInRect(const RECT *rc, POINT pt)
{
    // The right and bottom edges are exclusive: (10, 10) is not in (0, 0, 10, 10).
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

// ---------------------------------------------------------------------------
// Bitmap headers
// ---------------------------------------------------------------------------

BITMAPINFOHEADER ReadInfoHeader(const uint8_t *p)
{
    BITMAPINFOHEADER h;
    // The byte offsets match the struct layout checked by the static_asserts.
    h.biSize = ReadLE32(p + 0);
    h.biWidth = static_cast<int32_t>(ReadLE32(p + 4));
    h.biHeight = static_cast<int32_t>(ReadLE32(p + 8));
    h.biPlanes = ReadLE16(p + 12);
    h.biBitCount = ReadLE16(p + 14);
    h.biCompression = ReadLE32(p + 16);
    h.biSizeImage = ReadLE32(p + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(ReadLE32(p + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(ReadLE32(p + 28));
    h.biClrUsed = ReadLE32(p + 32);
    h.biClrImportant = ReadLE32(p + 36);
    return h;
}

void WriteInfoHeader(uint8_t *p, const BITMAPINFOHEADER &h)
{
    WriteLE32(p + 0, h.biSize);
    WriteLE32(p + 4, static_cast<uint32_t>(h.biWidth));
    WriteLE32(p + 8, static_cast<uint32_t>(h.biHeight));
    WriteLE16(p + 12, h.biPlanes);
    WriteLE16(p + 14, h.biBitCount);
    WriteLE32(p + 16, h.biCompression);
    WriteLE32(p + 20, h.biSizeImage);
    WriteLE32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    WriteLE32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    WriteLE32(p + 32, h.biClrUsed);
    WriteLE32(p + 36, h.biClrImportant);
}

BITMAPFILEHEADER ReadFileHeader(const uint8_t *p)
{
    BITMAPFILEHEADER h;
    h.bfType = ReadLE16(p + 0);
    // bfSize sits at byte 2 of the packed layout, unaligned; reading each field separately does
    // not depend on that packing.
    h.bfSize = ReadLE32(p + 2);
    h.bfReserved1 = ReadLE16(p + 6);
    h.bfReserved2 = ReadLE16(p + 8);
    h.bfOffBits = ReadLE32(p + 10);
    return h;
}

void WriteFileHeader(uint8_t *p, const BITMAPFILEHEADER &h)
{
    WriteLE16(p + 0, h.bfType);
    WriteLE32(p + 2, h.bfSize);
    WriteLE16(p + 6, h.bfReserved1);
    WriteLE16(p + 8, h.bfReserved2);
    WriteLE32(p + 10, h.bfOffBits);
}

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------

namespace {
// An unseeded thread starts at 1, which gives the same sequence as StitchSeedRandom(1).
thread_local uint32_t t_randomState = 1;
}

void StitchSeedRandom(uint32_t seed)
{
    t_randomState = seed;
}

int StitchRandom()
{
    // The unsigned product wraps modulo 2^32. From state 1 the new state is 2745024, and 2745024
    // >> 16 gives 41.
    t_randomState = t_randomState * 214013u + 2531011u;
    return static_cast<int>((t_randomState >> 16) & 0x7FFFu);
}

// ---------------------------------------------------------------------------
// Assertions
// ---------------------------------------------------------------------------

namespace {
std::atomic<StitchAssertHandler> g_assertHandler{nullptr};
}

StitchAssertHandler StitchSetAssertHandler(StitchAssertHandler handler)
{
    // The swap is atomic, and the previous handler is returned so a caller can restore it.
    return g_assertHandler.exchange(handler);
}

void StitchAssertFailed(const char *expression, const char *unit, int line)
{
    // The message is written and flushed before any handler runs, so it is already out even if the
    // handler does not return.
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, unit, line);
    std::fflush(stderr);
    // The handler is loaded once; when it is null, nothing more happens and execution continues.
    if (const StitchAssertHandler handler = g_assertHandler.load()) {
        handler(expression, unit, line);
    }
}
