/*
 * Turns an RGB image into keypoints with 128-byte descriptors. SetImage converts the pixels to
 * grey floats and SetDefaults picks the octaves and levels from the image size. Compute then
 * builds a Gaussian scale space from the doubled image, with one buffer per octave holding all its
 * levels. Detect finds difference-of-Gaussian extrema, Refine fits them to fractional positions
 * and drops weak or edge-like ones, and Orient gives each survivor up to four orientations, each
 * described by Describe into a new heap Keypoint that the object owns. One buffer is both the
 * blur's scratch ring and the gradient field of one level at a time. Compute frees every working
 * buffer before it returns, cancelled or not; only the keypoint list remains.
 */
#include "SIFTObject.h"

#include "base/Platform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#define STITCH_UNIT "SIFTObject"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// Extrema weaker than this (in grey units of 0 ... 1) are noise.
constexpr double kPeakThreshold = 0.0025;
// (r + 1)^2 / r for the largest accepted ratio of principal curvatures, 10.
constexpr float kEdgeScoreLimit = 12.1f;
// Detection stays this many samples inside each octave's edges, so the 3 x 3 x 3 neighbourhoods of
// Detect and Refine never leave the level.
constexpr int kBorder = 5;
// Bins of 10 degrees each.
constexpr int kOrientationBins = 36;
// Orient stops after this many peaks for one candidate.
constexpr int kMaxOrientations = 4;
// Sizes beyond this would overflow the doubled octave's sample count.
constexpr int32_t kLargestSide = 1 << 28;

// 2^o for an octave index, exact.
float OctaveScale(int o)
{
    // The shift only ever gets a non-negative count: o = -1 gives 0.5, o = 2 gives 4.
    return o >= 0 ? static_cast<float>(1 << o) : 1.0f / static_cast<float>(1 << -o);
}

// std::fmod(a, 2 pi) to the last bit, without the division for an angle
// within two turns: a - 2 pi is exact there, and a turn back from below
// keeps the zero's sign as fmod does.
inline float WrapAngle(float a)
{
    const float fAbs = std::fabs(a);
    if (fAbs < kTwoPi) {
        return a;
    }
    if (fAbs < 2.0f * kTwoPi) {
        // For a = -7: -(7 - 2 pi) ≈ -0.717, the same negative result fmod gives.
        return a > 0.0f ? a - kTwoPi : -(fAbs - kTwoPi);
    }
    return std::fmod(a, kTwoPi);
}

void ReleaseVector(SIFTBuffer &v)
{
    // The fresh empty buffer takes v's storage with it when the temporary is destroyed, so v is
    // left empty.
    SIFTBuffer().swap(v);
}

// Solves the 3 x 3 system a * b = r by Gaussian elimination with partial
// pivoting (the first of equal pivots wins). A pivot below 1e-10 in absolute
// value gives b = 0.
void Solve3(float a[3][3], const float r[3], float b[3])
{
    float m[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = a[i][j];
        }
        m[i][3] = r[i];
    }
    for (int j = 0; j < 3; ++j) {
        int nPivot = j;
        float fLargest = 0.0f;
        for (int i = j; i < 3; ++i) {
            const float fAbs = std::fabs(m[i][j]);
            if (fAbs > fLargest) {
                fLargest = fAbs;
                nPivot = i;
            }
        }
        // In Refine a zero solution means the candidate keeps its integer sample position, and its
        // remaining tests still decide.
        if (fLargest < 1e-10) {
            b[0] = b[1] = b[2] = 0.0f;
            return;
        }
        if (nPivot != j) {
            for (int c = 0; c < 4; ++c) {
                std::swap(m[j][c], m[nPivot][c]);
            }
        }
        // After the division the pivot row starts with 1, so the back substitution below needs no
        // division.
        const float fPivot = m[j][j];
        for (int c = j; c < 4; ++c) {
            m[j][c] /= fPivot;
        }
        for (int i = j + 1; i < 3; ++i) {
            const float f = m[i][j];
            for (int c = j; c < 4; ++c) {
                m[i][c] -= f * m[j][c];
            }
        }
    }
    // Back substitution over the unit upper triangle, from the last unknown up.
    for (int i = 2; i >= 0; --i) {
        float v = m[i][3];
        for (int c = i + 1; c < 3; ++c) {
            v -= m[i][c] * b[c];
        }
        b[i] = v;
    }
}

// A keypoint in the samples of its octave: the octave's size, the point and
// its nearest sample.
struct OctavePoint {
    int w;
    int h;
    float fScale;
    float xo;
    float yo;
    int xi;
    int yi;
};

OctavePoint Locate(const SIFTObject &object, const Keypoint &k)
{
    OctavePoint p;
    p.w = object.OctaveWidth(k.o);
    p.h = object.OctaveHeight(k.o);
    p.fScale = OctaveScale(k.o);
    p.xo = k.x / p.fScale;
    p.yo = k.y / p.fScale;
    // Adding 0.5 before truncating rounds a non-negative coordinate to the nearest sample: k.x =
    // 10.6 at octave 1 gives xo = 5.3 and xi = 5.
    p.xi = static_cast<int>(p.xo + 0.5f);
    p.yi = static_cast<int>(p.yo + 0.5f);
    return p;
}

// Calls visit(xs, ys, dx, dy) for every sample (xs, ys) within W of the
// point's nearest sample on both axes and inside the octave's one-pixel
// border, row by row; (dx, dy) is the sample's offset from the point.
// `narrow(dy, &oxFirst, &oxLast)` may leave out samples at the ends of a
// row (dy its offset from the point) that it knows visit would pass over.
template <typename Narrow, typename Visit>
inline void ForEachWindowSample(const OctavePoint &p, int W, Narrow narrow, Visit visit)
{
    // Samples are kept to rows and columns 1 … size - 2, the only ones ComputeGradients writes.
    // For yi = 3 and W = 6, oyFirst = max(-6, -2) = -2, so the window starts at row 1.
    const int oyFirst = std::max(-W, 1 - p.yi);
    const int oyLast = std::min(W, p.h - 2 - p.yi);
    const int oxFirst = std::max(-W, 1 - p.xi);
    const int oxLast = std::min(W, p.w - 2 - p.xi);
    for (int oy = oyFirst; oy <= oyLast; ++oy) {
        const int ys = p.yi + oy;
        const float dy = static_cast<float>(ys) - p.yo;
        int oxFrom = oxFirst;
        int oxTo = oxLast;
        // narrow may only shrink the range; a first beyond the last skips the row.
        narrow(dy, &oxFrom, &oxTo);
        for (int ox = oxFrom; ox <= oxTo; ++ox) {
            const int xs = p.xi + ox;
            visit(xs, ys, static_cast<float>(xs) - p.xo, dy);
        }
    }
}

template <typename Visit>
inline void ForEachWindowSample(const OctavePoint &p, int W, Visit visit)
{
    // The overload whose narrow keeps every sample of each row.
    ForEachWindowSample(
        p, W, [](float, int *, int *) {}, visit);
}

// Narrows a row of the window to the samples (xs, ys) whose rotated offset
// (c dx + s dy, -s dx + c dy) may lie within fReach of the point on both
// axes, with a margin that float rounding never crosses.
void NarrowToRotatedSquare(const OctavePoint &p, float c, float s, float fReach, float dy, int *pFirst, int *pLast)
{
    // The reach is widened by 1% and one sample, so rounding in the offsets visit computes cannot
    // put a sample it would count outside the range.
    const double dReach = 1.01 * static_cast<double>(fReach) + 1.0;
    double lo = *pFirst;
    double hi = *pLast;
    // |a dx + b| <= dReach for dx = ox + xi - xo.
    const auto clip = [&](double a, double b) {
        // With a coefficient near zero, the test does not depend on dx: the whole row is kept, or
        // emptied by setting hi below lo.
        if (std::fabs(a) < 1e-3) {
            if (std::fabs(b) > dReach + 1e-3 * 4.0 * dReach) {
                hi = lo - 1.0;
            }
            return;
        }
        // Solves -dReach <= a dx + b <= dReach for dx; a negative a reverses the bounds, hence the
        // swap.
        double from = (-dReach - b) / a;
        double to = (dReach - b) / a;
        if (from > to) {
            std::swap(from, to);
        }
        // dx = ox + base, so ox = dx - base; floor and ceil, each widened by one more sample, keep
        // every sample on the boundary.
        const double base = static_cast<double>(p.xi) - static_cast<double>(p.xo);
        lo = std::max(lo, std::floor(from - base) - 1.0);
        hi = std::min(hi, std::ceil(to - base) + 1.0);
    };
    // First the rotated x axis (c dx + s dy), then the rotated y axis (-s dx + c dy); each clip
    // can only tighten lo and hi.
    clip(c, static_cast<double>(s) * dy);
    clip(-s, static_cast<double>(c) * dy);
    *pFirst = static_cast<int>(lo);
    *pLast = hi < lo ? *pFirst - 1 : static_cast<int>(hi);
}

} // namespace

// ---------------------------------------------------------------------------
// SIFTObject
// ---------------------------------------------------------------------------

SIFTObject::SIFTObject() = default;

SIFTObject::~SIFTObject()
{
    // The working buffers are normally gone already; the keypoints made by Orient are owned here
    // and deleted one by one.
    FreeBuffers();
    for (Keypoint *k : keypoints) {
        delete k;
    }
}

int SIFTObject::SetImage(const SIFTImage *image)
{
    if (image == nullptr) {
        return -2;
    }
    // Only format 0 is read: three bytes per pixel.
    if (image->format != 0) {
        return -3;
    }
    // Each row must hold three bytes per pixel; sides beyond kLargestSide are refused before any
    // size is multiplied.
    if (image->width <= 0 || image->height <= 0 || image->width > kLargestSide || image->height > kLargestSide ||
        image->pixels == nullptr || image->stride < 3 * image->width) {
        return -3;
    }
    const int w = image->width;
    const int h = image->height;
    SIFTBuffer g(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t *p = image->pixels + static_cast<ptrdiff_t>(y) * image->stride;
        float *out = g.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x, p += 3) {
            // Byte 0 is weighted 0.11, byte 1 0.59 and byte 2 0.30, then scaled to 0 … 1: bytes
            // (0, 0, 255) give 0.30.
            const double dGrey = 0.11 * p[0] + 0.59 * p[1] + 0.30 * p[2];
            out[x] = static_cast<float>(dGrey) / 255.0f;
        }
    }
    // The grey image and the sizes are replaced only after a full conversion; a refused image
    // leaves the earlier ones as they were.
    grey.swap(g);
    width = w;
    height = h;
    return 0;
}

void SIFTObject::SetDefaults()
{
    const int nSmaller = std::min(width, height);
    // floor(log2(n)) exactly, from the highest set bit.
    const int nLog2 = nSmaller >= 1 ? 31 - __builtin_clz(static_cast<unsigned>(nSmaller)) : 0;
    // For 600 x 400: log2(400) = 8, so O = min(max(5, 1), 3) = 3, octaves -1 … 1; a 20 x 30 image
    // gives log2(20) = 4 and O = 1.
    ssParam.O = std::min(std::max(nLog2 - 3, 1), 3);
    ssParam.S = 3;
    ssParam.omin = -1;
    ssParam.omax = ssParam.omin + ssParam.O - 1;
    ssParam.smin = -1;
    // Levels -1 … 4: six per octave, S + 3, which leaves enough differences for S searched scales.
    ssParam.smax = ssParam.S + 1;
    ssParam.sigma0 = 1.6f;
    ssParam.sigman = 0.5f;
}

int SIFTObject::OctaveWidth(int o) const
{
    // Octave -1 doubles the side; positive octaves halve with truncation, so a width of 101 is 50
    // at octave 1.
    return o < 0 ? width << -o : width >> o;
}

int SIFTObject::OctaveHeight(int o) const
{
    return o < 0 ? height << -o : height >> o;
}

float *SIFTObject::Level(int o, int s)
{
    STITCH_ASSERT(ssParam.omin <= o && o < ssParam.omin + ssParam.O);
    STITCH_ASSERT(ssParam.smin <= s && s <= ssParam.smax);
    const size_t n = static_cast<size_t>(OctaveWidth(o)) * OctaveHeight(o);
    // An octave's levels lie back to back, w * h floats each, level smin first.
    return octaves[o - ssParam.omin].data() + static_cast<size_t>(s - ssParam.smin) * n;
}

bool SIFTObject::Report(int percent)
{
    if (progress != nullptr) {
        // The callback may set m_cancel through the pointer it gets; any non-zero value asks the
        // work to stop.
        progress(static_cast<uint32_t>(percent), &m_cancel, user);
    }
    return m_cancel != 0;
}

void SIFTObject::PrepareBuffers()
{
    const SIFTScaleSpaceParams &p = ssParam;
    const size_t nFirst = static_cast<size_t>(OctaveWidth(p.omin)) * OctaveHeight(p.omin);
    // Two floats per sample of the largest octave, omin: enough for a level's magnitude and angle
    // pairs and for the blur's ring of at most 11 rows.
    gradients.resize(nFirst * 2);
    octaves.assign(p.O, SIFTBuffer());
    for (int i = 0; i < p.O; ++i) {
        const int o = p.omin + i;
        const size_t n = static_cast<size_t>(OctaveWidth(o)) * OctaveHeight(o);
        // With the defaults, six levels per octave.
        octaves[i].resize(n * (p.smax - p.smin + 1));
    }
}

void SIFTObject::FreeBuffers()
{
    for (SIFTBuffer &v : octaves) {
        ReleaseVector(v);
    }
    std::vector<SIFTBuffer>().swap(octaves);
    ReleaseVector(gradients);
    ReleaseVector(grey);
    // detected is cleared too; together with the grey image gone, a second Compute finds nothing.
    std::vector<Keypoint>().swap(detected);
}

int SIFTObject::Compute(int progressFrom, int progressTo)
{
    const int a = progressFrom;
    const int b = progressTo;
    // The first 20% of the range covers the scale space, the rest the orientations: a = 0 and b =
    // 100 give p1 = 20.
    const int p1 = a + static_cast<int>(0.2 * (b - a));
    m_cancel = 0;

    // A cancel here also frees the grey image, so the object cannot be computed afterwards.
    if (Report(a)) {
        FreeBuffers();
        return -1;
    }
    if (grey.empty()) {
        // A refused image, or an object computed before: nothing to find.
        FreeBuffers();
        return 0;
    }

    const SIFTScaleSpaceParams &p = ssParam;
    PrepareBuffers();
    double dProgress = a + 0.08 * (p1 - a);
    if (Report(static_cast<int>(dProgress))) {
        FreeBuffers();
        return -1;
    }

    // Base level: the grey image doubled in both directions, then blurred to
    // sigma0 / k.
    const float k = std::pow(2.0f, 1.0f / static_cast<float>(p.S));
    // With S = 3, k = 2^(1/3) ≈ 1.26 and the base sigma is 1.6 / 1.26 ≈ 1.27.
    const float fSigmaBase = p.sigma0 / k;
    {
        float *pBase = Level(p.omin, p.smin);
        UpsampleImage(pBase, grey.data(), width, height);
        // The blur runs in place, which GaussianBlur allows, with the gradients buffer as its ring
        // of rows.
        GaussianBlur(pBase, gradients.data(), pBase, OctaveWidth(p.omin), OctaveHeight(p.omin), fSigmaBase);
    }
    dProgress += 0.12 * (p1 - a);
    if (Report(static_cast<int>(dProgress))) {
        FreeBuffers();
        return -1;
    }

    const int nLevelSteps = p.smax - p.smin;
    // One report at each octave's start and one per level step; with the defaults 3 * (1 + 5) =
    // 18.
    const int nReports = p.O * (1 + nLevelSteps);
    const double dOctaveStart = dProgress;
    int nReport = 0;
    // The counter advances with every call, so the value climbs evenly from dOctaveStart towards
    // p1.
    auto octaveProgress = [&]() { return static_cast<int>(dOctaveStart + (p1 - dOctaveStart) * nReport++ / nReports); };
    for (int o = p.omin; o <= p.omax; ++o) {
        if (Report(octaveProgress())) {
            FreeBuffers();
            return -1;
        }
        const int w = OctaveWidth(o);
        const int h = OctaveHeight(o);
        // An octave after the first starts from every second sample of the previous octave's level
        // smin + S (level 2 with the defaults), clamped to smax.
        if (o > p.omin) {
            const int wPrev = OctaveWidth(o - 1);
            const float *pSrc = Level(o - 1, std::min(p.smax, p.smin + p.S));
            float *pDst = Level(o, p.smin);
            for (int y = 0; y < h; ++y) {
                const float *srcRow = pSrc + static_cast<size_t>(2 * y) * wPrev;
                float *dstRow = pDst + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    dstRow[x] = srcRow[2 * x];
                }
            }
        }
        for (int j = 1; j <= nLevelSteps; ++j) {
            if (Report(octaveProgress())) {
                FreeBuffers();
                return -1;
            }
            // Each level is blurred from the one before it; for j = 1 the sigma is 1.27 * 1.26 ≈
            // 1.6.
            const float fSigma = fSigmaBase * std::pow(k, static_cast<float>(j));
            GaussianBlur(Level(o, p.smin + j), gradients.data(), Level(o, p.smin + j - 1), w, h, fSigma);
        }
    }

    // Only the levels are needed from here on.
    ReleaseVector(grey);
    // The scale space is complete; this report does not stop the work.
    Report(p1);

    Detect();
    // Refine compacts detected in place, keeping the survivors in detection order.
    Refine();

    // The blurs used the gradients buffer as scratch, so no level's field is in it; INT_MIN
    // matches no octave and forces ComputeGradients to fill it.
    m_nGradientOctave = INT_MIN;
    m_nGradientLevel = INT_MIN;
    const size_t nCount = detected.size();
    for (size_t i = 0; i < nCount; ++i) {
        // For p1 = 20, b = 100 and four candidates the reports are 20, 40, 60 and 80.
        const double dValue = p1 + static_cast<double>(i) * (b - p1) / static_cast<double>(nCount);
        if (Report(static_cast<int>(dValue))) {
            FreeBuffers();
            return -1;
        }
        Orient(detected[i]);
    }

    // Only the keypoint list outlives the computation.
    FreeBuffers();
    return 0;
}

void SIFTObject::Detect()
{
    const SIFTScaleSpaceParams &p = ssParam;
    // Octaves omin … omax - 1 are searched, -1 and 0 with the defaults.
    for (int o = p.omin; o < p.omax; ++o) {
        const int w = OctaveWidth(o);
        const int h = OctaveHeight(o);
        // Each scale s needs levels s - 1 … s + 2 for its three differences; the defaults give s =
        // 0, 1, 2.
        for (int s = p.smin + 1; s <= p.smax - 2; ++s) {
            // Levels s - 1 ... s + 2: the differences s - 1, s and s + 1.
            const float *g[4] = {Level(o, s - 1), Level(o, s), Level(o, s + 1), Level(o, s + 2)};
            for (int y = kBorder; y <= h - 1 - kBorder; ++y) {
                const ptrdiff_t nRow = static_cast<ptrdiff_t>(y) * w;
                for (int x = kBorder; x <= w - 1 - kBorder; ++x) {
                    const ptrdiff_t i = nRow + x;
                    const float v = g[2][i] - g[1][i];
                    // A candidate must pass the threshold and be strictly above (or below) all 26
                    // neighbours; ties and NaN comparisons reject it.
                    const bool bMax = v >= kPeakThreshold;
                    const bool bMin = v <= -kPeakThreshold;
                    if (!bMax && !bMin) {
                        continue;
                    }
                    bool bExtremum = true;
                    for (int ds = -1; ds <= 1 && bExtremum; ++ds) {
                        const float *g0 = g[ds + 1];
                        const float *g1 = g[ds + 2];
                        for (int dy = -1; dy <= 1 && bExtremum; ++dy) {
                            for (int dx = -1; dx <= 1; ++dx) {
                                if (ds == 0 && dy == 0 && dx == 0) {
                                    continue;
                                }
                                const ptrdiff_t j = i + static_cast<ptrdiff_t>(dy) * w + dx;
                                const float n = g1[j] - g0[j];
                                if (bMax ? !(v > n) : !(v < n)) {
                                    bExtremum = false;
                                    break;
                                }
                            }
                        }
                    }
                    if (bExtremum) {
                        Keypoint k;
                        k.o = o;
                        k.ix = x;
                        k.iy = y;
                        k.is = s;
                        detected.push_back(k);
                    }
                }
            }
        }
    }
}

void SIFTObject::Refine()
{
    const SIFTScaleSpaceParams &p = ssParam;
    size_t nKept = 0;
    for (size_t i = 0; i < detected.size(); ++i) {
        // A copy, because the kept entry is written to detected[nKept], which may be this same
        // element.
        const Keypoint cand = detected[i];
        const int o = cand.o;
        const int x = cand.ix;
        const int y = cand.iy;
        const int s = cand.is;
        const int w = OctaveWidth(o);
        const int h = OctaveHeight(o);
        const ptrdiff_t nLevel = static_cast<ptrdiff_t>(w) * h;
        // Level s of the octave at the point; the difference s + ds is that
        // of levels s + ds + 1 and s + ds.
        const float *c = Level(o, s) + static_cast<ptrdiff_t>(y) * w + x;
        // Every read lies within one sample and one difference of the point; the border and level
        // range chosen by Detect keep it inside the octave's buffer.
        auto at = [&](int dx, int dy, int ds) {
            const float *q = c + ds * nLevel + static_cast<ptrdiff_t>(dy) * w + dx;
            return q[nLevel] - q[0];
        };

        const float v = at(0, 0, 0);
        // Central differences in x, y and scale.
        const float g[3] = {(at(1, 0, 0) - at(-1, 0, 0)) / 2.0f, (at(0, 1, 0) - at(0, -1, 0)) / 2.0f,
                            (at(0, 0, 1) - at(0, 0, -1)) / 2.0f};
        const float dxx = at(1, 0, 0) + at(-1, 0, 0) - 2.0f * v;
        const float dyy = at(0, 1, 0) + at(0, -1, 0) - 2.0f * v;
        const float dss = at(0, 0, 1) + at(0, 0, -1) - 2.0f * v;
        const float dxy = (at(1, 1, 0) + at(-1, -1, 0) - at(1, -1, 0) - at(-1, 1, 0)) / 4.0f;
        const float dxs = (at(1, 0, 1) + at(-1, 0, -1) - at(1, 0, -1) - at(-1, 0, 1)) / 4.0f;
        const float dys = (at(0, 1, 1) + at(0, -1, -1) - at(0, 1, -1) - at(0, -1, 1)) / 4.0f;
        float hessian[3][3] = {{dxx, dxy, dxs}, {dxy, dyy, dys}, {dxs, dys, dss}};
        const float minusG[3] = {-g[0], -g[1], -g[2]};
        float off[3];
        // Newton step off = -H^-1 g towards the fitted extremum.
        Solve3(hessian, minusG, off);

        // The difference value at the fitted extremum, v + g·off / 2.
        const float fContrast = v + 0.5f * (g[0] * off[0] + g[1] * off[1] + g[2] * off[2]);
        const float fTrace = dxx + dyy;
        const float fDet = dxx * dyy - dxy * dxy;
        // A zero determinant gives an infinite or undefined score: rejected.
        const float fEdgeScore = fDet != 0.0f ? fTrace * fTrace / fDet : -1.0f;
        const float fx = static_cast<float>(x) + off[0];
        const float fy = static_cast<float>(y) + off[1];
        const float fs = static_cast<float>(s) + off[2];
        // A negative determinant gives a negative score and is rejected. For dxx = 1, dyy = 0.05
        // and dxy = 0 the score is 1.1025 / 0.05 = 22.05, over the limit.
        const bool bKeep = std::fabs(fContrast) > kPeakThreshold && fEdgeScore >= 0.0f &&
                           fEdgeScore < kEdgeScoreLimit && std::fabs(off[0]) < 1.5f && std::fabs(off[1]) < 1.5f &&
                           std::fabs(off[2]) < 1.5f && fx >= kBorder && fx <= w - kBorder && fy >= kBorder &&
                           fy <= h - kBorder && fs >= p.smin && fs <= p.smax;
        if (!bKeep) {
            continue;
        }
        Keypoint &k = detected[nKept++];
        k = cand;
        const float fScale = OctaveScale(o);
        // Octave sample coordinates become pixels of the input image: fx = 10.4 at octave -1 gives
        // x = 5.2.
        k.x = fx * fScale;
        k.y = fy * fScale;
        k.s = fs;
        // The sigma uses the level truncated to an integer: o = 0 and fs = 1.7 give 1.6 * 2^(1 +
        // 2/3) ≈ 5.08.
        const int nLevelTrunc = static_cast<int>(fs);
        k.sigma = p.sigma0 * std::pow(2.0f, static_cast<float>(o - p.omin) +
                                                static_cast<float>(nLevelTrunc - p.smin) / static_cast<float>(p.S));
    }
    detected.resize(nKept);
}

void SIFTObject::ComputeGradients(int o, int s)
{
    // The field of the last requested level is kept; keypoints from one level reuse it.
    if (m_nGradientOctave == o && m_nGradientLevel == s) {
        return;
    }
    STITCH_ASSERT(ssParam.smin <= s && s < ssParam.smax);
    m_nGradientOctave = o;
    m_nGradientLevel = s;
    const int w = OctaveWidth(o);
    const int h = OctaveHeight(o);
    const float *pG = Level(o, s);
    float *pOut = gradients.data();
    // Border samples are not written and keep what the buffer held before; ForEachWindowSample
    // never reads them.
    for (int y = 1; y <= h - 2; ++y) {
        for (int x = 1; x <= w - 2; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const float gx = (pG[i + 1] - pG[i - 1]) / 2.0f;
            const float gy = (pG[i + w] - pG[i - w]) / 2.0f;
            pOut[2 * i] = std::sqrt(gx * gx + gy * gy);
            // atan2 gives -pi … pi; adding 2 pi and wrapping gives 0 … 2 pi: -pi/2 becomes 3 pi /
            // 2, and pi/2 becomes 2.5 pi, then pi/2 again.
            pOut[2 * i + 1] = WrapAngle(std::atan2(gy, gx) + kTwoPi);
        }
    }
}

void SIFTObject::Orient(const Keypoint &cand)
{
    const SIFTScaleSpaceParams &p = ssParam;
    const int o = cand.o;
    const OctavePoint at = Locate(*this, cand);
    // Candidates outside the searched octaves, off the octave or at levels without a full gradient
    // field make no keypoint.
    if (!(o < p.omax) || at.xi < 0 || at.xi >= at.w || at.yi < 0 || at.yi >= at.h ||
        !(p.smin < cand.is && cand.is < p.smax - 1)) {
        return;
    }
    ComputeGradients(o, cand.is);
    const float *pGrad = gradients.data();

    // Gaussian-weighted histogram of the gradient angles around the point.
    float hist[kOrientationBins] = {};
    // The window's sigma is 1.5 times the keypoint's in octave samples: sigma 5.08 at octave 0
    // gives 7.62 and W = ceil(22.86) = 23.
    const float fSigmaW = 1.5f * cand.sigma / at.fScale;
    const int W = static_cast<int>(std::ceil(3.0f * fSigmaW));
    const float fRadius2 = static_cast<float>(W * W) + 0.5f;
    ForEachWindowSample(at, W, [&](int xs, int ys, float dx, float dy) {
        const float r2 = dx * dx + dy * dy;
        if (r2 > fRadius2) {
            return;
        }
        const float *g = pGrad + 2 * (static_cast<size_t>(ys) * at.w + xs);
        const float fWeight = std::exp(-r2 / (2.0f * fSigmaW * fSigmaW));
        // An angle a hair below 2 pi may round up to the bin count.
        const int bin = std::min(static_cast<int>(std::floor(kOrientationBins * g[1] / kTwoPi)), kOrientationBins - 1);
        hist[bin] += fWeight * g[0];
    });

    // Three passes of a circular [1 2 1] / 4 smoothing; the copy makes each pass read only the
    // previous one.
    for (int pass = 0; pass < 3; ++pass) {
        float prev[kOrientationBins];
        std::copy(hist, hist + kOrientationBins, prev);
        for (int i = 0; i < kOrientationBins; ++i) {
            const float fLeft = prev[(i + kOrientationBins - 1) % kOrientationBins];
            const float fRight = prev[(i + 1) % kOrientationBins];
            hist[i] = (fLeft + 2.0f * prev[i] + fRight) / 4.0f;
        }
    }

    float fMax = hist[0];
    for (int i = 1; i < kOrientationBins; ++i) {
        fMax = std::max(fMax, hist[i]);
    }
    int nPeaks = 0;
    // Bins 1 … 34 are searched in order, so when there are more than four peaks the first four by
    // angle are kept.
    for (int i = 1; i < kOrientationBins - 1 && nPeaks < kMaxOrientations; ++i) {
        if (!(hist[i] > 0.8f * fMax && hist[i] > hist[i - 1] && hist[i] > hist[i + 1])) {
            continue;
        }
        const float fDenominator = hist[i - 1] + hist[i + 1] - 2.0f * hist[i];
        // A parabola through the peak and its neighbours; for a strict peak fDelta lies between
        // -0.5 and 0.5.
        const float fDelta = fDenominator != 0.0f ? -0.5f * (hist[i + 1] - hist[i - 1]) / fDenominator : 0.0f;
        Keypoint *k = new Keypoint(cand);
        // Bin centre plus offset: i = 9 and fDelta = 0 give 2 pi * 9.5 / 36 ≈ 1.658 rad.
        k->theta = kTwoPi * (static_cast<float>(i) + 0.5f + fDelta) / static_cast<float>(kOrientationBins);
        Describe(k);
        keypoints.push_back(k);
        ++nPeaks;
    }
}

void SIFTObject::Describe(Keypoint *k) const
{
    const OctavePoint at = Locate(*this, *k);
    // Orient computed the field of the keypoint's level.
    const float *pGrad = gradients.data();

    float d[128] = {};
    // One descriptor bin spans three keypoint sigmas in octave samples.
    const float fSBP = 3.0f * k->sigma / at.fScale;
    // The radius holds the rotated 4 x 4 grid plus half a bin: fSBP = 15.24 gives floor(53.9 +
    // 0.5) = 54.
    const int W = static_cast<int>(std::floor(fSBP * std::sqrt(2.0f) * 5.0f * 0.5f + 0.5f));
    const float c = std::cos(k->theta);
    const float s = std::sin(k->theta);
    // Only offsets within 2.5 bin widths on both rotated axes reach a bin.
    const auto narrow = [&](float dy, int *pFirst, int *pLast) {
        NarrowToRotatedSquare(at, c, s, 2.5f * fSBP, dy, pFirst, pLast);
    };
    ForEachWindowSample(at, W, narrow, [&](int xs, int ys, float dx, float dy) {
        const float nx = (c * dx + s * dy) / fSBP;
        const float ny = (-s * dx + c * dy) / fSBP;
        // Bin i of -2 … 1 is centred at i + 0.5; bx is the bin below the sample, and it is
        // interpolated with bx and bx + 1.
        const int bx = static_cast<int>(std::floor(nx - 0.5f));
        const int by = static_cast<int>(std::floor(ny - 0.5f));
        // A sample whose two neighbouring bins lie outside the 4 x 4 grid
        // on either axis adds nothing.
        if (bx < -3 || bx > 1 || by < -3 || by > 1) {
            return;
        }
        const float *g = pGrad + 2 * (static_cast<size_t>(ys) * at.w + xs);
        // The gradient angle relative to the keypoint's orientation, brought into 0 … 2 pi.
        float fAlpha = WrapAngle(k->theta - g[1]);
        if (fAlpha < 0.0f) {
            fAlpha += kTwoPi;
        }
        const float nt = 8.0f * fAlpha / kTwoPi;
        // A Gaussian over the grid with a sigma of two bins, times the gradient magnitude.
        const float fWeight = std::exp(-(nx * nx + ny * ny) / 8.0f) * g[0];
        const int bt = static_cast<int>(std::floor(nt));
        const float rx = nx - (static_cast<float>(bx) + 0.5f);
        const float ry = ny - (static_cast<float>(by) + 0.5f);
        const float rt = nt - static_cast<float>(bt);
        // Trilinear split: rx = 0.3 gives 0.7 of the weight to bin bx and 0.3 to bx + 1.
        for (int dbx = 0; dbx <= 1; ++dbx) {
            const int binX = bx + dbx;
            if (binX < -2 || binX > 1) {
                continue;
            }
            for (int dby = 0; dby <= 1; ++dby) {
                const int binY = by + dby;
                if (binY < -2 || binY > 1) {
                    continue;
                }
                for (int dbt = 0; dbt <= 1; ++dbt) {
                    // Angle bins wrap: bt = 7 with dbt = 1 lands in bin 0.
                    const int binT = ((bt + dbt) % 8 + 8) % 8;
                    // Layout: 32 values per grid row, 8 per column, angle innermost.
                    d[(binY + 2) * 32 + (binX + 2) * 8 + binT] +=
                        fWeight * std::fabs(1.0f - dbx - rx) * std::fabs(1.0f - dby - ry) * std::fabs(1.0f - dbt - rt);
                }
            }
        }
    });

    auto normalise = [&d]() {
        float fSum = 0.0f;
        for (float v : d) {
            fSum += v * v;
        }
        const float fNorm = std::sqrt(fSum);
        if (fNorm == 0.0f) {
            return false;
        }
        for (float &v : d) {
            v /= fNorm;
        }
        return true;
    };
    // A window with no gradient leaves all 128 bytes zero.
    k->itsOriFV.assign(128, 0);
    if (!normalise()) {
        return;
    }
    for (float &v : d) {
        // Values are clipped at 0.2, then normalised again.
        v = std::min(v, 0.2f);
    }
    normalise();
    for (int i = 0; i < 128; ++i) {
        // 512 times the value, clamped: 0.2 becomes byte 102.
        k->itsOriFV[i] = QuantiseDescriptorValue(d[i]);
    }
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

SIFTObject *SIFT_Create(const SIFTImage *image)
{
    if (image == nullptr) {
        return nullptr;
    }
    SIFTObject *object = new SIFTObject();
    // A refused image leaves an object that finds nothing.
    object->SetImage(image);
    // Runs after SetImage, as the octave count comes from the image's smaller side.
    object->SetDefaults();
    return object;
}

int SIFT_Compute(SIFTObject *object, int progressFrom, int progressTo, void *user, StitchProgressProc progress)
{
    if (object == nullptr) {
        return -2;
    }
    // Report reads the callback and its user value from the object.
    object->user = user;
    object->progress = progress;
    return object->Compute(progressFrom, progressTo);
}

void SIFT_Destroy(SIFTObject **object)
{
    if (object == nullptr || *object == nullptr) {
        return;
    }
    // The destructor also deletes the keypoints; the caller's pointer is cleared, so a second
    // destroy does nothing.
    delete *object;
    *object = nullptr;
}
