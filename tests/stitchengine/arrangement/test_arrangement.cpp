// The image arrangement: strip matching, pruning, the ordering searches and
// the reordering, through StitchEngine_Arrange and through CArrangement.
// Photos are cut from one generated scene with known steps, handed over in a
// shuffled order, and must come back in their true order.

#include "arrangement/Arrangement.h"
#include "image/Image.h"
#include "model/StitchContext.h"
#include "support_arrangement.h"
#include "support_enginehost.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

using enginetest::EngineHost;
using fixtures::Bgr24;

namespace {

using arrangementtest::PhotoNumber;
using arrangementtest::PhotoPath;
using arrangementtest::Views;
using arrangementtest::Wrapped;

// A context of one layout holding generated photos. Photo k is stored under
// PhotoPath(k); `order` says which photo is handed over at each position.
class Session : public arrangementtest::NumberedSession {
public:
    int arrange(bool autoGrid = true, int maxCols = 4, int maxRows = 4)
    {
        return StitchEngine_Arrange(ctx, &paths, &cols, &rows, autoGrid, maxCols, maxRows);
    }

    // The photo numbers in the paths' order.
    std::vector<int> pathOrder() const
    {
        std::vector<int> out;
        for (const QString &path : paths) {
            out.push_back(PhotoNumber(path));
        }
        return out;
    }

    int cols = 0;
    int rows = 0;
};

// Photos 96 x 64 (coarsest level 1: 48 x 32) stepping 56 pixels to the right
// with a small vertical wobble.
std::vector<Bgr24> RowPhotos(int n, uint32_t seed)
{
    const Bgr24 scene = fixtures::scene(56 * n + 96, 80, seed);
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(56 * k, 8 + 2 * ((k * 5) % 3) - 2);
    }
    return Views(scene, corners, 96, 64);
}

// Photos 64 x 96 stepping 56 pixels down the scene (top-down).
std::vector<Bgr24> ColumnPhotos(int n, uint32_t seed)
{
    const Bgr24 scene = fixtures::scene(80, 56 * n + 96, seed);
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(8 + 2 * ((k * 5) % 3) - 2, 56 * k);
    }
    return Views(scene, corners, 64, 96);
}

// A closed ring: n photos 96 x 64 stepping 56 pixels around a scene 56 n wide.
std::vector<Bgr24> RingPhotos(int n, uint32_t seed)
{
    const Bgr24 scene = Wrapped(fixtures::scene(56 * n, 80, seed));
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(56 * k, 8 + 2 * ((k * 7) % 3) - 2);
    }
    return Views(scene, corners, 96, 64);
}

// Tiles 96 x 64 of a cols x rows grid, 56 pixels apart across and 40 down;
// tile (c, r) (top-down) is photo r * cols + c.
std::vector<Bgr24> GridPhotos(int cols, int rows, uint32_t seed)
{
    const Bgr24 scene = fixtures::scene(56 * (cols - 1) + 96, 40 * (rows - 1) + 64, seed);
    std::vector<std::pair<int, int>> corners;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            corners.emplace_back(56 * c, 40 * r);
        }
    }
    return Views(scene, corners, 96, 64);
}

// Every channel of every photo moved by a seeded amount in -3 .. 3, so that
// even true neighbours match at a small cost above zero.
std::vector<Bgr24> Grainy(std::vector<Bgr24> photos, uint32_t seed)
{
    fixtures::Rng rng(seed);
    for (Bgr24 &photo : photos) {
        for (int y = 0; y < photo.height; ++y) {
            for (int x = 0; x < 3 * photo.width; ++x) {
                photo.row(y)[x] = uint8_t(std::clamp(photo.row(y)[x] + rng.uniform(-3, 3), 0, 255));
            }
        }
    }
    return photos;
}

std::vector<Bgr24> NoisePhotos(int n, int w, int h)
{
    std::vector<Bgr24> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(fixtures::noise(w, h, 100u + uint32_t(k)));
    }
    return out;
}

std::vector<int> Iota(int n, int from = 0, int step = 1)
{
    std::vector<int> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(from + step * k);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Small rules
// ---------------------------------------------------------------------------

TEST(Arrangement, IsPrimeCountsSmallValuesAsPrimeAndTestsUpToTheSquareRoot)
{
    struct Row {
        int n;
        int prime;
    };
    const Row rows[] = {{-5, 1}, {0, 1},   {1, 1},   {2, 1},  {3, 1},    {4, 0},   {5, 1},  {6, 0},
                        {7, 1},  {8, 0},   {9, 0},   {10, 0}, {11, 1},   {15, 0},  {25, 0}, {29, 1},
                        {49, 0}, {121, 0}, {169, 0}, {97, 1}, {7919, 1}, {7921, 0}};
    for (const Row &row : rows) {
        EXPECT_EQ(IsPrime(row.n), row.prime) << row.n;
    }
}

TEST(Arrangement, SearchWindowsFollowTheSizeAndThePair)
{
    struct Row {
        int w, h;
        WindowKind kind;
        OffsetWindow expected;
    };
    const Row rows[] = {
        {48, 32, WindowKind::Horizontal, {0, 42, -6, 6}},     // 7w/8 = 42 beats w - 8 = 40
        {40, 70, WindowKind::Horizontal, {0, 35, -7, 7}},     // from 70 rows the band is h/10
        {100, 69, WindowKind::Horizontal, {0, 92, -6, 6}},    // w - 8 = 92 beats 7w/8 = 87
        {48, 49, WindowKind::HorizontalWide, {0, 36, -4, 4}}, // 3w/4 = 36 = w - 12
        {60, 50, WindowKind::HorizontalWide, {0, 48, -5, 5}}, // w - 12 = 48 beats 45
        {69, 48, WindowKind::Vertical, {-6, 6, 0, 40}},       // 5h/6 = 40 = h - 8
        {70, 30, WindowKind::Vertical, {-7, 7, 0, 25}},       // 5h/6 = 25 beats h - 8 = 22
        {71, 90, WindowKind::Vertical, {-7, 7, 0, 82}},       // h - 8 = 82 beats 5h/6 = 75
    };
    for (const Row &row : rows) {
        const OffsetWindow got = CArrangement::SearchWindow(row.w, row.h, row.kind);
        EXPECT_EQ(got.dxFrom, row.expected.dxFrom) << row.w << "x" << row.h;
        EXPECT_EQ(got.dxTo, row.expected.dxTo) << row.w << "x" << row.h;
        EXPECT_EQ(got.dyFrom, row.expected.dyFrom) << row.w << "x" << row.h;
        EXPECT_EQ(got.dyTo, row.expected.dyTo) << row.w << "x" << row.h;
    }
}

// ---------------------------------------------------------------------------
// Strip matching
// ---------------------------------------------------------------------------

// A 24-bit image attached to a DIB made from a top-down buffer.
class DibImage {
public:
    explicit DibImage(const Bgr24 &photo) : m_block(EngineHost::makeDib(photo))
    {
        m_image.Attach(m_block);
        m_image.Lock();
    }
    ~DibImage()
    {
        m_image.Unlock();
        m_image.Release();
        std::free(m_block);
    }
    DibImage(const DibImage &) = delete;
    DibImage &operator=(const DibImage &) = delete;
    const CImage &image() const { return m_image; }

private:
    void *m_block;
    CImage m_image;
};

// Every channel brought into 0 .. 191 (v * 3 / 4), then `lift` added.
Bgr24 Dimmed(const Bgr24 &src, int lift)
{
    Bgr24 out = src;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < 3 * out.width; ++x) {
            out.row(y)[x] = uint8_t(src.row(y)[x] * 3 / 4 + lift);
        }
    }
    return out;
}

TEST(Arrangement, MatchStripFindsTheShiftOfTwoViewsWhateverTheirBrightness)
{
    const Bgr24 scene = Dimmed(fixtures::scene(120, 80, 7), 0);
    // B's top-left lies 22 columns right of and 3 rows below A's (top-down),
    // so at stored row -3 of the bottom-up A (both are 40 rows high).
    const Bgr24 a = fixtures::crop(scene, 10, 20, 48, 40);
    const Bgr24 b = fixtures::crop(scene, 32, 23, 48, 40);
    struct Row {
        const char *name;
        int lift;
    };
    for (const Row &row : {Row{"same exposure", 0}, Row{"B brighter by 17", 17}, Row{"B brighter by 64", 64}}) {
        Bgr24 lifted = b;
        for (int y = 0; y < lifted.height; ++y) {
            for (int x = 0; x < 3 * lifted.width; ++x) {
                lifted.row(y)[x] = uint8_t(b.row(y)[x] + row.lift);
            }
        }
        DibImage imageA(a);
        DibImage imageB(lifted);
        const StripMatch got = CArrangement::MatchStrip(imageA.image(), imageB.image(),
                                                        CArrangement::SearchWindow(48, 40, WindowKind::Horizontal));
        EXPECT_EQ(got.dx, 22) << row.name;
        EXPECT_EQ(got.dy, -3) << row.name;
        EXPECT_EQ(got.cost, 0.0) << row.name;
    }
}

TEST(Arrangement, MatchStripCostIsSixteenTimesTheMeanChannelSumDifference)
{
    // A grey 8 x 8 A and a B with one pixel 24 brighter in each channel,
    // compared at the one offset (0, 0) of the window.
    Bgr24 a = fixtures::solid(8, 8, 100, 100, 100);
    Bgr24 b = a;
    b.set(4, 4, 124, 124, 124);
    DibImage imageA(a);
    DibImage imageB(b);
    const OffsetWindow only{0, 1, 0, 1};
    const StripMatch got = CArrangement::MatchStrip(imageA.image(), imageB.image(), only);
    // The means floor(19272 / 192) and floor(19200 / 192) are both 100, so
    // d = 0 and the sum is 3 x 24 over 64 pixels: 16 * 72 / 64.
    EXPECT_EQ(got.dx, 0);
    EXPECT_EQ(got.dy, 0);
    EXPECT_DOUBLE_EQ(got.cost, 16.0 * 72.0 / 64.0);
}

TEST(Arrangement, RowDifferenceSumsAgreeWithTheScalarForEveryLengthAndLift)
{
    fixtures::Rng rng(9);
    std::vector<uint8_t> a(100), b(100);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uint8_t(rng.next() >> 24);
        b[i] = uint8_t(rng.next() >> 24);
    }
    // Extremes: bytes 0 and 255 against each other with the largest lifts.
    a[5] = 255;
    b[5] = 0;
    a[20] = 0;
    b[20] = 255;
    for (int d : {-255, -17, 0, 1, 33, 255}) {
        for (int n = 0; n <= 97; ++n) {
            for (int offset : {0, 3}) {
                EXPECT_EQ(RowAbsDiffSum(a.data() + offset, b.data() + offset, n, d),
                          RowAbsDiffSumScalar(a.data() + offset, b.data() + offset, n, d))
                    << "n " << n << " d " << d << " offset " << offset;
            }
        }
    }
    const uint8_t full[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const uint8_t none[16] = {};
    EXPECT_EQ(RowAbsDiffSum(full, none, 16, 255), 16 * 510);
    EXPECT_EQ(RowAbsDiffSum(none, full, 16, -255), 16 * 510);
}

TEST(Arrangement, MatchStripWithoutAnOverlapOfThreeByThreeKeepsTheLargestCost)
{
    const Bgr24 a = fixtures::noise(10, 10, 1);
    const Bgr24 b = fixtures::noise(10, 10, 2);
    DibImage imageA(a);
    DibImage imageB(b);
    struct Row {
        const char *name;
        OffsetWindow window;
    };
    // Overlaps of 2 columns or 2 rows at the most.
    for (const Row &row :
         {Row{"two columns", {8, 10, -3, 3}}, Row{"two rows", {-3, 3, 8, 10}}, Row{"empty window", {0, 0, 0, 0}}}) {
        const StripMatch got = CArrangement::MatchStrip(imageA.image(), imageB.image(), row.window);
        EXPECT_EQ(got.cost, DBL_MAX) << row.name;
        EXPECT_EQ(got.dx, 0) << row.name;
        EXPECT_EQ(got.dy, 0) << row.name;
    }
}

// ---------------------------------------------------------------------------
// Candidate lists and pruning
// ---------------------------------------------------------------------------

TEST(Arrangement, TwoUnrelatedPhotosInARowNeitherEndTheChainAndKeepTheirOneCandidate)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, NoisePhotos(2, 40, 40)), 0);
    CArrangement arrangement(s.ctx, 0);
    ASSERT_EQ(arrangement.BuildCandidates(), 0);
    const CStitchImage *rec = s.ctx->m_grid.m_pRecords;
    ASSERT_EQ(rec[0].m_nCandRight, 1);
    ASSERT_EQ(rec[1].m_nCandRight, 1);
    EXPECT_EQ(rec[0].m_pCandRight[0].col, 1);
    EXPECT_EQ(rec[1].m_pCandRight[0].col, 0);
    // Independent noise differs by about 85 per channel: far above 1650.
    EXPECT_GE(rec[0].m_pCandRight[0].cost, kChainNoLink);
    EXPECT_GE(rec[1].m_pCandRight[0].cost, kChainNoLink);

    arrangement.PruneCandidates();
    int col = 0, row = 0;
    arrangement.EndCell(&col, &row);
    EXPECT_EQ(col, -1);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(rec[0].m_nCandRight, 1);
    EXPECT_EQ(rec[1].m_nCandRight, 1);
}

TEST(Arrangement, APhotoWithoutAcceptableNeighbourEndsTheChain)
{
    // Three views in a row and one photo of raw noise, all 56 x 40 so that
    // the coarsest level is level 0 and the noise is not smoothed: the noise
    // is the only photo without a candidate under 1650, so it ends the chain
    // and keeps no candidate, while it still names its cheapest matches.
    const Bgr24 scene = fixtures::scene(160, 48, 13);
    std::vector<Bgr24> photos = Views(scene, {{0, 4}, {30, 2}, {60, 6}}, 56, 40);
    photos.push_back(fixtures::noise(56, 40, 5));
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos), 0);
    ASSERT_EQ(s.ctx->m_nCoarsestLevel, 0);
    CArrangement arrangement(s.ctx, 0);
    ASSERT_EQ(arrangement.BuildCandidates(), 0);
    std::vector<int> without;
    for (int k = 0; k < 4; ++k) {
        const CStitchImage &rec = s.ctx->m_grid.m_pRecords[k];
        double cheapest = DBL_MAX;
        for (int i = 0; i < rec.m_nCandRight; ++i) {
            cheapest = std::min(cheapest, rec.m_pCandRight[i].cost);
        }
        if (cheapest >= kChainNoLink) {
            without.push_back(k);
        }
    }
    ASSERT_EQ(without, (std::vector<int>{3}));
    arrangement.PruneCandidates();
    int col = 0, row = 0;
    arrangement.EndCell(&col, &row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 0);
    const CStitchImage *rec = s.ctx->m_grid.m_pRecords;
    EXPECT_EQ(rec[3].m_nCandRight, 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_GE(rec[k].m_nCandRight, 1) << k;
        EXPECT_LT(rec[k].m_pCandRight[rec[k].m_nCandRight - 1].cost, kChainNoLink) << k;
    }
    // Nothing names the noise either: it is also the start, and the order
    // search falls back to the input order.
    ASSERT_EQ(arrangement.BuildIncoming(), 0);
    arrangement.StartCell(&col, &row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(arrangement.OrderChain(), STITCH_E_GEOMETRY);
    EXPECT_EQ(rec[2].m_nTargetCol, 2);
    EXPECT_EQ(rec[3].m_nTargetCol, 3);
}

TEST(Arrangement, PruningKeepsTheCheapestFourSortedAndThreeAboveTwentyPhotos)
{
    struct Row {
        int n;
        int kept;
    };
    for (const Row &row : {Row{6, 4}, Row{20, 4}, Row{21, 3}}) {
        // One texture for all, each photo marked by a short run of its own
        // colour in its top row: every pair matches cheaply, at many costs.
        std::vector<Bgr24> photos;
        for (int k = 0; k < row.n; ++k) {
            Bgr24 p = fixtures::noise(24, 24, 3);
            for (int x = 0; x < 2 + k % 5; ++x) {
                p.set(x, 0, uint8_t(40 * k), 0, 0);
            }
            photos.push_back(p);
        }
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos), 0);
        CArrangement arrangement(s.ctx, 0);
        ASSERT_EQ(arrangement.BuildCandidates(), 0);
        std::vector<std::vector<double>> before;
        for (int k = 0; k < row.n; ++k) {
            const CStitchImage &rec = s.ctx->m_grid.m_pRecords[k];
            ASSERT_EQ(rec.m_nCandRight, row.n - 1);
            std::vector<double> costs;
            for (int i = 0; i < rec.m_nCandRight; ++i) {
                costs.push_back(rec.m_pCandRight[i].cost);
            }
            std::sort(costs.begin(), costs.end());
            before.push_back(costs);
        }
        arrangement.PruneCandidates();
        for (int k = 0; k < row.n; ++k) {
            const CStitchImage &rec = s.ctx->m_grid.m_pRecords[k];
            ASSERT_EQ(rec.m_nCandRight, row.kept) << "n " << row.n << " photo " << k;
            for (int i = 0; i < row.kept; ++i) {
                EXPECT_EQ(rec.m_pCandRight[i].cost, before[size_t(k)][size_t(i)]) << "n " << row.n << " photo " << k;
            }
        }
    }
}

TEST(Arrangement, AColumnMatchesVertically)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_VERTICAL, ColumnPhotos(3, 21)), 0);
    CArrangement arrangement(s.ctx, 0);
    ASSERT_EQ(arrangement.BuildCandidates(), 0);
    // Photo 1 lies 56 pixels below photo 0, 28 at the coarsest level: as
    // rows are stored bottom-up, photo 0 is the next one up from photo 1.
    const CStitchImage &rec1 = s.ctx->m_grid.m_pRecords[1];
    ASSERT_EQ(rec1.m_nCandRight, 2);
    const NeighbourCandidate &up = rec1.m_pCandRight[0].row == 0 ? rec1.m_pCandRight[0] : rec1.m_pCandRight[1];
    EXPECT_EQ(up.col, 0);
    EXPECT_EQ(up.dx, -2); // photo 0 sits 4 pixels left of photo 1
    EXPECT_EQ(up.dy, 28);
    EXPECT_EQ(up.cost, 0.0);
}

// ---------------------------------------------------------------------------
// Whole arrangements through the engine interface
// ---------------------------------------------------------------------------

struct ChainCase {
    const char *name;
    int layout;
    std::vector<Bgr24> (*photos)(int, uint32_t);
    int n;
    std::vector<int> handed;
    std::vector<int> expected; // photo numbers in the arranged order
};

class ChainOrder : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainOrder, ShuffledPhotosComeBackInTheirTrueOrder)
{
    const ChainCase &c = GetParam();
    Session s;
    ASSERT_EQ(s.open(c.layout, c.photos(c.n, 31), c.handed), 0);
    ASSERT_EQ(s.arrange(), 0);
    EXPECT_EQ(s.pathOrder(), c.expected);
    EXPECT_EQ(s.recordOrder(), c.expected);
    const bool column = c.layout == STITCH_VERTICAL;
    EXPECT_EQ(s.cols, column ? 1 : c.n);
    EXPECT_EQ(s.rows, column ? c.n : 1);
    for (int i = 0; i < c.n; ++i) {
        const CStitchImage &rec = s.ctx->m_grid.m_pRecords[i];
        EXPECT_EQ(rec.m_nTargetCol, column ? 0 : i);
        EXPECT_EQ(rec.m_nTargetRow, column ? i : 0);
        EXPECT_EQ(rec.m_pCandRight, nullptr) << "lists are freed after a plain run";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChainOrder,
    ::testing::Values(ChainCase{"row", STITCH_HORIZONTAL, RowPhotos, 5, {3, 0, 4, 1, 2}, Iota(5)},
                      ChainCase{"row_in_order", STITCH_HORIZONTAL, RowPhotos, 4, {0, 1, 2, 3}, Iota(4)},
                      ChainCase{"row_reversed", STITCH_HORIZONTAL, RowPhotos, 6, {5, 4, 3, 2, 1, 0}, Iota(6)},
                      // Rows are stored bottom-up: the column runs from the lowest photo up.
                      ChainCase{"column", STITCH_VERTICAL, ColumnPhotos, 5, {2, 4, 0, 3, 1}, Iota(5, 4, -1)},
                      // The ring starts with the photo handed over first.
                      ChainCase{"ring", STITCH_360, RingPhotos, 8, {5, 2, 7, 0, 3, 6, 1, 4}, {5, 6, 7, 0, 1, 2, 3, 4}},
                      ChainCase{"ring_from_zero", STITCH_360, RingPhotos, 6, {0, 3, 1, 5, 2, 4}, Iota(6)}),
    [](const ::testing::TestParamInfo<ChainCase> &info) { return std::string(info.param.name); });

TEST(Arrangement, ARowWhosePhotosLinkUpInACycleIsBrokenAtTheLinkScoredLowest)
{
    // Views around a closed scene arranged as an open row: every photo names
    // the next and is named, so the photos form one cycle of kept links.
    const int n = 5;
    auto photoOf = [](const CStitchImage &record) { return PhotoNumber(record.m_strSource); };
    std::vector<int> byCost;
    {
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RingPhotos(n, 37), {3, 0, 4, 1, 2}), 0);
        CArrangement arrangement(s.ctx, 0);
        ASSERT_EQ(arrangement.Run(4, 4, ArrangeMode::Plain), 0);
        byCost = s.recordOrder();
    }
    struct Case {
        const char *name;
        int weakFrom; // the link from this photo to the next scores lowest; -1 none
        bool noScore; // the scorer cannot tell
    };
    const Case cases[] = {{"link 0-1", 0, false},
                          {"link 2-3", 2, false},
                          {"link 4-0", 4, false},
                          {"cannot tell", 1, true},
                          {"all equal", -1, false}};
    for (const Case &c : cases) {
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RingPhotos(n, 37), {3, 0, 4, 1, 2}), 0);
        CArrangement arrangement(s.ctx, 0);
        int calls = 0;
        arrangement.SetLinkScorer([&](CStitchImage &a, CStitchImage &b, int, int) {
            ++calls;
            if (c.noScore) {
                return std::nan("");
            }
            const bool weak = photoOf(a) == c.weakFrom && photoOf(b) == (c.weakFrom + 1) % n;
            return weak ? -0.5 : 0.5;
        });
        ASSERT_EQ(arrangement.Run(4, 4, ArrangeMode::Plain), 0) << c.name;
        EXPECT_GE(calls, 1) << c.name;
        if (c.weakFrom < 0 || c.noScore) {
            EXPECT_EQ(s.recordOrder(), byCost) << c.name << ": the dearest link is dropped";
            continue;
        }
        std::vector<int> expected;
        for (int k = 1; k <= n; ++k) {
            expected.push_back((c.weakFrom + k) % n);
        }
        EXPECT_EQ(s.recordOrder(), expected) << c.name;
        // The kept links are the chain's; the best cost is their mean.
        const std::vector<ChainLink> &chain = arrangement.BestChain();
        ASSERT_EQ(int(chain.size()), n);
        double sum = 0.0;
        for (int i = 0; i + 1 < n; ++i) {
            EXPECT_LT(chain[size_t(i)].cost, kChainNoLink) << c.name << " link " << i;
            sum += chain[size_t(i)].cost;
        }
        EXPECT_DOUBLE_EQ(arrangement.BestCost() * (n - 1), sum) << c.name;
    }
}

TEST(Arrangement, AnOrderingSearchOutOfStepsKeepsTheBestOrderFoundSoFar)
{
    struct Case {
        const char *name;
        int64_t budget;
        std::vector<int> expected;
        bool spent;
    };
    const Case cases[] = {
        // Not one complete chain within a single step: the input order.
        {"one step", 1, {3, 0, 4, 1, 2}, true},
        {"default budget", kSearchStepBudget, Iota(5), false},
    };
    for (const Case &c : cases) {
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(5, 31), {3, 0, 4, 1, 2}), 0);
        CArrangement arrangement(s.ctx, 0);
        arrangement.SetSearchBudget(c.budget);
        ASSERT_EQ(arrangement.Run(4, 4, ArrangeMode::Plain), 0) << c.name;
        EXPECT_EQ(s.recordOrder(), c.expected) << c.name;
        EXPECT_EQ(arrangement.SearchBudgetSpent(), c.spent) << c.name;
        EXPECT_LE(arrangement.SearchSteps(), c.budget) << c.name;
    }
}

TEST(Arrangement, ARowWhoseNeighboursCannotAllBeLinkedIsRefused)
{
    // Eight photos 40 pixels apart whose heights zig-zag by `step`: beyond
    // the search window's few rows, no link joins a photo to the next one,
    // only to the one after it, so any order would need a made-up link.
    struct Case {
        const char *name;
        int zigzag;
        int result;
    };
    for (const Case &c : {Case{"level", 2, 0}, Case{"zig-zag", 28, STITCH_E_NOLAYOUT}}) {
        const Bgr24 scene = fixtures::scene(40 * 7 + 96, 64 + 28, 53);
        std::vector<std::pair<int, int>> corners;
        for (int k = 0; k < 8; ++k) {
            corners.emplace_back(40 * k, k % 2 == 0 ? 0 : c.zigzag);
        }
        Session s;
        const std::vector<int> handed = {5, 2, 7, 0, 3, 6, 1, 4};
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, Views(scene, corners, 96, 64), handed), 0);
        const QStringList before = s.paths;
        EXPECT_EQ(s.arrange(), c.result) << c.name;
        ASSERT_FALSE(s.host.progress.empty());
        EXPECT_EQ(s.host.progress.back(), 100) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(s.pathOrder(), Iota(8)) << c.name;
        } else {
            EXPECT_EQ(s.paths, before) << c.name;
            EXPECT_EQ(s.recordOrder(), handed) << c.name << ": no record moves";
        }
    }
}

struct GridCase {
    const char *name;
    int cols;
    int rows;
    std::vector<int> handed;
};

class GridOrder : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridOrder, TilesComeBackWithTheirShapeAndOrder)
{
    const GridCase &c = GetParam();
    const int n = c.cols * c.rows;
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, GridPhotos(c.cols, c.rows, 41), c.handed), 0);
    ASSERT_EQ(s.arrange(), 0);
    EXPECT_EQ(s.cols, c.cols);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_EQ(s.ctx->m_grid.m_nCols, c.cols);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, c.rows);
    // Grid row 0 is the lowest row of tiles (rows are stored bottom-up).
    std::vector<int> expected;
    for (int r = 0; r < c.rows; ++r) {
        for (int col = 0; col < c.cols; ++col) {
            expected.push_back((c.rows - 1 - r) * c.cols + col);
        }
    }
    EXPECT_EQ(s.pathOrder(), expected);
    EXPECT_EQ(s.recordOrder(), expected);
    EXPECT_EQ(int(s.paths.size()), n);
}

INSTANTIATE_TEST_SUITE_P(Shapes, GridOrder,
                         ::testing::Values(GridCase{"three_by_two", 3, 2, {4, 1, 5, 0, 3, 2}},
                                           GridCase{"two_by_three", 2, 3, {5, 2, 0, 4, 1, 3}},
                                           GridCase{"two_by_two", 2, 2, {3, 0, 2, 1}}),
                         [](const ::testing::TestParamInfo<GridCase> &info) { return std::string(info.param.name); });

TEST(Arrangement, AGridRunInAutoModeScoresItsBestFillingPerLink)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, Grainy(GridPhotos(3, 2, 43), 5), {2, 5, 0, 1, 4, 3}), 0);
    CArrangement arrangement(s.ctx, 0);
    ASSERT_EQ(arrangement.Run(4, 4, ArrangeMode::Auto), 0);
    EXPECT_TRUE(arrangement.Composite());
    int from = -1, to = -1;
    arrangement.ProgressWindow(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 80);
    ASSERT_EQ(arrangement.BestCols(), 3);
    ASSERT_EQ(arrangement.BestRows(), 2);
    const std::vector<ChainLink> &chain = arrangement.BestChain();
    ASSERT_EQ(chain.size(), 6u);
    // Seven links in a 3 x 2 grid: two per row across, three down.
    double sum = 0.0;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            const ChainLink &link = chain[size_t(r * 3 + c)];
            if (c < 2) {
                sum += link.cost;
            }
            if (r < 1) {
                sum += link.costBelow;
            }
        }
    }
    EXPECT_GT(sum, 0.0);
    EXPECT_DOUBLE_EQ(arrangement.BestCost() * 7.0, sum);
    EXPECT_LT(arrangement.BestCost(), 300.0);
    // Auto mode moves no record, but every target is set and distinct, and
    // the grid run's lists stay for the row and column runs.
    std::vector<int> targets;
    for (int i = 0; i < 6; ++i) {
        const CStitchImage &rec = s.ctx->m_grid.m_pRecords[i];
        EXPECT_EQ(rec.m_strSource, s.paths[i]);
        targets.push_back(rec.m_nTargetRow * 3 + rec.m_nTargetCol);
        EXPECT_NE(rec.m_pCandRight, nullptr);
        EXPECT_NE(rec.m_pCandBelow, nullptr);
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, Iota(6));
}

TEST(Arrangement, AutoRowAndColumnRunsReuseTheGridRunsLists)
{
    // Six photos of a column: the grid run matches every pair both ways; the
    // row and column runs that follow reuse its lists, and only the column
    // finds cheap links.
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, ColumnPhotos(6, 47), {3, 0, 5, 1, 4, 2}), 0);
    const CImageGrid &grid = s.ctx->m_grid;
    enginetest::reshapeGrid(*s.ctx, STITCH_TILE, 6, 1);
    {
        CArrangement gridRun(s.ctx, 0);
        ASSERT_EQ(gridRun.Run(6, 6, ArrangeMode::Auto), 0);
    }
    // Matching would report from the start of each run's window (80 and
    // 90); the reused lists go straight to the ordering (88 and 98).
    s.host.progress.clear();
    enginetest::reshapeGrid(*s.ctx, STITCH_HORIZONTAL, 6, 1);
    double rowCost = 0.0;
    {
        CArrangement rowRun(s.ctx, 0);
        ASSERT_EQ(rowRun.Run(6, 6, ArrangeMode::Auto), 0);
        rowCost = rowRun.BestCost();
        int from = -1, to = -1;
        rowRun.ProgressWindow(&from, &to);
        EXPECT_EQ(from, 80);
        EXPECT_EQ(to, 90);
    }
    EXPECT_NE(grid.m_pRecords[0].m_pCandRight, nullptr) << "the row run leaves the lists for the column";
    enginetest::reshapeGrid(*s.ctx, STITCH_VERTICAL, 1, 6);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_GE(*std::min_element(s.host.progress.begin(), s.host.progress.end()), 88);
    s.host.progress.clear();
    CArrangement columnRun(s.ctx, 0);
    ASSERT_EQ(columnRun.Run(6, 6, ArrangeMode::Auto), 0);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_GE(*std::min_element(s.host.progress.begin(), s.host.progress.end()), 98);
    EXPECT_LT(columnRun.BestCost(), rowCost);
    const std::vector<ChainLink> &chain = columnRun.BestChain();
    ASSERT_EQ(chain.size(), 6u);
    // Record i holds the photo handed over i-th; the chain lists cells from
    // the lowest photo (photo 5) up.
    const std::vector<int> handed = {3, 0, 5, 1, 4, 2};
    std::vector<int> photos;
    for (const ChainLink &link : chain) {
        EXPECT_EQ(link.col, 0);
        photos.push_back(handed[size_t(link.row)]);
    }
    EXPECT_EQ(photos, Iota(6, 5, -1));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(grid.m_pRecords[i].m_pCandRight, nullptr) << "the column run frees the lists";
    }
}

TEST(Arrangement, TwoOverlappingPhotosChainWithTheirCheaperLink)
{
    // Each names the other under 1650: neither starts nor ends the chain, so
    // both are tried as the last photo; one link, whose cost is the result.
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(2, 53), {1, 0}), 0);
    CArrangement arrangement(s.ctx, 0);
    ASSERT_EQ(arrangement.BuildCandidates(), 0);
    const CStitchImage *rec = s.ctx->m_grid.m_pRecords;
    ASSERT_LT(rec[0].m_pCandRight[0].cost, kChainNoLink) << "the fixture needs a cheap wrong match";
    ASSERT_LT(rec[1].m_pCandRight[0].cost, kChainNoLink);
    arrangement.PruneCandidates();
    ASSERT_EQ(arrangement.BuildIncoming(), 0);
    ASSERT_EQ(arrangement.OrderChain(), 0);
    int col = 0, row = 0;
    arrangement.StartCell(&col, &row);
    EXPECT_EQ(col, -1);
    arrangement.EndCell(&col, &row);
    EXPECT_EQ(col, -1);
    const std::vector<ChainLink> &chain = arrangement.BestChain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].col, 1) << "photo 0, handed over second, comes first";
    EXPECT_EQ(chain[1].col, 0);
    EXPECT_EQ(arrangement.BestCost(), chain[0].cost);
    EXPECT_EQ(chain[0].dx, 28);
}

// ---------------------------------------------------------------------------
// Grid shapes for a given count
// ---------------------------------------------------------------------------

struct ShapeCase {
    const char *name;
    int n;
    bool autoGrid;
    int cols; // in: the shape passed without the automatic grid; out: expected
    int rows;
    int expectCols;
    int expectRows;
    int expectResult = 0;
};

class GridShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GridShape, UnrelatedTilesFallBackToTheFirstFittingShapeInInputOrder)
{
    const ShapeCase &c = GetParam();
    Session s;
    // Noise tiles match nothing under 2050: no filling is found.
    ASSERT_EQ(s.open(STITCH_TILE, NoisePhotos(c.n, 24, 24)), 0);
    s.cols = c.cols;
    s.rows = c.rows;
    ASSERT_EQ(s.arrange(c.autoGrid, 4, 4), c.expectResult);
    EXPECT_EQ(s.pathOrder(), Iota(c.n));
    EXPECT_EQ(s.recordOrder(), Iota(c.n));
    EXPECT_EQ(s.ctx->m_grid.m_nCols, c.expectCols);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, c.expectRows);
    EXPECT_EQ(s.ctx->m_grid.m_nCount, c.n);
    if (c.expectResult == 0) {
        EXPECT_EQ(s.cols, c.expectCols);
        EXPECT_EQ(s.rows, c.expectRows);
    } else {
        // A refused shape: the caller's values stay, the progress ends.
        EXPECT_EQ(s.cols, c.cols);
        EXPECT_EQ(s.rows, c.rows);
        ASSERT_FALSE(s.host.progress.empty());
        EXPECT_EQ(s.host.progress.back(), 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, GridShape,
                         ::testing::Values(
                             // Two columns would need five rows; three and four do not divide 10.
                             ShapeCase{"ten", 10, true, 0, 0, 2, 5},
                             // Fourteen within 4 x 4: 2 x 7 in input order still holds them all.
                             ShapeCase{"fourteen", 14, true, 0, 0, 2, 7},
                             // No shape divides a prime count: 2 x floor(n/2) would leave the
                             // last photo out, so the arrangement is refused.
                             ShapeCase{"five", 5, true, 0, 0, 2, 2, STITCH_E_GEOMETRY},
                             ShapeCase{"seven", 7, true, 0, 0, 2, 3, STITCH_E_GEOMETRY},
                             // Fifteen fits neither 3 x 5 nor 5 x 3 within 4 x 4.
                             ShapeCase{"fifteen", 15, true, 0, 0, 2, 7, STITCH_E_GEOMETRY},
                             ShapeCase{"one", 1, true, 0, 0, 1, 1}, ShapeCase{"two", 2, true, 0, 0, 2, 1},
                             ShapeCase{"six", 6, true, 0, 0, 2, 3}, ShapeCase{"eight", 8, true, 0, 0, 2, 4},
                             ShapeCase{"twelve", 12, true, 0, 0, 3, 4},
                             // Without the automatic grid the caller's shape is the only one.
                             ShapeCase{"six_fixed_three_by_two", 6, false, 3, 2, 3, 2}),
                         [](const ::testing::TestParamInfo<ShapeCase> &info) { return std::string(info.param.name); });

TEST(Arrangement, AFixedShapeThatDoesNotHoldTheCountIsRejected)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, NoisePhotos(5, 24, 24)), 0);
    struct Row {
        int cols, rows;
    };
    for (const Row &row : {Row{2, 3}, Row{5, 0}, Row{-1, -5}}) {
        s.cols = row.cols;
        s.rows = row.rows;
        s.host.progress.clear();
        EXPECT_EQ(s.arrange(false, 4, 4), STITCH_E_GEOMETRY) << row.cols << "x" << row.rows;
        EXPECT_TRUE(s.host.progress.empty()) << "a shape check reports nothing";
        EXPECT_EQ(s.cols, row.cols);
    }
}

TEST(Arrangement, AGridWhoseShapeLostAPhotoStartsFromTheFirstFittingShape)
{
    // Six tiles in a 3 x 2 grid, one removed: five photos no longer fill it.
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, NoisePhotos(6, 24, 24)), 0);
    enginetest::reshapeGrid(*s.ctx, 3, 2);
    const int32_t removed[] = {4};
    ASSERT_EQ(StitchEngine_RemoveImages(s.ctx, 1, removed), 0);
    ASSERT_EQ(s.ctx->m_grid.m_nCount, 5);
    s.paths.removeAt(4);
    s.cols = 3;
    s.rows = 2;
    // 2 columns do not divide 5: the grid starts as 2 x 2, which cannot
    // hold five photos, so the arrangement is refused.
    EXPECT_EQ(s.arrange(true, 4, 4), STITCH_E_GEOMETRY);
    EXPECT_EQ(s.ctx->m_grid.m_nCols, 2);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, 2);
    EXPECT_EQ(s.cols, 3);
    EXPECT_EQ(s.rows, 2);
    EXPECT_EQ(s.pathOrder(), (std::vector<int>{0, 1, 2, 3, 5}));
}

// ---------------------------------------------------------------------------
// Progress, cancel and failures
// ---------------------------------------------------------------------------

TEST(Arrangement, PlainProgressRunsMatchingOrderingAndReorderingInTheirWindows)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(4, 61), {2, 0, 3, 1}), 0);
    ASSERT_EQ(s.arrange(), 0);
    const std::vector<int> &p = s.host.progress;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p.back(), 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    for (int mark : {80, 90}) {
        EXPECT_NE(std::find(p.begin(), p.end(), mark), p.end()) << mark;
    }
    // 4 cells, 80 points: before each of the 4 x 4 cell visits and at the end.
    const auto matching = std::count_if(p.begin(), p.end(), [](int v) { return v <= 80; });
    EXPECT_GE(matching, 4 + 16 + 1);
}

TEST(Arrangement, ACancelEndsTheRunWithMinusOneAndAFinalHundred)
{
    // Count the reports of a whole run first.
    size_t total = 0;
    {
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(4, 61), {2, 0, 3, 1}), 0);
        ASSERT_EQ(s.arrange(), 0);
        total = s.host.progress.size();
    }
    struct Row {
        const char *name;
        int at;
        bool orderKept;
    };
    const Row rows[] = {{"first report", 0, true},
                        {"during matching", 7, true},
                        {"last scan of the reordering", -2, false},
                        {"last report", -1, false}};
    for (const Row &row : rows) {
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(4, 61), {2, 0, 3, 1}), 0);
        const QStringList before = s.paths;
        s.host.cancelAtReport = row.at >= 0 ? row.at : int(total) + row.at;
        EXPECT_EQ(s.arrange(), STITCH_CANCELLED) << row.name;
        EXPECT_EQ(s.host.progress.back(), 100) << row.name;
        EXPECT_EQ(s.paths, before) << row.name << ": paths are written only on success";
        if (row.orderKept) {
            EXPECT_EQ(s.recordOrder(), (std::vector<int>{2, 0, 3, 1})) << row.name;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.ctx->m_grid.m_pRecords[i].m_pCandRight, nullptr) << row.name;
        }
    }
}

TEST(Arrangement, ALevelThatCannotBeLoadedFailsWithMinusThree)
{
    // 40 x 40 photos: the coarsest level is level 0, which the loader must
    // give again once it was released.
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, NoisePhotos(3, 40, 40)), 0);
    s.ctx->m_grid.m_pRecords[2].ReleaseLevel(0);
    s.host.photos.erase(PhotoPath(2));
    const QStringList before = s.paths;
    EXPECT_EQ(s.arrange(), STITCH_E_BADINPUT);
    EXPECT_EQ(s.host.progress.back(), 100);
    EXPECT_EQ(s.paths, before);
    EXPECT_EQ(s.recordOrder(), (std::vector<int>{0, 1, 2}));
}

TEST(Arrangement, MissingArgumentsAndMissingPhotos)
{
    enginetest::EngineSession session;
    ASSERT_TRUE(session.create(STITCH_HORIZONTAL));
    CStitchContext *ctx = session.ctx;
    EngineHost &host = session.host;
    QStringList paths;
    int cols = 0, rows = 0;
    EXPECT_EQ(StitchEngine_Arrange(nullptr, &paths, &cols, &rows, true, 4, 4), STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_Arrange(ctx, &paths, nullptr, &rows, true, 4, 4), STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_Arrange(ctx, &paths, &cols, nullptr, true, 4, 4), STITCH_E_INVALIDARG);
    // No photos handed over yet.
    EXPECT_EQ(StitchEngine_Arrange(ctx, &paths, &cols, &rows, true, 4, 4), STITCH_E_BADINPUT);
    EXPECT_TRUE(host.progress.empty());
    session.close();
}

// ---------------------------------------------------------------------------
// Degenerate inputs
// ---------------------------------------------------------------------------

TEST(Arrangement, OnePhotoStaysWhereItIs)
{
    for (int layout : {STITCH_HORIZONTAL, STITCH_VERTICAL, STITCH_360}) {
        Session s;
        ASSERT_EQ(s.open(layout, RowPhotos(1, 71)), 0);
        ASSERT_EQ(s.arrange(), 0) << layout;
        EXPECT_EQ(s.pathOrder(), (std::vector<int>{0})) << layout;
        EXPECT_EQ(s.cols, 1) << layout;
        EXPECT_EQ(s.rows, 1) << layout;
        EXPECT_EQ(s.host.progress.back(), 100) << layout;

        CArrangement arrangement(s.ctx, 0);
        ASSERT_EQ(arrangement.Run(4, 4, ArrangeMode::Auto), 0) << layout;
        EXPECT_FALSE(std::isnan(arrangement.BestCost())) << layout;
        EXPECT_EQ(arrangement.BestCost(), layout == STITCH_360 ? kChainNoLink : 0.0) << layout;
    }
}

TEST(Arrangement, IdenticalPhotosGiveTheSameOrderEveryTime)
{
    for (int layout : {STITCH_HORIZONTAL, STITCH_360, STITCH_TILE}) {
        std::vector<int> first;
        for (int run = 0; run < 2; ++run) {
            Session s;
            const Bgr24 photo = fixtures::scene(40, 40, 81);
            ASSERT_EQ(s.open(layout, std::vector<Bgr24>(6, photo)), 0);
            ASSERT_EQ(s.arrange(), 0) << layout;
            std::vector<int> order = s.pathOrder();
            if (run == 0) {
                first = order;
            } else {
                EXPECT_EQ(order, first) << layout;
            }
            std::sort(order.begin(), order.end());
            EXPECT_EQ(order, Iota(6)) << layout << ": every photo exactly once";
        }
    }
}

// ---------------------------------------------------------------------------
// Reordering
// ---------------------------------------------------------------------------

TEST(Arrangement, ApplyOrderMovesEveryRecordToItsTargetAndStopsOnAClash)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, NoisePhotos(5, 24, 24)), 0);
    CStitchImage *rec = s.ctx->m_grid.m_pRecords;
    const int targets[] = {3, 0, 4, 1, 2};
    for (int i = 0; i < 5; ++i) {
        rec[i].m_nTargetCol = targets[i];
        rec[i].m_nTargetRow = 0;
    }
    {
        CArrangement arrangement(s.ctx, 0);
        ASSERT_EQ(arrangement.ApplyOrder(), 0);
    }
    EXPECT_EQ(s.recordOrder(), (std::vector<int>{1, 3, 4, 0, 2}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rec[i].m_nTargetCol, i);
    }
    EXPECT_EQ(s.host.progress.front(), 90);
    EXPECT_EQ(s.host.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(s.host.progress.begin(), s.host.progress.end()));

    // Two records naming the same cell: the scan still ends.
    rec[0].m_nTargetCol = 2;
    rec[1].m_nTargetCol = 2;
    CArrangement arrangement(s.ctx, 0);
    EXPECT_EQ(arrangement.ApplyOrder(), 0);
}

TEST(Arrangement, CellInListLooksOnlyAtTheFirstCells)
{
    const int32_t cells[] = {0, 0, 2, 1, 3, 4};
    EXPECT_EQ(CellInList(2, 1, cells, 3), 1);
    EXPECT_EQ(CellInList(3, 4, cells, 2), 0);
    EXPECT_EQ(CellInList(1, 2, cells, 3), 0);
    EXPECT_EQ(CellInList(0, 0, cells, 0), 0);
}

} // namespace
