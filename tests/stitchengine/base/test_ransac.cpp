#include "base/Ransac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// An estimator whose hypotheses are scripted: hypothesis k (k-th call of
// Fit during the draws) has the residuals of row k of the table (the last
// row repeats); samples are the indices of the data.
class ScriptedRansac : public CRansac<int> {
public:
    ScriptedRansac(int nData, int nSampleSize)
    {
        m_data.resize(static_cast<size_t>(nData));
        for (int i = 0; i < nData; ++i) {
            m_data[i] = i;
        }
        m_nData = nData;
        m_nSampleSize = nSampleSize;
        m_pData = m_data.data();
        m_pInlierFlags = new uint8_t[static_cast<size_t>(nData > 0 ? nData : 1)]();
    }

    double Residual(int sample) override
    {
        const auto &row = residuals[std::min(m_nHypothesis, static_cast<int>(residuals.size()) - 1)];
        return row[sample];
    }

    bool Fit(int count, int *pSamples) override
    {
        calls.emplace_back(pSamples, pSamples + count);
        const int call = static_cast<int>(calls.size()) - 1;
        m_nHypothesis = call;
        if (call < static_cast<int>(fitResults.size())) {
            return fitResults[call];
        }
        return defaultFit;
    }

    std::vector<std::vector<double>> residuals{{0.0}};
    std::vector<bool> fitResults;
    bool defaultFit = true;
    std::vector<std::vector<int>> calls;

private:
    std::vector<int> m_data;
    int m_nHypothesis = 0;
};

// The engine's generator written out again, so the draws can be predicted.
struct ReferenceLcg {
    uint32_t state;
    int next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

std::vector<double> inliersAt(int nData, std::initializer_list<int> inliers)
{
    std::vector<double> row(static_cast<size_t>(nData), 100.0);
    for (int i : inliers) {
        row[i] = 0.0;
    }
    return row;
}

std::vector<uint8_t> flagsOf(const ScriptedRansac &r)
{
    return std::vector<uint8_t>(r.m_pInlierFlags, r.m_pInlierFlags + r.m_nData);
}

} // namespace

TEST(Ransac, DrawsFollowTheGeneratorAndRedrawRepeatedIndices)
{
    ScriptedRansac r(5, 3);
    r.defaultFit = false;
    StitchSeedRandom(2003);
    EXPECT_FALSE(r.Run(16.0, 0.99, 40));
    // Every hypothesis failed: exactly maxIterations draws, no refit.
    ASSERT_EQ(r.calls.size(), 40u);

    ReferenceLcg lcg{2003};
    bool sawRedraw = false;
    for (const auto &call : r.calls) {
        std::vector<int> expected;
        for (int i = 0; i < 3; ++i) {
            int v = lcg.next() % 5;
            while (i > 0 && std::find(expected.begin(), expected.end(), v) != expected.end()) {
                v = lcg.next() % 5;
                sawRedraw = true;
            }
            expected.push_back(v);
        }
        EXPECT_EQ(call, expected);
    }
    EXPECT_TRUE(sawRedraw) << "the fixture should exercise a repeated index";
    // The generator is left exactly after the last draw.
    EXPECT_EQ(StitchRandom(), lcg.next());
    EXPECT_EQ(flagsOf(r), std::vector<uint8_t>(5, 0));
}

TEST(Ransac, RefusesRunsThatCannotDrawASample)
{
    struct Row {
        int nData, nSampleSize, maxIterations;
    };
    const Row rows[] = {
        {2, 3, 500}, // fewer samples than a hypothesis needs
        {0, 3, 500},
        {10, 3, 0}, // no iterations
        {10, 3, -5},
    };
    for (const Row &row : rows) {
        ScriptedRansac r(row.nData, row.nSampleSize);
        if (row.nData > 0) {
            r.m_pInlierFlags[0] = 7; // as installed by the user
        }
        StitchSeedRandom(11);
        EXPECT_FALSE(r.Run(16.0, 0.99, row.maxIterations)) << row.nData << "/" << row.maxIterations;
        EXPECT_TRUE(r.calls.empty());
        if (row.nData > 0) {
            EXPECT_EQ(r.m_pInlierFlags[0], 7);
        }
        ReferenceLcg lcg{11};
        EXPECT_EQ(StitchRandom(), lcg.next()) << "no number was drawn";
    }
}

TEST(Ransac, EveryInlierEndsTheSearchAtOnce)
{
    ScriptedRansac r(6, 3);
    r.residuals = {std::vector<double>(6, 1.0)};
    StitchSeedRandom(5);
    EXPECT_TRUE(r.Run(16.0, 0.99, 500));
    ASSERT_EQ(r.calls.size(), 2u); // one hypothesis, then the refit
    EXPECT_EQ(r.calls[1], (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(flagsOf(r), std::vector<uint8_t>(6, 1));
}

TEST(Ransac, BoundShrinksWithTheInlierRatio)
{
    // 8 of 10 inliers with 3-sample hypotheses and confidence 0.95 give
    // log(0.05) / log(1 - 0.8^3) = 4.18, so five hypotheses in all.
    ScriptedRansac r(10, 3);
    r.residuals = {inliersAt(10, {0, 1, 2, 4, 5, 6, 8, 9})};
    StitchSeedRandom(1);
    EXPECT_TRUE(r.Run(100.0, 0.95, 500));
    ASSERT_EQ(r.calls.size(), 6u);
    EXPECT_EQ(r.calls.back(), (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9}));
    EXPECT_EQ(flagsOf(r), (std::vector<uint8_t>{1, 1, 1, 0, 1, 1, 1, 0, 1, 1}));

    // A later, better hypothesis replaces the flags and shrinks the bound
    // again; the hypothesis that set a bound counts towards it.
    ScriptedRansac s(10, 3);
    s.residuals = {inliersAt(10, {0, 1, 2, 3, 4}), inliersAt(10, {0, 1, 2, 3}),
                   inliersAt(10, {1, 2, 3, 4, 5, 6, 7, 8, 9})};
    StitchSeedRandom(1);
    EXPECT_TRUE(s.Run(100.0, 0.95, 500));
    // 5/10: bound trunc(log 0.05 / log 0.875 + 1) = 23; after the third
    // hypothesis 9/10: trunc(2.29 + 1) = 3, reached at once.
    EXPECT_EQ(s.calls.size(), 4u);
    EXPECT_EQ(flagsOf(s), (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(Ransac, InliersAreStrictlyBelowTheThresholdAndTiesKeepTheFirst)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ScriptedRansac r(6, 3);
    // Hypothesis 0: three inliers (16 and NaN are outliers); hypothesis 1
    // ties with another three; the last rows have fewer.
    r.residuals = {{0.0, 15.999, 16.0, nan, 3.0, 16.5},
                   {16.0, 0.0, 0.0, 0.0, 100.0, 100.0},
                   {0.0, 100.0, 100.0, 100.0, 100.0, 100.0}};
    r.fitResults = {true, true, true, true, true, true, true, true};
    StitchSeedRandom(3);
    EXPECT_TRUE(r.Run(16.0, 0.99, 6));
    EXPECT_EQ(r.calls.size(), 7u);
    EXPECT_EQ(flagsOf(r), (std::vector<uint8_t>{1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(r.calls.back(), (std::vector<int>{0, 1, 4}));
}

TEST(Ransac, FailedRefitOrTooFewInliersReportFalse)
{
    // The best hypothesis explains only two samples: below the sample size.
    ScriptedRansac few(6, 3);
    few.residuals = {inliersAt(6, {2, 5})};
    StitchSeedRandom(9);
    EXPECT_FALSE(few.Run(16.0, 0.99, 20));
    EXPECT_EQ(few.calls.size(), 20u);
    EXPECT_EQ(flagsOf(few), (std::vector<uint8_t>{0, 0, 1, 0, 0, 1}));

    // A refit that fails: false, the flags still mark the inliers.
    ScriptedRansac refit(4, 3);
    refit.residuals = {std::vector<double>(4, 0.0)};
    refit.fitResults = {true, false};
    StitchSeedRandom(9);
    EXPECT_FALSE(refit.Run(16.0, 0.99, 20));
    EXPECT_EQ(refit.calls.size(), 2u);
    EXPECT_EQ(flagsOf(refit), std::vector<uint8_t>(4, 1));
}
