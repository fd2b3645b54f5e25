#include "registration/PairRefine.h"

#include "base/Matrix.h"
#include "image/Image.h"
#include "image/LogScale.h"
#include "model/LevelPair.h"
#include "registration/FeatureWitness.h"
#include "registration/LinkConfirm.h"
#include "registration/MatchRansac.h"
#include "registration/ModelFitter.h"
#include "registration/PatchSearch.h"
#include "registration/RedundantPhoto.h"
#include "registration/RosenfeldCorner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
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
    const RECT ra{0, 0, a.m_photo.nWidth - 1, a.m_photo.nHeight - 1};
    const RECT rb{0, 0, b.m_photo.nWidth - 1, b.m_photo.nHeight - 1};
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

// The records of both cells of a pair; false when either holds none.
bool pairRecords(const CImageGrid &grid, int64_t cellA, int64_t cellB, CStitchImage **ppA, CStitchImage **ppB)
{
    *ppA = grid.GetAt(CellCol(cellA), CellRow(cellA));
    *ppB = grid.GetAt(CellCol(cellB), CellRow(cellB));
    return *ppA != nullptr && *ppB != nullptr;
}

// Where the corners of B's overlap are looked for on the levels after the
// first: 4 pixels in from its top left, 3 from its bottom right.
RECT cornerRegion(const RECT &rc)
{
    return RECT{rc.left + 4, rc.top + 4, rc.right - 3, rc.bottom - 3};
}

// How far apart two photos' mean brightness must lie to show an exposure
// step between them: a share of the darker one's.
constexpr double kExposureStepShare = 0.125;

// The mean of a 24-bit level's samples, every fourth row and column.
double MeanSample(const CImage &image)
{
    int64_t nSum = 0;
    int64_t nCount = 0;
    for (int y = 0; y < image.Height(); y += 4) {
        const BYTE *p = image.Row(y);
        for (int x = 0; x < image.Width(); x += 4) {
            nSum += p[3 * x] + p[3 * x + 1] + p[3 * x + 2];
            nCount += 3;
        }
    }
    return nCount > 0 ? double(nSum) / double(nCount) : 0.0;
}

// Whether the two photos' brightness differs by an exposure step.
bool ExposureStepBetween(const CImage &a, const CImage &b)
{
    const double dA = MeanSample(a);
    const double dB = MeanSample(b);
    return std::max(dA, dB) > (1.0 + kExposureStepShare) * std::min(dA, dB);
}

// The two levels a pair's patches are cut from and searched in. Where the
// order was found only blind to the photos' exposure and the two show an
// exposure step, they are copies on a logarithmic scale: the step is an
// offset there, which the patch search's mean removal takes out, where on
// the photos' own scale it is a change of contrast that the search's
// difference counts against every true match (and for the flatter windows
// of wrong places). Without a step, or where copies cannot be had, the
// photos' own levels are matched.
class CMatchLevels {
public:
    CMatchLevels(CLevelPair &images, bool bBlindOrder) : m_images(images)
    {
        m_bLevelled = bBlindOrder && ExposureStepBetween(images.A(), images.B()) &&
                      LogScaleCopy(images.A(), m_logA) == 0 && LogScaleCopy(images.B(), m_logB) == 0;
    }
    CMatchLevels(const CMatchLevels &) = delete;
    CMatchLevels &operator=(const CMatchLevels &) = delete;
    CImage &A() { return m_bLevelled ? m_logA : m_images.A(); }
    CImage &B() { return m_bLevelled ? m_logB : m_images.B(); }
    RECT FullA() const { return m_images.FullA(); }

private:
    CLevelPair &m_images;
    CImage m_logA;
    CImage m_logB;
    bool m_bLevelled = false;
};

// Finds the corners of B again in A and writes the matches into the set: the
// 8 x 8 patch around each corner is searched for in A from `nBefore` pixels
// before to `nAfter` pixels after (in x and in y) the point that
// predict(corner, &predicted) gives, clipped to A; accept(result, found)
// decides whether the match makes a pair. A corner too near B's edge for a
// patch, or one predict() returns false for, is skipped.
template <typename Predict, typename Accept>
void matchCorners(const CPairRefiner &refiner, CMatchLevels &images, const POINT *pCorners, int nCorners, int nBefore,
                  int nAfter, Predict predict, Accept accept, PairPointSet &set,
                  PatchBounds bounds = PatchBounds::Fixed)
{
    CImage &imgA = images.A();
    CImage &imgB = images.B();
    const RECT fullA = images.FullA();
    set.nCount = 0;
    uint8_t patch[kPatchBytes];
    for (int i = 0; i < nCorners; ++i) {
        const POINT corner = pCorners[i];
        POINT predicted;
        if (!cutPatchAround(imgB, corner.x, corner.y, patch) || !predict(corner, &predicted)) {
            continue;
        }
        const RECT search = clippedSearchRect(predicted.x - nBefore, predicted.y - nBefore, predicted.x + nAfter,
                                              predicted.y + nAfter, fullA);
        POINT found = predicted;
        const double result = refiner.PatchSearch(&imgA, patch, search, &found, bounds);
        if (accept(result, found)) {
            appendPair(set, found, corner);
        }
    }
}

} // namespace

void CPairRefiner::MeasureFaintToo(const std::vector<ProposedOffset> &offsets)
{
    m_faintToo.clear();
    for (const ProposedOffset &offset : offsets) {
        if (offset.measure == PairMeasure::FaintToo) {
            m_faintToo.push_back(offset);
        }
    }
}

bool CPairRefiner::MeasuresFaintToo(const CStitchImage &a, const CStitchImage &b, PairSide side) const
{
    return std::any_of(m_faintToo.begin(), m_faintToo.end(), [&](const ProposedOffset &offset) {
        return offset.side == side && offset.strPathA == a.m_photo.strPath && offset.strPathB == b.m_photo.strPath;
    });
}

int CPairRefiner::RefineLevel(int nLevel, bool bFirstLevel, int nFrom, int nTo)
{
    return bFirstLevel ? RefineFromCoarse(nLevel, nFrom, nTo) : RefineFromModel(nLevel, nFrom, nTo);
}

namespace {

// Level 0 of photos that coming pairs need is kept held up to this many
// bytes beyond the current pair's two photos.
constexpr int64_t kKeptLevel0Bytes = int64_t(64) << 20;

} // namespace

void CPairRefiner::ReleaseUnneededLevel0(const std::vector<std::pair<int64_t, int64_t>> &upcoming)
{
    CImageGrid &grid = m_pContext->m_grid;
    std::vector<const CStitchImage *> needed;
    int64_t bytes = 0;
    bool full = false;
    for (size_t k = 0; k < upcoming.size() && !full; ++k) {
        for (const int64_t cell : {upcoming[k].first, upcoming[k].second}) {
            const CStitchImage *pRecord = grid.GetAt(CellCol(cell), CellRow(cell));
            if (pRecord == nullptr || std::find(needed.begin(), needed.end(), pRecord) != needed.end()) {
                continue;
            }
            const int64_t size = int64_t(pRecord->m_photo.nWidth) * pRecord->m_photo.nHeight * 3;
            if (k > 0 && bytes + size > kKeptLevel0Bytes) {
                full = true;
                break;
            }
            if (k > 0) {
                bytes += size;
            }
            needed.push_back(pRecord);
        }
    }
    for (int r = 0; r < grid.m_nRows; ++r) {
        for (int c = 0; c < grid.m_nCols; ++c) {
            CStitchImage *pRecord = grid.GetAt(c, r);
            if (pRecord != nullptr && std::find(needed.begin(), needed.end(), pRecord) == needed.end()) {
                pRecord->ReleaseLevel(0);
            }
        }
    }
}

template <typename Refine>
int CPairRefiner::VisitPairs(int nLevel, int nFrom, int nTo, bool bRemoval, Refine refine)
{
    CImageGrid &grid = m_pContext->m_grid;
    const int layout = grid.m_nLayout;
    if (layout != STITCH_HORIZONTAL && layout != STITCH_VERTICAL && layout != STITCH_360 && layout != STITCH_TILE) {
        return 0;
    }
    char cancel = 0;
    auto report = [&](int k, int total) {
        const int percent = total > 0 ? nFrom + k * (nTo - nFrom) / total : nFrom;
        return ReportProgress(percent, &cancel);
    };
    // Level 0 comes from the host's loader, a copy of the whole photo, each
    // time a pair takes it. During the walk a photo keeps it while coming
    // pairs need it again (within kKeptLevel0Bytes); the walk gives every
    // other back before each pair, and all of them when it ends, as each
    // pair would have. The pixels are the same either way.
    struct Level0Walk {
        CPairRefiner &refiner;
        bool bOn;
        ~Level0Walk()
        {
            if (bOn) {
                refiner.m_bKeepLevel0 = false;
                refiner.ReleaseUnneededLevel0({});
            }
        }
    } walk{*this, nLevel == 0};
    m_bKeepLevel0 = walk.bOn;
    std::vector<std::pair<int64_t, int64_t>> upcoming;
    if (bRemoval && layout != STITCH_TILE) {
        // Photos may leave the line while it is walked: the photos behind a
        // removed one move forward a cell, so the pair in the removed
        // photo's cell is refined once more, and the line (with it the
        // progress total) shrinks. A neighbour-pair walk visits each pair of
        // a fixed grid once, so this walk is written out.
        const PairSide side = layout == STITCH_VERTICAL ? PairSide::Below : PairSide::Right;
        auto length = [&] { return layout == STITCH_VERTICAL ? grid.m_nRows : grid.m_nCols; };
        auto total = [&] { return layout == STITCH_360 ? length() : length() - 1; };
        auto cellsOf = [&](int i) {
            const int next = layout == STITCH_360 ? (i + 1) % length() : i + 1;
            const int64_t cellA = side == PairSide::Right ? MakeCell(i, 0) : MakeCell(0, i);
            const int64_t cellB = side == PairSide::Right ? MakeCell(next, 0) : MakeCell(0, next);
            return std::make_pair(cellA, cellB);
        };
        for (int i = 0; i < total(); ++i) {
            if (report(i, total())) {
                return STITCH_CANCELLED;
            }
            const int next = layout == STITCH_360 ? (i + 1) % length() : i + 1;
            if (walk.bOn) {
                upcoming.clear();
                for (int k = i; k < total(); ++k) {
                    upcoming.push_back(cellsOf(k));
                }
                ReleaseUnneededLevel0(upcoming);
            }
            const auto [cellA, cellB] = cellsOf(i);
            const int rc = refine(cellA, cellB, side);
            if (rc != 0) {
                return rc;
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
    grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        upcoming.emplace_back(MakeCell(pair.nCol, pair.nRow), MakeCell(pair.nNbCol, pair.nNbRow));
    });
    const int total = static_cast<int>(upcoming.size());
    int k = 0;
    return grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
        if (report(k, total)) {
            return int(STITCH_CANCELLED);
        }
        if (walk.bOn) {
            ReleaseUnneededLevel0(std::vector<std::pair<int64_t, int64_t>>(upcoming.begin() + k, upcoming.end()));
        }
        ++k;
        // A grid may lack photos: their pairs are counted but skipped. Every
        // cell of a line holds a photo; a missing one is refused below.
        if (layout == STITCH_TILE && (pair.pA == nullptr || pair.pB == nullptr)) {
            return 0;
        }
        return refine(MakeCell(pair.nCol, pair.nRow), MakeCell(pair.nNbCol, pair.nNbRow), pair.side);
    });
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
                                            const LevelCamera &camA, const LevelCamera &camB) const
{
    POINT b[3];
    syntheticPoints(rc, side, b);
    set.nCount = 0;
    const bool affine = m_pContext->m_nModel == MODEL_AFFINE;
    for (const POINT &p : b) {
        POINT a;
        if (affine) {
            a.x = static_cast<int32_t>(t(0, 0) * p.x + t(0, 1) * p.y + 2 * t(0, 2));
            a.y = static_cast<int32_t>(t(1, 0) * p.x + t(1, 1) * p.y + 2 * t(1, 2));
        } else if (!t.TransferPoint(camA.dFocal, 0, p, camA.dCx, camA.dCy, camB.dCx, camB.dCy, &a)) {
            // A transform that sends the point to infinity predicts nothing
            // usable: keep the neighbour's point where it is.
            a = p;
        }
        appendPair(set, a, p);
    }
}

bool CPairRefiner::RansacFilter(PairPointSet &set, const LevelCamera &camA, const LevelCamera &camB) const
{
    ControlPointPair copies[kMaxPairPoints];
    const int n = std::min<int>(set.nCount, kMaxPairPoints);
    std::copy(set.pairs, set.pairs + n, copies);
    CMatchRansac ransac(camA.dCx, camA.dCy, camB.dCx, camB.dCy, camA.dFocal);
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

bool CPairRefiner::CoincidenceConfirmed(CStitchImage &a, CStitchImage &b, int dx, int dy, PairSide side) const
{
    // The photos' features prove or refute the coincidence at the offset
    // the refined points give; where they are silent, the coarsest level's
    // correlation decides.
    const WitnessVerdict witness = WitnessLink(*m_pContext, a, b, 0, dx, dy);
    if (witness != WitnessVerdict::Silent) {
        return witness == WitnessVerdict::Proven;
    }
    const int nLevel = m_pContext->m_nCoarsestLevel;
    const int factor = LevelFactor(nLevel);
    double dAcross = std::numeric_limits<double>::quiet_NaN();
    const double dScore = CoarseLinkCorrelation(nLevel, a, b, dx / factor, dy / factor, side, &dAcross);
    return LinkScoresConfirm(dScore, dAcross);
}

void CPairRefiner::UpdateOverlapFromPairs(const PairPointSet &set, int nLevel, CStitchImage &a, CStitchImage &b,
                                          PairSide side) const
{
    const int factor = LevelFactor(nLevel);
    const POINT mean = MeanOffset(set);
    const int dx = mean.x * factor;
    const int dy = mean.y * factor;
    const CImageGrid &grid = m_pContext->m_grid;
    // B nearly coincides with A, as the photos' matched points show: points
    // made up where nothing matched tell nothing of where B lies.
    const bool close = !a.Side(side).bSynthetic &&
                       (side == PairSide::Right ? static_cast<double>(dx) / a.m_photo.nWidth < kCoincidentShare
                                                : static_cast<double>(dy) / a.m_photo.nHeight < kCoincidentShare);
    // Matched points alone also come out close where the registration found
    // nothing real to hold on to (a blurred or featureless photo beside a
    // sharp one): the photo is only marked when the content bears the near
    // coincidence out, else a real photo would be taken out for it.
    if (close && grid.m_nLayout != STITCH_TILE && grid.m_nCount > 2 && CoincidenceConfirmed(a, b, dx, dy, side)) {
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
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (!pairRecords(m_pContext->m_grid, cellA, cellB, &pA, &pB)) {
        return STITCH_E_BADINPUT;
    }
    CLevelPair images(pA, pB, nLevel, !m_bKeepLevel0);
    if (!images.Ok()) {
        return STITCH_E_BADINPUT;
    }
    CImage &imgA = images.A();
    CImage &imgB = images.B();
    PairLink &pair = pA->Side(side);
    PairPointSet &set = pair.points;
    pair.bSynthetic = 0;

    const int dx = set.pairs[0].ptImage.x;
    const int dy = set.pairs[0].ptImage.y;
    const double angle = pair.dAngle;
    const double cx = imgA.Width() / 2.0;
    const double cy = imgA.Height() / 2.0;

    UpdateOverlapFromCoarse(*pA, *pB, side, nLevel);
    RECT r = levelRect(pair.rcOverlapNb, LevelFactor(nLevel));
    if (thinOverlap(r, side)) {
        SynthesizePairs(set, r, side, dx, dy);
        pair.bSynthetic = 1;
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
        pair.bSynthetic = 1;
        return 0;
    }

    const bool affine = m_pContext->m_nModel == MODEL_AFFINE;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const int radius = affine ? 7 : 1;
    auto predict = [&](const POINT &corner, POINT *pPredicted) {
        if (affine) {
            *pPredicted = POINT{corner.x + dx, corner.y + dy};
        } else {
            const double x = corner.x - cx;
            const double y = corner.y - cy;
            *pPredicted =
                POINT{static_cast<int32_t>(x * c + y * s + dx + cx), static_cast<int32_t>(y * c - x * s + dy + cy)};
        }
        return true;
    };
    // A rectangle too small to search (result 0) keeps the prediction under
    // the rotation models.
    auto accept = [&](double result, const POINT &) { return affine ? result > 8.0 : result >= 0.0; };
    CMatchLevels matched(images, m_pContext->m_bOrderBlindToExposure != 0);
    matchCorners(*this, matched, corners, n, radius + 4, radius + 4, predict, accept, set);
    FilterPairs(set, imgA.Width(), imgA.Height(), side);
    if (set.nCount <= 2 || MeasuresFaintToo(*pA, *pB, side)) {
        // Content too faint for the fixed bounds: search again with bounds
        // that follow each patch's contrast (only measured matches count).
        // A pair measured with both keeps the set that holds more.
        const PairPointSet fixed = set;
        auto acceptFaint = [](double result, const POINT &) { return result > 0.0; };
        matchCorners(*this, matched, corners, n, radius + 4, radius + 4, predict, acceptFaint, set, PatchBounds::Faint);
        FilterPairs(set, imgA.Width(), imgA.Height(), side);
        if (set.nCount < fixed.nCount) {
            set = fixed;
        }
    }
    if (set.nCount <= 2) {
        SynthesizePairsTurned(set, r, side, angle, dx, dy, cx, cy);
        pair.bSynthetic = 1;
    }
    return 0;
}

template <typename Measure>
int CPairRefiner::MeasurePair(int64_t cellA, int64_t cellB, int nLevel, PairSide side, Measure measure)
{
    CStitchImage *pA = nullptr;
    CStitchImage *pB = nullptr;
    if (!pairRecords(m_pContext->m_grid, cellA, cellB, &pA, &pB)) {
        return STITCH_E_BADINPUT;
    }
    PairLink &pair = pA->Side(side);
    {
        CLevelPair images(pA, pB, nLevel, !m_bKeepLevel0);
        if (!images.Ok()) {
            return STITCH_E_BADINPUT;
        }
        measure(images, pair, *pA, *pB);
    }
    UpdateOverlapFromPairs(pair.points, nLevel, *pA, *pB, side);
    return 0;
}

int CPairRefiner::RefinePairFromModel(int64_t cellA, int64_t cellB, int nLevel, PairSide side)
{
    auto measure = [&](CLevelPair &images, PairLink &pair, const CStitchImage &a, const CStitchImage &b) {
        PairPointSet &set = pair.points;
        const int wA = images.A().Width();
        const int hA = images.A().Height();
        const int factor = LevelFactor(nLevel);

        RECT r = pair.rcOverlapNb;
        if (side == PairSide::Right) {
            r.right -= (r.right - r.left) / 10;
        } else {
            r.bottom -= (r.bottom - r.top) / 10;
        }
        pair.bSynthetic = 0;
        r = levelRect(r, factor);
        const LevelCamera camA = CameraAtLevel(a.m_photo, m_pContext->m_dFocal, nLevel);
        const LevelCamera camB = CameraAtLevel(b.m_photo, m_pContext->m_dFocal, nLevel);
        const CMatrix3 &t = pair.transform;
        const bool affine = m_pContext->m_nModel == MODEL_AFFINE;

        StitchSeedRandom(2003);
        const bool bFaintToo = MeasuresFaintToo(a, b, side);

        if (thinOverlap(r, side)) {
            SynthesizePairsFromModel(set, r, side, t, camA, camB);
            pair.bSynthetic = 1;
        } else {
            const RECT region = cornerRegion(r);
            POINT corners[kMaxCorners];
            const int n = findCorners(images.B(), region.left, region.right, region.top, region.bottom, corners);
            bool measured = false;
            if (n > 2) {
                const int radius = affine ? 7 : 15;
                auto predict = [&](const POINT &corner, POINT *pPredicted) {
                    if (affine) {
                        pPredicted->x = static_cast<int32_t>(t(0, 0) * corner.x + t(0, 1) * corner.y + 2 * t(0, 2));
                        pPredicted->y = static_cast<int32_t>(t(1, 0) * corner.x + t(1, 1) * corner.y + 2 * t(1, 2));
                        return true;
                    }
                    return t.TransferPoint(camA.dFocal, 0, corner, camA.dCx, camA.dCy, camB.dCx, camB.dCy, pPredicted);
                };
                auto inside = [&](const POINT &found) {
                    return found.x >= 2 && found.x < wA - 2 && found.y >= 2 && found.y < hA - 2;
                };
                auto accept = [&](double result, const POINT &found) { return result > 8.0 && inside(found); };
                CMatchLevels matched(images, m_pContext->m_bOrderBlindToExposure != 0);
                matchCorners(*this, matched, corners, n, radius + 4, radius + 5, predict, accept, set);
                FilterPairs(set, wA, hA, side);
                measured = set.nCount > 2 && RansacFilter(set, camA, camB);
                if (!measured || bFaintToo) {
                    // Content too faint for the fixed bounds: search again
                    // with bounds that follow each patch's contrast. A pair
                    // measured with both keeps the set that holds more.
                    const PairPointSet fixed = set;
                    auto acceptFaint = [&](double result, const POINT &found) { return result > 0.0 && inside(found); };
                    matchCorners(*this, matched, corners, n, radius + 4, radius + 5, predict, acceptFaint, set,
                                 PatchBounds::Faint);
                    FilterPairs(set, wA, hA, side);
                    const bool faint = set.nCount > 2 && RansacFilter(set, camA, camB);
                    if (measured && !(faint && set.nCount > fixed.nCount)) {
                        set = fixed;
                    }
                    measured = measured || faint;
                }
            }
            if (!measured) {
                SynthesizePairsFromModel(set, region, side, t, camA, camB);
                pair.bSynthetic = 1;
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
    };
    return MeasurePair(cellA, cellB, nLevel, side, measure);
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

double CPairRefiner::PatchSearch(CImage *pImage, const uint8_t *pPatch, const RECT &rc, POINT *pPoint,
                                 PatchBounds bounds) const
{
    const PatchModel model = m_pContext->m_nModel == MODEL_AFFINE ? PatchModel::Affine : PatchModel::Rotation;
    return PatchSearchPixels(pImage->Bits(), pImage->Stride(), pPatch, rc, pPoint, model, bounds);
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
    auto measure = [&](CLevelPair &images, PairLink &pair, const CStitchImage &, const CStitchImage &) {
        PairPointSet &set = pair.points;
        pair.bSynthetic = 0;
        const RECT r = levelRect(pair.rcOverlapNb, LevelFactor(nLevel));
        if (thinOverlap(r, side)) {
            SynthesizePairs(set, r, side, dx, dy);
            pair.bSynthetic = 1;
            return;
        }
        const RECT region = cornerRegion(r);
        POINT corners[kMaxCorners];
        const int n = findCorners(images.B(), region.left, region.right, region.top, region.bottom, corners);
        bool measured = false;
        if (n > 2 && !IsDegeneratePointSet(n, corners)) {
            auto predict = [&](const POINT &corner, POINT *pPredicted) {
                *pPredicted = POINT{corner.x + dx, corner.y + dy};
                return true;
            };
            auto accept = [](double result, const POINT &) { return result >= 0.0; };
            CMatchLevels matched(images, m_pContext->m_bOrderBlindToExposure != 0);
            matchCorners(*this, matched, corners, n, kBridgeRadius, kBridgeRadius, predict, accept, set);
            FilterPairs(set, images.A().Width(), images.A().Height(), side);
            measured = set.nCount > 2;
        }
        if (!measured) {
            SynthesizePairs(set, region, side, dx, dy);
            pair.bSynthetic = 1;
        }
    };
    return MeasurePair(cellP, cellB, nLevel, side, measure);
}
