// The fine texture two photos share.

#include "registration/FineTexture.h"

#include "image/Image.h"
#include "model/LevelPair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#define STITCH_UNIT "FineTexture"

namespace {

// The side of the local mean the texture is taken from: (2 r + 1) square.
constexpr int kRadius = 2;
constexpr int kSide = 2 * kRadius + 1;
// A pixel is smooth where the grey values of its square lie no further from
// their best plane (a ramp of sky is smooth) than this many times the
// photo's noise (at least kNoiseFloor) in their standard deviation.
constexpr double kSmoothNoise = 3.0;
constexpr double kNoiseFloor = 1.0;

// A level image's grey values (blue + 2 green + red), its texture (grey less
// the local mean), and whether each pixel is smooth and unclipped.
struct TexturePlane {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<float> texture;
    std::vector<uint8_t> usable;
};

TexturePlane MakePlane(const CImage &image)
{
    TexturePlane plane;
    const int w = image.Width();
    const int h = image.Height();
    if (w <= 2 * kSide || h <= 2 * kSide) {
        return plane;
    }
    plane.nWidth = w;
    plane.nHeight = h;
    const size_t n = size_t(w) * size_t(h);
    // Grey values, a clipped pixel marked as -1.
    std::vector<int16_t> grey(n);
    // The noise: the median absolute difference of horizontal neighbours,
    // as a normal deviation per pixel.
    std::vector<int64_t> histogram(1021, 0);
    for (int y = 0; y < h; ++y) {
        const BYTE *p = image.Row(y);
        int16_t *row = grey.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, p += 3) {
            const bool bClipped = p[0] <= 3 || p[1] <= 3 || p[2] <= 3 || p[0] >= 252 || p[1] >= 252 || p[2] >= 252;
            row[x] = bClipped ? int16_t(-1) : int16_t(p[0] + 2 * p[1] + p[2]);
            if (x > 0) {
                ++histogram[size_t(std::abs(int(p[0] + 2 * p[1] + p[2]) - int(p[-3] + 2 * p[-2] + p[-1])))];
            }
        }
    }
    const int64_t nHalf = int64_t(size_t(w - 1) * size_t(h)) / 2;
    int nMedian = 0;
    for (int64_t nSeen = histogram[0]; nSeen <= nHalf && nMedian < 1020;) {
        ++nMedian;
        nSeen += histogram[size_t(nMedian)];
    }
    const double dNoise = std::max(kNoiseFloor, double(nMedian) / (0.6745 * std::sqrt(2.0)));
    plane.texture.assign(n, 0.0f);
    plane.usable.assign(n, 0);
    const double dLeast = kSmoothNoise * dNoise;
    constexpr double kPixels = double(kSide * kSide);
    // The sum of the squared distances from the centre along x (or y) over
    // a square.
    constexpr double kSpread = double(kSide * kRadius * (kRadius + 1) * (2 * kRadius + 1) / 3);
    // Each column's sums over the square's rows (the grey, its square, its
    // product with the row, its clipped pixels), moved down a row at a time;
    // the square's sums then move along the row a column at a time. Whole
    // numbers throughout: exact in any order.
    std::vector<int64_t> colSum(size_t(w), 0);
    std::vector<int64_t> colSquares(size_t(w), 0);
    std::vector<int64_t> colByRow(size_t(w), 0);
    std::vector<int32_t> colClips(size_t(w), 0);
    const auto addRow = [&](int r, int sign) {
        const int16_t *row = grey.data() + size_t(r) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int64_t g = row[x] < 0 ? 0 : row[x];
            colSum[size_t(x)] += sign * g;
            colSquares[size_t(x)] += sign * g * g;
            colByRow[size_t(x)] += sign * g * r;
            colClips[size_t(x)] += sign * (row[x] < 0 ? 1 : 0);
        }
    };
    for (int r = 0; r < kSide - 1; ++r) {
        addRow(r, 1);
    }
    for (int y = kRadius; y + kRadius < h; ++y) {
        addRow(y + kRadius, 1);
        if (y - kRadius - 1 >= 0) {
            addRow(y - kRadius - 1, -1);
        }
        int64_t s = 0;
        int64_t ss = 0;
        int64_t sr = 0;
        int64_t sc = 0;
        int32_t clips = 0;
        for (int c = 0; c < kSide - 1; ++c) {
            s += colSum[size_t(c)];
            ss += colSquares[size_t(c)];
            sr += colByRow[size_t(c)];
            sc += colSum[size_t(c)] * c;
            clips += colClips[size_t(c)];
        }
        for (int x = kRadius; x + kRadius < w; ++x) {
            const size_t in = size_t(x + kRadius);
            s += colSum[in];
            ss += colSquares[in];
            sr += colByRow[in];
            sc += colSum[in] * int64_t(in);
            clips += colClips[in];
            if (x - kRadius - 1 >= 0) {
                const size_t out = size_t(x - kRadius - 1);
                s -= colSum[out];
                ss -= colSquares[out];
                sr -= colByRow[out];
                sc -= colSum[out] * int64_t(out);
                clips -= colClips[out];
            }
            if (clips != 0) {
                continue;
            }
            // How far the square lies from its best plane: the slopes' sums
            // about the centre along x and y.
            const double mean = double(s) / kPixels;
            const double sx = double(sc - s * x);
            const double sy = double(sr - s * y);
            const double residual = double(ss) - double(s) * mean - (sx * sx + sy * sy) / kSpread;
            const double deviation = std::sqrt(std::max(0.0, residual / kPixels));
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            plane.texture[at] = float(grey[at] - mean);
            plane.usable[at] = deviation <= dLeast ? 1 : 0;
        }
    }
    return plane;
}

double Correlate(const TexturePlane &a, const TexturePlane &b, int dx, int dy, int64_t *pnSamples)
{
    const int x0 = std::max(0, -dx);
    const int y0 = std::max(0, -dy);
    const int x1 = std::min(b.nWidth, a.nWidth - dx);
    const int y1 = std::min(b.nHeight, a.nHeight - dy);
    double s[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    int64_t n = 0;
    for (int y = y0; y < y1; ++y) {
        const size_t rowB = size_t(y) * size_t(b.nWidth);
        const size_t rowA = size_t(y + dy) * size_t(a.nWidth) + size_t(dx);
        for (int x = x0; x < x1; ++x) {
            if (b.usable[rowB + size_t(x)] == 0 || a.usable[rowA + size_t(x)] == 0) {
                continue;
            }
            const double u = a.texture[rowA + size_t(x)];
            const double v = b.texture[rowB + size_t(x)];
            s[0] += u;
            s[1] += v;
            s[2] += u * u;
            s[3] += v * v;
            s[4] += u * v;
            ++n;
        }
    }
    if (pnSamples != nullptr) {
        *pnSamples = n;
    }
    if (n < kTextureLeastSamples) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double dn = double(n);
    const double uu = s[2] - s[0] * s[0] / dn;
    const double vv = s[3] - s[1] * s[1] / dn;
    const double uv = s[4] - s[0] * s[1] / dn;
    if (!(uu > 0.0 && vv > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return uv / std::sqrt(uu * vv);
}

} // namespace

struct CFineTexture::Planes {
    TexturePlane a;
    TexturePlane b;
};

CFineTexture::CFineTexture(CStitchImage &a, CStitchImage &b, int nLevel) : m_pPlanes(std::make_unique<Planes>())
{
    CLevelPair images(&a, &b, nLevel);
    if (images.Ok()) {
        m_pPlanes->a = MakePlane(images.A());
        m_pPlanes->b = MakePlane(images.B());
    }
}

CFineTexture::~CFineTexture() = default;

bool CFineTexture::Ok() const
{
    return m_pPlanes->a.nWidth > 0 && m_pPlanes->b.nWidth > 0;
}

double CFineTexture::At(int dx, int dy, int64_t *pnSamples) const
{
    if (!Ok()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return Correlate(m_pPlanes->a, m_pPlanes->b, dx, dy, pnSamples);
}

bool CFineTexture::Proves(int dx, int dy, int nSeek, POINT *pAt) const
{
    if (!Ok()) {
        return false;
    }
    const int nHalf = nSeek + kTextureReach;
    const int side = 2 * nHalf + 1;
    std::vector<double> scores(size_t(side) * size_t(side), std::numeric_limits<double>::quiet_NaN());
    const auto at = [&](int i, int j) -> double & {
        return scores[size_t(j + nHalf) * size_t(side) + size_t(i + nHalf)];
    };
    int bx = 0;
    int by = 0;
    double dBest = -2.0;
    for (int j = -nSeek; j <= nSeek; ++j) {
        for (int i = -nSeek; i <= nSeek; ++i) {
            at(i, j) = At(dx + i, dy + j);
            if (at(i, j) > dBest) {
                dBest = at(i, j);
                bx = i;
                by = j;
            }
        }
    }
    if (!(dBest >= kTextureProof)) {
        return false;
    }
    for (int j = by - kTextureReach; j <= by + kTextureReach; ++j) {
        for (int i = bx - kTextureReach; i <= bx + kTextureReach; ++i) {
            if (std::max(std::abs(i - bx), std::abs(j - by)) < kTextureApart) {
                continue;
            }
            if (std::max(std::abs(i), std::abs(j)) > nSeek) {
                at(i, j) = At(dx + i, dy + j);
            }
            if (!(at(i, j) <= dBest - kTextureMargin)) {
                return false;
            }
        }
    }
    if (pAt != nullptr) {
        *pAt = POINT{dx + bx, dy + by};
    }
    return true;
}
