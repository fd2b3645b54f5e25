#pragma once
// Matching of two computed SIFTObjects: descriptor pairs by a ratio test,
// thinned by a Hough vote on offset, orientation and scale when there are
// many, cleaned by an affine RANSAC, and judged by the plausibility of the
// final affine model. Runs on the caller's thread, one call at a time (the
// RANSAC reseeds the engine's random generator for every call).

#include "SIFTObject.h"

#include "StitchTypes.h"
#include "base/Ransac.h"

#include <cstdint>
#include <vector>

// One descriptor pair: a keypoint of the first image (A) and its best match
// in the second (B).
struct KeypointMatch {
    Keypoint *first = nullptr;
    Keypoint *second = nullptr;
    // Squared descriptor distance of the pair, and the second-best distance
    // found for `second`.
    int32_t dist1 = 0;
    int32_t dist2 = 0;
};

// Affine RANSAC over keypoint matches. The model maps image A onto image B:
// x' = m0 x + m1 y + m4, y' = m2 x + m3 y + m5. Construction seeds the
// engine's generator with 2008, so every run over the same data agrees.
class RansacAffine : public CRansac<KeypointMatch> {
public:
    RansacAffine();

    // Squared distance between the mapped A point and the B point.
    double Residual(KeypointMatch sample) override;
    // Least-squares fit for three or more matches, true when the linear part
    // is not singular; two or fewer set the identity and succeed.
    bool Fit(int count, KeypointMatch *pSamples) override;
    // The same fit without the singularity test.
    void FitNoCheck(int count, KeypointMatch *pSamples);

    float m_fModel[6];
};

// The two histogram bins a continuous coordinate c votes for, with their
// weights; bin centres sit at i + 0.5 of 8 bins. A cyclic axis wraps round
// between bins 7 and 0; a linear one puts both halves into the edge bin.
struct HistogramBins {
    int lower;
    float lowerWeight;
    int upper;
    float upperWeight;
};
HistogramBins HistogramBinPair(float c, bool bCyclic);

// Whether an affine model (as in RansacAffine) is a plausible view change:
// not singular, both scales within 0.1 ... 10 and the shear at most twice
// either scale. A model whose rotation part vanishes (an exact mirror)
// cannot be taken apart and is not plausible.
bool IsPlausibleAffineModel(const float model[6]);

// The corresponding points of two computed objects, A point first, in the
// pixels of their images. Returns the number of pairs written (always more
// than 4), 0 when the images do not match (out is then empty), -2 for a null
// object or a null list.
int SIFT_Match(SIFTObject *first, SIFTObject *second, std::vector<ControlPointPair> *out);
