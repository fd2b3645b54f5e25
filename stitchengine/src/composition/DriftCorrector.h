#pragma once
// Drift correction: one additive brightness offset per photo (in 8-bit
// channel units), so that the mean brightness of neighbouring photos agrees
// where they overlap. Every neighbour pair's difference of mean pixel
// values is measured on the coarsest pyramid level; the closed 360 degree
// row spreads the accumulated differences around the ring and shares its
// closing error evenly, rows, columns and grids relax the offsets.
//
// Runs on the caller's thread once per composition; reports no failure.

class CGridCellList;
class CStitchContext;
struct NeighbourPair;

class CDriftCorrector {
public:
    explicit CDriftCorrector(CStitchContext *pContext) : m_pContext(pContext) {}
    ~CDriftCorrector() = default;

    // The closed 360 degree row (the photos of grid row 0).
    void CorrectRing();
    // Rows, columns and grids.
    void Correct();

    // Writes A's right difference when both cells share a row, else A's
    // lower difference: B's mean minus A's mean over their overlap, 0 when
    // the overlap is empty, too dark or too bright, or an image is missing.
    void MeasurePair(int nColA, int nRowA, int nColB, int nRowB);
    // The same for a pair of the grid's walk: the head's difference of the
    // pair's side.
    void MeasurePair(const NeighbourPair &pair);
    // The ring's offsets from the right differences already measured.
    void SpreadRing();
    // 50 relaxation sweeps over the listed cells.
    void Relax(const CGridCellList &cells);
    void RelaxSweep(const CGridCellList &cells);

private:
    CStitchContext *m_pContext;
};
