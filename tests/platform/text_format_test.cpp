/*
 * Pins down the exact text of Fortran-style number and text fields, and the bytes of Cyrillic
 * strings in two code pages. Number cases are rows of a table that one loop sends to the formatter
 * their kind letter selects. Separate tests cover text fields, a whole line built by chained
 * calls, and the code page conversions.
 */
#include "platform/codepage.hpp"
#include "platform/text_format.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace platform;

struct Field {
    char kind;  // I F E S(ES)
    // Integer cases are held as double too and cast back to a 64-bit integer before formatting.
    double value;
    // Zero asks for the shortest text, as in 123.456 with one decimal giving 123.5. A value too
    // long for a positive width gives that many asterisks.
    int width;
    // Digits after the point. A nonzero E value has its leading digit after the point, an ES value
    // before it: with 3 decimals 12.34 is 0.123E+02 in E and 1.234E+01 in ES.
    int decimals;
    const char* expected;
};

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// clang-format off
const Field fields[] = {
    {'I', 0, 1, 0, "0"},
    {'I', 42, 5, 0, "   42"},
    {'I', -42, 3, 0, "-42"},
    {'I', -42, 2, 0, "**"},
    {'I', 12345, 4, 0, "****"},
    {'I', 7, 0, 0, "7"},

    {'F', 12.34, 8, 3, "  12.340"},
    {'F', 0.5, 4, 2, "0.50"},
    {'F', 0.5, 3, 2, ".50"},            // the leading zero goes when the field is tight
    {'F', -0.5, 5, 2, "-0.50"},
    {'F', -0.5, 4, 2, "-.50"},
    {'F', -0.5, 3, 2, "***"},
    {'F', 0.125, 5, 2, " 0.12"},        // an exact half rounds to even
    {'F', 0.375, 5, 2, " 0.38"},
    {'F', 2.5, 3, 0, " 2."},
    {'F', 0.5, 2, 0, "0."},
    {'F', 0.015, 5, 2, " 0.01"},        // 0.015 is stored as 0.01499999...
    {'F', 0.95, 4, 1, " 0.9"},          // 0.9499999...
    {'F', 0.96, 4, 1, " 1.0"},
    {'F', 9.996, 5, 2, "10.00"},
    {'F', 9.996, 4, 2, "****"},
    {'F', 0.006, 4, 2, "0.01"},
    {'F', 0.004, 4, 2, "0.00"},
    {'F', -0.001, 5, 2, "-0.00"},
    {'F', 0.0, 5, 2, " 0.00"},
    {'F', 1e-30, 5, 2, " 0.00"},
    {'F', 1e10, 5, 1, "*****"},
    {'F', 123.456, 0, 1, "123.5"},
    {'F', inf, 10, 3, "  Infinity"},
    {'F', -inf, 5, 1, " -Inf"},
    {'F', inf, 2, 1, "**"},

    {'E', 1.0, 11, 5, "0.10000E+01"},
    {'E', 1.0, 10, 5, ".10000E+01"},
    {'E', -1.0, 12, 5, "-0.10000E+01"},
    {'E', -1.0, 11, 5, "-.10000E+01"},
    {'E', -1.0, 10, 5, "**********"},
    {'E', 0.0, 11, 4, " 0.0000E+00"},
    {'E', 12345.678, 12, 4, "  0.1235E+05"},
    {'E', 9.99995, 11, 4, " 0.1000E+02"},
    {'E', 1e-100, 10, 4, "0.1000E-99"},
    {'E', 1e100, 10, 4, "0.1000+101"},   // a three-digit exponent drops the letter
    {'E', 1e9, 5, 4, "*****"},
    {'E', nan, 10, 3, "       NaN"},

    {'S', 12.34, 10, 3, " 1.234E+01"},
    {'S', 0.0, 10, 3, " 0.000E+00"},
    {'S', 0.5, 10, 3, " 5.000E-01"},
    {'S', -0.000123456, 10, 3, "-1.235E-04"},
    {'S', 9.9996, 10, 3, " 1.000E+01"},
    {'S', 1e100, 10, 3, " 1.000+100"},
    {'S', 12.34, 8, 3, "********"},
};
// clang-format on

TEST(TextFormat, EditDescriptorTable)
{
    for (const Field& f : fields) {
        std::string got;
        switch (f.kind) {
        case 'I': got = fmt_i(static_cast<std::int64_t>(f.value), f.width); break;
        case 'F': got = fmt_f(f.value, f.width, f.decimals); break;
        case 'E': got = fmt_e(f.value, f.width, f.decimals); break;
        // Kind S lands here, and so would a mistyped letter, which then shows up as a mismatch.
        default: got = fmt_es(f.value, f.width, f.decimals); break;
        }
        // The streamed text names the failing row, since every row fails on this same line.
        EXPECT_EQ(got, f.expected) << f.kind << f.width << "." << f.decimals << " of " << f.value;
    }
}

TEST(TextFormat, TextFieldsAndLineBuilder)
{
    EXPECT_EQ(fmt_a("abc"), "abc");
    EXPECT_EQ(fmt_a("abcdef", 3), "abc");
    // fmt_a pads on the left, while fixed_length below pads on the right; both keep the first
    // characters when the text is too long.
    EXPECT_EQ(fmt_a("ab", 4), "  ab");
    EXPECT_EQ(fixed_length("ab", 4), "ab  ");
    EXPECT_EQ(fixed_length("abcdef", 4), "abcd");

    // The pieces take 1 + 25 + 10 + 10 + 10 + 2 + 10 + 2 = 70 columns, and a change in any width
    // shifts all that follow.
    const std::string line = TextLine()
                                 .a(" ")
                                 .a(fixed_length("solve total", 25))
                                 .i(3, 10)
                                 .x(10)
                                 .es(12.34, 10, 3)
                                 .a(" (")
                                 .es(12.34f / 60.0f, 10, 3)
                                 .a(" )")
                                 .str();
    EXPECT_EQ(line, " solve total                       3           1.234E+01 ( 2.057E-01 )");
}

TEST(TextFormat, CyrillicCodePages)
{
    // Each letter becomes one byte and ASCII stays as it is. The space after the last escape also
    // ends it, since a hex escape takes in every hex digit that follows.
    EXPECT_EQ(to_cp1251("Секция 1"), "\xD1\xE5\xEA\xF6\xE8\xFF 1");
    // These two letters lie outside the continuous run of the other Russian letters in this code
    // page, so a plain offset would miss them.
    EXPECT_EQ(to_cp1251("Ёё"), "\xA8\xB8");
    EXPECT_EQ(to_cp866("Узлов"), "\x93\xA7\xAB\xAE\xA2");
    // CP866 splits the small letters into two blocks; the second letter here is from the upper
    // one, those of the previous word from the lower.
    EXPECT_EQ(to_cp866("Ря"), "\x90\xEF");
    EXPECT_EQ(to_cp1251("€"), "?");
}

}  // namespace
