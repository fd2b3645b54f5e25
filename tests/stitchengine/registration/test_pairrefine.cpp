// Pair point refinement and redundant photo removal over real engine
// contexts: crops of one wide scene with known offsets.

#include "model/StitchContext.h"
#include "registration/PairRefine.h"
#include "registration/PatchSearch.h"
#include "registration/Registration.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using fixtures::Bgr24;

namespace {

constexpr double kFocal = 8000.0;

struct Crop {
    int x, y;
};

// One engine context over crops of a scene, destroyed with the fixture.
class Registration {
public:
    void open(int layout, const std::vector<Bgr24> &photos) { ASSERT_EQ(0, m_session.open(layout, photos)); }

    CStitchContext *ctx() const { return m_session.ctx; }
    CStitchImage &at(int i) const { return m_session.at(i); }
    enginetest::EngineHost &host() { return m_session.host; }

    // The whole registration with the focal length held at kFocal.
    int run()
    {
        ctx()->m_nModel = MODEL_FIXED_FOCAL;
        ctx()->m_dFocal = kFocal;
        return CRegistration(ctx()).Run();
    }

    // The mean offset of a record's right (or below) set in level-0 pixels
    // at the finest level.
    POINT offset(int i, bool bRight = true) const
    {
        const POINT m = CPairRefiner::MeanOffset(bRight ? at(i).m_right.points : at(i).m_below.points);
        const int factor = LevelFactor(ctx()->m_nFinestLevel);
        return POINT{m.x * factor, m.y * factor};
    }

    QStringList keptPaths() const
    {
        QStringList out;
        for (int i = 0; i < ctx()->m_grid.m_nCount; ++i) {
            out << at(i).m_photo.strPath;
        }
        return out;
    }

private:
    enginetest::EngineSession m_session;
};

std::vector<Bgr24> cropsOf(const Bgr24 &scene, const std::vector<Crop> &crops, int w, int h)
{
    std::vector<Bgr24> out;
    for (const Crop &c : crops) {
        out.push_back(fixtures::crop(scene, c.x, c.y, w, h));
    }
    return out;
}

const Bgr24 &wideScene()
{
    static const Bgr24 scene = fixtures::scene(1300, 330, 41);
    return scene;
}

// B's origin in A in engine rows (stored bottom-up): x as is, y mirrored.
POINT engineOffset(const Crop &a, const Crop &b)
{
    return POINT{b.x - a.x, -(b.y - a.y)};
}

bool samePointSet(const PairPointSet &a, const PairPointSet &b)
{
    return a.nCount == b.nCount && std::memcmp(a.pairs, b.pairs, sizeof(ControlPointPair) * a.nCount) == 0;
}

} // namespace

TEST(PairRefine, FourCropsOfAWidePhotoGiveTheirOffsets)
{
    const std::vector<Crop> crops = {{0, 5}, {260, 11}, {540, 2}, {790, 8}};
    Registration reg;
    reg.open(STITCH_HORIZONTAL, cropsOf(wideScene(), crops, 400, 300));
    ASSERT_EQ(0, reg.run());
    ASSERT_EQ(4, reg.ctx()->m_grid.m_nCols);
    for (int i = 0; i < 3; ++i) {
        const POINT truth = engineOffset(crops[i], crops[i + 1]);
        const POINT got = reg.offset(i);
        EXPECT_NEAR(truth.x, got.x, 2) << "pair " << i;
        EXPECT_NEAR(truth.y, got.y, 2) << "pair " << i;
        EXPECT_EQ(0, reg.at(i).m_right.bSynthetic) << "pair " << i;
        EXPECT_GT(reg.at(i).m_right.points.nCount, 2) << "pair " << i;
        // The overlap rectangles follow the offset.
        EXPECT_NEAR(truth.x, reg.at(i).m_right.rcOverlap.left, 2) << "pair " << i;
        EXPECT_EQ(0, reg.at(i).m_right.rcOverlapNb.left) << "pair " << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(1, reg.at(i).m_bKeep) << i;
    }
}

TEST(PairRefine, ColumnOfCropsGivesTheirOffsets)
{
    const Bgr24 tall = fixtures::scene(330, 1000, 43);
    const std::vector<Crop> crops = {{5, 0}, {12, 230}, {3, 470}};
    std::vector<Bgr24> photos;
    // The column runs downwards in engine rows: hand the photos over from
    // the bottom of the scene up.
    for (auto it = crops.rbegin(); it != crops.rend(); ++it) {
        photos.push_back(fixtures::crop(tall, it->x, it->y, 300, 400));
    }
    Registration reg;
    reg.open(STITCH_VERTICAL, photos);
    ASSERT_EQ(0, reg.run());
    for (int i = 0; i < 2; ++i) {
        const Crop &a = crops[2 - i];
        const Crop &b = crops[1 - i];
        const POINT got = reg.offset(i, false);
        EXPECT_NEAR(b.x - a.x, got.x, 2) << i;
        EXPECT_NEAR(a.y - b.y, got.y, 2) << i;
        EXPECT_EQ(0, reg.at(i).m_below.bSynthetic) << i;
    }
}

TEST(PairRefine, RepeatRunsGiveIdenticalResults)
{
    // Only one context works at a time: keep what the first run left.
    struct Result {
        PairPointSet points;
        CMatrix3 transform;
        RECT overlap;
    };
    const std::vector<Crop> crops = {{0, 5}, {260, 11}, {540, 2}, {790, 8}};
    std::vector<Result> runs[2];
    for (auto &run : runs) {
        Registration reg;
        reg.open(STITCH_HORIZONTAL, cropsOf(wideScene(), crops, 400, 300));
        ASSERT_EQ(0, reg.run());
        for (int i = 0; i < 4; ++i) {
            run.push_back(Result{reg.at(i).m_right.points, reg.at(i).m_right.transform, reg.at(i).m_right.rcOverlap});
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(samePointSet(runs[0][i].points, runs[1][i].points)) << i;
        EXPECT_EQ(0, std::memcmp(runs[0][i].transform.m, runs[1][i].transform.m, sizeof runs[0][i].transform.m)) << i;
        EXPECT_TRUE(EqualRect(&runs[0][i].overlap, &runs[1][i].overlap)) << i;
    }
}

TEST(RedundantPhoto, NearDuplicateIsRemovedAndTheGapBridged)
{
    // Photo 2 repeats photo 1 moved by 5 % of the width.
    const std::vector<Crop> crops = {{0, 5}, {270, 9}, {290, 9}, {560, 4}};
    Registration reg;
    reg.open(STITCH_HORIZONTAL, cropsOf(wideScene(), crops, 400, 300));
    std::vector<STITCH_HANDLE *> levels;
    for (int i = 0; i < 4; ++i) {
        levels.push_back(reg.at(i).m_photo.phLevels);
    }
    ASSERT_EQ(0, reg.run());
    EXPECT_EQ(3, reg.ctx()->m_grid.m_nCols);
    EXPECT_EQ(3, reg.ctx()->m_grid.m_nCount);
    EXPECT_EQ((QStringList{"photo0", "photo1", "photo3"}), reg.keptPaths());
    // The removed record went to the end, moved with its own resources.
    EXPECT_EQ(QStringLiteral("photo2"), reg.at(3).m_photo.strPath);
    const int order[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(levels[order[i]], reg.at(i).m_photo.phLevels) << i;
    }
    const POINT bridged = engineOffset(crops[1], crops[3]);
    EXPECT_NEAR(bridged.x, reg.offset(1).x, 2);
    EXPECT_NEAR(bridged.y, reg.offset(1).y, 2);
    EXPECT_EQ(0, reg.at(1).m_right.bSynthetic);
    const POINT last = engineOffset(crops[0], crops[1]);
    EXPECT_NEAR(last.x, reg.offset(0).x, 2);
}

TEST(RedundantPhoto, NearDuplicateAtTheEndOfTheRowLeavesIt)
{
    const std::vector<Crop> crops = {{0, 5}, {270, 9}, {287, 9}};
    Registration reg;
    reg.open(STITCH_HORIZONTAL, cropsOf(wideScene(), crops, 400, 300));
    ASSERT_EQ(0, reg.run());
    EXPECT_EQ(2, reg.ctx()->m_grid.m_nCols);
    EXPECT_EQ((QStringList{"photo0", "photo1"}), reg.keptPaths());
    EXPECT_NEAR(270, reg.offset(0).x, 2);
}

TEST(RedundantPhoto, NothingLeavesTwoPhotosOrAGrid)
{
    {
        Registration reg;
        reg.open(STITCH_HORIZONTAL, cropsOf(wideScene(), {{0, 5}, {18, 5}}, 400, 300));
        ASSERT_EQ(0, reg.run());
        EXPECT_EQ(2, reg.ctx()->m_grid.m_nCols);
        EXPECT_EQ(1, reg.at(1).m_bKeep);
    }
    {
        // A 2 x 2 grid whose right column repeats the left one closely.
        const Bgr24 big = fixtures::scene(700, 620, 47);
        std::vector<Bgr24> photos = {fixtures::crop(big, 0, 300, 400, 300), fixtures::crop(big, 20, 300, 400, 300),
                                     fixtures::crop(big, 0, 80, 400, 300), fixtures::crop(big, 20, 80, 400, 300)};
        Registration reg;
        reg.open(STITCH_TILE, photos);
        enginetest::reshapeGrid(*reg.ctx(), 2, 2);
        ASSERT_EQ(0, reg.run());
        EXPECT_EQ(2, reg.ctx()->m_grid.m_nCols);
        EXPECT_EQ(2, reg.ctx()->m_grid.m_nRows);
        EXPECT_EQ(4, reg.ctx()->m_grid.m_nCount);
    }
}

TEST(RedundantPhoto, BridgedFailureIsPassedOnAndRecordsAreNotDuplicated)
{
    const std::vector<Crop> crops = {{0, 5}, {270, 9}, {290, 9}, {560, 4}};
    Registration reg;
    reg.open(STITCH_HORIZONTAL, cropsOf(wideScene(), crops, 400, 300));
    CStitchContext *ctx = reg.ctx();
    const int level = ctx->m_nCoarsestLevel;
    ASSERT_GE(level, 1);
    for (int i = 0; i < 3; ++i) {
        CStitchImage &r = ctx->m_grid.m_pRecords[i];
        r.m_right.points.nCount = 1;
        r.m_right.points.pairs[0] = ControlPointPair{POINT{crops[i + 1].x - crops[i].x, 0}, POINT{0, 0}};
        CPairRefiner::UpdateOverlapFromCoarse(r, ctx->m_grid.m_pRecords[i + 1], PairSide::Right, 0);
    }
    // Photo 2 is marked; the photo after it cannot supply its level: the
    // levels it would be made again from are gone, and so is the photo.
    reg.at(2).m_bKeep = 0;
    for (int L = 1; L <= level; ++L) {
        reg.at(3).FreeLevel(L);
    }
    reg.host().photos.erase(reg.at(3).m_photo.strPath);
    CPairRefiner refiner(ctx);
    EXPECT_EQ(STITCH_E_BADINPUT, refiner.RemoveRedundantImage(MakeCell(2, 0), MakeCell(3, 0), level, PairSide::Right));
    EXPECT_EQ(3, ctx->m_grid.m_nCols);
    std::set<STITCH_HANDLE *> arrays;
    for (int i = 0; i < 4; ++i) {
        arrays.insert(reg.at(i).m_photo.phLevels);
    }
    EXPECT_EQ(4u, arrays.size());
    EXPECT_EQ((QStringList{"photo0", "photo1", "photo3"}), reg.keptPaths());
}

TEST(PairRefine, ThinOverlapGetsMovedSyntheticPairs)
{
    const std::vector<Crop> crops = {{0, 5}, {260, 11}, {540, 2}};
    Registration reg;
    reg.open(STITCH_HORIZONTAL, cropsOf(wideScene(), crops, 400, 300));
    CStitchContext *ctx = reg.ctx();
    const int level = ctx->m_nCoarsestLevel;
    const int factor = LevelFactor(level);
    const int w = 400 / factor;
    // The neighbour overlaps by 10 level pixels.
    CStitchImage &a = reg.at(0);
    a.m_right.points.nCount = 1;
    a.m_right.points.pairs[0] = ControlPointPair{POINT{w - 10, 1}, POINT{0, 0}};
    a.m_right.bSynthetic = 0;
    CPairRefiner refiner(ctx);
    ASSERT_EQ(0, refiner.RefinePairFromCoarse(MakeCell(0, 0), MakeCell(1, 0), level, PairSide::Right));
    EXPECT_EQ(1, a.m_right.bSynthetic);
    ASSERT_EQ(3, a.m_right.points.nCount);
    for (int i = 0; i < 3; ++i) {
        const ControlPointPair &p = a.m_right.points.pairs[i];
        EXPECT_EQ(w - 10, p.ptImage.x - p.ptNeighbour.x);
        EXPECT_EQ(1, p.ptImage.y - p.ptNeighbour.y);
    }
}

TEST(PairRefine, FailedMatchingOnALaterLevelKeepsSyntheticPointsOffTheEdge)
{
    // Two unrelated photos: nothing survives the RANSAC.
    Registration reg;
    reg.open(STITCH_HORIZONTAL, {fixtures::noise(400, 300, 1), fixtures::noise(400, 300, 2)});
    CStitchContext *ctx = reg.ctx();
    ctx->m_dFocal = 500.0;
    const int level = 1;
    CStitchImage &a = reg.at(0);
    SetRect(&a.m_right.rcOverlapNb, 0, 0, 399, 299);
    // A rotation that sends the neighbour's points well past A's right edge.
    const double phi = 0.9;
    CMatrix3 &t = a.m_right.transform;
    t.Zero();
    t(0, 0) = std::cos(phi);
    t(0, 2) = -std::sin(phi);
    t(1, 1) = 1.0;
    t(2, 0) = std::sin(phi);
    t(2, 2) = std::cos(phi);
    CPairRefiner refiner(ctx);
    ASSERT_EQ(0, refiner.RefinePairFromModel(MakeCell(0, 0), MakeCell(1, 0), level, PairSide::Right));
    EXPECT_EQ(1, a.m_right.bSynthetic);
    ASSERT_EQ(3, a.m_right.points.nCount);
    const int w = 400 / LevelFactor(level);
    bool clamped = false;
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(a.m_right.points.pairs[i].ptImage.x, w - 4) << i;
        clamped = clamped || a.m_right.points.pairs[i].ptImage.x == w - 4;
    }
    EXPECT_TRUE(clamped);
}

TEST(PairRefine, GridProgressCountsSkippedPairs)
{
    const Bgr24 big = fixtures::scene(700, 620, 47);
    std::vector<Bgr24> photos = {fixtures::crop(big, 0, 300, 400, 300), fixtures::crop(big, 250, 300, 400, 300),
                                 fixtures::crop(big, 0, 80, 400, 300), fixtures::crop(big, 250, 80, 400, 300)};
    Registration reg;
    reg.open(STITCH_TILE, photos);
    CStitchContext *ctx = reg.ctx();
    enginetest::reshapeGrid(*ctx, 2, 2);
    reg.at(3).m_bInUse = 0;
    reg.host().progress.clear();
    CPairRefiner refiner(ctx);
    ASSERT_EQ(0, refiner.RefineLevel(ctx->m_nCoarsestLevel, true, 0, 40));
    EXPECT_EQ((std::vector<int>{0, 10, 20, 30}), reg.host().progress);
}

TEST(PairRefine, DirectionFilter)
{
    PairPointSet set;
    const ControlPointPair pairs[] = {
        {{50, 10}, {10, 12}}, // right: stays
        {{5, 10}, {10, 10}},  // right: moves left
        {{50, 40}, {10, 10}}, // right: |dy| = 30 >= 100 / 4
        {{50, 34}, {10, 10}}, // right: |dy| = 24 stays
        {{12, 60}, {10, 10}}, // right: |dy| too large; below: stays
    };
    set.nCount = 5;
    std::copy(std::begin(pairs), std::end(pairs), set.pairs);
    PairPointSet right = set;
    CPairRefiner::FilterPairs(right, 80, 100, PairSide::Right);
    ASSERT_EQ(2, right.nCount);
    EXPECT_EQ(10, right.pairs[0].ptImage.y);
    EXPECT_EQ(34, right.pairs[1].ptImage.y);
    PairPointSet below = set;
    // Below: y1 >= y2 and |x1 - x2| < 80 / 4, order kept.
    CPairRefiner::FilterPairs(below, 80, 100, PairSide::Below);
    ASSERT_EQ(2, below.nCount);
    EXPECT_EQ(5, below.pairs[0].ptImage.x);
    EXPECT_EQ(12, below.pairs[1].ptImage.x);
}

// A rejected patch search may still have moved its point onto the window
// that lost the final test (too different under the rotation models); the
// snap must keep the caller's point unless the search accepted. Two
// unrelated noise photos give exactly that: some best window, far too
// different to trust.
TEST(PairRefine, SnapKeepsThePointWhenTheSearchRejects)
{
    constexpr int kSide = 64;
    const Bgr24 current = fixtures::noise(kSide, kSide, 7);
    const Bgr24 neighbour = fixtures::noise(kSide, kSide, 8);
    const POINT p{32, 32};
    const POINT q{30, 30};
    constexpr int kRadius = 6;

    // The engine holds rows bottom-up: the same search straight on the
    // pixels, to know what the search itself does with this input.
    auto flipped = [](const Bgr24 &src) {
        Bgr24 out(src.width, src.height);
        for (int y = 0; y < src.height; ++y) {
            std::memcpy(out.row(y), src.row(src.height - 1 - y), static_cast<size_t>(src.width) * 3);
        }
        return out;
    };
    const Bgr24 engineCurrent = flipped(current);
    const Bgr24 engineNeighbour = flipped(neighbour);
    uint8_t patch[kPatchBytes];
    CutPatch(engineNeighbour.pixels.data(), engineNeighbour.stride, p.x - 4, p.y - 4, patch);
    const RECT search{q.x - kRadius - 4, q.y - kRadius - 4, q.x + kRadius + 5, q.y + kRadius + 5};
    POINT rejectedAt = q;
    ASSERT_EQ(-1.0, PatchSearchPixels(engineCurrent.pixels.data(), engineCurrent.stride, patch, search, &rejectedAt,
                                      PatchModel::Rotation));
    ASSERT_FALSE(rejectedAt.x == q.x && rejectedAt.y == q.y) << "the fixture no longer moves a rejected point";
    POINT acceptedAt = q;
    ASSERT_GT(PatchSearchPixels(engineCurrent.pixels.data(), engineCurrent.stride, patch, search, &acceptedAt,
                                PatchModel::Affine),
              8.0);

    const struct {
        const char *name;
        int model;
        POINT expected;
    } cases[] = {
        {"rotation: rejected, q stays", MODEL_ROTATION, q},
        {"affine: accepted, q moves", MODEL_AFFINE, acceptedAt},
    };
    for (const auto &c : cases) {
        Registration reg;
        reg.open(STITCH_HORIZONTAL, {current, neighbour});
        reg.ctx()->m_nModel = c.model;
        POINT out = q;
        ASSERT_EQ(0, CPairRefiner(reg.ctx()).SnapControlPoint(MakeCell(0, 0), PairSide::Right, kRadius, p, &out))
            << c.name;
        EXPECT_EQ(c.expected.x, out.x) << c.name;
        EXPECT_EQ(c.expected.y, out.y) << c.name;
    }
}

TEST(PairRefine, LevelZeroIsFetchedOncePerPhotoAndGivenBackAfterTheWalk)
{
    // Small photos: every photo a coming pair needs keeps its level 0, so
    // the finest walk fetches each photo once however many pairs it is in;
    // a removed near-duplicate is fetched again at most once.
    const Bgr24 big = fixtures::scene(700, 620, 47);
    const struct {
        const char *name;
        int layout;
        std::vector<Bgr24> photos;
        int maxLoads;
    } cases[] = {
        {"row", STITCH_HORIZONTAL, cropsOf(wideScene(), {{0, 5}, {260, 11}, {540, 2}, {790, 8}}, 400, 300), 4},
        {"row with a near-duplicate", STITCH_HORIZONTAL,
         cropsOf(wideScene(), {{0, 5}, {270, 9}, {290, 9}, {560, 4}}, 400, 300), 5},
        {"grid",
         STITCH_TILE,
         {fixtures::crop(big, 0, 300, 400, 300), fixtures::crop(big, 250, 300, 400, 300),
          fixtures::crop(big, 0, 80, 400, 300), fixtures::crop(big, 250, 80, 400, 300)},
         4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Registration reg;
        reg.open(c.layout, c.photos);
        if (c.layout == STITCH_TILE) {
            enginetest::reshapeGrid(*reg.ctx(), 2, 2);
        }
        ASSERT_EQ(0, reg.ctx()->m_nFinestLevel);
        const int before = reg.host().loads;
        ASSERT_EQ(0, reg.run());
        EXPECT_LE(reg.host().loads - before, c.maxLoads);
        EXPECT_GE(reg.host().loads - before, reg.ctx()->m_grid.m_nCount);
        EXPECT_TRUE(reg.host().liveLoaded.empty());
    }
}
