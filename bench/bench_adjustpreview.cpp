// The adjusting preview on a 70-megapixel panorama (the size of makerspace
// stitched at full size), driven as the adjusting frame drives it: the GUI
// thread asks the adjusting runner for a run at each change and shows what
// it delivers.
//
// BM_AdjustPreviewOneChange: one change on an idle runner; the time until
// its picture is delivered is one run's time.
// BM_AdjustPreviewTenChanges: ten changes 50 ms apart (typed values, or a
// slow drag); the time is from the last change until the picture of the
// last settings is delivered. Counters: run_ms (one run measured just
// before), lag_per_run (that time over run_ms: at most 1 when the preview
// follows the last change), starts (runs started), shown (pictures
// delivered), gui_stall_ms (the longest the GUI thread spent in one request
// or one pass of its event loop), last_start_ms (from the last change to
// the start of the last run), last_run_ms (that run's own time) and
// lag_from_typing_ms (from when the last change was due, 450 ms after the
// first, until its picture: a frozen GUI thread delays the changes too).
//
// BM_AdjustPreviewInFrame: the adjusting frame itself (offscreen), as the
// window drives it: the panorama loaded, then three typed values, each
// awaited until its picture and histogram are shown. The time is one
// preview's, from the change until it is shown. Counters: gui_stall_ms (the
// longest the GUI thread was kept from its event loop in one step or one
// pass, over the load and every preview, not counting the time it stood
// ready while other processes had the processors), load_stall_ms (the
// same for the load alone) and previews.
//
// All measure wall time with the event loop running, one iteration each:
//   bench_adjustpreview --benchmark_repetitions=3

#include "VtAdjustingProcessor.h"
#include "VtAdjustingSettings.h"
#include "qhistogramwidget.h"
#include "qsliderwidget.h"
#include "vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtbgrdata.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int kWidth = 11840;
constexpr int kHeight = 5920; // 70.1 megapixels
constexpr int kChanges = 10;
constexpr int kGapMs = 50;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "bench_adjustpreview";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication app(argc, argv);
    return app;
}

// Nanoseconds this thread has stood ready to run while others had the
// processors (0 where the kernel does not tell).
qint64 readyNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

// A smooth picture with some texture, as a panorama has.
const QImage &panorama()
{
    static const QImage image = [] {
        QImage made(kWidth, kHeight, QImage::Format_ARGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto *row = reinterpret_cast<QRgb *>(made.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const int texture = ((x * 7) ^ (y * 13)) & 15;
                row[x] = qRgb((x / 47 + texture) & 0xff, (y / 23 + 2 * texture) & 0xff, ((x + y) / 71) & 0xff);
            }
        }
        return made;
    }();
    return image;
}

// The settings of the n-th change: a user who has set several controls
// types one value after another into the saturation box.
VtAdjustingSettings change(int n)
{
    VtAdjustingSettings s;
    s.contrast = 25;
    s.brightness = 20;
    s.sharpness = 50;
    s.temperature = 6500;
    s.tint = -15;
    s.saturation = 5 + 7 * n;
    return s;
}

// The picture a run with `settings` delivers.
QImage expected(const VtAdjustingSettings &settings)
{
    std::unique_ptr<VtBGRData> buffer(VtBGRData::fromImage(panorama()));
    VtAdjustingProcessor processor(buffer->width(), buffer->height());
    processor.setSettings(settings);
    processor.process(buffer->pixels(), buffer->width(), buffer->height(), buffer->stride());
    return buffer->takeImage();
}

bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) {
            return false;
        }
    }
    return true;
}

// The GUI thread's side: counts starts and deliveries, notes when the
// awaited picture arrives, and the longest single step of the loop.
struct Gui {
    explicit Gui(VtAdjustingRunner &runner)
    {
        QObject::connect(&runner, &VtAdjustingRunner::runStarted, [this] {
            ++starts;
            lastStartMs = clock.elapsed();
        });
        QObject::connect(&runner, &VtAdjustingRunner::resultReady, [this](const QImage &image) {
            ++shown;
            latest = image;
            latestMs = clock.elapsed();
        });
        clock.start();
    }
    // Runs the event loop until `done` or `limitMs` on the clock. The
    // delivered picture is compared between the passes, outside the stall.
    void spin(const std::function<bool()> &done, qint64 limitMs)
    {
        while (!done() && clock.elapsed() < limitMs) {
            timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
            if (!latest.isNull()) {
                if (!awaited.isNull() && samePixels(latest, awaited)) {
                    arrivedMs = latestMs;
                }
                latest = QImage();
            }
        }
    }
    void timed(const std::function<void()> &step)
    {
        const qint64 before = clock.elapsed();
        step();
        stallMs = std::max(stallMs, clock.elapsed() - before);
    }

    QElapsedTimer clock;
    QImage awaited;
    QImage latest;
    qint64 latestMs = -1;
    qint64 arrivedMs = -1;
    qint64 lastStartMs = -1;
    qint64 stallMs = 0;
    int starts = 0;
    int shown = 0;
};

// One change on an idle runner, until its picture is delivered (ms).
qint64 oneRun(VtAdjustingRunner &runner, Gui &gui, int n)
{
    gui.awaited = expected(change(n));
    gui.arrivedMs = -1;
    gui.spin([] { return false; }, gui.clock.elapsed() + 500); // idle, the throttle open
    const qint64 start = gui.clock.elapsed();
    gui.timed([&] { runner.request(change(n)); });
    gui.spin([&] { return gui.arrivedMs >= 0; }, start + 120000);
    return gui.arrivedMs - start;
}

void BM_AdjustPreviewOneChange(benchmark::State &state)
{
    application();
    VtAdjustingRunner runner;
    runner.load(panorama());
    Gui gui(runner);
    for (auto _ : state) {
        const qint64 ms = oneRun(runner, gui, 0);
        state.SetIterationTime(double(ms) / 1000.0);
    }
    state.counters["gui_stall_ms"] = double(gui.stallMs);
}

void BM_AdjustPreviewTenChanges(benchmark::State &state)
{
    application();
    VtAdjustingRunner runner;
    runner.load(panorama());
    for (auto _ : state) {
        Gui gui(runner);
        const qint64 runMs = oneRun(runner, gui, 0);
        gui.awaited = expected(change(kChanges));
        gui.arrivedMs = -1;
        gui.starts = 0;
        gui.shown = 0;
        gui.stallMs = 0;
        gui.spin([] { return false; }, gui.clock.elapsed() + 500);

        const qint64 first = gui.clock.elapsed();
        qint64 last = first;
        for (int n = 1; n <= kChanges; ++n) {
            // On time, or at once when the loop came back late.
            gui.spin([] { return false; }, first + qint64(n - 1) * kGapMs);
            last = gui.clock.elapsed();
            gui.timed([&] { runner.request(change(n)); });
        }
        gui.spin([&] { return gui.arrivedMs >= 0; }, last + 120000);
        const qint64 lagMs = gui.arrivedMs - last;
        state.SetIterationTime(double(lagMs) / 1000.0);
        state.counters["run_ms"] = double(runMs);
        state.counters["lag_per_run"] = double(lagMs) / double(std::max<qint64>(runMs, 1));
        state.counters["starts"] = gui.starts;
        state.counters["shown"] = gui.shown;
        state.counters["gui_stall_ms"] = double(gui.stallMs);
        state.counters["changes_span_ms"] = double(last - first);
        state.counters["last_start_ms"] = double(gui.lastStartMs - last);
        state.counters["last_run_ms"] = double(gui.arrivedMs - gui.lastStartMs);
        state.counters["lag_from_typing_ms"] = double(gui.arrivedMs - (first + qint64(kChanges - 1) * kGapMs));
        // Let the runner settle before the next iteration.
        runner.flush();
    }
}

// The GUI thread's side of the frame: each step and each pass of the loop
// timed as its own time less the time it stood ready.
struct FrameGui {
    void step(const std::function<void()> &what)
    {
        const qint64 wall = clock.nsecsElapsed();
        const qint64 ready = readyNs();
        what();
        stallNs = std::max(stallNs, (clock.nsecsElapsed() - wall) - (readyNs() - ready));
    }
    bool spinUntil(const std::function<bool()> &done, qint64 limitMs)
    {
        QElapsedTimer limit;
        limit.start();
        while (!done()) {
            if (limit.elapsed() > limitMs) {
                return false;
            }
            step([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        }
        return true;
    }
    QElapsedTimer clock;
    qint64 stallNs = 0;
};

void BM_AdjustPreviewInFrame(benchmark::State &state)
{
    application();
    const QImage &image = panorama();
    for (auto _ : state) {
        VtAdjustingFrame frame;
        frame.resize(1100, 700);
        frame.show();
        FrameGui gui;
        gui.clock.start();
        gui.spinUntil([] { return false; }, 200);
        gui.stallNs = 0;
        gui.step([&] {
            frame.setHistogramImage(image);
            frame.loadImage(image);
        });
        gui.spinUntil([&] { return !frame.isPreparingImage(); }, 60000);
        const qint64 loadStallNs = gui.stallNs;
        auto *saturation = frame.findChild<QSliderWidget *>(QStringLiteral("saturationWidget"));
        qint64 previewNs = 0;
        int previews = 0;
        for (int n = 1; n <= 3; ++n) {
            // Past the throttle of the last start, as a user typing slowly.
            gui.spinUntil([] { return false; }, 400);
            const QImage before = frame.image();
            const qint64 start = gui.clock.nsecsElapsed();
            gui.step([&] { emit saturation->propertyValueChanged(saturation->propertyName, 10 * n); });
            const bool shown = gui.spinUntil(
                [&] { return !frame.adjustingRunner()->isBusy() && frame.image().constBits() != before.constBits(); },
                120000);
            previewNs = gui.clock.nsecsElapsed() - start;
            previews += shown ? 1 : 0;
        }
        state.SetIterationTime(double(previewNs) / 1e9);
        state.counters["gui_stall_ms"] = double(gui.stallNs) / 1e6;
        state.counters["load_stall_ms"] = double(loadStallNs) / 1e6;
        state.counters["previews"] = previews;
    }
}

BENCHMARK(BM_AdjustPreviewOneChange)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustPreviewTenChanges)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustPreviewInFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
