// The ordering searches of the image arrangement: chains of a row, a column
// and a closed ring, the fillings of a tile grid and the grid shapes for a
// count, the cycle broken at its weakest link, a photo seated between the
// two neighbours that overlap it (also a row with photos above its ends),
// the step budget, and the same order for the same photos. Photos are cut
// from one generated scene with known steps, handed over in a shuffled
// order, and must come back in their true order.

#include "arrangement/Arrangement.h"
#include "model/StitchContext.h"
#include "support_arrangement.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using fixtures::Bgr24;

namespace {

using arrangementtest::ColumnPhotos;
using arrangementtest::Grainy;
using arrangementtest::GridPhotos;
using arrangementtest::Iota;
using arrangementtest::NoisePhotos;
using arrangementtest::PhotoNumber;
using arrangementtest::RingPhotos;
using arrangementtest::RowPhotos;
using Session = arrangementtest::ArrangeSession;

// ---------------------------------------------------------------------------
// Chains: rows, columns and rings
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
        EXPECT_EQ(rec.m_arrange.nTargetCol, column ? 0 : i);
        EXPECT_EQ(rec.m_arrange.nTargetRow, column ? i : 0);
        EXPECT_EQ(rec.m_arrange.pCandRight, nullptr) << "lists are freed after a plain run";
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

// An order the link confirmer does not bear out is searched for again with
// the windows widened; when it bears out the wider search's order, that
// order stands and the records move into it. The wider search's candidate
// lists stay for the run's last check of the order, which must not find the
// order's links missing and refuse it.
TEST(Arrangement, AnOrderOnlyTheWiderSearchConfirmsIsArranged)
{
    struct Case {
        const char *name;
        int layout;
        std::vector<Bgr24> (*photos)(int, uint32_t);
        std::vector<int> expected;
    };
    const Case cases[] = {{"row", STITCH_HORIZONTAL, RowPhotos, Iota(5)},
                          {"column", STITCH_VERTICAL, ColumnPhotos, Iota(5, 4, -1)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(c.layout, c.photos(5, 31), {3, 0, 4, 1, 2}), 0);
        CArrangement arrangement(s.ctx, 0);
        int firstPassCalls = 0;
        arrangement.SetLinkConfirmer([&](CStitchImage &, CStitchImage &, int, int) {
            firstPassCalls += arrangement.WideReach() ? 0 : 1;
            return arrangement.WideReach();
        });
        ASSERT_EQ(arrangement.Run(4, 4, ArrangeMode::Plain), 0);
        EXPECT_GE(firstPassCalls, 1);
        EXPECT_TRUE(arrangement.WideReach());
        EXPECT_EQ(s.recordOrder(), c.expected);
    }
}

// A photo none of whose links the confirmer bears out is set aside; one
// whose link the same-scene test ties to a photo not set aside (the
// photos' features agree, though not with the link's offset alone) stays in
// the order, and so does one tied to a photo so kept. Photos aside tied only
// to each other stay aside (two photos of another scene that overlap), and
// a tie never sets aside a photo the rule would have kept: where the
// confirmer bears out too few photos for the rule to apply, nothing is set
// aside whatever the test ties. The test is asked only of links between a
// photo aside and one not.
TEST(Arrangement, APhotoTheSameSceneTestTiesToTheLineIsNotSetAside)
{
    struct Case {
        const char *name;
        std::vector<int> refused; // photos none of whose links the confirmer bears out; -1: every photo
        bool bLook;
        std::vector<std::pair<int, int>> ties;
        std::vector<int> setAside;
    };
    const Case cases[] = {
        {"no second look", {0}, false, {}, {0}},
        {"a second look that ties nothing", {0}, true, {}, {0}},
        {"photo 0 tied to photo 1", {0}, true, {{0, 1}}, {}},
        {"photos 0 and 1 tied only to each other", {0, 1}, true, {{0, 1}}, {0, 1}},
        {"photo 0 tied to photo 1, tied to photo 2", {0, 1}, true, {{0, 1}, {1, 2}}, {}},
        {"no link borne out, photos 0 and 1 tied", {-1}, true, {{0, 1}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(5, 31), Iota(5)), 0);
        CArrangement arrangement(s.ctx, 0);
        auto number = [](const CStitchImage &r) { return PhotoNumber(r.m_photo.strPath); };
        auto refused = [&](int k) {
            return c.refused == std::vector<int>{-1} ||
                   std::find(c.refused.begin(), c.refused.end(), k) != c.refused.end();
        };
        arrangement.SetLinkConfirmer(
            [&](CStitchImage &a, CStitchImage &b, int, int) { return !refused(number(a)) && !refused(number(b)); });
        int nAskedBetweenKept = 0;
        if (c.bLook) {
            arrangement.SetSameSceneTest([&](CStitchImage &a, CStitchImage &b, int, int) {
                const int from = number(a);
                const int to = number(b);
                nAskedBetweenKept += !refused(from) && !refused(to) ? 1 : 0;
                for (const auto &[p, q] : c.ties) {
                    if ((from == p && to == q) || (from == q && to == p)) {
                        return true;
                    }
                }
                return false;
            });
        }
        ASSERT_EQ(arrangement.Run(5, 5, ArrangeMode::Auto), 0);
        std::vector<int> aside;
        for (const int k : arrangement.SetAsideCells()) {
            aside.push_back(number(s.ctx->m_grid.m_pRecords[k]));
        }
        EXPECT_EQ(aside, c.setAside);
        EXPECT_EQ(nAskedBetweenKept, 0);
    }
}

// An automatic run of a count the layout detection runs a grid for keeps
// its candidate lists for the next layout's run; the wider search's lists
// never stay, so that run matches again with its usual windows.
TEST(Arrangement, AnAutoRunKeepsNoListOfTheWiderSearch)
{
    for (const bool bWider : {false, true}) {
        SCOPED_TRACE(bWider ? "wider search" : "usual search");
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(6, 31), {3, 0, 4, 1, 5, 2}), 0);
        CArrangement arrangement(s.ctx, 0);
        arrangement.SetLinkConfirmer(
            [&](CStitchImage &, CStitchImage &, int, int) { return !bWider || arrangement.WideReach(); });
        ASSERT_EQ(arrangement.Run(6, 6, ArrangeMode::Auto), 0);
        EXPECT_EQ(arrangement.WideReach(), bWider);
        EXPECT_EQ(arrangement.BestChain().size(), 6u);
        for (int i = 0; i < 6; ++i) {
            const ArrangeCandidates &lists = s.at(i).m_arrange;
            EXPECT_EQ(lists.pCandRight != nullptr, !bWider) << i;
        }
    }
}

TEST(Arrangement, ARowWhosePhotosLinkUpInACycleIsBrokenAtTheLinkScoredLowest)
{
    // Views around a closed scene arranged as an open row: every photo names
    // the next and is named, so the photos form one cycle of kept links.
    const int n = 5;
    auto photoOf = [](const CStitchImage &record) { return PhotoNumber(record.m_photo.strPath); };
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

// Gives photo a (of n; cells are photo numbers here) a kept link to photo b
// at this cost; false where its lists hold no entry for b.
bool SetKeptLink(CStitchImage &a, int n, int b, double cost)
{
    ArrangeCandidates &lists = a.m_arrange;
    for (int j = 0; j < n - 1; ++j) {
        if (lists.pCandRight[j].col == b) {
            lists.pCandRight[j].cost = cost;
            if (j >= lists.nCandRight) {
                std::swap(lists.pCandRight[j], lists.pCandRight[lists.nCandRight++]);
            }
            return true;
        }
    }
    return false;
}

// The cells of the arrangement's best chain in its order.
std::vector<int> ChainOrder(const CArrangement &arrangement)
{
    std::vector<int> order;
    for (const ChainLink &link : arrangement.BestChain()) {
        order.push_back(link.col);
    }
    return order;
}

// A row whose cheapest chain goes past photo 1 (0 -> 2 -> 1 -> 3 -> 4, or
// 0 -> 2 -> 1 in a row of three), though photos 0 and 2, side by side in it,
// both overlap photo 1 and the content bears out each photo with the next,
// and photo 0 with photo 2, but not photo 1 where the chain put it: photo 1
// is seated between them. An order whose every photo is borne out where it
// is stays as it is.
TEST(Arrangement, APhotoWhoseTwoNeighboursBothOverlapItIsSeatedBetweenThem)
{
    struct Case {
        const char *name;
        int n;
        bool detour;
    };
    const Case cases[] = {{"the cheapest chain goes past photo 1", 5, true},
                          {"the true order", 5, false},
                          {"a row of three past its middle photo", 3, true},
                          {"a row of three in its true order", 3, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        auto setLink = [n](CStitchImage &a, int b, double cost) {
            EXPECT_TRUE(SetKeptLink(a, n, b, cost)) << "no entry for photo " << b;
        };
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowPhotos(n, 31), Iota(n)), 0);
        CArrangement arrangement(s.ctx, 0);
        arrangement.SetLinkConfirmer([](CStitchImage &a, CStitchImage &b, int, int) {
            const int from = PhotoNumber(a.m_photo.strPath);
            const int to = PhotoNumber(b.m_photo.strPath);
            return to == from + 1 || (from == 0 && to == 2);
        });
        ASSERT_EQ(arrangement.BuildCandidates(), 0);
        arrangement.PruneCandidates();
        if (c.detour) {
            CStitchImage *records = s.ctx->m_grid.m_pRecords;
            setLink(records[0], 2, 1.0);
            setLink(records[2], 1, 1.0);
            setLink(records[0], 1, 1000.0);
            setLink(records[1], 2, 1000.0);
            if (n > 3) {
                setLink(records[1], 3, 1.0);
                setLink(records[2], 3, 1000.0);
            }
        }
        ASSERT_EQ(arrangement.BuildIncoming(), 0);
        ASSERT_EQ(arrangement.OrderChain(), 0);
        auto chainOrder = [&] { return ChainOrder(arrangement); };
        std::vector<int> detour = Iota(n);
        std::swap(detour[1], detour[2]);
        EXPECT_EQ(chainOrder(), c.detour ? detour : Iota(n));
        EXPECT_EQ(arrangement.SeatBetweenNeighbours(), c.detour);
        EXPECT_EQ(chainOrder(), Iota(n));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(s.ctx->m_grid.m_pRecords[k].m_arrange.nTargetCol, k);
        }
        // The moved photo's links are those of the lists.
        const std::vector<ChainLink> &chain = arrangement.BestChain();
        EXPECT_EQ(chain[0].cost, c.detour ? 1000.0 : chain[0].cost);
        EXPECT_EQ(chain[1].cost, c.detour ? 1000.0 : chain[1].cost);
    }
}

// A row whose photos each overlap two on either side (photos alike in
// exposure match one another past their true neighbours), whose cheapest
// chain falls into two runs at a link the content does not bear out: the
// shorter run is taken back photo by photo where the features prove it,
// between two neighbours whose link its own two links agree with, or at the
// other end of the chain, the features looked at one level finer too where
// the coarsest is silent. Unless every run finds its place so, the chain
// stays as it was.
TEST(Arrangement, AShortRunPastALinkNotBorneOutGoesWhereItsProvenLinksPutIt)
{
    struct Case {
        const char *name;
        std::vector<int> chain;
        // The links the features do not prove, though the content bears
        // them out.
        std::vector<std::pair<int, int>> unproven;
        std::vector<int> expected;
        // Of those, the ones a look one level finer proves.
        std::vector<std::pair<int, int>> provenFiner = {};
    };
    const int n = 6;
    const Case cases[] = {
        {"a run past the break interleaves the rest", {1, 3, 4, 5, 0, 2}, {}, Iota(n)},
        {"a run before the break goes to the other end", {4, 5, 0, 1, 2, 3}, {}, Iota(n)},
        {"the inner photo of a run goes between two the features do not tie", {0, 3, 1, 2, 4, 5}, {{2, 4}}, Iota(n)},
        {"... and leaves two the features do not tie", {0, 3, 1, 2, 4, 5}, {{2, 4}, {0, 1}}, Iota(n)},
        {"a photo proven nowhere else stays", {1, 2, 3, 4, 5, 0}, {{0, 1}, {0, 2}}, {1, 2, 3, 4, 5, 0}},
        {"a run seated only in part stays", {1, 3, 4, 5, 0, 2}, {{0, 1}, {0, 2}}, {1, 3, 4, 5, 0, 2}},
        {"two runs seated, a third not: all stay", {4, 1, 3, 5, 0, 2}, {{0, 1}, {0, 2}, {3, 5}}, {4, 1, 3, 5, 0, 2}},
        {"three runs seated", {4, 1, 3, 5, 0, 2}, {{3, 5}}, Iota(n)},
        {"a link proven one level finer seats a photo", {1, 3, 4, 5, 0, 2}, {{2, 3}}, Iota(n), {{2, 3}}},
        {"... and none but it", {1, 3, 4, 5, 0, 2}, {{2, 3}}, {1, 3, 4, 5, 0, 2}},
    };
    // Photos 96 x 64 stepping 28 pixels: each overlaps the next three.
    const Bgr24 scene = fixtures::scene(28 * n + 96, 80, 47);
    std::vector<std::pair<int, int>> corners;
    for (int k = 0; k < n; ++k) {
        corners.emplace_back(28 * k, 8 + 2 * ((k * 5) % 3) - 2);
    }
    const std::vector<Bgr24> photos = arrangementtest::Views(scene, corners, 96, 64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, Iota(n)), 0);
        CArrangement arrangement(s.ctx, 0);
        // The content bears out each photo with the next three (the third
        // overlaps it by 12 pixels), the features the next two.
        auto step = [](CStitchImage &a, CStitchImage &b) {
            return PhotoNumber(b.m_photo.strPath) - PhotoNumber(a.m_photo.strPath);
        };
        arrangement.SetLinkConfirmer(
            [&](CStitchImage &a, CStitchImage &b, int, int) { return step(a, b) >= 1 && step(a, b) <= 3; });
        auto proven = [&](CStitchImage &a, CStitchImage &b, bool bFiner) {
            const std::pair<int, int> link(PhotoNumber(a.m_photo.strPath), PhotoNumber(b.m_photo.strPath));
            auto listed = [&link](const std::vector<std::pair<int, int>> &links) {
                return std::find(links.begin(), links.end(), link) != links.end();
            };
            return (step(a, b) == 1 || step(a, b) == 2) && (!listed(c.unproven) || (bFiner && listed(c.provenFiner)));
        };
        arrangement.SetProvenTest([&](CStitchImage &a, CStitchImage &b, int, int) { return proven(a, b, false); });
        arrangement.SetReroutedProof([&](CStitchImage &a, CStitchImage &b, int, int) { return proven(a, b, true); });
        ASSERT_EQ(arrangement.BuildCandidates(), 0);
        arrangement.PruneCandidates();
        // Every photo keeps its links to the two after it, dear, and the
        // chain's links, cheap.
        CStitchImage *records = s.ctx->m_grid.m_pRecords;
        auto keep = [&](int a, int b, double cost) {
            EXPECT_TRUE(SetKeptLink(records[a], n, b, cost)) << "no entry for photo " << b;
        };
        for (int k = 0; k < n; ++k) {
            ArrangeCandidates &lists = records[k].m_arrange;
            for (int j = 0; j < lists.nCandRight; ++j) {
                lists.pCandRight[j].cost = 1000.0;
            }
            for (int b = k + 1; b < std::min(k + 3, n); ++b) {
                keep(k, b, 1000.0);
            }
        }
        for (size_t i = 0; i + 1 < c.chain.size(); ++i) {
            keep(c.chain[i], c.chain[i + 1], 1.0);
        }
        ASSERT_EQ(arrangement.BuildIncoming(), 0);
        ASSERT_EQ(arrangement.OrderChain(), 0);
        auto chainOrder = [&] { return ChainOrder(arrangement); };
        ASSERT_EQ(chainOrder(), c.chain);
        EXPECT_EQ(arrangement.SeatProvenInGaps(), c.expected != c.chain);
        EXPECT_EQ(chainOrder(), c.expected);
        for (int k = 0; k < n; ++k) {
            const auto at = std::find(c.expected.begin(), c.expected.end(), k) - c.expected.begin();
            EXPECT_EQ(records[k].m_arrange.nTargetCol, int(at)) << "photo " << k;
        }
    }
}

// A row of four photos with photos that look up above its ends, as taken
// at a library: one above the row's start (at `tower` across from the
// first), two above its end (at `building` and `building2` across from the
// last), each overlapping the row only along its lower edge by `overlap`
// rows. The scene is the textured one below a skyline (rising `skyline`
// rows at most into the row's photos) and a plain sky with a vertical
// gradient above. 64 x 48 photos, so that the arrangement matches them
// as they are. Photo 0 is the one above the start, 1 .. 4 the row stepping
// `step` to the right, 5 and 6 the two above the end.
struct RowBelowSky {
    uint32_t seed;
    int step;
    int overlap;
    int tower;
    int building;
    int building2;
    int skyline;
    int gradient;
};

std::vector<Bgr24> RowBelowSkyPhotos(const RowBelowSky &c)
{
    const int w = 64;
    const int h = 48;
    const int x0 = 40;
    const int width = x0 + 3 * c.step + w + 80;
    const int height = 2 * h + 8;
    const int rowTop = h + 4;
    Bgr24 scene = fixtures::scene(width, height, c.seed);
    fixtures::Rng rng(c.seed * 7 + 1);
    // The skyline steps every 6 columns.
    int rise = 0;
    for (int x = 0; x < width; ++x) {
        if (x % 6 == 0) {
            rise = rng.uniform(0, c.skyline);
        }
        for (int y = 0; y < rowTop + rise; ++y) {
            const auto v = uint8_t(std::clamp(180 + c.gradient * y / height, 0, 255));
            scene.set(x, y, v, uint8_t(v - 20), uint8_t(v - 60));
        }
    }
    const int above = rowTop - h + c.overlap;
    return arrangementtest::Views(scene,
                                  {{x0 + c.tower, above},
                                   {x0, rowTop},
                                   {x0 + c.step, rowTop},
                                   {x0 + 2 * c.step, rowTop},
                                   {x0 + 3 * c.step, rowTop},
                                   {x0 + 3 * c.step + c.building, above},
                                   {x0 + 3 * c.step + c.building2, above}},
                                  w, h);
}

// The cheapest chain of these rows goes past a row photo that both of its
// neighbours overlap (it starts at the photo above, or joins row photos
// two apart); only the seating puts it back between them. Arranged, the
// row leads in its order and the photos above follow, set aside; stitched,
// the row keeps its four photos in their order and drops the others. The
// automatic stitch, which finds the layout itself, keeps the same row.
TEST(Arrangement, ARowWithPhotosAboveItsEndsIsSeatedInOrderBeforeThem)
{
    const RowBelowSky rows[] = {
        // Without the seating arranged 0 6 5 2 1 3 4, and the stitch refused.
        {1136027250u, 20, 9, 0, -8, 26, 18, 10},
        // Without the seating arranged 1 2 4 3 0 5 6, and the stitch refused.
        {3271104457u, 25, 12, 15, -10, 29, 22, 46},
        // Without the seating arranged 1 3 4 2 5 6 0, and stitched so.
        {2662737826u, 23, 7, -5, 6, 46, 21, 54},
    };
    for (const RowBelowSky &row : rows) {
        for (const std::vector<int> &handed : {Iota(7), std::vector<int>{4, 0, 6, 2, 5, 1, 3}}) {
            SCOPED_TRACE(std::to_string(row.seed) + " handed " + ::testing::PrintToString(handed));
            Session s;
            s.checkSizes = false;
            ASSERT_EQ(s.open(STITCH_HORIZONTAL, RowBelowSkyPhotos(row), handed), 0);
            s.cols = 7;
            s.rows = 1;
            ASSERT_EQ(s.arrange(false), 0);
            std::vector<int> order = s.pathOrder();
            ASSERT_EQ(order.size(), 7u);
            EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), Iota(4, 1));
            EXPECT_EQ(s.ctx->m_nArrangedKept, 4);

            QStringList kept;
            STITCH_HANDLE result = nullptr;
            ASSERT_EQ(StitchEngine_Stitch(s.ctx, 0, &s.cols, &s.rows, &kept, &result, nullptr, nullptr, nullptr,
                                          nullptr, nullptr),
                      0);
            std::vector<int> stitched;
            for (const QString &path : kept) {
                stitched.push_back(PhotoNumber(path));
            }
            EXPECT_EQ(stitched, Iota(4, 1));
            EXPECT_EQ(s.cols, 4);

            // The automatic road finds the same row, seated the same way.
            // The engine calls one host at a time: this one's context goes first.
            s.close();
            Session a;
            a.checkSizes = false;
            ASSERT_EQ(a.open(STITCH_HORIZONTAL, RowBelowSkyPhotos(row), handed), 0);
            enginetest::AutoOutputs out{7, 1};
            ASSERT_EQ(a.stitchAuto(out), 0);
            EXPECT_EQ(out.layout, STITCH_HORIZONTAL);
            EXPECT_EQ(a.pathOrder(), Iota(4, 1));
            EXPECT_EQ(out.cols, 4);
        }
    }
}

// The same rows turned into columns, each photo mirrored about its
// diagonal: the photos beside the column's ends are set aside and the
// column's own photos seated in order before them, as a row's are, and the
// stitch keeps the column's four.
TEST(Arrangement, AColumnWithPhotosBesideItsEndsIsSeatedInOrderBeforeThem)
{
    const RowBelowSky rows[] = {
        {1136027250u, 20, 9, 0, -8, 26, 18, 10},
        {3271104457u, 25, 12, 15, -10, 29, 22, 46},
        {2662737826u, 23, 7, -5, 6, 46, 21, 54},
    };
    for (const RowBelowSky &row : rows) {
        for (const std::vector<int> &handed : {Iota(7), std::vector<int>{4, 0, 6, 2, 5, 1, 3}}) {
            SCOPED_TRACE(std::to_string(row.seed) + " handed " + ::testing::PrintToString(handed));
            Session s;
            s.checkSizes = false;
            ASSERT_EQ(s.open(STITCH_VERTICAL, arrangementtest::Transposed(RowBelowSkyPhotos(row)), handed), 0);
            s.cols = 1;
            s.rows = 7;
            ASSERT_EQ(s.arrange(false), 0);
            // A column runs from its lowest photo up.
            const std::vector<int> column = {4, 3, 2, 1};
            const std::vector<int> order = s.pathOrder();
            ASSERT_EQ(order.size(), 7u);
            EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), column);
            EXPECT_EQ(s.ctx->m_nArrangedKept, 4);

            QStringList kept;
            STITCH_HANDLE result = nullptr;
            ASSERT_EQ(StitchEngine_Stitch(s.ctx, 0, &s.cols, &s.rows, &kept, &result, nullptr, nullptr, nullptr,
                                          nullptr, nullptr),
                      0);
            std::vector<int> stitched;
            for (const QString &path : kept) {
                stitched.push_back(PhotoNumber(path));
            }
            EXPECT_EQ(stitched, column);
            EXPECT_EQ(s.rows, 4);
        }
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

// ---------------------------------------------------------------------------
// Grid fillings
// ---------------------------------------------------------------------------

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
        EXPECT_EQ(rec.m_photo.strPath, s.paths[i]);
        targets.push_back(rec.m_arrange.nTargetRow * 3 + rec.m_arrange.nTargetCol);
        EXPECT_NE(rec.m_arrange.pCandRight, nullptr);
        EXPECT_NE(rec.m_arrange.pCandBelow, nullptr);
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, Iota(6));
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
    ASSERT_LT(rec[0].m_arrange.pCandRight[0].cost, kChainNoLink) << "the fixture needs a cheap wrong match";
    ASSERT_LT(rec[1].m_arrange.pCandRight[0].cost, kChainNoLink);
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
                             // last photo out, so the grid is refused.
                             ShapeCase{"five", 5, true, 0, 0, 2, 2, STITCH_E_NOLAYOUT},
                             ShapeCase{"seven", 7, true, 0, 0, 2, 3, STITCH_E_NOLAYOUT},
                             // Fifteen fits neither 3 x 5 nor 5 x 3 within 4 x 4.
                             ShapeCase{"fifteen", 15, true, 0, 0, 2, 7, STITCH_E_NOLAYOUT},
                             ShapeCase{"one", 1, true, 0, 0, 1, 1}, ShapeCase{"two", 2, true, 0, 0, 2, 1},
                             ShapeCase{"six", 6, true, 0, 0, 2, 3}, ShapeCase{"eight", 8, true, 0, 0, 2, 4},
                             ShapeCase{"twelve", 12, true, 0, 0, 3, 4},
                             // Without the automatic grid the caller's shape is the only one.
                             ShapeCase{"six_fixed_three_by_two", 6, false, 3, 2, 3, 2}),
                         [](const ::testing::TestParamInfo<ShapeCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Degenerate inputs
// ---------------------------------------------------------------------------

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

} // namespace
