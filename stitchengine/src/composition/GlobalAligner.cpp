/*
 * Builds each photo's global transform, m_place.mGlobal, from the pairwise transforms on the
 * records and then straightens the set. Align dispatches on the layout: a row or column chains the
 * pairwise transforms out from its first photo, while a grid propagates them from left or upper
 * neighbours and relaxes every cell towards its neighbours' predictions. For every model but the
 * affine one, Align then multiplies a straightening rotation S, built from an estimated up
 * direction or the column's x axis, onto the left of every global transform and clamps the
 * entries. AlignRing bisects the focal length on the sign of the ring's tilt, writes it into the
 * context, chains and straightens the row and reports the leftover turn's axis and angle.
 */
#include "composition/GlobalAligner.h"

#include "base/LinearSolver.h"
#include "model/StitchContext.h"
#include "registration/ModelFitter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAxisTolerance = 1e-8;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kRingPi = 3.141592653589793;
// Least upward component an estimated up direction must keep before it replaces the plain y axis.
constexpr double kMinUpY = 0.7;
constexpr int kRingSteps = 20;
constexpr int kRelaxSweeps = 50;
// A row whose photos turn less than this (2 pi / 3) from the first one is
// straightened from its photos' x axes rather than from its rotation axis.
constexpr double kShortSweep = 2.0943951023931957;
// Least spread of the photos' x axes (second smallest eigenvalue of their
// scatter, per photo) that fixes the plane they lie in: about 2 degrees.
constexpr double kLeastSideSpread = 1e-3;

CMatrix3 Product(const CMatrix3 &a, const CMatrix3 &b)
{
    CMatrix3 out;
    CMatrix3::Multiply(out, a, b);
    return out;
}

CMatrix3 Transposed(const CMatrix3 &a)
{
    CMatrix3 out;
    a.TransposeTo(out);
    return out;
}

CVector3 Apply(const CMatrix3 &M, const CVector3 &v)
{
    CVector3 out;
    M.Transform(v, out);
    return out;
}

double Dot(const CVector3 &a, const CVector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

CVector3 Column(const CMatrix3 &M, int c)
{
    // Storage is row-major, so column c sits at m[c], m[3 + c] and m[6 + c].
    return CVector3(M.m[c], M.m[3 + c], M.m[6 + c]);
}

void Accumulate(CVector3 &sum, const CVector3 &v)
{
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
}

// A normalised sum of directions; `fallback` when nothing was summed (a
// zero vector would turn every transform into not-a-number).
CVector3 NormalisedOr(CVector3 v, const CVector3 &fallback)
{
    const double dLength = v.Normalize();
    if (!(dLength > 0.0) || !std::isfinite(dLength)) {
        return fallback;
    }
    return v;
}

// The turn of a rotation matrix (radians, 0 .. pi).
double TurnAngle(const CMatrix3 &M)
{
    // The trace of a rotation is 1 + 2 cos(angle); the clamp keeps acos defined when rounding
    // pushes the cosine past 1 or -1.
    const double c = (M.m[0] + M.m[4] + M.m[8] - 1.0) / 2.0;
    return std::acos(c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c));
}

double Clamp1(double v)
{
    if (v > 1.0) {
        return 1.0;
    }
    if (v < -1.0) {
        return -1.0;
    }
    return v;
}

} // namespace

void ClampTransform(CMatrix3 &M, int nModel)
{
    // The affine model clamps only the upper-left 2 x 2 entries; every other model clamps all nine
    // to [-1, 1], the range any rotation's entries keep.
    static const int kAlways[] = {0, 1, 3, 4};
    static const int kRotation[] = {2, 5, 6, 7, 8};
    for (int i : kAlways) {
        M.m[i] = Clamp1(M.m[i]);
    }
    if (nModel == MODEL_AFFINE) {
        return;
    }
    for (int i : kRotation) {
        M.m[i] = Clamp1(M.m[i]);
    }
}

bool AxisAngleFromMatrix(const CMatrix3 &M, CVector3 &axis, double &dAngle)
{
    const double *m = M.m;
    const double c = (m[0] + m[4] + m[8] - 1.0) / 2.0;
    // A cosine beyond ±1 by more than the tolerance means the matrix is no rotation.
    if (std::fabs(c) - 1.0 > kAxisTolerance) {
        return false;
    }
    if (std::fabs(c - 1.0) <= kAxisTolerance) {
        axis = CVector3(1.0, 0.0, 0.0);
        dAngle = 0.0;
    } else if (std::fabs(c + 1.0) <= kAxisTolerance) {
        axis = CVector3(1.0, 0.0, 0.0);
        dAngle = 3.14;
    } else {
        dAngle = std::acos(c);
        const double dTwoSin = 2.0 * std::sin(dAngle);
        // Axis from the antisymmetric part divided by 2 sin(angle), which is not 0 here because
        // the near-0 and near-pi cases are handled above.
        axis = CVector3((m[7] - m[5]) / dTwoSin, (m[2] - m[6]) / dTwoSin, (m[3] - m[1]) / dTwoSin);
    }
    axis.Normalize();
    // acos never returns a negative value, so only a turn above pi / 4 trips this, and it is
    // reported as 0 with its axis kept: a 90 degree turn gives angle 0.
    if (dAngle < -kQuarterPi || dAngle > kQuarterPi) {
        dAngle = 0.0;
    }
    return true;
}

CMatrix3 MatrixFromColumns(const CVector3 &a, const CVector3 &b, const CVector3 &c)
{
    CMatrix3 M;
    M.m[0] = a.x;
    M.m[3] = a.y;
    M.m[6] = a.z;
    M.m[1] = b.x;
    M.m[4] = b.y;
    M.m[7] = b.z;
    M.m[2] = c.x;
    M.m[5] = c.y;
    M.m[8] = c.z;
    return M;
}

void NegateVector(CVector3 &v)
{
    v.x = -v.x;
    v.y = -v.y;
    v.z = -v.z;
}

CMatrix3 UpFrame(const CVector3 &up, const CVector3 &ray)
{
    CVector3 a;
    // a = ray x up is perpendicular to both and c = a x up completes the frame, so the ray lies in
    // the plane of up and c; with up of unit length, the transposed frame maps the ray onto the
    // plane x = 0.
    ray.Cross(up, a);
    CVector3 c;
    a.Cross(up, c);
    a.Normalize();
    c.Normalize();
    return MatrixFromColumns(a, up, c);
}

CMatrix3 SideFrame(const CVector3 &xAxis, CVector3 a, CVector3 b)
{
    // Made unit length so their sum s bisects them; v is minus the part of s perpendicular to
    // xAxis, side = v x xAxis, and the columns are xAxis, side, v.
    a.Normalize();
    b.Normalize();
    const CVector3 s(a.x + b.x, a.y + b.y, a.z + b.z);
    const double d = Dot(xAxis, s);
    CVector3 v(d * xAxis.x - s.x, d * xAxis.y - s.y, d * xAxis.z - s.z);
    v.Normalize();
    CVector3 side;
    v.Cross(xAxis, side);
    return MatrixFromColumns(xAxis, side, v);
}

// ---------------------------------------------------------------- CGlobalAligner

CStitchImage *CGlobalAligner::StripAt(int i, bool bColumn) const
{
    return bColumn ? m_pContext->m_grid.GetAt(0, i) : m_pContext->m_grid.GetAt(i, 0);
}

void CGlobalAligner::Chain(int n, bool bColumn)
{
    // Built from the last pair backwards, so that every product is formed
    // in the same order as the records are walked.
    const PairSide along = bColumn ? PairSide::Below : PairSide::Right;
    m_pContext->m_grid.ForEachNeighbourPair(
        PairOrder::RightByRowsBelowByColumnsBackwards, [&](const NeighbourPair &pair) {
            const int e = bColumn ? pair.nNbRow : pair.nNbCol;
            if (!pair.InStrip(along) || e >= n || pair.pA == nullptr || pair.pB == nullptr) {
                return;
            }
            // Walking backwards, photo e first gets its pairwise transform and is then
            // premultiplied by each earlier pair's; for transforms T0 and T1, photo 1 ends as T0
            // and photo 2 as T0 T1.
            pair.pB->m_place.mGlobal = pair.pA->Side(along).transform;
            for (int i = n - 1; i >= e + 1; --i) {
                CStitchImage *pI = StripAt(i, bColumn);
                if (pI != nullptr) {
                    pI->m_place.mGlobal = Product(pair.pB->m_place.mGlobal, pI->m_place.mGlobal);
                }
            }
        });
    if (CStitchImage *pFirst = StripAt(0, bColumn)) {
        // Photo 0 is the chain's reference; the identity replaces anything the walk wrote into it.
        pFirst->m_place.mGlobal.SetIdentity();
    }
}

void CGlobalAligner::LeftCorners(const CStitchImage &image, CVector3 &topLeft, CVector3 &bottomLeft) const
{
    // Rays through the two corners of the photo's left edge at level 0, at depth -dFocal with y
    // up.
    const LevelCamera cam = CameraAtLevel(image.m_photo, m_pContext->m_dFocal, 0);
    topLeft = CVector3(-cam.dCx, cam.dCy, -cam.dFocal);
    bottomLeft = CVector3(-cam.dCx, -cam.dCy, -cam.dFocal);
}

void CGlobalAligner::ApplyToStrip(const CMatrix3 &S, int n, bool bColumn, bool bClamp)
{
    for (int i = 0; i < n; ++i) {
        if (CStitchImage *p = StripAt(i, bColumn)) {
            // S is multiplied on the left, so it turns the whole panorama rather than each photo
            // in its own frame.
            p->m_place.mGlobal = Product(S, p->m_place.mGlobal);
            if (bClamp) {
                ClampTransform(p->m_place.mGlobal, m_pContext->m_nModel);
            }
        }
    }
}

int CGlobalAligner::Align()
{
    switch (m_pContext->m_grid.m_nLayout) {
    case STITCH_HORIZONTAL:
        return AlignRow();
    case STITCH_VERTICAL:
        return AlignColumn();
    case STITCH_TILE:
        return AlignGrid();
    default:
        return 0;
    }
}

CMatrix3 CGlobalAligner::StraightenFromUp(const CVector3 &up) const
{
    const CStitchImage *pFirst = m_pContext->m_grid.GetAt(0, 0);
    CMatrix3 S;
    S.SetIdentity();
    if (pFirst == nullptr) {
        return S;
    }
    CVector3 topLeft, bottomLeft;
    LeftCorners(*pFirst, topLeft, bottomLeft);
    const CMatrix3 F1 = UpFrame(up, topLeft);
    const CMatrix3 F2 = UpFrame(up, bottomLeft);
    // Under F1 the top-left ray lies on x = 0; F1 is kept when the bottom-left ray then falls on
    // the positive side, otherwise F2 puts the bottom-left ray on x = 0.
    if (Dot(Column(F1, 0), bottomLeft) > 0.0) {
        return Transposed(F1);
    }
    return Transposed(F2);
}

CMatrix3 CGlobalAligner::StraightenGrid(const CVector3 &up) const
{
    const CImageGrid &grid = m_pContext->m_grid;
    CMatrix3 S;
    S.SetIdentity();
    const CStitchImage *pFirst = nullptr;
    for (int r = 0; r < grid.m_nRows && pFirst == nullptr; ++r) {
        pFirst = grid.GetAt(0, r);
    }
    if (pFirst == nullptr) {
        return S; // nothing in column 0 to start the panorama at
    }
    CVector3 topLeft, bottomLeft;
    LeftCorners(*pFirst, topLeft, bottomLeft);
    // S starts as the identity and each row's column-0 photo turns the first photo's corner rays;
    // whenever one would fall at negative x under the current S, S is rebuilt to put that ray on x
    // = 0.
    for (int r = 0; r < grid.m_nRows; ++r) {
        const CStitchImage *p = grid.GetAt(0, r);
        if (p == nullptr) {
            continue;
        }
        const CVector3 tl = Apply(p->m_place.mGlobal, topLeft);
        const CVector3 bl = Apply(p->m_place.mGlobal, bottomLeft);
        if (Apply(S, tl).x < 0.0) {
            S = Transposed(UpFrame(up, tl));
        }
        if (Apply(S, bl).x < 0.0) {
            S = Transposed(UpFrame(up, bl));
        }
    }
    return S;
}

CMatrix3 CGlobalAligner::StraightenColumn(const CVector3 &xAxis) const
{
    const int nRows = m_pContext->m_grid.m_nRows;
    const CStitchImage *pFirst = StripAt(0, true);
    const CStitchImage *pLast = StripAt(nRows - 1, true);
    CMatrix3 S;
    S.SetIdentity();
    if (pFirst == nullptr || pLast == nullptr) {
        return S;
    }
    CVector3 topLeft, bottomLeft, lastTopLeft, unused;
    LeftCorners(*pFirst, topLeft, bottomLeft);
    LeftCorners(*pLast, lastTopLeft, unused);
    // After Chain the first photo's transform is the identity, so its bottom-left ray is used
    // unturned, while the last photo's top-left ray is turned into the global frame.
    return Transposed(SideFrame(xAxis, bottomLeft, Apply(pLast->m_place.mGlobal, lastTopLeft)));
}

CMatrix3 CGlobalAligner::ColumnTilt() const
{
    const int nRows = m_pContext->m_grid.m_nRows;
    CMatrix3 R;
    R.SetIdentity();
    const CStitchImage *pFirst = StripAt(0, true);
    if (pFirst == nullptr) {
        return R;
    }
    CVector3 topLeft, bottomLeft;
    LeftCorners(*pFirst, topLeft, bottomLeft);
    double g = 0.0;
    for (int i = 0; i < nRows; ++i) {
        const CStitchImage *p = StripAt(i, true);
        if (p == nullptr) {
            continue;
        }
        for (const CVector3 &corner : {topLeft, bottomLeft}) {
            const CVector3 v = Apply(p->m_place.mGlobal, corner);
            // Sine of the ray's elevation in the y-z plane; g keeps the smallest and starts at 0,
            // so it is never positive.
            const double dSine = v.y / std::sqrt(v.y * v.y + v.z * v.z);
            if (dSine < g) {
                g = dSine;
            }
        }
    }
    const double dCos = std::sqrt(1.0 - g * g);
    // A rotation about the x axis with sine g; a column whose rays all have non-negative elevation
    // gets the identity.
    R.m[4] = dCos;
    R.m[5] = -g;
    R.m[7] = g;
    R.m[8] = dCos;
    return R;
}

double CGlobalAligner::RingTilt() const
{
    CMatrix3 P;
    P.SetIdentity();
    bool bFirst = true;
    // Row 0's pairs from the left, then the closing pair.
    m_pContext->m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (!pair.InStrip(PairSide::Right) || pair.pA == nullptr) {
            return;
        }
        if (bFirst) {
            // Product of row 0's right transforms in walk order; with no pair it stays the
            // identity and the tilt is 0.
            P = pair.pA->m_right.transform;
            bFirst = false;
        } else {
            P = Product(P, pair.pA->m_right.transform);
        }
    });
    // Row 0, column 2 of the ring's product; AlignRing bisects on its sign.
    return P.m[2];
}

int CGlobalAligner::AlignRow()
{
    const int n = m_pContext->m_grid.m_nCols;
    const int nModel = m_pContext->m_nModel;
    // Chained first, so the affine model also gets its global transforms before returning.
    Chain(n, false);
    if (nModel == MODEL_AFFINE || n <= 0) {
        return 0;
    }

    // Scatter of the photos' rotation axes, all turned upwards.
    double scatter[3][3] = {};
    for (int i = 1; i < n; ++i) {
        CStitchImage *p = StripAt(i, false);
        if (p == nullptr) {
            continue;
        }
        // Clamped in place before the axis is read, so the clamped transform is kept.
        ClampTransform(p->m_place.mGlobal, nModel);
        CVector3 axis;
        double dAngle = 0.0;
        if (!AxisAngleFromMatrix(p->m_place.mGlobal, axis, dAngle)) {
            continue;
        }
        // Turned upwards so that opposite signs of the same axis add rather than cancel in the
        // scatter.
        if (axis.y < 0.0) {
            NegateVector(axis);
        }
        const double a[3] = {axis.x, axis.y, axis.z};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                scatter[r][c] += a[r] * a[c];
            }
        }
    }

    // The dominant axis of the sweep: the right singular vector of the
    // largest singular value.
    double aRows[4][4] = {};
    double vRows[4][4] = {};
    double w[4] = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            aRows[r + 1][c + 1] = scatter[r][c];
        }
    }
    double *a[4] = {aRows[0], aRows[1], aRows[2], aRows[3]};
    double *v[4] = {vRows[0], vRows[1], vRows[2], vRows[3]};
    SVDecompose(a, 3, 3, v, w);
    int nBest = 3;
    // The scatter is symmetric, so its right singular vectors are its eigenvectors; the largest of
    // w[1..3] wins, and ties go to the later index.
    if (w[1] > w[2] && w[1] > w[3]) {
        nBest = 1;
    } else if (w[2] > w[3]) {
        nBest = 2;
    }
    CVector3 axis(v[1][nBest], v[2][nBest], v[3][nBest]);
    if (axis.y < 0.0) {
        NegateVector(axis);
    }

    // Keep only its part in the middle photo's y-z plane.
    CVector3 up(0.0, 1.0, 0.0);
    if (const CStitchImage *pMiddle = StripAt(n / 2, false)) {
        const CVector3 c1 = Column(pMiddle->m_place.mGlobal, 1);
        const CVector3 c2 = Column(pMiddle->m_place.mGlobal, 2);
        const double d1 = Dot(c1, axis);
        const double d2 = Dot(c2, axis);
        // The axis minus its part along the middle photo's x axis, the span of that photo's second
        // and third columns.
        CVector3 projected(d1 * c1.x + d2 * c2.x, d1 * c1.y + d2 * c2.y, d1 * c1.z + d2 * c2.z);
        projected.Normalize();
        if (projected.y < 0.0) {
            NegateVector(projected);
        }
        // A steep or undefined axis (nothing left after the projection)
        // falls back to the plain up direction.
        if (projected.y >= kMinUpY) {
            up = projected;
        }
    }

    // The rotation axis of a photo turned by a small angle from the first
    // is poorly defined: a registration error e about the view axis tilts
    // it by e / angle. A row that never turns far is therefore levelled
    // from its photos' x axes, which such an error tilts only by e.
    double dWidestTurn = 0.0;
    for (int i = 1; i < n; ++i) {
        if (const CStitchImage *p = StripAt(i, false)) {
            // Largest turn of any photo from photo 0, which is the identity after Chain.
            dWidestTurn = std::max(dWidestTurn, TurnAngle(p->m_place.mGlobal));
        }
    }
    CVector3 level;
    // Only a row turning less than 2 pi / 3 whose x axes define a plane is levelled from them;
    // otherwise the axis-based up stands.
    if (dWidestTurn < kShortSweep && LevelFromSideAxes(n, level)) {
        up = level;
    }

    ApplyToStrip(StraightenFromUp(up), n, false, true);
    return 0;
}

bool CGlobalAligner::LevelFromSideAxes(int n, CVector3 &up) const
{
    double aRows[4][4] = {};
    double vRows[4][4] = {};
    double w[4] = {};
    int nPhotos = 0;
    for (int i = 0; i < n; ++i) {
        const CStitchImage *p = StripAt(i, false);
        if (p == nullptr) {
            continue;
        }
        const CVector3 x = Column(p->m_place.mGlobal, 0);
        const double a[3] = {x.x, x.y, x.z};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                aRows[r + 1][c + 1] += a[r] * a[c];
            }
        }
        ++nPhotos;
    }
    if (nPhotos < 2) {
        return false;
    }
    double *a[4] = {aRows[0], aRows[1], aRows[2], aRows[3]};
    double *v[4] = {vRows[0], vRows[1], vRows[2], vRows[3]};
    if (!SVDecompose(a, 3, 3, v, w)) {
        return false;
    }
    // The eigenvector of the smallest eigenvalue is the normal of the plane
    // the x axes lie in; that plane is only defined when the next smallest
    // eigenvalue is clearly above it.
    int nSmallest = 1;
    for (int k = 2; k <= 3; ++k) {
        if (w[k] < w[nSmallest]) {
            nSmallest = k;
        }
    }
    double dNext = -1.0;
    for (int k = 1; k <= 3; ++k) {
        if (k != nSmallest && (dNext < 0.0 || w[k] < dNext)) {
            dNext = w[k];
        }
    }
    // The second-smallest eigenvalue must reach 1e-3 per photo, so five photos need 0.005; NaN
    // fails this test too.
    if (!(dNext >= kLeastSideSpread * nPhotos)) {
        return false;
    }
    CVector3 normal(v[1][nSmallest], v[2][nSmallest], v[3][nSmallest]);
    if (!(normal.Normalize() > 0.0)) {
        return false;
    }
    if (normal.y < 0.0) {
        NegateVector(normal);
    }
    // A normal with less than 0.7 upward component is refused, and AlignRow keeps its axis-based
    // up.
    if (normal.y < kMinUpY) {
        return false;
    }
    up = normal;
    return true;
}

int CGlobalAligner::AlignColumn()
{
    const int n = m_pContext->m_grid.m_nRows;
    const int nModel = m_pContext->m_nModel;
    Chain(n, true);
    if (nModel == MODEL_AFFINE || n <= 0) {
        return 0;
    }
    CVector3 sum;
    for (int i = 0; i < n; ++i) {
        CStitchImage *p = StripAt(i, true);
        if (p == nullptr) {
            continue;
        }
        ClampTransform(p->m_place.mGlobal, nModel);
        // Only photos whose x axis has a positive x component add to the sum; with none, the plain
        // x axis is used.
        if (p->m_place.mGlobal.m[0] > 0.0) {
            Accumulate(sum, Column(p->m_place.mGlobal, 0));
        }
    }
    const CVector3 xAxis = NormalisedOr(sum, CVector3(1.0, 0.0, 0.0));
    // The side frame goes on unclamped, then ColumnTilt is built from the already straightened
    // transforms and applied with clamping, so the order matters.
    ApplyToStrip(StraightenColumn(xAxis), n, true, false);
    ApplyToStrip(ColumnTilt(), n, true, true);
    return 0;
}

void CGlobalAligner::RelaxGrid(const CGridCellList &cells)
{
    const CImageGrid &grid = m_pContext->m_grid;
    grid.ForEachListedRecord(cells, 1, [&](CStitchImage &self, int c, int r) {
        CMatrix3 sum;
        int nTerms = 0;
        auto add = [&](const CMatrix3 &term) {
            CMatrix3 next;
            CMatrix3::Add(next, sum, term);
            sum = next;
            ++nTerms;
        };
        const CStitchImage *pLeft = grid.GetListed(cells, c - 1, r);
        const CStitchImage *pAbove = grid.GetListed(cells, c, r - 1);
        const CStitchImage *pRight = grid.GetListed(cells, c + 1, r);
        const CStitchImage *pBelow = grid.GetListed(cells, c, r + 1);
        if (pLeft) {
            // From the left and upper neighbours the prediction is their global transform times
            // their pairwise transform towards this cell.
            add(Product(pLeft->m_place.mGlobal, pLeft->m_right.transform));
        }
        if (pAbove) {
            add(Product(pAbove->m_place.mGlobal, pAbove->m_below.transform));
        }
        if (pRight) {
            // From the right and lower neighbours the pair is walked the other way, with this
            // cell's pairwise transform transposed as a rotation's inverse.
            add(Product(pRight->m_place.mGlobal, Transposed(self.m_right.transform)));
        }
        if (pBelow) {
            add(Product(pBelow->m_place.mGlobal, Transposed(self.m_below.transform)));
        }
        if (nTerms == 0) {
            return; // nothing to pull it towards: a zero sum has no rotation
        }
        // Orthonormalize turns the sum of the predictions back into a transform, written in place,
        // so later cells in the same sweep already see it.
        sum.Orthonormalize();
        self.m_place.mGlobal = sum;
    });
}

int CGlobalAligner::AlignGrid()
{
    const CImageGrid &grid = m_pContext->m_grid;
    CGridCellList cells;
    grid.CollectCells(cells);
    // Every listed cell starts as the identity, which a cell with neither a listed left nor a
    // listed upper neighbour keeps.
    grid.ForEachListedRecord(cells, 0, [](CStitchImage &record, int, int) { record.m_place.mGlobal.SetIdentity(); });
    // Propagate from the left neighbour, else from the one above.
    grid.ForEachListedRecord(cells, 1, [&](CStitchImage &record, int c, int r) {
        if (const CStitchImage *pLeft = grid.GetListed(cells, c - 1, r)) {
            record.m_place.mGlobal = Product(pLeft->m_place.mGlobal, pLeft->m_right.transform);
        } else if (const CStitchImage *pAbove = grid.GetListed(cells, c, r - 1)) {
            record.m_place.mGlobal = Product(pAbove->m_place.mGlobal, pAbove->m_below.transform);
        }
    });
    if (m_pContext->m_nModel == MODEL_AFFINE) {
        return 0;
    }
    for (int nSweep = 0; nSweep < kRelaxSweeps; ++nSweep) {
        RelaxGrid(cells);
    }
    CVector3 sum;
    grid.ForEachListedRecord(cells, 0, [&sum](const CStitchImage &record, int, int) {
        // Up is the mean y axis of the cells whose y axis keeps a positive y component; with none,
        // the plain y axis.
        if (record.m_place.mGlobal.m[4] > 0.0) {
            Accumulate(sum, Column(record.m_place.mGlobal, 1));
        }
    });
    const CMatrix3 S = StraightenGrid(NormalisedOr(sum, CVector3(0.0, 1.0, 0.0)));
    const int nModel = m_pContext->m_nModel;
    grid.ForEachListedRecord(cells, 0, [&S, nModel](CStitchImage &record, int, int) {
        record.m_place.mGlobal = Product(S, record.m_place.mGlobal);
        ClampTransform(record.m_place.mGlobal, nModel);
    });
    return 0;
}

int CGlobalAligner::AlignRing(CVector3 *pAxis, double *pdAngle, int nLevel)
{
    const int n = m_pContext->m_grid.m_nCols;
    const int nModel = m_pContext->m_nModel;

    // Bracket the focal length on the side the ring's gap points to. The
    // tilt of a product of rotations can stray just beyond 1.
    const double dFocal = m_pContext->m_dFocal;
    double p = Clamp1(RingTilt());
    double dLow;
    double dHigh;
    if (p > 0.0) {
        // The bracket reaches asin(p) / pi of the focal length below or above it: f = 1000 and p =
        // 0.1 give 968.1 to 1000.
        dLow = (1.0 - std::asin(p) / kRingPi) * dFocal;
        dHigh = dFocal;
    } else {
        dLow = dFocal;
        dHigh = (1.0 + std::asin(-p) / kRingPi) * dFocal;
    }

    CModelFitter fitter(m_pContext);
    // Twenty halvings shrink the bracket about a millionfold; each refits the model at the
    // midpoint and keeps the half that the new tilt's sign points to.
    for (int nStep = 0; nStep < kRingSteps; ++nStep) {
        const double dMid = (dLow + dHigh) / 2.0;
        const int nResult = fitter.Fit(nLevel, dMid);
        if (nResult != 0) {
            // A failed fit ends the alignment with the fitter's result and leaves m_dFocal
            // unchanged.
            return nResult;
        }
        p = RingTilt();
        if (p > 0.0) {
            dHigh = dMid;
        } else {
            dLow = dMid;
        }
    }
    m_pContext->m_dFocal = (dLow + dHigh) / 2.0;

    Chain(n, false);

    // What is left of a full turn: the frame of photo 0 after it.
    CMatrix3 turn;
    turn.SetIdentity();
    if (const CStitchImage *pLast = StripAt(n - 1, false)) {
        // The frame photo 0 would have after the whole ring: the last photo's global transform
        // times its right transform.
        turn = Product(pLast->m_place.mGlobal, pLast->m_right.transform);
    }
    // Its transpose, the inverse rotation, is the residual whose axis and angle are reported; a
    // matrix that is no rotation fails with STITCH_E_GEOMETRY.
    CMatrix3 residual = Transposed(turn);
    ClampTransform(residual, nModel);
    CVector3 axis;
    double dAngle = 0.0;
    if (!AxisAngleFromMatrix(residual, axis, dAngle)) {
        return STITCH_E_GEOMETRY;
    }

    CVector3 sum;
    for (int i = 0; i < n; ++i) {
        const CStitchImage *pImage = StripAt(i, false);
        if (pImage != nullptr && pImage->m_place.mGlobal.m[4] > 0.0) {
            Accumulate(sum, Column(pImage->m_place.mGlobal, 1));
        }
    }
    const CMatrix3 S = StraightenFromUp(NormalisedOr(sum, CVector3(0.0, 1.0, 0.0)));
    ApplyToStrip(S, n, false, true);

    if (pAxis != nullptr) {
        *pAxis = Apply(S, axis);
    }
    if (pdAngle != nullptr) {
        *pdAngle = dAngle;
    }
    return 0;
}
