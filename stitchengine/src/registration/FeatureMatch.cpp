#include "registration/FeatureMatch.h"

#include "registration/LinkConfirm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#define STITCH_UNIT "FeatureMatch"

namespace {

// Matches at most this many are all paired for the fit's hypotheses; past
// it, this many pairs are drawn by a fixed sequence.
constexpr size_t kAllPairsUpTo = 64;
constexpr int kDrawnPairs = 2016;
// Two matches closer than this (feature-level pixels) in A give no turn or
// scale worth fitting.
constexpr double kLeastSpan = 4.0;
// Scales outside 1/5 ... 5 are no view change between two photos.
constexpr double kLargestScale = 5.0;
// A similarity within these of the identity is a plain offset.
constexpr double kOffsetScale = 0.1;
constexpr double kOffsetAngle = 0.1;

struct Match {
    double ax, ay; // A's feature
    double bx, by; // B's
    int32_t nDistance;
};

// x_B = z x_A + t in complex numbers: z = (zr, zi) holds scale and turn.
struct Similarity {
    double zr = 1.0;
    double zi = 0.0;
    double tx = 0.0;
    double ty = 0.0;
};

bool Agrees(const Similarity &s, const Match &m)
{
    const double ex = s.zr * m.ax - s.zi * m.ay + s.tx - m.bx;
    const double ey = s.zi * m.ax + s.zr * m.ay + s.ty - m.by;
    return ex * ex + ey * ey <= kFeatureTolerance * kFeatureTolerance;
}

int CountAgreeing(const Similarity &s, const std::vector<Match> &matches)
{
    int n = 0;
    for (const Match &m : matches) {
        n += Agrees(s, m) ? 1 : 0;
    }
    return n;
}

// The least-squares similarity of the agreeing matches; false when they
// span no distance.
bool FitAgreeing(const std::vector<Match> &matches, Similarity *pS)
{
    double sax = 0.0, say = 0.0, sbx = 0.0, sby = 0.0;
    int n = 0;
    for (const Match &m : matches) {
        if (Agrees(*pS, m)) {
            sax += m.ax;
            say += m.ay;
            sbx += m.bx;
            sby += m.by;
            ++n;
        }
    }
    if (n < 2) {
        return false;
    }
    const double cax = sax / n, cay = say / n, cbx = sbx / n, cby = sby / n;
    double dot = 0.0, cross = 0.0, norm = 0.0;
    for (const Match &m : matches) {
        if (!Agrees(*pS, m)) {
            continue;
        }
        const double ax = m.ax - cax, ay = m.ay - cay, bx = m.bx - cbx, by = m.by - cby;
        dot += ax * bx + ay * by;
        cross += ax * by - ay * bx;
        norm += ax * ax + ay * ay;
    }
    if (!(norm > 0.0)) {
        return false;
    }
    Similarity s;
    s.zr = dot / norm;
    s.zi = cross / norm;
    s.tx = cbx - (s.zr * cax - s.zi * cay);
    s.ty = cby - (s.zi * cax + s.zr * cay);
    *pS = s;
    return true;
}

// The similarity through two matches; false when it is none a view change
// gives.
bool Through(const Match &p, const Match &q, Similarity *pS)
{
    const double ax = q.ax - p.ax, ay = q.ay - p.ay;
    const double bx = q.bx - p.bx, by = q.by - p.by;
    const double norm = ax * ax + ay * ay;
    if (norm < kLeastSpan * kLeastSpan) {
        return false;
    }
    Similarity s;
    s.zr = (ax * bx + ay * by) / norm;
    s.zi = (ax * by - ay * bx) / norm;
    const double dScale = std::hypot(s.zr, s.zi);
    if (!(dScale >= 1.0 / kLargestScale && dScale <= kLargestScale)) {
        return false;
    }
    s.tx = p.bx - (s.zr * p.ax - s.zi * p.ay);
    s.ty = p.by - (s.zi * p.ax + s.zr * p.ay);
    *pS = s;
    return true;
}

// Every B feature's nearest A feature by descriptor, where it is clearly
// nearer than the second nearest; one match per A feature (the nearest) and
// per place (features found twice at one spot, with two orientations,
// count once).
std::vector<Match> RatioMatches(const SIFTObject &a, const SIFTObject &b)
{
    struct Pair {
        const Keypoint *pA;
        const Keypoint *pB;
        int32_t nDistance;
    };
    std::vector<Pair> pairs;
    for (const Keypoint *kB : b.keypoints) {
        int64_t nBest = std::numeric_limits<int64_t>::max();
        int64_t nSecond = std::numeric_limits<int64_t>::max();
        const Keypoint *pBest = nullptr;
        for (const Keypoint *kA : a.keypoints) {
            const int64_t d = kA->DescriptorDistance(kB);
            if (d < nBest) {
                nSecond = nBest;
                nBest = d;
                pBest = kA;
            } else if (d < nSecond) {
                nSecond = d;
            }
        }
        if (pBest != nullptr && double(nBest) < kFeatureRatio * double(nSecond)) {
            pairs.push_back(Pair{pBest, kB, int32_t(std::min<int64_t>(nBest, INT32_MAX))});
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair &l, const Pair &r) { return l.nDistance < r.nDistance; });
    std::vector<Match> matches;
    for (const Pair &p : pairs) {
        bool bTaken = false;
        for (const Match &m : matches) {
            if ((std::fabs(m.ax - p.pA->x) <= 1.0 && std::fabs(m.ay - p.pA->y) <= 1.0) ||
                (std::fabs(m.bx - p.pB->x) <= 1.0 && std::fabs(m.by - p.pB->y) <= 1.0)) {
                bTaken = true;
                break;
            }
        }
        if (!bTaken) {
            matches.push_back(Match{p.pA->x, p.pA->y, p.pB->x, p.pB->y, p.nDistance});
        }
    }
    return matches;
}

} // namespace

int FeatureLevel(const CStitchContext &context)
{
    const CImageGrid &grid = context.m_grid;
    int nSide = 0;
    for (int i = 0; grid.m_pRecords != nullptr && i < std::min(grid.m_nCount, grid.m_nCapacity); ++i) {
        const PhotoSource &photo = grid.m_pRecords[i].m_photo;
        const int nLonger = std::max(photo.nWidth, photo.nHeight);
        if (nLonger > 0 && (nSide == 0 || nLonger < nSide)) {
            nSide = nLonger;
        }
    }
    int l = 0;
    while (l < 30 && (nSide >> l) > kFeatureSide) {
        ++l;
    }
    return std::max(0, std::min(context.m_nCoarsestLevel, l));
}

namespace {

// MatchFeatures with B's centre in A at the feature level, and the mean of
// A's less B's position over the agreeing matches (feature-level pixels):
// B's offset in A where the fit is near a plain offset.
FeatureLink FitFeatures(const SIFTObject &a, const SIFTObject &b, double *pMeanX, double *pMeanY)
{
    *pMeanX = 0.0;
    *pMeanY = 0.0;
    FeatureLink link;
    const std::vector<Match> matches = RatioMatches(a, b);
    link.nMatches = int(matches.size());
    if (matches.size() < 2) {
        return link;
    }
    // Hypotheses through two matches each: every pair of a few matches,
    // else pairs drawn by a fixed sequence (the same answer every run).
    Similarity best;
    int nBest = 0;
    auto tryPair = [&](size_t i, size_t j) {
        Similarity s;
        if (i == j || !Through(matches[i], matches[j], &s)) {
            return;
        }
        const int n = CountAgreeing(s, matches);
        if (n > nBest) {
            nBest = n;
            best = s;
        }
    };
    const size_t n = matches.size();
    if (n <= kAllPairsUpTo) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                tryPair(i, j);
            }
        }
    } else {
        uint32_t nState = 2008u;
        auto next = [&nState]() {
            nState = nState * 1664525u + 1013904223u;
            return nState >> 8;
        };
        for (int k = 0; k < kDrawnPairs; ++k) {
            const size_t i = next() % n;
            const size_t j = next() % n;
            tryPair(i, j);
        }
    }
    if (nBest < 2) {
        return link;
    }
    // Refined over the matches that agree, twice: the second fit's
    // agreement is the answer.
    for (int round = 0; round < 2; ++round) {
        Similarity refined = best;
        if (!FitAgreeing(matches, &refined)) {
            break;
        }
        best = refined;
    }
    link.nInliers = CountAgreeing(best, matches);
    link.dScale = std::hypot(best.zr, best.zi);
    link.dAngle = std::atan2(best.zi, best.zr);
    // A's point z^-1 (c - t) under B's centre c.
    const double cx = 0.5 * (b.width - 1) - best.tx;
    const double cy = 0.5 * (b.height - 1) - best.ty;
    const double dNorm = best.zr * best.zr + best.zi * best.zi;
    link.dCentreX = (best.zr * cx + best.zi * cy) / dNorm;
    link.dCentreY = (best.zr * cy - best.zi * cx) / dNorm;
    for (const Match &m : matches) {
        if (Agrees(best, m)) {
            *pMeanX += (m.ax - m.bx) / link.nInliers;
            *pMeanY += (m.ay - m.by) / link.nInliers;
        }
    }
    return link;
}

// Whether `part`, shrunk by about `dScale` with its centre near (px, py)
// of `whole` at `nLevel`, correlates as a detail shot of it does.
bool ShrunkWhereFitPutsIt(int nLevel, CStitchImage &whole, CStitchImage &part, double dScale, double px, double py,
                          double dConfirm = kEnlargedConfirm)
{
    double dScore = std::numeric_limits<double>::quiet_NaN();
    for (const double dStep : kDetailScaleSteps) {
        const double d = EnlargedPartCorrelation(nLevel, whole, part, dScale * dStep, px, py, kDetailReach);
        if (!std::isnan(d) && !(d <= dScore)) {
            dScore = d;
        }
    }
    return dScore >= dConfirm;
}

// A fit of a few features or more, about as upright as the photo.
bool FitsAsDetail(const FeatureLink &fit)
{
    return fit.nInliers >= kDetailMinInliers && std::fabs(fit.dAngle) <= kDetailAngle;
}

} // namespace

FeatureLink MatchFeatures(const SIFTObject &a, const SIFTObject &b)
{
    double dMeanX = 0.0;
    double dMeanY = 0.0;
    return FitFeatures(a, b, &dMeanX, &dMeanY);
}

const SIFTObject *PhotoFeatures(CStitchContext &context, CStitchImage &record)
{
    return PhotoFeatures(context, record, FeatureLevel(context));
}

const SIFTObject *PhotoFeatures(CStitchContext &context, CStitchImage &record, int nLevel)
{
    const QString &strPath = record.m_photo.strPath;
    if (context.m_features.Holds(strPath, nLevel)) {
        return context.m_features.Find(strPath, nLevel);
    }
    SIFTObject *pObject = nullptr;
    const RECT whole = {0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    LevelFeatures(record, nLevel, whole, FeatureProgress::Silent, &pObject);
    return context.m_features.Keep(strPath, nLevel, SIFTObjectPtr(pObject));
}

FeatureLink MatchPhotoFeatures(CStitchContext &context, CStitchImage &a, CStitchImage &b)
{
    const SIFTObject *pA = PhotoFeatures(context, a);
    const SIFTObject *pB = PhotoFeatures(context, b);
    if (pA == nullptr || pB == nullptr) {
        return FeatureLink();
    }
    double dMeanX = 0.0;
    double dMeanY = 0.0;
    FeatureLink link = FitFeatures(*pA, *pB, &dMeanX, &dMeanY);
    // From the feature level to the coarsest.
    const double dFactor = double(LevelFactor(context.m_nCoarsestLevel - FeatureLevel(context)));
    link.dCentreX /= dFactor;
    link.dCentreY /= dFactor;
    if (FeaturesAgree(link) && std::fabs(link.dScale - 1.0) < kOffsetScale && std::fabs(link.dAngle) < kOffsetAngle) {
        link.bOffset = true;
        link.dx = int(std::lround(dMeanX / dFactor));
        link.dy = int(std::lround(dMeanY / dFactor));
    }
    return link;
}

int EnlargedByFeatures(CStitchContext &context, CStitchImage &a, CStitchImage &b, CStitchImage **ppLooksEnlarged)
{
    if (ppLooksEnlarged != nullptr) {
        *ppLooksEnlarged = nullptr;
    }
    const FeatureLink link = MatchPhotoFeatures(context, a, b);
    if (!FitsAsDetail(link)) {
        return 0;
    }
    // The enlarged photo shrunk where the fit puts it in the other.
    auto confirmed = [&](CStitchImage &whole, CStitchImage &part, const FeatureLink &fit) {
        const int nLevel = FeatureLevel(context);
        const double dFactor = double(LevelFactor(context.m_nCoarsestLevel - nLevel));
        return ShrunkWhereFitPutsIt(nLevel, whole, part, fit.dScale, fit.dCentreX * dFactor, fit.dCentreY * dFactor);
    };
    if (link.dScale >= kDetailScale) {
        if (confirmed(a, b, link)) {
            return 1;
        }
        if (ppLooksEnlarged != nullptr) {
            *ppLooksEnlarged = &b;
        }
        return 0;
    }
    if (link.dScale <= 1.0 / kDetailScale) {
        const FeatureLink back = MatchPhotoFeatures(context, b, a);
        if (!FitsAsDetail(back) || !(back.dScale >= kDetailScale)) {
            return 0;
        }
        if (confirmed(b, a, back)) {
            return -1;
        }
        if (ppLooksEnlarged != nullptr) {
            *ppLooksEnlarged = &a;
        }
    }
    return 0;
}

bool EnlargedByFinerFeatures(CStitchContext &context, CStitchImage &whole, CStitchImage &part)
{
    const int nWhole = std::max(0, FeatureLevel(context) - 1);
    const SIFTObject *pWhole = PhotoFeatures(context, whole, nWhole);
    if (pWhole == nullptr) {
        return false;
    }
    // The part one level coarser than the whole meets it at half its
    // factor, two levels coarser at a quarter: a factor of 2 ... 8 meets
    // the whole's features at 1 ... 2 one way or the other.
    for (int nStep = 1; nStep <= kFinerPartSteps && nWhole + nStep <= context.m_nCoarsestLevel; ++nStep) {
        const SIFTObject *pPart = PhotoFeatures(context, part, nWhole + nStep);
        if (pPart == nullptr) {
            continue;
        }
        double dMeanX = 0.0;
        double dMeanY = 0.0;
        FeatureLink fit = FitFeatures(*pWhole, *pPart, &dMeanX, &dMeanY);
        fit.dScale *= double(LevelFactor(nStep));
        if (!FitsAsDetail(fit) || fit.nInliers < kFinerMinInliers || !(fit.dScale >= kDetailScale)) {
            continue;
        }
        // Many features agreeing on a large factor, the part's frame lying
        // inside the whole where they put it, tell it alone: the part
        // shrunk that many times is too small for its correlation to say
        // much. Otherwise it is confirmed one level coarser than the
        // whole, where the part shrunk shows the whole's detail as the
        // features found it.
        const double dHalfW = 0.5 * pPart->width * double(LevelFactor(nStep)) / fit.dScale;
        const double dHalfH = 0.5 * pPart->height * double(LevelFactor(nStep)) / fit.dScale;
        const double c = std::fabs(std::cos(fit.dAngle));
        const double sn = std::fabs(std::sin(fit.dAngle));
        const double dReachX = c * dHalfW + sn * dHalfH;
        const double dReachY = sn * dHalfW + c * dHalfH;
        const bool bInside = fit.dCentreX - dReachX >= -kFinerFrameSlack &&
                             fit.dCentreX + dReachX <= pWhole->width - 1 + kFinerFrameSlack &&
                             fit.dCentreY - dReachY >= -kFinerFrameSlack &&
                             fit.dCentreY + dReachY <= pWhole->height - 1 + kFinerFrameSlack;
        if (bInside && fit.nInliers >= kFeatureMinInliers && fit.dScale >= kFinerAloneScale) {
            return true;
        }
        if (ShrunkWhereFitPutsIt(nWhole + 1, whole, part, fit.dScale, fit.dCentreX / 2, fit.dCentreY / 2,
                                 kFinerConfirm)) {
            return true;
        }
    }
    return false;
}
