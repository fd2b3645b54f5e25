// The same photos give the same panorama at every size option: a set the
// host hands over at half or a quarter of its size is arranged, kept and
// refused as it is at full size. The cases are those whose overlaps shrink
// to a few pixels at the coarsest pyramid level, where the photos show
// almost nothing: a tile grid of flat, low-contrast specimens and a row
// of snow and sky; and a fogged slide's tile grid that half size alone
// refused.

#include "StitchEngine.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_tissue.h"

#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// The photo as a host decodes it at 1 / factor of its size: the rounded
// mean of every factor x factor block.
fixtures::Bgr24 reduced(const fixtures::Bgr24 &src, int factor)
{
    if (factor == 1) {
        return src;
    }
    fixtures::Bgr24 out(src.width / factor, src.height / factor);
    const int n = factor * factor;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const uint8_t *p = src.at(x * factor + i, y * factor + j);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += p[c];
                    }
                }
            }
            out.set(x, y, uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n), uint8_t((sum[2] + n / 2) / n));
        }
    }
    return out;
}

// Every photo of a set reduced as reduced() does.
std::vector<fixtures::Bgr24> reducedAll(const std::vector<fixtures::Bgr24> &photos, int factor)
{
    std::vector<fixtures::Bgr24> out;
    for (const fixtures::Bgr24 &photo : photos) {
        out.push_back(reduced(photo, factor));
    }
    return out;
}

// The tiles of a 2-column, 3-row scan: 512 x 442 each, `stepX` and `stepY`
// apart, every tile a little brighter or darker; in row-major order.
constexpr int kTileW = 512;
constexpr int kTileH = 442;

struct GridCase {
    const char *name;
    double contrast;
    int stepX;
    int stepY;
};

std::vector<fixtures::Bgr24> greyTiles(const GridCase &tc)
{
    const fixtures::Bgr24 slide =
        stitchtest::Specimen(tc.stepX + kTileW, 2 * tc.stepY + kTileH, 77u, tc.contrast, true);
    const double gains[6] = {1.0, 1.04, 0.96, 1.02, 0.97, 1.05};
    std::vector<fixtures::Bgr24> tiles;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            tiles.push_back(fixtures::scaled(fixtures::crop(slide, c * tc.stepX, r * tc.stepY, kTileW, kTileH),
                                             gains[size_t(r * 2 + c)]));
        }
    }
    return tiles;
}

// The photo numbers of paths "view<k>".
std::vector<int> numbers(const QStringList &list)
{
    std::vector<int> out;
    for (const QString &p : list) {
        out.push_back(p.mid(4).toInt());
    }
    return out;
}

class FlatGridAtEverySize : public ::testing::TestWithParam<GridCase> {};

// Each of these grids lost its bottom or top row at some size options, or
// was refused, and not at the same ones: at the coarsest level a vertical
// overlap of five or six pixels shows nothing, and the coarse pass put the
// rows wherever its window ended. The whole grid, in order, at every size.
TEST_P(FlatGridAtEverySize, IsStitchedWholeInOrder)
{
    const GridCase &tc = GetParam();
    const std::vector<fixtures::Bgr24> tiles = greyTiles(tc);
    // The engine's rows run from the bottom of the photos up.
    const std::vector<int> expected = {4, 5, 2, 3, 0, 1};
    for (const int factor : {1, 2, 4}) {
        SCOPED_TRACE("1/" + std::to_string(factor));
        enginetest::EngineSession s(enginetest::viewPath);
        ASSERT_EQ(s.open(STITCH_TILE, reducedAll(tiles, factor), {3, 0, 5, 1, 4, 2}), STITCH_OK);
        enginetest::StitchOutputs out;
        out.cols = 2;
        out.rows = 3;
        ASSERT_EQ(out.arrange(s.ctx, s.paths, &s.paths), STITCH_OK);
        QStringList kept;
        ASSERT_EQ(out.stitch(s.ctx, &kept), STITCH_OK)
            << s.ctx->m_unconfirmed.strPathA.toStdString() << " " << s.ctx->m_unconfirmed.strPathB.toStdString();
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_EQ(out.cols, 2);
        EXPECT_EQ(out.rows, 3);
        EXPECT_EQ(numbers(s.paths), expected);
        EXPECT_NEAR(out.crop.right - out.crop.left, (tc.stepX + kTileW) / factor, 48 / factor);
        EXPECT_NEAR(out.crop.bottom - out.crop.top, (2 * tc.stepY + kTileH) / factor, 48 / factor);
        // At a quarter the overlaps are a dozen pixels of grain: a link may
        // stand there by its 2 x 2 block instead of its own content.
        for (int i = 0; factor <= 2 && i < 6; ++i) {
            if (i % 2 == 0) {
                EXPECT_GE(s.at(i).m_right.dConfirm, kLinkConfirmThreshold) << i;
            }
            if (i < 4) {
                EXPECT_GE(s.at(i).m_below.dConfirm, kLinkConfirmThreshold) << i;
            }
        }
    }
}

// Before: full, half and quarter size kept 4, 4 and 6 tiles; 4, 4 and
// none; 6, 6 and none; none at all (about 10 % overlaps each way).
INSTANTIATE_TEST_SUITE_P(Grids, FlatGridAtEverySize,
                         ::testing::Values(GridCase{"Cells8Overlap82x48", 8.0, 430, 394},
                                           GridCase{"Cells10Overlap72x44", 10.0, 440, 398},
                                           GridCase{"Cells8Overlap62x44", 8.0, 450, 398},
                                           GridCase{"Cells8Overlap51x44", 8.0, 461, 398}),
                         [](const ::testing::TestParamInfo<GridCase> &info) { return info.param.name; });

} // namespace

namespace {

// A snowy summit under a clear sky, in the summer light: a flat sky
// brightening towards a sun that the exposure clips, a ridge line, and
// near-white snow whose only texture is faint drifts and a few rocks along
// the ridge. At the coarsest level the views of it show almost nothing
// but the ridge.
fixtures::Bgr24 snowAndSky(int w, int h, uint32_t seed)
{
    fixtures::Rng rng(seed);
    std::vector<double> ridge(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        ridge[size_t(x)] = 0.42 * h + 0.08 * h * std::sin(x / 170.0) + 0.03 * h * std::sin(x / 41.0 + 1.3);
    }
    std::vector<double> snow(size_t(w) * size_t(h), 0.0);
    for (int i = 0; i < w * h / 400; ++i) {
        const double cx = rng.unit() * w;
        const double cy = rng.unit() * h;
        const double r = 4.0 + rng.unit() * 10.0;
        const double a = rng.unit() * 8.0 - 4.0;
        const int reach = int(r * 2);
        for (int y = std::max(0, int(cy) - reach); y < std::min(h, int(cy) + reach); ++y) {
            for (int x = std::max(0, int(cx) - reach); x < std::min(w, int(cx) + reach); ++x) {
                const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
                snow[size_t(y) * w + x] += a * std::exp(-d2);
            }
        }
    }
    const double sunX = 0.7 * w;
    const double sunY = 0.15 * h;
    fixtures::Bgr24 out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double ridgeY = ridge[size_t(x)];
            double b, g, r;
            if (y < ridgeY) {
                const double d = std::hypot(x - sunX, y - sunY);
                const double glow = 60.0 * std::exp(-d / 120.0) + (d < 18.0 ? 255.0 : 0.0);
                b = 215.0 + 20.0 * y / h + glow;
                g = 180.0 + 25.0 * y / h + glow;
                r = 150.0 + 30.0 * y / h + glow;
            } else {
                const double depth = y - ridgeY;
                const double v = 238.0 + snow[size_t(y) * w + x] - 6.0 * std::exp(-depth / 30.0);
                b = v + 4.0;
                g = v;
                r = v - 3.0;
            }
            out.set(x, y, uint8_t(std::clamp(std::round(b + (rng.unit() - 0.5) * 2.0), 0.0, 255.0)),
                    uint8_t(std::clamp(std::round(g + (rng.unit() - 0.5) * 2.0), 0.0, 255.0)),
                    uint8_t(std::clamp(std::round(r + (rng.unit() - 0.5) * 2.0), 0.0, 255.0)));
        }
    }
    // Rocks along the ridge: dark, a few pixels across.
    for (int i = 0; i < w / 25; ++i) {
        const int cx = int(rng.unit() * w);
        const int cy = int(ridge[size_t(cx)] + 4.0 + rng.unit() * 40.0);
        const int rad = 2 + int(rng.unit() * 5.0);
        for (int y = std::max(0, cy - rad); y < std::min(h, cy + rad); ++y) {
            for (int x = std::max(0, cx - rad); x < std::min(w, cx + rad); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad) {
                    const uint8_t v = uint8_t(70 + (x * 7 + y * 13) % 40);
                    out.set(x, y, v, v, v);
                }
            }
        }
    }
    return out;
}

} // namespace

// Portrait views of the summit with a fifth of each shared with the next:
// the whole row, in order, at full and half size.
TEST(SizeOptions, FlatSnowAndSkyRowIsStitchedWhole)
{
    constexpr int kViewW = 320;
    constexpr int kViewH = 400;
    constexpr int kStep = 256;
    constexpr int kCount = 5;
    const fixtures::Bgr24 summit = snowAndSky(kStep * (kCount - 1) + kViewW, kViewH, 5u);
    std::vector<fixtures::Bgr24> views;
    for (int k = 0; k < kCount; ++k) {
        views.push_back(fixtures::crop(summit, k * kStep, 0, kViewW, kViewH));
    }
    for (const int factor : {1, 2}) {
        SCOPED_TRACE("1/" + std::to_string(factor));
        enginetest::EngineSession s(enginetest::viewPath);
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, reducedAll(views, factor), {2, 4, 0, 3, 1}), STITCH_OK);
        int32_t cols = kCount;
        int32_t rows = 1;
        ASSERT_EQ(StitchEngine_Arrange(s.ctx, &s.paths, &cols, &rows, false, 4, 4), STITCH_OK)
            << s.ctx->m_unconfirmed.strPathA.toStdString() << " " << s.ctx->m_unconfirmed.strPathB.toStdString();
        EXPECT_EQ(numbers(s.paths), (std::vector<int>{0, 1, 2, 3, 4}));
        enginetest::StitchOutputs out;
        out.cols = cols;
        out.rows = rows;
        QStringList kept;
        ASSERT_EQ(out.stitch(s.ctx, &kept), STITCH_OK)
            << s.ctx->m_unconfirmed.strPathA.toStdString() << " " << s.ctx->m_unconfirmed.strPathB.toStdString();
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_EQ(out.cols, kCount);
        EXPECT_EQ(numbers(s.paths), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_NEAR(out.crop.right - out.crop.left, (kStep * (kCount - 1) + kViewW) / factor, 64 / factor);
    }
}

// A microscope's 3 x 3 tile grid of a stained slide under 80 % fog, tiles
// 960 x 720 overlapping by a quarter each way, handed over at half size:
// the whole grid, every link placed where its tiles overlap. Under the fog
// the fixed bounds of the refinement's patch search took only the few
// patches whose contrast barely passed them, and those matched by chance a
// few pixels off; the model fitted to three or four of them carried each
// finer level further off, and one link between two tiles of a row ended
// 30 to 45 pixels short and was refused, though the features proved it at
// the coarse pass's offset.
class FoggedSlideGridAtHalfSize : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FoggedSlideGridAtHalfSize, IsStitchedWholeWithItsRowsInPlace)
{
    constexpr int kW = 960;
    constexpr int kH = 720;
    constexpr int kStepX = kW * 3 / 4;
    constexpr int kStepY = kH * 3 / 4;
    const fixtures::Bgr24 slide = fixtures::slideScene(kW + 2 * kStepX, kH + 2 * kStepY, GetParam());
    std::vector<fixtures::Bgr24> tiles;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            tiles.push_back(fixtures::fogged(fixtures::crop(slide, c * kStepX, r * kStepY, kW, kH)));
        }
    }
    enginetest::EngineSession s(enginetest::viewPath);
    ASSERT_EQ(s.open(STITCH_TILE, reducedAll(tiles, 2)), STITCH_OK);
    enginetest::StitchOutputs out;
    out.cols = 3;
    out.rows = 3;
    ASSERT_EQ(out.arrange(s.ctx, s.paths, &s.paths), STITCH_OK);
    QStringList kept;
    ASSERT_EQ(out.stitch(s.ctx, &kept), STITCH_OK)
        << s.ctx->m_unconfirmed.strPathA.toStdString() << " " << s.ctx->m_unconfirmed.strPathB.toStdString();
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(out.cols, 3);
    EXPECT_EQ(out.rows, 3);
    // The engine's rows run from the bottom of the photos up.
    EXPECT_EQ(numbers(s.paths), (std::vector<int>{6, 7, 8, 3, 4, 5, 0, 1, 2}));
    // Within a tenth of a tile of the slide's size.
    EXPECT_NEAR(out.crop.right - out.crop.left, (kW + 2 * kStepX) / 2, kW / 20);
    EXPECT_NEAR(out.crop.bottom - out.crop.top, (kH + 2 * kStepY) / 2, kH / 20);
    // Each link of a row where its tiles overlap, within a few pixels: the
    // fog lowers the correlation, not where the tiles lie. A link between
    // rows may stand by the loops round its 2 x 2 blocks (within 3 % of the
    // tile's larger side) instead of its own content.
    auto offset = [&](int i, PairSide side) {
        const PairLink &pair = s.at(i).Side(side);
        return std::make_pair(pair.rcOverlap.left - pair.rcOverlapNb.left, pair.rcOverlap.top - pair.rcOverlapNb.top);
    };
    const int loop = (kW / 2) * 3 / 100;
    for (int i = 0; i < 9; ++i) {
        if (i % 3 < 2) {
            const auto [dx, dy] = offset(i, PairSide::Right);
            EXPECT_NEAR(dx, kStepX / 2, 3) << i;
            EXPECT_NEAR(dy, 0, 3) << i;
        }
        if (i < 6) {
            const auto [dx, dy] = offset(i, PairSide::Below);
            EXPECT_NEAR(dx, 0, loop) << i;
            EXPECT_NEAR(dy, kStepY / 2, loop) << i;
        }
    }
}

// The slides whose grid was refused at half size (a link of the middle row,
// of the bottom row).
INSTANTIATE_TEST_SUITE_P(Slides, FoggedSlideGridAtHalfSize, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return "Seed" + std::to_string(info.param);
                         });
