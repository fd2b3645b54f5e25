#pragma once
// The grid of a hand-made engine context.

#include "model/StitchContext.h"

namespace enginetest {

// Allocates cols x rows default records (in use, no photo) and shapes the
// grid as `layout` (a StitchMode) holding all of them.
inline void shapeGrid(CStitchContext &ctx, int layout, int cols, int rows)
{
    ctx.m_grid.Allocate(cols * rows);
    ctx.m_grid.m_nLayout = layout;
    ctx.m_grid.m_nCols = cols;
    ctx.m_grid.m_nRows = rows;
    ctx.m_grid.m_nCount = cols * rows;
}

} // namespace enginetest
