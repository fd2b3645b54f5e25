#pragma once
// Radial effects centred on the image: a Gaussian blur that blends in more
// towards the corners, a radial warp that magnifies the centre, and a
// vignette. All work on 24-bit blue-green-red buffers whose rows are
// `stride` bytes apart. The blur and the warp read `src` and write `dst`
// (same size and stride, distinct buffers); the vignette works in place.
//
// Each returns 1 on success and 0 when its arguments do not describe a
// buffer (null pointer, width or height not positive, stride shorter than a
// row) or its working memory cannot be allocated; the destination is then
// left unwritten.

#include <cstdint>

// Largest sigma of the radial blur: beyond it the 16-bit sum of the kernel
// weights would overflow.
constexpr double kRadialBlurMaxSigma = 100.0;

// Gaussian blur of `sigma` pixels (held to at most kRadialBlurMaxSigma; a
// sigma whose radius ceil(2 × sigma) is not positive writes nothing and
// returns 1),
// blended with the unblurred image by a mix that grows from the centre to
// the corners. `centerWeight` 0..100: the higher, the less the centre is
// blurred.
int BlendRadialGaussianBlur(const uint8_t *src, int width, int height, int stride, uint8_t *dst, double sigma,
                            int centerWeight);

// Building blocks of the blur, exposed for their callers' checks.
// Fills weights[0..2R] with the Gaussian kernel k[-R..R] in 256ths for
// `sigma` (held as above), R = ceil(2 × sigma), and returns R; returns 0
// and writes nothing when R is not positive or exceeds `capacity` / 2.
int RadialBlurKernel(double sigma, uint32_t *weights, int capacity);
// Mix of blurred into unblurred, in 256ths, at the grid node that lies at
// pixel (16 × nodeX, 16 × nodeY) of a width × height image.
int RadialBlurMix(int width, int height, int centerWeight, int nodeX, int nodeY);

// Magnifies the centre inside a circle and blacks out everything beyond
// it. `amount` 0..100; 0 copies the source.
int WarpRadial(const uint8_t *src, int width, int height, int stride, uint8_t *dst, int amount);

// Scales every pixel by a gain that falls off with the squared distance
// from the centre: a positive amount darkens the edges (to 1/16 at the
// corners for 100), a negative one brightens them. Results saturate at 255.
int ApplyVignette(uint8_t *pixels, int width, int height, int stride, int amount);
