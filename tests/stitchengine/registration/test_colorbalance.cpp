// Exposure and colour balance: tables that bring darkened copies of one
// scene onto one scale along rows, columns and grids while the photos keep
// their overall level and colour (no new white, bounded gains); grey photos
// balanced in level only; the identity for equal photos and for the closed
// ring; the reference choice; progress and cancelling; and the failures (no
// level, empty overlap, a grid of one row).

#include "StitchEngine.h"
#include "image/EngineGlobals.h"
#include "model/StitchContext.h"
#include "registration/ColorBalance.h"
#include "support_enginehost.h"
#include "support_enginesession.h"
#include "support_fixtures.h"
#include "support_grid.h"
#include "support_scratch.h"
#include "support_stitchviews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using enginetest::EngineHost;

namespace {

using fixtures::scaled;

// Mean absolute difference, per channel value, between the truth scaled by
// `scale` and the photo seen through the record's tables.
double balancedError(const CStitchImage &record, const fixtures::Bgr24 &photo, const fixtures::Bgr24 &truth,
                     double scale = 1.0)
{
    const uint8_t *tables[3] = {record.m_place.lutBlue, record.m_place.lutGreen, record.m_place.lutRed};
    double sum = 0.0;
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                const double expected = std::min(255.0, truth.at(x, y)[k] * scale);
                sum += std::abs(double(tables[k][photo.at(x, y)[k]]) - expected);
            }
        }
    }
    return sum / (3.0 * photo.width * photo.height);
}

using fixtures::greyed;

// Every entry within `tolerance` of its value.
bool isIdentity(const CStitchImage &record, int tolerance = 0)
{
    for (int v = 0; v < 256; ++v) {
        if (std::abs(record.m_place.lutBlue[v] - v) > tolerance ||
            std::abs(record.m_place.lutGreen[v] - v) > tolerance ||
            std::abs(record.m_place.lutRed[v] - v) > tolerance) {
            return false;
        }
    }
    return true;
}

void scribble(CStitchImage &record)
{
    std::memset(record.m_place.lutBlue, 7, 256);
    std::memset(record.m_place.lutGreen, 7, 256);
    std::memset(record.m_place.lutRed, 7, 256);
}

// A context over cols x rows photos cut from one scene: each photo is
// `width` x `height`, neighbours overlap by `overlap` pixels, and photo
// (c, r) is darkened by gains[r * cols + c]. The pair overlap rectangles are
// set as registration would leave them (level-0 pixels, rows as stored).
class BalanceFixture {
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 100;
    static constexpr int kOverlap = 50;

    // Photos listed in greyPhotos are made grey after their gain.
    BalanceFixture(int layout, int cols, int rows, const std::vector<double> &gains,
                   const std::vector<int> &greyPhotos = {})
        : m_cols(cols), m_rows(rows)
    {
        InstallHostCallbacks(m_host.callbacks());
        const int stepX = kWidth - kOverlap, stepY = kHeight - kOverlap;
        m_scene = fixtures::scene(stepX * (cols - 1) + kWidth, stepY * (rows - 1) + kHeight, 23);
        enginetest::shapeGrid(ctx, layout, cols, rows);
        ctx.m_nCoarsestLevel = 2;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const int i = r * cols + c;
                const QString path = QString("photo%1").arg(i);
                // Stored rows run bottom-up: the photo's top-down buffer row
                // y is stored row height - 1 - y. Cutting the scene
                // top-down and stacking rows downwards keeps every overlap a
                // plain band of stored rows.
                m_truth.push_back(fixtures::crop(m_scene, c * stepX, r * stepY, kWidth, kHeight));
                m_photos.push_back(scaled(m_truth.back(), gains[size_t(i)]));
                if (std::find(greyPhotos.begin(), greyPhotos.end(), i) != greyPhotos.end()) {
                    m_truth.back() = greyed(m_truth.back());
                    m_photos.back() = greyed(m_photos.back());
                }
                m_host.add(path, m_photos.back());
                ctx.m_grid.m_pRecords[i].m_photo.strPath = path;
            }
        }
        EXPECT_EQ(ctx.m_grid.BuildLevels(1, &ctx), STITCH_OK);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                CStitchImage &rec = *ctx.m_grid.GetAt(c, r);
                SetRect(&rec.m_right.rcOverlap, stepX, 0, kWidth, kHeight);
                SetRect(&rec.m_right.rcOverlapNb, 0, 0, kOverlap, kHeight);
                // Top-down row r * stepY + y is the lower photo's stored row
                // kHeight - 1 - y: the upper photo's bottom band of stored
                // rows 0 .. kOverlap - 1 meets the lower photo's top band.
                SetRect(&rec.m_below.rcOverlap, 0, 0, kWidth, kOverlap);
                SetRect(&rec.m_below.rcOverlapNb, 0, kHeight - kOverlap, kWidth, kHeight);
                scribble(rec);
            }
        }
        m_host.progress.clear();
    }
    ~BalanceFixture() { ctx.Reset(); }

    CStitchImage &at(int c, int r) { return *ctx.m_grid.GetAt(c, r); }
    double error(int c, int r, double scale = 1.0)
    {
        const size_t i = size_t(r * m_cols + c);
        return balancedError(at(c, r), m_photos[i], m_truth[i], scale);
    }
    // The mean of channel k of one photo, as it is (bTables false) or
    // through its table.
    double photoMean(int c, int r, int k, bool bTables)
    {
        const fixtures::Bgr24 &photo = m_photos[size_t(r * m_cols + c)];
        const uint8_t *table =
            k == 0 ? at(c, r).m_place.lutBlue : (k == 1 ? at(c, r).m_place.lutGreen : at(c, r).m_place.lutRed);
        double sum = 0.0;
        for (int y = 0; y < photo.height; ++y) {
            for (int x = 0; x < photo.width; ++x) {
                const uint8_t v = photo.at(x, y)[k];
                sum += bTables ? table[v] : v;
            }
        }
        return sum / (double(photo.width) * photo.height);
    }
    double truthMean(int c, int r, int k)
    {
        const fixtures::Bgr24 &truth = m_truth[size_t(r * m_cols + c)];
        double sum = 0.0;
        for (int y = 0; y < truth.height; ++y) {
            for (int x = 0; x < truth.width; ++x) {
                sum += truth.at(x, y)[k];
            }
        }
        return sum / (double(truth.width) * truth.height);
    }
    // The mean of channel k over all photos (all of one size).
    double mean(int k, bool bTables)
    {
        double sum = 0.0;
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_cols; ++c) {
                sum += photoMean(c, r, k, bTables);
            }
        }
        return sum / (m_rows * m_cols);
    }
    // The share of channel values at 255, as they are or through the tables.
    double whiteShare(bool bTables)
    {
        double white = 0.0;
        double n = 0.0;
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_cols; ++c) {
                const fixtures::Bgr24 &photo = m_photos[size_t(r * m_cols + c)];
                const uint8_t *tables[3] = {at(c, r).m_place.lutBlue, at(c, r).m_place.lutGreen,
                                            at(c, r).m_place.lutRed};
                for (int y = 0; y < photo.height; ++y) {
                    for (int x = 0; x < photo.width; ++x) {
                        for (int k = 0; k < 3; ++k) {
                            const uint8_t v = photo.at(x, y)[k];
                            white += (bTables ? tables[k][v] : v) == 255 ? 1.0 : 0.0;
                            n += 1.0;
                        }
                    }
                }
            }
        }
        return white / n;
    }
    // The common scale the balanced photos share with the truth: their
    // mean over the truth's (green).
    double commonScale()
    {
        double truth = 0.0;
        for (const fixtures::Bgr24 &t : m_truth) {
            for (int y = 0; y < t.height; ++y) {
                for (int x = 0; x < t.width; ++x) {
                    truth += t.at(x, y)[1];
                }
            }
        }
        return mean(1, true) * double(m_truth.size()) * kWidth * kHeight / truth;
    }
    double errorBefore(int c, int r)
    {
        CStitchImage identity;
        SetIdentityTables(identity);
        const size_t i = size_t(r * m_cols + c);
        return balancedError(identity, m_photos[i], m_truth[i]);
    }

    fixtures::ScopedCacheHome cacheHome;
    EngineHost m_host;
    CStitchContext ctx;
    int m_cols;
    int m_rows;
    fixtures::Bgr24 m_scene;
    std::vector<fixtures::Bgr24> m_truth;
    std::vector<fixtures::Bgr24> m_photos;
};

} // namespace

// ---------------------------------------------------------------------------
// Reference choice
// ---------------------------------------------------------------------------

namespace {

// A photo whose every channel holds `count` pixels of each value in [lo, hi].
CColorBalance::PhotoTone toneOf(int lo, int hi, uint32_t count = 10)
{
    CColorBalance::PhotoTone tone;
    for (int v = lo; v <= hi; ++v) {
        tone.nHistogram[0][v] = tone.nHistogram[1][v] = tone.nHistogram[2][v] = count;
    }
    return tone;
}

} // namespace

TEST(ColorBalanceReference, ThePhotoOfMiddleLevelLeads)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> photos; // value span of each photo
        int expected;
    } cases[] = {
        {"three: the middle level, wherever it stands", {{100, 140}, {0, 100}, {40, 160}}, 2},
        {"two: the darker", {{60, 200}, {20, 160}}, 1},
        {"four: the darker of the two middle ones", {{0, 40}, {200, 255}, {100, 140}, {80, 100}}, 3},
        {"equal levels: the middle one in order", {{10, 90}, {40, 60}, {0, 100}}, 1},
        {"a single photo", {{0, 255}}, 0},
        // The spread of values does not count: not the widest range.
        {"a narrow photo of middle level", {{0, 200}, {120, 130}, {150, 255}, {0, 40}, {10, 250}}, 1},
    };
    for (const Case &c : cases) {
        std::vector<CColorBalance::PhotoTone> tones;
        for (const auto &span : c.photos) {
            tones.push_back(toneOf(span.first, span.second));
        }
        EXPECT_EQ(CColorBalance::ChooseReference(tones.data(), int(tones.size())), c.expected) << c.name;
    }
    EXPECT_EQ(CColorBalance::ChooseReference(nullptr, 0), -1);
}

// ---------------------------------------------------------------------------
// Rows, columns and grids
// ---------------------------------------------------------------------------

TEST(ColorBalance, DarkenedNeighboursAreBroughtOntoOneScaleAtThePhotosOwnLevel)
{
    struct Case {
        const char *name;
        int layout, cols, rows;
        std::vector<double> gains;
        int refCol, refRow; // flagged reference, or -1
    } cases[] = {
        {"row, reference in the middle", STITCH_HORIZONTAL, 3, 1, {0.7, 1.0, 0.6}, 1, 0},
        {"row, chained two links from the start", STITCH_HORIZONTAL, 3, 1, {1.0, 0.8, 0.65}, 0, 0},
        {"row, reference chosen", STITCH_HORIZONTAL, 4, 1, {0.9, 0.6, 1.0, 0.75}, -1, -1},
        {"column", STITCH_VERTICAL, 1, 3, {0.75, 0.6, 1.0}, 0, 2},
        {"grid", STITCH_TILE, 2, 2, {0.7, 0.8, 1.0, 0.6}, 0, 1},
        {"grid, reference in the second column", STITCH_TILE, 3, 2, {0.7, 1.0, 0.6, 0.8, 0.75, 0.65}, 1, 0},
        {"grid, reference chosen", STITCH_TILE, 3, 2, {0.7, 1.0, 0.6, 0.8, 0.75, 0.65}, -1, -1},
    };
    for (const Case &c : cases) {
        BalanceFixture f(c.layout, c.cols, c.rows, c.gains);
        if (c.refCol >= 0) {
            f.at(c.refCol, c.refRow).m_place.bColourReference = 1;
        }
        CColorBalance balance(&f.ctx);
        ASSERT_EQ(balance.Run(1, false), STITCH_OK) << c.name;
        // The photos together keep their own level in every channel ...
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(f.mean(k, true), f.mean(k, false), 0.01 * f.mean(k, false)) << c.name << " channel " << k;
        }
        // ... and agree with each other: every photo is the truth on one
        // common scale. The curve family rolls its gain off towards white
        // and each link is fitted on the overlap's values only, so a few
        // levels stay on average, growing along a chain; unbalanced, the
        // photos are 20 to 45 levels off the truth.
        const double scale = f.commonScale();
        for (int r = 0; r < c.rows; ++r) {
            for (int col = 0; col < c.cols; ++col) {
                EXPECT_LT(f.error(col, r, scale), 7.0) << c.name << " cell " << col << "," << r;
            }
        }
        // Every level a pair read was given back to the host.
        EXPECT_TRUE(f.m_host.liveLoaded.empty()) << c.name;
    }
}

// One photo of a row twice as bright as its neighbours (its brightest
// values clipped): the balance evens the row out at the photos' own mean
// level and adds no white.
TEST(ColorBalance, ADoubledExposureKeepsTheRowsLevelWithoutNewWhite)
{
    for (const std::vector<double> &gains :
         {std::vector<double>{1.0, 2.0, 1.0}, std::vector<double>{2.0, 1.0, 1.0, 1.0},
          std::vector<double>{1.0, 1.0, 1.0, 2.0}}) {
        const int n = int(gains.size());
        BalanceFixture f(STITCH_HORIZONTAL, n, 1, gains);
        CColorBalance balance(&f.ctx);
        ASSERT_EQ(balance.Run(1, true), STITCH_OK);
        const int doubled = int(std::find(gains.begin(), gains.end(), 2.0) - gains.begin());
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(f.mean(k, true), f.mean(k, false), 0.05 * f.mean(k, false)) << doubled << " channel " << k;
        }
        EXPECT_LE(f.whiteShare(true), f.whiteShare(false) + 0.001) << doubled;
        // The photos that were not doubled agree with each other.
        const double scale = f.commonScale();
        for (int i = 0; i < n; ++i) {
            if (i != doubled) {
                EXPECT_LT(f.error(i, 0, scale), 8.0) << doubled << " photo " << i;
            }
        }
        // No photo is moved far off its own level.
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                const double gain = f.photoMean(i, 0, k, true) / f.photoMean(i, 0, k, false);
                EXPECT_LE(gain, CColorBalance::kMaxGain) << doubled << " photo " << i;
                EXPECT_GE(gain, 1.0 / CColorBalance::kMaxGain) << doubled << " photo " << i;
            }
        }
    }
}

// Photos a quarter and a sixteenth as bright as the first: linked at the
// middle one's level and then lifted to the photos' mean, the darkest would
// be made about seven times brighter; its gain stops at the bound.
TEST(ColorBalance, NoPhotoIsMovedFurtherThanTheBoundFromItsOwnLevel)
{
    BalanceFixture f(STITCH_HORIZONTAL, 3, 1, {1.0, 0.25, 0.0625});
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, true), STITCH_OK);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            const double gain = f.photoMean(i, 0, k, true) / f.photoMean(i, 0, k, false);
            EXPECT_LE(gain, CColorBalance::kMaxGain * 1.02) << "photo " << i << " channel " << k;
            EXPECT_GE(gain, 1.0 / (CColorBalance::kMaxGain * 1.02)) << "photo " << i << " channel " << k;
        }
    }
    // The bound is reached, not kept far off: the darkest photo is lifted
    // about as far as it may go.
    EXPECT_GT(f.photoMean(2, 0, 1, true) / f.photoMean(2, 0, 1, false), 0.9 * CColorBalance::kMaxGain);
}

// A grey photo beside a colour one, either way round and whichever leads:
// the grey one stays grey (its three tables equal), the colour one keeps
// its colour (its tables move every channel alike), and both end on one
// level.
TEST(ColorBalance, AGreyPhotoStaysGreyAndItsNeighbourKeepsItsColour)
{
    struct Case {
        const char *name;
        std::vector<double> gains;
        int greyPhoto;
        int reference; // flagged, or -1
    } cases[] = {
        {"grey left, colour leads", {0.7, 1.0}, 0, 1},
        {"grey left, grey leads", {0.7, 1.0}, 0, 0},
        {"grey right, chosen", {1.0, 0.6}, 1, -1},
        {"grey in the middle of three", {0.8, 1.0, 0.7}, 1, -1},
    };
    for (const Case &c : cases) {
        const int n = int(c.gains.size());
        BalanceFixture f(STITCH_HORIZONTAL, n, 1, c.gains, {c.greyPhoto});
        if (c.reference >= 0) {
            f.at(c.reference, 0).m_place.bColourReference = 1;
        }
        CColorBalance balance(&f.ctx);
        ASSERT_EQ(balance.Run(1, true), STITCH_OK) << c.name;
        const CStitchImage &greyRecord = f.at(c.greyPhoto, 0);
        EXPECT_EQ(0, std::memcmp(greyRecord.m_place.lutBlue, greyRecord.m_place.lutGreen, 256)) << c.name;
        EXPECT_EQ(0, std::memcmp(greyRecord.m_place.lutBlue, greyRecord.m_place.lutRed, 256)) << c.name;
        for (int i = 0; i < n; ++i) {
            if (i == c.greyPhoto) {
                continue;
            }
            // The channels of the colour photo keep their ratios: a tint
            // towards grey would pull them together. One curve for all
            // three channels moves them by a few per cent where they lie
            // at different levels.
            const CStitchImage &record = f.at(i, 0);
            const fixtures::Bgr24 &photo = f.m_photos[size_t(i)];
            double before[3] = {0, 0, 0};
            double after[3] = {0, 0, 0};
            const uint8_t *tables[3] = {record.m_place.lutBlue, record.m_place.lutGreen, record.m_place.lutRed};
            for (int y = 0; y < photo.height; ++y) {
                for (int x = 0; x < photo.width; ++x) {
                    for (int k = 0; k < 3; ++k) {
                        before[k] += photo.at(x, y)[k];
                        after[k] += tables[k][photo.at(x, y)[k]];
                    }
                }
            }
            for (int k : {0, 2}) {
                EXPECT_NEAR(after[k] / after[1], before[k] / before[1], 0.04 * before[k] / before[1])
                    << c.name << " photo " << i << " channel " << k;
            }
        }
        // One level: the balanced photos agree with the truth on one scale.
        const double scale = f.commonScale();
        for (int i = 0; i < n; ++i) {
            EXPECT_LT(f.error(i, 0, scale), 8.0) << c.name << " photo " << i;
        }
    }
}

TEST(ColorBalance, EqualPhotosKeepTheIdentity)
{
    // Every link fitted between equal sides ends within a step of the
    // identity (the gain stops within the search tolerance of 1 and the
    // table truncates), and keeping the photos' level takes back what the
    // links lost: every cell stays within a step per link and two more.
    for (int layout : {STITCH_HORIZONTAL, STITCH_VERTICAL, STITCH_TILE}) {
        const int cols = layout == STITCH_VERTICAL ? 1 : 3;
        const int rows = layout == STITCH_HORIZONTAL ? 1 : (layout == STITCH_VERTICAL ? 3 : 2);
        BalanceFixture f(layout, cols, rows, std::vector<double>(size_t(cols * rows), 1.0));
        CColorBalance balance(&f.ctx);
        const int refCol = cols - 1, refRow = rows - 1;
        f.at(refCol, refRow).m_place.bColourReference = 1;
        ASSERT_EQ(balance.Run(0, true), STITCH_OK);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const int links = std::abs(c - refCol) + std::abs(r - refRow);
                EXPECT_TRUE(isIdentity(f.at(c, r), links + 2)) << "layout " << layout << " cell " << c << "," << r;
            }
        }
    }
}

TEST(ColorBalance, TheRingIsLeftAsItIs)
{
    BalanceFixture f(STITCH_360, 4, 1, {0.5, 1.0, 0.7, 0.9});
    const int loads = f.m_host.loads;
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, false), STITCH_OK);
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(isIdentity(f.at(c, 0)));
    }
    EXPECT_EQ(f.m_host.loads, loads);
    EXPECT_EQ(f.m_host.progress, (std::vector<int>{85, 90, 95, 100}));
}

TEST(ColorBalance, ProgressRunsFromEightyToAHundredUnlessQuiet)
{
    BalanceFixture f(STITCH_HORIZONTAL, 3, 1, {0.7, 1.0, 0.6});
    f.at(1, 0).m_place.bColourReference = 1;
    {
        CColorBalance balance(&f.ctx);
        ASSERT_EQ(balance.Run(1, false), STITCH_OK);
    }
    // Three channels of two linked photos: steps of 20 / 6.
    EXPECT_EQ(f.m_host.progress, (std::vector<int>{83, 87, 90, 93, 97, 100}));
    f.m_host.progress.clear();
    CColorBalance quiet(&f.ctx);
    ASSERT_EQ(quiet.Run(1, true), STITCH_OK);
    EXPECT_TRUE(f.m_host.progress.empty());
}

TEST(ColorBalance, FailuresAreReportedAndLeaveNothingHeld)
{
    struct Case {
        const char *name;
        int layout, cols, rows;
        int level;
        void (*spoil)(BalanceFixture &);
        int expected;
    } cases[] = {
        {"a level that is not there", STITCH_HORIZONTAL, 2, 1, 5, [](BalanceFixture &) {}, STITCH_E_BADINPUT},
        {"level 0 the host can no longer load", STITCH_HORIZONTAL, 2, 1, 0,
         [](BalanceFixture &f) { f.m_host.photos.clear(); }, STITCH_E_BADINPUT},
        {"an empty overlap in the neighbour", STITCH_HORIZONTAL, 3, 1, 1,
         [](BalanceFixture &f) { SetRectEmpty(&f.at(1, 0).m_right.rcOverlapNb); }, STITCH_E_GEOMETRY},
        {"an empty overlap below", STITCH_VERTICAL, 1, 2, 1,
         [](BalanceFixture &f) { SetRectEmpty(&f.at(0, 0).m_below.rcOverlap); }, STITCH_E_GEOMETRY},
        {"a grid of one row", STITCH_TILE, 3, 1, 1, [](BalanceFixture &) {}, STITCH_E_NOLAYOUT},
        {"a grid without cells", STITCH_TILE, 2, 2, 1,
         [](BalanceFixture &f) { ASSERT_TRUE(f.ctx.m_grid.SetShape(0, 2)); }, STITCH_E_NOLAYOUT},
        {"a missing photo in a row", STITCH_HORIZONTAL, 3, 1, 1, [](BalanceFixture &f) { f.at(2, 0).m_bInUse = 0; },
         STITCH_E_BADINPUT},
        {"cancelled at the first report", STITCH_HORIZONTAL, 3, 1, 1,
         [](BalanceFixture &f) { f.m_host.cancelAtReport = 0; }, STITCH_CANCELLED},
    };
    for (const Case &c : cases) {
        BalanceFixture f(c.layout, c.cols, c.rows, std::vector<double>(size_t(c.cols * c.rows), 0.8));
        c.spoil(f);
        CColorBalance balance(&f.ctx);
        EXPECT_EQ(balance.Run(c.level, false), c.expected) << c.name;
        EXPECT_TRUE(f.m_host.liveLoaded.empty()) << c.name;
    }
    // An unknown layout does nothing.
    BalanceFixture f(STITCH_HORIZONTAL, 2, 1, {0.5, 1.0});
    f.ctx.m_grid.m_nLayout = 7;
    CColorBalance balance(&f.ctx);
    EXPECT_EQ(balance.Run(1, false), STITCH_OK);
    EXPECT_FALSE(isIdentity(f.at(1, 0)));
}

// An overlap that lies beyond the photo's own level (the rectangle reaches
// past its edge) holds pixels on the neighbour's side only: nothing can be
// fitted, and the photo takes its neighbour's tables.
TEST(ColorBalance, AnOverlapOnlyTheNeighbourShowsLinksNoCurve)
{
    BalanceFixture f(STITCH_HORIZONTAL, 2, 1, {0.6, 1.0});
    f.at(1, 0).m_place.bColourReference = 1;
    SetRect(&f.at(0, 0).m_right.rcOverlap, 4 * BalanceFixture::kWidth, 0, 5 * BalanceFixture::kWidth,
            BalanceFixture::kHeight);
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, true), STITCH_OK);
    EXPECT_TRUE(isIdentity(f.at(0, 0), 1));
    EXPECT_TRUE(isIdentity(f.at(1, 0), 1));
}

// A channel that is 0 all over a photo (no red in it at all) has no level
// of its own to bound a gain by: its table stays as the link made it.
TEST(ColorBalance, AChannelEmptyInAPhotoIsNotBounded)
{
    CColorBalance::PhotoTone tone = toneOf(20, 200);
    std::fill(std::begin(tone.nHistogram[2]), std::end(tone.nHistogram[2]), 0u);
    tone.nHistogram[2][0] = 181 * 10;
    CStitchImage record;
    SetIdentityTables(record);
    for (int v = 0; v < 256; ++v) {
        record.m_place.lutRed[v] = uint8_t(std::min(v + 20, 255));
    }
    CStitchImage *records[1] = {&record};
    CColorBalance::KeepOverallTone(records, &tone, 1);
    EXPECT_EQ(record.m_place.lutRed[0], 20);
    EXPECT_EQ(record.m_place.lutRed[100], 120);
    // The other channels keep their level.
    EXPECT_EQ(record.m_place.lutBlue[100], 100);
    EXPECT_EQ(record.m_place.lutGreen[100], 100);
}

TEST(ColorBalance, GridCellsNoChainReachesKeepTheirOwnValues)
{
    // The reference is in the last column; the second row's cell there is
    // missing, so nothing chains along that row.
    BalanceFixture f(STITCH_TILE, 3, 2, {1.0, 0.9, 1.0, 0.6, 0.7, 0.8});
    f.at(2, 0).m_place.bColourReference = 1;
    f.ctx.m_grid.m_pRecords[5].m_bInUse = 0;
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, true), STITCH_OK);
    // The first row agrees on the reference's scale (whatever common
    // correction keeping the level brought) ...
    const double scale = f.photoMean(2, 0, 1, true) / f.truthMean(2, 0, 1);
    EXPECT_LT(f.error(0, 0, scale), 7.0);
    EXPECT_LT(f.error(1, 0, scale), 7.0);
    EXPECT_LT(f.error(2, 0, scale), 7.0);
    // ... and the unreached cell keeps its own values (0.7 of the truth)
    // up to the same correction; cell (0, 1) chains from it.
    EXPECT_LT(f.error(1, 1, 0.7 * scale), 3.0);
    EXPECT_LT(f.error(0, 1, 0.7 * scale), 7.0);
}

TEST(ColorBalance, AGridOfOneColumnIsChainedDownItsColumn)
{
    // No row pairs: the column alone links the cells.
    BalanceFixture f(STITCH_TILE, 1, 3, {1.0, 0.7, 0.8});
    CColorBalance balance(&f.ctx);
    ASSERT_EQ(balance.Run(1, true), STITCH_OK);
    const double scale = f.commonScale();
    for (int r = 0; r < 3; ++r) {
        EXPECT_LT(f.error(0, r, scale), 7.0) << r;
    }
}

// ---------------------------------------------------------------------------
// End to end
// ---------------------------------------------------------------------------

namespace {

// Channel sums and the share of channel values at 255 over a rectangle of a
// packed DIB (rows as stored), or over a whole photo.
struct Tally {
    double sum[3] = {0, 0, 0};
    double chroma = 0.0; // |blue - green| + |red - green|
    double white = 0.0;
    double count = 0.0;
    int spread = 0; // largest channel spread of a pixel

    void add(const uint8_t *p)
    {
        for (int k = 0; k < 3; ++k) {
            sum[k] += p[k];
            white += p[k] == 255 ? 1.0 : 0.0;
        }
        chroma += std::abs(p[0] - p[1]) + std::abs(p[2] - p[1]);
        spread = std::max(spread, std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
        count += 1.0;
    }
    double mean(int k) const { return sum[k] / count; }
    double whiteShare() const { return white / (3.0 * count); }
};

Tally tallyDib(const void *dib, const RECT &rc)
{
    Tally t;
    for (int y = rc.top; y < rc.bottom; ++y) {
        const uint8_t *row = enginetest::dibBits(dib) + size_t(y) * size_t(enginetest::dibStride(dib));
        for (int x = rc.left; x < rc.right; ++x) {
            t.add(row + 3 * x);
        }
    }
    return t;
}

Tally tallyPhotos(const std::vector<fixtures::Bgr24> &photos)
{
    Tally t;
    for (const fixtures::Bgr24 &photo : photos) {
        for (int y = 0; y < photo.height; ++y) {
            for (int x = 0; x < photo.width; ++x) {
                t.add(photo.at(x, y));
            }
        }
    }
    return t;
}

} // namespace

// A row of generated views, one of them exposed twice as long: the stitched
// panorama keeps the photos' mean level in every channel (within 5 %) and
// has no more white than the photos. The panorama shows the scene in other
// proportions than the photos do (overlaps once, borders cropped), so the
// photos' level is taken as the stitch of the views as rendered shows it.
TEST(ColorBalanceResult, ADoubledExposureKeepsThePanoramasLevel)
{
    const auto stitch = [](const std::vector<fixtures::Bgr24> &views, Tally *pResult) {
        enginetest::EngineSession session(enginetest::viewPath);
        ASSERT_EQ(session.open(STITCH_HORIZONTAL, views), STITCH_OK);
        enginetest::StitchOutputs out;
        out.cols = int32_t(views.size());
        out.rows = 1;
        ASSERT_EQ(out.stitch(session.ctx), STITCH_OK);
        ASSERT_EQ(out.cols, int32_t(views.size()));
        *pResult = tallyDib(out.result, out.crop);
    };
    const std::vector<fixtures::Bgr24> rendered = stitchtest::RenderViews(stitchtest::RowViews(4));
    Tally plain;
    stitch(rendered, &plain);
    const Tally plainPhotos = tallyPhotos(rendered);
    for (int doubled : {1, 2, 3}) {
        std::vector<fixtures::Bgr24> views = rendered;
        views[size_t(doubled)] = fixtures::scaled(views[size_t(doubled)], 2.0);
        const Tally photos = tallyPhotos(views);
        Tally result;
        stitch(views, &result);
        for (int k = 0; k < 3; ++k) {
            const double expected = plain.mean(k) * photos.mean(k) / plainPhotos.mean(k);
            EXPECT_NEAR(result.mean(k), expected, 0.05 * expected) << doubled << " channel " << k;
        }
        EXPECT_LE(result.whiteShare(), photos.whiteShare()) << doubled;
    }
}

// A grey view beside a colour view (the same scene toned: blue at 0.8 and
// red at 1.2 of green, so that its hue is the same everywhere): where only
// the grey one covers the panorama it stays grey, and where only the colour
// one does it keeps its hue and colourfulness.
TEST(ColorBalanceResult, AGreyAndAColourPhotoKeepTheirOwnColour)
{
    for (const double colourGain : {1.0, 0.7, 1.3}) {
        std::vector<fixtures::Bgr24> views = stitchtest::RenderViews(stitchtest::RowViews(2));
        views[0] = fixtures::greyed(views[0]);
        fixtures::Bgr24 toned = fixtures::greyed(views[1]);
        for (int y = 0; y < toned.height; ++y) {
            for (int x = 0; x < toned.width; ++x) {
                const double v = toned.at(x, y)[1] * colourGain;
                toned.set(x, y, uint8_t(std::lround(std::min(255.0, 0.8 * v))),
                          uint8_t(std::lround(std::min(255.0, v))), uint8_t(std::lround(std::min(255.0, 1.2 * v))));
            }
        }
        views[1] = toned;
        const Tally colourPhoto = tallyPhotos({views[1]});
        enginetest::EngineSession session(enginetest::viewPath);
        ASSERT_EQ(session.open(STITCH_HORIZONTAL, views), STITCH_OK);
        enginetest::StitchOutputs out;
        out.cols = 2;
        out.rows = 1;
        ASSERT_EQ(out.stitch(session.ctx), STITCH_OK);
        // Two views 0.35 apart with about 0.76 across each: the outer
        // fifths of the panorama are each covered by one view alone.
        const RECT &crop = out.crop;
        const int fifth = (crop.right - crop.left) / 5;
        const RECT greyOnly = {crop.left, crop.top, crop.left + fifth, crop.bottom};
        const RECT colourOnly = {crop.right - fifth, crop.top, crop.right, crop.bottom};
        EXPECT_LE(tallyDib(out.result, greyOnly).spread, 2) << colourGain;
        const Tally colour = tallyDib(out.result, colourOnly);
        for (int k : {0, 2}) {
            const double ratio = colourPhoto.mean(k) / colourPhoto.mean(1);
            EXPECT_NEAR(colour.mean(k) / colour.mean(1), ratio, 0.05 * ratio) << colourGain << " channel " << k;
        }
        const double ownColourfulness = colourPhoto.chroma / colourPhoto.count / colourPhoto.mean(1);
        EXPECT_GT(colour.chroma / colour.count / colour.mean(1), 0.9 * ownColourfulness) << colourGain;
    }
}

namespace {

// Per photo blue, green and red gains: a camera's white balance.
using WhiteBalance = std::array<double, 3>;

// Views of a street looking up: a textured band of buildings under a
// bright, nearly white sky whose skyline rises and falls. Each view is
// exposed as a camera would (its mean brought to 110), then by its own
// factor of `exposures` and white balance of `balances` (in turn; none
// when empty), so that the views differ in level and cast and the brighter
// ones clip their sky.
std::vector<fixtures::Bgr24> streetViews(const std::vector<stitchtest::View> &views,
                                         const std::vector<double> &exposures,
                                         const std::vector<WhiteBalance> &balances)
{
    constexpr int kTexW = 1400;
    constexpr int kTexH = 700;
    const double kPi = 3.14159265358979323846;
    fixtures::Bgr24 texture = fixtures::scene(kTexW, kTexH, 404u);
    for (int y = 0; y < kTexH; ++y) {
        const double lat = (0.5 - double(y) / (kTexH - 1)) * kPi;
        for (int x = 0; x < kTexW; ++x) {
            const double lon = (double(x) / (kTexW - 1) - 0.5) * 2.0 * kPi;
            const double skyline = 0.12 + 0.1 * std::sin(5.0 * lon) + 0.06 * std::sin(13.0 * lon + 1.0);
            if (lat > skyline) {
                const double t = std::min(1.0, (lat - skyline) / 0.6);
                texture.set(x, y, uint8_t(235 + 15 * t), uint8_t(228 + 10 * t), uint8_t(220 + 5 * t));
            }
        }
    }
    const std::vector<fixtures::Bgr24> rendered = stitchtest::RenderTextureViews(texture, views);
    std::vector<fixtures::Bgr24> out;
    for (size_t i = 0; i < rendered.size(); ++i) {
        const fixtures::Bgr24 &view = rendered[i];
        double sum = 0.0;
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                sum += view.at(x, y)[0] + view.at(x, y)[1] + view.at(x, y)[2];
            }
        }
        const double gain = 110.0 * 3.0 * view.width * view.height / sum * exposures[i % exposures.size()];
        const WhiteBalance balance = balances.empty() ? WhiteBalance{1.0, 1.0, 1.0} : balances[i % balances.size()];
        fixtures::Bgr24 exposed = view;
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                uint8_t c[3];
                for (int k = 0; k < 3; ++k) {
                    c[k] = uint8_t(std::min(255.0, std::round(view.at(x, y)[k] * gain * balance[size_t(k)])));
                }
                exposed.set(x, y, c[0], c[1], c[2]);
            }
        }
        out.push_back(exposed);
    }
    return out;
}

} // namespace

// A street of six views looking up, exposed unevenly (2 to 3.6 times apart
// between neighbours) and with white balances up to 30 % apart: the
// panorama keeps the level of the photos it keeps within 10 % and takes on
// no cast (each channel within 10 % of theirs), whichever photos the
// stitch keeps.
TEST(ColorBalanceResult, AnUnevenlyExposedStreetKeepsTheKeptPhotosLevel)
{
    const std::vector<WhiteBalance> casts = {{1.0, 1.0, 1.0}, {0.85, 1.0, 1.15}, {1.1, 1.0, 0.9},
                                             {0.9, 1.0, 1.2}, {1.15, 1.0, 0.85}, {1.0, 1.0, 1.1}};
    // Neighbours 2 to 3.6 times apart, around two mean levels.
    const std::vector<double> uneven = {1.1, 0.55, 1.76, 0.66, 1.98, 0.77};
    const std::vector<double> brighter = {1.27, 0.64, 2.04, 0.76, 2.29, 0.89};
    struct Case {
        const char *name;
        double pitch;
        std::vector<double> exposures;
        std::vector<WhiteBalance> balances;
    };
    const Case cases[] = {
        {"uneven", 0.2, uneven, {}},
        {"brighter", 0.1, brighter, {}},
        {"uneven with casts", 0.2, uneven, casts},
        {"brighter with casts", 0.2, brighter, casts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<stitchtest::View> views = stitchtest::RowViews(6);
        for (stitchtest::View &v : views) {
            v.pitch = c.pitch;
        }
        const std::vector<fixtures::Bgr24> photos = streetViews(views, c.exposures, c.balances);
        enginetest::EngineSession session(enginetest::viewPath);
        ASSERT_EQ(session.open(STITCH_HORIZONTAL, photos), STITCH_OK);
        enginetest::StitchOutputs out;
        out.cols = 6;
        out.rows = 1;
        QStringList keptPaths;
        ASSERT_EQ(out.stitch(session.ctx, &keptPaths), STITCH_OK);
        std::vector<fixtures::Bgr24> kept;
        for (int k = 0; k < 6; ++k) {
            if (keptPaths.isEmpty() || keptPaths.contains(enginetest::viewPath(k))) {
                kept.push_back(photos[size_t(k)]);
            }
        }
        ASSERT_GE(kept.size(), 4u);
        const Tally result = tallyDib(out.result, out.crop);
        const Tally own = tallyPhotos(kept);
        const double level = (result.mean(0) + result.mean(1) + result.mean(2)) / 3.0;
        const double ownLevel = (own.mean(0) + own.mean(1) + own.mean(2)) / 3.0;
        EXPECT_NEAR(level, ownLevel, 0.1 * ownLevel);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(result.mean(k), own.mean(k), 0.1 * own.mean(k)) << "channel " << k;
        }
    }
}
