#pragma once
// White balance by colour temperature and green-magenta tint.
//
// A temperature (kelvin) and a tint become a white point by Robertson's
// isotemperature lines, the tint being an offset across the black-body
// locus at -3000 per unit of CIE 1960 (u, v) distance. The white point is
// adapted from D50 with the linearised Bradford transform into a 3 × 3
// matrix over linear sRGB and three per-channel clip levels, which are then
// applied to a 24-bit blue-green-red buffer in 12-bit linear light.
//
// The matrix and clip levels are process-wide: every build writes them and
// every apply reads them back. An apply builds them and takes its
// fixed-point copy under one process-wide lock, so applies on several
// threads never see a half-built matrix and each uses the one it built;
// the pixel loop runs outside the lock.
//
// Result codes are those of AdjustCommon.h: kAdjustOk, kAdjustBadArgument,
// kAdjustOutOfMemory.

#include "AdjustCommon.h"
#include "RowForm.h"
#include "ToneAdjust.h"

#include <cstdint>

// The white-balance object: constant sRGB tables at 12-bit linear light.
struct CWhiteBalance {
    uint16_t *linearTable; // 256: 8-bit sRGB -> 12-bit linear
    uint8_t *encodeTable;  // 4096: 12-bit linear -> 8-bit sRGB
};

// Modes of WhiteBalanceSetMode.
enum WhiteBalanceMode : int32_t {
    kWhiteBalanceNone = 0,      // 5000 K, tint 10: identity
    kWhiteBalanceGreyWorld = 1, // estimated from the image
    kWhiteBalancePreset5500 = 2,
    kWhiteBalancePreset6500 = 3,
    kWhiteBalancePreset7500 = 4,
    kWhiteBalancePreset2850 = 5,
    kWhiteBalancePreset3800 = 6,
    kWhiteBalancePreset5500NoTint = 7,
    kWhiteBalanceCustom = 8, // the caller's temperature and tint, clamped
};

struct WhiteBalanceParams {
    int32_t mode;
    int32_t temperature; // kelvin
    int32_t tint;
};

// Creates the object with its tables; kAdjustOutOfMemory stores nothing.
int32_t WhiteBalanceCreate(CWhiteBalance **out);
int32_t WhiteBalanceFree(CWhiteBalance *wb);

// Settles the temperature and tint for params->mode, builds the matrix and
// applies it to the image as a 24-bit buffer whatever its format field
// says. kAdjustBadArgument, changing nothing, for a null object or
// parameters, an unusable image or a mode outside 0..8.
int32_t WhiteBalanceApply(CWhiteBalance *wb, const WhiteBalanceParams *params, const ImageDescriptor *image);

// The per-pixel table of one white balance: for every input channel and
// byte, its clipped linear value times the three matrix entries it meets
// (fixed point, 1024ths), and the encoding back to bytes.
struct WhiteBalanceTable {
    int32_t products[3][256][4];
    const uint8_t *encode; // the object's table: valid while the object lives
};
// WhiteBalanceApply in two halves, for a caller that walks the rows itself:
// prepare settles the mode (the grey-world mode reads the image), builds
// the process-wide matrix and fills `table`; the row function then applies
// it to `width` pixels of one row (in either form, the same bytes). The
// same codes as WhiteBalanceApply.
int32_t WhiteBalancePrepare(CWhiteBalance *wb, const WhiteBalanceParams *params, const ImageDescriptor *image,
                            WhiteBalanceTable *table);
void WhiteBalanceRow(const WhiteBalanceTable &table, uint8_t *row, int32_t width, rowform::Form form = rowform::Best());

// Settles the temperature and tint for `mode` and builds the process-wide
// matrix and clip levels. The image and table are read only by the grey-
// world mode. kAdjustBadArgument for a mode outside 0..8.
int32_t WhiteBalanceSetMode(int32_t mode, int32_t temperature, int32_t tint, const uint8_t *pixels, int32_t width,
                            int32_t height, int32_t stride, const uint16_t *linearTable);
// Builds the process-wide matrix and clip levels for a temperature and
// tint; exactly the identity and clip levels of 1 for 5000 K, tint 10.
int32_t SetWhiteBalanceTemperature(int32_t temperature, int32_t tint);
// Reads the process-wide matrix (blue-green-red order for rows and
// columns, row-major) and clip levels (blue, green, red).
int32_t WhiteBalanceCurrentMatrix(double matrix[9], double clipLevels[3]);

// The two directions of Robertson's method.
int32_t TemperatureTintToXY(double *x, double *y, double temperature, double tint);
int32_t XYToTemperatureTint(double *temperature, double *tint, double x, double y);
// White point of a linear sRGB neutral colour (red, green, blue).
int32_t NeutralToXY(double *x, double *y, double red, double green, double blue);
// The temperature (a multiple of 50, 2000..12000) and tint (-150..150)
// whose white is the neutral (1/gainR, 1/gainG, 1/gainB).
int32_t NeutralToTemperatureTint(int32_t *temperature, int32_t *tint, double gainR, double gainG, double gainB);
// Grey-world channel gains from whole 128 × 128 blocks; 1, 1, 1 for an
// image without a whole block. kAdjustOutOfMemory writes no gains.
int32_t EstimateGreyWorldGains(double *gainB, double *gainG, double *gainR, const uint8_t *pixels, int32_t width,
                               int32_t height, int32_t stride, const uint16_t *linearTable);
// Builds the process-wide matrix and clip levels for a target white point.
int32_t BuildWhiteBalanceMatrix(double x, double y);
// Bradford adaptation in XYZ from white (x1, y1) to white (x2, y2).
void BradfordWhiteMatrix(double out[9], double x1, double y1, double x2, double y2);

// In-place 8-bit sRGB encoding and decoding of a 24-bit buffer through
// 256-entry tables, table[i] = trunc(255 × E(i / 255) + 0.5) and
// trunc(255 × D(i / 255) + 0.5). Return 1, or 0 for an unusable buffer.
int32_t WhiteBalanceEncodeSrgb8(uint8_t *pixels, int32_t width, int32_t height, int32_t stride);
int32_t WhiteBalanceDecodeSrgb8(uint8_t *pixels, int32_t width, int32_t height, int32_t stride);
// Builds the matrix for 2850 K, tint 0, then for 7500 K, tint 10, which it
// leaves in the process-wide state.
int32_t WhiteBalanceBuildPresetPair();

// Small 3 × 3 routines, row-major, acting on column vectors.
namespace wbmath {
// XYZ of a chromaticity with Y = 1 (x and y raised to 0.01, x + y held to 0.99).
void XYToXYZ(double xyz[3], double x, double y);
// Chromaticity of XYZ; the D50 white point when X + Y + Z is not positive.
void XYZToXY(double *x, double *y, const double xyz[3]);
// 1, or 0 without writing `out` when |determinant| < 1e-10.
int InvertMatrix3(double out[9], const double m[9]);
void MultiplyMatrixVector3(double out[3], const double m[9], const double v[3]);
void MultiplyMatrix3(double out[9], const double a[9], const double b[9]);
void ScaleMatrix3(double m[9], double factor);
double MaxComponent3(const double v[3]);
void SetMatrix3(double m[9], double a, double b, double c, double d, double e, double f, double g, double h, double i);
// out[k] = m[8 - k]: the matrix with rows and columns in reverse order.
void ReverseCopyMatrix3(double out[9], const double m[9]);
void CopyMatrix3(double out[9], const double m[9]);
// out = p × w + q × (1 - w), entry by entry.
void BlendMatrix3(double out[9], const double p[9], const double q[9], double w);
double MaxEntry3(const double m[9]);
// Divides each row by its sum where that sum exceeds 1e-8.
void NormaliseRows3(double m[9]);
} // namespace wbmath
