/*
 * Builds the per-photo data the pair aligner compares: CAlignImage::Build turns a 24-bit image
 * into a per-pixel edge strength (0 to 254) and a per-channel residual against the 3x3 local mean,
 * then packs the pixels whose edge is above 26 into 64-bit rows. CRotatedAlignImage::Build needs
 * an already built CAlignImage: it resamples those edges and residuals onto the bounding box of
 * the photo turned by an angle. Cells with no source pixel get edge 255, which the rotated edge
 * bits leave out and a separate set of inside bits records. SimilarityPlanes::Build splits
 * interleaved residuals into three clamped float planes, plus scaled and squared copies when
 * asked.
 */
#include "registration/PairAligner.h"

#include "registration/SimilarityLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Bit rows of a w x h map: bit x of row y is set where `test` holds for
// value (x, y); each row gets one spare zero word so that 64 bits may be read
// from any column of the row.
template <typename Test>
void buildBitRows(const std::vector<uint8_t> &values, int w, int h, Test test, std::vector<uint64_t> &bits,
                  int *pnWords)
{
    // Example: w = 100 needs two words for the pixels, (100 + 63) / 64, plus the spare, so three
    // words per row; a 64-bit read starting at column 99 then stays inside its row.
    const int words = w > 0 ? (w + 63) / 64 + 1 : 0;
    *pnWords = words;
    // A negative height is treated as zero rows, so nothing is allocated or read.
    bits.assign(static_cast<size_t>(words) * static_cast<size_t>(std::max(h, 0)), 0);
    for (int y = 0; y < h; ++y) {
        uint64_t *row = bits.data() + static_cast<size_t>(y) * words;
        const uint8_t *in = values.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (test(in[x])) {
                // Column x goes to word x / 64, bit x % 64: column 70 sets bit 6 of word 1.
                row[x >> 6] |= uint64_t(1) << (x & 63);
            }
        }
    }
}

// Bilinear interpolation with 10-bit weights, as the turned copies use it.
inline int interpolate(int fx, int fy, int a, int b, int c, int d)
{
    // The weights fx and fy are fractions of 1024. With both non-zero, the four weights multiply
    // to a total of 1024 * 1024, hence the shift by 20. Example: fx = 512, fy = 0, a = 10, b = 20
    // gives (512 * 10 + 512 * 20) >> 10 = 15.
    if (fx != 0 && fy != 0) {
        return (((1024 - fx) * a + fx * b) * (1024 - fy) + fy * ((1024 - fx) * c + fx * d)) >> 20;
    }
    if (fx != 0) {
        return ((1024 - fx) * a + fx * b) >> 10;
    }
    if (fy != 0) {
        return ((1024 - fy) * a + fy * c) >> 10;
    }
    return a;
}

} // namespace

void SimilarityPlanes::Build(const int16_t *residuals, size_t count, bool bSearchedIn)
{
    // Each channel's plane holds `count` values followed by 64 zero floats.
    m_nPlane = count + 64;
    m_values.assign(3 * m_nPlane, 0.0f);
    m_scaled.assign(bSearchedIn ? 3 * m_nPlane : 0, 0.0f);
    m_squares.assign(bSearchedIn ? 3 * m_nPlane : 0, 0.0f);
    for (int ch = 0; ch < 3; ++ch) {
        float *values = m_values.data() + ch * m_nPlane;
        for (size_t i = 0; i < count; ++i) {
            // Residuals are clamped to plus or minus kSimilarityLimit before they become floats,
            // so no plane value lies beyond that limit.
            values[i] = static_cast<float>(std::clamp<int>(residuals[3 * i + ch], -kSimilarityLimit, kSimilarityLimit));
        }
        if (bSearchedIn) {
            float *scaled = m_scaled.data() + ch * m_nPlane;
            float *squares = m_squares.data() + ch * m_nPlane;
            for (size_t i = 0; i < count; ++i) {
                scaled[i] = 512.0f * values[i];
                // A zero value gets 0.5 here, so every entry of the squares plane is positive.
                squares[i] = values[i] == 0.0f ? 0.5f : values[i] * values[i];
            }
        }
    }
}

void CAlignImage::Build(const uint8_t *bits, int stride, int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
    // The threshold is reset to 26 on every build; the rotated copy takes it from here.
    m_nEdgeThreshold = 26;
    const size_t n = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    m_edges.assign(n, 0);
    m_residuals.assign(n * 3, 0);
    // No bit rows until they are made for this image.
    m_edgeBits.clear();
    m_nWords = 0;
    // A threshold of -1 marks the bit rows as not yet made; it becomes the threshold only once
    // buildBitRows has run.
    m_nBitsThreshold = -1;
    if (n == 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t *rows[3] = {
            bits + static_cast<ptrdiff_t>(std::max(y - 1, 0)) * stride,
            bits + static_cast<ptrdiff_t>(y) * stride,
            bits + static_cast<ptrdiff_t>(std::min(y + 1, height - 1)) * stride,
        };
        // Counts the rows that really exist: at y = 0 of a tall image there are two, centre and
        // below.
        const int rowCount = 1 + (y > 0) + (y + 1 < height);
        uint8_t *edgeOut = m_edges.data() + static_cast<size_t>(y) * width;
        int16_t *resOut = m_residuals.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const int xl = std::max(x - 1, 0);
            const int xr = std::min(x + 1, width - 1);
            const int colCount = 1 + (x > 0) + (x + 1 < width);
            // The mean divides by the pixels actually summed: 4 at a corner, 6 on a border, 9
            // inside.
            const int count = rowCount * colCount;
            int strongest = 0;
            for (int ch = 0; ch < 3; ++ch) {
                // Sobel over the clamped neighbourhood (border pixels repeat).
                const int tl = rows[0][3 * xl + ch], tc = rows[0][3 * x + ch], tr = rows[0][3 * xr + ch];
                const int ml = rows[1][3 * xl + ch], mc = rows[1][3 * x + ch], mr = rows[1][3 * xr + ch];
                const int bl = rows[2][3 * xl + ch], bc = rows[2][3 * x + ch], br = rows[2][3 * xr + ch];
                // Because of the clamping at the borders, at x = 0 the left column repeats the
                // centre one.
                const int gx = (tr + 2 * mr + br) - (tl + 2 * ml + bl);
                const int gy = (bl + 2 * bc + br) - (tl + 2 * tc + tr);
                // Each channel's |gx| + |gy| is at most 2040; the strongest channel decides the
                // pixel's edge.
                strongest = std::max(strongest, std::abs(gx) + std::abs(gy));
                // Mean over the neighbourhood clipped to the image.
                int sum = 0;
                for (int r = 0; r < 3; ++r) {
                    if ((r == 0 && y == 0) || (r == 2 && y + 1 >= height)) {
                        continue;
                    }
                    sum += rows[r][3 * x + ch];
                    if (x > 0) {
                        sum += rows[r][3 * (x - 1) + ch];
                    }
                    if (x + 1 < width) {
                        sum += rows[r][3 * (x + 1) + ch];
                    }
                }
                // The mean is an integer division that truncates toward zero, and a residual lies
                // within -255 to 255, which fits int16.
                resOut[3 * x + ch] = static_cast<int16_t>(mc - sum / count);
            }
            // Halving and capping at 254 keeps 255 free, because the rotated copy uses 255 to mark
            // cells outside the photo.
            edgeOut[x] = static_cast<uint8_t>(std::min(strongest >> 1, 254));
        }
    }
    const int threshold = m_nEdgeThreshold;
    buildBitRows(
        m_edges, width, height, [threshold](uint8_t e) { return e > threshold; }, m_edgeBits, &m_nWords);
    m_nBitsThreshold = threshold;
}

void CRotatedAlignImage::Build(const CAlignImage &source, double angle, bool bPlanes)
{
    m_dAngle = angle;
    m_nEdgeThreshold = source.m_nEdgeThreshold;
    const int w = source.m_nWidth;
    const int h = source.m_nHeight;
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    // The turn is about the centre of the pixel grid: for w = 100, cx = 49.5.
    const double cx = (w - 1) / 2.0;
    const double cy = (h - 1) / 2.0;
    const double corners[4][2] = {{-cx, -cy}, {w - 1 - cx, -cy}, {-cx, h - 1 - cy}, {w - 1 - cx, h - 1 - cy}};
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0];
        const double y = corners[i][1];
        // The four turned corners give the bounding box that the rotated grid covers.
        const double X = x * cosA + y * sinA;
        const double Y = -x * sinA + y * cosA;
        if (i == 0) {
            m_dMinX = m_dMaxX = X;
            m_dMinY = m_dMaxY = Y;
        } else {
            m_dMinX = std::min(m_dMinX, X);
            m_dMaxX = std::max(m_dMaxX, X);
            m_dMinY = std::min(m_dMinY, Y);
            m_dMaxY = std::max(m_dMaxY, Y);
        }
    }
    // The box span plus two, truncated. At angle 0 with w = 100 the span is 99, so the width is
    // 101; the last column maps just past the source and stays outside.
    m_nWidth = static_cast<int>(m_dMaxX - m_dMinX + 2);
    m_nHeight = static_cast<int>(m_dMaxY - m_dMinY + 2);
    const size_t n = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
    // Every cell starts outside (edge 255, residual 0); only cells that map into the source are
    // overwritten.
    m_edges.assign(n, 255);
    m_residuals.assign(n * 3, 0);
    m_nBitsThreshold = -1;
    // An empty source leaves every cell outside and returns before any sampling or bit rows.
    if (w <= 0 || h <= 0) {
        return;
    }
    const uint8_t *edges = source.m_edges.data();
    const int16_t *res = source.m_residuals.data();
    for (int r = 0; r < m_nHeight; ++r) {
        const double Y = m_dMinY + r;
        for (int c = 0; c < m_nWidth; ++c) {
            const double X = m_dMinX + c;
            // This is the inverse turn, taking a destination cell back to source coordinates.
            const double sx = X * cosA - Y * sinA + cx;
            const double sy = X * sinA + Y * cosA + cy;
            // Written as a negation, so that a NaN coordinate fails every comparison and is
            // skipped too.
            if (!(sx >= 0 && sx <= w - 1 && sy >= 0 && sy <= h - 1)) {
                continue;
            }
            const int px = static_cast<int>(sx);
            const int py = static_cast<int>(sy);
            // The fraction is rounded to 10 bits and can reach 1024 when sx lies within half a
            // step of the next column.
            int fx = static_cast<int>((sx - px) * 1024 + 0.5);
            int fy = static_cast<int>((sy - py) * 1024 + 0.5);
            // A fraction is non-zero only when the next column (row) exists.
            const int px1 = std::min(px + 1, w - 1);
            const int py1 = std::min(py + 1, h - 1);
            if (px1 == px) {
                fx = 0;
            }
            if (py1 == py) {
                fy = 0;
            }
            const size_t ia = static_cast<size_t>(py) * w + px;
            const size_t ib = static_cast<size_t>(py) * w + px1;
            const size_t ic = static_cast<size_t>(py1) * w + px;
            const size_t id = static_cast<size_t>(py1) * w + px1;
            const size_t cell = static_cast<size_t>(r) * m_nWidth + c;
            // The interpolated edge is a weighted mean of values of at most 254, rounded down, so
            // an inside cell never becomes 255.
            m_edges[cell] = static_cast<uint8_t>(interpolate(fx, fy, edges[ia], edges[ib], edges[ic], edges[id]));
            for (int ch = 0; ch < 3; ++ch) {
                m_residuals[cell * 3 + ch] = static_cast<int16_t>(
                    interpolate(fx, fy, res[ia * 3 + ch], res[ib * 3 + ch], res[ic * 3 + ch], res[id * 3 + ch]));
            }
        }
    }
    const int threshold = m_nEdgeThreshold;
    // The 255 test is needed because outside cells would otherwise pass the threshold test.
    buildBitRows(
        m_edges, m_nWidth, m_nHeight, [threshold](uint8_t e) { return e != 255 && e > threshold; }, m_edgeBits,
        &m_nWords);
    int words = 0;
    // The inside bits have the same row layout as the edge bits, so their word count is dropped.
    buildBitRows(
        m_edges, m_nWidth, m_nHeight, [](uint8_t e) { return e != 255; }, m_insideBits, &words);
    m_nBitsThreshold = threshold;
    if (bPlanes) {
        // The planes are built without the scaled and squared copies.
        m_planes.Build(m_residuals.data(), n, false);
    }
}
