// The stitch driver behind the entry points: how every call's progress
// ends, what a refused, cancelled or throwing stitch puts back, the photos
// an arrangement left to drop, the order and lists handed out, the
// fine-tune flag, and exceptions of any kind from the host's loader and
// progress callback, and in the entry points that call back neither.

#include "StitchEngine.h"
#include "StitchRun.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_scratch.h"
#include "support_spherescene.h"
#include "support_stitchviews.h"

#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using enginetest::EngineHost;

namespace {

using stitchtest::RowViews;

struct Session : enginetest::EngineSession {
    Session() : EngineSession(enginetest::viewPath) {}

    // StitchEngine_Stitch of cols x rows with every output asked for.
    int stitch(int32_t *cols, int32_t *rows, QStringList *kept = nullptr)
    {
        return StitchEngine_Stitch(ctx, 0, cols, rows, kept, &result, &rects, &rectCount, &seams, &seamCount, &crop);
    }

    int stitch(int32_t cols, int32_t rows, QStringList *kept = nullptr) { return stitch(&cols, &rows, kept); }

    // The records' paths, all that are held.
    QStringList records() const
    {
        QStringList out;
        for (int i = 0; i < ctx->m_grid.m_nCapacity; ++i) {
            out.append(at(i).m_photo.strPath);
        }
        return out;
    }

    STITCH_HANDLE result = nullptr;
    RECT *rects = nullptr;
    int32_t rectCount = -1;
    uint16_t **seams = nullptr;
    int32_t seamCount = -1;
    RECT crop = {0, 0, 0, 0};
};

StitchCell Cell(int col, int row)
{
    return (int64_t(row) << 32) | uint32_t(col);
}

// Photos of three unrelated scenes, the size of the views.
std::vector<fixtures::Bgr24> UnrelatedScenes(int n)
{
    std::vector<fixtures::Bgr24> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(fixtures::scene(stitchtest::kViewWidth, stitchtest::kViewHeight, 11u + 4231u * uint32_t(k)));
    }
    return out;
}

// The last reports of a sweep, for a failure's message.
std::string SweepEnd(const std::vector<int> &progress)
{
    std::string out;
    for (size_t i = progress.size() > 8 ? progress.size() - 8 : 0; i < progress.size(); ++i) {
        out += std::to_string(progress[i]) + " ";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Progress ends once at 100
// ---------------------------------------------------------------------------

enum class Ending { Success, Refusal, Cancel, Exception };

const char *EndingName(Ending e)
{
    switch (e) {
    case Ending::Success:
        return "success";
    case Ending::Refusal:
        return "refusal";
    case Ending::Cancel:
        return "cancel";
    case Ending::Exception:
        return "exception";
    }
    return "?";
}

// One entry point's call ending one way: `prepare` makes the session (the
// progress of what it does forgotten) and sets the host up for the ending,
// `call` makes the call; `expected` is what it returns.
struct ProgressCase {
    const char *entry;
    Ending ending;
    std::function<bool(Session &)> prepare;
    std::function<int(Session &)> call;
    int expected;
};

// A row of three views handed over, or for a refusal two photos that the
// arrangement links to nothing (dark and light bands across and down) or
// two unrelated scenes, which only the stitch's confirmation refuses.
std::vector<fixtures::Bgr24> Photos(Ending ending, bool bArrange = false)
{
    if (ending != Ending::Refusal) {
        return stitchtest::RenderViews(RowViews(3));
    }
    if (bArrange) {
        const int w = stitchtest::kViewWidth;
        const int h = stitchtest::kViewHeight;
        return {fixtures::bands(w, h, true), fixtures::bands(w, h, false)};
    }
    return UnrelatedScenes(2);
}

bool HandedOver(Session &s, Ending ending, bool bArrange = false)
{
    const bool ok = s.open(STITCH_HORIZONTAL, Photos(ending, bArrange)) == STITCH_OK;
    s.host.progress.clear();
    return ok;
}

// A row of three views stitched, the fine-tune pair read.
ControlPointPair g_pairs[3];
bool Stitched(Session &s)
{
    if (!HandedOver(s, Ending::Success) || s.stitch(3, 1) != STITCH_OK ||
        StitchEngine_GetControlPoints(s.ctx, Cell(0, 0), true, g_pairs) != STITCH_OK) {
        return false;
    }
    g_pairs[1].ptNeighbour.x += 2;
    s.host.progress.clear();
    return true;
}

void SetUpEnding(Session &s, Ending ending, int cancelAt = 2)
{
    if (ending == Ending::Cancel) {
        s.host.cancelAtReport = cancelAt;
    } else if (ending == Ending::Exception) {
        s.host.throwOnLoad = EngineHost::Throw::Other;
    }
}

std::vector<ProgressCase> ProgressCases()
{
    std::vector<ProgressCase> cases;
    for (const Ending e : {Ending::Success, Ending::Refusal, Ending::Cancel, Ending::Exception}) {
        // The hand-over: a refusal is a photo the host cannot load.
        cases.push_back({"SetImages", e,
                         [e](Session &s) {
                             s.hold(stitchtest::RenderViews(RowViews(2)));
                             if (e == Ending::Refusal) {
                                 s.paths[1] = QStringLiteral("missing");
                             }
                             SetUpEnding(s, e);
                             return s.create(STITCH_HORIZONTAL);
                         },
                         [](Session &s) { return StitchEngine_SetImages(s.ctx, 2, s.paths, s.sizes.data()); },
                         e == Ending::Success   ? STITCH_OK
                         : e == Ending::Refusal ? STITCH_E_BADINPUT
                         : e == Ending::Cancel  ? STITCH_CANCELLED
                                                : STITCH_E_MEMORY});
        const int stitchResult = e == Ending::Success   ? STITCH_OK
                                 : e == Ending::Refusal ? STITCH_E_NOLAYOUT
                                 : e == Ending::Cancel  ? STITCH_CANCELLED
                                                        : STITCH_E_MEMORY;
        cases.push_back({"Stitch", e,
                         [e](Session &s) {
                             const bool ok = HandedOver(s, e);
                             SetUpEnding(s, e);
                             return ok;
                         },
                         [e](Session &s) { return s.stitch(e == Ending::Refusal ? 2 : 3, 1); }, stitchResult});
        cases.push_back({"StitchAuto", e,
                         [e](Session &s) {
                             s.hold(Photos(e));
                             SetUpEnding(s, e);
                             return s.create(STITCH_HORIZONTAL);
                         },
                         [](Session &s) {
                             enginetest::AutoOutputs out{int32_t(s.paths.size()), 1};
                             return s.stitchAuto(out);
                         },
                         stitchResult});
        if (e != Ending::Exception) {
            // The arrangement works on levels the hand-over built: it loads
            // nothing.
            cases.push_back({"Arrange", e,
                             [e](Session &s) {
                                 const bool ok = HandedOver(s, e, true);
                                 SetUpEnding(s, e);
                                 return ok;
                             },
                             [](Session &s) {
                                 int32_t cols = int32_t(s.paths.size());
                                 int32_t rows = 1;
                                 return StitchEngine_Arrange(s.ctx, &s.paths, &cols, &rows, false, 8, 8);
                             },
                             e == Ending::Success   ? STITCH_OK
                             : e == Ending::Refusal ? STITCH_E_NOLAYOUT
                                                    : STITCH_CANCELLED});
        }
        // The re-fit after a stitch: a refusal is a photo the host can no
        // longer load.
        cases.push_back({"SetControlPoints", e,
                         [e](Session &s) {
                             const bool ok = Stitched(s);
                             SetUpEnding(s, e);
                             if (e == Ending::Refusal) {
                                 s.host.photos.clear();
                             }
                             return ok;
                         },
                         [](Session &s) {
                             return StitchEngine_SetControlPoints(s.ctx, g_pairs, Cell(0, 0), true, &s.result, &s.rects,
                                                                  &s.rectCount, &s.seams, &s.seamCount, &s.crop);
                         },
                         e == Ending::Success   ? STITCH_OK
                         : e == Ending::Refusal ? STITCH_E_BADINPUT
                         : e == Ending::Cancel  ? STITCH_CANCELLED
                                                : STITCH_E_MEMORY});
    }
    return cases;
}

// Every entry point that reports progress ends it with one report of 100,
// however the call ends: the host's progress display closes once, and
// nothing reports after it.
TEST(StitchRun, ProgressEndsOnceAtHundredHoweverTheCallEnds)
{
    for (const ProgressCase &c : ProgressCases()) {
        const std::string name = std::string(c.entry) + " " + EndingName(c.ending);
        SCOPED_TRACE(name);
        Session s;
        ASSERT_TRUE(c.prepare(s));
        const int rc = c.call(s);
        EXPECT_EQ(rc, c.expected);
        const std::vector<int> &p = s.host.progress;
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back(), 100) << SweepEnd(p);
        EXPECT_TRUE(p.size() < 2 || p[p.size() - 2] != 100) << SweepEnd(p);
    }
}

// ---------------------------------------------------------------------------
// What a refused or cancelled stitch puts back
// ---------------------------------------------------------------------------

// Two unrelated scenes, then a row of three views: "view0", "view1" the
// scenes, "view2" .. "view4" the row.
std::vector<fixtures::Bgr24> ScenesThenRow()
{
    std::vector<fixtures::Bgr24> photos = UnrelatedScenes(2);
    for (fixtures::Bgr24 &view : stitchtest::RenderViews(RowViews(3))) {
        photos.push_back(std::move(view));
    }
    return photos;
}

// A refused stitch of fewer cells than photos held leaves every photo held:
// a later stitch may take more of them.
TEST(StitchRun, ARefusedStitchOfFewerCellsKeepsEveryPhotoHeld)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, ScenesThenRow()), STITCH_OK);
    const QStringList handed = s.records();
    int32_t cols = 2;
    int32_t rows = 1;
    ASSERT_EQ(s.stitch(&cols, &rows), STITCH_E_NOLAYOUT);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(s.ctx->m_grid.m_nCount, 5);
    EXPECT_EQ(s.records(), handed);

    QStringList order = {"view2", "view3", "view4", "view0", "view1"};
    ASSERT_EQ(StitchEngine_SetOrder(s.ctx, &order), STITCH_OK);
    QStringList kept;
    EXPECT_EQ(s.stitch(3, 1, &kept), STITCH_OK);
    EXPECT_TRUE(kept.isEmpty()) << "nothing dropped";
}

// A row of two views with a flat photo between them: the arrangement puts
// the flat one last, for the stitch to drop at its start.
struct ArrangedWithADrop : Session {
    bool ok = false;

    ArrangedWithADrop()
    {
        std::vector<fixtures::Bgr24> photos = stitchtest::RenderViews(RowViews(2));
        photos.push_back(fixtures::solid(stitchtest::kViewWidth, stitchtest::kViewHeight, 250, 10, 10));
        if (open(STITCH_HORIZONTAL, photos, {0, 2, 1}) != STITCH_OK) {
            return;
        }
        int32_t cols = 3;
        int32_t rows = 1;
        ok = StitchEngine_Arrange(ctx, &paths, &cols, &rows, false, 8, 8) == STITCH_OK && cols == 3 &&
             paths == QStringList({"view0", "view1", "view2"}) && ctx->m_nArrangedKept == 2;
        host.progress.clear();
    }
};

// Start drops the photos the arrangement left out, and a stitch that ends
// without a panorama puts back every photo it started from, in that order.
TEST(StitchRun, StartDropsWhatTheArrangementLeftOutAndSettlePutsItBack)
{
    ArrangedWithADrop s;
    ASSERT_TRUE(s.ok);
    const QStringList arranged = s.records();
    for (const int rc : {STITCH_E_NOLAYOUT, STITCH_CANCELLED}) {
        SCOPED_TRACE(rc);
        CStitchRun run(s.ctx);
        ASSERT_TRUE(run.Start(3, 1));
        EXPECT_EQ(s.ctx->m_grid.m_nCols, 2);
        EXPECT_EQ(s.ctx->m_grid.m_nCount, 2);
        EXPECT_TRUE(run.ShapeChanged());
        run.Settle(rc);
        EXPECT_EQ(s.ctx->m_grid.m_nCols, 3);
        EXPECT_EQ(s.ctx->m_grid.m_nCount, 3);
        EXPECT_EQ(s.records(), arranged);
    }
}

// Through the entry point: a stitch cancelled, or whose host's progress
// callback throws, at the registration's start holds every photo again in
// the order arranged; stitched again, the photos drop as before.
TEST(StitchRun, AStitchCancelledOrThrowingAfterItsStartPutsBackEveryPhoto)
{
    for (const Ending ending : {Ending::Cancel, Ending::Exception}) {
        SCOPED_TRACE(EndingName(ending));
        ArrangedWithADrop again;
        ASSERT_TRUE(again.ok);
        const QStringList arranged = again.records();
        if (ending == Ending::Cancel) {
            again.host.cancelAtReport = 1;
        } else {
            again.host.throwOnProgress = EngineHost::Throw::Other;
            again.host.throwAtReport = 1;
        }
        QStringList kept;
        int32_t cols = 3;
        int32_t rows = 1;
        EXPECT_EQ(again.stitch(&cols, &rows, &kept), ending == Ending::Cancel ? STITCH_CANCELLED : STITCH_E_MEMORY);
        EXPECT_EQ(cols, 3);
        EXPECT_EQ(again.ctx->m_grid.m_nCount, 3);
        EXPECT_EQ(again.records(), arranged);
        again.host.cancelAtReport = -1;
        again.host.throwOnProgress = EngineHost::Throw::Nothing;
        ASSERT_EQ(again.stitch(&cols, &rows, &kept), STITCH_OK);
        EXPECT_EQ(cols, 2);
        EXPECT_EQ(kept, QStringList({"view0", "view1"}));
    }
}

// A start of more cells than the photos held is refused: the shape and
// the count stay, and no photo the arrangement left out is dropped.
TEST(StitchRun, StartRefusesMoreCellsThanPhotosHeld)
{
    ArrangedWithADrop s;
    ASSERT_TRUE(s.ok);
    CStitchRun run(s.ctx);
    EXPECT_FALSE(run.Start(4, 1));
    EXPECT_EQ(s.ctx->m_grid.m_nCols, 3);
    EXPECT_EQ(s.ctx->m_grid.m_nRows, 1);
    EXPECT_EQ(s.ctx->m_grid.m_nCount, 3);
}

// ---------------------------------------------------------------------------
// What is handed out
// ---------------------------------------------------------------------------

// The paths of the photos that stayed replace the first entries of the
// host's list; those of photos handed over that did not stay leave it; the
// entries past the photos handed over stay as they were.
TEST(StitchRun, HandOutOrderListsThePhotosThatStayed)
{
    Session s;
    std::vector<fixtures::Bgr24> photos;
    for (int k = 0; k < 4; ++k) {
        photos.push_back(fixtures::noise(80, 60, uint32_t(k + 1)));
    }
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos), STITCH_OK);
    struct Case {
        const char *name;
        QStringList before;
        int photos;
        int handed;
        QStringList after;
    };
    const Case cases[] = {
        {"every photo stayed", {"a", "b", "c", "d"}, 4, 4, {"view0", "view1", "view2", "view3"}},
        {"one dropped", {"a", "b", "c", "d"}, 3, 4, {"view0", "view1", "view2"}},
        {"two dropped", {"a", "b", "c", "d"}, 2, 4, {"view0", "view1"}},
        {"entries past those handed over", {"a", "b", "c", "d", "e"}, 3, 4, {"view0", "view1", "view2", "e"}},
        {"a shorter list grows", {"a"}, 2, 2, {"view0", "view1"}},
    };
    for (const Case &c : cases) {
        QStringList paths = c.before;
        CStitchRun(s.ctx).HandOutOrder(paths, c.photos, c.handed);
        EXPECT_EQ(paths, c.after) << c.name;
    }
}

// StitchEngine_Stitch hands out the overlap and seam lists only for the
// models and compositors that join photos along seams: not when the model
// or the compositor is affine. The other callers get them always.
TEST(StitchRun, HandOutListsFollowTheModelAndTheCompositor)
{
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, stitchtest::RenderViews(RowViews(3))), STITCH_OK);
    ASSERT_EQ(s.stitch(3, 1), STITCH_OK);
    ASSERT_EQ(s.ctx->m_nModel, MODEL_ROTATION);
    ASSERT_EQ(s.ctx->m_nCompositor, COMPOSITOR_STRIP);
    struct Case {
        const char *name;
        int model;
        int compositor;
        ListsFor lists;
        bool written;
    };
    const Case cases[] = {
        {"rotation, strip", MODEL_ROTATION, COMPOSITOR_STRIP, ListsFor::NonAffineStitches, true},
        {"fixed focal, grid", MODEL_FIXED_FOCAL, COMPOSITOR_GRID, ListsFor::NonAffineStitches, true},
        {"affine model, strip", MODEL_AFFINE, COMPOSITOR_STRIP, ListsFor::NonAffineStitches, false},
        {"affine model, grid", MODEL_AFFINE, COMPOSITOR_GRID, ListsFor::NonAffineStitches, false},
        {"affine compositor", MODEL_ROTATION, COMPOSITOR_AFFINE, ListsFor::NonAffineStitches, false},
        {"affine model, every model", MODEL_AFFINE, COMPOSITOR_STRIP, ListsFor::AllStitches, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.ctx->m_nModel = c.model;
        s.ctx->m_nCompositor = c.compositor;
        STITCH_HANDLE result = nullptr;
        RECT crop = {-1, -1, -1, -1};
        RECT *rects = nullptr;
        int32_t rectCount = -1;
        uint16_t **seams = nullptr;
        int32_t seamCount = -1;
        CStitchRun(s.ctx).HandOut(StitchOutputs{&result, &crop, &rects, &rectCount, &seams, &seamCount}, c.lists);
        EXPECT_EQ(result, s.ctx->m_hResult);
        EXPECT_EQ(crop.right, s.ctx->m_rcCrop.right);
        EXPECT_EQ(rects != nullptr, c.written);
        EXPECT_EQ(rectCount, c.written ? 2 : -1);
        EXPECT_EQ(seams != nullptr, c.written);
        EXPECT_EQ(seamCount, c.written ? 2 : -1);
    }
    s.ctx->m_nModel = MODEL_ROTATION;
    s.ctx->m_nCompositor = COMPOSITOR_STRIP;
}

// ---------------------------------------------------------------------------
// Exceptions and the fine-tune flag
// ---------------------------------------------------------------------------

// Whatever the host's loader throws, no exception leaves the engine: the
// call returns STITCH_E_MEMORY and leaves the context as a failure would.
TEST(StitchRun, AnyExceptionFromTheLoaderBecomesAResultCode)
{
    for (const EngineHost::Throw kind : {EngineHost::Throw::BadAlloc, EngineHost::Throw::Other}) {
        SCOPED_TRACE(kind == EngineHost::Throw::BadAlloc ? "bad_alloc" : "another exception");
        Session s;
        ASSERT_TRUE(Stitched(s));
        const QStringList held = s.records();
        const PairPointSet before = s.at(0).m_right.points;
        const double focal = s.ctx->m_dFocal;
        const uint16_t *seam = s.at(0).m_right.pSeam;
        ASSERT_NE(seam, nullptr);
        const CMatrix3 global = s.at(1).m_place.mGlobal;
        s.host.throwOnLoad = kind;

        // From the re-fit's first load on, and from later ones (inside the
        // compositor).
        int rc = 0;
        for (int later = 0; later < 3; ++later) {
            SCOPED_TRACE(later);
            s.host.throwFromLoad = s.host.loads + later;
            ControlPointPair pairs[3] = {g_pairs[0], g_pairs[1], g_pairs[2]};
            EXPECT_NO_THROW(rc = StitchEngine_SetControlPoints(s.ctx, pairs, Cell(0, 0), true, &s.result, &s.rects,
                                                               &s.rectCount, &s.seams, &s.seamCount, &s.crop));
            EXPECT_EQ(rc, STITCH_E_MEMORY);
            // The re-fit is taken back with the composition.
            EXPECT_EQ(std::memcmp(&s.at(0).m_right.points, &before, sizeof before), 0);
            EXPECT_EQ(s.ctx->m_dFocal, focal);
            // The composition's transaction rolled back: the seams and the
            // placements of the panorama the user had.
            EXPECT_EQ(s.at(0).m_right.pSeam, seam);
            EXPECT_EQ(std::memcmp(&s.at(1).m_place.mGlobal, &global, sizeof global), 0);
        }
        s.host.throwFromLoad = 0;

        EXPECT_NO_THROW(rc = s.stitch(3, 1));
        EXPECT_EQ(rc, STITCH_E_MEMORY);
        EXPECT_EQ(s.records(), held);
        EXPECT_EQ(s.ctx->m_grid.m_nCount, 3);

        // From the hand-over's loads on, and from the first load after it.
        for (const int handOverLoads : {0, 3}) {
            s.host.throwFromLoad = s.host.loads + handOverLoads;
            enginetest::AutoOutputs out{3, 1};
            EXPECT_NO_THROW(rc = s.stitchAuto(out));
            EXPECT_EQ(rc, STITCH_E_MEMORY) << handOverLoads;
        }
        s.host.throwFromLoad = 0;

        // The host loads again: the context stitches.
        s.host.throwOnLoad = EngineHost::Throw::Nothing;
        EXPECT_EQ(StitchEngine_SetImages(s.ctx, 3, s.paths, s.sizes.data()), STITCH_OK);
        EXPECT_EQ(s.stitch(3, 1), STITCH_OK);
    }
}

// The probe of the doors into StitchEngine_RemoveImages and
// StitchEngine_SetOrder: neither calls back into the host, so this is how a
// test makes them meet an exception.
EngineHost::Throw g_probeThrows = EngineHost::Throw::Nothing;
void ThrowingProbe()
{
    if (g_probeThrows == EngineHost::Throw::BadAlloc) {
        throw std::bad_alloc();
    }
    throw std::runtime_error("the records cannot be had");
}

// The entry points that never call the loader meet an exception of any
// kind (Arrange from the host's progress callback, at its first report, in
// the middle of its sweep and at its last; RemoveImages and SetOrder through
// their doors' probes): none leaves the engine, the call returns
// STITCH_E_MEMORY, Arrange reports 100 once, last, and the two that report
// no progress report none; every photo stays held, and the context
// arranges again.
TEST(StitchRun, EntryPointsThatLoadNothingTurnAnyExceptionIntoAResultCode)
{
    // Three views handed over out of their order.
    auto openShuffled = [](Session &s) {
        return s.open(STITCH_HORIZONTAL, stitchtest::RenderViews(RowViews(3)), {2, 0, 1});
    };
    auto arrange = [](Session &s) {
        int32_t cols = 3;
        int32_t rows = 1;
        return StitchEngine_Arrange(s.ctx, &s.paths, &cols, &rows, false, 8, 8);
    };
    int reports = 0;
    {
        Session s;
        ASSERT_EQ(openShuffled(s), STITCH_OK);
        ASSERT_EQ(arrange(s), STITCH_OK);
        ASSERT_EQ(s.records(), QStringList({"view0", "view1", "view2"}));
        reports = int(s.host.progress.size());
        ASSERT_GT(reports, 3);
    }
    for (const EngineHost::Throw kind : {EngineHost::Throw::BadAlloc, EngineHost::Throw::Other}) {
        SCOPED_TRACE(kind == EngineHost::Throw::BadAlloc ? "bad_alloc" : "another exception");
        for (const int at : {0, reports / 2, reports - 1}) {
            SCOPED_TRACE("Arrange, at report " + std::to_string(at));
            Session s;
            ASSERT_EQ(openShuffled(s), STITCH_OK);
            s.host.throwOnProgress = kind;
            s.host.throwAtReport = at;
            int rc = 0;
            EXPECT_NO_THROW(rc = arrange(s));
            EXPECT_EQ(rc, STITCH_E_MEMORY);
            const std::vector<int> &p = s.host.progress;
            EXPECT_EQ(std::count(p.begin(), p.end(), 100), 1) << SweepEnd(p);
            EXPECT_EQ(p.back(), 100) << SweepEnd(p);
            EXPECT_EQ(s.ctx->m_grid.m_nCount, 3);
            QStringList held = s.records();
            held.sort();
            EXPECT_EQ(held, QStringList({"view0", "view1", "view2"}));
            s.host.throwOnProgress = EngineHost::Throw::Nothing;
            EXPECT_EQ(arrange(s), STITCH_OK);
            EXPECT_EQ(s.records(), QStringList({"view0", "view1", "view2"}));
        }
        g_probeThrows = kind;
        {
            SCOPED_TRACE("RemoveImages");
            Session s;
            ASSERT_EQ(openShuffled(s), STITCH_OK);
            const QStringList handed = s.records();
            const int32_t indices[] = {1};
            int rc = 0;
            EXPECT_NO_THROW(rc = RemoveRecords(s.ctx, 1, indices, ThrowingProbe));
            EXPECT_EQ(rc, STITCH_E_MEMORY);
            EXPECT_TRUE(s.host.progress.empty());
            EXPECT_EQ(s.records(), handed);
            EXPECT_EQ(s.ctx->m_grid.m_nCount, 3);
            EXPECT_EQ(arrange(s), STITCH_OK);
        }
        {
            SCOPED_TRACE("SetOrder");
            Session s;
            ASSERT_EQ(openShuffled(s), STITCH_OK);
            const QStringList handed = s.records();
            QStringList order = {"view0", "view1", "view2"};
            int rc = 0;
            EXPECT_NO_THROW(rc = ReorderRecords(s.ctx, &order, ThrowingProbe));
            EXPECT_EQ(rc, STITCH_E_MEMORY);
            EXPECT_TRUE(s.host.progress.empty());
            EXPECT_EQ(s.records(), handed);
            EXPECT_EQ(arrange(s), STITCH_OK);
        }
    }
    g_probeThrows = EngineHost::Throw::Nothing;
}

// An arrangement that sets photos aside arranges the others alone; an
// exception there (the host's progress callback throws in that second
// arrangement) leaves every photo held, in the row it was: the context
// arranges again, and the stitch then drops the photo set aside.
TEST(StitchRun, AnExceptionWhileArrangingWithoutSomePhotosKeepsThemAll)
{
    int reports = 0;
    {
        ArrangedWithADrop s;
        ASSERT_TRUE(s.ok);
        QStringList order = {"view0", "view2", "view1"};
        ASSERT_EQ(StitchEngine_SetOrder(s.ctx, &order), STITCH_OK);
        int32_t cols = 3;
        int32_t rows = 1;
        ASSERT_EQ(StitchEngine_Arrange(s.ctx, &s.paths, &cols, &rows, false, 8, 8), STITCH_OK);
        reports = int(s.host.progress.size());
    }
    for (const int before : {1, 3}) {
        SCOPED_TRACE(before);
        ArrangedWithADrop s;
        ASSERT_TRUE(s.ok);
        QStringList order = {"view0", "view2", "view1"};
        ASSERT_EQ(StitchEngine_SetOrder(s.ctx, &order), STITCH_OK);
        s.host.throwOnProgress = EngineHost::Throw::Other;
        s.host.throwAtReport = reports - before;
        int32_t cols = 3;
        int32_t rows = 1;
        int rc = 0;
        EXPECT_NO_THROW(rc = StitchEngine_Arrange(s.ctx, &s.paths, &cols, &rows, false, 8, 8));
        EXPECT_EQ(rc, STITCH_E_MEMORY);
        EXPECT_EQ(s.ctx->m_grid.m_nCount, 3);
        EXPECT_EQ(s.ctx->m_grid.m_nCols, 3);
        EXPECT_EQ(s.records(), order);
        s.host.throwOnProgress = EngineHost::Throw::Nothing;
        ASSERT_EQ(StitchEngine_Arrange(s.ctx, &s.paths, &cols, &rows, false, 8, 8), STITCH_OK);
        EXPECT_EQ(s.records(), QStringList({"view0", "view1", "view2"}));
        QStringList kept;
        ASSERT_EQ(s.stitch(&cols, &rows, &kept), STITCH_OK);
        EXPECT_EQ(kept, QStringList({"view0", "view1"}));
    }
}

// A re-fit leaves the fine-tune flag set; a stitch after it clears it, so
// its registration runs as every stitch's does, with no composition of its
// own: its progress closes as many sweeps at 100 as a first stitch's.
TEST(StitchRun, AStitchAfterAReFitClearsTheFineTuneFlag)
{
    for (const bool bAuto : {false, true}) {
        SCOPED_TRACE(bAuto ? "StitchAuto" : "Stitch");
        const auto run = [bAuto](Session &s) {
            s.host.progress.clear();
            enginetest::AutoOutputs out{3, 1};
            const int rc = bAuto ? s.stitchAuto(out) : s.stitch(3, 1);
            const std::vector<int> &p = s.host.progress;
            return std::make_pair(rc, std::count(p.begin(), p.end(), 100));
        };
        Session first;
        ASSERT_TRUE(HandedOver(first, Ending::Success));
        const auto firstRun = run(first);
        ASSERT_EQ(firstRun.first, STITCH_OK);
        first.close();

        Session s;
        ASSERT_TRUE(Stitched(s));
        ASSERT_EQ(StitchEngine_SetControlPoints(s.ctx, g_pairs, Cell(0, 0), true, &s.result, &s.rects, &s.rectCount,
                                                &s.seams, &s.seamCount, &s.crop),
                  STITCH_OK);
        ASSERT_EQ(s.ctx->m_bFinetune, 1);
        const auto again = run(s);
        ASSERT_EQ(again.first, STITCH_OK);
        EXPECT_EQ(s.ctx->m_bFinetune, 0);
        EXPECT_EQ(again.second, firstRun.second) << SweepEnd(s.host.progress);
    }
}

} // namespace
