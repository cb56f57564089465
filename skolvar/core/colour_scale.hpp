// The colour scales of the result functions and the legend that explains them.
//
// Four bands run blue, cyan, green, yellow, red from the minimum to the
// maximum; the two-band temperature scale runs dark red, red, yellow; the grey
// scale runs from 0.2 to white.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace skolvar {

struct Rgb {
    float r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The Function list position whose function is coloured with the two bands.
inline constexpr int temperature_mode = 5;

// Colour of `value` on [minimum, maximum]: grey when `grey`, else two bands for
// `mode` 5 and four bands for any other mode.  Values outside the range are
// black (except in grey).
Rgb ValueToColor(bool grey, float minimum, float maximum, float value, int mode);

// The seven legend labels, top to bottom: minimum + k (maximum - minimum)/6
// for k = 0 .. 5, then the maximum, each as "%f".
std::array<std::string, 7> legend_labels(float minimum, float maximum);

// "View legend: function <name>".
std::string legend_title(const std::string& name);

// One horizontal line of the legend's colour bar.
struct LegendLine {
    int y;
    int r, g, b;
};

// The lines, each from the bar's left edge to its right, that paint the bar
// between `top` and `bottom`, in drawing
// order: 256 per band; grey from top to bottom, the temperature's two bands
// from top to bottom, the four bands from the bottom up.
std::vector<LegendLine> legend_bar(bool grey, bool temperature, int top, int bottom);

}  // namespace skolvar
