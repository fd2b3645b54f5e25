/*
 * Finds corners in an inclusive region of an image. Detect clamps the region to the pixels and
 * reads a smoothed grey window. It computes a response per pixel, collects strict local maxima
 * above a threshold tied to the strongest response, and stores about the strongest 80, strongest
 * first. GetCorners reruns Detect, then greedily takes candidates in that order, skipping any too
 * close to one already taken, and returns them in image coordinates. The candidate array is owned
 * here; Release frees it, and both the destructor and every Detect call it.
 */
#include "registration/RosenfeldCorner.h"

#include "image/Image.h"
#include "registration/CornerRows.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// More maxima than this raise the threshold.
constexpr int kCandidateTarget = 80;
} // namespace

// The packed settings split as CornerParams builds them: the low 32 bits are the suppression
// distance, the high 32 bits the threshold in tenths.
CRosenfeldCorner::CRosenfeldCorner(CImage *pImage, int32_t left, int32_t right, int32_t top, int32_t bottom,
                                   uint64_t params)
    : m_pImage(pImage), m_region{left, right, top, bottom},
      m_nMinDistance(static_cast<int32_t>(static_cast<uint32_t>(params & 0xFFFFFFFFu))),
      m_nThresholdTenths(static_cast<int32_t>(static_cast<uint32_t>(params >> 32)))
{
}

CRosenfeldCorner::~CRosenfeldCorner()
{
    Release();
}

void CRosenfeldCorner::Release()
{
    delete[] m_pCorners;
    m_pCorners = nullptr;
    m_nCorners = 0;
}

// Driven by the smaller side: under 100 gives 4, under 640 gives a twentieth (300 → 15, 639 → 31),
// otherwise 32.
int CRosenfeldCorner::SuppressionDistance(int regionWidth, int regionHeight)
{
    const int n = std::min(regionWidth, regionHeight);
    if (n < 100) {
        return 4;
    }
    if (n < 640) {
        return n / 20;
    }
    return 32;
}

bool CRosenfeldCorner::Detect()
{
    Release();
    if (m_pImage == nullptr || m_pImage->Bits() == nullptr) {
        return false;
    }
    // Never read outside the pixel block, whatever region the caller passed.
    m_region.left = std::max(m_region.left, 0);
    m_region.top = std::max(m_region.top, 0);
    m_region.right = std::min(m_region.right, m_pImage->Width() - 1);
    m_region.bottom = std::min(m_region.bottom, m_pImage->Height() - 1);
    // W and H are spans, not counts: an inclusive region 0..9 gives W = 9 and a 10-column window,
    // and anything under five columns or rows is refused.
    const int W = m_region.right - m_region.left;
    const int H = m_region.bottom - m_region.top;
    if (W <= 3 || H <= 3) {
        return false;
    }
    const int cols = W + 1;
    const int rows = H + 1;
    std::vector<uint8_t> grey(static_cast<size_t>(cols) * rows);
    m_pImage->GetSmoothedGreyWindow(m_region.left, m_region.top, cols, rows, grey.data());

    // Response at every interior pixel (rows 1 ... H - 1, columns 1 ... W - 1;
    // nothing reads the border).
    std::unique_ptr<int16_t[]> response(new int16_t[static_cast<size_t>(cols) * rows]);
    int strongest = 0;
    for (int r = 1; r <= H - 1; ++r) {
        const uint8_t *up = grey.data() + static_cast<size_t>(r - 1) * cols;
        const uint8_t *mid = up + cols;
        const uint8_t *down = mid + cols;
        int16_t *out = response.get() + static_cast<size_t>(r) * cols;
        strongest = std::max(strongest, CornerResponseRow(up, mid, down, out, W));
    }
    // The +1 keeps the threshold above zero: strongest 500 at 3 tenths gives 151. At 10 tenths or
    // more, or with no response at all, the threshold passes the strongest and nothing is found.
    const int threshold = strongest * m_nThresholdTenths / 10 + 1;
    if (strongest < threshold) {
        return false;
    }

    // Strict local maxima over their four direct neighbours, counted per
    // value and listed in scan order.
    const int bins = strongest - threshold + 1;
    std::vector<int> histogram(static_cast<size_t>(bins), 0);
    struct Maximum {
        int32_t c, r;
    };
    std::vector<Maximum> found;
    std::vector<int32_t> rowCols(static_cast<size_t>(cols));
    for (int r = 2; r <= H - 2; ++r) {
        const int16_t *row = response.get() + static_cast<size_t>(r) * cols;
        const int n = CornerMaximaRow(row - cols, row, row + cols, 2, W - 2, threshold, rowCols.data());
        for (int k = 0; k < n; ++k) {
            ++histogram[row[rowCols[size_t(k)]] - threshold];
            found.push_back({rowCols[size_t(k)], r});
        }
    }
    const int maxima = static_cast<int>(found.size());
    if (maxima == 0) {
        return false;
    }

    // Keep about the strongest 80 (all of a value that crosses the mark).
    int cut = threshold;
    // Walking down from the strongest value, the cut is the first value whose running count passes
    // 80. For example, 75 maxima above a value that holds 10 keeps all 85.
    if (maxima > kCandidateTarget) {
        int accumulated = 0;
        for (int v = strongest; v >= threshold; --v) {
            accumulated += histogram[v - threshold];
            if (accumulated > kCandidateTarget) {
                cut = v;
                break;
            }
        }
    }

    // Place each kept maximum after all stronger ones; scan order breaks ties.
    std::vector<int> next(static_cast<size_t>(bins), 0);
    int kept = 0;
    // A counting sort: each kept value's first slot is the number of kept maxima stronger than it.
    for (int v = strongest; v >= cut; --v) {
        next[v - threshold] = kept;
        kept += histogram[v - threshold];
    }
    m_pCorners = new CornerCandidate[kept];
    m_nCorners = kept;
    for (const Maximum &m : found) {
        const int v = response[static_cast<size_t>(m.r) * cols + m.c];
        if (v < cut) {
            continue;
        }
        m_pCorners[next[v - threshold]++] = CornerCandidate{m.c, m.r, static_cast<int16_t>(v)};
    }
    return true;
}

int CRosenfeldCorner::GetCorners(int maxCount, POINT *pOut)
{
    if (!Detect()) {
        return 0;
    }
    // The distance unpacked from the constructor's parameters is replaced here by one from the
    // clamped region's size.
    m_nMinDistance = SuppressionDistance(m_region.right - m_region.left + 1, m_region.bottom - m_region.top + 1);
    const int d = m_nMinDistance;
    int count = 0;
    for (int i = 0; i < m_nCorners && count < maxCount; ++i) {
        const CornerCandidate &cand = m_pCorners[i];
        bool nearOne = false;
        for (int j = 0; j < count; ++j) {
            // Nearness is per axis: a candidate within d in both x and y of a taken point is
            // skipped.
            if (std::abs(pOut[j].x - cand.x) <= d && std::abs(pOut[j].y - cand.y) <= d) {
                nearOne = true;
                break;
            }
        }
        if (!nearOne) {
            pOut[count].x = cand.x;
            pOut[count].y = cand.y;
            ++count;
        }
    }
    for (int j = 0; j < count; ++j) {
        pOut[j].x += m_region.left;
        pOut[j].y += m_region.top;
    }
    return count;
}
