// Adjusting workers under ThreadSanitizer: runs queued on a pool of one
// thread while the main thread keeps replacing the processor's settings,
// then the owner's release: clear the queue, wait, delete the processor.

#include "VtAdjustingProcessor.h"
#include "vtadjustingthread.h"
#include "vtbgrdata.h"

#include "support_workers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Qt itself is not built for ThreadSanitizer: its mutexes and reference
// counts use atomics the sanitizer cannot see, so the memory Qt allocates,
// copies and frees on one thread and on another looks unsynchronised.
// Accesses made inside Qt's libraries are therefore not judged; everything
// this code base does still is.
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

namespace {

constexpr int kW = 41;
constexpr int kH = 23;

VtAdjustingSettings settingsNumber(int i)
{
    VtAdjustingSettings s;
    s.saturation = (i % 2) ? -100 : 40;
    s.brightness = (i % 2) ? 20 : -30;
    s.contrast = (i % 2) ? 0 : 25;
    return s;
}

// Counts its deletions, wherever the pool deletes it.
class CountedWorker : public VtAdjustingThread {
public:
    using VtAdjustingThread::VtAdjustingThread;
    ~CountedWorker() override { ++deleted; }
    static std::atomic<int> deleted;
};
std::atomic<int> CountedWorker::deleted{0};

QImage expected(const VtBGRData &source, const VtAdjustingSettings &settings)
{
    VtAdjustingProcessor processor(kW, kH);
    processor.setSettings(settings);
    std::unique_ptr<VtBGRData> copy(source.clone());
    processor.process(copy->pixels(), kW, kH, copy->stride());
    return copy->toImage();
}

} // namespace

TEST(VtAdjustingThreadThreads, RunsWhileSettingsChangeThenReleaseAfterClearAndWait)
{
    workertesting::application();
    std::unique_ptr<VtBGRData> source(VtBGRData::create(kW, kH));
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < source->stride(); ++x) {
            source->scanLine(y)[x] = uchar((x * 37 + y * 11) & 0xFF);
        }
    }
    const QImage results[2] = {expected(*source, settingsNumber(0)), expected(*source, settingsNumber(1))};
    ASSERT_NE(results[0], results[1]);

    auto processor = std::make_unique<VtAdjustingProcessor>(kW, kH);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::mutex lock;
    std::vector<QImage> arrived;
    constexpr int kRuns = 40;
    for (int i = 0; i < kRuns; ++i) {
        // As the adjusting frame does: settings first, then the run.
        processor->setSettings(settingsNumber(i));
        auto *worker = new CountedWorker(processor.get(), settingsNumber(i), source.get());
        QObject::connect(
            worker, &VtAdjustingThread::threadFinished, worker,
            [&](const QImage &image) {
                std::lock_guard<std::mutex> guard(lock);
                arrived.push_back(image);
            },
            Qt::DirectConnection);
        workertesting::startOnPool(pool, worker);
    }
    // Keep changing the settings while the queue drains.
    for (int i = 0; i < 200 && pool.activeThreadCount() > 0; ++i) {
        processor->setSettings(settingsNumber(i));
    }
    pool.clear();
    pool.waitForDone();
    processor.reset();
    EXPECT_EQ(CountedWorker::deleted.load(), kRuns);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_GE(arrived.size(), 1u);
    for (const QImage &image : arrived) {
        EXPECT_TRUE(image == results[0] || image == results[1]) << "a run saw a mix of two settings records";
    }
}
