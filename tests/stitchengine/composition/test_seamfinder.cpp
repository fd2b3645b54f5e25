// The seam finder: the path search over a cost map, and a whole run over
// two images (cost map, acceptance, storage on the record, progress and
// cancel, the transposed map of a top/bottom pair and the grid's overlap
// copies).

#include "support_seam.h"

#include "base/KernelForm.h"
#include "image/ScratchStore.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace seamtest;
using fixtures::Bgr24;

constexpr uint16_t X = kSeamUncovered;

// ------------------------------------------------------------------ path search

struct Map {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> cells;
    Map(int w, int h, uint16_t value = 0) : width(w), height(h), cells(size_t(w) * h, value) {}
    uint16_t &at(int col, int row) { return cells[size_t(row) * width + col]; }
    // Leaves only the listed columns of a row covered (at cost 0).
    void coverOnly(int row, std::initializer_list<int> cols)
    {
        for (int c = 0; c < width; ++c) {
            at(c, row) = X;
        }
        for (int c : cols) {
            at(c, row) = 0;
        }
    }
};

struct PathCase {
    std::string name;
    std::function<Map()> map;
    std::vector<uint16_t> path; // the whole SeamPath
};

void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<uint16_t> columnPath(int first, int last, std::function<int(int)> colOfRow)
{
    std::vector<uint16_t> p = {uint16_t(last - first + 3), uint16_t(last)};
    for (int r = last; r >= first; --r) {
        p.push_back(uint16_t(colOfRow(r)));
    }
    return p;
}

class SeamPathSearch : public ::testing::TestWithParam<PathCase> {};

TEST_P(SeamPathSearch, GivesTheExpectedPath)
{
    const PathCase c = GetParam();
    Map map = c.map();
    std::unique_ptr<uint16_t[]> path(CSeamFinder::FindPath(map.cells.data(), map.width, map.height));
    std::vector<uint16_t> got(path.get(), path.get() + std::max<int>(path[0], 1));
    EXPECT_EQ(got, c.path);
}

INSTANTIATE_TEST_SUITE_P(Table, SeamPathSearch,
                         ::testing::Values(
                             // Ties: the last row takes the first column, every row above it
                             // goes to column 1 (column 0 gives a tie to its right neighbour).
                             PathCase{"FlatMap", [] { return Map(10, 40); },
                                      columnPath(0, 39, [](int r) { return r == 39 ? 0 : 1; })},
                             PathCase{"DiagonalValley",
                                      [] {
                                          Map m(12, 40, 100);
                                          for (int r = 0; r < 40; ++r) {
                                              m.at(2 + r / 5, r) = 0;
                                          }
                                          return m;
                                      },
                                      columnPath(0, 39, [](int r) { return 2 + r / 5; })},
                             // Row 2 has too few covered cells and lies in the first half: the
                             // seam starts after it. Row 30 lies in the second half: the seam
                             // ends before it.
                             PathCase{"GapsTrimTheEnds",
                                      [] {
                                          Map m(10, 40);
                                          m.coverOnly(2, {0, 1, 2, 3});
                                          m.coverOnly(30, {5, 6, 7, 8});
                                          return m;
                                      },
                                      columnPath(3, 29, [](int r) { return r == 29 ? 0 : 1; })},
                             // Rows 0 and 39 are unusable; the search runs between them.
                             PathCase{"UnusableEndRows",
                                      [] {
                                          Map m(10, 40);
                                          m.coverOnly(0, {});
                                          m.coverOnly(39, {9});
                                          return m;
                                      },
                                      columnPath(1, 38, [](int r) { return r == 38 ? 0 : 1; })},
                             PathCase{"NothingCovered", [] { return Map(10, 40, X); }, {0}},
                             PathCase{"OneUsableRow",
                                      [] {
                                          Map m(10, 3, X);
                                          m.coverOnly(1, {0, 1, 2, 3, 4});
                                          return m;
                                      },
                                      {0}},
                             // The forward pass dies in row 3 (its cells touch only unreachable
                             // ones); the backward pass from row 7 dies in row 4. Rows 3 and 4
                             // become gaps, row 2 takes the forward pass's cheapest column.
                             PathCase{"ForwardAndBackwardStops",
                                      [] {
                                          Map m(10, 8);
                                          m.coverOnly(1, {0, 1, 2, 3, 4});
                                          m.coverOnly(2, {0, 1, 7, 8, 9});
                                          m.coverOnly(3, {5, 6, 7, 8, 9});
                                          m.coverOnly(4, {5, 6, 7, 8, 9});
                                          m.coverOnly(5, {0, 1, 7, 8, 9});
                                          m.coverOnly(6, {0, 1, 2, 3, 4});
                                          return m;
                                      },
                                      {10, 7, 1, 1, 0, X, X, 0, 1, 1}},
                             PathCase{"OneColumn", [] { return Map(1, 5); }, {7, 4, 0, 0, 0, 0, 0}}),
                         [](const ::testing::TestParamInfo<PathCase> &info) { return info.param.name; });

// A long costly seam still ends at its cheapest column: 2000 rows at about
// 700 a row add up to far more than a mark of a million would allow.
TEST(SeamPathSearchCosts, LongCostlySeamEndsAtItsCheapestColumn)
{
    Map m(8, 2000, 765);
    for (int r = 0; r < 2000; ++r) {
        m.at(5, r) = 700;
    }
    std::unique_ptr<uint16_t[]> path(CSeamFinder::FindPath(m.cells.data(), m.width, m.height));
    ASSERT_EQ(path[0], 2002);
    for (const SeamPoint &p : pointsOf(path.get())) {
        ASSERT_EQ(p.col, 5) << "row " << p.row;
    }
}

// The vector step of the path search against the plain loop: random maps
// of widths around the eight-column step (the first and last columns keep
// their own tie rules), with uncovered cells scattered or in whole stretches
// (unreachable cells, early stops and gaps), flat stretches full of ties,
// and the largest covered cost.
TEST(SeamPathSearchCosts, VectorStepMatchesThePlainLoop)
{
    // The step's only vector form is AVX2: without it both sides are plain.
    if (!kernels::HasAvx2()) {
        GTEST_SKIP() << "the processor has no AVX2";
    }
    std::mt19937 rng(37);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const int width : {1, 2, 3, 9, 10, 11, 16, 17, 18, 25, 33, 64, 101}) {
        for (int variant = 0; variant < 6; ++variant) {
            const int height = uniform(2, 80);
            Map m(width, height);
            for (int r = 0; r < height; ++r) {
                for (int c = 0; c < width; ++c) {
                    switch (variant) {
                    case 0: // random costs
                        m.at(c, r) = uint16_t(uniform(0, 765));
                        break;
                    case 1: // few values: many ties
                        m.at(c, r) = uint16_t(uniform(0, 2) * 7);
                        break;
                    case 2: // scattered holes
                        m.at(c, r) = uniform(0, 5) == 0 ? X : uint16_t(uniform(0, 765));
                        break;
                    case 3: // halves that do not touch in some rows
                        m.at(c, r) = (r % 7 == 3 ? c > width / 2 : c < width / 2 + 1) ? uint16_t(uniform(0, 40)) : X;
                        break;
                    case 4: // all flat
                        m.at(c, r) = 0;
                        break;
                    default: // the dearest covered cost, with holes
                        m.at(c, r) = uniform(0, 9) == 0 ? X : 765;
                        break;
                    }
                }
            }
            std::unique_ptr<uint16_t[]> plain(
                CSeamFinder::FindPath(m.cells.data(), width, height, kernels::Form::Plain));
            std::unique_ptr<uint16_t[]> vector(
                CSeamFinder::FindPath(m.cells.data(), width, height, kernels::Form::Vector));
            ASSERT_EQ(plain[0], vector[0]) << width << " x " << height << " variant " << variant;
            for (int i = 0; i < plain[0]; ++i) {
                ASSERT_EQ(plain[i], vector[i]) << width << " x " << height << " variant " << variant << " entry " << i;
            }
        }
    }
}

// ------------------------------------------------------------------ runs

TEST_F(SeamRun, AvoidsABrightBlockAndStoresTheSeam)
{
    const Bgr24 a = fixtures::scene(64, 64, 7);
    Bgr24 b = a;
    // The block covers the left two thirds of rows 20..44: the seam must
    // pass right of it there.
    for (int y = 20; y < 45; ++y) {
        for (int x = 0; x < 45; ++x) {
            b.set(x, y, 255, 255, 255);
        }
    }
    prepare(a, b);
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(RECT{0, 0, 64, 64}, PairSide::Right, rec));

    ASSERT_NE(rec.m_right.pSeam, nullptr);
    EXPECT_EQ(rec.m_right.pSeam[0], 66);
    EXPECT_EQ(rec.m_right.pSeam[1], 63);
    EXPECT_TRUE(connected(rec.m_right.pSeam));
    for (const SeamPoint &p : pointsOf(rec.m_right.pSeam)) {
        if (p.row >= 20 && p.row < 45) {
            EXPECT_GE(p.col, 45) << "row " << p.row;
        }
    }

    // The cost map went to the record's slot.
    uint16_t *values = nullptr;
    int w = 0;
    int h = 0;
    ASSERT_GE(rec.m_slots[ComposeSlot::Map], 0);
    ASSERT_TRUE(ctx.m_scratch.LoadWordMap(rec.m_slots[ComposeSlot::Map], &values, &w, &h));
    std::unique_ptr<uint16_t[]> map(values);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(map[10 * 64 + 30], 0);
    const uint8_t *pa = a.at(30, 30);
    EXPECT_EQ(map[30 * 64 + 30], (255 - pa[0]) + (255 - pa[1]) + (255 - pa[2]));

    // A's side of the band now carries A, so the block is gone there; far
    // right of the seam B keeps its own pixels.
    const Bgr24 blended = pixelsOf(imageB);
    const int m = finder->HalfBandWidth();
    EXPECT_EQ(m, 31);
    for (const SeamPoint &p : pointsOf(rec.m_right.pSeam)) {
        for (int x = 0; x < 64; ++x) {
            if (x < p.col - m) {
                ASSERT_TRUE(fixtures::sameBgr(blended.at(x, p.row), 0, a.at(x, p.row), 0, 1, 1)) << x << "," << p.row;
            } else if (x > p.col + m) {
                ASSERT_TRUE(fixtures::sameBgr(blended.at(x, p.row), 0, b.at(x, p.row), 0, 1, 1)) << x << "," << p.row;
            }
        }
    }
}

// Two photos that agree except where a near edge stands 30 rows apart in
// them (a parallax step, like a weir's crest seen from two places):
//   columns  0..39  identical, but for the step: the crest is at row 110
//                   in A and at row 140 in B;
//   columns 40..55  disagreeing outright all along (|d| = 600 a cell);
//   columns 56..95  agreeing roughly all along (|d| = 75 a cell).
// Summed plainly, the 30 cells of the step (12600) cost less than running
// the rough stretch's whole length (19200), and the seam used to cut the
// crest. It must take the rough stretch instead.
TEST_F(SeamRun, KeepsOffAParallaxStep)
{
    const int w = 96;
    const int h = 256;
    Bgr24 a(w, h);
    Bgr24 b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t va;
            uint8_t vb;
            if (x < 40) {
                va = y < 110 ? 80 : 220;
                vb = y < 140 ? 80 : 220;
            } else if (x < 56) {
                va = 0;
                vb = 200;
            } else {
                va = 120;
                vb = 145;
            }
            a.set(x, y, va, va, va);
            b.set(x, y, vb, vb, vb);
        }
    }
    prepare(a, b);
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(RECT{0, 0, w, h}, PairSide::Right, rec));
    ASSERT_NE(rec.m_right.pSeam, nullptr);
    EXPECT_TRUE(connected(rec.m_right.pSeam));
    const std::vector<SeamPoint> points = pointsOf(rec.m_right.pSeam);
    EXPECT_EQ(int(points.size()), h);
    for (const SeamPoint &p : points) {
        if (p.row >= 110 && p.row < 140) {
            EXPECT_GE(p.col, 56) << "row " << p.row; // in the rough stretch
        }
    }
}

struct SizeCase {
    const char *name;
    RECT overlap;
    bool seam;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SeamRunSizes : public SeamRun, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SeamRunSizes, SmallOverlapsGiveNoSeamAndTouchNothing)
{
    const SizeCase c = GetParam();
    prepare(fixtures::solid(48, 48, 50, 60, 70), fixtures::solid(48, 48, 200, 190, 180));
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(c.overlap, PairSide::Right, rec));
    if (c.seam) {
        ASSERT_NE(rec.m_right.pSeam, nullptr);
        EXPECT_EQ(rec.m_right.pSeam[0], c.overlap.bottom - c.overlap.top + 2);
        EXPECT_GE(rec.m_slots[ComposeSlot::Map], 0);
        return;
    }
    EXPECT_EQ(rec.m_right.pSeam, nullptr);
    EXPECT_EQ(rec.m_slots[ComposeSlot::Map], -1);
    EXPECT_EQ(scratchFiles(), 0);
    EXPECT_TRUE(fixtures::sameBgr(pixelsOf(imageB), originalB));
    EXPECT_EQ(maskB.GetBit(0, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeamRunSizes,
    ::testing::Values(SizeCase{"SevenWide", {0, 0, 7, 40}, false}, SizeCase{"EightWide", {0, 0, 8, 40}, true},
                      SizeCase{"SevenHigh", {0, 0, 40, 7}, false}, SizeCase{"ThirtyOneRows", {0, 0, 40, 31}, false},
                      SizeCase{"ThirtyTwoRows", {0, 0, 40, 32}, true}, SizeCase{"Empty", {0, 0, 0, 40}, false},
                      SizeCase{"OneColumn", {5, 0, 6, 40}, false}, SizeCase{"Inverted", {20, 0, 10, 40}, false},
                      // Reaches past both images: refused, not read.
                      SizeCase{"OutsideTheImages", {0, 0, 60, 40}, false}),
    [](const ::testing::TestParamInfo<SizeCase> &info) { return info.param.name; });

class SeamRunEqual : public SeamRun, public ::testing::WithParamInterface<PairSide> {};

// Two equal images: every cost is 0, the seam runs in column 1 (column 0 in
// its last row), and the band blend gives the image back unchanged.
TEST_P(SeamRunEqual, BlendOfEqualImagesIsTheIdentity)
{
    const PairSide side = GetParam();
    const Bgr24 a = fixtures::scene(50, 60, 11);
    prepare(a, a);
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(RECT{0, 0, 50, 60}, side, rec));
    ASSERT_NE(rec.m_right.pSeam, nullptr);
    const int along = side == PairSide::Right ? 60 : 50;
    EXPECT_EQ(rec.m_right.pSeam[0], along + 2);
    for (const SeamPoint &p : pointsOf(rec.m_right.pSeam)) {
        ASSERT_EQ(p.col, p.row == along - 1 ? 0 : 1) << "row " << p.row;
    }
    // The integer pyramid truncates each expansion by 1/400 of a step, which
    // the collapse can carry into one level of rounding up; nothing more.
    EXPECT_TRUE(fixtures::sameBgr(pixelsOf(imageB), a, 1));
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, SeamRunEqual, ::testing::Values(PairSide::Right, PairSide::Below),
                         [](const ::testing::TestParamInfo<PairSide> &info) {
                             return info.param == PairSide::Right ? "Right" : "Below";
                         });

TEST_F(SeamRun, TopBottomPairUsesTheTransposedMap)
{
    // Overlap 48 wide and 40 high; B agrees with A only in overlap row 12,
    // so the seam runs along that row for every column.
    Bgr24 b = fixtures::solid(48, 40, 160, 160, 160);
    for (int x = 0; x < 48; ++x) {
        b.set(x, 12, 100, 100, 100);
    }
    prepare(fixtures::solid(48, 40, 100, 100, 100), b);
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(RECT{0, 0, 48, 40}, PairSide::Below, rec));

    uint16_t *values = nullptr;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(ctx.m_scratch.LoadWordMap(rec.m_slots[ComposeSlot::Map], &values, &w, &h));
    std::unique_ptr<uint16_t[]> map(values);
    EXPECT_EQ(w, 40); // across the seam: the overlap's height
    EXPECT_EQ(h, 48); // along it: its width
    EXPECT_EQ(map[5 * 40 + 12], 0);
    EXPECT_EQ(map[5 * 40 + 13], 180);

    ASSERT_NE(rec.m_right.pSeam, nullptr);
    EXPECT_EQ(rec.m_right.pSeam[0], 50);
    EXPECT_EQ(rec.m_right.pSeam[1], 47);
    for (const SeamPoint &p : pointsOf(rec.m_right.pSeam)) {
        ASSERT_EQ(p.col, 12) << "column " << p.row;
    }
    // Far below the seam (larger rows) B keeps its own colour.
    EXPECT_EQ(pixelsOf(imageB).at(20, 39)[0], 160);
}

TEST_F(SeamRun, GridTopBottomPairKeepsCopiesOfBothSides)
{
    setGrid(STITCH_TILE, 2, 2);
    ctx.m_crBackground = 0x00102030;
    // A covers canvas rows 0..69, B rows 30..99: the overlap is 60 x 40,
    // at rows 30.. in A and 0.. in B.
    const Bgr24 a = fixtures::scene(60, 70, 3);
    const Bgr24 b = fixtures::scene(60, 70, 4);
    makeImage(imageA, a);
    makeImage(imageB, b);
    maskA = maskOf(60, 70, RECT{0, 0, 50, 70});
    maskB = maskOf(60, 70, RECT{5, 0, 60, 70});
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(RECT{0, 30, 60, 70}, PairSide::Below, rec, RECT{0, 0, 60, 70}, RECT{0, 30, 60, 100}));

    EXPECT_EQ(rec.m_right.pSeam, nullptr);
    EXPECT_EQ(rec.m_slots[ComposeSlot::Map], -1);
    ASSERT_NE(rec.m_below.pSeam, nullptr);
    EXPECT_GE(rec.m_slots[ComposeSlot::MapBelow], 0);
    EXPECT_EQ(scratchFiles(), 5);

    // The copies hold the overlap as it was before blending.
    CImage copyA;
    CImage copyB;
    CMask copyMaskA;
    CMask copyMaskB;
    ASSERT_TRUE(ctx.m_scratch.LoadImage(rec.m_slots[ComposeSlot::StripImageA], copyA));
    ASSERT_TRUE(ctx.m_scratch.LoadImage(rec.m_slots[ComposeSlot::StripImageB], copyB));
    ASSERT_TRUE(ctx.m_scratch.LoadMask(rec.m_slots[ComposeSlot::StripMaskA], copyMaskA));
    ASSERT_TRUE(ctx.m_scratch.LoadMask(rec.m_slots[ComposeSlot::StripMaskB], copyMaskB));
    ASSERT_EQ(0, copyA.Lock());
    ASSERT_EQ(0, copyB.Lock());
    EXPECT_TRUE(fixtures::sameBgr(pixelsOf(copyA), fixtures::crop(a, 0, 30, 60, 40)));
    EXPECT_TRUE(fixtures::sameBgr(pixelsOf(copyB), fixtures::crop(b, 0, 0, 60, 40)));
    EXPECT_EQ(copyMaskA.Width(), 60u);
    EXPECT_EQ(copyMaskA.Height(), 40u);
    EXPECT_EQ(copyMaskA.GetBit(10, 49), 1);
    EXPECT_EQ(copyMaskA.GetBit(10, 50), 0);
    EXPECT_EQ(copyMaskB.GetBit(10, 4), 0);
    EXPECT_EQ(copyMaskB.GetBit(10, 5), 1);
}

TEST_F(SeamRun, GridLeftRightPairStoresOnlyTheMap)
{
    setGrid(STITCH_TILE, 2, 2);
    const Bgr24 a = fixtures::scene(40, 40, 5);
    prepare(a, a);
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(RECT{0, 0, 40, 40}, PairSide::Right, rec));
    EXPECT_NE(rec.m_right.pSeam, nullptr);
    EXPECT_EQ(rec.m_below.pSeam, nullptr);
    EXPECT_EQ(rec.m_slots[ComposeSlot::StripImageA], -1);
    EXPECT_EQ(scratchFiles(), 1);
}

TEST_F(SeamRun, ReportsProgressFromStartToEnd)
{
    const Bgr24 a = fixtures::scene(40, 40, 5);
    prepare(a, a);
    finder = std::make_unique<CSeamFinder>(&ctx, &imageA, &maskA, &imageB, &maskB);
    const RECT overlap = {0, 0, 40, 40};
    const RECT place = {0, 0, 0, 0};
    ASSERT_EQ(STITCH_OK, finder->Run(&overlap, &place, &place, &record(0, 0), PairSide::Right, 20, 60));
    ASSERT_FALSE(log.reports.empty());
    EXPECT_EQ(log.reports.front(), 20);
    EXPECT_EQ(log.reports[1], 22); // the cost map: halfway to 20 + 40 / 10
    EXPECT_EQ(log.reports[2], 24); // the seam stored
    EXPECT_EQ(log.reports.back(), 60);
    EXPECT_TRUE(std::is_sorted(log.reports.begin(), log.reports.end()));
}

struct CancelCase {
    const char *name;
    int report;
    bool stored; // the seam reached the record before the cancel
};

void PrintTo(const CancelCase &c, std::ostream *os)
{
    *os << c.name;
}

class SeamRunCancel : public SeamRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SeamRunCancel, StopsAtTheReport)
{
    const CancelCase c = GetParam();
    const Bgr24 a = fixtures::scene(40, 40, 8);
    prepare(a, fixtures::scene(40, 40, 9));
    log.cancelAt = c.report;
    CStitchImage &rec = record(0, 0);
    EXPECT_EQ(STITCH_CANCELLED, run(RECT{0, 0, 40, 40}, PairSide::Right, rec));
    EXPECT_EQ(int(log.reports.size()), c.report + 1);
    EXPECT_EQ(rec.m_right.pSeam != nullptr, c.stored);
    EXPECT_EQ(scratchFiles(), c.stored ? 1 : 0);
    if (!c.stored) {
        EXPECT_TRUE(fixtures::sameBgr(pixelsOf(imageB), originalB));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SeamRunCancel,
                         ::testing::Values(CancelCase{"AtTheStart", 0, false}, CancelCase{"AfterTheCostMap", 1, false},
                                           CancelCase{"AfterStoring", 2, true}, CancelCase{"InTheBlend", 10, true}),
                         [](const ::testing::TestParamInfo<CancelCase> &info) { return info.param.name; });

TEST_F(SeamRun, MapThatCannotBeStoredFailsWithoutASeam)
{
    const Bgr24 a = fixtures::scene(40, 40, 8);
    prepare(a, fixtures::scene(40, 40, 9));
    ctx.m_scratch.SetFolder(cache.path() + "/missing");
    CStitchImage &rec = record(0, 0);
    EXPECT_EQ(STITCH_E_BADINPUT, run(RECT{0, 0, 40, 40}, PairSide::Right, rec));
    EXPECT_EQ(rec.m_right.pSeam, nullptr);
    EXPECT_TRUE(fixtures::sameBgr(pixelsOf(imageB), originalB));
}

TEST_F(SeamRun, SeamWithGapsStillBlendsSafely)
{
    // Image A covers a pattern whose rows 18 and 19 no path can reach from
    // either end, so the seam has two gap rows.
    const Bgr24 a = fixtures::scene(10, 40, 2);
    prepare(a, a);
    const std::vector<std::vector<int>> rows = {{0, 1, 2, 3, 4}, {0, 1, 7, 8, 9}, {5, 6, 7, 8, 9},
                                                {5, 6, 7, 8, 9}, {0, 1, 7, 8, 9}, {0, 1, 2, 3, 4}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const int y = 16 + int(i);
        for (int x = 0; x < 10; ++x) {
            maskA.SetBit(y, x, false);
        }
        for (int x : rows[i]) {
            maskA.SetBit(y, x, true);
        }
    }
    CStitchImage &rec = record(0, 0);
    ASSERT_EQ(STITCH_OK, run(RECT{0, 0, 10, 40}, PairSide::Right, rec));
    ASSERT_NE(rec.m_right.pSeam, nullptr);
    const std::vector<SeamPoint> pts = pointsOf(rec.m_right.pSeam);
    ASSERT_EQ(pts.size(), 40u);
    EXPECT_EQ(pts[18].col, X);
    EXPECT_EQ(pts[19].col, X);
    EXPECT_NE(pts[17].col, X);
    EXPECT_NE(pts[20].col, X);
    // Equal images: the blend changes nothing beyond the pyramid's rounding
    // (one level), gaps or not.
    EXPECT_TRUE(fixtures::sameBgr(pixelsOf(imageB), a, 1));
}

} // namespace
