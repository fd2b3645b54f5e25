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

#include <algorithm>
#include <cstring>
#include <string>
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
// Mean of the blue, green and red bytes of every 7th pixel.
double meanBrightness(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    double sum = 0.0;
    int64_t count = 0;
    for (int y = 0; y < rgb.height(); y += 7) {
        const uchar *row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); x += 7) {
            sum += row[3 * x] + row[3 * x + 1] + row[3 * x + 2];
            count += 3;
        }
    }
    return count > 0 ? sum / double(count) : 0.0;
}

// The row of four among photos that look up above both of its ends: at
// every size, with or without one of the photos above its start, and with
// the layout given or found by the stitch itself, the row keeps every one
// of its photos in their order (or reversed) and the others are named as
// dropped; the panorama is as bright as the row's photos.
TEST(ProbeStitch, ARowWithPhotosAboveItsEndsKeepsItsFourInOrderAtEverySize)
{
    const QStringList all = photosOf(QStringLiteral("ntulib-row8"));
    if (all.size() != 8) {
        GTEST_SKIP() << "photo set ntulib-row8 is not here";
    }
    const QStringList row = all.mid(2, 4); // IMG_8724 .. IMG_8727
    struct Case {
        QStringList photos;
        int scale;
        bool automatic = false;
    };
    const Case cases[] = {{all, 0},
                          {all, 1},
                          {all, 2},
                          {all.mid(1), 0},
                          {all.mid(1), 1},
                          {all, 1, true},
                          {all.mid(1), 0, true},
                          {all.mid(1), 1, true},
                          {all.mid(1), 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.photos.size()) + " photos at scale " + std::to_string(c.scale) +
                     (c.automatic ? " found as a row" : ""));
        QTemporaryDir out;
        const QString outPath = out.filePath(QStringLiteral("row.png"));
        QStringList args{"--mode", "0", "--scale", QString::number(c.scale), "--out", outPath};
        if (c.automatic) {
            args << QStringLiteral("--auto");
        }
        const ProbeRun run = runProbe(QStringLiteral("stitch"), args + c.photos);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        ASSERT_EQ(run.json[QStringLiteral("code")].toInt(), 0) << run.out.toStdString();
        QStringList kept;
        for (const QJsonValue &path : run.json[QStringLiteral("kept")].toArray()) {
            kept.append(path.toString());
        }
        if (!kept.isEmpty() && kept.first() == row.last()) {
            std::reverse(kept.begin(), kept.end());
        }
        EXPECT_EQ(kept, row);
        QStringList dropped;
        for (const QJsonValue &path : run.json[QStringLiteral("dropped")].toArray()) {
            dropped.append(path.toString());
        }
        dropped.sort();
        QStringList others = c.photos;
        for (const QString &path : row) {
            others.removeAll(path);
        }
        others.sort();
        EXPECT_EQ(dropped, others);
        if (c.scale == 1 && c.photos.size() == 8) {
            double photoMean = 0.0;
            for (const QString &path : row) {
                photoMean += meanBrightness(QImage(path)) / double(row.size());
            }
            const double panoramaMean = meanBrightness(QImage(outPath));
            EXPECT_NEAR(panoramaMean, photoMean, 0.1 * photoMean);
        }
    }
}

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
