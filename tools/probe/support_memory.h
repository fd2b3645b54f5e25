#pragma once
// What one probe or benchmark process cost in memory.

namespace probe {

// The peak resident memory of this process's own address space (VmHWM) in
// MiB. The rusage maximum is kept across exec, so a process started by a
// large parent would report the parent's size; it serves only where /proc
// does not say.
double peakRssMb();

} // namespace probe
