// Colour scales at their band edges, the grey scale, and the legend.
#include "skolvar/core/colour_scale.hpp"

#include <gtest/gtest.h>

namespace {

using skolvar::Rgb;
using skolvar::ValueToColor;

TEST(ValueToColor, BandEdgesGetTheEdgeColours)
{
    struct Case {
        bool grey;
        int mode;
        float value;  // on the range [10, 50]
        Rgb colour;
    };
    const Case cases[] = {
        // Four bands: blue, cyan, green, yellow, red at 10, 20, 30, 40, 50.
        {false, 1, 10, {0, 0, 1}},
        {false, 1, 15, {0, 0.5f, 1}},
        {false, 1, 20, {0, 1, 1}},
        {false, 1, 30, {0, 1, 0}},
        {false, 1, 40, {1, 1, 0}},
        {false, 1, 50, {1, 0, 0}},
        {false, 0, 50, {1, 0, 0}},
        // Two bands (list position 5): dark red, red, yellow at 10, 30, 50.
        {false, 5, 10, {0.5f, 0, 0}},
        {false, 5, 20, {0.75f, 0, 0}},
        {false, 5, 30, {1, 0, 0}},
        {false, 5, 50, {1, 1, 0}},
        // Outside the range: black.
        {false, 1, 9, {0, 0, 0}},
        {false, 5, 51, {0, 0, 0}},
        // Grey from 0.2 to white, whatever the mode.
        {true, 1, 10, {0.2f, 0.2f, 0.2f}},
        {true, 5, 30, {0.6f, 0.6f, 0.6f}},
        {true, 5, 50, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const Rgb got = ValueToColor(c.grey, 10, 50, c.value, c.mode);
        EXPECT_FLOAT_EQ(got.r, c.colour.r) << c.mode << " " << c.value;
        EXPECT_FLOAT_EQ(got.g, c.colour.g) << c.mode << " " << c.value;
        EXPECT_FLOAT_EQ(got.b, c.colour.b) << c.mode << " " << c.value;
    }
}

TEST(Legend, LabelsStepBySixthsFromTheMinimumDown)
{
    const auto labels = skolvar::legend_labels(20, 120);
    // Single-precision steps: (120 - 20) / 6 is 16.666666.
    const std::array<std::string, 7> expected{"20.000000", "36.666664", "53.333332", "70.000000",
                                              "86.666664", "103.333328", "120.000000"};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(skolvar::legend_labels(-1, -1)[3], "-1.000000");
    EXPECT_EQ(skolvar::legend_title("T"), "View legend: function T");
}

TEST(Legend, BarRunsFromTheMinimumColourAtTheTopToTheMaximumAtTheBottom)
{
    using skolvar::legend_bar;
    // Four bands from the bottom up: red at the bottom, blue at the top.
    auto lines = legend_bar(false, false, 15, 215);
    ASSERT_EQ(lines.size(), 1024u);
    EXPECT_EQ(lines.front().y, 215);
    EXPECT_EQ((std::array{lines.front().r, lines.front().g, lines.front().b}), (std::array{255, 0, 0}));
    EXPECT_EQ(lines.back().y, 15);
    EXPECT_EQ((std::array{lines.back().r, lines.back().g, lines.back().b}), (std::array{0, 0, 255}));
    // Temperature: black at the top, yellow at the bottom, two bands of h / 2.
    lines = legend_bar(false, true, 15, 216);
    ASSERT_EQ(lines.size(), 512u);
    EXPECT_EQ(lines.front().y, 15);
    EXPECT_EQ(lines.front().r, 0);
    EXPECT_EQ(lines[256].y, 15 + 100);
    EXPECT_EQ(lines.back().y, 15 + 200);
    EXPECT_EQ((std::array{lines.back().r, lines.back().g, lines.back().b}), (std::array{255, 255, 0}));
    // Grey: one band, ceil(0.8 i + 51).
    lines = legend_bar(true, true, 0, 255);
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0].r, 51);
    EXPECT_EQ(lines[1].r, 52);
    EXPECT_EQ(lines[255].y, 255);
    EXPECT_EQ(lines[255].g, 255);
}

}  // namespace
