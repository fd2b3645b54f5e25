// The `stitch` probe command's two engine modes on the shared photo sets:
// --auto lets the engine find the layout of photos handed over as one row,
// --affine stitches in the affine creation mode, which hands out no
// overlaps and no seams.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

QStringList Names(const QJsonArray &paths)
{
    QStringList out;
    for (const QJsonValue &v : paths) {
        out.append(QFileInfo(v.toString()).fileName());
    }
    return out;
}

// The photos of a set in the order of `names`.
QStringList Handed(const QString &set, const QStringList &names)
{
    const QStringList photos = photosOf(set);
    QStringList out;
    for (const QString &name : names) {
        for (const QString &photo : photos) {
            if (QFileInfo(photo).fileName() == name) {
                out.append(photo);
            }
        }
    }
    return out;
}

} // namespace

struct AutoCase {
    const char *set;
    QStringList handed;   // file names in the order handed over
    const char *layout;   // what --auto finds
    QStringList expected; // file names in the stitched order
    int cols;
    int rows;
};

class ProbeStitchModesAuto : public ::testing::TestWithParam<AutoCase> {};

TEST_P(ProbeStitchModesAuto, FindsTheLayoutOfPhotosHandedOverAsARow)
{
    const AutoCase &c = GetParam();
    const QStringList handed = Handed(QString::fromLatin1(c.set), c.handed);
    if (handed.size() != c.handed.size()) {
        GTEST_SKIP() << "photo set " << c.set << " is not here";
    }
    const ProbeRun run = runProbe(QStringLiteral("stitch"), QStringList{"--auto", "--scale", "2"} + handed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    EXPECT_EQ(run.json.value("layout").toString(), QString::fromLatin1(c.layout));
    EXPECT_EQ(run.json.value("cols").toInt(), c.cols);
    EXPECT_EQ(run.json.value("rows").toInt(), c.rows);
    EXPECT_EQ(Names(run.json.value("order").toArray()), c.expected);
    EXPECT_GE(run.json.value("detect_level").toInt(-1), 0);
    EXPECT_EQ(run.json.value("seams").toArray().size(), c.cols * c.rows - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProbeStitchModesAuto,
    ::testing::Values(
        // A column runs from its lowest photo up.
        AutoCase{"weir-column3",
                 {"weir_v2.jpg", "weir_v1.jpg", "weir_v3.jpg"},
                 "column",
                 {"weir_v3.jpg", "weir_v2.jpg", "weir_v1.jpg"},
                 1,
                 3},
        // A dim interior whose three photos all link up in a cycle: broken
        // where direct alignment scores lowest, whatever the order handed.
        AutoCase{"cathedral-row3", {"a2.png", "a3.png", "a1.png"}, "row", {"a1.png", "a2.png", "a3.png"}, 3, 1},
        AutoCase{"cathedral-row3", {"a3.png", "a1.png", "a2.png"}, "row", {"a1.png", "a2.png", "a3.png"}, 3, 1}),
    [](const ::testing::TestParamInfo<AutoCase> &info) {
        return QString::fromLatin1(info.param.set).replace('-', '_').toStdString() + "_" + std::to_string(info.index);
    });

TEST(ProbeStitchModes, AffineStitchesARowWithoutOverlapsOrSeams)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    if (photos.size() != 3) {
        GTEST_SKIP() << "photo set weir-row3 is not here";
    }
    const ProbeRun run =
        runProbe(QStringLiteral("stitch"), QStringList{"--affine", "--mode", "0", "--scale", "2"} + photos);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    EXPECT_EQ(run.json.value("code").toInt(-1), 0);
    EXPECT_EQ(run.json.value("cols").toInt(), 3);
    // Three photos 333 pixels wide side by side with overlaps.
    EXPECT_GT(run.json.value("width").toInt(), 500);
    EXPECT_TRUE(run.json.value("overlaps").toArray().isEmpty());
    EXPECT_TRUE(run.json.value("seams").toArray().isEmpty());
    EXPECT_FALSE(run.json.contains("layout"));
}

TEST(ProbeStitchModes, RefusesAutoWithAffineAndAMissingMode)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    if (photos.isEmpty()) {
        GTEST_SKIP() << "photo set weir-row3 is not here";
    }
    for (const QStringList &args : {QStringList{"--auto", "--affine"}, QStringList{"--affine"}}) {
        const ProbeRun run = runProbe(QStringLiteral("stitch"), args + photos);
        EXPECT_NE(run.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_NE(run.exitCode, -1) << "no crash: " << args.join(' ').toStdString();
    }
}

// Every link a stitch joined along is printed with its confirmation score;
// a row stitched in a mode it does not have is refused, and the refusal
// names the pair it could not confirm.
TEST(ProbeStitchModes, LinksAreScoredAndARefusalNamesItsPair)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    ASSERT_EQ(photos.size(), 3);
    const ProbeRun row = runProbe("stitch", QStringList{"--mode", "0", "--scale", "2"} + photos);
    ASSERT_EQ(row.exitCode, 0) << row.errors.toStdString();
    const QJsonArray links = row.json.value(QStringLiteral("links")).toArray();
    ASSERT_EQ(links.size(), row.json.value(QStringLiteral("kept")).toArray().size() - 1);
    for (const QJsonValue &link : links) {
        const QJsonArray l = link.toArray();
        ASSERT_EQ(l.size(), 3);
        EXPECT_TRUE(photos.contains(l.at(0).toString()));
        EXPECT_TRUE(photos.contains(l.at(1).toString()));
        EXPECT_GE(l.at(2).toDouble(), 0.5);
    }
    // As a ring: the arrangement finds an order, the stitch cannot confirm
    // its closing link.
    const ProbeRun wrong = runProbe("stitch", QStringList{"--mode", "2", "--scale", "2"} + photos);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.json.value(QStringLiteral("code")).toInt(), -5);
    const QJsonArray failed = wrong.json.value(QStringLiteral("failed_link")).toArray();
    ASSERT_EQ(failed.size(), 3);
    EXPECT_TRUE(photos.contains(failed.at(0).toString()));
    EXPECT_TRUE(photos.contains(failed.at(1).toString()));
    EXPECT_LT(failed.at(2).toDouble(), 0.5);
}

// A refusal the arrangement makes before any registration (the row's
// photos have no acceptable link as a column) names its pair too.
TEST(ProbeStitchModes, AnArrangementRefusalNamesItsPair)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    ASSERT_EQ(photos.size(), 3);
    const ProbeRun column = runProbe("stitch", QStringList{"--mode", "1", "--scale", "2"} + photos);
    EXPECT_EQ(column.exitCode, 1);
    EXPECT_EQ(column.json.value(QStringLiteral("code")).toInt(), -5);
    EXPECT_EQ(column.json.value(QStringLiteral("error")).toString(), QStringLiteral("the arrangement failed"));
    const QJsonArray failed = column.json.value(QStringLiteral("failed_link")).toArray();
    ASSERT_EQ(failed.size(), 3);
    EXPECT_TRUE(photos.contains(failed.at(0).toString()));
    EXPECT_TRUE(photos.contains(failed.at(1).toString()));
    EXPECT_NE(failed.at(0).toString(), failed.at(1).toString());
    EXPECT_FALSE(failed.at(2).toDouble() >= 0.5);
}
