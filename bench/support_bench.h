#pragma once
// What the benchmarks share: their clock, the shared photo sets as files
// or read into memory, and one engine context over photos held by the
// tests' engine host for the benchmarks that drive the engine's stages
// themselves.

#include "StitchEngine.h"

#include "enginehost.h"
#include "fixtures.h"
#include "scratch.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

// The seconds from `start` until now.
double secondsSince(Clock::time_point start);

// The photo files of a shared set (*.jpg, *.JPG, *.jpeg, *.png) in
// file-name order; empty when the set is not there.
QStringList setFiles(const QString &set);

// A toolkit image as a blue-green-red buffer.
fixtures::Bgr24 fromImage(const QImage &source);

// The photos of a shared set in file-name order, read with their
// orientation applied, at 1/divisor of their size when divisor > 1 (the
// decoder's own reduction); empty when the set is not there.
std::vector<fixtures::Bgr24> readSet(const QString &set, int divisor = 1);

// An engine context over photos held by a test host, in its own cache
// folder. The context is destroyed first, the host and the folder after it.
struct HostedContext {
    fixtures::ScopedCacheHome home;
    enginetest::EngineHost host;
    CStitchContext *ctx = nullptr;
    QStringList paths;
    std::vector<StitchImageSize> sizes;

    HostedContext() = default;
    HostedContext(const HostedContext &) = delete;
    HostedContext &operator=(const HostedContext &) = delete;
    ~HostedContext() { StitchEngine_Destroy(ctx); }

    // Holds `photos` under the names photo0, photo1, ... after those held.
    void add(std::vector<fixtures::Bgr24> photos);
    // A new context of `layout` and creation mode `creation` (any earlier
    // one destroyed) with every photo held handed over; false when either
    // step failed.
    bool open(int layout, int creation = 0);
};

} // namespace benchsupport
