#pragma once
// Applies one VtAdjustingSettings record to a 24-bit blue-green-red buffer,
// in place, through a fixed chain of filters: contrast and saturation,
// brightness and sharpening, white balance, look or monochrome, toning,
// radial blur, radial warp, vignette.
//
// Threads: every public operation holds the processor's mutex for its whole
// duration. The adjusting frame's pool thread runs process() while the GUI
// thread may call setSettings(), which then waits for the running chain to
// end; the next run uses the new settings. The destructor waits for a
// running process() but not for runs still queued: the owner must not
// destroy the processor while a run that will use it is pending.
//
// A processor serves images of the size it was made for; the tone and
// white-balance helpers and the scratch buffer are made on first need and
// live until the processor is destroyed.

#include "RowForm.h"
#include "VtAdjustingSettings.h"

#include <QMutex>

#include <atomic>
#include <cstdint>

struct CToneAdjust;
struct CWhiteBalance;

class VtAdjustingProcessor {
public:
    VtAdjustingProcessor(int32_t width, int32_t height);
    ~VtAdjustingProcessor();

    VtAdjustingProcessor(const VtAdjustingProcessor &) = delete;
    VtAdjustingProcessor &operator=(const VtAdjustingProcessor &) = delete;

    // Copies the settings the next process() applies.
    void setSettings(const VtAdjustingSettings &settings);

    // Applies the current settings to `bgr` in place and returns 1. The
    // buffer must be the size the processor was made for, with rows padded
    // to 4 bytes; any other width, height or stride (or a null buffer)
    // leaves the pixels untouched, and 1 is still returned.
    int32_t process(uint8_t *bgr, int32_t width, int32_t height, int32_t stride);
    // The same chain, given up as soon as `stop` reads true (it is read
    // before every row of the tone steps and before every later step): the
    // buffer is then partly adjusted and 0 is returned. 1 when the chain ran
    // to its end; a null `stop` never stops. For a run that a newer one has
    // made pointless; the bytes of a finished run are those of process().
    int32_t process(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, const std::atomic<bool> *stop);

    // The form of the filters' row functions later runs take (both give the
    // same bytes); rowform::Best() from the start. For comparisons of the two.
    void setForm(rowform::Form form);

    // Bytes in a row of `width` 24-bit pixels padded to 4 bytes.
    static int64_t paddedStride(int32_t width);

private:
    // The scratch buffer, allocated on first use; null when memory runs out.
    // The caller holds the mutex.
    uint8_t *scratch();
    // The chain's contrast and saturation, brightness, sharpening and white
    // balance steps; false when `stop` ended them early. The caller holds
    // the mutex.
    bool runToneSteps(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, const std::atomic<bool> *stop);

    CToneAdjust *m_tone = nullptr;
    CWhiteBalance *m_whiteBalance = nullptr;
    int32_t m_width;
    int32_t m_height;
    uint8_t *m_scratch = nullptr;
    VtAdjustingSettings m_settings;
    rowform::Form m_form = rowform::Best();
    QMutex m_mutex;
};
