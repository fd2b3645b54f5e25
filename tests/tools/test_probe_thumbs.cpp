// The probe's `thumbs` command: a folder in the photo-selection grid
// offscreen, each file's state and the grab.

#include "support_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using probetest::ProbeRun;

// On the offscreen platform at scale factor 1.
const probetest::ProbeOptions offscreen{60000, true, false};

} // namespace

TEST(ProbeThumbs, ReportsEachFileAsThumbnailOrErrorAndGrabsTheGrid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("good.jpg"))));
    QFile bad(dir.filePath(QStringLiteral("words.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no picture here");
    bad.close();
    const QString grab = dir.filePath(QStringLiteral("grid.png"));

    const ProbeRun run =
        probetest::runProbe(QStringLiteral("thumbs"), {dir.path(), QStringLiteral("--grab"), grab}, offscreen);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QJsonObject &out = run.json;
    EXPECT_EQ(out.value(QStringLiteral("count")).toInt(), 2);
    const QJsonArray files = out.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 2);
    const QJsonObject good = files.at(0).toObject();
    EXPECT_EQ(good.value(QStringLiteral("name")).toString(), QStringLiteral("good.jpg"));
    EXPECT_EQ(good.value(QStringLiteral("state")).toString(), QStringLiteral("thumbnail"));
    EXPECT_EQ(good.value(QStringLiteral("width")).toInt(), 160);
    EXPECT_EQ(good.value(QStringLiteral("height")).toInt(), 90);
    EXPECT_EQ(files.at(1).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("error"));
    EXPECT_GT(out.value(QStringLiteral("peakMemoryMiB")).toDouble(), 0.0);
    EXPECT_FALSE(QImage(grab).isNull());

    const ProbeRun bare = probetest::runProbe(QStringLiteral("thumbs"), {}, offscreen);
    EXPECT_EQ(bare.json, QJsonObject());
    EXPECT_EQ(bare.exitCode, 2);
}

// With --from the grid shows the other folder first and changes to the one
// asked while its read is under way: the report is of the folder asked,
// with the time its thumbnails took after the change.
TEST(ProbeThumbs, FromAnotherFolderReportsTheFolderAskedAndTheTimeAfterTheChange)
{
    QTemporaryDir before;
    QTemporaryDir dir;
    ASSERT_TRUE(before.isValid() && dir.isValid());
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    ASSERT_TRUE(image.save(before.filePath(QStringLiteral("old.jpg"))));
    ASSERT_TRUE(image.scaled(90, 60).save(dir.filePath(QStringLiteral("new.png"))));

    const ProbeRun run =
        probetest::runProbe(QStringLiteral("thumbs"), {dir.path(), QStringLiteral("--from"), before.path()}, offscreen);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QJsonObject &out = run.json;
    EXPECT_EQ(out.value(QStringLiteral("folder")).toString(), dir.path());
    const QJsonArray files = out.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("new.png"));
    EXPECT_EQ(files.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("thumbnail"));
    EXPECT_GE(out.value(QStringLiteral("changeMs")).toInt(-1), 0);
}
