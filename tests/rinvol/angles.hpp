// Angles of the decomposition tests: pi and one degree, in radians.
#pragma once

#include <numbers>

namespace rinvol_checks {

inline constexpr double pi_value = std::numbers::pi;
inline constexpr double degree = pi_value / 180.0;

}  // namespace rinvol_checks
