#pragma once

// RANSAC over the point pairs of one neighbour pair at one pyramid level:
// the model maps the neighbour's points (B) onto the current photo's points
// (A), as a camera rotation or, when the engine runs the affine model, as a
// planar rotation and shift.

#include "StitchTypes.h"
#include "base/Matrix.h"
#include "base/Ransac.h"

// True when no three of the points span a triangle whose two shorter sides
// exceed the longest by at least one pixel (also for fewer than three).
bool ArePointsCollinear(int count, const POINT *pts);
// The same test; fewer than three points are degenerate too.
bool IsDegeneratePointSet(int count, const POINT *pts);

class CMatchRansac : public CRansac<ControlPointPair *> {
public:
    // Optical centres of A and B and the focal length, all in pixels of the
    // working level.
    CMatchRansac(double centreAX, double centreAY, double centreBX, double centreBY, double focal);

    // The larger of the forward and backward squared transfer errors
    // (rotation model) or the squared error of the truncated planar
    // transfer (affine model). A transfer that leaves the coordinate range
    // is an infinite error.
    double Residual(ControlPointPair *sample) override;
    // Fits the model to count pairs; false for two or fewer pairs or when
    // the points of either photo are collinear.
    bool Fit(int count, ControlPointPair **pSamples) override;

    using CRansac<ControlPointPair *>::Run;
    // Installs count samples (not owned), the sample size 3 and fresh
    // zeroed inlier flags, then runs the estimator.
    bool Run(int count, ControlPointPair **pSamples, double dThreshold, double dConfidence, int maxIterations);
    bool IsInlier(int index) const { return m_pInlierFlags && index >= 0 && index < m_nData && m_pInlierFlags[index]; }

    CMatrix3 m_model;
    double m_centreAX;
    double m_centreAY;
    double m_centreBX;
    double m_centreBY;
    double m_focal;
};
