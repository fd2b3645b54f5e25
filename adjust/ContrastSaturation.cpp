#include "ContrastSaturation.h"

#include "AdjustCommon.h"

#include <algorithm>
#include <cstdlib>

void BuildContrastCurve(uint8_t *table256, int32_t contrast)
{
    // The strength is quantised through single precision: adding and
    // removing 1 rounds it to a multiple of 2^-23, which moves some entries
    // by one level (contrast 10 keeps 20 at 20).
    const float k = (static_cast<float>(contrast) / 200.0f + 1.0f) - 1.0f;
    for (int i = 0; i < 256; ++i) {
        // The lower half bends towards 0 around 64, the upper half towards
        // 255 around 192; 0, 127, 128 and 255 stay put.
        const float bump = static_cast<float>(i < 128 ? 64 - std::abs(i - 64) : 64 - std::abs(i - 192));
        const auto shift = static_cast<int64_t>(bump * k);
        const int64_t v = i < 128 ? i - shift : i + shift;
        // |contrast| < 200 keeps every entry in range; larger values saturate.
        table256[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    }
}

namespace {

bool neverFalls(const uint8_t *curve)
{
    for (int i = 1; i < 256; ++i) {
        if (curve[i] < curve[i - 1]) {
            return false;
        }
    }
    return true;
}

// The vector form's table of output bytes by largest and own input byte.
void buildPairs(ContrastSaturationTables &tab)
{
    const uint8_t *shifted = tab.shifted + ContrastSaturationTables::kShiftedOffset;
    int32_t u[256];
    for (int c = 0; c < 256; ++c) {
        u[c] = tab.u[tab.curve[c]];
    }
    for (int h = 0; h < 256; ++h) {
        const int32_t base = tab.t[tab.curve[h]];
        uint8_t *out = tab.pair[h];
        for (int c = 0; c <= h; ++c) {
            out[c] = shifted[(u[c] + base) >> 7];
        }
    }
}

} // namespace

bool BuildContrastSaturationTables(ContrastSaturationTables *tables, int32_t contrast, int32_t saturation,
                                   const uint8_t *after, rowform::Form form)
{
    ContrastSaturationTables &tab = *tables;
    tab.paired = false;
    if (contrast != 0) {
        BuildContrastCurve(tab.curve, contrast);
    } else {
        for (int i = 0; i < 256; ++i) {
            tab.curve[i] = static_cast<uint8_t>(i);
        }
    }
    for (int i = 0; i < 256; ++i) {
        tab.direct[i] = after != nullptr ? after[tab.curve[i]] : tab.curve[i];
    }
    const bool saturationInRange = saturation >= -100 && saturation <= 100;
    tab.saturate = saturationInRange && saturation != 0;
    tab.changes = tab.saturate;
    for (int i = 0; i < 256 && !tab.changes; ++i) {
        tab.changes = tab.direct[i] != i;
    }
    if (!tab.saturate) {
        return saturationInRange;
    }
    // T[v] - T[max] is about -1.28 × s × (v - max), so a channel becomes
    // about v + s × (v - max) / 100, and the largest channel keeps its
    // value exactly, since U[max] + T[max] = 128 × max.
    for (int i = 0; i < 256; ++i) {
        tab.t[i] = (50 - 128 * saturation * i) / 100;
        tab.u[i] = 128 * i - tab.t[i];
    }
    // |T| ≤ 32641, so U[v] + T[max] lies within ±98,000 and its arithmetic
    // shift by 7 (rounding toward minus infinity) within ±766: the table
    // clamps to 0..255 and maps through `after` in one look-up.
    for (int i = 0; i < ContrastSaturationTables::kShiftedRange; ++i) {
        const int level = std::clamp(i - ContrastSaturationTables::kShiftedOffset, 0, 255);
        tab.shifted[i] = after != nullptr ? after[level] : static_cast<uint8_t>(level);
    }
    if (form == rowform::Form::Vector && neverFalls(tab.curve)) {
        buildPairs(tab);
        tab.paired = true;
    }
    return true;
}

void ContrastSaturationRow(const ContrastSaturationTables &tables, uint8_t *row, int32_t width)
{
    const uint8_t *direct = tables.direct;
    if (!tables.saturate) {
        const int64_t rowBytes = static_cast<int64_t>(width) * 3;
        for (int64_t i = 0; i < rowBytes; ++i) {
            row[i] = direct[row[i]];
        }
        return;
    }
    if (tables.paired) {
        uint8_t *px = row;
        for (int32_t x = 0; x < width; ++x, px += 3) {
            const uint8_t b = px[0];
            const uint8_t g = px[1];
            const uint8_t r = px[2];
            const uint8_t *out = tables.pair[std::max(b, std::max(g, r))];
            px[0] = out[b];
            px[1] = out[g];
            px[2] = out[r];
        }
        return;
    }
    const uint8_t *curve = tables.curve;
    const int32_t *t = tables.t;
    const int32_t *u = tables.u;
    const uint8_t *shifted = tables.shifted + ContrastSaturationTables::kShiftedOffset;
    uint8_t *px = row;
    for (int32_t x = 0; x < width; ++x, px += 3) {
        const uint8_t b = curve[px[0]];
        const uint8_t g = curve[px[1]];
        const uint8_t r = curve[px[2]];
        const uint8_t hi = std::max(b, std::max(g, r));
        const uint8_t lo = std::min(b, std::min(g, r));
        if (hi == lo) {
            // A grey pixel keeps its level: the channels only go through the
            // curve and the table after it.
            px[0] = direct[px[0]];
            px[1] = direct[px[1]];
            px[2] = direct[px[2]];
            continue;
        }
        const int base = t[hi];
        // Arithmetic shift: rounds toward minus infinity.
        px[0] = shifted[(u[b] + base) >> 7];
        px[1] = shifted[(u[g] + base) >> 7];
        px[2] = shifted[(u[r] + base) >> 7];
    }
}

int32_t AdjustContrastSaturation(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t contrast,
                                 int32_t saturation, rowform::Form form)
{
    if (!AdjustBgr24Fits(bgr, width, height, stride)) {
        return 0;
    }
    ContrastSaturationTables tables;
    const bool saturationInRange = BuildContrastSaturationTables(&tables, contrast, saturation, nullptr, form);
    // Contrast alone when the saturation is 0 or out of range; a saturation
    // out of range is refused after the contrast is applied.
    if (tables.changes) {
        for (int32_t y = 0; y < height; ++y) {
            ContrastSaturationRow(tables, bgr + static_cast<int64_t>(y) * stride, width);
        }
    }
    return saturationInRange ? 1 : 0;
}
