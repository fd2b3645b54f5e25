#include "VtAdjustingProcessor.h"

#include "ContrastSaturation.h"
#include "Looks.h"
#include "RadialEffects.h"
#include "ToneAdjust.h"
#include "WhiteBalance.h"

#include <QMutexLocker>

#include <cstdlib>
#include <cstring>

VtAdjustingProcessor::VtAdjustingProcessor(int32_t width, int32_t height) : m_width(width), m_height(height) {}

VtAdjustingProcessor::~VtAdjustingProcessor()
{
    QMutexLocker locker(&m_mutex);
    std::free(m_scratch);
    m_scratch = nullptr;
    if (m_tone != nullptr) {
        ToneAdjustFree(m_tone);
        m_tone = nullptr;
    }
    if (m_whiteBalance != nullptr) {
        WhiteBalanceFree(m_whiteBalance);
        m_whiteBalance = nullptr;
    }
}

int64_t VtAdjustingProcessor::paddedStride(int32_t width)
{
    return (static_cast<int64_t>(width) * 24 + 31) / 32 * 4;
}

void VtAdjustingProcessor::setSettings(const VtAdjustingSettings &settings)
{
    QMutexLocker locker(&m_mutex);
    m_settings = settings;
}

uint8_t *VtAdjustingProcessor::scratch()
{
    if (m_scratch == nullptr) {
        m_scratch = static_cast<uint8_t *>(
            std::malloc(static_cast<size_t>(paddedStride(m_width)) * static_cast<size_t>(m_height)));
    }
    return m_scratch;
}

int32_t VtAdjustingProcessor::process(uint8_t *bgr, int32_t width, int32_t height, int32_t stride)
{
    QMutexLocker locker(&m_mutex);
    // The blur and the warp copy the whole buffer into the scratch buffer,
    // which is sized for the constructor's image: any other shape is left
    // alone.
    if (bgr == nullptr || width <= 0 || height <= 0 || width != m_width || height != m_height ||
        stride != paddedStride(m_width)) {
        return 1;
    }
    const VtAdjustingSettings &s = m_settings;
    const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>(stride);
    ImageDescriptor image{width, height, kImageFormatBgr24, stride, bgr};

    AdjustContrastSaturation(bgr, width, height, stride, s.contrast, s.saturation);

    if (s.brightness != 0 || s.sharpness != 0) {
        if (m_tone == nullptr) {
            ToneAdjustCreate(&m_tone);
        }
        // Without a tone object (out of memory) brightness is skipped;
        // sharpening needs none.
        if (s.brightness != 0 && m_tone != nullptr) {
            ToneAdjustBrightness(m_tone, s.brightness, &image);
        }
        if (s.sharpness != 0) {
            ToneAdjustSharpen(m_tone, s.sharpness, &image);
        }
    }

    if (s.temperature != 5000 || s.tint != 10) {
        if (m_whiteBalance == nullptr) {
            WhiteBalanceCreate(&m_whiteBalance);
        }
        if (m_whiteBalance != nullptr) {
            const WhiteBalanceParams params{kWhiteBalanceCustom, s.temperature, s.tint};
            WhiteBalanceApply(m_whiteBalance, &params, &image);
        }
    }

    if (s.lookMode == 1) {
        ApplyLookLut3D(bgr, width, height, stride);
    } else if (s.lookMode == 2) {
        ConvertToMonochrome(bgr, width, height, stride);
    }

    // The test is on the whole values; the filter takes their low bytes.
    if (s.toneColorR != 255 || s.toneColorG != 255 || s.toneColorB != 255) {
        ApplyColorToning(bgr, width, height, stride, static_cast<uint8_t>(s.toneColorR & 255),
                         static_cast<uint8_t>(s.toneColorG & 255), static_cast<uint8_t>(s.toneColorB & 255),
                         s.toneStrength, s.toneProtectHighlights);
    }

    if (s.blurAmount > 0) {
        if (uint8_t *copy = scratch()) {
            std::memcpy(copy, bgr, bytes);
            BlendRadialGaussianBlur(copy, width, height, stride, bgr, static_cast<double>(s.blurAmount),
                                    s.blurCenterWeight);
        }
    }
    if (s.warpAmount > 0) {
        if (uint8_t *copy = scratch()) {
            std::memcpy(copy, bgr, bytes);
            WarpRadial(copy, width, height, stride, bgr, s.warpAmount);
        }
    }
    if (s.vignette != 0) {
        ApplyVignette(bgr, width, height, stride, s.vignette);
    }
    return 1;
}
