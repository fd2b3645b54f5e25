#pragma once
// One feature point of the scale-invariant detector: first a candidate
// (octave, integer sample and level), then, once refined and oriented, a
// feature with its 128-byte gradient-orientation descriptor.

#include <cstdint>
#include <vector>

struct Keypoint {
    // Octave index (-1 is the doubled image).
    int32_t o = 0;
    // Integer sample position in the octave and integer level index.
    int32_t ix = 0;
    int32_t iy = 0;
    int32_t is = 0;
    // Refined position in pixels of the grey image.
    float x = 0.0f;
    float y = 0.0f;
    // Refined level.
    float s = 0.0f;
    // Scale in pixels of the grey image.
    float sigma = 0.0f;
    // Orientation in radians, 0 ... 2 pi (final keypoints only).
    float theta = 0.0f;
    // The descriptor: 128 bytes for a final keypoint, empty for a candidate.
    std::vector<uint8_t> itsOriFV;

    // Sum of the squared differences of the descriptor bytes. Both
    // descriptors must have the same length; of unequal ones only the
    // common part is compared.
    int32_t DescriptorDistance(const Keypoint *k) const;
};
