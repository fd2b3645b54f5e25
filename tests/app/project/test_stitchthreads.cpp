// The stitch and fine-tune workers against the scripted fake engine: the
// cropped result or the failure reaches the main thread queued, before
// QThread::finished, and the workers delete themselves through the event
// loop.

#include "support_project.h"
#include "support_workers.h"
#include "vtfinetunethread.h"
#include "vtpanoramaproject.h"
#include "vtstitchthread.h"

#include <QFile>

namespace {

// Everything runWorker gathers: the signals in arrival order, whether the result slot ran on the
// main thread, and the delivered image and code. The code starts at 12345, a value no row expects,
// so a result that never arrives fails the code check.
struct Outcome {
    QStringList events;
    bool onMainThread = false;
    QImage image;
    int code = 12345;
};

// Starts `worker` the way the main window does and spins the event loop
// until the event loop has deleted it.
template <typename Worker>
Outcome runWorker(Worker *worker)
{
    Outcome outcome;
    bool deleted = false;
    // The receiver lives on the main thread, so every lambda connected with it as context runs
    // there, queued from the worker thread. It is destroyed when runWorker returns, which drops
    // the connections whose lambdas capture this function's locals by reference.
    QObject receiver;
    QObject::connect(worker, &Worker::threadFinished, &receiver, [&](const QImage &image, int code) {
        outcome.events << QStringLiteral("result");
        outcome.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome.image = image;
        outcome.code = code;
    });
    QObject::connect(worker, &QThread::finished, &receiver, [&] { outcome.events << QStringLiteral("finished"); });
    // The worker deletes itself through the event loop; the destroyed signal below sets `deleted`,
    // and spinUntil also sends the deferred deletions, which lets the wait end.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QObject::destroyed, &receiver, [&] { deleted = true; });
    worker->start();
    EXPECT_TRUE(workertesting::spinUntil([&] { return deleted; }));
    // The result must arrive before QThread::finished, so a slot on finished can rely on it.
    EXPECT_EQ(outcome.events, (QStringList{QStringLiteral("result"), QStringLiteral("finished")}));
    EXPECT_TRUE(outcome.onMainThread);
    return outcome;
}

class StitchThreads : public projecttesting::ProjectTest {
protected:
    void SetUp() override
    {
        workertesting::application();
        ProjectTest::SetUp();
        // A 60 x 100 panorama whose valid area leaves a margin on every side.
        script().stitch.image = projecttesting::quadrants(60, 100);
        // The crop spans 55 - 5 = 50 by 90 - 10 = 80, the QSize(50, 80) the stitched row expects.
        script().stitch.crop = {5, 10, 55, 90};
        script().stitch.overlaps = {RECT{20, 10, 40, 90}};
        script().stitch.seams = {std::vector<uint16_t>{3, 1, 2}};
    }
};

} // namespace

TEST_F(StitchThreads, StitchHandsBackTheCroppedResultOrTheEngineCode)
{
    struct Row {
        const char *name;
        int photos;
        bool unreadable;
        int32_t stitchCode;
        QSize size; // null: a null image
        int code;
    };
    const Row rows[] = {
        {"stitched", 2, false, STITCH_OK, QSize(50, 80), STITCH_OK},
        {"no photos", 0, false, STITCH_OK, QSize(), STITCH_OK},
        {"unreadable photo", 2, true, STITCH_OK, QSize(), STITCH_E_BADINPUT},
        {"engine refuses", 2, false, STITCH_E_NOLAYOUT, QSize(), STITCH_E_NOLAYOUT},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Codes pushed for an earlier row are cleared, so only this row's refusal can reach the
        // engine.
        fakeengine::script().codes.clear();
        QStringList paths = photos(row.photos);
        // Overwriting the last photo with text makes it unreadable, which the stitch reports as
        // STITCH_E_BADINPUT even though no engine code was pushed.
        if (row.unreadable) {
            QFile broken(paths.last());
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            broken.write("no picture here");
        }
        if (row.stitchCode != STITCH_OK) {
            script().pushCodes(fakeengine::Op::Stitch, {row.stitchCode});
        }
        VtPanoramaProject project;
        project.newEngine(VtStitch::Horizontal, VtStitch::Original);
        // The worker is made with new because runWorker waits until it has deleted itself.
        const Outcome outcome = runWorker(new VtStitchThread(&project, paths));
        EXPECT_EQ(outcome.code, row.code);
        if (row.size.isValid()) {
            EXPECT_EQ(outcome.image.size(), row.size);
            EXPECT_EQ(outcome.image, project.croppedResult());
        } else {
            EXPECT_TRUE(outcome.image.isNull());
        }
    }
}

TEST_F(StitchThreads, FinetuneHandsBackTheCroppedRefitAndNeverACode)
{
    const QStringList paths = photos(2);
    script().points = {ControlPointPair{{10, 20}, {30, 40}}, ControlPointPair{{50, 20}, {70, 40}},
                       ControlPointPair{{10, 90}, {30, 110}}};
    script().refit.image = projecttesting::quadrants(80, 50);
    // The crop spans 79 - 1 = 78 by 48 - 2 = 46, the QSize(78, 46) the refit must deliver.
    script().refit.crop = {1, 2, 79, 48};
    VtPanoramaProject project;
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    int error = 1;
    ASSERT_TRUE(project.stitch(paths, nullptr, &error));
    VtFinetuneArea area;
    ASSERT_EQ(project.finetuneArea(0, &area), STITCH_OK);

    // The engine's refusal to set the control points yields a null image, yet the worker's code
    // stays 0; it never passes the engine code on.
    script().pushCodes(fakeengine::Op::SetControlPoints, {STITCH_E_GEOMETRY});
    const Outcome failed = runWorker(new VtFinetuneThread(&project, area));
    EXPECT_TRUE(failed.image.isNull());
    EXPECT_EQ(failed.code, 0);

    // No refusal is pushed for this run, and the refit it delivers must equal the project's
    // cropped result.
    const Outcome refit = runWorker(new VtFinetuneThread(&project, area));
    EXPECT_EQ(refit.code, 0);
    EXPECT_EQ(refit.image.size(), QSize(78, 46));
    EXPECT_EQ(refit.image, project.croppedResult());
}
