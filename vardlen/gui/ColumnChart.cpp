#include "vardlen/gui/ColumnChart.hpp"

#include <cmath>

namespace vardlen {

ColumnChart ScaleColumnChart(std::span<const double, kPassSlots> source, bool widened)
{
    ColumnChart chart;
    double low = 1e10;
    double high = -1e10;
    for (const double v : source) {
        if (v < low)
            low = v;
        if (v > high)
            high = v;
    }
    if (widened) {
        low -= 0.0001;
        high += 0.0001;
    }
    chart.minimum = low;
    chart.maximum = high;
    chart.middle = (high + low) * 0.5;
    const double span = high - low;
    for (int k = 0; k < kPassSlots; ++k) {
        const double share = std::abs((source[k] - low) / span);
        // Equal values (no span) and values that are no number stay at the
        // lowest position.
        chart.positions[k] = span > 0.0 && std::isfinite(share)
                                 ? static_cast<int>(share * kBarRange + 1)
                                 : 0;
    }
    return chart;
}

}  // namespace vardlen
