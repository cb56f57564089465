// Scaling of the bar chart over the 20 rows.
#include "vardlen/gui/ColumnChart.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vardlen::PassValues;
using vardlen::ScaleColumnChart;

TEST(ColumnChart, ScalesBetweenSmallestAndLargestValue)
{
    PassValues source{};
    source[0] = 10.0;
    source[1] = 20.0;
    source[2] = 30.0;
    const auto chart = ScaleColumnChart(source, false);
    EXPECT_EQ(chart.minimum, 0.0);
    EXPECT_EQ(chart.middle, 15.0);
    EXPECT_EQ(chart.maximum, 30.0);
    EXPECT_EQ(chart.positions[0], 17);  // 10/30 x 50 + 1 = 17.67
    EXPECT_EQ(chart.positions[1], 34);
    EXPECT_EQ(chart.positions[2], 51);  // full
    for (int k = 3; k < 20; ++k)
        EXPECT_EQ(chart.positions[k], 1) << k;
}

TEST(ColumnChart, ElongationScaleIsWidened)
{
    PassValues source{};
    source[0] = source[1] = source[2] = 1.2;
    const auto chart = ScaleColumnChart(source, true);
    EXPECT_DOUBLE_EQ(chart.minimum, -0.0001);
    EXPECT_DOUBLE_EQ(chart.maximum, 1.2001);
    EXPECT_EQ(chart.positions[0], 50);
    for (int k = 3; k < 20; ++k)
        EXPECT_EQ(chart.positions[k], 1) << k;
    // Equal elongations still have a scale.
    PassValues equal{};
    equal.fill(1.5);
    EXPECT_EQ(ScaleColumnChart(equal, true).positions[7], 26);
}

TEST(ColumnChart, EqualValuesLeaveEveryBarEmpty)
{
    for (const double common : {0.0, 250.5, -3.0}) {
        PassValues source{};
        source.fill(common);
        const auto chart = ScaleColumnChart(source, false);
        EXPECT_EQ(chart.minimum, common);
        EXPECT_EQ(chart.middle, common);
        EXPECT_EQ(chart.maximum, common);
        for (const int p : chart.positions)
            EXPECT_EQ(p, 0);
    }
    // A value that is no number stays at the lowest position too.
    PassValues source{};
    source[0] = 5.0;
    source[1] = std::numeric_limits<double>::quiet_NaN();
    const auto chart = ScaleColumnChart(source, false);
    EXPECT_EQ(chart.positions[0], 51);
    EXPECT_EQ(chart.positions[1], 0);
}
