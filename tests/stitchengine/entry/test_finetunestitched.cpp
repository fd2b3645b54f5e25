// The fine-tune operations after a real stitch of generated views: control
// points read and written back, the triangle bound, a failed re-fit, a
// composition that throws, seam drags, restore and probing, and the refused
// points of the preview.

#include "StitchEngine.h"
#include "StitchEngineStitch.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_scratch.h"
#include "support_spherescene.h"
#include "support_stitchviews.h"

#include "model/StitchContext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using enginetest::EngineHost;

namespace {

constexpr double kPi = 3.14159265358979323846;

using stitchtest::RowViews;
using stitchtest::View;

// Everything a later operation may change, copied out for comparison.
struct State {
    std::vector<uint8_t> result;
    std::vector<std::vector<uint16_t>> seams;
    std::vector<std::vector<uint8_t>> records; // points, placements and transforms
    int32_t model = -1;
    double focal = 0.0;

    bool operator==(const State &o) const
    {
        return result == o.result && seams == o.seams && records == o.records && model == o.model &&
               std::memcmp(&focal, &o.focal, sizeof focal) == 0;
    }
};

std::vector<uint8_t> DibBytes(const void *dib)
{
    if (dib == nullptr) {
        return {};
    }
    const auto *p = static_cast<const uint8_t *>(dib);
    return std::vector<uint8_t>(p, p + 40 + size_t(enginetest::dibStride(dib)) * enginetest::dibHeight(dib));
}

std::vector<uint16_t> PathWords(const uint16_t *path)
{
    return path ? std::vector<uint16_t>(path, path + path[0]) : std::vector<uint16_t>();
}

template <typename T>
void Append(std::vector<uint8_t> &out, const T &value)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// One stitched panorama of generated views and the lists the stitch handed
// out.
struct Stitched : enginetest::EngineSession, enginetest::StitchOutputs {
    int code = -99;

    Stitched(int layout, const std::vector<View> &views, int cols_, int rows_, int scale = 0,
             int w = stitchtest::kViewWidth, int h = stitchtest::kViewHeight, double focal = stitchtest::kViewFocal)
        : EngineSession(enginetest::viewPath)
    {
        cols = cols_;
        rows = rows_;
        if (open(layout, fixtures::sphereViews(views, w, h, focal), {}, scale) != STITCH_OK) {
            return;
        }
        code = stitch(ctx);
        host.progress.clear();
    }

    State state() const
    {
        State s;
        s.result = DibBytes(ctx->m_hResult);
        for (int i = 0; i < seamCount; ++i) {
            s.seams.push_back(PathWords(seams[i]));
        }
        const CImageGrid &grid = ctx->m_grid;
        for (int i = 0; i < grid.m_nCount; ++i) {
            const CStitchImage &r = grid.m_pRecords[i];
            std::vector<uint8_t> bytes;
            Append(bytes, r.m_right.points);
            Append(bytes, r.m_below.points);
            Append(bytes, r.m_place.mGlobal);
            Append(bytes, r.m_place.rcPanorama);
            Append(bytes, r.m_place.lutBlue);
            Append(bytes, r.m_place.lutGreen);
            Append(bytes, r.m_place.lutRed);
            Append(bytes, r.m_place.nBrightness);
            Append(bytes, r.m_right.transform);
            Append(bytes, r.m_below.transform);
            s.records.push_back(bytes);
        }
        s.model = ctx->m_nModel;
        s.focal = ctx->m_dFocal;
        return s;
    }

    int set(ControlPointPair pairs[3], StitchCell cell, bool toRight)
    {
        return StitchEngine_SetControlPoints(ctx, pairs, cell, toRight, &result, &rects, &rectCount, &seams, &seamCount,
                                             &crop);
    }
};

StitchCell Cell(int col, int row)
{
    return (int64_t(row) << 32) | uint32_t(col);
}

BlendPointEdit Drag(int x, int y)
{
    return BlendPointEdit{{x, y}, {-1, -1}, {-1, -1}};
}

const BlendPointEdit kRestore = {{-1, -1}, {-1, -1}, {-1, -1}};

// The column of a seam at a map row, or -1 when the path does not cover it.
int SeamAt(const uint16_t *path, int row)
{
    const int k = int(path[1]) - row + 2;
    return k >= 2 && k < int(path[0]) ? path[k] : -1;
}

// Pixels of two equally sized DIBs that differ outside `rc` (rows from the
// bottom of the DIB), and those that differ inside it.
void CountChanges(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, const RECT &rc, int *outside,
                  int *inside)
{
    *outside = 0;
    *inside = 0;
    const int w = enginetest::dibWidth(a.data());
    const int h = enginetest::dibHeight(a.data());
    const int stride = enginetest::dibStride(a.data());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = 40 + size_t(y) * stride + 3 * size_t(x);
            if (std::memcmp(&a[at], &b[at], 3) != 0) {
                const bool in = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
                ++*(in ? inside : outside);
            }
        }
    }
}

TEST(FinetuneStitched, ControlPointsRoundTripAtTheSameSize)
{
    Stitched s(STITCH_HORIZONTAL, RowViews(3), 3, 1);
    ASSERT_EQ(s.code, STITCH_OK);
    // The registration measured more pairs than the three picks hold, so
    // the panorama the picks give is the reference: set them once, then
    // every pair read back and set again must give that panorama.
    for (int col = 0; col < 2; ++col) {
        ControlPointPair pairs[3];
        ASSERT_EQ(StitchEngine_GetControlPoints(s.ctx, Cell(col, 0), true, pairs), STITCH_OK) << col;
        ASSERT_EQ(s.set(pairs, Cell(col, 0), true), STITCH_OK) << col;
    }
    const int width = enginetest::dibWidth(s.result);
    const int height = enginetest::dibHeight(s.result);
    for (int col = 0; col < 2; ++col) {
        ControlPointPair pairs[3];
        ASSERT_EQ(StitchEngine_GetControlPoints(s.ctx, Cell(col, 0), true, pairs), STITCH_OK) << col;
        ASSERT_EQ(s.set(pairs, Cell(col, 0), true), STITCH_OK) << col;
        EXPECT_EQ(enginetest::dibWidth(s.result), width) << col;
        EXPECT_EQ(enginetest::dibHeight(s.result), height) << col;
        EXPECT_EQ(s.result, s.ctx->m_hResult);
        ASSERT_FALSE(s.host.progress.empty());
        EXPECT_EQ(s.host.progress.back(), 100);
        EXPECT_EQ(s.ctx->m_bFinetune, 1);
    }
}

// A triangle whose side in the neighbour is 301 working-level pixels longer
// than in this photo is refused before anything changes; 300 is accepted
// and recomposes.
TEST(FinetuneStitched, TriangleBoundOf300)
{
    for (int stretch : {301, 300}) {
        SCOPED_TRACE(stretch);
        Stitched s(STITCH_HORIZONTAL, RowViews(3), 3, 1);
        ASSERT_EQ(s.code, STITCH_OK);
        const State before = s.state();
        RECT *rects = s.rects;
        uint16_t **seams = s.seams;
        ControlPointPair pairs[3] = {{{10, 10}, {10, 10}}, {{110, 10}, {110 + stretch, 10}}, {{10, 60}, {10, 60}}};
        const int code = s.set(pairs, Cell(0, 0), true);
        if (stretch > 300) {
            EXPECT_EQ(code, STITCH_E_GEOMETRY);
            EXPECT_TRUE(s.state() == before);
            EXPECT_EQ(s.rects, rects);
            EXPECT_EQ(s.seams, seams);
            EXPECT_TRUE(s.host.progress.empty());
            EXPECT_EQ(s.ctx->m_bFinetune, 0);
        } else {
            EXPECT_EQ(code, STITCH_OK);
            EXPECT_FALSE(s.host.progress.empty());
            EXPECT_EQ(s.ctx->m_grid.m_pRecords[0].m_right.points.nCount, 3);
        }
    }
}

// At half size the working level is 1: the caller's array holds the
// working-level points afterwards, and reading them back gives the user's
// pairs with their lowest bit lost.
TEST(FinetuneStitched, ReadAfterSetGivesTheUsersPairsScaledBack)
{
    Stitched s(STITCH_HORIZONTAL, RowViews(2), 2, 1, SCALE_HALF, 320, 240, 400.0);
    ASSERT_EQ(s.code, STITCH_OK);
    ASSERT_EQ(s.ctx->m_nFinestLevel, 1);
    ControlPointPair read[3];
    ASSERT_EQ(StitchEngine_GetControlPoints(s.ctx, Cell(0, 0), true, read), STITCH_OK);
    ControlPointPair user[3];
    ControlPointPair pairs[3];
    for (int i = 0; i < 3; ++i) {
        // Odd coordinates near the read ones.
        user[i] = ControlPointPair{{read[i].ptImage.x | 1, read[i].ptImage.y | 1},
                                   {read[i].ptNeighbour.x | 1, read[i].ptNeighbour.y | 1}};
        pairs[i] = user[i];
    }
    ASSERT_EQ(s.set(pairs, Cell(0, 0), true), STITCH_OK);
    ControlPointPair again[3];
    ASSERT_EQ(StitchEngine_GetControlPoints(s.ctx, Cell(0, 0), true, again), STITCH_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pairs[i].ptImage.x, user[i].ptImage.x >> 1) << i;
        EXPECT_EQ(pairs[i].ptNeighbour.y, user[i].ptNeighbour.y >> 1) << i;
        EXPECT_EQ(again[i].ptImage.x, user[i].ptImage.x - 1) << i;
        EXPECT_EQ(again[i].ptImage.y, user[i].ptImage.y - 1) << i;
        EXPECT_EQ(again[i].ptNeighbour.x, user[i].ptNeighbour.x - 1) << i;
        EXPECT_EQ(again[i].ptNeighbour.y, user[i].ptNeighbour.y - 1) << i;
    }
}

// A re-fit that fails (here: the host cancels the recomposition) leaves the
// previous panorama, its lists, points and transforms as they were, and the
// next preview paints on that panorama.
TEST(FinetuneStitched, FailedRefitKeepsThePreviousPanorama)
{
    Stitched s(STITCH_HORIZONTAL, RowViews(3), 3, 1);
    ASSERT_EQ(s.code, STITCH_OK);
    ControlPointPair pairs[3];
    ASSERT_EQ(StitchEngine_GetControlPoints(s.ctx, Cell(0, 0), true, pairs), STITCH_OK);
    pairs[1].ptNeighbour.x += 4;
    const State before = s.state();
    const STITCH_HANDLE handle = s.result;
    RECT *rects = s.rects;
    s.host.cancelAtReport = 5;
    EXPECT_EQ(s.set(pairs, Cell(0, 0), true), STITCH_CANCELLED);
    EXPECT_TRUE(s.state() == before);
    EXPECT_EQ(s.ctx->m_hResult, handle);
    EXPECT_EQ(s.result, handle);
    EXPECT_EQ(s.rects, rects);

    const uint16_t *path = s.seams[0];
    const int row = (int(path[1]) + int(path[1]) - (int(path[0]) - 3)) / 2;
    const BlendPointEdit edit = Drag(SeamAt(path, row) + 6, row);
    bool changed = true;
    STITCH_HANDLE painted = nullptr;
    ASSERT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), true, &edit, false, &changed, &s.seams[0], &painted),
              STITCH_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(painted, handle);
    int outside = 0;
    int inside = 0;
    CountChanges(before.result, DibBytes(painted), s.rects[0], &outside, &inside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
}

// A re-fit that fails in any way leaves the panorama the user had: its
// image, seams (the records' own, as the seam list handed out has them),
// points, transforms, model and focal length, the result and overlap list
// handed out before, and one report of 100 to end the call's
// progress. The ways: the re-fit itself throws before its composition,
// the host cancels, the host can no longer load the photos, its loader throws (running out of memory, or anything else)
// from the first load of the recomposition or a later one, its progress callback throws anything at a report along the
// recomposition's sweep. The failures run one after another on one panorama, which then re-fits.
TEST(FinetuneStitched, AReFitThatFailsAnyWayLeavesThePanoramaTheUserHad)
{
    // The sweep and the loads of a re-fit that succeeds, on a twin panorama
    // (made first: the engine calls the host of the context made last).
    ControlPointPair picked[3];
    int reports = 0;
    int loads = 0;
    {
        Stitched twin(STITCH_HORIZONTAL, RowViews(3), 3, 1);
        ASSERT_EQ(twin.code, STITCH_OK);
        ASSERT_EQ(StitchEngine_GetControlPoints(twin.ctx, Cell(0, 0), true, picked), STITCH_OK);
        picked[1].ptNeighbour.x += 4;
        ControlPointPair pairs[3] = {picked[0], picked[1], picked[2]};
        const int loadsBefore = twin.host.loads;
        ASSERT_EQ(twin.set(pairs, Cell(0, 0), true), STITCH_OK);
        reports = int(twin.host.progress.size());
        loads = twin.host.loads - loadsBefore;
        ASSERT_GT(reports, 8);
        ASSERT_GE(loads, 3);
        const std::vector<int> &p = twin.host.progress;
        ASSERT_EQ(std::count(p.begin(), p.end(), 100), 1);
    }
    Stitched s(STITCH_HORIZONTAL, RowViews(3), 3, 1);
    ASSERT_EQ(s.code, STITCH_OK);
    struct Case {
        std::string name;
        std::function<void(EngineHost &)> setUp;
        int expected;
        EntryProbe probe = nullptr; // called between the re-fit and its composition
    };
    std::vector<Case> cases;
    cases.push_back(
        {"the re-fit throws bad_alloc", [](EngineHost &) {}, STITCH_E_MEMORY, [] { throw std::bad_alloc(); }});
    cases.push_back({"the re-fit throws another exception", [](EngineHost &) {}, STITCH_E_MEMORY,
                     [] { throw std::runtime_error("the re-fit cannot go on"); }});
    for (const int at : {1, reports / 3, reports - 2}) {
        cases.push_back({"cancelled at report " + std::to_string(at), [at](EngineHost &h) { h.cancelAtReport = at; },
                         STITCH_CANCELLED});
    }
    cases.push_back({"the photos are gone", [](EngineHost &h) { h.photos.clear(); }, STITCH_E_BADINPUT});
    for (const EngineHost::Throw kind : {EngineHost::Throw::BadAlloc, EngineHost::Throw::Other}) {
        const std::string what = kind == EngineHost::Throw::BadAlloc ? "bad_alloc" : "another exception";
        for (const int later : {0, 1, 2}) {
            cases.push_back({"the loader throws " + what + " from load " + std::to_string(later),
                             [kind, later](EngineHost &h) {
                                 h.throwOnLoad = kind;
                                 h.throwFromLoad = h.loads + later;
                             },
                             STITCH_E_MEMORY});
        }
    }
    for (int at = 0; at < reports; at += std::max(1, reports / 12)) {
        cases.push_back({"the progress throws at report " + std::to_string(at),
                         [at](EngineHost &h) {
                             h.throwOnProgress = EngineHost::Throw::Other;
                             h.throwAtReport = at;
                         },
                         STITCH_E_MEMORY});
    }
    cases.push_back({"the progress throws at the last report",
                     [reports](EngineHost &h) {
                         h.throwOnProgress = EngineHost::Throw::Other;
                         h.throwAtReport = reports - 1;
                     },
                     STITCH_E_MEMORY});

    const State before = s.state();
    const STITCH_HANDLE handle = s.result;
    RECT *rects = s.rects;
    const std::map<QString, fixtures::Bgr24> photos = s.host.photos;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.host.progress.clear();
        c.setUp(s.host);
        ControlPointPair pairs[3] = {picked[0], picked[1], picked[2]};
        int rc = 0;
        EXPECT_NO_THROW(rc = SetControlPointsProbed(s.ctx, pairs, 3, Cell(0, 0), true, &s.result, &s.rects,
                                                    &s.rectCount, &s.seams, &s.seamCount, &s.crop, c.probe));
        EXPECT_EQ(rc, c.expected);
        EXPECT_TRUE(s.state() == before);
        EXPECT_EQ(s.ctx->m_hResult, handle);
        EXPECT_EQ(s.result, handle);
        EXPECT_EQ(s.rects, rects);
        // The seams the list handed out points at are the records' own.
        for (int i = 0; i < s.seamCount; ++i) {
            EXPECT_EQ(s.ctx->m_grid.m_pRecords[i].m_right.pSeam, s.seams[i]) << i;
        }
        const std::vector<int> &p = s.host.progress;
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back(), 100);
        EXPECT_EQ(std::count(p.begin(), p.end(), 100), 1);
        s.host.cancelAtReport = -1;
        s.host.throwOnLoad = EngineHost::Throw::Nothing;
        s.host.throwFromLoad = 0;
        s.host.throwOnProgress = EngineHost::Throw::Nothing;
        s.host.throwAtReport = -1;
        s.host.photos = photos;
    }
    ControlPointPair pairs[3] = {picked[0], picked[1], picked[2]};
    EXPECT_EQ(s.set(pairs, Cell(0, 0), true), STITCH_OK);
    EXPECT_FALSE(s.state() == before);
}

// A stitch over a stitched panorama whose composition meets an exception of
// any kind (here the host's progress callback throws, at reports along the
// composition's sweep) returns STITCH_E_MEMORY and leaves the panorama it
// had: the same result image, and the seams the lists handed out point at.
TEST(FinetuneStitched, AStitchWhoseCompositionThrowsLeavesThePanoramaItHad)
{
    // Where the composition's sweep starts (after the registration's 100)
    // and ends, on a twin.
    int first = 0;
    int reports = 0;
    {
        Stitched twin(STITCH_HORIZONTAL, RowViews(3), 3, 1);
        ASSERT_EQ(twin.code, STITCH_OK);
        ASSERT_EQ(twin.stitch(twin.ctx), STITCH_OK);
        const std::vector<int> &p = twin.host.progress;
        first = int(std::find(p.begin(), p.end(), 100) - p.begin()) + 1;
        reports = int(p.size());
        ASSERT_LT(first + 4, reports);
    }
    for (const EngineHost::Throw kind : {EngineHost::Throw::BadAlloc, EngineHost::Throw::Other}) {
        for (const int at : {first, (first + reports) / 2, reports - 2}) {
            SCOPED_TRACE(std::string(kind == EngineHost::Throw::BadAlloc ? "bad_alloc" : "another exception") +
                         " at report " + std::to_string(at));
            Stitched s(STITCH_HORIZONTAL, RowViews(3), 3, 1);
            ASSERT_EQ(s.code, STITCH_OK);
            const State before = s.state();
            const STITCH_HANDLE handle = s.result;
            s.host.throwOnProgress = kind;
            s.host.throwAtReport = at;
            int32_t cols = 3;
            int32_t rows = 1;
            STITCH_HANDLE result = nullptr;
            int rc = 0;
            EXPECT_NO_THROW(rc = StitchEngine_Stitch(s.ctx, 0, &cols, &rows, nullptr, &result, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr));
            EXPECT_EQ(rc, STITCH_E_MEMORY);
            EXPECT_EQ(s.ctx->m_hResult, handle);
            const State after = s.state();
            EXPECT_TRUE(after.result == before.result);
            EXPECT_TRUE(after.seams == before.seams);
            for (int i = 0; i + 1 < 3; ++i) {
                EXPECT_EQ(s.ctx->m_grid.m_pRecords[i].m_right.pSeam, s.seams[i]) << i;
            }
        }
    }
}

struct DragCase {
    const char *name;
    int layout;
    int col;
    int row;
    bool toRight;
    int seam; // index in the seam list
    int rect; // index in the overlap list
};

class FinetuneDrag : public ::testing::TestWithParam<DragCase> {};

std::unique_ptr<Stitched> StitchFor(int layout)
{
    if (layout == STITCH_360) {
        std::vector<View> views;
        // Sixteen views: the scene repeats every 60 degrees of longitude,
        // and views 30 degrees apart let the search join some one period off.
        for (int i = 0; i < 16; ++i) {
            views.push_back({2.0 * kPi * i / 16.0, 0.0});
        }
        return std::make_unique<Stitched>(layout, views, 16, 1);
    }
    if (layout == STITCH_TILE) {
        // The engine's rows run from the bottom up: the lower views first.
        return std::make_unique<Stitched>(layout, std::vector<View>{{0.0, -0.2}, {0.35, -0.2}, {0.0, 0.2}, {0.35, 0.2}},
                                          2, 2);
    }
    return std::make_unique<Stitched>(layout, RowViews(3), 3, 1);
}

// A dragged point re-routes the seam through it and changes the result only
// inside the pair's overlap; probing first changes nothing at all; restoring
// gives back the automatic seam word for word.
TEST_P(FinetuneDrag, MovesTheSeamInsideTheOverlapOnly)
{
    const DragCase &tc = GetParam();
    std::unique_ptr<Stitched> s = StitchFor(tc.layout);
    ASSERT_EQ(s->code, STITCH_OK);
    const State before = s->state();
    const STITCH_HANDLE handle = s->result;
    ASSERT_LT(tc.seam, s->seamCount);
    ASSERT_LT(tc.rect, s->rectCount);
    uint16_t **slot = &s->seams[tc.seam];
    const std::vector<uint16_t> automatic = PathWords(*slot);
    const int last = automatic[1];
    const int first = last - (int(automatic[0]) - 3);
    const int row = (first + last) / 2;
    // Six columns towards the middle of the overlap.
    const RECT &rc = s->rects[tc.rect];
    const int width = tc.toRight ? rc.right - rc.left : rc.bottom - rc.top;
    const int col = SeamAt(*slot, row) + (SeamAt(*slot, row) < width / 2 ? 6 : -6);
    const BlendPointEdit edit = tc.toRight ? Drag(col, row) : Drag(row, col);

    bool changed = true;
    STITCH_HANDLE painted = reinterpret_cast<STITCH_HANDLE>(0x1);
    ASSERT_EQ(
        StitchEngine_FinetunePreview(s->ctx, Cell(tc.col, tc.row), tc.toRight, &edit, true, &changed, slot, &painted),
        STITCH_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(painted, reinterpret_cast<STITCH_HANDLE>(0x1));
    EXPECT_TRUE(s->state() == before);

    ASSERT_EQ(
        StitchEngine_FinetunePreview(s->ctx, Cell(tc.col, tc.row), tc.toRight, &edit, false, &changed, slot, &painted),
        STITCH_OK);
    ASSERT_TRUE(changed);
    EXPECT_EQ(painted, handle);
    EXPECT_EQ(SeamAt(*slot, row), col);
    EXPECT_NE(PathWords(*slot), automatic);
    const std::vector<uint8_t> dragged = DibBytes(painted);
    int outside = 0;
    int inside = 0;
    CountChanges(before.result, dragged, s->rects[tc.rect], &outside, &inside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);

    ASSERT_EQ(StitchEngine_FinetunePreview(s->ctx, Cell(tc.col, tc.row), tc.toRight, &kRestore, false, &changed, slot,
                                           &painted),
              STITCH_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(PathWords(*slot), automatic);
    // In a row or ring the stored images give back the stitched result byte
    // for byte (in the grid the seam between rows was blended over parts of
    // the overlaps afterwards).
    if (tc.layout != STITCH_TILE) {
        EXPECT_TRUE(DibBytes(painted) == before.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, FinetuneDrag,
                         ::testing::Values(DragCase{"Row", STITCH_HORIZONTAL, 0, 0, true, 0, 0},
                                           DragCase{"RowSecondPair", STITCH_HORIZONTAL, 1, 0, true, 1, 1},
                                           DragCase{"Ring", STITCH_360, 4, 0, true, 4, 4},
                                           DragCase{"RingClosingPair", STITCH_360, 15, 0, true, 15, 15},
                                           DragCase{"GridLeftRight", STITCH_TILE, 0, 1, true, 1, 1},
                                           DragCase{"GridTopBottom", STITCH_TILE, 0, 0, false, 2, 3}),
                         [](const ::testing::TestParamInfo<DragCase> &info) { return info.param.name; });

// Points the preview refuses: on or beyond the overlap's border (the
// program sends the displayed top row as y = overlap height), on the seam
// itself, and fixed points out of order or outside the map. Each leaves the
// panorama, the seam and the result pointer alone.
TEST(FinetuneStitched, PreviewRefusesPointsItCannotUse)
{
    Stitched s(STITCH_HORIZONTAL, RowViews(3), 3, 1);
    ASSERT_EQ(s.code, STITCH_OK);
    const RECT &rc = s.rects[0];
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    const uint16_t *path = s.seams[0];
    const int row = (int(path[1]) + int(path[1]) - (int(path[0]) - 3)) / 2;
    const int col = SeamAt(path, row);
    const int moved = col < w / 2 ? col + 6 : col - 6;
    struct Case {
        const char *name;
        BlendPointEdit edit;
    };
    const Case cases[] = {
        {"DisplayedTopRow", Drag(moved, h)},
        {"TopBorder", Drag(moved, h - 1)},
        {"BottomBorder", Drag(moved, 0)},
        {"LeftBorder", Drag(0, row)},
        {"RightBorder", Drag(w - 1, row)},
        {"LeftOfTheOverlap", Drag(-5, row)},
        {"RightOfTheOverlap", Drag(w + 3, row)},
        {"BelowTheOverlap", Drag(moved, -7)},
        {"FarAbove", Drag(moved, 0x7FFFFFFF)},
        {"OnTheSeam", Drag(col, row)},
        {"FixedPointsReversed", {{moved, row}, {SeamAt(path, row + 10), row + 10}, {SeamAt(path, row - 10), row - 10}}},
        {"FixedPointAboveTheOverlap", {{moved, row}, {col, h + 5}, {-1, -1}}},
        {"FixedPointLeftOfTheOverlap", {{moved, row}, {-1, -1}, {-3, row + 4}}},
    };
    const State before = s.state();
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        for (bool probeOnly : {true, false}) {
            bool changed = true;
            STITCH_HANDLE painted = reinterpret_cast<STITCH_HANDLE>(0x1);
            EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), true, &tc.edit, probeOnly, &changed, &s.seams[0],
                                                   &painted),
                      STITCH_OK);
            EXPECT_FALSE(changed);
            EXPECT_EQ(painted, reinterpret_cast<STITCH_HANDLE>(0x1));
        }
    }
    EXPECT_TRUE(s.state() == before);

    // Missing arguments and pairs without a neighbour.
    const BlendPointEdit edit = Drag(moved, row);
    bool changed = true;
    uint16_t *noSeam = nullptr;
    EXPECT_EQ(StitchEngine_FinetunePreview(nullptr, Cell(0, 0), true, &edit, false, &changed, &s.seams[0], nullptr),
              STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), true, nullptr, false, &changed, &s.seams[0], nullptr),
              STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), true, &edit, false, nullptr, &s.seams[0], nullptr),
              STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), true, &edit, false, &changed, nullptr, nullptr),
              STITCH_E_INVALIDARG);
    EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), true, &edit, false, &changed, &noSeam, nullptr),
              STITCH_OK);
    EXPECT_FALSE(changed);
    for (StitchCell cell : {Cell(2, 0), Cell(0, 1), Cell(-1, 0)}) {
        changed = true;
        EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, cell, true, &edit, false, &changed, &s.seams[0], nullptr),
                  STITCH_E_BADINPUT);
    }
    changed = true;
    EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), false, &edit, false, &changed, &s.seams[0], nullptr),
              STITCH_E_BADINPUT);
    EXPECT_TRUE(s.state() == before);

    // A real drag without a result pointer still paints the context's
    // result.
    changed = true;
    EXPECT_EQ(StitchEngine_FinetunePreview(s.ctx, Cell(0, 0), true, &edit, false, &changed, &s.seams[0], nullptr),
              STITCH_OK);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(DibBytes(s.ctx->m_hResult) == before.result);
}

// The operations the program does not call, each on its main path after a
// stitch: five pairs read, written back as a list, and one point snapped
// back onto its match.
TEST(FinetuneStitched, FivePairsListAndSnapping)
{
    Stitched s(STITCH_HORIZONTAL, RowViews(3), 3, 1);
    ASSERT_EQ(s.code, STITCH_OK);
    const int width = enginetest::dibWidth(s.result);
    const int height = enginetest::dibHeight(s.result);
    ControlPointPair five[5];
    int32_t count = 0;
    ASSERT_EQ(StitchEngine_GetFiveControlPoints(s.ctx, Cell(0, 0), true, five, &count), STITCH_OK);
    EXPECT_EQ(count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(five[i].ptImage.x, 0) << i;
        EXPECT_LT(five[i].ptImage.x, 160) << i;
        EXPECT_GE(five[i].ptNeighbour.x, 0) << i;
        EXPECT_LT(five[i].ptNeighbour.x, 160) << i;
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(std::memcmp(&five[i], &five[j], sizeof five[i]), 0) << i << " " << j;
        }
    }

    ControlPointPair list[5];
    std::copy(five, five + 5, list);
    ASSERT_EQ(StitchEngine_SetControlPointList(s.ctx, list, 5, Cell(0, 0), true, &s.result, &s.rects, &s.rectCount,
                                               &s.seams, &s.seamCount, &s.crop),
              STITCH_OK);
    // Refitted from five of its measured points, the pair's transform
    // moves a little, and so may the straightened canvas by a few pixels.
    EXPECT_NEAR(enginetest::dibWidth(s.result), width, 0.03 * width);
    EXPECT_NEAR(enginetest::dibHeight(s.result), height, 0.03 * height);
    ControlPointPair again[5];
    ASSERT_EQ(StitchEngine_GetFiveControlPoints(s.ctx, Cell(0, 0), true, again, &count), STITCH_OK);
    EXPECT_EQ(std::memcmp(again, five, sizeof five), 0);

    // The scene is smooth at the scale of the 8 x 8 matching patch, so
    // snapping finds no match good enough and leaves the point where it was
    // (snapping onto a textured match is shown on hand-built photos).
    ControlPointPair three[3];
    ASSERT_EQ(StitchEngine_GetControlPoints(s.ctx, Cell(1, 0), true, three), STITCH_OK);
    for (const ControlPointPair &pair : three) {
        POINT point = {pair.ptImage.x + 3, pair.ptImage.y - 2};
        EXPECT_EQ(StitchEngine_RefineControlPoint(s.ctx, Cell(1, 0), true, 1.0, &pair.ptNeighbour, &point), STITCH_OK);
        EXPECT_EQ(point.x, pair.ptImage.x + 3);
        EXPECT_EQ(point.y, pair.ptImage.y - 2);
    }
    POINT point = {three[0].ptImage.x, three[0].ptImage.y};
    EXPECT_EQ(StitchEngine_RefineControlPoint(s.ctx, Cell(2, 0), true, 1.0, &three[0].ptNeighbour, &point),
              STITCH_E_BADINPUT);
}

} // namespace
