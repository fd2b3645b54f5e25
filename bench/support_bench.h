#pragma once
// What the benchmarks share: their clock and the shared photo sets, as
// files or read into memory (for an engine session of the tests' host).

#include "support_fixtures.h"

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

// The photos of a shared set in file-name order, read with their
// orientation applied, at 1/divisor of their size when divisor > 1 (the
// decoder's own reduction); empty when the set is not there.
std::vector<fixtures::Bgr24> readSet(const QString &set, int divisor = 1);

} // namespace benchsupport
