// The image arrangement around its ordering searches: the small rules, strip
// matching, candidate lists and pruning, the refused layouts and shapes,
// progress, cancel and failures, and the reordering, through
// StitchEngine_Arrange and through CArrangement. The searches themselves are
// in test_arrangementsearch.cpp.

#include "arrangement/Arrangement.h"
#include "base/CpuFeatures.h"
#include "image/Image.h"
#include "image/LogScale.h"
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
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

using enginetest::EngineHost;
using fixtures::Bgr24;

namespace {

using arrangementtest::ColumnPhotos;
using arrangementtest::Iota;
using arrangementtest::NoisePhotos;
using arrangementtest::PhotoPath;
using arrangementtest::RowPhotos;
using arrangementtest::Views;
using Session = arrangementtest::ArrangeSession;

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

TEST(Arrangement, MatchStripOverLogScaleCopiesIsBlindToAnExposureStep)
{
    // A view taken a stop or more darker or brighter than its neighbour
    // differs from it, as it is, by a gain the brightness compensation does
    // not take out; on the logarithmic scale by about a constant, which it
    // does.
    const Bgr24 scene = fixtures::scene(120, 80, 7);
    const Bgr24 a = fixtures::crop(scene, 10, 20, 48, 40);
    const Bgr24 b = fixtures::crop(scene, 32, 23, 48, 40);
    const OffsetWindow window = CArrangement::SearchWindow(48, 40, WindowKind::Horizontal);
    const auto costAt = [&](const CImage &imageA, const CImage &imageB) {
        return CArrangement::MatchStrip(imageA, imageB, OffsetWindow{22, 23, -3, -2}).cost;
    };
    DibImage imageA(a);
    CImage levelledA;
    ASSERT_EQ(LogScaleCopy(imageA.image(), levelledA), 0);
    DibImage same(b);
    CImage levelledSame;
    ASSERT_EQ(LogScaleCopy(same.image(), levelledSame), 0);
    const double dSameCost = costAt(levelledA, levelledSame);
    for (const double gain : {0.45, 0.6, 1.6, 2.0}) {
        DibImage imageB(fixtures::exposed(b, gain));
        CImage levelledB;
        ASSERT_EQ(LogScaleCopy(imageB.image(), levelledB), 0);
        const StripMatch got = CArrangement::MatchStrip(levelledA, levelledB, window);
        // Within a pixel: a gain of 2 clips the brightest parts.
        EXPECT_LE(std::abs(got.dx - 22), 1) << gain;
        EXPECT_LE(std::abs(got.dy + 3), 1) << gain;
        // The true offset costs, levelled, about what it costs between
        // views taken alike, and far less than the photos as they are.
        const double dLevelled = costAt(levelledA, levelledB);
        const double dPlain = costAt(imageA.image(), imageB.image());
        EXPECT_LT(dLevelled, dSameCost + 0.25 * (dPlain - dSameCost)) << gain << ": " << dLevelled << " " << dPlain;
        levelledB.Unlock();
    }
    levelledA.Unlock();
    levelledSame.Unlock();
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

TEST(Arrangement, RowDifferenceSumsAgreeWithThePlainOnesForEveryLengthAndLift)
{
    fixtures::Rng rng(9);
    std::vector<uint8_t> a(100), b(100);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uint8_t(rng.next() >> 24);
        b[i] = uint8_t(rng.next() >> 24);
    }
    // Extremes: bytes 0 and 255 against each other with the largest lifts,
    // also among the last bytes, which the tails read twice.
    a[5] = 255;
    b[5] = 0;
    a[20] = 0;
    b[20] = 255;
    a[94] = 255;
    b[94] = 0;
    // The vector path in each of its forms (the widest the processor runs,
    // and SSE2: the processor seen without AVX2) and the best path.
    struct Variant {
        const char *name;
        kernels::Form form;
        bool bWithoutAvx2;
    };
    const Variant variants[] = {{"sse2", kernels::Form::Vector, true},
                                {"widest", kernels::Form::Vector, false},
                                {"best", kernels::Best(), false}};
    for (const Variant &variant : variants) {
        SCOPED_TRACE(variant.name);
        std::optional<CpuWithoutAvx2> limit;
        if (variant.bWithoutAvx2) {
            limit.emplace();
        }
        const auto sum = [&variant](const uint8_t *pA, const uint8_t *pB, int n, int d) {
            return RowAbsDiffSum(pA, pB, n, d, variant.form);
        };
        for (int d : {-255, -17, 0, 1, 33, 255}) {
            for (int n = 0; n <= 97; ++n) {
                for (int offset : {0, 3}) {
                    ASSERT_EQ(sum(a.data() + offset, b.data() + offset, n, d),
                              RowAbsDiffSum(a.data() + offset, b.data() + offset, n, d, kernels::Form::Plain))
                        << "n " << n << " d " << d << " offset " << offset;
                }
            }
        }
        uint8_t full[40];
        uint8_t none[40] = {};
        std::fill(full, full + 40, uint8_t(255));
        for (int n : {7, 16, 23, 32, 40}) {
            EXPECT_EQ(sum(full, none, n, 255), n * 510) << n;
            EXPECT_EQ(sum(none, full, n, -255), n * 510) << n;
        }
    }
}

namespace {

// Every offset of the window costed in full, the first of the cheapest kept.
StripMatch ExhaustiveStripMatch(const CImage &a, const CImage &b, const OffsetWindow &window)
{
    StripMatch best{0, 0, DBL_MAX};
    const auto channelSum = [](const CImage &image, int x0, int y0, int x1, int y1) {
        int64_t nSum = 0;
        for (int y = y0; y < y1; ++y) {
            for (int i = 3 * x0; i < 3 * x1; ++i) {
                nSum += image.Row(y)[i];
            }
        }
        return nSum;
    };
    for (int dy = window.dyFrom; dy < window.dyTo; ++dy) {
        for (int dx = window.dxFrom; dx < window.dxTo; ++dx) {
            const int x0 = std::max(0, dx);
            const int x1 = std::min(a.Width(), dx + b.Width());
            const int y0 = std::max(0, dy);
            const int y1 = std::min(a.Height(), dy + b.Height());
            if (x1 - x0 <= 2 || y1 - y0 <= 2) {
                continue;
            }
            const int64_t n = int64_t(x1 - x0) * (y1 - y0);
            const int d = int(channelSum(b, x0 - dx, y0 - dy, x1 - dx, y1 - dy) / (3 * n) -
                              channelSum(a, x0, y0, x1, y1) / (3 * n));
            int64_t nSum = 0;
            for (int y = y0; y < y1; ++y) {
                nSum += RowAbsDiffSum(a.Row(y) + 3 * x0, b.Row(y - dy) + 3 * (x0 - dx), 3 * (x1 - x0), d,
                                      kernels::Form::Plain);
            }
            const double dCost = 16.0 * double(nSum) / double(n);
            if (dCost < best.cost) {
                best = StripMatch{dx, dy, dCost};
            }
        }
    }
    return best;
}

Bgr24 Stripes(int w, int h, int period)
{
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t v = x % period == 0 ? 220 : 40;
            img.set(x, y, v, uint8_t(v / 2), uint8_t(255 - v));
        }
    }
    return img;
}

} // namespace

TEST(Arrangement, MatchStripAbandoningEarlyKeepsTheFirstCheapestOffsetOfTheWholeWindow)
{
    // Flat photos and stripes tie at many offsets: the first must stay.
    const Bgr24 scene = fixtures::scene(90, 40, 12);
    struct Case {
        const char *name;
        Bgr24 a;
        Bgr24 b;
    };
    const Case cases[] = {
        {"scene", fixtures::crop(scene, 0, 2, 50, 34), fixtures::crop(scene, 31, 0, 50, 36)},
        {"noise", fixtures::noise(37, 29, 4), fixtures::noise(41, 27, 5)},
        {"flat", fixtures::solid(30, 20, 90, 120, 150), fixtures::solid(30, 20, 100, 130, 160)},
        {"stripes", Stripes(45, 21, 3), Stripes(45, 21, 3)},
        {"extremes", fixtures::solid(24, 18, 255, 255, 255), fixtures::solid(24, 18, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibImage imageA(c.a);
        DibImage imageB(c.b);
        for (WindowKind kind : {WindowKind::Horizontal, WindowKind::HorizontalWide, WindowKind::Vertical}) {
            const OffsetWindow window = CArrangement::SearchWindow(c.a.width, c.a.height, kind);
            const StripMatch want = ExhaustiveStripMatch(imageA.image(), imageB.image(), window);
            const StripMatch got = CArrangement::MatchStrip(imageA.image(), imageB.image(), window);
            EXPECT_EQ(got.dx, want.dx) << int(kind);
            EXPECT_EQ(got.dy, want.dy) << int(kind);
            EXPECT_EQ(got.cost, want.cost) << int(kind);
        }
    }
}

TEST(Arrangement, MatchStripTakesAnOffsetCheaperByOneInTheSum)
{
    // Grey photos whose sums differ by one between the two offsets of the
    // window: 2 at dx 0 (B's brighter pixel against A's column 0, A's
    // brighter column 1 against B), 1 at dx 1 (A's pixel in column 8).
    Bgr24 a = fixtures::solid(10, 8, 100, 100, 100);
    Bgr24 b = fixtures::solid(8, 8, 100, 100, 100);
    b.set(0, 0, 101, 100, 100);
    a.set(1, 0, 101, 100, 100);
    a.set(8, 0, 101, 100, 100);
    DibImage imageA(a);
    DibImage imageB(b);
    const StripMatch got = CArrangement::MatchStrip(imageA.image(), imageB.image(), OffsetWindow{0, 2, 0, 1});
    EXPECT_EQ(got.dx, 1);
    EXPECT_EQ(got.dy, 0);
    EXPECT_EQ(got.cost, 16.0 * 1.0 / 64.0);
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
    ASSERT_EQ(rec[0].m_arrange.nCandRight, 1);
    ASSERT_EQ(rec[1].m_arrange.nCandRight, 1);
    EXPECT_EQ(rec[0].m_arrange.pCandRight[0].col, 1);
    EXPECT_EQ(rec[1].m_arrange.pCandRight[0].col, 0);
    // Independent noise differs by about 85 per channel: far above 1650.
    EXPECT_GE(rec[0].m_arrange.pCandRight[0].cost, kChainNoLink);
    EXPECT_GE(rec[1].m_arrange.pCandRight[0].cost, kChainNoLink);

    arrangement.PruneCandidates();
    int col = 0, row = 0;
    arrangement.EndCell(&col, &row);
    EXPECT_EQ(col, -1);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(rec[0].m_arrange.nCandRight, 1);
    EXPECT_EQ(rec[1].m_arrange.nCandRight, 1);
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
        for (int i = 0; i < rec.m_arrange.nCandRight; ++i) {
            cheapest = std::min(cheapest, rec.m_arrange.pCandRight[i].cost);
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
    EXPECT_EQ(rec[3].m_arrange.nCandRight, 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_GE(rec[k].m_arrange.nCandRight, 1) << k;
        EXPECT_LT(rec[k].m_arrange.pCandRight[rec[k].m_arrange.nCandRight - 1].cost, kChainNoLink) << k;
    }
    // Nothing names the noise either: it is also the start, and the order
    // search falls back to the input order.
    ASSERT_EQ(arrangement.BuildIncoming(), 0);
    arrangement.StartCell(&col, &row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(arrangement.OrderChain(), STITCH_E_GEOMETRY);
    EXPECT_EQ(rec[2].m_arrange.nTargetCol, 2);
    EXPECT_EQ(rec[3].m_arrange.nTargetCol, 3);
}

// The photos a refused row can do without are those that link to no other
// photo either way: a row's last photo has no acceptable neighbour to its
// right, yet the one before links to it.
TEST(Arrangement, UnlinkedCellsAreThoseNoLinkLeavesOrReaches)
{
    struct Case {
        const char *name;
        std::vector<std::vector<double>> costs; // costs[a][b]: B right of A
        std::vector<int> unlinked;
    };
    constexpr double kNo = 2 * kChainNoLink;
    const Case cases[] = {
        {"a chain and a stray", {{0, 100, kNo, kNo}, {kNo, 0, 100, kNo}, {kNo, kNo, 0, kNo}, {kNo, kNo, kNo, 0}}, {3}},
        {"a stray first", {{0, kNo, kNo, kNo}, {kNo, 0, 100, kNo}, {kNo, kNo, 0, 100}, {kNo, kNo, kNo, 0}}, {0}},
        {"linked only from the left",
         {{0, kNo, kNo, 100}, {kNo, 0, 100, kNo}, {kNo, kNo, 0, kNo}, {kNo, kNo, kNo, 0}},
         {}},
        {"nothing links",
         {{0, kNo, kNo, kNo}, {kNo, 0, kNo, kNo}, {kNo, kNo, 0, kNo}, {kNo, kNo, kNo, 0}},
         {0, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.costs.size());
        CStitchContext ctx;
        enginetest::shapeGrid(ctx, STITCH_HORIZONTAL, n, 1);
        for (int a = 0; a < n; ++a) {
            CStitchImage &rec = ctx.m_grid.m_pRecords[a];
            rec.m_arrange.pCandRight = new NeighbourCandidate[size_t(n - 1)];
            rec.m_arrange.nCandRight = n - 1;
            for (int b = 0, j = 0; b < n; ++b) {
                if (b != a) {
                    rec.m_arrange.pCandRight[j].col = b;
                    rec.m_arrange.pCandRight[j].row = 0;
                    rec.m_arrange.pCandRight[j].cost = c.costs[size_t(a)][size_t(b)];
                    ++j;
                }
            }
        }
        CArrangement arrangement(&ctx, 0);
        EXPECT_EQ(arrangement.UnlinkedCells(), c.unlinked);
    }
}

// Runs that share their strip matches (the layout detection's, an
// arrangement's and its arrangement without some photos) find every pair's
// candidates, across and down, as a run that matches them all itself.
TEST(Arrangement, StripMatchesKeptForLaterRunsAreThoseARunMakes)
{
    const Bgr24 scene = fixtures::scene(300, 240, 23u);
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, Views(scene, {{0, 0}, {120, 4}, {2, 100}, {118, 102}}, 180, 138)), 0);
    using Entry = std::tuple<int, int, int, int, double>;
    auto lists = [&] {
        std::vector<std::vector<Entry>> out;
        for (int k = 0; k < s.ctx->m_grid.m_nCount; ++k) {
            const CStitchImage &rec = s.ctx->m_grid.m_pRecords[k];
            for (const auto &[pList, nCount] : {std::make_pair(rec.m_arrange.pCandRight, rec.m_arrange.nCandRight),
                                                std::make_pair(rec.m_arrange.pCandBelow, rec.m_arrange.nCandBelow)}) {
                std::vector<Entry> entries;
                for (int i = 0; i < nCount; ++i) {
                    const NeighbourCandidate &c = pList[i];
                    entries.emplace_back(c.col, c.row, c.dx, c.dy, c.cost);
                }
                out.push_back(entries);
            }
        }
        return out;
    };
    std::vector<std::vector<Entry>> alone;
    {
        CArrangement run(s.ctx, 0);
        ASSERT_EQ(run.BuildCandidates(), 0);
        alone = lists();
    }
    ASSERT_EQ(alone.size(), 8u);
    const auto shared = std::make_shared<CArrangement::StripMatches>();
    for (int pass = 0; pass < 2; ++pass) {
        CArrangement run(s.ctx, 0);
        run.SetStripMatches(shared);
        ASSERT_EQ(run.BuildCandidates(), 0);
        EXPECT_EQ(lists(), alone) << "pass " << pass;
    }
    // Every ordered pair over both windows.
    EXPECT_EQ(shared->size(), 4u * 3u * 2u);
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
            ASSERT_EQ(rec.m_arrange.nCandRight, row.n - 1);
            std::vector<double> costs;
            for (int i = 0; i < rec.m_arrange.nCandRight; ++i) {
                costs.push_back(rec.m_arrange.pCandRight[i].cost);
            }
            std::sort(costs.begin(), costs.end());
            before.push_back(costs);
        }
        arrangement.PruneCandidates();
        for (int k = 0; k < row.n; ++k) {
            const CStitchImage &rec = s.ctx->m_grid.m_pRecords[k];
            ASSERT_EQ(rec.m_arrange.nCandRight, row.kept) << "n " << row.n << " photo " << k;
            for (int i = 0; i < row.kept; ++i) {
                EXPECT_EQ(rec.m_arrange.pCandRight[i].cost, before[size_t(k)][size_t(i)])
                    << "n " << row.n << " photo " << k;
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
    ASSERT_EQ(rec1.m_arrange.nCandRight, 2);
    const NeighbourCandidate &up =
        rec1.m_arrange.pCandRight[0].row == 0 ? rec1.m_arrange.pCandRight[0] : rec1.m_arrange.pCandRight[1];
    EXPECT_EQ(up.col, 0);
    EXPECT_EQ(up.dx, -2); // photo 0 sits 4 pixels left of photo 1
    EXPECT_EQ(up.dy, 28);
    EXPECT_EQ(up.cost, 0.0);
}

// ---------------------------------------------------------------------------
// Whole arrangements through the engine interface
// ---------------------------------------------------------------------------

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

// Six views 90 pixels apart (over half of each overlapping the next), each
// taken at the next exposure step (or all at one): from one photo to the
// next the light changes by a stop or more, so the plain strip match
// prefers photos of like brightness to true neighbours.
// A faint texture over a large bright and dark field (snow under a sky, a
// field under clouds): most of each overlap's difference is the light, not
// the structure.
std::vector<Bgr24> ExposureStepRow(bool bSteps = true)
{
    const Bgr24 texture = fixtures::scene(90 * 5 + 200, 150, 41);
    const Bgr24 ramp = fixtures::ramp(90 * 5 + 200, 150);
    Bgr24 scene = texture;
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < 3 * scene.width; ++x) {
            scene.row(y)[x] = uint8_t((3 * ramp.row(y)[x] + texture.row(y)[x]) / 4);
        }
    }
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < 6; ++k) {
        corners.emplace_back(90 * k, 4 * (k % 2));
    }
    std::vector<Bgr24> photos = Views(scene, corners, 200, 140);
    for (size_t k = 0; bSteps && k < photos.size(); ++k) {
        photos[k] = fixtures::exposed(photos[k], fixtures::exposureStep(int(k)));
    }
    return photos;
}

TEST(Arrangement, ARowUnderExposureStepsIsArrangedInItsOrder)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, ExposureStepRow(), Iota(6)), 0);
    ASSERT_EQ(s.arrange(), 0);
    EXPECT_EQ(s.pathOrder(), Iota(6));
}

// The order found blind to exposure may hold a true link the confirmer does
// not bear out, at its offset or where the photos as they are line up best
// near it: an exposure step leaves too many of the features tested without
// a distinct match to prove the offset, and may pull the blind match a few
// pixels off. Where the same-scene test ties the two there, or a few pixels
// from there, the order stands, for the registration to align blind to
// exposure; where it does not, or there is none, the first pass's order
// (photos of like brightness side by side) stands. The test is asked only
// of the link the confirmer refuses, and not at all where the first pass
// found that very order (a row without exposure steps): nothing sends the
// registration to align it blind.
TEST(Arrangement, ABlindOrderStandsWhereTheSameSceneTestTiesTheLinkTheConfirmerRefuses)
{
    auto number = [](const CStitchImage &r) { return arrangementtest::PhotoNumber(r.m_photo.strPath); };
    auto pairIs = [](int a, int b, int p, int q) { return (a == p && b == q) || (a == q && b == p); };
    enum class Tie { Nothing, AtTheOffset, TwoPixelsOff, SixPixelsOff };
    struct Case {
        const char *name;
        bool bSteps;
        bool bLook;
        Tie tie;
        bool bArranged;
        char blind; // the order aligned blind to exposure
    };
    const Case cases[] = {
        {"no second look", true, false, Tie::Nothing, false, 0},
        {"a look that ties nothing", true, true, Tie::Nothing, false, 0},
        {"a look that ties photos 2 and 3", true, true, Tie::AtTheOffset, true, 1},
        {"a look that ties photos 2 and 3 two pixels off", true, true, Tie::TwoPixelsOff, true, 1},
        {"a look that ties photos 2 and 3 six pixels off", true, true, Tie::SixPixelsOff, false, 0},
        {"no exposure steps, a look that ties photos 2 and 3", false, true, Tie::AtTheOffset, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        const std::vector<int> handed = {3, 0, 5, 1, 4, 2};
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, ExposureStepRow(c.bSteps), handed), 0);
        CArrangement arrangement(s.ctx, 0);
        // True neighbours are borne out, all but photos 2 and 3.
        arrangement.SetLinkConfirmer([&](CStitchImage &a, CStitchImage &b, int, int) {
            return std::abs(number(a) - number(b)) == 1 && !pairIs(number(a), number(b), 2, 3);
        });
        int nAskedElsewhere = 0;
        int nAsked = 0;
        std::optional<std::pair<int, int>> first; // where the link was asked first
        if (c.bLook) {
            arrangement.SetSameSceneTest([&](CStitchImage &a, CStitchImage &b, int dx, int dy) {
                if (!pairIs(number(a), number(b), 2, 3)) {
                    ++nAskedElsewhere;
                    return false;
                }
                ++nAsked;
                if (!first) {
                    first = std::make_pair(dx, dy);
                }
                const int off = std::max(std::abs(dx - first->first), std::abs(dy - first->second));
                return (c.tie == Tie::AtTheOffset && off == 0) || (c.tie == Tie::TwoPixelsOff && off == 2) ||
                       (c.tie == Tie::SixPixelsOff && off == 6);
            });
        }
        ASSERT_EQ(arrangement.Run(6, 6, ArrangeMode::Plain), 0);
        if (c.bArranged) {
            EXPECT_EQ(s.recordOrder(), Iota(6));
        } else {
            EXPECT_NE(s.recordOrder(), Iota(6)) << "the first pass's order, by brightness";
        }
        EXPECT_EQ(s.ctx->m_bOrderBlindToExposure, c.blind);
        EXPECT_EQ(nAsked > 0, c.bLook && c.bSteps);
        EXPECT_EQ(nAskedElsewhere, 0);
    }
}

// Rows whose every other photo was taken higher or lower than its
// neighbours (a column's: further left or right), by more than the usual
// windows reach across (a tenth of the side) and less than a third: no
// order the usual windows give is borne out by the photos' content, and
// the last try, reaching further across, finds the one that is.
TEST(Arrangement, AZigZagLineIsArrangedInItsOrder)
{
    struct Case {
        const char *name;
        int layout;
        int n;
        int zigzag; // pixels across the line of every other photo
        bool bFirstLower;
    };
    const Case cases[] = {
        {"a row of three, the middle one lower by 18 %", STITCH_HORIZONTAL, 3, 64, false},
        {"a row of four, every other one higher by 25 %", STITCH_HORIZONTAL, 4, 90, true},
        {"a row of five, every other one lower by 14 %", STITCH_HORIZONTAL, 5, 50, false},
        {"a column of four, every other one further right by 22 %", STITCH_VERTICAL, 4, 80, false},
    };
    constexpr int kLong = 480;
    constexpr int kShort = 360;
    constexpr int kStep = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool bRow = c.layout == STITCH_HORIZONTAL;
        const int w = bRow ? kLong : kShort;
        const int h = bRow ? kShort : kLong;
        const int along = kStep * (c.n - 1) + kLong;
        const int across = kShort + c.zigzag;
        const Bgr24 scene = fixtures::scene(bRow ? along : across, bRow ? across : along, 611u);
        std::vector<std::pair<int, int>> corners;
        for (int k = 0; k < c.n; ++k) {
            const int off = (k % 2 == 1) != c.bFirstLower ? c.zigzag : 0;
            corners.emplace_back(bRow ? kStep * k : off, bRow ? off : kStep * k);
        }
        std::vector<int> handed = Iota(c.n);
        std::reverse(handed.begin(), handed.end());
        std::swap(handed[0], handed[1]);
        Session s;
        ASSERT_EQ(s.open(c.layout, Views(scene, corners, w, h), handed), 0);
        ASSERT_EQ(s.arrange(), 0);
        // A column is arranged from the bottom up.
        std::vector<int> order = s.pathOrder();
        if (!bRow) {
            std::reverse(order.begin(), order.end());
        }
        EXPECT_EQ(order, Iota(c.n));
    }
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
    EXPECT_NE(grid.m_pRecords[0].m_arrange.pCandRight, nullptr) << "the row run leaves the lists for the column";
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
        EXPECT_EQ(grid.m_pRecords[i].m_arrange.pCandRight, nullptr) << "the column run frees the lists";
    }
}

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

// Six tiles of a 3 x 2 grid and a photo of another scene: no grid shape
// holds seven, and the refusal names the photo it could not place, with the
// tile it came nearest to joining.
TEST(Arrangement, AGridWithATileTooManyIsRefusedNamingThatTile)
{
    for (const std::vector<int> &handed :
         {std::vector<int>{6, 0, 1, 2, 3, 4, 5}, {0, 1, 2, 6, 3, 4, 5}, std::vector<int>{0, 1, 2, 3, 4, 5, 6}}) {
        SCOPED_TRACE(::testing::PrintToString(handed));
        std::vector<Bgr24> photos = arrangementtest::GridPhotos(3, 2, 211);
        photos.push_back(fixtures::primaries(96, 64));
        Session s;
        ASSERT_EQ(s.open(STITCH_TILE, photos, handed), 0);
        EXPECT_EQ(s.arrange(true, 4, 4), STITCH_E_NOLAYOUT);
        EXPECT_EQ(s.ctx->m_unconfirmed.strPathA, arrangementtest::PhotoPath(6));
        EXPECT_FALSE(s.ctx->m_unconfirmed.strPathB.isEmpty());
        EXPECT_EQ(s.recordOrder(), handed);
        ASSERT_FALSE(s.host.progress.empty());
        EXPECT_EQ(s.host.progress.back(), 100);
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
    // hold five photos, so the grid is refused.
    EXPECT_EQ(s.arrange(true, 4, 4), STITCH_E_NOLAYOUT);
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
            EXPECT_EQ(s.ctx->m_grid.m_pRecords[i].m_arrange.pCandRight, nullptr) << row.name;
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
        rec[i].m_arrange.nTargetCol = targets[i];
        rec[i].m_arrange.nTargetRow = 0;
    }
    {
        CArrangement arrangement(s.ctx, 0);
        ASSERT_EQ(arrangement.ApplyOrder(), 0);
    }
    EXPECT_EQ(s.recordOrder(), (std::vector<int>{1, 3, 4, 0, 2}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rec[i].m_arrange.nTargetCol, i);
    }
    EXPECT_EQ(s.host.progress.front(), 90);
    EXPECT_EQ(s.host.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(s.host.progress.begin(), s.host.progress.end()));

    // Two records naming the same cell: the scan still ends.
    rec[0].m_arrange.nTargetCol = 2;
    rec[1].m_arrange.nTargetCol = 2;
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
