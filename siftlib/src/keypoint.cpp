/*
 * Squared Euclidean distance between two keypoints' descriptor bytes; a smaller sum means more
 * alike descriptors.
 */
#include "keypoint.h"

#include "base/Platform.h"

#include <algorithm>

#define STITCH_UNIT "keypoint"

int32_t Keypoint::DescriptorDistance(const Keypoint *k) const
{
    STITCH_ASSERT(itsOriFV.size() == k->itsOriFV.size());
    // Looping to the shorter length keeps reads inside both vectors; an empty descriptor gives 0.
    const size_t n = std::min(itsOriFV.size(), k->itsOriFV.size());
    const uint8_t *a = itsOriFV.data();
    const uint8_t *b = k->itsOriFV.data();
    // 128 differences of at most 255 squared stay far below 2^31.
    int32_t d = 0;
    for (size_t i = 0; i < n; ++i) {
        // Widening first keeps the difference signed: bytes 3 and 250 give -247, squared 61009.
        const int32_t diff = static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
        d += diff * diff;
    }
    return d;
}
