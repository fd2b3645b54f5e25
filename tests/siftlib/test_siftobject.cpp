#include "SIFTObject.h"

#include "base/Platform.h"

#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

struct ObjectDeleter {
    void operator()(SIFTObject *p) const { SIFT_Destroy(&p); }
};
using ObjectPtr = std::unique_ptr<SIFTObject, ObjectDeleter>;

SIFTImage imageOf(const fixtures::Bgr24 &img)
{
    return SIFTImage{0, img.width, img.height, img.stride, img.pixels.data()};
}

ObjectPtr computed(const fixtures::Bgr24 &img)
{
    const SIFTImage si = imageOf(img);
    ObjectPtr obj(SIFT_Create(&si));
    EXPECT_NE(obj, nullptr);
    EXPECT_EQ(SIFT_Compute(obj.get(), 0, 100, nullptr, nullptr), 0);
    return obj;
}

// Counts engine assertions for as long as it lives.
class AssertionCounter {
public:
    AssertionCounter() : m_previous(StitchSetAssertHandler(&AssertionCounter::onAssert)) { s_count = 0; }
    ~AssertionCounter() { StitchSetAssertHandler(m_previous); }
    int count() const { return s_count; }

private:
    static void onAssert(const char *, const char *, int) { ++s_count; }
    static int s_count;
    StitchAssertHandler m_previous;
};
int AssertionCounter::s_count = 0;

bool buffersReleased(const SIFTObject &o)
{
    return o.grey.empty() && o.octaves.empty() && o.gradients.empty() && o.detected.empty();
}

// ---------------------------------------------------------------------------
// Scale-space building blocks
// ---------------------------------------------------------------------------

TEST(UpsampleImage, DoublesRowsThenColumnsRepeatingTheLastSample)
{
    // 3 x 2 image: midpoints between samples, the last row and column
    // repeated.
    const std::vector<float> src = {0, 2, 4, 10, 20, 30};
    std::vector<float> twice(6 * 4);
    UpsampleImage(twice.data(), src.data(), 3, 2);
    const std::vector<float> expected = {
        0,  1,  2,  3,  4,  4,  //
        5,  8,  11, 14, 17, 17, //
        10, 15, 20, 25, 30, 30, //
        10, 15, 20, 25, 30, 30,
    };
    EXPECT_EQ(twice, expected);
}

TEST(GaussianBlur, KeepsFlatImagesAndMassAndWorksInPlace)
{
    const int w = 23;
    const int h = 17;
    std::vector<float> scratch(w * h);

    std::vector<float> flat(w * h, 0.37f);
    GaussianBlur(flat.data(), scratch.data(), flat.data(), w, h, 2.3f);
    for (float v : flat) {
        ASSERT_NEAR(v, 0.37f, 1e-6f);
    }

    // An impulse well inside: the result is symmetric, centred and sums to 1.
    std::vector<float> impulse(w * h, 0.0f);
    impulse[8 * w + 11] = 1.0f;
    std::vector<float> out(w * h);
    GaussianBlur(out.data(), scratch.data(), impulse.data(), w, h, 1.6f);
    double sum = 0.0;
    for (float v : out) {
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_FLOAT_EQ(out[8 * w + 10], out[8 * w + 12]);
    EXPECT_FLOAT_EQ(out[7 * w + 11], out[9 * w + 11]);
    EXPECT_FLOAT_EQ(out[7 * w + 11], out[8 * w + 10]);
    EXPECT_GT(out[8 * w + 11], out[8 * w + 12]);
    // The kernel has 11 taps: nothing reaches 6 samples away.
    EXPECT_EQ(out[8 * w + 17], 0.0f);
    EXPECT_EQ(out[2 * w + 11], 0.0f);

    // In place gives the same bits as into another array.
    std::vector<float> inPlace = impulse;
    GaussianBlur(inPlace.data(), scratch.data(), inPlace.data(), w, h, 1.6f);
    EXPECT_EQ(inPlace, out);
}

TEST(GaussianBlur, EdgesRepeatTheBorderSample)
{
    // A step at the left border: repeating the border keeps the first
    // columns at the border value when the image is 1 there up to 6 columns.
    const int w = 20;
    const int h = 3;
    std::vector<float> img(w * h, 0.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 6; ++x) {
            img[y * w + x] = 1.0f;
        }
    }
    std::vector<float> scratch(w * h), out(w * h);
    GaussianBlur(out.data(), scratch.data(), img.data(), w, h, 1.0f);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f);
    EXPECT_LT(out[5], 1.0f);
    EXPECT_GT(out[6], 0.0f);
}

TEST(GaussianBlur, VectorFormGivesThePlainBits)
{
    if (!kernels::HasAvx2()) {
        GTEST_SKIP() << "the processor runs no AVX2";
    }
    // Widths around the eight-lane and sixteen-sample steps and the 11-tap
    // border; heights below, at and above the 11 rows blurred at a time.
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 1}, {7, 3}, {13, 11}, {16, 12}, {21, 5}, {37, 40}, {64, 17}, {203, 29}};
    for (const Size &sz : sizes) {
        SCOPED_TRACE(std::to_string(sz.w) + " x " + std::to_string(sz.h));
        const fixtures::Bgr24 img = fixtures::noise(sz.w, sz.h, uint32_t(sz.w * 31 + sz.h));
        std::vector<float> src(size_t(sz.w) * sz.h);
        for (int y = 0; y < sz.h; ++y) {
            for (int x = 0; x < sz.w; ++x) {
                src[size_t(y) * sz.w + x] = img.pixels[size_t(y) * img.stride + 3 * x] / 255.0f;
            }
        }
        std::vector<float> scratch(src.size()), plain(src.size()), vector(src.size());
        for (const float sigma : {0.0f, 1.1f, 2.5f}) {
            GaussianBlur(plain.data(), scratch.data(), src.data(), sz.w, sz.h, sigma, kernels::Form::Plain);
            GaussianBlur(vector.data(), scratch.data(), src.data(), sz.w, sz.h, sigma, kernels::Form::Vector);
            ASSERT_EQ(0, std::memcmp(plain.data(), vector.data(), plain.size() * sizeof(float))) << sigma;
        }
    }
}

TEST(QuantiseDescriptorValue, TruncatesAndSaturates)
{
    struct Row {
        float value;
        int byte;
    };
    const Row rows[] = {
        {0.0f, 0},
        {0.001f, 0},
        {0.1f, 51},
        {0.2f, 102},
        {0.49f, 250},
        {0.4999f, 255},
        // 512 * value reaches 256 from 0.5 on: the strongest bins stay the
        // largest bytes instead of wrapping round to small ones.
        {0.5f, 255},
        {0.7f, 255},
        {1.0f, 255},
        {-0.1f, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(QuantiseDescriptorValue(r.value), r.byte) << "value " << r.value;
    }
}

// ---------------------------------------------------------------------------
// Creation and parameters
// ---------------------------------------------------------------------------

TEST(SIFTObject, OctaveCountFollowsTheSmallerSide)
{
    struct Row {
        int w, h, octaves;
    };
    const Row rows[] = {
        {20, 20, 1}, {31, 500, 1}, {32, 32, 2}, {500, 63, 2}, {64, 64, 3}, {1620, 1080, 3}, {1, 1, 1},
    };
    for (const Row &r : rows) {
        const fixtures::Bgr24 img = fixtures::solid(r.w, r.h, 1, 2, 3);
        const SIFTImage si = imageOf(img);
        ObjectPtr obj(SIFT_Create(&si));
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->ssParam.O, r.octaves) << r.w << " x " << r.h;
        EXPECT_EQ(obj->ssParam.omin, -1);
        EXPECT_EQ(obj->ssParam.omax, r.octaves - 2);
        EXPECT_EQ(obj->ssParam.S, 3);
        EXPECT_EQ(obj->ssParam.smin, -1);
        EXPECT_EQ(obj->ssParam.smax, 4);
        EXPECT_EQ(obj->ssParam.sigma0, 1.6f);
        EXPECT_EQ(obj->OctaveWidth(-1), 2 * r.w);
        EXPECT_EQ(obj->OctaveHeight(1), r.h >> 1);
    }
}

TEST(SIFTObject, GreyWeightsBlueGreenRedAndKeepsRowsInMemoryOrder)
{
    // Rows padded to 4 bytes; the first row in memory is row 0.
    fixtures::Bgr24 img(3, 2);
    img.fill(0, 0, 0);
    img.set(0, 0, 255, 0, 0);
    img.set(1, 0, 0, 255, 0);
    img.set(2, 0, 0, 0, 255);
    img.set(0, 1, 10, 20, 30);
    SIFTObject obj;
    const SIFTImage si = imageOf(img);
    ASSERT_EQ(obj.SetImage(&si), 0);
    ASSERT_EQ(obj.grey.size(), 6u);
    EXPECT_EQ(obj.grey[0], static_cast<float>(0.11 * 255) / 255.0f);
    EXPECT_EQ(obj.grey[1], static_cast<float>(0.59 * 255) / 255.0f);
    EXPECT_EQ(obj.grey[2], static_cast<float>(0.30 * 255) / 255.0f);
    EXPECT_EQ(obj.grey[3], static_cast<float>(0.11 * 10 + 0.59 * 20 + 0.30 * 30) / 255.0f);
    EXPECT_EQ(obj.grey[4], 0.0f);
}

TEST(SIFTObject, RefusedImagesLeaveAnObjectThatFindsNothing)
{
    const fixtures::Bgr24 img = fixtures::scene(96, 96, 5);
    struct Row {
        const char *name;
        SIFTImage image;
        int setResult;
    };
    const Row rows[] = {
        {"format 1", {1, img.width, img.height, img.stride, img.pixels.data()}, -3},
        {"zero width", {0, 0, img.height, img.stride, img.pixels.data()}, -3},
        {"negative height", {0, img.width, -4, img.stride, img.pixels.data()}, -3},
        {"stride shorter than a row", {0, img.width, img.height, 3 * img.width - 1, img.pixels.data()}, -3},
        {"no pixels", {0, img.width, img.height, img.stride, nullptr}, -3},
    };
    for (const Row &r : rows) {
        SIFTObject probe;
        EXPECT_EQ(probe.SetImage(&r.image), r.setResult) << r.name;
        EXPECT_TRUE(probe.grey.empty()) << r.name;

        ObjectPtr obj(SIFT_Create(&r.image));
        ASSERT_NE(obj, nullptr) << r.name;
        EXPECT_EQ(SIFT_Compute(obj.get(), 0, 100, nullptr, nullptr), 0) << r.name;
        EXPECT_TRUE(obj->keypoints.empty()) << r.name;
        EXPECT_TRUE(buffersReleased(*obj)) << r.name;
    }
    SIFTObject probe;
    EXPECT_EQ(probe.SetImage(nullptr), -2);
}

TEST(SIFTObject, NullArguments)
{
    EXPECT_EQ(SIFT_Create(nullptr), nullptr);
    EXPECT_EQ(SIFT_Compute(nullptr, 0, 100, nullptr, nullptr), -2);
    SIFT_Destroy(nullptr);
    SIFTObject *none = nullptr;
    SIFT_Destroy(&none);
    EXPECT_EQ(none, nullptr);

    const fixtures::Bgr24 img = fixtures::solid(8, 8, 0, 0, 0);
    const SIFTImage si = imageOf(img);
    SIFTObject *obj = SIFT_Create(&si);
    ASSERT_NE(obj, nullptr);
    SIFT_Destroy(&obj);
    EXPECT_EQ(obj, nullptr);
}

// ---------------------------------------------------------------------------
// Detection and description
// ---------------------------------------------------------------------------

TEST(SIFTObject, FindsDescribedKeypointsOnASceneAndReleasesItsBuffers)
{
    AssertionCounter asserts;
    const fixtures::Bgr24 img = fixtures::scene(160, 128, 11);
    ObjectPtr obj = computed(img);
    ASSERT_GE(obj->keypoints.size(), 20u);
    EXPECT_TRUE(buffersReleased(*obj));

    bool bSeenOctave0 = false;
    for (size_t i = 0; i < obj->keypoints.size(); ++i) {
        const Keypoint *k = obj->keypoints[i];
        SCOPED_TRACE("keypoint " + std::to_string(i));
        ASSERT_EQ(k->itsOriFV.size(), 128u);
        EXPECT_TRUE(k->o == -1 || k->o == 0);
        bSeenOctave0 |= k->o == 0;
        EXPECT_GE(k->is, 0);
        EXPECT_LE(k->is, 2);
        EXPECT_GT(k->theta, 0.0f);
        EXPECT_LT(k->theta, kTwoPi);
        EXPECT_GT(k->sigma, 0.0f);
        // The refined position stays 5 octave samples inside the border.
        const float scale = k->o < 0 ? 0.5f : 1.0f;
        EXPECT_GE(k->x, 5 * scale);
        EXPECT_LE(k->x, (obj->OctaveWidth(k->o) - 5) * scale);
        EXPECT_GE(k->y, 5 * scale);
        EXPECT_LE(k->y, (obj->OctaveHeight(k->o) - 5) * scale);
        // The sample position is the one the extremum was found at.
        EXPECT_LT(std::fabs(k->x / scale - k->ix), 1.5f);
        EXPECT_LT(std::fabs(k->y / scale - k->iy), 1.5f);
        int nonZero = 0;
        for (uint8_t b : k->itsOriFV) {
            nonZero += b != 0;
        }
        EXPECT_GT(nonZero, 8);
        // Keypoints of one candidate follow each other with increasing
        // orientations.
        if (i > 0) {
            const Keypoint *prev = obj->keypoints[i - 1];
            if (prev->x == k->x && prev->y == k->y && prev->s == k->s && prev->o == k->o) {
                EXPECT_LT(prev->theta, k->theta);
            }
        }
    }
    EXPECT_TRUE(bSeenOctave0);
    EXPECT_EQ(asserts.count(), 0);
}

TEST(SIFTObject, FlatAndTinyImagesGiveNoKeypoints)
{
    struct Row {
        const char *name;
        fixtures::Bgr24 image;
    };
    const Row rows[] = {
        {"flat grey", fixtures::solid(128, 96, 128, 128, 128)}, {"flat white", fixtures::solid(70, 70, 255, 255, 255)},
        {"20 x 20 scene", fixtures::scene(20, 20, 3)},          {"1 x 200 strip", fixtures::scene(1, 200, 3)},
        {"300 x 2 strip", fixtures::scene(300, 2, 3)},          {"1 x 1", fixtures::solid(1, 1, 9, 9, 9)},
    };
    for (const Row &r : rows) {
        AssertionCounter asserts;
        ObjectPtr obj = computed(r.image);
        EXPECT_TRUE(obj->keypoints.empty()) << r.name;
        EXPECT_TRUE(buffersReleased(*obj)) << r.name;
        EXPECT_EQ(asserts.count(), 0) << r.name;
    }
}

TEST(SIFTObject, SmallImagesDetectInTheDoubledOctaveOnly)
{
    // 32 ... 63 pixels give two octaves, and only the first takes part.
    size_t total = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        ObjectPtr obj = computed(fixtures::scene(40, 40, seed));
        for (const Keypoint *k : obj->keypoints) {
            EXPECT_EQ(k->o, -1);
        }
        total += obj->keypoints.size();
    }
    EXPECT_GT(total, 0u);
}

// Bit-exact keypoints: position, scale, orientation and descriptor.
void expectSameKeypoints(const SIFTObject &a, const SIFTObject &b)
{
    ASSERT_EQ(a.keypoints.size(), b.keypoints.size());
    for (size_t i = 0; i < a.keypoints.size(); ++i) {
        const Keypoint *p = a.keypoints[i];
        const Keypoint *q = b.keypoints[i];
        ASSERT_EQ(p->x, q->x) << i;
        ASSERT_EQ(p->y, q->y) << i;
        ASSERT_EQ(p->sigma, q->sigma) << i;
        ASSERT_EQ(p->theta, q->theta) << i;
        ASSERT_EQ(p->itsOriFV, q->itsOriFV) << i;
    }
}

// FNV-1a over every keypoint's integer position, refined position, level,
// scale, orientation and descriptor, in their order.
uint64_t keypointsHash(const SIFTObject &obj)
{
    uint64_t h = 14695981039346656037ull;
    const auto add = [&h](const void *p, size_t n) {
        const auto *c = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= 1099511628211ull;
        }
    };
    for (const Keypoint *k : obj.keypoints) {
        const int32_t ints[4] = {k->o, k->ix, k->iy, k->is};
        const float floats[5] = {k->x, k->y, k->s, k->sigma, k->theta};
        add(ints, sizeof ints);
        add(floats, sizeof floats);
        add(k->itsOriFV.data(), k->itsOriFV.size());
    }
    return h;
}

TEST(SIFTObject, KeypointsAndDescriptorsKeepTheirBits)
{
    // The features of two generated scenes (two and three octaves), pinned
    // to the last bit: a faster scale space, detection or description must
    // find the same keypoints with the same descriptors in the same order.
    struct Row {
        int w, h;
        uint32_t seed;
        size_t count;
        uint64_t hash;
    };
    const Row rows[] = {
        {200, 150, 23, 34, 0xafb41f3a70bc55f2ull},
        {333, 257, 5, 94, 0x629e511faa29c198ull},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h));
        ObjectPtr obj = computed(fixtures::scene(r.w, r.h, r.seed));
        EXPECT_EQ(obj->keypoints.size(), r.count);
        EXPECT_EQ(keypointsHash(*obj), r.hash);
    }
}

TEST(SIFTObject, ResultsDoNotDependOnWhatWasComputedBefore)
{
    // The gradient field of an octave is reused within one computation
    // only: a second object starts afresh whatever octave the first ended in.
    const fixtures::Bgr24 first = fixtures::scene(150, 120, 21);
    const fixtures::Bgr24 second = fixtures::scene(150, 120, 22);
    ObjectPtr alone = computed(second);
    ObjectPtr before = computed(first);
    ObjectPtr after = computed(second);
    expectSameKeypoints(*alone, *after);
}

TEST(SIFTObject, KeypointsOfAShiftedCropMatchTheOriginal)
{
    // Integer shifts keep the sampling grids of both detection octaves, so
    // away from the borders (where the repeated edge samples differ) the
    // crop's features are the original's, moved by the shift.
    const int dx = 23;
    const int dy = 14;
    const fixtures::Bgr24 original = fixtures::scene(400, 340, 31);
    const fixtures::Bgr24 crop = fixtures::crop(original, dx, dy, 340, 300);
    ObjectPtr a = computed(original);
    ObjectPtr b = computed(crop);

    int checked = 0;
    for (const Keypoint *k : b->keypoints) {
        // The repeated border samples reach about 15 pixels into the first
        // octave's levels and 35 into the second's; the descriptor window
        // reaches 3 * sigma * 5 / sqrt(2) further.
        const float margin = (k->o < 0 ? 17.0f : 37.0f) + 10.7f * k->sigma;
        if (k->x < margin || k->y < margin || k->x > crop.width - margin || k->y > crop.height - margin) {
            continue;
        }
        ++checked;
        const Keypoint *match = nullptr;
        for (const Keypoint *m : a->keypoints) {
            if (std::fabs(m->x - (k->x + dx)) < 1e-3f && std::fabs(m->y - (k->y + dy)) < 1e-3f &&
                std::fabs(m->theta - k->theta) < 1e-3f) {
                match = m;
                break;
            }
        }
        ASSERT_NE(match, nullptr) << "no original keypoint at " << k->x + dx << ", " << k->y + dy;
        EXPECT_EQ(match->sigma, k->sigma);
        int worst = 0;
        for (size_t i = 0; i < 128; ++i) {
            worst = std::max(worst, std::abs(match->itsOriFV[i] - k->itsOriFV[i]));
        }
        // Positions differ in their last bits only (the shift is added in
        // float), which can move a truncated byte by one.
        EXPECT_LE(worst, 1);
    }
    EXPECT_GE(checked, 5);
}

// ---------------------------------------------------------------------------
// Progress and cancellation
// ---------------------------------------------------------------------------

struct ProgressLog {
    std::vector<uint32_t> values;
    size_t cancelAt = static_cast<size_t>(-1);
};

void logProgress(uint32_t percent, char *cancel, void *user)
{
    ProgressLog *log = static_cast<ProgressLog *>(user);
    if (log->values.size() == log->cancelAt) {
        *cancel = 1;
    }
    log->values.push_back(percent);
}

TEST(SIFTObject, ReportsProgressInItsWindow)
{
    const fixtures::Bgr24 img = fixtures::scene(128, 96, 41);
    const SIFTImage si = imageOf(img);
    ObjectPtr obj(SIFT_Create(&si));
    ProgressLog log;
    ASSERT_EQ(SIFT_Compute(obj.get(), 10, 60, &log, &logProgress), 0);
    ASSERT_FALSE(obj->keypoints.empty());
    ASSERT_GE(log.values.size(), 4u);
    EXPECT_EQ(log.values.front(), 10u);
    for (size_t i = 1; i < log.values.size(); ++i) {
        EXPECT_GE(log.values[i], log.values[i - 1]) << i;
        EXPECT_LT(log.values[i], 60u) << i;
    }
    EXPECT_EQ(obj->user, &log);
    EXPECT_EQ(obj->progress, &logProgress);
}

TEST(SIFTObject, CancelStopsAndReleasesTheBuffers)
{
    const fixtures::Bgr24 img = fixtures::scene(128, 96, 41);
    const SIFTImage si = imageOf(img);

    ProgressLog full;
    ObjectPtr reference(SIFT_Create(&si));
    ASSERT_EQ(SIFT_Compute(reference.get(), 0, 100, &full, &logProgress), 0);
    const size_t nReports = full.values.size();
    const size_t nKeypoints = reference->keypoints.size();
    ASSERT_GT(nKeypoints, 3u);

    // The first report, one during the scale space, and one late during the
    // orientations: -1, nothing held but the keypoints made so far.
    for (size_t cancelAt : {size_t{0}, size_t{3}, nReports - 2}) {
        ProgressLog log;
        log.cancelAt = cancelAt;
        ObjectPtr obj(SIFT_Create(&si));
        EXPECT_EQ(SIFT_Compute(obj.get(), 0, 100, &log, &logProgress), -1) << cancelAt;
        EXPECT_EQ(log.values.size(), cancelAt + 1) << cancelAt;
        EXPECT_TRUE(buffersReleased(*obj)) << cancelAt;
        if (cancelAt < nReports - 2) {
            EXPECT_TRUE(obj->keypoints.empty()) << cancelAt;
        } else {
            EXPECT_GT(obj->keypoints.size(), 0u);
            EXPECT_LE(obj->keypoints.size(), nKeypoints);
        }
    }
}

} // namespace
