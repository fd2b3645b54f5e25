// Photos that do not overlap are never joined, on any road: two photos cut
// with a gap between them from one wide, smooth picture (a colour-gradient
// sky over dark, nearly untextured land, the horizon at one height or along
// a ridge; where such cuts overlap they are joined), two views of a flat
// building front with a regular window grid turned too far apart, and the
// harbour row sun-row5 with its second photo left out, made featureless or
// blurred. A smooth gradient correlates at any offset, and a horizon at one
// height agrees wherever the photos are put along the row: neither says the
// photos show the same place. Every picture is made here in a temporary
// folder with Qt; quarter size shows every fault but the facade's, which
// runs at half size as the window does.

#include "support_probe.h"
#include "support_qimage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using probetest::keptNames;
using probetest::namesOf;
using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;
using probetest::runRow;
using probetest::sameLine;

constexpr int kPhotoWidth = 810;
constexpr int kPhotoHeight = 1080;

// One wide picture of a sunset: a sky whose colours change smoothly across
// and down it, over dark land with a faint grain below a straight horizon.
QImage smoothScene(int width, int height)
{
    fixtures::SkyScene recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.grain = 2.0;
    recipe.seed = 7;
    return fixtures::toImage(fixtures::skyScene(recipe));
}

struct GapCase {
    const char *name;
    int gap;             // pixels of the scene between the two photos
    int scale;           // size option
    const char *command; // "stitch" or "facade"
};

void PrintTo(const GapCase &c, std::ostream *os)
{
    *os << c.name;
}

class SmoothGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(SmoothGap, TwoPhotosWithAGapBetweenThemAreRefused)
{
    const GapCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage scene = smoothScene(2 * kPhotoWidth + c.gap, kPhotoHeight);
    const QString left = QDir(dir.path()).filePath(QStringLiteral("left.jpg"));
    const QString right = QDir(dir.path()).filePath(QStringLiteral("right.jpg"));
    ASSERT_TRUE(scene.copy(0, 0, kPhotoWidth, kPhotoHeight).save(left, "JPG", 92));
    ASSERT_TRUE(scene.copy(kPhotoWidth + c.gap, 0, kPhotoWidth, kPhotoHeight).save(right, "JPG", 92));

    const ProbeRun run =
        runProbe(QString::fromLatin1(c.command), {"--mode", "0", "--scale", QString::number(c.scale), left, right});
    // Refused as no layout, the link between them named.
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(-100), -5) << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, SmoothGap,
    ::testing::Values(GapCase{"narrow_full", 40, 0, "stitch"}, GapCase{"narrow_half", 40, 1, "stitch"},
                      GapCase{"narrow_quarter", 40, 2, "stitch"}, GapCase{"middle_full", 120, 0, "stitch"},
                      GapCase{"middle_quarter", 120, 2, "stitch"}, GapCase{"wide_full", 300, 0, "stitch"},
                      GapCase{"wide_half", 300, 1, "stitch"}, GapCase{"wide_quarter", 300, 2, "stitch"},
                      GapCase{"narrow_facade", 40, 1, "facade"}, GapCase{"wide_facade", 300, 1, "facade"}),
    [](const ::testing::TestParamInfo<GapCase> &info) { return std::string(info.param.name); });

// Two 600 x 800 photos cut from one 3200 x 800 sunset over a ridge (a sky
// graded down its rows, dark land below a ridge of six sines, a faint
// grain): the first at x = 600, the second further along. Where a gap lies
// between them they are refused on every road, whatever the horizon's
// height: the smooth sky agrees at any offset and the ridge's soft curves
// agree nearly so when the photos are laid almost on top of each other.
// Where they overlap they are joined, and where they show one place: a
// wide overlap of smooth sky correlates well enough wherever it lies.
// Hands over two photos as a row on `road`: refused as no layout where
// they do not overlap, else joined with both kept. Where `overlapWidth`
// (pixels of the photos at full size) is given, the stitch lays the first
// photo on the left and the overlap in the result is that wide, within half
// of it (the focal length two photos give bends the result a little; a
// wrong place is several times as wide). The facade does not tell.
void expectJoinedOnlyIfTheyOverlap(const QString &road, int scale, const QString &first, const QString &second,
                                   bool overlap, int overlapWidth = 0)
{
    const ProbeRun run = runRow(road, scale, {first, second});
    const int code = run.json.value(QStringLiteral("code")).toInt(-100);
    if (!overlap) {
        EXPECT_EQ(code, -5) << run.out.toStdString();
        return;
    }
    ASSERT_EQ(code, 0) << run.errors.toStdString() << run.out.toStdString();
    const QStringList kept = keptNames(run);
    const QStringList want = {QFileInfo(first).fileName(), QFileInfo(second).fileName()};
    EXPECT_TRUE(sameLine(kept, want, false)) << kept.join(' ').toStdString();
    if (overlapWidth == 0 || road == QLatin1String("facade")) {
        return;
    }
    ASSERT_EQ(kept, want);
    const QJsonArray overlaps = run.json.value(QStringLiteral("overlaps")).toArray();
    ASSERT_EQ(overlaps.size(), 1) << run.out.toStdString();
    const QJsonArray inResult = overlaps[0].toArray();
    ASSERT_EQ(inResult.size(), 4);
    const double width = double(overlapWidth) / double(1 << scale);
    EXPECT_NEAR(inResult[2].toInt() - inResult[0].toInt(), width, width / 2 + 2) << run.out.toStdString();
}

struct RidgeCase {
    const char *name;
    int horizon;   // per cent of the height
    uint32_t seed; // the ridge's and the grain's
    int second;    // x of the second photo in the picture: it overlaps the first below 1200
    int scale;
    const char *road; // "stitch", "auto" or "facade"
};

void PrintTo(const RidgeCase &c, std::ostream *os)
{
    *os << c.name;
}

class RidgeSky : public ::testing::TestWithParam<RidgeCase> {};

TEST_P(RidgeSky, PhotosAreJoinedOnlyWhereTheyOverlap)
{
    const RidgeCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fixtures::SkyScene recipe;
    recipe.width = 3200;
    recipe.height = 800;
    recipe.sky = fixtures::SkyScene::Sky::Graded;
    recipe.horizon = c.horizon / 100.0;
    recipe.ridgeSines = 6;
    recipe.grain = 1.5;
    recipe.seed = c.seed;
    const QImage picture = fixtures::toImage(fixtures::skyScene(recipe));
    const QString first = QDir(dir.path()).filePath(QStringLiteral("first.jpg"));
    const QString second = QDir(dir.path()).filePath(QStringLiteral("second.jpg"));
    ASSERT_TRUE(picture.copy(600, 0, 600, 800).save(first, "JPG", 92));
    ASSERT_TRUE(picture.copy(c.second, 0, 600, 800).save(second, "JPG", 92));

    expectJoinedOnlyIfTheyOverlap(QString::fromLatin1(c.road), c.scale, first, second, c.second < 1200,
                                  std::max(0, 1200 - c.second));
}

INSTANTIATE_TEST_SUITE_P(Pairs, RidgeSky,
                         ::testing::Values(
                             // A gap of 240 pixels.
                             RidgeCase{"Gap240High_full", 68, 2, 1440, 0, "stitch"},
                             RidgeCase{"Gap240High_half", 68, 2, 1440, 1, "stitch"},
                             RidgeCase{"Gap240High_quarter", 68, 2, 1440, 2, "stitch"},
                             RidgeCase{"Gap240High_facade", 68, 2, 1440, 1, "facade"},
                             // A gap of 120 pixels, the pair ordered blind to exposure:
                             // matched on log-scale copies without an exposure step
                             // between the two, the sky's flattened grading joined them.
                             RidgeCase{"Gap120High_quarter", 68, 2, 1320, 2, "stitch"},
                             // Overlaps of 200, 300 and 100 pixels.
                             RidgeCase{"Overlap200Low_full", 45, 1, 1000, 0, "stitch"},
                             RidgeCase{"Overlap200Low_quarter", 45, 1, 1000, 2, "stitch"},
                             RidgeCase{"Overlap200High_half", 68, 2, 1000, 1, "stitch"},
                             RidgeCase{"Overlap300High_quarter", 68, 3, 900, 2, "stitch"},
                             RidgeCase{"Overlap100Low_half", 45, 3, 1100, 1, "stitch"},
                             // Overlaps of 100 pixels the coarse search placed where a wide
                             // overlap matches nothing in particular (its strong matches
                             // outnumber the thin true overlap's): the grain both photos
                             // share proves the true place.
                             RidgeCase{"Overlap100LowSeed1_half", 45, 1, 1100, 1, "stitch"},
                             RidgeCase{"Overlap100LowSeed1_quarter", 45, 1, 1100, 2, "stitch"},
                             RidgeCase{"Overlap100LowSeed1_auto", 45, 1, 1100, 1, "auto"},
                             RidgeCase{"Overlap100High_facade", 68, 2, 1100, 1, "facade"},
                             RidgeCase{"Overlap200Low_auto", 45, 1, 1000, 2, "auto"},
                             // Overlaps of 100 pixels confirmed by the correlation where the
                             // photos were laid almost on top of each other (the wide overlap
                             // of smooth sky scores 0.5 to 0.64): the grain both photos share
                             // proves the thin true overlap, and they are moved there.
                             RidgeCase{"Overlap100LowSeed1_full", 45, 1, 1100, 0, "stitch"},
                             RidgeCase{"Overlap100HighSeed2_full", 68, 2, 1100, 0, "auto"},
                             RidgeCase{"Overlap100HighSeed2_quarter", 68, 2, 1100, 2, "stitch"},
                             RidgeCase{"Overlap100HighSeed6_half", 68, 6, 1100, 1, "stitch"},
                             // The same where the arrangement led with the second photo (the
                             // sky's slivers at both ends look alike): the grain proves them
                             // the other way round, and the stitch hands them out so.
                             RidgeCase{"Overlap100LowSeed5_half", 45, 5, 1100, 1, "stitch"},
                             RidgeCase{"Overlap100LowSeed5_quarter", 45, 5, 1100, 2, "stitch"},
                             RidgeCase{"Overlap200High_facade", 68, 2, 1000, 1, "facade"}),
                         [](const ::testing::TestParamInfo<RidgeCase> &info) { return std::string(info.param.name); });

// Two views of one flat building front with a regular grid of windows,
// 600 x 800 with a field of view of 46 degrees, turned `apart` degrees from
// each other: 54 degrees leaves a gap between them, and the window grid
// repeated in both agrees at many offsets; 22 degrees leaves an overlap of
// about half a photo, which is joined.
struct FacadeCase {
    const char *name;
    double apart;
    uint32_t seed;
    int scale;
};

void PrintTo(const FacadeCase &c, std::ostream *os)
{
    *os << c.name;
}

class FacadeViews : public ::testing::TestWithParam<FacadeCase> {};

TEST_P(FacadeViews, AreJoinedOnlyWhereTheyOverlap)
{
    const FacadeCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString left = QDir(dir.path()).filePath(QStringLiteral("left.jpg"));
    const QString right = QDir(dir.path()).filePath(QStringLiteral("right.jpg"));
    ASSERT_TRUE(fixtures::toImage(fixtures::facadeView(600, 800, -c.apart / 2, 46.0, c.seed)).save(left, "JPG", 92));
    ASSERT_TRUE(fixtures::toImage(fixtures::facadeView(600, 800, c.apart / 2, 46.0, c.seed)).save(right, "JPG", 92));

    expectJoinedOnlyIfTheyOverlap(QStringLiteral("stitch"), c.scale, left, right, c.apart < 46.0);
}

INSTANTIATE_TEST_SUITE_P(Views, FacadeViews,
                         ::testing::Values(FacadeCase{"Apart22_half", 22, 1, 1},
                                           FacadeCase{"Apart22_quarter", 22, 2, 2}),
                         [](const ::testing::TestParamInfo<FacadeCase> &info) { return std::string(info.param.name); });

// A Gaussian blur of standard deviation `sigma` along rows (or columns),
// edges repeated.
void gaussianBlur(QImage &image, double sigma, bool rows)
{
    const int radius = int(std::ceil(3 * sigma));
    std::vector<double> kernel(size_t(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k) {
        total += kernel[size_t(k + radius)] = std::exp(-0.5 * k * k / (sigma * sigma));
    }
    const int lines = rows ? image.height() : image.width();
    const int length = rows ? image.width() : image.height();
    auto at = [&](int line, int i) -> uchar * {
        return rows ? image.scanLine(line) + 3 * i : image.scanLine(i) + 3 * line;
    };
    std::vector<uchar> line(size_t(length) * 3);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) {
            std::copy(at(l, i), at(l, i) + 3, line.begin() + 3 * i);
        }
        for (int i = 0; i < length; ++i) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    sum += kernel[size_t(k + radius)] * line[size_t(std::clamp(i + k, 0, length - 1)) * 3 + c];
                }
                at(l, i)[c] = uchar(std::lround(sum / total));
            }
        }
    }
}

// The photo blurred as by a Gaussian of radius (standard deviation) 40
// pixels: blurred by a quarter of that at a quarter of its size, then
// brought back to its size.
QImage blurred(const QImage &photo)
{
    QImage small = photo.scaled(photo.width() / 4, photo.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB888);
    gaussianBlur(small, 10.0, true);
    gaussianBlur(small, 10.0, false);
    return small.scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// How a photo of the row is changed before it is handed over.
enum class Change { None, Flat, Blurred };

struct SunCase {
    const char *name;
    std::vector<int> photos; // numbers of the sun photos handed over, in order
    Change second;           // what is done to sun2 when it is handed over
    bool column;             // every photo turned a quarter clockwise: sun1 on top
    int scale;
    const char *command;
    std::vector<int> kept; // the photos kept in their order (or reversed); none: refused
};

void PrintTo(const SunCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeSunRow : public ::testing::TestWithParam<SunCase> {};

TEST_P(ProbeSunRow, NoPhotosThatDoNotOverlapAreJoined)
{
    const SunCase &c = GetParam();
    const QStringList set = photosOf(QStringLiteral("sun-row5"));
    if (set.size() != 5) {
        GTEST_SKIP() << "photo set sun-row5 is not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList handed;
    for (const int k : c.photos) {
        QImage photo(set.at(k - 1));
        ASSERT_FALSE(photo.isNull()) << k;
        photo = photo.convertToFormat(QImage::Format_RGB888);
        if (k == 2 && c.second == Change::Flat) {
            photo.fill(QColor(128, 128, 128));
        } else if (k == 2 && c.second == Change::Blurred) {
            photo = blurred(photo);
        }
        if (c.column) {
            photo = photo.transformed(QTransform().rotate(90));
        }
        const QString path = QDir(dir.path()).filePath(QFileInfo(set.at(k - 1)).fileName());
        ASSERT_TRUE(photo.save(path, "JPG", 95)) << k;
        handed.append(path);
    }

    const ProbeRun run =
        runProbe(QString::fromLatin1(c.command),
                 QStringList{"--mode", c.column ? "1" : "0", "--scale", QString::number(c.scale)} + handed);
    const int code = run.json.value(QStringLiteral("code")).toInt(-100);
    if (c.kept.empty()) {
        EXPECT_EQ(code, -5) << run.out.toStdString();
        // The window's message names the two photos not joined.
        if (QString::fromLatin1(c.command) == QStringLiteral("facade")) {
            const QStringList link = namesOf(run.json.value(QStringLiteral("failed_link")).toArray());
            ASSERT_EQ(link.size(), 2) << run.out.toStdString();
            const QStringList names = namesOf(QJsonArray::fromStringList(handed));
            EXPECT_TRUE(link[0] != link[1] && names.contains(link[0]) && names.contains(link[1]))
                << run.out.toStdString();
            EXPECT_TRUE(run.json.value(QStringLiteral("message"))
                            .toString()
                            .endsWith(QStringLiteral(" %1 could not be joined to %2.").arg(link[0], link[1])))
                << run.out.toStdString();
        }
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    ASSERT_EQ(code, 0) << run.out.toStdString();
    QStringList want;
    for (const int k : c.kept) {
        want.append(QStringLiteral("sun%1.jpg").arg(k));
    }
    const QStringList kept = keptNames(run);
    EXPECT_TRUE(sameLine(kept, want, false)) << kept.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeSunRow,
    ::testing::Values(
        // sun2 left out: sun1 does not reach sun3.
        SunCase{"WithoutTheSecond", {1, 3, 4, 5}, Change::None, false, 2, "stitch", {3, 4, 5}},
        SunCase{"WithoutTheSecondFacade", {1, 3, 4, 5}, Change::None, false, 1, "facade", {3, 4, 5}},
        SunCase{"ColumnWithoutTheSecond", {1, 3, 4, 5}, Change::None, true, 2, "stitch", {3, 4, 5}},
        SunCase{"ColumnWithoutTheSecondFull", {1, 3, 4, 5}, Change::None, true, 0, "stitch", {3, 4, 5}},
        SunCase{"ColumnWithoutTheSecondFacade", {1, 3, 4, 5}, Change::None, true, 1, "facade", {3, 4, 5}},
        SunCase{"FirstAndThirdAlone", {1, 3}, Change::None, false, 2, "stitch", {}},
        SunCase{"FirstAndThirdAloneFacade", {1, 3}, Change::None, false, 1, "facade", {}},
        // A featureless middle photo is set aside; its neighbours do not
        // overlap.
        SunCase{"FlatMiddle", {1, 2, 3}, Change::Flat, false, 2, "stitch", {}},
        // A blurred second photo takes no real photo with it.
        SunCase{"BlurredSecond", {1, 2, 3, 4, 5}, Change::Blurred, false, 2, "stitch", {3, 4, 5}},
        SunCase{"BlurredSecondFull", {1, 2, 3, 4, 5}, Change::Blurred, false, 0, "stitch", {3, 4, 5}},
        SunCase{"BlurredSecondFacade", {1, 2, 3, 4, 5}, Change::Blurred, false, 1, "facade", {3, 4, 5}}),
    [](const ::testing::TestParamInfo<SunCase> &info) { return std::string(info.param.name); });

} // namespace
