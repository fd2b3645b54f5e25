// A stitch joins photos only along overlaps their content confirms: every
// link of the final arrangement is checked after the registration. Photos
// that cannot be placed are dropped and named, layouts that cannot be
// confirmed are refused with -5 and nothing moved, a low-overlap tile grid
// is found and stitched in order, and the engine refuses photo sizes that
// would make it work for minutes.

#include "StitchEngine.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"
#include "support_spherescene.h"
#include "support_stitchviews.h"
#include "support_tissue.h"

#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/LinkConfirm.h"
#include "registration/Registration.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using stitchtest::View;

fixtures::Bgr24 specimen(int w, int h, uint32_t seed, double contrast)
{
    return stitchtest::Specimen(w, h, seed, contrast);
}

// The tiles of a 2-column, 3-row scan of one specimen: 512 x 442 each,
// 100 pixels of overlap across and 50 (11 %) down, every tile a little
// brighter or darker; in row-major order.
constexpr int kTileW = 512;
constexpr int kTileH = 442;
constexpr int kStepX = 412;
constexpr int kStepY = 392;

std::vector<fixtures::Bgr24> specimenTiles(double contrast)
{
    const fixtures::Bgr24 slide = specimen(kStepX + kTileW, 2 * kStepY + kTileH, 77u, contrast);
    const double gains[6] = {1.0, 1.06, 0.93, 1.03, 0.96, 1.08};
    std::vector<fixtures::Bgr24> tiles;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            tiles.push_back(fixtures::scaled(fixtures::crop(slide, c * kStepX, r * kStepY, kTileW, kTileH),
                                             gains[size_t(r * 2 + c)]));
        }
    }
    return tiles;
}

// Hands the tiles over in a shuffled order, as a user picks them.
const std::vector<int> kShuffled = {3, 0, 5, 1, 4, 2};

struct Session : enginetest::EngineSession {
    Session() : EngineSession(enginetest::viewPath) {}

    int arrange(int32_t *cols, int32_t *rows, bool autoGrid = true)
    {
        return StitchEngine_Arrange(ctx, &paths, cols, rows, autoGrid, VtStitchSteps::MaxColumns,
                                    VtStitchSteps::MaxRows);
    }
};

// The photo numbers of paths "view<k>".
std::vector<int> numbers(const QStringList &list)
{
    std::vector<int> out;
    for (const QString &p : list) {
        out.push_back(p.mid(4).toInt());
    }
    return out;
}

// A refusal (-5) names the link it failed at: two of the photos, and a
// score that does not confirm it (or none).
void expectNamedFailure(const CStitchContext &ctx, const QStringList &photos)
{
    EXPECT_TRUE(photos.contains(ctx.m_unconfirmed.strPathA)) << ctx.m_unconfirmed.strPathA.toStdString();
    EXPECT_TRUE(photos.contains(ctx.m_unconfirmed.strPathB)) << ctx.m_unconfirmed.strPathB.toStdString();
    EXPECT_NE(ctx.m_unconfirmed.strPathA, ctx.m_unconfirmed.strPathB);
    EXPECT_FALSE(ctx.m_unconfirmed.dScore >= kLinkConfirmThreshold) << ctx.m_unconfirmed.dScore;
}

} // namespace

// The specimen at several contrasts. Down to the faint one the grid must be
// found and stitched right; the faintest may instead be refused, but never
// joined along an invented offset.
struct ContrastCase {
    const char *name;
    double contrast;
    bool bMustStitch;
};

class LowOverlapGrid : public ::testing::TestWithParam<ContrastCase> {
protected:
    // The engine's rows run from the bottom of the photos up.
    const std::vector<int> kOrder = {4, 5, 2, 3, 0, 1};

    // A stitch that succeeded gave the slide's mosaic in order with every
    // link confirmed, right and down.
    void expectTheSlide(const Session &s, const RECT &crop)
    {
        EXPECT_EQ(numbers(s.paths), kOrder);
        const int w = crop.right - crop.left;
        const int h = crop.bottom - crop.top;
        EXPECT_NEAR(w, kStepX + kTileW, 24);
        EXPECT_NEAR(h, 2 * kStepY + kTileH, 24);
        for (int i = 0; i < 6; ++i) {
            const CStitchImage &r = s.at(i);
            if (i % 2 == 0) {
                EXPECT_GE(r.m_right.dConfirm, kLinkConfirmThreshold) << i;
            }
            if (i < 4) {
                EXPECT_GE(r.m_below.dConfirm, kLinkConfirmThreshold) << i;
            }
        }
    }
};

TEST_P(LowOverlapGrid, IsStitchedInOrder)
{
    const ContrastCase &tc = GetParam();
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, specimenTiles(tc.contrast), kShuffled), STITCH_OK);
    int32_t cols = 2;
    int32_t rows = 3;
    const int arranged = s.arrange(&cols, &rows);
    if (!tc.bMustStitch && arranged == STITCH_E_NOLAYOUT) {
        return;
    }
    ASSERT_EQ(arranged, STITCH_OK);
    if (tc.bMustStitch) {
        ASSERT_EQ(cols, 2);
        ASSERT_EQ(rows, 3);
        EXPECT_EQ(numbers(s.paths), kOrder);
    }
    enginetest::StitchOutputs out;
    out.cols = cols;
    out.rows = rows;
    QStringList kept;
    const int rc = out.stitch(s.ctx, &kept);
    if (!tc.bMustStitch && rc == STITCH_E_NOLAYOUT) {
        return;
    }
    ASSERT_EQ(rc, STITCH_OK) << s.ctx->m_unconfirmed.strPathA.toStdString() << " "
                             << s.ctx->m_unconfirmed.strPathB.toStdString() << " " << s.ctx->m_unconfirmed.dScore;
    EXPECT_TRUE(kept.isEmpty());
    ASSERT_EQ(out.cols, 2);
    ASSERT_EQ(out.rows, 3);
    expectTheSlide(s, out.crop);
}

TEST_P(LowOverlapGrid, IsDetectedAsAGrid)
{
    const ContrastCase &tc = GetParam();
    Session s;
    s.hold(specimenTiles(tc.contrast), kShuffled);
    ASSERT_TRUE(s.create(STITCH_HORIZONTAL));
    int32_t cols = 6;
    int32_t rows = 1;
    int32_t layout = -1;
    enginetest::StitchOutputs out;
    const int rc = StitchEngine_StitchAuto(s.ctx, 0, s.sizes.data(), &cols, &rows, &s.paths, &layout, &out.result,
                                           &out.crop, nullptr, nullptr, nullptr, nullptr);
    if (!tc.bMustStitch && rc == STITCH_E_NOLAYOUT) {
        return;
    }
    ASSERT_EQ(rc, STITCH_OK);
    EXPECT_EQ(layout, STITCH_TILE);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 3);
    expectTheSlide(s, out.crop);
}

INSTANTIATE_TEST_SUITE_P(Contrasts, LowOverlapGrid,
                         ::testing::Values(ContrastCase{"Cells25", 25.0, true}, ContrastCase{"Cells10", 10.0, true},
                                           ContrastCase{"Cells6", 6.0, false}),
                         [](const ::testing::TestParamInfo<ContrastCase> &info) { return info.param.name; });

namespace {

// A tile grid registered by hand with the affine model, level 0 the
// finest: cols x rows tiles of 160 x 120 cut from one scene at steps of
// 100 x 80, every link's overlap rectangles and point pairs set as the
// registration leaves them for the true placement. Engine row r + 1 lies
// above row r in the scene and stored rows run bottom-up, so a right
// neighbour's origin sits at (100, 0) of a photo and a lower one's at
// (0, 80).
class HandGrid {
public:
    static constexpr int kW = 160;
    static constexpr int kH = 120;
    static constexpr int kStepX = 100;
    static constexpr int kStepY = 80;

    HandGrid(int cols, int rows)
    {
        InstallHostCallbacks(m_host.callbacks());
        const fixtures::Bgr24 scene = fixtures::scene(kStepX * (cols - 1) + kW, kStepY * (rows - 1) + kH, 31u);
        enginetest::shapeGrid(ctx, STITCH_TILE, cols, rows);
        ctx.m_nModel = MODEL_AFFINE;
        ctx.m_dFocal = 0.0;
        ctx.m_nFinestLevel = 0;
        ctx.m_nCoarsestLevel = 1;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const QString path = QStringLiteral("tile%1").arg(r * cols + c);
                m_host.add(path, fixtures::crop(scene, c * kStepX, (rows - 1 - r) * kStepY, kW, kH));
                ctx.m_grid.GetAt(c, r)->m_photo.strPath = path;
            }
        }
        EXPECT_EQ(ctx.m_grid.BuildLevels(1, &ctx), STITCH_OK);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                place(c, r, PairSide::Right, {0, 0}, {0, 0});
                place(c, r, PairSide::Below, {0, 0}, {0, 0});
            }
        }
    }
    ~HandGrid() { ctx.Reset(); }

    // The link's overlap rectangles as if its neighbour lay `moved` off its
    // true place, and its point pairs `misfit` off: points that do not fit
    // the content leave the link unconfirmed by it.
    void place(int c, int r, PairSide side, POINT moved, POINT misfit)
    {
        PairLink &link = ctx.m_grid.GetAt(c, r)->Side(side);
        const int dx = (side == PairSide::Right ? kStepX : 0) + moved.x;
        const int dy = (side == PairSide::Below ? kStepY : 0) + moved.y;
        RECT whole;
        RECT shifted;
        SetRect(&whole, 0, 0, kW, kH);
        SetRect(&shifted, dx, dy, dx + kW, dy + kH);
        IntersectRect(&link.rcOverlap, &whole, &shifted);
        link.rcOverlapNb = link.rcOverlap;
        OffsetRect(&link.rcOverlapNb, -dx, -dy);
        const POINT at[3] = {{10, 10}, {50, 12}, {14, 60}};
        link.points.nCount = 3;
        for (int i = 0; i < 3; ++i) {
            link.points.pairs[i].ptNeighbour = at[i];
            link.points.pairs[i].ptImage = POINT{at[i].x + dx - moved.x + misfit.x, at[i].y + dy - moved.y + misfit.y};
        }
    }

    enginetest::EngineHost m_host;
    fixtures::ScopedCacheHome cacheHome;
    CStitchContext ctx;
};

constexpr POINT kMisfit = {37, 23};

} // namespace

// What the confirmation makes of a grid whose links the content confirms
// but for a few. A link without confirmation of its own stands when the
// confirmed links round a 2 x 2 block put the photos where it does, in
// both directions; an outer row or column that no confirmed link joins to
// the rest goes, but never down to a single row or column.
TEST(LinkConfirm, GridLinksTheContentDoesNotConfirm)
{
    struct Weak {
        int c, r;
        PairSide side;
        POINT moved;
    };
    struct Case {
        const char *name;
        int cols, rows;
        std::vector<Weak> weak;
        LinkVerdict verdict;
        int keptCols, keptRows;
    };
    const Case cases[] = {
        {"a block closing both ways vouches", 2, 2, {{0, 1, PairSide::Right, {0, 0}}}, LinkVerdict::Confirmed, 2, 2},
        {"a block closing across only", 2, 2, {{0, 1, PairSide::Right, {0, 30}}}, LinkVerdict::Unconfirmed, 2, 2},
        {"a block closing down only", 2, 2, {{1, 0, PairSide::Below, {30, 0}}}, LinkVerdict::Unconfirmed, 2, 2},
        {"a 2-row grid keeps both rows",
         3,
         2,
         {{0, 0, PairSide::Below, {0, 0}}, {1, 0, PairSide::Below, {0, 0}}, {2, 0, PairSide::Below, {0, 0}}},
         LinkVerdict::Unconfirmed,
         3,
         2},
        {"a 2-column grid keeps both columns",
         2,
         3,
         {{0, 0, PairSide::Right, {0, 0}}, {0, 1, PairSide::Right, {0, 0}}, {0, 2, PairSide::Right, {0, 0}}},
         LinkVerdict::Unconfirmed,
         2,
         3},
        {"a 3-row grid drops its outer row",
         2,
         3,
         {{0, 1, PairSide::Below, {0, 0}}, {1, 1, PairSide::Below, {0, 0}}},
         LinkVerdict::Dropped,
         2,
         2},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        HandGrid g(tc.cols, tc.rows);
        for (const Weak &w : tc.weak) {
            g.place(w.c, w.r, w.side, w.moved, kMisfit);
        }
        QStringList photos;
        for (int i = 0; i < tc.cols * tc.rows; ++i) {
            photos.append(g.ctx.m_grid.m_pRecords[i].m_photo.strPath);
        }
        EXPECT_EQ(ConfirmLinks(&g.ctx), tc.verdict);
        EXPECT_EQ(g.ctx.m_grid.m_nCols, tc.keptCols);
        EXPECT_EQ(g.ctx.m_grid.m_nRows, tc.keptRows);
        if (tc.verdict == LinkVerdict::Unconfirmed) {
            expectNamedFailure(g.ctx, photos);
        }
    }
}

// A grid one of whose rows shows another slide. An outer row with no
// confirmed link to the rest is dropped and named, the rest stitched as a
// smaller grid; a middle row cannot go without splitting the grid, so the
// stitch is refused.
struct StrayRowCase {
    const char *name;
    int nStrayRow; // engine row (from the bottom) taken from another slide
    bool bDropped;
};

class GridWithAStrayRow : public ::testing::TestWithParam<StrayRowCase> {};

TEST_P(GridWithAStrayRow, DropsAnOuterRowOrRefuses)
{
    const StrayRowCase &tc = GetParam();
    std::vector<fixtures::Bgr24> tiles = specimenTiles(25.0);
    const fixtures::Bgr24 other = specimen(kStepX + kTileW, kTileH, 901u, 25.0);
    // Engine row r holds tiles 4 - 2r and 5 - 2r (rows run bottom-up).
    for (int c = 0; c < 2; ++c) {
        tiles[size_t(4 - 2 * tc.nStrayRow + c)] = fixtures::crop(other, c * kStepX, 0, kTileW, kTileH);
    }
    Session s;
    ASSERT_EQ(s.open(STITCH_TILE, tiles, {4, 5, 2, 3, 0, 1}), STITCH_OK);
    const QStringList handed = s.paths;
    enginetest::StitchOutputs out;
    out.cols = 2;
    out.rows = 3;
    QStringList kept;
    const int rc = out.stitch(s.ctx, &kept);
    if (!tc.bDropped) {
        EXPECT_EQ(rc, STITCH_E_NOLAYOUT);
        EXPECT_EQ(out.rows, 3);
        EXPECT_TRUE(kept.isEmpty());
        for (int i = 0; i < handed.size(); ++i) {
            EXPECT_EQ(s.at(i).m_photo.strPath, handed[i]) << i;
        }
        return;
    }
    ASSERT_EQ(rc, STITCH_OK);
    EXPECT_EQ(out.cols, 2);
    EXPECT_EQ(out.rows, 2);
    QStringList expected = handed;
    expected.removeAt(2 * tc.nStrayRow + 1);
    expected.removeAt(2 * tc.nStrayRow);
    EXPECT_EQ(kept, expected);
    EXPECT_NEAR(out.crop.right - out.crop.left, kStepX + kTileW, 24);
    EXPECT_NEAR(out.crop.bottom - out.crop.top, kStepY + kTileH, 24);
}

INSTANTIATE_TEST_SUITE_P(Rows, GridWithAStrayRow,
                         ::testing::Values(StrayRowCase{"Top", 2, true}, StrayRowCase{"Bottom", 0, true},
                                           StrayRowCase{"Middle", 1, false}),
                         [](const ::testing::TestParamInfo<StrayRowCase> &info) { return info.param.name; });

namespace {

// A stitch mode with its shape.
struct ModeCase {
    const char *name;
    int layout;
    int32_t cols;
    int32_t rows;
};

std::string modeCaseName(const ::testing::TestParamInfo<ModeCase> &info)
{
    return info.param.name;
}

// Arranges the opened session's photos as the case's shape and stitches
// them: refused with -5, by the arrangement already or by the stitch, which
// then ends its progress at 100, hands out no result, keeps the shape and
// leaves the photos in their order. Either refusal names the link it could
// not confirm.
void expectRefusedWithNothingMoved(Session &s, const ModeCase &tc)
{
    int32_t cols = tc.cols;
    int32_t rows = tc.rows;
    const int arranged = s.arrange(&cols, &rows, false);
    if (arranged == STITCH_E_NOLAYOUT) {
        expectNamedFailure(*s.ctx, s.paths);
        return;
    }
    ASSERT_EQ(arranged, STITCH_OK);
    const QStringList before = s.paths;
    s.host.progress.clear();
    enginetest::StitchOutputs out;
    out.cols = cols;
    out.rows = rows;
    QStringList kept;
    EXPECT_EQ(out.stitch(s.ctx, &kept), STITCH_E_NOLAYOUT);
    EXPECT_EQ(out.result, nullptr);
    EXPECT_EQ(out.cols, tc.cols);
    EXPECT_EQ(out.rows, tc.rows);
    EXPECT_TRUE(kept.isEmpty());
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(s.at(i).m_photo.strPath, before[i]) << i;
    }
    expectNamedFailure(*s.ctx, before);
}

} // namespace

// Photos of different scenes (two, four for the grid) can be joined in no
// mode.
class UnrelatedPhotos : public ::testing::TestWithParam<ModeCase> {};

TEST_P(UnrelatedPhotos, AreRefusedWithNothingMoved)
{
    const ModeCase &tc = GetParam();
    Session s;
    std::vector<fixtures::Bgr24> photos;
    for (int k = 0; k < tc.cols * tc.rows; ++k) {
        photos.push_back(fixtures::scene(200, 150, 11u + 4231u * uint32_t(k)));
    }
    ASSERT_EQ(s.open(tc.layout, photos), STITCH_OK);
    expectRefusedWithNothingMoved(s, tc);
}

INSTANTIATE_TEST_SUITE_P(Modes, UnrelatedPhotos,
                         ::testing::Values(ModeCase{"Row", STITCH_HORIZONTAL, 2, 1},
                                           ModeCase{"Column", STITCH_VERTICAL, 1, 2},
                                           ModeCase{"Ring", STITCH_360, 2, 1}, ModeCase{"Grid", STITCH_TILE, 2, 2}),
                         modeCaseName);

TEST(LinkConfirm, UnrelatedPhotosFindNoLayoutByThemselves)
{
    Session s;
    s.hold({fixtures::scene(200, 150, 11u), fixtures::scene(200, 150, 4242u)});
    ASSERT_TRUE(s.create(STITCH_HORIZONTAL));
    enginetest::AutoOutputs out{2, 1};
    const QStringList handed = s.paths;
    EXPECT_EQ(s.stitchAuto(out), STITCH_E_NOLAYOUT);
    EXPECT_EQ(out.result, nullptr);
    EXPECT_EQ(s.paths, handed);
    ASSERT_FALSE(s.host.progress.empty());
    EXPECT_EQ(s.host.progress.back(), 100);
    expectNamedFailure(*s.ctx, handed);
}

// Photos that nothing can join (bands across and bands down) are refused
// before any registration: by the arrangement of a row, which finds no
// acceptable link between them, and by the layout detection, which finds
// no layout. Both refusals name the pair.
TEST(LinkConfirm, RefusalsBeforeTheRegistrationNameThePair)
{
    for (const bool bAuto : {false, true}) {
        SCOPED_TRACE(bAuto ? "auto" : "arranged");
        Session s;
        s.hold({fixtures::bands(160, 120, true), fixtures::bands(160, 120, false)});
        ASSERT_TRUE(s.create(STITCH_HORIZONTAL));
        int32_t cols = 2;
        int32_t rows = 1;
        const QStringList handed = s.paths;
        if (bAuto) {
            enginetest::AutoOutputs out{cols, rows};
            EXPECT_EQ(s.stitchAuto(out), STITCH_E_NOLAYOUT);
        } else {
            ASSERT_EQ(s.handOver(), STITCH_OK);
            EXPECT_EQ(s.arrange(&cols, &rows, false), STITCH_E_NOLAYOUT);
        }
        expectNamedFailure(*s.ctx, handed);
    }
}

// A plain row stitched in a mode it does not have: as a ring its last photo
// does not meet its first, as a column none meets the next one down.
class RowInAnotherMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RowInAnotherMode, IsRefused)
{
    const ModeCase &tc = GetParam();
    Session s;
    ASSERT_EQ(s.open(tc.layout, stitchtest::RenderViews(stitchtest::RowViews(4))), STITCH_OK);
    expectRefusedWithNothingMoved(s, tc);
}

INSTANTIATE_TEST_SUITE_P(Modes, RowInAnotherMode,
                         ::testing::Values(ModeCase{"Ring", STITCH_360, 4, 1},
                                           ModeCase{"Column", STITCH_VERTICAL, 1, 4}),
                         modeCaseName);

// A row whose first photo looks up at something the others never see (a
// zig-zag): that photo cannot be placed; the rest is stitched and the
// photo named as dropped.
TEST(LinkConfirm, ZigZagRowDropsThePhotoItCannotPlace)
{
    Session s;
    std::vector<View> views = {{-0.2, 1.1}, {0.0, 0.0}, {0.35, 0.0}, {0.7, 0.0}, {1.05, 0.0}};
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, stitchtest::RenderViews(views)), STITCH_OK);
    int32_t cols = 5;
    int32_t rows = 1;
    const int arranged = s.arrange(&cols, &rows, false);
    ASSERT_EQ(arranged, STITCH_OK);
    enginetest::StitchOutputs out;
    out.cols = cols;
    out.rows = rows;
    QStringList kept;
    ASSERT_EQ(out.stitch(s.ctx, &kept), STITCH_OK);
    EXPECT_EQ(out.cols, 4);
    EXPECT_EQ(numbers(kept), (std::vector<int>{1, 2, 3, 4}));
}

namespace {

// Stitches the session's photos as a row of `cols` into `out`: the numbers
// of the photos kept, in their order; none when the stitch fails, which
// names the link it failed at.
std::vector<int> stitchRow(Session &s, enginetest::StitchOutputs &out, int32_t cols)
{
    out.cols = cols;
    out.rows = 1;
    QStringList kept;
    const int rc = out.stitch(s.ctx, &kept);
    EXPECT_EQ(rc, STITCH_OK) << s.ctx->m_unconfirmed.strPathA.toStdString() << " "
                             << s.ctx->m_unconfirmed.strPathB.toStdString();
    return rc == STITCH_OK ? numbers(kept) : std::vector<int>();
}

// Two photos looking up at a tower above a row's start (they overlap each
// other, and the row's first photo only along their lower edge), then the
// row of `n` photos: photos 0 and 1 the tower, 2 .. n + 1 the row. A scene
// of sharp shapes, so that photos that do not meet show nothing alike.
std::vector<fixtures::Bgr24> towerAndRow(int n)
{
    std::vector<View> views = {{-0.05, 0.45}, {0.3, 0.45}};
    for (const View &v : stitchtest::RowViews(n)) {
        views.push_back(v);
    }
    return stitchtest::RenderTextureViews(fixtures::scene(1400, 700, 515u), views);
}

// The session's row of four is refused with nothing kept and nothing
// moved, and the link it names is one of two photos placed side by side,
// in their order.
void expectRowOfFourRefusedNamingNeighbours(Session &s)
{
    const QStringList handed = s.paths;
    enginetest::StitchOutputs out;
    out.cols = 4;
    out.rows = 1;
    QStringList kept;
    EXPECT_EQ(out.stitch(s.ctx, &kept), STITCH_E_NOLAYOUT);
    EXPECT_TRUE(kept.isEmpty());
    for (int i = 0; i < handed.size(); ++i) {
        EXPECT_EQ(s.at(i).m_photo.strPath, handed[i]) << i;
    }
    expectNamedFailure(*s.ctx, handed);
    const int a = int(handed.indexOf(s.ctx->m_unconfirmed.strPathA));
    ASSERT_GE(a, 0);
    ASSERT_LT(a + 1, handed.size());
    EXPECT_EQ(handed[a + 1].toStdString(), s.ctx->m_unconfirmed.strPathB.toStdString())
        << s.ctx->m_unconfirmed.strPathA.toStdString();
}

} // namespace

// A "row" of eight whose first two photos show the tower: stitched in the
// order they were taken, or in an order that puts the tower inside the
// row, the row itself is kept in its order and the two are named as
// dropped.
TEST(LinkConfirm, ARowWithTwoPhotosAboveItsStartKeepsTheRowInOrder)
{
    const std::vector<fixtures::Bgr24> photos = towerAndRow(6);
    const std::vector<int> orders[] = {{0, 1, 2, 3, 4, 5, 6, 7}, {2, 3, 4, 5, 0, 1, 6, 7}, {2, 3, 0, 1, 4, 5, 6, 7}};
    for (const std::vector<int> &order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, order), STITCH_OK);
        enginetest::StitchOutputs out;
        EXPECT_EQ(stitchRow(s, out, 8), (std::vector<int>{2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(out.cols, 6);
        EXPECT_EQ(out.rows, 1);
    }
}

namespace {

// A row of four with photos looking up above both of its ends, each of them
// overlapping the row only along its lower edge: views 0 and 1 look up at a
// tower above the row's start, 2 .. 5 are the row, 6 and 7 look up at a
// building above its end (the tower and the building do not meet). `side` x 3/4 `side` pixels, the focal length
// 1.25 `side`, so that two sides are the same views at two size options.
std::vector<fixtures::Bgr24> rowWithPhotosAbove(int side)
{
    const std::vector<View> views = {{-0.2, 0.45}, {0.15, 0.45}, {0.0, 0.0},   {0.45, 0.0},
                                     {0.9, 0.0},   {1.35, 0.0},  {1.25, 0.45}, {1.6, 0.45}};
    static const fixtures::Bgr24 texture = fixtures::scene(1400, 700, 515u);
    std::vector<fixtures::Bgr24> out;
    for (const View &v : views) {
        out.push_back(fixtures::textureSphereView(texture, side, side * 3 / 4, 1.25 * side,
                                                  fixtures::viewRotation(v.yaw, v.pitch, 0.0)));
    }
    return out;
}

} // namespace

// Arranged as a row and stitched, whatever photos above its ends come with
// it and in whatever order they are handed over, the row keeps every one of
// its photos in their order (or reversed) at both sizes, and the photos
// above are named as dropped. Half of the photos are the row when the
// others hold no run as long; a row photo is never left out for its two
// neighbours joined past it.
TEST(LinkConfirm, ARowWithPhotosAboveItsEndsIsArrangedAndKeptInOrder)
{
    struct Case {
        const char *name;
        std::vector<int> handed;
    };
    const Case cases[] = {
        {"all eight, as taken", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"all eight, shuffled", {5, 0, 3, 7, 1, 4, 6, 2}},
        {"one tower photo and the building pair", {1, 2, 3, 4, 5, 6, 7}},
        {"the tower pair alone", {0, 1, 2, 3, 4, 5}},
    };
    for (const int side : {320, 160}) {
        const std::vector<fixtures::Bgr24> photos = rowWithPhotosAbove(side);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(side));
            Session s;
            ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, c.handed), STITCH_OK);
            int32_t cols = int32_t(c.handed.size());
            int32_t rows = 1;
            ASSERT_EQ(s.arrange(&cols, &rows), STITCH_OK);
            ASSERT_EQ(rows, 1);
            enginetest::StitchOutputs out;
            std::vector<int> order = stitchRow(s, out, cols);
            if (!order.empty() && order.front() > order.back()) {
                std::reverse(order.begin(), order.end());
            }
            EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 5}));
            EXPECT_EQ(out.cols, 4);
        }
        // Stitched as handed over, without an arrangement: the row is the
        // longest run, half of the photos, the others two runs of two.
        for (const std::vector<int> &handed :
             {std::vector<int>{2, 3, 4, 5, 0, 1, 6, 7}, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}}) {
            SCOPED_TRACE(::testing::PrintToString(handed) + " at " + std::to_string(side));
            Session s;
            ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, handed), STITCH_OK);
            enginetest::StitchOutputs out;
            EXPECT_EQ(stitchRow(s, out, 8), (std::vector<int>{2, 3, 4, 5}));
        }
    }
}

// Two rows of two photos each, taken in different places, handed over as
// one row in several orders: no chain holds more than half of the four, so
// the stitch is refused with nothing moved, and the link it names is one
// of two photos it placed side by side, in their order.
TEST(LinkConfirm, ARefusalNamesPhotosPlacedSideBySide)
{
    std::vector<fixtures::Bgr24> photos;
    for (const uint32_t seed : {515u, 9090u}) {
        for (fixtures::Bgr24 &view :
             stitchtest::RenderTextureViews(fixtures::scene(1400, 700, seed), stitchtest::RowViews(2))) {
            photos.push_back(std::move(view));
        }
    }
    const std::vector<int> orders[] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {0, 2, 1, 3}};
    for (const std::vector<int> &order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, order), STITCH_OK);
        expectRowOfFourRefusedNamingNeighbours(s);
    }
}

// A row handed over as the first photo, a photo of another scene, a photo
// taken just beside the first and the row's last photo. The first round
// refuses the links to the stray photo and joins the first photo to the one
// beside it; the next round takes that one out as redundant and registers
// the first photo against the last, whose overlap is too thin to confirm: it
// refuses two photos that were never side by side. The refusal still names
// a link of two photos placed side by side, in their order.
TEST(LinkConfirm, ARefusalAfterAJoinNamesPhotosPlacedSideBySide)
{
    const fixtures::Bgr24 texture = fixtures::scene(1400, 700, 515u);
    for (const double lastYaw : {0.75, 0.77}) {
        SCOPED_TRACE(lastYaw);
        std::vector<fixtures::Bgr24> photos =
            stitchtest::RenderTextureViews(texture, {{0.0, 0.0}, {0.05, 0.0}, {lastYaw, 0.0}});
        photos.push_back(stitchtest::RenderTextureViews(fixtures::scene(1400, 700, 9090u), {{0.0, 0.0}})[0]);
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, {0, 3, 1, 2}), STITCH_OK);
        expectRowOfFourRefusedNamingNeighbours(s);
    }
}

// The engine bounds its own work by the one size rule: a photo far smaller
// than the others is refused at once, before anything is loaded. Photos
// small alike, which the rule refuses for a stitch of the program, cost
// little and are taken.
TEST(LinkConfirm, PhotoSizesOutsideTheRuleAreRefusedAtOnce)
{
    struct Row {
        const char *name;
        std::vector<StitchImageSize> sizes;
        int rule;     // StitchEngine_CheckSizes
        int expected; // the engine
    };
    const Row rows[] = {
        {"tiny among large", {{1333, 750}, {64, 48}, {1333, 750}}, STITCH_E_TOOSMALL, STITCH_E_TOOSMALL},
        {"sizes differ", {{2048, 1536}, {1536, 2048}}, STITCH_E_SIZEDIFFER, STITCH_E_SIZEDIFFER},
        {"widths spread exactly a fifth", {{1000, 750}, {1200, 750}}, STITCH_E_SIZEDIFFER, STITCH_E_SIZEDIFFER},
        {"no pixels", {{640, 0}, {640, 480}}, STITCH_E_TOOSMALL, STITCH_E_TOOSMALL},
        {"within a fifth", {{1143, 806}, {1140, 808}, {1142, 806}}, STITCH_OK, STITCH_OK},
        {"small alike", {{200, 199}, {190, 199}, {200, 199}}, STITCH_E_TOOSMALL, STITCH_OK},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(StitchEngine_CheckSizes(row.sizes.data(), int32_t(row.sizes.size())), row.rule) << row.name;
        Session s;
        std::vector<fixtures::Bgr24> photos;
        for (const StitchImageSize &size : row.sizes) {
            photos.push_back(fixtures::solid(std::max(size.nWidth, 1), std::max(size.nHeight, 1), 90, 90, 90));
        }
        s.hold(photos);
        s.sizes = row.sizes;
        ASSERT_TRUE(s.create(STITCH_HORIZONTAL));
        EXPECT_EQ(StitchEngine_SetImages(s.ctx, int(s.paths.size()), s.paths, s.sizes.data()), row.expected)
            << row.name;
        if (row.expected == STITCH_OK) {
            continue;
        }
        EXPECT_EQ(s.host.loads, 0) << row.name;
        enginetest::AutoOutputs out{int32_t(s.paths.size()), 1};
        EXPECT_EQ(s.stitchAuto(out), row.expected) << row.name;
        EXPECT_EQ(s.host.loads, 0) << row.name;
        EXPECT_TRUE(s.host.progress.empty()) << row.name;
    }
}

// A row of four views with two overlapping photos of another scene handed
// over between the second and the third, registered: the confirmation
// refuses the links into and out of the stray pair and may join the two
// runs around it, view1 to view2, where their content puts one beside the
// other. It never joins along a link an earlier round refused, and joins in
// three rounds at most: each round that joins registers the photos again.
TEST(LinkConfirm, ChainJoinsSkipRefusedLinksAndStopAfterThreeRounds)
{
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QString>> refusedBefore;
        int joinRoundsBefore;
        LinkVerdict verdict;
        int joinRoundsAfter;
    };
    const Case cases[] = {
        {"first round", {}, 0, LinkVerdict::Dropped, 1},
        {"third round", {}, 2, LinkVerdict::Dropped, 3},
        {"the join refused before", {{"view1", "view2"}}, 0, LinkVerdict::Unconfirmed, 0},
        {"after three joining rounds", {}, 3, LinkVerdict::Unconfirmed, 3},
    };
    std::vector<fixtures::Bgr24> photos = stitchtest::RenderViews(stitchtest::RowViews(4, 0.25));
    for (fixtures::Bgr24 &other :
         stitchtest::RenderTextureViews(fixtures::scene(1024, 512, 911u), stitchtest::RowViews(2, 0.25))) {
        photos.push_back(std::move(other));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, {0, 1, 4, 5, 2, 3}), STITCH_OK);
        CRegistration registration(s.ctx);
        ASSERT_EQ(registration.Run(), STITCH_OK);
        ConfirmRounds rounds;
        rounds.refused = c.refusedBefore;
        rounds.nJoinRounds = c.joinRoundsBefore;
        EXPECT_EQ(ConfirmLinks(s.ctx, &rounds), c.verdict);
        EXPECT_EQ(rounds.nJoinRounds, c.joinRoundsAfter);
        const CImageGrid &grid = s.ctx->m_grid;
        if (c.verdict == LinkVerdict::Dropped) {
            EXPECT_EQ(grid.m_nCols, 4);
            QStringList order;
            for (int i = 0; i < 6; ++i) {
                order.append(s.at(i).m_photo.strPath);
            }
            EXPECT_EQ(order, QStringList({"view0", "view1", "view2", "view3", "view4", "view5"}));
        } else {
            EXPECT_EQ(grid.m_nCols, 6);
            EXPECT_EQ(s.at(2).m_photo.strPath, QStringLiteral("view4"));
        }
    }
}

// A photo of another scene registered between two views of a row: neither
// of its links is confirmed, so it is set aside (it trails) and the views
// either side of it are left to be registered as neighbours, whatever
// becomes of a join across it by the content alone: none where the join
// was refused before or the joining rounds are spent, as where the quick
// look at the coarsest level sees nothing in a dim scene. It never counts
// against the row's runs.
TEST(LinkConfirm, APhotoWithNoConfirmedLinkInsideARowIsSetAside)
{
    struct Case {
        const char *name;
        std::vector<int> order;
        std::vector<std::pair<QString, QString>> refusedBefore;
        int joinRoundsBefore;
        int kept;
        QStringList after;
    };
    const Case cases[] = {
        {"joins spent", {0, 1, 4, 2, 3}, {}, 3, 4, {"view0", "view1", "view2", "view3", "view4"}},
        {"join refused before",
         {0, 1, 4, 2, 3},
         {{"view1", "view2"}},
         0,
         4,
         {"view0", "view1", "view2", "view3", "view4"}},
        {"row of three", {0, 4, 1}, {}, 3, 2, {"view0", "view1", "view4"}},
    };
    std::vector<fixtures::Bgr24> photos = stitchtest::RenderViews(stitchtest::RowViews(4, 0.25));
    photos.push_back(fixtures::scene(stitchtest::kViewWidth, stitchtest::kViewHeight, 911u));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, c.order), STITCH_OK);
        CRegistration registration(s.ctx);
        ASSERT_EQ(registration.Run(), STITCH_OK);
        ConfirmRounds rounds;
        rounds.refused = c.refusedBefore;
        rounds.nJoinRounds = c.joinRoundsBefore;
        EXPECT_EQ(ConfirmLinks(s.ctx, &rounds), LinkVerdict::Dropped);
        EXPECT_EQ(rounds.nJoinRounds, c.joinRoundsBefore);
        EXPECT_EQ(s.ctx->m_grid.m_nCols, c.kept);
        QStringList order;
        for (int i = 0; i < int(c.order.size()); ++i) {
            order.append(s.at(i).m_photo.strPath);
        }
        EXPECT_EQ(order, c.after);
    }
}

// Photos of another scene among the views of a row: a photo that links to
// no other is dropped and named as the confirmation names its drops, and
// the rest is stitched exactly as if handed over alone, while the others
// make more than half of the row. Otherwise the row is refused as before.
// Who refuses a row that cannot keep more than half of its photos.
enum class RefusedBy {
    Nobody,       // it keeps more than half
    Arrangement,  // the stray photos link to no photo at all, or by no link the content bears out
    Confirmation, // they link to something by the quick check, not by content
};

struct StrayPhotoCase {
    const char *name;
    int related;              // views of the row, in order
    std::vector<int> strayAt; // positions in the handed order of the stray photos
    bool bFlat;               // the stray photos are flat colours that match nothing
    RefusedBy refusedBy;
};

class RowWithStrayPhotos : public ::testing::TestWithParam<StrayPhotoCase> {};

TEST_P(RowWithStrayPhotos, DropsThemOrRefuses)
{
    const StrayPhotoCase &tc = GetParam();
    const int n = tc.related + int(tc.strayAt.size());
    const bool bDrops = tc.refusedBy == RefusedBy::Nobody;
    const std::vector<fixtures::Bgr24> views = stitchtest::RenderViews(stitchtest::RowViews(tc.related));

    // The views as numbers 0 .. related - 1, the stray photos after them,
    // handed over with the stray ones at their positions.
    std::vector<fixtures::Bgr24> photos = views;
    std::vector<int> order;
    for (int k = 0, nView = 0, nStray = 0; k < n; ++k) {
        if (nStray < int(tc.strayAt.size()) && tc.strayAt[size_t(nStray)] == k) {
            order.push_back(tc.related + nStray);
            const uint8_t flat[2][3] = {{250, 10, 10}, {10, 10, 250}};
            photos.push_back(
                tc.bFlat ? fixtures::solid(stitchtest::kViewWidth, stitchtest::kViewHeight, flat[nStray % 2][0],
                                           flat[nStray % 2][1], flat[nStray % 2][2])
                         : fixtures::scene(stitchtest::kViewWidth, stitchtest::kViewHeight, 911u + 37u * nStray));
            ++nStray;
        } else {
            order.push_back(nView++);
        }
    }
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, order), STITCH_OK);
    const QStringList handed = s.paths;
    int32_t cols = n;
    int32_t rows = 1;
    const int arranged = s.arrange(&cols, &rows, false);
    if (!bDrops) {
        // Refused by the arrangement with nothing moved, or by the
        // confirmation after it.
        EXPECT_EQ(arranged, tc.refusedBy == RefusedBy::Arrangement ? STITCH_E_NOLAYOUT : STITCH_OK);
        if (arranged == STITCH_OK) {
            enginetest::StitchOutputs out;
            out.cols = cols;
            out.rows = rows;
            QStringList kept;
            EXPECT_EQ(out.stitch(s.ctx, &kept), STITCH_E_NOLAYOUT);
            EXPECT_TRUE(kept.isEmpty());
        } else {
            EXPECT_EQ(arranged, STITCH_E_NOLAYOUT);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(s.at(i).m_photo.strPath, handed[i]) << i;
            }
        }
        expectNamedFailure(*s.ctx, handed);
        return;
    }
    ASSERT_EQ(arranged, STITCH_OK);
    EXPECT_EQ(cols, n);
    // A lone stray photo links to nothing: the arrangement already puts it
    // last. (Two may link to each other; the confirmation drops them then.)
    ASSERT_EQ(s.paths.size(), n);
    for (int i = tc.strayAt.size() == 1 ? tc.related : n; i < n; ++i) {
        EXPECT_GE(numbers(s.paths)[size_t(i)], tc.related) << i;
    }
    enginetest::StitchOutputs out;
    out.cols = cols;
    out.rows = rows;
    QStringList kept;
    ASSERT_EQ(out.stitch(s.ctx, &kept), STITCH_OK);
    std::vector<int> related(size_t(tc.related));
    for (int k = 0; k < tc.related; ++k) {
        related[size_t(k)] = k;
    }
    EXPECT_EQ(numbers(kept), related);
    EXPECT_EQ(out.cols, tc.related);
    EXPECT_EQ(out.rows, 1);
    const fixtures::Bgr24 got = enginetest::fromDib(out.result);
    const RECT crop = out.crop;
    // One context at a time holds the host.
    s.close();

    // The same views handed over alone.
    Session alone;
    ASSERT_EQ(alone.open(STITCH_HORIZONTAL, views), STITCH_OK);
    int32_t aloneCols = tc.related;
    int32_t aloneRows = 1;
    ASSERT_EQ(alone.arrange(&aloneCols, &aloneRows, false), STITCH_OK);
    enginetest::StitchOutputs reference;
    reference.cols = aloneCols;
    reference.rows = aloneRows;
    ASSERT_EQ(reference.stitch(alone.ctx), STITCH_OK);
    const fixtures::Bgr24 want = enginetest::fromDib(reference.result);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels);
    EXPECT_EQ(crop.left, reference.crop.left);
    EXPECT_EQ(crop.top, reference.crop.top);
    EXPECT_EQ(crop.right, reference.crop.right);
    EXPECT_EQ(crop.bottom, reference.crop.bottom);
}

INSTANTIATE_TEST_SUITE_P(Positions, RowWithStrayPhotos,
                         ::testing::Values(StrayPhotoCase{"First", 4, {0}, false, RefusedBy::Nobody},
                                           StrayPhotoCase{"Middle", 4, {2}, false, RefusedBy::Nobody},
                                           StrayPhotoCase{"Last", 5, {5}, false, RefusedBy::Nobody},
                                           StrayPhotoCase{"TwoOfFive", 3, {1, 3}, false, RefusedBy::Nobody},
                                           StrayPhotoCase{"TwoOfThree", 1, {0, 2}, false, RefusedBy::Confirmation},
                                           StrayPhotoCase{"HalfOfFour", 2, {0, 3}, false, RefusedBy::Arrangement},
                                           StrayPhotoCase{"FlatHalfOfFour", 2, {0, 3}, true, RefusedBy::Arrangement},
                                           StrayPhotoCase{"FlatOneOfThree", 2, {1}, true, RefusedBy::Nobody}),
                         [](const ::testing::TestParamInfo<StrayPhotoCase> &info) { return info.param.name; });

// A row of four photos cut from one wide sunset picture, with a gap between
// the second and the third, and two overlapping photos of another scene
// handed over between them: no run holds more than half of the six, so the
// runs around the stray pair are joined where the content puts one beside
// the other. The second and third photos do not overlap: only a smooth sky
// over a straight horizon lies at their ends, which correlates at any
// offset along the row and pins nothing across the seam, whether the
// photos carry a faint grain or none at all (nothing is left across the
// seam then, and nothing is clipped). They are not joined, and the row is
// refused.
TEST(LinkConfirm, RunsAreNotJoinedAcrossSmoothSkyAlone)
{
    for (const double grain : {2.0, 0.0}) {
        SCOPED_TRACE(grain);
        constexpr int kW = 160;
        constexpr int kH = 120;
        const int lefts[4] = {0, 100, 300, 400};
        fixtures::SkyScene recipe;
        recipe.width = lefts[3] + kW;
        recipe.height = kH;
        recipe.grain = grain;
        recipe.seed = 7;
        fixtures::Bgr24 picture = fixtures::skyScene(recipe);
        const int horizon = kH * 62 / 100;
        // Boats on the water where neighbours overlap, and only there.
        fixtures::Rng rng(5u);
        for (const int from : {lefts[1], lefts[3]}) {
            for (int i = 0; i < 30; ++i) {
                const int cx = from + rng.uniform(4, kW - lefts[1] - 4);
                const int cy = rng.uniform(horizon - 6, kH - 4);
                const uint8_t shade = uint8_t(rng.uniform(0, 1) == 1 ? rng.uniform(150, 240) : rng.uniform(5, 30));
                for (int y = std::max(0, cy - 3); y < std::min(kH, cy + 3); ++y) {
                    for (int x = cx - 4; x < cx + 4; ++x) {
                        picture.set(x, y, shade, uint8_t(shade * 9 / 10), uint8_t(shade * 8 / 10));
                    }
                }
            }
        }
        std::vector<fixtures::Bgr24> photos;
        for (const int left : lefts) {
            photos.push_back(fixtures::crop(picture, left, 0, kW, kH));
        }
        const fixtures::Bgr24 other = fixtures::scene(kW + 100, kH, 911u);
        photos.push_back(fixtures::crop(other, 0, 0, kW, kH));
        photos.push_back(fixtures::crop(other, 100, 0, kW, kH));

        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, {0, 1, 4, 5, 2, 3}), STITCH_OK);
        CRegistration registration(s.ctx);
        ASSERT_EQ(registration.Run(), STITCH_OK);
        ConfirmRounds rounds;
        EXPECT_EQ(ConfirmLinks(s.ctx, &rounds), LinkVerdict::Unconfirmed);
        EXPECT_EQ(rounds.nJoinRounds, 0);
        EXPECT_EQ(s.ctx->m_grid.m_nCols, 6);
    }
}

// The detail-shot test keeps its correlations per pair, by where B's centre
// lies in A, for its next call on the pair at another offset: asked at a
// run of offsets with what it kept, it answers at each as it does with
// nothing kept, for centred detail shots and for a real
// neighbour alike.

namespace {

struct EnlargedCase {
    const char *name;
    double factor; // 0: B is A's neighbour, 60 pixels on
    double cx;
    double cy;
};

class EnlargedScoresKept : public ::testing::TestWithParam<EnlargedCase> {};

} // namespace

TEST_P(EnlargedScoresKept, AnswerAsWithNothingKept)
{
    const EnlargedCase &c = GetParam();
    const fixtures::Bgr24 scene = fixtures::scene(560, 300, 41u);
    const fixtures::Bgr24 photo = fixtures::crop(scene, 0, 0, 400, 300);
    const fixtures::Bgr24 other =
        c.factor > 0 ? fixtures::detailShot(photo, c.factor, c.cx, c.cy) : fixtures::crop(scene, 60, 0, 400, 300);
    Session s;
    ASSERT_EQ(s.open(STITCH_HORIZONTAL, {photo, other}), STITCH_OK);
    const int level = s.ctx->m_nCoarsestLevel;
    const int w = (400 >> level) - 1;
    const int h = (300 >> level) - 1;
    // Where B's centre lies from A's, in level pixels: the detail's centre
    // (moved in from the edges), or the neighbour's own offset.
    const double half = c.factor > 0 ? 0.5 / c.factor : 0.0;
    const double cx = std::clamp(c.cx, half, 1.0 - half);
    const double cy = std::clamp(c.cy, half, 1.0 - half);
    const int x = c.factor > 0 ? int(std::lround((cx - 0.5) * w)) : int(std::lround(60.0 / (1 << level)));
    const int y = c.factor > 0 ? int(std::lround((cy - 0.5) * h)) : 0;
    // Far from the answer first, then ever nearer; then back.
    const std::vector<std::pair<int, int>> offsets = {{x + 9, y - 7}, {x + 4, y - 3}, {x + 1, y}, {x, y},
                                                      {x - 1, y + 1}, {x + 9, y - 7}, {x, y}};
    EnlargedScores kept;
    int enlarged = 0;
    for (const auto &[dx, dy] : offsets) {
        const bool alone = ShowsPartEnlarged(level, s.at(0), s.at(1), dx, dy);
        EXPECT_EQ(ShowsPartEnlarged(level, s.at(0), s.at(1), dx, dy, &kept), alone) << dx << ", " << dy;
        enlarged += alone ? 1 : 0;
    }
    EXPECT_FALSE(kept.empty());
    // The cases are what they say: a detail shot is told at its centre, a
    // neighbour nowhere.
    EXPECT_EQ(ShowsPartEnlarged(level, s.at(0), s.at(1), x, y), c.factor > 0) << "level " << level;
    EXPECT_EQ(enlarged > 0, c.factor > 0);
}

INSTANTIATE_TEST_SUITE_P(Shots, EnlargedScoresKept,
                         ::testing::Values(EnlargedCase{"Centred2x", 2.0, 0.5, 0.5},
                                           EnlargedCase{"Centred1_3x", 1.3, 0.5, 0.5},
                                           EnlargedCase{"Neighbour", 0.0, 0.0, 0.0}),
                         [](const ::testing::TestParamInfo<EnlargedCase> &info) { return info.param.name; });

// The detail-shot test's sparse pass, worked out a column of centres at a
// time from a grey plane, in its plain loops and in its vector form (four
// centres at once), gives every centre's correlation to the bit as the
// whole correlation of each centre from the photo's pixels: for every
// factor, for a detail shot, a neighbour and a photo with clipped parts
// (blown-out and black blocks on both).
TEST(LinkConfirm, EnlargedSparsePassScoresAsEachCentreAlone)
{
    const fixtures::Bgr24 scene = fixtures::scene(560, 300, 43u);
    const fixtures::Bgr24 photo = fixtures::crop(scene, 0, 0, 400, 300);
    fixtures::Bgr24 clipped = photo;
    for (int y = 40; y < 120; ++y) {
        for (int x = 60; x < 180; ++x) {
            const uint8_t v = x < 120 ? 255 : 0;
            clipped.set(x, y, v, v, v);
        }
    }
    struct Pair {
        const char *name;
        fixtures::Bgr24 a;
        fixtures::Bgr24 b;
        int dx;
    };
    const std::vector<Pair> pairs = {{"detail", photo, fixtures::detailShot(photo, 1.75), 0},
                                     {"neighbour", photo, fixtures::crop(scene, 60, 0, 400, 300), 3},
                                     {"clipped", clipped, fixtures::detailShot(clipped, 1.3, 0.4, 0.4), -2}};
    for (const Pair &pair : pairs) {
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, {pair.a, pair.b}), STITCH_OK);
        const int level = s.ctx->m_nCoarsestLevel;
        int taken = 0;
        std::vector<kernels::Form> forms = {kernels::Form::Plain};
        if (kernels::HasAvx2()) {
            forms.push_back(kernels::Form::Vector);
        }
        for (const double factor : kEnlargedFactors) {
            const std::vector<double> alone = EnlargedSparseScores(level, s.at(0), s.at(1), pair.dx, 1, factor, false);
            for (const kernels::Form form : forms) {
                const char *formName = form == kernels::Form::Plain ? "plain" : "vector";
                const std::vector<double> sampled =
                    EnlargedSparseScores(level, s.at(0), s.at(1), pair.dx, 1, factor, true, form);
                ASSERT_EQ(sampled.size(), alone.size()) << pair.name << " " << formName;
                for (size_t k = 0; k < sampled.size(); ++k) {
                    if (std::isnan(alone[k])) {
                        EXPECT_TRUE(std::isnan(sampled[k]))
                            << pair.name << " " << formName << " " << factor << " " << k;
                        continue;
                    }
                    ++taken;
                    EXPECT_EQ(sampled[k], alone[k]) << pair.name << " " << formName << " " << factor << " " << k;
                }
            }
        }
        EXPECT_GT(taken, 0) << pair.name;
    }
}

// The quick sign of a detail shot for a pair no link puts side by side: a
// part of a photo enlarged, centred, off-centre or at a corner, 1.3 to 4
// times, shows shrunk somewhere in the photo it enlarges; a neighbour, a
// photo of another scene and the photo in its own shot do not.
TEST(LinkConfirm, APartShowsShrunkAnywhereInThePhotoItEnlarges)
{
    const fixtures::Bgr24 scene = fixtures::scene(560, 300, 47u);
    const fixtures::Bgr24 photo = fixtures::crop(scene, 0, 0, 400, 300);
    struct Case {
        const char *name;
        fixtures::Bgr24 other;
        bool bShows;
    };
    const std::vector<Case> cases = {
        {"centre 1.3", fixtures::detailShot(photo, 1.3), true},
        {"at 35 % 2", fixtures::detailShot(photo, 2.0, 0.35, 0.5), true},
        {"top right 2.5", fixtures::detailShot(photo, 2.5, 1.0, 0.0), true},
        {"bottom left 3", fixtures::detailShot(photo, 3.0, 0.0, 1.0), true},
        {"at 65 % 4", fixtures::detailShot(photo, 4.0, 0.65, 0.4), true},
        {"neighbour", fixtures::crop(scene, 120, 0, 400, 300), false},
        {"another scene", fixtures::crop(fixtures::scene(400, 300, 48u), 0, 0, 400, 300), false},
    };
    for (const Case &c : cases) {
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, {photo, c.other}), STITCH_OK);
        const int level = s.ctx->m_nCoarsestLevel;
        const double shown = PartShrunkAnywhere(level, s.at(0), s.at(1));
        EXPECT_EQ(shown >= kPartAnywhereSign, c.bShows) << c.name << ": " << shown;
        // The photo itself is no part of its shot.
        if (c.bShows) {
            const double back = PartShrunkAnywhere(level, s.at(1), s.at(0));
            EXPECT_FALSE(back >= kPartAnywhereSign) << c.name << " reversed: " << back;
        }
    }
}

// Neighbours placed further across than the registration's search looks
// (it looks a tenth of a photo's height above and below a row's neighbour,
// a tenth of its width either side of a column's): the correlation finds
// no offset that confirms their link, their scale-invariant features agree
// on one, and that offset, registered and confirmed as any other, keeps
// every photo in its order, each where it lies in the scene.
TEST(LinkConfirm, ProposingTheOffsetTheSearchMissed)
{
    struct Case {
        const char *name;
        int layout;
        std::vector<POINT> at; // each photo's top-left corner in the scene
    };
    constexpr int kW = 480;
    constexpr int kH = 360;
    // Pixels the registered offset may lie from the true one.
    constexpr int kNear = 6;
    const Case cases[] = {
        {"a row, the second photo 110 px lower", STITCH_HORIZONTAL, {{0, 0}, {300, 110}}},
        {"a row, the second photo 120 px higher", STITCH_HORIZONTAL, {{0, 130}, {290, 10}}},
        {"a row of three, its middle photo 100 px lower", STITCH_HORIZONTAL, {{0, 0}, {300, 100}, {600, 100}}},
        // A column runs from the bottom up.
        {"a column, the second photo 130 px to the left", STITCH_VERTICAL, {{130, 220}, {0, 0}}},
    };
    const fixtures::Bgr24 scene = fixtures::scene(1100, 720, 611u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fixtures::Bgr24> photos;
        for (const POINT &p : c.at) {
            photos.push_back(fixtures::crop(scene, p.x, p.y, kW, kH));
        }
        const int n = int(c.at.size());
        const bool bRow = c.layout == STITCH_HORIZONTAL;
        Session s;
        ASSERT_EQ(s.open(c.layout, photos), STITCH_OK);
        enginetest::StitchOutputs out;
        out.cols = bRow ? n : 1;
        out.rows = bRow ? 1 : n;
        QStringList kept;
        ASSERT_EQ(out.stitch(s.ctx, &kept), STITCH_OK) << s.ctx->m_unconfirmed.dScore;
        // None dropped, none moved.
        EXPECT_TRUE(kept.isEmpty()) << kept.join(' ').toStdString();
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(s.at(i).m_photo.strPath, s.paths[i]) << i;
        }
        // B's origin in A as registered; the engine's rows run from the
        // bottom up.
        for (int i = 0; i + 1 < n; ++i) {
            const PairLink &link = s.at(i).Side(bRow ? PairSide::Right : PairSide::Below);
            const int dx = link.rcOverlap.left - link.rcOverlapNb.left;
            const int dy = link.rcOverlap.top - link.rcOverlapNb.top;
            EXPECT_NEAR(dx, c.at[size_t(i + 1)].x - c.at[size_t(i)].x, kNear) << i;
            EXPECT_NEAR(dy, c.at[size_t(i)].y - c.at[size_t(i + 1)].y, kNear) << i;
        }
    }
}

// A row whose every other photo lies a quarter of its height lower, handed
// over out of order: the arrangement finds the order reaching further
// across than its usual windows, and the registration starts each link
// where the arrangement found it, further across than its own search
// looks (a tenth of the height, or 10 pixels at the coarsest level). Every
// photo is kept in its order, each where it lies in the scene.
TEST(LinkConfirm, AZigZagRowIsRegisteredWhereTheArrangementFoundIt)
{
    constexpr int kW = 480;
    constexpr int kH = 360;
    constexpr int kNear = 6;
    struct Case {
        const char *name;
        int zigzag;
    };
    for (const Case &c : {Case{"every other photo 90 px lower", 90}, Case{"every other photo 96 px higher", -96}}) {
        SCOPED_TRACE(c.name);
        const fixtures::Bgr24 scene = fixtures::scene(300 * 3 + kW, kH + std::abs(c.zigzag), 611u);
        std::vector<POINT> at;
        for (int k = 0; k < 4; ++k) {
            at.push_back(POINT{300 * k, (k % 2 == 1) == (c.zigzag > 0) ? std::abs(c.zigzag) : 0});
        }
        std::vector<fixtures::Bgr24> photos;
        for (const POINT &p : at) {
            photos.push_back(fixtures::crop(scene, p.x, p.y, kW, kH));
        }
        Session s;
        ASSERT_EQ(s.open(STITCH_HORIZONTAL, photos, {2, 0, 3, 1}), STITCH_OK);
        enginetest::StitchOutputs out;
        QStringList order;
        ASSERT_EQ(out.arrange(s.ctx, s.paths, &order), STITCH_OK) << s.ctx->m_unconfirmed.dScore;
        QStringList kept;
        ASSERT_EQ(out.stitch(s.ctx, &kept), STITCH_OK) << s.ctx->m_unconfirmed.dScore;
        EXPECT_TRUE(kept.isEmpty()) << kept.join(' ').toStdString();
        // The row may run either way.
        std::vector<int> numbersInOrder;
        for (int i = 0; i < 4; ++i) {
            numbersInOrder.push_back(s.at(i).m_photo.strPath.mid(4).toInt());
        }
        const bool bReversed = numbersInOrder.front() == 3;
        std::vector<int> want = {0, 1, 2, 3};
        if (bReversed) {
            std::reverse(want.begin(), want.end());
        }
        ASSERT_EQ(numbersInOrder, want);
        for (int i = 0; i + 1 < 4; ++i) {
            const PairLink &link = s.at(i).Side(PairSide::Right);
            const int dx = link.rcOverlap.left - link.rcOverlapNb.left;
            const int dy = link.rcOverlap.top - link.rcOverlapNb.top;
            const POINT a = at[size_t(want[size_t(i)])];
            const POINT b = at[size_t(want[size_t(i + 1)])];
            EXPECT_NEAR(dx, b.x - a.x, kNear) << i;
            EXPECT_NEAR(dy, a.y - b.y, kNear) << i;
        }
    }
}
