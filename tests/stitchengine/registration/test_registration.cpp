// The registration driver: the progress windows of its coarse pass and
// level loop, the start-finer flag, the grid's loop closing, which models
// estimate the focal length, a cancel at every report, and the focal length
// it finds for photos of a known camera.

#include "registration/Registration.h"

#include "registration/PairAligner.h"

#include "model/StitchContext.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_registration.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

#include <algorithm>
#include <cmath>
#include <vector>

using fixtures::Bgr24;

namespace {

// One engine context over generated photos, destroyed with the fixture.
class Driver {
public:
    void open(int layout, const std::vector<Bgr24> &photos, int scaleOption = 0, int creationMode = 0)
    {
        ASSERT_EQ(0, m_session.open(layout, photos, {}, scaleOption, creationMode));
    }

    CStitchContext *ctx() const { return m_session.ctx; }
    CStitchImage &at(int i) const { return m_session.at(i); }
    enginetest::EngineHost &host() { return m_session.host; }

private:
    enginetest::EngineSession m_session;
};

const Bgr24 &wideScene()
{
    static const Bgr24 scene = fixtures::scene(1400, 520, 71);
    return scene;
}

// Two w x h crops of the wide scene, the second `dx` pixels to the right.
std::vector<Bgr24> pairOf(int w, int h, int dx)
{
    return {fixtures::crop(wideScene(), 0, 4, w, h), fixtures::crop(wideScene(), dx, 0, w, h)};
}

std::vector<Bgr24> rowOf(int n, int w, int h, int step)
{
    std::vector<Bgr24> photos;
    for (int k = 0; k < n; ++k) {
        photos.push_back(fixtures::crop(wideScene(), k * step, 2 * (k % 3), w, h));
    }
    return photos;
}

} // namespace

// ---------------------------------------------------------------------------
// Progress of the level loop
// ---------------------------------------------------------------------------

TEST(Registration, LevelWindowsShareTwentyToEightyOneThreeNine)
{
    struct Case {
        int first, finest;
        std::vector<std::pair<int, int>> windows;
    };
    const Case cases[] = {
        {0, 0, {{20, 80}}},
        {3, 1, {{20, 24}, {24, 38}, {38, 80}}},
        {4, 0, {{20, 20}, {20, 21}, {21, 26}, {26, 39}, {39, 80}}},
        {2, 2, {{20, 80}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CRegistration::LevelWindows(c.first, c.finest), c.windows) << c.first << " to " << c.finest;
    }
}

// Two photos in a row: each level refines one pair and reports its window's
// start; the colour balance reports three channels of the one photo that is
// not the reference. Its last report, 100, is also the run's own end: the
// host sees 100 once.
TEST(Registration, ProgressOfAWholeRunFollowsTheLevels)
{
    struct Case {
        const char *name;
        int w, h, dx, scaleOption;
        int first, finest;
        std::vector<int> progress;
    };
    const Case cases[] = {
        // 400 x 300: coarsest level 3; half size: finest level 1.
        {"levels 3 to 1", 400, 300, 200, 1, 3, 1, {0, 0, 20, 20, 24, 38, 87, 93, 100}},
        // 640 x 480: coarsest level 4, finest level 0.
        {"levels 4 to 0", 640, 480, 320, 0, 4, 0, {0, 0, 20, 20, 20, 21, 26, 39, 87, 93, 100}},
        // Under 3600 pixels: one level, no coarse report of 20, although the
        // pair overlaps by only 13 pixels.
        {"one level", 60, 50, 47, 0, 0, 0, {0, 0, 20, 87, 93, 100}},
    };
    for (const Case &c : cases) {
        Driver d;
        d.open(STITCH_HORIZONTAL, pairOf(c.w, c.h, c.dx), c.scaleOption);
        ASSERT_EQ(c.first, d.ctx()->m_nCoarsestLevel) << c.name;
        ASSERT_EQ(c.finest, d.ctx()->m_nFinestLevel) << c.name;
        CRegistration registration(d.ctx());
        std::vector<int> refined;
        registration.SetObserver([&](RegistrationStep step, int level) {
            if (step == RegistrationStep::Refine) {
                refined.push_back(level);
            }
        });
        ASSERT_EQ(0, registration.Run()) << c.name;
        EXPECT_EQ(c.first, registration.FirstLevel()) << c.name;
        EXPECT_EQ(int(refined.size()), c.first - c.finest + 1) << c.name;
        EXPECT_EQ(c.progress, d.host().progress) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Coarse pass
// ---------------------------------------------------------------------------

TEST(Registration, StartFinerWhenAPairOverlapsByThirteenPixelsOrLess)
{
    const int w = 120;
    const int h = 90;
    struct Case {
        int overlap;
        bool startFiner;
    };
    for (const Case c : {Case{13, true}, Case{14, false}, Case{40, false}}) {
        const std::vector<Bgr24> photos = {fixtures::crop(wideScene(), 300, 100, w, h),
                                           fixtures::crop(wideScene(), 300 + w - c.overlap, 100, w, h)};
        enginetest::EngineSession session;
        ASSERT_TRUE(session.create(STITCH_HORIZONTAL));
        CImage a, b;
        registrationtest::makeImage(a, photos[0]);
        registrationtest::makeImage(b, photos[1]);
        a.Unlock();
        b.Unlock();
        CStitchImage record;
        bool startFiner = false;
        EXPECT_EQ(0, CRegistration(session.ctx).AlignPairCoarse(a, b, PairSide::Right, record, &startFiner));
        EXPECT_EQ(1, record.m_right.points.nCount);
        EXPECT_EQ(w - c.overlap, record.m_right.points.pairs[0].ptImage.x) << c.overlap;
        EXPECT_EQ(0, record.m_right.points.pairs[0].ptImage.y) << c.overlap;
        EXPECT_EQ(0, record.m_right.points.pairs[0].ptNeighbour.x);
        EXPECT_GT(record.m_right.dScore, 0.0) << c.overlap;
        EXPECT_EQ(c.startFiner, startFiner) << "overlap " << c.overlap;
        a.Release();
        b.Release();
    }
}

TEST(Registration, OneAlignerReloadedForEachPairFindsWhatAFreshOneFinds)
{
    // Pairs of other sizes one after the other, an empty one among them:
    // the aligner the coarse pass reloads keeps its buffers, never what it
    // found in the pair before.
    struct Case {
        int x, y, w, h, overlap;
    };
    const Case cases[] = {{300, 100, 160, 90, 40}, {40, 20, 96, 64, 30}, {0, 0, 0, 0, 0}, {500, 150, 120, 120, 50}};
    enginetest::EngineSession session;
    ASSERT_TRUE(session.create(STITCH_HORIZONTAL));
    CPairAligner reused(nullptr, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        CImage a, b;
        if (c.w > 0) {
            registrationtest::makeImage(a, fixtures::crop(wideScene(), c.x, c.y, c.w, c.h));
            registrationtest::makeImage(b, fixtures::crop(wideScene(), c.x + c.w - c.overlap, c.y + 3, c.w, c.h));
            a.Unlock();
            b.Unlock();
        }
        CStitchImage fresh;
        CStitchImage again;
        bool startFiner = false;
        const int rcFresh = CRegistration(session.ctx).AlignPairCoarse(a, b, PairSide::Right, fresh, &startFiner);
        const int rcAgain =
            CRegistration(session.ctx).AlignPairCoarse(a, b, PairSide::Right, again, &startFiner, &reused);
        EXPECT_EQ(rcFresh, rcAgain);
        EXPECT_EQ(fresh.m_right.points.pairs[0].ptImage.x, again.m_right.points.pairs[0].ptImage.x);
        EXPECT_EQ(fresh.m_right.points.pairs[0].ptImage.y, again.m_right.points.pairs[0].ptImage.y);
        EXPECT_EQ(fresh.m_right.dAngle, again.m_right.dAngle);
        EXPECT_EQ(fresh.m_right.dScore, again.m_right.dScore);
        a.Release();
        b.Release();
    }
}

TEST(Registration, StartFinerDoublesTheCoarseOffsetsUnlessThereIsOneLevel)
{
    struct Case {
        const char *name;
        int w, h, dx;
        bool startFiner;
        int factor; // offset stored over the offset found at the coarsest level
    };
    // 240 x 180: coarsest level 2 (60 x 45); 60 x 50: level 0 only.
    const Case cases[] = {{"thin overlap", 240, 180, 240 - 44, true, 2},
                          {"wide overlap", 240, 180, 120, false, 1},
                          {"one level", 60, 50, 48, false, 1}};
    for (const Case &c : cases) {
        Driver d;
        d.open(STITCH_HORIZONTAL, pairOf(c.w, c.h, c.dx));
        const int level = d.ctx()->m_nCoarsestLevel;
        bool startFiner = false;
        ASSERT_EQ(0, CRegistration(d.ctx()).CoarsePass(level, &startFiner)) << c.name;
        EXPECT_EQ(c.startFiner, startFiner) << c.name;
        const int expected = c.factor * (c.dx >> level);
        EXPECT_NEAR(expected, d.at(0).m_right.points.pairs[0].ptImage.x, c.factor) << c.name;
        // The report of 20 ends the pass only when there are finer levels.
        EXPECT_EQ(level > 0, d.host().progress.back() == 20) << c.name;
    }
}

// Every pair of every layout, a closed row's closing pair among them, has its
// coarse offset doubled exactly once when the loop is to start finer.
TEST(Registration, StartFinerDoublesEveryPairOnce)
{
    struct Case {
        const char *name;
        int layout, cols, rows;
        std::vector<POINT> origins; // of the 240 x 180 crops
    };
    // A scene 480 pixels round, for the closed row: its crops wrap.
    const Bgr24 wrapped = fixtures::wrapped(fixtures::scene(480, 190, 9));
    const Case cases[] = {
        {"row", STITCH_HORIZONTAL, 3, 1, {{0, 0}, {120, 4}, {240, 2}}},
        {"column", STITCH_VERTICAL, 1, 3, {{0, 0}, {4, 90}, {2, 180}}},
        {"closed row", STITCH_360, 4, 1, {{0, 0}, {120, 4}, {240, 2}, {360, 0}}},
        {"grid", STITCH_TILE, 2, 2, {{0, 0}, {120, 2}, {2, 90}, {122, 92}}},
    };
    for (const Case &c : cases) {
        std::vector<Bgr24> photos;
        for (const POINT &o : c.origins) {
            photos.push_back(fixtures::crop(c.layout == STITCH_360 ? wrapped : wideScene(), o.x, o.y, 240, 180));
        }
        // The coarse offsets of every pair, found once without and once with
        // the flag set (one engine at a time: the host is the process's).
        auto offsets = [&](bool startFiner) {
            std::vector<POINT> out;
            Driver d;
            d.open(c.layout, photos);
            enginetest::reshapeGrid(*d.ctx(), c.cols, c.rows);
            const int level = d.ctx()->m_nCoarsestLevel;
            EXPECT_GT(level, d.ctx()->m_nFinestLevel) << c.name;
            const bool set = startFiner;
            EXPECT_EQ(0, CRegistration(d.ctx()).CoarsePass(level, &startFiner)) << c.name;
            EXPECT_EQ(set, startFiner) << c.name;
            d.ctx()->m_grid.ForEachNeighbourPair(PairOrder::RightByRowsBelowByColumns, [&](const NeighbourPair &pair) {
                out.push_back(pair.pA->Side(pair.side).points.pairs[0].ptImage);
            });
            return out;
        };
        const std::vector<POINT> once = offsets(false);
        const std::vector<POINT> twice = offsets(true);
        ASSERT_EQ(once.size(), twice.size()) << c.name;
        for (size_t i = 0; i < once.size(); ++i) {
            EXPECT_EQ(2 * once[i].x, twice[i].x) << c.name << " pair " << i;
            EXPECT_EQ(2 * once[i].y, twice[i].y) << c.name << " pair " << i;
        }
        const int pairs = int(once.size());
        EXPECT_EQ(c.layout == STITCH_360 ? c.cols : c.cols * (c.rows - 1) + c.rows * (c.cols - 1), pairs) << c.name;
    }
}

// A second shot of the same view coincides with its photo: B's origin lies
// on the coarse window's near edge, where the search takes no place. The
// search put it a sliver apart, where the overlap shows no feature to tell
// (as helens5 shot again at quarter size), or a period of a façade's
// windows off. Where the features prove the coincidence the edge is taken,
// in a row and in a column; over a featureless sky, whose correlation at
// the edge is high as it is for photos that do not overlap at all, the
// offset stays where the search put it.
TEST(Registration, ASecondShotIsPlacedOnItsPhotoWhereTheFeaturesProveIt)
{
    enum class Scene { Slide, Facade, Sky };
    struct Case {
        const char *name;
        Scene scene;
        int layout;
        int w, h;
        uint32_t seed;
        bool onEdge;
    };
    const Case cases[] = {{"slide row, a sliver apart", Scene::Slide, STITCH_HORIZONTAL, 120, 160, 3, true},
                          {"slide column, a sliver apart", Scene::Slide, STITCH_VERTICAL, 160, 120, 2, true},
                          {"facade row, a period off", Scene::Facade, STITCH_HORIZONTAL, 200, 266, 1, true},
                          {"sky row", Scene::Sky, STITCH_HORIZONTAL, 240, 320, 3, false}};
    for (const Case &c : cases) {
        const bool row = c.layout == STITCH_HORIZONTAL;
        // The photo, shot twice, and the next one half a photo on.
        Bgr24 photo;
        Bgr24 next;
        if (c.scene == Scene::Facade) {
            photo = fixtures::facadeView(c.w, c.h, 0.0, 46.0, c.seed);
            next = fixtures::facadeView(c.w, c.h, 22.5, 46.0, c.seed);
        } else {
            const int sw = row ? 3 * c.w : c.w + 20;
            const int sh = row ? c.h + 20 : 3 * c.h;
            Bgr24 scene;
            if (c.scene == Scene::Slide) {
                scene = fixtures::slideScene(sw, sh, c.seed);
            } else {
                fixtures::SkyScene sky;
                sky.width = sw;
                sky.height = sh;
                sky.sky = fixtures::SkyScene::Sky::Graded;
                sky.horizon = 0.45;
                sky.ridgeSines = 6;
                sky.grain = 1.5;
                sky.seed = c.seed;
                scene = fixtures::skyScene(sky);
            }
            photo = fixtures::crop(scene, 0, 0, c.w, c.h);
            next = fixtures::crop(scene, row ? c.w / 2 : 3, row ? 3 : c.h / 2, c.w, c.h);
        }
        Driver d;
        d.open(c.layout, {photo, photo, next});
        bool startFiner = false;
        ASSERT_EQ(0, CRegistration(d.ctx()).CoarsePass(d.ctx()->m_nCoarsestLevel, &startFiner)) << c.name;
        const POINT at = d.at(0).Side(row ? PairSide::Right : PairSide::Below).points.pairs[0].ptImage;
        const int along = row ? at.x : at.y;
        const int across = row ? at.y : at.x;
        // A sliver found first sets the loop to start a level finer, the
        // offsets doubled.
        const int cell = startFiner ? 2 : 1;
        if (c.onEdge) {
            EXPECT_EQ(0, along) << c.name;
            EXPECT_LE(std::abs(across), cell) << c.name;
        } else {
            EXPECT_GT(along, 3 * cell) << c.name;
        }
    }
}

TEST(Registration, ClosedRowReportsCoarseProgressPerPair)
{
    // Six 80 x 60 photos (coarsest level 1) 50 pixels apart around a
    // wrapped scene.
    const Bgr24 wrapped = fixtures::wrapped(fixtures::scene(300, 70, 5));
    std::vector<Bgr24> photos;
    for (int k = 0; k < 6; ++k) {
        photos.push_back(fixtures::crop(wrapped, 50 * k, 4, 80, 60));
    }
    Driver d;
    d.open(STITCH_360, photos);
    bool startFiner = false;
    ASSERT_EQ(0, CRegistration(d.ctx()).CoarsePass(d.ctx()->m_nCoarsestLevel, &startFiner));
    EXPECT_EQ((std::vector<int>{0, 3, 6, 10, 13, 16, 20}), d.host().progress);
    // The closing pair, last to first, is aligned like the others.
    EXPECT_EQ(1, d.at(5).m_right.points.nCount);
    EXPECT_NEAR(25, d.at(5).m_right.points.pairs[0].ptImage.x, 1);
}

// ---------------------------------------------------------------------------
// Grid loops
// ---------------------------------------------------------------------------

namespace {

// Offsets and scores of the four links around the one block of a 2 x 2 grid:
// s = (0, 0), p = (1, 0), q = (0, 1).
enum Link { SRight, PBelow, SBelow, QRight, kLinks };

struct LoopCase {
    const char *name;
    POINT shift; // added to q's right offset
    double scores[kLinks];
    int changed; // the link corrected, or -1
};

class GridLoops : public ::testing::TestWithParam<LoopCase> {};

} // namespace

TEST_P(GridLoops, OnlyTheWeakerLinkOfTheWeakerPathIsCorrected)
{
    const LoopCase &c = GetParam();
    Driver d;
    d.open(STITCH_TILE, {fixtures::noise(24, 24, 1), fixtures::noise(24, 24, 2), fixtures::noise(24, 24, 3),
                         fixtures::noise(24, 24, 4)});
    enginetest::reshapeGrid(*d.ctx(), 2, 2);
    CStitchImage &s = *d.ctx()->m_grid.GetAt(0, 0);
    CStitchImage &p = *d.ctx()->m_grid.GetAt(1, 0);
    CStitchImage &q = *d.ctx()->m_grid.GetAt(0, 1);
    PairPointSet *sets[kLinks] = {&s.m_right.points, &p.m_below.points, &s.m_below.points, &q.m_right.points};
    double *scores[kLinks] = {&s.m_right.dScore, &p.m_below.dScore, &s.m_below.dScore, &q.m_right.dScore};
    // Both paths reach the diagonal cell at (103, 82) before the shift.
    const POINT offsets[kLinks] = {{100, 2}, {3, 80}, {1, 81}, {102 + c.shift.x, 1 + c.shift.y}};
    for (int i = 0; i < kLinks; ++i) {
        sets[i]->nCount = 1;
        sets[i]->pairs[0] = ControlPointPair{offsets[i], POINT{0, 0}};
        *scores[i] = c.scores[i];
    }
    CRegistration(d.ctx()).CloseGridLoops();
    for (int i = 0; i < kLinks; ++i) {
        const POINT got = sets[i]->pairs[0].ptImage;
        const bool same = got.x == offsets[i].x && got.y == offsets[i].y;
        EXPECT_EQ(i != c.changed, same) << c.name << ": link " << i;
    }
    if (c.changed >= 0) {
        // The two paths now agree exactly.
        auto at = [&](Link l) { return sets[l]->pairs[0].ptImage; };
        EXPECT_EQ(at(SRight).x + at(PBelow).x, at(SBelow).x + at(QRight).x) << c.name;
        EXPECT_EQ(at(SRight).y + at(PBelow).y, at(SBelow).y + at(QRight).y) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, GridLoops,
    ::testing::Values(LoopCase{"four_pixels_apart_stay", {4, -4}, {0.9, 0.9, 0.1, 0.1}, -1},
                      LoopCase{"five_in_x_path_two_weaker_q_stronger", {5, 0}, {0.9, 0.9, 0.1, 0.2}, SBelow},
                      LoopCase{"five_in_y_path_two_weaker_s_below_stronger", {0, -5}, {0.9, 0.9, 0.3, 0.2}, QRight},
                      LoopCase{"path_one_weaker_p_stronger", {5, 5}, {0.1, 0.3, 0.9, 0.9}, SRight},
                      LoopCase{"equal_paths_correct_path_one", {-6, 0}, {0.5, 0.5, 0.5, 0.5}, PBelow}),
    [](const ::testing::TestParamInfo<LoopCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Models and the focal length
// ---------------------------------------------------------------------------

TEST(Registration, OnlyTheRotationModelEstimatesTheFocalLength)
{
    struct Case {
        const char *name;
        int creationMode; // 0 rotation, 1 affine (row), 2 fixed focal length
        bool estimated;
    };
    for (const Case &c : {Case{"rotation", 0, true}, Case{"affine", 1, false}, Case{"fixed focal", 2, false}}) {
        Driver d;
        d.open(STITCH_HORIZONTAL, rowOf(3, 240, 180, 150), 0, c.creationMode);
        const int model = d.ctx()->m_nModel;
        d.ctx()->m_dFocal = 1234.5;
        CRegistration registration(d.ctx());
        int estimates = 0;
        registration.SetObserver(
            [&](RegistrationStep step, int) { estimates += step == RegistrationStep::FocalEstimate ? 1 : 0; });
        ASSERT_EQ(0, registration.Run()) << c.name;
        EXPECT_EQ(model, d.ctx()->m_nModel) << c.name;
        if (c.estimated) {
            EXPECT_EQ(registration.FirstLevel() - d.ctx()->m_nFinestLevel + 1, estimates) << c.name;
            // Flat crops: within the estimator's bounds of 0.5 and 5 times
            // the larger side.
            EXPECT_NE(1234.5, d.ctx()->m_dFocal) << c.name;
            EXPECT_GE(d.ctx()->m_dFocal, 0.5 * 240) << c.name;
            EXPECT_LE(d.ctx()->m_dFocal, 5.0 * 240) << c.name;
        } else {
            EXPECT_EQ(0, estimates) << c.name;
            EXPECT_EQ(1234.5, d.ctx()->m_dFocal) << c.name;
        }
    }
}

namespace {

// A w x h pinhole view of focal length f (pixels) turned by `yaw` radians
// about the vertical axis, of a scene painted on a sphere around the camera
// (longitude across the texture, latitude within +-45 degrees up it).
Bgr24 pinholeView(const Bgr24 &texture, int w, int h, double f, double yaw)
{
    Bgr24 view(w, h);
    const double cx = (w - 1) / 2.0;
    const double cy = (h - 1) / 2.0;
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const double x = u - cx;
            const double y = v - cy;
            const double xr = x * std::cos(yaw) + f * std::sin(yaw);
            const double zr = -x * std::sin(yaw) + f * std::cos(yaw);
            const double longitude = std::atan2(xr, zr);
            const double latitude = std::atan2(y, std::hypot(xr, zr));
            const double tx = (longitude / (2 * M_PI) + 0.5) * (texture.width - 1);
            const double ty = (latitude / (M_PI / 2) + 0.5) * (texture.height - 1);
            const int x0 = std::clamp(int(tx), 0, texture.width - 2);
            const int y0 = std::clamp(int(ty), 0, texture.height - 2);
            const double fx = tx - x0;
            const double fy = ty - y0;
            uint8_t out[3];
            for (int ch = 0; ch < 3; ++ch) {
                const double top = texture.at(x0, y0)[ch] * (1 - fx) + texture.at(x0 + 1, y0)[ch] * fx;
                const double bottom = texture.at(x0, y0 + 1)[ch] * (1 - fx) + texture.at(x0 + 1, y0 + 1)[ch] * fx;
                out[ch] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
            }
            view.set(u, v, out[0], out[1], out[2]);
        }
    }
    return view;
}

} // namespace

TEST(Registration, TheFocalLengthOfTurnedPinholeViewsIsFound)
{
    // Three 320 x 240 views 20 degrees apart, 400 pixels focal length.
    const double focal = 400.0;
    const Bgr24 texture = fixtures::scene(2400, 600, 83);
    std::vector<Bgr24> photos;
    for (int k = 0; k < 3; ++k) {
        photos.push_back(pinholeView(texture, 320, 240, focal, (k - 1) * 20.0 * M_PI / 180.0));
    }
    Driver d;
    d.open(STITCH_HORIZONTAL, photos);
    ASSERT_EQ(MODEL_ROTATION, d.ctx()->m_nModel);
    ASSERT_EQ(0, CRegistration(d.ctx()).Run());
    EXPECT_NEAR(focal, d.ctx()->m_dFocal, 0.1 * focal);
}

TEST(Registration, EveryPhotoGetsColourTablesThatEvenOutTheDarkerOne)
{
    // The middle photo darker: every photo's tables are written, and the
    // middle one's lift its values above where its neighbours' put the
    // same values.
    std::vector<Bgr24> photos = rowOf(3, 240, 180, 150);
    for (int y = 0; y < photos[1].height; ++y) {
        for (int x = 0; x < photos[1].width; ++x) {
            uint8_t *px = photos[1].at(x, y);
            for (int ch = 0; ch < 3; ++ch) {
                px[ch] = uint8_t(px[ch] * 3 / 4);
            }
        }
    }
    Driver d;
    d.open(STITCH_HORIZONTAL, photos);
    for (int i = 0; i < 3; ++i) {
        std::fill(std::begin(d.at(i).m_place.lutGreen), std::end(d.at(i).m_place.lutGreen), uint8_t(7));
    }
    ASSERT_EQ(0, CRegistration(d.ctx()).Run());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(7, d.at(i).m_place.lutGreen[128]) << "photo " << i << " was not balanced";
    }
    for (int i : {0, 2}) {
        EXPECT_GT(d.at(1).m_place.lutGreen[100], d.at(i).m_place.lutGreen[100] + 15) << "photo " << i;
    }
}

// ---------------------------------------------------------------------------
// Cancel
// ---------------------------------------------------------------------------

TEST(Registration, ACancelAtAnyReportEndsTheRunWithMinusOne)
{
    size_t reports = 0;
    {
        Driver d;
        d.open(STITCH_HORIZONTAL, rowOf(3, 160, 120, 100));
        ASSERT_EQ(0, CRegistration(d.ctx()).Run());
        reports = d.host().progress.size();
    }
    ASSERT_GT(reports, 8u);
    for (size_t k = 0; k < reports; ++k) {
        Driver d;
        d.open(STITCH_HORIZONTAL, rowOf(3, 160, 120, 100));
        d.host().cancelAtReport = int(k);
        EXPECT_EQ(STITCH_CANCELLED, CRegistration(d.ctx()).Run()) << "cancel at report " << k;
        EXPECT_EQ(k + 1, d.host().progress.size()) << "nothing is reported after the cancel at " << k;
    }
}

TEST(Registration, PhotosWithoutLevelsAreBadInput)
{
    enginetest::EngineSession session;
    ASSERT_TRUE(session.create(STITCH_HORIZONTAL));
    EXPECT_EQ(STITCH_E_BADINPUT, CRegistration(session.ctx).Run());
}
