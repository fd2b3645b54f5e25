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

void VtAdjustingProcessor::setForm(rowform::Form form)
{
    QMutexLocker locker(&m_mutex);
    m_form = form;
}

uint8_t *VtAdjustingProcessor::scratch()
{
    if (m_scratch == nullptr) {
        m_scratch = static_cast<uint8_t *>(
            std::malloc(static_cast<size_t>(paddedStride(m_width)) * static_cast<size_t>(m_height)));
    }
    return m_scratch;
}

namespace {

bool stopped(const std::atomic<bool> *stop)
{
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

} // namespace

bool VtAdjustingProcessor::runToneSteps(uint8_t *bgr, int32_t width, int32_t height, int32_t stride,
                                        const std::atomic<bool> *stop)
{
    // Contrast and saturation, brightness, sharpening and white balance in
    // one walk over the rows, each row finished while it is in cache: the
    // same bytes as the four filters one after the other over the whole
    // buffer. Brightness is a byte map after the saturation; sharpening
    // reads the luma of the rows as they leave the brightness, two rows
    // behind; white balance is a per-pixel map after the sharpening.
    const VtAdjustingSettings &s = m_settings;
    ImageDescriptor image{width, height, kImageFormatBgr24, stride, bgr};

    uint8_t brightness[256];
    const uint8_t *after = nullptr;
    if (s.brightness != 0 || s.sharpness != 0) {
        if (m_tone == nullptr) {
            ToneAdjustCreate(&m_tone);
        }
        // Without a tone object (out of memory) brightness is skipped;
        // sharpening needs none.
        if (s.brightness != 0 && m_tone != nullptr &&
            ToneAdjustBrightnessTable8(m_tone, s.brightness, brightness) == kAdjustOk) {
            after = brightness;
        }
    }
    ContrastSaturationTables tones;
    BuildContrastSaturationTables(&tones, s.contrast, s.saturation, after, m_form);

    // Out of memory leaves the rows inactive: no sharpening, as the filter.
    SharpenRows sharpen;
    SharpenRowsInit(&sharpen, width, height, s.sharpness);
    const bool sharpening = SharpenRowsActive(sharpen);

    WhiteBalanceTable balance;
    bool balancing = false;
    if (s.temperature != 5000 || s.tint != 10) {
        if (m_whiteBalance == nullptr) {
            WhiteBalanceCreate(&m_whiteBalance);
        }
        // The custom mode settles on the values given and reads no pixels,
        // so the table can be made before any step has run.
        const WhiteBalanceParams params{kWhiteBalanceCustom, s.temperature, s.tint};
        balancing =
            m_whiteBalance != nullptr && WhiteBalancePrepare(m_whiteBalance, &params, &image, &balance) == kAdjustOk;
    }

    if (!tones.changes && !sharpening && !balancing) {
        return true;
    }
    const auto row = [bgr, stride](int32_t y) { return bgr + static_cast<int64_t>(y) * stride; };
    for (int32_t y = 0; y < height + 2; ++y) {
        if (stopped(stop)) {
            SharpenRowsFree(&sharpen);
            return false;
        }
        if (y < height) {
            if (tones.changes) {
                ContrastSaturationRow(tones, row(y), width);
            }
            if (sharpening) {
                SharpenRowsFeed(&sharpen, row(y), y, m_form);
            }
        }
        // Row y - 2 has all its neighbours fed: it can be finished.
        const int32_t done = y - 2;
        if (done < 0) {
            continue;
        }
        if (sharpening && done >= 2 && done + 2 < height) {
            SharpenRowsApply(&sharpen, row(done), done, m_form);
        }
        if (balancing) {
            WhiteBalanceRow(balance, row(done), width, m_form);
        }
    }
    SharpenRowsFree(&sharpen);
    return true;
}

int32_t VtAdjustingProcessor::process(uint8_t *bgr, int32_t width, int32_t height, int32_t stride)
{
    process(bgr, width, height, stride, nullptr);
    return 1;
}

int32_t VtAdjustingProcessor::process(uint8_t *bgr, int32_t width, int32_t height, int32_t stride,
                                      const std::atomic<bool> *stop)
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

    if (!runToneSteps(bgr, width, height, stride, stop) || stopped(stop)) {
        return 0;
    }

    if (s.lookMode == 1) {
        ApplyLookLut3D(bgr, width, height, stride);
    } else if (s.lookMode == 2) {
        ConvertToMonochrome(bgr, width, height, stride);
    }

    if (stopped(stop)) {
        return 0;
    }
    // The test is on the whole values; the filter takes their low bytes.
    if (s.toneColorR != 255 || s.toneColorG != 255 || s.toneColorB != 255) {
        ApplyColorToning(bgr, width, height, stride, static_cast<uint8_t>(s.toneColorR & 255),
                         static_cast<uint8_t>(s.toneColorG & 255), static_cast<uint8_t>(s.toneColorB & 255),
                         s.toneStrength, s.toneProtectHighlights);
    }

    if (stopped(stop)) {
        return 0;
    }
    if (s.blurAmount > 0) {
        if (uint8_t *copy = scratch()) {
            std::memcpy(copy, bgr, bytes);
            BlendRadialGaussianBlur(copy, width, height, stride, bgr, static_cast<double>(s.blurAmount),
                                    s.blurCenterWeight);
        }
    }
    if (stopped(stop)) {
        return 0;
    }
    if (s.warpAmount > 0) {
        if (uint8_t *copy = scratch()) {
            std::memcpy(copy, bgr, bytes);
            WarpRadial(copy, width, height, stride, bgr, s.warpAmount);
        }
    }
    if (stopped(stop)) {
        return 0;
    }
    if (s.vignette != 0) {
        ApplyVignette(bgr, width, height, stride, s.vignette);
    }
    return 1;
}
