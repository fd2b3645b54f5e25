#pragma once
// Corner detection on one region of a locked 24-bit image: a smoothed grey
// window, a curvature-times-gradient response, strict local maxima above a
// threshold that follows the strongest response, sorted strongest first and
// handed out with a minimum spacing.

#include "base/Platform.h"

#include <cstdint>

class CImage;

class CCornerDetector {
public:
    // Fills `pOut` (room for `maxCount`) and returns how many points it wrote.
    virtual int GetCorners(int maxCount, POINT *pOut) = 0;
    // Builds the candidate list; true when there is at least one.
    virtual bool Detect() = 0;

protected:
    // The owner releases the detector through its concrete type.
    ~CCornerDetector() = default;
};

struct CornerCandidate {
    int32_t x; // relative to the region's left
    int32_t y; // relative to the region's top
    int16_t strength;
};

// The two detector settings travel as one value: suppression distance in the
// low 32 bits, threshold in tenths of the strongest response in the high ones.
constexpr uint64_t CornerParams(int32_t minDistance, int32_t thresholdTenths)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(thresholdTenths)) << 32) | static_cast<uint32_t>(minDistance);
}

class CRosenfeldCorner : public CCornerDetector {
public:
    // The region is inclusive on all four sides, in rows as stored; note the
    // order left, right, top, bottom. The values are copied, so the caller may
    // reuse their memory for the output.
    CRosenfeldCorner(CImage *pImage, int32_t left, int32_t right, int32_t top, int32_t bottom, uint64_t params);
    ~CRosenfeldCorner();
    CRosenfeldCorner(const CRosenfeldCorner &) = delete;
    CRosenfeldCorner &operator=(const CRosenfeldCorner &) = delete;

    int GetCorners(int maxCount, POINT *pOut) override;
    bool Detect() override;
    // Frees the candidate list.
    void Release();

    int CandidateCount() const { return m_nCorners; }
    const CornerCandidate *Candidates() const { return m_pCorners; }
    int MinDistance() const { return m_nMinDistance; }

    // The suppression distance for a region of the given size.
    static int SuppressionDistance(int regionWidth, int regionHeight);

private:
    CImage *m_pImage;
    struct {
        int32_t left, right, top, bottom;
    } m_region;
    int32_t m_nMinDistance;
    int32_t m_nThresholdTenths;
    CornerCandidate *m_pCorners = nullptr;
    int32_t m_nCorners = 0;
};
