// Numbers as the dialogs show and read them.
//
// A dialog shows a real in plain decimal with up to 15 significant digits ("6",
// "0.03", "1.23456790123457") and reads back what a user types in plain decimal,
// with an optional exponent and surrounding blanks.  An empty field reads as 0,
// so clearing a cell sets its value to zero.  Nothing depends on the locale: the
// decimal separator is always the point.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "%.15g" of the value, or "%.<precision>g".
std::string format_real(double value, int precision = 15);

// The value of a plain decimal text ("12", "-0.5", " 1.5e3 ", ".5", "" = 0);
// nothing for any other text, infinities and not-a-number included.
std::optional<double> parse_real(std::string_view text);

// The value of an integer text ("12", " -3 "); nothing for an empty text, a
// fraction or a value beyond 32 bits.
std::optional<int> parse_integer(std::string_view text);

}  // namespace platform
