/*
 * Maps a function value to a colour and builds the labels and bar lines of the matching legend.
 * The colour limits in ValueToColor and the ramps in legend_bar are written out separately, so a
 * change to one needs the same change in the other. The minimum belongs at the top of the legend
 * in the three scales.
 */
#include "skolvar/core/colour_scale.hpp"

#include <cmath>
#include <cstdio>

namespace skolvar {

Rgb ValueToColor(bool grey, float minimum, float maximum, float value, int mode)
{
    const float range = maximum - minimum;
    Rgb c;
    if (mode == temperature_mode) {
        const float s = range * 0.5f;
        const float e = minimum + s;
        if (minimum <= value && value < e)
            c = {static_cast<float>((value - minimum) * 0.5 / s + 0.5), 0, 0};
        else if (e <= value && value <= maximum)
            c = {1, (value - e) / s, 0};
    } else {
        // With a range of 0 to 8 a band is 2 wide; value 3 falls in the second band and gives {0,
        // 1, 0.5}.
        const float s = range * 0.25f;
        const float e1 = minimum + s;
        const float e2 = e1 + s;
        const float e3 = e2 + s;
        if (minimum <= value && value < e1)
            c = {0, (value - minimum) / s, 1};
        else if (e1 <= value && value < e2)
            c = {0, 1, 1 - (value - e1) / s};
        else if (e2 <= value && value < e3)
            c = {(value - e2) / s, 1, 0};
        else if (e3 <= value && value <= maximum)
            c = {1, 1 - (value - e3) / s, 0};
    }
    // Grey replaces whatever the bands chose and has no range test, so a value below the minimum
    // gives a level under 0.2.
    if (grey) {
        const float level = static_cast<float>((value - minimum) * 0.8 / range + 0.2);
        c = {level, level, level};
    }
    return c;
}

std::array<std::string, 7> legend_labels(float minimum, float maximum)
{
    const float c = (maximum - minimum) / 6;
    std::array<std::string, 7> labels;
    char text[64];
    for (int k = 0; k < 6; ++k) {
        std::snprintf(text, sizeof text, "%f", static_cast<double>(minimum + static_cast<float>(k) * c));
        labels[k] = text;
    }
    // The last label prints the maximum itself, free of the rounding that minimum + 6 * c could
    // add.
    std::snprintf(text, sizeof text, "%f", static_cast<double>(maximum));
    labels[6] = text;
    return labels;
}

std::string legend_title(const std::string& name)
{
    return "View legend: function " + name;
}

std::vector<LegendLine> legend_bar(bool grey, bool temperature, int top, int bottom)
{
    std::vector<LegendLine> lines;
    const int h = bottom - top;
    if (grey) {
        for (int i = 0; i < 256; ++i) {
            // 51 is 0.2 of 255, the same darkest grey as in ValueToColor.
            const int level = static_cast<int>(std::ceil(0.8 * i + 51));
            lines.push_back({top + (i * h) / 255, level, level, level});
        }
    } else if (temperature) {
        const int h2 = h / 2;
        for (int i = 0; i < 256; ++i)
            lines.push_back({top + (i * h2) / 255, i, 0, 0});
        for (int i = 0; i < 256; ++i)
            lines.push_back({top + h2 + (i * h2) / 255, 255, i, 0});
    } else {
        const int q = h / 4;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 256; ++i) {
                // Counts up from the bottom, so red, the maximum, is lowest and blue highest. For
                // top 0 and bottom 100, q is 25 and band 1 runs from y = 75 up to y = 50.
                const int y = bottom - k * q - (i * q) / 255;
                switch (k) {
                case 0: lines.push_back({y, 255, i, 0}); break;
                case 1: lines.push_back({y, 255 - i, 255, 0}); break;
                case 2: lines.push_back({y, 0, 255, i}); break;
                default: lines.push_back({y, 0, 255 - i, 255}); break;
                }
            }
    }
    return lines;
}

}  // namespace skolvar
