// The photo warps: the sampler's neighbourhood and tables, empty spans,
// the closed row's angles, and every warp against the per-pixel formula it
// stands for.

#include "support_grid.h"

#include "composition/CanvasLayout.h"
#include "composition/CompositionState.h"
#include "composition/PhotoWarp.h"
#include "composition/Projection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "model/StitchContext.h"
#include "registration/ColorBalance.h"
#include "support_fixtures.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------- sampling

// A photo whose pixel (i, j) (rows as stored) holds blue 20 i + j, green
// 3 j, red 200 - 10 i.
void makeGradientPhoto(CImage &photo, int w, int h)
{
    ASSERT_EQ(0, photo.Create(w, h, 24));
    ASSERT_EQ(0, photo.Lock());
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            BYTE *p = photo.Row(j) + 3 * i;
            p[0] = BYTE(20 * i + j);
            p[1] = BYTE(3 * j);
            p[2] = BYTE(200 - 10 * i);
        }
    }
}

struct SampleCase {
    const char *name;
    int width;
    double u;
    double w;
    bool written;
    int i0, j0, i1, j1; // the sample equals the mean of these two pixels (equal: one pixel)
};

class Sampler : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Sampler, ReadsTheNeighbourhoodTheRulesName)
{
    const SampleCase &tc = GetParam();
    InstallHostCallbacks(StitchCallbacks{});
    CImage photo;
    makeGradientPhoto(photo, tc.width, 5);
    CStitchImage record;
    SetIdentityTables(record);
    BYTE out[3] = {7, 7, 7};
    EXPECT_EQ(tc.written, CPhotoWarp::SamplePhoto(photo, record, 0, tc.u, tc.w, out)) << tc.name;
    if (!tc.written) {
        EXPECT_EQ(out[0], 7);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const int a = photo.Row(tc.j0)[3 * tc.i0 + k];
        const int b = photo.Row(tc.j1)[3 * tc.i1 + k];
        EXPECT_EQ(int(out[k]), (a + b) / 2) << tc.name << " channel " << k;
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Positions, Sampler,
                         ::testing::Values(
                             // u = 2.0: i = 2, fx = 0; w = 2.0 likewise: exactly pixel (2, 2).
                             SampleCase{"centre", 6, 2.0, 2.0, true, 2, 2, 2, 2},
                             // u = 3.0: i = lrint(2.5) = 2 and fx = 256, all weight on (3, .).
                             SampleCase{"u_three", 6, 3.0, 2.0, true, 3, 2, 3, 2},
                             // Halfway between two columns: their mean (weights 128 / 128).
                             SampleCase{"halfway", 6, 2.5, 1.0, true, 2, 1, 3, 1},
                             // The last column u = W - 1: sampled when W - 1 is odd (W = 6) ...
                             SampleCase{"last_column_odd", 6, 5.0, 1.0, true, 5, 1, 5, 1},
                             // ... not when it is even (W = 5: i = lrint(3.5) = 4 = W - 1).
                             SampleCase{"last_column_even", 5, 4.0, 1.0, false, 0, 0, 0, 0},
                             // The last row of a 5-row photo (H - 1 = 4, even): not sampled.
                             SampleCase{"last_row_even", 6, 2.0, 4.0, false, 0, 0, 0, 0},
                             SampleCase{"negative", 6, -0.01, 1.0, false, 0, 0, 0, 0},
                             SampleCase{"not_a_number", 6, kNaN, 1.0, false, 0, 0, 0, 0},
                             SampleCase{"infinite", 6, 1.0, kInf, false, 0, 0, 0, 0},
                             SampleCase{"huge", 6, 1e300, 1.0, false, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<SampleCase> &info) { return std::string(info.param.name); });

// The tables apply to every source byte before weighting (a squaring
// table: the mean of squares, not the square of the mean), and the
// brightness offset is added after the shift and clamped.
TEST(Sampler, TablesPerSourceByteThenBrightnessClamped)
{
    InstallHostCallbacks(StitchCallbacks{});
    CImage photo;
    makeGradientPhoto(photo, 6, 5);
    CStitchImage record;
    for (int v = 0; v < 256; ++v) {
        record.m_place.lutBlue[v] = record.m_place.lutGreen[v] = record.m_place.lutRed[v] = BYTE(v * v / 255);
    }
    BYTE out[3];
    ASSERT_TRUE(CPhotoWarp::SamplePhoto(photo, record, 0, 2.5, 1.0, out));
    const int a = photo.Row(1)[3 * 2];
    const int b = photo.Row(1)[3 * 3];
    EXPECT_EQ(int(out[0]), (a * a / 255 + b * b / 255) / 2);

    ASSERT_TRUE(CPhotoWarp::SamplePhoto(photo, record, 300, 2.0, 2.0, out));
    EXPECT_EQ(out[0], 255);
    ASSERT_TRUE(CPhotoWarp::SamplePhoto(photo, record, -300, 2.0, 2.0, out));
    EXPECT_EQ(out[2], 0);
}

// ---------------------------------------------------------------- warps

// One photo in a one-cell context, warped with a hand-made blend record.
class WarpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHostCallbacks(StitchCallbacks{});
        fixtures::Bgr24 pixels = fixtures::noise(kPhoto, kPhoto, 17);
        ASSERT_EQ(0, photo.Create(kPhoto, kPhoto, 24));
        ASSERT_EQ(0, photo.Lock());
        for (int y = 0; y < kPhoto; ++y) {
            std::memcpy(photo.Row(y), pixels.row(y), size_t(kPhoto) * 3);
        }
        enginetest::shapeGrid(ctx, STITCH_HORIZONTAL, 1, 1);
        ctx.m_dFocal = kFocal;
        ctx.m_crBackground = 0x00010203;
        SetIdentityTables(ctx.m_grid.m_pRecords[0]);
        ctx.m_grid.m_pRecords[0].m_place.mGlobal.SetIdentity();
    }

    // A blend record over (-n, -n, n, n) with every span full.
    std::unique_ptr<CCompositionState> makeState(int layout, int n)
    {
        ctx.m_grid.m_nLayout = layout;
        auto state = std::make_unique<CCompositionState>(&ctx, 0u);
        state->m_pBlendRecords = new CBlendRecord[1];
        state->m_nBlendRecords = 1;
        CBlendRecord &rec = state->m_pBlendRecords[0];
        rec.m_rcBounds = RECT{-n, -n, n, n};
        CBlendRecord::Allocate(rec, rec);
        CCanvasLayout::InitSpans(rec);
        for (int i = -n; i < n; ++i) {
            rec.ColumnSpan(i) = SpanPair{-n, n - 1};
            rec.RowSpan(i) = SpanPair{-n, n - 1};
        }
        state->m_dRadius = kFocal;
        return state;
    }

    struct Warped {
        std::unique_ptr<CImage> image;
        std::unique_ptr<CMask> mask;
    };
    Warped warp(const CCompositionState &state, bool column = false)
    {
        CImage *pImage = nullptr;
        CMask *pMask = nullptr;
        bool locked = false;
        CStitchImage *record = &ctx.m_grid.m_pRecords[0];
        CPhotoWarp warps(state);
        const int result = column ? warps.WarpColumn(&photo, record, 0, &pImage, &pMask, &locked, 0, 100)
                                  : warps.WarpRow(&photo, record, 0, &pImage, &pMask, &locked, 0, 100);
        EXPECT_EQ(0, result);
        EXPECT_TRUE(locked);
        return Warped{std::unique_ptr<CImage>(pImage), std::unique_ptr<CMask>(pMask)};
    }

    static constexpr int kPhoto = 24;
    static constexpr double kFocal = 30.0;
    fixtures::ScopedCacheHome cache;
    CStitchContext ctx;
    CImage photo;
};

// A column whose span is empty keeps the background and a clear mask, for
// the row warp's columns and the column warp's rows alike.
TEST_F(WarpFixture, EmptySpanLeavesBackground)
{
    for (bool column : {false, true}) {
        auto state = makeState(column ? STITCH_VERTICAL : STITCH_HORIZONTAL, 6);
        CBlendRecord &rec = state->m_pBlendRecords[0];
        (column ? rec.RowSpan(0) : rec.ColumnSpan(0)) = SpanPair{kSpanEmptyMin, kSpanEmptyMax};
        Warped out = warp(*state, column);
        for (int k = 0; k < 12; ++k) {
            const int x = column ? k : 6; // the emptied line: panorama 0 = index 6
            const int y = column ? 6 : k;
            const BYTE *p = out.image->Row(y) + 3 * x;
            EXPECT_EQ(out.mask->GetBit(uint32_t(y), uint32_t(x)), 0) << column << " " << k;
            EXPECT_EQ(p[0], 0x01); // 0x00BBGGRR
            EXPECT_EQ(p[1], 0x02);
            EXPECT_EQ(p[2], 0x03);
            // The neighbouring line is written.
            const int nx = column ? k : 7;
            const int ny = column ? 7 : k;
            EXPECT_EQ(out.mask->GetBit(uint32_t(ny), uint32_t(nx)), 1) << column << " " << k;
        }
    }
}

// The closed row turns each ray about the ring's axis by the column's
// angle: two angles closer than 0.01 use the first on every row, a span of
// one row uses it too (no division by its zero length), and angles further
// apart give another picture.
TEST_F(WarpFixture, RingAnglesAlongAColumn)
{
    auto render = [&](double a0, double a1, bool oneRow) {
        auto state = makeState(STITCH_360, 6);
        state->m_pAxis = new CVector3(0.0, 1.0, 0.0);
        CBlendRecord &rec = state->m_pBlendRecords[0];
        for (int x = -6; x < 6; ++x) {
            rec.ColumnAngle(x) = AnglePair{a0, a1};
            if (oneRow) {
                rec.ColumnSpan(x) = SpanPair{2, 2};
            }
        }
        Warped out = warp(*state);
        return std::vector<BYTE>(out.image->Row(0), out.image->Row(0) + out.image->Stride() * 12);
    };
    const std::vector<BYTE> fixed = render(0.05, 0.05, false);
    EXPECT_EQ(fixed, render(0.05, 0.059, false));
    EXPECT_NE(fixed, render(0.05, 0.25, false));
    // One row: row 2 (index 8) equals the fixed angle's row.
    const std::vector<BYTE> single = render(0.05, 0.3, true);
    const size_t stride = single.size() / 12;
    EXPECT_TRUE(std::equal(single.begin() + long(8 * stride), single.begin() + long(9 * stride),
                           fixed.begin() + long(8 * stride)));
}

// Every warp against the per-pixel formula it stands for: the warps walk
// the columns in blocks and take the column's and row's terms (angles,
// their sines and cosines, matrix products) once, which must give exactly
// the pixels of a plain walk that works everything out at each pixel, on
// the plain and the vector path of the inner loops alike. The
// place is three blocks and a part wide, its spans random (some empty,
// some reaching past the place), the transform a random turn, the tables
// identity (skipped by the sampler) or not.
struct DirectWarpCase {
    const char *name;
    int layout;    // STITCH_HORIZONTAL, STITCH_VERTICAL, STITCH_360, STITCH_TILE
    bool drift;    // closed row: angles that change along the column
    bool identity; // identity colour tables
};

class DirectWarp : public ::testing::TestWithParam<DirectWarpCase> {};

TEST_P(DirectWarp, EveryPixelAsTheDirectFormula)
{
    const DirectWarpCase &tc = GetParam();
    InstallHostCallbacks(StitchCallbacks{});
    fixtures::ScopedCacheHome cache;
    constexpr int kW = 230;
    constexpr int kH = 150;
    constexpr double kF = 160.0;
    CImage photo;
    const fixtures::Bgr24 pixels = fixtures::noise(kW, kH, 29);
    ASSERT_EQ(0, photo.Create(kW, kH, 24));
    ASSERT_EQ(0, photo.Lock());
    for (int y = 0; y < kH; ++y) {
        std::memcpy(photo.Row(y), pixels.row(y), size_t(kW) * 3);
    }
    CStitchContext ctx;
    enginetest::shapeGrid(ctx, tc.layout, 1, 1);
    ctx.m_dFocal = kF;
    ctx.m_crBackground = 0x00102030;
    ctx.m_nCompositor = tc.layout == STITCH_TILE ? COMPOSITOR_GRID : COMPOSITOR_STRIP;
    CStitchImage &record = ctx.m_grid.m_pRecords[0];
    for (int v = 0; v < 256; ++v) {
        record.m_place.lutBlue[v] = BYTE(tc.identity ? v : 255 - v);
        record.m_place.lutGreen[v] = BYTE(tc.identity ? v : v * v / 255);
        record.m_place.lutRed[v] = BYTE(tc.identity ? v : (v + 40) % 256);
    }
    record.m_place.nBrightness = 9;
    std::mt19937 rng(7 + uint32_t(tc.layout));
    std::uniform_real_distribution<double> turn(-0.12, 0.12);
    CMatrix3 a;
    CMatrix3 b;
    a.SetAxisAngle(CVector3(0.0, 1.0, 0.0), turn(rng));
    b.SetAxisAngle(CVector3(0.6, 0.0, 0.8), turn(rng));
    CMatrix3::Multiply(record.m_place.mGlobal, a, b);

    CCompositionState state(&ctx, 0u);
    state.m_pBlendRecords = new CBlendRecord[1];
    state.m_nBlendRecords = 1;
    CBlendRecord &rec = state.m_pBlendRecords[0];
    const RECT place{-120, -70, 90, 75}; // 210 x 145: three blocks of 64 columns and a part
    rec.m_rcBounds = place;
    CBlendRecord::Allocate(rec, rec);
    CCanvasLayout::InitSpans(rec);
    std::uniform_int_distribution<int> row(int(place.top) - 10, int(place.bottom) + 10);
    std::uniform_int_distribution<int> col(int(place.left) - 10, int(place.right) + 10);
    std::uniform_real_distribution<double> angle(-0.2, 0.2);
    for (int x = place.left; x < place.right; ++x) {
        int lo = row(rng);
        int hi = row(rng);
        if (x % 17 == 0) {
            lo = kSpanEmptyMin;
            hi = kSpanEmptyMax;
        }
        rec.ColumnSpan(x) = SpanPair{std::min(lo, hi), std::max(lo, hi)};
        const double a0 = angle(rng);
        rec.ColumnAngle(x) = AnglePair{a0, tc.drift ? a0 + angle(rng) : a0};
    }
    for (int y = place.top; y < place.bottom; ++y) {
        const int lo = col(rng);
        const int hi = col(rng);
        rec.RowSpan(y) = SpanPair{std::min(lo, hi), std::max(lo, hi)};
    }
    const double R = kF * 0.9;
    state.m_dRadius = R;
    const CVector3 axis(0.1, 0.99498743710662, 0.0);
    state.m_pAxis = new CVector3(axis);

    // The plain walk: each pixel on its own, through the projection's point
    // maps.
    auto expectDirectFormula = [&](const CImage &image, const CMask &mask) {
        const double f = kF;
        const double cx = (kW - 1) * 0.5;
        const double cy = (kH - 1) * 0.5;
        // Of the three warps only the closed row adds the brightness offset.
        const int brightness = tc.layout == STITCH_360 ? record.m_place.nBrightness : 0;
        const CProjection projection = CProjection::Of(ctx);
        int written = 0;
        for (int y = place.top; y < place.bottom; ++y) {
            for (int x = place.left; x < place.right; ++x) {
                const bool inSpan = tc.layout == STITCH_VERTICAL
                                        ? (x >= rec.RowSpan(y).nMin && x <= rec.RowSpan(y).nMax)
                                        : (y >= rec.ColumnSpan(x).nMin && y <= rec.ColumnSpan(x).nMax);
                const CVector3 pano(double(x), double(y), R);
                CVector3 img(-1.0 - cx, -1.0 - cy, f);
                if (inSpan && tc.layout != STITCH_360) {
                    projection.PanoramaToImage(pano, img, record.m_place.mGlobal);
                } else if (inSpan) {
                    const SpanPair span = rec.ColumnSpan(x);
                    const AnglePair angles = rec.ColumnAngle(x);
                    const double s = (std::fabs(angles.dBottom - angles.dTop) < 0.01 || span.nMax == span.nMin)
                                         ? 0.0
                                         : (angles.dBottom - angles.dTop) / (double(span.nMax) - span.nMin);
                    CVector3 ray;
                    projection.PanoramaToPoint(pano, ray);
                    CProjection::PanoramaToImageRotated(ray, img, record.m_place.mGlobal, axis,
                                                        s == 0.0 ? angles.dTop
                                                                 : angles.dTop + (double(y) - span.nMin) * s);
                }
                const double u = img.x + cx;
                const double w = img.y + cy;
                BYTE expected[3] = {0x10, 0x20, 0x30};
                const bool sampled = inSpan && CPhotoWarp::SamplePhoto(photo, record, brightness, u, w, expected);
                written += sampled ? 1 : 0;
                const uint32_t iy = uint32_t(y - place.top);
                const uint32_t ix = uint32_t(x - place.left);
                const BYTE *got = image.Row(int(iy)) + 3 * ix;
                ASSERT_EQ(mask.GetBit(iy, ix), sampled ? 1 : 0) << tc.name << " at " << x << ", " << y;
                ASSERT_EQ(0, std::memcmp(got, expected, 3)) << tc.name << " at " << x << ", " << y;
            }
        }
        // Most of the place lies on the photo: the comparison is not vacuous.
        EXPECT_GT(written, 8000) << tc.name;
    };

    // Both paths of the inner loops.
    for (kernels::Form form : {kernels::Form::Plain, kernels::Form::Vector}) {
        SCOPED_TRACE(form == kernels::Form::Plain ? "plain" : "vector");
        CImage *pImage = nullptr;
        CMask *pMask = nullptr;
        bool locked = false;
        CPhotoWarp warps(state, form);
        const int result =
            tc.layout == STITCH_VERTICAL ? warps.WarpColumn(&photo, &record, 0, &pImage, &pMask, &locked, 0, 100)
            : tc.layout == STITCH_TILE   ? warps.WarpGrid(&photo, &record, 0, &pImage, &pMask, &locked, 0, 100)
                                         : warps.WarpRow(&photo, &record, 0, &pImage, &pMask, &locked, 0, 100);
        std::unique_ptr<CImage> image(pImage);
        std::unique_ptr<CMask> mask(pMask);
        ASSERT_EQ(0, result);
        expectDirectFormula(*image, *mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Warps, DirectWarp,
                         ::testing::Values(DirectWarpCase{"row", STITCH_HORIZONTAL, false, false},
                                           DirectWarpCase{"row_identity", STITCH_HORIZONTAL, false, true},
                                           DirectWarpCase{"column", STITCH_VERTICAL, false, false},
                                           DirectWarpCase{"ring_fixed", STITCH_360, false, true},
                                           DirectWarpCase{"ring_drift", STITCH_360, true, true},
                                           DirectWarpCase{"grid", STITCH_TILE, false, false},
                                           DirectWarpCase{"grid_identity", STITCH_TILE, false, true}),
                         [](const ::testing::TestParamInfo<DirectWarpCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
