#pragma once
// Direct alignment of two neighbouring photos at the coarsest pyramid level:
// an exhaustive search over integer offsets, with a second look at ten small
// rotations near the promising offsets. The score compares each pixel's
// deviation from its 3 x 3 mean, channel by channel, where the photos have
// edges.
//
// Runs on the engine's calling thread; holds no process-wide state except the
// similarity table, which is built once and only read afterwards.

#include "base/KernelForm.h"

#include <cstdint>
#include <memory>
#include <vector>

class CImage;

// The residuals of a photo as single-precision planes for the vector score
// path: per channel (blue, green, red) the residual clamped to -226 … 226
// as the table weighs it, and for the photo searched in also 512 times it
// and its square (0.5 where it is 0, which keeps 0 / 0 out and leaves the
// weight 0). Every product and sum of the weight's formula is then exact
// in single precision, and the truncated quotient equals the table's entry
// for every residual pair. Each plane has 64 spare floats at its end so that
// a run of 64 pixels may be read from any pixel.
struct SimilarityPlanes {
    std::vector<float> m_values;
    std::vector<float> m_scaled;
    std::vector<float> m_squares;
    size_t m_nPlane = 0; // floats per plane, spares included

    // `count` residual triples (blue, green, red); `bSearchedIn` adds the
    // scaled and squared planes.
    void Build(const int16_t *residuals, size_t count, bool bSearchedIn);
};

// The table part of one run of up to 64 pixels: for each bit i set in
// `both`, the similarities of the residual triples i (from `resA` / `resB`,
// or pixel index + i of the planes) summed into *pTotal, and *pStrong
// counting those whose sum passes 384. The plain form reads the table; the
// AVX2 form (for a processor with AVX2 and POPCNT; the aligner's vector form
// takes it where the processor has them) computes the same weights.
void SimilarityRunPlain(uint64_t both, const int16_t *resA, const int16_t *resB, int64_t *pTotal, int *pStrong);
void SimilarityRunAvx2(uint64_t both, const SimilarityPlanes &a, size_t indexA, const SimilarityPlanes &b,
                       size_t indexB, int64_t *pTotal, int *pStrong);

// Per-photo data of the search: edge map and per-channel residuals.
struct CAlignImage {
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nEdgeThreshold = 26;
    std::vector<uint8_t> m_edges;     // width x height, rows as stored
    std::vector<int16_t> m_residuals; // three per pixel: blue, green, red
    // One bit per pixel, set where the edge strength passes the threshold
    // the bits were made with; m_nWords words per row (one spare).
    std::vector<uint64_t> m_edgeBits;
    int m_nWords = 0;
    int m_nBitsThreshold = -1;
    SimilarityPlanes m_planes; // made for the vector form only

    // Builds both maps from a 24-bit pixel block (rows of `stride` bytes).
    void Build(const uint8_t *bits, int stride, int width, int height);
};

// Photo B's data turned by a small angle about its centre.
struct CRotatedAlignImage {
    double m_dMinX = 0, m_dMinY = 0, m_dMaxX = 0, m_dMaxY = 0; // extent relative to the centre
    double m_dAngle = 0;                                       // radians
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nEdgeThreshold = 26;
    std::vector<uint8_t> m_edges; // 255 marks a cell outside the photo
    std::vector<int16_t> m_residuals;
    // Bit rows as CAlignImage's, and a second set marking the cells inside
    // the photo.
    std::vector<uint64_t> m_edgeBits;
    std::vector<uint64_t> m_insideBits;
    int m_nWords = 0;
    int m_nBitsThreshold = -1;
    SimilarityPlanes m_planes; // made for the vector form only

    void Build(const CAlignImage &source, double angle, bool bPlanes);
};

class CPairAligner {
public:
    // Reads both level images (24-bit; each is locked while it is read).
    // The scores run in the form given: the vector form is the AVX2 one
    // where the processor has AVX2 and POPCNT (both give the same scores).
    CPairAligner(CImage *pA, CImage *pB, kernels::Form form = kernels::Best());
    // The same from plain 24-bit pixel blocks; without `bTurned`, as with
    // Reload, the aligner only scores B unturned.
    CPairAligner(const uint8_t *bitsA, int strideA, int widthA, int heightA, const uint8_t *bitsB, int strideB,
                 int widthB, int heightB, kernels::Form form = kernels::Best(), bool bTurned = true);
    ~CPairAligner();
    CPairAligner(const CPairAligner &) = delete;
    // Reads two other level images as the constructor does, keeping the
    // buffers: one aligner serves a pass over many pairs without giving its
    // memory back and taking it again for each. Without `bTurned` the
    // turned copies of B are not made: the aligner then only scores B
    // unturned (ScoreAt), it does not search.
    void Reload(CImage *pA, CImage *pB, bool bTurned = true);
    CPairAligner &operator=(const CPairAligner &) = delete;

    // Searches the inclusive rectangle of offsets of B's origin in A. Writes
    // the offset only when some cell is chosen: callers initialise it.
    // Always returns STITCH_OK.
    int Search(int xMin, int yMin, int xMax, int yMax, int *pDx, int *pDy, double *pAngle, double *pScore) const;

    // Score of B moved by (dx, dy), unturned; the strong-match count beside it.
    double ScoreAt(int dx, int dy, int *pStrong) const;
    // Score of the turned copy `index` (0 … 9) with its centre moved by (dx, dy).
    double ScoreTurnedAt(int index, int dx, int dy, int *pStrong) const;

    const CAlignImage &ImageA() const { return m_a; }
    const CAlignImage &ImageB() const { return m_b; }
    const CRotatedAlignImage &Turned(int index) const { return *m_turned[index]; }

    // The similarity of two residuals (-256 … 256); residuals beyond the
    // table's ±226 are weighted as ±226.
    static int Similarity(int a, int b);

private:
    void BuildTurned();
    void Prepare(kernels::Form form, bool bTurned = true);

    CAlignImage m_a;
    CAlignImage m_b;
    const int16_t *m_pTable; // shared, process-wide, read only
    std::unique_ptr<CRotatedAlignImage> m_turned[10];
    bool m_bVector = false; // the path is the vector one and the processor runs it
    bool m_bTurned = false; // the turned copies are B's
    kernels::Form m_form;
};

// Inspection renders: both photos on one canvas, B moved by (dx, dy) (and
// turned by `angle` about its centre); overlap averaged, elsewhere white.
// Return a StitchResult code; `pOut` receives a new owned 24-bit image.
int RenderPairPreview(CImage *pA, CImage *pB, int dx, int dy, CImage *pOut);
int RenderPairPreviewTurned(CImage *pA, CImage *pB, int dx, int dy, double angle, CImage *pOut);
