// Every filter entry point that takes a pixel buffer refuses one it cannot
// describe — no pixels, a side not above zero, a row longer than its stride,
// a width whose row does not fit 32 bits — with its own refusal value, and
// writes nothing: not into the buffer, not into a destination.

#include "ContrastSaturation.h"
#include "Looks.h"
#include "RadialEffects.h"
#include "RadialExtras.h"
#include "ToneAdjust.h"
#include "WhiteBalance.h"
#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// kWidth × kHeight is the buffer every case really owns: 7 pixels of 3 bytes make a 21-byte row,
// held in the 24-byte stride the test asserts before each call.
constexpr int kWidth = 7;
constexpr int kHeight = 5;

// One way of describing the buffer to a filter: width, height and stride are passed as they stand
// even when they do not match the real 7 × 5 buffer, and the two flags replace the matching
// pointer with nullptr.
struct Shape {
    const char *name;
    int width;
    int height;
    int stride;
    bool nullPixels;
    bool nullDestination;
};

// The usable buffer is kWidth × kHeight with rows of 24 bytes.
const Shape kShapes[] = {
    {"null_pixels", kWidth, kHeight, 24, true, false},
    {"zero_width", 0, kHeight, 24, false, false},
    {"negative_width", -kWidth, kHeight, 24, false, false},
    {"zero_height", kWidth, 0, 24, false, false},
    {"negative_height", kWidth, -kHeight, 24, false, false},
    {"negative_stride", kWidth, kHeight, -24, false, false},
    {"stride_shorter_than_a_row", kWidth, kHeight, 3 * kWidth - 1, false, false},
    {"width_whose_row_overflows_32_bits", 0x40000000, 1, 24, false, false},
    {"widest_width", 0x7fffffff, 1, 24, false, false},
};

// Filters that write into a destination of their own also refuse none.
const Shape kDestinationShapes[] = {
    {"null_destination", kWidth, kHeight, 24, false, true},
};

// One entry point, called on (pixels, width, height, stride, destination);
// filters that work in place ignore the destination.
struct EntryPoint {
    const char *name;
    bool hasDestination;
    // What the entry point must return when it refuses; entries with 0 here report success as 1
    // and entries with kAdjustBadArgument report kAdjustOk, which the last test relies on.
    int refused;
    // One call shape for every filter, with each filter's own effect parameters fixed inside the
    // lambda, so the parameterised test can drive them all the same way.
    std::function<int(uint8_t *, int, int, int, uint8_t *)> call;
};

struct ToneDeleter {
    void operator()(CToneAdjust *tone) const { ToneAdjustFree(tone); }
};
struct WhiteBalanceDeleter {
    void operator()(CWhiteBalance *wb) const { WhiteBalanceFree(wb); }
};

// One tone object for every case of the run: the lambda runs once, on first use, and the
// unique_ptr frees it through ToneAdjustFree at program exit, so every tone call in the run goes
// to the same object.
CToneAdjust *sharedTone()
{
    static std::unique_ptr<CToneAdjust, ToneDeleter> tone([] {
        CToneAdjust *made = nullptr;
        ToneAdjustCreate(&made);
        return made;
    }());
    return tone.get();
}

// Same once-only construction as sharedTone, for the white-balance entry point.
CWhiteBalance *sharedWhiteBalance()
{
    static std::unique_ptr<CWhiteBalance, WhiteBalanceDeleter> wb([] {
        CWhiteBalance *made = nullptr;
        WhiteBalanceCreate(&made);
        return made;
    }());
    return wb.get();
}

// The descriptor-taking operations see the same shape as a 24-bit image.
std::function<int(uint8_t *, int, int, int, uint8_t *)> described(std::function<int(const ImageDescriptor *)> operation)
{
    // The destination argument is dropped, and the descriptor exists only for the duration of this
    // one call.
    return [operation](uint8_t *pixels, int width, int height, int stride, uint8_t *) {
        const ImageDescriptor image{width, height, kImageFormatBgr24, stride, pixels};
        return operation(&image);
    };
}

// In-place filters: the first five report a refusal as 0, the rest as kAdjustBadArgument; the
// descriptor-based ones reach their shared objects through described().
const EntryPoint kEntryPoints[] = {
    {"contrast_saturation", false, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *) { return AdjustContrastSaturation(p, w, h, s, 40, 40); }},
    {"look", false, 0, [](uint8_t *p, int w, int h, int s, uint8_t *) { return ApplyLookLut3D(p, w, h, s); }},
    {"monochrome", false, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *) { return ConvertToMonochrome(p, w, h, s); }},
    {"toning", false, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *) { return ApplyColorToning(p, w, h, s, 200, 10, 90, 50, true); }},
    {"vignette", false, 0, [](uint8_t *p, int w, int h, int s, uint8_t *) { return ApplyVignette(p, w, h, s, 50); }},
    {"sharpen_luma", false, kAdjustBadArgument,
     [](uint8_t *p, int w, int h, int s, uint8_t *) { return SharpenLuma(p, w, h, s, 100); }},
    {"tone_brightness", false, kAdjustBadArgument,
     described([](const ImageDescriptor *d) { return ToneAdjustBrightness(sharedTone(), 40, d); })},
    {"tone_contrast", false, kAdjustBadArgument,
     described([](const ImageDescriptor *d) { return ToneAdjustContrast(sharedTone(), 40, d); })},
    {"tone_analyse", false, kAdjustBadArgument,
     described([](const ImageDescriptor *d) { return ToneAdjustAnalyse(sharedTone(), d); })},
    {"tone_auto_levels", false, kAdjustBadArgument,
     described([](const ImageDescriptor *d) { return ToneAdjustAutoLevels(sharedTone(), d); })},
    {"tone_sharpen", false, kAdjustBadArgument,
     described([](const ImageDescriptor *d) { return ToneAdjustSharpen(sharedTone(), 100, d); })},
    {"white_balance", false, kAdjustBadArgument, described([](const ImageDescriptor *d) {
         // Mode 8 is the custom mode that takes the given temperature and tint, so 3000 K selects
         // a real change rather than the identity pair 5000 K, tint 10.
         const WhiteBalanceParams params{8, 3000, 0};
         return WhiteBalanceApply(sharedWhiteBalance(), &params, d);
     })},
};

// Filters that read the pixels and write a separate destination; one shape describes both buffers.
const EntryPoint kTwoBufferEntryPoints[] = {
    {"gaussian_blur", true, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *d) { return BlendRadialGaussianBlur(p, w, h, s, d, 1.0, 50); }},
    {"radial_warp", true, 0, [](uint8_t *p, int w, int h, int s, uint8_t *d) { return WarpRadial(p, w, h, s, d, 20); }},
    {"lens_warp", true, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *d) { return WarpLensDistortion(p, w, h, s, d, 60, 30); }},
    {"elliptic_warp", true, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *d) { return WarpElliptic(p, w, h, s, d, 60, 40); }},
    {"binomial_blur", true, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *d) { return BlendRadialBinomialBlur(p, w, h, s, d, 0, 50); }},
    {"pyramid_blur", true, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *d) { return BlendRadialPyramidBlur(p, w, h, s, d, 4, 50); }},
    {"zoom_blur", true, 0, [](uint8_t *p, int w, int h, int s, uint8_t *d) { return ZoomBlur(p, w, h, s, d, 12, 0); }},
    {"reduced_zoom_blur", true, 0,
     [](uint8_t *p, int w, int h, int s, uint8_t *d) { return ZoomBlurReduced(p, w, h, s, d, 12, 0); }},
};

class UnusableBuffer : public ::testing::TestWithParam<std::tuple<EntryPoint, Shape>> {};

TEST_P(UnusableBuffer, IsRefusedAndNothingIsWritten)
{
    const EntryPoint &entry = std::get<0>(GetParam());
    const Shape &shape = std::get<1>(GetParam());
    // Noise with a fixed seed, so every case starts from the same bytes, and the copy is what the
    // filter must leave untouched.
    const fixtures::Bgr24 original = fixtures::noise(kWidth, kHeight, 11);
    // Shapes that keep stride 24 then describe this very buffer, so a filter that went ahead on
    // one would write real memory and the byte comparisons below would show it.
    ASSERT_EQ(original.stride, 24);
    fixtures::Bgr24 image = original;
    // A solid destination makes a write into it show up in the comparison against its copy.
    fixtures::Bgr24 destination = fixtures::solid(kWidth, kHeight, 0xA5, 0xA5, 0xA5);
    const fixtures::Bgr24 untouched = destination;

    // A pointer is replaced with nullptr only when the shape asks; in-place entry points ignore
    // the destination either way.
    const int result = entry.call(shape.nullPixels ? nullptr : image.pixels.data(), shape.width, shape.height,
                                  shape.stride, shape.nullDestination ? nullptr : destination.pixels.data());
    // The refusal value is the entry point's own; a call that went ahead would return its success
    // value, as the last test shows.
    EXPECT_EQ(result, entry.refused);
    EXPECT_EQ(image.pixels, original.pixels);
    EXPECT_EQ(destination.pixels, untouched.pixels);
}

std::string caseName(const ::testing::TestParamInfo<UnusableBuffer::ParamType> &info)
{
    // Gives names such as look_zero_width; both parts use only letters, digits and underscores,
    // which gtest requires of parameter names.
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// 12 in-place entry points × 9 shapes give 108 cases.
INSTANTIATE_TEST_SUITE_P(InPlace, UnusableBuffer,
                         ::testing::Combine(::testing::ValuesIn(kEntryPoints), ::testing::ValuesIn(kShapes)), caseName);
// 8 two-buffer entry points × 9 shapes give 72 cases.
INSTANTIATE_TEST_SUITE_P(TwoBuffers, UnusableBuffer,
                         ::testing::Combine(::testing::ValuesIn(kTwoBufferEntryPoints), ::testing::ValuesIn(kShapes)),
                         caseName);
// A null destination is tried only on the two-buffer filters, since the in-place ones never use
// it: 8 cases.
INSTANTIATE_TEST_SUITE_P(Destination, UnusableBuffer,
                         ::testing::Combine(::testing::ValuesIn(kTwoBufferEntryPoints),
                                            ::testing::ValuesIn(kDestinationShapes)),
                         caseName);

// The same shapes as a usable buffer: every entry point accepts it, so the
// refusals above are about the shape and nothing else.
TEST(UnusableBuffer, TheUsableShapeIsAcceptedByEveryEntryPoint)
{
    std::vector<EntryPoint> all(std::begin(kEntryPoints), std::end(kEntryPoints));
    all.insert(all.end(), std::begin(kTwoBufferEntryPoints), std::end(kTwoBufferEntryPoints));
    // Each entry gets a fresh noise image, so one filter's output never becomes the next one's
    // input.
    for (const EntryPoint &entry : all) {
        fixtures::Bgr24 image = fixtures::noise(kWidth, kHeight, 11);
        fixtures::Bgr24 destination(kWidth, kHeight);
        // An entry point that refuses with 0 reports success as 1; one that refuses with
        // kAdjustBadArgument reports kAdjustOk.
        const int accepted = entry.refused == 0 ? 1 : kAdjustOk;
        EXPECT_EQ(entry.call(image.pixels.data(), kWidth, kHeight, image.stride, destination.pixels.data()), accepted)
            << entry.name;
    }
}

} // namespace
