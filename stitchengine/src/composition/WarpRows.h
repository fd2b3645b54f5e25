#pragma once
// The warps' inner loops (PhotoWarp.cpp), each over a run of at most 64
// neighbouring panorama pixels of one row: the maps from the panorama
// pixels to photo positions, one per projection, and the bilinear sampler
// that writes the run's pixels and says which it wrote. Every loop has a
// plain path and an AVX2 path that gives the same bits: the same
// floating-point operations in the same order (no fused multiply-add), the
// same rounding by the floating-point environment, exact integer weights.
// The caller takes Best() unless it compares the two.
//
// A map writes the photo position (u[k], w[k]) of lane k; a lane whose row
// lies outside its column's span [nMin[k], nMax[k]] gets u = -1, which the
// sampler never samples.

#include "base/Platform.h"

#include <cstdint>

namespace warprows {

constexpr int kRun = 64;

enum class Path {
    Plain,  // the straightforward loops, kept as the reference
    Vector, // AVX2, where the processor has it; the plain path otherwise
};

// The processor runs the vector path.
bool HasVector();
// The vector path when the processor runs it, else the plain one.
Path Best();

// The photo as the sampler reads it: a 24-bit image, rows as stored, and
// the three colour tables (blue, green, red), skipped when bIdentity says
// they leave every value as it is.
struct Photo {
    const BYTE *pBits;
    int nStride;
    int nWidth;
    int nHeight;
    const uint8_t *pLut[3];
    int nBrightness;
    bool bIdentity;
};

// Bilinear sample of photo position (u, w) into out (blue, green, red): each
// source byte through its table, weights in 1/256 steps, one 16-bit shift,
// the brightness offset added and the value clamped. False, nothing written,
// where the position has no full 2 x 2 neighbourhood or is not finite.
bool SampleAt(const Photo &photo, double u, double w, BYTE *out);

// Samples lanes 0 .. n - 1 (n <= kRun) into consecutive 24-bit pixels from
// pOut; bit k of the result is set when lane k was written.
uint64_t SampleRun(const Photo &photo, const double *u, const double *w, int n, BYTE *pOut, Path path = Best());

// Sets the n mask bits of a run starting at bit nBit of a mask row wherever
// bits has them.
void SetRunBits(BYTE *pMaskRow, uint32_t nBit, uint64_t bits, int n);

// The per-column terms of a block of columns, one array entry per lane, and
// each column's span (clipped to the place; empty when nMax < nMin).
struct ColumnTerms {
    alignas(32) double t[11][kRun];
    int32_t nMin[kRun];
    int32_t nMax[kRun];
};

// The row warp's cylinder, for row y: with t[0..5] = m0 vx, m6 vz, m1 vx,
// m7 vz, m2 vx, m8 vz of each column (vx = R sin(x / R), vz = -R cos(x /
// R)) and m3y, m4y, m5y = m3 y, m4 y, m5 y: p = (t0 + m3y + t1, t2 + m4y +
// t3, t4 + m5y + t5), u = -f px / pz + cx, w = -f py / pz + cy.
struct CylinderRow {
    double m3y, m4y, m5y;
    double f, cx, cy;
};
void MapCylinderRow(const ColumnTerms &cols, int n, int y, const CylinderRow &row, double *u, double *w,
                    Path path = Best());

// The column warp's cylinder, for the run of columns x0 .. x0 + n - 1 of
// one row: p = (m0 x + bx + cxz, m1 x + by + cyz, m2 x + bz + czz), u and w
// as above. Every lane lies in the row's span.
struct CylinderColumn {
    double m0, m1, m2;
    double bx, by, bz;
    double cxz, cyz, czz;
    double f, cx, cy;
};
void MapCylinderColumn(int x0, int n, const CylinderColumn &row, double *u, double *w, Path path = Best());

// The grid's sphere, for row y: with t[0], t[1] = sin and cos of each
// column's longitude and the row's latitude terms lat = (R cos phi, R sin
// phi, -R cos phi): P = (lat0 t0, lat1, lat2 t1), q = M^T P summed in the
// order of CProjection::ProjectToImage, u = -qx / qz f + cx, w likewise.
struct SphereRow {
    const double *m;
    double lat0, lat1, lat2;
    double f, cx, cy;
};
void MapSphereRow(const ColumnTerms &cols, int n, int y, const SphereRow &row, double *u, double *w,
                  Path path = Best());

// The closed row's cylinder turned by a fixed angle per column, for row y:
// with t[0], t[1] = vx, vz of each column and t[2 .. 10] its turn Q^T (row
// after row): v' = Q^T (vx, y, vz) summed as CMatrix3::Transform sums, then
// projected as above (m the photo's transform).
struct TurnedRow {
    const double *m;
    double f, cx, cy;
};
void MapTurnedRow(const ColumnTerms &cols, int n, int y, const TurnedRow &row, double *u, double *w,
                  Path path = Best());

} // namespace warprows
