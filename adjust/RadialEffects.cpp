#include "RadialEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T[], FreeDeleter>;

template <typename T>
MallocPtr<T> allocate(size_t count)
{
    return MallocPtr<T>(static_cast<T *>(std::malloc(std::max<size_t>(count, 1) * sizeof(T))));
}

bool describesBuffer(const void *pixels, int width, int height, int stride)
{
    return pixels != nullptr && width > 0 && height > 0
        && static_cast<int64_t>(stride) >= 3 * static_cast<int64_t>(width);
}

// The effects are centred on pixel ((width + 1) / 2, (height + 1) / 2).
struct Centre {
    explicit Centre(int width, int height) : x((width + 1) >> 1), y((height + 1) >> 1) {}
    int x;
    int y;
};

// Slowly varying quantities are sampled on nodes 16 pixels apart; the grid
// reaches one node beyond the image on each axis.
int gridNodes(int size)
{
    return (size + 31) >> 4;
}

} // namespace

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
    const Centre centre(width, height);
    const int64_t dx = 16 * static_cast<int64_t>(nodeX) - centre.x;
    const int64_t dy = 16 * static_cast<int64_t>(nodeY) - centre.y;
    const double cornerSquared = static_cast<double>(static_cast<int64_t>(centre.x) * centre.x
                                                     + static_cast<int64_t>(centre.y) * centre.y);
    // 0 at the centre, 1 at the corners.
    const double h = std::sqrt(static_cast<double>(dx * dx + dy * dy) / cornerSquared);
    const int w = centerWeight;
    return static_cast<int>(((((100 - w) * 0.8 + w * 0.2) * (1 - h) * 0.01) + h * 0.8) * 256 + 0.5);
}

int BlendRadialGaussianBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst,
                            double sigma, int centerWeight)
{
    if (!describesBuffer(src, width, height, stride) || dst == nullptr) {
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
    const int nodesY = gridNodes(height);
    auto mix = allocate<int>(static_cast<size_t>(nodesX) * nodesY);
    const int taps = 2 * radius + 1;
    auto kernelStore = allocate<uint32_t>(taps);
    auto columnWeight = allocate<uint32_t>(width);
    const size_t workEntries = static_cast<size_t>(height) * static_cast<size_t>(stride);
    auto work = allocate<uint16_t>(workEntries);
    if (!mix || !kernelStore || !columnWeight || !work) {
        return 0;
    }

    for (int j = 0; j < nodesY; ++j) {
        for (int i = 0; i < nodesX; ++i) {
            mix[static_cast<size_t>(j) * nodesX + i] = RadialBlurMix(width, height, w, i, j);
        }
    }

    // Kernel k[-R..R] in 256ths; k points at its centre tap.
    RadialBlurKernel(sigma, kernelStore.get(), taps);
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
    const uint32_t t = kernelSquareSum >> 8;
    int shift = 0;
    uint64_t inverse = 0;
    if (t <= 65536) {
        inverse = (uint64_t(1) << 24) / t;
    } else {
        shift = 8;
        inverse = (uint64_t(1) << 24) / ((t + 128) >> 8);
    }

    // Horizontal pass into the 16-bit working image; W(x) is the weight
    // that fell inside the row.
    for (int x = 0; x < width; ++x) {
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
            if (innerRow && x >= radius && x < width - radius) {
                for (int c = 0; c < 3; ++c) {
                    uint64_t sum = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        sum += static_cast<uint64_t>(k[i])
                            * work[static_cast<size_t>(y + i) * stride + 3 * x + c];
                    }
                    blurred[c] = static_cast<uint32_t>(((sum >> shift) * inverse) >> 24);
                }
            } else {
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
                        sum += static_cast<uint64_t>(k[i])
                            * work[static_cast<size_t>(y + i) * stride + 3 * x + c];
                    }
                    blurred[c] = static_cast<uint32_t>(sum / weight);
                }
            }
            for (int c = 0; c < 3; ++c) {
                const uint32_t b = std::min<uint32_t>(blurred[c], 255);
                dstRow[3 * x + c] = static_cast<uint8_t>((s[c] * (256 - m) + b * m) >> 8);
            }
        }
    }
    return 1;
}

int WarpRadial(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int amount)
{
    if (!describesBuffer(src, width, height, stride) || dst == nullptr) {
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
    const float e = static_cast<float>(amount) * 0.01f * 0.5f;
    const int smaller = std::min(centre.x, centre.y);
    const int larger = std::max(centre.x, centre.y);
    const float radius = static_cast<float>(static_cast<int64_t>(smaller) * amount
                                            + static_cast<int64_t>(larger) * (100 - amount))
        / 100.0f;
    const float radiusSquared = radius * radius;
    const int64_t radiusSquaredInt = static_cast<int64_t>(radiusSquared + 0.5);

    // Source position of every node, in 1/256 pixel.
    const int nodesX = gridNodes(width);
    const int nodesY = gridNodes(height);
    const size_t nodeCount = static_cast<size_t>(nodesX) * nodesY;
    auto gridU = allocate<int32_t>(nodeCount);
    auto gridV = allocate<int32_t>(nodeCount);
    if (!gridU || !gridV) {
        return 0;
    }
    const auto toFixed = [](float value) {
        const int whole = static_cast<int>(value);
        const float fraction = value - static_cast<float>(whole);
        return 256 * whole + static_cast<int>(256 * fraction + 0.5);
    };
    for (int j = 0; j < nodesY; ++j) {
        const int64_t dy = 16 * j - centre.y;
        for (int i = 0; i < nodesX; ++i) {
            const int64_t dx = 16 * i - centre.x;
            const float distance = static_cast<float>(dx * dx + dy * dy) / radiusSquared;
            const float f = (1 - e) + e * std::sqrt(distance);
            const float u = static_cast<float>(centre.x) + static_cast<float>(dx) * f;
            const float v = static_cast<float>(centre.y) + static_cast<float>(dy) * f;
            gridU[static_cast<size_t>(j) * nodesX + i] = toFixed(u);
            gridV[static_cast<size_t>(j) * nodesX + i] = toFixed(v);
        }
    }

    for (int y = 0; y < height; ++y) {
        uint8_t *out = dst + static_cast<size_t>(y) * stride;
        const int64_t dy = y - centre.y;
        const int fy16 = y & 15;
        const size_t nodeRow = static_cast<size_t>(y >> 4) * nodesX;
        for (int x = 0; x < width; ++x, out += 3) {
            const int64_t dx = x - centre.x;
            if (dx * dx + dy * dy > radiusSquaredInt) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const int fx16 = x & 15;
            const size_t n00 = nodeRow + (x >> 4);
            const size_t n01 = n00 + nodesX;
            const auto interpolate = [&](const int32_t *g) {
                return (static_cast<int64_t>(g[n00]) * (16 - fx16) + static_cast<int64_t>(g[n00 + 1]) * fx16)
                    * (16 - fy16)
                    + (static_cast<int64_t>(g[n01]) * (16 - fx16) + static_cast<int64_t>(g[n01 + 1]) * fx16)
                    * fy16;
            };
            const int64_t sxFixed = interpolate(gridU.get());
            const int64_t syFixed = interpolate(gridV.get());
            const int64_t sx = sxFixed >> 16;
            const int64_t sy = syFixed >> 16;
            if (sx < 0 || sx >= width || sy < 0 || sy >= height) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const uint32_t fx = static_cast<uint32_t>((sxFixed >> 8) & 255);
            const uint32_t fy = static_cast<uint32_t>((syFixed >> 8) & 255);
            const uint8_t *p00 = src + static_cast<size_t>(sy) * stride + 3 * static_cast<size_t>(sx);
            const uint8_t *p10 = sx + 1 < width ? p00 + 3 : p00;
            const size_t down = sy + 1 < height ? static_cast<size_t>(stride) : 0;
            const uint8_t *p01 = p00 + down;
            const uint8_t *p11 = p10 + down;
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<uint8_t>(((p10[c] * fx + p00[c] * (256 - fx)) * (256 - fy)
                                               + (p11[c] * fx + p01[c] * (256 - fx)) * fy)
                                              >> 16);
            }
        }
    }
    return 1;
}

int ApplyVignette(uint8_t *pixels, int width, int height, int stride, int amount)
{
    if (!describesBuffer(pixels, width, height, stride)) {
        return 0;
    }
    if (amount == 0) {
        return 1;
    }
    const Centre centre(width, height);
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
            const uint32_t r = gain[(dx * dx + dy * dy) >> shift];
            for (int c = 0; c < 3; ++c) {
                // Gains above 1024 brighten; the result saturates at 255.
                p[c] = static_cast<uint8_t>(std::min<uint32_t>((p[c] * r) >> 10, 255));
            }
        }
    }
    return 1;
}
