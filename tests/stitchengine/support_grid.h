#pragma once
// The grid of a hand-made engine context.

#include "model/StitchContext.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

namespace enginetest {

// Gives the records already in the grid the shape cols x rows, as a stitch
// does when it settles the shape or drops a photo: the records stay where
// they are, the first cols x rows of them make the grid.
inline void reshapeGrid(CStitchContext &ctx, int cols, int rows)
{
    if (!ctx.m_grid.SetShape(cols, rows, cols * rows)) {
        ADD_FAILURE() << cols << " x " << rows << " cells for " << ctx.m_grid.m_nCapacity << " records";
    }
}

// The same, with the layout (a StitchMode) changed too.
inline void reshapeGrid(CStitchContext &ctx, int layout, int cols, int rows)
{
    ctx.m_grid.m_nLayout = layout;
    reshapeGrid(ctx, cols, rows);
}

// Allocates cols x rows default records (in use, no photo) and shapes the
// grid as `layout` (a StitchMode) holding all of them.
inline void shapeGrid(CStitchContext &ctx, int layout, int cols, int rows)
{
    ctx.m_grid.Allocate(cols * rows);
    reshapeGrid(ctx, layout, cols, rows);
}

// A context of cols x rows photos of one level-0 size, without pixels: the
// model, focal length and the compositor that fits the layout set, every
// pair transform the identity. The cache folder is its own.
struct GridContext {
    GridContext(int layout, int cols, int rows, int model, double focal, int width, int height)
    {
        ctx.m_nModel = model;
        ctx.m_dFocal = focal;
        ctx.m_nCompositor = layout == STITCH_TILE ? COMPOSITOR_GRID : COMPOSITOR_STRIP;
        shapeGrid(ctx, layout, cols, rows);
        for (int i = 0; i < cols * rows; ++i) {
            CStitchImage &r = ctx.m_grid.m_pRecords[i];
            r.m_photo.nWidth = width;
            r.m_photo.nHeight = height;
            r.m_right.transform.SetIdentity();
            r.m_below.transform.SetIdentity();
        }
    }
    CStitchImage &at(int c, int r) { return *ctx.m_grid.GetAt(c, r); }

    fixtures::ScopedCacheHome cacheHome;
    CStitchContext ctx;
};

} // namespace enginetest
