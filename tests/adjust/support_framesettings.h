#pragma once
// The six settings the adjusting frame writes, as one row of a table of
// cases; every other field of the adjustment keeps its default.

#include "VtAdjustingSettings.h"

#include <ostream>

namespace adjusttest {

struct FrameSettings {
    int contrast, saturation, brightness, sharpness, temperature, tint;

    VtAdjustingSettings settings() const
    {
        VtAdjustingSettings s;
        s.contrast = contrast;
        s.saturation = saturation;
        s.brightness = brightness;
        s.sharpness = sharpness;
        s.temperature = temperature;
        s.tint = tint;
        return s;
    }
};

// "contrast, saturation, brightness, sharpness, temperature, tint"
inline std::ostream &operator<<(std::ostream &os, const FrameSettings &f)
{
    return os << f.contrast << ", " << f.saturation << ", " << f.brightness << ", " << f.sharpness << ", "
              << f.temperature << ", " << f.tint;
}

} // namespace adjusttest
