// The `facade` probe command with the real engine on the shared photo sets:
// a row at half and quarter size (the quarter about half as wide), and the
// pair whose sizes differ too much refused with -8 before any stitching.

#include "support_scratch.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

} // namespace

TEST(ProbeFacade, SizesSpreadTooFarAreRefused)
{
    const QStringList photos = photosOf(QStringLiteral("exposure-size-mismatch2"));
    ASSERT_EQ(photos.size(), 2);
    const ProbeRun run = runProbe("facade", QStringList{"--mode", "0", "--scale", "1"} + photos);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), -8);
    EXPECT_FALSE(run.json.contains(QStringLiteral("size")));
}

TEST(ProbeFacade, RowStitchesAtReducedSizes)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    ASSERT_EQ(photos.size(), 3);
    int widths[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ProbeRun run = runProbe("facade", QStringList{"--mode", "0", "--scale", QString::number(i + 1)} + photos);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        ASSERT_EQ(run.json.value(QStringLiteral("code")).toInt(), 0);
        widths[i] = run.json.value(QStringLiteral("size")).toArray().at(0).toInt();
        EXPECT_EQ(run.json.value(QStringLiteral("order")).toArray().size(), 3);
        const QJsonArray areas = run.json.value(QStringLiteral("areas")).toArray();
        EXPECT_EQ(areas.size(), 2);
        for (const QJsonValue &area : areas) {
            const QJsonObject a = area.toObject();
            if (a.value(QStringLiteral("recordStatus")).toInt() == 0) {
                // The record carries the photos as decoded: 1333 × 750 >> scale.
                EXPECT_EQ(a.value(QStringLiteral("sizeA")).toArray(), (QJsonArray{1333 >> (i + 1), 750 >> (i + 1)}));
            }
        }
    }
    ASSERT_GT(widths[1], 0);
    const double ratio = static_cast<double>(widths[0]) / widths[1];
    EXPECT_GT(ratio, 1.7);
    EXPECT_LT(ratio, 2.3);
}

// Through the program's own road: photos of a row chosen as a column or as
// a 360 degree panorama do not overlap that way, and the stitch says so
// instead of returning a made-up picture.
TEST(ProbeFacade, ARowInAModeItDoesNotHaveIsRefused)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    ASSERT_EQ(photos.size(), 3);
    for (const char *mode : {"1", "2"}) {
        SCOPED_TRACE(mode);
        const ProbeRun run = runProbe("facade", QStringList{"--mode", mode, "--scale", "2"} + photos);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), -5);
        EXPECT_FALSE(run.json.contains(QStringLiteral("size")));
    }
}
