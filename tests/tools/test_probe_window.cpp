// The probe's `window` command: the program's window offscreen over the real
// engine, driven from the photo-selection frame to a saved panorama, and a
// refused pair reported through its one message box.

#include "support_fixtures.h"
#include "support_probe.h"
#include "support_scratch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using probetest::ProbeRun;

const probetest::ProbeOptions offscreen{300000, true, false};

} // namespace

// Through the window at full size: a stitch, three seam clicks in the
// fine-tune frame, Done and a save.
TEST(ProbeWindow, WeirRowThroughTheWindowIsSavedAsShown)
{
    const QString set = fixtures::panoramaSet(QStringLiteral("weir-row3"));
    if (set.isEmpty()) {
        GTEST_SKIP() << "the shared photo sets are not here";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("weir.png"));
    const QString grab = dir.filePath(QStringLiteral("window.png"));
    const ProbeRun run = probetest::runProbe(
        QStringLiteral("window"), {"--scale", "0", "--seams", "3", "--out", out, "--grab", grab, set}, offscreen);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    const QJsonObject &json = run.json;
    EXPECT_EQ(json.value(QStringLiteral("photos")).toInt(), 3);
    EXPECT_EQ(json.value(QStringLiteral("state")).toInt(-1), 1);
    EXPECT_EQ(json.value(QStringLiteral("finetuneState")).toInt(-1), 2);
    EXPECT_TRUE(json.value(QStringLiteral("boxes")).toArray().isEmpty());
    // Three 666-pixel photos overlap into one wider than two of them.
    EXPECT_GT(json.value(QStringLiteral("width")).toInt(), 1000);
    EXPECT_TRUE(json.value(QStringLiteral("saved")).toBool());
    EXPECT_TRUE(json.value(QStringLiteral("savedEqualsShown")).toBool());
    EXPECT_FALSE(QImage(grab).isNull());
    // The seam clicks re-blend on the real engine (off the window's
    // thread): the points it took are kept, the others are gone, and the
    // saved picture is the one with the edits, as shown. (At half size the
    // engine refuses these three.)
    const QJsonObject seams = json.value(QStringLiteral("seamEdits")).toObject();
    EXPECT_EQ(seams.value(QStringLiteral("clicked")).toArray().size(), 3);
    const int accepted = seams.value(QStringLiteral("accepted")).toInt(-1);
    EXPECT_GE(accepted, 1);
    EXPECT_EQ(seams.value(QStringLiteral("blendPoints")).toArray().size(), accepted);
}

TEST(ProbeWindow, PhotoSizesThatDifferGiveOneBoxAndNoResult)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fixtures::Bgr24 wide = fixtures::scene(300, 200, 3);
    const fixtures::Bgr24 narrow = fixtures::scene(200, 200, 4);
    ASSERT_TRUE(QImage(wide.pixels.data(), wide.width, wide.height, wide.stride, QImage::Format_BGR888)
                    .save(dir.filePath(QStringLiteral("a.png"))));
    ASSERT_TRUE(QImage(narrow.pixels.data(), narrow.width, narrow.height, narrow.stride, QImage::Format_BGR888)
                    .save(dir.filePath(QStringLiteral("b.png"))));
    const ProbeRun run = probetest::runProbe(QStringLiteral("window"), {dir.path()}, offscreen);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_EQ(run.json.value(QStringLiteral("state")).toInt(-1), 0);
    EXPECT_EQ(run.json.value(QStringLiteral("boxes")).toArray(),
              QJsonArray{QStringLiteral("a.png (300 × 200 pixels) does not have the same pixel size as b.png (200 × "
                                        "200 pixels); photos of different sizes cannot be stitched.")});
}
