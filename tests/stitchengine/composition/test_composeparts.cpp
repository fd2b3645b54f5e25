// The paste through a mask copies whole runs of set bits at a time: it must
// give exactly what the pixel-by-pixel rule gives (copy the pixel and set
// the destination bit wherever the source bit is set, clipped to both
// places), whatever the bit alignment of source and destination, the
// clipping and the mask's density.

#include "composition/ComposeParts.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "image/Mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Layer {
    CImage image;
    CMask mask;
};

// A locked 24-bit image of seeded noise with a mask whose bits are set with
// the given chance, or in long runs when runs is true.
void fill(Layer &layer, int w, int h, uint32_t seed, double density, bool runs)
{
    ASSERT_EQ(0, layer.image.Create(w, h, 24));
    ASSERT_EQ(0, layer.image.Lock());
    ASSERT_TRUE(layer.mask.Create(w, h));
    std::mt19937 rng(seed);
    std::bernoulli_distribution bit(density);
    std::uniform_int_distribution<int> length(1, 150);
    for (int y = 0; y < h; ++y) {
        BYTE *row = layer.image.Row(y);
        for (int x = 0; x < 3 * w; ++x) {
            row[x] = BYTE(rng() >> 24);
        }
        bool on = bit(rng);
        int left = length(rng);
        for (int x = 0; x < w; ++x) {
            if (runs && left-- == 0) {
                on = !on;
                left = length(rng);
            }
            layer.mask.SetBit(uint32_t(y), uint32_t(x), runs ? on : bit(rng));
        }
    }
}

struct PasteCase {
    const char *name;
    RECT region;
    RECT srcPlace; // right and bottom give the source's size
    RECT dstPlace; // likewise the destination's
    double density;
    bool runs;
};

class PasteThroughMask : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteThroughMask, RunsGiveThePixelRule)
{
    const PasteCase &tc = GetParam();
    InstallHostCallbacks(StitchCallbacks{});
    const int sw = tc.srcPlace.right - tc.srcPlace.left;
    const int sh = tc.srcPlace.bottom - tc.srcPlace.top;
    const int dw = tc.dstPlace.right - tc.dstPlace.left;
    const int dh = tc.dstPlace.bottom - tc.dstPlace.top;
    Layer src;
    Layer byRuns;
    Layer byPixels;
    fill(src, sw, sh, 3, tc.density, tc.runs);
    fill(byRuns, dw, dh, 8, 0.3, false);
    fill(byPixels, dw, dh, 8, 0.3, false);

    composeparts::PasteThroughMask(&tc.region, &tc.srcPlace, &tc.dstPlace, &src.image, &src.mask, &byRuns.image,
                                   &byRuns.mask);
    composeparts::PasteMasked(&tc.region, &tc.srcPlace, &tc.dstPlace, &src.image, &src.mask, &byPixels.image,
                              &byPixels.mask, [&](const BYTE *s, BYTE *t, uint32_t yd, uint32_t xd) {
                                  std::memcpy(t, s, 3);
                                  byPixels.mask.SetBit(yd, xd, true);
                              });

    int copied = 0;
    for (int y = 0; y < dh; ++y) {
        ASSERT_EQ(0, std::memcmp(byRuns.image.Row(y), byPixels.image.Row(y), size_t(byRuns.image.Stride())))
            << tc.name << " row " << y;
        ASSERT_EQ(0, std::memcmp(byRuns.mask.Row(uint32_t(y)), byPixels.mask.Row(uint32_t(y)), byRuns.mask.Stride()))
            << tc.name << " mask row " << y;
        for (int x = 0; x < dw; ++x) {
            copied += byRuns.mask.GetBit(uint32_t(y), uint32_t(x));
        }
    }
    EXPECT_GT(copied, 0) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(Places, PasteThroughMask,
                         ::testing::Values(
                             // The same place: source and destination bits aligned.
                             PasteCase{"aligned", {0, 0, 203, 40}, {0, 0, 203, 40}, {0, 0, 203, 40}, 0.5, false},
                             // Source and destination bits shifted against each other by 3 and
                             // 61 columns, the region cut on odd columns.
                             PasteCase{"shifted", {13, 5, 190, 37}, {10, 0, 213, 40}, {-51, 2, 260, 45}, 0.5, true},
                             // A region reaching past both images is clipped to them.
                             PasteCase{"clipped", {-100, -100, 400, 400}, {7, 3, 140, 50}, {0, 0, 129, 44}, 0.7, true},
                             // Full and sparse masks, widths around a 64-bit word.
                             PasteCase{"full", {0, 0, 64, 9}, {0, 0, 64, 9}, {1, 0, 66, 9}, 1.0, false},
                             PasteCase{"sparse", {0, 0, 65, 30}, {0, 0, 65, 30}, {5, 0, 79, 30}, 0.02, false},
                             PasteCase{"narrow", {3, 0, 4, 12}, {0, 0, 9, 12}, {2, 0, 11, 12}, 1.0, false}),
                         [](const ::testing::TestParamInfo<PasteCase> &info) { return std::string(info.param.name); });

// An empty region copies nothing.
TEST(PasteThroughMaskEmpty, CopiesNothing)
{
    InstallHostCallbacks(StitchCallbacks{});
    Layer src;
    Layer dst;
    fill(src, 20, 10, 1, 1.0, false);
    fill(dst, 20, 10, 2, 0.0, false);
    const std::vector<BYTE> before(dst.image.Row(0), dst.image.Row(0) + dst.image.Stride() * 10);
    const RECT place{0, 0, 20, 10};
    const RECT empty{5, 5, 5, 9};
    composeparts::PasteThroughMask(&empty, &place, &place, &src.image, &src.mask, &dst.image, &dst.mask);
    EXPECT_EQ(before, std::vector<BYTE>(dst.image.Row(0), dst.image.Row(0) + dst.image.Stride() * 10));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(dst.mask.GetBit(uint32_t(y), uint32_t(x)), 0);
        }
    }
}

} // namespace
