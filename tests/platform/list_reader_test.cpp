#include "platform/list_reader.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using platform::ListReader;
using platform::OnError;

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
    EXPECT_TRUE(in.read(a, b, c));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, 1.5e-3f);

    std::string q, p;
    EXPECT_TRUE(in.read(q, p));
    EXPECT_EQ(q, "quoted \"x\" text");
    EXPECT_EQ(p, "plain");

    double r1 = 0, r2 = 0, r3 = 0;
    std::int64_t i = 0, j = 0;
    EXPECT_TRUE(in.read(r1, r2, r3, i, j));
    EXPECT_EQ(r1, 1.5);
    EXPECT_EQ(r3, 1.5);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(j, 4);

    EXPECT_FALSE(in.at_end());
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
    EXPECT_EQ(in.r8(), 1500.0);
    EXPECT_EQ(in.r8(), 2.5);
    EXPECT_EQ(in.r4(), 0.1f);  // converted straight to 32 bits
    EXPECT_TRUE(in.ok());
}

struct BadInput {
    const char* text;
    const char* expected;
};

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
        EXPECT_EQ(in.error(), c.expected);
    }
    // A quoted text is not a number.
    write_file("bad.txt", "'12'\n");
    ListReader in("bad.txt", OnError::flag);
    EXPECT_EQ(in.r8("the length"), 0.0);
    EXPECT_EQ(in.error(), "bad.txt: line 1: expected a real for the length, found '12'");
}

TEST(ListReaderDeathTest, MissingFileOrBadValueStopsNamingTheFile)
{
    testing_support::ScratchDir dir;
    EXPECT_EXIT(ListReader("missing.txt"), testing::ExitedWithCode(1), "missing.txt: cannot open the file");
    write_file("bad.txt", "x\n");
    EXPECT_EXIT(ListReader("bad.txt").r8("the friction"), testing::ExitedWithCode(1),
                "bad.txt: line 1: expected a real for the friction, found 'x'");
}

}  // namespace
