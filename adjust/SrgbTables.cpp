/*
 * Evaluates the piecewise sRGB curve and fills, rounding to nearest, the 256-entry decode table
 * and 4096-entry encode table from it.
 */
#include "SrgbTables.h"

#include <cmath>

namespace {

constexpr int kLinear12 = 4096;

} // namespace

double SrgbDecode(double x)
{
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double SrgbEncode(double x)
{
    return x <= 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

void BuildSrgbLinearTable8(uint16_t *table256)
{
    const double step = 1.0 / 255;
    for (int i = 0; i < 256; ++i) {
        table256[i] = static_cast<uint16_t>(4095 * SrgbDecode(i * step) + 0.5);
    }
}

void BuildSrgbEncodeTable8(uint8_t *table4096)
{
    const double step = 1.0 / 4095;
    for (int i = 0; i < kLinear12; ++i) {
        // Byte 255 decodes to 4095 and 4095 encodes back to 255.
        table4096[i] = static_cast<uint8_t>(255 * SrgbEncode(i * step) + 0.5);
    }
}
