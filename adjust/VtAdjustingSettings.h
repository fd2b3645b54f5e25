#pragma once
// The adjustment record the adjusting frame fills and the adjusting
// processor applies. A plain value: fifteen 32-bit integers and one flag,
// in the order the processor's chain reads them; copies are field by field.
//
// The adjusting frame writes only contrast, saturation, brightness,
// sharpness, temperature and tint; every other field keeps its default.

#include <cstdint>

class VtAdjustingSettings {
public:
    VtAdjustingSettings();
    VtAdjustingSettings(const VtAdjustingSettings &other);
    VtAdjustingSettings &operator=(const VtAdjustingSettings &other);

    // True exactly when every field equals its default.
    bool isDefault() const;
    // Field-wise copy, the same as assignment.
    void copyFrom(const VtAdjustingSettings &other);

    int32_t lookMode;   // 0 none, 1 the 3-D table look, 2 monochrome
    int32_t toneColorB; // toning colour; only the low 8 bits are used
    int32_t toneColorG;
    int32_t toneColorR;
    int32_t toneStrength;       // percent, 0..100
    bool toneProtectHighlights; // toning spares the highlights
    int32_t contrast;           // -100..100
    int32_t saturation;         // -100..100
    int32_t vignette;           // positive darkens the edges
    int32_t blurAmount;         // Gaussian sigma of the radial blur, pixels
    int32_t blurCenterWeight;   // 0..100: the higher, the less the centre is blurred
    int32_t warpAmount;         // 0..100
    int32_t brightness;         // -100..100
    int32_t sharpness;          // 0..100
    int32_t temperature;        // kelvin, 2000..12000
    int32_t tint;               // green-magenta, -150..150
};
