// The composition's pieces: the warps' sampler and spans, the strip
// compositor's seams, trims and ring closure, the minimum canvas, a
// cancelled recomposition, and auto-crop.

#include "support_grid.h"
#include "support_strip.h"

#include "composition/CanvasLayout.h"
#include "composition/PhotoWarp.h"
#include "composition/Projection.h"
#include "composition/ResultCrop.h"
#include "composition/SeamFinder.h"
#include "image/Mask.h"

#include <QFileInfo>

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace striptest;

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
        record.m_lutBlue[v] = record.m_lutGreen[v] = record.m_lutRed[v] = BYTE(v * v / 255);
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
        ctx.m_grid.m_pRecords[0].m_mGlobal.SetIdentity();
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
// the pixels of a plain walk that works everything out at each pixel. The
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
        record.m_lutBlue[v] = BYTE(tc.identity ? v : 255 - v);
        record.m_lutGreen[v] = BYTE(tc.identity ? v : v * v / 255);
        record.m_lutRed[v] = BYTE(tc.identity ? v : (v + 40) % 256);
    }
    record.m_nBrightness = 9;
    std::mt19937 rng(7 + uint32_t(tc.layout));
    std::uniform_real_distribution<double> turn(-0.12, 0.12);
    CMatrix3 a;
    CMatrix3 b;
    a.SetAxisAngle(CVector3(0.0, 1.0, 0.0), turn(rng));
    b.SetAxisAngle(CVector3(0.6, 0.0, 0.8), turn(rng));
    CMatrix3::Multiply(record.m_mGlobal, a, b);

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

    CImage *pImage = nullptr;
    CMask *pMask = nullptr;
    bool locked = false;
    CPhotoWarp warps(state);
    const int result = tc.layout == STITCH_VERTICAL
                           ? warps.WarpColumn(&photo, &record, 0, &pImage, &pMask, &locked, 0, 100)
                       : tc.layout == STITCH_TILE ? warps.WarpGrid(&photo, &record, 0, &pImage, &pMask, &locked, 0, 100)
                                                  : warps.WarpRow(&photo, &record, 0, &pImage, &pMask, &locked, 0, 100);
    std::unique_ptr<CImage> image(pImage);
    std::unique_ptr<CMask> mask(pMask);
    ASSERT_EQ(0, result);

    // The plain walk: each pixel on its own, through the projection's own
    // functions where the warp has one.
    const double f = kF;
    const double cx = (kW - 1) * 0.5;
    const double cy = (kH - 1) * 0.5;
    const double *m = record.m_mGlobal.m;
    // Of the three warps only the closed row adds the brightness offset.
    const int brightness = tc.layout == STITCH_360 ? record.m_nBrightness : 0;
    const CProjection projection(tc.layout, ctx.m_nCompositor);
    int written = 0;
    for (int y = place.top; y < place.bottom; ++y) {
        for (int x = place.left; x < place.right; ++x) {
            const bool inSpan = tc.layout == STITCH_VERTICAL
                                    ? (x >= rec.RowSpan(y).nMin && x <= rec.RowSpan(y).nMax)
                                    : (y >= rec.ColumnSpan(x).nMin && y <= rec.ColumnSpan(x).nMax);
            double u = -1.0;
            double w = -1.0;
            if (inSpan && tc.layout == STITCH_VERTICAL) {
                const double vy = R * std::sin(y / R);
                const double vz = -R * std::cos(y / R);
                const double px = m[0] * x + m[3] * vy + m[6] * vz;
                const double py = m[1] * x + m[4] * vy + m[7] * vz;
                const double pz = m[2] * x + m[5] * vy + m[8] * vz;
                u = -f * px / pz + cx;
                w = -f * py / pz + cy;
            } else if (inSpan && tc.layout == STITCH_TILE) {
                CVector3 img(0.0, 0.0, f);
                projection.PanoramaToImage(CVector3(double(x), double(y), R), img, record.m_mGlobal);
                u = img.x + cx;
                w = img.y + cy;
            } else if (inSpan && tc.layout == STITCH_HORIZONTAL) {
                const double vx = R * std::sin(x / R);
                const double vz = -R * std::cos(x / R);
                const double px = m[0] * vx + m[3] * y + m[6] * vz;
                const double py = m[1] * vx + m[4] * y + m[7] * vz;
                const double pz = m[2] * vx + m[5] * y + m[8] * vz;
                u = -f * px / pz + cx;
                w = -f * py / pz + cy;
            } else if (inSpan) {
                const SpanPair span = rec.ColumnSpan(x);
                const AnglePair angles = rec.ColumnAngle(x);
                const double s = (std::fabs(angles.dBottom - angles.dTop) < 0.01 || span.nMax == span.nMin)
                                     ? 0.0
                                     : (angles.dBottom - angles.dTop) / (double(span.nMax) - span.nMin);
                CVector3 img(0.0, 0.0, f);
                CProjection::PanoramaToImageRotated(CVector3(R * std::sin(x / R), double(y), -R * std::cos(x / R)), img,
                                                    record.m_mGlobal, axis,
                                                    s == 0.0 ? angles.dTop : angles.dTop + (double(y) - span.nMin) * s);
                u = img.x + cx;
                w = img.y + cy;
            }
            BYTE expected[3] = {0x10, 0x20, 0x30};
            const bool sampled = inSpan && CPhotoWarp::SamplePhoto(photo, record, brightness, u, w, expected);
            written += sampled ? 1 : 0;
            const uint32_t iy = uint32_t(y - place.top);
            const uint32_t ix = uint32_t(x - place.left);
            const BYTE *got = image->Row(int(iy)) + 3 * ix;
            ASSERT_EQ(mask->GetBit(iy, ix), sampled ? 1 : 0) << tc.name << " at " << x << ", " << y;
            ASSERT_EQ(0, std::memcmp(got, expected, 3)) << tc.name << " at " << x << ", " << y;
        }
    }
    // Most of the place lies on the photo: the comparison is not vacuous.
    EXPECT_GT(written, 8000) << tc.name;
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

// ---------------------------------------------------------------- strips

// Four photos of a row: D = 10 and the cells report in [0, 10], [10, 40],
// [40, 70], [70, 100]; the reports never go back.
TEST(StripCompositor, FourPhotoRowProgress)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {30 * kDeg, 0, 0}, {60 * kDeg, 0, 0}, {90 * kDeg, 0, 0}}, 64, 48, 60.0);
    set.host.progress.clear();
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(false));
    const std::vector<int> &p = set.host.progress;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p.back(), 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    for (int edge : {10, 40, 70}) {
        EXPECT_NE(std::find(p.begin(), p.end(), edge), p.end()) << edge;
    }
}

// Overlap of two photos' places.
RECT overlapOf(const RECT &a, const RECT &b)
{
    RECT r;
    IntersectRect(&r, &a, &b);
    return r;
}

// The stored warp of a record, read back from its scratch slotNumbers.
struct Stored {
    CImage image;
    CMask mask;
};
void loadStored(ViewSet &set, const CStitchImage &record, Stored &out)
{
    ASSERT_TRUE(set.ctx->m_scratch.LoadImage(record.m_nSlotImage, out.image));
    ASSERT_TRUE(set.ctx->m_scratch.LoadMask(record.m_nSlotMask, out.mask));
    ASSERT_EQ(0, out.image.Lock());
}

// Two photos: the second is seamed against the canvas and keeps its whole
// place (nothing is trimmed before the third photo).
TEST(StripCompositor, TwoPhotosSeamedNotTrimmed)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {35 * kDeg, 0, 0}}, 96, 64, 80.0);
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(false));
    EXPECT_NE(set.record(0).m_pSeamRight, nullptr);
    EXPECT_NE(set.record(0).m_nSlotMap, -1);
    EXPECT_EQ(set.record(1).m_pSeamRight, nullptr);
    const RECT rc1 = set.record(1).m_rcPanorama;
    EXPECT_LT(rc1.left, set.record(0).m_rcPanorama.right);
    Stored stored;
    loadStored(set, set.record(1), stored);
    EXPECT_EQ(stored.image.Width(), rc1.right - rc1.left);
}

// An overlap under 8 pixels gets no seam: the second photo is pasted whole
// and covers the first inside it.
TEST(StripCompositor, NarrowOverlapPastedWhole)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {57 * kDeg, 0, 0}}, 96, 64, 80.0);
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(false));
    const RECT rc1 = set.record(1).m_rcPanorama;
    const RECT overlap = overlapOf(set.record(0).m_rcPanorama, rc1);
    ASSERT_FALSE(IsRectEmpty(&overlap));
    ASSERT_LT(overlap.right - overlap.left, 8);
    EXPECT_EQ(set.record(0).m_pSeamRight, nullptr);

    Stored second;
    loadStored(set, set.record(1), second);
    const fixtures::Bgr24 result = set.result();
    int compared = 0;
    for (int y = overlap.top; y < overlap.bottom; ++y) {
        for (int x = overlap.left; x < overlap.right; ++x) {
            if (!second.mask.GetBit(uint32_t(y - rc1.top), uint32_t(x - rc1.left))) {
                continue;
            }
            const BYTE *want = second.image.Row(y - rc1.top) + 3 * (x - rc1.left);
            const uint8_t *got =
                result.at(x - composition.State().m_rcCanvas.left, y - composition.State().m_rcCanvas.top);
            ASSERT_EQ(0, std::memcmp(want, got, 3)) << x << "," << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// Three photos where the first still reaches the overlap of the other two:
// the third starts at the right edge of the first/second overlap (row) or
// the upper edge (column), in its record, its blend record and its stored
// warp; each overlap then joins two photos, one seam each.
TEST(StripCompositor, ThirdPhotoTrimmedAlongRowAndColumn)
{
    for (int layout : {STITCH_HORIZONTAL, STITCH_VERTICAL}) {
        ViewSet set;
        const bool column = layout == STITCH_VERTICAL;
        if (column) {
            set.open(layout, {{0, 0, 0}, {0, 22 * kDeg, 0}, {0, 44 * kDeg, 0}}, 64, 96, 80.0);
        } else {
            set.open(layout, {{0, 0, 0}, {22 * kDeg, 0, 0}, {44 * kDeg, 0, 0}}, 96, 64, 80.0);
        }
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
        const RECT a = overlapOf(set.record(0).m_rcPanorama, set.record(1).m_rcPanorama);
        const RECT rc2 = set.record(2).m_rcPanorama;
        if (column) {
            EXPECT_EQ(rc2.top, a.bottom);
        } else {
            EXPECT_EQ(rc2.left, a.right);
        }
        EXPECT_TRUE(EqualRect(&rc2, &composition.State().m_pBlendRecords[2].m_rcBounds));
        Stored stored;
        loadStored(set, set.record(2), stored);
        EXPECT_EQ(stored.image.Width(), rc2.right - rc2.left) << layout;
        EXPECT_EQ(stored.image.Height(), rc2.bottom - rc2.top) << layout;
        // One seam per neighbour pair.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(set.record(i).m_pSeamRight || set.record(i).m_pSeamBelow) << layout << " pair " << i;
        }
    }
}

// The closed row: the photos past the perimeter go through the wrap
// canvas; the part beyond it continues at column 0, is stored with the last
// photo and seamed against the first. Afterwards the engine gives back
// every host block when it is destroyed.
TEST(StripCompositor, RingClosesAcrossThePerimeter)
{
    ViewSet set;
    std::vector<View> views;
    for (int i = 0; i < 8; ++i) {
        views.push_back(View{i * 45 * kDeg, 0, 0});
    }
    set.open(STITCH_360, views, 96, 64, 80.0);
    {
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
        const CStitchImage &last = set.record(7);
        EXPECT_GT(last.m_rcPanorama.right, composition.State().m_lPerimeter);
        EXPECT_EQ(last.m_rcWrap.left, 0);
        EXPECT_GT(last.m_rcWrap.right, 0);
        EXPECT_NE(last.m_nSlotWrapImage, -1);
        EXPECT_NE(last.m_nSlotWrapMask, -1);
        EXPECT_NE(last.m_pSeamRight, nullptr);
        for (int i = 0; i < 7; ++i) {
            EXPECT_NE(set.record(i).m_pSeamRight, nullptr) << i;
        }
        EXPECT_EQ(composition.State().m_rcCanvas.right - composition.State().m_rcCanvas.left,
                  composition.State().m_lPerimeter);
    }
    set.close();
    EXPECT_TRUE(set.host.liveAlloc.empty());
    EXPECT_TRUE(set.host.liveLoaded.empty());
}

// ---------------------------------------------------------------- canvas size

// A canvas of exactly 32 x 32 pixels is composed; 31 pixels wide is
// refused with -4 and no result. The photo sizes are searched so that the
// layout of one flat photo gives those canvases.
TEST(CompositionDriver, SmallestCanvasIs32)
{
    bool seen32 = false;
    bool seen31 = false;
    for (int w = 28; w <= 36 && !(seen32 && seen31); ++w) {
        ViewSet set;
        set.open(STITCH_HORIZONTAL, {{0, 0, 0}}, w, 34, 400.0);
        CCompositionDriver composition(set.ctx, 0);
        const int result = composition.Compose(false);
        const int cw = composition.State().m_rcCanvas.right - composition.State().m_rcCanvas.left;
        const int ch = composition.State().m_rcCanvas.bottom - composition.State().m_rcCanvas.top;
        if (ch < 32) {
            continue;
        }
        if (cw == 32) {
            seen32 = true;
            EXPECT_EQ(0, result);
            EXPECT_NE(set.ctx->m_hResult, nullptr);
        } else if (cw == 31) {
            seen31 = true;
            EXPECT_EQ(STITCH_E_GEOMETRY, result);
            EXPECT_EQ(set.ctx->m_hResult, nullptr);
        }
    }
    EXPECT_TRUE(seen32);
    EXPECT_TRUE(seen31);
}

// A recomposition whose canvas comes out under 32 pixels is refused with
// -4 like any other failure: the photos' geometry and the previous result
// are as before.
TEST(CompositionDriver, RecompositionBelow32RestoresTheSnapshot)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {8 * kDeg, 0, 0}}, 40, 40, 200.0);
    {
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
    }
    const CMatrix3 global = set.record(1).m_mGlobal;
    const RECT place = set.record(1).m_rcPanorama;
    const RECT canvas = set.ctx->m_rcCanvas;
    const STITCH_HANDLE result = set.ctx->m_hResult;
    // A much shorter focal length squeezes both photos onto a narrow strip
    // of the cylinder.
    set.ctx->m_dFocal = 6.0;
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(STITCH_E_GEOMETRY, composition.Compose(true));
    ASSERT_LT(composition.State().m_rcCanvas.right - composition.State().m_rcCanvas.left, 32);
    EXPECT_EQ(0, std::memcmp(global.m, set.record(1).m_mGlobal.m, sizeof global.m));
    EXPECT_TRUE(EqualRect(&place, &set.record(1).m_rcPanorama));
    EXPECT_TRUE(EqualRect(&canvas, &set.ctx->m_rcCanvas));
    EXPECT_EQ(result, set.ctx->m_hResult);
}

// ---------------------------------------------------------------- recomposition

// Everything of a record that a composition writes, to compare before and
// after.
struct RecordState {
    CMatrix3 global;
    RECT panorama, strip, wrap;
    std::vector<uint8_t> tables;
    int brightness, diffRight, diffBelow;
    std::vector<int> slotNumbers;
    const uint16_t *seamRight;
    const uint16_t *seamBelow;
    std::vector<uint16_t> seamRightCopy;

    explicit RecordState(const CStitchImage &r)
        : global(r.m_mGlobal), panorama(r.m_rcPanorama), strip(r.m_rcStrip), wrap(r.m_rcWrap),
          brightness(r.m_nBrightness), diffRight(r.m_nDiffRight), diffBelow(r.m_nDiffBelow), seamRight(r.m_pSeamRight),
          seamBelow(r.m_pSeamBelow)
    {
        tables.insert(tables.end(), r.m_lutBlue, r.m_lutBlue + 256);
        tables.insert(tables.end(), r.m_lutGreen, r.m_lutGreen + 256);
        tables.insert(tables.end(), r.m_lutRed, r.m_lutRed + 256);
        slotNumbers = {r.m_nSlotImage,      r.m_nSlotMask,        r.m_nSlotMap,        r.m_nSlotStripImageA,
                       r.m_nSlotStripMaskA, r.m_nSlotStripImageB, r.m_nSlotStripMaskB, r.m_nSlotMapBelow,
                       r.m_nSlotWrapImage,  r.m_nSlotWrapMask};
        if (seamRight) {
            seamRightCopy.assign(seamRight, seamRight + seamRight[0]);
        }
    }
    void expectSame(const RecordState &o, int i) const
    {
        EXPECT_EQ(0, std::memcmp(global.m, o.global.m, sizeof global.m)) << i;
        EXPECT_TRUE(EqualRect(&panorama, &o.panorama)) << i;
        EXPECT_TRUE(EqualRect(&strip, &o.strip)) << i;
        EXPECT_TRUE(EqualRect(&wrap, &o.wrap)) << i;
        EXPECT_EQ(tables, o.tables) << i;
        EXPECT_EQ(brightness, o.brightness) << i;
        EXPECT_EQ(diffRight, o.diffRight) << i;
        EXPECT_EQ(diffBelow, o.diffBelow) << i;
        EXPECT_EQ(slotNumbers, o.slotNumbers) << i;
        EXPECT_EQ(seamRight, o.seamRight) << i;
        EXPECT_EQ(seamBelow, o.seamBelow) << i;
        EXPECT_EQ(seamRightCopy, o.seamRightCopy) << i;
    }
};

// A recomposition cancelled at its first warp, half-way or near its end
// leaves every record field, scratch slot and seam as the composition
// before left them, and keeps the previous result image.
TEST(CompositionDriver, CancelledRecompositionChangesNothing)
{
    ViewSet set;
    set.open(STITCH_HORIZONTAL, {{0, 0, 0}, {22 * kDeg, 0.01, 0}, {44 * kDeg, 0, 0.01}}, 96, 64, 80.0);
    {
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(0, composition.Compose(false));
    }
    const std::vector<RecordState> records = {RecordState(set.record(0)), RecordState(set.record(1)),
                                              RecordState(set.record(2))};
    const STITCH_HANDLE result = set.ctx->m_hResult;
    const RECT canvas = set.ctx->m_rcCanvas;
    const RECT crop = set.ctx->m_rcCrop;
    const QStringList files = QDir(set.ctx->m_scratch.m_strFolder).entryList(QDir::Files);
    ASSERT_NE(result, nullptr);
    ASSERT_FALSE(files.isEmpty());

    for (int at : {0, 150, 330}) {
        set.host.cancelAtReport = int(set.host.progress.size()) + at;
        CCompositionDriver composition(set.ctx, 0);
        ASSERT_EQ(STITCH_CANCELLED, composition.Compose(true)) << at;
        for (int i = 0; i < 3; ++i) {
            records[size_t(i)].expectSame(RecordState(set.record(i)), i);
        }
        EXPECT_EQ(set.ctx->m_hResult, result);
        EXPECT_TRUE(EqualRect(&set.ctx->m_rcCanvas, &canvas));
        EXPECT_TRUE(EqualRect(&set.ctx->m_rcCrop, &crop));
        EXPECT_EQ(QDir(set.ctx->m_scratch.m_strFolder).entryList(QDir::Files), files) << at;
    }
    // And an uncancelled recomposition replaces the result and the slotNumbers.
    set.host.cancelAtReport = -1;
    CCompositionDriver composition(set.ctx, 0);
    ASSERT_EQ(0, composition.Compose(true));
    EXPECT_NE(set.record(0).m_nSlotImage, records[0].slotNumbers[0]);
    EXPECT_FALSE(QFileInfo::exists(set.ctx->m_scratch.GetSlotPath(records[0].slotNumbers[0])));
}

// ---------------------------------------------------------------- auto-crop

struct CropCase {
    const char *name;
    int layout;
    int width;
    int height;
    // Bits: every pixel set, then these rows cleared at these columns.
    std::vector<std::pair<int, int>> holes; // (x, y); x = -1: the whole row; y = -1: the whole column
    RECT expected;
};

class AutoCropRules : public ::testing::TestWithParam<CropCase> {};

TEST_P(AutoCropRules, GivesTheExpectedRect)
{
    const CropCase &tc = GetParam();
    CStitchContext ctx;
    ctx.m_grid.m_nLayout = tc.layout;
    CCompositionState state(&ctx, 0);
    CMask mask(tc.width, tc.height);
    for (int y = 0; y < tc.height; ++y) {
        for (int x = 0; x < tc.width; ++x) {
            mask.SetBit(uint32_t(y), uint32_t(x), true);
        }
    }
    for (const auto &hole : tc.holes) {
        for (int y = 0; y < tc.height; ++y) {
            for (int x = 0; x < tc.width; ++x) {
                if ((hole.first == -1 || hole.first == x) && (hole.second == -1 || hole.second == y)) {
                    mask.SetBit(uint32_t(y), uint32_t(x), false);
                }
            }
        }
    }
    RECT out = {9, 9, 9, 9};
    EXPECT_EQ(CResultCrop(state).AutoCrop(&out, &mask), &out);
    EXPECT_EQ(out.left, tc.expected.left) << tc.name;
    EXPECT_EQ(out.top, tc.expected.top) << tc.name;
    EXPECT_EQ(out.right, tc.expected.right) << tc.name;
    EXPECT_EQ(out.bottom, tc.expected.bottom) << tc.name;
}

// Two runs in a row: rows 0-3 and 17-19 of a 30 x 20 row panorama have a
// gap at column 15 (a seam gap between photos).
std::vector<std::pair<int, int>> twoRunRows()
{
    std::vector<std::pair<int, int>> holes;
    for (int y : {0, 1, 2, 3, 17, 18, 19}) {
        holes.push_back({15, y});
    }
    return holes;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AutoCropRules,
    ::testing::Values(
        // A fully covered canvas is kept whole by every layout.
        CropCase{"full_row", STITCH_HORIZONTAL, 30, 20, {}, RECT{0, 0, 30, 20}},
        CropCase{"full_column", STITCH_VERTICAL, 30, 20, {}, RECT{0, 0, 30, 20}},
        CropCase{"full_ring", STITCH_360, 30, 20, {}, RECT{0, 0, 30, 20}},
        CropCase{"full_grid", STITCH_TILE, 30, 20, {}, RECT{0, 0, 30, 20}},
        // Rows of two runs never qualify: with none in the outer fifths the
        // edges are y15 = 4 and y45 + 1 = 17.
        CropCase{"two_run_rows", STITCH_HORIZONTAL, 30, 20, twoRunRows(), RECT{0, 4, 30, 17}},
        // A ragged bottom row is cut, the full rows above it stay.
        CropCase{"ragged_bottom", STITCH_HORIZONTAL, 30, 20, {{-1, 0}, {3, 1}}, RECT{0, 2, 30, 20}},
        // A column panorama cuts its ragged left column and keeps its full rows.
        CropCase{"column_ragged_left", STITCH_VERTICAL, 30, 20, {{0, -1}, {1, 5}}, RECT{2, 0, 30, 20}},
        // Height 4 or less keeps top 0 (column: the rows are not refined).
        CropCase{"low_keeps_top", STITCH_VERTICAL, 30, 4, {{0, -1}}, RECT{1, 0, 30, 4}},
        // Width 4 or less keeps left 0.
        CropCase{"narrow_keeps_left", STITCH_HORIZONTAL, 4, 20, {{-1, 0}}, RECT{0, 1, 4, 20}},
        // A hole the edges of the outer fifths would keep: the largest fully
        // covered rectangle instead, whichever way it lies.
        CropCase{"low_hole_inside", STITCH_VERTICAL, 30, 4, {{5, 0}}, RECT{6, 0, 30, 4}},
        CropCase{"narrow_hole_inside", STITCH_HORIZONTAL, 4, 20, {{0, 10}}, RECT{1, 0, 4, 20}},
        CropCase{
            "two_run_rows_and_a_hole", STITCH_HORIZONTAL, 30, 20, {{15, 0}, {15, 19}, {20, 10}}, RECT{0, 1, 20, 19}},
        // The closed row keeps its whole width and cuts rows that are not
        // covered from end to end.
        CropCase{"ring_cuts_rows", STITCH_360, 30, 20, {{7, 0}, {7, 19}}, RECT{0, 1, 30, 19}},
        // A ring with a gap all the way down has no row covered all round:
        // the largest covered rectangle.
        CropCase{"ring_with_a_gap", STITCH_360, 30, 20, {{0, -1}}, RECT{1, 0, 30, 20}},
        // Covered all round only below a hole inside the rule's band.
        CropCase{"ring_hole_in_band", STITCH_360, 30, 20, {{9, 8}}, RECT{0, 9, 30, 20}},
        CropCase{"unknown_layout", 7, 30, 20, {}, RECT{0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<CropCase> &info) { return std::string(info.param.name); });

TEST(AutoCropRules, NoMaskGivesAnEmptyRect)
{
    CStitchContext ctx;
    CCompositionState state(&ctx, 0);
    RECT out = {1, 2, 3, 4};
    CResultCrop(state).AutoCrop(&out, nullptr);
    EXPECT_TRUE(IsRectEmpty(&out));
}

} // namespace
