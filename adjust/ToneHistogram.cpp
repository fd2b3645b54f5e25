/*
 * Counts 8-bit pictures into four 256-bin histograms of 12-bit linear light: blue, green, red and
 * a weighted luma. Each byte is decoded through the tone object's linear table. ToneAdjustAnalyse
 * always clears first, while the area form can add to earlier counts so several areas build one
 * histogram; both record a size in the tone object.
 */
#include "ToneHistogram.h"

#include "TonePlane.h"

#include <cstring>
#include <initializer_list>

using namespace toneplane;

namespace {

void countHistograms(CToneAdjust &tone, const Plane &p)
{
    const uint16_t *linear = tone.linearTable8;
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t *row = p.row(y);
        if (p.format == kImageFormatBgr24) {
            for (int32_t x = 0; x < p.width; ++x) {
                const int lB = linear[row[3 * x]];
                const int lG = linear[row[3 * x + 1]];
                const int lR = linear[row[3 * x + 2]];
                ++tone.histogramB[lB >> 4];
                ++tone.histogramG[lG >> 4];
                ++tone.histogramR[lR >> 4];
                // The weights sum to 1024, so the largest sum, 4095 × 1024, shifted by 14 lands in
                // bin 255.
                ++tone.histogramLuma[(117 * lB + 601 * lG + 306 * lR) >> 14];
            }
        } else {
            for (int32_t x = 0; x < p.width; ++x) {
                // A grey pixel counts once in each of the four histograms.
                const int bin = linear[row[x]] >> 4;
                ++tone.histogramB[bin];
                ++tone.histogramG[bin];
                ++tone.histogramR[bin];
                ++tone.histogramLuma[bin];
            }
        }
    }
}

void clearHistograms(CToneAdjust &tone)
{
    for (int32_t *h : {tone.histogramB, tone.histogramG, tone.histogramR, tone.histogramLuma}) {
        std::memset(h, 0, 256 * sizeof(int32_t));
    }
}

} // namespace

int32_t ToneAdjustAnalyse(CToneAdjust *tone, const ImageDescriptor *image)
{
    if (!tone || !image || !isEightBit(image->format) || !planeFits(planeOf(*image))) {
        return kAdjustBadArgument;
    }
    tone->width = image->width;
    tone->height = image->height;
    clearHistograms(*tone);
    countHistograms(*tone, planeOf(*image));
    return kAdjustOk;
}

int32_t ToneAdjustAnalyseArea(CToneAdjust *tone, const ImageAreaDescriptor *image, bool clear)
{
    if (!tone || !image || !isEightBit(image->format) || !planeFits(planeOf(*image))) {
        return kAdjustBadArgument;
    }
    // The full picture's size is recorded, not the area's.
    tone->width = image->fullWidth;
    tone->height = image->fullHeight;
    if (clear) {
        clearHistograms(*tone);
    }
    countHistograms(*tone, planeOf(*image));
    return kAdjustOk;
}
