/*
 * Defines the defaults of the adjustment record and its field-by-field copy and comparison. The
 * copy constructor and assignment both go through copyFrom, and isDefault compares against a
 * freshly constructed record.
 */
#include "VtAdjustingSettings.h"

// Temperature 5000 with tint 10 is what the processor and the white balance treat as no change. A
// toning colour of 255 in every channel is the processor's test for no toning.
VtAdjustingSettings::VtAdjustingSettings()
    : lookMode(0), toneColorB(255), toneColorG(255), toneColorR(255), toneStrength(50), toneProtectHighlights(true),
      contrast(0), saturation(0), vignette(0), blurAmount(0), blurCenterWeight(50), warpAmount(0), brightness(0),
      sharpness(0), temperature(5000), tint(10)
{
}

VtAdjustingSettings::VtAdjustingSettings(const VtAdjustingSettings &other)
{
    // copyFrom assigns every field, so none is left uninitialised by this constructor.
    copyFrom(other);
}

VtAdjustingSettings &VtAdjustingSettings::operator=(const VtAdjustingSettings &other)
{
    copyFrom(other);
    return *this;
}

void VtAdjustingSettings::copyFrom(const VtAdjustingSettings &other)
{
    if (&other == this) {
        return;
    }
    lookMode = other.lookMode;
    toneColorB = other.toneColorB;
    toneColorG = other.toneColorG;
    toneColorR = other.toneColorR;
    toneStrength = other.toneStrength;
    toneProtectHighlights = other.toneProtectHighlights;
    contrast = other.contrast;
    saturation = other.saturation;
    vignette = other.vignette;
    blurAmount = other.blurAmount;
    blurCenterWeight = other.blurCenterWeight;
    warpAmount = other.warpAmount;
    brightness = other.brightness;
    sharpness = other.sharpness;
    temperature = other.temperature;
    tint = other.tint;
}

bool VtAdjustingSettings::isDefault() const
{
    // Comparing with a constructed record keeps the defaults in the constructor alone.
    const VtAdjustingSettings d;
    return lookMode == d.lookMode && toneColorB == d.toneColorB && toneColorG == d.toneColorG &&
           toneColorR == d.toneColorR && toneStrength == d.toneStrength &&
           toneProtectHighlights == d.toneProtectHighlights && contrast == d.contrast && saturation == d.saturation &&
           vignette == d.vignette && blurAmount == d.blurAmount && blurCenterWeight == d.blurCenterWeight &&
           warpAmount == d.warpAmount && brightness == d.brightness && sharpness == d.sharpness &&
           temperature == d.temperature && tint == d.tint;
}
