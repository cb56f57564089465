/*
 * Checks how values are read from text laid out as a list, from a file or from memory. A call of
 * read takes one statement, going on over as many lines as it needs and then dropping the rest of
 * the last one, while single calls such as i32 and r8 stay in the line until it is used up.
 * Failures are tested in both modes: with OnError::flag the reader keeps the error and goes on
 * with zeros, by default it ends the process. Tests that write files create a ScratchDir first,
 * since the file names are relative.
 */
#include "platform/list_reader.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

using platform::ListForms;
using platform::ListReader;
using platform::OnError;

// Binary mode keeps the line ends as given, so that "\r\n" reaches the reader unchanged on every
// platform. The file is closed when the statement ends.
void write_file(const char* name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

TEST(ListReader, StatementsSpanLinesAndIgnoreTheRestOfTheirLastLine)
{
    testing_support::ScratchDir dir;
    write_file("in.txt",
               " 3, 2.5D0 'a name' extra ignored\r\n"
               " 7\n"
               "\n"
               "   8 1.5e-3 ignored too\n"
               " \"quoted \"\"x\"\" text\",plain\n"
               " 3*1.5 -2 , +4\n"
               " last line\n"
               "  \n");
    ListReader in("in.txt");
    std::int32_t n = 0;
    double x = 0;
    std::string name;
    EXPECT_TRUE(in.read(n, x, name));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(name, "a name");

    std::int32_t a = 0, b = 0;
    float c = 0;
    // The second line holds only the 7, so the reader passes over the empty line and takes 8 and
    // 1.5e-3 from the one after it.
    EXPECT_TRUE(in.read(a, b, c));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, 1.5e-3f);

    std::string q, p;
    // A doubled quote inside quoted text stands for a single one.
    EXPECT_TRUE(in.read(q, p));
    EXPECT_EQ(q, "quoted \"x\" text");
    EXPECT_EQ(p, "plain");

    double r1 = 0, r2 = 0, r3 = 0;
    std::int64_t i = 0, j = 0;
    // 3*1.5 is a repeat count and fills r1, r2 and r3. Blanks around the comma do not make an
    // extra empty value.
    EXPECT_TRUE(in.read(r1, r2, r3, i, j));
    EXPECT_EQ(r1, 1.5);
    EXPECT_EQ(r3, 1.5);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(j, 4);

    EXPECT_FALSE(in.at_end());
    // line() returns the line as it stands, with its leading blank. What remains is a line of
    // blanks, which counts as the end.
    EXPECT_EQ(in.line(), " last line");
    EXPECT_TRUE(in.at_end());
    EXPECT_TRUE(in.ok());
}

TEST(ListReader, RealNotations)
{
    testing_support::ScratchDir dir;
    write_file("r.txt", "1 1. .5 -1.5E3 1.5d-3 1.5+3 2.5q0 0.1\n");
    ListReader in("r.txt");
    EXPECT_EQ(in.r8(), 1.0);
    EXPECT_EQ(in.r8(), 1.0);
    EXPECT_EQ(in.r8(), 0.5);
    EXPECT_EQ(in.r8(), -1500.0);
    EXPECT_EQ(in.r8(), 1.5e-3);
    // In 1.5+3 the sign alone starts the exponent, without a letter.
    EXPECT_EQ(in.r8(), 1500.0);
    EXPECT_EQ(in.r8(), 2.5);
    EXPECT_EQ(in.r4(), 0.1f);  // converted straight to 32 bits
    EXPECT_TRUE(in.ok());
}

// The full forms: null values keep their variables, a slash ends the
// statement, and reals may be NaN or infinite; the plain forms read the same
// words as before.
TEST(ListReader, FullFormsTakeNullValuesSlashesAndSpecialReals)
{
    const std::string text =
        " 1,,3\n"
        " ,5 2*\n"
        " 7 / 8 9\n"
        " 'a/b',c/d\n"
        " NaN -Inf +infinity 2.5\n"
        " 4\n"
        "\n";
    ListReader in = ListReader::over_text("mem.txt", text, OnError::flag, ListForms::full);
    EXPECT_EQ(in.lines_left(), 7u);
    std::int32_t a = -1, b = -1, c = -1;
    // Nothing stands between the two commas, so b keeps its -1 and the 3 still goes to c.
    EXPECT_TRUE(in.read(a, b, c));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(in.lines_left(), 6u);

    std::int32_t d = -1, e = -1, f = -1, g = -1;
    // The comma at the start skips d, and 2* without a value is two null values, for f and g.
    EXPECT_TRUE(in.read(d, e, f, g));
    EXPECT_EQ(d, -1);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(g, -1);

    std::int32_t h = -1, i = -1, j = -1;
    // The slash ends the statement after 7: i and j keep their values, and 8 and 9 are not read.
    EXPECT_TRUE(in.read(h, i, j));
    EXPECT_EQ(h, 7);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(j, -1);

    std::string s1 = "x", s2 = "x", s3 = "keep";
    // Inside quotes the slash is text. After c it ends the statement, so s3 is kept.
    EXPECT_TRUE(in.read(s1, s2, s3));
    EXPECT_EQ(s1, "a/b");
    EXPECT_EQ(s2, "c");
    EXPECT_EQ(s3, "keep");

    double r[4] = {};
    EXPECT_TRUE(in.read(r[0], r[1], r[2], r[3]));
    EXPECT_TRUE(std::isnan(r[0]));
    EXPECT_EQ(r[1], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(r[2], std::numeric_limits<double>::infinity());
    EXPECT_EQ(r[3], 2.5);

    EXPECT_EQ(in.i32(), 4);
    EXPECT_FALSE(in.was_null());
    // i32 does not leave its line by itself. Ending the statement does, and only the empty last
    // line is left.
    in.end_statement();
    EXPECT_EQ(in.lines_left(), 1u);
    EXPECT_TRUE(in.ok());

    // In the plain forms a slash is an ordinary character of a word, and NaN is refused as a real.
    ListReader plain = ListReader::over_text("mem.txt", " a/b NaN\n", OnError::flag);
    EXPECT_EQ(plain.text(), "a/b");
    EXPECT_EQ(plain.r8("the real"), 0.0);
    EXPECT_EQ(plain.error(), "mem.txt: line 1: expected a real for the real, found 'NaN'");
}

// A text whose second integer cannot be read, and the whole error message it must give.
struct BadInput {
    const char* text;
    const char* expected;
};

// Each text starts with a good 1, so the failure falls on the second read, and the message must
// name that value and the line where it was looked for.
TEST(ListReader, BadOrShortInputIsFlaggedWithFileAndLine)
{
    const BadInput cases[] = {
        {"1 abc\n", "bad.txt: line 1: expected an integer for the second count, found 'abc'"},
        {"1\n\n", "bad.txt: file ends while reading the second count"},
        {"1,,2\n", "bad.txt: line 1: empty value where the second count was expected"},
        {"1\n2.5\n", "bad.txt: line 2: expected an integer for the second count, found '2.5'"},
        {"1 'abc\n", "bad.txt: line 1: unterminated quoted text, reading the second count"},
        {"1 3000000000\n", "bad.txt: line 1: the second count 3000000000 is out of the range of a 32-bit integer"},
        {"1 0*5\n", "bad.txt: line 1: empty value where the second count was expected"},
    };
    testing_support::ScratchDir dir;
    for (const BadInput& c : cases) {
        write_file("bad.txt", c.text);
        ListReader in("bad.txt", OnError::flag);
        EXPECT_EQ(in.i32("the first count"), 1);
        EXPECT_EQ(in.i32("the second count"), 0);
        EXPECT_FALSE(in.ok());
        EXPECT_EQ(in.error(), c.expected) << c.text;
        EXPECT_EQ(in.r8(), 0.0);  // reads after a failure give zero
        // The first error stays: later reads do not replace it with one of their own.
        EXPECT_EQ(in.error(), c.expected);
    }
    // A quoted text is not a number.
    write_file("bad.txt", "'12'\n");
    ListReader in("bad.txt", OnError::flag);
    EXPECT_EQ(in.r8("the length"), 0.0);
    EXPECT_EQ(in.error(), "bad.txt: line 1: expected a real for the length, found '12'");
}

// Without OnError::flag a failure ends the process with status 1. EXPECT_EXIT runs the statement
// in a child process, so the test itself goes on.
TEST(ListReaderDeathTest, MissingFileOrBadValueStopsNamingTheFile)
{
    testing_support::ScratchDir dir;
    EXPECT_EXIT(ListReader("missing.txt"), testing::ExitedWithCode(1), "missing.txt: cannot open the file");
    write_file("bad.txt", "x\n");
    EXPECT_EXIT(ListReader("bad.txt").r8("the friction"), testing::ExitedWithCode(1),
                "bad.txt: line 1: expected a real for the friction, found 'x'");
}

}  // namespace
