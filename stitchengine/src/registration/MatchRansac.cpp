/*
 * Fits and scores the model that maps a neighbour's control points (B) onto the current photo's
 * (A) for RANSAC. Run stores the sample array and a zeroed flag buffer, then runs the base
 * estimator with the Fit and Residual overrides. Fit rejects collinear point sets, then builds
 * homogeneous pixel vectors (affine) or unit rays about each optical centre (rotation). Residual
 * applies m_model the matching way. Both read g_bAffineModel, so it must not change between them.
 */
#include "registration/MatchRansac.h"

#include "image/EngineGlobals.h"
#include "registration/ModelFitter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

double Distance(const POINT &p, const POINT &q)
{
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

double SquaredDistance(const POINT &p, const POINT &q)
{
    // Subtracting in int64_t first keeps extreme coordinates from overflowing int.
    const double dx = static_cast<double>(static_cast<int64_t>(p.x) - q.x);
    const double dy = static_cast<double>(static_cast<int64_t>(p.y) - q.y);
    return dx * dx + dy * dy;
}

// trunc(value) as a coordinate, false when not finite or out of range.
bool TruncCoordinate(double dValue, int32_t *pOut)
{
    // Accepts only values whose truncation fits int32_t; the negated test also rejects NaN.
    if (!(dValue > -2147483649.0 && dValue < 2147483648.0)) {
        return false;
    }
    *pOut = static_cast<int32_t>(dValue);
    return true;
}

constexpr double kInfinite = std::numeric_limits<double>::infinity();

} // namespace

bool ArePointsCollinear(int count, const POINT *pts)
{
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            for (int k = j + 1; k < count; ++k) {
                const double a = Distance(pts[i], pts[j]);
                const double b = Distance(pts[j], pts[k]);
                const double c = Distance(pts[i], pts[k]);
                const double m = std::max(a, std::max(b, c));
                // a + b + c - 2m is the two shorter sides minus the longest, near zero on a line.
                // For (0,0), (3,0), (6,1): 3 + 3.162 - 6.083 = 0.08, below 1, so collinear.
                if (std::fabs(a + b + c - 2.0 * m) >= 1.0) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool IsDegeneratePointSet(int count, const POINT *pts)
{
    // Fewer than three points give no triples, so ArePointsCollinear alone would also answer true.
    if (count < 3) {
        return true;
    }
    return ArePointsCollinear(count, pts);
}

CMatchRansac::CMatchRansac(double centreAX, double centreAY, double centreBX, double centreBY, double focal)
    : m_centreAX(centreAX), m_centreAY(centreAY), m_centreBX(centreBX), m_centreBY(centreBY), m_focal(focal)
{
    // Both stay zero until Run installs samples.
    m_nData = 0;
    m_nSampleSize = 0;
}

double CMatchRansac::Residual(ControlPointPair *sample)
{
    const POINT &a = sample->ptImage;
    const POINT &b = sample->ptNeighbour;
    if (g_bAffineModel) {
        // The planar transfer is truncated, not rounded.
        const double *m = m_model.m;
        POINT t;
        if (!TruncCoordinate(m[0] * b.x + m[1] * b.y + m[2], &t.x) ||
            !TruncCoordinate(m[3] * b.x + m[4] * b.y + m[5], &t.y)) {
            // An unrepresentable transfer scores infinity, above any finite threshold.
            return kInfinite;
        }
        return SquaredDistance(t, a);
    }

    // Symmetric error: B into A through the model, A into B through its
    // transpose (the inverse rotation).
    double dForward = kInfinite;
    double dBackward = kInfinite;
    POINT t;
    // A failed transfer leaves its direction infinite, so the max below is infinite too.
    if (m_model.TransferPoint(m_focal, 0, b, m_centreAX, m_centreAY, m_centreBX, m_centreBY, &t)) {
        dForward = SquaredDistance(t, a);
    }
    CMatrix3 inverse;
    m_model.TransposeTo(inverse);
    if (inverse.TransferPoint(m_focal, 0, a, m_centreBX, m_centreBY, m_centreAX, m_centreAY, &t)) {
        dBackward = SquaredDistance(t, b);
    }
    // The max means a pair counts only if it fits in both directions.
    return std::max(dForward, dBackward);
}

bool CMatchRansac::Fit(int count, ControlPointPair **pSamples)
{
    if (count <= 2) {
        return false;
    }
    const size_t n = static_cast<size_t>(count);
    std::vector<POINT> ptsA(n);
    std::vector<POINT> ptsB(n);
    for (size_t i = 0; i < n; ++i) {
        ptsA[i] = pSamples[i]->ptImage;
        ptsB[i] = pSamples[i]->ptNeighbour;
    }
    // Points on a line on either side leave the model underdetermined.
    if (ArePointsCollinear(count, ptsA.data()) || ArePointsCollinear(count, ptsB.data())) {
        return false;
    }

    std::vector<CVector3> a(n);
    std::vector<CVector3> b(n);
    const bool bAffine = g_bAffineModel;
    for (size_t i = 0; i < n; ++i) {
        if (bAffine) {
            a[i] = CVector3(ptsA[i].x, ptsA[i].y, 1.0);
            b[i] = CVector3(ptsB[i].x, ptsB[i].y, 1.0);
        } else {
            // Rays from the optical centre with z = -focal, normalized so FitRotation compares
            // directions only.
            a[i] = CVector3(ptsA[i].x - m_centreAX, ptsA[i].y - m_centreAY, -m_focal);
            b[i] = CVector3(ptsB[i].x - m_centreBX, ptsB[i].y - m_centreBY, -m_focal);
            a[i].Normalize();
            b[i].Normalize();
        }
    }
    if (bAffine) {
        // Nonzero when the final Cholesky solve succeeded.
        return CModelFitter::FitPlanar(a.data(), b.data(), count, m_model, nullptr) != 0;
    }
    return CModelFitter::FitRotation(a.data(), b.data(), count, m_model);
}

bool CMatchRansac::Run(int count, ControlPointPair **pSamples, double dThreshold, double dConfidence, int maxIterations)
{
    // Freeing the old flags lets Run be called again; a negative count becomes zero.
    delete[] m_pInlierFlags;
    m_pInlierFlags = nullptr;
    m_nData = count > 0 ? count : 0;
    m_nSampleSize = 3;
    m_pData = pSamples;
    // The value-initialising () zeroes every flag, with one spare entry.
    m_pInlierFlags = new uint8_t[static_cast<size_t>(m_nData) + 1]();
    return Run(dThreshold, dConfidence, maxIterations);
}
