// The frames' picture worker driven as the window drives it, each road held
// at a gate: only the newest request's delivery runs (a photo read for an
// overlap the user left behind never reaches the frame), Done's hand-back and
// crop write the project on the worker before the delivery or a save reads
// it, and a worker that goes delivers nothing more. Built for both the
// thread and the address sanitizer runs.

#include "vtpictureworker.h"

#include "support_gate.h"
#include "support_project.h"
#include "support_workers.h"
#include "vtpanoramaproject.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Delivery = VtPictureWorker::Delivery;

// A request held at `gate` that delivers nothing.
VtPictureWorker::Work heldAt(const testsupport::Gate &gate)
{
    return [pass = gate.passer()]() -> Delivery {
        pass();
        return {};
    };
}

// A request whose work makes a picture filled with `grey` and whose
// delivery appends it to `shown`, as a frame shows its picture.
VtPictureWorker::Work picture(int grey, std::vector<QImage> *shown)
{
    return [grey, shown]() -> Delivery {
        QImage image(64, 32, QImage::Format_ARGB32);
        image.fill(QColor(grey, grey, grey));
        return [shown, image] { shown->push_back(image); };
    };
}

} // namespace

// Double-click an overlap, Cancel, double-click another: the first reads
// end while the second are still held, and nothing of them reaches the
// owner; then only the second's picture does.
TEST(VtPictureWorkerRoads, OnlyTheNewestRequestIsDelivered)
{
    workertesting::application();
    std::vector<QImage> shown;
    VtPictureWorker worker;
    testsupport::Gate first("the first request");
    testsupport::Gate second("the second request");

    worker.request(heldAt(first));
    worker.request(picture(10, &shown));
    worker.drop();
    EXPECT_FALSE(worker.isPending());
    worker.request(heldAt(second));
    worker.request(picture(200, &shown));
    ASSERT_TRUE(worker.isPending());

    first.open();
    // The first picture is made and its delivery posted before the worker
    // reaches the second gate.
    ASSERT_TRUE(second.waitUntilReached());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(shown.empty()) << "a superseded request was delivered";
    EXPECT_TRUE(worker.isPending());

    second.open();
    ASSERT_TRUE(workertesting::spinUntil([&] { return !worker.isPending(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().pixelColor(0, 0), QColor(200, 200, 200));
}

// finish() runs the newest delivery at once; the call posted for it finds
// nothing more to run.
TEST(VtPictureWorkerRoads, FinishDeliversAtOnceAndOnlyOnce)
{
    workertesting::application();
    std::vector<QImage> shown;
    VtPictureWorker worker;
    worker.request(picture(10, &shown));
    worker.request(picture(90, &shown));
    EXPECT_TRUE(worker.finish());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().pixelColor(0, 0), QColor(90, 90, 90));
    EXPECT_FALSE(worker.isPending());
    EXPECT_FALSE(worker.finish());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown.size(), 1u);
}

// Done's road: the worker hands the fine-tuned picture back to the project
// and cuts the crop from it, while the owner waits; the delivery and a save
// that waited for the worker then read the project the worker wrote.
TEST(VtPictureWorkerRoads, DoneWritesTheProjectBeforeItsDeliveryAndASaveReadIt)
{
    workertesting::application();
    fixtures::ScopedCacheHome cache;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fakeengine::Script &script = fakeengine::reset();
    script.stitch.image = projecttesting::quadrants(300, 200);
    script.stitch.crop = {10, 10, 290, 190};
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        paths << dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(projecttesting::quadrants(220, 200).save(paths.last()));
    }
    VtPanoramaProject project;
    project.newEngine(VtStitch::Horizontal, VtStitch::Original);
    int error = -1;
    ASSERT_TRUE(project.stitch(paths, nullptr, &error)) << error;
    const QImage before = project.croppedResult().copy();

    QImage edited = project.result();
    edited.fill(Qt::darkCyan);
    std::vector<QImage> shown;
    VtPictureWorker worker;
    testsupport::Gate gate("Done's hand-back");
    worker.request(heldAt(gate));
    worker.request([&project, edited, &shown]() mutable -> Delivery {
        project.setResultImage(edited);
        edited = QImage();
        const QImage cropped = project.croppedResult();
        return [&shown, cropped] { shown.push_back(cropped); };
    });
    edited = QImage();
    gate.open();
    // A save's wait: the project is read only after the worker is idle.
    worker.waitForIdle();
    const QImage saved = project.croppedResult();
    EXPECT_EQ(saved.size(), before.size());
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(Qt::darkCyan));
    ASSERT_TRUE(workertesting::spinUntil([&] { return !worker.isPending(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), saved);
}

// A frame that goes while its worker still makes a picture: the worker ends
// its work, and nothing is delivered afterwards.
TEST(VtPictureWorkerRoads, AWorkerThatGoesDeliversNothingMore)
{
    workertesting::application();
    auto delivered = std::make_shared<int>(0);
    {
        VtPictureWorker worker;
        testsupport::Gate gate("the work before the worker goes");
        worker.request(heldAt(gate));
        worker.request([delivered]() -> Delivery { return [delivered] { ++*delivered; }; });
        ASSERT_TRUE(gate.waitUntilReached());
        gate.open();
        // The destructor waits for the work still queued.
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*delivered, 0);
}
