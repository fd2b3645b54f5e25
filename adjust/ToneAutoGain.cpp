#include "ToneAutoGain.h"

#include "TonePlane.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using namespace toneplane;

namespace {

// The automatic-gain curve for a gain of at least 1: a linear toe up to a
// quarter of the range, then a quadratic shoulder built with the constants
// of `shapeGain`, then stretched horizontally by `gain`.
void buildShoulderCurve(uint16_t *curve, double shapeGain, double gain)
{
    const double o = 0.5 + 4095 * shapeGain;
    const auto n = static_cast<int>(0.25 * o);
    const double m = (1 - shapeGain) / 9;
    const double l = (17 * shapeGain - 8) / 9;
    const double h = 1 - l - m;
    for (int j = 0; j < kLinear12; ++j) {
        if (j < n) {
            curve[j] = static_cast<uint16_t>(j);
            continue;
        }
        const double t = j / o;
        const double y = (h * t + l) * t + m;
        if (y > 1) {
            curve[j] = 4095;
        } else {
            curve[j] = static_cast<uint16_t>(std::max<int64_t>(0, static_cast<int64_t>(y * 4095 + 0.5)));
        }
    }
    const auto stretched = static_cast<int>(4095 / gain);
    for (int k = 0; k < stretched; ++k) {
        // k × gain + 0.5 ≥ k, so every entry read still holds its unstretched value.
        const auto from = static_cast<int>(k * gain + 0.5);
        curve[k] = curve[std::min(from, kLinear12 - 1)];
    }
    for (int k = std::max(stretched, 0); k < kLinear12; ++k) {
        curve[k] = 4095;
    }
}

// The automatic-gain table for a gain below 1: a gain per linear level in
// 4095ths.
void buildGainTable(uint16_t *curve, double g)
{
    const double f = (1 - g) * 16 / 9;
    for (int j = 0; j < 1024; ++j) {
        curve[j] = static_cast<uint16_t>(j * g + 0.5);
    }
    for (int j = 1024; j < kLinear12; ++j) {
        const double t = j / 4095.0;
        const double y = ((f * t + (g - f / 2)) * t + (1 - f - (g - f / 2))) * 4095 + 0.5;
        curve[j] = static_cast<uint16_t>(std::clamp<int64_t>(static_cast<int64_t>(y), 0, 65535));
    }
    for (int k = 1; k < kLinear12; ++k) {
        curve[k] = static_cast<uint16_t>(std::min<int64_t>(static_cast<int64_t>(curve[k]) * 4095 / k, 65535));
    }
}

// The highest bin from which, counting down from the top, the histogram
// holds no more than `limit` samples.
int clipBin(const int32_t *histogram, int64_t limit)
{
    if (histogram[255] > limit) {
        return 254;
    }
    int64_t sum = 0;
    for (int b = 255; b >= 0; --b) {
        sum += histogram[b];
        if (sum > limit) {
            return b >= 1 ? b - 1 : 0;
        }
    }
    return 0;
}

} // namespace

int32_t ToneAdjustAutoGain(CToneAdjust *tone)
{
    if (!tone) {
        return kAdjustBadArgument;
    }
    // Two per cent of the pixels may lie above the clip level.
    const int64_t limit = static_cast<int64_t>(tone->width) * tone->height / 50;
    int c = 0;
    for (const int32_t *h : {tone->histogramB, tone->histogramG, tone->histogramR, tone->histogramLuma}) {
        c = std::max(c, clipBin(h, limit));
    }
    uint16_t *curve = tone->autoGainCurve;
    if (c == 0) {
        tone->autoGain = 1;
        buildShoulderCurve(curve, 1, 1);
        return kAdjustOk;
    }
    const double g0 = (255 / c) * 0.9;
    if (g0 > 16) {
        tone->autoGain = 16;
        buildShoulderCurve(curve, 2, 16);
    } else if (g0 < 1) {
        const double g = std::sqrt(g0);
        tone->autoGain = g;
        buildGainTable(curve, g);
    } else {
        tone->autoGain = g0;
        buildShoulderCurve(curve, g0 <= 2 ? g0 : 2, g0);
    }
    return kAdjustOk;
}
