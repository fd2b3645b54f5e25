#pragma once
// The photos' common focal length for the rotation model, in pixels of the
// photos' full size (level 0). A closed 360-degree row measures it from the
// ring's circumference; every other layout searches for the focal length at
// which each two correspondences of a pair subtend the same angle in both
// photos, as a pure camera rotation keeps them.
//
// Runs on the engine's calling thread; stateless apart from the context.

#include <cstdint>

class CStitchContext;
enum class PairSide;
class CStitchImage;

// What Estimate hands back; the callers copy it into the context's model
// and focal length.
struct FocalEstimate {
    int32_t nModel = 0;
    double dFocal = 0.0; // level-0 pixels
};

class CFocalEstimator {
public:
    explicit CFocalEstimator(CStitchContext *pContext);
    ~CFocalEstimator();

    // The estimate from the point pairs of `nLevel`, clamped to
    // [0.5 M, 5 M] with M the largest photo side. Returns STITCH_OK.
    int Estimate(int nLevel, FocalEstimate *pResult);

    // The steps of Estimate, usable on their own.
    // Ring circumference over 2 pi, in level-0 pixels. When a photo of the
    // ring is missing or has no point pairs to measure by, *pMeasured (if
    // given) becomes false and the result is 0.
    double LoopFocal(int nLevel, bool *pMeasured = nullptr);
    // Golden-section search over [0.5 M, 5 M]; level-0 pixels. A search
    // stuck at its lower bound answers 5 M x level factor.
    double GoldenSearch(int nLevel, double dMaxSide);
    // Sum of the pair errors of the layout for a focal length in level pixels.
    double Objective(int nLevel, double dFocal);
    // Angle errors over every two point pairs of A's right (or lower) set, at
    // a level, for a focal length in level pixels.
    static double PairError(const CStitchImage *pA, const CStitchImage *pB, int nLevel, PairSide side, double dFocal);
    // |angle in A - angle in B| weighted by the four rays' lengths, for two
    // correspondences given as points centred on their photos.
    static double AngleError(double aix, double aiy, double ajx, double ajy, double bix, double biy, double bjx,
                             double bjy, double dFocal);

private:
    CStitchContext *m_pContext;
};
