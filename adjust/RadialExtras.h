#pragma once
// More radial filters of the same family as RadialEffects.h, and the
// pyramid routines on 8-bit planes they are built from. The adjusting
// processor uses none of them.
//
// The filters read `src` and write `dst`, 24-bit blue-green-red buffers of
// the same size and stride (distinct buffers). They return 1, or 0 when
// their arguments do not describe a buffer or their working memory cannot
// be allocated; `dst` is then not written. The distance H of a 16 × 16 cell
// from the centre is that of its top-left node over that of the corner, as
// for the radial Gaussian blur.
//
// Planes are 8-bit (or signed 16-bit detail) with rows `width` entries
// long, one after the other. A plane of w × h pixels halves to
// ((w + 1) / 2) × ((h + 1) / 2).

#include <cstdint>

// Barrel (strength > 0) or pincushion (strength < 0) lens distortion,
// strength -100..100, balance 0..100 between its quadratic and linear
// terms. Destination pixels whose source falls outside the image are left
// unwritten; strength 0 copies the source.
int WarpLensDistortion(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int strength, int balance);

// Squeezes each row's horizontal offsets from the centre by a factor that
// shrinks with the row's vertical distance (b), and each column's vertical
// offsets by one that shrinks with the column's horizontal distance (a);
// factors √(1 − (distance / half-size)² × amount × 0.005) in 1024ths.
// Samples outside the image are black.
int WarpElliptic(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int a, int b);

// 3 × 3 binomial blur of each channel, blended with the unblurred image by a
// mix that grows from the centre (amount 0..100 sets how much the centre is
// blurred) to 0.9 at the corners. `unused` is not read.
int BlendRadialBinomialBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int unused,
                            int amount);

// Blur by damping the detail layers of up to min(levels, 8) − 1 pyramid
// levels, blended with the unblurred image as BlendRadialBinomialBlur does.
// Levels 0 or less copies the source.
int BlendRadialPyramidBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int levels, int amount);

// Zoom blur: beyond the normalised distance o = radius × 0.004 + 0.5 each
// pixel is averaged with up to `samples` further pixels on its line to the
// centre, more the farther out its cell lies; pixels inside o are copied.
int ZoomBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int samples, int radius);
// The same, for images whose larger side is 1280 or more run on a copy
// halved (at most 4 times) below that size, expanded again and blended in
// by (D − o) / (1 − o).
int ZoomBlurReduced(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int samples, int radius);

// Halves a plane with 1-2-1 binomial weights; where a 3-tap window would
// leave the plane, that axis takes the plain mean of its two pixels.
void PlaneReduce(const uint8_t *plane, int width, int height, uint8_t *half);
// Doubles the half-size plane of a width × height plane back to that size:
// even positions copy, odd positions average two or four neighbours.
void PlaneExpand(const uint8_t *half, int width, int height, uint8_t *plane);
// detail = plane − expanded, and plane = expanded + detail held to 0..255.
void PlaneDetail(const uint8_t *plane, const uint8_t *expanded, int width, int height, int16_t *detail);
void PlaneAddDetail(const uint8_t *expanded, const int16_t *detail, int width, int height, uint8_t *plane);
// 3 × 3 binomial smoothing in place, 1-2-1 each way with >> 2 each; the
// one-pixel border is left as it is. 1, or 0 (plane unchanged) when memory
// runs out.
int PlaneSmooth3x3(uint8_t *plane, int width, int height);
// The same weights on a detail plane, shifting the first row's horizontal
// sums by 2 and the other rows' and the vertical sums by 4, so that the
// detail is damped as well as smoothed.
int DetailSmooth3x3(int16_t *detail, int width, int height);
// How many times `a` can be halved while it stays at or above max(b, 1),
// less one; 0 when a < max(b, 1).
int PyramidLevelCount(int a, int b);
