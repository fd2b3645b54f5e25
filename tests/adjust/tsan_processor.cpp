// Thread tests of the adjusting processor, run under ThreadSanitizer: the
// GUI thread replaces the settings while a pool thread processes, and two
// processors run white balance at once on the process-wide matrix.

#include "VtAdjustingProcessor.h"

#include "support_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using fixtures::Bgr24;

namespace {

// Both tests use this size for the fixtures' scene and for every processor they build.
constexpr int kW = 53;
constexpr int kH = 41;

// Builds a fresh processor for each call and works on a copy of input. The result is the
// single-threaded reference output for the settings s, and input itself stays unchanged.
Bgr24 runOnce(const Bgr24 &input, const VtAdjustingSettings &s)
{
    VtAdjustingProcessor processor(input.width, input.height);
    processor.setSettings(s);
    Bgr24 img = input;
    processor.process(img.pixels.data(), img.width, img.height, img.stride);
    return img;
}

// Every field warm and cool set differs, including temperature 3000 against 9500, so their outputs
// are expected to differ.
VtAdjustingSettings warm()
{
    VtAdjustingSettings s;
    s.contrast = 20;
    s.brightness = 30;
    s.sharpness = 40;
    s.temperature = 3000;
    s.tint = 0;
    return s;
}

VtAdjustingSettings cool()
{
    VtAdjustingSettings s;
    s.saturation = -30;
    s.temperature = 9500;
    s.tint = 60;
    s.blurAmount = 1;
    s.vignette = 20;
    return s;
}

} // namespace

TEST(VtAdjustingProcessorThreads, SettingsChangeWhileProcessing)
{
    const Bgr24 input = fixtures::scene(kW, kH, 3);
    // Every run must see one whole settings record, never a mix of two.
    const Bgr24 expectedWarm = runOnce(input, warm());
    const Bgr24 expectedCool = runOnce(input, cool());
    // If the two references were equal, a run that mixed the records could not be told from a
    // whole one, and the test would pass without checking anything.
    ASSERT_NE(expectedWarm.pixels, expectedCool.pixels);

    VtAdjustingProcessor processor(kW, kH);
    processor.setSettings(warm());
    std::atomic<bool> done{false};
    // Swaps between the two records as fast as it can until done is set, so setSettings calls
    // overlap every process call below.
    std::thread gui([&] {
        bool useCool = true;
        while (!done.load()) {
            processor.setSettings(useCool ? cool() : warm());
            useCool = !useCool;
        }
    });
    int mismatches = 0;
    for (int run = 0; run < 60; ++run) {
        Bgr24 img = input;
        EXPECT_EQ(processor.process(img.pixels.data(), kW, kH, img.stride), 1);
        // An image equal to either reference came from one whole record. Any other image counts as
        // a mismatch.
        if (img.pixels != expectedWarm.pixels && img.pixels != expectedCool.pixels) {
            ++mismatches;
        }
    }
    // This must be set before join, or the GUI loop never ends and join waits forever.
    done = true;
    gui.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(VtAdjustingProcessorThreads, TwoProcessorsBalanceWhiteAtOnce)
{
    const Bgr24 input = fixtures::scene(kW, kH, 8);
    const VtAdjustingSettings settings[2] = {warm(), cool()};
    // The references are computed before any worker starts, so their results are not produced
    // under contention.
    const Bgr24 expected[2] = {runOnce(input, settings[0]), runOnce(input, settings[1])};

    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop variable changes while the workers run. Each
        // worker owns its own processor, so only state shared across processors can make one
        // worker's output wrong.
        workers.emplace_back([&, t] {
            VtAdjustingProcessor processor(kW, kH);
            processor.setSettings(settings[t]);
            for (int run = 0; run < 40; ++run) {
                Bgr24 img = input;
                processor.process(img.pixels.data(), kW, kH, img.stride);
                if (img.pixels != expected[t].pixels) {
                    // Both workers increment this counter, which is why it is atomic.
                    ++mismatches;
                }
            }
        });
    }
    for (auto &w : workers) {
        w.join();
    }
    EXPECT_EQ(mismatches.load(), 0) << "a processor used a matrix built for the other";
}
