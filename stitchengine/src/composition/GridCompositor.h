#pragma once
// CGridCompositor composes the tile grid: row by row, every photo is warped
// and joined to its left neighbour along a left/right seam, the first row
// straight on the canvas, every later row in a strip of its own; a finished
// strip is then joined to everything above it along one top/bottom seam and
// pasted onto the canvas. Last the canvas is cropped and handed to the
// context.
//
// CCompositionDriver runs it with the blend records and canvas of the
// layout, the perimeter set and the previous results backed up.

#include "base/Platform.h"

class CSeamFinder;
enum class PairSide;
struct CCompositionState;
struct GridRun;

class CGridCompositor {
public:
    explicit CGridCompositor(CCompositionState &state) : m_state(state) {}

    // STITCH_OK or the first failure (STITCH_CANCELLED, STITCH_E_INVALIDARG
    // image creation or attachment, STITCH_E_MEMORY no memory for the run or
    // a canvas, STITCH_E_BADINPUT level load, or a seam failure). On success
    // the canvas is the context's result.
    int Compose();

    // The seam of the photo at (nCol, nRow) placed at pPlace: with its left
    // neighbour (PairSide::Right, the left photo's pair to the right;
    // pOtherPlace is where the canvas or row strip lies), or
    // (PairSide::Below), for the row strip placed at pPlace, with the row above
    // (pOtherPlace is that row's RECT; the seam goes to the row's first
    // photo). STITCH_OK when there is no neighbour, else the seam finder's
    // result.
    int SeamInGrid(int nCol, int nRow, const RECT *pPlace, const RECT *pOtherPlace, CSeamFinder *pFinder, PairSide side,
                   int nFrom, int nTo);
    // The progress windows of the grid: row nRow's (rowLo, rowHi) and cell
    // (nCol, nRow)'s (lo, hi). Rows after the first keep the last two fifths
    // of their window for the row strip's seam.
    static void GridProgressWindows(int nRows, int nCols, int nRow, int nCol, int *pnRowLo, int *pnRowHi, int *pnLo,
                                    int *pnHi);

private:
    int AddGridPhoto(int nCol, int nRow, int lo, int hi, GridRun &run);

    CCompositionState &m_state;
};
