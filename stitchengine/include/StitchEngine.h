#pragma once
// The stitch engine's procedural interface: the only engine header a host
// includes. The engine works on an opaque context, returns StitchResult codes
// and reaches the host's memory and photos through the StitchCallbacks table.

#include <QtContainerFwd> // QStringList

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
// Engine operations
// ---------------------------------------------------------------------------

// The engine context behind every handle; opaque to a host.
class CStitchContext;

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

// Creates a context for a layout (StitchMode) and scale option with the
// host's callbacks, and its temporary folder: a folder of its own under
// StitchEngine_ScratchRoot(), so contexts of several processes never meet.
// Folders left by processes that ended without destroying their contexts
// are removed on the way. Null when the table is null or the folder cannot
// be made; *status (when given) then says why: STITCH_E_INVALIDARG,
// STITCH_E_SCRATCH, STITCH_E_SCRATCHFULL or STITCH_E_MEMORY (STITCH_OK on
// success). creationMode 0 is the ordinary rotation model.
CStitchContext *StitchEngine_Create(int32_t layoutType, int32_t scaleOption, int32_t creationMode,
                                    const StitchCallbacks *callbacks, int32_t *status = nullptr);
// Frees everything the context owns and removes its temporary folder.
void StitchEngine_Destroy(CStitchContext *ctx);
// The folder under which every context makes its own temporary folder:
// "Panorama" in the user's writable cache location; empty when that
// location is not an absolute path. Operations that fail because a scratch
// file cannot be made or written return STITCH_E_SCRATCH or
// STITCH_E_SCRATCHFULL.
QString StitchEngine_ScratchRoot();
// Hands the context its photos (count paths and sizes) and builds their
// pyramids through pfnLoadImage. Replaces earlier photos.
int32_t StitchEngine_SetImages(CStitchContext *ctx, int32_t count, const QStringList &paths,
                               const StitchImageSize *sizes);
// Frees the result image, if any.
void StitchEngine_FreeResult(CStitchContext *ctx);
// Removes the photos at the listed record indices.
int32_t StitchEngine_RemoveImages(CStitchContext *ctx, int32_t count, const int32_t *indices);
// Puts the photos into the order of the path list.
int32_t StitchEngine_SetOrder(CStitchContext *ctx, QStringList *paths);

// Orders the photos and fixes the grid's columns and rows.
int32_t StitchEngine_Arrange(CStitchContext *ctx, QStringList *paths, int32_t *cols, int32_t *rows, bool autoGrid,
                             int32_t maxCols, int32_t maxRows);
// Registers and composes the photos of a cols x rows grid (-2 when the
// shape does not fit the layout or the photos held, before anything
// changes). The result image, overlap rectangles and seam paths stay owned
// by the context; crop, overlapRects (with overlapCount), seamPaths (with
// seamCount) and keptPaths may be null and are then not written. An entry of
// the seam list may be null: that pair has no seam. When the registration
// takes a photo out, cols and rows get the new shape and keptPaths the
// remaining photos in grid order. A cancelled stitch puts the photos back in
// the order it started with.
int32_t StitchEngine_Stitch(CStitchContext *ctx, COLORREF background, int32_t *cols, int32_t *rows,
                            QStringList *keptPaths, STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                            uint16_t ***seamPaths, int32_t *seamCount, RECT *crop);
// Three control-point pairs of one overlap, in level-0 pixels.
int32_t StitchEngine_GetControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[3]);
// Re-fits one overlap from three user pairs and recomposes. The pairs are
// converted in place: on return they hold the working-level coordinates.
int32_t StitchEngine_SetControlPoints(CStitchContext *ctx, ControlPointPair pairs[3], StitchCell cell, bool toRight,
                                      STITCH_HANDLE *result, RECT **overlapRects, int32_t *overlapCount,
                                      uint16_t ***seamPaths, int32_t *seamCount, RECT *crop);
// Re-routes one seam through a dragged point and re-blends its overlap.
int32_t StitchEngine_FinetunePreview(CStitchContext *ctx, StitchCell cell, bool toRight, const BlendPointEdit *edit,
                                     bool probeOnly, bool *changed, uint16_t **seamPath, STITCH_HANDLE *result);
// Snaps a point of the cell's photo onto the match of a neighbour point.
int32_t StitchEngine_RefineControlPoint(CStitchContext *ctx, StitchCell cell, bool toRight, double viewScale,
                                        const POINT *pointInNeighbour, POINT *pointInImage);
// StitchEngine_SetControlPoints with any number of pairs.
int32_t StitchEngine_SetControlPointList(CStitchContext *ctx, ControlPointPair *pairs, int32_t count, StitchCell cell,
                                         bool toRight, STITCH_HANDLE *result, RECT **overlapRects,
                                         int32_t *overlapCount, uint16_t ***seamPaths, int32_t *seamCount, RECT *crop);
// Five control-point pairs of one overlap, in level-0 pixels.
int32_t StitchEngine_GetFiveControlPoints(CStitchContext *ctx, StitchCell cell, bool toRight, ControlPointPair out[5],
                                          int32_t *outCount);
// A stitch that chooses its own layout.
int32_t StitchEngine_StitchAuto(CStitchContext *ctx, COLORREF background, const StitchImageSize *sizes, int32_t *cols,
                                int32_t *rows, QStringList *paths, int32_t *layoutOut, STITCH_HANDLE *result,
                                RECT *crop, RECT **overlapRects, int32_t *overlapCount, uint16_t ***seamPaths,
                                int32_t *seamCount);
