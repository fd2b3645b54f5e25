// Exposure and colour balance: chained tone-curve tables between neighbours.

#include "registration/ColorBalance.h"

#include "image/ColorCorrection.h"
#include "image/EngineGlobals.h"
#include "image/Image.h"
#include "model/StitchContext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Histogram layout: 256 bins each for blue, green and red, in that order. A pair block holds the
// first photo's side, then the second's.
constexpr int kSide = 3 * 256;    // one side of a pair: blue, green, red
constexpr int kBlock = 2 * kSide; // both sides of a pair
// Progress reported by this class runs from 80 up to 100.
constexpr float kProgressFrom = 80.0f;
constexpr float kProgressSpan = 20.0f;

constexpr int kGreySpread = 2;     // a pixel's channels this close count as grey
// Grey means at least 990 of every 1000 pixels have channels spread by at most 2.
constexpr int kGreyPerMille = 990; // and this share of a grey photo's pixels are

// Table c of a record: 0 blue, 1 green, 2 red.
uint8_t *tableOf(CStitchImage &record, int c)
{
    // Any c other than 0 or 1 selects red.
    return c == 0 ? record.m_place.lutBlue : (c == 1 ? record.m_place.lutGreen : record.m_place.lutRed);
}

bool isEmpty(const uint32_t *pHistogram)
{
    return std::all_of(pHistogram, pHistogram + 256, [](uint32_t n) { return n == 0; });
}

// The histogram of a channel, or of all three channels together (c = -1).
void channelHistogram(const CColorBalance::PhotoTone &tone, int c, uint64_t *pOut)
{
    for (int v = 0; v < 256; ++v) {
        // The three channels are summed in 64 bits, so the combined bins cannot overflow the
        // 32-bit counts.
        pOut[v] = c >= 0 ? tone.nHistogram[c][v]
                         : uint64_t(tone.nHistogram[0][v]) + tone.nHistogram[1][v] + tone.nHistogram[2][v];
    }
}

// The brightness correction of a value: a plain scale when darkening; when
// brightening, a plain scale up to four fifths of white and from there a
// straight line to white, so that nothing below white becomes white and
// the channels of most values keep their ratios.
uint8_t corrected(int u, float s)
{
    // When darkening or at s = 1, values are scaled and rounded, so white can drop below 255.
    if (s <= 1.0f) {
        return static_cast<uint8_t>(float(u) * s + 0.5f);
    }
    if (u == 255) {
        return 255;
    }
    // Example s = 2: the knee input is 102, so u = 100 gives 200. u = 254 gives 204 + 152 * 51 /
    // 153, about 254.7, and the cap keeps it at 254.
    constexpr float kKnee = 204.0f;
    const float kneeIn = kKnee / s;
    const float y =
        float(u) <= kneeIn ? float(u) * s : kKnee + (float(u) - kneeIn) * (255.0f - kKnee) / (255.0f - kneeIn);
    return static_cast<uint8_t>(std::min(y + 0.5f, 254.0f));
}

// One table seen through the histogram of the values it is applied to.
struct TableUse {
    uint8_t *pTable;
    const uint64_t *pHistogram;
};

// The correction s whose tables bring the sum of all values to `target`
// (as near as the range of s allows): the sum grows with s, so a bisection
// over the gains allowed finds it.
float solveCorrection(const std::vector<TableUse> &uses, double target)
{
    // Sums, over every table and input value, the pixel count times the table's output after
    // correction s.
    const auto sumWith = [&uses](float s) {
        double sum = 0.0;
        for (const TableUse &use : uses) {
            for (int v = 0; v < 256; ++v) {
                sum += double(use.pHistogram[v]) * corrected(use.pTable[v], s);
            }
        }
        return sum;
    };
    float lo = static_cast<float>(1.0 / CColorBalance::kMaxGain);
    float hi = static_cast<float>(CColorBalance::kMaxGain);
    // If even the largest gain cannot reach the target, that gain is returned; likewise the
    // smallest gain when even it overshoots.
    if (sumWith(hi) <= target) {
        return hi;
    }
    if (sumWith(lo) >= target) {
        return lo;
    }
    // The bisection stops after 40 halvings or once the interval is narrower than 1e-4.
    for (int i = 0; i < 40 && hi - lo > 1e-4f; ++i) {
        const float mid = 0.5f * (lo + hi);
        if (sumWith(mid) < target) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5f * (lo + hi);
}

void applyCorrection(uint8_t *pTable, float s)
{
    for (int v = 0; v < 256; ++v) {
        // The correction is applied to the table's current outputs, so it composes with what the
        // table already does.
        pTable[v] = corrected(pTable[v], s);
    }
}

double sumOfValues(const uint64_t *pHistogram)
{
    double sum = 0.0;
    for (int v = 0; v < 256; ++v) {
        sum += double(pHistogram[v]) * v;
    }
    return sum;
}

double sumThrough(const uint8_t *pTable, const uint64_t *pHistogram)
{
    double sum = 0.0;
    for (int v = 0; v < 256; ++v) {
        sum += double(pHistogram[v]) * pTable[v];
    }
    return sum;
}

// A table that sends values of the photo below white to white gets a
// shoulder instead: from the last value whose headroom is still at least
// half of what the photo has above it, a straight line to white at 255.
void removeNewWhite(uint8_t *pTable, const uint64_t *pHistogram)
{
    // The first input below 255 that the table sends to white; it stays 255 when there is none.
    int firstWhite = 255;
    for (int v = 0; v < 255; ++v) {
        if (pTable[v] == 255) {
            firstWhite = v;
            break;
        }
    }
    bool bNewWhite = false;
    // Only inputs the photo actually has count: a table reaching white only at unused values is
    // left alone.
    for (int v = firstWhite; v < 255; ++v) {
        bNewWhite = bNewWhite || pHistogram[v] > 0;
    }
    if (!bNewWhite) {
        return;
    }
    int knee = 0;
    // Walks down from the first white to the highest input whose output headroom is at least half
    // its input headroom. Example: table[150] = 200 gives 2 * 55 = 110 >= 105, so the knee is 150.
    // When no input qualifies, the knee is 0.
    for (int v = firstWhite - 1; v >= 0; --v) {
        if (2 * (255 - pTable[v]) >= 255 - v) {
            knee = v;
            break;
        }
    }
    const int from = pTable[knee];
    for (int v = knee + 1; v < 255; ++v) {
        // A rounded straight line from the knee. Example: knee 150, from 200, v = 200 gives 200 +
        // (55 * 50 + 52) / 105 = 226. The cap keeps every input below 255 off white.
        const int y = from + ((255 - from) * (v - knee) + (255 - knee) / 2) / (255 - knee);
        pTable[v] = static_cast<uint8_t>(std::min(y, 254));
    }
    pTable[255] = 255;
}

} // namespace

void SetIdentityTables(CStitchImage &record)
{
    for (int v = 0; v < 256; ++v) {
        // Identity tables: each channel's value maps to itself.
        record.m_place.lutBlue[v] = record.m_place.lutGreen[v] = record.m_place.lutRed[v] = static_cast<uint8_t>(v);
    }
}

CColorBalance::CColorBalance(CStitchContext *pContext) : m_pContext(pContext) {}

CColorBalance::~CColorBalance() = default;

int CColorBalance::Run(int nLevel, bool bQuiet)
{
    m_bQuiet = bQuiet;
    // Each layout takes its own path; any other layout returns STITCH_OK and leaves the tables
    // unchanged.
    switch (m_pContext->m_grid.m_nLayout) {
    case STITCH_HORIZONTAL:
        return BalanceRow(nLevel);
    case STITCH_VERTICAL:
        return BalanceColumn(nLevel);
    case STITCH_360:
        return BalanceRing();
    case STITCH_TILE:
        return BalanceGrid(nLevel);
    default:
        return STITCH_OK;
    }
}

int CColorBalance::PairHistograms(uint32_t *pBlock, int64_t firstCell, int64_t secondCell, int nLevel, PairSide side)
{
    CImageGrid &grid = m_pContext->m_grid;
    CStitchImage *pFirst = grid.GetAt(CellCol(firstCell), CellRow(firstCell));
    CStitchImage *pSecond = grid.GetAt(CellCol(secondCell), CellRow(secondCell));
    // Both cells must hold a record; nothing is acquired before this check.
    if (pFirst == nullptr || pSecond == nullptr) {
        return STITCH_E_BADINPUT;
    }
    CImage images[2];
    CStitchImage *records[2] = {pFirst, pSecond};
    // Every return from here on goes through finish, which unlocks, releases and gives back the
    // level for both slots.
    auto finish = [&](int nResult) {
        for (int i = 0; i < 2; ++i) {
            images[i].Unlock();
            images[i].Release();
            records[i]->ReleaseLevel(nLevel);
        }
        return nResult;
    };
    for (int i = 0; i < 2; ++i) {
        STITCH_HANDLE hLevel = records[i]->GetLevel(nLevel);
        if (hLevel == nullptr || images[i].Attach(hLevel) != STITCH_OK) {
            return finish(STITCH_E_BADINPUT);
        }
    }
    // Both rectangles come from the first record's side: the overlap in its own photo and the
    // overlap in the neighbour's.
    RECT rects[2] = {pFirst->Side(side).rcOverlap, pFirst->Side(side).rcOverlapNb};
    if (IsRectEmpty(&rects[0]) || IsRectEmpty(&rects[1])) {
        return finish(STITCH_E_GEOMETRY);
    }
    // The rectangles are in full-resolution pixels; dividing by the level factor truncates, so
    // with a factor of 4 a left edge of 101 becomes 25.
    const int nFactor = LevelFactor(nLevel);
    // The whole block is cleared before counting, so a pair contributes only what it reads this
    // time.
    std::memset(pBlock, 0, sizeof(uint32_t) * kBlock);
    for (int i = 0; i < 2; ++i) {
        CImage &image = images[i];
        // Only 24-bit images are read, with bytes taken in blue, green, red order.
        if (image.Lock() != STITCH_OK || image.BitCount() != 24) {
            return finish(STITCH_E_BADINPUT);
        }
        RECT &rc = rects[i];
        SetRect(&rc, rc.left / nFactor, rc.top / nFactor, rc.right / nFactor, rc.bottom / nFactor);
        // A rectangle reaching past the level is read only where it lies on it.
        RECT bounds;
        SetRect(&bounds, 0, 0, image.Width(), image.Height());
        IntersectRect(&rc, &rc, &bounds);
        uint32_t *pBlue = pBlock + i * kSide;
        uint32_t *pGreen = pBlue + 256;
        uint32_t *pRed = pGreen + 256;
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            const BYTE *p = image.Row(y) + 3 * size_t(rc.left);
            for (LONG x = rc.left; x < rc.right; ++x, p += 3) {
                ++pBlue[p[0]];
                ++pGreen[p[1]];
                ++pRed[p[2]];
            }
        }
    }
    return finish(STITCH_OK);
}

int CColorBalance::PhotoHistograms(CStitchImage *pRecord, int nLevel, PhotoTone *pTone)
{
    *pTone = PhotoTone();
    CImage image;
    auto finish = [&](int nResult) {
        image.Unlock();
        image.Release();
        pRecord->ReleaseLevel(nLevel);
        return nResult;
    };
    STITCH_HANDLE hLevel = pRecord->GetLevel(nLevel);
    if (hLevel == nullptr || image.Attach(hLevel) != STITCH_OK) {
        return finish(STITCH_E_BADINPUT);
    }
    if (image.Lock() != STITCH_OK || image.BitCount() != 24) {
        return finish(STITCH_E_BADINPUT);
    }
    uint64_t nPixels = 0;
    uint64_t nGrey = 0;
    for (LONG y = 0; y < LONG(image.Height()); ++y) {
        const BYTE *p = image.Row(y);
        for (LONG x = 0; x < LONG(image.Width()); ++x, p += 3) {
            ++pTone->nHistogram[0][p[0]];
            ++pTone->nHistogram[1][p[1]];
            ++pTone->nHistogram[2][p[2]];
            const int lo = std::min({p[0], p[1], p[2]});
            const int hi = std::max({p[0], p[1], p[2]});
            nGrey += hi - lo <= kGreySpread ? 1 : 0;
        }
        nPixels += uint64_t(image.Width());
    }
    // Compares in integers: 1000 pixels need at least 990 grey ones. A photo with no pixels is
    // never grey.
    pTone->bGrey = nPixels > 0 && nGrey * 1000 >= nPixels * kGreyPerMille;
    return finish(STITCH_OK);
}

int CColorBalance::ChooseReference(const PhotoTone *pTones, int n)
{
    if (n <= 0) {
        return -1;
    }
    // Each photo is ranked by the mean of all three channels together; a photo with no pixels
    // counts as 0.
    std::vector<std::pair<double, int>> levels;
    for (int i = 0; i < n; ++i) {
        uint64_t histogram[256];
        channelHistogram(pTones[i], -1, histogram);
        double nCount = 0.0;
        for (uint64_t h : histogram) {
            nCount += double(h);
        }
        levels.emplace_back(nCount > 0.0 ? sumOfValues(histogram) / nCount : 0.0, i);
    }
    // Equal levels keep their order, so the choice does not depend on the
    // sort's whims.
    std::stable_sort(
        levels.begin(), levels.end(),
        [](const std::pair<double, int> &a, const std::pair<double, int> &b) { return a.first < b.first; });
    // The median photo by brightness, the lower middle one when n is even: n = 4 picks the second
    // darkest, n = 5 the third.
    return levels[size_t(n - 1) / 2].second;
}

void CColorBalance::KeepOverallTone(CStitchImage *const *ppRecords, const PhotoTone *pTones, int n)
{
    // Per photo the histogram of each channel, and of all three (index 3).
    std::vector<std::array<std::array<uint64_t, 256>, 4>> histograms(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            // Index 3 holds the sum of all three channels.
            channelHistogram(pTones[i], c < 3 ? c : -1, histograms[size_t(i)][size_t(c)].data());
        }
    }
    const auto grey = [pTones](int i) { return pTones[i].bGrey; };

    // 1. No new white. A grey photo's three equal tables take one shoulder.
    for (int i = 0; i < n; ++i) {
        CStitchImage &record = *ppRecords[i];
        // A grey photo's blue table is shaped by the combined histogram and then copied, so its
        // three tables stay equal.
        if (grey(i)) {
            removeNewWhite(record.m_place.lutBlue, histograms[size_t(i)][3].data());
            std::memcpy(record.m_place.lutGreen, record.m_place.lutBlue, 256);
            std::memcpy(record.m_place.lutRed, record.m_place.lutBlue, 256);
        } else {
            for (int c = 0; c < 3; ++c) {
                removeNewWhite(tableOf(record, c), histograms[size_t(i)][size_t(c)].data());
            }
        }
    }

    // 2. The photos' own level and colour: one correction per channel over
    // all photos for the colour photos, one for the level alone (all
    // channels together) for the grey ones.
    float corrections[4];
    // Corrections 0 to 2 are fitted per channel over every photo, and correction 3 over all
    // channels together. Each target is the photos' raw sum of values, so the corrected tables
    // give back the total brightness the photos had.
    for (int c = 0; c < 4; ++c) {
        std::vector<TableUse> uses;
        double target = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                if (c == 3 || k == c) {
                    uses.push_back({tableOf(*ppRecords[i], k), histograms[size_t(i)][size_t(k)].data()});
                    target += sumOfValues(histograms[size_t(i)][size_t(k)].data());
                }
            }
        }
        // With no pixel values at all, the correction is 1, which changes nothing.
        corrections[c] = target > 0.0 ? solveCorrection(uses, target) : 1.0f;
    }
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            // Grey photos take the all-channel correction on every table, which keeps their three
            // tables equal.
            applyCorrection(tableOf(*ppRecords[i], c), grey(i) ? corrections[3] : corrections[c]);
        }
    }

    // 3. No photo far off its own level: a gain beyond the bound is brought
    // back to it (for a grey photo measured on all channels together).
    for (int i = 0; i < n; ++i) {
        CStitchImage &record = *ppRecords[i];
        // A grey photo is checked only on the combined histogram (c = 3), a colour photo on each
        // channel.
        for (int c = grey(i) ? 3 : 0; c < (grey(i) ? 4 : 3); ++c) {
            const uint64_t *pHistogram = histograms[size_t(i)][size_t(c)].data();
            const double own = sumOfValues(pHistogram);
            std::vector<TableUse> uses;
            for (int k = 0; k < 3; ++k) {
                if (c == 3 || k == c) {
                    uses.push_back({tableOf(record, k), histograms[size_t(i)][size_t(k)].data()});
                }
            }
            double through = 0.0;
            for (const TableUse &use : uses) {
                through += sumThrough(use.pTable, use.pHistogram);
            }
            // A photo or channel that is all black or empty has nothing to bound.
            if (own <= 0.0) {
                continue;
            }
            double bound = 0.0;
            // If the tables raise the photo's sum of values above kMaxGain times its own, the
            // target is pulled down to that bound; if they lower it below its own divided by
            // kMaxGain, it is pulled up to that bound; otherwise nothing changes.
            if (through > kMaxGain * own) {
                bound = kMaxGain * own;
            } else if (through * kMaxGain < own) {
                bound = own / kMaxGain;
            } else {
                continue;
            }
            // The correction is fitted through the tables as they now are and applied to all the
            // tables measured.
            const float s = solveCorrection(uses, bound);
            for (const TableUse &use : uses) {
                applyCorrection(use.pTable, s);
            }
        }
    }
}

int CColorBalance::Link(CToneCurveFit &fit, CStitchImage *pDest, const CStitchImage *pFrom, const uint32_t *pTargetSide,
                        const uint32_t *pSourceSide, bool bLevelOnly, bool bGreyDest, float *pProgress, float fStep)
{
    // The destination's tables are overwritten; the neighbour's are only read.
    uint8_t *destTables[3] = {pDest->m_place.lutBlue, pDest->m_place.lutGreen, pDest->m_place.lutRed};
    const uint8_t *fromTables[3] = {pFrom->m_place.lutBlue, pFrom->m_place.lutGreen, pFrom->m_place.lutRed};
    // The neighbour's side is taken as its tables already show it, and the
    // curve is fitted from this photo straight onto that: a curve composed
    // with the neighbour's tables would squeeze everything the neighbour
    // clipped into one value.
    uint32_t target[256];
    uint32_t source[256];
    uint8_t curve[256];
    bool bSeen = false;
    for (int c = 0; c < 3; ++c) {
        // In level-only mode one histogram summing all three channels is built at c = 0. Its curve
        // and bSeen carry over to green and red, which receive the same curve.
        if (!bLevelOnly || c == 0) {
            std::fill(target, target + 256, 0u);
            std::fill(source, source + 256, 0u);
            for (int k = 0; k < 3; ++k) {
                if (bLevelOnly || k == c) {
                    for (int v = 0; v < 256; ++v) {
                        // Each target count moves to the bin its value reaches through the
                        // neighbour's table, so the target is the neighbour as already corrected,
                        // while the source stays this photo's raw values.
                        target[fromTables[k][v]] += pTargetSide[k * 256 + v];
                        source[v] += pSourceSide[k * 256 + v];
                    }
                }
            }
            // A curve is fitted only when both sides have counts.
            bSeen = !isEmpty(target) && !isEmpty(source);
            if (bSeen) {
                fit.FitLut(target, source, curve);
            }
        }
        for (int v = 0; v < 256; ++v) {
            if (bSeen) {
                destTables[c][v] = curve[v];
            } else if (bGreyDest) {
                // Nothing seen on one side tells nothing: the neighbour's
                // tables, one level for all three channels of a grey photo.
                destTables[c][v] =
                    static_cast<uint8_t>((fromTables[0][v] + fromTables[1][v] + fromTables[2][v] + 1) / 3);
            } else {
                destTables[c][v] = fromTables[c][v];
            }
        }
        *pProgress += fStep;
        char bCancel = 0;
        // A true return from ReportProgress ends the run with STITCH_CANCELLED, leaving the tables
        // linked so far as they are.
        if (!m_bQuiet && ReportProgress(static_cast<uint32_t>(*pProgress + 0.5f), &bCancel)) {
            return STITCH_CANCELLED;
        }
    }
    return STITCH_OK;
}

int CColorBalance::BalanceRow(int nLevel)
{
    return BalanceStrip(nLevel, PairSide::Right);
}

int CColorBalance::BalanceColumn(int nLevel)
{
    return BalanceStrip(nLevel, PairSide::Below);
}

int CColorBalance::BalanceStrip(int nLevel, PairSide along)
{
    CImageGrid &grid = m_pContext->m_grid;
    const bool bVertical = along == PairSide::Below;
    // A strip is row 0 of a horizontal layout or column 0 of a vertical one.
    const int n = bVertical ? grid.m_nRows : grid.m_nCols;
    auto recordOf = [&grid, bVertical](int i) { return bVertical ? grid.GetAt(0, i) : grid.GetAt(i, 0); };
    if (n <= 0) {
        return STITCH_OK;
    }
    for (int i = 0; i < n; ++i) {
        if (recordOf(i) == nullptr) {
            return STITCH_E_BADINPUT;
        }
    }
    // A single photo has no neighbours: it gets the identity and skips the overall tone pass.
    if (n == 1) {
        SetIdentityTables(*recordOf(0));
        return STITCH_OK;
    }

    // Block k holds the pair of photos k and k + 1, with photo k's side first.
    std::vector<uint32_t> histograms(size_t(n - 1) * kBlock);
    const int nPairsResult = grid.ForEachNeighbourPair(
        bVertical ? PairOrder::BelowByColumns : PairOrder::RightByRows, [&](const NeighbourPair &pair) {
            if (!pair.InStrip(along)) {
                return int(STITCH_OK);
            }
            // Each pair's block is placed by the first photo's position along the strip.
            const int k = bVertical ? pair.nRow : pair.nCol;
            return PairHistograms(histograms.data() + size_t(k) * kBlock, MakeCell(pair.nCol, pair.nRow),
                                  MakeCell(pair.nNbCol, pair.nNbRow), nLevel, along);
        });
    if (nPairsResult != STITCH_OK) {
        return nPairsResult;
    }

    std::vector<PhotoTone> tones(static_cast<size_t>(n));
    std::vector<CStitchImage *> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        records[size_t(i)] = recordOf(i);
        const int nResult = PhotoHistograms(records[size_t(i)], nLevel, &tones[size_t(i)]);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }

    // A photo flagged as colour reference wins; otherwise the median-brightness photo is the
    // reference.
    int ref = -1;
    for (int i = 0; i < n && ref < 0; ++i) {
        if (recordOf(i)->m_place.bColourReference) {
            ref = i;
        }
    }
    if (ref < 0) {
        ref = ChooseReference(tones.data(), n);
    }

    CToneCurveFit fit;
    SetIdentityTables(*recordOf(ref));
    float fProgress = kProgressFrom;
    // With n - 1 links of three steps each, progress reaches exactly 100; n is at least 2 here, so
    // the divisor is positive.
    const float fStep = kProgressSpan / static_cast<float>(3 * n - 3);
    const auto link = [&](int dest, int from, const uint32_t *pTarget, const uint32_t *pSource) {
        const bool bGreyDest = tones[size_t(dest)].bGrey;
        return Link(fit, recordOf(dest), recordOf(from), pTarget, pSource, bGreyDest || tones[size_t(from)].bGrey,
                    bGreyDest, &fProgress, fStep);
    };
    // Links walk outward from the reference, so each photo is fitted to a neighbour whose tables
    // are already final. On this side the neighbour is photo k + 1, the block's second side.
    for (int k = ref - 1; k >= 0; --k) {
        const uint32_t *pBlock = histograms.data() + size_t(k) * kBlock;
        const int nResult = link(k, k + 1, pBlock + kSide, pBlock);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    for (int k = ref + 1; k < n; ++k) {
        const uint32_t *pBlock = histograms.data() + size_t(k - 1) * kBlock;
        // On this side the neighbour is photo k - 1, the first side of block k - 1.
        const int nResult = link(k, k - 1, pBlock, pBlock + kSide);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    // The chained tables are then adjusted together for white, overall level and gain bounds.
    KeepOverallTone(records.data(), tones.data(), n);
    return STITCH_OK;
}

int CColorBalance::BalanceRing()
{
    CImageGrid &grid = m_pContext->m_grid;
    // A ring only gets identity tables; the level is not used, and progress advances one step per
    // column.
    const int n = grid.m_nCols;
    float fProgress = kProgressFrom;
    const float fStep = n > 0 ? kProgressSpan / static_cast<float>(n) : 0.0f;
    for (int i = 0; i < n; ++i) {
        if (CStitchImage *pRecord = grid.GetAt(i, 0)) {
            SetIdentityTables(*pRecord);
        }
        fProgress += fStep;
        char bCancel = 0;
        if (!m_bQuiet && ReportProgress(static_cast<uint32_t>(fProgress + 0.5f), &bCancel)) {
            return STITCH_CANCELLED;
        }
    }
    return STITCH_OK;
}

int CColorBalance::BalanceGrid(int nLevel)
{
    CImageGrid &grid = m_pContext->m_grid;
    const int nCols = grid.m_nCols;
    const int nRows = grid.m_nRows;
    // A tile grid needs at least two rows and one column.
    if (nCols <= 0 || nRows <= 1) {
        return STITCH_E_NOLAYOUT;
    }
    // A cell that no chain reaches keeps the identity rather than whatever
    // an earlier run left.
    for (int r = 0; r < nRows; ++r) {
        for (int c = 0; c < nCols; ++c) {
            if (CStitchImage *pRecord = grid.GetAt(c, r)) {
                // Cells that no link reaches, because of a gap, keep the identity.
                SetIdentityTables(*pRecord);
            }
        }
    }

    const int nPairsPerRow = nCols - 1;
    std::vector<uint32_t> horizontal(size_t(nRows) * size_t(nPairsPerRow) * kBlock);
    // Block for the pair (k, k + 1) in row j, stored row by row.
    auto horizontalBlock = [&](int k, int j) { return horizontal.data() + (size_t(j) * nPairsPerRow + k) * kBlock; };
    const int nRowsResult = grid.ForEachNeighbourPair(PairOrder::RightByRows, [&](const NeighbourPair &pair) {
        // A pair with a missing photo is skipped, so its block stays zero and a later link across
        // it copies the neighbour's tables.
        if (pair.pA == nullptr || pair.pB == nullptr) {
            return int(STITCH_OK);
        }
        return PairHistograms(horizontalBlock(pair.nCol, pair.nRow), MakeCell(pair.nCol, pair.nRow),
                              MakeCell(pair.nNbCol, pair.nNbRow), nLevel, pair.side);
    });
    if (nRowsResult != STITCH_OK) {
        return nRowsResult;
    }

    // Every cell's whole photo, in row order.
    std::vector<PhotoTone> tones;
    std::vector<CStitchImage *> records;
    std::vector<std::pair<int, int>> cells;
    // Maps each cell to its index in tones, or -1 for an empty cell.
    std::vector<int> toneAt(size_t(nCols) * size_t(nRows), -1);
    for (int r = 0; r < nRows; ++r) {
        for (int c = 0; c < nCols; ++c) {
            if (CStitchImage *pRecord = grid.GetAt(c, r)) {
                toneAt[size_t(r) * size_t(nCols) + size_t(c)] = int(tones.size());
                tones.emplace_back();
                records.push_back(pRecord);
                cells.emplace_back(c, r);
                const int nResult = PhotoHistograms(pRecord, nLevel, &tones.back());
                if (nResult != STITCH_OK) {
                    return nResult;
                }
            }
        }
    }
    const auto isGrey = [&](int c, int r) {
        const int i = toneAt[size_t(r) * size_t(nCols) + size_t(c)];
        return i >= 0 && tones[size_t(i)].bGrey;
    };

    int refCol = 0;
    int refRow = 0;
    // The median over all photos in the grid; with no photo at all, the cell (0, 0) is used.
    auto chooseFromRows = [&]() {
        const int i = ChooseReference(tones.data(), int(tones.size()));
        refCol = i >= 0 ? cells[size_t(i)].first : 0;
        refRow = i >= 0 ? cells[size_t(i)].second : 0;
    };
    bool bFlagged = false;
    for (int r = 0; r < nRows && !bFlagged; ++r) {
        for (int c = 0; c < nCols && !bFlagged; ++c) {
            const CStitchImage *pRecord = grid.GetAt(c, r);
            if (pRecord && pRecord->m_place.bColourReference) {
                refCol = c;
                refRow = r;
                bFlagged = true;
            }
        }
    }
    if (!bFlagged) {
        chooseFromRows();
    }

    // Only the reference column's vertical pairs are read; block q holds rows q and q + 1.
    std::vector<uint32_t> vertical(size_t(nRows - 1) * kBlock);
    auto verticalBlock = [&](int q) { return vertical.data() + size_t(q) * kBlock; };
    auto takeColumn = [&]() {
        // Cleared before each read, so a retry on another column starts from zero.
        std::fill(vertical.begin(), vertical.end(), 0u);
        return grid.ForEachNeighbourPair(PairOrder::BelowByColumns, [&](const NeighbourPair &pair) {
            if (pair.nCol != refCol || pair.pA == nullptr || pair.pB == nullptr) {
                return int(STITCH_OK);
            }
            return PairHistograms(verticalBlock(pair.nRow), MakeCell(pair.nCol, pair.nRow),
                                  MakeCell(pair.nNbCol, pair.nNbRow), nLevel, pair.side);
        });
    };
    // If the flagged column cannot be read, the median photo becomes the reference and its column
    // is read; a second failure ends the run.
    if (takeColumn() != STITCH_OK) {
        chooseFromRows();
        const int nResult = takeColumn();
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }

    CToneCurveFit fit;
    float fProgress = kProgressFrom;
    // Three steps for each cell except the reference; nRows of at least 2 keeps the divisor
    // positive.
    const float fStep = kProgressSpan / static_cast<float>(3 * nCols * nRows - 3);
    auto link = [&](int destCol, int destRow, int fromCol, int fromRow, const uint32_t *pTarget,
                    const uint32_t *pSource) {
        CStitchImage *pDest = grid.GetAt(destCol, destRow);
        const CStitchImage *pFrom = grid.GetAt(fromCol, fromRow);
        // Links touching an empty cell do nothing and add no progress.
        if (pDest == nullptr || pFrom == nullptr) {
            return int(STITCH_OK);
        }
        const bool bGreyDest = isGrey(destCol, destRow);
        return Link(fit, pDest, pFrom, pTarget, pSource, bGreyDest || isGrey(fromCol, fromRow), bGreyDest, &fProgress,
                    fStep);
    };

    // Down the reference column, both ways from the reference.
    for (int q = refRow - 1; q >= 0; --q) {
        // Upward from the reference, fitted to the cell just below, which is the block's second
        // side.
        const uint32_t *pBlock = verticalBlock(q);
        const int nResult = link(refCol, q, refCol, q + 1, pBlock + kSide, pBlock);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    for (int q = refRow + 1; q < nRows; ++q) {
        const uint32_t *pBlock = verticalBlock(q - 1);
        const int nResult = link(refCol, q, refCol, q - 1, pBlock, pBlock + kSide);
        if (nResult != STITCH_OK) {
            return nResult;
        }
    }
    // Then every row from its cell in the reference column.
    for (int j = 0; j < nRows; ++j) {
        // Each row starts from its cell in the reference column, already linked above, and walks
        // left, then right.
        for (int k = refCol - 1; k >= 0; --k) {
            const uint32_t *pBlock = horizontalBlock(k, j);
            const int nResult = link(k, j, k + 1, j, pBlock + kSide, pBlock);
            if (nResult != STITCH_OK) {
                return nResult;
            }
        }
        for (int k = refCol + 1; k < nCols; ++k) {
            const uint32_t *pBlock = horizontalBlock(k - 1, j);
            const int nResult = link(k, j, k - 1, j, pBlock, pBlock + kSide);
            if (nResult != STITCH_OK) {
                return nResult;
            }
        }
    }
    // The overall pass covers every occupied cell in row order, matching the order of tones.
    KeepOverallTone(records.data(), tones.data(), int(tones.size()));
    return STITCH_OK;
}
