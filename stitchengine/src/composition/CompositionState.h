#pragma once
// What the pieces of one composition share: the working level, the
// perimeter and radius of the projection, the canvas, the blend records
// and the closed row's axis, with the context they compose and the optional
// timing record. CCompositionDriver owns one and hands it to the warps, the
// compositors, the variants and the crop; each of them reads it and writes
// only what the driver's stages say it does.

#include "base/Matrix.h"
#include "base/Platform.h"
#include "model/BlendRecord.h"

#include <cstdint>

class CStitchContext;

// Wall time of the compositor's stages, in seconds; filled only when a
// caller hands the composition a record (benchmarks, the probe).
struct ComposeTimings {
    double dWarp = 0.0;
    double dColourMatch = 0.0;
    double dTrim = 0.0;
    double dScratchWrites = 0.0;
    double dSeam = 0.0;      // seam search and band blend
    double dBandBlend = 0.0; // of dSeam: the band blend
    double dCrop = 0.0;
    uint64_t nScratchBytes = 0;
};

struct CCompositionState {
    CCompositionState(CStitchContext *pContext, unsigned nLevel);
    // Frees the blend records and the axis.
    ~CCompositionState();
    CCompositionState(const CCompositionState &) = delete;
    CCompositionState &operator=(const CCompositionState &) = delete;

    // Columns x rows of the context's grid; 0 for an empty grid.
    int CellCount() const;
    int LayoutType() const;
    // Sets the perimeter and radius from the focal length and level.
    void SetPerimeter();

    // The working pyramid level: every pixel quantity is at this level.
    unsigned m_nLevel;
    // Panorama columns of one full turn, and the projection radius.
    int32_t m_lPerimeter = 0;
    double m_dRadius = 0.0;
    // Panorama pixels; empty until the canvas layout writes it.
    RECT m_rcCanvas;
    CBlendRecord *m_pBlendRecords = nullptr; // new[] of m_nBlendRecords, row-major cells
    int32_t m_nBlendRecords = 0;
    // The closed row's axis (null for the other layouts).
    CVector3 *m_pAxis = nullptr;
    CStitchContext *m_pContext; // not owned
    // Optional stage timings (not owned).
    ComposeTimings *m_pTimings = nullptr;
};
