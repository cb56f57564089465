// Scaling of the bar chart over the 20 rows.
#include "vardlen/gui/ColumnChart.hpp"

#include <gtest/gtest.h>

#include <limits>

using vardlen::PassMask;
using vardlen::PassValues;
using vardlen::ScaleColumnChart;
using vardlen::ScaleLabel;

namespace {

PassMask first_rows(int n)
{
    PassMask charted{};
    for (int k = 0; k < n; ++k)
        charted[k] = true;
    return charted;
}

}  // namespace

TEST(ColumnChart, BarsGrowWithTheMagnitudeOfTheValue)
{
    // Radial forces of a five-pass route (negative) and the remains of a
    // longer route beyond it, larger than any of them.
    PassValues px{};
    px.fill(-20000.0);
    const double route[] = {-1226.2, -8539.3, -4269.65, 0.0, -100.0};
    std::copy(std::begin(route), std::end(route), px.begin());
    const auto chart = ScaleColumnChart(px, first_rows(5));
    const int expected[] = {7, 50, 25, 0, 1};  // |v| / 8539.3 x 50, rounded
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(chart.positions[k], expected[k]) << "row " << k + 1;
    for (int k = 5; k < 20; ++k)
        EXPECT_EQ(chart.positions[k], 0) << "row " << k + 1;
    EXPECT_EQ(chart.minimum, 0.0);
    EXPECT_EQ(chart.middle, -4270.0);
    EXPECT_EQ(chart.maximum, -8539.0);

    // Positive values scale from 0 alike; one of the other sign by its size.
    PassValues py{};
    py[0] = 972.4;
    py[1] = 1619.5;
    py[2] = -809.75;
    const auto pull = ScaleColumnChart(py, first_rows(3));
    EXPECT_EQ(pull.positions[0], 30);
    EXPECT_EQ(pull.positions[1], 50);
    EXPECT_EQ(pull.positions[2], 25);
    EXPECT_EQ(pull.maximum, 1620.0);
}

TEST(ColumnChart, RowsWithoutResultsOrNumbersHaveNoBar)
{
    // A failed pass (row 2) among the charted rows, and a value that is no
    // number: neither has a bar nor a part in the scale.
    PassValues v{};
    v[0] = 10.0;
    v[1] = 1e6;
    v[2] = std::numeric_limits<double>::quiet_NaN();
    v[3] = 5.0;
    PassMask charted = first_rows(4);
    charted[1] = false;
    const auto chart = ScaleColumnChart(v, charted);
    EXPECT_EQ(chart.positions[0], 50);
    EXPECT_EQ(chart.positions[1], 0);
    EXPECT_EQ(chart.positions[2], 0);
    EXPECT_EQ(chart.positions[3], 25);
    EXPECT_EQ(chart.maximum, 10.0);

    // Nothing charted, or only zeros: every bar empty, the scale at 0.
    for (const PassMask& mask : {PassMask{}, first_rows(20)}) {
        PassValues zeros{};
        const auto empty = ScaleColumnChart(zeros, mask);
        for (const int p : empty.positions)
            EXPECT_EQ(p, 0);
        EXPECT_EQ(empty.minimum, 0.0);
        EXPECT_EQ(empty.middle, 0.0);
        EXPECT_EQ(empty.maximum, 0.0);
    }
}

TEST(ColumnChart, ScaleLabelsCarryAtMostFourSignificantDigits)
{
    const struct {
        double value, label;
    } cases[] = {{-8539.2847321, -8539.0}, {-4269.64236605, -4270.0}, {1619.5, 1620.0},
                 {123456.789, 123500.0},   {0.000123456, 0.0001235},  {1.2, 1.2},
                 {60.2, 60.2},             {0.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleLabel(c.value), c.label) << c.value;
}
