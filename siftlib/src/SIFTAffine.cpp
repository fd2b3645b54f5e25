/*
 * Matches the SIFT keypoints of two images into control point pairs. SIFT_Match pairs keypoints by
 * descriptor distance among similarly oriented ones, then thins a long list with a
 * four-dimensional Hough vote on offset, scale change and orientation change. It then keeps the
 * RANSAC inliers of an affine model, refits the model by least squares and gives up on an
 * implausible one. Surviving matches are rounded to pixels and kept only away from the borders and
 * apart from earlier pairs; they are returned only when more than four remain.
 */
#include "SIFTAffine.h"

#include "base/LinearSolver.h"
#include "base/Platform.h"

#include <algorithm>
#include <cmath>

#define STITCH_UNIT "SIFTAffine"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
// Keypoints whose orientations differ by more than this are not compared.
constexpr double kOrientationTolerance = 0.2;
// Upper bound on the nearest descriptor distance for a match to be accepted at all.
constexpr int64_t kLargestBestDistance = 80000;
// The Hough vote runs, and thins down to, this many matches.
constexpr size_t kHoughLimit = 41;
// Bins per axis; four axes of 8 give 4096 cells, indexed x·512 + y·64 + s·8 + t.
constexpr int kHoughBins = 8;
constexpr double kRansacThreshold = 100.0; // squared pixels
constexpr double kRansacConfidence = 0.95;
constexpr int kRansacIterations = 500;
// Seed passed to StitchSeedRandom each time a RansacAffine is built.
constexpr uint32_t kRansacSeed = 2008;

// Least-squares affine map from the first keypoints to the second ones;
// a singular system leaves the zero model.
void FitAffine(int count, const KeypointMatch *pMatches, float model[6])
{
    // Each match gives two rows, x' = m0·x + m1·y + m4 and y' = m2·x + m3·y + m5, so the
    // translation is stored last in model[4] and model[5].
    const int rows = 2 * count;
    std::vector<float> a(static_cast<size_t>(rows) * 6, 0.0f);
    std::vector<float> b(static_cast<size_t>(rows));
    for (int i = 0; i < count; ++i) {
        const Keypoint *p = pMatches[i].first;
        const Keypoint *q = pMatches[i].second;
        float *r0 = a.data() + static_cast<size_t>(2 * i) * 6;
        float *r1 = r0 + 6;
        r0[0] = p->x;
        r0[1] = p->y;
        r0[4] = 1.0f;
        r1[2] = p->x;
        r1[3] = p->y;
        r1[5] = 1.0f;
        b[2 * i] = q->x;
        b[2 * i + 1] = q->y;
    }
    // The zero model has determinant 0, so Fit reports it as failed and IsPlausibleAffineModel
    // rejects it.
    std::fill(model, model + 6, 0.0f);
    SolveLeastSquares(model, a.data(), b.data(), rows, 6);
}

void SetIdentity(float model[6])
{
    model[0] = 1.0f;
    model[1] = 0.0f;
    model[2] = 0.0f;
    model[3] = 1.0f;
    model[4] = 0.0f;
    model[5] = 0.0f;
}

// Walks the list in order and drops every match `drop` names, but stops
// dropping once no more than `floor` matches are left.
template <typename Pred>
void EraseDownTo(std::vector<KeypointMatch> &matches, size_t floor, Pred drop)
{
    // Decisions are made front to back: once the floor is reached, later matches stay even if drop
    // names them. For example, 45 matches with floor 41 and 10 named lose only the first 4 named.
    std::vector<KeypointMatch> kept;
    kept.reserve(matches.size());
    size_t remaining = matches.size();
    for (size_t i = 0; i < matches.size(); ++i) {
        if (remaining > floor && drop(i)) {
            --remaining;
            continue;
        }
        kept.push_back(matches[i]);
    }
    matches.swap(kept);
}

// Pairs every keypoint of B with its nearest keypoint of A of a similar
// orientation when the nearest is clearly nearer than the second nearest.
void MatchDescriptors(const std::vector<Keypoint *> &a, const std::vector<Keypoint *> &b,
                      std::vector<KeypointMatch> &matches)
{
    // Start value meaning no candidate yet: the descriptor length times 255² = 65025. It also
    // serves as the second distance when only one keypoint passes the orientation test.
    const int64_t nLargest = static_cast<int64_t>(a.front()->itsOriFV.size()) * 65025;
    for (Keypoint *kB : b) {
        int64_t nBest = nLargest;
        int64_t nSecond = nLargest;
        Keypoint *pCandidate = nullptr;
        for (Keypoint *kA : a) {
            // No wrap-around at 2 pi: orientations either side of 0 differ.
            if (!(std::fabs(kA->theta - kB->theta) <= kOrientationTolerance)) {
                continue;
            }
            const int64_t d = kA->DescriptorDistance(kB);
            // nSecond ends as the second smallest distance among compared keypoints; a tie with
            // the best counts as the second.
            if (d < nBest) {
                nSecond = nBest;
                nBest = d;
                pCandidate = kA;
            } else {
                nSecond = std::min(nSecond, d);
            }
        }
        // Ratio test nBest/nSecond < 0.36 in integers. For example, a best of 10000 passes against
        // a second of 30000 (1,000,000 < 1,080,000) but fails against 27000 (972,000).
        if (pCandidate != nullptr && nBest <= kLargestBestDistance && nBest * 100 < nSecond * 36) {
            KeypointMatch m;
            m.first = pCandidate;
            m.second = kB;
            m.dist1 = static_cast<int32_t>(nBest);
            // Clamped so the second distance fits the 32-bit field.
            m.dist2 = static_cast<int32_t>(std::min<int64_t>(nSecond, INT32_MAX));
            matches.push_back(m);
        }
    }
}

// Keeps the matches around the strongest bin of a vote on the offset,
// orientation change and scale change, down to no fewer than 41.
void HoughThin(std::vector<KeypointMatch> &matches)
{
    struct Change {
        float dx, dy, ds, dt;
    };
    const size_t n = matches.size();
    std::vector<Change> changes(n);
    for (size_t i = 0; i < n; ++i) {
        const Keypoint *p = matches[i].first;
        const Keypoint *q = matches[i].second;
        Change &c = changes[i];
        c.dx = q->x - p->x;
        c.dy = q->y - p->y;
        c.ds = q->sigma - p->sigma;
        // The orientation change is wrapped into [−π, π] to match the range the cyclic axis is
        // binned over.
        c.dt = q->theta - p->theta;
        while (c.dt > kPi) {
            c.dt -= kTwoPi;
        }
        while (c.dt < -kPi) {
            c.dt += kTwoPi;
        }
    }
    float minX = changes[0].dx, maxX = minX;
    float minY = changes[0].dy, maxY = minY;
    float minS = changes[0].ds, maxS = minS;
    for (const Change &c : changes) {
        minX = std::min(minX, c.dx);
        maxX = std::max(maxX, c.dx);
        minY = std::min(minY, c.dy);
        maxY = std::max(maxY, c.dy);
        minS = std::min(minS, c.ds);
        maxS = std::max(maxS, c.ds);
    }
    // Each range is scaled onto 0..8 bin units; the floors 1 and 0.001 keep a zero range from
    // dividing by zero when all matches agree.
    const float nx = kHoughBins / std::max(maxX - minX, 1.0f);
    const float ny = kHoughBins / std::max(maxY - minY, 1.0f);
    const float ns = kHoughBins / std::max(maxS - minS, 0.001f);

    std::vector<float> hist(kHoughBins * kHoughBins * kHoughBins * kHoughBins, 0.0f);
    for (const Change &c : changes) {
        const HistogramBins bx = HistogramBinPair((c.dx - minX) * nx, false);
        const HistogramBins by = HistogramBinPair((c.dy - minY) * ny, false);
        // The orientation axis maps [−π, π] onto 0..8 at π/4 per bin and is the only cyclic axis.
        const HistogramBins bt = HistogramBinPair((c.dt + kPi) * 4.0f / kPi, true);
        const HistogramBins bs = HistogramBinPair((c.ds - minS) * ns, false);
        const int xBin[2] = {bx.lower, bx.upper};
        const float xW[2] = {bx.lowerWeight, bx.upperWeight};
        const int yBin[2] = {by.lower, by.upper};
        const float yW[2] = {by.lowerWeight, by.upperWeight};
        const int sBin[2] = {bs.lower, bs.upper};
        const float sW[2] = {bs.lowerWeight, bs.upperWeight};
        const int tBin[2] = {bt.lower, bt.upper};
        const float tW[2] = {bt.lowerWeight, bt.upperWeight};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                for (int k = 0; k < 2; ++k) {
                    for (int l = 0; l < 2; ++l) {
                        // Each match spreads one vote over 16 cells, the products of its two bin
                        // weights on each axis.
                        hist[xBin[i] * 512 + yBin[j] * 64 + sBin[k] * 8 + tBin[l]] += xW[i] * yW[j] * sW[k] * tW[l];
                    }
                }
            }
        }
    }
    int nWinner = 0;
    // Ties keep the lowest index, since only a strictly larger cell replaces the winner.
    float fBest = -1e-30f;
    for (int i = 0; i < static_cast<int>(hist.size()); ++i) {
        if (hist[i] > fBest) {
            fBest = hist[i];
            nWinner = i;
        }
    }
    // The cell index is decoded back into its four bin numbers, and the lower edge of each winning
    // bin is converted back into offset, scale and orientation.
    const int wx = nWinner / 512;
    const int wy = (nWinner / 64) % 8;
    const int ws = (nWinner / 8) % 8;
    const int wt = nWinner % 8;
    const float x0 = static_cast<float>(wx) / nx + minX;
    const float y0 = static_cast<float>(wy) / ny + minY;
    const float s0 = static_cast<float>(ws) / ns + minS;
    const float t0 = static_cast<float>(wt) * kPi / 4.0f - kPi;

    // A match survives when every coordinate lies where it could have voted into the winning cell,
    // from wx − 0.5 to wx + 1.5 in bin units; for orientation this is −π/8 to +3π/8 around t0.
    EraseDownTo(matches, kHoughLimit, [&](size_t i) {
        const Change &c = changes[i];
        const bool bInside = c.dx >= x0 - 0.5f / nx && c.dx <= x0 + 1.5f / nx && c.dy >= y0 - 0.5f / ny &&
                             c.dy <= y0 + 1.5f / ny && c.dt >= t0 - kPi / 8.0f && c.dt <= t0 + 3.0f * kPi / 8.0f &&
                             c.ds >= s0 - 0.5f / ns && c.ds <= s0 + 1.5f / ns;
        return !bInside;
    });
}

} // namespace

bool IsPlausibleAffineModel(const float model[6])
{
    float m0 = model[0], m1 = model[1], m2 = model[2], m3 = model[3];
    // A near-zero determinant means the map flattens the image, and such a model is rejected
    // outright.
    const float det = m0 * m3 - m1 * m2;
    if (!(std::fabs(det) > 1.0e-10f)) {
        return false;
    }
    STITCH_ASSERT(fabsf(det) > 1.0e-10);
    float w = 1.0f;
    // A mirroring map is negated so the steps below see a positive determinant; w keeps the sign
    // for the shear term.
    if (det < 0.0f) {
        m0 = -m0;
        m1 = -m1;
        m2 = -m2;
        m3 = -m3;
        w = -1.0f;
    }
    // (c, s) is the rotation taken out of the linear part, sx and sy are the remaining scales and
    // k the shear. For example, a pure scale of 2 gives v = 4, u = 0, c = 1, s = 0, sx = sy = 2
    // and k = 0, which passes.
    const float v = m0 + m3;
    const float u = m1 - m2;
    const float h = std::sqrt(v * v + u * u);
    if (!(h > 0.0f)) {
        return false;
    }
    const float c = v / h;
    const float s = u / h;
    const float sx = m0 * c - m2 * s;
    const float sy = m3 * c + m1 * s;
    const float k = (m0 * s + m2 * c) * w / h;
    auto withinScale = [](float f) { return std::fabs(f) <= 10.0f && std::fabs(f) >= 0.1f; };
    // Both scales must lie between 0.1 and 10 in magnitude, and the shear may be at most twice
    // either scale.
    return withinScale(sx) && withinScale(sy) && std::fabs(k / sx) <= 2.0f && std::fabs(k / sy) <= 2.0f;
}

// ---------------------------------------------------------------------------
// RansacAffine
// ---------------------------------------------------------------------------

RansacAffine::RansacAffine()
{
    // The caller sets the data, sample size and flags before Run; the model starts as the
    // identity.
    m_nData = 0;
    m_nSampleSize = 0;
    StitchSeedRandom(kRansacSeed);
    SetIdentity(m_fModel);
}

double RansacAffine::Residual(KeypointMatch sample)
{
    const float x = sample.first->x;
    const float y = sample.first->y;
    // Squared pixel distance between the mapped first point and the second, compared against
    // kRansacThreshold (100, a 10-pixel radius).
    const float ex = m_fModel[0] * x + m_fModel[1] * y + m_fModel[4] - sample.second->x;
    const float ey = m_fModel[2] * x + m_fModel[3] * y + m_fModel[5] - sample.second->y;
    return ex * ex + ey * ey;
}

bool RansacAffine::Fit(int count, KeypointMatch *pSamples)
{
    // Two or fewer samples cannot fix six unknowns, so the identity is taken and accepted.
    if (count <= 2) {
        SetIdentity(m_fModel);
        return true;
    }
    FitAffine(count, pSamples, m_fModel);
    // A fit is accepted only if its linear part is not singular.
    return std::fabs(m_fModel[0] * m_fModel[3] - m_fModel[1] * m_fModel[2]) > 1e-10f;
}

void RansacAffine::FitNoCheck(int count, KeypointMatch *pSamples)
{
    // The same fit as Fit, without the determinant test.
    if (count <= 2) {
        SetIdentity(m_fModel);
        return;
    }
    FitAffine(count, pSamples, m_fModel);
}

// ---------------------------------------------------------------------------
// Matching
// ---------------------------------------------------------------------------

HistogramBins HistogramBinPair(float c, bool bCyclic)
{
    // c is in bin units over 0..8. A value between 0.5 and 7.5 is shared between the two bins
    // around it: c = 3.2 gives bin 2 weight 0.3 and bin 3 weight 0.7.
    HistogramBins r;
    if (c > 0.5f && c < 7.5f) {
        const float cc = c - 0.5f;
        r.lower = static_cast<int>(cc);
        r.lowerWeight = 1.0f - (cc - static_cast<float>(r.lower));
        r.upper = r.lower + 1;
        r.upperWeight = cc - static_cast<float>(r.lower);
    } else if (!bCyclic) {
        r.lower = r.upper = c <= 0.5f ? 0 : 7;
        r.lowerWeight = r.upperWeight = 0.5f;
    } else if (c <= 0.5f) {
        r.lower = 0;
        r.lowerWeight = 0.5f + c;
        r.upper = 7;
        r.upperWeight = 0.5f - c;
    } else {
        r.lower = 7;
        r.lowerWeight = 8.5f - c;
        r.upper = 0;
        r.upperWeight = c - 7.5f;
    }
    return r;
}

int SIFT_Match(SIFTObject *first, SIFTObject *second, std::vector<ControlPointPair> *out)
{
    if (first == nullptr || second == nullptr || out == nullptr) {
        // −2 flags a null argument. On every other path the output list is cleared first, and 0
        // means no usable pairs.
        return -2;
    }
    out->clear();
    if (first->keypoints.empty() || second->keypoints.empty()) {
        return 0;
    }

    std::vector<KeypointMatch> matches;
    MatchDescriptors(first->keypoints, second->keypoints, matches);
    // Fewer than three matches cannot support an affine model.
    if (matches.size() <= 2) {
        return 0;
    }
    // Thinning runs only above 41 matches and never leaves fewer than 41.
    if (matches.size() > kHoughLimit) {
        HoughThin(matches);
    }

    if (matches.size() > 3) {
        // RANSAC gets its own copy of the matches; its inlier flags are then read by index against
        // matches.
        std::vector<KeypointMatch> data(matches);
        RansacAffine ransac;
        ransac.m_nData = static_cast<int32_t>(data.size());
        ransac.m_nSampleSize = 3;
        ransac.m_pData = data.data();
        // One zero-initialised flag per match, for Run to mark inliers.
        ransac.m_pInlierFlags = new uint8_t[data.size()]();
        if (ransac.Run(kRansacThreshold, kRansacConfidence, kRansacIterations)) {
            const uint8_t *flags = ransac.m_pInlierFlags;
            // Outliers are dropped in order, but at least three matches remain.
            EraseDownTo(matches, 3, [flags](size_t i) { return flags[i] == 0; });
        } else {
            // A failed RANSAC leaves no matches, so the function returns 0 below.
            matches.clear();
        }
    }

    const int n = static_cast<int>(matches.size());
    float model[6];
    if (n > 2) {
        FitAffine(n, matches.data(), model);
    } else {
        SetIdentity(model);
    }
    // At least four matches and a plausible refit model are needed to go on.
    if (n < 4 || !IsPlausibleAffineModel(model)) {
        return 0;
    }

    const int wA = first->width, hA = first->height;
    const int wB = second->width, hB = second->height;
    for (const KeypointMatch &m : matches) {
        // Adding 0.5 before truncation rounds non-negative coordinates to the nearest pixel.
        const POINT a{static_cast<int32_t>(m.first->x + 0.5f), static_cast<int32_t>(m.first->y + 0.5f)};
        const POINT b{static_cast<int32_t>(m.second->x + 0.5f), static_cast<int32_t>(m.second->y + 0.5f)};
        // Both points must lie strictly inside their image, one pixel in from every edge: x from 1
        // to width − 2.
        if (!(a.x > 0 && a.x < wA - 1 && a.y > 0 && a.y < hA - 1 && b.x > 0 && b.x < wB - 1 && b.y > 0 &&
              b.y < hB - 1)) {
            continue;
        }
        // A pair is dropped when either of its points is within one pixel of the matching point of
        // a pair already kept, so list order decides which of two close pairs survives.
        bool bNearOther = false;
        for (const ControlPointPair &p : *out) {
            const bool bNearA = std::abs(p.ptImage.x - a.x) <= 1 && std::abs(p.ptImage.y - a.y) <= 1;
            const bool bNearB = std::abs(p.ptNeighbour.x - b.x) <= 1 && std::abs(p.ptNeighbour.y - b.y) <= 1;
            if (bNearA || bNearB) {
                bNearOther = true;
                break;
            }
        }
        if (!bNearOther) {
            out->push_back(ControlPointPair{a, b});
        }
    }
    // More than four pairs are needed; otherwise the list is emptied and 0 is returned.
    if (out->size() > 4) {
        return static_cast<int>(out->size());
    }
    out->clear();
    return 0;
}
