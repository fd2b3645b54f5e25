// The `compose` probe command: a real column of three photos (bottom photo
// first) at quarter size is composed with every photo placed and seamed,
// the crop lies inside the canvas and the cropped result is written; bad
// arguments are refused.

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

TEST(ProbeCompose, ColumnOfThreeIsPlacedSeamedAndWritten)
{
    const QString set = fixtures::panoramaSet(QStringLiteral("weir-column3"));
    ASSERT_FALSE(set.isEmpty());
    const QDir dir(set);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString outPath = out.filePath(QStringLiteral("column.png"));
    // The three photos are handed over bottom photo first (weir_v3, then weir_v2, then weir_v1);
    // "--scale 2" is the quarter size the file's opening comment names.
    const ProbeRun run =
        runProbe("compose", {"--layout", "column", "--scale", "2", "--out", outPath, dir.filePath("weir_v3.jpg"),
                             dir.filePath("weir_v2.jpg"), dir.filePath("weir_v1.jpg")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QJsonParseError error;
    // The JSON is parsed again from the raw output rather than taken from run.json, so that a
    // parse failure can print exactly what the command wrote.
    const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    for (const char *key : {"code", "canvas", "crop", "perimeter", "places", "seams", "ms", "peak_rss_mb"}) {
        EXPECT_TRUE(o.contains(key)) << key;
    }
    EXPECT_EQ(o["code"].toInt(), 0);
    const QJsonArray canvas = o["canvas"].toArray();
    const QJsonArray crop = o["crop"].toArray();
    ASSERT_EQ(canvas.size(), 4);
    ASSERT_EQ(crop.size(), 4);
    // Canvas and crop are each four numbers read as left, top, right, bottom, so the extent is
    // right minus left and bottom minus top.
    const int width = canvas[2].toInt() - canvas[0].toInt();
    const int height = canvas[3].toInt() - canvas[1].toInt();
    EXPECT_GE(width, 32);
    // In integer arithmetic the bound is 2 * 333 / 4 = 666 / 4 = 166, so the canvas must be more
    // than 166 high.
    EXPECT_GT(height, 2 * 333 / 4); // three quarter-size photos 333 high, overlapping
    EXPECT_GE(crop[0].toInt(), 0);
    EXPECT_GE(crop[1].toInt(), 0);
    // The crop is checked against the canvas's width and height, not its right and bottom, so its
    // corners count from the canvas's own origin.
    EXPECT_LE(crop[2].toInt(), width);
    EXPECT_LE(crop[3].toInt(), height);
    EXPECT_LT(crop[0].toInt(), crop[2].toInt());
    EXPECT_LT(crop[1].toInt(), crop[3].toInt());
    // Every photo placed inside the canvas, each above the one before.
    const QJsonArray places = o["places"].toArray();
    ASSERT_EQ(places.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonArray p = places[i].toArray();
        ASSERT_EQ(p.size(), 4);
        EXPECT_LT(p[0].toInt(), p[2].toInt()) << i;
        EXPECT_LT(p[1].toInt(), p[3].toInt()) << i;
        // Places are compared with the canvas's absolute top and bottom, unlike the crop above.
        EXPECT_GE(p[1].toInt(), canvas[1].toInt()) << i;
        EXPECT_LE(p[3].toInt(), canvas[3].toInt()) << i;
        if (i > 0) {
            // Each photo's top edge must lie strictly past the previous photo's in the order
            // handed over, which is what "above" means here.
            EXPECT_GT(p[1].toInt(), places[i - 1].toArray()[1].toInt()) << i;
        }
    }
    // Both overlaps have a seam; the last photo has none below it.
    const QJsonArray seams = o["seams"].toArray();
    // There is one entry per photo, each holding the seam with the next photo; the last has no
    // next photo, so its entry is null.
    ASSERT_EQ(seams.size(), 3);
    EXPECT_GE(seams[0].toInt(), 32);
    EXPECT_GE(seams[1].toInt(), 32);
    EXPECT_TRUE(seams[2].isNull());

    const QImage written(outPath);
    ASSERT_FALSE(written.isNull());
    // The written file must measure exactly the crop's extent, so it is the cropped result and not
    // the whole canvas.
    EXPECT_EQ(written.width(), crop[2].toInt() - crop[0].toInt());
    EXPECT_EQ(written.height(), crop[3].toInt() - crop[1].toInt());
}

TEST(ProbeCompose, RefusesBadArguments)
{
    const QString set = fixtures::panoramaSet(QStringLiteral("weir-column3"));
    ASSERT_FALSE(set.isEmpty());
    const QString a = QDir(set).filePath("weir_v3.jpg");
    const QString b = QDir(set).filePath("weir_v2.jpg");
    // Each case breaks one rule: a grid layout, an out-of-range scale, a negative focal length, a
    // single photo, an unknown option, and a photo that does not exist.
    const QList<QStringList> cases = {
        {"--layout", "grid", a, b},
        {"--layout", "row", "--scale", "3", a, b},
        {"--layout", "row", "--focal", "-5", a, b},
        {"--layout", "row", a},
        {"--layout", "row", "--bogus", "1", a, b},
        {"--layout", "row", a, QStringLiteral("/nonexistent/photo.jpg")},
    };
    for (const QStringList &args : cases) {
        const ProbeRun run = runProbe("compose", args);
        // Exit code 2 marks a refused command line; a refusal must print nothing on standard
        // output and explain itself on standard error.
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_FALSE(run.errors.isEmpty()) << args.join(' ').toStdString();
    }
}

} // namespace
