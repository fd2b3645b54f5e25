#pragma once
// Exposure and colour balance between neighbouring photos before they are
// warped. Every photo gets three 256-entry tables (blue, green, red) that put
// its values on a common tonal scale: each photo is linked to its already
// balanced neighbour by tone curves fitted between the two sides of their
// overlap, with the neighbour's tables applied on top, outwards from a
// reference photo of middle brightness. The tables of all photos together
// then keep the photos' own overall level and colour: no table pushes
// values into white that were not white in the photo, the means of all
// photos through their tables are those of the photos themselves, and no
// photo is made more than kMaxGain times brighter or darker. A grey photo
// is balanced in level only and stays grey, and a link to or from one
// carries no colour. A closed 360-degree row is left as it is (identity
// tables).
//
// Constructed on the caller's stack for one Run on the engine's calling
// thread; reports progress from 80 to 100 unless quiet, and a cancel at a
// report ends the run with STITCH_CANCELLED.

#include <cstdint>

class CStitchContext;
enum class PairSide;
class CStitchImage;
class CToneCurveFit;

class CColorBalance {
public:
    // A photo's gain over its own mean level (per channel) stays within
    // [1 / kMaxGain, kMaxGain].
    static constexpr double kMaxGain = 3.0;

    // One photo as a whole at the balance level.
    struct PhotoTone {
        uint32_t nHistogram[3][256] = {}; // blue, green, red
        bool bGrey = false;               // its channels agree within 2 levels on 99 % of its pixels
    };

    explicit CColorBalance(CStitchContext *pContext);
    ~CColorBalance();

    // Balances the photos of the context's layout from the pyramid level
    // `nLevel`. STITCH_OK; STITCH_CANCELLED; STITCH_E_BADINPUT a level (or a
    // photo of a row or column) missing; STITCH_E_GEOMETRY a pair's overlap
    // rectangle empty; STITCH_E_NOLAYOUT a tile grid with fewer than two rows
    // or no cells.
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

    // The whole photo's histograms and whether it is grey, from the level.
    int PhotoHistograms(CStitchImage *pRecord, int nLevel, PhotoTone *pTone);

    // The reference among n photos: the one of middle mean level (the
    // darker of the two middle ones for an even count), so that the links
    // darken about as many photos as they brighten. -1 when n is 0.
    static int ChooseReference(const PhotoTone *pTones, int n);

    // After the links: takes out of each photo's tables the white they
    // would add, scales all tables so that the photos' mean levels per
    // channel are kept (grey photos by the level alone) and bounds every
    // photo's gain. Tables of a grey photo stay equal.
    static void KeepOverallTone(CStitchImage *const *ppRecords, const PhotoTone *pTones, int n);

private:
    // Balances the strip of row 0 (pairs to the right) or of column 0
    // (pairs below), outwards from its reference photo.
    int BalanceStrip(int nLevel, PairSide along);
    // The three tables of pDest: tone curves fitted from pSourceSide's
    // histograms onto pTargetSide's as pFrom's tables show them (pFrom's
    // tables alone when a side is empty). bLevelOnly: one curve fitted on
    // all three channels together serves every channel.
    int Link(CToneCurveFit &fit, CStitchImage *pDest, const CStitchImage *pFrom, const uint32_t *pTargetSide,
             const uint32_t *pSourceSide, bool bLevelOnly, bool bGreyDest, float *pProgress, float fStep);

    CStitchContext *m_pContext;
    bool m_bQuiet = false;
};

// Sets the three tables of a record to the identity.
void SetIdentityTables(CStitchImage &record);
