// The `pyramid` probe command: the level range and sizes it prints, the
// levels it writes, that the scratch folder is gone afterwards, and real
// photos of the shared sets.

#include "support_scratch.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using probetest::photosOf;
using probetest::ProbeRun;
using probetest::runProbe;

// Every 2 x 2 block averaged with rounding (even sizes: the blocks are the
// same top-down and bottom-up).
QImage halved(const QImage &src)
{
    // Each output pixel rounds the average of its 2 x 2 block to nearest: four reds summing to 6
    // give (6 + 2) >> 2 = 2. Odd sizes lose their last row or column, so 240 x 180 gives 120 x 90.
    QImage out(src.width() / 2, src.height() / 2, QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb a = src.pixel(2 * x, 2 * y), b = src.pixel(2 * x + 1, 2 * y);
            const QRgb c = src.pixel(2 * x, 2 * y + 1), d = src.pixel(2 * x + 1, 2 * y + 1);
            out.setPixel(x, y,
                         qRgb((qRed(a) + qRed(b) + qRed(c) + qRed(d) + 2) >> 2,
                              (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d) + 2) >> 2,
                              (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d) + 2) >> 2));
        }
    }
    return out;
}

TEST(ProbePyramid, PrintsTheLevelsAndWritesThem)
{
    fixtures::ScopedCacheHome cache;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage photo(240, 180, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            // Red ramps along both axes, green down the rows, and blue jumps at x = 120 with an
            // XOR term of 0 to 49 on top. The varied texture makes an exact match of the halved
            // level meaningful.
            photo.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 13) & 255, (x < 120 ? 30 : 200) + (x ^ y) % 50));
        }
    }
    const QString path = dir.filePath("photo.png");
    ASSERT_TRUE(photo.save(path));
    const QString dump = dir.filePath("dump");

    // `--dump` asks the command to write its levels as BMP files into `dump`.
    const ProbeRun run = runProbe("pyramid", {"--dump", dump, path});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // 240 x 180 = 43200 pixels: 43200 >> 4 = 2700 < 3600, so coarsest 2.
    EXPECT_EQ(run.json["coarsest"].toInt(), 2);
    EXPECT_EQ(run.json["finest"].toInt(), 0);
    EXPECT_TRUE(run.json["scratchRemoved"].toBool());
    const QJsonObject p = run.json["photos"].toArray().at(0).toObject();
    EXPECT_EQ(p["path"].toString(), path);
    EXPECT_EQ(p["levels"].toArray(), (QJsonArray{QJsonArray{240, 180}, QJsonArray{120, 90}, QJsonArray{60, 45}}));
    // The level marked not held is the one left unwritten below: 0_L0.bmp must be absent while
    // 0_L1.bmp and 0_L2.bmp exist.
    EXPECT_EQ(p["held"].toArray(), (QJsonArray{false, true, true}));

    EXPECT_FALSE(QFile::exists(dump + "/0_L0.bmp"));
    const QImage level1(dump + "/0_L1.bmp");
    ASSERT_FALSE(level1.isNull());
    // BMP is lossless, so level 1 must equal the rounded 2 x 2 average pixel for pixel once both
    // are RGB888.
    EXPECT_EQ(level1.convertToFormat(QImage::Format_RGB888), halved(photo));
    EXPECT_EQ(QImage(dump + "/0_L2.bmp").size(), QSize(60, 45));
}

TEST(ProbePyramid, RefusesWhatItCannotRead)
{
    fixtures::ScopedCacheHome cache;
    // Each of these runs must exit non-zero: a photo path that does not exist, no photo at all,
    // and scale 3.
    EXPECT_NE(runProbe("pyramid", {"/nonexistent/photo.jpg"}).exitCode, 0);
    EXPECT_NE(runProbe("pyramid", {}).exitCode, 0);
    EXPECT_NE(runProbe("pyramid", {"--scale", "3", "x.jpg"}).exitCode, 0);
}

TEST(ProbePyramid, SharedPhotoSets)
{
    struct Case {
        const char *set;
        const char *filter;
        int scale;
        int coarsest;
        int finest;
        QJsonArray level1;
    };
    const Case cases[] = {
        // 1333 x 750: area 999750 >> 10 = 976, >> 8 = 3905: coarsest 5.
        {"weir-row3", "*.jpg", 0, 5, 0, QJsonArray{666, 375}},
        // Quarter-size greyscale and colour PNGs: 150 x 192 = 28800: coarsest 2.
        {"cathedral-row3", "*.png", 2, 2, 2, QJsonArray{75, 96}},
        // Portrait after the EXIF turn, at half size: 1134 x 2016.
        {"makerspace-ring14-9mp", "mks_1?.jpg", 1, 5, 1, QJsonArray{567, 1008}},
    };
    for (const Case &c : cases) {
        const QString folder = fixtures::panoramaSet(c.set);
        // A set that is not present skips its case instead of failing the test.
        if (folder.isEmpty()) {
            continue;
        }
        // Constructed inside the loop, so each case's run gets a cache home of its own.
        fixtures::ScopedCacheHome cache;
        QStringList paths;
        // The names are sorted, so `paths` and the printed photos keep one fixed order, and the
        // first entry is the first name alphabetically.
        for (const QString &name : QDir(folder).entryList({c.filter}, QDir::Files, QDir::Name)) {
            paths << QDir(folder).filePath(name);
        }
        ASSERT_FALSE(paths.isEmpty()) << c.set;
        const ProbeRun run = runProbe("pyramid", QStringList{"--scale", QString::number(c.scale)} + paths);
        ASSERT_EQ(run.exitCode, 0) << c.set << ": " << run.errors.toStdString();
        EXPECT_EQ(run.json["coarsest"].toInt(), c.coarsest) << c.set;
        EXPECT_EQ(run.json["finest"].toInt(), c.finest) << c.set;
        const QJsonArray photos = run.json["photos"].toArray();
        ASSERT_EQ(photos.size(), paths.size()) << c.set;
        // Level 1 of the first photo is its size halved with integer division: 1333 x 750 gives
        // 666 x 375.
        EXPECT_EQ(photos.at(0).toObject()["levels"].toArray().at(1).toArray(), c.level1) << c.set;
        EXPECT_TRUE(run.json["scratchRemoved"].toBool()) << c.set;
    }
}

} // namespace
