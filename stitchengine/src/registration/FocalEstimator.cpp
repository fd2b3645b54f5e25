// Focal-length estimation for the rotation model.

#include "registration/FocalEstimator.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <cmath>

namespace {

// Bounds of the focal length as multiples of the largest photo side.
constexpr double kLowestFocal = 0.5;
constexpr double kHighestFocal = 5.0;
constexpr double kGoldenRatio = 0.6180339887498949;
// The search stops when its interval is this narrow (level pixels).
constexpr double kStopWidth = 0.1;
// A result this close to the lower bound counts as stuck there.
constexpr double kStuckDistance = 0.5;
constexpr double kTwoPi = 6.283185307179586;

// Mean x of the first (bFirst) or second points of a set; needs count > 0.
double meanX(const PairPointSet &set, bool bFirst)
{
    const int n = std::min(set.nCount, kMaxPairPoints);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += bFirst ? set.pairs[i].ptImage.x : set.pairs[i].ptNeighbour.x;
    }
    return sum / n;
}

// The angle at the camera between two rays whose lengths and chord in the
// image plane are given, by the law of cosines. Rounding can push the cosine
// a hair outside [-1, 1] (two nearly equal points); it is held inside so
// that the angle stays a number.
double rayAngle(double lengthSqI, double lengthSqJ, double chordSq)
{
    const double denominator = 2.0 * std::sqrt(lengthSqI) * std::sqrt(lengthSqJ);
    if (!(denominator > 0.0)) {
        return 0.0;
    }
    return std::acos(std::clamp((lengthSqI + lengthSqJ - chordSq) / denominator, -1.0, 1.0));
}

} // namespace

CFocalEstimator::CFocalEstimator(CStitchContext *pContext) : m_pContext(pContext) {}

CFocalEstimator::~CFocalEstimator() = default;

int CFocalEstimator::Estimate(int nLevel, FocalEstimate *pResult)
{
    const double dMaxSide = static_cast<double>(std::max(g_nMaxWidth, g_nMaxHeight));
    FocalEstimate result;
    result.nModel = m_pContext->m_nModel;
    double dFocal = 0.0;
    bool bMeasured = false;
    if (m_pContext->m_grid.m_nLayout == STITCH_360) {
        dFocal = LoopFocal(nLevel, &bMeasured);
    }
    if (!bMeasured) {
        // Also a ring that cannot be measured around: the search needs no
        // complete ring.
        dFocal = GoldenSearch(nLevel, dMaxSide);
    }
    const double dLow = kLowestFocal * dMaxSide;
    result.dFocal = dFocal < dLow ? dLow : std::min(kHighestFocal * dMaxSide, dFocal);
    if (pResult) {
        *pResult = result;
    }
    return 0;
}

double CFocalEstimator::LoopFocal(int nLevel, bool *pMeasured)
{
    const CImageGrid &grid = m_pContext->m_grid;
    const int n = grid.m_nCols;
    if (pMeasured) {
        *pMeasured = false;
    }
    if (n <= 0) {
        return 0.0;
    }
    double dCircumference = 0.0;
    for (int q = 0; q < n; ++q) {
        const CStitchImage *pQ = grid.GetAt(q, 0);
        const CStitchImage *pP = grid.GetAt(q == 0 ? n - 1 : q - 1, 0);
        // Without pairs on both sides of a photo the ring cannot be
        // followed across it.
        if (pQ == nullptr || pP == nullptr || pQ->m_right.points.nCount <= 0 || pP->m_right.points.nCount <= 0) {
            return 0.0;
        }
        // q's own points towards its right neighbour minus where its left
        // neighbour's matches lie in q: how far the ring moves on across q.
        dCircumference += meanX(pQ->m_right.points, true) - meanX(pP->m_right.points, false);
    }
    if (pMeasured) {
        *pMeasured = true;
    }
    return LevelFactor(nLevel) * dCircumference / kTwoPi;
}

double CFocalEstimator::GoldenSearch(int nLevel, double dMaxSide)
{
    const double dFactor = LevelFactor(nLevel);
    double lo = kLowestFocal * dMaxSide / dFactor;
    double hi = kHighestFocal * dMaxSide / dFactor;
    const double lo0 = lo;
    const double e = (hi - lo) * kGoldenRatio;
    double x1 = hi - e;
    double x2 = lo + e;
    double f1 = Objective(nLevel, x1);
    double f2 = Objective(nLevel, x2);
    while (x2 - x1 > kStopWidth) {
        if (f2 > f1) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = lo + (hi - x2);
            f1 = Objective(nLevel, x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + (hi - x1);
            f2 = Objective(nLevel, x2);
        }
    }
    const double mid = (x1 + x2) / 2.0;
    if (mid - lo0 < kStuckDistance) {
        return kHighestFocal * dMaxSide * dFactor;
    }
    return dFactor * mid;
}

double CFocalEstimator::Objective(int nLevel, double dFocal)
{
    const CImageGrid &grid = m_pContext->m_grid;
    double sum = 0.0;
    if (grid.m_nLayout < STITCH_HORIZONTAL || grid.m_nLayout > STITCH_TILE) {
        return sum;
    }
    grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByRows, [&](const NeighbourPair &pair) {
        if (pair.pA && pair.pB) {
            sum += PairError(pair.pA, pair.pB, nLevel, pair.side, dFocal);
        }
    });
    return sum;
}

double CFocalEstimator::PairError(const CStitchImage *pA, const CStitchImage *pB, int nLevel, PairSide side,
                                  double dFocal)
{
    const PairPointSet &set = pA->Side(side).points;
    const int c = std::min(set.nCount, kMaxPairPoints);
    if (c <= 0) {
        return 0.0;
    }
    // The trial focal length is the level's already: only the centres are
    // taken from the cameras.
    const LevelCamera a = CameraAtLevel(pA->m_photo, 0.0, nLevel);
    const LevelCamera b = CameraAtLevel(pB->m_photo, 0.0, nLevel);
    const double cax = a.dCx;
    const double cay = a.dCy;
    const double cbx = b.dCx;
    const double cby = b.dCy;
    double sum = 0.0;
    for (int i = 0; i < c; ++i) {
        const ControlPointPair &pi = set.pairs[i];
        for (int j = i + 1; j < c; ++j) {
            const ControlPointPair &pj = set.pairs[j];
            sum += AngleError(pi.ptImage.x - cax, pi.ptImage.y - cay, pj.ptImage.x - cax, pj.ptImage.y - cay,
                              pi.ptNeighbour.x - cbx, pi.ptNeighbour.y - cby, pj.ptNeighbour.x - cbx,
                              pj.ptNeighbour.y - cby, dFocal);
        }
    }
    return sum;
}

double CFocalEstimator::AngleError(double aix, double aiy, double ajx, double ajy, double bix, double biy, double bjx,
                                   double bjy, double dFocal)
{
    const double ff = dFocal * dFocal;
    const double lenSqAi = aix * aix + aiy * aiy + ff;
    const double lenSqAj = ajx * ajx + ajy * ajy + ff;
    const double lenSqBi = bix * bix + biy * biy + ff;
    const double lenSqBj = bjx * bjx + bjy * bjy + ff;
    const double chordSqA = (aix - ajx) * (aix - ajx) + (aiy - ajy) * (aiy - ajy);
    const double chordSqB = (bix - bjx) * (bix - bjx) + (biy - bjy) * (biy - bjy);
    const double alphaA = rayAngle(lenSqAi, lenSqAj, chordSqA);
    const double alphaB = rayAngle(lenSqBi, lenSqBj, chordSqB);
    return std::fabs(alphaA - alphaB) *
           (std::sqrt(lenSqAi) + std::sqrt(lenSqBi) + std::sqrt(lenSqAj) + std::sqrt(lenSqBj));
}
