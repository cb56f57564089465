// The iteration log of a drawing pass: its fixed lines against a golden log,
// how its end is read back, and the logs the reader refuses.
#include "exchange/iteration_log.hpp"

#include "support/golden.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace exchange;

void write_text(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // a reader opens it. Binary mode keeps each line end a single byte.
    std::ofstream(path, std::ios::binary) << text;
}

// Three iterations, the closing line and a note.
std::string three_iterations()
{
    std::string log = iteration_log_header() + "\n";
    log += iteration_log_line(1, {0.5, 1.0, 1.0, 1.0}) + "\n";
    log += iteration_log_line(2, {0.123456, 0.00049, 1.0, 2.5e-10}) + "\n";
    // Only the third measure, 0.0018202, is above its limit here, so the reader test expects
    // exactly one open measure for the last iteration.
    log += iteration_log_line(3, {0.0001, 0.0004, 0.0018202, 0.0002239}) + "\n";
    log += iteration_log_closing() + "\n";
    log += " no convergence\n";
    return log;
}

TEST(IterationLogFile, FixedLinesKeepTheirForm)
{
    // The header and the closing line are equally long. An iteration line is shorter: 6 columns
    // for the number and 13 for each of the four measures make 58.
    EXPECT_EQ(iteration_log_header().size(), 63u);
    EXPECT_EQ(iteration_log_closing().size(), 63u);
    // Each measure has a mantissa below one with five digits: 0.123456 rounds to 0.12346E+00, 1.0
    // becomes 0.10000E+01 and 2.5e-10 becomes 0.25000E-09.
    EXPECT_EQ(iteration_log_line(7, {0.123456, 1.0, 0.0, 2.5e-10}),
              "     7  0.12346E+00  0.10000E+01  0.00000E+00  0.25000E-09");
    testing_support::expect_golden_bytes(three_iterations(), "exchange/solver_1.log");

    // The index counts from 0 and the name from 1, so 19 gives solver_20.log. The first index past
    // that, 20, and a negative one fall back to the name without a number.
    const std::pair<int, const char*> names[] = {{0, "solver_1.log"}, {19, "solver_20.log"}, {20, "solver.log"},
                                                 {-1, "solver.log"}};
    for (const auto& [index, name] : names)
        EXPECT_EQ(iteration_log_name(index), name);
}

TEST(IterationLogFile, OpenMeasuresAreThoseAtOrAboveTheirLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second measure has the tighter limit, about 0.0005 against 0.001 for the others; 0.0009
    // and 0.0004 both stay below theirs.
    EXPECT_TRUE(open_measures({0.0009, 0.0004, 0.0, 0.0}).empty());
    EXPECT_EQ(open_measures({0.0009, speed_measure_limit, 0.0, 0.0}), std::vector<Measure>{Measure::v});
    // NaN counts as open, so a broken solution can't pass for a converged one. A plain "value >=
    // limit" would miss it, since each ordered comparison with NaN is false.
    EXPECT_EQ(open_measures({nan, 0.0, 0.002, measure_limit}),
              (std::vector<Measure>{Measure::gs, Measure::def, Measure::t}));
    // The limits are the single-precision values of 0.001 and 0.0005 widened to double, slightly
    // above the decimal numbers. A measure of exactly 0.001 in double is therefore still below its
    // limit.
    EXPECT_EQ(measure_limit, 0.0010000000474974513);
    EXPECT_EQ(speed_measure_limit, 0.0005000000237487257);
}

TEST(IterationLogFile, ReaderFindsTheLastIterationAndTheNotes)
{
    testing_support::ScratchDir dir;
    write_text("solver_1.log", three_iterations());
    // The same result object serves all the reads below, so they also check that the reader
    // replaces what an earlier log left in it.
    IterationLogEnd end;
    std::string error;
    ASSERT_TRUE(read_iteration_log("solver_1.log", end, error)) << error;
    EXPECT_EQ(end.iterations, 3);
    EXPECT_TRUE(end.closed);
    EXPECT_EQ(end.last.def, 0.0018202);  // as written, to the five digits of the log
    EXPECT_EQ(end.last.t, 0.0002239);
    EXPECT_EQ(open_measures(end.last), std::vector<Measure>{Measure::def});
    // The note is written with a leading blank and comes back without it.
    EXPECT_EQ(end.notes, std::vector<std::string>{"no convergence"});
    // Updates count as done unless a note says otherwise.
    EXPECT_TRUE(end.updated);
    EXPECT_TRUE(std::isnan(end.volumeDifference));  // no balance written

    // The volume balance's note gives its largest difference, to the four
    // decimals written; a note that gives no number leaves it unknown.
    VolumeBalance balance;
    balance.entry = 15.7271;
    balance.exit = 15.9043;
    balance.sectionLeast = 15.7237;
    balance.sectionMost = 15.9043;
    balance.sections = 36;
    balance.largestDifference = 1.13564;
    const std::string note = iteration_log_volume_note(balance);
    EXPECT_EQ(note, "volume balance: flux through the entry face 1.57271e+01 cm^3/s, through 36 cross-sections "
                    "1.57237e+01 to 1.59043e+01, through the exit face 1.59043e+01; largest difference from the "
                    "exit face 1.1356 %");
    write_text("solver_4.log", three_iterations() + " " + note + "\n");
    ASSERT_TRUE(read_iteration_log("solver_4.log", end, error)) << error;
    // 1.13564 is written as 1.1356, and the reader can give back only what the note holds.
    EXPECT_EQ(end.volumeDifference, 1.1356);
    EXPECT_TRUE(end.updated);
    balance.largestDifference = std::numeric_limits<double>::quiet_NaN();
    write_text("solver_5.log", three_iterations() + " " + iteration_log_volume_note(balance) + "\n");
    ASSERT_TRUE(read_iteration_log("solver_5.log", end, error)) << error;
    // The previous read left 1.1356 in this field, so NaN here shows that the old value was
    // cleared.
    EXPECT_TRUE(std::isnan(end.volumeDifference));

    // A pass whose strain and temperature updates never ran says so in a note.
    write_text("solver_3.log", three_iterations() + " " + iteration_log_no_update_note() + "\n");
    ASSERT_TRUE(read_iteration_log("solver_3.log", end, error)) << error;
    EXPECT_FALSE(end.updated);
    // The note follows "no convergence" in the file, and notes keep their order, so it is the last
    // one.
    EXPECT_EQ(end.notes.back(), iteration_log_no_update_note());

    // A log cut short by a stop inside a solve: no closing line.
    write_text("solver_2.log", iteration_log_header() + "\n" + iteration_log_line(1, {1.0, 1.0, 1.0, 1.0}) + "\n");
    ASSERT_TRUE(read_iteration_log("solver_2.log", end, error)) << error;
    EXPECT_EQ(end.iterations, 1);
    // A missing closing line is no error: the read succeeds and only this flag tells. The closed
    // flag and the notes of the log read before must both be gone.
    EXPECT_FALSE(end.closed);
    EXPECT_TRUE(end.notes.empty());
}

TEST(IterationLogFile, ReaderRefusesWhatIsNoLog)
{
    testing_support::ScratchDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // The first line is checked before anything else, so an empty file and a foreign header give
    // the same message. A header and a closing line alone are refused too, as at least one
    // iteration is needed. A bad iteration line is quoted whole, whether it has too few measures
    // or a word in place of one.
    const Case cases[] = {
        {"empty", "", "x.log: not an iteration log (its first line is not the header)"},
        {"another header", "iter Krit\n", "x.log: not an iteration log (its first line is not the header)"},
        {"no iteration", iteration_log_header() + "\n" + iteration_log_closing() + "\n",
         "x.log: the log holds no iteration"},
        {"a line cut short", iteration_log_header() + "\n     1  0.10000E+01  0.10000E+01\n",
         "x.log: line \"     1  0.10000E+01  0.10000E+01\" is no iteration line"},
        {"words in a measure", iteration_log_header() + "\n     1  0.10000E+01  one  0.1E+01  0.1E+01\n",
         "x.log: line \"     1  0.10000E+01  one  0.1E+01  0.1E+01\" is no iteration line"},
    };
    for (const Case& c : cases) {
        write_text("x.log", c.text);
        IterationLogEnd end;
        std::string error;
        EXPECT_FALSE(read_iteration_log("x.log", end, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    IterationLogEnd end;
    std::string error;
    // A file that can't be opened has its own message, apart from those about its content.
    EXPECT_FALSE(read_iteration_log("missing.log", end, error));
    EXPECT_EQ(error, "missing.log: cannot open the file");
}

}  // namespace
