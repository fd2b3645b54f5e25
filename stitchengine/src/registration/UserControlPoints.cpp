// Reading well-spread control points out of a pair's point set, and the
// re-fit of the grid from the user's own pairs.

#include "registration/UserControlPoints.h"

#include "registration/FocalEstimator.h"
#include "registration/ModelFitter.h"

#include <algorithm>
#include <cstdlib>

namespace {

int PairCount(const PairPointSet &set)
{
    return std::min(std::max(set.nCount, 0), kMaxPairPoints);
}

bool IsPick(int i, const int *pPicks, int n)
{
    return std::find(pPicks, pPicks + n, i) != pPicks + n;
}

// The index of the largest (or smallest) value offered that passes the
// starting bound; the first one on a tie. Index 0 when none does.
struct Extreme {
    bool bLargest;
    int nValue;
    int nIndex = 0;

    void Offer(int v, int i)
    {
        if (bLargest ? v > nValue : v < nValue) {
            nValue = v;
            nIndex = i;
        }
    }
};

// Three well-spread pairs of an estimated set (at least three pairs): the
// extremes of the points in this photo among the pairs clear of the
// overlap's border, made distinct and non-collinear.
void PickThree(const PairPointSet &set, PairSide side, int nWidthA, int nWidthB, int s, int picks[3])
{
    const int n = PairCount(set);
    Extreme maxX{true, 0}, minX{false, 0xFFFF}, maxY{true, 0}, minY{false, 0xFFFF};
    for (int i = 0; i < n; ++i) {
        const POINT &a = set.pairs[i].ptImage;
        const POINT &b = set.pairs[i].ptNeighbour;
        const bool bTakesPart =
            side == PairSide::Right ? (a.y > 31 && b.y > 31) : (a.x < nWidthA / s - 31 && b.x < nWidthB / s - 31);
        if (!bTakesPart) {
            continue;
        }
        maxX.Offer(a.x, i);
        minX.Offer(a.x, i);
        maxY.Offer(a.y, i);
        minY.Offer(a.y, i);
    }
    if (side == PairSide::Right) {
        picks[0] = maxY.nIndex;
        picks[1] = maxX.nIndex;
        picks[2] = minY.nIndex;
    } else {
        picks[0] = maxX.nIndex;
        picks[1] = maxY.nIndex;
        picks[2] = minX.nIndex;
    }
    if (picks[0] == picks[1] && picks[1] == picks[2]) {
        const int nSame = picks[0];
        int nFound = 0;
        for (int i = 0; i < n && nFound < 2; ++i) {
            if (i != nSame) {
                picks[nFound == 0 ? 0 : 2] = i;
                ++nFound;
            }
        }
    }
    const auto pt = [&set](int i) { return set.pairs[i].ptImage; };
    const bool bCoincide = picks[0] == picks[1] || picks[1] == picks[2] || picks[0] == picks[2];
    if (bCoincide || IsCollinear(pt(picks[0]), pt(picks[1]), pt(picks[2]))) {
        const int nPlace = picks[0] == picks[2] ? 2 : 1;
        int nChosen = n - 1;
        for (int i = 0; i < n; ++i) {
            if (!IsPick(i, picks, 3) && !IsCollinear(pt(picks[0]), pt(picks[2]), pt(i))) {
                nChosen = i;
                break;
            }
        }
        picks[nPlace] = nChosen;
    }
}

void ScaleOut(ControlPointPair *pOut, int n, int s)
{
    for (int i = 0; i < n; ++i) {
        pOut[i].ptImage.x *= s;
        pOut[i].ptImage.y *= s;
        pOut[i].ptNeighbour.x *= s;
        pOut[i].ptNeighbour.y *= s;
    }
}

int Sad(const POINT &a, const POINT &b)
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

// Of a, b, c the extreme (smallest or largest) farther from their mean.
int FartherExtreme(int a, int b, int c)
{
    const int nMin = std::min(a, std::min(b, c));
    const int nMax = std::max(a, std::max(b, c));
    const double dMean = (double(a) + b + c) / 3.0;
    return nMax - dMean >= dMean - nMin ? nMax : nMin;
}

// The first pair nearest to `target` by its point in this photo that is not
// one of `pPicks`; with `bPreferEarlier`, the pair that was nearest before the
// last improvement wins when it lies farther from `reference`.
int NearestPair(const PairPointSet &set, const POINT &target, const int *pPicks, int nPicks, bool bPreferEarlier,
                const POINT &reference)
{
    const int n = PairCount(set);
    int nBest = -1, nEarlier = -1;
    int nBestDistance = 0;
    for (int i = 0; i < n; ++i) {
        if (IsPick(i, pPicks, nPicks)) {
            continue;
        }
        const int d = Sad(set.pairs[i].ptImage, target);
        if (nBest < 0 || d < nBestDistance) {
            nEarlier = nBest;
            nBest = i;
            nBestDistance = d;
        }
    }
    if (bPreferEarlier && nEarlier >= 0 &&
        Sad(set.pairs[nEarlier].ptImage, reference) > Sad(set.pairs[nBest].ptImage, reference)) {
        return nEarlier;
    }
    return nBest;
}

// The point of this photo that the pair transform maps a neighbour point to,
// clamped into the overlap in this photo (finest-level pixels).
POINT MapIntoImage(const CStitchContext &ctx, const CStitchImage &a, const CStitchImage &b, PairSide side,
                   const POINT &q, int nLevel)
{
    const PairLink &pair = a.Side(side);
    const CMatrix3 &t = pair.transform;
    const int s = LevelFactor(nLevel);
    POINT p = q;
    if (ctx.m_nModel == MODEL_AFFINE) {
        p.x = int32_t(t.m[0] * q.x + t.m[1] * q.y + 2 * t.m[2]);
        p.y = int32_t(t.m[3] * q.x + t.m[4] * q.y + 2 * t.m[5]);
    } else {
        const LevelCamera camA = CameraAtLevel(a.m_photo, ctx.m_dFocal, nLevel);
        const LevelCamera camB = CameraAtLevel(b.m_photo, ctx.m_dFocal, nLevel);
        if (!t.TransferPoint(camA.dFocal, 0, q, camA.dCx, camA.dCy, camB.dCx, camB.dCy, &p)) {
            p = q;
        }
    }
    const RECT &rc = pair.rcOverlap;
    const int nLeft = rc.left / s, nTop = rc.top / s;
    const int nRight = std::max(nLeft, rc.right / s - 1), nBottom = std::max(nTop, rc.bottom / s - 1);
    p.x = std::min(std::max(p.x, nLeft), nRight);
    p.y = std::min(std::max(p.y, nTop), nBottom);
    return p;
}

} // namespace

void PickThreeControlPoints(const PairPointSet &set, PairSide side, const CStitchImage &a, const CStitchImage &b,
                            int nFinest, ControlPointPair out[3])
{
    const int s = LevelFactor(nFinest);
    if (set.nCount == 3) {
        std::copy(set.pairs, set.pairs + 3, out);
    } else {
        int picks[3];
        PickThree(set, side, a.m_photo.nWidth, b.m_photo.nWidth, s, picks);
        for (int i = 0; i < 3; ++i) {
            out[i] = set.pairs[picks[i]];
        }
    }
    ScaleOut(out, 3, s);
}

void PickFiveControlPoints(const CStitchContext &ctx, const PairPointSet &set, PairSide side, const CStitchImage &a,
                           const CStitchImage &b, ControlPointPair out[5])
{
    const int n = PairCount(set);
    const int nFinest = ctx.m_nFinestLevel;
    const int s = LevelFactor(nFinest);
    if (n == 5) {
        std::copy(set.pairs, set.pairs + 5, out);
    } else if (n > 5) {
        int picks[5];
        PickThree(set, side, a.m_photo.nWidth, b.m_photo.nWidth, s, picks);
        const POINT p0 = set.pairs[picks[0]].ptImage;
        const POINT p1 = set.pairs[picks[1]].ptImage;
        const POINT p2 = set.pairs[picks[2]].ptImage;
        const POINT corner{FartherExtreme(p0.x, p1.x, p2.x), FartherExtreme(p0.y, p1.y, p2.y)};
        picks[3] = NearestPair(set, corner, picks, 3, false, corner);
        const POINT p3 = set.pairs[picks[3]].ptImage;
        const POINT mean{(p0.x + p1.x + p2.x + p3.x) / 4, (p0.y + p1.y + p2.y + p3.y) / 4};
        picks[4] = NearestPair(set, mean, picks, 4, true, p3);
        for (int i = 0; i < 5; ++i) {
            out[i] = set.pairs[picks[i]];
        }
    } else {
        // Three or four pairs (the user's): the missing ones are made from
        // their neighbour points through the pair transform. The stored set
        // stays as it is.
        std::copy(set.pairs, set.pairs + n, out);
        if (n < 4) {
            const POINT q0 = out[0].ptNeighbour, q1 = out[1].ptNeighbour, q2 = out[2].ptNeighbour;
            out[3].ptNeighbour = POINT{FartherExtreme(q0.x, q1.x, q2.x), FartherExtreme(q0.y, q1.y, q2.y)};
        }
        int sx = 0, sy = 0;
        for (int i = 0; i < 4; ++i) {
            sx += out[i].ptNeighbour.x;
            sy += out[i].ptNeighbour.y;
        }
        out[4].ptNeighbour = POINT{sx >> 2, sy >> 2};
        for (int i = n; i < 5; ++i) {
            out[i].ptImage = MapIntoImage(ctx, a, b, side, out[i].ptNeighbour, nFinest);
        }
    }
    ScaleOut(out, 5, s);
}

CUserPairFit::CUserPairFit(CStitchContext *pContext, CStitchImage &image, int64_t cell, PairSide side)
    : m_pContext(pContext), m_image(image), m_cell(cell), m_side(side)
{
}

int CUserPairFit::Apply(ControlPointPair *pPairs, int nCount)
{
    CStitchContext *ctx = m_pContext;
    const int nFinest = ctx->m_nFinestLevel;
    for (int i = 0; i < nCount; ++i) {
        pPairs[i].ptImage.x >>= nFinest;
        pPairs[i].ptImage.y >>= nFinest;
        pPairs[i].ptNeighbour.x >>= nFinest;
        pPairs[i].ptNeighbour.y >>= nFinest;
    }
    if (TestUserTriangle(pPairs)) {
        return STITCH_E_GEOMETRY;
    }
    ctx->m_bFinetune = 1;
    int nResult = ctx->SnapshotPair(m_cell, m_side, m_snapshot);
    if (nResult != STITCH_OK) {
        return nResult;
    }
    m_bTaken = true;
    PairPointSet &set = m_image.Side(m_side).points;
    set.nCount = nCount;
    std::copy(pPairs, pPairs + nCount, set.pairs);
    if (ctx->m_nModel == MODEL_ROTATION) {
        CFocalEstimator estimator(ctx);
        FocalEstimate estimate;
        nResult = estimator.Estimate(nFinest, &estimate);
        if (nResult != STITCH_OK) {
            ctx->RestorePair(m_cell, m_side, true, m_snapshot);
            m_bTaken = false;
            return nResult;
        }
        ctx->m_nModel = estimate.nModel;
        ctx->m_dFocal = estimate.dFocal;
    }
    nResult = CModelFitter(ctx).Fit(nFinest, ctx->m_dFocal);
    if (nResult != STITCH_OK) {
        Undo();
    }
    return nResult;
}

void CUserPairFit::Undo()
{
    if (m_bTaken) {
        m_pContext->RestorePair(m_cell, m_side, false, m_snapshot);
        m_bTaken = false;
    }
}
