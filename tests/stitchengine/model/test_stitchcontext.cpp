// The project model: level range, grid lookup and walk, the overlap and seam
// lists of each layout, pair snapshots, record order and the point tests.

#include "model/StitchContext.h"
#include "support_grid.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct LevelCase {
    int width;
    int height;
    int scaleOption;
    int coarsest;
    int finest;
};

void PrintTo(const LevelCase &c, std::ostream *os)
{
    *os << c.width << "x" << c.height << " scale " << c.scaleOption;
}

class LevelRange : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelRange, FromTheSmallestPhoto)
{
    const LevelCase c = GetParam();
    CStitchContext ctx;
    // The finest level follows this option: at 4000x3000, options 0, 1 and 2 give finest levels 0,
    // 1 and 2, while option 7 still gives 2.
    ctx.m_nScaleOption = c.scaleOption;
    // A larger photo beside the smallest one must not change the range.
    const StitchImageSize sizes[] = {{c.width * 3, c.height * 3}, {c.width, c.height}};
    // The first size is three times the second, so the expected levels must come from the second,
    // smaller photo.
    ctx.CalcLevelRange(2, sizes);
    EXPECT_EQ(ctx.m_nCoarsestLevel, c.coarsest);
    EXPECT_EQ(ctx.m_nFinestLevel, c.finest);
}

// In this table the coarsest level grows with the smallest photo: 59x61 gives 0, 60x60 gives 1,
// 120x120 gives 2, 4000x3000 gives 6 and 6000x4000 gives 7. The finest level is never above 2 or
// above the coarsest, so 60x60 with option 2 gives 1, 1.
INSTANTIATE_TEST_SUITE_P(Table, LevelRange,
                         ::testing::Values(LevelCase{4000, 3000, 0, 6, 0}, LevelCase{4000, 3000, 1, 6, 1},
                                           LevelCase{4000, 3000, 2, 6, 2}, LevelCase{4000, 3000, 7, 6, 2},
                                           LevelCase{59, 61, 2, 0, 0}, LevelCase{60, 60, 0, 1, 0},
                                           LevelCase{60, 60, 2, 1, 1}, LevelCase{120, 120, 2, 2, 2},
                                           LevelCase{6000, 4000, 0, 7, 0}));

TEST(LevelRange, NoPhotosGivesLevelNine)
{
    CStitchContext ctx;
    // A count of 0 with a null size array is accepted and gives coarsest 9 and finest 0.
    ctx.CalcLevelRange(0, nullptr);
    EXPECT_EQ(ctx.m_nCoarsestLevel, 9);
    EXPECT_EQ(ctx.m_nFinestLevel, 0);
}

TEST(LevelFactor, PowersOfTwoModulo32)
{
    // The expected values are 2 to the power n, with n taken modulo 32: 33 wraps to 1, giving 2.
    EXPECT_EQ(LevelFactor(0), 1);
    EXPECT_EQ(LevelFactor(3), 8);
    EXPECT_EQ(LevelFactor(33), 2);
}

// A grid of cols x rows records with paths "p<i>".
void MakeGrid(CStitchContext &ctx, int layout, int cols, int rows)
{
    // shapeGrid sets the layout and the cols x rows shape. The loop then names each record "p<i>",
    // so the Reorder tests can match records by path.
    enginetest::shapeGrid(ctx, layout, cols, rows);
    for (int i = 0; i < cols * rows; ++i) {
        ctx.m_grid.m_pRecords[i].m_strSource = QStringLiteral("p%1").arg(i);
    }
}

TEST(ImageGrid, GetAtRefusesCellsOutsideOrNotInUse)
{
    CStitchContext ctx;
    // A fresh context has no records, so even (0, 0) is refused.
    EXPECT_EQ(ctx.m_grid.GetAt(0, 0), nullptr); // no records
    MakeGrid(ctx, 3, 3, 2);
    // Records are stored row-major as r * cols + c. In this 3 x 2 grid, record 4 is cell (1, 1),
    // checked on the last line, and record 5 is cell (2, 1).
    ctx.m_grid.m_pRecords[4].m_bInUse = 0;
    EXPECT_EQ(ctx.m_grid.GetAt(2, 1), &ctx.m_grid.m_pRecords[5]);
    // Each side of the grid is probed one step out: column -1 and 3, row 2 and -1.
    EXPECT_EQ(ctx.m_grid.GetAt(-1, 0), nullptr);
    EXPECT_EQ(ctx.m_grid.GetAt(3, 0), nullptr);
    EXPECT_EQ(ctx.m_grid.GetAt(0, 2), nullptr);
    EXPECT_EQ(ctx.m_grid.GetAt(0, -1), nullptr);
    EXPECT_EQ(ctx.m_grid.GetAt(1, 1), nullptr);
}

// Flattens a cell list into (column, row) pairs, so whole lists can be compared with EXPECT_EQ.
std::vector<std::pair<int, int>> Cells(const CGridCellList &list)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        int c = 0;
        int r = 0;
        list.GetAt(i, &c, &r);
        out.emplace_back(c, r);
    }
    return out;
}

TEST(ImageGrid, CollectCellsWalksTheGrid)
{
    using Cells_t = std::vector<std::pair<int, int>>;
    CStitchContext ctx;
    MakeGrid(ctx, 3, 3, 2);
    CGridCellList list;
    // The expected list is exact on every reuse of the same list, so each CollectCells call
    // replaces what the list held rather than appending to it.
    ctx.m_grid.CollectCells(list);
    EXPECT_EQ(Cells(list), (Cells_t{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_TRUE(ctx.m_grid.IsComplete());
    // Contains answers 1 or 0; a column past the grid's width is simply absent.
    EXPECT_EQ(list.Contains(2, 1), 1);
    EXPECT_EQ(list.Contains(3, 1), 0);

    // The walk stops at the first cell it cannot add.
    ctx.m_grid.m_pRecords[2].m_bInUse = 0;
    // With cell (2, 0) out of use, the list keeps (0, 0) and (1, 0) and nothing after them, not
    // even the second row.
    ctx.m_grid.CollectCells(list);
    EXPECT_EQ(Cells(list), (Cells_t{{0, 0}, {1, 0}}));
    EXPECT_FALSE(ctx.m_grid.IsComplete());

    // An empty first column cell: the walk starts in the first row that has one.
    ctx.m_grid.m_pRecords[2].m_bInUse = 1;
    // With (0, 0) out of use, the expected list starts at (0, 1) and then takes (1, 0) and (2, 0).
    // It holds neither (1, 1) nor (2, 1).
    ctx.m_grid.m_pRecords[0].m_bInUse = 0;
    ctx.m_grid.CollectCells(list);
    EXPECT_EQ(Cells(list), (Cells_t{{0, 1}, {1, 0}, {2, 0}}));

    // A row layout is never a complete grid.
    CStitchContext row;
    // Layout 0 is a single row; even with all four cells in use, IsComplete reports false.
    MakeGrid(row, 0, 4, 1);
    EXPECT_FALSE(row.m_grid.IsComplete());
}

// The neighbour-pair walk in each order the stages use: "c,r>c,r" for a pair
// to the right, "c,r/c,r" for one below.
struct PairWalkCase {
    // Also used as the gtest parameter name by the suite's name generator.
    const char *name;
    int layout;
    int cols;
    int rows;
    PairOrder order;
    // The expected trace in the "c,r>c,r" or "c,r/c,r" notation, each entry followed by a space.
    const char *pairs;
};

class PairWalk : public ::testing::TestWithParam<PairWalkCase> {};

TEST_P(PairWalk, VisitsEveryPairInOrder)
{
    const PairWalkCase &tc = GetParam();
    CStitchContext ctx;
    MakeGrid(ctx, tc.layout, tc.cols, tc.rows);
    std::string seen;
    // This visitor returns nothing, while MissingCellsAndEarlyEnd passes one that returns int, so
    // ForEachNeighbourPair accepts both.
    ctx.m_grid.ForEachNeighbourPair(tc.order, [&](const NeighbourPair &p) {
        seen += std::to_string(p.nCol) + "," + std::to_string(p.nRow) + (p.side == PairSide::Right ? ">" : "/") +
                std::to_string(p.nNbCol) + "," + std::to_string(p.nNbRow) + " ";
        // The pair's record pointers must be the ones GetAt gives for its two cells, so a visitor
        // can use pA and pB without looking them up.
        EXPECT_EQ(p.pA, ctx.m_grid.GetAt(p.nCol, p.nRow));
        EXPECT_EQ(p.pB, ctx.m_grid.GetAt(p.nNbCol, p.nNbRow));
    });
    EXPECT_EQ(seen, tc.pairs);
}

// In the ring cases shown, only RightByRowsBelowByColumns adds the pair from the last cell back to
// (0, 0). In the cases shown, the Backwards order gives the exact reverse of the forward sequence,
// and an empty grid visits nothing either way.
INSTANTIATE_TEST_SUITE_P(
    Orders, PairWalk,
    ::testing::Values(
        PairWalkCase{"Row", STITCH_HORIZONTAL, 3, 1, PairOrder::RightByRowsBelowByColumns, "0,0>1,0 1,0>2,0 "},
        PairWalkCase{"Column", STITCH_VERTICAL, 1, 3, PairOrder::RightByRowsBelowByColumns, "0,0/0,1 0,1/0,2 "},
        PairWalkCase{"RingClosesLast", STITCH_360, 3, 1, PairOrder::RightByRowsBelowByColumns,
                     "0,0>1,0 1,0>2,0 2,0>0,0 "},
        PairWalkCase{"RingOfOne", STITCH_360, 1, 1, PairOrder::RightByRowsBelowByColumns, "0,0>0,0 "},
        PairWalkCase{"GridBelowByColumns", STITCH_TILE, 3, 2, PairOrder::RightByRowsBelowByColumns,
                     "0,0>1,0 1,0>2,0 0,1>1,1 1,1>2,1 0,0/0,1 1,0/1,1 2,0/2,1 "},
        PairWalkCase{"GridBelowByRows", STITCH_TILE, 2, 3, PairOrder::RightByRowsBelowByRows,
                     "0,0>1,0 0,1>1,1 0,2>1,2 0,0/0,1 1,0/1,1 0,1/0,2 1,1/1,2 "},
        PairWalkCase{"GridBelowByColumnsTall", STITCH_TILE, 2, 3, PairOrder::RightByRowsBelowByColumns,
                     "0,0>1,0 0,1>1,1 0,2>1,2 0,0/0,1 0,1/0,2 1,0/1,1 1,1/1,2 "},
        PairWalkCase{"GridRowsOnly", STITCH_TILE, 2, 2, PairOrder::RightByRows, "0,0>1,0 0,1>1,1 "},
        PairWalkCase{"RingRowsOnlyDoesNotClose", STITCH_360, 3, 1, PairOrder::RightByRows, "0,0>1,0 1,0>2,0 "},
        PairWalkCase{"GridBelowOnly", STITCH_TILE, 2, 3, PairOrder::BelowByColumns, "0,0/0,1 0,1/0,2 1,0/1,1 1,1/1,2 "},
        PairWalkCase{"RingBelowOnlyDoesNotClose", STITCH_360, 3, 1, PairOrder::BelowByColumns, ""},
        PairWalkCase{"GridByCells", STITCH_TILE, 2, 3, PairOrder::RightThenBelowByCells,
                     "0,0>1,0 0,0/0,1 1,0/1,1 0,1>1,1 0,1/0,2 1,1/1,2 0,2>1,2 "},
        PairWalkCase{"RingByCellsDoesNotClose", STITCH_360, 3, 1, PairOrder::RightThenBelowByCells, "0,0>1,0 1,0>2,0 "},
        PairWalkCase{"GridBackwards", STITCH_TILE, 3, 2, PairOrder::RightByRowsBelowByColumnsBackwards,
                     "2,0/2,1 1,0/1,1 0,0/0,1 1,1>2,1 0,1>1,1 1,0>2,0 0,0>1,0 "},
        PairWalkCase{"ColumnBackwards", STITCH_VERTICAL, 1, 3, PairOrder::RightByRowsBelowByColumnsBackwards,
                     "0,1/0,2 0,0/0,1 "},
        PairWalkCase{"RingBackwardsDoesNotClose", STITCH_360, 3, 1, PairOrder::RightByRowsBelowByColumnsBackwards,
                     "1,0>2,0 0,0>1,0 "},
        PairWalkCase{"Empty", STITCH_TILE, 0, 0, PairOrder::RightByRowsBelowByColumns, ""},
        PairWalkCase{"EmptyBackwards", STITCH_TILE, 0, 0, PairOrder::RightByRowsBelowByColumnsBackwards, ""}),
    [](const ::testing::TestParamInfo<PairWalkCase> &info) { return info.param.name; });

// Cells not in use are visited with a null record; a non-zero visit ends
// the walk with its value.
TEST(PairWalk, MissingCellsAndEarlyEnd)
{
    CStitchContext ctx;
    MakeGrid(ctx, STITCH_TILE, 2, 2);
    // Record 3 is cell (1, 1). Of the four pairs of the 2 x 2 grid, (0,1)>(1,1) and (1,0)/(1,1)
    // touch it, so 4 visits are expected and 2 of them carry a null record.
    ctx.m_grid.m_pRecords[3].m_bInUse = 0;
    int visits = 0;
    int nulls = 0;
    EXPECT_EQ(ctx.m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns,
                                              [&](const NeighbourPair &p) {
                                                  ++visits;
                                                  nulls += p.pA == nullptr || p.pB == nullptr;
                                                  return 0;
                                              }),
              0);
    EXPECT_EQ(visits, 4);
    EXPECT_EQ(nulls, 2);
    for (PairOrder order :
         {PairOrder::RightByRowsBelowByColumns, PairOrder::RightByRowsBelowByRows, PairOrder::RightByRows,
          PairOrder::BelowByColumns, PairOrder::RightThenBelowByCells, PairOrder::RightByRowsBelowByColumnsBackwards}) {
        visits = 0;
        // The visitor returns -5 on its second call. In every order the walk stops there and hands
        // back -5, so visits stays at 2.
        EXPECT_EQ(ctx.m_grid.ForEachNeighbourPair(order, [&](const NeighbourPair &) { return ++visits == 2 ? -5 : 0; }),
                  -5)
            << int(order);
        EXPECT_EQ(visits, 2) << int(order);
    }
}

// The strip pairs: row 0's (with a closed row's closing pair) or column 0's.
TEST(PairWalk, StripPairs)
{
    // Walks every pair and keeps only those InStrip accepts for the given side, written as
    // "c,r-c,r".
    auto strip = [](int layout, int cols, int rows, PairSide along) {
        CStitchContext ctx;
        MakeGrid(ctx, layout, cols, rows);
        std::string seen;
        ctx.m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &p) {
            if (p.InStrip(along)) {
                seen += std::to_string(p.nCol) + "," + std::to_string(p.nRow) + "-" + std::to_string(p.nNbCol) + "," +
                        std::to_string(p.nNbRow) + " ";
            }
        });
        return seen;
    };
    // In a 3 x 2 grid, only row 0's right pairs are in the right strip. In a 2 x 3 grid, only
    // column 0's below pairs are in the below strip.
    EXPECT_EQ(strip(STITCH_TILE, 3, 2, PairSide::Right), "0,0-1,0 1,0-2,0 ");
    EXPECT_EQ(strip(STITCH_TILE, 2, 3, PairSide::Below), "0,0-0,1 0,1-0,2 ");
    // The ring's right strip includes its closing pair (2,0)-(0,0), and the ring has no below
    // strip.
    EXPECT_EQ(strip(STITCH_360, 3, 1, PairSide::Right), "0,0-1,0 1,0-2,0 2,0-0,0 ");
    EXPECT_EQ(strip(STITCH_360, 3, 1, PairSide::Below), "");
}

TEST(CellList, NegativeRoomIsAnAllocationError)
{
    CGridCellList list;
    // A negative room surfaces as std::bad_alloc. The same list then still accepts Init(2), and
    // one Add returns 1.
    EXPECT_THROW(list.Init(-1), std::bad_alloc);
    list.Init(2);
    EXPECT_EQ(list.Add(4, 5), 1);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(Cell, PacksColumnLowAndRowHigh)
{
    // The row goes in the high 32 bits and the column in the low 32, so (3, 7) is 7 * 2^32 + 3.
    const int64_t cell = MakeCell(3, 7);
    EXPECT_EQ(cell, (int64_t(7) << 32) | 3);
    EXPECT_EQ(CellCol(cell), 3);
    EXPECT_EQ(CellRow(cell), 7);
    // A negative column reads back as -1, so CellCol keeps the sign of the low half.
    EXPECT_EQ(CellCol(MakeCell(-1, 2)), -1);
}

RECT Rc(int l, int t, int r, int b)
{
    return RECT{l, t, r, b};
}

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Photos 100 wide side by side with 20 pixels of overlap, on a canvas that
// starts at (10, 5).
void PlaceRow(CStitchContext &ctx, int n)
{
    for (int i = 0; i < n; ++i) {
        // Photo i spans x 10 + 80i to 110 + 80i, so neighbours share 20 columns: photos 0 and 1
        // meet on x 90..110.
        ctx.m_grid.m_pRecords[i].m_rcPanorama = Rc(10 + 80 * i, 5, 110 + 80 * i, 105);
    }
    // The canvas runs from the first photo's left edge to the last photo's right edge; for n = 3
    // that is x 10 to 270.
    ctx.m_rcCanvas = Rc(10, 5, 10 + 80 * (n - 1) + 100, 105);
}

TEST(OverlapList, RowGivesOneRectanglePerPairInCanvasPixels)
{
    CStitchContext ctx;
    MakeGrid(ctx, 0, 3, 1);
    PlaceRow(ctx, 3);
    RECT *pRects = nullptr;
    int n = -1;
    ASSERT_EQ(ctx.BuildOverlapRects(&pRects, &n), STITCH_OK);
    ASSERT_EQ(n, 2);
    // Rectangles come back relative to the canvas origin (10, 5). The overlap x 90..110, y 5..105
    // of photos 0 and 1 becomes (80, 0, 100, 100), and photos 1 and 2 at x 170..190 give 160..180.
    EXPECT_TRUE(SameRect(pRects[0], Rc(80, 0, 100, 100)));
    EXPECT_TRUE(SameRect(pRects[1], Rc(160, 0, 180, 100)));
    // The returned array is the one the context keeps in m_pOverlapRects.
    EXPECT_EQ(pRects, ctx.m_pOverlapRects);

    uint16_t **ppPaths = nullptr;
    // Only photo 0 gets a seam, so the list should hold that pointer for pair 0 and null for pair
    // 1.
    ctx.m_grid.m_pRecords[0].m_pSeamRight = new uint16_t[2]{0, 0};
    ASSERT_EQ(ctx.BuildSeamPaths(&ppPaths, &n), STITCH_OK);
    ASSERT_EQ(n, 2);
    // The list entry is the record's own seam pointer, not a copy of it.
    EXPECT_EQ(ppPaths[0], ctx.m_grid.m_pRecords[0].m_pSeamRight);
    EXPECT_EQ(ppPaths[1], nullptr);
}

TEST(OverlapList, ColumnGivesOneRectanglePerPair)
{
    CStitchContext ctx;
    MakeGrid(ctx, 1, 1, 4);
    for (int i = 0; i < 4; ++i) {
        // Photo i spans y 50i to 50i + 70, so it overlaps the next photo by 20 rows: photos 2 and
        // 3 meet on y 150..170.
        ctx.m_grid.m_pRecords[i].m_rcPanorama = Rc(0, 50 * i, 60, 50 * i + 70);
    }
    ctx.m_rcCanvas = Rc(0, 0, 60, 220);
    RECT *pRects = nullptr;
    int n = 0;
    ASSERT_EQ(ctx.BuildOverlapRects(&pRects, &n), STITCH_OK);
    ASSERT_EQ(n, 3);
    EXPECT_TRUE(SameRect(pRects[2], Rc(0, 150, 60, 170)));
    uint16_t **ppPaths = nullptr;
    ASSERT_EQ(ctx.BuildSeamPaths(&ppPaths, &n), STITCH_OK);
    // The seam list also has one entry per pair, even though no record holds a seam.
    EXPECT_EQ(n, 3);
}

TEST(OverlapList, ClosedRowDropsThePairAcrossTheEdgeWithoutDanglingSeams)
{
    CStitchContext ctx;
    // Layout 2 is the closed row: six photos give six pairs, and the sixth joins photo 5 back to
    // photo 0.
    MakeGrid(ctx, 2, 6, 1);
    PlaceRow(ctx, 6);
    // The canvas ends inside the overlap of photos 4 and 5.
    ctx.m_rcCanvas.right = 10 + 80 * 4 + 90;
    for (int i = 0; i < 6; ++i) {
        ctx.m_grid.m_pRecords[i].m_pSeamRight = new uint16_t[2]{0, 0};
    }
    // Photo 5's wrap rectangle covers x -10..30; against photo 0 at x 10..110, it overlaps on
    // 10..30.
    ctx.m_grid.m_pRecords[5].m_rcWrap = Rc(-10, 5, 30, 105);

    // A seam list from an earlier build still points at photo 4's seam.
    uint16_t **ppPaths = nullptr;
    int n = 0;
    // Built first, so that m_ppSeamPaths entry 4 points at photo 4's seam before the overlap build
    // drops that pair.
    ASSERT_EQ(ctx.BuildSeamPaths(&ppPaths, &n), STITCH_OK);
    ASSERT_EQ(n, 6);

    RECT *pRects = nullptr;
    ASSERT_EQ(ctx.BuildOverlapRects(&pRects, &n), STITCH_OK);
    ASSERT_EQ(n, 6);
    EXPECT_TRUE(SameRect(pRects[0], Rc(80, 0, 100, 100)));
    // The pair across the edge keeps its index but gets an empty rectangle, so the entries still
    // line up with the pairs.
    EXPECT_TRUE(IsRectEmpty(&pRects[4]));
    // Dropping the pair clears photo 4's seam pointer and the list entry that named it, so neither
    // is left dangling.
    EXPECT_EQ(ctx.m_grid.m_pRecords[4].m_pSeamRight, nullptr);
    EXPECT_EQ(ctx.m_ppSeamPaths[4], nullptr);
    // The closing pair: the wrap part against photo 0, not clipped.
    EXPECT_TRUE(SameRect(pRects[5], Rc(0, 0, 20, 100)));

    // A seam list rebuilt afterwards keeps null for pair 4 and points pair 5 at photo 5's seam.
    ASSERT_EQ(ctx.BuildSeamPaths(&ppPaths, &n), STITCH_OK);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(ppPaths[4], nullptr);
    EXPECT_EQ(ppPaths[5], ctx.m_grid.m_pRecords[5].m_pSeamRight);
    // Building again frees nothing twice (the sanitizer build would say so).
    ASSERT_EQ(ctx.BuildOverlapRects(&pRects, &n), STITCH_OK);
}

TEST(OverlapList, GridCountsAndOrder)
{
    CStitchContext ctx;
    MakeGrid(ctx, 3, 3, 2);
    // Photos 100 x 80 are placed 80 apart across and 60 apart down, so right pairs overlap by 20
    // columns and below pairs by 20 rows. Each photo also gets a one-entry right seam and below
    // seam.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            CStitchImage &rec = ctx.m_grid.m_pRecords[r * 3 + c];
            rec.m_rcPanorama = Rc(80 * c, 60 * r, 80 * c + 100, 60 * r + 80);
            rec.m_pSeamRight = new uint16_t[1]{0};
            rec.m_pSeamBelow = new uint16_t[1]{0};
        }
        // Only the first cell of each row carries a strip rectangle, 75 high: rows 0..75 and
        // 60..135, which overlap on rows 60..75.
        ctx.m_grid.m_pRecords[r * 3].m_rcStrip = Rc(0, 60 * r, 260, 60 * r + 75);
    }
    ctx.m_rcCanvas = Rc(0, 0, 260, 140);
    RECT *pRects = nullptr;
    int n = 0;
    ASSERT_EQ(ctx.BuildOverlapRects(&pRects, &n), STITCH_OK);
    ASSERT_EQ(n, 6);
    // Entries 0 to 3 are the right pairs, row by row; entry 3 is photos 4 and 5 at x 160..180 over
    // rows 60..140.
    EXPECT_TRUE(SameRect(pRects[0], Rc(80, 0, 100, 80)));
    EXPECT_TRUE(SameRect(pRects[3], Rc(160, 60, 180, 140)));
    // Entry 4 is column 0's below pair, where photos 0 and 3 meet on y 60..80. Entry 5 is where
    // the two row strips meet. That makes six entries, although the grid has seven neighbour
    // pairs.
    EXPECT_TRUE(SameRect(pRects[4], Rc(0, 60, 100, 80)));
    EXPECT_TRUE(SameRect(pRects[5], Rc(0, 60, 260, 75)));

    uint16_t **ppPaths = nullptr;
    ASSERT_EQ(ctx.BuildSeamPaths(&ppPaths, &n), STITCH_OK);
    // The expected list holds the four right seams in row order, followed only by record 0's below
    // seam.
    ASSERT_EQ(n, 5);
    const auto *rec = ctx.m_grid.m_pRecords;
    const uint16_t *expected[] = {rec[0].m_pSeamRight, rec[1].m_pSeamRight, rec[3].m_pSeamRight, rec[4].m_pSeamRight,
                                  rec[0].m_pSeamBelow};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ppPaths[i], expected[i]) << "entry " << i;
    }

    // Every cell must hold a photo.
    ctx.m_grid.m_pRecords[4].m_bInUse = 0;
    EXPECT_EQ(ctx.BuildOverlapRects(&pRects, &n), STITCH_E_BADINPUT);
    EXPECT_EQ(ctx.BuildSeamPaths(&ppPaths, &n), STITCH_E_BADINPUT);
}

TEST(Reset, LeavesNoSeamPointerBehind)
{
    CStitchContext ctx;
    MakeGrid(ctx, 0, 3, 1);
    ctx.m_grid.m_pRecords[0].m_pSeamRight = new uint16_t[1]{0};
    uint16_t **ppPaths = nullptr;
    int n = 0;
    ASSERT_EQ(ctx.BuildSeamPaths(&ppPaths, &n), STITCH_OK);
    // Reset empties the grid, leaving no record array and a count of 0. The seam list entry read
    // through ppPaths is then expected to be null rather than still naming record 0's seam.
    ctx.Reset();
    EXPECT_EQ(ctx.m_grid.m_nCount, 0);
    EXPECT_EQ(ctx.m_grid.m_pRecords, nullptr);
    EXPECT_EQ(ppPaths[0], nullptr);
}

// Fills every entry of the matrix with v, so any single entry, such as m[8], shows which value a
// record's transform holds.
void SetTransform(CMatrix3 &m, double v)
{
    for (double &e : m.m) {
        e = v;
    }
}

struct SnapshotCase {
    const char *name;
    int layout;
    int cols;
    int rows;
    // The number of pair transforms SnapshotPair is expected to store for this layout.
    int transforms;
};

class Snapshot : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(Snapshot, RestoresPointsModelAndEveryPairTransform)
{
    const SnapshotCase c = GetParam();
    CStitchContext ctx;
    MakeGrid(ctx, c.layout, c.cols, c.rows);
    ctx.m_nModel = MODEL_ROTATION;
    ctx.m_dFocal = 700.0;
    for (int i = 0; i < c.cols * c.rows; ++i) {
        // Right transforms get i + 1 and below transforms get -(i + 1), so after the restore each
        // record shows which of its own transforms came back.
        SetTransform(ctx.m_grid.m_pRecords[i].m_mRight, i + 1);
        SetTransform(ctx.m_grid.m_pRecords[i].m_mBelow, -(i + 1));
    }
    CStitchImage &cell = ctx.m_grid.m_pRecords[0];
    // A column (layout 1) has no right pairs, so its snapshot is taken on cell (0, 0)'s below
    // side. Every other layout uses the right side.
    const bool toRight = c.layout != 1;
    PairPointSet &pts = toRight ? cell.m_ptsRight : cell.m_ptsBelow;
    pts.nCount = 5;
    pts.pairs[4].ptImage = POINT{9, 9};

    PairSnapshot snapshot;
    ASSERT_EQ(ctx.SnapshotPair(MakeCell(0, 0), SideOf(toRight), snapshot), STITCH_OK);
    // A row or column of four holds 3 pairs, the ring of six holds 6 including its closing pair,
    // and the 3 x 2 grid holds 7 (4 right, 3 below). The snapshot stores every pair transform of
    // the layout, not only the chosen pair's.
    EXPECT_EQ(snapshot.nTransforms, c.transforms);

    // Everything changes...
    pts.nCount = 3;
    pts.pairs[4].ptImage = POINT{1, 1};
    ctx.m_nModel = MODEL_FIXED_FOCAL;
    ctx.m_dFocal = 1.0;
    for (int i = 0; i < c.cols * c.rows; ++i) {
        SetTransform(ctx.m_grid.m_pRecords[i].m_mRight, 0);
        SetTransform(ctx.m_grid.m_pRecords[i].m_mBelow, 0);
    }
    // ...and comes back.
    ASSERT_EQ(ctx.RestorePair(MakeCell(0, 0), SideOf(toRight), false, snapshot), STITCH_OK);
    // After restoring, the snapshot's pTransforms is expected to be null.
    EXPECT_EQ(snapshot.pTransforms, nullptr);
    EXPECT_EQ(pts.nCount, 5);
    EXPECT_EQ(pts.pairs[4].ptImage.x, 9);
    EXPECT_EQ(ctx.m_nModel, MODEL_ROTATION);
    EXPECT_EQ(ctx.m_dFocal, 700.0);
    const int last = c.cols * c.rows - 1;
    for (int i = 0; i < c.cols * c.rows; ++i) {
        const CStitchImage &rec = ctx.m_grid.m_pRecords[i];
        const int col = i % c.cols;
        const int row = i / c.cols;
        // Right transforms exist for every ring cell and for all but the last column of a row or
        // grid; a column has none.
        const bool hasRight = c.layout == 2 || (c.layout != 1 && col + 1 < c.cols);
        // Below transforms exist for all but the last cell of a column and all but the last row of
        // a grid. Cells without such a pair must keep the 0 written above.
        const bool hasBelow = (c.layout == 1 && i < last) || (c.layout == 3 && row + 1 < c.rows);
        EXPECT_EQ(rec.m_mRight.m[8], hasRight ? i + 1 : 0) << "record " << i;
        EXPECT_EQ(rec.m_mBelow.m[8], hasBelow ? -(i + 1) : 0) << "record " << i;
    }
}

// Layout numbers 0 to 3 are the row, column, ring and grid, matching the checks in the test body.
INSTANTIATE_TEST_SUITE_P(Layouts, Snapshot,
                         ::testing::Values(SnapshotCase{"row", 0, 4, 1, 3}, SnapshotCase{"column", 1, 1, 4, 3},
                                           SnapshotCase{"ring", 2, 6, 1, 6}, SnapshotCase{"grid", 3, 3, 2, 7}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Snapshot, UntouchedTransformsStayAsTheyAre)
{
    CStitchContext ctx;
    MakeGrid(ctx, 0, 3, 1);
    SetTransform(ctx.m_grid.m_pRecords[1].m_mRight, 4);
    PairSnapshot snapshot;
    // Cell (1, 0) is the middle photo of the row; its right transform holds 4 when the snapshot is
    // taken.
    ASSERT_EQ(ctx.SnapshotPair(MakeCell(1, 0), PairSide::Right, snapshot), STITCH_OK);
    SetTransform(ctx.m_grid.m_pRecords[1].m_mRight, 5);
    // With true, the transform set after the snapshot (5) is kept rather than the snapshot's 4.
    ASSERT_EQ(ctx.RestorePair(MakeCell(1, 0), PairSide::Right, true, snapshot), STITCH_OK);
    EXPECT_EQ(ctx.m_grid.m_pRecords[1].m_mRight.m[0], 5);
    // Column 5 lies outside the three-column row, so the snapshot is refused.
    EXPECT_EQ(ctx.SnapshotPair(MakeCell(5, 0), PairSide::Right, snapshot), STITCH_E_BADINPUT);
}

TEST(Reorder, FollowsThePathListAndCarriesTheCandidates)
{
    CStitchContext ctx;
    MakeGrid(ctx, 0, 4, 1);
    ctx.m_grid.m_pRecords[2].m_nTargetCol = 7;
    ctx.m_grid.m_pRecords[2].m_nCandRight = 1;
    // Record 2's target column, its one right candidate and its width must all travel with it.
    ctx.m_grid.m_pRecords[2].m_pCandRight = new NeighbourCandidate[1];
    ctx.m_grid.m_pRecords[2].m_nWidth = 222;

    // The list gives the new order by path: the record named "p2" moves to position 0, and so on.
    ASSERT_EQ(ctx.ReorderByPaths(QStringList{"p2", "p0", "p3", "p1"}), STITCH_OK);
    const auto *rec = ctx.m_grid.m_pRecords;
    EXPECT_EQ(rec[0].m_strSource, "p2");
    EXPECT_EQ(rec[1].m_strSource, "p0");
    EXPECT_EQ(rec[2].m_strSource, "p3");
    EXPECT_EQ(rec[3].m_strSource, "p1");
    EXPECT_EQ(rec[0].m_nWidth, 222);
    EXPECT_EQ(rec[0].m_nTargetCol, 7);
    EXPECT_EQ(rec[0].m_nCandRight, 1);
    // The candidate array moves with the record instead of staying at index 2.
    EXPECT_NE(rec[0].m_pCandRight, nullptr);

    // Already in order: nothing moves.
    ASSERT_EQ(ctx.ReorderByPaths(QStringList{"p2", "p0", "p3", "p1"}), STITCH_OK);
    EXPECT_EQ(rec[0].m_nWidth, 222);
    // Paths compare case-sensitively: "P0" is nobody.
    ASSERT_EQ(ctx.ReorderByPaths(QStringList{"p2", "P0", "p3", "p1"}), STITCH_OK);
    // "P0" matches no record, yet the call still succeeds and p0 stays at position 1.
    EXPECT_EQ(rec[1].m_strSource, "p0");
    // A list shorter than the records is refused.
    EXPECT_EQ(ctx.ReorderByPaths(QStringList{"p0"}), STITCH_E_BADINPUT);
}

TEST(Reorder, AfterACancelledStitchTheCallersShapeComesBack)
{
    CStitchContext ctx;
    MakeGrid(ctx, 3, 2, 2);
    // The stitch had reshaped the grid and cleared a keep flag.
    enginetest::reshapeGrid(ctx, 3, 1);
    ctx.m_grid.m_pRecords[3].m_bKeep = 0;
    // The two extra arguments bring back the 2 x 2 shape, and the records follow the reversed path
    // list.
    ASSERT_EQ(ctx.ReorderByPaths(QStringList{"p3", "p2", "p1", "p0"}, 2, 2), STITCH_OK);
    EXPECT_EQ(ctx.m_grid.m_nCols, 2);
    EXPECT_EQ(ctx.m_grid.m_nRows, 2);
    EXPECT_EQ(ctx.m_grid.m_nCount, 4);
    EXPECT_EQ(ctx.m_grid.m_pRecords[0].m_strSource, "p3");
    EXPECT_EQ(ctx.m_grid.m_pRecords[3].m_strSource, "p0");
    for (int i = 0; i < 4; ++i) {
        // Every keep flag is back at 1, including the one cleared before the call.
        EXPECT_EQ(ctx.m_grid.m_pRecords[i].m_bKeep, 1);
    }
    // A shape larger than the records held is refused.
    EXPECT_EQ(ctx.ReorderByPaths(QStringList{"a", "b", "c", "d", "e", "f"}, 3, 2), STITCH_E_BADINPUT);
}

struct TriangleCase {
    int sideP;
    int sideQ;
    // Whether TestUserTriangle is expected to report the pair set as rejected.
    bool rejected;
};

void PrintTo(const TriangleCase &c, std::ostream *os)
{
    *os << "sides " << c.sideP << " and " << c.sideQ;
}

class UserTriangle : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(UserTriangle, RejectsSidesThatDifferByMoreThan300)
{
    const TriangleCase c = GetParam();
    // Right triangles with legs (side, side/2): only the horizontal leg varies.
    const ControlPointPair pairs[3] = {
        {POINT{0, 0}, POINT{0, 0}},
        {POINT{c.sideP, 0}, POINT{c.sideQ, 0}},
        {POINT{0, 10}, POINT{0, 10}},
    };
    // The three pairs share their first and third points, so the two triangles differ only in the
    // leg from (0, 0) to (side, 0). In the table, sides 300 apart (100 and 400) pass and 301 apart
    // fail, in either order.
    EXPECT_EQ(TestUserTriangle(pairs), c.rejected);
}

INSTANTIATE_TEST_SUITE_P(Table, UserTriangle,
                         ::testing::Values(TriangleCase{100, 400, false}, TriangleCase{100, 401, true},
                                           TriangleCase{401, 100, true}, TriangleCase{500, 500, false}));

TEST(Collinear, TwoShorterSidesAddUpToTheLongest)
{
    struct Case {
        POINT a, b, c;
        bool collinear;
    };
    // For (0,0),(10,0),(5,1) the two shorter sides are about 5.10 each; their sum, 10.20, is
    // within one of 10, so the points are collinear. With (5,3) the sum is 11.66, so they are not.
    // At length 100, a middle point 3 high adds about 0.18 and one 8 high adds about 1.27.
    const Case cases[] = {
        {{0, 0}, {5, 5}, {10, 10}, true},   {{0, 0}, {0, 0}, {7, 3}, true}, // two points the same
        {{0, 0}, {10, 0}, {5, 1}, true},    {{0, 0}, {10, 0}, {5, 3}, false},
        {{0, 0}, {100, 0}, {50, 3}, true}, // within one pixel of the longest side
        {{0, 0}, {100, 0}, {50, 8}, false},
    };
    for (const Case &c : cases) {
        // The message prints the three points, so a failing case can be identified.
        EXPECT_EQ(IsCollinear(c.a, c.b, c.c), c.collinear)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " " << c.c.x << "," << c.c.y;
    }
}

} // namespace
