// The `stitch` probe command's two engine modes on the shared photo sets:
// --auto lets the engine find the layout of photos handed over as one row,
// --affine stitches in the affine creation mode, which hands out no
// overlaps and no seams.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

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

TEST(ProbeStitch, AutoFindsTheColumnOfPhotosHandedOverAsARow)
{
    const QStringList handed = Handed(QStringLiteral("weir-column3"), {"weir_v2.jpg", "weir_v1.jpg", "weir_v3.jpg"});
    if (handed.size() != 3) {
        GTEST_SKIP() << "photo set weir-column3 is not here";
    }
    const ProbeRun run = runProbe(QStringLiteral("stitch"), QStringList{"--auto", "--scale", "2"} + handed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    EXPECT_EQ(run.json.value("layout").toString(), QStringLiteral("column"));
    EXPECT_EQ(run.json.value("cols").toInt(), 1);
    EXPECT_EQ(run.json.value("rows").toInt(), 3);
    // A column runs from its lowest photo up.
    EXPECT_EQ(Names(run.json.value("order").toArray()), QStringList({"weir_v3.jpg", "weir_v2.jpg", "weir_v1.jpg"}));
    EXPECT_GE(run.json.value("detect_level").toInt(-1), 0);
    EXPECT_GT(run.json.value("height").toInt(), run.json.value("width").toInt());
    EXPECT_EQ(run.json.value("seams").toArray().size(), 2);
}

TEST(ProbeStitch, AffineStitchesARowWithoutOverlapsOrSeams)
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

TEST(ProbeStitch, RefusesAutoWithAffineAndAMissingMode)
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
