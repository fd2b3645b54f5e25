// The `arrange` probe command on the shared photo sets: photos handed over
// shuffled come back in their true order, with the grid shape, as the
// application's host would see them. Rows are stored bottom-up in the
// engine, so a column runs from its lowest photo up and a tile grid starts
// with its lowest row.

#include "support_scratch.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

struct SetCase {
    const char *set;
    const char *layout;
    QStringList handed;   // file names in the order handed over
    QStringList expected; // file names in the arranged order
    int cols;
    int rows;
};

class ProbeArrange : public ::testing::TestWithParam<SetCase> {};

TEST_P(ProbeArrange, ShuffledSetComesBackInItsTrueOrder)
{
    const SetCase &c = GetParam();
    const QString folder = fixtures::panoramaSet(QString::fromLatin1(c.set));
    if (folder.isEmpty()) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    fixtures::ScopedCacheHome cache;
    QStringList args{QStringLiteral("--layout"), QString::fromLatin1(c.layout)};
    for (const QString &name : c.handed) {
        args << QDir(folder).filePath(name);
    }
    const ProbeRun run = runProbe("arrange", args);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QStringList order;
    for (const QJsonValue &path : run.json[QStringLiteral("order")].toArray()) {
        order << QFileInfo(path.toString()).fileName();
    }
    EXPECT_EQ(order, c.expected) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.json[QStringLiteral("cols")].toInt(), c.cols);
    EXPECT_EQ(run.json[QStringLiteral("rows")].toInt(), c.rows);
}

QStringList Ring(int from, int count, int step)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << QStringLiteral("prtn%1.jpg").arg(((from + step * i) % count + count) % count, 2, 10, QLatin1Char('0'));
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeArrange,
    ::testing::Values(
        SetCase{"weir-row3",
                "row",
                {"weir_3.jpg", "weir_1.jpg", "weir_2.jpg"},
                {"weir_1.jpg", "weir_2.jpg", "weir_3.jpg"},
                3,
                1},
        // weir_v1 is the top photo.
        SetCase{"weir-column3",
                "column",
                {"weir_v2.jpg", "weir_v1.jpg", "weir_v3.jpg"},
                {"weir_v3.jpg", "weir_v2.jpg", "weir_v1.jpg"},
                1,
                3},
        // Two rows of three: 1 2 3 above 4 5 6.
        SetCase{"budapest-map-grid6",
                "grid",
                {"budapest5.jpg", "budapest2.jpg", "budapest4.jpg", "budapest1.jpg", "budapest6.jpg", "budapest3.jpg"},
                {"budapest4.jpg", "budapest5.jpg", "budapest6.jpg", "budapest1.jpg", "budapest2.jpg", "budapest3.jpg"},
                3,
                2},
        // A dim nave whose photos all link up in a cycle: a1 is the leftmost
        // photo however they are handed over.
        SetCase{"cathedral-row3", "row", {"a2.png", "a3.png", "a1.png"}, {"a1.png", "a2.png", "a3.png"}, 3, 1},
        SetCase{"cathedral-row3", "row", {"a3.png", "a2.png", "a1.png"}, {"a1.png", "a2.png", "a3.png"}, 3, 1},
        SetCase{"cathedral-row3", "row", {"a1.png", "a3.png", "a2.png"}, {"a1.png", "a2.png", "a3.png"}, 3, 1},
        SetCase{"field-row8",
                "row",
                {"field5.jpg", "field2.jpg", "field8.jpg", "field1.jpg", "field6.jpg", "field3.jpg", "field7.jpg",
                 "field4.jpg"},
                {"field1.jpg", "field2.jpg", "field3.jpg", "field4.jpg", "field5.jpg", "field6.jpg", "field7.jpg",
                 "field8.jpg"},
                8,
                1},
        // The ring was shot turning leftwards: from the first photo handed
        // over, the order runs down through the numbers and wraps.
        SetCase{"parrington-ring18",
                "ring",
                {"prtn07.jpg", "prtn15.jpg", "prtn02.jpg", "prtn11.jpg", "prtn00.jpg", "prtn09.jpg", "prtn16.jpg",
                 "prtn04.jpg", "prtn13.jpg", "prtn01.jpg", "prtn10.jpg", "prtn17.jpg", "prtn05.jpg", "prtn08.jpg",
                 "prtn03.jpg", "prtn12.jpg", "prtn06.jpg", "prtn14.jpg"},
                Ring(7, 18, -1),
                18,
                1}),
    [](const ::testing::TestParamInfo<SetCase> &info) {
        std::string name = info.param.set + ("_" + std::to_string(info.index));
        for (char &ch : name) {
            if (ch == '-') {
                ch = '_';
            }
        }
        return name;
    });

TEST(ProbeArrange, CathedralTurnedGreyStillStartsWithItsLeftmostPhoto)
{
    const QString folder = fixtures::panoramaSet(QStringLiteral("cathedral-row3"));
    if (folder.isEmpty()) {
        GTEST_SKIP() << "photo set cathedral-row3 is not here";
    }
    fixtures::ScopedCacheHome cache;
    QTemporaryDir grey;
    ASSERT_TRUE(grey.isValid());
    QStringList args{QStringLiteral("--layout"), QStringLiteral("row")};
    for (const char *name : {"a3.png", "a1.png", "a2.png"}) {
        const QImage photo(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_FALSE(photo.isNull()) << name;
        const QString path = grey.filePath(QLatin1String(name));
        ASSERT_TRUE(photo.convertToFormat(QImage::Format_Grayscale8).save(path)) << name;
        args << path;
    }
    const ProbeRun run = runProbe("arrange", args);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QStringList order;
    for (const QJsonValue &path : run.json[QStringLiteral("order")].toArray()) {
        order << QFileInfo(path.toString()).fileName();
    }
    EXPECT_EQ(order, (QStringList{"a1.png", "a2.png", "a3.png"}));
}

TEST(ProbeArrange, RainierAsARowIsRefusedForALinkNoOverlapSupports)
{
    // The six photos cover a small patch of two rows: as one row, one pair
    // of neighbours has no acceptable link, so no row order exists.
    const QString folder = fixtures::panoramaSet(QStringLiteral("rainier-mosaic6"));
    if (folder.isEmpty()) {
        GTEST_SKIP() << "photo set rainier-mosaic6 is not here";
    }
    fixtures::ScopedCacheHome cache;
    QStringList args{QStringLiteral("--layout"), QStringLiteral("row")};
    for (const char *name :
         {"Rainier4.png", "Rainier6.png", "Rainier1.png", "Rainier3.png", "Rainier5.png", "Rainier2.png"}) {
        args << QDir(folder).filePath(QLatin1String(name));
    }
    const ProbeRun run = runProbe("arrange", args);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QLatin1String("-5"))) << run.errors.toStdString();
}

TEST(ProbeArrangeOptions, RejectsAnUnknownLayoutAndMissingPhotos)
{
    fixtures::ScopedCacheHome cache;
    EXPECT_NE(runProbe("arrange", {"--layout", "spiral", "a.jpg"}).exitCode, 0);
    EXPECT_NE(runProbe("arrange", {"--layout", "row"}).exitCode, 0);
    const ProbeRun missing = runProbe("arrange", {"--layout", "row", "/no/such/photo.jpg"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.errors.isEmpty());
}

} // namespace
