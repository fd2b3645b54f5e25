#include "registration/PairRefine.h"

#include "base/Matrix.h"
#include "image/Image.h"
#include "model/LevelPair.h"
#include "registration/MatchRansac.h"
#include "registration/ModelFitter.h"
#include "registration/PatchSearch.h"
#include "registration/RedundantPhoto.h"
#include "registration/RosenfeldCorner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxCorners = 40;
// How far (level pixels) a bridged pair's points are searched around the
// prediction.
constexpr int kBridgeRadius = 11;
// An overlap this thin (level pixels) gets synthetic pairs without matching.
constexpr int kThinOverlap = 12;

RECT levelRect(const RECT &rc, int factor)
{
    return RECT{rc.left / factor, rc.top / factor, rc.right / factor, rc.bottom / factor};
}

} // namespace

namespace {

// The 8 x 8 patch of `image` around (x, y): pixels x - 4 … x + 3, y - 4 … y + 3.
// False when it does not lie wholly inside the image.
bool cutPatchAround(CImage &image, int x, int y, uint8_t *pPatch)
{
    if (x - 4 < 0 || y - 4 < 0 || x + 4 > image.Width() || y + 4 > image.Height()) {
        return false;
    }
    CutPatch(image.Bits(), image.Stride(), x - 4, y - 4, pPatch);
    return true;
}

RECT clippedSearchRect(int left, int top, int right, int bottom, const RECT &full)
{
    RECT rc{left, top, right, bottom};
    RECT out;
    IntersectRect(&out, &rc, &full);
    return out;
}

int findCorners(CImage &image, int left, int right, int top, int bottom, POINT *pOut)
{
    CRosenfeldCorner detector(&image, left, right, top, bottom, CornerParams(4, 1));
    const int n = detector.GetCorners(kMaxCorners, pOut);
    detector.Release();
    return n;
}

void appendPair(PairPointSet &set, POINT a, POINT b)
{
    if (set.nCount >= kMaxPairPoints) {
        return;
    }
    ControlPointPair &p = set.pairs[set.nCount++];
    p.ptImage.x = a.x;
    p.ptImage.y = a.y;
    p.ptNeighbour.x = b.x;
    p.ptNeighbour.y = b.y;
}

// The three points of B a synthetic set is built on.
void syntheticPoints(const RECT &rc, PairSide side, POINT out[3])
{
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    if (side == PairSide::Right) {
        out[0] = POINT{rc.left + w / 3, rc.top + h / 3};
        out[1] = POINT{rc.right - w / 3, rc.top + h / 2};
        out[2] = POINT{rc.left + w / 3, rc.bottom - h / 3};
    } else {
        out[0] = POINT{rc.left + w / 3, rc.top + h / 3};
        out[1] = POINT{rc.left + w / 2, rc.bottom - h / 3};
        out[2] = POINT{rc.right - w / 3, rc.top + h / 3};
    }
}

// The overlap of A and B (level-0 sizes) with B's origin at `offset` in A.
void overlapRects(const CStitchImage &a, const CStitchImage &b, int dx, int dy, RECT *pInA, RECT *pInB)
{
    const RECT ra{0, 0, a.m_nWidth - 1, a.m_nHeight - 1};
    const RECT rb{0, 0, b.m_nWidth - 1, b.m_nHeight - 1};
    RECT moved = rb;
    OffsetRect(&moved, dx, dy);
    IntersectRect(pInA, &ra, &moved);
    moved = ra;
    OffsetRect(&moved, -dx, -dy);
    IntersectRect(pInB, &rb, &moved);
}

bool thinOverlap(const RECT &rc, PairSide side)
{
    return side == PairSide::Right ? rc.right - rc.left <= kThinOverlap : rc.bottom - rc.top <= kThinOverlap;
}

} // namespace

int CPairRefiner::RefineLevel(int nLevel, bool bFirstLevel, int nFrom, int nTo)
{
    return bFirstLevel ? RefineFromCoarse(nLevel, nFrom, nTo) : RefineFromModel(nLevel, nFrom, nTo);
}

template <typename Refine>
int CPairRefiner::VisitPairs(int nLevel, int nFrom, int nTo, bool bRemoval, Refine refine)
{
    CImageGrid &grid = m_pContext->m_grid;
    char cancel = 0;
    auto report = [&](int k, int total) {
        const int percent = total > 0 ? nFrom + k * (nTo - nFrom) / total : nFrom;
        return ReportProgress(percent, &cancel);
    };
    switch (grid.m_nLayout) {
    case STITCH_HORIZONTAL:
    case STITCH_VERTICAL:
    case STITCH_360: {
        const int layout = grid.m_nLayout;
        const PairSide side = layout == STITCH_VERTICAL ? PairSide::Below : PairSide::Right;
        auto length = [&] { return layout == STITCH_VERTICAL ? grid.m_nRows : grid.m_nCols; };
        auto total = [&] { return layout == STITCH_360 ? length() : length() - 1; };
        for (int i = 0; i < total(); ++i) {
            if (report(i, total())) {
                return STITCH_CANCELLED;
            }
            const int next = layout == STITCH_360 ? (i + 1) % length() : i + 1;
            const int64_t cellA = side == PairSide::Right ? MakeCell(i, 0) : MakeCell(0, i);
            const int64_t cellB = side == PairSide::Right ? MakeCell(next, 0) : MakeCell(0, next);
            const int rc = refine(cellA, cellB, side);
            if (rc != 0) {
                return rc;
            }
            if (!bRemoval) {
                continue;
            }
            const int removed = RemoveRedundantImage(cellA, cellB, nLevel, side);
            if (removed < 0) {
                return removed;
            }
            // The photo after the removed one now holds index i: visit it
            // again, unless the ring's closing pair was the one bridged.
            if (removed == 1 && !(layout == STITCH_360 && next == 0)) {
                --i;
            }
        }
        return 0;
    }
    case STITCH_TILE: {
        const int cols = grid.m_nCols;
        const int rows = grid.m_nRows;
        const int total = cols * (rows - 1) + rows * (cols - 1);
        int k = 0;
        return grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
            if (report(k++, total)) {
                return int(STITCH_CANCELLED);
            }
            if (pair.pA == nullptr || pair.pB == nullptr) {
                return 0;
            }
            return refine(MakeCell(pair.nCol, pair.nRow), MakeCell(pair.nNbCol, pair.nNbRow), pair.side);
        });
    }
    default:
        return 0;
    }
}

int CPairRefiner::RefineFromCoarse(int nLevel, int nFrom, int nTo)
{
    return VisitPairs(nLevel, nFrom, nTo, false,
                      [&](int64_t a, int64_t b, PairSide side) { return RefinePairFromCoarse(a, b, nLevel, side); });
}

int CPairRefiner::RefineFromModel(int nLevel, int nFrom, int nTo)
{
    return VisitPairs(nLevel, nFrom, nTo, true,
                      [&](int64_t a, int64_t b, PairSide side) { return RefinePairFromModel(a, b, nLevel, side); });
}

void CPairRefiner::FilterPairs(PairPointSet &set, int nWidth, int nHeight, PairSide side)
{
    int kept = 0;
    for (int i = 0; i < set.nCount; ++i) {
        const ControlPointPair &p = set.pairs[i];
        const bool stays =
            side == PairSide::Right
                ? (p.ptImage.x >= p.ptNeighbour.x && std::abs(p.ptImage.y - p.ptNeighbour.y) < nHeight / 4)
                : (p.ptImage.y >= p.ptNeighbour.y && std::abs(p.ptImage.x - p.ptNeighbour.x) < nWidth / 4);
        if (stays) {
            set.pairs[kept++] = p;
        }
    }
    set.nCount = kept;
}

void CPairRefiner::SynthesizePairs(PairPointSet &set, const RECT &rc, PairSide side, int dx, int dy)
{
    POINT b[3];
    syntheticPoints(rc, side, b);
    set.nCount = 0;
    for (const POINT &p : b) {
        appendPair(set, POINT{p.x + dx, p.y + dy}, p);
    }
}

void CPairRefiner::SynthesizePairsTurned(PairPointSet &set, const RECT &rc, PairSide side, double dAngle, int dx,
                                         int dy, double cx, double cy)
{
    POINT b[3];
    syntheticPoints(rc, side, b);
    const double c = std::cos(dAngle);
    const double s = std::sin(dAngle);
    set.nCount = 0;
    for (const POINT &p : b) {
        const double x = p.x - cx;
        const double y = p.y - cy;
        const POINT a{static_cast<int32_t>(x * c + y * s + dx + cx), static_cast<int32_t>(y * c - x * s + dy + cy)};
        appendPair(set, a, p);
    }
}

void CPairRefiner::SynthesizePairsFromModel(PairPointSet &set, const RECT &rc, PairSide side, const CMatrix3 &t,
                                            int nLevel, double cxA, double cyA, double cxB, double cyB) const
{
    POINT b[3];
    syntheticPoints(rc, side, b);
    set.nCount = 0;
    const bool affine = m_pContext->m_nModel == MODEL_AFFINE;
    const double focal = m_pContext->m_dFocal / LevelFactor(nLevel);
    for (const POINT &p : b) {
        POINT a;
        if (affine) {
            a.x = static_cast<int32_t>(t(0, 0) * p.x + t(0, 1) * p.y + 2 * t(0, 2));
            a.y = static_cast<int32_t>(t(1, 0) * p.x + t(1, 1) * p.y + 2 * t(1, 2));
        } else if (!t.TransferPoint(focal, 0, p, cxA, cyA, cxB, cyB, &a)) {
            // A transform that sends the point to infinity predicts nothing
            // usable: keep the neighbour's point where it is.
            a = p;
        }
        appendPair(set, a, p);
    }
}

bool CPairRefiner::RansacFilter(PairPointSet &set, double cxA, double cyA, double cxB, double cyB, double dFocal) const
{
    ControlPointPair copies[kMaxPairPoints];
    const int n = std::min<int>(set.nCount, kMaxPairPoints);
    std::copy(set.pairs, set.pairs + n, copies);
    CMatchRansac ransac(cxA, cyA, cxB, cyB, dFocal);
    std::vector<ControlPointPair *> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        samples[static_cast<size_t>(i)] = &copies[i];
    }
    if (!ransac.Run(n, samples.data(), 16.0, 0.99, 500)) {
        return false;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (ransac.IsInlier(i)) {
            set.pairs[kept++] = copies[i];
        }
    }
    set.nCount = kept;
    return kept > 2;
}

POINT CPairRefiner::MeanOffset(const PairPointSet &set)
{
    if (set.nCount <= 0) {
        return POINT{0, 0};
    }
    int64_t sx = 0, sy = 0;
    for (int i = 0; i < set.nCount; ++i) {
        sx += set.pairs[i].ptImage.x - set.pairs[i].ptNeighbour.x;
        sy += set.pairs[i].ptImage.y - set.pairs[i].ptNeighbour.y;
    }
    return POINT{static_cast<int32_t>(sx / set.nCount), static_cast<int32_t>(sy / set.nCount)};
}

void CPairRefiner::UpdateOverlapFromCoarse(CStitchImage &a, const CStitchImage &b, PairSide side, int nLevel)
{
    const PairPointSet &set = a.Side(side).points;
    const ControlPointPair &p = set.pairs[0];
    const int factor = LevelFactor(nLevel);
    overlapRects(a, b, (p.ptImage.x - p.ptNeighbour.x) * factor, (p.ptImage.y - p.ptNeighbour.y) * factor,
                 &a.Side(side).rcOverlap, &a.Side(side).rcOverlapNb);
}

void CPairRefiner::UpdateOverlapFromPairs(const PairPointSet &set, int nLevel, CStitchImage &a, CStitchImage &b,
                                          PairSide side) const
{
    const int factor = LevelFactor(nLevel);
    const POINT mean = MeanOffset(set);
    const int dx = mean.x * factor;
    const int dy = mean.y * factor;
    const CImageGrid &grid = m_pContext->m_grid;
    const bool close = side == PairSide::Right ? static_cast<double>(dx) / a.m_nWidth < 0.1
                                               : static_cast<double>(dy) / a.m_nHeight < 0.1;
    if (close && grid.m_nLayout != STITCH_TILE && grid.m_nCount > 2) {
        // The photo in cell (0, 0) is never the one marked.
        if (&b == grid.GetAt(0, 0) && grid.m_nLayout == STITCH_360) {
            a.m_bKeep = 0;
        } else if (&b != grid.GetAt(0, 0)) {
            b.m_bKeep = 0;
        }
    }
    overlapRects(a, b, dx, dy, &a.Side(side).rcOverlap, &a.Side(side).rcOverlapNb);
}

int CPairRefiner::RefinePairFromCoarse(int64_t cellA, int64_t cellB, int nLevel, PairSide side)
{
    CImageGrid &grid = m_pContext->m_grid;
    CStitchImage *pA = grid.GetAt(CellCol(cellA), CellRow(cellA));
    CStitchImage *pB = grid.GetAt(CellCol(cellB), CellRow(cellB));
    if (pA == nullptr || pB == nullptr) {
        return STITCH_E_BADINPUT;
    }
    CLevelPair images(pA, pB, nLevel);
    if (!images.Ok()) {
        return STITCH_E_BADINPUT;
    }
    CImage &imgA = images.A();
    CImage &imgB = images.B();
    const RECT fullA = images.FullA();
    PairPointSet &set = pA->Side(side).points;
    uint8_t &synthetic = pA->Side(side).bSynthetic;
    synthetic = 0;

    const int dx = set.pairs[0].ptImage.x;
    const int dy = set.pairs[0].ptImage.y;
    const double angle = pA->Side(side).dAngle;
    const double cx = imgA.Width() / 2.0;
    const double cy = imgA.Height() / 2.0;

    UpdateOverlapFromCoarse(*pA, *pB, side, nLevel);
    RECT r = levelRect(pA->Side(side).rcOverlapNb, LevelFactor(nLevel));
    if (thinOverlap(r, side)) {
        SynthesizePairs(set, r, side, dx, dy);
        synthetic = 1;
        return 0;
    }
    r.left += 2;
    r.top += 2;
    r.right -= 2;
    r.bottom -= 2;
    POINT corners[kMaxCorners];
    const int n = findCorners(imgB, r.left, r.right, r.top, r.bottom, corners);
    if (n <= 2 || IsDegeneratePointSet(n, corners)) {
        SynthesizePairsTurned(set, r, side, angle, dx, dy, cx, cy);
        synthetic = 1;
        return 0;
    }

    const bool affine = m_pContext->m_nModel == MODEL_AFFINE;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    set.nCount = 0;
    uint8_t patch[kPatchBytes];
    for (int i = 0; i < n; ++i) {
        const POINT corner = corners[i];
        if (!cutPatchAround(imgB, corner.x, corner.y, patch)) {
            continue;
        }
        POINT predicted;
        int radius;
        if (affine) {
            predicted = POINT{corner.x + dx, corner.y + dy};
            radius = 7;
        } else {
            const double x = corner.x - cx;
            const double y = corner.y - cy;
            predicted =
                POINT{static_cast<int32_t>(x * c + y * s + dx + cx), static_cast<int32_t>(y * c - x * s + dy + cy)};
            radius = 1;
        }
        const RECT search = clippedSearchRect(predicted.x - radius - 4, predicted.y - radius - 4,
                                              predicted.x + radius + 4, predicted.y + radius + 4, fullA);
        POINT found = predicted;
        const double result = PatchSearch(&imgA, patch, search, &found);
        // A rectangle too small to search (result 0) keeps the prediction
        // under the rotation models.
        if (affine ? result > 8.0 : result >= 0.0) {
            appendPair(set, found, corner);
        }
    }
    FilterPairs(set, imgA.Width(), imgA.Height(), side);
    if (set.nCount <= 2) {
        SynthesizePairsTurned(set, r, side, angle, dx, dy, cx, cy);
        synthetic = 1;
    }
    return 0;
}

int CPairRefiner::RefinePairFromModel(int64_t cellA, int64_t cellB, int nLevel, PairSide side)
{
    CImageGrid &grid = m_pContext->m_grid;
    CStitchImage *pA = grid.GetAt(CellCol(cellA), CellRow(cellA));
    CStitchImage *pB = grid.GetAt(CellCol(cellB), CellRow(cellB));
    if (pA == nullptr || pB == nullptr) {
        return STITCH_E_BADINPUT;
    }
    PairPointSet &set = pA->Side(side).points;
    {
        CLevelPair images(pA, pB, nLevel);
        if (!images.Ok()) {
            return STITCH_E_BADINPUT;
        }
        CImage &imgA = images.A();
        CImage &imgB = images.B();
        const int wA = imgA.Width();
        const int hA = imgA.Height();
        const RECT fullA = images.FullA();
        uint8_t &synthetic = pA->Side(side).bSynthetic;
        const int factor = LevelFactor(nLevel);

        RECT r = pA->Side(side).rcOverlapNb;
        if (side == PairSide::Right) {
            r.right -= (r.right - r.left) / 10;
        } else {
            r.bottom -= (r.bottom - r.top) / 10;
        }
        synthetic = 0;
        r = levelRect(r, factor);
        const double cxA = (pA->m_nWidth - 1) / 2.0 / factor;
        const double cyA = (pA->m_nHeight - 1) / 2.0 / factor;
        const double cxB = (pB->m_nWidth - 1) / 2.0 / factor;
        const double cyB = (pB->m_nHeight - 1) / 2.0 / factor;
        const double focal = m_pContext->m_dFocal / factor;
        const CMatrix3 &t = pA->Side(side).transform;
        const bool affine = m_pContext->m_nModel == MODEL_AFFINE;

        StitchSeedRandom(2003);

        if (thinOverlap(r, side)) {
            SynthesizePairsFromModel(set, r, side, t, nLevel, cxA, cyA, cxB, cyB);
            synthetic = 1;
        } else {
            const RECT region{r.left + 4, r.top + 4, r.right - 3, r.bottom - 3};
            POINT corners[kMaxCorners];
            const int n = findCorners(imgB, region.left, region.right, region.top, region.bottom, corners);
            bool measured = false;
            if (n > 2) {
                set.nCount = 0;
                uint8_t patch[kPatchBytes];
                for (int i = 0; i < n; ++i) {
                    const POINT corner = corners[i];
                    if (!cutPatchAround(imgB, corner.x, corner.y, patch)) {
                        continue;
                    }
                    POINT predicted;
                    int radius;
                    if (affine) {
                        predicted.x = static_cast<int32_t>(t(0, 0) * corner.x + t(0, 1) * corner.y + 2 * t(0, 2));
                        predicted.y = static_cast<int32_t>(t(1, 0) * corner.x + t(1, 1) * corner.y + 2 * t(1, 2));
                        radius = 7;
                    } else {
                        if (!t.TransferPoint(focal, 0, corner, cxA, cyA, cxB, cyB, &predicted)) {
                            continue;
                        }
                        radius = 15;
                    }
                    const RECT search = clippedSearchRect(predicted.x - radius - 4, predicted.y - radius - 4,
                                                          predicted.x + radius + 5, predicted.y + radius + 5, fullA);
                    POINT found = predicted;
                    const double result = PatchSearch(&imgA, patch, search, &found);
                    if (result > 8.0 && found.x >= 2 && found.x < wA - 2 && found.y >= 2 && found.y < hA - 2) {
                        appendPair(set, found, corner);
                    }
                }
                FilterPairs(set, wA, hA, side);
                measured = set.nCount > 2 && RansacFilter(set, cxA, cyA, cxB, cyB, focal);
            }
            if (!measured) {
                SynthesizePairsFromModel(set, region, side, t, nLevel, cxA, cyA, cxB, cyB);
                synthetic = 1;
                // Keep the synthetic points off A's far edge.
                for (int i = 0; i < set.nCount; ++i) {
                    if (side == PairSide::Right && set.pairs[i].ptImage.x >= wA - 3) {
                        set.pairs[i].ptImage.x = wA - 4;
                    } else if (side == PairSide::Below && set.pairs[i].ptImage.y >= hA - 3) {
                        set.pairs[i].ptImage.y = hA - 4;
                    }
                }
            }
        }
    }
    UpdateOverlapFromPairs(set, nLevel, *pA, *pB, side);
    return 0;
}

int CPairRefiner::SnapControlPoint(int64_t cell, PairSide side, int nRadius, POINT p, POINT *pQ)
{
    CImageGrid &grid = m_pContext->m_grid;
    const int col = CellCol(cell);
    const int row = CellRow(cell);
    CStitchImage *pCurrent = grid.GetAt(col, row);
    CStitchImage *pNeighbour = side == PairSide::Right
                                   ? grid.GetAt(grid.m_nCols > 0 ? (col + 1) % grid.m_nCols : 0, row)
                                   : grid.GetAt(col, row + 1);
    if (pCurrent == nullptr || pNeighbour == nullptr || pQ == nullptr) {
        return STITCH_E_BADINPUT;
    }
    CLevelPair images(pCurrent, pNeighbour, 0);
    if (!images.Ok()) {
        return STITCH_E_BADINPUT;
    }
    CImage &current = images.A();
    CImage &neighbour = images.B();
    const int w = neighbour.Width();
    const int h = neighbour.Height();
    if (w < kPatchSide || h < kPatchSide) {
        return 0;
    }
    const int x0 = std::max(std::min(p.x, w - 4), 4) - 4;
    const int y0 = std::max(std::min(p.y, h - 4) - 4, 0);
    uint8_t patch[kPatchBytes];
    CutPatch(neighbour.Bits(), neighbour.Stride(), x0, y0, patch);
    const RECT search = clippedSearchRect(pQ->x - nRadius - 4, pQ->y - nRadius - 4, pQ->x + nRadius + 5,
                                          pQ->y + nRadius + 5, images.FullA());
    POINT found = *pQ;
    if (PatchSearch(&current, patch, search, &found) > 8.0) {
        *pQ = found;
    }
    return 0;
}

double CPairRefiner::PatchSearch(CImage *pImage, const uint8_t *pPatch, const RECT &rc, POINT *pPoint) const
{
    const PatchModel model = m_pContext->m_nModel == MODEL_AFFINE ? PatchModel::Affine : PatchModel::Rotation;
    return PatchSearchPixels(pImage->Bits(), pImage->Stride(), pPatch, rc, pPoint, model);
}

int CPairRefiner::RemoveRedundantImage(int64_t cellA, int64_t cellB, int nLevel, PairSide side)
{
    RedundantBridge bridge;
    if (TakeOutRedundantPhoto(*m_pContext, cellA, cellB, nLevel, side, &bridge) != 1) {
        return 0;
    }
    const int rc = RefineBridgedPair(bridge.offset.x, bridge.offset.y, bridge.cellP, bridge.cellB, nLevel, side);
    return rc == 0 ? 1 : rc;
}

int CPairRefiner::RefineBridgedPair(int dx, int dy, int64_t cellP, int64_t cellB, int nLevel, PairSide side)
{
    CImageGrid &grid = m_pContext->m_grid;
    CStitchImage *pP = grid.GetAt(CellCol(cellP), CellRow(cellP));
    CStitchImage *pB = grid.GetAt(CellCol(cellB), CellRow(cellB));
    if (pP == nullptr || pB == nullptr) {
        return STITCH_E_BADINPUT;
    }
    PairPointSet &set = pP->Side(side).points;
    {
        CLevelPair images(pP, pB, nLevel);
        if (!images.Ok()) {
            return STITCH_E_BADINPUT;
        }
        CImage &imgP = images.A();
        CImage &imgB = images.B();
        uint8_t &synthetic = pP->Side(side).bSynthetic;
        synthetic = 0;
        const int factor = LevelFactor(nLevel);
        const RECT nb = pP->Side(side).rcOverlapNb;
        const RECT r{nb.left / factor, nb.top / factor, nb.right / factor, nb.bottom / factor};
        const bool thin = side == PairSide::Right ? r.right - r.left <= 12 : r.bottom - r.top <= 12;
        if (thin) {
            SynthesizePairs(set, r, side, dx, dy);
            synthetic = 1;
        } else {
            const RECT region{r.left + 4, r.top + 4, r.right - 3, r.bottom - 3};
            POINT corners[kMaxCorners];
            int n = 0;
            {
                CRosenfeldCorner detector(&imgB, region.left, region.right, region.top, region.bottom,
                                          CornerParams(4, 1));
                n = detector.GetCorners(kMaxCorners, corners);
                detector.Release();
            }
            if (n <= 2 || IsDegeneratePointSet(n, corners)) {
                SynthesizePairs(set, region, side, dx, dy);
                synthetic = 1;
            } else {
                set.nCount = 0;
                const RECT full = images.FullA();
                uint8_t patch[kPatchBytes];
                for (int i = 0; i < n && set.nCount < kMaxPairPoints; ++i) {
                    const POINT corner = corners[i];
                    if (corner.x - 4 < 0 || corner.y - 4 < 0 || corner.x + 4 > imgB.Width() ||
                        corner.y + 4 > imgB.Height()) {
                        continue;
                    }
                    CutPatch(imgB.Bits(), imgB.Stride(), corner.x - 4, corner.y - 4, patch);
                    const POINT predicted{corner.x + dx, corner.y + dy};
                    const RECT wanted{predicted.x - kBridgeRadius, predicted.y - kBridgeRadius,
                                      predicted.x + kBridgeRadius, predicted.y + kBridgeRadius};
                    RECT search;
                    IntersectRect(&search, &wanted, &full);
                    POINT found = predicted;
                    if (PatchSearch(&imgP, patch, search, &found) >= 0.0) {
                        ControlPointPair &pair = set.pairs[set.nCount++];
                        pair.ptImage.x = found.x;
                        pair.ptImage.y = found.y;
                        pair.ptNeighbour.x = corner.x;
                        pair.ptNeighbour.y = corner.y;
                    }
                }
                FilterPairs(set, imgP.Width(), imgP.Height(), side);
                if (set.nCount <= 2) {
                    SynthesizePairs(set, region, side, dx, dy);
                    synthetic = 1;
                }
            }
        }
    }
    UpdateOverlapFromPairs(set, nLevel, *pP, *pB, side);
    return 0;
}
