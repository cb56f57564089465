#include "vardlen/gui/ColumnChart.hpp"

#include "platform/qt/numbers.hpp"

#include <cmath>

namespace vardlen {

double ScaleLabel(double value)
{
    // The nearest double to the four-digit decimal, which the field then
    // shows without further digits.
    return platform::parse_real(platform::format_real(value, 4)).value_or(0.0);
}

ColumnChart ScaleColumnChart(std::span<const double, kPassSlots> source, const PassMask& charted)
{
    ColumnChart chart;
    double extreme = 0.0;  // the charted value of largest magnitude
    for (int k = 0; k < kPassSlots; ++k)
        if (charted[k] && std::isfinite(source[k]) && std::abs(source[k]) > std::abs(extreme))
            extreme = source[k];
    chart.maximum = ScaleLabel(extreme);
    chart.middle = ScaleLabel(extreme * 0.5);
    if (extreme == 0.0)
        return chart;
    for (int k = 0; k < kPassSlots; ++k)
        if (charted[k] && std::isfinite(source[k]))
            chart.positions[k] = static_cast<int>(std::abs(source[k] / extreme) * kBarRange + 0.5);
    return chart;
}

}  // namespace vardlen
