#pragma once
// The stitch modes and output sizes the photo-selection frames offer, and the
// code of success, as the window speaks of them. The panorama project hands
// them to the engine as its StitchMode, ScaleOption and STITCH_OK; its units
// check that the numbers agree, so a mode kept as a number (a button id, a
// combo box index) is the engine's number too. No engine header here: the
// window never sees it.

#include <cstdint>

namespace VtStitch {

enum Mode : int32_t {
    Horizontal = 0, // one row
    Vertical = 1,   // one column
    Full360 = 2,    // a closed row: the last photo also meets the first
    Tiles = 3,      // a grid of rows and columns
};

enum Scale : int32_t {
    Original = 0,
    Half = 1,    // each side halved
    Quarter = 2, // each side quartered
};

// The code of a stitch, refit or control-point query that succeeded; any
// other code is the engine's reason for a failure.
constexpr int Succeeded = 0;

} // namespace VtStitch
