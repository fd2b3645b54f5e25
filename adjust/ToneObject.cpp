/*
 * Allocates a tone object with all its tables and histograms, and fills the sRGB conversion tables
 * at once. The other curves, tables and histograms stay zero until an operation fills them.
 * ToneAdjustFree releases the same set, and creation reuses it to undo a partial allocation.
 */
#include "ToneObject.h"

#include "SrgbTables.h"
#include "TonePlane.h"

#include <cstdlib>

using namespace toneplane;

int32_t ToneAdjustCreate(CToneAdjust **out)
{
    if (!out) {
        return kAdjustBadArgument;
    }
    // calloc leaves every table pointer null, so the cleanup after a failed allocation frees only
    // what was allocated.
    auto *tone = static_cast<CToneAdjust *>(std::calloc(1, sizeof(CToneAdjust)));
    if (!tone) {
        return kAdjustOutOfMemory;
    }
    // Zeroed, so that tables nothing has filled yet read as zeros.
    bool ok = (tone->encodeTable8 = static_cast<uint8_t *>(std::calloc(kLinear12, 1))) &&
              (tone->linearTable8 = static_cast<uint16_t *>(std::calloc(256, 2))) &&
              (tone->encodeTable16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->linearTable16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->autoGainCurve = static_cast<uint16_t *>(std::calloc(kLinear12, 2))) &&
              (tone->brightnessCurve12 = static_cast<uint16_t *>(std::calloc(kLinear12, 2))) &&
              (tone->contrastTable8 = static_cast<uint8_t *>(std::calloc(256, 1))) &&
              (tone->brightnessCurve16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->contrastTable16 = static_cast<uint16_t *>(std::calloc(kLinear16, 2))) &&
              (tone->histogramB = static_cast<int32_t *>(std::calloc(256, 4))) &&
              (tone->histogramG = static_cast<int32_t *>(std::calloc(256, 4))) &&
              (tone->histogramR = static_cast<int32_t *>(std::calloc(256, 4))) &&
              (tone->histogramLuma = static_cast<int32_t *>(std::calloc(256, 4)));
    // The && chain stops at the first failed allocation, leaving the later pointers null.
    if (!ok) {
        ToneAdjustFree(tone);
        return kAdjustOutOfMemory;
    }
    BuildSrgbLinearTable8(tone->linearTable8);
    BuildSrgbEncodeTable8(tone->encodeTable8);
    // The 16-bit tables are computed here from the sRGB functions at each i / 65535, rounded to
    // the nearest step; the 8-bit pair comes from the shared builders.
    const double step16 = 1.0 / 65535;
    for (int i = 0; i < kLinear16; ++i) {
        tone->linearTable16[i] = static_cast<uint16_t>(65535 * SrgbDecode(i * step16) + 0.5);
        tone->encodeTable16[i] = static_cast<uint16_t>(65535 * SrgbEncode(i * step16) + 0.5);
    }
    *out = tone;
    return kAdjustOk;
}

int32_t ToneAdjustFree(CToneAdjust *tone)
{
    // A null object does nothing and still reports kAdjustOk.
    if (!tone) {
        return kAdjustOk;
    }
    std::free(tone->encodeTable8);
    std::free(tone->linearTable8);
    std::free(tone->encodeTable16);
    std::free(tone->linearTable16);
    std::free(tone->autoGainCurve);
    std::free(tone->brightnessCurve12);
    std::free(tone->contrastTable8);
    std::free(tone->brightnessCurve16);
    std::free(tone->contrastTable16);
    std::free(tone->histogramB);
    std::free(tone->histogramG);
    std::free(tone->histogramR);
    std::free(tone->histogramLuma);
    std::free(tone);
    return kAdjustOk;
}
