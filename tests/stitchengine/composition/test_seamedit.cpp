// Seam editing: re-routing a stored seam through a dragged point from the
// stored cost map, fixed points, the restore request, check-only edits and
// every rejection.

#include "support_seam.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace seamtest;
using fixtures::Bgr24;

constexpr int kSize = 48;
constexpr POINT kNone = {-1, -1};

// A 48 x 48 overlap of two different scenes, seamed once; the edits then
// work on fresh copies of both photos, as the fine-tune preview does.
class SeamEditing : public SeamContext {
public:
    // The stored seam's column in a map row.
    int storedColumn(int mapRow) const { return stored[2 + (stored[1] - mapRow)]; }

protected:
    // Image B is another scene, or with `equalImages` image A again (the
    // seam then runs in column 1).
    void stitch(int layout, PairSide side, const std::function<void(CMask &)> &shapeMaskA = {},
                bool equalImages = false)
    {
        m_side = side;
        setGrid(layout, 2, layout == STITCH_TILE ? 2 : 1);
        a = fixtures::scene(kSize, kSize, 31);
        b = equalImages ? a : fixtures::scene(kSize, kSize, 32);
        CImage runA;
        CImage runB;
        makeImage(runA, a);
        makeImage(runB, b);
        CMask runMaskA = fullMask(kSize, kSize);
        if (shapeMaskA) {
            shapeMaskA(runMaskA);
        }
        CMask runMaskB = fullMask(kSize, kSize);
        {
            CSeamFinder finder(&ctx, &runA, &runMaskA, &runB, &runMaskB);
            ASSERT_EQ(STITCH_OK, finder.Run(&kOverlap, &kPlace, &kPlace, &record(0, 0), side, 0, 100));
        }
        ASSERT_NE(seam(), nullptr);
        stored.assign(seam(), seam() + seam()[0]);

        makeImage(imageA, a);
        makeImage(imageB, b);
        maskA = runMaskA;
        // B's mask as the compositor stored it, before the seam extended it.
        maskB = fullMask(kSize, kSize);
    }

    uint16_t *&seam()
    {
        const bool below = ctx.m_grid.m_nLayout == STITCH_TILE && m_side == PairSide::Below;
        return below ? record(0, 0).m_below.pSeam : record(0, 0).m_right.pSeam;
    }

    int edit(POINT dragged, POINT first = kNone, POINT second = kNone, bool checkOnly = false)
    {
        const BlendPointEdit e = {dragged, first, second};
        changed = true;
        CSeamFinder finder(&ctx, &imageA, &maskA, &imageB, &maskB);
        return finder.EditSeam(MakeCell(0, 0), m_side, &kOverlap, &kOverlap, &e, checkOnly, &changed, &seam());
    }

    // A point in overlap coordinates from map row and column.
    POINT at(int mapRow, int mapCol) const
    {
        return m_side == PairSide::Right ? POINT{mapCol, mapRow} : POINT{mapRow, mapCol};
    }
    int columnOf(int mapRow) const
    {
        const uint16_t *p = const_cast<SeamEditing *>(this)->seam();
        return p[2 + (p[1] - mapRow)];
    }
    std::vector<uint16_t> current() { return std::vector<uint16_t>(seam(), seam() + seam()[0]); }

    // Nothing was changed: path, image B and its mask as before.
    void expectUntouched()
    {
        EXPECT_EQ(current(), stored);
        EXPECT_TRUE(fixtures::sameBgr(pixelsOf(imageB), b));
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                ASSERT_EQ(maskB.GetBit(y, x), 1);
            }
        }
    }

    static constexpr RECT kOverlap = {0, 0, kSize, kSize};
    static constexpr RECT kPlace = {0, 0, 0, 0};
    PairSide m_side = PairSide::Right;
    Bgr24 a;
    Bgr24 b;
    CImage imageA;
    CImage imageB;
    CMask maskA;
    CMask maskB;
    std::vector<uint16_t> stored;
    bool changed = true;
};

struct Orientation {
    const char *name;
    int layout;
    PairSide side;
};

void PrintTo(const Orientation &o, std::ostream *os)
{
    *os << o.name;
}

class SeamEditOrientation : public SeamEditing, public ::testing::WithParamInterface<Orientation> {};

TEST_P(SeamEditOrientation, DraggedPointReroutesTheSeamThroughIt)
{
    const Orientation o = GetParam();
    stitch(o.layout, o.side);
    const uint16_t *before = seam();
    // A point well away from the stored seam in map row 24.
    const int col = storedColumn(24) < 24 ? 40 : 6;
    ASSERT_EQ(STITCH_OK, edit(at(24, col)));
    EXPECT_TRUE(changed);
    EXPECT_EQ(seam(), before); // replaced in place
    EXPECT_EQ(columnOf(24), col);
    EXPECT_TRUE(connected(seam()));
    // Without fixed points the seam runs from the first to the last usable row.
    EXPECT_EQ(seam()[0], kSize + 2);
    EXPECT_EQ(seam()[1], kSize - 1);
    // Image B was blended along the new seam.
    EXPECT_FALSE(fixtures::sameBgr(pixelsOf(imageB), b));
}

INSTANTIATE_TEST_SUITE_P(Table, SeamEditOrientation,
                         ::testing::Values(Orientation{"RowLeftRight", STITCH_HORIZONTAL, PairSide::Right},
                                           Orientation{"ColumnTopBottom", STITCH_VERTICAL, PairSide::Below},
                                           Orientation{"GridTopBottom", STITCH_TILE, PairSide::Below},
                                           Orientation{"GridLeftRight", STITCH_TILE, PairSide::Right}),
                         [](const ::testing::TestParamInfo<Orientation> &info) { return info.param.name; });

struct Rejection {
    const char *name;
    // The edit's three points, given the stored seam.
    std::function<BlendPointEdit(const SeamEditing &)> points;
};

void PrintTo(const Rejection &r, std::ostream *os)
{
    *os << r.name;
}

class SeamEditRejects : public SeamEditing, public ::testing::WithParamInterface<Rejection> {};

TEST_P(SeamEditRejects, ReportsNoChangeAndTouchesNothing)
{
    // Image A leaves a 3 x 3 hole around (10, 10) uncovered.
    stitch(STITCH_HORIZONTAL, PairSide::Right, [](CMask &m) {
        for (int y = 9; y <= 11; ++y) {
            for (int x = 9; x <= 11; ++x) {
                m.SetBit(y, x, false);
            }
        }
    });
    const BlendPointEdit e = GetParam().points(*this);
    for (bool checkOnly : {true, false}) {
        ASSERT_EQ(STITCH_OK, edit(e.ptDragged, e.ptFixedFirst, e.ptFixedSecond, checkOnly));
        EXPECT_FALSE(changed) << (checkOnly ? "check only" : "edit");
        expectUntouched();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SeamEditRejects,
                         ::testing::Values(Rejection{"RightOfTheOverlap",
                                                     [](const SeamEditing &) {
                                                         return BlendPointEdit{{kSize, 20}, kNone, kNone};
                                                     }},
                                           Rejection{"BelowTheOverlap",
                                                     [](const SeamEditing &) {
                                                         return BlendPointEdit{{20, kSize}, kNone, kNone};
                                                     }},
                                           Rejection{"NegativeColumn",
                                                     [](const SeamEditing &) {
                                                         return BlendPointEdit{{-3, 20}, kNone, kNone};
                                                     }},
                                           Rejection{"OnTheSeam",
                                                     [](const SeamEditing &s) {
                                                         return BlendPointEdit{{s.storedColumn(20), 20}, kNone, kNone};
                                                     }},
                                           Rejection{"OnAnUncoveredCell",
                                                     [](const SeamEditing &) {
                                                         return BlendPointEdit{{10, 10}, kNone, kNone};
                                                     }},
                                           // The dragged row lies before the first fixed point.
                                           Rejection{
                                               "BeforeTheFirstFixedPoint",
                                               [](const SeamEditing &s) {
                                                   return BlendPointEdit{{30, 12}, {s.storedColumn(20), 20}, kNone};
                                               }},
                                           Rejection{"FixedPointOutsideTheOverlap",
                                                     [](const SeamEditing &) {
                                                         return BlendPointEdit{{30, 24}, kNone, {200, 40}};
                                                     }}),
                         [](const ::testing::TestParamInfo<Rejection> &info) { return info.param.name; });

TEST_F(SeamEditing, CheckOnlyLeavesARoutableEditMarkedChanged)
{
    stitch(STITCH_HORIZONTAL, PairSide::Right);
    const int col = storedColumn(24) < 24 ? 40 : 6;
    ASSERT_EQ(STITCH_OK, edit(POINT{col, 24}, kNone, kNone, true));
    EXPECT_TRUE(changed);
    expectUntouched();
}

TEST_F(SeamEditing, RestoreRequestBringsBackTheAutomaticSeam)
{
    stitch(STITCH_HORIZONTAL, PairSide::Right);
    const int col = storedColumn(24) < 24 ? 40 : 6;
    ASSERT_EQ(STITCH_OK, edit(POINT{col, 24}));
    ASSERT_NE(current(), stored);
    ASSERT_EQ(STITCH_OK, edit(kNone, kNone, kNone));
    EXPECT_TRUE(changed);
    EXPECT_EQ(current(), stored);
}

TEST_F(SeamEditing, FixedPointsBoundTheChange)
{
    stitch(STITCH_HORIZONTAL, PairSide::Right, {}, true);
    ASSERT_EQ(storedColumn(10), 1);
    ASSERT_EQ(storedColumn(38), 1);
    ASSERT_EQ(STITCH_OK, edit(POINT{8, 24}, POINT{1, 10}, POINT{1, 38}));
    ASSERT_TRUE(changed);
    EXPECT_EQ(seam()[0], stored[0]);
    EXPECT_EQ(seam()[1], stored[1]);
    for (int r = 0; r < kSize; ++r) {
        if (r <= 10 || r >= 38) {
            ASSERT_EQ(columnOf(r), storedColumn(r)) << "row " << r;
        }
    }
    EXPECT_EQ(columnOf(24), 8);
    EXPECT_TRUE(connected(seam()));
}

// A fixed point farther from the dragged column than the cone widens keeps
// its place; the piece joins it with a jump but every row keeps a column.
TEST_F(SeamEditing, FixedPointOutOfReachStillGivesAWholeSeam)
{
    stitch(STITCH_HORIZONTAL, PairSide::Right, {}, true);
    ASSERT_EQ(STITCH_OK, edit(POINT{40, 24}, POINT{1, 10}, POINT{1, 38}));
    ASSERT_TRUE(changed);
    EXPECT_EQ(seam()[0], stored[0]);
    EXPECT_EQ(seam()[1], stored[1]);
    EXPECT_EQ(columnOf(10), 1);
    EXPECT_EQ(columnOf(24), 40);
    EXPECT_EQ(columnOf(38), 1);
    for (int r = 0; r < kSize; ++r) {
        ASSERT_LT(columnOf(r), kSize) << "row " << r;
    }
}

struct SameRowCase {
    const char *name;
    bool firstInRow; // else the second fixed point shares the dragged row
};

void PrintTo(const SameRowCase &c, std::ostream *os)
{
    *os << c.name;
}

class SeamEditSameRow : public SeamEditing, public ::testing::WithParamInterface<SameRowCase> {};

// A fixed point in the dragged row: the first one's column wins that row,
// the second one leaves it at the dragged column. Dragging onto the seam
// is then no reason to refuse.
TEST_P(SeamEditSameRow, FixedPointInTheDraggedRow)
{
    const SameRowCase c = GetParam();
    stitch(STITCH_HORIZONTAL, PairSide::Right);
    const int dragged = storedColumn(24);
    const int fixedCol = dragged >= 24 ? dragged - 2 : dragged + 2;
    const POINT fixed = {fixedCol, 24};
    ASSERT_EQ(STITCH_OK,
              c.firstInRow ? edit(POINT{dragged, 24}, fixed, kNone) : edit(POINT{dragged, 24}, kNone, fixed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(columnOf(24), c.firstInRow ? fixedCol : dragged);
}

INSTANTIATE_TEST_SUITE_P(Table, SeamEditSameRow,
                         ::testing::Values(SameRowCase{"First", true}, SameRowCase{"Second", false}),
                         [](const ::testing::TestParamInfo<SameRowCase> &info) { return info.param.name; });

TEST_F(SeamEditing, ConeThatCannotPassGivesUpTheFixedPoint)
{
    // Row 34 is covered only from column 21 on: the cone from column 5 in
    // row 30 cannot reach it, so the new seam ends in row 33 and the second
    // fixed point beyond it is dropped.
    stitch(STITCH_HORIZONTAL, PairSide::Right, [](CMask &m) {
        for (int x = 0; x <= 20; ++x) {
            m.SetBit(34, x, false);
        }
    });
    ASSERT_EQ(stored[1], kSize - 1);
    const int col = storedColumn(30) == 5 ? 6 : 5;
    ASSERT_EQ(STITCH_OK, edit(POINT{col, 30}, kNone, POINT{storedColumn(40), 40}));
    EXPECT_TRUE(changed);
    EXPECT_EQ(seam()[1], 33);
    EXPECT_EQ(seam()[0], 33 + 3);
    EXPECT_EQ(columnOf(30), col);
    EXPECT_TRUE(connected(seam()));
}

TEST_F(SeamEditing, MissingCostMapFails)
{
    stitch(STITCH_HORIZONTAL, PairSide::Right);
    ASSERT_TRUE(QFile::remove(ctx.m_scratch.GetSlotPath(record(0, 0).m_slots[ComposeSlot::Map])));
    EXPECT_EQ(STITCH_E_BADINPUT, edit(POINT{30, 24}));
    expectUntouched();
}

TEST_F(SeamEditing, NoStoredSeamIsNoChange)
{
    stitch(STITCH_HORIZONTAL, PairSide::Right);
    uint16_t *keep = seam();
    seam() = nullptr;
    EXPECT_EQ(STITCH_OK, edit(POINT{30, 24}));
    EXPECT_FALSE(changed);
    seam() = keep;
}

TEST_F(SeamEditing, CancelDuringTheBlendKeepsTheStoredSeam)
{
    stitch(STITCH_HORIZONTAL, PairSide::Right);
    log.reports.clear();
    log.cancelAt = 5;
    const int col = storedColumn(24) < 24 ? 40 : 6;
    EXPECT_EQ(STITCH_CANCELLED, edit(POINT{col, 24}));
    EXPECT_EQ(current(), stored);
}

} // namespace
