// The probe's `windowmemory` command on a small generated row over the real
// engine: two panoramas in one window, every step's row with the memory and
// the window thread's longest stall, and the clicked steps (Next, Fine-tune,
// Done, Crop, Apply) with the time a File-menu click queued behind them
// waited for its menu; the seam click with every File-menu wait until its
// re-blend ended. The figures themselves are the lead's measurement,
// not asserted here.

#include "support_fixtures.h"
#include "support_probe.h"
#include "support_scratch.h"
#include "support_spherescene.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

namespace {

using probetest::ProbeRun;

const probetest::ProbeOptions offscreen{600000, true, false};

} // namespace

TEST(ProbeWindowMemory, EveryStepHasItsMemoryAndStallAndTheClickedStepsTheirMenuTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("views"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Three views of one scene turned 20 degrees apart.
    for (int i = 0; i < 3; ++i) {
        const fixtures::Bgr24 view = fixtures::sphereView(240, 180, 260.0, fixtures::viewRotation(0.35 * i, 0.0, 0.0));
        const QImage image(view.pixels.data(), view.width, view.height, view.stride, QImage::Format_BGR888);
        ASSERT_TRUE(image.save(QStringLiteral("%1/view%2.png").arg(folder).arg(i)));
    }
    const QString out = dir.filePath(QStringLiteral("adjusted.jpg"));
    const ProbeRun run =
        probetest::runProbe(QStringLiteral("windowmemory"), {"--mode", "0", "--out", out, folder}, offscreen);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.out.toStdString();
    const QJsonObject &json = run.json;
    EXPECT_TRUE(json.value(QStringLiteral("boxes")).toArray().isEmpty());
    EXPECT_TRUE(json.value(QStringLiteral("saved")).toBool());
    EXPECT_GT(json.value(QStringLiteral("firstPeakMb")).toInt(), 0);
    EXPECT_GT(json.value(QStringLiteral("secondPeakMb")).toInt(), 0);
    // The result is in the result state, with the crop a tenth smaller on
    // every side.
    EXPECT_EQ(json.value(QStringLiteral("state")).toInt(-1), 1);
    EXPECT_FALSE(json.value(QStringLiteral("croppedSize")).toString().isEmpty());

    const QStringList expected = {
        QStringLiteral("selection"),         QStringLiteral("stitch"),    QStringLiteral("adjusting"),
        QStringLiteral("saturation"),        QStringLiteral("save"),      QStringLiteral("newPanorama"),
        QStringLiteral("stitch2"),           QStringLiteral("finetune"),  QStringLiteral("controlPoints"),
        QStringLiteral("backToFinetune"),    QStringLiteral("seamClick"), QStringLiteral("controlPointsAgain"),
        QStringLiteral("controlPointApply"), QStringLiteral("done"),      QStringLiteral("crop"),
        QStringLiteral("cropApply")};
    const QSet<QString> clicked = {QStringLiteral("adjusting"), QStringLiteral("finetune"), QStringLiteral("done"),
                                   QStringLiteral("crop"), QStringLiteral("cropApply")};
    const QJsonArray steps = json.value(QStringLiteral("steps")).toArray();
    QStringList names;
    for (const QJsonValue &value : steps) {
        const QJsonObject row = value.toObject();
        const QString step = row.value(QStringLiteral("step")).toString();
        names << step;
        SCOPED_TRACE(step.toStdString());
        EXPECT_GT(row.value(QStringLiteral("hwmMb")).toDouble(), 0.0);
        // The step's own peak, within the peak so far.
        EXPECT_GT(row.value(QStringLiteral("stepPeakMb")).toDouble(), 0.0);
        EXPECT_LE(row.value(QStringLiteral("stepPeakMb")).toDouble(), row.value(QStringLiteral("hwmMb")).toDouble());
        EXPECT_GE(row.value(QStringLiteral("stallMs")).toDouble(-1), 0.0);
        // Only the clicked steps have a File-menu click behind them, and its
        // menu came.
        EXPECT_EQ(row.contains(QStringLiteral("fileMenuMs")), clicked.contains(step));
        if (clicked.contains(step)) {
            EXPECT_GE(row.value(QStringLiteral("fileMenuMs")).toDouble(-1), 0.0);
        }
        // The seam click: File clicked until the re-blended picture came,
        // every menu came, and the window's thread's CPU time.
        if (step == QStringLiteral("seamClick")) {
            // Whether the engine took the point is its own affair here.
            EXPECT_TRUE(row.value(QStringLiteral("seamAccepted")).isBool());
            const QJsonArray waits = row.value(QStringLiteral("fileMenuWaitsMs")).toArray();
            EXPECT_FALSE(waits.isEmpty());
            for (const QJsonValue &wait : waits) {
                EXPECT_GE(wait.toDouble(-1), 0.0);
            }
            EXPECT_GE(row.value(QStringLiteral("threadCpuMs")).toDouble(-1), 0.0);
        }
    }
    EXPECT_EQ(names, expected);
}
