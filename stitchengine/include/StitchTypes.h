#pragma once
// The plain records, result codes and callback types of the stitch engine:
// everything the engine's interface and its bottom layers (the platform
// layer, the matrices, the feature library) share. No operations live here;
// a host includes StitchEngine.h, which includes this header.

#include <cstdint>

class QString;

// ---------------------------------------------------------------------------
// Plain records that cross the interface
// ---------------------------------------------------------------------------

// A colour as 0x00BBGGRR: red in bits 0-7, green in 8-15, blue in 16-23.
typedef uint32_t COLORREF;

// A rectangle, left and top inclusive, right and bottom exclusive.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct POINT {
    int32_t x;
    int32_t y;
};

static_assert(sizeof(RECT) == 16, "RECT is four 32-bit fields");
static_assert(sizeof(POINT) == 8, "POINT is two 32-bit fields");

// ---------------------------------------------------------------------------
// Result codes, layouts and scale options
// ---------------------------------------------------------------------------

enum StitchResult : int32_t {
    STITCH_OK = 0,
    STITCH_CANCELLED = -1,        // the host set the cancel byte
    STITCH_E_INVALIDARG = -2,     // a required argument is missing
    STITCH_E_BADINPUT = -3,       // missing records or images
    STITCH_E_GEOMETRY = -4,       // rejected geometry or temporary folder
    STITCH_E_NOLAYOUT = -5,       // no layout found
    STITCH_E_TOOSMALL = -7,       // photos too small
    STITCH_E_SIZEDIFFER = -8,     // photo sizes differ too much
    STITCH_E_MEMORY = -1001,      // the host failed to allocate or lock, or a size cannot be expressed
    STITCH_E_FILE = -1002,        // no handle or path, or a file failed to open or be written
    STITCH_E_FORMAT = -1003,      // not a usable bitmap
    STITCH_E_SCRATCH = -1004,     // the scratch folder cannot be made or written
    STITCH_E_SCRATCHFULL = -1005, // no room left for scratch files
};

enum StitchMode : int32_t {
    STITCH_HORIZONTAL = 0, // one horizontal row
    STITCH_VERTICAL = 1,   // one vertical column
    STITCH_360 = 2,        // closed 360-degree row: the last photo also pairs with the first
    STITCH_TILE = 3,       // a grid of tiles
};

enum ScaleOption : int32_t {
    SCALE_ORIGINAL = 0,
    SCALE_HALF = 1,
    SCALE_QUARTER = 2,
};

// ---------------------------------------------------------------------------
// Host callbacks
// ---------------------------------------------------------------------------

// An opaque pointer-sized memory handle produced by pfnAlloc (or by the
// host's photo loader). pfnLock turns it into an address.
typedef void *STITCH_HANDLE;

// Reports progress (0 to 100). The engine clears *cancel before the first
// report of a step and tests it after every report; non-zero cancels.
typedef void (*StitchProgressProc)(uint32_t percent, char *cancel, void *pUser);
// Loads the photo or JPEG file at *path as a packed 24-bit DIB into *out.
// 0 = loaded; anything else is a failure.
typedef int32_t (*StitchLoadImageProc)(const QString *path, STITCH_HANDLE *out, void *pUser);
// Gives back a handle that pfnLoadImage produced and leaves *slot null.
typedef void (*StitchFreeImageProc)(STITCH_HANDLE *slot, void *pUser);
// Offered a blank result canvas made for a preview; 0 = accepted. May be null.
typedef int32_t (*StitchPrepareResultProc)(STITCH_HANDLE image, void *pUser);
// A handle of at least size bytes, or null.
typedef STITCH_HANDLE (*StitchAllocProc)(uint32_t size);
// The address of the handle's bytes, or null.
typedef void *(*StitchLockProc)(STITCH_HANDLE handle);
// Ends an access. A non-zero low byte of the result means the address stays
// valid after unlocking; a zero low byte makes the engine lock again.
typedef int32_t (*StitchUnlockProc)(STITCH_HANDLE handle);
// Releases a handle from pfnAlloc.
typedef void (*StitchFreeProc)(STITCH_HANDLE handle);

// The table handed to StitchEngine_Create. When any of the four memory
// callbacks is null, the engine uses its own four instead (malloc, a lock
// that returns the handle itself, an unlock that keeps the address, free).
struct StitchCallbacks {
    void *pUser; // passed back as the last argument of the callbacks that take one
    StitchProgressProc pfnProgress;
    StitchLoadImageProc pfnLoadImage;
    StitchFreeImageProc pfnFreeImage;
    StitchPrepareResultProc pfnPrepareResult;
    StitchAllocProc pfnAlloc;
    StitchLockProc pfnLock;
    StitchUnlockProc pfnUnlock;
    StitchFreeProc pfnFree;
};

static_assert(sizeof(StitchCallbacks) == 9 * sizeof(void *), "nine pointer-sized members");

// ---------------------------------------------------------------------------
// Records of the engine operations
// ---------------------------------------------------------------------------

// A point in one photo and the matching point in its neighbour.
struct ControlPointPair {
    POINT ptImage;
    POINT ptNeighbour;
};
static_assert(sizeof(ControlPointPair) == 16, "two points of two 32-bit fields");

// Level-0 size of one photo, in the order of the path list.
struct StitchImageSize {
    int32_t nWidth;
    int32_t nHeight;
};

// A dragged seam point and the two fixed seam points that bound the change
// ((-1, -1) for none), as offsets inside the pair's overlap rectangle.
struct BlendPointEdit {
    POINT ptDragged;
    POINT ptFixedFirst;
    POINT ptFixedSecond;
};

// A grid cell as one value: column in the low 32 bits, row in the high 32.
typedef int64_t StitchCell;
