// The band blend's filters: the vector path gives the plain path's values
// to the last bit, over seeded random levels of many shapes (odd and even,
// narrower than the vector width, too short to mirror) and over the
// extremes of each sample type, where a 32-bit sum or a narrowing store
// would go wrong first.

#include "base/CpuFeatures.h"
#include "composition/BandFilters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

const int kReduceKernel[5] = {8, 5, 1, 0, 0};
const int kExpandKernel[5] = {8, 8, 5, 2, 1};

// How a level is filled.
enum class Fill { Random, Low, High, Alternating };

template <typename T>
std::vector<T> level(int w, int h, Fill fill, std::mt19937 &rng, T lo, T hi)
{
    std::vector<T> v(size_t(w) * size_t(h));
    std::uniform_int_distribution<int64_t> any(lo, hi);
    for (size_t i = 0; i < v.size(); ++i) {
        switch (fill) {
        case Fill::Random:
            v[i] = T(any(rng));
            break;
        case Fill::Low:
            v[i] = lo;
            break;
        case Fill::High:
            v[i] = hi;
            break;
        case Fill::Alternating:
            v[i] = ((i / size_t(w) + i % size_t(w)) & 1) ? hi : lo;
            break;
        }
    }
    return v;
}

const Fill kFills[] = {Fill::Random, Fill::Low, Fill::High, Fill::Alternating};
const int kSides[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 19, 20, 23, 24, 40, 67};

std::string shape(int w, int h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

TEST(BandFilters, TheVectorPathRunsHere)
{
#if defined(__x86_64__)
    EXPECT_TRUE(kernels::HasSse2());
    EXPECT_EQ(kernels::Best(), kernels::Form::Vector);
    if (!TheCpu().bAvx2) {
        std::printf("no AVX2 here: the vector path is the SSE2 one\n");
    }
#else
    GTEST_SKIP() << "no vector path on this processor";
#endif
}

// The vector forms the vector path takes: the widest the processor runs
// (AVX2 where it has it), and SSE2 (the processor seen without AVX2).
enum class Forms { Widest, Sse2 };

// The vector path compared with the plain loops on levels filled one way,
// in one of its forms.
class VectorForm : public ::testing::TestWithParam<std::tuple<Forms, Fill>> {
protected:
    void SetUp() override
    {
        if (std::get<0>(GetParam()) == Forms::Sse2) {
            withoutAvx2.emplace();
        }
    }
    static kernels::Form form() { return kernels::Form::Vector; }
    Fill fill() const { return std::get<1>(GetParam()); }

    bandfilters::Scratch scratch;
    std::optional<CpuWithoutAvx2> withoutAvx2;
};

TEST_P(VectorForm, ReduceOfSixteenBitLevels)
{
    std::mt19937 rng(401);
    for (const int w : kSides) {
        for (const int h : kSides) {
            const auto in = level<int16_t>(w, h, fill(), rng, INT16_MIN, INT16_MAX);
            // One spare sample: an empty output would be a missing array.
            std::vector<int16_t> plain(size_t(w >> 1) * size_t(h >> 1) + 1, 7);
            std::vector<int16_t> vector(plain);
            ASSERT_TRUE(
                bandfilters::Reduce(in.data(), w, h, plain.data(), kReduceKernel, scratch, kernels::Form::Plain));
            ASSERT_TRUE(bandfilters::Reduce(in.data(), w, h, vector.data(), kReduceKernel, scratch, form()));
            ASSERT_EQ(plain, vector) << shape(w, h);
        }
    }
}

// Laplacian levels (sign -1) and the collapse (+1), onto a finer level one
// column wider than the even part (its last column must stay as it was).
TEST_P(VectorForm, ExpandOfSixteenBitLevels)
{
    std::mt19937 rng(402);
    for (const int w : kSides) {
        for (const int h : kSides) {
            for (const int sign : {-1, 1}) {
                const auto in = level<int16_t>(w, h, fill(), rng, INT16_MIN, INT16_MAX);
                const int fineWidth = 2 * w + 1;
                const auto fine = level<int16_t>(fineWidth, 2 * h, Fill::Random, rng, INT16_MIN, INT16_MAX);
                std::vector<int16_t> plain(fine);
                std::vector<int16_t> vector(fine);
                ASSERT_TRUE(bandfilters::ExpandInto(in.data(), w, h, plain.data(), fineWidth, sign, kExpandKernel,
                                                    scratch, kernels::Form::Plain));
                ASSERT_TRUE(bandfilters::ExpandInto(in.data(), w, h, vector.data(), fineWidth, sign, kExpandKernel,
                                                    scratch, form()));
                ASSERT_EQ(plain, vector) << shape(w, h) << " sign " << sign;
                for (int y = 0; y < 2 * h; ++y) {
                    ASSERT_EQ(vector[size_t(y) * fineWidth + 2 * w], fine[size_t(y) * fineWidth + 2 * w]);
                }
            }
        }
    }
}

// Blended levels: samples up to the vector path's limit, and beyond it
// (the plain path takes over), down to the type's extremes.
TEST_P(VectorForm, ExpandOfThirtyTwoBitLevels)
{
    std::mt19937 rng(403);
    const int32_t ranges[] = {4096 * 600, 5000000, 5000001, std::numeric_limits<int32_t>::max()};
    for (const int32_t range : ranges) {
        for (const int w : kSides) {
            for (const int h : {1, 2, 3, 5, 8, 13, 31}) {
                for (const int sign : {-1, 1}) {
                    const auto in = level<int32_t>(w, h, fill(), rng, -range, range);
                    const auto fine = level<int32_t>(2 * w, 2 * h, Fill::Random, rng, INT32_MIN, INT32_MAX);
                    std::vector<int32_t> plain(fine);
                    std::vector<int32_t> vector(fine);
                    ASSERT_TRUE(bandfilters::ExpandInto(in.data(), w, h, plain.data(), 2 * w, sign, kExpandKernel,
                                                        scratch, kernels::Form::Plain));
                    ASSERT_TRUE(bandfilters::ExpandInto(in.data(), w, h, vector.data(), 2 * w, sign, kExpandKernel,
                                                        scratch, form()));
                    ASSERT_EQ(plain, vector) << shape(w, h) << " range " << range << " sign " << sign;
                }
            }
        }
    }
}

// Weights over 0 .. 4096 with both ends, images over the whole 16-bit
// range; a weight outside 0 .. 4096 part-way hands the rest to the plain
// loop. Of the stray weights, 33000 is the one the vector form could not
// take itself (it does not fit a 16-bit factor); the plain sum of it still
// fits 32 bits.
TEST_P(VectorForm, MergeOfTwoLevels)
{
    std::mt19937 rng(404);
    for (const size_t n : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(64), size_t(1001)}) {
        const auto a = level<int16_t>(int(n), 1, fill(), rng, INT16_MIN, INT16_MAX);
        const auto b = level<int16_t>(int(n), 1, Fill::Random, rng, INT16_MIN, INT16_MAX);
        for (const int32_t stray : {0, -1, 4097, 33000}) {
            auto weights = level<int32_t>(int(n), 1, fill(), rng, 0, 4096);
            if (stray != 0) {
                weights[n / 2] = stray;
            }
            std::vector<int32_t> plain(n, 3);
            std::vector<int32_t> vector(n, 5);
            bandfilters::Merge(a.data(), b.data(), weights.data(), plain.data(), n, kernels::Form::Plain);
            bandfilters::Merge(a.data(), b.data(), weights.data(), vector.data(), n, form());
            ASSERT_EQ(plain, vector) << n << " stray " << stray;
        }
    }
}

std::string formAndFill(const ::testing::TestParamInfo<std::tuple<Forms, Fill>> &info)
{
    const char *paths[] = {"Widest", "Sse2"};
    const char *fills[] = {"Random", "Low", "High", "Alternating"};
    return std::string(paths[int(std::get<0>(info.param))]) + "_" + fills[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(BandFilters, VectorForm,
                         ::testing::Combine(::testing::Values(Forms::Widest, Forms::Sse2), ::testing::ValuesIn(kFills)),
                         formAndFill);

// A missing array is refused on either path.
TEST(BandFilters, MissingArraysAreRefused)
{
    bandfilters::Scratch scratch;
    int16_t out[4] = {};
    for (const kernels::Form form : {kernels::Form::Plain, kernels::Form::Vector}) {
        EXPECT_FALSE(
            bandfilters::Reduce(static_cast<const int16_t *>(nullptr), 4, 4, out, kReduceKernel, scratch, form));
        EXPECT_FALSE(bandfilters::ExpandInto(static_cast<const int16_t *>(nullptr), 1, 1, out, 2, -1, kExpandKernel,
                                             scratch, form));
        EXPECT_FALSE(
            bandfilters::ExpandInto(out, 1, 1, static_cast<int16_t *>(nullptr), 2, -1, kExpandKernel, scratch, form));
    }
}

} // namespace
