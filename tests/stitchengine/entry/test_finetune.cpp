// The fine-tune operations on hand-built point sets: which control points
// are read out of an overlap, the argument and triangle checks of setting
// them, the seam preview's refusals, and snapping a control point.

#include "StitchEngine.h"
#include "StitchEngineStitch.h"
#include "model/StitchContext.h"
#include "support_enginehost.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>
#include <vector>

using enginetest::EngineHost;

namespace {

class Finetune : public ::testing::Test {
protected:
    // n noise photos of w x h in a row (or the given layout).
    CStitchContext *Open(int layout, int n, int w = 80, int h = 60)
    {
        const StitchCallbacks cb = m_host.callbacks();
        CStitchContext *ctx = StitchEngine_Create(layout, SCALE_ORIGINAL, 0, &cb);
        if (ctx == nullptr) {
            return nullptr;
        }
        QStringList paths;
        std::vector<StitchImageSize> sizes;
        for (int i = 0; i < n; ++i) {
            m_host.add(QString::number(i), fixtures::noise(w, h, uint32_t(i + 1)));
            paths << QString::number(i);
            sizes.push_back(StitchImageSize{w, h});
        }
        if (StitchEngine_SetImages(ctx, n, paths, sizes.data()) != STITCH_OK) {
            StitchEngine_Destroy(ctx);
            return nullptr;
        }
        return ctx;
    }

    static void SetPoints(PairPointSet &set, const std::vector<ControlPointPair> &pairs)
    {
        set.nCount = int32_t(pairs.size());
        std::copy(pairs.begin(), pairs.end(), set.pairs);
    }

    fixtures::ScopedCacheHome m_cache;
    EngineHost m_host;
};

bool SamePair(const ControlPointPair &a, const ControlPointPair &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

ControlPointPair Pair(int x1, int y1, int x2, int y2)
{
    return ControlPointPair{{x1, y1}, {x2, y2}};
}

TEST_F(Finetune, ReadingChecksItsArgumentsAndTheNeighbour)
{
    CStitchContext *row = Open(STITCH_HORIZONTAL, 3);
    CStitchContext *ring = nullptr;
    ASSERT_NE(row, nullptr);
    const std::vector<ControlPointPair> four = {Pair(40, 40, 2, 40), Pair(50, 35, 12, 35), Pair(45, 50, 7, 50),
                                                Pair(42, 45, 4, 45)};
    for (int i = 0; i < 3; ++i) {
        SetPoints(row->m_grid.m_pRecords[i].m_ptsRight, four);
    }
    ControlPointPair out[5];
    int32_t count = 0;
    struct Case {
        const char *name;
        CStitchContext *ctx;
        StitchCell cell;
        bool toRight;
        ControlPointPair *out;
        int expected;
    };
    const Case cases[] = {
        {"null context", nullptr, MakeCell(0, 0), true, out, STITCH_E_INVALIDARG},
        {"null output", row, MakeCell(0, 0), true, nullptr, STITCH_E_INVALIDARG},
        {"middle pair", row, MakeCell(1, 0), true, out, STITCH_OK},
        {"last column of an open row has no right neighbour", row, MakeCell(2, 0), true, out, STITCH_E_BADINPUT},
        {"no row below", row, MakeCell(0, 0), false, out, STITCH_E_BADINPUT},
        {"outside the grid", row, MakeCell(5, 0), true, out, STITCH_E_BADINPUT},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StitchEngine_GetControlPoints(c.ctx, c.cell, c.toRight, c.out), c.expected) << c.name;
        EXPECT_EQ(StitchEngine_GetFiveControlPoints(c.ctx, c.cell, c.toRight, c.out, &count), c.expected) << c.name;
    }
    StitchEngine_Destroy(row);

    // The closed row wraps its last photo to the first.
    ring = Open(STITCH_360, 3);
    ASSERT_NE(ring, nullptr);
    SetPoints(ring->m_grid.m_pRecords[2].m_ptsRight, four);
    EXPECT_EQ(StitchEngine_GetControlPoints(ring, MakeCell(2, 0), true, out), STITCH_OK);
    // Fewer than three pairs (before a stitch, or a coarse offset) give none.
    for (int n : {0, 1, 2}) {
        ring->m_grid.m_pRecords[2].m_ptsRight.nCount = n;
        EXPECT_EQ(StitchEngine_GetControlPoints(ring, MakeCell(2, 0), true, out), STITCH_E_BADINPUT) << n;
        EXPECT_EQ(StitchEngine_GetFiveControlPoints(ring, MakeCell(2, 0), true, out, &count), STITCH_E_BADINPUT) << n;
    }
    StitchEngine_Destroy(ring);
}

TEST_F(Finetune, ThreePicksFollowTheExtremesAndAvoidALine)
{
    CStitchContext *ctx = Open(STITCH_HORIZONTAL, 2, 200, 200);
    ASSERT_NE(ctx, nullptr);
    ctx->m_nFinestLevel = 1; // every coordinate read out is doubled
    struct Case {
        const char *name;
        bool toRight;
        std::vector<ControlPointPair> set;
        int picks[3];
    };
    const std::vector<Case> cases = {
        // Right pair: largest y, largest x, smallest y among the pairs below
        // row 31 in both photos; pair 0 (y = 20) takes no part.
        {"right pair",
         true,
         {Pair(90, 20, 5, 20), Pair(60, 40, 5, 40), Pair(95, 60, 8, 60), Pair(70, 80, 6, 80), Pair(65, 50, 6, 33)},
         {3, 2, 1}},
        // Below pair: largest x, largest y, smallest x among the pairs left of
        // width / 2 - 31 = 69 in both photos; pair 1 (x = 80) takes no part.
        {"below pair",
         false,
         {Pair(30, 60, 30, 5), Pair(80, 90, 30, 5), Pair(60, 70, 60, 8), Pair(10, 65, 10, 6), Pair(40, 75, 40, 9)},
         {2, 4, 3}},
        // Nothing takes part: every pick is pair 0, the next two pairs take
        // the first and the third place.
        {"no pair takes part",
         true,
         {Pair(10, 10, 5, 10), Pair(20, 12, 5, 12), Pair(30, 25, 5, 25), Pair(40, 5, 5, 5)},
         {1, 0, 2}},
        // The extremes lie on one line: the first pair off the line through
        // the first and third pick replaces the second pick.
        {"collinear extremes",
         true,
         {Pair(50, 40, 5, 40), Pair(60, 60, 5, 60), Pair(70, 80, 5, 80), Pair(55, 50, 5, 50), Pair(52, 70, 5, 70)},
         {2, 4, 0}},
    };
    ControlPointPair out[3];
    for (const Case &c : cases) {
        PairPointSet &set = c.toRight ? ctx->m_grid.m_pRecords[0].m_ptsRight : ctx->m_grid.m_pRecords[0].m_ptsBelow;
        SetPoints(set, c.set);
        // A column of two photos for the pair below, a row for the right pair.
        enginetest::reshapeGrid(*ctx, c.toRight ? 2 : 1, c.toRight ? 1 : 2);
        ASSERT_EQ(StitchEngine_GetControlPoints(ctx, MakeCell(0, 0), c.toRight, out), STITCH_OK) << c.name;
        for (int i = 0; i < 3; ++i) {
            const ControlPointPair &p = c.set[size_t(c.picks[i])];
            const ControlPointPair expected =
                Pair(2 * p.ptImage.x, 2 * p.ptImage.y, 2 * p.ptNeighbour.x, 2 * p.ptNeighbour.y);
            EXPECT_TRUE(SamePair(out[i], expected))
                << c.name << " place " << i << ": (" << out[i].ptImage.x << "," << out[i].ptImage.y << ")";
        }
    }
    StitchEngine_Destroy(ctx);
}

TEST_F(Finetune, UsersThreePairsAndFivePairsAreReadAsTheyAre)
{
    CStitchContext *ctx = Open(STITCH_HORIZONTAL, 2);
    ASSERT_NE(ctx, nullptr);
    ctx->m_nFinestLevel = 1;
    PairPointSet &set = ctx->m_grid.m_pRecords[0].m_ptsRight;
    // Collinear and all on row 0: the user's pairs are not re-picked.
    const std::vector<ControlPointPair> user = {Pair(1, 0, 2, 0), Pair(3, 0, 4, 0), Pair(5, 0, 6, 0)};
    SetPoints(set, user);
    ControlPointPair out[5];
    ASSERT_EQ(StitchEngine_GetControlPoints(ctx, MakeCell(0, 0), true, out), STITCH_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].ptImage.x, 2 * user[size_t(i)].ptImage.x);
        EXPECT_EQ(out[i].ptNeighbour.x, 2 * user[size_t(i)].ptNeighbour.x);
    }
    const std::vector<ControlPointPair> five = {Pair(1, 2, 3, 4), Pair(5, 6, 7, 8), Pair(9, 10, 11, 12),
                                                Pair(13, 14, 15, 16), Pair(17, 18, 19, 20)};
    SetPoints(set, five);
    int32_t count = 0;
    ASSERT_EQ(StitchEngine_GetFiveControlPoints(ctx, MakeCell(0, 0), true, out, &count), STITCH_OK);
    EXPECT_EQ(count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].ptImage.y, 2 * five[size_t(i)].ptImage.y);
        EXPECT_EQ(out[i].ptNeighbour.y, 2 * five[size_t(i)].ptNeighbour.y);
    }
    StitchEngine_Destroy(ctx);
}

TEST_F(Finetune, FivePicksAddTheFarCornerAndTheMiddle)
{
    CStitchContext *ctx = Open(STITCH_HORIZONTAL, 2, 200, 200);
    ASSERT_NE(ctx, nullptr);
    ctx->m_nFinestLevel = 0;
    // Picks: largest y (pair 0), largest x (pair 1), smallest y (pair 2).
    // Corner: x extreme farther from the mean of 40, 90, 60 is 90; y of
    // 100, 60, 40 is 100 -> (90, 100): pair 3 is nearest. Mean of the four
    // (68, 74): pair 5 lies on it, but pair 4, the nearest before it, lies
    // farther from the fourth pair and is taken instead.
    const std::vector<ControlPointPair> set = {Pair(40, 100, 1, 100), Pair(90, 60, 1, 60), Pair(60, 40, 1, 40),
                                               Pair(85, 98, 1, 98),   Pair(50, 50, 1, 50), Pair(68, 74, 1, 74)};
    SetPoints(ctx->m_grid.m_pRecords[0].m_ptsRight, set);
    ControlPointPair out[5];
    int32_t count = 0;
    ASSERT_EQ(StitchEngine_GetFiveControlPoints(ctx, MakeCell(0, 0), true, out, &count), STITCH_OK);
    EXPECT_EQ(count, 5);
    const int expected[5] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(SamePair(out[i], set[size_t(expected[i])])) << "place " << i;
    }
    StitchEngine_Destroy(ctx);
}

TEST_F(Finetune, ThreeUserPairsAreCompletedThroughTheTransform)
{
    CStitchContext *ctx = Open(STITCH_HORIZONTAL, 2, 200, 200);
    ASSERT_NE(ctx, nullptr);
    ctx->m_nFinestLevel = 0;
    ctx->m_nModel = MODEL_AFFINE;
    CStitchImage &a = ctx->m_grid.m_pRecords[0];
    // Identity with a shift of (2 x 30, 2 x 1): the neighbour lies 60 to the right.
    a.m_mRight = CMatrix3();
    a.m_mRight.m[0] = a.m_mRight.m[4] = a.m_mRight.m[8] = 1.0;
    a.m_mRight.m[2] = 30.0;
    a.m_mRight.m[5] = 1.0;
    a.m_rcOverlapRight = RECT{60, 0, 200, 90};
    const std::vector<ControlPointPair> user = {Pair(70, 10, 10, 9), Pair(90, 50, 30, 49), Pair(80, 90, 20, 89)};
    SetPoints(a.m_ptsRight, user);
    ControlPointPair out[5];
    int32_t count = 0;
    ASSERT_EQ(StitchEngine_GetFiveControlPoints(ctx, MakeCell(0, 0), true, out, &count), STITCH_OK);
    EXPECT_EQ(count, 5);
    // Fourth neighbour point: x of 10, 30, 20 -> mean 20, tie -> 30; y of 9,
    // 49, 89 -> mean 49, tie -> 89. Fifth: the mean of the four, (90 >> 2, 236 >> 2).
    EXPECT_EQ(out[3].ptNeighbour.x, 30);
    EXPECT_EQ(out[3].ptNeighbour.y, 89);
    EXPECT_EQ(out[4].ptNeighbour.x, 22);
    EXPECT_EQ(out[4].ptNeighbour.y, 59);
    // Mapped by the shift; the fourth is clamped to the overlap's last row.
    EXPECT_EQ(out[3].ptImage.x, 90);
    EXPECT_EQ(out[3].ptImage.y, 89);
    EXPECT_EQ(out[4].ptImage.x, 82);
    EXPECT_EQ(out[4].ptImage.y, 61);
    // The stored set is the user's still.
    EXPECT_EQ(a.m_ptsRight.nCount, 3);
    StitchEngine_Destroy(ctx);
}

TEST_F(Finetune, SettingRefusesBadArgumentsAndALopsidedTriangleUnchanged)
{
    CStitchContext *ctx = Open(STITCH_HORIZONTAL, 2, 400, 400);
    ASSERT_NE(ctx, nullptr);
    CStitchImage &a = ctx->m_grid.m_pRecords[0];
    const std::vector<ControlPointPair> estimated = {Pair(300, 40, 10, 41), Pair(350, 200, 60, 201),
                                                     Pair(320, 350, 30, 351), Pair(330, 100, 40, 101)};
    SetPoints(a.m_ptsRight, estimated);
    const PairPointSet before = a.m_ptsRight;
    const CMatrix3 transform = a.m_mRight;
    const int finest = ctx->m_nFinestLevel;
    ASSERT_GE(finest, 0);
    const int s = LevelFactor(finest);
    STITCH_HANDLE result = nullptr;
    RECT crop{};
    auto unchanged = [&](const char *name) {
        EXPECT_EQ(std::memcmp(&a.m_ptsRight, &before, sizeof before), 0) << name;
        EXPECT_EQ(std::memcmp(a.m_mRight.m, transform.m, sizeof transform.m), 0) << name;
        EXPECT_EQ(ctx->m_bFinetune, 0) << name;
        EXPECT_EQ(result, nullptr) << name;
    };

    ControlPointPair pairs[3] = {Pair(0, 0, 0, 0), Pair(100, 0, 100, 0), Pair(0, 100, 0, 100)};
    EXPECT_EQ(StitchEngine_SetControlPoints(nullptr, pairs, MakeCell(0, 0), true, &result, nullptr, nullptr, nullptr,
                                            nullptr, &crop),
              STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_SetControlPoints(ctx, nullptr, MakeCell(0, 0), true, &result, nullptr, nullptr, nullptr,
                                            nullptr, &crop),
              STITCH_E_INVALIDARG);
    unchanged("null pairs");
    EXPECT_EQ(StitchEngine_SetControlPoints(ctx, pairs, MakeCell(1, 0), true, &result, nullptr, nullptr, nullptr,
                                            nullptr, &crop),
              STITCH_E_BADINPUT);
    unchanged("no neighbour");
    EXPECT_EQ(StitchEngine_SetControlPointList(ctx, pairs, 2, MakeCell(0, 0), true, &result, nullptr, nullptr, nullptr,
                                               nullptr, &crop),
              STITCH_E_INVALIDARG);
    unchanged("two pairs");

    // One side 301 working-level pixels longer in the neighbour than in the
    // photo: refused, nothing changed; the caller's array is converted.
    ControlPointPair lopsided[3] = {Pair(0, 0, 0, 0), Pair(10 * s, 0, 311 * s, 0), Pair(0, 10 * s, 0, 10 * s)};
    EXPECT_EQ(StitchEngine_SetControlPoints(ctx, lopsided, MakeCell(0, 0), true, &result, nullptr, nullptr, nullptr,
                                            nullptr, &crop),
              STITCH_E_GEOMETRY);
    unchanged("lopsided triangle");
    EXPECT_EQ(lopsided[1].ptNeighbour.x, 311);
    StitchEngine_Destroy(ctx);
}

TEST_F(Finetune, PreviewRefusesMissingArgumentsAndPhotos)
{
    CStitchContext *ctx = Open(STITCH_HORIZONTAL, 2);
    ASSERT_NE(ctx, nullptr);
    uint16_t stored[4] = {2, 5, 0, 0};
    uint16_t *path = stored;
    uint16_t *none = nullptr;
    const BlendPointEdit edit{{5, 5}, {-1, -1}, {-1, -1}};
    bool changed = true;
    STITCH_HANDLE result = nullptr;
    struct Case {
        const char *name;
        CStitchContext *ctx;
        StitchCell cell;
        const BlendPointEdit *edit;
        bool *changed;
        uint16_t **path;
        int expected;
    };
    const Case cases[] = {
        {"null context", nullptr, MakeCell(0, 0), &edit, &changed, &path, STITCH_E_INVALIDARG},
        {"null changed", ctx, MakeCell(0, 0), &edit, nullptr, &path, STITCH_E_INVALIDARG},
        {"null seam", ctx, MakeCell(0, 0), &edit, &changed, nullptr, STITCH_E_INVALIDARG},
        {"no neighbour", ctx, MakeCell(1, 0), &edit, &changed, &path, STITCH_E_BADINPUT},
        {"null edit", ctx, MakeCell(0, 0), nullptr, &changed, &path, STITCH_E_INVALIDARG},
        // Nothing was composed: the warped photos cannot be read back.
        {"nothing composed", ctx, MakeCell(0, 0), &edit, &changed, &path, STITCH_E_INVALIDARG},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StitchEngine_FinetunePreview(c.ctx, c.cell, true, c.edit, false, c.changed, c.path, &result),
                  c.expected)
            << c.name;
    }
    // No seam in this overlap: no change, success.
    changed = true;
    EXPECT_EQ(StitchEngine_FinetunePreview(ctx, MakeCell(0, 0), true, &edit, false, &changed, &none, &result),
              STITCH_OK);
    EXPECT_FALSE(changed);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(ctx->m_hResult, nullptr);
    StitchEngine_Destroy(ctx);
    EXPECT_TRUE(m_host.liveAlloc.empty());
}

TEST_F(Finetune, RefineSnapsOntoTheNeighboursPoint)
{
    // The neighbour is the photo's right part from column 40 on, with one
    // value 3 off at the point, so that the true match is the only close one.
    const fixtures::Bgr24 photo = fixtures::noise(120, 80, 11);
    fixtures::Bgr24 neighbour = fixtures::crop(photo, 40, 0, 80, 80);
    uint8_t &blue = neighbour.row(40)[3 * 30];
    blue = blue > 128 ? blue - 3 : blue + 3;
    m_host.add("a", photo);
    m_host.add("b", neighbour);
    const StitchCallbacks cb = m_host.callbacks();
    CStitchContext *ctx = StitchEngine_Create(STITCH_HORIZONTAL, SCALE_ORIGINAL, 0, &cb);
    ASSERT_NE(ctx, nullptr);
    const StitchImageSize sizes[2] = {{120, 80}, {80, 80}};
    // A photo and the part of it its neighbour shows: sizes the interface
    // refuses, handed over without its check.
    ASSERT_EQ(HandOverImages(ctx, 2, QStringList{"a", "b"}, sizes), STITCH_OK);
    ctx->m_nModel = MODEL_AFFINE;

    const POINT inNeighbour{30, 40};
    POINT inImage{73, 37};
    EXPECT_EQ(StitchEngine_RefineControlPoint(ctx, MakeCell(0, 0), true, 1.0, &inNeighbour, &inImage), STITCH_OK);
    EXPECT_EQ(inImage.x, 70);
    EXPECT_EQ(inImage.y, 40);

    EXPECT_EQ(StitchEngine_RefineControlPoint(nullptr, MakeCell(0, 0), true, 1.0, &inNeighbour, &inImage),
              STITCH_E_BADINPUT);
    EXPECT_EQ(StitchEngine_RefineControlPoint(ctx, MakeCell(0, 0), true, 1.0, nullptr, &inImage), STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_RefineControlPoint(ctx, MakeCell(0, 0), true, 1.0, &inNeighbour, nullptr),
              STITCH_E_INVALIDARG);
    // The open row's last photo has no right neighbour.
    EXPECT_EQ(StitchEngine_RefineControlPoint(ctx, MakeCell(1, 0), true, 1.0, &inNeighbour, &inImage),
              STITCH_E_BADINPUT);
    StitchEngine_Destroy(ctx);
}

} // namespace
