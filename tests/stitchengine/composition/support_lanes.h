#pragma once
// What the vector-against-plain tests of the warps' loops share: the values
// that are not finite, and run lengths around the vector step of four and
// the whole run.

#include <limits>

namespace lanetest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr int kLengths[] = {0, 1, 3, 4, 5, 7, 8, 31, 63, 64};

} // namespace lanetest
