// The passes of a route: at most 20, one row of the pass table each.
//
// The dialog's pass table, the calculation and the route documents all hold
// 20 entries, entry i for pass i + 1; a row is a pass of the route when its
// exit diameter D1 is at least 0.01 mm.
#pragma once

#include <array>

namespace vardlen {

inline constexpr int kPassSlots = 20;

// The least exit diameter of a pass, mm.
inline constexpr double kLeastPassDiameter = 0.01;

// Whether a row with exit diameter D1 is a pass of the route.
inline bool IsPass(double exitDiameter) { return exitDiameter >= kLeastPassDiameter; }

// One value per row.
using PassValues = std::array<double, kPassSlots>;
using PassFlags = std::array<int, kPassSlots>;
using PassMask = std::array<bool, kPassSlots>;

}  // namespace vardlen
