// The bar chart of the main dialog: one bar per row of the pass table.
//
// A bar shows the magnitude of its row's value against the largest magnitude
// among the rows charted: that value fills its bar, half of it fills half, 0
// leaves it empty, whatever the sign (the radial forces and contact stresses
// are negative).  Rows that are not charted (no pass, or a pass without
// results) have no bar, and their values take no part in the scale.  The
// three scale cells read 0 at the left, the value of largest magnitude, with
// its sign, at the right and half of it in the middle, each rounded to four
// significant digits.
#pragma once

#include "vardlen/core/drawing_dialog_data.hpp"

#include <span>

namespace vardlen {

inline constexpr int kBarRange = 50;

struct ColumnChart {
    std::array<int, kPassSlots> positions{};  // bar k + 1 of row k + 1, 0 to kBarRange
    double minimum = 0.0;                    // the three scale cells: left,
    double middle = 0.0;                     // middle
    double maximum = 0.0;                    // and right
};

// Scales the values of `source` whose rows `charted` marks.  Values that are
// no number have no bar and take no part in the scale.  Without a charted
// value other than 0 every bar is empty and the scale reads 0.
ColumnChart ScaleColumnChart(std::span<const double, kPassSlots> source, const PassMask& charted);

// `value` rounded to four significant digits, as the scale cells show it.
double ScaleLabel(double value);

}  // namespace vardlen
