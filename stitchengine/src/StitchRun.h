#pragma once
// The stitch driver: the verbs a stitch is made of. Every entry point that
// hands photos over, arranges, stitches or recomposes checks its arguments
// and calls these, in this order:
//
//   StitchEngine_SetImages          HandOver
//   StitchEngine_RemoveImages       Remove
//   StitchEngine_SetOrder           Reorder
//   StitchEngine_Arrange            Arrange, HandOutOrder, HandOutShape
//   StitchEngine_Stitch             Prepare, Start, Stitch, HandOut
//                                   (and, when photos were dropped,
//                                   HandOutShape, KeptPaths)
//   StitchEngine_StitchAuto         Prepare, HandOver, DetectLayout, Start,
//                                   Stitch, HandOutOrder, HandOutShape,
//                                   HandOut
//   StitchEngine_SetControlPoints,  (the user's re-fit and its composition)
//   StitchEngine_SetControlPointList  HandOut
//
// Stitch itself is RegisterConfirmed, Compose and Settle. HandOver,
// Arrange, DetectLayout and Stitch report progress 100 when they fail, so
// the host's progress display ends. Exceptions (of any kind, the host's
// callbacks' too) leave every verb but HandOver; the entry points catch
// them, report 100 where the operation reports progress, and return
// STITCH_E_MEMORY. Each entry point holds a ProgressCall
// (image/EngineGlobals.h) for the call: the host sees 100 once at its end,
// however the call ends.

#include "StitchEngine.h"

#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

class CStitchContext;
struct ComposeTimings;

// The outputs a host asked for; a null one is not written.
struct StitchOutputs {
    STITCH_HANDLE *result = nullptr;
    RECT *crop = nullptr;
    RECT **overlapRects = nullptr;
    int32_t *overlapCount = nullptr; // written only with overlapRects
    uint16_t ***seamPaths = nullptr;
    int32_t *seamCount = nullptr; // written only with seamPaths
};

// Which compositions hand out the overlap and seam lists.
enum class ListsFor {
    // StitchEngine_Stitch: not when the model or the compositor is affine.
    NonAffineStitches,
    // StitchEngine_StitchAuto and the control-point recomposition.
    AllStitches,
};

class CStitchRun {
public:
    explicit CStitchRun(CStitchContext *pContext) : m_pContext(pContext) {}

    // ---- Hand over, remove, reorder ----
    // The first nCount paths become the context's records, in one line (a
    // column for the column layout, a row for every other), with their
    // pyramids; a fixed focal length in millimetres becomes pixels and the
    // affine flag follows the model. The arrangement of earlier photos is
    // forgotten. 0; the level build's failure, or STITCH_E_MEMORY on any
    // exception (the records then gone), after a report of 100.
    int HandOver(int nCount, const QStringList &paths, const StitchImageSize *sizes);
    // Takes the records at the listed indices out (their levels, scratch
    // files and seam paths go with them); the others keep their order. A row
    // or column shortens, a grid keeps its shape. STITCH_E_BADINPUT, nothing
    // changed, for an index out of range or listed twice.
    int Remove(int nRemove, const int32_t *indices);
    // Puts the records into the order of `paths`.
    int Reorder(const QStringList &paths);

    // ---- Arrange or detect the layout ----
    // Orders the photos by direct matching at the coarsest level and fixes
    // the grid's shape. A tile grid whose shape does not hold the count
    // first takes the fewest columns that divide it, and the auto-grid flag
    // is stored; then, unless bAutoGrid, the caller's nCols x nRows must
    // have one cell per photo (else STITCH_E_GEOMETRY, the photos not yet
    // ordered). With bAutoGrid the arrangement chooses the shape, and a
    // tile grid shape with fewer cells than photos (no shape within the
    // limits divides the count) is refused after the ordering
    // (STITCH_E_NOLAYOUT, naming the photo hardest to join with its nearest
    // link). A row, column or ring whose
    // order breaks only at photos that link to no other, or none of whose
    // links the content bears out, is ordered without them; they trail, for
    // the stitch of that shape to drop.
    int Arrange(bool bAutoGrid, int nCols, int nRows, int nMaxCols, int nMaxRows);
    // Chooses the layout of the photos handed over (row, column, closed row
    // or grid) and orders them for it; a refusal names the row's nearest
    // miss.
    int DetectLayout();
    // After the detection or the stitch of its layout refused the photos
    // at the link the context names (m_unconfirmed): a detail shot at
    // either end of it (a part of another photo's view enlarged, told by
    // the photos' features) trails, and the layout is detected again over
    // the others. STITCH_E_NOLAYOUT, the records and the link named as
    // they were, when none is found or the others are refused too.
    int DetectWithoutDetailShots();
    // After the stitch of a row, column or ring of nCols x nRows (every
    // photo held) refused its photos at the link the context names: the
    // detail shots at either end of it (told as DetectWithoutDetailShots
    // tells them) among the photos the stitch started with trail them, and
    // the same shape is stitched again, dropping and naming them.
    // STITCH_E_NOLAYOUT, the records, their arrangement and the link named
    // as they were, when none is found or the stitch is refused again.
    int StitchWithoutDetailShots(int nCols, int nRows, ComposeTimings *pTimings);
    // How a stitch whose confirmation dropped photos orders the photos
    // again without a detail shot found among them (RegisterWithoutDetailShots):
    // not at all (the default), by the arrangement of the shape Start was
    // given, or by the layout detection.
    enum class OrderAgain { Never, Arrange, Detect };
    void SetOrderAgainWithoutShots(OrderAgain again) { m_orderAgain = again; }

    // ---- The stitch ----
    // The context's temporary folder (false when it cannot be made: the
    // scratch store says why), the background, the fine-tune flag cleared.
    bool Prepare(COLORREF background);
    // The stitch starts from nCols x nRows cells (a shape the photos held
    // fill); the trailing photos an arrangement of that shape left out are
    // dropped here. False, the shape as it was, for a shape of more cells
    // than photos held (the entry points check the shape before).
    bool Start(int nCols, int nRows);
    // RegisterConfirmed (and RegisterWithoutDetailShots where it dropped
    // photos), Compose and Settle; progress 100 on failure.
    int Stitch(ComposeTimings *pTimings);
    // Registers the grid and confirms every link the composition joins
    // along (registration/LinkConfirm.h): 0 when every link holds, the
    // photos that could not be placed taken out and the rest registered
    // again where a row or column allows it; STITCH_E_NOLAYOUT when the
    // layout cannot be confirmed (the context names the weakest link); or
    // the registration's own failure. A grid whose rows the coarse pass put
    // at one offset from each other is registered again from one level
    // finer before anything is dropped or refused.
    int RegisterConfirmed();
    // The composition at the finest level, with an optional record of where
    // its time goes.
    int Compose(ComposeTimings *pTimings);
    // After the stitch: on success the records of dropped photos are
    // released; a cancelled stitch that dropped photos, and a refused one,
    // put the photos back in the order and shape Start saw.
    void Settle(int nResult);
    // After an exception out of the stitch before it settled: as after a
    // cancel, every photo Start saw held again in its order and shape
    // (nothing before Start).
    void SettleAfterException();

    // ---- Hand out ----
    // Whether the registration dropped photos: the shape differs from Start's.
    bool ShapeChanged() const;
    // Whether the photos that stayed lie in another order than Start's (two
    // photos the confirmation turned around keep the shape).
    bool OrderChanged() const;
    // The paths of the photos that stayed, in grid order.
    QStringList KeptPaths() const;
    // The grid's columns and rows.
    void HandOutShape(int32_t *cols, int32_t *rows) const;
    // The paths of the first nPhotos records written over the first entries
    // of `paths` (appended past its end); the entries from there up to
    // nHanded, photos handed over that did not stay, leave the list.
    void HandOutOrder(QStringList &paths, int nPhotos, int nHanded) const;
    // The result image, its crop and the overlap and seam lists (both
    // owned by the context) into the outputs given.
    void HandOut(const StitchOutputs &outputs, ListsFor lists) const;

private:
    CStitchContext *m_pContext;
    // Puts the photos back in the order and shape Start saw.
    void PutBack();
    // After RegisterConfirmed dropped photos of a row or column: a detail
    // shot at either end of a link it refused (a part of another photo
    // held enlarged, told by its features where the part shrunk shows in
    // that photo at all, PartShrunkAnywhere) may have taken a real photo's
    // place. The photos are then ordered again without the shots (as
    // m_orderAgain says) and registered from there; that stands when it
    // keeps every photo the first registration kept but the shots.
    // Otherwise, and where no shot is found, the first registration
    // stands (registered again from Start's order when it was left). The
    // registration's result.
    int RegisterWithoutDetailShots();
    // The detail shots RegisterWithoutDetailShots looks for.
    QStringList DetailShotsAtRefusedLinks();
    // The photos held, less the shots, ordered as m_orderAgain says for
    // Start (the shots trail, beyond the count or set aside); on failure
    // (STITCH_E_NOLAYOUT where no order holds) the photos as they were held.
    int OrderWithoutShots(const QStringList &shots);
    // The photos set aside by an arrangement of the held photos, and the
    // shots, trail them; the others are arranged alone (Arrange's
    // arrangement without some photos). On failure the photos as they were.
    int ArrangeWithoutShots(const QStringList &shots);
    // The shots trail the other photos held, and the layout is detected over
    // those (DetectLayout's detection). On failure the photos as they were
    // held, and the refusal it names.
    int DetectWithoutShots(const QStringList &shots);
    // Start again from `order` (every photo held, in the order Start is to
    // see them) and the shape nCols x nRows.
    bool StartOver(const QStringList &order, int nCols, int nRows);

    // What Start saw: the records held, in their order, and the shape.
    bool m_bStarted = false;
    bool m_bSettled = false;
    QStringList m_startOrder;
    int m_nHeld = 0;
    int m_nStartCols = 0;
    int m_nStartRows = 0;
    // The photos Start kept after an arrangement's set-aside ones.
    int m_nStartKept = 0;
    // The links RegisterConfirmed's rounds refused (paths).
    std::vector<std::pair<QString, QString>> m_refused;
    OrderAgain m_orderAgain = OrderAgain::Never;
};
