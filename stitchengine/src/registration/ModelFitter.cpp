#include "registration/ModelFitter.h"

#include "base/LinearSolver.h"
#include "model/StitchContext.h"
#include "registration/RedundantPhoto.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

double Determinant(const CMatrix3 &R)
{
    const double *m = R.m;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// R = U Vt from one-based 3 x 3 factors.
void ComposeRotation(double u[4][4], double v[4][4], CMatrix3 &R)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            R.m[3 * i + j] = u[i + 1][1] * v[j + 1][1] + u[i + 1][2] * v[j + 1][2] + u[i + 1][3] * v[j + 1][3];
        }
    }
}

// |a - R b|^2, R b taken as CMatrix3::Transform takes it.
inline double SquaredResidual(const CVector3 &a, const CVector3 &b, const CMatrix3 &R)
{
    const double *m = R.m;
    const CVector3 rb(m[0] * b.x + m[1] * b.y + m[2] * b.z, m[3] * b.x + m[4] * b.y + m[5] * b.z,
                      m[6] * b.x + m[7] * b.y + m[8] * b.z);
    const double dx = rb.x - a.x;
    const double dy = rb.y - a.y;
    const double dz = rb.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

namespace {

// The nine products a_r b_c of one pair, in the order the cross matrix
// takes them.
struct CrossTerms {
    double p[9];
};

CrossTerms crossTerms(const CVector3 &a, const CVector3 &b)
{
    const double av[3] = {a.x, a.y, a.z};
    const double bv[3] = {b.x, b.y, b.z};
    CrossTerms t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.p[3 * r + c] = av[r] * bv[c];
        }
    }
    return t;
}

// Adds pairs from..to-1 to a running cross sum, pair after pair as the
// plain loop adds them.
void addTerms(double sum[9], const CrossTerms *terms, int from, int to)
{
    for (int k = from; k < to; ++k) {
        for (int e = 0; e < 9; ++e) {
            sum[e] += terms[k].p[e];
        }
    }
}

// The rotation of a cross sum (row-major): the decomposition's part of
// FitRotationSVD.
bool rotationOfCross(const double cross[9], CMatrix3 &out)
{
    double u[4][4] = {};
    double v[4][4] = {};
    double w[4] = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            u[r + 1][c + 1] = cross[3 * r + c];
        }
    }
    double *pu[4] = {u[0], u[1], u[2], u[3]};
    double *pv[4] = {v[0], v[1], v[2], v[3]};
    if (!SVDecompose(pu, 3, 3, pv, w)) {
        return false;
    }
    CMatrix3 R;
    ComposeRotation(u, v, R);
    if (Determinant(R) < 0.0) {
        // U Vt is a reflection: the best proper rotation flips the
        // direction of the weakest singular value instead.
        int nWeakest = 1;
        for (int k = 2; k <= 3; ++k) {
            if (w[k] < w[nWeakest]) {
                nWeakest = k;
            }
        }
        for (int r = 1; r <= 3; ++r) {
            u[r][nWeakest] = -u[r][nWeakest];
        }
        ComposeRotation(u, v, R);
    }
    out = R;
    return true;
}

// The third smallest of n >= 3 values: three passes of a selection sort
// bring the three smallest to the front (the values are reordered).
double ThirdSmallest(double *residuals, int n)
{
    for (int pass = 0; pass < 3; ++pass) {
        int nSmallest = pass;
        for (int i = pass + 1; i < n; ++i) {
            if (residuals[i] < residuals[nSmallest]) {
                nSmallest = i;
            }
        }
        const double dTmp = residuals[pass];
        residuals[pass] = residuals[nSmallest];
        residuals[nSmallest] = dTmp;
    }
    return residuals[2];
}

// The third smallest residual |a_k - R b_k|^2 over the pairs other than
// `skipA` and `skipB`, or 0 for fewer than three: the value ThirdSmallest
// gives for them in their order. The three smallest are kept on the way;
// a NaN among the residuals (which the selection treats by its position)
// sends the pairs through ThirdSmallest itself.
double scoreWithout(const CVector3 *a, const CVector3 *b, int n, int skipA, int skipB, const CMatrix3 &R)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double s1 = kInf;
    double s2 = kInf;
    double s3 = kInf;
    int m = 0;
    bool bNaN = false;
    for (int k = 0; k < n; ++k) {
        if (k == skipA || k == skipB) {
            continue;
        }
        const double r = SquaredResidual(a[k], b[k], R);
        ++m;
        if (r < s3) {
            if (r < s2) {
                s3 = s2;
                if (r < s1) {
                    s2 = s1;
                    s1 = r;
                } else {
                    s2 = r;
                }
            } else {
                s3 = r;
            }
        } else if (r != r) {
            bNaN = true;
        }
    }
    if (m < 3) {
        return 0.0;
    }
    if (!bNaN) {
        return s3;
    }
    std::vector<double> residuals;
    residuals.reserve(static_cast<size_t>(m));
    for (int k = 0; k < n; ++k) {
        if (k != skipA && k != skipB) {
            residuals.push_back(SquaredResidual(a[k], b[k], R));
        }
    }
    return ThirdSmallest(residuals.data(), m);
}

} // namespace

bool CModelFitter::FitRotationSVD(const CVector3 *a, const CVector3 *b, int n, CMatrix3 &out)
{
    double cross[9] = {};
    for (int i = 0; i < n; ++i) {
        const CrossTerms t = crossTerms(a[i], b[i]);
        addTerms(cross, &t, 0, 1);
    }
    return rotationOfCross(cross, out);
}

double CModelFitter::RotationScore(const CVector3 *a, const CVector3 *b, int n, const CMatrix3 &R)
{
    // Below three pairs 0 (not reached by the fits, which score at least
    // four).
    return scoreWithout(a, b, n, -1, -1, R);
}

bool CModelFitter::FitRotation(const CVector3 *a, const CVector3 *b, int n, CMatrix3 &out)
{
    CMatrix3 best;
    if (!FitRotationSVD(a, b, n, best)) {
        return false;
    }
    if (n > 4) {
        double dBestScore = RotationScore(a, b, n, best);
        // Every subset's cross sum adds its pairs in their order from zero:
        // the sum of the pairs before the first left out is shared, and so
        // is, for two left out, the sum up to the second.
        std::vector<CrossTerms> terms(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            terms[static_cast<size_t>(k)] = crossTerms(a[k], b[k]);
        }
        const CrossTerms *t = terms.data();
        CMatrix3 R;

        double before[9] = {}; // pairs 0 … i - 1
        for (int i = 0; i < n; ++i) {
            double cross[9];
            std::copy(before, before + 9, cross);
            addTerms(cross, t, i + 1, n);
            if (rotationOfCross(cross, R)) {
                const double dScore = scoreWithout(a, b, n, i, -1, R);
                if (dScore < dBestScore) {
                    dBestScore = dScore;
                    best = R;
                }
            }
            addTerms(before, t, i, i + 1);
        }

        if (n >= 6) {
            std::fill(before, before + 9, 0.0);
            for (int i = 0; i < n; ++i) {
                double between[9]; // pairs 0 … j - 1 without i
                std::copy(before, before + 9, between);
                for (int j = i + 1; j < n; ++j) {
                    double cross[9];
                    std::copy(between, between + 9, cross);
                    addTerms(cross, t, j + 1, n);
                    if (rotationOfCross(cross, R)) {
                        const double dScore = scoreWithout(a, b, n, i, j, R);
                        if (dScore < dBestScore) {
                            dBestScore = dScore;
                            best = R;
                        }
                    }
                    addTerms(between, t, j, j + 1);
                }
                addTerms(before, t, i, i + 1);
            }
        }
    }
    out = best;
    return true;
}

bool CModelFitter::IsPlausibleRotation(const CMatrix3 &R, PairSide side, double dBack)
{
    if (side == PairSide::Right && R(0, 2) > dBack) {
        return false;
    }
    if (side == PairSide::Below && R(1, 2) > dBack) {
        return false;
    }
    // cos of the rotation angle below 0: turned by more than 90 degrees.
    if ((R(0, 0) + R(1, 1) + R(2, 2) - 1.0) / 2.0 < 0.0) {
        return false;
    }
    return true;
}

int CModelFitter::FitPlanar(const CVector3 *a, const CVector3 *b, int n, CMatrix3 &out, double *pResidual)
{
    double dTheta = 0.0;
    double dTx = 0.0;
    double dTy = 0.0;
    double delta[3] = {0.0, 0.0, 0.0};
    int nResult = 0;

    for (int nIter = 0; nIter < 51; ++nIter) {
        const double c = std::cos(dTheta);
        const double s = std::sin(dTheta);
        double jtj[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        double jtr[3] = {0, 0, 0};
        for (int i = 0; i < n; ++i) {
            const double u = b[i].x;
            const double v = b[i].y;
            const double xp = u * c - v * s + dTx;
            const double yp = u * s + v * c + dTy;
            const double rows[2][4] = {
                {-yp, 1.0, 0.0, a[i].x - xp},
                {xp, 0.0, 1.0, a[i].y - yp},
            };
            for (const auto &row : rows) {
                for (int p = 0; p < 3; ++p) {
                    for (int q = 0; q < 3; ++q) {
                        jtj[3 * p + q] += row[p] * row[q];
                    }
                    jtr[p] += row[p] * row[3];
                }
            }
        }
        double L[9];
        double y[3];
        nResult = CholeskyDecompose(jtj, 3, L);
        if (nResult) {
            nResult = CholeskySolve(jtr, delta, 3, L, y);
        }
        // A singular step repeats the last increment (zero before the first
        // solved one).
        dTheta += delta[0];
        dTx += delta[1];
        dTy += delta[2];
    }

    const double c = std::cos(dTheta);
    const double s = std::sin(dTheta);
    out.m[0] = c;
    out.m[1] = -s;
    out.m[2] = dTx;
    out.m[3] = s;
    out.m[4] = c;
    out.m[5] = dTy;
    out.m[6] = 0.0;
    out.m[7] = 0.0;
    out.m[8] = 1.0;

    if (pResidual) {
        double dSum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double u = b[i].x;
            const double v = b[i].y;
            const double dx = a[i].x - (u * c - v * s + dTx);
            const double dy = a[i].y - (u * s + v * c + dTy);
            dSum += dx * dx + dy * dy;
        }
        *pResidual = n > 0 ? dSum / n : 0.0;
    }
    return nResult;
}

// ---------------------------------------------------------------------------
// Fits over the context's grid
// ---------------------------------------------------------------------------

namespace {

// The mean of |a_i - R b_i|^2, or 0 for no pairs.
double MeanRotationResidual(const CVector3 *a, const CVector3 *b, int n, const CMatrix3 &R)
{
    if (n <= 0) {
        return 0.0;
    }
    double dSum = 0.0;
    for (int i = 0; i < n; ++i) {
        dSum += SquaredResidual(a[i], b[i], R);
    }
    return dSum / n;
}

// The pairs of a point set that the fits read (never beyond its capacity).
int PairCount(const PairPointSet &set)
{
    return std::max(0, std::min<int>(set.nCount, kMaxPairPoints));
}

// Residual recorded for a pair whose points were synthesised.
constexpr double kSyntheticResidual = 10.0;

// The furthest a second shot may be turned back from its photo and still be
// kept where its measured points put it: 30 degrees (radians).
constexpr double kMostTurnedBack = 0.5235987755982988;

} // namespace

int CModelFitter::Fit(int nLevel, double dFocal)
{
    if (m_pContext->m_nModel == MODEL_AFFINE) {
        return FitPlanarModel();
    }
    return FitRotationModel(nLevel, dFocal);
}

int CModelFitter::FitRotationModel(int nLevel, double dFocal)
{
    const CImageGrid &grid = m_pContext->m_grid;
    if (grid.m_nLayout < STITCH_HORIZONTAL || grid.m_nLayout > STITCH_TILE) {
        return 0;
    }
    // In the grid, pairs without points are left as they are.
    const bool bGrid = grid.m_nLayout == STITCH_TILE;
    return grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (bGrid && !(pair.pA && pair.pB && pair.pA->Side(pair.side).points.nCount != 0)) {
            return 0;
        }
        return FitPairRotation(pair.nCol, pair.nRow, pair.nNbCol, pair.nNbRow, nLevel, dFocal, pair.side);
    });
}

int CModelFitter::FitPairRotation(int c1, int r1, int c2, int r2, int nLevel, double dFocal, PairSide side)
{
    CStitchImage *pImage = m_pContext->m_grid.GetAt(c1, r1);
    const CStitchImage *pNeighbour = m_pContext->m_grid.GetAt(c2, r2);
    if (!pImage || !pNeighbour) {
        return 0;
    }
    const LevelCamera cam1 = CameraAtLevel(pImage->m_photo, dFocal, nLevel);
    const LevelCamera cam2 = CameraAtLevel(pNeighbour->m_photo, dFocal, nLevel);

    const PairPointSet &set = pImage->Side(side).points;
    const int n = PairCount(set);
    CVector3 a[kMaxPairPoints];
    CVector3 b[kMaxPairPoints];
    for (int i = 0; i < n; ++i) {
        const ControlPointPair &pair = set.pairs[i];
        a[i] = CVector3(pair.ptImage.x - cam1.dCx, pair.ptImage.y - cam1.dCy, -cam1.dFocal);
        b[i] = CVector3(pair.ptNeighbour.x - cam2.dCx, pair.ptNeighbour.y - cam2.dCy, -cam2.dFocal);
        a[i].Normalize();
        b[i].Normalize();
    }

    // Measured points that put the neighbour a little before this photo
    // show a second shot of the same view: in a line the pair refiner takes
    // such a photo out, so it is kept where they put it, not placed half a
    // photo on. Two photos, or a grid, keep no photo out.
    const CImageGrid &grid = m_pContext->m_grid;
    double dBack = 0.0;
    if (!pImage->Side(side).bSynthetic && grid.m_nLayout != STITCH_TILE && grid.m_nCount > 2) {
        const int nSize = side == PairSide::Right ? std::min(pImage->m_photo.nWidth, pNeighbour->m_photo.nWidth)
                                                  : std::min(pImage->m_photo.nHeight, pNeighbour->m_photo.nHeight);
        dBack = std::sin(std::min(kCoincidentShare * nSize / dFocal, kMostTurnedBack));
    }
    CMatrix3 R;
    if (!FitRotation(a, b, n, R) || !IsPlausibleRotation(R, side, dBack)) {
        DefaultPairRotation(R, c1, r1, c2, r2, dFocal, side);
    }
    const double dResidual = MeanRotationResidual(a, b, n, R);
    if (side == PairSide::Right) {
        pImage->m_right.transform = R;
        pImage->m_right.dResidual = pImage->m_right.bSynthetic ? kSyntheticResidual : dResidual;
    } else {
        pImage->m_below.transform = R;
        pImage->m_below.dResidual = pImage->m_below.bSynthetic ? kSyntheticResidual : dResidual;
    }
    return 0;
}

void CModelFitter::DefaultPairRotation(CMatrix3 &out, int c1, int r1, int c2, int r2, double dFocal,
                                       PairSide side) const
{
    const CStitchImage *pImage = m_pContext->m_grid.GetAt(c1, r1);
    const CStitchImage *pNeighbour = m_pContext->m_grid.GetAt(c2, r2);
    int nSize = 0;
    if (pImage && pNeighbour) {
        nSize = side == PairSide::Right ? std::min(pImage->m_photo.nWidth, pNeighbour->m_photo.nWidth)
                                        : std::min(pImage->m_photo.nHeight, pNeighbour->m_photo.nHeight);
    }
    const double dPhi = nSize * 0.5 / dFocal;
    double dCos;
    double dSin;
    if (dPhi > 0.5235987755982988) {
        // Never more than 30 degrees.
        dCos = 0.8660254037844387;
        dSin = 0.49999999999999994;
    } else {
        dCos = std::cos(dPhi);
        dSin = std::sin(dPhi);
    }
    out.Zero();
    if (side == PairSide::Right) {
        out.m[0] = dCos;
        out.m[2] = -dSin;
        out.m[4] = 1.0;
        out.m[6] = dSin;
        out.m[8] = dCos;
    } else {
        out.m[0] = 1.0;
        out.m[4] = dCos;
        out.m[5] = -dSin;
        out.m[7] = dSin;
        out.m[8] = dCos;
    }
}

int CModelFitter::FitPlanarModel()
{
    const CImageGrid &grid = m_pContext->m_grid;
    // The closed row has no planar model; elsewhere every pair of occupied
    // cells is fitted, with or without points.
    if (grid.m_nLayout != STITCH_HORIZONTAL && grid.m_nLayout != STITCH_VERTICAL && grid.m_nLayout != STITCH_TILE) {
        return 0;
    }
    grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [this](const NeighbourPair &pair) {
        FitPairPlanar(pair.nCol, pair.nRow, pair.nNbCol, pair.nNbRow, pair.side);
    });
    return 0;
}

int CModelFitter::FitPairPlanar(int c1, int r1, int c2, int r2, PairSide side)
{
    CStitchImage *pImage = m_pContext->m_grid.GetAt(c1, r1);
    if (!pImage || !m_pContext->m_grid.GetAt(c2, r2)) {
        return 0;
    }
    const PairPointSet &set = pImage->Side(side).points;
    const int n = PairCount(set);
    CVector3 a[kMaxPairPoints];
    CVector3 b[kMaxPairPoints];
    for (int i = 0; i < n; ++i) {
        const ControlPointPair &pair = set.pairs[i];
        a[i] = CVector3(pair.ptImage.x, pair.ptImage.y, 1.0);
        b[i] = CVector3(pair.ptNeighbour.x, pair.ptNeighbour.y, 1.0);
    }
    double dResidual = 0.0;
    if (side == PairSide::Right) {
        FitPlanar(a, b, n, pImage->m_right.transform, &dResidual);
        pImage->m_right.dResidual = pImage->m_right.bSynthetic ? kSyntheticResidual : dResidual;
    } else {
        FitPlanar(a, b, n, pImage->m_below.transform, &dResidual);
        pImage->m_below.dResidual = pImage->m_below.bSynthetic ? kSyntheticResidual : dResidual;
    }
    return 0;
}
