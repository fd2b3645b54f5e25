// The automatic stitch (`stitch --auto`) of a shared set with a photo of
// another scene left among its photos: the layout found is the set's own,
// it keeps every one of the set's photos in order (or reversed; a ring may
// start at any of them) and names only the stray as dropped, as the plain
// stitch of that layout does. The stray is a photo of another shared set
// resized to the set's photo size, made here in a temporary folder. A ring
// is found as a ring at quarter size too, where its overlaps are narrow.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include <ostream>
#include <string>

namespace {

using probetest::makeStray;
using probetest::namesOf;
using probetest::numberedNames;
using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;
using probetest::sameLine;

struct AutoStrayCase {
    const char *name;
    const char *set;
    const char *layout;    // what --auto finds
    const char *strayFrom; // "set/file" of the photo of another scene, or "" for none
    int width;             // the set's photo size, which the stray gets
    int height;
    bool first; // handed over first, else last
    int scale;
};

void PrintTo(const AutoStrayCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeStrayAuto : public ::testing::TestWithParam<AutoStrayCase> {};

TEST_P(ProbeStrayAuto, FindsTheSetsLayoutAndDropsOnlyTheStray)
{
    const AutoStrayCase &c = GetParam();
    const QStringList photos = photosOf(QString::fromLatin1(c.set));
    const QString from = QString::fromLatin1(c.strayFrom);
    if (photos.isEmpty() || (!from.isEmpty() && photosOf(from.section('/', 0, 0)).isEmpty())) {
        GTEST_SKIP() << "photo sets " << c.set << " or " << c.strayFrom << " are not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList handed = photos;
    QStringList dropped;
    if (!from.isEmpty()) {
        // Upright by its orientation, at the set's size.
        const QString stray = makeStray(dir.path(), from, {c.width, c.height}, true);
        ASSERT_FALSE(stray.isEmpty()) << c.strayFrom;
        handed = c.first ? QStringList{stray} + photos : photos + QStringList{stray};
        dropped = QStringList{QStringLiteral("stray.jpg")};
    }
    const ProbeRun run =
        runProbe(QStringLiteral("stitch"), QStringList{"--auto", "--scale", QString::number(c.scale)} + handed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    const QString layout = QString::fromLatin1(c.layout);
    EXPECT_EQ(run.json.value(QStringLiteral("layout")).toString(), layout);
    // The set's own order: its photos' numbers.
    const QStringList want = numberedNames(photos);
    const QStringList kept = namesOf(run.json.value(QStringLiteral("kept")).toArray());
    EXPECT_TRUE(sameLine(kept, want, layout == QStringLiteral("ring"))) << kept.join(' ').toStdString();
    EXPECT_EQ(namesOf(run.json.value(QStringLiteral("dropped")).toArray()), dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeStrayAuto,
    ::testing::Values(
        // Without the stray no order of the row was found at all: the grid
        // of four won and was refused.
        AutoStrayCase{"WeirRowFirst", "weir-row3", "row", "makerspace-ring14-9mp/mks_5.jpg", 1333, 750, true, 2},
        AutoStrayCase{"WeirRowLast", "weir-row3", "row", "makerspace-ring14-9mp/mks_5.jpg", 1333, 750, false, 2},
        AutoStrayCase{"WeirRowFirstHalf", "weir-row3", "row", "makerspace-ring14-9mp/mks_5.jpg", 1333, 750, true, 1},
        AutoStrayCase{"HelensRowLast", "helens-row6", "row", "rainier-mosaic6/Rainier2.png", 810, 1080, false, 2},
        // At full size the row without the stray is ordered by the wider
        // search, whose lists must still be there when it is judged.
        AutoStrayCase{"HelensRowLastFull", "helens-row6", "row", "rainier-mosaic6/Rainier2.png", 810, 1080, false, 0},
        AutoStrayCase{"FieldRowFirst", "field-row8", "row", "weir-row3/weir_2.jpg", 1620, 1080, true, 2},
        AutoStrayCase{"WeirColumnLast", "weir-column3", "column", "helens-row6/helens3.jpg", 736, 1333, false, 2},
        // The closing link at quarter size, alone and with a stray.
        AutoStrayCase{"ParringtonRing", "parrington-ring18", "ring", "", 384, 512, false, 2},
        AutoStrayCase{"ParringtonRingLast", "parrington-ring18", "ring", "helens-row6/helens3.jpg", 384, 512, false,
                      2}),
    [](const ::testing::TestParamInfo<AutoStrayCase> &info) { return std::string(info.param.name); });

// Two photos of a row among three of other scenes are no row of five: the
// line the detection finds without the photos it can do without is kept by
// the stitch's own rule, which two of five do not meet, and the stitch is
// refused. Without that rule the two were kept and the three dropped.
TEST(ProbeStrayAuto, TwoPhotosOfARowAmongThreeOfOtherScenesAreRefused)
{
    const QStringList field = photosOf(QStringLiteral("field-row8"));
    const char *const others[] = {"weir-row3/weir_1.jpg", "helens-row6/helens3.jpg", "ntulib-row8/IMG_8725.JPG"};
    for (const char *other : others) {
        if (field.size() < 2 || photosOf(QString::fromLatin1(other).section('/', 0, 0)).isEmpty()) {
            GTEST_SKIP() << "photo sets field-row8 or " << other << " are not here";
        }
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList handed = field.mid(0, 2);
    for (const char *other : others) {
        // Each in a folder of its own: the strays share their file name.
        const QString sub = dir.filePath(QString::number(handed.size()));
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString stray = makeStray(sub, QString::fromLatin1(other), {1620, 1080}, true);
        ASSERT_FALSE(stray.isEmpty()) << other;
        handed.append(stray);
    }
    const ProbeRun run = runProbe(QStringLiteral("stitch"), QStringList{"--auto", "--scale", "2"} + handed);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), -5) << run.out.toStdString();
    EXPECT_FALSE(run.json.contains(QStringLiteral("kept"))) << run.out.toStdString();
}

} // namespace
