/*
 * Blurs and warps 24-bit blue-green-red images about their centre: 3 × 3 binomial and pyramid
 * blurs blended with the source by a mix that varies with distance, zoom blurs that average along
 * each pixel's line to the centre (directly, or on a halved copy for large images), and lens and
 * elliptic warps. Blurs split the image into tightly packed one-channel planes, process each
 * plane, and blend it back through a table holding one value per 16 × 16 cell, built by
 * radial::nodeMixes. The effects allocate their working buffers on each call and return 0 if an
 * allocation fails, before anything is written to dst.
 */
#include "RadialExtras.h"

#include "RadialCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using radial::allocate;
using radial::Centre;
using radial::gridNodes;
using radial::MallocPtr;

namespace {

// The largest side the reduced zoom blur works on directly, and how often
// it halves at most.
constexpr int kZoomDirectLimit = 1280;
constexpr int kZoomMaxHalvings = 4;
// Levels of the pyramid blur, the finest included.
constexpr int kPyramidMaxLevels = 8;

int halfSize(int size)
{
    // Rounds up, so an odd side keeps its last sample: 5 gives 3 and 4 gives 2.
    return (size + 1) >> 1;
}

// The mix of the 3 × 3 and pyramid blurs at distance h, in 256ths.
int binomialBlurMix(int amount, double h)
{
    // Runs from (0.9 × (100 − amount) + 0.2 × amount) / 100 at h = 0 to 0.9 at h = 1. Example:
    // amount 100 and h 0 give 0.2 × 256 = 51.2, stored as 51; h 1 gives 230 whatever the amount.
    return static_cast<int>((((100 - amount) * 0.9 + amount * 0.2) * (1 - h) * 0.01 + 0.9 * h) * 256 + 0.5);
}

int pyramidBlurMix(int amount, double h)
{
    // Same formula as binomialBlurMix with the terms reordered: amount 0 gives 230 (0.9) at every
    // h.
    return static_cast<int>(((1 - h) * (0.2 * amount + 0.9 * (100 - amount)) * 0.01 + 0.9 * h) * 256 + 0.5);
}

void copyImage(const uint8_t *src, int height, int stride, uint8_t *dst)
{
    // Copies height × stride bytes, row padding included, so dst must span the full stride of
    // every row, the last one too.
    std::memcpy(dst, src, static_cast<size_t>(height) * static_cast<size_t>(stride));
}

void extractChannel(const uint8_t *bgr, int width, int height, int stride, int channel, uint8_t *plane)
{
    // Plane rows are packed width bytes apart, unlike the stride-spaced rows of the source.
    for (int y = 0; y < height; ++y) {
        const uint8_t *p = bgr + static_cast<size_t>(y) * stride + channel;
        uint8_t *out = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[x] = p[3 * x];
        }
    }
}

// Inverse of extractChannel: writes one channel of each pixel and leaves the other two and the row
// padding untouched.
void insertChannel(const uint8_t *plane, int width, int height, int channel, uint8_t *bgr, int stride)
{
    for (int y = 0; y < height; ++y) {
        uint8_t *p = bgr + static_cast<size_t>(y) * stride + channel;
        const uint8_t *in = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            p[3 * x] = in[x];
        }
    }
}

// dst channel = blend of the src channel and `blurred` by the mix of each
// pixel's 16 × 16 cell.
void blendChannel(const uint8_t *src, const uint8_t *blurred, const int *mix, int width, int height, int stride,
                  int channel, uint8_t *dst)
{
    // Each row of mix holds gridNodes(width) entries, and pixel (x, y) uses the entry of cell (x
    // >> 4, y >> 4).
    const int nodesX = gridNodes(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<size_t>(y) * stride + channel;
        uint8_t *d = dst + static_cast<size_t>(y) * stride + channel;
        const uint8_t *b = blurred + static_cast<size_t>(y) * width;
        const int *mixRow = mix + static_cast<size_t>(y >> 4) * nodesX;
        for (int x = 0; x < width; ++x) {
            d[3 * x] = radial::blend256(s[3 * x], b[x], static_cast<uint32_t>(mixRow[x >> 4]));
        }
    }
}

// The taps of one output position of PlaneReduce along an axis of `size`
// samples: positions and weights, and the weights' sum.
struct Taps {
    // The first `count` entries are used and `total` is the sum of their weights, so a divide by
    // total gives the weighted mean.
    int at[3];
    int weight[3];
    int count;
    int total;
};

Taps reduceTaps(int out, int size)
{
    const int c = 2 * out;
    // A one-sample axis has only itself to average.
    if (size == 1) {
        return {{0, 0, 0}, {1, 0, 0}, 1, 1};
    }
    // Interior case, a [1 2 1] / 4 window around sample 2 × out. Example, size 5: out 0 gives the
    // edge pair {0, 1}, out 1 gives {1, 2, 3}, out 2 gives the edge pair {4, 3}.
    if (c - 1 >= 0 && c + 1 < size) {
        return {{c - 1, c, c + 1}, {1, 2, 1}, 3, 4};
    }
    // At an edge the window would leave the plane: the plain mean of the
    // sample and its one neighbour.
    const int other = c == 0 ? 1 : c - 1;
    // Because halfSize rounds up, c never goes past size − 1, so the edge is either c = 0
    // (neighbour 1) or c = size − 1 on an odd side (neighbour c − 1).
    return {{c, other, 0}, {1, 1, 0}, 2, 2};
}

// Rows of 3 × 3 binomial smoothing: horizontal sums of three rows in a ring,
// each shifted by hShift(row), then the vertical sum shifted by vShift.
// Interior pixels only; the border stays. `ring` holds 3 × width entries.
template <typename T, typename HShift>
void smooth3x3(T *plane, int width, int height, HShift hShift, int vShift, int32_t *ring)
{
    // With fewer than three rows or columns there is no interior, so the plane is left as it is.
    if (width < 3 || height < 3) {
        return;
    }
    const auto sumRow = [&](int y) {
        const T *p = plane + static_cast<size_t>(y) * width;
        // The row's sums go to ring slot y % 3, so rows y − 1, y and y + 1 always sit in three
        // different slots.
        int32_t *out = ring + static_cast<size_t>(y % 3) * width;
        const int shift = hShift(y);
        // Columns 0 and width − 1 of the ring are never written, and the vertical pass never reads
        // them.
        for (int x = 1; x + 1 < width; ++x) {
            out[x] = (p[x - 1] + 2 * p[x] + p[x + 1]) >> shift;
        }
    };
    // Rows 0 and 1 are summed before row 1 is overwritten. Each later row is summed one step
    // ahead, so every sum is taken from unsmoothed samples.
    sumRow(0);
    sumRow(1);
    for (int y = 1; y + 1 < height; ++y) {
        // Row y + 1 is still unchanged when its sums are taken.
        sumRow(y + 1);
        const int32_t *above = ring + static_cast<size_t>((y - 1) % 3) * width;
        const int32_t *here = ring + static_cast<size_t>(y % 3) * width;
        const int32_t *below = ring + static_cast<size_t>((y + 1) % 3) * width;
        T *p = plane + static_cast<size_t>(y) * width;
        for (int x = 1; x + 1 < width; ++x) {
            // Slot y − 1 still holds the sums of the original row y − 1, even though that row has
            // already been overwritten in the plane.
            p[x] = static_cast<T>((above[x] + 2 * here[x] + below[x]) >> vShift);
        }
    }
}

// For planes, each pass divides its weights of 4 away, so the result is the 3 × 3 kernel total of
// 16 divided out, the plain binomial average. For details (vShift 4), an interior value becomes
// that average divided by 16, except that the row-0 sums, shifted by 2 only, enter row 1 at four
// times the weight.
constexpr auto kPlaneShift = [](int) { return 2; };
constexpr auto kDetailShift = [](int y) { return y == 0 ? 2 : 4; };

template <typename T, typename HShift>
int smoothWithOwnRing(T *plane, int width, int height, HShift hShift, int vShift)
{
    // The ring is allocated even when the plane is too small to smooth. A negative width is
    // counted as 0 so the size cannot wrap.
    auto ring = allocate<int32_t>(3 * static_cast<size_t>(std::max(width, 0)));
    if (!ring) {
        return 0;
    }
    smooth3x3(plane, width, height, hShift, vShift, ring.get());
    return 1;
}

// Averages each pixel with the further pixels on its line to the centre
// that its cell's entry of `steps` asks for (never past the centre).
void zoomBlurInto(const uint8_t *src, int width, int height, int stride, uint8_t *dst, const int *steps)
{
    // Pixel positions are compared with the Centre of the same width and height, so every line
    // ends at that point.
    const Centre centre(width, height);
    const int nodesX = gridNodes(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t *srcRow = src + static_cast<size_t>(y) * stride;
        uint8_t *dstRow = dst + static_cast<size_t>(y) * stride;
        const int *stepRow = steps + static_cast<size_t>(y >> 4) * nodesX;
        const int64_t toCentreY = centre.y - y;
        for (int x = 0; x < width; ++x) {
            const int64_t toCentreX = centre.x - x;
            // The line is walked one pixel at a time along its major axis
            // (its octant fixes the sign of both steps and which axis leads).
            const int64_t major = std::max(std::llabs(toCentreX), std::llabs(toCentreY));
            // Limiting the step count to the major distance keeps the walk from passing the
            // centre. The centre pixel itself has major 0, so it is copied and the division below
            // is never by zero.
            const int n = static_cast<int>(std::min<int64_t>(stepRow[x >> 4], major));
            if (n <= 0) {
                std::memcpy(dstRow + 3 * x, srcRow + 3 * x, 3);
                continue;
            }
            uint32_t sum[3] = {0, 0, 0};
            for (int k = 0; k <= n; ++k) {
                // Offsets rounded half away from zero.
                const auto along = [&](int64_t toCentre) {
                    // Example: toCentre (3, 1), major 3. k = 1 gives offsets (1, 0), k = 2 gives
                    // (2, 1), k = 3 gives (3, 1), the centre itself. A zero distance always gives
                    // offset 0.
                    const int64_t twice = 2 * k * toCentre;
                    return (twice + (twice < 0 ? -major : major)) / (2 * major);
                };
                const int64_t sx = std::clamp<int64_t>(x + along(toCentreX), 0, width - 1);
                const int64_t sy = std::clamp<int64_t>(y + along(toCentreY), 0, height - 1);
                const uint8_t *p = src + static_cast<size_t>(sy) * stride + 3 * static_cast<size_t>(sx);
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            }
            // The source pixel itself (k = 0) is counted, so n steps average n + 1 samples,
            // rounded to nearest.
            const uint32_t count = static_cast<uint32_t>(n) + 1;
            for (int c = 0; c < 3; ++c) {
                dstRow[3 * x + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
            }
        }
    }
}

double zoomInner(int radius)
{
    // Radius 0..100 maps to an inner distance of 0.5..0.9. Example: 50 gives 0.7.
    return std::clamp(radius, 0, 100) * 0.004 + 0.5;
}

} // namespace

void PlaneReduce(const uint8_t *plane, int width, int height, uint8_t *half)
{
    // Output is halfSize × halfSize, packed halfWidth bytes per row, each sample a weighted mean
    // of up to 3 × 3 inputs around (2x, 2y), with weights the product of both axes' taps.
    const int halfWidth = halfSize(width);
    const int halfHeight = halfSize(height);
    for (int y = 0; y < halfHeight; ++y) {
        const Taps ty = reduceTaps(y, height);
        for (int x = 0; x < halfWidth; ++x) {
            const Taps tx = reduceTaps(x, width);
            int sum = 0;
            for (int j = 0; j < ty.count; ++j) {
                const uint8_t *row = plane + static_cast<size_t>(ty.at[j]) * width;
                for (int i = 0; i < tx.count; ++i) {
                    sum += ty.weight[j] * tx.weight[i] * row[tx.at[i]];
                }
            }
            const int total = tx.total * ty.total;
            half[static_cast<size_t>(y) * halfWidth + x] = static_cast<uint8_t>((sum + total / 2) / total);
        }
    }
}

void PlaneExpand(const uint8_t *half, int width, int height, uint8_t *plane)
{
    // Doubles a halfSize plane back to width × height. Even positions copy their half sample, and
    // odd ones average it with the next, repeating the last half sample at the far edge.
    const int halfWidth = halfSize(width);
    const int halfHeight = halfSize(height);
    for (int y = 0; y < height; ++y) {
        const int y0 = y >> 1;
        const int y1 = (y & 1) ? std::min(y0 + 1, halfHeight - 1) : y0;
        const uint8_t *r0 = half + static_cast<size_t>(y0) * halfWidth;
        const uint8_t *r1 = half + static_cast<size_t>(y1) * halfWidth;
        uint8_t *out = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int x0 = x >> 1;
            const int x1 = (x & 1) ? std::min(x0 + 1, halfWidth - 1) : x0;
            if (!(x & 1) && !(y & 1)) {
                out[x] = r0[x0];
            } else if (!(y & 1)) {
                out[x] = static_cast<uint8_t>((r0[x0] + r0[x1] + 1) >> 1);
            } else if (!(x & 1)) {
                out[x] = static_cast<uint8_t>((r0[x0] + r1[x0] + 1) >> 1);
            } else {
                out[x] = static_cast<uint8_t>((r0[x0] + r0[x1] + r1[x0] + r1[x1] + 2) >> 2);
            }
        }
    }
}

void PlaneDetail(const uint8_t *plane, const uint8_t *expanded, int width, int height, int16_t *detail)
{
    // The difference lies in −255..255, so it fits int16_t. PlaneAddDetail reverses it, clamping
    // the sum to 0..255.
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        detail[i] = static_cast<int16_t>(plane[i] - expanded[i]);
    }
}

void PlaneAddDetail(const uint8_t *expanded, const int16_t *detail, int width, int height, uint8_t *plane)
{
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        plane[i] = static_cast<uint8_t>(std::clamp(expanded[i] + detail[i], 0, 255));
    }
}

int PlaneSmooth3x3(uint8_t *plane, int width, int height)
{
    return smoothWithOwnRing(plane, width, height, kPlaneShift, 2);
}

int DetailSmooth3x3(int16_t *detail, int width, int height)
{
    return smoothWithOwnRing(detail, width, height, kDetailShift, 4);
}

int PyramidLevelCount(int a, int b)
{
    // Counts how many times `a` can be halved (integer division) and stay at least max(b, 1).
    // Example: a = 10 and b = 3 give 10, 5, then 2, so the result is 1.
    const int floor = std::max(b, 1);
    if (a < floor) {
        return 0;
    }
    int count = 0;
    while (a >= floor) {
        a /= 2;
        ++count;
    }
    return count - 1;
}

int WarpLensDistortion(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int strength, int balance)
{
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    // Both controls are clamped, and a zero strength returns an exact copy of the source.
    strength = std::clamp(strength, -100, 100);
    balance = std::clamp(balance, 0, 100);
    if (strength == 0) {
        copyImage(src, height, stride, dst);
        return 1;
    }
    const Centre centre(width, height);
    double q;
    double l;
    double reach;
    if (strength >= 0) {
        // Example: strength 100, balance 0 gives q = l = 0.125.
        q = (0.005 * balance + 0.5) * strength * 0.0025;
        l = strength * 0.0025 * (0.5 - 0.005 * balance);
        // Positive strengths scale distances by the centre-to-corner distance, negative ones by
        // the smaller of centre.x and centre.y.
        reach = std::sqrt(
            static_cast<double>(static_cast<int64_t>(centre.x) * centre.x + static_cast<int64_t>(centre.y) * centre.y));
    } else {
        q = (0.001 * balance + 0.1) * strength * 0.002;
        l = strength * 0.002 * (0.9 - 0.001 * balance);
        reach = std::min(centre.x, centre.y);
    }
    MallocPtr<int32_t> gridU;
    MallocPtr<int32_t> gridV;
    const bool gridMade =
        radial::fillWarpGrid(width, height, gridU, gridV, [&](int64_t dx, int64_t dy, int32_t *u, int32_t *v) {
            const double rho = std::sqrt(static_cast<double>(dx * dx + dy * dy)) / reach;
            // The scale is 1 − q − l at the centre and exactly 1 at rho = 1, so pixels at distance
            // `reach` map to themselves. Example: strength 100 and balance 0 give 0.75 at the
            // centre, sampling nearer the middle and so magnifying it.
            const double scale = q * rho * rho + l * rho + (1 - q - l);
            *u = radial::toFixed256(centre.x + dx * scale);
            *v = radial::toFixed256(centre.y + dy * scale);
        });
    if (!gridMade) {
        return 0;
    }
    radial::warpThroughGrid(src, width, height, stride, dst, gridU.get(), gridV.get(), -1, radial::Outside::Unwritten);
    return 1;
}

int WarpElliptic(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int a, int b)
{
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    const Centre centre(width, height);
    // One factor per column and one per row. The table holds width + height entries instead of one
    // per pixel.
    auto horizontal = allocate<int32_t>(width);
    auto vertical = allocate<int32_t>(height);
    if (!horizontal || !vertical) {
        return 0;
    }
    // Factor of a distance from the centre, in 1024ths.
    const auto factor = [](int distance, int half, int amount) {
        const double r = static_cast<double>(distance) / half;
        // a and b are used unclamped, and a negative squeeze is held at 0. Example: amount 100 at
        // r = 1 gives sqrt(0.5) × 1024, stored as 724.
        const double squeezed = 1 - r * r * amount * 0.005;
        return static_cast<int32_t>(std::sqrt(std::max(squeezed, 0.0)) * 1024 + 0.5);
    };
    for (int x = 0; x < width; ++x) {
        horizontal[x] = factor(x - centre.x, centre.x, a);
    }
    for (int y = 0; y < height; ++y) {
        vertical[y] = factor(y - centre.y, centre.y, b);
    }
    for (int y = 0; y < height; ++y) {
        uint8_t *out = dst + static_cast<size_t>(y) * stride;
        const int64_t dy = y - centre.y;
        for (int x = 0; x < width; ++x, out += 3) {
            const int64_t dx = x - centre.x;
            // 10-bit fixed point: a row's horizontal offsets go by its
            // vertical factor, a column's vertical offsets by its horizontal one.
            const int64_t sxFixed = 1024 * static_cast<int64_t>(centre.x) + dx * vertical[y];
            const int64_t syFixed = 1024 * static_cast<int64_t>(centre.y) + dy * horizontal[x];
            // The shift floors, so a position just left of or above the image gives −1 and is
            // blacked out. The low 10 bits are the bilinear fractions.
            const int64_t sx = sxFixed >> 10;
            const int64_t sy = syFixed >> 10;
            if (sx < 0 || sx >= width || sy < 0 || sy >= height) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            radial::sampleBilinear<10>(src, width, height, stride, sx, sy, static_cast<uint32_t>(sxFixed & 1023),
                                       static_cast<uint32_t>(syFixed & 1023), out);
        }
    }
    return 1;
}

int BlendRadialBinomialBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int /*unused*/,
                            int amount)
{
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    // The amount only shapes the mix table: the 3 × 3 smoothing is the same for every amount.
    amount = std::clamp(amount, 0, 100);
    auto mix = radial::nodeMixes(width, height, [amount](double h) { return binomialBlurMix(amount, h); });
    auto plane = allocate<uint8_t>(static_cast<size_t>(width) * height);
    auto rows = allocate<int32_t>(3 * static_cast<size_t>(width));
    if (!mix || !plane || !rows) {
        return 0;
    }
    // The plane and ring are reused by each channel in turn, and each pass writes only its own
    // channel of dst.
    for (int c = 0; c < 3; ++c) {
        extractChannel(src, width, height, stride, c, plane.get());
        smooth3x3(plane.get(), width, height, kPlaneShift, 2, rows.get());
        blendChannel(src, plane.get(), mix.get(), width, height, stride, c, dst);
    }
    return 1;
}

int BlendRadialPyramidBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int levels, int amount)
{
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    // Zero or negative levels return an exact copy of the source.
    if (levels <= 0) {
        copyImage(src, height, stride, dst);
        return 1;
    }
    amount = std::clamp(amount, 0, 100);
    // The levels to build below the finest: stop early after the first one
    // with a side below 4 pixels.
    const int wanted = std::min(levels, kPyramidMaxLevels) - 1;
    int built = 0;
    int widths[kPyramidMaxLevels] = {width};
    int heights[kPyramidMaxLevels] = {height};
    while (built < wanted) {
        ++built;
        widths[built] = halfSize(widths[built - 1]);
        heights[built] = halfSize(heights[built - 1]);
        if (widths[built] < 4 || heights[built] < 4) {
            break;
        }
    }
    MallocPtr<uint8_t> planes[kPyramidMaxLevels];
    MallocPtr<int16_t> details[kPyramidMaxLevels];
    for (int l = 0; l <= built; ++l) {
        const size_t size = static_cast<size_t>(widths[l]) * heights[l];
        planes[l] = allocate<uint8_t>(size);
        if (!planes[l]) {
            return 0;
        }
        // Only levels above the coarsest get a detail plane. The coarsest is rebuilt from nothing.
        if (l < built && !(details[l] = allocate<int16_t>(size))) {
            return 0;
        }
    }
    auto expanded = allocate<uint8_t>(static_cast<size_t>(width) * height);
    // One ring sized for the finest width serves every level, since widths only shrink.
    auto rows = allocate<int32_t>(3 * static_cast<size_t>(width));
    auto mix = radial::nodeMixes(width, height, [amount](double h) { return pyramidBlurMix(amount, h); });
    if (!expanded || !rows || !mix) {
        return 0;
    }
    for (int c = 0; c < 3; ++c) {
        extractChannel(src, width, height, stride, c, planes[0].get());
        for (int l = 1; l <= built; ++l) {
            PlaneReduce(planes[l - 1].get(), widths[l - 1], heights[l - 1], planes[l].get());
        }
        for (int l = 0; l < built; ++l) {
            // The detail is level l minus its coarser level expanded back up. The detail is then
            // smoothed and scaled down in place.
            PlaneExpand(planes[l + 1].get(), widths[l], heights[l], expanded.get());
            PlaneDetail(planes[l].get(), expanded.get(), widths[l], heights[l], details[l].get());
            smooth3x3(details[l].get(), widths[l], heights[l], kDetailShift, 4, rows.get());
        }
        // Rebuild from the coarsest level with the damped details.
        for (int l = built - 1; l >= 0; --l) {
            // Each level is overwritten, from the coarsest up, with its expanded coarser level
            // plus its damped detail. planes[0] then holds the blurred channel.
            PlaneExpand(planes[l + 1].get(), widths[l], heights[l], expanded.get());
            PlaneAddDetail(expanded.get(), details[l].get(), widths[l], heights[l], planes[l].get());
        }
        blendChannel(src, planes[0].get(), mix.get(), width, height, stride, c, dst);
    }
    return 1;
}

int ZoomBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int samples, int radius)
{
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    const double inner = zoomInner(radius);
    samples = std::max(samples, 0);
    // Further pixels per cell; 0 (copied) inside the inner distance.
    auto steps = radial::nodeMixes(width, height, [&](double d) {
        // Example: samples 10 and radius 50 (inner 0.7) give 0 further pixels up to distance 0.7
        // and 10 at distance 1.
        return d <= inner ? 0 : static_cast<int>(samples * (d - inner) / (1 - inner) + 0.5);
    });
    if (!steps) {
        return 0;
    }
    zoomBlurInto(src, width, height, stride, dst, steps.get());
    return 1;
}

int ZoomBlurReduced(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int samples, int radius)
{
    if (!AdjustBgr24Fits(src, width, height, stride) || dst == nullptr) {
        return 0;
    }
    int widths[kZoomMaxHalvings + 1] = {width};
    int heights[kZoomMaxHalvings + 1] = {height};
    int halvings = 0;
    // Halves while the longer side is 1280 or more, up to four times. Example: 3000 × 2000 becomes
    // 1500 × 1000 and then 750 × 500, so halvings is 2.
    while (halvings < kZoomMaxHalvings && std::max(widths[halvings], heights[halvings]) >= kZoomDirectLimit) {
        ++halvings;
        widths[halvings] = halfSize(widths[halvings - 1]);
        heights[halvings] = halfSize(heights[halvings - 1]);
    }
    if (halvings == 0) {
        // Images already under the limit are zoom-blurred directly, with no blending.
        return ZoomBlur(src, width, height, stride, dst, samples, radius);
    }
    // One channel's pyramid at a time; the small image holds all three.
    MallocPtr<uint8_t> planes[kZoomMaxHalvings + 1];
    for (int l = 0; l <= halvings; ++l) {
        if (!(planes[l] = allocate<uint8_t>(static_cast<size_t>(widths[l]) * heights[l]))) {
            return 0;
        }
    }
    const int smallWidth = widths[halvings];
    const int smallHeight = heights[halvings];
    const int smallStride = 3 * smallWidth;
    auto small = allocate<uint8_t>(static_cast<size_t>(smallStride) * smallHeight);
    auto smallBlurred = allocate<uint8_t>(static_cast<size_t>(smallStride) * smallHeight);
    const double inner = zoomInner(radius);
    auto weights = radial::nodeMixes(width, height, [inner](double d) {
        // Blend weight in 256ths: 0 inside the inner distance, growing linearly to 256 at distance
        // 1 and capped there.
        return d <= inner ? 0 : std::min(static_cast<int>((d - inner) / (1 - inner) * 256 + 0.5), 256);
    });
    if (!small || !smallBlurred || !weights) {
        return 0;
    }
    for (int c = 0; c < 3; ++c) {
        // Each channel is reduced through the pyramid and packed into `small`, so the zoom blur
        // runs once on a three-channel image.
        extractChannel(src, width, height, stride, c, planes[0].get());
        for (int l = 1; l <= halvings; ++l) {
            PlaneReduce(planes[l - 1].get(), widths[l - 1], heights[l - 1], planes[l].get());
        }
        insertChannel(planes[halvings].get(), smallWidth, smallHeight, c, small.get(), smallStride);
    }
    // samples is applied at the reduced size, so each step spans 2^halvings full-size pixels.
    if (!ZoomBlur(small.get(), smallWidth, smallHeight, smallStride, smallBlurred.get(), samples, radius)) {
        return 0;
    }
    for (int c = 0; c < 3; ++c) {
        extractChannel(smallBlurred.get(), smallWidth, smallHeight, smallStride, c, planes[halvings].get());
        for (int l = halvings - 1; l >= 0; --l) {
            // The expansion reuses the reduction planes and overwrites planes[0] with the upscaled
            // blurred channel. That channel is then blended with the full-resolution source.
            PlaneExpand(planes[l + 1].get(), widths[l], heights[l], planes[l].get());
        }
        blendChannel(src, planes[0].get(), weights.get(), width, height, stride, c, dst);
    }
    return 1;
}
