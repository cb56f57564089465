// The bar chart of the main dialog: one bar per row of the pass table.
//
// The 20 values of a per-pass quantity are scaled between their smallest and
// largest value onto the bar positions 1 (smallest) to 51 (largest), which the
// bars, ranging 0 to 50, show as full.  The entries of passes beyond the route
// take part like the others.
#pragma once

#include "vardlen/core/drawing_dialog_data.hpp"

#include <span>

namespace vardlen {

inline constexpr int kBarRange = 50;

struct ColumnChart {
    std::array<int, kPassSlots> positions{};  // bar k + 1 of row k + 1
    double minimum = 0.0;                    // the three scale cells
    double middle = 0.0;
    double maximum = 0.0;
};

// Scales `source`; `widened` (the elongation chart) widens the scale by 0.0001
// on both sides.  When all values are equal there is no scale: every bar is at
// its lowest position (empty, 0) and the scale cells show the common value.
ColumnChart ScaleColumnChart(std::span<const double, kPassSlots> source, bool widened);

}  // namespace vardlen
