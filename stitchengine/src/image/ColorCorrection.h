#pragma once
// Tone curves between two photos of one scene region. Two histograms of the
// region, one per photo, are paired by monotone transport into a joint
// histogram; a two-parameter curve (a contrast warp and an exposure gain
// that rolls off towards white) is fitted to that pairing by least squares
// and sampled into a 256-entry table mapping the source photo's values onto
// the target's scale.
//
// COverlapMatch applies such tables to a freshly warped photo so that its
// colours agree with the panorama composed so far, measured over the pixels
// both cover.

#include "base/Platform.h"

#include <cstdint>

class CImage;
class CMask;

class CToneCurveFit {
public:
    // Allocates the joint histogram (not cleared); throws std::bad_alloc.
    CToneCurveFit();
    ~CToneCurveFit();
    CToneCurveFit(const CToneCurveFit &) = delete;
    CToneCurveFit &operator=(const CToneCurveFit &) = delete;

    // The table that maps source values onto the target's scale, from one
    // channel's histograms of the same region. Keeps the fitted contrast and
    // gain.
    void FitLut(const uint32_t target[256], const uint32_t source[256], uint8_t lut[256]);

    // The steps of FitLut, usable on their own:
    // Pairs the two histograms: the target's counts are spread over the
    // source values in increasing order (row = source value, column =
    // target value).
    void BuildJointHistogram(const uint32_t target[256], const uint32_t source[256]);
    // The contrast grid over the joint histogram as it stands; keeps the
    // best contrast and gain, leaves their curve in Curve() and returns
    // their error.
    float Search();
    // Weighted squared error of a curve against the joint histogram as
    // BuildJointHistogram left it.
    float Error(const float curve[256]) const;
    // The contrast warp of every value into `forward` and the curve of
    // (x, t) into `curve`.
    static void BuildCurve(float forward[256], float curve[256], float x, float t);
    // trunc(curve[i] * 255) for every entry.
    static void SampleLut(const float curve[256], uint8_t lut[256]);

    // The contrast warp F(x, v) for v clamped to [0, 1]; F(-x, .) undoes it.
    static float ContrastWarp(float x, float v);
    // The gain of value `value` (0 .. 255): t up to value 9 or for t <= 1,
    // else falling linearly from t at 10 to 1 at 255.
    static float HighlightGain(int value, float t);
    // mode 0: the first `index` entries of row a; mode 1: column `index`
    // over the first a rows; 0 for any other mode.
    static int32_t HistogramSum(const int32_t *pJoint, int a, int index, int mode);

    const int32_t *Joint() const { return m_pJoint; }
    float Contrast() const { return m_fContrast; }
    float Gain() const { return m_fGain; }
    const float *Curve() const { return m_fCurve; }

private:
    // The gain search for one contrast value x, over its contrast warp
    // `forward` of every value (which does not depend on the gain); returns
    // its error. Curve() afterwards holds the last evaluated curve at the
    // source values that occur only.
    float GoldenSection(float x, const float forward[256], float *pBestGain);
    // Entry i of the curve of (x, t), from the contrast warp of i.
    static float CurveEntry(float forward, int i, float x, float t);

    int32_t *m_pJoint; // 256 x 256, row = source value, column = target value
    // The positive entries of the joint histogram in row order, so that an
    // error evaluation visits only them. A transport pairs values along a
    // staircase: at most 256 + 256 - 1 entries.
    struct JointEntry {
        int32_t nSource;
        int32_t nTarget;
        int32_t nCount;
    };
    static constexpr int kMaxEntries = 511;
    JointEntry m_entries[kMaxEntries] = {};
    int m_nEntries = 0;
    // The distinct source values of those entries, ascending.
    int32_t m_sources[256] = {};
    int m_nSources = 0;
    float m_fContrast = 0.0f;
    float m_fGain = 1.0f;
    float m_fCurve[256] = {};
};

// The compositor's colour match of a new photo against the panorama.
class COverlapMatch {
public:
    // Red, green, blue of the panorama side, then of the new photo's side.
    uint32_t m_nHistograms[6][256] = {};
    CImage *m_pNewImage = nullptr;    // 24-bit, locked; its pixels are changed
    CMask *m_pNewMask = nullptr;      // the new image's coverage
    CImage *m_pCanvasImage = nullptr; // 24-bit, locked: the panorama so far
    CMask *m_pCanvasMask = nullptr;   // the panorama's coverage

    // Counts the overlap (panorama pixels) where both masks are set and
    // neither pixel is near white, fits one table per channel and applies
    // them to every covered pixel of the new image. When either side of the
    // overlap is grey, one table fitted on all channels together serves
    // all three (the level alone is matched); when no pixel is counted the
    // new image is left as it is. canvasPlace and imagePlace give the
    // panorama positions of the two images' pixel (0, 0). STITCH_OK, or
    // STITCH_E_INVALIDARG when an image or mask is missing, unlocked or not
    // 24-bit.
    int Match(const RECT *pOverlap, const RECT *pCanvasPlace, const RECT *pImagePlace);
};
