#pragma once
// Exposure and colour balance between neighbouring photos before they are
// warped. Every photo gets three 256-entry tables (blue, green, red) that put
// its values on the tonal scale of one reference photo: each photo is linked
// to its already balanced neighbour by tone curves fitted between the two
// sides of their overlap, with the neighbour's tables applied on top. A
// closed 360-degree row is left as it is (identity tables).
//
// Constructed on the caller's stack for one Run on the engine's calling
// thread; reports progress from 80 to 100 unless quiet, and a cancel at a
// report ends the run with -1.

#include <cstdint>

class CStitchContext;
enum class PairSide;
class CStitchImage;
class CToneCurveFit;

class CColorBalance {
public:
    explicit CColorBalance(CStitchContext *pContext);
    ~CColorBalance();

    // Balances the photos of the context's layout from the pyramid level
    // `nLevel`. 0, -1 cancelled, -3 a level (or a photo of a row or column)
    // missing, -4 a pair's overlap rectangle empty, -5 a tile grid with
    // fewer than two rows or no cells.
    int Run(int nLevel, bool bQuiet);

    // The steps of Run, usable on their own.
    int BalanceRow(int nLevel);
    int BalanceColumn(int nLevel);
    int BalanceRing();
    int BalanceGrid(int nLevel);

    // Six 256-entry histograms into pBlock: blue, green, red of the first
    // photo's side of the pair's overlap, then of the second photo's side.
    // The first cell is the left (upper) photo of the pair.
    int PairHistograms(uint32_t *pBlock, int64_t firstCell, int64_t secondCell, int nLevel, PairSide side);

    // The reference among n one-side histograms (768 counts each, pair by
    // pair, first side then second side): the widest tonal range, ties
    // within 10 % going to the brighter median; with three or more, the
    // pick is made again among the other photos' histograms.
    static int ChooseReference(const uint32_t *pHistograms, int n);

private:
    // Balances the strip of row 0 (pairs to the right) or of column 0
    // (pairs below), outwards from its reference photo.
    int BalanceStrip(int nLevel, PairSide along);
    // The three tables of pDest := pFrom's tables after the tone curves
    // that map pSourceSide's histograms onto pTargetSide's.
    int Link(CToneCurveFit &fit, CStitchImage *pDest, const CStitchImage *pFrom, const uint32_t *pTargetSide,
             const uint32_t *pSourceSide, float *pProgress, float fStep);

    CStitchContext *m_pContext;
    bool m_bQuiet = false;
};

// Sets the three tables of a record to the identity.
void SetIdentityTables(CStitchImage &record);
