/*
 * Turns a white-balance mode into a temperature and tint, and those into a 3×3 correction for
 * blue-green-red pixels in linear light. Robertson's isotemperature lines turn temperature and
 * tint into a chromaticity. A Bradford adaptation from D50 to that white, wrapped in sRGB
 * matrices, then gives the process-wide matrix and clip levels kept under g_wbLock.
 * WhiteBalancePrepare copies them out in fixed point into per-channel product tables.
 * WhiteBalanceRow maps each pixel by summing three table rows and encoding the sum through a
 * 4096-entry table, two pixels at a time where SSE4.1 is used. The grey-world mode takes its white
 * from 128-pixel block means.
 */
#include "WhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>
// Defined only on x86 builds; elsewhere only the plain row loop is compiled.
#define WHITEBALANCE_VECTOR 1
#endif

namespace {

// Linear sRGB to XYZ (D50), and the same with five digits (its last entry
// is the four-digit one).
const double kSrgbToXyz[9] = {0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141};
// The five-digit matrix is inverted only for the last step of buildMatrixLocked; kSrgbToXyz serves
// every other use.
const double kSrgbToXyzFine[9] = {0.43607, 0.38515, 0.14307, 0.22249, 0.71687, 0.06061, 0.01392, 0.09708, 0.7141};
// The Bradford cone-response matrix, row-major like every matrix here.
const double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
const double kD50x = 0.3457;
const double kD50y = 0.3585;

// Robertson's isotemperature lines: mired, black-body (u, v) in CIE 1960
// and the slope of the line.
struct IsotemperatureLine {
    double mired;
    double u;
    double v;
    double t;
};
// Ascending in mired from 0 to 600; both conversions below walk it in order and rely on that.
const IsotemperatureLine kLines[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

// Preset modes 2..7.
struct Preset {
    int32_t mode;
    int32_t temperature;
    int32_t tint;
};
// Looked up by position mode - 2, so the entries must stay in mode order.
const Preset kPresets[6] = {{2, 5500, 10}, {3, 6500, 10}, {4, 7500, 10}, {5, 2850, 0}, {6, 3800, 21}, {7, 5500, 0}};

// The process-wide matrix and clip levels, and the lock every build and
// every read of them takes.
std::mutex g_wbLock;
// Zero until the first build; every build overwrites all nine entries and all three levels.
double g_wbMatrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
double g_wbClipLevels[3] = {0, 0, 0};

void unitDirection(double *du, double *dv, double slope)
{
    // The unit vector along (1, slope): slope -1.0182 gives length 1.4271, du 0.7007 and dv
    // -0.7135.
    const double length = std::sqrt(1 + slope * slope);
    *du = 1 / length;
    *dv = slope / length;
}

// Builds g_wbMatrix and g_wbClipLevels; the caller holds g_wbLock.
void buildMatrixLocked(double x, double y)
{
    using namespace wbmath;
    double adapt[9];
    BradfordWhiteMatrix(adapt, kD50x, kD50y, x, y);
    double xyzToRgb[9];
    InvertMatrix3(xyzToRgb, kSrgbToXyz);
    double p[9];
    // Applied to a vector, p adapts XYZ and then takes it into RGB.
    MultiplyMatrix3(p, xyzToRgb, adapt);
    double d50[3];
    XYToXYZ(d50, kD50x, kD50y);
    double white[3];
    // The D50 white through p; its largest component sets the normalisation below.
    MultiplyMatrixVector3(white, p, d50);
    // Each entry is divided by the white's largest component; multiplying
    // by its reciprocal would round differently.
    const double largest = MaxComponent3(white);
    for (double &entry : p) {
        entry /= largest;
    }

    double pInverse[9];
    InvertMatrix3(pInverse, p);
    double fineInverse[9];
    InvertMatrix3(fineInverse, kSrgbToXyzFine);
    double r[9];
    // r takes linear RGB to XYZ, undoes the adaptation (scaled by the largest component) and
    // returns to RGB. It so moves colours seen under the white (x, y) towards D50.
    MultiplyMatrix3(r, fineInverse, pInverse);
    // Reversing all nine entries flips both rows and columns end for end, turning the RGB-ordered
    // matrix into the blue-green-red order of the pixel bytes.
    ReverseCopyMatrix3(g_wbMatrix, r);

    // Recomputed with the normalised p, so the white's largest component is now 1; the clip levels
    // store it in blue-green-red order too.
    MultiplyMatrixVector3(white, p, d50);
    g_wbClipLevels[0] = white[2];
    g_wbClipLevels[1] = white[1];
    g_wbClipLevels[2] = white[0];
}

void setTemperatureLocked(int32_t temperature, int32_t tint)
{
    double x = 0;
    double y = 0;
    TemperatureTintToXY(&x, &y, temperature, tint);
    buildMatrixLocked(x, y);
    // The default setting computes a white of about x 0.34575, y 0.35884, close to but not exactly
    // D50. It is replaced by the identity with full clip levels so that it leaves pixels as they
    // are.
    if (temperature == 5000 && tint == 10) {
        wbmath::SetMatrix3(g_wbMatrix, 1, 0, 0, 0, 1, 0, 0, 0, 1);
        g_wbClipLevels[0] = g_wbClipLevels[1] = g_wbClipLevels[2] = 1.0;
    }
}

// The temperature and tint a mode stands for; false for an unknown mode.
bool settleMode(int32_t mode, int32_t *temperature, int32_t *tint, const uint8_t *pixels, int32_t width, int32_t height,
                int32_t stride, const uint16_t *linearTable)
{
    // Only the grey-world mode reads pixels; the others settle from the arguments or the preset
    // table.
    switch (mode) {
    case kWhiteBalanceNone:
        *temperature = 5000;
        *tint = 10;
        return true;
    case kWhiteBalanceGreyWorld: {
        double gainB = 1;
        double gainG = 1;
        double gainR = 1;
        if (!AdjustBgr24Fits(pixels, width, height, stride) || linearTable == nullptr ||
            EstimateGreyWorldGains(&gainB, &gainG, &gainR, pixels, width, height, stride, linearTable) != kAdjustOk) {
            // Without an estimate the image is left as it is.
            *temperature = 5000;
            *tint = 10;
            return true;
        }
        // The estimate is then held to 3800..8500 K with a tint of at least 0, narrower than the
        // custom range.
        NeutralToTemperatureTint(temperature, tint, gainR, gainG, gainB);
        *temperature = std::clamp(*temperature, 3800, 8500);
        *tint = std::max(*tint, 0);
        return true;
    }
    case kWhiteBalanceCustom:
        *temperature = std::clamp(*temperature, 2000, 12000);
        *tint = std::clamp(*tint, -150, 150);
        return true;
    default:
        // Modes 2..7 take their preset. Any other unknown value returns false, and both callers
        // then return kAdjustBadArgument before touching the shared matrix.
        if (mode >= 2 && mode <= 7) {
            *temperature = kPresets[mode - 2].temperature;
            *tint = kPresets[mode - 2].tint;
            return true;
        }
        return false;
    }
}

} // namespace

namespace wbmath {

void XYToXYZ(double xyz[3], double x, double y)
{
    // Each coordinate is kept at least 0.01 and their sum at most 0.99, so y is never 0 and Z
    // never negative. D50 gives X 0.9643, Y 1, Z 0.8251.
    x = std::max(x, 0.01);
    y = std::max(y, 0.01);
    if (x + y > 0.99) {
        const double scale = 0.99 / (x + y);
        x *= scale;
        y *= scale;
    }
    xyz[0] = x / y;
    xyz[1] = 1;
    xyz[2] = (1 - x - y) / y;
}

void XYZToXY(double *x, double *y, const double xyz[3])
{
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // A sum of zero or less falls back to the D50 chromaticity.
    if (sum > 0) {
        *x = xyz[0] / sum;
        *y = xyz[1] / sum;
    } else {
        *x = kD50x;
        *y = kD50y;
    }
}

int InvertMatrix3(double out[9], const double m[9])
{
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[3], e = m[4], f = m[5];
    const double g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A near-singular matrix returns 0 and leaves out as it was.
    if (std::fabs(det) < 1e-10) {
        return 0;
    }
    out[0] = (e * i - f * h) / det;
    out[1] = (c * h - b * i) / det;
    out[2] = (b * f - c * e) / det;
    out[3] = (f * g - d * i) / det;
    out[4] = (a * i - c * g) / det;
    out[5] = (c * d - a * f) / det;
    out[6] = (d * h - e * g) / det;
    out[7] = (b * g - a * h) / det;
    out[8] = (a * e - b * d) / det;
    return 1;
}

void MultiplyMatrixVector3(double out[3], const double m[9], const double v[3])
{
    // The result goes through a local copy, so out may be one of the inputs; the matrix product
    // and the reverse copy do the same.
    double r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
    }
    std::memcpy(out, r, sizeof r);
}

void MultiplyMatrix3(double out[9], const double a[9], const double b[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
        }
    }
    std::memcpy(out, r, sizeof r);
}

void ScaleMatrix3(double m[9], double factor)
{
    for (int k = 0; k < 9; ++k) {
        m[k] *= factor;
    }
}

double MaxComponent3(const double v[3])
{
    return std::max(v[0], std::max(v[1], v[2]));
}

void SetMatrix3(double m[9], double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    const double values[9] = {a, b, c, d, e, f, g, h, i};
    std::memcpy(m, values, sizeof values);
}

void ReverseCopyMatrix3(double out[9], const double m[9])
{
    double r[9];
    for (int k = 0; k < 9; ++k) {
        r[k] = m[8 - k];
    }
    std::memcpy(out, r, sizeof r);
}

void CopyMatrix3(double out[9], const double m[9])
{
    // memmove, so out and m may overlap.
    std::memmove(out, m, 9 * sizeof(double));
}

void BlendMatrix3(double out[9], const double p[9], const double q[9], double w)
{
    for (int k = 0; k < 9; ++k) {
        // w weighs p and 1 - w weighs q, so w 1 returns p.
        out[k] = p[k] * w + q[k] * (1 - w);
    }
}

double MaxEntry3(const double m[9])
{
    return *std::max_element(m, m + 9);
}

void NormaliseRows3(double m[9])
{
    for (int i = 0; i < 3; ++i) {
        const double sum = m[3 * i] + m[3 * i + 1] + m[3 * i + 2];
        // Rows summing to 1e-8 or less are left as they are.
        if (sum > 1e-8) {
            for (int j = 0; j < 3; ++j) {
                m[3 * i + j] /= sum;
            }
        }
    }
}

} // namespace wbmath

int32_t TemperatureTintToXY(double *x, double *y, double temperature, double tint)
{
    const double mired = 1e6 / temperature;
    // The search finds the pair of lines whose mired range holds the point. At 600 mired or more
    // the last pair is kept and f goes negative, extrapolating: 700 mired gives f = -4.
    int i = 29; // beyond 600 mired: extrapolate from the last two lines
    for (int row = 0; row < 30; ++row) {
        if (mired < kLines[row + 1].mired) {
            i = row;
            break;
        }
    }
    const IsotemperatureLine &a = kLines[i];
    const IsotemperatureLine &b = kLines[i + 1];
    // f weighs line a. For example, 5000 K is 200 mired, so i is 14, f is 1 and (u, v) is exactly
    // that line's point (0.21142, 0.32312).
    const double f = (b.mired - mired) / (b.mired - a.mired);
    const double u = a.u * f + b.u * (1 - f);
    const double v = a.v * f + b.v * (1 - f);

    double duA, dvA, duB, dvB;
    unitDirection(&duA, &dvA, a.t);
    unitDirection(&duB, &dvB, b.t);
    double du = duA * f + duB * (1 - f);
    double dv = dvA * f + dvB * (1 - f);
    const double length = std::sqrt(du * du + dv * dv);
    du /= length;
    dv /= length;

    // The tint moves the point along the blended direction by 1/3000 per unit, against that
    // direction for a positive tint. Tint 10 moves it by 0.00333, taking (0.21142, 0.32312) to
    // (0.20908, 0.32550).
    const double offset = -tint / 3000;
    const double u2 = u + du * offset;
    const double v2 = v + dv * offset;
    // CIE 1960 uv to xy; the 5000 K, tint 10 point comes out at x 0.34575, y 0.35884.
    const double denominator = u2 - 4 * v2 + 2;
    *x = 1.5 * u2 / denominator;
    *y = v2 / denominator;
    return kAdjustOk;
}

int32_t XYToTemperatureTint(double *temperature, double *tint, double x, double y)
{
    // xy to CIE 1960 uv, the inverse of the conversion above.
    const double w = 1.5 - x + 6 * y;
    const double u = 2 * x / w;
    const double v = 3 * y / w;
    double previousD = 0;
    double previousDu = 0;
    double previousDv = 0;
    unitDirection(&previousDu, &previousDv, kLines[0].t);
    for (int i = 1; i <= 30; ++i) {
        double du, dv;
        unitDirection(&du, &dv, kLines[i].t);
        // The signed distance of (u, v) from line i, measured across it. The first line with d at
        // or below 0 lies past the point and brackets it with line i - 1.
        const double d = (v - kLines[i].v) * du - (u - kLines[i].u) * dv;
        if (d <= 0 || i == 30) {
            const double dNow = std::fabs(std::min(d, 0.0));
            const double f = i == 1 ? 0.0 : dNow / (previousD + dNow);
            *temperature = 1e6 / (kLines[i].mired * (1 - f) + kLines[i - 1].mired * f);
            double bu = du * (1 - f) + previousDu * f;
            double bv = dv * (1 - f) + previousDv * f;
            const double length = std::sqrt(bu * bu + bv * bv);
            bu /= length;
            bv /= length;
            const double lineU = kLines[i].u * (1 - f) + kLines[i - 1].u * f;
            const double lineV = kLines[i].v * (1 - f) + kLines[i - 1].v * f;
            *tint = -3000 * ((u - lineU) * bu + (v - lineV) * bv);
            return kAdjustOk;
        }
        previousD = d;
        previousDu = du;
        previousDv = dv;
    }
    return kAdjustOk;
}

int32_t NeutralToXY(double *x, double *y, double red, double green, double blue)
{
    double estimateX = kD50x;
    double estimateY = kD50y;
    const double neutral[3] = {red, green, blue};
    // Starting from D50, the passes stop when two successive estimates differ by less than 1e-7 in
    // x plus y. A thirtieth pass without that returns the mean of the last two.
    for (int pass = 1; pass <= 30; ++pass) {
        double xyz[3];
        wbmath::MultiplyMatrixVector3(xyz, kSrgbToXyz, neutral);
        double nx, ny;
        wbmath::XYZToXY(&nx, &ny, xyz);
        if (std::fabs(nx - estimateX) + std::fabs(ny - estimateY) < 1e-7) {
            *x = nx;
            *y = ny;
            return kAdjustOk;
        }
        if (pass == 30) {
            *x = (nx + estimateX) / 2;
            *y = (ny + estimateY) / 2;
            return kAdjustOk;
        }
        estimateX = nx;
        estimateY = ny;
    }
    return kAdjustOk;
}

int32_t NeutralToTemperatureTint(int32_t *temperature, int32_t *tint, double gainR, double gainG, double gainB)
{
    double x, y;
    // The neutral is the reciprocal of the gains: the colour those gains would turn grey.
    NeutralToXY(&x, &y, 1 / gainR, 1 / gainG, 1 / gainB);
    double t, n;
    XYToTemperatureTint(&t, &n, x, y);
    // The temperature rounds to the nearest 50 K, halves up: 6324 gives 6300 and 6325 gives 6350.
    const double roundedT = std::trunc(t / 50 + 0.5) * 50;
    const double roundedN = std::round(n);
    *temperature = static_cast<int32_t>(std::clamp(roundedT, 2000.0, 12000.0));
    *tint = static_cast<int32_t>(std::clamp(roundedN, -150.0, 150.0));
    return kAdjustOk;
}

int32_t EstimateGreyWorldGains(double *gainB, double *gainG, double *gainR, const uint8_t *pixels, int32_t width,
                               int32_t height, int32_t stride, const uint16_t *linearTable)
{
    if (!AdjustBgr24Fits(pixels, width, height, stride) || linearTable == nullptr) {
        return kAdjustBadArgument;
    }
    // Only whole 128 × 128 blocks count, so the right and bottom remainders are ignored. A picture
    // under 128 pixels in either direction has no block, so every mean stays 0 and every gain
    // comes out 1.
    const int blocksX = width / 128;
    const int blocksY = height / 128;
    const size_t blocks = static_cast<size_t>(blocksX) * blocksY;
    // Three sums a block: blue, green, red.
    double *sums = static_cast<double *>(std::calloc(std::max<size_t>(blocks, 1) * 3, sizeof(double)));
    if (sums == nullptr) {
        return kAdjustOutOfMemory;
    }
    for (int y = 0; y < blocksY * 128; ++y) {
        const uint8_t *p = pixels + static_cast<size_t>(y) * stride;
        double *rowSums = sums + static_cast<size_t>(y / 128) * blocksX * 3;
        for (int x = 0; x < blocksX * 128; ++x, p += 3) {
            double *s = rowSums + static_cast<size_t>(x / 128) * 3;
            // Sums are kept in the pixel byte order: blue, green, red.
            s[0] += linearTable[p[0]];
            s[1] += linearTable[p[1]];
            s[2] += linearTable[p[2]];
        }
    }

    double mean[3] = {0, 0, 0};
    for (int pass = 0; pass < 3; ++pass) {
        // Pass 0 keeps blocks whose green-to-blue and green-to-red ratios lie strictly inside
        // 0.5..2, pass 1 inside 0.3..3, and pass 2 any block. Blocks with no blue or no red are
        // never used, and the first pass that keeps a block gives the means.
        const double low = pass == 0 ? 0.5 : 0.3;
        const double high = pass == 0 ? 2.0 : 3.0;
        double total[3] = {0, 0, 0};
        size_t accepted = 0;
        for (size_t k = 0; k < blocks; ++k) {
            const double *s = sums + 3 * k;
            if (s[0] == 0 || s[2] == 0) {
                continue;
            }
            if (pass < 2) {
                const double gb = s[1] / s[0];
                const double gr = s[1] / s[2];
                if (!(gb > low && gb < high && gr > low && gr < high)) {
                    continue;
                }
            }
            total[0] += s[0];
            total[1] += s[1];
            total[2] += s[2];
            ++accepted;
        }
        if (accepted > 0) {
            // 16384 is the number of pixels in a 128 × 128 block, so the means are per pixel.
            const double count = static_cast<double>(accepted) * 16384;
            for (int c = 0; c < 3; ++c) {
                mean[c] = total[c] / count;
            }
            break;
        }
    }
    std::free(sums);

    double &b = mean[0];
    double &g = mean[1];
    double &r = mean[2];
    // Each zero mean is replaced by 1 so the gains stay finite.
    if (b == 0) {
        b = 1;
    }
    if (g != 0) {
        if (r == 0) {
            r = 1;
        }
    } else if (r != 0) {
        g = 1;
    } else {
        g = 1;
        r = 1;
    }
    // The gains raise each channel to the largest mean: means 1000, 1500 and 2000 (blue, green,
    // red) give 2, 1.333 and 1.
    const double m = wbmath::MaxComponent3(mean);
    *gainB = m / b;
    *gainG = m / g;
    *gainR = m / r;
    return kAdjustOk;
}

void BradfordWhiteMatrix(double out[9], double x1, double y1, double x2, double y2)
{
    using namespace wbmath;
    double xyz1[3], xyz2[3];
    XYToXYZ(xyz1, x1, y1);
    XYToXYZ(xyz2, x2, y2);
    double w1[3], w2[3];
    MultiplyMatrixVector3(w1, kBradford, xyz1);
    MultiplyMatrixVector3(w2, kBradford, xyz2);
    double gains[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // The cone gains are the second white over the first, at least 0.1. The result is
        // kBradford⁻¹ · diag(gains) · kBradford, the identity when both whites agree.
        gains[4 * k] = std::max(w2[k] / w1[k], 0.1);
    }
    double inverse[9];
    InvertMatrix3(inverse, kBradford);
    double left[9];
    MultiplyMatrix3(left, inverse, gains);
    MultiplyMatrix3(out, left, kBradford);
}

int32_t BuildWhiteBalanceMatrix(double x, double y)
{
    std::lock_guard<std::mutex> lock(g_wbLock);
    buildMatrixLocked(x, y);
    return kAdjustOk;
}

int32_t SetWhiteBalanceTemperature(int32_t temperature, int32_t tint)
{
    std::lock_guard<std::mutex> lock(g_wbLock);
    setTemperatureLocked(temperature, tint);
    return kAdjustOk;
}

int32_t WhiteBalanceCurrentMatrix(double matrix[9], double clipLevels[3])
{
    std::lock_guard<std::mutex> lock(g_wbLock);
    // The matrix and the clip levels are copied under one lock, so they come from the same build.
    std::memcpy(matrix, g_wbMatrix, sizeof g_wbMatrix);
    std::memcpy(clipLevels, g_wbClipLevels, sizeof g_wbClipLevels);
    return kAdjustOk;
}

int32_t WhiteBalanceSetMode(int32_t mode, int32_t temperature, int32_t tint, const uint8_t *pixels, int32_t width,
                            int32_t height, int32_t stride, const uint16_t *linearTable)
{
    // The mode is settled, including any grey-world reading of pixels, before the lock is taken.
    if (!settleMode(mode, &temperature, &tint, pixels, width, height, stride, linearTable)) {
        return kAdjustBadArgument;
    }
    std::lock_guard<std::mutex> lock(g_wbLock);
    setTemperatureLocked(temperature, tint);
    return kAdjustOk;
}

namespace {

int32_t mapBgr24(uint8_t *pixels, int32_t width, int32_t height, int32_t stride, double (*curve)(double))
{
    // Returns 0 for a buffer that does not fit and 1 otherwise, not the kAdjust codes.
    if (!AdjustBgr24Fits(pixels, width, height, stride)) {
        return 0;
    }
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        // The curve is sampled at each byte over 255 and rounded to the nearest byte.
        table[i] = static_cast<uint8_t>(255 * curve(i / 255.0) + 0.5);
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *p = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        // Only the 3 × width pixel bytes of each row are mapped; padding is left.
        for (int32_t x = 0; x < 3 * width; ++x) {
            p[x] = table[p[x]];
        }
    }
    return 1;
}

} // namespace

int32_t WhiteBalanceEncodeSrgb8(uint8_t *pixels, int32_t width, int32_t height, int32_t stride)
{
    return mapBgr24(pixels, width, height, stride, SrgbEncode);
}

int32_t WhiteBalanceDecodeSrgb8(uint8_t *pixels, int32_t width, int32_t height, int32_t stride)
{
    return mapBgr24(pixels, width, height, stride, SrgbDecode);
}

int32_t WhiteBalanceBuildPresetPair()
{
    std::lock_guard<std::mutex> lock(g_wbLock);
    // Both builds run under one lock, and the shared matrix and clip levels end with the 7500 K,
    // tint 10 result.
    setTemperatureLocked(2850, 0);
    setTemperatureLocked(7500, 10);
    return kAdjustOk;
}

int32_t WhiteBalanceCreate(CWhiteBalance **out)
{
    if (out == nullptr) {
        return kAdjustBadArgument;
    }
    // calloc leaves both table pointers null, so WhiteBalanceFree releases only what exists after
    // a failed allocation.
    auto *wb = static_cast<CWhiteBalance *>(std::calloc(1, sizeof(CWhiteBalance)));
    if (wb == nullptr) {
        return kAdjustOutOfMemory;
    }
    wb->linearTable = static_cast<uint16_t *>(std::malloc(256 * sizeof(uint16_t)));
    wb->encodeTable = static_cast<uint8_t *>(std::malloc(4096));
    if (wb->linearTable == nullptr || wb->encodeTable == nullptr) {
        WhiteBalanceFree(wb);
        return kAdjustOutOfMemory;
    }
    BuildSrgbLinearTable8(wb->linearTable);
    BuildSrgbEncodeTable8(wb->encodeTable);
    *out = wb;
    return kAdjustOk;
}

int32_t WhiteBalanceFree(CWhiteBalance *wb)
{
    if (wb != nullptr) {
        std::free(wb->linearTable);
        std::free(wb->encodeTable);
        std::free(wb);
    }
    return kAdjustOk;
}

int32_t WhiteBalancePrepare(CWhiteBalance *wb, const WhiteBalanceParams *params, const ImageDescriptor *image,
                            WhiteBalanceTable *table)
{
    if (wb == nullptr || params == nullptr || image == nullptr || table == nullptr ||
        !AdjustBgr24Fits(image->pixels, image->width, image->height, image->stride)) {
        return kAdjustBadArgument;
    }
    int32_t temperature = params->temperature;
    int32_t tint = params->tint;
    if (!settleMode(params->mode, &temperature, &tint, image->pixels, image->width, image->height, image->stride,
                    wb->linearTable)) {
        return kAdjustBadArgument;
    }
    // Fixed point: matrix in 1024ths, clip levels in 12-bit linear light.
    int32_t k[9];
    int32_t clip[3];
    {
        std::lock_guard<std::mutex> lock(g_wbLock);
        // Preparing also rewrites the process-wide matrix. The lock is held only while it is built
        // and copied; the tables below belong to this call alone.
        setTemperatureLocked(temperature, tint);
        for (int i = 0; i < 9; ++i) {
            // Entries become 1024ths and clip levels 12-bit values, each by adding 0.5 and
            // truncating; a clip level below 0 becomes 0.
            k[i] = static_cast<int32_t>(g_wbMatrix[i] * 1024 + 0.5);
        }
        for (int c = 0; c < 3; ++c) {
            clip[c] = std::max(0, static_cast<int32_t>(g_wbClipLevels[c] * 4095 + 0.5));
        }
    }

    // For every input channel and byte value, the products of the clipped
    // linear value with the three matrix entries it meets; a pixel then
    // sums three rows of this table.
    for (int j = 0; j < 3; ++j) {
        for (int v = 0; v < 256; ++v) {
            // Input j is clipped at its own level before meeting column j of the matrix. With the
            // default setting, each product row is 1024 × linear on its own channel and 0
            // elsewhere, so the shifted sum is the linear value unchanged.
            const int32_t linear = std::min<int32_t>(wb->linearTable[v], clip[j]);
            for (int i = 0; i < 3; ++i) {
                table->products[j][v][i] = k[3 * i + j] * linear;
            }
            // The fourth entry is 0 so each row can be loaded as four 32-bit lanes.
            table->products[j][v][3] = 0;
        }
    }
    table->encode = wb->encodeTable;
    return kAdjustOk;
}

namespace {

// A sum below 0 encodes as 0 and one of 4096 × 1024 or more as 4095: the
// shifted sum clamped, without a branch.
inline uint8_t encodeSum(const uint8_t *encode, int32_t s)
{
    return encode[std::clamp(s >> 10, 0, 4095)];
}

void whiteBalanceRowPlain(const WhiteBalanceTable &table, uint8_t *row, int32_t from, int32_t width)
{
    const uint8_t *encode = table.encode;
    uint8_t *p = row + static_cast<int64_t>(from) * 3;
    for (int32_t x = from; x < width; ++x, p += 3) {
        // All three product rows are fetched before any byte is written, since the pixel is
        // rewritten in place.
        const int32_t *fromB = table.products[0][p[0]];
        const int32_t *fromG = table.products[1][p[1]];
        const int32_t *fromR = table.products[2][p[2]];
        p[0] = encodeSum(encode, fromB[0] + fromG[0] + fromR[0]);
        p[1] = encodeSum(encode, fromB[1] + fromG[1] + fromR[1]);
        p[2] = encodeSum(encode, fromB[2] + fromG[2] + fromR[2]);
    }
}

#if defined(WHITEBALANCE_VECTOR)

// The three products of a pixel's channels summed in one register (the
// fourth lane is 0) and shifted.
__attribute__((target("sse4.1"))) inline __m128i pixelSums(const WhiteBalanceTable &table, const uint8_t *p)
{
    const auto rowOf = [&table](int channel, uint8_t v) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.products[channel][v]));
    };
    const __m128i s = _mm_add_epi32(_mm_add_epi32(rowOf(0, p[0]), rowOf(1, p[1])), rowOf(2, p[2]));
    // The arithmetic shift by 10 matches the plain loop's s >> 10.
    return _mm_srai_epi32(s, 10);
}

// Two pixels at a time; returns the pixels done. The 32-bit sums are those
// of the plain loop; packing them to 16 bits saturates at -32768 and 32767,
// beyond 0..4095 on either side, so the clamp that follows gives the plain
// loop's index.
__attribute__((target("sse4.1"))) int32_t whiteBalanceRowVector(const WhiteBalanceTable &table, uint8_t *row,
                                                                int32_t width)
{
    const uint8_t *encode = table.encode;
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(4095);
    int32_t x = 0;
    uint8_t *p = row;
    // Stops before an odd last pixel, which the plain loop then finishes.
    for (; x + 2 <= width; x += 2, p += 6) {
        __m128i s = _mm_packs_epi32(pixelSums(table, p), pixelSums(table, p + 3));
        s = _mm_min_epi16(_mm_max_epi16(s, zero), top);
        // Lanes 0..2 hold the first pixel and 4..6 the second; lanes 3 and 7 are the zero fourth
        // entries.
        p[0] = encode[_mm_extract_epi16(s, 0)];
        p[1] = encode[_mm_extract_epi16(s, 1)];
        p[2] = encode[_mm_extract_epi16(s, 2)];
        p[3] = encode[_mm_extract_epi16(s, 4)];
        p[4] = encode[_mm_extract_epi16(s, 5)];
        p[5] = encode[_mm_extract_epi16(s, 6)];
    }
    return x;
}

#endif

} // namespace

void WhiteBalanceRow(const WhiteBalanceTable &table, uint8_t *row, int32_t width, rowform::Form form)
{
    int32_t done = 0;
#if defined(WHITEBALANCE_VECTOR)
    // The vector loop runs only for the vector form when rowform::HasSse41() is true. The plain
    // loop then carries on from wherever the vector loop stopped, or does the whole row.
    if (form == rowform::Form::Vector && rowform::HasSse41()) {
        done = whiteBalanceRowVector(table, row, width);
    }
#else
    (void)form;
#endif
    whiteBalanceRowPlain(table, row, done, width);
}

int32_t WhiteBalanceApply(CWhiteBalance *wb, const WhiteBalanceParams *params, const ImageDescriptor *image)
{
    WhiteBalanceTable table;
    const int32_t prepared = WhiteBalancePrepare(wb, params, image, &table);
    if (prepared != kAdjustOk) {
        return prepared;
    }
    // The table is prepared once; each row is then mapped at the image's stride with
    // WhiteBalanceRow's default form.
    for (int32_t y = 0; y < image->height; ++y) {
        WhiteBalanceRow(table, image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride),
                        image->width);
    }
    return kAdjustOk;
}
