#pragma once
// Pictures and settings for the adjusting runner's tests, and the picture a
// fresh processor makes of them (what a run must deliver).

#include "VtAdjustingProcessor.h"
#include "VtAdjustingSettings.h"
#include "vtbgrdata.h"

#include <QImage>

#include <memory>

namespace adjustingtesting {

// A colourful ARGB32 picture, different for every seed.
inline QImage picture(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb((x * 5 + seed * 40) & 0xff, (y * 7 + seed * 13) & 0xff, (x + y + seed) & 0xff));
        }
    }
    return image;
}

// Settings that differ visibly from each other for neighbouring i.
inline VtAdjustingSettings settingsNumber(int i)
{
    VtAdjustingSettings s;
    s.saturation = -100 + (i * 37) % 201;
    s.brightness = -50 + (i * 23) % 101;
    s.contrast = (i % 3) * 20;
    s.sharpness = (i % 2) * 60;
    return s;
}

inline QImage adjusted(const QImage &image, const VtAdjustingSettings &settings)
{
    std::unique_ptr<VtBGRData> buffer(VtBGRData::fromImage(image));
    VtAdjustingProcessor processor(buffer->width(), buffer->height());
    processor.setSettings(settings);
    processor.process(buffer->pixels(), buffer->width(), buffer->height(), buffer->stride());
    return buffer->toImage();
}

} // namespace adjustingtesting
