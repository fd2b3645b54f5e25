// Tone curves between two histograms (the joint histogram by monotone
// transport, the fitted contrast and gain, the sampled table) and the colour
// match of a new photo against the panorama over their common pixels.

#include "base/Platform.h"
#include "image/ColorCorrection.h"
#include "image/Image.h"
#include "image/Mask.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Histogram = std::array<uint32_t, 256>;

Histogram histogramOf(std::initializer_list<std::pair<int, uint32_t>> bins)
{
    Histogram h{};
    for (const auto &bin : bins) {
        h[size_t(bin.first)] = bin.second;
    }
    return h;
}

// A smooth, everywhere-filled histogram of values 0 .. 255.
Histogram broadHistogram()
{
    Histogram h{};
    for (int v = 0; v < 256; ++v) {
        h[size_t(v)] = 50 + uint32_t((v * 37) % 23);
    }
    return h;
}

// The non-zero entries of the joint histogram as (source, target) -> count.
std::map<std::pair<int, int>, int> jointEntries(const CToneCurveFit &fit)
{
    std::map<std::pair<int, int>, int> out;
    for (int s = 0; s < 256; ++s) {
        for (int t = 0; t < 256; ++t) {
            if (const int32_t n = fit.Joint()[s * 256 + t]) {
                out[{s, t}] = n;
            }
        }
    }
    return out;
}

struct AssertRecord {
    std::string expression;
    std::string unit;
    int line = 0;
    int count = 0;
};
AssertRecord g_lastAssert;

void recordAssert(const char *expression, const char *unit, int line)
{
    g_lastAssert.expression = expression;
    g_lastAssert.unit = unit;
    g_lastAssert.line = line;
    ++g_lastAssert.count;
}

} // namespace

// ---------------------------------------------------------------------------
// Joint histogram
// ---------------------------------------------------------------------------

struct JointCase {
    const char *name;
    Histogram target;
    Histogram source;
    std::map<std::pair<int, int>, int> expected; // (source, target) -> count
};

TEST(ToneCurveJoint, TransportsTheTargetOverTheSourceInIncreasingOrder)
{
    const std::vector<JointCase> cases = {
        {"equal histograms pair on the diagonal",
         histogramOf({{3, 4}, {7, 2}, {200, 9}}),
         histogramOf({{3, 4}, {7, 2}, {200, 9}}),
         {{{3, 3}, 4}, {{7, 7}, 2}, {{200, 200}, 9}}},
        {"a target count spreads over several source values",
         histogramOf({{10, 5}}),
         histogramOf({{1, 2}, {2, 2}, {9, 4}}),
         {{{1, 10}, 2}, {{2, 10}, 2}, {{9, 10}, 1}}},
        {"a source value serves several target values",
         histogramOf({{0, 1}, {4, 3}, {9, 2}}),
         histogramOf({{5, 6}, {6, 1}}),
         {{{5, 0}, 1}, {{5, 4}, 3}, {{5, 9}, 2}}},
        // Regression: meeting the empty value 6 once value 0's count was
        // spent used to move the start past value 5, which still had room
        // for five; the later targets were then dropped.
        {"a partly used source value is not given up at an empty one",
         histogramOf({{0, 1}, {4, 3}, {9, 2}}),
         histogramOf({{5, 6}}),
         {{{5, 0}, 1}, {{5, 4}, 3}, {{5, 9}, 2}}},
        // Regression of the same fault on two separated modes: the dark
        // target 60 was paired with the bright source 200.
        {"two modes with a gap stay paired mode to mode",
         histogramOf({{55, 500}, {60, 500}, {210, 1000}}),
         histogramOf({{50, 1000}, {200, 1000}}),
         {{{50, 55}, 500}, {{50, 60}, 500}, {{200, 210}, 1000}}},
    };
    CToneCurveFit fit;
    for (const JointCase &c : cases) {
        fit.BuildJointHistogram(c.target.data(), c.source.data());
        EXPECT_EQ(jointEntries(fit), c.expected) << c.name;
    }
}

TEST(ToneCurveJoint, ErrorCountsEveryPairedValue)
{
    // Seeded sparse and dense histograms of different totals: the error of a
    // curve is the count-weighted squared distance over the whole joint
    // histogram, row by row.
    fixtures::Rng rng(99);
    for (int round = 0; round < 20; ++round) {
        Histogram target{}, source{};
        const int density = 1 + round % 5;
        for (int v = 0; v < 256; ++v) {
            if (rng.uniform(0, density) == 0) {
                target[size_t(v)] = uint32_t(rng.uniform(1, 5000));
            }
            if (rng.uniform(0, 5 - density + 1) == 0) {
                source[size_t(v)] = uint32_t(rng.uniform(1, 5000));
            }
        }
        CToneCurveFit fit;
        fit.BuildJointHistogram(target.data(), source.data());
        float curve[256];
        for (int i = 0; i < 256; ++i) {
            curve[i] = std::pow(float(i) / 255.0f, 0.8f);
        }
        float expected = 0.0f;
        for (int s = 0; s < 256; ++s) {
            for (int t = 0; t < 256; ++t) {
                const int32_t n = fit.Joint()[s * 256 + t];
                if (n > 0) {
                    const float d = 255.0f * curve[s] - float(t);
                    expected += float(n) * (d * d);
                }
            }
        }
        EXPECT_EQ(fit.Error(curve), expected) << "round " << round;
    }
}

TEST(ToneCurveJoint, RowAndColumnSumsOfTheUnusedHelper)
{
    CToneCurveFit fit;
    fit.BuildJointHistogram(histogramOf({{0, 1}, {4, 3}, {9, 2}}).data(), histogramOf({{5, 6}, {6, 1}}).data());
    EXPECT_EQ(CToneCurveFit::HistogramSum(fit.Joint(), 5, 5, 0), 4);   // row 5, targets 0 .. 4
    EXPECT_EQ(CToneCurveFit::HistogramSum(fit.Joint(), 6, 9, 1), 2);   // column 9, sources 0 .. 5
    EXPECT_EQ(CToneCurveFit::HistogramSum(fit.Joint(), 5, 9, 1), 0);   // sources 0 .. 4 only
    EXPECT_EQ(CToneCurveFit::HistogramSum(fit.Joint(), 5, 256, 2), 0); // unknown mode
}

// ---------------------------------------------------------------------------
// Curve family
// ---------------------------------------------------------------------------

TEST(ToneCurveFamily, ContrastWarpIsUndoneByItsNegativeAndKeepsTheEnds)
{
    for (float x : {-0.8f, -0.4f, 0.0f, 0.3f, 0.8f}) {
        EXPECT_EQ(CToneCurveFit::ContrastWarp(x, 0.0f), 0.0f) << x;
        EXPECT_NEAR(CToneCurveFit::ContrastWarp(x, 1.0f), 1.0f, 1e-6f) << x;
        for (float v : {0.05f, 0.3f, 0.5f, 0.77f, 0.99f}) {
            const float w = CToneCurveFit::ContrastWarp(x, v);
            EXPECT_GE(w, 0.0f);
            EXPECT_LE(w, 1.0f);
            EXPECT_NEAR(CToneCurveFit::ContrastWarp(-x, w), v, 2e-6f) << "x " << x << " v " << v;
        }
    }
    // Values outside [0, 1] are clamped first.
    EXPECT_EQ(CToneCurveFit::ContrastWarp(0.5f, -3.0f), 0.0f);
    EXPECT_NEAR(CToneCurveFit::ContrastWarp(0.5f, 7.0f), 1.0f, 1e-6f);
}

// Every contrast, zero (of either sign) included, gives the formula's float
// to the bit: v + (2 / pi) atan(x sin(pi v) / (1 - x cos(pi v))) in double.
TEST(ToneCurveFamily, ContrastWarpIsTheFormulaToTheBit)
{
    const double pi = 3.141592653589793;
    for (float x : {-0.8f, -0.08f, 0.0f, -0.0f, 0.3f}) {
        for (float v : {-0.25f, 0.0f, 1e-7f, 0.1f, 0.5f, 0.6666667f, 0.99999994f, 1.0f, 1.5f}) {
            const double dv = std::clamp(double(v), 0.0, 1.0);
            const float expected = float(
                dv + (2.0 / pi) * std::atan(double(x) * std::sin(pi * dv) / (1.0 - double(x) * std::cos(pi * dv))));
            const float warp = CToneCurveFit::ContrastWarp(x, v);
            EXPECT_EQ(0, std::memcmp(&warp, &expected, sizeof warp)) << "x " << x << " v " << v;
        }
    }
}

TEST(ToneCurveFamily, HighlightGainRollsOffFromTenToWhite)
{
    struct Row {
        int value;
        float t;
        float expected;
    } rows[] = {
        {0, 2.0f, 2.0f},   {9, 2.0f, 2.0f},   {10, 2.0f, 2.0f}, {255, 2.0f, 1.0f}, {132, 3.0f, 3.0f - 244.0f / 245.0f},
        {200, 1.0f, 1.0f}, {200, 0.5f, 0.5f}, // no roll-off at or below 1
    };
    for (const Row &r : rows) {
        EXPECT_NEAR(CToneCurveFit::HighlightGain(r.value, r.t), r.expected, 1e-5f) << r.value << " " << r.t;
    }
}

TEST(ToneCurveFamily, TablesTruncateTheCurve)
{
    float curve[256];
    for (int i = 0; i < 256; ++i) {
        curve[i] = float(i) / 255.0f;
    }
    curve[255] = 0.99999994f; // just below a whole step
    curve[100] = -1e-7f;      // rounding below zero stays at zero
    curve[101] = 1.5f;        // never above a byte
    uint8_t lut[256];
    CToneCurveFit::SampleLut(curve, lut);
    EXPECT_EQ(lut[255], 254);
    EXPECT_EQ(lut[100], 0);
    EXPECT_EQ(lut[101], 255);
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[128], 128);
}

TEST(ToneCurveFamily, ANonPositiveGainIsAnAssertionOfTheUnit)
{
    g_lastAssert = {};
    const StitchAssertHandler previous = StitchSetAssertHandler(&recordAssert);
    float forward[256];
    float curve[256];
    CToneCurveFit::BuildCurve(forward, curve, -0.4f, 1.3f);
    EXPECT_EQ(g_lastAssert.count, 0);
    CToneCurveFit::BuildCurve(forward, curve, -0.4f, 0.0f);
    StitchSetAssertHandler(previous);
    EXPECT_EQ(g_lastAssert.count, 1);
    EXPECT_EQ(g_lastAssert.expression, "t>0.0f");
    EXPECT_EQ(g_lastAssert.unit, "ColorCorrection");
    EXPECT_GT(g_lastAssert.line, 0);
}

// ---------------------------------------------------------------------------
// Fitted tables
// ---------------------------------------------------------------------------

TEST(ToneCurveFit, EqualHistogramsGiveTheIdentity)
{
    // The gain ends within the search tolerance of 1, and the table
    // truncates: a gain a hair below 1 puts entries one step low.
    for (const Histogram &h : {broadHistogram(), histogramOf({{30, 100}, {90, 400}, {180, 250}, {240, 7}})}) {
        CToneCurveFit fit;
        uint8_t lut[256];
        fit.FitLut(h.data(), h.data(), lut);
        EXPECT_NEAR(fit.Gain(), 1.0f, 0.01f);
        for (int v = 0; v < 256; ++v) {
            EXPECT_NEAR(lut[v], v, 1) << "value " << v;
        }
    }
}

TEST(ToneCurveFit, AHalfAsBrightSourceIsFittedWithAGainAboveTwo)
{
    Histogram target{};
    Histogram source{};
    for (int v = 0; v < 128; ++v) {
        source[size_t(v)] = 100;
        target[size_t(2 * v)] = 100;
    }
    CToneCurveFit fit;
    uint8_t lut[256];
    fit.FitLut(target.data(), source.data(), lut);
    EXPECT_GT(fit.Gain(), 2.0f);
    EXPECT_LE(fit.Gain(), 4.0f);
    // The roll-off towards white costs the fit some accuracy: dark values
    // come out a little over double, bright ones a little under, about ten
    // levels on average. White stays near white.
    double deviation = 0.0;
    for (int v = 0; v < 128; ++v) {
        deviation += std::abs(int(lut[v]) - 2 * v);
    }
    EXPECT_LT(deviation / 128.0, 12.0);
    EXPECT_GE(lut[255], 250);
    for (int v = 1; v < 256; ++v) {
        EXPECT_GE(lut[v], lut[v - 1]) << "monotone at " << v;
    }
}

TEST(ToneCurveFit, EmptyHistogramsSettleInTheMiddleOfTheSearch)
{
    const Histogram empty{};
    CToneCurveFit fit;
    uint8_t lut[256];
    fit.FitLut(empty.data(), empty.data(), lut);
    // Every candidate's error is 0: the first contrast stays, and the gain
    // search narrows symmetrically to the middle of [0.2, 4].
    EXPECT_EQ(fit.Contrast(), -0.8f);
    EXPECT_NEAR(fit.Gain(), 2.1f, 0.005f);
    float forward[256];
    float curve[256];
    CToneCurveFit::BuildCurve(forward, curve, fit.Contrast(), fit.Gain());
    uint8_t expected[256];
    CToneCurveFit::SampleLut(curve, expected);
    EXPECT_EQ(0, std::memcmp(lut, expected, 256));
    EXPECT_NEAR(lut[20], 40, 4);
    EXPECT_GE(lut[255], 254);
    for (int v = 0; v < 256; ++v) {
        EXPECT_FALSE(std::isnan(fit.Curve()[v]));
    }
}

// ---------------------------------------------------------------------------
// Overlap colour match
// ---------------------------------------------------------------------------

namespace {

class ScopedImage {
public:
    ScopedImage(const fixtures::Bgr24 &pixels)
    {
        EXPECT_EQ(0, image.Create(pixels.width, pixels.height, 24));
        EXPECT_EQ(0, image.Lock());
        for (int y = 0; y < pixels.height; ++y) {
            std::memcpy(image.Row(y), pixels.row(y), size_t(pixels.width) * 3);
        }
    }
    ~ScopedImage() { image.Unlock(); }
    fixtures::Bgr24 pixels() const
    {
        fixtures::Bgr24 out(image.Width(), image.Height());
        for (int y = 0; y < out.height; ++y) {
            std::memcpy(out.row(y), image.Row(y), size_t(out.width) * 3);
        }
        return out;
    }
    CImage image;
};

CMask fullMask(int w, int h)
{
    CMask mask(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            mask.SetBit(uint32_t(y), uint32_t(x), true);
        }
    }
    return mask;
}

// A canvas and a new photo as the engine holds them, their masks (covering
// every pixel unless given) and a match wired to all four.
struct OverlapSetup {
    OverlapSetup(const fixtures::Bgr24 &canvasPixels, const fixtures::Bgr24 &photoPixels)
        : OverlapSetup(canvasPixels, photoPixels, fullMask(canvasPixels.width, canvasPixels.height),
                       fullMask(photoPixels.width, photoPixels.height))
    {
    }
    OverlapSetup(const fixtures::Bgr24 &canvasPixels, const fixtures::Bgr24 &photoPixels, const CMask &canvasBits,
                 const CMask &photoBits)
        : canvas(canvasPixels), photo(photoPixels), canvasMask(canvasBits), photoMask(photoBits)
    {
        match.m_pNewImage = &photo.image;
        match.m_pNewMask = &photoMask;
        match.m_pCanvasImage = &canvas.image;
        match.m_pCanvasMask = &canvasMask;
    }
    OverlapSetup(const OverlapSetup &) = delete;
    OverlapSetup &operator=(const OverlapSetup &) = delete;

    ScopedImage canvas;
    ScopedImage photo;
    CMask canvasMask;
    CMask photoMask;
    COverlapMatch match;
};

using fixtures::scaled;

double meanAbsDifference(const fixtures::Bgr24 &a, const fixtures::Bgr24 &b, int x0, int x1)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int k = 0; k < 3; ++k) {
                sum += std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k]));
                ++n;
            }
        }
    }
    return n ? sum / n : 0.0;
}

} // namespace

TEST(OverlapMatch, ADarkenedPhotoIsBroughtBackToThePanoramaEverywhereItCovers)
{
    // One scene; the canvas holds columns 0 .. 63 at panorama (10, 5), the
    // new photo columns 32 .. 95 at (42, 5), darkened to 70 %.
    const fixtures::Bgr24 scene = fixtures::scene(96, 48, 7);
    const fixtures::Bgr24 truth = fixtures::crop(scene, 32, 0, 64, 48);
    OverlapSetup setup(fixtures::crop(scene, 0, 0, 64, 48), scaled(truth, 0.7));
    // Two pixels the photo does not cover keep their values.
    setup.photoMask.SetBit(40, 60, false);
    setup.photoMask.SetBit(3, 10, false);
    const fixtures::Bgr24 before = setup.photo.pixels();

    const RECT canvasPlace = {10, 5, 74, 53};
    const RECT photoPlace = {42, 5, 106, 53};
    RECT overlap;
    IntersectRect(&overlap, &canvasPlace, &photoPlace);
    ASSERT_EQ(setup.match.Match(&overlap, &canvasPlace, &photoPlace), 0);

    // Counted where both are covered: 32 x 48 pixels less the one uncovered
    // photo pixel inside the overlap (column 10 of the photo).
    uint32_t counted = 0;
    for (uint32_t n : setup.match.m_nHistograms[3]) {
        counted += n;
    }
    EXPECT_EQ(counted, 32u * 48u - 1u);

    const fixtures::Bgr24 after = setup.photo.pixels();
    const double beforeError = meanAbsDifference(before, truth, 0, 64);
    // A gain of 1/0.7 is inside the curve family up to its roll-off towards
    // white; the fitted tables leave a few levels on average, against about
    // forty before the match.
    EXPECT_GT(beforeError, 30.0);
    EXPECT_LT(meanAbsDifference(after, truth, 0, 32), 4.0);  // in the overlap
    EXPECT_LT(meanAbsDifference(after, truth, 32, 64), 4.0); // beyond it
    EXPECT_EQ(0, std::memcmp(after.at(60, 40), before.at(60, 40), 3));
    EXPECT_EQ(0, std::memcmp(after.at(10, 3), before.at(10, 3), 3));
}

TEST(OverlapMatch, NearWhitePixelsOfEitherSideAreLeftOut)
{
    // Column 0: canvas sum 752 (counted); column 1: canvas sum 753; column
    // 2: photo sum 753; column 3: an ordinary pair.
    fixtures::Bgr24 canvasPixels(4, 1);
    fixtures::Bgr24 photoPixels(4, 1);
    canvasPixels.set(0, 0, 250, 251, 251);
    photoPixels.set(0, 0, 10, 20, 30);
    canvasPixels.set(1, 0, 251, 251, 251);
    photoPixels.set(1, 0, 10, 20, 30);
    canvasPixels.set(2, 0, 1, 2, 3);
    photoPixels.set(2, 0, 255, 255, 243);
    canvasPixels.set(3, 0, 40, 50, 60);
    photoPixels.set(3, 0, 41, 51, 61);
    OverlapSetup setup(canvasPixels, photoPixels);
    const RECT place = {0, 0, 4, 1};
    ASSERT_EQ(setup.match.Match(&place, &place, &place), 0);
    // Histograms 0..2 are the canvas's red, green, blue; 3..5 the photo's.
    EXPECT_EQ(setup.match.m_nHistograms[0][251], 1u);
    EXPECT_EQ(setup.match.m_nHistograms[2][250], 1u);
    EXPECT_EQ(setup.match.m_nHistograms[3][30], 1u);
    EXPECT_EQ(setup.match.m_nHistograms[5][10], 1u);
    EXPECT_EQ(setup.match.m_nHistograms[0][60], 1u);
    EXPECT_EQ(setup.match.m_nHistograms[3][61], 1u);
    for (int h = 0; h < 6; ++h) {
        uint32_t total = 0;
        for (uint32_t n : setup.match.m_nHistograms[h]) {
            total += n;
        }
        EXPECT_EQ(total, 2u) << "histogram " << h;
    }
}

TEST(OverlapMatch, MissingPartsAndOverlapsOffTheImagesAreSafe)
{
    OverlapSetup setup(fixtures::solid(8, 8, 100, 100, 100), fixtures::solid(8, 8, 50, 50, 50));
    const RECT place = {0, 0, 8, 8};

    COverlapMatch incomplete;
    incomplete.m_pNewImage = &setup.photo.image;
    incomplete.m_pCanvasImage = &setup.canvas.image;
    incomplete.m_pCanvasMask = &setup.canvasMask;
    EXPECT_EQ(incomplete.Match(&place, &place, &place), STITCH_E_INVALIDARG);
    EXPECT_EQ(incomplete.Match(nullptr, &place, &place), STITCH_E_INVALIDARG);

    // An overlap that reaches far past both images reads only what is there.
    const RECT huge = {-1000, -1000, 1000, 1000};
    ASSERT_EQ(setup.match.Match(&huge, &place, &place), 0);
    EXPECT_EQ(setup.match.m_nHistograms[0][100], 64u);
    EXPECT_NEAR(setup.photo.pixels().at(3, 3)[0], 100, 2);

    // No common pixel at all: nothing is counted and the photo is left as
    // it is (a curve fitted on nothing would about double its dark values).
    const fixtures::Bgr24 before = setup.photo.pixels();
    const RECT far = {500, 500, 520, 520};
    ASSERT_EQ(setup.match.Match(&far, &place, &place), 0);
    for (const auto &h : setup.match.m_nHistograms) {
        for (uint32_t n : h) {
            ASSERT_EQ(n, 0u);
        }
    }
    EXPECT_EQ(setup.photo.pixels().pixels, before.pixels);
}

// An overlap whose every shared pixel is near white says nothing either.
TEST(OverlapMatch, AnOverlapOfWhiteOnlyLeavesThePhotoAsItIs)
{
    fixtures::Bgr24 canvasPixels = fixtures::solid(16, 8, 250, 252, 253);
    fixtures::Bgr24 photoPixels = fixtures::solid(16, 8, 251, 251, 251);
    for (int y = 0; y < 8; ++y) {
        for (int x = 8; x < 16; ++x) {
            photoPixels.set(x, y, uint8_t(10 * y), uint8_t(5 * x), 90);
        }
    }
    OverlapSetup setup(canvasPixels, photoPixels);
    const RECT overlap = {0, 0, 8, 8};
    const RECT place = {0, 0, 16, 8};
    ASSERT_EQ(setup.match.Match(&overlap, &place, &place), 0);
    EXPECT_EQ(setup.photo.pixels().pixels, photoPixels.pixels);
}

// When either side of the overlap is grey, only the level is matched: a
// grey photo stays grey against a colour panorama, and a colour photo
// against a grey panorama keeps its colour instead of turning grey.
TEST(OverlapMatch, AGreySideMatchesTheLevelAlone)
{
    const fixtures::Bgr24 scene = fixtures::scene(96, 48, 11);
    const fixtures::Bgr24 canvasTruth = fixtures::crop(scene, 0, 0, 64, 48);
    const fixtures::Bgr24 photoTruth = fixtures::crop(scene, 32, 0, 64, 48);
    struct Case {
        const char *name;
        bool bGreyCanvas;
        bool bGreyPhoto;
    } cases[] = {
        {"grey photo, colour panorama", false, true},
        {"colour photo, grey panorama", true, false},
        {"both grey", true, true},
    };
    for (const Case &c : cases) {
        const fixtures::Bgr24 dark = scaled(photoTruth, 0.7);
        OverlapSetup setup(c.bGreyCanvas ? fixtures::greyed(canvasTruth) : canvasTruth,
                           c.bGreyPhoto ? fixtures::greyed(dark) : dark);
        const fixtures::Bgr24 before = setup.photo.pixels();
        const RECT canvasPlace = {0, 0, 64, 48};
        const RECT photoPlace = {32, 0, 96, 48};
        const RECT overlap = {32, 0, 64, 48};
        ASSERT_EQ(setup.match.Match(&overlap, &canvasPlace, &photoPlace), 0) << c.name;

        const fixtures::Bgr24 after = setup.photo.pixels();
        double sumBefore[3] = {0, 0, 0};
        double sumAfter[3] = {0, 0, 0};
        double sumTruth = 0.0;
        int spread = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t *p = after.at(x, y);
                spread = std::max(spread, std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
                for (int k = 0; k < 3; ++k) {
                    sumBefore[k] += before.at(x, y)[k];
                    sumAfter[k] += p[k];
                    sumTruth += photoTruth.at(x, y)[k];
                }
            }
        }
        if (c.bGreyPhoto) {
            EXPECT_EQ(spread, 0) << c.name;
        } else {
            for (int k : {0, 2}) {
                const double ratio = sumBefore[k] / sumBefore[1];
                // One curve for all three channels moves their ratios by a
                // few per cent where they lie at different levels; a tint
                // towards grey would pull them to 1.
                EXPECT_NEAR(sumAfter[k] / sumAfter[1], ratio, 0.05 * ratio) << c.name << " channel " << k;
            }
        }
        // The level is brought up to the panorama's (the photo was at 70 %).
        const double level = (sumAfter[0] + sumAfter[1] + sumAfter[2]) / sumTruth;
        EXPECT_NEAR(level, 1.0, 0.05) << c.name;
    }
}

// The counts and the tables follow the two masks bit by bit wherever the
// images sit: random masks, placements at every phase of a mask byte, a
// mask narrower than its image (only the columns both hold count) and an
// image width that ends inside a mask byte.
TEST(OverlapMatch, CountsAndChangesExactlyThePixelsTheMasksCover)
{
    struct Case {
        const char *name;
        int canvasLeft, photoLeft, photoTop;
        int photoWidth, photoMaskWidth;
    } cases[] = {
        {"aligned", 0, 8, 0, 40, 40},
        {"odd phases", 3, 13, 2, 37, 37},
        {"mask narrower than the photo", 5, 10, 1, 45, 30},
        {"photo left of the canvas", 11, 2, 3, 29, 29},
    };
    std::mt19937 random(37);
    for (const Case &c : cases) {
        const int canvasW = 41, canvasH = 20, photoH = 18;
        fixtures::Bgr24 canvasPixels(canvasW, canvasH);
        fixtures::Bgr24 photoPixels(c.photoWidth, photoH);
        for (fixtures::Bgr24 *image : {&canvasPixels, &photoPixels}) {
            for (int y = 0; y < image->height; ++y) {
                for (int x = 0; x < image->width; ++x) {
                    // Colourful, with a few near-white pixels.
                    const bool white = random() % 16 == 0;
                    image->set(x, y, uint8_t(white ? 255 : random() % 200), uint8_t(white ? 255 : random() % 256),
                               uint8_t(white ? 250 : 40 + random() % 200));
                }
            }
        }
        CMask canvasMask(canvasW, canvasH);
        CMask photoMask(c.photoMaskWidth, photoH);
        for (CMask *mask : {&canvasMask, &photoMask}) {
            for (uint32_t y = 0; y < mask->Height(); ++y) {
                for (uint32_t x = 0; x < mask->Width(); ++x) {
                    mask->SetBit(y, x, random() % 4 != 0);
                }
            }
        }
        OverlapSetup setup(canvasPixels, photoPixels, canvasMask, photoMask);
        const RECT canvasPlace = {c.canvasLeft, 0, c.canvasLeft + canvasW, canvasH};
        const RECT photoPlace = {c.photoLeft, c.photoTop, c.photoLeft + c.photoWidth, c.photoTop + photoH};
        RECT overlap;
        IntersectRect(&overlap, &canvasPlace, &photoPlace);

        uint32_t expected[6][256] = {};
        const int overlapRight = std::min<int>(overlap.right, c.photoLeft + c.photoMaskWidth);
        for (int y = overlap.top; y < overlap.bottom; ++y) {
            for (int x = overlap.left; x < overlapRight; ++x) {
                const int xp = x - c.photoLeft, yp = y - c.photoTop;
                const int xc = x - c.canvasLeft;
                if (!photoMask.GetBit(uint32_t(yp), uint32_t(xp)) || !canvasMask.GetBit(uint32_t(y), uint32_t(xc))) {
                    continue;
                }
                const uint8_t *cp = canvasPixels.at(xc, y);
                const uint8_t *pp = photoPixels.at(xp, yp);
                if (cp[0] + cp[1] + cp[2] > 752 || pp[0] + pp[1] + pp[2] > 752) {
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    ++expected[2 - k][cp[k]];
                    ++expected[5 - k][pp[k]];
                }
            }
        }

        ASSERT_EQ(setup.match.Match(&overlap, &canvasPlace, &photoPlace), 0) << c.name;
        EXPECT_EQ(0, std::memcmp(setup.match.m_nHistograms, expected, sizeof expected)) << c.name;

        uint8_t tables[3][256]; // blue, green, red
        CToneCurveFit fit;
        for (int k = 0; k < 3; ++k) {
            fit.FitLut(expected[2 - k], expected[5 - k], tables[k]);
        }
        const fixtures::Bgr24 after = setup.photo.pixels();
        int changed = 0;
        for (int y = 0; y < photoH; ++y) {
            for (int x = 0; x < c.photoWidth; ++x) {
                const bool covered = x < c.photoMaskWidth && photoMask.GetBit(uint32_t(y), uint32_t(x));
                for (int k = 0; k < 3; ++k) {
                    const uint8_t in = photoPixels.at(x, y)[k];
                    ASSERT_EQ(after.at(x, y)[k], covered ? tables[k][in] : in)
                        << c.name << " at " << x << "," << y << " channel " << k;
                    changed += after.at(x, y)[k] != in;
                }
            }
        }
        EXPECT_GT(changed, 0) << c.name;
    }
}
