// The 8 x 8 patch search: finds a cut-out patch (also brightened), rejects
// flat and poor matches, breaks ties towards the top left.

#include "base/CpuFeatures.h"
#include "registration/PatchSearch.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <utility>
#include <vector>

using fixtures::Bgr24;

namespace {

double search(const Bgr24 &img, const uint8_t *patch, RECT rc, POINT *pt, PatchModel model = PatchModel::Rotation)
{
    return PatchSearchPixels(img.pixels.data(), img.stride, patch, rc, pt, model);
}

std::vector<uint8_t> patchAt(const Bgr24 &img, int x0, int y0)
{
    std::vector<uint8_t> patch(kPatchBytes);
    CutPatch(img.pixels.data(), img.stride, x0, y0, patch.data());
    return patch;
}

double stddevOf(const std::vector<uint8_t> &patch)
{
    double sum = 0;
    for (int ch = 0; ch < 3; ++ch) {
        int total = 0;
        for (int i = 0; i < 64; ++i) {
            total += patch[3 * i + ch];
        }
        const int mean = (total + 32) >> 6;
        for (int i = 0; i < 64; ++i) {
            sum += double(patch[3 * i + ch] - mean) * (patch[3 * i + ch] - mean);
        }
    }
    return std::sqrt(sum / 192.0);
}

// A smooth pattern that repeats every 12 columns and every 8 rows: matches
// are sharp and only whole periods match exactly.
Bgr24 periodic(int w, int h)
{
    Bgr24 img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double v = 128 + 50 * std::sin(2 * M_PI * x / 12.0) + 50 * std::sin(2 * M_PI * y / 8.0);
            const auto b = static_cast<uint8_t>(std::lround(v));
            img.set(x, y, b, static_cast<uint8_t>(255 - b), static_cast<uint8_t>(b / 2 + 40));
        }
    }
    return img;
}

} // namespace

TEST(PatchSearch, RectangleTooSmallLeavesThePointAlone)
{
    const Bgr24 img = fixtures::noise(40, 40, 2);
    const auto patch = patchAt(img, 10, 10);
    for (RECT rc : {RECT{5, 5, 12, 30}, RECT{5, 5, 30, 12}}) {
        POINT pt{17, 19};
        EXPECT_EQ(0.0, search(img, patch.data(), rc, &pt));
        EXPECT_EQ(17, pt.x);
        EXPECT_EQ(19, pt.y);
    }
}

TEST(PatchSearch, FlatPatchIsRejected)
{
    const Bgr24 img = fixtures::noise(40, 40, 2);
    const std::vector<uint8_t> flat(kPatchBytes, 77);
    POINT pt{20, 20};
    EXPECT_EQ(-1.0, search(img, flat.data(), RECT{5, 5, 35, 35}, &pt));
    EXPECT_EQ(20, pt.x);
}

TEST(PatchSearch, FindsTheCutOutPatchAlsoWhenBrighter)
{
    const Bgr24 img = fixtures::noise(60, 50, 8);
    Bgr24 darker = img;
    for (auto &v : darker.pixels) {
        v = static_cast<uint8_t>(v * 0.8);
    }
    const int x0 = 21, y0 = 17;
    const auto patch = patchAt(darker, x0, y0);
    auto brighter = patch;
    for (auto &v : brighter) {
        v = static_cast<uint8_t>(v + 20);
    }
    const std::vector<uint8_t> *both[] = {&patch, &brighter};
    for (const std::vector<uint8_t> *p : both) {
        POINT pt{x0 + 4, y0 + 4};
        const double result = search(darker, p->data(), RECT{10, 8, 40, 36}, &pt);
        EXPECT_DOUBLE_EQ(stddevOf(patch), result);
        EXPECT_EQ(x0 + 4, pt.x);
        EXPECT_EQ(y0 + 4, pt.y);
    }
}

TEST(PatchSearch, FindsAShiftedPatchNearThePrediction)
{
    const Bgr24 img = periodic(60, 40);
    const auto patch = patchAt(img, 20, 12);
    // Predicted two columns and one row off the true centre (24, 16).
    POINT pt{26, 15};
    EXPECT_GT(search(img, patch.data(), RECT{12, 6, 38, 28}, &pt), 8.0);
    EXPECT_EQ(24, pt.x);
    EXPECT_EQ(16, pt.y);
}

TEST(PatchSearch, DifferenceBoundDependsOnTheModel)
{
    // One window only; the patch differs from it by 26 in every sample,
    // the signs balanced so that both means agree: D = 192 x 26 = 4992.
    Bgr24 img = fixtures::noise(30, 30, 12);
    for (auto &v : img.pixels) {
        v = static_cast<uint8_t>(40 + v * 170 / 255);
    }
    auto patch = patchAt(img, 10, 10);
    for (int i = 0; i < 64; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            const int sign = ((i % 8) + (i / 8)) % 2 == 0 ? 1 : -1;
            const int v = patch[3 * i + ch] + sign * 26;
            ASSERT_TRUE(v >= 0 && v <= 255);
            patch[3 * i + ch] = static_cast<uint8_t>(v);
        }
    }
    const RECT rc{10, 10, 18, 18};
    POINT affine{14, 14};
    EXPECT_GT(search(img, patch.data(), rc, &affine, PatchModel::Affine), 8.0);
    EXPECT_EQ(14, affine.x);
    POINT rotation{14, 14};
    EXPECT_EQ(-1.0, search(img, patch.data(), rc, &rotation, PatchModel::Rotation));
}

// Faint content (a standard deviation near 4, under the fixed bound of 8):
// the fixed bounds reject its patches outright; the faint bounds find a
// patch again under independent grain, but take nothing from a faint
// texture that does not hold it.
TEST(PatchSearch, FaintBoundsFindFaintContentButNothingInUnrelatedTexture)
{
    auto faint = [](uint32_t seed) {
        Bgr24 img = fixtures::noise(48, 44, seed);
        for (auto &v : img.pixels) {
            v = static_cast<uint8_t>(121 + v * 15 / 255);
        }
        return img;
    };
    const Bgr24 img = faint(31);
    const int x0 = 19, y0 = 16;
    const auto patch = patchAt(img, x0, y0);
    ASSERT_LT(stddevOf(patch), 8.0);
    ASSERT_GT(stddevOf(patch), 3.0);
    // The same texture seen again with grain of +-2 on every sample.
    Bgr24 grainy = img;
    fixtures::Rng rng(5);
    for (auto &v : grainy.pixels) {
        v = static_cast<uint8_t>(v + rng.uniform(-2, 2));
    }
    const RECT rc{4, 4, 44, 40};
    POINT fixed{x0 + 6, y0 + 3};
    EXPECT_EQ(-1.0, search(grainy, patch.data(), rc, &fixed));
    POINT found{x0 + 6, y0 + 3};
    EXPECT_DOUBLE_EQ(PatchSearchPixels(grainy.pixels.data(), grainy.stride, patch.data(), rc, &found,
                                       PatchModel::Rotation, PatchBounds::Faint),
                     stddevOf(patch));
    EXPECT_EQ(x0 + 4, found.x);
    EXPECT_EQ(y0 + 4, found.y);
    // A faint texture of its own holds no match.
    const Bgr24 other = faint(77);
    for (PatchModel model : {PatchModel::Rotation, PatchModel::Affine}) {
        POINT none{x0 + 4, y0 + 4};
        EXPECT_EQ(-1.0, PatchSearchPixels(other.pixels.data(), other.stride, patch.data(), rc, &none, model,
                                          PatchBounds::Faint));
    }
}

TEST(PatchSearch, EqualDistancesFavourTheUpperThenTheLeftMatch)
{
    const Bgr24 img = periodic(70, 50);
    const auto patch = patchAt(img, 20, 12);
    struct Case {
        const char *name;
        POINT predicted;
        RECT rc;
        POINT expected;
    } cases[] = {
        // Matches centred at (24, 16) and (24, 24), prediction midway.
        {"upper", {24, 20}, {18, 10, 31, 33}, {24, 16}},
        // Matches centred at (24, 16) and (36, 16), prediction midway.
        {"left", {30, 16}, {18, 10, 45, 24}, {24, 16}},
    };
    for (const Case &c : cases) {
        POINT pt = c.predicted;
        EXPECT_GT(search(img, patch.data(), c.rc, &pt), 8.0) << c.name;
        EXPECT_EQ(c.expected.x, pt.x) << c.name;
        EXPECT_EQ(c.expected.y, pt.y) << c.name;
    }
}

TEST(PatchSearch, VectorWindowDifferencesEqualThePlainSum)
{
    // Random windows and patches, and the extremes of every term: bytes 0
    // and 255 against means 0 and 255 and patch values -255 and 255; rows
    // packed one after another and rows with padding.
    if (!kernels::HasSse2()) {
        GTEST_SKIP() << "no vector form";
    }
    // The vector path in each of its forms: the widest the processor runs,
    // and SSE2 (the processor seen without AVX2).
    struct Form {
        const char *name;
        bool bWithoutAvx2;
        int sum(const uint8_t *pWindow, int stride, const int wm[3], const int16_t *z) const
        {
            std::optional<CpuWithoutAvx2> limit;
            if (bWithoutAvx2) {
                limit.emplace();
            }
            return PatchWindowDifference(pWindow, stride, wm, z, kernels::Form::Vector);
        }
    };
    const Form forms[] = {{"widest", false}, {"SSE2", true}};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> signedByte(-255, 255);
    struct Extreme {
        uint8_t value;
        int mean;
        int16_t patch;
    };
    const Extreme extremes[] = {{255, 0, -255}, {0, 255, 255}, {255, 255, 255}, {0, 0, -255}, {128, 127, 0}};
    for (const int stride : {3 * kPatchSide, 3 * 11 + 1}) {
        std::vector<uint8_t> window(size_t(stride) * kPatchSide);
        int16_t z[kPatchBytes];
        for (const auto &form : forms) {
            for (const Extreme &e : extremes) {
                std::fill(window.begin(), window.end(), e.value);
                std::fill(std::begin(z), std::end(z), e.patch);
                const int wm[3] = {e.mean, e.mean, e.mean};
                EXPECT_EQ(form.sum(window.data(), stride, wm, z),
                          PatchWindowDifference(window.data(), stride, wm, z, kernels::Form::Plain))
                    << form.name << " " << int(e.value) << " " << e.mean << " " << e.patch;
            }
        }
        for (int round = 0; round < 2000; ++round) {
            for (uint8_t &b : window) {
                b = uint8_t(byte(random));
            }
            for (int16_t &v : z) {
                v = int16_t(signedByte(random));
            }
            const int wm[3] = {byte(random), byte(random), byte(random)};
            // Channels differ, so a mean applied to the wrong byte shows.
            const int plain = PatchWindowDifference(window.data(), stride, wm, z, kernels::Form::Plain);
            for (const auto &form : forms) {
                ASSERT_EQ(form.sum(window.data(), stride, wm, z), plain)
                    << form.name << " stride " << stride << " round " << round;
            }
        }
    }
}
