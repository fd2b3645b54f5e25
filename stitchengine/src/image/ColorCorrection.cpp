// Tone-curve fitting between two histograms of one region, and the colour
// match of a new photo against the panorama over their common pixels.

#define STITCH_UNIT "ColorCorrection"

#include "image/ColorCorrection.h"

#include "image/Image.h"
#include "image/Mask.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kJointSize = 256 * 256;

// Contrast values of the grid: -0.8, -0.72, ..., 0.
constexpr int kContrastSteps = 10;
constexpr float kContrastSpan = 0.8f;

// Gain search interval and its stop width.
constexpr float kGainLow = 0.2f;
constexpr float kGainHigh = 4.0f;
constexpr float kGainTolerance = 0.01f;
constexpr float kShortSection = 0.382f;
constexpr float kLongSection = 0.618f;

// A pixel whose channels add up to more than this is near white: clipped
// highlights say nothing about exposure.
constexpr int kNearWhiteSum = 752;

} // namespace

CToneCurveFit::CToneCurveFit() : m_pJoint(new int32_t[kJointSize]) {}

CToneCurveFit::~CToneCurveFit()
{
    delete[] m_pJoint;
}

float CToneCurveFit::ContrastWarp(float x, float v)
{
    const double dv = std::clamp(v, 0.0f, 1.0f);
    if (x == 0.0f) {
        // The identity, as the formula gives it: 0 times the sine is a
        // zero, its arc tangent a zero of the same sign, and dv plus a zero
        // is dv.
        return static_cast<float>(dv);
    }
    const double dx = x;
    const double angle = kPi * dv;
    return static_cast<float>(dv + (2.0 / kPi) * std::atan(dx * std::sin(angle) / (1.0 - dx * std::cos(angle))));
}

float CToneCurveFit::HighlightGain(int value, float t)
{
    if (value <= 9 || t <= 1.0f) {
        return t;
    }
    return t + static_cast<float>(value - 10) * (1.0f - t) / 245.0f;
}

int32_t CToneCurveFit::HistogramSum(const int32_t *pJoint, int a, int index, int mode)
{
    int32_t sum = 0;
    if (mode == 0) {
        for (int t = 0; t < index; ++t) {
            sum += pJoint[a * 256 + t];
        }
    } else if (mode == 1) {
        for (int s = 0; s < a; ++s) {
            sum += pJoint[s * 256 + index];
        }
    }
    return sum;
}

// The curve of (x, t): each value is warped by the contrast x, scaled by
// the gain t (rolling off towards white above value 9), and warped back.
// The warp of a value never leaves [0, 1] and F(-x, .) undoes F(x, .), so
// at gain 1 every contrast gives the identity. The gain search evaluates
// the same entries one by one (CurveEntry), and only those it needs.
//
// `forward` receives the contrast warp of every value, `curve` the curve.
void CToneCurveFit::BuildCurve(float forward[256], float curve[256], float x, float t)
{
    STITCH_ASSERT(t>0.0f);
    for (int i = 0; i < 256; ++i) {
        forward[i] = ContrastWarp(x, static_cast<float>(i) / 255.0f);
        curve[i] = CurveEntry(forward[i], i, x, t);
    }
}

// The gain is computed inline rather than through HighlightGain.
float CToneCurveFit::CurveEntry(float forward, int i, float x, float t)
{
    const float gain = (i <= 9 || t <= 1.0f) ? t : t + static_cast<float>(i - 10) * (1.0f - t) / 245.0f;
    return ContrastWarp(-x, gain * forward);
}

void CToneCurveFit::SampleLut(const float curve[256], uint8_t lut[256])
{
    for (int i = 0; i < 256; ++i) {
        const float scaled = curve[i] * 255.0f;
        // The curve stays in [0, 1]; a value outside would not fit a byte.
        lut[i] = scaled >= 0.0f ? static_cast<uint8_t>(std::min(static_cast<int>(scaled), 255)) : 0;
    }
}

void CToneCurveFit::BuildJointHistogram(const uint32_t target[256], const uint32_t source[256])
{
    std::memset(m_pJoint, 0, sizeof(int32_t) * kJointSize);
    // What each source value has given away to earlier target values.
    int64_t used[256] = {};
    int start = 0;
    for (int t = 0; t < 256; ++t) {
        if (target[t] == 0 || start >= 256) {
            continue;
        }
        int64_t spent = 0; // of target[t], over the source values so far
        for (int s = start; s < 256; ++s) {
            const int64_t remaining = int64_t(target[t]) - spent;
            const int64_t capacity = int64_t(source[s]) - used[s];
            // The start moves on over exhausted source values at its own
            // place only: a value met empty further on must not push it
            // past a value that still has room, or that value's counts
            // would be paired with targets far beyond their own.
            if (capacity == 0 && s == start) {
                ++start;
            }
            if (remaining == 0) {
                break;
            }
            const int64_t given = std::min(remaining, capacity);
            m_pJoint[s * 256 + t] = static_cast<int32_t>(given);
            spent += given;
            used[s] += given;
        }
    }
    m_nEntries = 0;
    m_nSources = 0;
    for (int i = 0; i < kJointSize && m_nEntries < kMaxEntries; ++i) {
        if (m_pJoint[i] > 0) {
            m_entries[m_nEntries++] = {i >> 8, i & 255, m_pJoint[i]};
            if (m_nSources == 0 || m_sources[m_nSources - 1] != (i >> 8)) {
                m_sources[m_nSources++] = i >> 8;
            }
        }
    }
}

float CToneCurveFit::Error(const float curve[256]) const
{
    // Row by row over the positive counts, as a pass over the whole table
    // that skips zeros would add them.
    float error = 0.0f;
    for (int i = 0; i < m_nEntries; ++i) {
        const JointEntry &entry = m_entries[i];
        const float d = 255.0f * curve[entry.nSource] - static_cast<float>(entry.nTarget);
        error += static_cast<float>(entry.nCount) * (d * d);
    }
    return error;
}

float CToneCurveFit::GoldenSection(float x, const float forward[256], float *pBestGain)
{
    // The error reads the curve only at the source values the joint
    // histogram holds, so only those entries are evaluated for each gain;
    // each is the very expression BuildCurve evaluates.
    auto errorAt = [this, x, forward](float t) {
        for (int k = 0; k < m_nSources; ++k) {
            const int i = m_sources[k];
            m_fCurve[i] = CurveEntry(forward[i], i, x, t);
        }
        return Error(m_fCurve);
    };
    float lo = kGainLow;
    float hi = kGainHigh;
    float c = 0.0f;
    float e = 0.0f;
    float ec = 0.0f;
    float ee = 0.0f;
    bool bPlace = true;
    for (;;) {
        if (bPlace) {
            c = lo + kShortSection * (hi - lo);
            e = lo + kLongSection * (hi - lo);
            ec = errorAt(c);
            ee = errorAt(e);
            bPlace = false;
        }
        if (ec < ee) {
            if (e - lo < kGainTolerance) {
                break;
            }
            hi = e;
            e = c;
            ee = ec;
            c = lo + kShortSection * (hi - lo);
            ec = errorAt(c);
        } else if (ec > ee) {
            if (hi - c < kGainTolerance) {
                break;
            }
            lo = c;
            c = e;
            ec = ee;
            e = lo + kLongSection * (hi - lo);
            ee = errorAt(e);
        } else {
            // A tie (also a flat error) keeps the middle and places both
            // points afresh inside it.
            if (e - c < kGainTolerance) {
                break;
            }
            lo = c;
            hi = e;
            bPlace = true;
        }
    }
    *pBestGain = (c + e) * 0.5f;
    return (ec + ee) * 0.5f;
}

namespace {

float gridContrast(int k)
{
    return static_cast<float>(k) * kContrastSpan / static_cast<float>(kContrastSteps) - kContrastSpan;
}

// The contrast warp of every value for every contrast of the grid: the same
// for every fit, so made once.
struct GridWarps {
    float forward[kContrastSteps + 1][256];
    GridWarps()
    {
        for (int k = 0; k <= kContrastSteps; ++k) {
            for (int i = 0; i < 256; ++i) {
                forward[k][i] = CToneCurveFit::ContrastWarp(gridContrast(k), static_cast<float>(i) / 255.0f);
            }
        }
    }
};

const GridWarps &gridWarps()
{
    static const GridWarps warps;
    return warps;
}

} // namespace

float CToneCurveFit::Search()
{
    float bestError = FLT_MAX;
    float bestContrast = -kContrastSpan;
    float bestGain = 1.0f;
    const GridWarps &warps = gridWarps();
    for (int k = 0; k <= kContrastSteps; ++k) {
        const float x = gridContrast(k);
        float gain = 1.0f;
        const float error = GoldenSection(x, warps.forward[k], &gain);
        if (error < bestError) {
            bestError = error;
            bestContrast = x;
            bestGain = gain;
        }
    }
    m_fContrast = bestContrast;
    m_fGain = bestGain;
    // The gain search filled the curve only where the histogram needs it:
    // the whole curve of the best pair is left for the caller.
    float forward[256];
    BuildCurve(forward, m_fCurve, m_fContrast, m_fGain);
    return bestError;
}

void CToneCurveFit::FitLut(const uint32_t target[256], const uint32_t source[256], uint8_t lut[256])
{
    BuildJointHistogram(target, source);
    Search();
    SampleLut(m_fCurve, lut);
}

// ---------------------------------------------------------------------------
// Overlap colour match
// ---------------------------------------------------------------------------

namespace {

bool usable24(const CImage *image)
{
    return image != nullptr && image->Bits() != nullptr && image->BitCount() == 24;
}

// The part of `rc` (panorama pixels) that lies on an image of w x h pixels
// placed with its pixel (0, 0) at (left, top).
RECT clipToPlace(const RECT &rc, LONG left, LONG top, int64_t w, int64_t h)
{
    RECT place;
    SetRect(&place, left, top, static_cast<LONG>(std::min<int64_t>(int64_t(left) + w, INT32_MAX)),
            static_cast<LONG>(std::min<int64_t>(int64_t(top) + h, INT32_MAX)));
    RECT out;
    IntersectRect(&out, &rc, &place);
    return out;
}

// The mask bits of pixels x ... x + 7 of a mask row (bit k for pixel
// x + k); pixels past the row's bytes read as clear.
unsigned maskBitsAt(const BYTE *row, uint32_t stride, uint32_t x)
{
    const uint32_t i = x >> 3;
    const uint32_t shift = x & 7;
    unsigned bits = row[i];
    if (shift != 0 && i + 1 < stride) {
        bits |= unsigned(row[i + 1]) << 8;
    }
    return (bits >> shift) & 0xFFu;
}

} // namespace

namespace {

// A pixel whose channels lie this close is grey, and a side of the overlap
// with this share (per mille) of grey pixels is grey.
constexpr int kGreySpread = 2;
constexpr uint64_t kGreyPerMille = 990;

} // namespace

int COverlapMatch::Match(const RECT *pOverlap, const RECT *pCanvasPlace, const RECT *pImagePlace)
{
    if (pOverlap == nullptr || pCanvasPlace == nullptr || pImagePlace == nullptr || !usable24(m_pNewImage) ||
        !usable24(m_pCanvasImage) || m_pNewMask == nullptr || m_pCanvasMask == nullptr) {
        return STITCH_E_INVALIDARG;
    }
    std::memset(m_nHistograms, 0, sizeof m_nHistograms);

    // Only pixels that lie on both images and both masks are read.
    const int64_t newWidth = std::min<int64_t>(m_pNewImage->Width(), m_pNewMask->Width());
    const int64_t newHeight = std::min<int64_t>(m_pNewImage->Height(), m_pNewMask->Height());
    const int64_t canvasWidth = std::min<int64_t>(m_pCanvasImage->Width(), m_pCanvasMask->Width());
    const int64_t canvasHeight = std::min<int64_t>(m_pCanvasImage->Height(), m_pCanvasMask->Height());
    RECT area = clipToPlace(*pOverlap, pImagePlace->left, pImagePlace->top, newWidth, newHeight);
    area = clipToPlace(area, pCanvasPlace->left, pCanvasPlace->top, canvasWidth, canvasHeight);

    uint32_t *canvasRed = m_nHistograms[0];
    uint32_t *canvasGreen = m_nHistograms[1];
    uint32_t *canvasBlue = m_nHistograms[2];
    uint32_t *newRed = m_nHistograms[3];
    uint32_t *newGreen = m_nHistograms[4];
    uint32_t *newBlue = m_nHistograms[5];
    uint64_t nCounted = 0;
    uint64_t nGreyCanvas = 0;
    uint64_t nGreyNew = 0;
    const auto isGrey = [](const BYTE *p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= kGreySpread;
    };
    const uint32_t newStride = m_pNewMask->Stride();
    const uint32_t canvasStride = m_pCanvasMask->Stride();
    for (LONG y = area.top; y < area.bottom; ++y) {
        const uint32_t yNew = uint32_t(y - pImagePlace->top);
        const uint32_t yCanvas = uint32_t(y - pCanvasPlace->top);
        const BYTE *rowNew = m_pNewImage->Row(int(yNew));
        const BYTE *rowCanvas = m_pCanvasImage->Row(int(yCanvas));
        const BYTE *maskNew = m_pNewMask->Row(yNew);
        const BYTE *maskCanvas = m_pCanvasMask->Row(yCanvas);
        // Eight pixels at a time: those set in both masks.
        for (LONG x = area.left; x < area.right; x += 8) {
            const uint32_t xNew = uint32_t(x - pImagePlace->left);
            const uint32_t xCanvas = uint32_t(x - pCanvasPlace->left);
            const int n = int(std::min<LONG>(8, area.right - x));
            unsigned both =
                maskBitsAt(maskNew, newStride, xNew) & maskBitsAt(maskCanvas, canvasStride, xCanvas) & ((1u << n) - 1u);
            while (both != 0) {
                const int k = __builtin_ctz(both);
                both &= both - 1u;
                const BYTE *c = rowCanvas + 3 * size_t(xCanvas + uint32_t(k));
                const BYTE *p = rowNew + 3 * size_t(xNew + uint32_t(k));
                if (c[0] + c[1] + c[2] > kNearWhiteSum || p[0] + p[1] + p[2] > kNearWhiteSum) {
                    continue;
                }
                ++canvasRed[c[2]];
                ++canvasGreen[c[1]];
                ++canvasBlue[c[0]];
                ++newRed[p[2]];
                ++newGreen[p[1]];
                ++newBlue[p[0]];
                ++nCounted;
                nGreyCanvas += isGrey(c) ? 1 : 0;
                nGreyNew += isGrey(p) ? 1 : 0;
            }
        }
    }
    // An overlap without a counted pixel (all near white, or none shared)
    // says nothing about the photo's colours: it stays as it is.
    if (nCounted == 0) {
        return STITCH_OK;
    }

    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    {
        CToneCurveFit fit;
        const auto greyShare = [nCounted](uint64_t nGrey) { return nGrey * 1000 >= nCounted * kGreyPerMille; };
        if (greyShare(nGreyCanvas) || greyShare(nGreyNew)) {
            // A grey side carries no colour to match: one curve over all
            // three channels moves the level alone, so a grey photo stays
            // grey and a colour photo keeps its colour.
            uint32_t canvasAll[256];
            uint32_t newAll[256];
            for (int v = 0; v < 256; ++v) {
                canvasAll[v] = canvasRed[v] + canvasGreen[v] + canvasBlue[v];
                newAll[v] = newRed[v] + newGreen[v] + newBlue[v];
            }
            fit.FitLut(canvasAll, newAll, red);
            std::memcpy(green, red, sizeof green);
            std::memcpy(blue, red, sizeof blue);
        } else {
            fit.FitLut(canvasRed, newRed, red);
            fit.FitLut(canvasGreen, newGreen, green);
            fit.FitLut(canvasBlue, newBlue, blue);
        }
    }

    // The whole photo moves onto the panorama's scale, not only its overlap.
    for (int64_t y = 0; y < newHeight; ++y) {
        BYTE *row = m_pNewImage->Row(int(y));
        const BYTE *mask = m_pNewMask->Row(uint32_t(y));
        for (int64_t x = 0; x < newWidth; x += 8) {
            const int n = int(std::min<int64_t>(8, newWidth - x));
            unsigned bits = mask[x >> 3] & ((1u << n) - 1u);
            while (bits != 0) {
                const int k = __builtin_ctz(bits);
                bits &= bits - 1u;
                BYTE *p = row + 3 * size_t(x + k);
                p[0] = blue[p[0]];
                p[1] = green[p[1]];
                p[2] = red[p[2]];
            }
        }
    }
    return STITCH_OK;
}
