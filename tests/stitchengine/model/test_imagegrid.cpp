// The grid's shape operations: the only writers of its columns, rows and
// count. Each keeps the shape inside the records allocated.

#include "model/ImageGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Holds one case: the layout set first, the shape operation, whether it reports success, and the
// columns, rows and count expected afterwards. These are checked whether or not the change was
// accepted.
struct ShapeCase {
    const char *name;
    int layout;
    std::function<bool(CImageGrid &)> change;
    bool accepted;
    // The shape afterwards.
    int cols;
    int rows;
    int count;
};

// Lets gtest print a case by its name in failure messages.
std::ostream &operator<<(std::ostream &os, const ShapeCase &c)
{
    return os << c.name;
}

class ShapeOperation : public ::testing::TestWithParam<ShapeCase> {};

// Six records in one line, as a hand-over leaves them.
TEST_P(ShapeOperation, KeepsTheShapeInsideTheRecords)
{
    // Each case starts from six allocated records laid out as one line of six. A refused change
    // must therefore leave 6 columns, 1 row and a count of 6.
    const ShapeCase &c = GetParam();
    CImageGrid grid;
    grid.m_nLayout = c.layout;
    grid.Allocate(6);
    ASSERT_TRUE(grid.SetLine(6));
    EXPECT_EQ(c.change(grid), c.accepted);
    EXPECT_EQ(grid.m_nCols, c.cols);
    EXPECT_EQ(grid.m_nRows, c.rows);
    EXPECT_EQ(grid.m_nCount, c.count);
    // Shrinks the allocation back to no records at the end.
    grid.Allocate(0);
}

// SetShape(3, 2) fits the six records and keeps count 6. SetShape(2, 2) is accepted even though
// the count stays 6. SetShape(4, 2) needs eight cells, more than six records, so it is refused.
// SetLine gives a 1 x n column for the vertical layout and an n x 1 row for the others shown.
// KeepLeading is refused for the tile layout. The final lambda names each generated test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    ImageGrid, ShapeOperation,
    ::testing::Values(
        ShapeCase{"GridOfEveryRecordKeepsTheCount", STITCH_TILE, [](CImageGrid &g) { return g.SetShape(3, 2); }, true,
                  3, 2, 6},
        ShapeCase{"FewerCellsThanPhotos", STITCH_TILE, [](CImageGrid &g) { return g.SetShape(2, 2); }, true, 2, 2, 6},
        ShapeCase{"MoreCellsThanRecords", STITCH_TILE, [](CImageGrid &g) { return g.SetShape(4, 2); }, false, 6, 1, 6},
        ShapeCase{"NegativeSides", STITCH_TILE, [](CImageGrid &g) { return g.SetShape(-1, -2); }, false, 6, 1, 6},
        ShapeCase{"ShapeAndCount", STITCH_TILE, [](CImageGrid &g) { return g.SetShape(2, 2, 4); }, true, 2, 2, 4},
        ShapeCase{"CountBeyondTheRecords", STITCH_TILE, [](CImageGrid &g) { return g.SetShape(2, 2, 7); }, false, 6, 1,
                  6},
        ShapeCase{"CountAlone", STITCH_HORIZONTAL, [](CImageGrid &g) { return g.SetCount(4); }, true, 6, 1, 4},
        ShapeCase{"CountAloneBeyondTheRecords", STITCH_HORIZONTAL, [](CImageGrid &g) { return g.SetCount(7); }, false,
                  6, 1, 6},
        ShapeCase{"LineOfTheColumnLayoutIsAColumn", STITCH_VERTICAL, [](CImageGrid &g) { return g.SetLine(4); }, true,
                  1, 4, 4},
        ShapeCase{"LineOfTheClosedRowIsARow", STITCH_360, [](CImageGrid &g) { return g.SetLine(4); }, true, 4, 1, 4},
        ShapeCase{"EmptyLineOfTheGridLayoutIsARow", STITCH_TILE, [](CImageGrid &g) { return g.SetLine(0); }, true, 0, 1,
                  0},
        ShapeCase{"LineLongerThanTheRecords", STITCH_HORIZONTAL, [](CImageGrid &g) { return g.SetLine(7); }, false, 6,
                  1, 6},
        ShapeCase{"RowKeepsItsLeadingPhotos", STITCH_HORIZONTAL, [](CImageGrid &g) { return g.KeepLeading(4); }, true,
                  4, 1, 4},
        ShapeCase{"ColumnKeepsItsLeadingPhotos", STITCH_VERTICAL, [](CImageGrid &g) { return g.KeepLeading(4); }, true,
                  1, 4, 4},
        ShapeCase{"GridHasNoLeadingPhotos", STITCH_TILE, [](CImageGrid &g) { return g.KeepLeading(4); }, false, 6, 1,
                  6},
        ShapeCase{"MoreLeadingPhotosThanRecords", STITCH_HORIZONTAL, [](CImageGrid &g) { return g.KeepLeading(7); },
                  false, 6, 1, 6}),
    [](const ::testing::TestParamInfo<ShapeCase> &info) { return std::string(info.param.name); });

} // namespace
