#pragma once
// The tone object: sRGB tables at 8, 12 and 16 bits, histograms, automatic
// gain, brightness curves in linear light, contrast tables, and luma
// sharpening.
//
// Every operation returns kAdjustOk (0), kAdjustBadArgument (-2: no tone
// object, no or an unusable image, or a format the operation does not take)
// or kAdjustOutOfMemory (-201). A refused call changes nothing.
//
// Linear light is 12-bit (0..4095) for the 8-bit formats and 16-bit for the
// 16-bit formats. Curves are rebuilt on every call from the value passed;
// the pixel loops only read tables.
//
// Not thread-safe: one tone object serves one caller at a time.

#include "AdjustCommon.h"
#include "Path.h"

#include <cstdint>

// Pixel formats of an ImageDescriptor.
enum ImageFormat : int32_t {
    kImageFormatBgr24 = 1,  // 3 bytes a pixel: blue, green, red
    kImageFormatGray8 = 2,  // 1 byte a pixel
    kImageFormatBgr48 = 3,  // three unsigned 16-bit channels a pixel: blue, green, red
    kImageFormatGray16 = 4, // one unsigned 16-bit sample a pixel
};

// Bytes per pixel of a format, or 0 for an unknown format.
int32_t ImageFormatBytesPerPixel(int32_t format);

struct ImageDescriptor {
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t stride;  // bytes from one row to the next
    uint8_t *pixels; // first byte of the first row
};

// An area of a larger image: the operations process areaWidth × areaHeight
// pixels starting at `pixels`, rows `stride` bytes apart.
struct ImageAreaDescriptor {
    int32_t fullWidth;
    int32_t fullHeight;
    int32_t format;
    int32_t areaWidth;
    int32_t areaHeight;
    int32_t areaLeft; // where the area lies in the full image; informational
    int32_t areaTop;
    int32_t stride;
    uint8_t *pixels; // first pixel of the area
};

struct CToneAdjust {
    uint8_t *encodeTable8;       // 4096: 12-bit linear -> 8-bit sRGB
    uint16_t *linearTable8;      // 256: 8-bit sRGB -> 12-bit linear
    uint16_t *encodeTable16;     // 65536: 16-bit linear -> 16-bit sRGB
    uint16_t *linearTable16;     // 65536: 16-bit sRGB -> 16-bit linear
    uint16_t *autoGainCurve;     // 4096
    uint16_t *brightnessCurve12; // 4096
    uint8_t *contrastTable8;     // 256
    uint16_t *brightnessCurve16; // 65536
    uint16_t *contrastTable16;   // 65536
    int32_t *histogramB;         // 256 bins each
    int32_t *histogramG;
    int32_t *histogramR;
    int32_t *histogramLuma;
    double autoGain;
    int32_t width; // size recorded by the last analysis
    int32_t height;
};

// sRGB decoding and encoding of a value in 0..1.
double SrgbDecode(double x);
double SrgbEncode(double x);
// The 8-bit tables the tone object holds, for other filters that work in
// 12-bit linear light: table[i] = trunc(4095 × D(i × (1/255)) + 0.5) for
// 256 entries, and table[i] = trunc(255 × E(i × (1/4095)) + 0.5) for 4096.
void BuildSrgbLinearTable8(uint16_t *table256);
void BuildSrgbEncodeTable8(uint8_t *table4096);

int32_t ToneAdjustCreate(CToneAdjust **out);
int32_t ToneAdjustFree(CToneAdjust *tone);

// Histograms of the linear values, 256 bins each (formats 1 and 2).
int32_t ToneAdjustAnalyse(CToneAdjust *tone, const ImageDescriptor *image);
// The same over an area, recording the full size; `clear` false adds the
// counts to the histograms already there.
int32_t ToneAdjustAnalyseArea(CToneAdjust *tone, const ImageAreaDescriptor *image, bool clear);
// Derives autoGain and autoGainCurve from the histograms and recorded size.
int32_t ToneAdjustAutoGain(CToneAdjust *tone);
// Apply the automatic-gain curve (formats 1 and 2).
int32_t ToneAdjustAutoLevels(CToneAdjust *tone, const ImageDescriptor *image);
int32_t ToneAdjustAutoLevelsArea(CToneAdjust *tone, const ImageAreaDescriptor *image);

// Brightness -100..100 through a curve in linear light (formats 1 to 4);
// 0 leaves the image as it is.
int32_t ToneAdjustBrightness(CToneAdjust *tone, int32_t brightness, const ImageDescriptor *image);
int32_t ToneAdjustBrightnessArea(CToneAdjust *tone, int32_t brightness, const ImageAreaDescriptor *image);
// Contrast -100..100 on the encoded values (formats 1 to 4); 0 leaves the
// image as it is.
int32_t ToneAdjustContrast(CToneAdjust *tone, int32_t contrast, const ImageDescriptor *image);
int32_t ToneAdjustContrastArea(CToneAdjust *tone, int32_t contrast, const ImageAreaDescriptor *image);

// The 8-bit table of a brightness -100..100: every byte through linear
// light, the brightness curve (rebuilt into the tone object) and back.
// kAdjustBadArgument for a null object or table.
int32_t ToneAdjustBrightnessTable8(CToneAdjust *tone, int32_t brightness, uint8_t *table256);

// Table builders; each returns 0.
int32_t BuildBrightnessCurve12(uint16_t *curve4096, int32_t brightness);
int32_t BuildBrightnessCurve16(uint16_t *curve65536, int32_t brightness);
int32_t BuildContrastTable8(uint8_t *table256, int32_t contrast);
int32_t BuildContrastTable16(uint16_t *table65536, int32_t contrast);

// Sharpens the image as a 24-bit buffer whatever its format field says;
// needs no tone object. Returns 0 (also when sharpening ran out of memory),
// or -2 for an unusable image.
int32_t ToneAdjustSharpen(CToneAdjust *tone, int32_t amount, const ImageDescriptor *image);
// Luma unsharp masking of a 24-bit buffer, amount 0..100. Leaves a border
// of two pixels, and images of 4 pixels or less either way, unchanged.
// Both row paths give the same bytes.
int32_t SharpenLuma(uint8_t *bgr, int32_t width, int32_t height, int32_t stride, int32_t amount,
                    Path path = BestPath());

// Luma sharpening row by row, for a caller that finishes the rows of an
// image in order and wants to sharpen each while it is still in cache.
// Feed row y once its pixels are final up to the sharpening; once rows up
// to y + 2 are fed, apply sharpens row y (2 <= y < height - 2; the border
// of two pixels stays as it is). Feeding goes strictly in row order, and a
// row must be fed before it is sharpened. SharpenLuma is these steps over
// a whole buffer. Both row paths give the same bytes.
struct SharpenRows {
    int32_t width;
    int32_t height;
    int32_t amount;
    uint8_t *luma; // five rows, row y in slot y % 5; null when inactive
    uint8_t *blur; // their horizontal blurs, in the same slots
    int step[511]; // the step of every luma difference -255..255
};
// Prepares the rows; inactive (nothing to do) for amount 0 or an image of
// 4 pixels or less either way. kAdjustOutOfMemory leaves it inactive.
int32_t SharpenRowsInit(SharpenRows *rows, int32_t width, int32_t height, int32_t amount);
inline bool SharpenRowsActive(const SharpenRows &rows)
{
    return rows.luma != nullptr;
}
void SharpenRowsFree(SharpenRows *rows);
void SharpenRowsFeed(SharpenRows *rows, const uint8_t *row, int32_t y, Path path = BestPath());
void SharpenRowsApply(const SharpenRows *rows, uint8_t *row, int32_t y, Path path = BestPath());
