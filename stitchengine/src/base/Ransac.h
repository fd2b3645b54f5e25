#pragma once

// Generic robust estimator over samples of type T. A derived class supplies
// the model through Fit and its error through Residual; Run draws minimal
// samples with the engine's random generator (seeded by the user, never
// here), keeps the hypothesis with the most inliers, shrinks the iteration
// bound as the inlier ratio improves and refits on the best inlier set.

#include "base/Platform.h"

#include <cmath>
#include <cstdint>
#include <vector>

template <typename T>
class CRansac {
public:
    CRansac() : m_pData(nullptr), m_pInlierFlags(nullptr) {}
    virtual ~CRansac() { delete[] m_pInlierFlags; }
    CRansac(const CRansac &) = delete;
    CRansac &operator=(const CRansac &) = delete;

    // The model's error on one sample.
    virtual double Residual(T sample) = 0;
    // Fits the model to count samples; false when they give no usable model.
    virtual bool Fit(int count, T *pSamples) = 0;

    // Runs the estimator over m_pData. On return m_pInlierFlags marks the
    // best hypothesis's inliers (a sample is an inlier when its residual is
    // below dThreshold) and the model is refitted on them. The result is
    // that refit's result, or false when no hypothesis reached
    // m_nSampleSize inliers or when there are fewer samples than a sample
    // needs.
    bool Run(double dThreshold, double dConfidence, int maxIterations);

    int32_t m_nData;
    int32_t m_nSampleSize;
    T *m_pData;
    // One byte per sample, owned: a user installs a zero-filled array of
    // m_nData bytes before each run (deleting the previous one).
    uint8_t *m_pInlierFlags;
};

template <typename T>
bool CRansac<T>::Run(double dThreshold, double dConfidence, int maxIterations)
{
    // Distinct indices cannot be drawn from fewer samples than a sample
    // holds (and no modulus exists for an empty set).
    if (m_nSampleSize < 1 || m_nData < m_nSampleSize) {
        return false;
    }
    std::vector<int32_t> indices(static_cast<size_t>(m_nSampleSize));
    std::vector<uint8_t> flags(static_cast<size_t>(m_nData));
    std::vector<T> samples(static_cast<size_t>(m_nData));

    int best = 0;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        for (int i = 0; i < m_nSampleSize; ++i) {
            int r = StitchRandom() % m_nData;
            if (i > 0) {
                for (;;) {
                    bool bRepeated = false;
                    for (int k = 0; k < i; ++k) {
                        if (indices[k] == r) {
                            bRepeated = true;
                            break;
                        }
                    }
                    if (!bRepeated) {
                        break;
                    }
                    r = StitchRandom() % m_nData;
                }
            }
            indices[i] = r;
            samples[i] = m_pData[r];
        }

        if (!Fit(m_nSampleSize, samples.data())) {
            continue;
        }
        int count = 0;
        for (int j = 0; j < m_nData; ++j) {
            // Strictly below the threshold; a NaN residual is an outlier.
            flags[j] = dThreshold > Residual(m_pData[j]) ? 1 : 0;
            count += flags[j];
        }
        if (count <= best) {
            // A tie keeps the earlier hypothesis.
            continue;
        }
        for (int j = 0; j < m_nData; ++j) {
            m_pInlierFlags[j] = flags[j];
        }
        best = count;
        const double dOutlierRatio = 1.0 - static_cast<double>(count) / static_cast<double>(m_nData);
        if (dOutlierRatio < 1e-8) {
            break;
        }
        const double dBound = std::log(1.0 - dConfidence) /
                              std::log(1.0 - std::pow(1.0 - dOutlierRatio, static_cast<double>(m_nSampleSize)));
        if (maxIterations > dBound) {
            maxIterations = static_cast<int>(dBound + 1.0);
        }
    }

    if (best < m_nSampleSize) {
        return false;
    }
    int n = 0;
    for (int j = 0; j < m_nData; ++j) {
        if (m_pInlierFlags[j]) {
            samples[n++] = m_pData[j];
        }
    }
    return Fit(best, samples.data());
}
