// The confirmation of the links of a registered arrangement.

#include "registration/LinkConfirm.h"

#include "base/KernelForm.h"
#include "base/LinearSolver.h"
#include "base/Matrix.h"
#include "image/Image.h"
#include "model/LevelPair.h"
#include "registration/FeatureMatch.h"
#include "registration/FeatureWitness.h"
#include "registration/FineTexture.h"
#include "registration/PairAligner.h"
#include "registration/Registration.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define LINKCONFIRM_AVX2 1
#include <immintrin.h>
#endif

#define STITCH_UNIT "LinkConfirm"

namespace {

// The longer side of the smallest photo at the confirmation level is at
// most this many pixels (unless the pyramid's range clamps the level).
constexpr int kConfirmSide = 256;
// Levels finer than the witness level a silent witness looks at before the
// correlation decides alone.
constexpr int kFinerWitnessLevels = 1;
// Samples taken at most from one overlap: a larger overlap is walked with
// a step.
constexpr int64_t kMaxSamples = 40000;

// x' = m[0] x + m[1] y + m[2], y' = m[3] x + m[4] y + m[5]: the least-squares
// map of the neighbour's points onto the photo's. A translation by the mean
// offset when the points do not span a plane.
void FitAffine(const PairPointSet &set, double m[6])
{
    const int n = std::min<int>(set.nCount, kMaxPairPoints);
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    double su = 0, sv = 0, sux = 0, suy = 0, svx = 0, svy = 0;
    for (int i = 0; i < n; ++i) {
        const double x = set.pairs[i].ptNeighbour.x;
        const double y = set.pairs[i].ptNeighbour.y;
        const double u = set.pairs[i].ptImage.x;
        const double v = set.pairs[i].ptImage.y;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        su += u;
        sv += v;
        sux += u * x;
        suy += u * y;
        svx += v * x;
        svy += v * y;
    }
    m[0] = 1.0;
    m[1] = 0.0;
    m[3] = 0.0;
    m[4] = 1.0;
    m[2] = n > 0 ? (su - sx) / n : 0.0;
    m[5] = n > 0 ? (sv - sy) / n : 0.0;
    if (n < 3) {
        return;
    }
    // Normal equations [sxx sxy sx; sxy syy sy; sx sy n] p = rhs, by
    // Cramer's rule.
    const double a[3][3] = {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, double(n)}};
    const double d = Determinant3(a);
    // Collinear points (or nearly): keep the translation.
    const double scale = (sxx + syy) * (sxx + syy) * n;
    if (!(std::fabs(d) > 1e-9 * scale)) {
        return;
    }
    const double ru[3] = {sux, suy, su};
    const double rv[3] = {svx, svy, sv};
    SolveCramer3(a, d, ru, m);
    SolveCramer3(a, d, rv, m + 3);
}

double Grey(const BYTE *p)
{
    return double(p[0]) + 2.0 * double(p[1]) + double(p[2]);
}

// A pixel with a channel at or near the end of its range: clipped by the
// exposure, it shows no structure, whatever lies there.
bool Clipped(const BYTE *p)
{
    constexpr BYTE kLow = 3;
    constexpr BYTE kHigh = 252;
    return p[0] <= kLow || p[1] <= kLow || p[2] <= kLow || p[0] >= kHigh || p[1] >= kHigh || p[2] >= kHigh;
}

// How a bilinear sample went.
enum class Sample { Taken, Outside, Clipped };

// Bilinear grey value of a locked 24-bit image at (x, y); none outside the
// image or where a pixel it reads is clipped.
Sample SampleGrey(const CImage &image, double x, double y, double *pValue)
{
    const int w = image.Width();
    const int h = image.Height();
    if (!(x >= 0.0 && y >= 0.0 && x <= double(w - 1) && y <= double(h - 1))) {
        return Sample::Outside;
    }
    const int x0 = std::min(int(x), w - 2 < 0 ? 0 : w - 2);
    const int y0 = std::min(int(y), h - 2 < 0 ? 0 : h - 2);
    const int x1 = std::min(x0 + 1, w - 1);
    const int y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const BYTE *r0 = image.Row(y0);
    const BYTE *r1 = image.Row(y1);
    if (Clipped(r0 + 3 * x0) || Clipped(r0 + 3 * x1) || Clipped(r1 + 3 * x0) || Clipped(r1 + 3 * x1)) {
        return Sample::Clipped;
    }
    const double top = Grey(r0 + 3 * x0) * (1.0 - fx) + Grey(r0 + 3 * x1) * fx;
    const double bottom = Grey(r1 + 3 * x0) * (1.0 - fx) + Grey(r1 + 3 * x1) * fx;
    *pValue = top * (1.0 - fy) + bottom * fy;
    return Sample::Taken;
}

// A locked 24-bit image's grey values (Grey, an integer up to 1020) and,
// per pixel, whether the 2 x 2 block SampleGrey reads from it (clamped to
// the image) holds a clipped pixel: many samples of one image cost two
// reads each, with the very values SampleGrey gives.
class CGreyPlane {
public:
    explicit CGreyPlane(const CImage &image) : m_nWidth(image.Width()), m_nHeight(image.Height())
    {
        const size_t n = size_t(std::max(m_nWidth, 0)) * size_t(std::max(m_nHeight, 0));
        m_grey.resize(n);
        m_blockClipped.resize(n);
        std::vector<uint8_t> clipped(n);
        for (int y = 0; y < m_nHeight; ++y) {
            const BYTE *p = image.Row(y);
            uint16_t *pGrey = m_grey.data() + size_t(y) * m_nWidth;
            uint8_t *pClipped = clipped.data() + size_t(y) * m_nWidth;
            for (int x = 0; x < m_nWidth; ++x, p += 3) {
                pGrey[x] = uint16_t(int(p[0]) + 2 * int(p[1]) + int(p[2]));
                pClipped[x] = Clipped(p) ? 1 : 0;
            }
        }
        for (int y = 0; y < m_nHeight; ++y) {
            const uint8_t *r0 = clipped.data() + size_t(y) * m_nWidth;
            const uint8_t *r1 = clipped.data() + size_t(std::min(y + 1, m_nHeight - 1)) * m_nWidth;
            uint8_t *pOut = m_blockClipped.data() + size_t(y) * m_nWidth;
            for (int x = 0; x < m_nWidth; ++x) {
                const int x1 = std::min(x + 1, m_nWidth - 1);
                pOut[x] = uint8_t(r0[x] | r0[x1] | r1[x] | r1[x1]);
                m_bAnyClipped = m_bAnyClipped || pOut[x] != 0;
            }
        }
        // Values past the last pixel and block, never read as theirs: a
        // vector form reads a grey value as the low half of two and a
        // block's flag as the low byte of four.
        m_grey.resize(n + 1, 0);
        m_blockClipped.resize(n + 3, 0);
    }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const uint16_t *GreyRow(int y) const { return m_grey.data() + size_t(y) * m_nWidth; }
    const uint8_t *BlockClippedRow(int y) const { return m_blockClipped.data() + size_t(y) * m_nWidth; }
    // Whether any block holds a clipped pixel.
    bool AnyClipped() const { return m_bAnyClipped; }

private:
    int m_nWidth;
    int m_nHeight;
    std::vector<uint16_t> m_grey;
    std::vector<uint8_t> m_blockClipped;
    bool m_bAnyClipped = false;
};

// One coordinate (x or y) of a bilinear sample of a CGreyPlane whose side
// (width or height) is n: the two pixels it lies between (clamped to the
// plane) and their weights; worked out once, it serves every sample at it.
struct PlaneCoordinate {
    bool bInside = false;
    int n0 = 0;
    int n1 = 0;
    double f0 = 0.0; // the weight of n0: 1 - f
    double f = 0.0;  // that of n1
};

PlaneCoordinate Coordinate(double v, int n)
{
    PlaneCoordinate c;
    c.bInside = v >= 0.0 && v <= double(n - 1);
    if (c.bInside) {
        c.n0 = std::min(int(v), n - 2 < 0 ? 0 : n - 2);
        c.n1 = std::min(c.n0 + 1, n - 1);
        c.f = v - c.n0;
        c.f0 = 1.0 - c.f;
    }
    return c;
}

// SampleGrey of the plane's image at (x, y): the same value, bit for bit.
Sample SampleGrey(const CGreyPlane &plane, const PlaneCoordinate &x, const PlaneCoordinate &y, double *pValue)
{
    if (!(x.bInside && y.bInside)) {
        return Sample::Outside;
    }
    if (plane.BlockClippedRow(y.n0)[x.n0] != 0) {
        return Sample::Clipped;
    }
    const uint16_t *r0 = plane.GreyRow(y.n0);
    const uint16_t *r1 = plane.GreyRow(y.n1);
    const double top = double(r0[x.n0]) * x.f0 + double(r0[x.n1]) * x.f;
    const double bottom = double(r1[x.n0]) * x.f0 + double(r1[x.n1]) * x.f;
    *pValue = top * y.f0 + bottom * y.f;
    return Sample::Taken;
}

Sample SampleGrey(const CGreyPlane &plane, double x, double y, double *pValue)
{
    return SampleGrey(plane, Coordinate(x, plane.Width()), Coordinate(y, plane.Height()), pValue);
}

struct LinkResult {
    CStitchImage *pA;
    CStitchImage *pB;
    int nCol;
    int nRow;
    PairSide side;
    double dScore;
    bool bConfirmed;
    // Confirmed by the correlation alone: no level's features said a word.
    bool bByCorrelation = false;
};

} // namespace

int LinkConfirmLevel(const CStitchContext &context)
{
    const CImageGrid &grid = context.m_grid;
    int nSide = 0;
    int64_t nBestArea = -1;
    const int n = grid.m_pRecords != nullptr ? std::min(grid.m_nCount, grid.m_nCapacity) : 0;
    for (int i = 0; i < n; ++i) {
        const CStitchImage &record = grid.m_pRecords[i];
        const int64_t nArea = int64_t(record.m_photo.nWidth) * record.m_photo.nHeight;
        if (nBestArea < 0 || nArea < nBestArea) {
            nBestArea = nArea;
            nSide = std::max(record.m_photo.nWidth, record.m_photo.nHeight);
        }
    }
    int l = 0;
    while (l < 30 && (nSide >> l) > kConfirmSide) {
        ++l;
    }
    return std::max(context.m_nFinestLevel, std::min(context.m_nCoarsestLevel, l));
}

namespace {

// The correlation of a and b once each is freed of its least-squares plane
// in the position (u, v), from the sums OverlapCorrelation gathers (a, b,
// aa, bb, ab, u, v, uu, uv, vv, au, av, bu, bv over n samples). NaN when
// either has (next to) nothing left: the component can tell nothing then.
double DetrendedCorrelation(const double s[14], double n)
{
    // Covariances about the means.
    const double caa = s[2] - s[0] * s[0] / n;
    const double cbb = s[3] - s[1] * s[1] / n;
    const double cab = s[4] - s[0] * s[1] / n;
    const double cuu = s[7] - s[5] * s[5] / n;
    const double cuv = s[8] - s[5] * s[6] / n;
    const double cvv = s[9] - s[6] * s[6] / n;
    const double cau = s[10] - s[0] * s[5] / n;
    const double cav = s[11] - s[0] * s[6] / n;
    const double cbu = s[12] - s[1] * s[5] / n;
    const double cbv = s[13] - s[1] * s[6] / n;
    // What the plane explains: c_xP C_PP^-1 c_Py over P = (u, v); a line of
    // samples (one row or column) leaves the position one-dimensional.
    const double det = cuu * cvv - cuv * cuv;
    auto explained = [&](double xu, double xv, double yu, double yv) {
        if (det > 1e-9 * (cuu * cvv) && det > 0.0) {
            return (xu * (cvv * yu - cuv * yv) + xv * (cuu * yv - cuv * yu)) / det;
        }
        if (cuu >= cvv && cuu > 0.0) {
            return xu * yu / cuu;
        }
        return cvv > 0.0 ? xv * yv / cvv : 0.0;
    };
    const double raa = caa - explained(cau, cav, cau, cav);
    const double rbb = cbb - explained(cbu, cbv, cbu, cbv);
    const double rab = cab - explained(cau, cav, cbu, cbv);
    if (!(raa > n && rbb > n)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return rab / std::sqrt(raa * rbb);
}

// The correlation of the brightness gradients of B's pixels in
// [left, right] x [top, bottom] (level pixels, inclusive) with A's at the
// affine map m of them: central differences along B's rows and columns in
// both photos, each component taken about its mean. Gradients leave out
// what a smooth shading or a gain shares with any offset of itself; what is
// left is where edges and texture lie.
//
// *pAlong (optional): the same correlation of the one component across the
// seam (x for a pair side by side, y for one below the other), each
// photo's component first freed of its least-squares plane in the pixel's
// position. That component pins where along the line B lies; a smooth
// ramp or a horizon running along the seam leaves nothing of it, however
// well the whole gradients agree. NaN where the overall correlation is, or
// where a photo has (next to) no structure left across the seam and most of
// the overlap was clipped; 0 where nothing is left but the overlap was
// there to see.
// B's side of OverlapCorrelation: its gradient samples over [left, right] x
// [top, bottom] (level pixels, inclusive; clamped one pixel in from its
// borders), every `step`-th pixel of every `step`-th row. A sample with a
// clipped pixel is counted, not taken.
struct GradientSamplesB {
    struct Point {
        int x;
        int y;
        // Its column's and row's places in `columns` and `rows`.
        int i;
        int j;
        double b[2];
    };
    std::vector<Point> points;
    // The columns and rows walked.
    std::vector<int> columns;
    std::vector<int> rows;
    int64_t nClipped = 0;
    // None where the rectangle is empty.
    bool bEmpty = true;
};

// The clamped rectangle and the step OverlapCorrelation walks; false where
// it is empty.
bool GradientWalk(const CImage &imgB, int *pLeft, int *pTop, int *pRight, int *pBottom, int64_t nMaxSamples, int *pStep)
{
    *pLeft = std::max(*pLeft, 1);
    *pTop = std::max(*pTop, 1);
    *pRight = std::min(*pRight, imgB.Width() - 2);
    *pBottom = std::min(*pBottom, imgB.Height() - 2);
    if (*pRight <= *pLeft || *pBottom <= *pTop) {
        return false;
    }
    const int64_t nArea = int64_t(*pRight - *pLeft + 1) * (*pBottom - *pTop + 1);
    int step = 1;
    while (nArea / (int64_t(step) * step) > nMaxSamples) {
        ++step;
    }
    *pStep = step;
    return true;
}

// Calls take(x, y, b) for each of B's samples OverlapCorrelation takes, in
// its order, b being B's gradient there; counts those with a clipped pixel.
template <typename Take>
void WalkGradientsB(const CImage &imgB, int left, int top, int right, int bottom, int step, int64_t *pnClipped,
                    const Take &take)
{
    for (int y = top; y <= bottom; y += step) {
        const BYTE *pRow = imgB.Row(y);
        const BYTE *pUp = imgB.Row(y - 1);
        const BYTE *pDown = imgB.Row(y + 1);
        for (int x = left; x <= right; x += step) {
            if (Clipped(pRow + 3 * (x - 1)) || Clipped(pRow + 3 * (x + 1)) || Clipped(pUp + 3 * x) ||
                Clipped(pDown + 3 * x)) {
                ++*pnClipped;
                continue;
            }
            const double b[2] = {Grey(pRow + 3 * (x + 1)) - Grey(pRow + 3 * (x - 1)),
                                 Grey(pDown + 3 * x) - Grey(pUp + 3 * x)};
            take(x, y, b);
        }
    }
}

GradientSamplesB SampleGradientsB(const CImage &imgB, int left, int top, int right, int bottom, int64_t nMaxSamples)
{
    GradientSamplesB out;
    int step = 1;
    if (!GradientWalk(imgB, &left, &top, &right, &bottom, nMaxSamples, &step)) {
        return out;
    }
    out.bEmpty = false;
    for (int x = left; x <= right; x += step) {
        out.columns.push_back(x);
    }
    for (int y = top; y <= bottom; y += step) {
        out.rows.push_back(y);
    }
    WalkGradientsB(imgB, left, top, right, bottom, step, &out.nClipped, [&](int x, int y, const double b[2]) {
        out.points.push_back({x, y, (x - left) / step, (y - top) / step, {b[0], b[1]}});
    });
    return out;
}

// What OverlapCorrelation sums over its samples.
struct GradientSums {
    // Per component (x, y): a, b, aa, bb, ab.
    double sums[2][5] = {};
    // The component across the seam, against the position (u, v) taken
    // from the overlap's centre: a, b, aa, bb, ab, u, v, uu, uv, vv, au,
    // av, bu, bv.
    double along[14] = {};
    int64_t nSamples = 0;
    int64_t nClipped = 0;

    void Add(const double a[2], const double b[2])
    {
        for (int c = 0; c < 2; ++c) {
            sums[c][0] += a[c];
            sums[c][1] += b[c];
            sums[c][2] += a[c] * a[c];
            sums[c][3] += b[c] * b[c];
            sums[c][4] += a[c] * b[c];
        }
    }
    void AddAlong(double ca, double cb, double u, double v)
    {
        const double terms[14] = {ca,    cb,    ca * ca, cb * cb, ca * cb, u,      v,
                                  u * u, u * v, v * v,   ca * u,  ca * v,  cb * u, cb * v};
        for (int t = 0; t < 14; ++t) {
            along[t] += terms[t];
        }
    }
    // The correlation of the sums (see OverlapCorrelation).
    double Correlation(bool *pbBlank, double *pAlong) const
    {
        const double dNone = std::numeric_limits<double>::quiet_NaN();
        if (nSamples < kLinkConfirmMinSamples) {
            // An overlap the neighbour shows only blown out or black.
            *pbBlank = nClipped >= kLinkConfirmMinSamples;
            return dNone;
        }
        const double nn = double(nSamples);
        double varA = 0, varB = 0, cov = 0;
        for (int c = 0; c < 2; ++c) {
            varA += sums[c][2] - sums[c][0] * sums[c][0] / nn;
            varB += sums[c][3] - sums[c][1] * sums[c][1] / nn;
            cov += sums[c][4] - sums[c][0] * sums[c][1] / nn;
        }
        if (pAlong != nullptr) {
            *pAlong = DetrendedCorrelation(along, nn);
            // Nothing left across the seam tells nothing only where the
            // exposure hid most of the overlap; where it was there to see,
            // the overlap is smooth across (a clear sky over a straight
            // horizon) and pins nothing.
            if (std::isnan(*pAlong) && nClipped < nSamples) {
                *pAlong = 0.0;
            }
        }
        // A flat overlap (no structure in either photo) confirms nothing.
        if (!(varA > nn && varB > nn)) {
            return 0.0;
        }
        return cov / std::sqrt(varA * varB);
    }
};

// A's gradient at B's pixel (x, y) through the map: false where a sample
// falls outside A (the pixel is no sample), else whether one is clipped.
template <typename At>
bool GradientA(const At &at, int x, int y, bool *pbClipped, double a[2])
{
    double l = 0.0, r = 0.0, u = 0.0, d = 0.0;
    const Sample taken[4] = {at(x - 1, y, &l), at(x + 1, y, &r), at(x, y - 1, &u), at(x, y + 1, &d)};
    auto any = [&taken](Sample kind) {
        return taken[0] == kind || taken[1] == kind || taken[2] == kind || taken[3] == kind;
    };
    if (any(Sample::Outside)) {
        return false;
    }
    *pbClipped = any(Sample::Clipped);
    a[0] = r - l;
    a[1] = d - u;
    return true;
}

// The correlation of the brightness gradients of B's pixels in
// [left, right] x [top, bottom] (level pixels, inclusive) with A's at the
// affine map m of them: central differences along B's rows and columns in
// both photos, each component taken about its mean. Gradients leave out
// what a smooth shading or a gain shares with any offset of itself; what is
// left is where edges and texture lie. A is a CImage or its CGreyPlane.
//
// *pAlong (optional): the same correlation of the one component across the
// seam (x for a pair side by side, y for one below the other), each
// photo's component first freed of its least-squares plane in the pixel's
// position. That component pins where along the line B lies; a smooth
// ramp or a horizon running along the seam leaves nothing of it, however
// well the whole gradients agree. NaN where the overall correlation is, or
// where a photo has (next to) no structure left across the seam and most of
// the overlap was clipped; 0 where nothing is left but the overlap was
// there to see.
template <typename Map, typename ImageA>
double OverlapCorrelation(const ImageA &imgA, const CImage &imgB, const Map &map, int left, int top, int right,
                          int bottom, bool *pbBlank, PairSide side = PairSide::Right, double *pAlong = nullptr,
                          int64_t nMaxSamples = kMaxSamples)
{
    *pbBlank = false;
    if (pAlong != nullptr) {
        *pAlong = std::numeric_limits<double>::quiet_NaN();
    }
    int step = 1;
    if (!GradientWalk(imgB, &left, &top, &right, &bottom, nMaxSamples, &step)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const int across = side == PairSide::Right ? 0 : 1;
    const double uMid = 0.5 * (left + right);
    const double vMid = 0.5 * (top + bottom);
    GradientSums sums;
    auto at = [&](double x, double y, double *pValue) {
        double ax, ay;
        return map(x, y, &ax, &ay) ? SampleGrey(imgA, ax, ay, pValue) : Sample::Outside;
    };
    // Dense samples share A's: the right neighbour of one sample is the
    // left one of the sample two columns on, and each row serves the rows
    // above and below. A's samples at B's pixels of the three rows around
    // the sample row are kept, each taken once; sparser samples share none.
    const bool bCached = step <= 2;
    const int cacheLeft = left - 1;
    const size_t cacheWidth = bCached ? size_t(right - left + 3) : 0;
    std::vector<uint8_t> cacheState(3 * cacheWidth); // 0 not taken yet, else the Sample + 1
    std::vector<double> cacheValue(3 * cacheWidth);
    int cacheRow[3] = {-1, -1, -1};
    auto cachedAt = [&](int x, int y, double *pValue) {
        const int slot = y % 3;
        uint8_t *pState = cacheState.data() + size_t(slot) * cacheWidth;
        double *pValues = cacheValue.data() + size_t(slot) * cacheWidth;
        if (cacheRow[slot] != y) {
            cacheRow[slot] = y;
            std::fill(pState, pState + cacheWidth, uint8_t(0));
        }
        const size_t i = size_t(x - cacheLeft);
        if (pState[i] == 0) {
            pState[i] = uint8_t(int(at(x, y, &pValues[i])) + 1);
        }
        *pValue = pValues[i];
        return Sample(pState[i] - 1);
    };
    auto directAt = [&](int x, int y, double *pValue) { return at(x, y, pValue); };
    WalkGradientsB(imgB, left, top, right, bottom, step, &sums.nClipped, [&](int x, int y, const double b[2]) {
        double a[2];
        bool bClipped = false;
        const bool bInside =
            bCached ? GradientA(cachedAt, x, y, &bClipped, a) : GradientA(directAt, x, y, &bClipped, a);
        if (!bInside) {
            return;
        }
        if (bClipped) {
            ++sums.nClipped;
            return;
        }
        sums.Add(a, b);
        if (pAlong != nullptr) {
            sums.AddAlong(a[across], b[across], x - uMid, y - vMid);
        }
        ++sums.nSamples;
    });
    return sums.Correlation(pbBlank, pAlong);
}

// Where a map that moves B's columns (or rows) each on its own puts the
// ones before, at and after each walked one (`walked`) in A, whose side is n.
template <typename Map>
void MapCoordinates(const std::vector<int> &walked, const Map &map, int n, std::vector<PlaneCoordinate> &out)
{
    out.resize(3 * walked.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            out[3 * i + size_t(k)] = Coordinate(map(walked[i] - 1 + k), n);
        }
    }
}

// OverlapCorrelation (no across-seam part) of B's samples taken beforehand,
// A sampled where a map puts them that moves B's columns and rows each on
// its own: to the coordinates xs and ys (MapCoordinates), A's rows along xs
// given (`along`, RowsAlong).
double SampledCorrelation(const CGreyPlane &imgA, const GradientSamplesB &samplesB,
                          const std::vector<PlaneCoordinate> &xs, const std::vector<PlaneCoordinate> &ys,
                          const std::vector<double> &along)
{
    if (samplesB.bEmpty) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const size_t nAlong = xs.size();
    GradientSums sums;
    sums.nClipped = samplesB.nClipped;
    for (const GradientSamplesB::Point &point : samplesB.points) {
        // The samples left, right, above and below: SampleGrey's values.
        auto at = [&](int nx, int ny, double *pValue) {
            const size_t k = 3 * size_t(point.i) + size_t(nx - point.x + 1);
            const PlaneCoordinate &x = xs[k];
            const PlaneCoordinate &y = ys[3 * size_t(point.j) + size_t(ny - point.y + 1)];
            if (!(x.bInside && y.bInside)) {
                return Sample::Outside;
            }
            if (imgA.BlockClippedRow(y.n0)[x.n0] != 0) {
                return Sample::Clipped;
            }
            const double top = along[size_t(y.n0) * nAlong + k];
            const double bottom = along[size_t(y.n1) * nAlong + k];
            *pValue = top * y.f0 + bottom * y.f;
            return Sample::Taken;
        };
        double a[2];
        bool bClipped = false;
        if (!GradientA(at, point.x, point.y, &bClipped, a)) {
            continue;
        }
        if (bClipped) {
            ++sums.nClipped;
            continue;
        }
        sums.Add(a, point.b);
        ++sums.nSamples;
    }
    bool bBlank = false;
    return sums.Correlation(&bBlank, nullptr);
}

} // namespace

double LinkConfirmScore(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side, int nLevel,
                        bool *pbBlank, double *pAlong)
{
    bool bBlank = false;
    if (pbBlank == nullptr) {
        pbBlank = &bBlank;
    }
    *pbBlank = false;
    const int nFinest = context.m_nFinestLevel;
    if (nLevel < nFinest || nFinest < 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const PairLink &pair = static_cast<const CStitchImage &>(a).Side(side);
    const int factor = LevelFactor(nLevel);
    const RECT &rc = pair.rcOverlapNb;
    CLevelPair images(&a, &b, nLevel);
    if (!images.Ok()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const int left = rc.left / factor + 1;
    const int top = rc.top / factor + 1;
    const int right = rc.right / factor - 1;
    const int bottom = rc.bottom / factor - 1;
    CLinkMap map;
    if (!map.Set(context, a, b, side, nLevel)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return OverlapCorrelation(images.A(), images.B(), map, left, top, right, bottom, pbBlank, side, pAlong);
}

bool CLinkMap::Set(const CStitchContext &context, const CStitchImage &a, const CStitchImage &b, PairSide side,
                   int nLevel)
{
    const int nFinest = context.m_nFinestLevel;
    if (nLevel < nFinest || nFinest < 0) {
        return false;
    }
    const PairLink &pair = a.Side(side);
    m_bRotation = context.m_nModel != MODEL_AFFINE && context.m_dFocal > 0.0;
    if (m_bRotation) {
        // The rotation models: B's pixels go through the fitted pair
        // transform as the composition sends them, at this level.
        m_camA = CameraAtLevel(a.m_photo, context.m_dFocal, nLevel);
        m_camB = CameraAtLevel(b.m_photo, context.m_dFocal, nLevel);
        m_dF = -m_camA.dFocal;
        m_transform = pair.transform;
        return true;
    }
    // The affine model: the least-squares map of the refined points
    // (finest level), whose translation scales to this level.
    FitAffine(pair.points, m_affine);
    const double s = double(LevelFactor(nLevel - nFinest));
    m_affine[2] /= s;
    m_affine[5] /= s;
    return true;
}

bool CLinkMap::operator()(double x, double y, double *pX, double *pY) const
{
    if (m_bRotation) {
        const double F = m_dF;
        const CVector3 v(x - m_camB.dCx, y - m_camB.dCy, F);
        CVector3 w;
        m_transform.Transform(v, w);
        if (!(std::fabs(w.z) > 1e-12)) {
            return false;
        }
        *pX = F * w.x / w.z + m_camA.dCx;
        *pY = F * w.y / w.z + m_camA.dCy;
        return std::isfinite(*pX) && std::isfinite(*pY);
    }
    *pX = m_affine[0] * x + m_affine[1] * y + m_affine[2];
    *pY = m_affine[3] * x + m_affine[4] * y + m_affine[5];
    return true;
}

double CoarseLinkCorrelation(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy, PairSide side,
                             double *pAlong)
{
    if (pAlong != nullptr) {
        *pAlong = std::numeric_limits<double>::quiet_NaN();
    }
    CLevelPair images(&a, &b, nLevel);
    if (!images.Ok()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    auto map = [dx, dy](double x, double y, double *pX, double *pY) {
        *pX = x + dx;
        *pY = y + dy;
        return true;
    };
    // B's pixels that land inside A, one pixel in from both borders.
    const int wA = images.A().Width();
    const int hA = images.A().Height();
    bool bBlank = false;
    return OverlapCorrelation(images.A(), images.B(), map, std::max(0, -dx) + 1, std::max(0, -dy) + 1, wA - dx - 2,
                              hA - dy - 2, &bBlank, side, pAlong);
}

namespace {

// Whether B (wB x hB) shrunk by dFactor with its centre at (px, py) of A
// lies wholly inside A (wA x hA; dSlack pixels of slack): B shows a part of
// A.
bool ShrunkInside(int wA, int hA, int wB, int hB, double dFactor, double px, double py, double dSlack = 0.0)
{
    const double cxB = 0.5 * (wB - 1);
    const double cyB = 0.5 * (hB - 1);
    return !(px - cxB / dFactor < -dSlack || py - cyB / dFactor < -dSlack || px + cxB / dFactor > wA - 1 + dSlack ||
             py + cyB / dFactor > hA - 1 + dSlack);
}

// The correlation of B shrunk by dFactor with its centre (ex, ey) from where
// the offset (dx, dy) puts it, over at most nSamples of B's pixels; NaN
// where it does not lie inside A. A is a CImage or its CGreyPlane.
template <typename ImageA>
double ShrunkCorrelation(const ImageA &imgA, const CImage &imgB, int dx, int dy, double dFactor, int ex, int ey,
                         int64_t nSamples)
{
    const int wB = imgB.Width();
    const int hB = imgB.Height();
    const double cxB = 0.5 * (wB - 1);
    const double cyB = 0.5 * (hB - 1);
    const double px = dx + cxB + ex;
    const double py = dy + cyB + ey;
    if (!ShrunkInside(imgA.Width(), imgA.Height(), wB, hB, dFactor, px, py)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    auto map = [&](double x, double y, double *pX, double *pY) {
        *pX = px + (x - cxB) / dFactor;
        *pY = py + (y - cyB) / dFactor;
        return true;
    };
    bool bBlank = false;
    return OverlapCorrelation(imgA, imgB, map, 1, 1, wB - 2, hB - 2, &bBlank, PairSide::Right, nullptr, nSamples);
}

// The y coordinates of up to kCentreLanes centres of B shrunk, lane by lane
// (MapCoordinates of B's walked rows, one set per centre): for each of the
// 3 x rows coordinates, the centres' values side by side, as the vector form
// of SampledCorrelation reads them. Where a coordinate lies outside A its
// rows are A's first (read, never taken).
constexpr int kCentreLanes = 4;
struct CentreLanes {
    int nLanes = 0;
    std::vector<int32_t> along0;  // y.n0 * the count of `along`'s columns
    std::vector<int32_t> along1;  // y.n1 * that
    std::vector<int32_t> clipRow; // y.n0 * A's width
    std::vector<double> f0;
    std::vector<double> f;
    std::vector<int64_t> inside; // all ones where y.bInside

    // The lanes of `ys` (1 … kCentreLanes sets of one size); the last set
    // fills the lanes past them.
    void Set(const std::vector<const std::vector<PlaneCoordinate> *> &ys, size_t nAlong, int wA)
    {
        nLanes = int(ys.size());
        const size_t n = ys.front()->size() * kCentreLanes;
        along0.resize(n);
        along1.resize(n);
        clipRow.resize(n);
        f0.resize(n);
        f.resize(n);
        inside.resize(n);
        for (int lane = 0; lane < kCentreLanes; ++lane) {
            const std::vector<PlaneCoordinate> &set = *ys[size_t(std::min(lane, nLanes - 1))];
            for (size_t s = 0; s < set.size(); ++s) {
                const PlaneCoordinate &y = set[s];
                const size_t k = s * kCentreLanes + size_t(lane);
                along0[k] = int32_t(size_t(y.n0) * nAlong);
                along1[k] = int32_t(size_t(y.n1) * nAlong);
                clipRow[k] = y.n0 * wA;
                f0[k] = y.f0;
                f[k] = y.f;
                inside[k] = y.bInside ? -1 : 0;
            }
        }
    }
};

#if defined(LINKCONFIRM_AVX2)

// The lanes' mask of whether the coordinates from s lie inside A.
__attribute__((target("avx2"))) inline __m256i LanesInside(const CentreLanes &lanes, size_t s)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lanes.inside.data() + s));
}

// The lanes' flags (0 or 1 each) of the clipped block at column x of the
// rows the coordinates from s start at.
__attribute__((target("avx2"))) inline __m128i LanesClipped(const CentreLanes &lanes, const uint8_t *pClip, size_t s,
                                                            int x)
{
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lanes.clipRow.data() + s));
    const __m128i four = _mm_mask_i32gather_epi32(_mm_setzero_si128(), reinterpret_cast<const int *>(pClip + x), rows,
                                                  _mm_set1_epi32(-1), 1);
    return _mm_and_si128(four, _mm_set1_epi32(0xff));
}

// A's value at column k of `along` at the lanes' coordinates from s, as
// SampleGrey works it out: the top row times its weight plus the bottom
// one times its.
__attribute__((target("avx2"))) inline __m256d LanesValue(const CentreLanes &lanes, const double *pAlong, size_t s,
                                                          size_t k)
{
    const __m128i o0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lanes.along0.data() + s));
    const __m128i o1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lanes.along1.data() + s));
    // The masked gathers: GCC warns of the plain ones' undefined start.
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d top = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), pAlong + k, o0, all, 8);
    const __m256d bottom = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), pAlong + k, o1, all, 8);
    return _mm256_add_pd(_mm256_mul_pd(top, _mm256_loadu_pd(lanes.f0.data() + s)),
                         _mm256_mul_pd(bottom, _mm256_loadu_pd(lanes.f.data() + s)));
}

// sum + term in the lanes of `mask` (all of them: bAll), the others kept.
__attribute__((target("avx2"))) inline void LanesAdd(__m256d &sum, __m256d term, __m256d mask, bool bAll)
{
    const __m256d added = _mm256_add_pd(sum, term);
    sum = bAll ? added : _mm256_blendv_pd(sum, added, mask);
}

// SampledCorrelation of kCentreLanes centres that share their columns (xs
// and `along`), one centre a lane: each lane takes every sample the plain
// loop takes for its centre, in its order, with the same operations (no
// fused multiply-add), so each gives the plain loop's bits. A block's
// clipped flag is read as the low byte of four (CGreyPlane pads its end).
__attribute__((target("avx2"))) void SampledCorrelationsAvx2(const CGreyPlane &imgA, const GradientSamplesB &samplesB,
                                                             const std::vector<PlaneCoordinate> &xs,
                                                             const CentreLanes &lanes, const std::vector<double> &along,
                                                             double out[kCentreLanes])
{
    __m256d sums[2][5];
    for (auto &component : sums) {
        for (__m256d &sum : component) {
            sum = _mm256_setzero_pd();
        }
    }
    __m256i nTaken = _mm256_setzero_si256();
    __m256i nClipped = _mm256_setzero_si256();
    const bool bClipping = imgA.AnyClipped();
    const uint8_t *pClip = imgA.BlockClippedRow(0);
    const double *pAlong = along.data();
    for (const GradientSamplesB::Point &point : samplesB.points) {
        const size_t i3 = 3 * size_t(point.i);
        const PlaneCoordinate &xl = xs[i3];
        const PlaneCoordinate &xm = xs[i3 + 1];
        const PlaneCoordinate &xr = xs[i3 + 2];
        if (!(xl.bInside && xm.bInside && xr.bInside)) {
            continue;
        }
        // The coordinates above, at and below the sample's row.
        const size_t up = 3 * size_t(point.j) * kCentreLanes;
        const size_t mid = up + kCentreLanes;
        const size_t down = mid + kCentreLanes;
        const __m256i bInside = _mm256_and_si256(_mm256_and_si256(LanesInside(lanes, up), LanesInside(lanes, mid)),
                                                 LanesInside(lanes, down));
        if (_mm256_testz_si256(bInside, bInside)) {
            continue;
        }
        __m256i bTaken = bInside;
        if (bClipping) {
            const __m128i any = _mm_or_si128(
                _mm_or_si128(LanesClipped(lanes, pClip, mid, xl.n0), LanesClipped(lanes, pClip, mid, xr.n0)),
                _mm_or_si128(LanesClipped(lanes, pClip, up, xm.n0), LanesClipped(lanes, pClip, down, xm.n0)));
            const __m256i bClipped =
                _mm256_and_si256(bInside, _mm256_cvtepi32_epi64(_mm_cmpgt_epi32(any, _mm_setzero_si128())));
            nClipped = _mm256_sub_epi64(nClipped, bClipped);
            bTaken = _mm256_andnot_si256(bClipped, bInside);
            if (_mm256_testz_si256(bTaken, bTaken)) {
                continue;
            }
        }
        nTaken = _mm256_sub_epi64(nTaken, bTaken);
        const __m256d a[2] = {
            _mm256_sub_pd(LanesValue(lanes, pAlong, mid, i3 + 2), LanesValue(lanes, pAlong, mid, i3)),
            _mm256_sub_pd(LanesValue(lanes, pAlong, down, i3 + 1), LanesValue(lanes, pAlong, up, i3 + 1))};
        const __m256d mask = _mm256_castsi256_pd(bTaken);
        const bool bAll = _mm256_movemask_pd(mask) == 0xf;
        for (int c = 0; c < 2; ++c) {
            const __m256d b = _mm256_set1_pd(point.b[c]);
            LanesAdd(sums[c][0], a[c], mask, bAll);
            LanesAdd(sums[c][1], b, mask, bAll);
            LanesAdd(sums[c][2], _mm256_mul_pd(a[c], a[c]), mask, bAll);
            LanesAdd(sums[c][3], _mm256_mul_pd(b, b), mask, bAll);
            LanesAdd(sums[c][4], _mm256_mul_pd(a[c], b), mask, bAll);
        }
    }
    alignas(32) double lane[2][5][kCentreLanes];
    alignas(32) int64_t taken[kCentreLanes];
    alignas(32) int64_t clipped[kCentreLanes];
    for (int c = 0; c < 2; ++c) {
        for (int t = 0; t < 5; ++t) {
            _mm256_store_pd(lane[c][t], sums[c][t]);
        }
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(taken), nTaken);
    _mm256_store_si256(reinterpret_cast<__m256i *>(clipped), nClipped);
    for (int k = 0; k < lanes.nLanes; ++k) {
        GradientSums gathered;
        for (int c = 0; c < 2; ++c) {
            for (int t = 0; t < 5; ++t) {
                gathered.sums[c][t] = lane[c][t][k];
            }
        }
        gathered.nSamples = taken[k];
        gathered.nClipped = samplesB.nClipped + clipped[k];
        bool bBlank = false;
        out[k] = gathered.Correlation(&bBlank, nullptr);
    }
}

// The form asks for the vector form and the processor runs it.
inline bool TakesAvx2(kernels::Form form)
{
    return form == kernels::Form::Vector && TheCpu().bAvx2;
}

#else

void SampledCorrelationsAvx2(const CGreyPlane &, const GradientSamplesB &, const std::vector<PlaneCoordinate> &,
                             const CentreLanes &, const std::vector<double> &, double[kCentreLanes])
{
}

inline bool TakesAvx2(kernels::Form)
{
    return false;
}

#endif

// The coordinates xs (MapCoordinates of B's walked columns in A) as the
// vector form of RowsAlong reads them: the two pixels and their weights of
// each, side by side.
struct ColumnLanes {
    std::vector<int32_t> x0;
    std::vector<int32_t> x1;
    std::vector<double> f0;
    std::vector<double> f;

    void Set(const std::vector<PlaneCoordinate> &xs)
    {
        x0.resize(xs.size());
        x1.resize(xs.size());
        f0.resize(xs.size());
        f.resize(xs.size());
        for (size_t k = 0; k < xs.size(); ++k) {
            x0[k] = xs[k].n0;
            x1[k] = xs[k].n1;
            f0[k] = xs[k].f0;
            f[k] = xs[k].f;
        }
    }
};

#if defined(LINKCONFIRM_AVX2)

// RowsAlong's rows rFirst … rLast of the first columns of xs, four at a
// time, with the plain loop's operations; the count of columns done (those
// of xs outside A get 0, never read). A grey value is read as the low half
// of two (CGreyPlane pads its end).
__attribute__((target("avx2"))) size_t RowsAlongAvx2(const CGreyPlane &imgA, const ColumnLanes &columns, int rFirst,
                                                     int rLast, std::vector<double> &out)
{
    const size_t n = columns.x0.size();
    const size_t nDone = n - n % 4;
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    for (int r = rFirst; r <= rLast; ++r) {
        const int *pRow = reinterpret_cast<const int *>(imgA.GreyRow(r));
        double *pOut = out.data() + size_t(r) * n;
        for (size_t k = 0; k < nDone; k += 4) {
            const __m128i i0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns.x0.data() + k));
            const __m128i i1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns.x1.data() + k));
            const __m128i g0 = _mm_and_si128(_mm_mask_i32gather_epi32(_mm_setzero_si128(), pRow, i0, all, 2), lowHalf);
            const __m128i g1 = _mm_and_si128(_mm_mask_i32gather_epi32(_mm_setzero_si128(), pRow, i1, all, 2), lowHalf);
            const __m256d v =
                _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(g0), _mm256_loadu_pd(columns.f0.data() + k)),
                              _mm256_mul_pd(_mm256_cvtepi32_pd(g1), _mm256_loadu_pd(columns.f.data() + k)));
            _mm256_storeu_pd(pOut + k, v);
        }
    }
    return nDone;
}

#else

size_t RowsAlongAvx2(const CGreyPlane &, const ColumnLanes &, int, int, std::vector<double> &)
{
    return 0;
}

#endif

// The rows rFirst … rLast of A interpolated along x at the coordinates xs
// (row r, column k at r * xs.size() + k; `out` holds every row of A, the
// others left as they were), as SampleGrey works it out: the rows of one
// set of columns serve many maps that share them. Columns outside A are
// never read.
void RowsAlong(const CGreyPlane &imgA, const std::vector<PlaneCoordinate> &xs, const ColumnLanes &columns, int rFirst,
               int rLast, std::vector<double> &out, kernels::Form form)
{
    const size_t n = xs.size();
    out.resize(size_t(imgA.Height()) * n);
    const size_t nDone = TakesAvx2(form) ? RowsAlongAvx2(imgA, columns, rFirst, rLast, out) : 0;
    for (int r = rFirst; r <= rLast; ++r) {
        const uint16_t *pRow = imgA.GreyRow(r);
        double *pOut = out.data() + size_t(r) * n;
        for (size_t k = nDone; k < n; ++k) {
            const PlaneCoordinate &x = xs[k];
            if (x.bInside) {
                pOut[k] = double(pRow[x.n0]) * x.f0 + double(pRow[x.n1]) * x.f;
            }
        }
    }
}

// What the detail-shot searches share for one pair at one level: the two
// level images, A's grey plane and B's sparse gradient samples, the same at
// every offset, centre and factor.
class CShrunkSearch {
public:
    CShrunkSearch(int nLevel, CStitchImage &a, CStitchImage &b) : m_images(&a, &b, nLevel)
    {
        if (!m_images.Ok()) {
            return;
        }
        m_planeA.emplace(m_images.A());
        const CImage &imgB = m_images.B();
        m_sparseB = SampleGradientsB(imgB, 1, 1, imgB.Width() - 2, imgB.Height() - 2, kEnlargedSearchSamples);
    }
    bool Ok() const { return m_planeA.has_value(); }
    CImage &A() { return m_images.A(); }
    CImage &B() { return m_images.B(); }
    const CGreyPlane &PlaneA() const { return *m_planeA; }
    // How far from where the plain offset puts B's centre the shrunk B's
    // centre is looked for.
    int Reach() { return std::max(2, std::min(B().Width(), B().Height()) / kEnlargedReachDivisor); }

    // The correlations of B shrunk by dFactor over its sparse samples, with
    // its centre at every place (ex, ey) within nReach of where the offset
    // (dx, dy) puts it (row by row: (ey + nReach) * (2 nReach + 1) + ex +
    // nReach; NaN where it does not lie inside A, to within dSlack pixels);
    // kept by where the centre lies in A (`pKnown`, optional). Worked out a
    // column of centres at a time: the map moves B's columns and rows each
    // on its own, so A's rows along one column's coordinates serve every
    // centre of it, and one centre's rows every column; the vector form
    // takes kCentreLanes centres of a column at once.
    std::vector<double> Scores(int dx, int dy, int nReach, double dFactor, EnlargedScores *pKnown, double dSlack,
                               kernels::Form form);

private:
    CLevelPair m_images;
    std::optional<CGreyPlane> m_planeA;
    GradientSamplesB m_sparseB;
};

std::vector<double> CShrunkSearch::Scores(int dx, int dy, int nReach, double dFactor, EnlargedScores *pKnown,
                                          double dSlack, kernels::Form form)
{
    const CGreyPlane &imgA = *m_planeA;
    const int wA = imgA.Width();
    const int hA = imgA.Height();
    const int wB = B().Width();
    const int hB = B().Height();
    const double cxB = 0.5 * (wB - 1);
    const double cyB = 0.5 * (hB - 1);
    const int nSide = 2 * nReach + 1;
    // The vector form's offsets are 32 bits wide.
    const int64_t nLargest = int64_t(std::max(hA, 1)) * int64_t(std::max(3 * m_sparseB.columns.size(), size_t(wA)));
    const bool bVector = TakesAvx2(form) && !m_sparseB.bEmpty && nLargest < int64_t(INT32_MAX);
    std::vector<PlaneCoordinate> xs;
    std::vector<double> along;
    // Each centre row's coordinates, once it is asked.
    std::vector<std::vector<PlaneCoordinate>> ysAt(static_cast<size_t>(nSide));
    std::vector<char> ysMade(static_cast<size_t>(nSide), 0);
    // The first and last of A's rows each centre row's coordinates read.
    std::vector<std::pair<int, int>> ysRows(static_cast<size_t>(nSide));
    ColumnLanes columns;
    std::vector<double> scores(size_t(nSide) * size_t(nSide), std::numeric_limits<double>::quiet_NaN());
    std::vector<int> asked;
    CentreLanes lanes;
    for (int ex = -nReach; ex <= nReach; ++ex) {
        const double px = dx + cxB + ex;
        // The centres of this column to work out.
        asked.clear();
        for (int ey = -nReach; ey <= nReach; ++ey) {
            const double py = dy + cyB + ey;
            if (!ShrunkInside(wA, hA, wB, hB, dFactor, px, py, dSlack)) {
                continue;
            }
            if (pKnown != nullptr) {
                const auto found = pKnown->find(std::make_tuple(kEnlargedSearchSamples, dFactor, dx + ex, dy + ey));
                if (found != pKnown->end()) {
                    scores[size_t(ey + nReach) * size_t(nSide) + size_t(ex + nReach)] = found->second;
                    continue;
                }
            }
            asked.push_back(ey);
            const size_t row = size_t(ey + nReach);
            if (!ysMade[row]) {
                MapCoordinates(
                    m_sparseB.rows, [&](int y) { return py + (double(y) - cyB) / dFactor; }, hA, ysAt[row]);
                ysMade[row] = 1;
                ysRows[row] = {hA, -1};
                for (const PlaneCoordinate &y : ysAt[row]) {
                    if (y.bInside) {
                        ysRows[row] = {std::min(ysRows[row].first, y.n0), std::max(ysRows[row].second, y.n1)};
                    }
                }
            }
        }
        if (asked.empty()) {
            continue;
        }
        MapCoordinates(
            m_sparseB.columns, [&](int x) { return px + (double(x) - cxB) / dFactor; }, wA, xs);
        int rFirst = hA;
        int rLast = -1;
        for (const int ey : asked) {
            rFirst = std::min(rFirst, ysRows[size_t(ey + nReach)].first);
            rLast = std::max(rLast, ysRows[size_t(ey + nReach)].second);
        }
        columns.Set(xs);
        RowsAlong(imgA, xs, columns, rFirst, rLast, along, form);
        auto keep = [&](int ey, double dScore) {
            scores[size_t(ey + nReach) * size_t(nSide) + size_t(ex + nReach)] = dScore;
            if (pKnown != nullptr) {
                pKnown->emplace(std::make_tuple(kEnlargedSearchSamples, dFactor, dx + ex, dy + ey), dScore);
            }
        };
        size_t k = 0;
        if (bVector) {
            std::vector<const std::vector<PlaneCoordinate> *> sets;
            for (; k < asked.size(); k += kCentreLanes) {
                sets.clear();
                for (size_t l = k; l < std::min(asked.size(), k + kCentreLanes); ++l) {
                    sets.push_back(&ysAt[size_t(asked[l] + nReach)]);
                }
                lanes.Set(sets, xs.size(), wA);
                double out[kCentreLanes];
                SampledCorrelationsAvx2(imgA, m_sparseB, xs, lanes, along, out);
                for (size_t l = 0; l < sets.size(); ++l) {
                    keep(asked[k + l], out[l]);
                }
            }
        }
        for (; k < asked.size(); ++k) {
            keep(asked[k], SampledCorrelation(imgA, m_sparseB, xs, ysAt[size_t(asked[k] + nReach)], along));
        }
    }
    return scores;
}

} // namespace

std::vector<double> EnlargedSparseScores(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy, double dFactor,
                                         bool bSampled, kernels::Form form)
{
    CShrunkSearch search(nLevel, a, b);
    if (!search.Ok()) {
        return {};
    }
    const int nReach = search.Reach();
    if (bSampled) {
        return search.Scores(dx, dy, nReach, dFactor, nullptr, 0.0, form);
    }
    // Each centre on its own, from A's pixels.
    std::vector<double> scores;
    for (int ey = -nReach; ey <= nReach; ++ey) {
        for (int ex = -nReach; ex <= nReach; ++ex) {
            scores.push_back(
                ShrunkCorrelation(search.A(), search.B(), dx, dy, dFactor, ex, ey, kEnlargedSearchSamples));
        }
    }
    return scores;
}

namespace {

// The correlation of B shrunk `dFactor` times with its centre at (px, py)
// of A, over at most `nSamples` of B's pixels; NaN when the shrunk B does
// not lie inside A (to within `dSlack` pixels).
double ShrunkAtCentre(const CImage &imgA, const CImage &imgB, double dFactor, double px, double py, int64_t nSamples,
                      double dSlack)
{
    const double cxB = 0.5 * (imgB.Width() - 1);
    const double cyB = 0.5 * (imgB.Height() - 1);
    if (px - cxB / dFactor < -dSlack || py - cyB / dFactor < -dSlack ||
        px + cxB / dFactor > imgA.Width() - 1 + dSlack || py + cyB / dFactor > imgA.Height() - 1 + dSlack) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    auto map = [&](double x, double y, double *pX, double *pY) {
        *pX = px + (x - cxB) / dFactor;
        *pY = py + (y - cyB) / dFactor;
        return true;
    };
    bool bBlank = false;
    return OverlapCorrelation(imgA, imgB, map, 1, 1, imgB.Width() - 2, imgB.Height() - 2, &bBlank, PairSide::Right,
                              nullptr, nSamples);
}

} // namespace

double EnlargedPartCorrelation(int nLevel, CStitchImage &a, CStitchImage &b, double dFactor, double px, double py,
                               int nReach)
{
    CLevelPair images(&a, &b, nLevel);
    if (!images.Ok() || !(dFactor > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The best centre within nReach pixels over a sparse sample first, then
    // the whole of B around it; a pixel of slack at A's border.
    double dBest = std::numeric_limits<double>::quiet_NaN();
    int bx = 0;
    int by = 0;
    for (int ey = -nReach; ey <= nReach; ++ey) {
        for (int ex = -nReach; ex <= nReach; ++ex) {
            const double dScore =
                ShrunkAtCentre(images.A(), images.B(), dFactor, px + ex, py + ey, kEnlargedSearchSamples, 1.0);
            if (!std::isnan(dScore) && (std::isnan(dBest) || dScore > dBest)) {
                dBest = dScore;
                bx = ex;
                by = ey;
            }
        }
    }
    if (std::isnan(dBest)) {
        return dBest;
    }
    dBest = std::numeric_limits<double>::quiet_NaN();
    for (int ey = by - 1; ey <= by + 1; ++ey) {
        for (int ex = bx - 1; ex <= bx + 1; ++ex) {
            const double dScore = ShrunkAtCentre(images.A(), images.B(), dFactor, px + ex, py + ey, kMaxSamples, 1.0);
            if (!std::isnan(dScore) && (std::isnan(dBest) || dScore > dBest)) {
                dBest = dScore;
            }
        }
    }
    return dBest;
}

bool ShowsPartEnlarged(int nLevel, CStitchImage &a, CStitchImage &b, int dx, int dy, EnlargedScores *pKnown)
{
    CShrunkSearch search(nLevel, a, b);
    if (!search.Ok()) {
        return false;
    }
    const CGreyPlane &imgA = search.PlaneA();
    const CImage &imgB = search.B();
    const int nReach = search.Reach();
    // The shrunk B with its centre (ex, ey) from there, over B's pixels;
    // NaN where it does not lie inside A. Kept by where B's centre lies in A
    // (the offset and the centre's move from it add up exactly).
    auto scoreAt = [&](double dFactor, int ex, int ey) {
        const auto key = std::make_tuple(kMaxSamples, dFactor, dx + ex, dy + ey);
        if (pKnown != nullptr) {
            const auto found = pKnown->find(key);
            if (found != pKnown->end()) {
                return found->second;
            }
        }
        const double dScore = ShrunkCorrelation(imgA, imgB, dx, dy, dFactor, ex, ey, kMaxSamples);
        if (pKnown != nullptr) {
            pKnown->emplace(key, dScore);
        }
        return dScore;
    };
    const int nSide = 2 * nReach + 1;
    // Every centre of every factor over a sparse sample of B first; then
    // the two best factors over the whole of B at the centres around their
    // best.
    struct Found {
        double dScore;
        double dFactor;
        int ex;
        int ey;
    };
    std::vector<Found> found;
    for (const double dFactor : kEnlargedFactors) {
        const std::vector<double> scores = search.Scores(dx, dy, nReach, dFactor, pKnown, 0.0, kernels::Best());
        Found best{std::numeric_limits<double>::quiet_NaN(), dFactor, 0, 0};
        for (int ey = -nReach; ey <= nReach; ++ey) {
            for (int ex = -nReach; ex <= nReach; ++ex) {
                const double dScore = scores[size_t(ey + nReach) * size_t(nSide) + size_t(ex + nReach)];
                if (!std::isnan(dScore) && (std::isnan(best.dScore) || dScore > best.dScore)) {
                    best = Found{dScore, dFactor, ex, ey};
                }
            }
        }
        if (!std::isnan(best.dScore)) {
            found.push_back(best);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found &l, const Found &r) { return l.dScore > r.dScore; });
    double dBest = std::numeric_limits<double>::quiet_NaN();
    // A sparse sample that comes nowhere near agreeing leaves the whole of
    // B unlooked at.
    for (size_t i = 0; i < std::min<size_t>(found.size(), 2) && found[i].dScore >= kEnlargedConfirm - kEnlargedMargin;
         ++i) {
        for (int ey = found[i].ey - 1; ey <= found[i].ey + 1; ++ey) {
            for (int ex = found[i].ex - 1; ex <= found[i].ex + 1; ++ex) {
                const double dScore = scoreAt(found[i].dFactor, ex, ey);
                if (!std::isnan(dScore) && (std::isnan(dBest) || dScore > dBest)) {
                    dBest = dScore;
                }
            }
        }
    }
    if (!(dBest >= kEnlargedConfirm)) {
        return false;
    }
    // B at the plain offset, which the shrunk B must clearly beat: worked
    // out only where the shrunk B agrees at all.
    const int wA = imgA.Width();
    const int hA = imgA.Height();
    bool bBlank = false;
    auto plainMap = [dx, dy](double x, double y, double *pX, double *pY) {
        *pX = x + dx;
        *pY = y + dy;
        return true;
    };
    const double dPlain = OverlapCorrelation(imgA, imgB, plainMap, std::max(0, -dx) + 1, std::max(0, -dy) + 1,
                                             wA - dx - 2, hA - dy - 2, &bBlank);
    return !(dBest < dPlain + kEnlargedMargin);
}

double PartShrunkAnywhere(int nLevel, CStitchImage &a, CStitchImage &b)
{
    CShrunkSearch search(nLevel, a, b);
    if (!search.Ok()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const int wA = search.A().Width();
    const int hA = search.A().Height();
    const int wB = search.B().Width();
    const int hB = search.B().Height();
    // B's centre starts at A's and reaches every place of A; the places
    // where B shrunk does not lie inside A (a pixel of slack: a part at
    // A's border lies between two places) are passed over.
    const int dx = (wA - wB) / 2;
    const int dy = (hA - hB) / 2;
    const int nReach = std::max(wA, hA) / 2 + 1;
    double dBest = std::numeric_limits<double>::quiet_NaN();
    for (const double dFactor : kPartAnywhereFactors) {
        for (const double dScore : search.Scores(dx, dy, nReach, dFactor, nullptr, 1.0, kernels::Best())) {
            if (!std::isnan(dScore) && !(dScore <= dBest)) {
                dBest = dScore;
            }
        }
    }
    return dBest;
}

namespace {

// The horizontal fields of view (degrees) a ring's closing pair is compared
// at as a camera turned about its vertical axis: from a long lens to a wide
// phone lens, in steps the coarsest level cannot tell apart.
constexpr int kTurnFovFrom = 20;
constexpr int kTurnFovTo = 100;
constexpr int kTurnFovStep = 10;

// The correlation of B as the view of a camera turned by `dYaw` (radians) to
// the right of A's about its vertical axis, both with focal length `dFocal`
// (pixels of these images) and their principal points at their centres, B
// then `dy` rows further on; NaN as LinkConfirmScore. *pAlong: its
// across-seam correlation.
double TurnedCorrelation(const CGreyPlane &imgA, const CImage &imgB, double dFocal, double dYaw, double dy,
                         double *pAlong)
{
    const double cxA = 0.5 * (imgA.Width() - 1);
    const double cyA = 0.5 * (imgA.Height() - 1);
    const double cxB = 0.5 * (imgB.Width() - 1);
    const double cyB = 0.5 * (imgB.Height() - 1);
    const double c = std::cos(dYaw);
    const double s = std::sin(dYaw);
    auto map = [=](double x, double y, double *pX, double *pY) {
        const double u = x - cxB;
        // B's ray (u, v, f) in A's frame; its depth along A's axis.
        const double z = dFocal * c - u * s;
        if (!(z > 1e-6)) {
            return false;
        }
        *pX = dFocal * (u * c + dFocal * s) / z + cxA;
        *pY = dFocal * (y - cyB) / z + cyA + dy;
        return true;
    };
    bool bBlank = false;
    return OverlapCorrelation(imgA, imgB, map, 1, 1, imgB.Width() - 2, imgB.Height() - 2, &bBlank, PairSide::Right,
                              pAlong);
}

// Whether B, found at (dx, dy) of A by a plain offset, joins A as a turned
// camera sees it: the best of the fields of view, with the offset's overlap
// centre moved by up to a pixel either way, confirmed as any link is.
bool ClosesTurned(const CImage &image, const CImage &imgB, int dx, int dy)
{
    const CGreyPlane imgA(image);
    constexpr double kPi = 3.141592653589793;
    double dBest = std::numeric_limits<double>::quiet_NaN();
    double dBestAcross = std::numeric_limits<double>::quiet_NaN();
    for (int nFov = kTurnFovFrom; nFov <= kTurnFovTo; nFov += kTurnFovStep) {
        const double dFocal = 0.5 * imgA.Width() / std::tan(nFov * kPi / 360.0);
        for (int ex = -1; ex <= 1; ++ex) {
            // Turned by the angle that moves the overlap's centre by the
            // offset: dx = 2 f tan(yaw / 2).
            const double dYaw = 2.0 * std::atan(double(dx + ex) / (2.0 * dFocal));
            for (int ey = -1; ey <= 1; ++ey) {
                double dAcross = std::numeric_limits<double>::quiet_NaN();
                const double dScore = TurnedCorrelation(imgA, imgB, dFocal, dYaw, double(dy + ey), &dAcross);
                if (dScore > dBest || std::isnan(dBest)) {
                    dBest = dScore;
                    dBestAcross = dAcross;
                }
            }
        }
    }
    return LinkScoresConfirm(dBest, dBestAcross);
}

} // namespace

bool RingClosesAtCoarsest(const CStitchContext &context, int nLevel, CStitchImage &last, CStitchImage &first)
{
    const STITCH_HANDLE hLast = last.GetLevel(nLevel);
    const STITCH_HANDLE hFirst = first.GetLevel(nLevel);
    CImage imageLast;
    CImage imageFirst;
    int dx = 0;
    int dy = 0;
    int w = 0;
    bool bFound = false;
    if (hLast != nullptr && hFirst != nullptr && imageLast.Attach(hLast) == 0 && imageFirst.Attach(hFirst) == 0 &&
        imageLast.Lock() == 0) {
        w = imageLast.Width();
        const int h = imageLast.Height();
        imageLast.Unlock();
        int xMin, yMin, xMax, yMax;
        CRegistration::CoarseWindow(w, h, PairSide::Right, &xMin, &yMin, &xMax, &yMax);
        double dAngle = 0.0;
        double dScore = 0.0;
        CPairAligner aligner(&imageLast, &imageFirst);
        bFound = aligner.Search(xMin, yMin, xMax, yMax, &dx, &dy, &dAngle, &dScore) == 0;
    }
    imageLast.Release();
    imageFirst.Release();
    last.ReleaseLevel(nLevel);
    first.ReleaseLevel(nLevel);
    if (!bFound || dx < std::min(dy, g_nMaxWidth >> (nLevel + 2))) {
        return false;
    }
    // The photos' features prove or refute the join outright.
    const WitnessVerdict witness = WitnessLink(context, last, first, nLevel, dx, dy);
    if (witness != WitnessVerdict::Silent) {
        return witness == WitnessVerdict::Proven;
    }
    // Confirmed as the stitch confirms the link: a sliver of sky and
    // horizon along both photos' edges correlates at once, yet pins nothing
    // across the seam.
    double dAcross = std::numeric_limits<double>::quiet_NaN();
    const double dCorrelation = CoarseLinkCorrelation(nLevel, last, first, dx, dy, PairSide::Right, &dAcross);
    if (LinkScoresConfirm(dCorrelation, dAcross)) {
        return true;
    }
    // A plain offset matches the two photos of a turning camera only near
    // the overlap's centre: towards its ends, the same thing stands taller
    // in the photo that sees it nearer its edge. At the coarsest level that
    // is a pixel or more at the top and bottom, enough to leave strong
    // straight lines (a building) uncorrelated. The ring stitch fits that
    // turn; so does this look at the pair, over an overlap no thinner than
    // a ring's (a sliver along both edges matches something anywhere).
    if (4 * (w - dx) < w) {
        return false;
    }
    CLevelPair images(&last, &first, nLevel);
    return images.Ok() && ClosesTurned(images.A(), images.B(), dx, dy);
}

double LinkConfirmation(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side, bool *pbBlank,
                        double *pAlong)
{
    const int nFrom = LinkConfirmLevel(context);
    const int nTo = std::min(nFrom + kLinkConfirmLevels - 1, context.m_nCoarsestLevel);
    double dBest = std::numeric_limits<double>::quiet_NaN();
    double dBestAlong = std::numeric_limits<double>::quiet_NaN();
    bool bBlank = false;
    for (int nLevel = nFrom; nLevel <= nTo; ++nLevel) {
        bool bLevelBlank = false;
        double dAlong = std::numeric_limits<double>::quiet_NaN();
        const double dScore = LinkConfirmScore(context, a, b, side, nLevel, &bLevelBlank, &dAlong);
        bBlank = bBlank || bLevelBlank;
        if (std::isnan(dBest) || dScore > dBest) {
            dBest = dScore;
        }
        if (std::isnan(dBestAlong) || dAlong > dBestAlong) {
            dBestAlong = dAlong;
        }
    }
    if (pbBlank != nullptr) {
        *pbBlank = std::isnan(dBest) && bBlank;
    }
    if (pAlong != nullptr) {
        *pAlong = dBestAlong;
    }
    return dBest;
}

namespace {

// Where B's origin lies in A (level 0) after the registration: the offset
// its overlap rectangles were made from.
POINT LinkOffset(const CStitchImage &a, PairSide side)
{
    const PairLink &pair = a.Side(side);
    return POINT{pair.rcOverlap.left - pair.rcOverlapNb.left, pair.rcOverlap.top - pair.rcOverlapNb.top};
}

// A grid link the photos cannot confirm by themselves (a featureless
// overlap: sky, a white wall) that closes a 2 x 2 block of confirmed links:
// going round the block one way or the other reaches the same corner within
// kLoopTolerance of the photo's larger side (at least 8 pixels).
constexpr double kLoopTolerance = 0.03;

bool ClosesConfirmedLoop(const CImageGrid &grid, const std::vector<LinkResult> &links, const LinkResult &weak)
{
    auto confirmedLink = [&](int nCol, int nRow, PairSide side) -> const LinkResult * {
        for (const LinkResult &link : links) {
            if (link.nCol == nCol && link.nRow == nRow && link.side == side) {
                return link.bConfirmed ? &link : nullptr;
            }
        }
        return nullptr;
    };
    // The blocks the link belongs to, by their top-left cell.
    std::vector<std::pair<int, int>> blocks;
    if (weak.side == PairSide::Right) {
        blocks = {{weak.nCol, weak.nRow - 1}, {weak.nCol, weak.nRow}};
    } else {
        blocks = {{weak.nCol - 1, weak.nRow}, {weak.nCol, weak.nRow}};
    }
    for (const auto &[c, r] : blocks) {
        if (c < 0 || r < 0 || c + 1 >= grid.m_nCols || r + 1 >= grid.m_nRows) {
            continue;
        }
        // The block's four links: s right, s below, p below, q right.
        const struct {
            int nCol, nRow;
            PairSide side;
        } four[4] = {
            {c, r, PairSide::Right}, {c, r, PairSide::Below}, {c + 1, r, PairSide::Below}, {c, r + 1, PairSide::Right}};
        POINT offsets[4];
        bool bUsable = true;
        for (int k = 0; k < 4 && bUsable; ++k) {
            const CStitchImage *pRecord = grid.GetAt(four[k].nCol, four[k].nRow);
            const bool bWeak = four[k].nCol == weak.nCol && four[k].nRow == weak.nRow && four[k].side == weak.side;
            if (pRecord == nullptr || (!bWeak && confirmedLink(four[k].nCol, four[k].nRow, four[k].side) == nullptr)) {
                bUsable = false;
                break;
            }
            offsets[k] = LinkOffset(*pRecord, four[k].side);
        }
        if (!bUsable) {
            continue;
        }
        const CStitchImage *pCorner = grid.GetAt(c, r);
        const double dTolerance =
            std::max(8.0, kLoopTolerance * std::max(pCorner->m_photo.nWidth, pCorner->m_photo.nHeight));
        const double ex = double(offsets[0].x + offsets[2].x) - double(offsets[1].x + offsets[3].x);
        const double ey = double(offsets[0].y + offsets[2].y) - double(offsets[1].y + offsets[3].y);
        if (std::fabs(ex) <= dTolerance && std::fabs(ey) <= dTolerance) {
            return true;
        }
    }
    return false;
}

// A grid whose only unconfirmed links join one outer row or column to the
// rest, not one of them confirmed: that line's photos cannot be placed and
// go, the grid staying rectangular and at least 2 x 2; the rest must be
// confirmed throughout. The kept photos lead the records in their order,
// the dropped ones follow. False (nothing moved) when no line qualifies.
bool DropOuterLine(CStitchContext *pContext, const std::vector<LinkResult> &links)
{
    CImageGrid &grid = pContext->m_grid;
    const int nCols = grid.m_nCols;
    const int nRows = grid.m_nRows;
    if (int(links.size()) != nCols * (nRows - 1) + nRows * (nCols - 1)) {
        return false; // not a full grid
    }
    struct Line {
        bool bRow;
        int nIndex;
    };
    std::vector<Line> lines;
    if (nRows > 2) {
        lines.push_back(Line{true, 0});
        lines.push_back(Line{true, nRows - 1});
    }
    if (nCols > 2) {
        lines.push_back(Line{false, 0});
        lines.push_back(Line{false, nCols - 1});
    }
    for (const Line &line : lines) {
        auto inLine = [&line](int nCol, int nRow) { return (line.bRow ? nRow : nCol) == line.nIndex; };
        bool bDrops = true;
        for (const LinkResult &link : links) {
            const bool bA = inLine(link.nCol, link.nRow);
            const bool bB =
                link.side == PairSide::Right ? inLine(link.nCol + 1, link.nRow) : inLine(link.nCol, link.nRow + 1);
            // Links within the line go with it; links to the rest must all
            // be unconfirmed, links of the rest all confirmed.
            if (bA != bB ? link.bConfirmed : !bA && !link.bConfirmed) {
                bDrops = false;
                break;
            }
        }
        if (!bDrops) {
            continue;
        }
        QStringList order;
        QStringList dropped;
        for (int r = 0; r < nRows; ++r) {
            for (int c = 0; c < nCols; ++c) {
                (inLine(c, r) ? dropped : order).append(grid.GetAt(c, r)->m_photo.strPath);
            }
        }
        order.append(dropped);
        if (pContext->ReorderByPaths(order, nCols, nRows) != STITCH_OK) {
            return false;
        }
        // The dropped line now trails: the grid is one row or column less,
        // which always fits. Were it refused, no line would be dropped (the
        // stitch's refusal puts the photos back in order).
        const int nKeptCols = line.bRow ? nCols : nCols - 1;
        const int nKeptRows = line.bRow ? nRows - 1 : nRows;
        const bool bShaped = grid.SetShape(nKeptCols, nKeptRows, nKeptCols * nKeptRows);
        STITCH_ASSERT(bShaped);
        return bShaped;
    }
    return false;
}

// The coarse pass's direct alignment of B in A at the coarsest level
// `nLevel` over its window, reaching across the pair to 1 / nAcrossDivisor
// of A's extent either way (0: the window alone): B's origin in A in *pDx,
// *pDy and what the aligner's search returns, or STITCH_E_BADINPUT without
// the level. *pnSearched and *pnReached (optional): how far across the
// window itself and the search reached.
int AlignAtCoarsest(CStitchImage &a, CStitchImage &b, int nLevel, PairSide side, int nAcrossDivisor, int *pDx, int *pDy,
                    int *pnSearched = nullptr, int *pnReached = nullptr)
{
    CLevelPair images(&a, &b, nLevel);
    if (!images.Ok()) {
        return STITCH_E_BADINPUT;
    }
    const CImage &imgA = images.A();
    const CImage &imgB = images.B();
    int xMin, yMin, xMax, yMax;
    CRegistration::CoarseWindow(imgA.Width(), imgA.Height(), side, &xMin, &yMin, &xMax, &yMax);
    const bool bRight = side == PairSide::Right;
    int &nMin = bRight ? yMin : xMin;
    int &nMax = bRight ? yMax : xMax;
    if (pnSearched != nullptr) {
        *pnSearched = nMax;
    }
    if (nAcrossDivisor > 0) {
        const int nAcross = (bRight ? imgA.Height() : imgA.Width()) / nAcrossDivisor;
        nMin = std::min(nMin, -nAcross);
        nMax = std::max(nMax, nAcross);
    }
    if (pnReached != nullptr) {
        *pnReached = nMax;
    }
    double dAngle = 0.0;
    double dScore = 0.0;
    const CPairAligner aligner(imgA.Bits(), imgA.Stride(), imgA.Width(), imgA.Height(), imgB.Bits(), imgB.Stride(),
                               imgB.Width(), imgB.Height());
    return aligner.Search(xMin, yMin, xMax, yMax, pDx, pDy, &dAngle, &dScore);
}

// Where B lies to the right of (below) A by the photos' content alone, for
// two photos that were not side by side: B's origin found in A at the
// coarsest level by the coarse pass's direct alignment, then the overlap's
// correlation at that offset, the best of the levels from there to the
// confirmation level. NaN when a level cannot be had.
double JoinScore(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side)
{
    const int nCoarsest = context.m_nCoarsestLevel;
    int dx = 0;
    int dy = 0;
    // A search that fails leaves B at A's origin.
    if (AlignAtCoarsest(a, b, nCoarsest, side, 0, &dx, &dy) == STITCH_E_BADINPUT) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double dBest = std::numeric_limits<double>::quiet_NaN();
    double dBestAlong = std::numeric_limits<double>::quiet_NaN();
    const int nFinest = std::min(LinkConfirmLevel(context), nCoarsest);
    for (int nLevel = nCoarsest; nLevel >= nFinest; --nLevel) {
        const int factor = LevelFactor(nCoarsest - nLevel);
        double dAlong = std::numeric_limits<double>::quiet_NaN();
        const double dScore = CoarseLinkCorrelation(nLevel, a, b, dx * factor, dy * factor, side, &dAlong);
        if (std::isnan(dBest) || dScore > dBest) {
            dBest = dScore;
        }
        if (std::isnan(dBestAlong) || dAlong > dBestAlong) {
            dBestAlong = dAlong;
        }
    }
    // A join the photos' features prove stands, one they refute scores as
    // none; where they are silent, a join the content puts nowhere in
    // particular along the line is no join either.
    switch (WitnessLink(context, a, b, nCoarsest, dx, dy)) {
    case WitnessVerdict::Proven:
        return dBest >= kLinkConfirmThreshold ? dBest : kLinkConfirmThreshold;
    case WitnessVerdict::Refuted:
        return 0.0;
    case WitnessVerdict::Silent:
        break;
    }
    return LinkScoresConfirm(dBest, dBestAlong) || std::isnan(dBest) ? dBest : 0.0;
}

// Most runs of confirmed links a row or column is searched for joins
// between; a line broken into more pieces keeps its longest run.
constexpr int kMaxJoinedRuns = 8;
// Rounds of one stitch that may join runs: each round that does registers
// the photos again.
constexpr int kMaxJoinRounds = 3;

bool Listed(const std::vector<std::pair<QString, QString>> &pairs, const CStitchImage &a, const CStitchImage &b)
{
    const std::pair<QString, QString> pair(a.m_photo.strPath, b.m_photo.strPath);
    return std::find(pairs.begin(), pairs.end(), pair) != pairs.end();
}

// The positions of the longest chain a row or column of n photos holds: its
// runs of confirmed links (`links` from position i to i + 1); when none of
// them holds more than half of the photos, runs joined in their order over
// the runs between them, where the content puts one run's first photo
// right of (below) the other's last and that link was never refused. The longest chain counts the most photos;
// among equal ones the fewest joins, then the best joins, then the earliest
// in the order win, so a line without any join keeps its longest run as it
// stands. *pnLongestOther: the longest chain of the photos it leaves out.
std::vector<int> LongestChain(const CStitchContext &context, const std::vector<LinkResult> &links, int n,
                              ConfirmRounds &rounds, int *pnLongestOther)
{
    struct Run {
        int nFrom;
        int nLength;
    };
    std::vector<Run> runs;
    for (int from = 0; from < n;) {
        int to = from;
        while (to + 1 < n && links[size_t(to)].bConfirmed) {
            ++to;
        }
        runs.push_back(Run{from, to - from + 1});
        from = to + 1;
    }
    const int k = int(runs.size());
    int nLongestRun = 0;
    for (const Run &run : runs) {
        nLongestRun = std::max(nLongestRun, run.nLength);
    }
    // join[i * k + j]: the score of run i's last photo to run j's first.
    // Runs are joined only where the longest run alone could not be kept:
    // a join is the content's word on two photos the stitch never placed
    // side by side, less sure than a run of confirmed links.
    std::vector<double> join(size_t(k) * size_t(k), std::numeric_limits<double>::quiet_NaN());
    if (k > 1 && k <= kMaxJoinedRuns && rounds.nJoinRounds < kMaxJoinRounds && 2 * nLongestRun <= n) {
        const CImageGrid &grid = context.m_grid;
        const PairSide side = grid.m_nLayout == STITCH_VERTICAL ? PairSide::Below : PairSide::Right;
        for (int i = 0; i < k; ++i) {
            for (int j = i + 1; j < k; ++j) {
                CStitchImage &a = grid.m_pRecords[runs[size_t(i)].nFrom + runs[size_t(i)].nLength - 1];
                CStitchImage &b = grid.m_pRecords[runs[size_t(j)].nFrom];
                if (!Listed(rounds.refused, a, b)) {
                    join[size_t(i) * k + j] = JoinScore(context, a, b, side);
                }
            }
        }
    }
    // Every chain of runs in their order, depth first.
    struct Best {
        int nPhotos = 0;
        int nJoins = 0;
        double dJoins = 0.0;
        std::vector<int> runs;
    } best;
    std::vector<int> path;
    const auto better = [](int nPhotos, int nJoins, double dJoins, const Best &than) {
        if (nPhotos != than.nPhotos) {
            return nPhotos > than.nPhotos;
        }
        if (nJoins != than.nJoins) {
            return nJoins < than.nJoins;
        }
        return dJoins > than.dJoins;
    };
    // Every chain found, by its runs and photos.
    std::vector<std::pair<std::vector<int>, int>> chains;
    const std::function<void(int, int, double)> extend = [&](int nPhotos, int nJoins, double dJoins) {
        chains.emplace_back(path, nPhotos);
        if (better(nPhotos, nJoins, dJoins, best)) {
            best = Best{nPhotos, nJoins, dJoins, path};
        }
        const int last = path.back();
        for (int j = last + 1; j < k; ++j) {
            const double dScore = join[size_t(last) * k + j];
            if (!(dScore >= kLinkConfirmThreshold)) {
                continue;
            }
            path.push_back(j);
            extend(nPhotos + runs[size_t(j)].nLength, nJoins + 1, dJoins + dScore);
            path.pop_back();
        }
    };
    for (int i = 0; i < k; ++i) {
        path.assign(1, i);
        extend(runs[size_t(i)].nLength, 0, 0.0);
    }
    if (best.nJoins > 0) {
        ++rounds.nJoinRounds;
    }
    std::vector<int> chain;
    for (const int r : best.runs) {
        for (int p = runs[size_t(r)].nFrom; p < runs[size_t(r)].nFrom + runs[size_t(r)].nLength; ++p) {
            chain.push_back(p);
        }
    }
    // The longest chain of the photos left out: one run, or runs joined.
    *pnLongestOther = 0;
    for (const auto &[other, nPhotos] : chains) {
        const bool bApart = std::none_of(other.begin(), other.end(), [&](int r) {
            return std::find(best.runs.begin(), best.runs.end(), r) != best.runs.end();
        });
        if (bApart) {
            *pnLongestOther = std::max(*pnLongestOther, nPhotos);
        }
    }
    return chain;
}

// A proposed offset lies more than this many pixels (at the coarsest
// level) from the registered one either way: nearer, the registration
// would only find its own placement again.
constexpr int kProposeApart = 2;

// Whether B's origin at `at` of A (coarsest level) lies within
// kProposeApart pixels there of where the registration put it.
bool NearRegistered(const CStitchContext &context, const CStitchImage &a, PairSide side, POINT at)
{
    const int factor = LevelFactor(context.m_nCoarsestLevel);
    const POINT registered = LinkOffset(a, side);
    return std::abs(at.x * factor - registered.x) <= kProposeApart * factor &&
           std::abs(at.y * factor - registered.y) <= kProposeApart * factor;
}

// How far across the pair (a share of A's extent there, either way) the
// correlation looks again, beyond the registration's search, before the
// features are asked.
constexpr int kWiderAcrossDivisor = 2;

// Whether the correlation of A and B at the coarsest level, searched as the
// registration's coarse pass searches but up to 1 / kWiderAcrossDivisor of
// A's extent across the pair, is best at the edge of what the coarse pass
// looks at or further across, away from where the registration put B, and
// confirms the placement it finds there as a link's correlation is
// confirmed: only then can the registration have
// missed an offset the photos have, and only then are the features worth
// finding.
bool BestBeyondTheSearch(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side)
{
    const int nLevel = context.m_nCoarsestLevel;
    int dx = 0, dy = 0;
    int nSearched = 0, nReached = 0;
    if (AlignAtCoarsest(a, b, nLevel, side, kWiderAcrossDivisor, &dx, &dy, &nSearched, &nReached) != 0 ||
        nReached <= nSearched || std::abs(side == PairSide::Right ? dy : dx) < nSearched ||
        NearRegistered(context, a, side, POINT{dx, dy})) {
        return false;
    }
    double dAcross = std::numeric_limits<double>::quiet_NaN();
    const double dScore = CoarseLinkCorrelation(nLevel, a, b, dx, dy, side, &dAcross);
    return LinkScoresConfirm(dScore, dAcross);
}

// The offset A -> B's features agree on (B's origin in A at the coarsest
// level), where the correlation is best beyond the registration's search
// and the features' offset lies on the pair's side of A, overlapping it,
// and away from where the registration put B; false where the features
// agree on no plain offset or the registration already took theirs.
bool FeatureOffset(CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side, POINT *pAt)
{
    if (!BestBeyondTheSearch(context, a, b, side)) {
        return false;
    }
    const FeatureLink link = MatchPhotoFeatures(context, a, b);
    if (!link.bOffset) {
        return false;
    }
    const int factor = LevelFactor(context.m_nCoarsestLevel);
    const bool bRight = side == PairSide::Right;
    const int nAlong = bRight ? link.dx : link.dy;
    const int nAcross = bRight ? link.dy : link.dx;
    const int nExtentAlong = (bRight ? a.m_photo.nWidth : a.m_photo.nHeight) / factor;
    const int nExtentAcross = (bRight ? a.m_photo.nHeight : a.m_photo.nWidth) / factor;
    if (nAlong <= 0 || nAlong >= nExtentAlong || std::abs(nAcross) >= nExtentAcross) {
        return false;
    }
    if (NearRegistered(context, a, side, POINT{link.dx, link.dy})) {
        return false;
    }
    *pAt = POINT{link.dx, link.dy};
    return true;
}

// Where the arrangement found A -> B (B's origin in A at the coarsest
// level), where that lies away from where the registration put B and the
// photos' features prove it there: the registration's coarse pass can take
// a place a repeated pattern lines up at a period off (noise or haze
// leaving the true place a lower correlation), which the confirmation then
// refuses, while the arrangement's place stands proven. A narrow overlap
// shows the witness level too few features to tell (csie IMG_8714 ->
// IMG_8715 under strong sensor noise: 7 to 10 tested, 6 or 7 agreeing):
// those near A's edge are asked too (WitnessLinkToEdge), and where they do
// not prove the place, one level finer may show enough (11 or 17 distinct
// matches, 8 or 14 agreeing), as the confirmation asks them.
bool ArrangedOffset(const CStitchContext &context, const LinkResult &link, POINT *pAt)
{
    for (const ProposedOffset &arranged : context.m_arrangedLinks) {
        if (arranged.side != link.side || arranged.strPathA != link.pA->m_photo.strPath ||
            arranged.strPathB != link.pB->m_photo.strPath) {
            continue;
        }
        if (NearRegistered(context, *link.pA, link.side, arranged.at)) {
            return false;
        }
        const int nLevel = context.m_nCoarsestLevel;
        // The features near A's edge too: a narrow overlap leaves most of
        // them too near it for the window the offset's slack asks.
        WitnessVerdict witness = WitnessLinkToEdge(context, *link.pA, *link.pB, nLevel, arranged.at.x, arranged.at.y);
        // Where the witness level shows too few features to tell, those of
        // a finer level may prove the place, as the confirmation asks them.
        const int nWitness = WitnessLevel(context);
        const int nFinest = std::max(context.m_nFinestLevel, nWitness - kFinerWitnessLevels);
        for (int nFiner = nWitness - 1; witness == WitnessVerdict::Silent && nFiner >= nFinest; --nFiner) {
            witness =
                WitnessLinkLookedAt(context, *link.pA, *link.pB, nLevel, arranged.at.x, arranged.at.y, nFiner, false);
        }
        if (witness != WitnessVerdict::Proven) {
            return false;
        }
        *pAt = arranged.at;
        return true;
    }
    return false;
}

// Whether the coarse pass's own search at the coarsest level puts B of a
// link left unconfirmed where the photos' features prove it, and the
// registration left B further from there than that offset's own
// uncertainty (a pixel of the coarsest level either way): the refinement
// lost the offset it started from. Under fog the fixed bounds of its patch
// search take only the few patches whose contrast barely passes them, and
// those match by chance where the true place shows a shade less; the model
// fitted to them carries every finer level further off (two to six
// coarsest-level pixels, 30 to 45 at the finest). *pAt: B's origin in A
// there.
bool CoarseOffsetLost(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side, POINT *pAt)
{
    const int nLevel = context.m_nCoarsestLevel;
    const int factor = LevelFactor(nLevel);
    int dx = 0, dy = 0;
    if (AlignAtCoarsest(a, b, nLevel, side, 0, &dx, &dy) != 0) {
        return false;
    }
    const POINT registered = LinkOffset(a, side);
    if ((std::abs(dx * factor - registered.x) <= factor && std::abs(dy * factor - registered.y) <= factor) ||
        WitnessLink(context, a, b, nLevel, dx, dy) != WitnessVerdict::Proven) {
        return false;
    }
    *pAt = POINT{dx, dy};
    return true;
}

// Candidates the coarse search's scores give a texture proof: at most this
// many of its best places (each best among its neighbours, and scoring
// better than the registered place), from offsets with at least this many
// strong matches.
constexpr int kTextureCandidates = 2;
constexpr int kTextureLeastStrong = 4;
// The texture is looked at the finest level where the pair's longer side is
// at most this many pixels: finer, a camera's photos show their sensor
// noise, which proves nothing, at the cost of millions of pixels.
constexpr int kTextureSide = 1024;

// Where the fine texture of a link whose corners are silent (left
// unconfirmed, or confirmed by the correlation alone) proves B's place away
// from where the registration put it: the coarse pass ranks its places by
// the strong matches times their score, so that a thin true overlap (a
// hundred pixels of smooth sky over a ridge) loses to a wide one that
// matches nothing in particular. The coarse search's places that score
// better than the registered one, each followed down the levels by the
// overlap's correlation, are asked of the texture at the finest level where
// the photos are at most kTextureSide pixels long; the first proven is B's
// origin in A at the coarsest level (*pAt). Without `bRegistered` A and B
// are not registered as a pair (B is the photo before A, turned around):
// the best of the peaks that score at all are asked.
bool TextureOffset(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side, POINT *pAt,
                   bool bRegistered = true)
{
    const int nCoarsest = context.m_nCoarsestLevel;
    const int nSide = std::max({a.m_photo.nWidth, a.m_photo.nHeight, b.m_photo.nWidth, b.m_photo.nHeight});
    int nFinest = std::max(context.m_nFinestLevel, 0);
    while (nFinest < nCoarsest && (nSide >> nFinest) > kTextureSide) {
        ++nFinest;
    }
    if (context.m_nFinestLevel < 0 || nCoarsest < nFinest) {
        return false;
    }
    struct Place {
        double dScore;
        int dx;
        int dy;
    };
    std::vector<Place> places;
    {
        CLevelPair images(&a, &b, nCoarsest);
        if (!images.Ok()) {
            return false;
        }
        const CImage &imgA = images.A();
        const CImage &imgB = images.B();
        int xMin, yMin, xMax, yMax;
        CRegistration::CoarseWindow(imgA.Width(), imgA.Height(), side, &xMin, &yMin, &xMax, &yMax);
        const CPairAligner aligner(imgA.Bits(), imgA.Stride(), imgA.Width(), imgA.Height(), imgB.Bits(), imgB.Stride(),
                                   imgB.Width(), imgB.Height(), kernels::Best(), false);
        const int w = xMax - xMin + 1;
        const int h = yMax - yMin + 1;
        std::vector<double> scores(size_t(w) * size_t(h), -1.0);
        for (int y = yMin; y <= yMax; ++y) {
            for (int x = xMin; x <= xMax; ++x) {
                int nStrong = 0;
                const double d = aligner.ScoreAt(x, y, &nStrong);
                scores[size_t(y - yMin) * size_t(w) + size_t(x - xMin)] = nStrong >= kTextureLeastStrong ? d : -1.0;
            }
        }
        // How well the registered place scores (the best within a pixel of
        // it, as the coarsest level rounds it).
        double dRegistered = 0.0;
        if (bRegistered) {
            const int factor = LevelFactor(nCoarsest);
            const POINT registered = LinkOffset(a, side);
            const int rx = int(std::lround(double(registered.x) / factor));
            const int ry = int(std::lround(double(registered.y) / factor));
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    int nStrong = 0;
                    dRegistered = std::max(dRegistered, aligner.ScoreAt(rx + i, ry + j, &nStrong));
                }
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double d = scores[size_t(y) * size_t(w) + size_t(x)];
                bool bPeak = d > dRegistered;
                for (int j = std::max(0, y - 1); bPeak && j <= std::min(h - 1, y + 1); ++j) {
                    for (int i = std::max(0, x - 1); bPeak && i <= std::min(w - 1, x + 1); ++i) {
                        bPeak = scores[size_t(j) * size_t(w) + size_t(i)] <= d;
                    }
                }
                if (bPeak && !(bRegistered && NearRegistered(context, a, side, POINT{x + xMin, y + yMin}))) {
                    places.push_back(Place{d, x + xMin, y + yMin});
                }
            }
        }
    }
    std::stable_sort(places.begin(), places.end(), [](const Place &l, const Place &r) { return l.dScore > r.dScore; });
    if (int(places.size()) > kTextureCandidates) {
        places.resize(size_t(kTextureCandidates));
    }
    if (places.empty()) {
        return false;
    }
    const CFineTexture texture(a, b, nFinest);
    if (!texture.Ok()) {
        return false;
    }
    for (const Place &place : places) {
        // Followed down to the level above the finest: at each finer level,
        // the best correlated of the offsets up to a pixel from twice the
        // coarser one; the texture seeks the last step's two pixels itself.
        int dx = place.dx;
        int dy = place.dy;
        for (int nLevel = nCoarsest - 1; nLevel > nFinest; --nLevel) {
            double dBest = std::numeric_limits<double>::quiet_NaN();
            int bx = 2 * dx;
            int by = 2 * dy;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const double d = CoarseLinkCorrelation(nLevel, a, b, 2 * dx + i, 2 * dy + j, side);
                    if (d > dBest || (std::isnan(dBest) && !std::isnan(d))) {
                        dBest = d;
                        bx = 2 * dx + i;
                        by = 2 * dy + j;
                    }
                }
            }
            dx = bx;
            dy = by;
        }
        const int nSeek = nCoarsest > nFinest ? 2 : 0;
        if (nCoarsest > nFinest) {
            dx *= 2;
            dy *= 2;
        }
        POINT at = {0, 0};
        if (!texture.Proves(dx, dy, nSeek, &at)) {
            continue;
        }
        const int factor = LevelFactor(nCoarsest - nFinest);
        const POINT coarse = {int(std::lround(double(at.x) / factor)), int(std::lround(double(at.y) / factor))};
        if ((bRegistered && NearRegistered(context, a, side, coarse)) ||
            WitnessLink(context, a, b, nCoarsest, coarse.x, coarse.y) == WitnessVerdict::Refuted) {
            continue;
        }
        *pAt = coarse;
        return true;
    }
    return false;
}

// Whether a line of two photos, joined by the correlation alone where the
// fine texture proves no other place, shows that texture with the photos the
// other way round: the arrangement may lead with either photo where the
// sky's slivers at both ends look alike. *pAt: A's origin in B at the
// coarsest level.
bool TurnedAround(const CStitchContext &context, const std::vector<LinkResult> &links, POINT *pAt)
{
    const int nLayout = context.m_grid.m_nLayout;
    if (links.size() != 1 || context.m_grid.m_nCount != 2 ||
        (nLayout != STITCH_HORIZONTAL && nLayout != STITCH_VERTICAL)) {
        return false;
    }
    const LinkResult &link = links.front();
    return TextureOffset(context, *link.pB, *link.pA, link.side, pAt, false);
}

bool WasProposed(const std::vector<ProposedOffset> &proposed, const LinkResult &link)
{
    return std::any_of(proposed.begin(), proposed.end(), [&](const ProposedOffset &offset) {
        return offset.side == link.side && offset.strPathA == link.pA->m_photo.strPath &&
               offset.strPathB == link.pB->m_photo.strPath;
    });
}

} // namespace

void NameFailedLink(CStitchContext *pContext, const CStitchImage &a, const CStitchImage &b, double dScore)
{
    pContext->m_unconfirmed.strPathA = a.m_photo.strPath;
    pContext->m_unconfirmed.strPathB = b.m_photo.strPath;
    pContext->m_unconfirmed.dScore = dScore;
}

void ForgetFailedLink(CStitchContext *pContext)
{
    pContext->m_unconfirmed.Clear();
}

LinkVerdict ConfirmLinks(CStitchContext *pContext, ConfirmRounds *pRounds)
{
    CImageGrid &grid = pContext->m_grid;
    std::vector<LinkResult> links;
    grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (pair.pA != nullptr && pair.pB != nullptr) {
            links.push_back(LinkResult{pair.pA, pair.pB, pair.nCol, pair.nRow, pair.side, 0.0, false});
        }
        return 0;
    });
    for (LinkResult &link : links) {
        bool bBlank = false;
        double dAlong = 0.0;
        link.dScore = LinkConfirmation(*pContext, *link.pA, *link.pB, link.side, &bBlank, &dAlong);
        // The photos' features prove or refute the link whatever the
        // correlation says; where they are silent, the correlation decides,
        // and a blown-out (or black) overlap has nothing to compare: it
        // neither confirms nor refutes, and the registration's placement
        // stands.
        const WitnessVerdict witness = WitnessLink(*pContext, *link.pA, *link.pB, link.side);
        link.bConfirmed = WitnessConfirms(witness, LinkScoresConfirm(link.dScore, dAlong) || bBlank);
        link.bByCorrelation = link.bConfirmed && witness == WitnessVerdict::Silent;
        // Where the witness level shows too few features to tell and the
        // correlation falls short (fog, noise, an exposure step lower the
        // overlap's correlation), the features of a finer level may prove
        // the link: a proven link stands. One they refute stays refused.
        const int nWitness = WitnessLevel(*pContext);
        const int nFinest = std::max(pContext->m_nFinestLevel, nWitness - kFinerWitnessLevels);
        for (int nLevel = nWitness - 1; !link.bConfirmed && witness == WitnessVerdict::Silent && nLevel >= nFinest;
             --nLevel) {
            const WitnessVerdict finer = WitnessLinkAt(*pContext, *link.pA, *link.pB, link.side, nLevel);
            if (finer != WitnessVerdict::Silent) {
                link.bConfirmed = finer == WitnessVerdict::Proven;
                link.bByCorrelation = false;
                break;
            }
        }
        link.pA->Side(link.side).dConfirm = link.dScore;
    }
    // A grid's featureless link stands when its block's confirmed links
    // place the photos where it does. Only links confirmed by content vouch.
    if (grid.m_nLayout == STITCH_TILE) {
        std::vector<bool> vouched(links.size(), false);
        for (size_t i = 0; i < links.size(); ++i) {
            vouched[i] = !links[i].bConfirmed && ClosesConfirmedLoop(grid, links, links[i]);
        }
        for (size_t i = 0; i < links.size(); ++i) {
            links[i].bConfirmed = links[i].bConfirmed || vouched[i];
        }
    }
    const LinkResult *pWeakest = nullptr;
    for (const LinkResult &link : links) {
        if (!link.bConfirmed && (pWeakest == nullptr || !(link.dScore >= pWeakest->dScore))) {
            pWeakest = &link;
        }
    }
    if (pWeakest != nullptr) {
        NameFailedLink(pContext, *pWeakest->pA, *pWeakest->pB, pWeakest->dScore);
    }

    // The features' offset of each link left unconfirmed, where the
    // registration put the photos elsewhere: tried before anything moves.
    // A link only the correlation confirmed may lie at a place that matches
    // nothing in particular (a wide overlap of smooth sky) where the fine
    // texture both photos share proves another: it is moved there.
    if (pRounds != nullptr) {
        bool bProposed = false;
        for (const LinkResult &link : links) {
            if (WasProposed(pRounds->proposed, link)) {
                continue;
            }
            POINT at = {0, 0};
            if (link.bConfirmed) {
                if (!link.bByCorrelation) {
                    continue;
                }
                if (TextureOffset(*pContext, *link.pA, *link.pB, link.side, &at)) {
                    pRounds->proposed.push_back(
                        ProposedOffset{link.pA->m_photo.strPath, link.pB->m_photo.strPath, link.side, at});
                    bProposed = true;
                } else if (TurnedAround(*pContext, links, &at)) {
                    // Two photos the other way round: B leads, at the
                    // place the texture proves.
                    const QString strA = link.pA->m_photo.strPath;
                    const QString strB = link.pB->m_photo.strPath;
                    if (pContext->ReorderByPaths({strB, strA}, grid.m_nCols, grid.m_nRows) == STITCH_OK) {
                        pRounds->proposed.push_back(ProposedOffset{strB, strA, link.side, at});
                        bProposed = true;
                    }
                    break;
                }
            } else if (FeatureOffset(*pContext, *link.pA, *link.pB, link.side, &at) ||
                       ArrangedOffset(*pContext, link, &at)) {
                pRounds->proposed.push_back(
                    ProposedOffset{link.pA->m_photo.strPath, link.pB->m_photo.strPath, link.side, at});
                bProposed = true;
            } else if (CoarseOffsetLost(*pContext, *link.pA, *link.pB, link.side, &at)) {
                // The offset the features prove, measured again with the
                // faint bounds too.
                pRounds->proposed.push_back(ProposedOffset{link.pA->m_photo.strPath, link.pB->m_photo.strPath,
                                                           link.side, at, PairMeasure::FaintToo});
                bProposed = true;
            } else if (WitnessLink(*pContext, *link.pA, *link.pB, link.side) == WitnessVerdict::Silent &&
                       TextureOffset(*pContext, *link.pA, *link.pB, link.side, &at)) {
                // The place the photos' shared fine texture proves.
                pRounds->proposed.push_back(
                    ProposedOffset{link.pA->m_photo.strPath, link.pB->m_photo.strPath, link.side, at});
                bProposed = true;
            }
        }
        if (bProposed) {
            return LinkVerdict::Proposed;
        }
    }
    if (pWeakest == nullptr) {
        return LinkVerdict::Confirmed;
    }

    const int nLayout = grid.m_nLayout;
    if (nLayout == STITCH_TILE) {
        return DropOuterLine(pContext, links) ? LinkVerdict::Dropped : LinkVerdict::Unconfirmed;
    }
    if (nLayout != STITCH_HORIZONTAL && nLayout != STITCH_VERTICAL) {
        return LinkVerdict::Unconfirmed;
    }
    // A row or column: its longest chain of confirmed links.
    const int n = nLayout == STITCH_VERTICAL ? grid.m_nRows : grid.m_nCols;
    if (int(links.size()) != n - 1) {
        return LinkVerdict::Unconfirmed;
    }
    ConfirmRounds ownRounds;
    ConfirmRounds &rounds = pRounds != nullptr ? *pRounds : ownRounds;
    for (const LinkResult &link : links) {
        if (!link.bConfirmed) {
            rounds.refused.emplace_back(link.pA->m_photo.strPath, link.pB->m_photo.strPath);
        }
    }
    // A photo inside the line none of whose links the content bears out
    // (another scene left among the photos) joins nothing: it is set aside
    // and the photos either side of it registered and confirmed as
    // neighbours, so it neither breaks the line into runs nor counts
    // against them. Two photos at least stay.
    std::vector<int> setAside;
    for (int i = 1; i + 1 < n; ++i) {
        if (!links[size_t(i - 1)].bConfirmed && !links[size_t(i)].bConfirmed) {
            setAside.push_back(i);
        }
    }
    if (!setAside.empty() && n - int(setAside.size()) >= 2) {
        QStringList order;
        for (int i = 0; i < n; ++i) {
            if (std::find(setAside.begin(), setAside.end(), i) == setAside.end()) {
                order.append(grid.m_pRecords[i].m_photo.strPath);
            }
        }
        for (const int i : setAside) {
            order.append(grid.m_pRecords[i].m_photo.strPath);
        }
        if (pContext->ReorderByPaths(order, grid.m_nCols, grid.m_nRows) != STITCH_OK) {
            return LinkVerdict::Unconfirmed;
        }
        const bool bKept = grid.KeepLeading(n - int(setAside.size()));
        STITCH_ASSERT(bKept);
        return bKept ? LinkVerdict::Dropped : LinkVerdict::Unconfirmed;
    }
    int nLongestOther = 0;
    const std::vector<int> chain = LongestChain(*pContext, links, n, rounds, &nLongestOther);
    if (!LineHolds(int(chain.size()), n, nLongestOther)) {
        return LinkVerdict::Unconfirmed;
    }
    // The chain leads, in its order; the photos left out follow.
    QStringList order;
    for (const int i : chain) {
        order.append(grid.m_pRecords[i].m_photo.strPath);
    }
    for (int i = 0; i < n; ++i) {
        if (std::find(chain.begin(), chain.end(), i) == chain.end()) {
            order.append(grid.m_pRecords[i].m_photo.strPath);
        }
    }
    if (pContext->ReorderByPaths(order, grid.m_nCols, grid.m_nRows) != STITCH_OK) {
        return LinkVerdict::Unconfirmed;
    }
    // The chain is part of the row or column: its shorter line always fits.
    // Were it refused, the layout would be refused as unconfirmed.
    const bool bKept = grid.KeepLeading(int(chain.size()));
    STITCH_ASSERT(bKept);
    return bKept ? LinkVerdict::Dropped : LinkVerdict::Unconfirmed;
}
