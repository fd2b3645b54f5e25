/*
 * Three radial filters on 24-bit blue-green-red images, centred on ((width + 1) / 2, (height + 1)
 * / 2). The blur runs a separable Gaussian, horizontally into a 16-bit working image and then
 * vertically, and blends the result into the source with a share fixed per 16 × 16 cell that rises
 * towards the corners. The warp fills a grid of source positions and samples the source through
 * it. The vignette scales channels by a gain looked up by squared distance. Blur and warp write a
 * separate destination laid out with the source's stride; the vignette works in place.
 */
#include "RadialEffects.h"

#include "RadialCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using radial::allocate;
using radial::Centre;
using radial::gridNodes;

namespace {

// The blur's share in 256ths at a node whose distance from the centre is h
// (0 at the centre, 1 at the corners).
int gaussianBlurMix(int w, double h)
{
    // The share runs linearly in h from 0.8 − 0.006 × w at the centre to 0.8 at the corners: w =
    // 50 gives 0.5 × 256 = 128 at the centre and 0.8 × 256 + 0.5, truncated to 205, at h = 1.
    return static_cast<int>(((((100 - w) * 0.8 + w * 0.2) * (1 - h) * 0.01) + h * 0.8) * 256 + 0.5);
}

} // namespace

// Returns the radius R and fills 2R + 1 weights in 256ths, or returns 0 for a sigma that is not
// positive (NaN included), null weights or too small a capacity. Sigma 1 gives R = 2 and weights
// 35, 155, 256, 155, 35; the centre tap is always 256.
int RadialBlurKernel(double sigma, uint32_t *weights, int capacity)
{
    sigma = std::min(sigma, kRadialBlurMaxSigma);
    if (!(sigma > 0.0) || weights == nullptr) {
        return 0;
    }
    const int radius = static_cast<int>(std::ceil(2.0 * sigma));
    if (radius <= 0 || 2 * radius + 1 > capacity) {
        return 0;
    }
    for (int j = -radius; j <= radius; ++j) {
        // The exponential is rounded to single precision before scaling.
        const float g = static_cast<float>(std::exp(-static_cast<double>(j * j) / (2 * sigma * sigma)));
        weights[j + radius] = static_cast<uint32_t>(static_cast<double>(g) * 256 + 0.5);
    }
    return radius;
}

int RadialBlurMix(int width, int height, int centerWeight, int nodeX, int nodeY)
{
    return gaussianBlurMix(centerWeight, radial::nodeDistance(width, height, nodeX, nodeY));
}

int BlendRadialGaussianBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, double sigma,
                            int centerWeight)
{
    // dst must hold height rows of stride bytes, since both passes write it with the source's
    // layout.
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    // A larger sigma would overflow the 16-bit sum of the kernel weights.
    sigma = std::min(sigma, kRadialBlurMaxSigma);
    if (!(sigma > 0.0)) {
        return 1;
    }
    const int radius = static_cast<int>(std::ceil(2.0 * sigma));
    if (radius <= 0) {
        return 1;
    }
    // Outside 0..100 the mix would leave 0..256 and the blend would wrap.
    const int w = std::clamp(centerWeight, 0, 100);

    // Mix of blurred into unblurred per 16 × 16 cell, in 256ths.
    const int nodesX = gridNodes(width);
    // The vertical pass reads the node at the top-left of each pixel's cell, with no interpolation
    // between nodes, so the share steps at cell borders.
    auto mix = radial::nodeMixes(width, height, [w](double h) { return gaussianBlurMix(w, h); });
    const int taps = 2 * radius + 1;
    auto kernelStore = allocate<uint32_t>(taps);
    auto columnWeight = allocate<uint32_t>(width);
    // The working image is indexed like the source, stride entries a row, so 3x + c addresses the
    // same channel in both.
    const size_t workEntries = static_cast<size_t>(height) * static_cast<size_t>(stride);
    auto work = allocate<uint16_t>(workEntries);
    if (!mix || !kernelStore || !columnWeight || !work) {
        return 0;
    }

    // Kernel k[-R..R] in 256ths; k points at its centre tap.
    RadialBlurKernel(sigma, kernelStore.get(), taps);
    // The call above fills every tap: sigma is already positive and clamped, and the store holds
    // exactly 2R + 1 entries.
    const uint32_t *k = kernelStore.get() + radius;
    uint16_t kernelSum = 0;
    for (int j = -radius; j <= radius; ++j) {
        kernelSum = static_cast<uint16_t>(kernelSum + k[j]);
    }
    uint32_t kernelSquareSum = 0;
    for (int i = -radius; i <= radius; ++i) {
        for (int j = -radius; j <= radius; ++j) {
            kernelSquareSum += k[i] * k[j];
        }
    }
    // t is the 2-D kernel's sum over 256. The horizontal pass already drops 8 bits, so a full
    // vertical sum times 2^24 / t restores the level. The centre tap alone makes t at least 256.
    const uint32_t t = kernelSquareSum >> 8;
    int shift = 0;
    uint64_t inverse = 0;
    // Sigma 1: sum 636, t = 404496 >> 8 = 1580, inverse 10618. Above 65536, both the sum and t
    // lose 8 bits, t rounded, so the reciprocal stays coarse no lower than 256.
    if (t <= 65536) {
        inverse = (uint64_t(1) << 24) / t;
    } else {
        shift = 8;
        inverse = (uint64_t(1) << 24) / ((t + 128) >> 8);
    }

    // Horizontal pass into the 16-bit working image; W(x) is the weight
    // that fell inside the row.
    for (int x = 0; x < width; ++x) {
        // Inner columns take the full sum. Near an edge, W(x) counts only the taps inside the row,
        // and the vertical pass divides by it.
        if (x >= radius && x < width - radius) {
            columnWeight[x] = kernelSum;
            continue;
        }
        uint32_t sum = 0;
        for (int j = -radius; j <= radius; ++j) {
            if (x + j >= 0 && x + j < width) {
                sum += k[j];
            }
        }
        columnWeight[x] = sum;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = src + static_cast<size_t>(y) * stride;
        uint16_t *out = work.get() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int jFirst = std::max(-radius, -x);
            const int jLast = std::min(radius, width - 1 - x);
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = 0;
                const uint8_t *p = row + 3 * (x + jFirst) + c;
                for (int j = jFirst; j <= jLast; ++j, p += 3) {
                    sum += k[j] * *p;
                }
                // There is no normalisation here. A flat level of 100 with sigma 1 becomes 63600
                // >> 8 = 248.
                out[3 * x + c] = static_cast<uint16_t>(sum >> 8);
            }
        }
    }

    // Vertical pass and blend with the unblurred pixel.
    for (int y = 0; y < height; ++y) {
        const uint8_t *srcRow = src + static_cast<size_t>(y) * stride;
        uint8_t *dstRow = dst + static_cast<size_t>(y) * stride;
        const int *mixRow = mix.get() + static_cast<size_t>(y >> 4) * nodesX;
        const bool innerRow = y >= radius && y < height - radius;
        const int iFirst = std::max(-radius, -y);
        const int iLast = std::min(radius, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint8_t *s = srcRow + 3 * x;
            const uint32_t m = static_cast<uint32_t>(mixRow[x >> 4]);
            uint32_t blurred[3];
            // The same flat 100 gives 636 × 248 × 10618 >> 24 = 99, because both passes truncate.
            if (innerRow && x >= radius && x < width - radius) {
                for (int c = 0; c < 3; ++c) {
                    uint64_t sum = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        sum += static_cast<uint64_t>(k[i]) * work[static_cast<size_t>(y + i) * stride + 3 * x + c];
                    }
                    blurred[c] = static_cast<uint32_t>(((sum >> shift) * inverse) >> 24);
                }
            } else {
                // Near an edge the divisor is the weight that falls inside the image (the in-range
                // vertical taps times W(x), over 256), so no pixel outside is read.
                uint64_t weight = 0;
                for (int i = iFirst; i <= iLast; ++i) {
                    weight += static_cast<uint64_t>(k[i]) * columnWeight[x];
                }
                weight >>= 8;
                if (weight == 0) {
                    std::memcpy(dstRow + 3 * x, s, 3);
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    uint64_t sum = 0;
                    for (int i = iFirst; i <= iLast; ++i) {
                        sum += static_cast<uint64_t>(k[i]) * work[static_cast<size_t>(y + i) * stride + 3 * x + c];
                    }
                    blurred[c] = static_cast<uint32_t>(sum / weight);
                }
            }
            for (int c = 0; c < 3; ++c) {
                dstRow[3 * x + c] = radial::blend256(s[c], std::min<uint32_t>(blurred[c], 255), m);
            }
        }
    }
    return 1;
}

int WarpRadial(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int amount)
{
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    // Amounts outside 0..100 would move the circle to a zero or negative
    // radius; they are held to the range.
    amount = std::clamp(amount, 0, 100);
    if (amount == 0) {
        std::memcpy(dst, src, static_cast<size_t>(height) * static_cast<size_t>(stride));
        return 1;
    }
    const Centre centre(width, height);
    // e = amount / 200, and a node's source is centre + d × (1 − e + e × |d| / R). The centre is
    // magnified by 1 / (1 − e), and the scale returns to 1 at the circle's edge.
    const float e = static_cast<float>(amount) * 0.01f * 0.5f;
    const int smaller = std::min(centre.x, centre.y);
    const int larger = std::max(centre.x, centre.y);
    // R moves from the larger centre coordinate at amount 0 to the smaller at 100. A 400 × 300
    // image at amount 50 has centre (200, 150) and R = (150 × 50 + 200 × 50) / 100 = 175.
    const float radius =
        static_cast<float>(static_cast<int64_t>(smaller) * amount + static_cast<int64_t>(larger) * (100 - amount)) /
        100.0f;
    const float radiusSquared = radius * radius;
    const int64_t radiusSquaredInt = static_cast<int64_t>(radiusSquared + 0.5);

    // Source position of every node, in 1/256 pixel.
    radial::MallocPtr<int32_t> gridU;
    radial::MallocPtr<int32_t> gridV;
    const bool gridMade =
        radial::fillWarpGrid(width, height, gridU, gridV, [&](int64_t dx, int64_t dy, int32_t *u, int32_t *v) {
            const float distance = static_cast<float>(dx * dx + dy * dy) / radiusSquared;
            const float f = (1 - e) + e * std::sqrt(distance);
            *u = radial::toFixed256(static_cast<float>(centre.x) + static_cast<float>(dx) * f);
            *v = radial::toFixed256(static_cast<float>(centre.y) + static_cast<float>(dy) * f);
        });
    if (!gridMade) {
        return 0;
    }
    // Pixels farther than R from the centre, and those whose source falls outside the image, are
    // written black.
    radial::warpThroughGrid(src, width, height, stride, dst, gridU.get(), gridV.get(), radiusSquaredInt,
                            radial::Outside::Black);
    return 1;
}

int ApplyVignette(uint8_t *pixels, int width, int height, int stride, int amount)
{
    if (!AdjustBgr24Fits(pixels, width, height, stride)) {
        return 0;
    }
    if (amount == 0) {
        return 1;
    }
    const Centre centre(width, height);
    // The gain is 4^(d × r² / corner) in 1024ths. Amount 50 gives d = −1: 1024 at the centre and
    // 256 at the corner. A negative amount brightens towards the corners.
    const double d = -amount * 0.02;
    const int64_t corner = static_cast<int64_t>(centre.x) * centre.x + static_cast<int64_t>(centre.y) * centre.y;
    // The table holds at most 4096 entries: distances are shifted down by
    // floor(log2 corner) - 11 bits.
    int shift = 0;
    if (corner > 0) {
        int highestBit = 0;
        while ((corner >> (highestBit + 1)) != 0) {
            ++highestBit;
        }
        shift = std::max(0, highestBit - 11);
    }
    // For a 400 × 300 image, corner = 62500, its highest bit is 15, the shift is 4 and there are
    // 3907 entries. Each squared distance is rounded down to a multiple of 16.
    const int entries = static_cast<int>(corner >> shift) + 1;
    auto gain = allocate<uint16_t>(entries);
    if (!gain) {
        return 0;
    }
    for (int i = 0; i < entries; ++i) {
        const double exponent = static_cast<double>(static_cast<int64_t>(i) << shift) / static_cast<double>(corner) * d;
        const double value = std::pow(4.0, exponent) * 1024 + 0.5;
        // A strongly negative amount would overflow the 16-bit gain.
        gain[i] = static_cast<uint16_t>(std::min(value, 65535.0));
    }
    for (int y = 0; y < height; ++y) {
        uint8_t *p = pixels + static_cast<size_t>(y) * stride;
        const int64_t dy = y - centre.y;
        for (int x = 0; x < width; ++x, p += 3) {
            const int64_t dx = x - centre.x;
            // Pixel (0, 0) is the farthest from the centre, so no index passes corner >> shift,
            // the last entry.
            const uint32_t r = gain[(dx * dx + dy * dy) >> shift];
            for (int c = 0; c < 3; ++c) {
                // Gains above 1024 brighten; the result saturates at 255.
                p[c] = static_cast<uint8_t>(std::min<uint32_t>((p[c] * r) >> 10, 255));
            }
        }
    }
    return 1;
}
