// A detail shot among a row's photos (a part of one photo's view, enlarged
// to the photo's size, as a zoomed shot of it) is set aside and named, and
// the row keeps every one of its own photos. At the coarsest level such a
// shot lies nearly on top of the photo it enlarges and agrees with it well
// enough to pass as its neighbour: it was joined into the row, or taken for
// a near duplicate in place of the real photo, which broke the row (three
// of its five photos dropped), or it sank the row's detection. The shots
// are made here from the shared sets' photos; quarter size shows every
// fault but the facade's, which runs at half size as the window does.

#include "support_probe.h"
#include "support_qimage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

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

constexpr int kAfterRow = -1;

struct DetailCase {
    const char *name;
    const char *set;  // a row set; its first five photos are handed over
    int source;       // the photo (1 .. 5) the shot enlarges a part of
    double factor;    // how much it is enlarged
    int at;           // handed over after this many of the row's photos; kAfterRow: last
    const char *road; // "stitch", "auto" or "facade"
    int scale;
    double cx = 0.5; // where the enlarged part's centre lies in the photo,
    double cy = 0.5; // fractions of its width and height
    int rowSize = 5; // how many of the set's photos are handed over
};

void PrintTo(const DetailCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeDetailShot : public ::testing::TestWithParam<DetailCase> {};

TEST_P(ProbeDetailShot, IsSetAsideAndTheRowKeepsItsPhotos)
{
    const DetailCase &c = GetParam();
    const QStringList set = photosOf(QString::fromLatin1(c.set));
    if (set.size() < c.rowSize) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage source(set.at(c.source - 1));
    ASSERT_FALSE(source.isNull());
    const QString shot = QDir(dir.path()).filePath(QStringLiteral("detail.jpg"));
    ASSERT_TRUE(fixtures::detailShot(source, c.factor, c.cx, c.cy).save(shot, "JPG", 92));
    QStringList row = set.mid(0, c.rowSize);
    QStringList handed = row;
    handed.insert(c.at == kAfterRow ? row.size() : c.at, shot);

    const QString road = QString::fromLatin1(c.road);
    const ProbeRun run = runRow(road, c.scale, handed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    ASSERT_EQ(run.json.value(QStringLiteral("code")).toInt(-100), 0) << run.out.toStdString();
    QStringList want;
    for (const QString &path : row) {
        want.append(QFileInfo(path).fileName());
    }
    const QStringList kept = keptNames(run);
    EXPECT_TRUE(sameLine(kept, want, false)) << kept.join(' ').toStdString();
    if (road == QStringLiteral("facade")) {
        // The facade names no dropped photo; the shot follows the panorama's.
        return;
    }
    EXPECT_EQ(namesOf(run.json.value(QStringLiteral("dropped")).toArray()), QStringList{"detail.jpg"})
        << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeDetailShot,
    ::testing::Values(
        // Taken for field3's near duplicate, field3 was dropped in its place
        // and the row broke: field1 .. field3 went.
        DetailCase{"FieldMiddleSlightlyEnlarged", "field-row8", 3, 1.18, kAfterRow, "stitch", 2},
        DetailCase{"FieldMiddleSlightlyEnlargedFirst", "field-row8", 3, 1.18, 0, "stitch", 2},
        DetailCase{"FieldMiddleSlightlyEnlargedAuto", "field-row8", 3, 1.18, kAfterRow, "auto", 2},
        DetailCase{"FieldMiddleSlightlyEnlargedFacade", "field-row8", 3, 1.18, kAfterRow, "facade", 1},
        // The detection took the shot over field3 for a grid's lower row.
        DetailCase{"FieldMiddleTwiceAuto", "field-row8", 3, 2.0, kAfterRow, "auto", 2},
        DetailCase{"FieldEndAuto", "field-row8", 5, 1.3, kAfterRow, "auto", 2},
        // Joined into the row between helens3 and helens2 (refused at full
        // size).
        DetailCase{"HelensMiddle", "helens-row6", 3, 1.43, kAfterRow, "stitch", 2},
        DetailCase{"HelensMiddleFull", "helens-row6", 3, 1.43, kAfterRow, "stitch", 0},
        DetailCase{"HelensMiddleAuto", "helens-row6", 3, 1.43, kAfterRow, "auto", 2},
        DetailCase{"HelensMiddleTwice", "helens-row6", 3, 2.0, kAfterRow, "stitch", 2},
        DetailCase{"HelensEnd", "helens-row6", 1, 1.5, kAfterRow, "stitch", 2},
        // helens3's centre enlarged twice, after helens3 among all six:
        // linked to helens3 in place of helens1 and helens2, which were
        // dropped at full and half size on every road.
        DetailCase{"HelensCentreTwiceFull", "helens-row6", 3, 2.0, 3, "stitch", 0, 0.5, 0.5, 6},
        DetailCase{"HelensCentreTwiceHalf", "helens-row6", 3, 2.0, 3, "stitch", 1, 0.5, 0.5, 6},
        DetailCase{"HelensCentreTwiceAuto", "helens-row6", 3, 2.0, 3, "auto", 1, 0.5, 0.5, 6},
        DetailCase{"HelensCentreTwiceFacade", "helens-row6", 3, 2.0, 3, "facade", 1, 0.5, 0.5, 6},
        // field3 enlarged twice off its centre, after the row: kept in place
        // of field1 (at 35 %: of field1 and field2).
        DetailCase{"FieldAt40Twice", "field-row8", 3, 2.0, kAfterRow, "stitch", 2, 0.40},
        DetailCase{"FieldAt35Twice", "field-row8", 3, 2.0, kAfterRow, "stitch", 2, 0.35},
        // field3's bottom-left corner enlarged twice, after field3: the
        // detection took the row for a grid and refused it.
        DetailCase{"FieldCornerTwiceAuto", "field-row8", 3, 2.0, 3, "auto", 2, 0.0, 1.0},
        // Its bottom-right corner, at full size: the refused link is field4's,
        // whose overlap with field3 the shot shows.
        DetailCase{"FieldRightCornerTwiceAutoFull", "field-row8", 3, 2.0, 3, "auto", 0, 1.0, 1.0},
        // helens3's centre enlarged 2.8 times, after helens3: the features of
        // the part it enlarges, at the level they are first looked at, are
        // none or two, and the row was refused.
        DetailCase{"HelensCentreNearlyThriceHalf", "helens-row6", 3, 2.8, 3, "stitch", 1, 0.5, 0.5, 6},
        DetailCase{"HelensCentreNearlyThriceFull", "helens-row6", 3, 2.8, 3, "stitch", 0, 0.5, 0.5, 6},
        DetailCase{"HelensCentreNearlyThriceAuto", "helens-row6", 3, 2.8, 3, "auto", 1, 0.5, 0.5, 6},
        DetailCase{"HelensCentreNearlyThriceFacade", "helens-row6", 3, 2.8, 3, "facade", 1, 0.5, 0.5, 6},
        // field2's bottom-left corner enlarged four times, after field2: an end
        // of the refused link, whose features agree with field2's one level
        // finer.
        DetailCase{"FieldCornerFourTimesAuto", "field-row8", 2, 4.0, 2, "auto", 0, 0.0, 1.0},
        DetailCase{"FieldCornerFourTimesAutoQuarter", "field-row8", 2, 4.0, 2, "auto", 2, 0.0, 1.0},
        // Kept where the stitch dropped real photos instead: field3 enlarged
        // twice at 35 %, after the row, at full size (the shot led the row,
        // and field1 and field2 were dropped with it); helens3 enlarged
        // twice at 65 % or centred four times, after helens3 (linked
        // to helens3, helens1 and helens2 dropped; at four times, helens4 ..
        // helens6 dropped with the shot).
        DetailCase{"FieldAt35TwiceFull", "field-row8", 3, 2.0, kAfterRow, "stitch", 0, 0.35},
        DetailCase{"FieldAt35TwiceAutoFull", "field-row8", 3, 2.0, kAfterRow, "auto", 0, 0.35},
        DetailCase{"HelensAt65Twice", "helens-row6", 3, 2.0, 3, "stitch", 2, 0.65, 0.5, 6},
        DetailCase{"HelensAt65TwiceAuto", "helens-row6", 3, 2.0, 3, "auto", 2, 0.65, 0.5, 6},
        DetailCase{"HelensAt65TwiceFacade", "helens-row6", 3, 2.0, 3, "facade", 1, 0.65, 0.5, 6},
        DetailCase{"HelensCentreFourTimesHalf", "helens-row6", 3, 4.0, 3, "stitch", 1, 0.5, 0.5, 6},
        DetailCase{"HelensCentreFourTimesAuto", "helens-row6", 3, 4.0, 3, "auto", 1, 0.5, 0.5, 6},
        // helens3's centre enlarged three times, after helens3, at quarter
        // size: the shot's only links (helens4 -> shot, which its content
        // correlates with, and a false helens1 -> helens4) drew helens4 to
        // the row's end, and helens5 -> helens3 was refused on every road.
        // The features, too few in a ninth of a photo of 202 x 270 to tell
        // the shot, prove helens5 -> helens4 -> helens3.
        DetailCase{"HelensCentreThriceQuarter", "helens-row6", 3, 3.0, 3, "stitch", 2, 0.5, 0.5, 6},
        DetailCase{"HelensCentreThriceQuarterAuto", "helens-row6", 3, 3.0, 3, "auto", 2, 0.5, 0.5, 6},
        DetailCase{"HelensCentreThriceQuarterFacade", "helens-row6", 3, 3.0, 3, "facade", 2, 0.5, 0.5, 6},
        // Four times: the row kept helens1 .. helens3 and the shot, and lost
        // helens4 .. helens6.
        DetailCase{"HelensCentreFourTimesQuarter", "helens-row6", 3, 4.0, 3, "stitch", 2, 0.5, 0.5, 6},
        // Two and a half times: blind to exposure, the row's order breaks at
        // the shot -> helens2 (refuted); searched for without that link, an
        // order of slivers past each other (helens6 -> helens2 -> helens1 ->
        // helens5, none of them proven) was borne out, and helens1, helens2
        // and helens6 were lost.
        DetailCase{"HelensCentreTwoAndAHalfQuarter", "helens-row6", 3, 2.5, 3, "stitch", 2, 0.5, 0.5, 6},
        // At a corner, slightly or much enlarged.
        DetailCase{"HelensCornerSlightly", "helens-row6", 3, 1.1, 3, "stitch", 2, 1.0, 1.0, 6},
        DetailCase{"FieldCornerThrice", "field-row8", 3, 3.0, 3, "stitch", 2, 0.0, 1.0}),
    [](const ::testing::TestParamInfo<DetailCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A second shot of a row's photo, the same view at the same size, is no
// detail shot: the row is stitched with one of the two, the other dropped
// as a near duplicate (both correlate with the view shrunk too, but far
// better as they are). A photo saved again beside itself was placed half a
// photo on from it where the two fitted a hair backwards, the pair refused,
// and real photos lost with one of the two: helens6 at half size, field1
// and field2 at full size, sun1 at half size; weir was refused. At quarter
// size the coarse pass placed helens5's second shot a sliver apart from it,
// and helens6 was lost too.
struct SecondShotCase {
    const char *name;
    const char *set;
    int source;  // the photo (1 ..) shot again
    int at;      // handed over after this many of the row's photos; kAfterRow: last
    int rowSize; // how many of the set's photos are handed over
    int quality; // the second shot's JPEG quality
    const char *road;
    int scale;
};

void PrintTo(const SecondShotCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeSecondShot : public ::testing::TestWithParam<SecondShotCase> {};

TEST_P(ProbeSecondShot, IsNoDetailShotAndTheRowKeepsItsPhotos)
{
    const SecondShotCase &c = GetParam();
    const QStringList set = photosOf(QString::fromLatin1(c.set));
    if (set.size() < c.rowSize) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage source(set.at(c.source - 1));
    ASSERT_FALSE(source.isNull());
    const QString again = QDir(dir.path()).filePath(QStringLiteral("again.jpg"));
    ASSERT_TRUE(source.save(again, "JPG", c.quality));
    QStringList handed = set.mid(0, c.rowSize);
    handed.insert(c.at == kAfterRow ? c.rowSize : c.at, again);

    const ProbeRun run = runRow(QString::fromLatin1(c.road), c.scale, handed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    ASSERT_EQ(run.json.value(QStringLiteral("code")).toInt(-100), 0) << run.out.toStdString();
    const QStringList kept = namesOf(run.json.value(QStringLiteral("kept")).toArray());
    const QStringList dropped = namesOf(run.json.value(QStringLiteral("dropped")).toArray());
    EXPECT_EQ(kept.size(), c.rowSize) << kept.join(' ').toStdString();
    ASSERT_EQ(dropped.size(), 1) << run.out.toStdString();
    const QString shot = QFileInfo(set.at(c.source - 1)).fileName();
    EXPECT_TRUE(dropped.first() == QStringLiteral("again.jpg") || dropped.first() == shot)
        << dropped.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeSecondShot,
    ::testing::Values(SecondShotCase{"HelensMiddleAfterTheRowQuarter", "helens-row6", 3, kAfterRow, 5, 92, "stitch", 2},
                      SecondShotCase{"HelensNextToItselfHalf", "helens-row6", 5, 5, 6, 85, "stitch", 1},
                      SecondShotCase{"HelensNextToItselfHalfAuto", "helens-row6", 5, 5, 6, 85, "auto", 1},
                      SecondShotCase{"HelensNextToItselfFull", "helens-row6", 5, 5, 6, 85, "stitch", 0},
                      SecondShotCase{"HelensNextToItselfQuarter", "helens-row6", 5, 5, 6, 85, "stitch", 2},
                      SecondShotCase{"HelensBeforeItselfQuarterAuto", "helens-row6", 5, 4, 6, 60, "auto", 2},
                      SecondShotCase{"FieldNextToItselfFull", "field-row8", 3, 3, 8, 85, "stitch", 0},
                      SecondShotCase{"SunNextToItselfHalfAuto", "sun-row5", 2, 2, 5, 85, "auto", 1},
                      SecondShotCase{"WeirNextToItselfQuarter", "weir-row3", 2, 2, 3, 85, "stitch", 2}),
    [](const ::testing::TestParamInfo<SecondShotCase> &info) { return std::string(info.param.name); });

} // namespace
