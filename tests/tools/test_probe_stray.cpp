// A photo of another scene left among a shared set's photos, as a user
// leaves one selected in the folder by mistake: the row, column or ring
// keeps every one of its photos in order (or reversed; a ring may start at
// any of them) and only the stray is named as dropped. The stray is a photo
// of another shared set resized to the set's photo size, made here in a
// temporary folder. Quarter size shows every one of these faults; it keeps
// the runs short.

#include "support_probe.h"

#include <gtest/gtest.h>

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

struct StrayCase {
    const char *name;
    const char *set;
    int mode;
    const char *strayFrom; // "set/file" of the photo of another scene
    bool upright;          // its EXIF orientation applied before resizing
    int width;             // the set's photo size, which the stray gets
    int height;
    bool first;          // handed over first, else last
    const char *command; // "stitch" or "facade"
};

void PrintTo(const StrayCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeStray : public ::testing::TestWithParam<StrayCase> {};

TEST_P(ProbeStray, KeepsTheSetInOrderAndDropsOnlyTheStray)
{
    const StrayCase &c = GetParam();
    const QStringList photos = photosOf(QString::fromLatin1(c.set));
    const QString from = QString::fromLatin1(c.strayFrom);
    if (photos.isEmpty() || photosOf(from.section('/', 0, 0)).isEmpty()) {
        GTEST_SKIP() << "photo sets " << c.set << " or " << c.strayFrom << " are not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stray = makeStray(dir.path(), from, {c.width, c.height}, c.upright);
    ASSERT_FALSE(stray.isEmpty()) << c.strayFrom;

    const QStringList handed = c.first ? QStringList{stray} + photos : photos + QStringList{stray};
    const ProbeRun run = runProbe(QString::fromLatin1(c.command),
                                  QStringList{"--mode", QString::number(c.mode), "--scale", "2"} + handed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    ASSERT_EQ(run.json.value(QStringLiteral("code")).toInt(-100), 0) << run.out.toStdString();
    // The set's own order: its photos' numbers.
    const QStringList want = numberedNames(photos);
    const bool stitch = QString::fromLatin1(c.command) == QStringLiteral("stitch");
    const QStringList kept =
        namesOf(run.json.value(stitch ? QStringLiteral("kept") : QStringLiteral("order")).toArray());
    EXPECT_TRUE(sameLine(kept, want, c.mode == 2)) << kept.join(' ').toStdString();
    if (stitch) {
        EXPECT_EQ(namesOf(run.json.value(QStringLiteral("dropped")).toArray()), QStringList{"stray.jpg"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeStray,
    ::testing::Values(
        // A row of three; the stray as its file stores it, turned on its side.
        StrayCase{"WeirRowLast", "weir-row3", 0, "makerspace-ring14-9mp/mks_5.jpg", false, 1333, 750, false, "stitch"},
        StrayCase{"WeirRowFirst", "weir-row3", 0, "makerspace-ring14-9mp/mks_5.jpg", false, 1333, 750, true, "stitch"},
        StrayCase{"WeirRowFirstFacade", "weir-row3", 0, "makerspace-ring14-9mp/mks_5.jpg", false, 1333, 750, true,
                  "facade"},
        // A dim row whose links the quick check cannot tell: the stray is
        // registered between two of its photos and set aside there.
        StrayCase{"CathedralRowFirst", "cathedral-row3", 0, "makerspace-ring14-9mp/mks_9.jpg", true, 600, 768, true,
                  "stitch"},
        // The row's last photo once went with the stray.
        StrayCase{"HelensRowLast", "helens-row6", 0, "rainier-mosaic6/Rainier2.png", false, 810, 1080, false, "stitch"},
        StrayCase{"WeirColumnLast", "weir-column3", 1, "makerspace-ring14-9mp/mks_5.jpg", true, 736, 1333, false,
                  "stitch"},
        // Rings close without the stray.
        StrayCase{"ParringtonRingLast", "parrington-ring18", 2, "helens-row6/helens3.jpg", false, 384, 512, false,
                  "stitch"},
        StrayCase{"MakerspaceRingLast", "makerspace-ring14-9mp", 2, "field-row8/field1.jpg", false, 2268, 4032, false,
                  "stitch"}),
    [](const ::testing::TestParamInfo<StrayCase> &info) { return std::string(info.param.name); });

// A tile grid with one photo of another scene among its tiles: no grid
// shape holds seven photos, and the refusal names the stray with the tile
// it came nearest to (the stitch's failed link); the facade gives the tile
// grid's own refusal, not the stitch's generic failure, naming the stray.
TEST(ProbeStray, AGridWithAStrayTileIsRefusedNamingTheStray)
{
    const QStringList photos = photosOf(QStringLiteral("budapest-map-grid6"));
    if (photos.isEmpty() || photosOf(QStringLiteral("weir-row3")).isEmpty()) {
        GTEST_SKIP() << "photo sets budapest-map-grid6 or weir-row3 are not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stray = makeStray(dir.path(), QStringLiteral("weir-row3/weir_1.jpg"), {1142, 806}, false);
    ASSERT_FALSE(stray.isEmpty());
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "stray first" : "stray last");
        const QStringList handed = first ? QStringList{stray} + photos : photos + QStringList{stray};
        const QStringList args = QStringList{"--mode", "3", "--scale", "2"} + handed;
        const ProbeRun run = runProbe(QStringLiteral("stitch"), args);
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), -5) << run.out.toStdString();
        const QStringList link = namesOf(run.json.value(QStringLiteral("failed_link")).toArray());
        ASSERT_EQ(link.size(), 3) << run.out.toStdString();
        EXPECT_EQ(link[0], QStringLiteral("stray.jpg"));
        EXPECT_TRUE(link[1].startsWith(QStringLiteral("budapest"))) << link[1].toStdString();
        if (first) {
            const ProbeRun facade = runProbe(QStringLiteral("facade"), args);
            EXPECT_EQ(facade.json.value(QStringLiteral("code")).toInt(), -5) << facade.out.toStdString();
            const QString message = facade.json.value(QStringLiteral("message")).toString();
            EXPECT_TRUE(message.contains(QStringLiteral("tile"))) << facade.out.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("stray.jpg could not be joined to budapest")))
                << facade.out.toStdString();
            EXPECT_EQ(namesOf(facade.json.value(QStringLiteral("failed_link")).toArray()).value(0),
                      QStringLiteral("stray.jpg"))
                << facade.out.toStdString();
        }
    }
}

} // namespace
