// The feature witness of a link.

#include "registration/FeatureWitness.h"

#include "base/LinearSolver.h"
#include "image/Image.h"
#include "registration/LinkConfirm.h"
#include "registration/PatchDots.h"
#include "registration/RosenfeldCorner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#define STITCH_UNIT "FeatureWitness"

namespace {

// The grey patch compared around a corner: (2 r + 1) pixels square.
constexpr int kPatchRadius = 4;
constexpr int kPatchSide = 2 * kPatchRadius + 1;
constexpr int kPatchPixels = kPatchSide * kPatchSide;
static_assert(kPatchSide == kPatchDotsSide, "the window correlation takes patches of this side");
// A match agrees with the link within this many level pixels either way.
constexpr int kTolerance = 2;
// Another place of the window at least this far from the best one (either
// way) must correlate clearly worse for the match to be distinct.
constexpr int kApart = 3;
// The least correlation of a match, and by how much it must beat every
// place at least kApart from it.
constexpr double kMatchLeast = 0.75;
constexpr double kDistinctMargin = 0.1;
// A corner's patch is a feature when no patch of its own photo at least
// kApart from it correlates above 1 less this.
constexpr double kSelfMargin = 0.2;
// Corners are looked for in cells of this side, a few per cell, so that
// they spread over the photo.
constexpr int kCellSide = 16;
constexpr int kCornersPerCell = 3;
// Features tested at most per link, the strongest first.
constexpr int kMaxFeatures = 128;
// A patch shows structure when its grey standard deviation is at least the
// larger of these: a floor (grey is blue + 2 green + red, 0 .. 1020) and a
// multiple of the photo's noise.
constexpr double kStructureFloor = 6.0;
constexpr double kStructureNoise = 2.5;
// The fitted map is fixed by three of the strongest distinct matches (of
// the first kFitSample), spanning a triangle of at least half this many
// square level pixels.
constexpr int kFitSample = 32;
constexpr double kFitLeastSpread = 64.0;
// The turned map's focal lengths: from this share of B's longer side (a
// lens about 110 degrees wide across it) up to this many times it (3
// degrees: nearly a plain shift), each this many times the last.
constexpr double kTurnWidestFocal = 0.35;
constexpr double kTurnLongestFocal = 20.0;
constexpr double kTurnFocalStep = 1.1;
// Two distinct matches fix a turn where they lie at least this many level
// pixels apart in B: closer, their tolerance leaves the turn unknown.
constexpr double kTurnLeastApart = 4.0 * kTolerance;

bool ClippedPixel(const BYTE *p)
{
    constexpr BYTE kLow = 3;
    constexpr BYTE kHigh = 252;
    return p[0] <= kLow || p[1] <= kLow || p[2] <= kLow || p[0] >= kHigh || p[1] >= kHigh || p[2] >= kHigh;
}

// Mean and standard deviation of the patch centred on (x, y); the patch
// lies inside the photo.
void PatchStats(const WitnessPhoto &photo, int x, int y, double *pMean, double *pDeviation)
{
    double s = 0.0;
    double ss = 0.0;
    for (int j = -kPatchRadius; j <= kPatchRadius; ++j) {
        const uint16_t *row = photo.grey.data() + size_t(y + j) * size_t(photo.nWidth);
        for (int i = -kPatchRadius; i <= kPatchRadius; ++i) {
            const double v = row[x + i];
            s += v;
            ss += v * v;
        }
    }
    const double mean = s / kPatchPixels;
    *pMean = mean;
    *pDeviation = std::sqrt(std::max(0.0, ss / kPatchPixels - mean * mean));
}

bool PatchClipped(const WitnessPhoto &photo, int x, int y, int nRadius)
{
    for (int j = y - nRadius; j <= y + nRadius; ++j) {
        const uint8_t *row = photo.clipped.data() + size_t(j) * size_t(photo.nWidth);
        for (int i = x - nRadius; i <= x + nRadius; ++i) {
            if (row[i] != 0) {
                return true;
            }
        }
    }
    return false;
}

double StructureFloor(const WitnessPhoto &photo)
{
    return std::max(kStructureFloor, kStructureNoise * photo.dNoise);
}

// Whether the patch at (x, y) differs clearly from every patch of its own
// photo a few pixels from it: a corner, not a point on an edge, a ramp or
// a pattern finer than the window.
bool SelfDistinct(const WitnessPhoto &photo, int x, int y, double dFloor);

// Whether the patch at (x, y) still matches itself sampled half a pixel
// off, across, down and both ways (each sample the mean of the two or four
// pixels it falls between, towards the inside of the photo): the phase at
// which two photos sample a scene is anyone's, and a patch whose grain is
// as fine as the pixels becomes another patch at half a pixel.
bool SteadyPatch(const WitnessPhoto &photo, int x, int y)
{
    const int sx = x + kPatchRadius + 1 < photo.nWidth ? 1 : -1;
    const int sy = y + kPatchRadius + 1 < photo.nHeight ? 1 : -1;
    auto grey = [&photo](int px, int py) { return double(photo.grey[size_t(py) * size_t(photo.nWidth) + size_t(px)]); };
    const int shifts[3][2] = {{sx, 0}, {0, sy}, {sx, sy}};
    for (const auto &shift : shifts) {
        double s = 0.0;
        double t = 0.0;
        double st = 0.0;
        double ss = 0.0;
        double tt = 0.0;
        for (int j = -kPatchRadius; j <= kPatchRadius; ++j) {
            for (int i = -kPatchRadius; i <= kPatchRadius; ++i) {
                const int px = x + i;
                const int py = y + j;
                const double v = grey(px, py);
                const double w =
                    (v + grey(px + shift[0], py) + grey(px, py + shift[1]) + grey(px + shift[0], py + shift[1])) / 4.0;
                s += v;
                t += w;
                st += v * w;
                ss += v * v;
                tt += w * w;
            }
        }
        const double cov = st - s * t / kPatchPixels;
        const double var = (ss - s * s / kPatchPixels) * (tt - t * t / kPatchPixels);
        if (!(var > 0.0) || cov / std::sqrt(var) < kMatchLeast) {
            return false;
        }
    }
    return true;
}

// The noise of the grey image: the median of the absolute differences of
// horizontal neighbours, both unclipped, as a normal deviation per pixel.
double GreyNoise(const WitnessPhoto &photo)
{
    std::vector<uint16_t> differences;
    differences.reserve(photo.grey.size());
    for (int y = 0; y < photo.nHeight; ++y) {
        const size_t row = size_t(y) * size_t(photo.nWidth);
        for (int x = 0; x + 1 < photo.nWidth; ++x) {
            if (photo.clipped[row + x] == 0 && photo.clipped[row + x + 1] == 0) {
                differences.push_back(uint16_t(std::abs(int(photo.grey[row + x + 1]) - int(photo.grey[row + x]))));
            }
        }
    }
    if (differences.empty()) {
        return 0.0;
    }
    const auto middle = differences.begin() + std::ptrdiff_t(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    // A median absolute difference m of two pixels with noise s: m = 0.674
    // sqrt(2) s.
    return double(*middle) / (0.6745 * std::sqrt(2.0));
}

// The photo at `nLevel` as the witness sees it, looked at once.
const WitnessPhoto &Look(const CStitchContext &context, CStitchImage &record, int nLevel)
{
    if (const WitnessPhoto *pKnown = context.m_witness.Find(record.m_photo.strPath, nLevel)) {
        return *pKnown;
    }
    WitnessPhoto photo;
    CImage image;
    // A level someone holds (a pair being refined) stays held.
    const bool bHeld = record.m_photo.phLevels != nullptr && nLevel < record.m_photo.nLevelsHeld &&
                       record.m_photo.phLevels[nLevel] != nullptr;
    const STITCH_HANDLE hLevel = record.GetLevel(nLevel);
    if (hLevel != nullptr && image.Attach(hLevel) == 0 && image.Lock() == 0) {
        if (image.BitCount() == 24 && image.Width() > 2 * kPatchSide && image.Height() > 2 * kPatchSide) {
            photo.nWidth = image.Width();
            photo.nHeight = image.Height();
            const size_t nPixels = size_t(photo.nWidth) * size_t(photo.nHeight);
            photo.grey.resize(nPixels);
            photo.clipped.resize(nPixels);
            for (int y = 0; y < photo.nHeight; ++y) {
                const BYTE *p = image.Row(y);
                uint16_t *g = photo.grey.data() + size_t(y) * size_t(photo.nWidth);
                uint8_t *c = photo.clipped.data() + size_t(y) * size_t(photo.nWidth);
                for (int x = 0; x < photo.nWidth; ++x, p += 3) {
                    g[x] = uint16_t(p[0] + 2 * p[1] + p[2]);
                    c[x] = ClippedPixel(p) ? 1 : 0;
                }
            }
            photo.dNoise = GreyNoise(photo);
            const double dFloor = StructureFloor(photo);
            // Corners of every cell, kept where their patch lies inside the
            // photo, unclipped, with structure above the noise; the
            // strongest (by the patch's deviation) first.
            struct Found {
                POINT pt;
                double dDeviation;
            };
            std::vector<Found> found;
            const int nCellsX = std::max(1, photo.nWidth / kCellSide);
            const int nCellsY = std::max(1, photo.nHeight / kCellSide);
            for (int cy = 0; cy < nCellsY; ++cy) {
                for (int cx = 0; cx < nCellsX; ++cx) {
                    const int left = cx * photo.nWidth / nCellsX;
                    const int right = (cx + 1) * photo.nWidth / nCellsX - 1;
                    const int top = cy * photo.nHeight / nCellsY;
                    const int bottom = (cy + 1) * photo.nHeight / nCellsY - 1;
                    CRosenfeldCorner detector(&image, left, right, top, bottom, CornerParams(4, 1));
                    POINT corners[kCornersPerCell];
                    const int n = detector.GetCorners(kCornersPerCell, corners);
                    for (int k = 0; k < n; ++k) {
                        const int x = corners[k].x;
                        const int y = corners[k].y;
                        if (x < kPatchRadius || y < kPatchRadius || x + kPatchRadius >= photo.nWidth ||
                            y + kPatchRadius >= photo.nHeight || PatchClipped(photo, x, y, kPatchRadius)) {
                            continue;
                        }
                        double dMean = 0.0;
                        double dDeviation = 0.0;
                        PatchStats(photo, x, y, &dMean, &dDeviation);
                        if (dDeviation >= dFloor && SelfDistinct(photo, x, y, dFloor)) {
                            found.push_back(Found{corners[k], dDeviation});
                        }
                    }
                }
            }
            std::stable_sort(found.begin(), found.end(),
                             [](const Found &l, const Found &r) { return l.dDeviation > r.dDeviation; });
            for (const Found &f : found) {
                photo.corners.push_back(f.pt);
                photo.steady.push_back(SteadyPatch(photo, f.pt.x, f.pt.y) ? 1 : 0);
            }
            photo.bOk = true;
        }
        image.Unlock();
    }
    image.Release();
    if (!bHeld) {
        record.ReleaseLevel(nLevel);
    }
    return context.m_witness.Put(record.m_photo.strPath, nLevel, std::move(photo));
}

// One feature of B: its corner and where the link puts it in A.
struct Feature {
    int x;
    int y;
    double qx;
    double qy;
};

// The correlations of B's patch at (x, y) with A's patches centred at every
// place of the square of radius `nRadius` around (cx, cy) (row by row; the
// square lies inside A with its patches). A place whose patch has no
// structure in A correlates 0.
void CorrelateWindow(const WitnessPhoto &a, const WitnessPhoto &b, int x, int y, int cx, int cy, int nRadius,
                     double dFloorA, std::vector<double> &out)
{
    double patch[kPatchPixels];
    double mean = 0.0;
    double deviation = 0.0;
    PatchStats(b, x, y, &mean, &deviation);
    double norm = 0.0;
    for (int j = 0; j < kPatchSide; ++j) {
        const uint16_t *row = b.grey.data() + size_t(y - kPatchRadius + j) * size_t(b.nWidth);
        for (int i = 0; i < kPatchSide; ++i) {
            const double v = row[x - kPatchRadius + i] - mean;
            patch[j * kPatchSide + i] = v;
            norm += v * v;
        }
    }
    const int side = 2 * nRadius + 1;
    out.assign(size_t(side) * size_t(side), 0.0);
    if (!(norm > 0.0)) {
        return;
    }
    // A's sums and sums of squares over each place's patch: whole numbers,
    // exact in a double whatever the order they are added in, so taken
    // from sums over the window's area (`span` pixels a side).
    const int span = side + 2 * kPatchRadius;
    const int left = cx - nRadius - kPatchRadius;
    const int top = cy - nRadius - kPatchRadius;
    const size_t stride = size_t(span + 1);
    std::vector<int64_t> area(2 * stride * stride, 0);
    int64_t *sums = area.data();
    int64_t *squares = area.data() + stride * stride;
    for (int j = 0; j < span; ++j) {
        const uint16_t *row = a.grey.data() + size_t(top + j) * size_t(a.nWidth) + left;
        int64_t rowSum = 0;
        int64_t rowSquares = 0;
        for (int i = 0; i < span; ++i) {
            rowSum += row[i];
            rowSquares += int64_t(row[i]) * row[i];
            const size_t at = size_t(j + 1) * stride + size_t(i + 1);
            sums[at] = sums[at - stride] + rowSum;
            squares[at] = squares[at - stride] + rowSquares;
        }
    }
    auto patchTotal = [stride](const int64_t *table, int wx, int wy) {
        const size_t above = size_t(wy) * stride;
        const size_t below = size_t(wy + kPatchSide) * stride;
        return table[below + size_t(wx + kPatchSide)] - table[below + size_t(wx)] -
               table[above + size_t(wx + kPatchSide)] + table[above + size_t(wx)];
    };
    // Places side by side correlate together, each in its own sum and in
    // the same order as alone: up to kLanes places of up to kRows rows, as
    // many chains of additions at once.
    constexpr int kLanes = kPatchDotsLanes;
    constexpr int kRows = kPatchDotsRows;
    for (int wy = 0; wy < side; wy += kRows) {
        const int rows = std::min(kRows, side - wy);
        const int py = cy - nRadius + wy;
        for (int wx = 0; wx < side; wx += kLanes) {
            const int lanes = std::min(kLanes, side - wx);
            const int px = cx - nRadius + wx;
            double sp[kRows][kLanes] = {};
            const uint16_t *corner = a.grey.data() + size_t(py - kPatchRadius) * size_t(a.nWidth) + (px - kPatchRadius);
            PatchDots(lanes, rows, corner, size_t(a.nWidth), patch, &sp[0][0], kLanes);
            for (int r = 0; r < rows; ++r) {
                for (int k = 0; k < lanes; ++k) {
                    const double s = double(patchTotal(sums, wx + k, wy + r));
                    const double ss = double(patchTotal(squares, wx + k, wy + r));
                    const double var = ss - s * s / kPatchPixels;
                    if (var < dFloorA * dFloorA * kPatchPixels) {
                        continue;
                    }
                    out[size_t(wy + r) * size_t(side) + size_t(wx + k)] = sp[r][k] / std::sqrt(var * norm);
                }
            }
        }
    }
}

bool SelfDistinct(const WitnessPhoto &photo, int x, int y, double dFloor)
{
    const int nRadius = kTolerance + kApart;
    // Near the border, the window is what the photo has.
    const int x0 = std::max(kPatchRadius, x - nRadius);
    const int x1 = std::min(photo.nWidth - 1 - kPatchRadius, x + nRadius);
    const int y0 = std::max(kPatchRadius, y - nRadius);
    const int y1 = std::min(photo.nHeight - 1 - kPatchRadius, y + nRadius);
    double dOther = -2.0;
    std::vector<double> ncc;
    // The window centred on the corner itself; places outside the photo
    // are left at 0 by the clipping below.
    const int cx = std::min(std::max(x, kPatchRadius + nRadius), photo.nWidth - 1 - kPatchRadius - nRadius);
    const int cy = std::min(std::max(y, kPatchRadius + nRadius), photo.nHeight - 1 - kPatchRadius - nRadius);
    CorrelateWindow(photo, photo, x, y, cx, cy, nRadius, dFloor, ncc);
    const int side = 2 * nRadius + 1;
    for (int wy = 0; wy < side; ++wy) {
        for (int wx = 0; wx < side; ++wx) {
            const int px = cx - nRadius + wx;
            const int py = cy - nRadius + wy;
            if (px < x0 || px > x1 || py < y0 || py > y1) {
                continue;
            }
            if (std::max(std::abs(px - x), std::abs(py - y)) >= kApart) {
                dOther = std::max(dOther, ncc[size_t(wy) * size_t(side) + size_t(wx)]);
            }
        }
    }
    return dOther <= 1.0 - kSelfMargin;
}

// A feature of B tested: where the link puts it in A (rounded: cx, cy) and
// its correlations over the window of radius nSlack + kTolerance + kApart
// around that place, row by row.
struct Tested {
    Feature feature;
    int cx;
    int cy;
    std::vector<double> ncc;
    // Whether B's patch is steady (SteadyPatch).
    bool bSteady;
};

// B's features mapped into A by `map`, each correlated over its window in
// A (the strongest first, at most kMaxFeatures): the features tested.
// *pNearEdge (optional): B's corners (indices) that fall inside A but are
// left untested because their window runs past A's edge or over pixels of
// A the exposure clipped.
// pOnly (optional): the corners to test, instead of all of B's.
template <typename Map>
std::vector<Tested> TestFeatures(const WitnessPhoto &a, const WitnessPhoto &b, const Map &map, int nSlack,
                                 std::vector<size_t> *pNearEdge = nullptr, const std::vector<size_t> *pOnly = nullptr)
{
    std::vector<Tested> tested;
    if (!a.bOk || !b.bOk) {
        return tested;
    }
    const double dFloorA = StructureFloor(a);
    // The window around each feature: the slack, the tolerance and the
    // distance another place must lie at.
    const int nRadius = nSlack + kTolerance + kApart;
    const int nReach = nRadius + kPatchRadius;
    const size_t nCorners = pOnly != nullptr ? pOnly->size() : b.corners.size();
    for (size_t n = 0; n < nCorners; ++n) {
        const size_t k = pOnly != nullptr ? (*pOnly)[n] : n;
        const POINT &pt = b.corners[k];
        if (int(tested.size()) >= kMaxFeatures) {
            break;
        }
        double qx = 0.0;
        double qy = 0.0;
        if (!map(double(pt.x), double(pt.y), &qx, &qy)) {
            continue;
        }
        const double rx = std::floor(qx + 0.5);
        const double ry = std::floor(qy + 0.5);
        if (!(rx >= nReach && ry >= nReach && rx + nReach < a.nWidth && ry + nReach < a.nHeight)) {
            if (pNearEdge != nullptr && rx >= 0 && ry >= 0 && rx < a.nWidth && ry < a.nHeight) {
                pNearEdge->push_back(k);
            }
            continue;
        }
        const int cx = int(rx);
        const int cy = int(ry);
        // Where the exposure clipped A, nothing can be told.
        if (PatchClipped(a, cx, cy, nSlack + kTolerance + kPatchRadius)) {
            if (pNearEdge != nullptr) {
                pNearEdge->push_back(k);
            }
            continue;
        }
        Tested t{Feature{pt.x, pt.y, qx, qy}, cx, cy, {}, b.steady[k] != 0};
        CorrelateWindow(a, b, pt.x, pt.y, cx, cy, nRadius, dFloorA, t.ncc);
        tested.push_back(std::move(t));
    }
    return tested;
}

// Whether the distinct matches of so many features tested refute a link.
bool RefutedBy(int nFeatures, int nDistinct)
{
    return nFeatures >= kWitnessRefuteCount && nDistinct < kWitnessRefuteShare * nFeatures;
}

// The witness over the features of B tested (TestFeatures); an offset
// known to within `nSlack` level pixels lets the features' own agreement
// say where within that the link lies (*pShift, optional: that shift).
WitnessTally Witness(const std::vector<Tested> &tested, int nSlack, POINT *pShift = nullptr)
{
    WitnessTally tally;
    tally.nFeatures = int(tested.size());
    const int nRadius = nSlack + kTolerance + kApart;
    const int side = 2 * nRadius + 1;
    auto at = [side, nRadius](const Tested &t, int ex, int ey) {
        return t.ncc[size_t(ey + nRadius) * size_t(side) + size_t(ex + nRadius)];
    };
    // Where within the slack the link lies: the shift most features' best
    // matches agree with.
    int sx = 0;
    int sy = 0;
    if (nSlack > 0) {
        std::vector<std::pair<int, int>> best;
        for (const Tested &t : tested) {
            const int nInner = nSlack + kTolerance;
            double dBest = kMatchLeast;
            int bx = 0;
            int by = 0;
            bool bFound = false;
            for (int ey = -nInner; ey <= nInner; ++ey) {
                for (int ex = -nInner; ex <= nInner; ++ex) {
                    if (at(t, ex, ey) >= dBest) {
                        dBest = at(t, ex, ey);
                        bx = ex;
                        by = ey;
                        bFound = true;
                    }
                }
            }
            if (bFound) {
                best.emplace_back(bx, by);
            }
        }
        int nMost = 0;
        for (int dy = -nSlack; dy <= nSlack; ++dy) {
            for (int dx = -nSlack; dx <= nSlack; ++dx) {
                int n = 0;
                for (const auto &[bx, by] : best) {
                    n += std::abs(bx - dx) <= kTolerance && std::abs(by - dy) <= kTolerance ? 1 : 0;
                }
                if (n > nMost || (n == nMost && std::abs(dx) + std::abs(dy) < std::abs(sx) + std::abs(sy))) {
                    nMost = n;
                    sx = dx;
                    sy = dy;
                }
            }
        }
    }
    if (pShift != nullptr) {
        *pShift = POINT{sx, sy};
    }
    // Each feature's best match around that shift, whether it is distinct,
    // and whether it lies where the link puts it.
    const int nAround = kTolerance + kApart;
    for (const Tested &t : tested) {
        double dBest = -2.0;
        int bx = 0;
        int by = 0;
        for (int ey = sy - nAround; ey <= sy + nAround; ++ey) {
            for (int ex = sx - nAround; ex <= sx + nAround; ++ex) {
                if (at(t, ex, ey) > dBest) {
                    dBest = at(t, ex, ey);
                    bx = ex;
                    by = ey;
                }
            }
        }
        if (dBest < kMatchLeast) {
            continue;
        }
        double dOther = -2.0;
        for (int ey = sy - nAround; ey <= sy + nAround; ++ey) {
            for (int ex = sx - nAround; ex <= sx + nAround; ++ex) {
                if (std::max(std::abs(ex - bx), std::abs(ey - by)) >= kApart) {
                    dOther = std::max(dOther, at(t, ex, ey));
                }
            }
        }
        if (dBest - dOther < kDistinctMargin) {
            continue;
        }
        ++tally.nDistinct;
        // The offset from the rounded place to the true one.
        const double fx = t.feature.qx - t.cx;
        const double fy = t.feature.qy - t.cy;
        if (std::fabs(bx - sx - fx) <= kTolerance && std::fabs(by - sy - fy) <= kTolerance) {
            ++tally.nAgreeing;
        }
    }
    return tally;
}

// A map of B's level pixels into A's: x' = m[0] + m[1] x + m[2] y,
// y' = m[3] + m[4] x + m[5] y.
struct Affine {
    double m[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

// A distinct match: B's corner (x, y) and the place of A it matched (u, v).
struct Match {
    double x;
    double y;
    double u;
    double v;
    // Whether B's corner is steady (SteadyPatch).
    bool bSteady = false;
};

// Whether a map bends B no further from a shift than a camera turning
// between two photos of one row does.
bool PlausibleBend(const Affine &f)
{
    return std::fabs(f.m[1] - 1.0) <= kWitnessFitBend && std::fabs(f.m[5] - 1.0) <= kWitnessFitBend &&
           std::fabs(f.m[2]) <= kWitnessFitBend && std::fabs(f.m[4]) <= kWitnessFitBend;
}

int Agreeing(const Affine &f, const std::vector<Match> &matches, std::vector<char> *pIn = nullptr)
{
    int n = 0;
    for (size_t i = 0; i < matches.size(); ++i) {
        const Match &mt = matches[i];
        const double px = f.m[0] + f.m[1] * mt.x + f.m[2] * mt.y;
        const double py = f.m[3] + f.m[4] * mt.x + f.m[5] * mt.y;
        const bool bIn = std::fabs(px - mt.u) <= kTolerance && std::fabs(py - mt.v) <= kTolerance;
        n += bIn ? 1 : 0;
        if (pIn != nullptr) {
            (*pIn)[i] = bIn ? 1 : 0;
        }
    }
    return n;
}

// Solves the 3 x 3 system a s = r by Cramer's rule; false when it is
// (nearly) singular by `dLeast`.
bool Solve3(const double a[3][3], const double r[3], double dLeast, double s[3])
{
    const double d = Determinant3(a);
    if (!(std::fabs(d) >= dLeast)) {
        return false;
    }
    SolveCramer3(a, d, r, s);
    return true;
}

// The least-squares map of the matches marked in `in`; false when they do
// not fix one.
bool FitLeastSquares(const std::vector<Match> &matches, const std::vector<char> &in, Affine *pFit)
{
    double a[3][3] = {};
    double rx[3] = {};
    double ry[3] = {};
    for (size_t i = 0; i < matches.size(); ++i) {
        if (in[i] == 0) {
            continue;
        }
        const double row[3] = {1.0, matches[i].x, matches[i].y};
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                a[j][k] += row[j] * row[k];
            }
            rx[j] += row[j] * matches[i].u;
            ry[j] += row[j] * matches[i].v;
        }
    }
    double sx[3];
    double sy[3];
    if (!Solve3(a, rx, 1e-6, sx) || !Solve3(a, ry, 1e-6, sy)) {
        return false;
    }
    *pFit = Affine{{sx[0], sx[1], sx[2], sy[0], sy[1], sy[2]}};
    return true;
}

// The distinct matches of the features tested at an offset known to within
// `nSlack` level pixels: each feature's best place within the slack and the
// tolerance, where it beats every place kApart to kTolerance + kApart from
// it clearly.
std::vector<Match> DistinctMatches(const std::vector<Tested> &tested, int nSlack)
{
    const int nRadius = nSlack + kTolerance + kApart;
    const int nInner = nSlack + kTolerance;
    const int side = 2 * nRadius + 1;
    std::vector<Match> matches;
    for (const Tested &t : tested) {
        auto at = [&](int ex, int ey) { return t.ncc[size_t(ey + nRadius) * size_t(side) + size_t(ex + nRadius)]; };
        double dBest = -2.0;
        int bx = 0;
        int by = 0;
        for (int ey = -nInner; ey <= nInner; ++ey) {
            for (int ex = -nInner; ex <= nInner; ++ex) {
                if (at(ex, ey) > dBest) {
                    dBest = at(ex, ey);
                    bx = ex;
                    by = ey;
                }
            }
        }
        if (dBest < kMatchLeast) {
            continue;
        }
        // Distinct as the offset's witness judges it: clearly better than
        // every place of the window kApart to kTolerance + kApart from it.
        const int nAround = kTolerance + kApart;
        double dOther = -2.0;
        for (int ey = std::max(-nRadius, by - nAround); ey <= std::min(nRadius, by + nAround); ++ey) {
            for (int ex = std::max(-nRadius, bx - nAround); ex <= std::min(nRadius, bx + nAround); ++ex) {
                if (std::max(std::abs(ex - bx), std::abs(ey - by)) >= kApart) {
                    dOther = std::max(dOther, at(ex, ey));
                }
            }
        }
        if (dBest - dOther >= kDistinctMargin) {
            matches.push_back(
                Match{double(t.feature.x), double(t.feature.y), double(t.cx + bx), double(t.cy + by), t.bSteady});
        }
    }
    return matches;
}

// The witness over the features tested at an offset known to within
// `nSlack` level pixels, judged by the map most of their distinct matches
// agree on (of those a turning camera gives) instead of by one shift.
WitnessTally FittedWitness(const std::vector<Tested> &tested, int nSlack)
{
    WitnessTally tally;
    tally.nFeatures = int(tested.size());
    const std::vector<Match> matches = DistinctMatches(tested, nSlack);
    tally.nDistinct = int(matches.size());
    // Every map three of the strongest matches fix, spread out enough to
    // fix one; the one most matches agree with, then refitted to those.
    const int nSample = std::min(int(matches.size()), kFitSample);
    int nBest = 0;
    Affine best;
    for (int i = 0; i < nSample; ++i) {
        for (int j = i + 1; j < nSample; ++j) {
            for (int k = j + 1; k < nSample; ++k) {
                const Match *p[3] = {&matches[size_t(i)], &matches[size_t(j)], &matches[size_t(k)]};
                double a[3][3];
                double rx[3];
                double ry[3];
                for (int r = 0; r < 3; ++r) {
                    a[r][0] = 1.0;
                    a[r][1] = p[r]->x;
                    a[r][2] = p[r]->y;
                    rx[r] = p[r]->u;
                    ry[r] = p[r]->v;
                }
                double sx[3];
                double sy[3];
                if (!Solve3(a, rx, kFitLeastSpread, sx) || !Solve3(a, ry, kFitLeastSpread, sy)) {
                    continue;
                }
                const Affine f{{sx[0], sx[1], sx[2], sy[0], sy[1], sy[2]}};
                if (!PlausibleBend(f)) {
                    continue;
                }
                const int n = Agreeing(f, matches);
                if (n > nBest) {
                    nBest = n;
                    best = f;
                }
            }
        }
    }
    if (nBest >= 3) {
        std::vector<char> in(matches.size(), 0);
        Agreeing(best, matches, &in);
        Affine refit;
        if (FitLeastSquares(matches, in, &refit) && PlausibleBend(refit)) {
            nBest = std::max(nBest, Agreeing(refit, matches));
        }
    }
    tally.nAgreeing = nBest;
    return tally;
}

// A direction from the lens centre.
struct Ray {
    double x;
    double y;
    double z;
};

Ray Cross(const Ray &l, const Ray &r)
{
    return Ray{l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x};
}

double Dot(const Ray &l, const Ray &r)
{
    return l.x * r.x + l.y * r.y + l.z * r.z;
}

Ray Unit(const Ray &r)
{
    const double n = std::sqrt(Dot(r, r));
    return Ray{r.x / n, r.y / n, r.z / n};
}

// The ray through a photo's pixel (x, y) for a lens of focal length `f`
// (level pixels) whose axis meets the photo at its middle (cx, cy).
Ray RayThrough(double x, double y, double cx, double cy, double f)
{
    return Unit(Ray{x - cx, y - cy, f});
}

// A turn of the camera: the rotation taking B's rays to A's, rows of a
// 3 x 3 matrix.
struct Turn {
    Ray row[3];
};

// The turn taking b1 to a1 and the plane of b1 and b2 to that of a1 and
// a2; false where either pair's rays are (nearly) one.
bool TurnOf(const Ray &b1, const Ray &b2, const Ray &a1, const Ray &a2, Turn *pTurn)
{
    const Ray nb = Cross(b1, b2);
    const Ray na = Cross(a1, a2);
    if (!(Dot(nb, nb) > 1e-12) || !(Dot(na, na) > 1e-12)) {
        return false;
    }
    const Ray eb[3] = {b1, Unit(nb), Cross(b1, Unit(nb))};
    const Ray ea[3] = {a1, Unit(na), Cross(a1, Unit(na))};
    // R = sum over k of ea[k] eb[k]^T.
    const double ga[3][3] = {{ea[0].x, ea[1].x, ea[2].x}, {ea[0].y, ea[1].y, ea[2].y}, {ea[0].z, ea[1].z, ea[2].z}};
    for (int r = 0; r < 3; ++r) {
        pTurn->row[r] = Ray{ga[r][0] * eb[0].x + ga[r][1] * eb[1].x + ga[r][2] * eb[2].x,
                            ga[r][0] * eb[0].y + ga[r][1] * eb[1].y + ga[r][2] * eb[2].y,
                            ga[r][0] * eb[0].z + ga[r][1] * eb[1].z + ga[r][2] * eb[2].z};
    }
    return true;
}

// The witness over the features tested at an offset known to within
// `nSlack` level pixels, judged by the turn of a camera about its lens
// centre that most of their distinct matches agree on, for the focal length
// of the grid below that lets most agree: the map between two photos of a
// panorama. A wide lens bends their overlap further from any affine map
// than its features' tolerance (field1 and field2 under strong sensor
// noise, 24 seeds: at the witness level 9 to 17 of 14 to 23 distinct
// matches agree with the best affine map, 13 to 22 with a turn; one level
// finer 21 to 27 of 30 to 41, and 28 to 33), while a turn has fewer terms
// to fit than an affine map: three angles, the focal length taken from a
// grid.
WitnessTally TurnedWitness(const WitnessPhoto &a, const WitnessPhoto &b, const std::vector<Tested> &tested, int nSlack)
{
    WitnessTally tally;
    tally.nFeatures = int(tested.size());
    const std::vector<Match> matches = DistinctMatches(tested, nSlack);
    tally.nDistinct = int(matches.size());
    const int n = int(matches.size());
    const int nSample = std::min(n, kFitSample);
    const double cxA = 0.5 * (a.nWidth - 1);
    const double cyA = 0.5 * (a.nHeight - 1);
    const double cxB = 0.5 * (b.nWidth - 1);
    const double cyB = 0.5 * (b.nHeight - 1);
    const double side = std::max(b.nWidth, b.nHeight);
    std::vector<Ray> raysA(matches.size());
    std::vector<Ray> raysB(matches.size());
    int nBest = 0;
    for (double f = kTurnWidestFocal * side; f <= kTurnLongestFocal * side; f *= kTurnFocalStep) {
        for (int i = 0; i < n; ++i) {
            raysA[size_t(i)] = RayThrough(matches[size_t(i)].u, matches[size_t(i)].v, cxA, cyA, f);
            raysB[size_t(i)] = RayThrough(matches[size_t(i)].x, matches[size_t(i)].y, cxB, cyB, f);
        }
        for (int i = 0; i < nSample; ++i) {
            for (int j = i + 1; j < nSample; ++j) {
                const Match &mi = matches[size_t(i)];
                const Match &mj = matches[size_t(j)];
                const double apart = std::hypot(mi.x - mj.x, mi.y - mj.y);
                Turn turn;
                if (apart < kTurnLeastApart ||
                    !TurnOf(raysB[size_t(i)], raysB[size_t(j)], raysA[size_t(i)], raysA[size_t(j)], &turn)) {
                    continue;
                }
                int nAgreeing = 0;
                for (int k = 0; k < n; ++k) {
                    const Ray &r = raysB[size_t(k)];
                    const double z = Dot(turn.row[2], r);
                    if (!(z > 0.0)) {
                        continue;
                    }
                    const double u = cxA + f * Dot(turn.row[0], r) / z;
                    const double v = cyA + f * Dot(turn.row[1], r) / z;
                    nAgreeing += std::fabs(u - matches[size_t(k)].u) <= kTolerance &&
                                         std::fabs(v - matches[size_t(k)].v) <= kTolerance
                                     ? 1
                                     : 0;
                }
                nBest = std::max(nBest, nAgreeing);
            }
        }
    }
    tally.nAgreeing = nBest;
    return tally;
}

// The witness over the features tested at an offset known to within
// `nSlack` level pixels (Witness), where those are silent, with the corners
// of B their windows left untested near A's edge (or over pixels of A the
// exposure clipped) tested too: each where the shift the tested features
// agree on puts it, as a registered link's features are, over the window of
// its tolerance and the places its distinctness is judged against (which
// must lie inside A, unclipped where the tolerance reaches). The slack
// widens each feature's window by as much each way, so that a narrow
// overlap leaves most of its features too near A's edge to test
// (csie IMG_8714 -> IMG_8715 under strong sensor noise at half and quarter
// size: 6 to 11 tested, 6 or 7 agreeing; with those near the edge, 10 to 18
// tested, 8 to 11 agreeing; a window period off, those near the edge add 0
// to 9 tested, at most 2 agreeing). The shift is the tested features'
// alone, and those near the edge only prove: where together they do not,
// the tested features' tally stands.
template <typename Map>
WitnessTally WitnessToEdge(const WitnessPhoto &a, const WitnessPhoto &b, const std::vector<Tested> &tested,
                           const std::vector<size_t> &nearEdge, const Map &map, int nSlack)
{
    POINT shift = {0, 0};
    const WitnessTally tally = Witness(tested, nSlack, &shift);
    if (nSlack == 0 || nearEdge.empty() || WitnessJudge(tally) != WitnessVerdict::Silent) {
        return tally;
    }
    auto shifted = [&map, shift](double x, double y, double *pX, double *pY) {
        if (!map(x, y, pX, pY)) {
            return false;
        }
        *pX += shift.x;
        *pY += shift.y;
        return true;
    };
    const WitnessTally near = Witness(TestFeatures(a, b, shifted, 0, nullptr, &nearEdge), 0);
    WitnessTally both = tally;
    both.nFeatures += near.nFeatures;
    both.nDistinct += near.nDistinct;
    both.nAgreeing += near.nAgreeing;
    return WitnessJudge(both) == WitnessVerdict::Proven ? both : tally;
}

// How the features of B placed at an offset of A are judged.
enum class WitnessMap {
    // By the offset alone (Witness).
    Offset,
    // By the offset alone, where the features whose window lies inside A
    // are silent, with those near A's edge too (WitnessToEdge).
    OffsetToEdge,
    // By the affine map most of their distinct matches agree on
    // (FittedWitness).
    Affine,
    // By the turn of the camera most of them agree on (TurnedWitness).
    Turned,
};

// The photo at `nLevel` resampled half a pixel across (bit 0 of
// `nHalfOff`), down (bit 1) or both: each pixel the mean of the two or four
// it falls between. Looked at once, as the photo itself is.
const WitnessPhoto &LookHalfOff(const CStitchContext &context, CStitchImage &record, int nLevel, int nHalfOff)
{
    if (const WitnessPhoto *pKnown = context.m_witness.Find(record.m_photo.strPath, nLevel, nHalfOff)) {
        return *pKnown;
    }
    const WitnessPhoto &photo = Look(context, record, nLevel);
    WitnessPhoto half;
    if (photo.bOk) {
        const int sx = nHalfOff & 1;
        const int sy = (nHalfOff >> 1) & 1;
        half.nWidth = photo.nWidth - sx;
        half.nHeight = photo.nHeight - sy;
        const size_t nPixels = size_t(half.nWidth) * size_t(half.nHeight);
        half.grey.resize(nPixels);
        half.clipped.resize(nPixels);
        const auto stride = size_t(photo.nWidth);
        const size_t right = size_t(sx);
        const size_t below = size_t(sy) * stride;
        for (int y = 0; y < half.nHeight; ++y) {
            for (int x = 0; x < half.nWidth; ++x) {
                const size_t at = size_t(y) * stride + size_t(x);
                const int sum =
                    photo.grey[at] + photo.grey[at + right] + photo.grey[at + below] + photo.grey[at + below + right];
                const size_t to = size_t(y) * size_t(half.nWidth) + size_t(x);
                half.grey[to] = uint16_t((sum + 2) / 4);
                half.clipped[to] = photo.clipped[at] | photo.clipped[at + right] | photo.clipped[at + below] |
                                   photo.clipped[at + below + right];
            }
        }
        half.dNoise = GreyNoise(half);
        half.bOk = true;
    }
    return context.m_witness.Put(record.m_photo.strPath, nLevel, std::move(half), nHalfOff);
}

// What B's features, mapped into A by `map` (known to within `nSlack`),
// tell of the link, judged as `judge` says. Where they refute it, but only
// by corners that are not steady (SteadyPatch: grain as fine as the pixels,
// which two photos sampled half a pixel apart show as other patches), A is
// looked at again resampled half a pixel across, down and both ways, and
// the first of those the features do not refute tells instead.
template <typename Map>
WitnessTally Judged(const CStitchContext &context, CStitchImage &a, const WitnessPhoto &photoB, int nWitness,
                    const Map &map, int nSlack, WitnessMap judge)
{
    std::vector<Tested> tested;
    auto tell = [&](const WitnessPhoto &photoA, int nHalfOff) {
        const double hx = (nHalfOff & 1) != 0 ? 0.5 : 0.0;
        const double hy = (nHalfOff & 2) != 0 ? 0.5 : 0.0;
        auto shifted = [&map, hx, hy](double x, double y, double *pX, double *pY) {
            if (!map(x, y, pX, pY)) {
                return false;
            }
            *pX -= hx;
            *pY -= hy;
            return true;
        };
        std::vector<size_t> nearEdge;
        tested = TestFeatures(photoA, photoB, shifted, nSlack, judge == WitnessMap::OffsetToEdge ? &nearEdge : nullptr);
        WitnessTally tally;
        switch (judge) {
        case WitnessMap::Offset:
            tally = Witness(tested, nSlack);
            break;
        case WitnessMap::OffsetToEdge:
            tally = WitnessToEdge(photoA, photoB, tested, nearEdge, shifted, nSlack);
            break;
        case WitnessMap::Affine:
            tally = FittedWitness(tested, nSlack);
            break;
        case WitnessMap::Turned:
            tally = TurnedWitness(photoA, photoB, tested, nSlack);
            break;
        }
        tally.nLevel = nWitness;
        return tally;
    };
    const WitnessTally tally = tell(Look(context, a, nWitness), 0);
    if (!RefutedBy(tally.nFeatures, tally.nDistinct)) {
        return tally;
    }
    const int nSteady = int(std::count_if(tested.begin(), tested.end(), [](const Tested &t) { return t.bSteady; }));
    const std::vector<Match> distinct = DistinctMatches(tested, nSlack);
    const int nSteadyDistinct =
        int(std::count_if(distinct.begin(), distinct.end(), [](const Match &m) { return m.bSteady; }));
    if (RefutedBy(nSteady, nSteadyDistinct)) {
        return tally;
    }
    for (int nHalfOff = 1; nHalfOff <= 3; ++nHalfOff) {
        const WitnessTally half = tell(LookHalfOff(context, a, nWitness, nHalfOff), nHalfOff);
        // A feature the resampled photo leaves too near its edge to test
        // still counts as tested: fewer features tested refute nothing.
        if (!RefutedBy(std::max(half.nFeatures, tally.nFeatures), half.nDistinct)) {
            return half;
        }
    }
    return tally;
}

// B placed at (dx, dy) of A in pixels of `nLevel`, looked at `nWitness`
// (Judged): an offset from a coarser level is known to within one of its
// pixels.
WitnessTally JudgedAtOffset(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx, int dy,
                            int nWitness, WitnessMap judge)
{
    const WitnessPhoto &photoB = Look(context, b, nWitness);
    const double dScale = std::ldexp(1.0, nLevel - nWitness);
    const double ox = dx * dScale;
    const double oy = dy * dScale;
    const int nSlack = nLevel > nWitness ? int(dScale) : 0;
    auto map = [ox, oy](double x, double y, double *pX, double *pY) {
        *pX = x + ox;
        *pY = y + oy;
        return true;
    };
    return Judged(context, a, photoB, nWitness, map, nSlack, judge);
}

// B placed at (dx, dy) of A in pixels of `nLevel`, judged by `map`; each is
// counted once per hand-over.
WitnessVerdict WitnessAtOffset(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                               int dy, WitnessMap map, int nWitness, WitnessTally *pTally)
{
    WitnessTally tally;
    const CWitnessStore::OffsetKey key{a.m_photo.strPath, b.m_photo.strPath, nLevel, dx, dy, int(map), nWitness};
    if (!context.m_witness.FindTally(key, &tally)) {
        if (nWitness >= 0 && nLevel >= 0) {
            tally = JudgedAtOffset(context, a, b, nLevel, dx, dy, nWitness, map);
        }
        context.m_witness.PutTally(key, tally);
    }
    if (pTally != nullptr) {
        *pTally = tally;
    }
    return WitnessJudge(tally);
}

} // namespace

WitnessVerdict WitnessJudge(const WitnessTally &tally)
{
    if (tally.nAgreeing >= kWitnessProveCount && tally.nAgreeing >= kWitnessProveShare * tally.nDistinct &&
        tally.nAgreeing >= kWitnessProveTested * tally.nFeatures) {
        return WitnessVerdict::Proven;
    }
    if (RefutedBy(tally.nFeatures, tally.nDistinct)) {
        return WitnessVerdict::Refuted;
    }
    return WitnessVerdict::Silent;
}

bool WitnessTiesScene(const WitnessTally &tally)
{
    return tally.nAgreeing >= kWitnessProveCount && tally.nAgreeing >= kWitnessFitShare * tally.nDistinct &&
           tally.nDistinct >= kWitnessRefuteShare * tally.nFeatures;
}

int WitnessLevel(const CStitchContext &context)
{
    return LinkConfirmLevel(context);
}

WitnessVerdict WitnessLink(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx, int dy,
                           WitnessTally *pTally)
{
    return WitnessAtOffset(context, a, b, nLevel, dx, dy, WitnessMap::Offset, WitnessLevel(context), pTally);
}

WitnessVerdict WitnessLink(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side,
                           WitnessTally *pTally)
{
    return WitnessLinkAt(context, a, b, side, WitnessLevel(context), pTally);
}

WitnessVerdict WitnessLinkAt(const CStitchContext &context, CStitchImage &a, CStitchImage &b, PairSide side,
                             int nWitness, WitnessTally *pTally)
{
    WitnessTally tally;
    CLinkMap map;
    if (nWitness >= 0 && map.Set(context, a, b, side, nWitness)) {
        tally = Judged(context, a, Look(context, b, nWitness), nWitness, map, 0, WitnessMap::Offset);
    }
    if (pTally != nullptr) {
        *pTally = tally;
    }
    return WitnessJudge(tally);
}

WitnessVerdict WitnessLinkToEdge(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                 int dy, WitnessTally *pTally)
{
    return WitnessAtOffset(context, a, b, nLevel, dx, dy, WitnessMap::OffsetToEdge, WitnessLevel(context), pTally);
}

WitnessVerdict WitnessLinkFitted(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                 int dy, WitnessTally *pTally)
{
    return WitnessAtOffset(context, a, b, nLevel, dx, dy, WitnessMap::Affine, WitnessLevel(context), pTally);
}

WitnessVerdict WitnessLinkLookedAt(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                   int dy, int nWitness, bool bFitted, WitnessTally *pTally)
{
    return WitnessAtOffset(context, a, b, nLevel, dx, dy, bFitted ? WitnessMap::Affine : WitnessMap::Offset, nWitness,
                           pTally);
}

WitnessVerdict WitnessLinkTurned(const CStitchContext &context, CStitchImage &a, CStitchImage &b, int nLevel, int dx,
                                 int dy, int nWitness, WitnessTally *pTally)
{
    return WitnessAtOffset(context, a, b, nLevel, dx, dy, WitnessMap::Turned, nWitness, pTally);
}
