// The `stitch` probe command on the shared photo sets: the whole road
// through the engine's public header, from the files to the written
// panorama.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

// The map photographed in six tiles, at full size: every tile placed, and
// the panorama about three tiles wide and two high (a tile that only just
// crossed longitude 0 once left the canvas as wide as the whole sphere).
TEST(ProbeStitch, TileGridAtFullSizeIsAsWideAsItsTiles)
{
    const QStringList photos = photosOf(QStringLiteral("budapest-map-grid6"));
    if (photos.isEmpty()) {
        GTEST_SKIP() << "photo set budapest-map-grid6 is not here";
    }
    QTemporaryDir out;
    const QString outPath = out.filePath(QStringLiteral("map.png"));
    const ProbeRun run = runProbe(QStringLiteral("stitch"), QStringList{"--mode", "3", "--out", outPath} + photos);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.json[QStringLiteral("cols")].toInt(), 3);
    EXPECT_EQ(run.json[QStringLiteral("rows")].toInt(), 2);
    EXPECT_TRUE(run.json[QStringLiteral("dropped")].toArray().isEmpty());
    // Tiles of 1142 x 806, each half over its neighbour.
    const int width = run.json[QStringLiteral("width")].toInt();
    const int height = run.json[QStringLiteral("height")].toInt();
    EXPECT_GT(width, 3 * 1142 / 2);
    EXPECT_LT(width, 3 * 1142);
    EXPECT_GT(height, 806);
    EXPECT_LT(height, 2 * 806);
    const QJsonArray crop = run.json[QStringLiteral("crop")].toArray();
    ASSERT_EQ(crop.size(), 4);
    EXPECT_GT(crop[2].toInt() - crop[0].toInt(), 9 * width / 10);
    const QImage written(outPath);
    EXPECT_EQ(written.width(), crop[2].toInt() - crop[0].toInt());
    EXPECT_EQ(written.height(), crop[3].toInt() - crop[1].toInt());
    // Every overlap of the grid lies inside the panorama.
    for (const QJsonValue &value : run.json[QStringLiteral("overlaps")].toArray()) {
        const QJsonArray rc = value.toArray();
        ASSERT_EQ(rc.size(), 4);
        EXPECT_GE(rc[0].toInt(), 0);
        EXPECT_LE(rc[2].toInt(), width);
        EXPECT_LT(rc[0].toInt(), rc[2].toInt());
    }
}

// The same photos stitched twice give the same file, byte for byte.
TEST(ProbeStitch, TwoRunsWriteTheSameFile)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    if (photos.isEmpty()) {
        GTEST_SKIP() << "photo set weir-row3 is not here";
    }
    QTemporaryDir out;
    QByteArray files[2];
    for (int run = 0; run < 2; ++run) {
        const QString outPath = out.filePath(QStringLiteral("weir%1.png").arg(run));
        const ProbeRun result =
            runProbe(QStringLiteral("stitch"), QStringList{"--mode", "0", "--scale", "1", "--out", outPath} + photos);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        QFile file(outPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files[run] = file.readAll();
    }
    EXPECT_FALSE(files[0].isEmpty());
    EXPECT_EQ(files[0], files[1]);
}

// The peak memory the probe reports is its own, also when the process that
// started it is much larger (the rusage maximum survives exec).
TEST(ProbeStitch, PeakMemoryIsTheProbesOwn)
{
    const QStringList photos = photosOf(QStringLiteral("weir-row3"));
    if (photos.isEmpty()) {
        GTEST_SKIP() << "photo set weir-row3 is not here";
    }
    std::vector<char> ballast(size_t(256) << 20);
    std::memset(ballast.data(), 1, ballast.size());
    const ProbeRun run = runProbe(QStringLiteral("stitch"), QStringList{"--mode", "0", "--scale", "1"} + photos);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const double peak = run.json[QStringLiteral("peak_rss_mb")].toDouble();
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 200.0) << "a half-size stitch of three photos";
    EXPECT_EQ(ballast[ballast.size() / 2], 1);
}

} // namespace
