// The affine compositor: its blend zones, the linear feathering across the
// left and upper zones, transforms that cannot be inverted, cancellation,
// and the affine creation mode through StitchEngine_Stitch.

#include "StitchEngine.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"
#include "support_spherescene.h"

#include "composition/AffineCompositor.h"
#include "composition/ComposeParts.h"
#include "composition/CompositionState.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/BlendRecord.h"
#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using enginetest::EngineHost;
using fixtures::Bgr24;

namespace {

constexpr int32_t kFar = int32_t(1) << 30;

QString TilePath(int k)
{
    return QStringLiteral("tile%1").arg(k);
}

// A context in the affine creation mode holding solid photos, and a
// composition state whose blend records place each photo by a pure
// translation (full column and row spans).

class AffineSession : public enginetest::EngineSession {
public:
    AffineSession(int layout, int cols, int rows, const std::vector<Bgr24> &photos) : EngineSession(TilePath)
    {
        // The compositor's own cases place photos of very different widths.
        checkSizes = false;
        if (open(layout, photos, {}, 0, 1) != STITCH_OK) {
            return;
        }
        enginetest::reshapeGrid(*ctx, cols, rows);
        state = new CCompositionState(ctx, unsigned(ctx->m_nFinestLevel));
        state->m_pBlendRecords = new CBlendRecord[size_t(cols * rows)];
        state->m_nBlendRecords = cols * rows;
        host.progress.clear();
    }
    ~AffineSession() { delete state; }

    bool ready() const { return state != nullptr; }

    // Cell k placed with its top-left corner at (x, y).
    void place(int k, int x, int y)
    {
        CStitchImage &record = ctx->m_grid.m_pRecords[k];
        record.m_place.mGlobal.SetIdentity();
        record.m_place.mGlobal.m[2] = x;
        record.m_place.mGlobal.m[5] = y;
        CBlendRecord &b = state->m_pBlendRecords[k];
        b.m_rcBounds = RECT{x, y, x + record.m_photo.nWidth, y + record.m_photo.nHeight};
        CBlendRecord::Allocate(b, b);
        for (int c = b.m_rcBounds.left; c < b.m_rcBounds.right; ++c) {
            b.ColumnSpan(c) = SpanPair{b.m_rcBounds.top, b.m_rcBounds.bottom - 1};
        }
        for (int r = b.m_rcBounds.top; r < b.m_rcBounds.bottom; ++r) {
            b.RowSpan(r) = SpanPair{b.m_rcBounds.left, b.m_rcBounds.right - 1};
        }
        RECT canvas = state->m_rcCanvas;
        if (IsRectEmpty(&canvas)) {
            state->m_rcCanvas = b.m_rcBounds;
        } else {
            UnionRect(&state->m_rcCanvas, &canvas, &b.m_rcBounds);
        }
        ctx->m_rcCanvas = state->m_rcCanvas;
    }

    // The zones of cell (c, r) and its place after clipping.
    void zones(int c, int r, RECT *place, RECT *outer, RECT *inner)
    {
        *place = state->m_pBlendRecords[r * ctx->m_grid.m_nCols + c].m_rcBounds;
        affine().AffineBlendZones(ctx->m_grid.GetAt(c, r), c, r, place, outer, inner);
    }

    // The blue channel of the result along one canvas row or column.
    std::vector<int> resultRow(int y) const
    {
        std::vector<int> out;
        const void *dib = ctx->m_hResult;
        for (int x = 0; x < enginetest::dibWidth(dib); ++x) {
            out.push_back(enginetest::dibBits(dib)[y * enginetest::dibStride(dib) + 3 * x]);
        }
        return out;
    }
    std::vector<int> resultColumn(int x) const
    {
        std::vector<int> out;
        const void *dib = ctx->m_hResult;
        for (int y = 0; y < enginetest::dibHeight(dib); ++y) {
            out.push_back(enginetest::dibBits(dib)[y * enginetest::dibStride(dib) + 3 * x]);
        }
        return out;
    }

    CAffineCompositor affine() { return CAffineCompositor(*state); }

    CCompositionState *state = nullptr;
};

Bgr24 Solid(int w, int h, uint8_t v)
{
    return fixtures::solid(w, h, v, v, v);
}

std::vector<int> Repeat(int n, int v)
{
    return std::vector<int>(size_t(n), v);
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const std::vector<int> &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// 40 fading to 240 across five pixels: weights 0, 51, 102, 153, 204 of 256.
const std::vector<int> kFade = {40, 79, 119, 159, 199};

} // namespace

TEST(AffineCompositor, BlendZonesLieBetweenNeighboursWithTheirWidthFromTheNarrowerPhoto)
{
    struct Row {
        const char *name;
        int layout;
        int leftWidth, rightWidth; // level-0 widths; the photos overlap by 20
        RECT leftOuter, leftInner, leftPlace;
        RECT rightOuter, rightInner, rightPlace;
    };
    // Left photo at 0, right photo at leftWidth - 20; the mid column lies
    // halfway between the right photo's left edge and the left photo's
    // right edge.
    const Row rows[] = {
        // 80 next to 80: 2 x 80/40 + 1 = 5 pixels around column 70.
        {"eighty_by_eighty",
         STITCH_HORIZONTAL,
         80,
         80,
         {-(kFar - 1), -(kFar - 1), 72, kFar - 1},
         {-(kFar - 2), -(kFar - 2), 67, kFar - 2},
         {0, 0, 73, 60},
         {68, -(kFar - 1), kFar - 1, kFar - 1},
         {73, -(kFar - 2), kFar - 2, kFar - 2},
         {68, 0, 140, 60}},
        // 79 next to 120: the narrower decides, 2 x 79/40 + 1 = 3 around 69.
        {"narrow_next_to_wide",
         STITCH_HORIZONTAL,
         79,
         120,
         {-(kFar - 1), -(kFar - 1), 70, kFar - 1},
         {-(kFar - 2), -(kFar - 2), 67, kFar - 2},
         {0, 0, 71, 60},
         {68, -(kFar - 1), kFar - 1, kFar - 1},
         {71, -(kFar - 2), kFar - 2, kFar - 2},
         {68, 0, 179, 60}},
        // The tile grid's left photo reaches past the zone: to mid + 2a.
        {"grid_row",
         STITCH_TILE,
         80,
         80,
         {-(kFar - 1), -(kFar - 1), 80, kFar - 1},
         {-(kFar - 2), -(kFar - 2), 75, kFar - 2},
         {0, 0, 80, 60},
         {68, -(kFar - 1), kFar - 1, kFar - 1},
         {73, -(kFar - 2), kFar - 2, kFar - 2},
         {68, 0, 140, 60}},
    };
    for (const Row &row : rows) {
        AffineSession s(row.layout, 2, 1, {Solid(row.leftWidth, 60, 40), Solid(row.rightWidth, 60, 240)});
        ASSERT_TRUE(s.ready()) << row.name;
        s.place(0, 0, 0);
        s.place(1, row.leftWidth - 20, 0);
        auto expectRect = [&](const RECT &got, const RECT &want, const char *what) {
            EXPECT_EQ(std::vector<int>({got.left, got.top, got.right, got.bottom}),
                      std::vector<int>({want.left, want.top, want.right, want.bottom}))
                << row.name << ": " << what;
        };
        RECT place, outer, inner;
        s.zones(0, 0, &place, &outer, &inner);
        expectRect(outer, row.leftOuter, "left outer");
        expectRect(inner, row.leftInner, "left inner");
        expectRect(place, row.leftPlace, "left place");
        s.zones(1, 0, &place, &outer, &inner);
        expectRect(outer, row.rightOuter, "right outer");
        expectRect(inner, row.rightInner, "right inner");
        expectRect(place, row.rightPlace, "right place");
    }
}

TEST(AffineCompositor, TheRightPhotoFadesInAcrossTheLeftZone)
{
    AffineSession s(STITCH_HORIZONTAL, 2, 1, {Solid(80, 60, 40), Solid(80, 60, 240)});
    ASSERT_TRUE(s.ready());
    s.place(0, 0, 0);
    s.place(1, 60, 0);
    ASSERT_EQ(s.affine().Compose(), STITCH_OK);
    ASSERT_NE(s.ctx->m_hResult, nullptr);
    EXPECT_EQ(enginetest::dibWidth(s.ctx->m_hResult), 140);
    EXPECT_EQ(enginetest::dibHeight(s.ctx->m_hResult), 60);
    // The left photo alone up to the zone at 68, the fade across 68 .. 72,
    // the right photo alone after it.
    const std::vector<int> expected = Concat({Repeat(68, 40), kFade, Repeat(67, 240)});
    for (int y : {0, 30, 59}) {
        EXPECT_EQ(s.resultRow(y), expected) << y;
    }
    EXPECT_EQ(s.ctx->m_rcCrop.left, 0);
    EXPECT_EQ(s.ctx->m_rcCrop.right, 140);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
    // Every level, the finest to the coarsest, is released afterwards.
    for (int i = 0; i < 2; ++i) {
        for (int level = s.ctx->m_nFinestLevel; level <= s.ctx->m_nCoarsestLevel; ++level) {
            EXPECT_EQ(s.ctx->m_grid.m_pRecords[i].m_photo.phLevels[level], nullptr) << i << "," << level;
        }
    }
    EXPECT_TRUE(s.host.liveLoaded.empty());
}

TEST(AffineCompositor, APhotoWithoutLeftNeighbourFeathersOnlyAcrossItsUpperZone)
{
    // A column: the lower photo (row 1) has no left neighbour, so its left
    // zone is one column wide, 2^30 columns away, and only the upper rule
    // blends: downwards across rows 68 .. 72 over the photo above.
    AffineSession s(STITCH_VERTICAL, 1, 2, {Solid(60, 80, 40), Solid(60, 80, 240)});
    ASSERT_TRUE(s.ready());
    s.place(0, 0, 0);
    s.place(1, 0, 60);
    RECT place, outer, inner;
    s.zones(0, 1, &place, &outer, &inner);
    EXPECT_EQ(inner.left - outer.left, 1);
    EXPECT_EQ(outer.top, 68);
    EXPECT_EQ(inner.top, 73);
    ASSERT_EQ(s.affine().Compose(), STITCH_OK);
    const std::vector<int> expected = Concat({Repeat(68, 40), kFade, Repeat(67, 240)});
    for (int x : {0, 30, 59}) {
        EXPECT_EQ(s.resultColumn(x), expected) << x;
    }
}

TEST(AffineCompositor, ATransformWithoutInverseOrWithNaNDrawsNothing)
{
    struct Row {
        const char *name;
        double m00, m01, m10, m11;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"singular", 1.0, 2.0, 0.5, 1.0},
        {"zero", 0.0, 0.0, 0.0, 0.0},
        {"not_a_number", nan, 0.0, 0.0, 1.0},
    };
    for (const Row &row : rows) {
        AffineSession s(STITCH_HORIZONTAL, 1, 1, {Solid(80, 60, 240)});
        ASSERT_TRUE(s.ready()) << row.name;
        s.place(0, 0, 0);
        CMatrix3 &m = s.ctx->m_grid.m_pRecords[0].m_place.mGlobal;
        m.m[0] = row.m00;
        m.m[1] = row.m01;
        m.m[3] = row.m10;
        m.m[4] = row.m11;
        CImage canvas;
        CMask *mask = nullptr;
        CImage *image = nullptr;
        bool locked = false;
        ASSERT_EQ(composeparts::CreateCanvas(*s.state, &image, &mask, &s.state->m_rcCanvas, &locked), STITCH_OK);
        RECT place = s.state->m_pBlendRecords[0].m_rcBounds;
        RECT outer, inner;
        s.affine().AffineBlendZones(&s.ctx->m_grid.m_pRecords[0], 0, 0, &place, &outer, &inner);
        EXPECT_EQ(s.affine().WarpAffineFeathered(&s.ctx->m_grid.m_pRecords[0], 0, 0, &place, &outer, &inner, image,
                                                 mask, 0, 100),
                  STITCH_OK)
            << row.name;
        mask->UpdateBounds();
        EXPECT_TRUE(IsRectEmpty(&mask->Bounds()) || mask->Bounds().right < mask->Bounds().left) << row.name;
        image->Unlock();
        delete image;
        delete mask;
    }
}

TEST(AffineCompositor, ACancelledCompositionKeepsThePreviousResult)
{
    AffineSession s(STITCH_HORIZONTAL, 2, 1, {Solid(80, 60, 40), Solid(80, 60, 240)});
    ASSERT_TRUE(s.ready());
    s.place(0, 0, 0);
    s.place(1, 60, 0);
    void *previous = std::malloc(64);
    s.ctx->m_hResult = previous;
    s.host.cancelAtReport = 3;
    EXPECT_EQ(s.affine().Compose(), STITCH_CANCELLED);
    EXPECT_EQ(s.ctx->m_hResult, previous);
    s.ctx->m_hResult = nullptr;
    std::free(previous);
    EXPECT_TRUE(s.host.liveLoaded.empty());
}

TEST(AffineCompositor, TheAffineCreationModeStitchesWithoutOverlapsOrSeams)
{
    enginetest::EngineSession s(enginetest::viewPath);
    s.hold(fixtures::sphereViews({{0.0, 0.0}, {0.2, 0.0}, {0.4, 0.0}}, 160, 120, 400.0));
    ASSERT_TRUE(s.create(STITCH_HORIZONTAL, 0, 1));
    EXPECT_EQ(s.ctx->m_nCompositor, COMPOSITOR_AFFINE);
    ASSERT_EQ(s.handOver(), STITCH_OK);
    enginetest::StitchOutputs out;
    out.rectCount = -1;
    out.seamCount = -1;
    ASSERT_EQ(out.arrange(s.ctx, s.paths, &s.paths), STITCH_OK);
    ASSERT_EQ(out.stitch(s.ctx), STITCH_OK);
    ASSERT_NE(out.result, nullptr);
    // Three views 0.2 rad apart at a focal length of 400: the panorama is
    // about 160 + 2 x 80 pixels wide.
    EXPECT_GT(enginetest::dibWidth(out.result), 260);
    EXPECT_LT(enginetest::dibWidth(out.result), 380);
    EXPECT_GT(out.crop.right - out.crop.left, 200);
    EXPECT_EQ(out.rectCount, -1);
    EXPECT_EQ(out.seamCount, -1);
    EXPECT_EQ(out.rects, nullptr);
    EXPECT_EQ(out.seams, nullptr);
    EXPECT_EQ(s.host.progress.back(), 100);
}
