#include "registration/RosenfeldCorner.h"

#include "image/Image.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
// More maxima than this raise the threshold.
constexpr int kCandidateTarget = 80;
} // namespace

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
    const int W = m_region.right - m_region.left;
    const int H = m_region.bottom - m_region.top;
    if (W <= 3 || H <= 3) {
        return false;
    }
    const int cols = W + 1;
    const int rows = H + 1;
    std::vector<uint8_t> grey(static_cast<size_t>(cols) * rows);
    m_pImage->GetSmoothedGreyWindow(m_region.left, m_region.top, cols, rows, grey.data());

    // Response at every interior pixel.
    std::vector<int16_t> response(static_cast<size_t>(cols) * rows, 0);
    int strongest = 0;
    for (int r = 1; r <= H - 1; ++r) {
        const uint8_t *up = grey.data() + static_cast<size_t>(r - 1) * cols;
        const uint8_t *mid = up + cols;
        const uint8_t *down = mid + cols;
        int16_t *out = response.data() + static_cast<size_t>(r) * cols;
        for (int c = 1; c <= W - 1; ++c) {
            const int centre = mid[c];
            const int l = mid[c - 1], rt = mid[c + 1], u = up[c], d = down[c];
            const int ix = rt - l;
            const int iy = d - u;
            const int ixx = rt + l - 2 * centre;
            const int iyy = d + u - 2 * centre;
            const int ixy = (down[c + 1] - down[c - 1]) - (up[c + 1] - up[c - 1]);
            const int value =
                (std::abs(ixx) * iy * iy + std::abs(iyy) * ix * ix - 2 * std::abs(ixy) * std::abs(ix) * std::abs(iy)) /
                (ix * ix + iy * iy + 1);
            out[c] = static_cast<int16_t>(value);
            strongest = std::max(strongest, value);
        }
    }
    const int threshold = strongest * m_nThresholdTenths / 10 + 1;
    if (strongest < threshold) {
        return false;
    }

    // Strict local maxima over their four direct neighbours, counted per value.
    const int bins = strongest - threshold + 1;
    std::vector<int> histogram(static_cast<size_t>(bins), 0);
    std::vector<uint8_t> isMax(static_cast<size_t>(cols) * rows, 0);
    int maxima = 0;
    for (int r = 2; r <= H - 2; ++r) {
        const int16_t *row = response.data() + static_cast<size_t>(r) * cols;
        for (int c = 2; c <= W - 2; ++c) {
            const int v = row[c];
            if (v < threshold || v <= row[c - 1] || v <= row[c + 1] || v <= row[c - cols] || v <= row[c + cols]) {
                continue;
            }
            ++histogram[v - threshold];
            isMax[static_cast<size_t>(r) * cols + c] = 1;
            ++maxima;
        }
    }
    if (maxima == 0) {
        return false;
    }

    // Keep about the strongest 80 (all of a value that crosses the mark).
    int cut = threshold;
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
    for (int v = strongest; v >= cut; --v) {
        next[v - threshold] = kept;
        kept += histogram[v - threshold];
    }
    m_pCorners = new CornerCandidate[kept];
    m_nCorners = kept;
    for (int r = 2; r <= H - 2; ++r) {
        for (int c = 2; c <= W - 2; ++c) {
            const size_t i = static_cast<size_t>(r) * cols + c;
            if (!isMax[i] || response[i] < cut) {
                continue;
            }
            const int v = response[i];
            m_pCorners[next[v - threshold]++] = CornerCandidate{c, r, static_cast<int16_t>(v)};
        }
    }
    return true;
}

int CRosenfeldCorner::GetCorners(int maxCount, POINT *pOut)
{
    if (!Detect()) {
        return 0;
    }
    m_nMinDistance = SuppressionDistance(m_region.right - m_region.left + 1, m_region.bottom - m_region.top + 1);
    const int d = m_nMinDistance;
    int count = 0;
    for (int i = 0; i < m_nCorners && count < maxCount; ++i) {
        const CornerCandidate &cand = m_pCorners[i];
        bool nearOne = false;
        for (int j = 0; j < count; ++j) {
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
