#pragma once
// What the radial filters share: the centre, the grid of nodes 16 pixels
// apart on which slowly varying quantities are sampled, the node's distance
// from the centre, the per-cell blend, and the warp that samples a source
// through a grid of source positions. Internal to the filters.

#include "AdjustCommon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace radial {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T[], FreeDeleter>;

// Working memory from the runtime allocator, released by its owner.
template <typename T>
MallocPtr<T> allocate(size_t count)
{
    return MallocPtr<T>(static_cast<T *>(std::malloc(std::max<size_t>(count, 1) * sizeof(T))));
}

// The effects are centred on pixel ((width + 1) / 2, (height + 1) / 2).
struct Centre {
    Centre(int width, int height) : x((width + 1) >> 1), y((height + 1) >> 1) {}
    int x;
    int y;
};

// Node (i, j) lies at pixel (16 × i, 16 × j); the grid reaches one node
// beyond the image on each axis.
inline int gridNodes(int size)
{
    return (size + 31) >> 4;
}

// Distance of node (i, j) from the centre over that of the corner: 0 at the
// centre, 1 at the top-left node.
inline double nodeDistance(int width, int height, int nodeX, int nodeY)
{
    const Centre centre(width, height);
    const int64_t dx = 16 * static_cast<int64_t>(nodeX) - centre.x;
    const int64_t dy = 16 * static_cast<int64_t>(nodeY) - centre.y;
    const double cornerSquared =
        static_cast<double>(static_cast<int64_t>(centre.x) * centre.x + static_cast<int64_t>(centre.y) * centre.y);
    return std::sqrt(static_cast<double>(dx * dx + dy * dy) / cornerSquared);
}

// One value per node, from mixAt(H) with H the node's distance; null when
// memory runs out.
template <typename MixAt>
MallocPtr<int> nodeMixes(int width, int height, MixAt mixAt)
{
    const int nodesX = gridNodes(width);
    const int nodesY = gridNodes(height);
    auto mix = allocate<int>(static_cast<size_t>(nodesX) * nodesY);
    if (mix) {
        for (int j = 0; j < nodesY; ++j) {
            for (int i = 0; i < nodesX; ++i) {
                mix[static_cast<size_t>(j) * nodesX + i] = mixAt(nodeDistance(width, height, i, j));
            }
        }
    }
    return mix;
}

// (unblurred × (256 − m) + blurred × m) >> 8.
inline uint8_t blend256(uint32_t unblurred, uint32_t blurred, uint32_t m)
{
    return static_cast<uint8_t>((unblurred * (256 - m) + blurred * m) >> 8);
}

// A source coordinate in 1/256 pixel: 256 × trunc(u) + trunc(256 × (u −
// trunc(u)) + 0.5).
template <typename Real>
int32_t toFixed256(Real value)
{
    const int whole = static_cast<int>(value);
    const Real fraction = value - static_cast<Real>(whole);
    return 256 * whole + static_cast<int>(256 * fraction + 0.5);
}

// Samples the source pixel (sx, sy), inside the image, bilinearly with
// fractions fx and fy of `Bits` bits: p00 is the pixel, p10 the one to its
// right, p01 the one below and p11 the one below-right. In the last column
// the right neighbour is the pixel itself, in the last row the lower one.
template <int Bits>
inline void sampleBilinear(const uint8_t *src, int width, int height, int stride, int64_t sx, int64_t sy, uint32_t fx,
                           uint32_t fy, uint8_t *out)
{
    constexpr uint32_t one = 1u << Bits;
    const uint8_t *p00 = src + static_cast<size_t>(sy) * stride + 3 * static_cast<size_t>(sx);
    const uint8_t *p10 = sx + 1 < width ? p00 + 3 : p00;
    const size_t down = sy + 1 < height ? static_cast<size_t>(stride) : 0;
    const uint8_t *p01 = p00 + down;
    const uint8_t *p11 = p10 + down;
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<uint8_t>(
            ((p10[c] * fx + p00[c] * (one - fx)) * (one - fy) + (p11[c] * fx + p01[c] * (one - fx)) * fy) >>
            (2 * Bits));
    }
}

// Source positions of every node, in 1/256 pixel: sourceAt(dx, dy, &u, &v)
// gives them for the node at offset (dx, dy) from the centre. False when
// memory runs out.
template <typename SourceAt>
bool fillWarpGrid(int width, int height, MallocPtr<int32_t> &gridU, MallocPtr<int32_t> &gridV, SourceAt sourceAt)
{
    const Centre centre(width, height);
    const int nodesX = gridNodes(width);
    const int nodesY = gridNodes(height);
    const size_t nodeCount = static_cast<size_t>(nodesX) * nodesY;
    gridU = allocate<int32_t>(nodeCount);
    gridV = allocate<int32_t>(nodeCount);
    if (!gridU || !gridV) {
        return false;
    }
    for (int j = 0; j < nodesY; ++j) {
        const int64_t dy = 16 * static_cast<int64_t>(j) - centre.y;
        for (int i = 0; i < nodesX; ++i) {
            const int64_t dx = 16 * static_cast<int64_t>(i) - centre.x;
            const size_t node = static_cast<size_t>(j) * nodesX + i;
            sourceAt(dx, dy, &gridU[node], &gridV[node]);
        }
    }
    return true;
}

// What a warp writes where its source falls outside the image.
enum class Outside { Black, Unwritten };

// Writes every destination pixel from the source position interpolated
// bilinearly between the four nodes around it (weights x & 15 and y & 15 out
// of 16, giving 16.16 fixed point), sampling the source bilinearly with
// 8-bit fractions. Pixels farther than √circle from the centre are black
// (circle < 0: no circle).
inline void warpThroughGrid(const uint8_t *src, int width, int height, int stride, uint8_t *dst, const int32_t *gridU,
                            const int32_t *gridV, int64_t circle, Outside outside)
{
    const Centre centre(width, height);
    const int nodesX = gridNodes(width);
    for (int y = 0; y < height; ++y) {
        uint8_t *out = dst + static_cast<size_t>(y) * stride;
        const int64_t dy = y - centre.y;
        const int fy16 = y & 15;
        const size_t nodeRow = static_cast<size_t>(y >> 4) * nodesX;
        for (int x = 0; x < width; ++x, out += 3) {
            const int64_t dx = x - centre.x;
            if (circle >= 0 && dx * dx + dy * dy > circle) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const int fx16 = x & 15;
            const size_t n00 = nodeRow + (x >> 4);
            const size_t n01 = n00 + nodesX;
            const auto interpolate = [&](const int32_t *g) {
                return (static_cast<int64_t>(g[n00]) * (16 - fx16) + static_cast<int64_t>(g[n00 + 1]) * fx16) *
                           (16 - fy16) +
                       (static_cast<int64_t>(g[n01]) * (16 - fx16) + static_cast<int64_t>(g[n01 + 1]) * fx16) * fy16;
            };
            const int64_t sxFixed = interpolate(gridU);
            const int64_t syFixed = interpolate(gridV);
            const int64_t sx = sxFixed >> 16;
            const int64_t sy = syFixed >> 16;
            if (sx < 0 || sx >= width || sy < 0 || sy >= height) {
                if (outside == Outside::Black) {
                    out[0] = out[1] = out[2] = 0;
                }
                continue;
            }
            sampleBilinear<8>(src, width, height, stride, sx, sy, static_cast<uint32_t>((sxFixed >> 8) & 255),
                              static_cast<uint32_t>((syFixed >> 8) & 255), out);
        }
    }
}

} // namespace radial
