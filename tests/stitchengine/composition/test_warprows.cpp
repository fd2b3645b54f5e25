// The warps' sampler: the vector path gives the plain path's bits over
// random inputs and the extremes (runs around the vector step, positions on
// the photo's last column and row, ties of the rounding, NaN and
// infinities, clamped brightness), and the run's mask bits land where the
// plain bit rule puts them.

#include "composition/WarpRows.h"
#include "support_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using warprows::kRun;

using lanetest::kInf;
using lanetest::kLengths;
using lanetest::kNaN;

// A table of cases run on both paths, whose results must agree to the bit;
// without a vector path on the processor there is nothing to compare.
template <class Case>
class VectorAgainstPlain : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (!kernels::HasAvx2()) {
            GTEST_SKIP() << "the processor has no AVX2";
        }
    }
};

// A 24-bit photo whose rows carry padding past their pixels (the stride
// rounds 3 w up to 4 bytes), filled with seeded noise and the extremes 0
// and 255 in its corners; the stored rows are exactly as long as the
// stride, so a read past the last pixel of the last row would leave the
// buffer.
struct TestPhoto {
    TestPhoto(int w, int h, uint32_t seed) : width(w), height(h), stride((3 * w + 3) & ~3)
    {
        bytes.resize(size_t(stride) * size_t(h));
        std::mt19937 rng(seed);
        for (BYTE &b : bytes) {
            b = BYTE(rng() >> 24);
        }
        for (int k = 0; k < 3; ++k) {
            bytes[size_t(k)] = 0;
            bytes[size_t(h - 1) * size_t(stride) + size_t(3 * (w - 1) + k)] = 255;
        }
    }
    warprows::Photo view(const std::vector<uint8_t> &luts, int brightness) const
    {
        const bool identity = luts.empty();
        const uint8_t *blue = identity ? nullptr : luts.data();
        return warprows::Photo{bytes.data(),
                               stride,
                               width,
                               height,
                               {blue, identity ? nullptr : blue + 256, identity ? nullptr : blue + 512},
                               brightness,
                               identity};
    }
    int width;
    int height;
    int stride;
    std::vector<BYTE> bytes;
};

// Photo positions a run may hold: random ones over and past the photo,
// exact pixel centres, halves (the rounding's ties), the last column and
// row, just inside and outside each edge, and values that are not finite.
std::vector<double> positions(std::mt19937 &rng, int extent, size_t count)
{
    const double last = extent - 1;
    const std::vector<double> special = {
        0.0,         -0.0,        -1e-12,         0.5,  1.0,  1.5,   2.5,   last,   last - 0.5,   last - 1.0,
        last - 1e-9, last + 1e-9, double(extent), kNaN, kInf, -kInf, 1e300, -1e300, 2147483648.0, -1.0};
    std::uniform_real_distribution<double> any(-2.0, extent + 1.0);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<size_t> which(0, special.size() - 1);
    std::uniform_int_distribution<int> centre(0, extent - 1);
    std::vector<double> out(count);
    for (double &v : out) {
        switch (pick(rng)) {
        case 0:
            v = special[which(rng)];
            break;
        case 1:
            v = double(centre(rng)) + 0.5 * double(pick(rng) & 1);
            break;
        default:
            v = any(rng);
        }
    }
    return out;
}

struct SampleCase {
    const char *name;
    int width;
    int height;
    bool tables;
    int brightness;
};

class SampleRunPaths : public VectorAgainstPlain<SampleCase> {};

TEST_P(SampleRunPaths, VectorGivesThePlainBits)
{
    const SampleCase &tc = GetParam();
    const TestPhoto photo(tc.width, tc.height, 11);
    std::vector<uint8_t> luts;
    if (tc.tables) {
        luts.resize(768);
        for (int v = 0; v < 256; ++v) {
            luts[size_t(v)] = uint8_t(255 - v);
            luts[size_t(256 + v)] = uint8_t(v * v / 255);
            luts[size_t(512 + v)] = uint8_t((v + 40) % 256);
        }
    }
    const warprows::Photo view = photo.view(luts, tc.brightness);
    std::mt19937 rng(uint32_t(tc.width * 131 + tc.height));
    int written = 0;
    for (int round = 0; round < 200; ++round) {
        const int n = kLengths[size_t(round) % (sizeof kLengths / sizeof kLengths[0])];
        const std::vector<double> u = positions(rng, tc.width, kRun);
        const std::vector<double> w = positions(rng, tc.height, kRun);
        std::vector<BYTE> plain(3 * kRun + 3, 0xA5);
        std::vector<BYTE> vector(plain);
        const uint64_t plainBits = warprows::SampleRun(view, u.data(), w.data(), n, plain.data(), kernels::Form::Plain);
        const uint64_t vectorBits =
            warprows::SampleRun(view, u.data(), w.data(), n, vector.data(), kernels::Form::Vector);
        ASSERT_EQ(plainBits, vectorBits) << tc.name << " round " << round;
        for (int k = 0; k < kRun + 1; ++k) {
            ASSERT_EQ(0, std::memcmp(&plain[size_t(3 * k)], &vector[size_t(3 * k)], 3))
                << tc.name << " round " << round << " lane " << k << " at " << u[size_t(k)] << ", " << w[size_t(k)];
        }
        written += __builtin_popcountll(plainBits);
    }
    // Enough lanes land on the photo for the comparison to mean something.
    EXPECT_GT(written, 400) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(
    Photos, SampleRunPaths,
    ::testing::Values(SampleCase{"identity", 37, 21, false, 0}, SampleCase{"tables", 37, 21, true, 0},
                      // Odd and even last columns and rows, rows with and without padding.
                      SampleCase{"even_extent", 40, 20, false, 0}, SampleCase{"two_by_two", 2, 2, true, 0},
                      // The brightness offset clamps at both ends.
                      SampleCase{"bright", 37, 21, false, 180}, SampleCase{"dark", 37, 21, true, -180},
                      SampleCase{"far_off", 33, 17, false, 70000}, SampleCase{"far_under", 33, 17, true, -70000}),
    [](const ::testing::TestParamInfo<SampleCase> &info) { return std::string(info.param.name); });

// A fixed pixel of the photo as the sampler reads it: identity tables, no
// offset, an exact pixel centre.
TEST(SampleRunPaths, PixelCentreReproducesTheSource)
{
    const TestPhoto photo(9, 7, 3);
    const warprows::Photo view = photo.view({}, 0);
    for (kernels::Form form : {kernels::Form::Plain, kernels::Form::Vector}) {
        double u[9];
        double w[9];
        for (int k = 0; k < 9; ++k) {
            u[k] = double(k);
            w[k] = double(k % 6);
        }
        BYTE out[3 * 9] = {};
        const uint64_t bits = warprows::SampleRun(view, u, w, 9, out, form);
        // u = 8 is the last column (W - 1 even): i = lrint(7.5) = 8, no
        // neighbourhood; u = 7 is i = 6 with all weight on column 7.
        EXPECT_EQ(bits, 0xFFu);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(0, std::memcmp(out + 3 * k, &photo.bytes[size_t(w[k]) * size_t(photo.stride) + size_t(3 * k)], 3))
                << k;
        }
    }
}

// ---------------------------------------------------------------- mask bits

TEST(SetRunBits, EveryBitWhereTheBitRuleSaysAndNoOther)
{
    std::mt19937_64 rng(9);
    for (uint32_t start : {0u, 1u, 7u, 8u, 13u, 64u, 71u}) {
        for (int n : {1, 5, 8, 57, 63, 64}) {
            const uint64_t bits = rng() & (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1);
            // A row just long enough for the run, then a guard byte.
            const size_t rowBytes = (start + uint32_t(n) + 7) / 8;
            std::vector<BYTE> row(rowBytes + 1, 0);
            row[0] = BYTE(start % 8 == 0 ? 0 : 1); // a bit before the run stays
            warprows::SetRunBits(row.data(), start, bits, n);
            for (uint32_t x = 0; x < rowBytes * 8; ++x) {
                const bool inRun = x >= start && x < start + uint32_t(n);
                const bool expected = (x == 0 && start % 8 != 0) || (inRun && ((bits >> (x - start)) & 1));
                EXPECT_EQ(((row[x >> 3] >> (x & 7)) & 1) != 0, expected) << start << " " << n << " bit " << x;
            }
            EXPECT_EQ(row[rowBytes], 0) << start << " " << n;
        }
    }
}

} // namespace
