// Single-precision constants in double-precision arithmetic.
//
// Many constants of the numerical code were written as single-precision
// literals and are used in double-precision expressions, so that 0.01 acts as
// 0.009999999776482582.  Results depend on those exact values; writing them as
// f32(0.01) keeps both the written value and the acting value visible.
#pragma once

namespace platform {

constexpr double f32(double v) { return static_cast<double>(static_cast<float>(v)); }

// Rounds to the nearest 32-bit real and back (a value stored in a 32-bit field).
constexpr double round32(double v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace platform
