#pragma once
// The engine's small platform layer: rectangle arithmetic, the bitmap file
// headers in their little-endian file layout, the engine's own random
// generator and its assertion.

#include "StitchTypes.h"

#include <cstddef>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;

// ---------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------
// Every rectangle is left/top inclusive and right/bottom exclusive; it is
// empty when right <= left or bottom <= top.

// The common part of a and b. When they do not overlap, *dst becomes
// (0, 0, 0, 0) and the result is false.
bool IntersectRect(RECT *dst, const RECT *a, const RECT *b);
// The smallest rectangle holding a and b; an empty operand is ignored. Both
// empty: *dst becomes (0, 0, 0, 0) and the result is false.
bool UnionRect(RECT *dst, const RECT *a, const RECT *b);
bool OffsetRect(RECT *rc, int32_t dx, int32_t dy);
bool SetRect(RECT *rc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool SetRectEmpty(RECT *rc);
bool IsRectEmpty(const RECT *rc);
bool EqualRect(const RECT *a, const RECT *b);
bool PtInRect(const RECT *rc, POINT pt);

// ---------------------------------------------------------------------------
// Bitmap headers
// ---------------------------------------------------------------------------

// The 40-byte information header at the start of every packed DIB. Its
// fields have natural alignment, so the in-memory struct is the byte layout
// on a little-endian machine and the engine reads it in place from a locked
// block. Files go through ReadInfoHeader/WriteInfoHeader.
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the information header is 40 bytes");
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14, "biBitCount sits at byte 14");
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36, "biClrImportant sits at byte 36");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "packed DIBs are read in place; this build needs a little-endian machine"
#endif

// The 14-byte header that starts a BMP file.
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    uint16_t bfType; // "BM" = 0x4D42
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "the file header is 14 bytes");

constexpr uint16_t kBmpSignature = 0x4D42; // "BM"
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kFileHeaderSize = 14;

// Field-by-field conversion between the structures and their little-endian
// bytes (p must hold 40 and 14 bytes respectively).
BITMAPINFOHEADER ReadInfoHeader(const uint8_t *p);
void WriteInfoHeader(uint8_t *p, const BITMAPINFOHEADER &h);
BITMAPFILEHEADER ReadFileHeader(const uint8_t *p);
void WriteFileHeader(uint8_t *p, const BITMAPFILEHEADER &h);

// Little-endian helpers for other fixed layouts.
inline uint16_t ReadLE16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLE32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLE16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLE32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------
// A 15-bit linear congruential generator: state = state * 214013 + 2531011,
// output (state >> 16) & 0x7FFF. The engine seeds it before every use, so
// the same photos give the same result on every run and machine. Its state
// belongs to the calling thread.

constexpr int STITCH_RAND_MAX = 0x7FFF;
void StitchSeedRandom(uint32_t seed);
int StitchRandom();

// ---------------------------------------------------------------------------
// Assertions
// ---------------------------------------------------------------------------
// STITCH_ASSERT(expr) guards conditions no valid call reaches. A failure is
// logged with the expression, the source unit and the line, and execution
// continues. Each source file names its unit before using it:
//     #define STITCH_UNIT "Image"

using StitchAssertHandler = void (*)(const char *expression, const char *unit, int line);
// Installs a handler called after the failure is logged (null: none); the
// previous handler is returned. Tests use it to observe assertions.
StitchAssertHandler StitchSetAssertHandler(StitchAssertHandler handler);
void StitchAssertFailed(const char *expression, const char *unit, int line);

#define STITCH_ASSERT(expr) ((expr) ? static_cast<void>(0) : StitchAssertFailed(#expr, STITCH_UNIT, __LINE__))
