// The `facade` probe command with the real engine on the shared photo sets:
// a row at half and quarter size (the quarter about half as wide), and the
// pair whose sizes differ too much refused with -8 before any stitching.

#include "support_jpegbytes.h"
#include "support_scratch.h"

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

// A refused stitch prints the window's message and the photo it names: one
// photo of another size among a row, a photo too small, and a damaged
// header that claims 20000 x 20000 (damage, not a size).
TEST(ProbeFacade, RefusalsPrintTheMessageAndThePhotoTheyName)
{
    const QStringList field = photosOf(QStringLiteral("field-row8"));
    const QStringList weir = photosOf(QStringLiteral("weir-row3"));
    ASSERT_EQ(field.size(), 8);
    ASSERT_EQ(weir.size(), 3);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(QImage(64, 48, QImage::Format_RGB32).save(small));
    QFile source(weir[1]);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray jpeg = jpegbytes::withFrameSize(source.readAll(), 20000, 20000);
    const QString claims = dir.filePath(QStringLiteral("claims.jpg"));
    {
        QFile f(claims);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size());
    }
    struct Case {
        const char *name;
        QStringList photos;
        int code;
        QString photo;
        const char *refused; // empty: a size refusal
        const char *message; // a part of it
    };
    const Case cases[] = {
        {"a weir photo among the field row", field + QStringList{weir[0]}, -8, weir[0], "",
         "does not have the same pixel size as"},
        // Sizes are those at the size option.
        {"a 64 x 48 photo", {weir[0], small, weir[2]}, -7, small, "", "small.png is too small to be stitched (32 × 24"},
        {"a damaged header claiming 20000 x 20000",
         {weir[0], claims, weir[2]},
         -3,
         claims,
         "damaged",
         "claims.jpg cannot be read: the file is damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeRun run = runProbe("facade", QStringList{"--mode", "0", "--scale", "1"} + c.photos);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.json.value(QStringLiteral("code")).toInt(), c.code);
        const QString message = run.json.value(QStringLiteral("message")).toString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_TRUE(message.contains(QFileInfo(c.photo).fileName())) << message.toStdString();
        const QJsonObject photo = run.json.value(QStringLiteral("photo")).toObject();
        EXPECT_EQ(photo.value(QStringLiteral("path")).toString(), c.photo);
        EXPECT_EQ(photo.value(QStringLiteral("refused")).toString(), QString::fromUtf8(c.refused));
    }
}
