#pragma once
// The process's own peak memory, for tests that bound what a step may cost:
// reset the peak, run the step, read the peak again.

#include <QtGlobal>

namespace memorytesting {

// The peak resident size (VmHWM) in KiB since the last reset, or -1 where
// the system does not tell.
qint64 peakResidentKiB();

// Sets the peak back to the current resident size; false where the system
// does not allow it (the caller then cannot bound a step's growth).
bool resetPeakResident();

} // namespace memorytesting
