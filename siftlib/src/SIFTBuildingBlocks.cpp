// Scale-space building blocks of SIFTObject: upsampling, the separable
// Gaussian and the descriptor byte.

#include "SIFTObject.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

void UpsampleRows(float *dst, const float *src, int width, int height)
{
    for (int r = 0; r < height; ++r) {
        const float *s = src + static_cast<size_t>(r) * width;
        for (int i = 0; i < width; ++i) {
            const size_t c = 2 * static_cast<size_t>(i);
            dst[c * height + r] = s[i];
            dst[(c + 1) * height + r] = i + 1 < width ? (s[i] + s[i + 1]) / 2.0f : s[i];
        }
    }
}

namespace {

// One 11-tap sample of a row at x, the row's ends repeated beyond them.
inline float BlurSample(const float *row, int x, int width, const float kernel[11])
{
    float acc = 0.0f;
    if (x >= 5 && x + 5 < width) {
        const float *p = row + x - 5;
        for (int t = 0; t < 11; ++t) {
            acc += kernel[t] * p[t];
        }
    } else {
        for (int t = -5; t <= 5; ++t) {
            const int xx = std::min(std::max(x + t, 0), width - 1);
            acc += kernel[t + 5] * row[xx];
        }
    }
    return acc;
}

// One row blurred into out. Interior samples go in chunks, each output
// still summed tap by tap in the same order as BlurSample, so that the
// compiler can run several outputs side by side with the same result.
void BlurRow(float *out, const float *row, int width, const float kernel[11])
{
    constexpr int kChunk = 32;
    int x = 0;
    for (; x < 5 && x < width; ++x) {
        out[x] = BlurSample(row, x, width, kernel);
    }
    for (; x + kChunk + 5 <= width; x += kChunk) {
        float acc[kChunk] = {};
        for (int t = 0; t < 11; ++t) {
            const float k = kernel[t];
            const float *p = row + x - 5 + t;
            for (int i = 0; i < kChunk; ++i) {
                acc[i] += k * p[i];
            }
        }
        std::copy(acc, acc + kChunk, out + x);
    }
    for (; x < width; ++x) {
        out[x] = BlurSample(row, x, width, kernel);
    }
}

// One 11-tap pass along the rows of src (width samples each), written
// transposed: result sample x of row y goes to dst[x * height + y]. Rows go
// in blocks so that the transposed writes fill whole cache lines.
void BlurRowsTransposed(float *dst, const float *src, int width, int height, const float kernel[11])
{
    constexpr int kBlock = 16;
    std::vector<float> lines(static_cast<size_t>(kBlock) * width);
    for (int y0 = 0; y0 < height; y0 += kBlock) {
        const int rows = std::min(kBlock, height - y0);
        for (int r = 0; r < rows; ++r) {
            BlurRow(lines.data() + static_cast<size_t>(r) * width, src + static_cast<size_t>(y0 + r) * width, width,
                    kernel);
        }
        for (int x = 0; x < width; ++x) {
            float *out = dst + static_cast<size_t>(x) * height + y0;
            for (int r = 0; r < rows; ++r) {
                out[r] = lines[static_cast<size_t>(r) * width + x];
            }
        }
    }
}

} // namespace

void GaussianBlur(float *dst, float *scratch, const float *src, int width, int height, float sigma)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    float kernel[11];
    if (sigma > 0.0f) {
        float sum = 0.0f;
        for (int t = -5; t <= 5; ++t) {
            kernel[t + 5] = std::exp(-0.5f * static_cast<float>(t * t) / (sigma * sigma));
            sum += kernel[t + 5];
        }
        for (float &w : kernel) {
            w /= sum;
        }
    } else {
        // No blur at all rather than a kernel of NaNs.
        std::fill(kernel, kernel + 11, 0.0f);
        kernel[5] = 1.0f;
    }
    BlurRowsTransposed(scratch, src, width, height, kernel);
    BlurRowsTransposed(dst, scratch, height, width, kernel);
}

uint8_t QuantiseDescriptorValue(float value)
{
    // Values above 0.5 are rare (a few strong bins), but they must stay the
    // strongest bytes instead of wrapping round to small ones.
    const float fScaled = 512.0f * value;
    if (!(fScaled > 0.0f)) {
        return 0;
    }
    if (fScaled >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(static_cast<int>(fScaled));
}
