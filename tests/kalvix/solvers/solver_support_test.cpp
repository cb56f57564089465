#include "kalvix/solvers/solver_support.hpp"
#include "platform/codepage.hpp"
#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

using namespace kalvix::solvers;

// A clock the tests set by hand.
double fake_now = 0.0;
double fake_clock()
{
    return fake_now;
}

class SolverSupport : public testing::Test {
protected:
    void SetUp() override
    {
        solver_support().reset();
        solver_support().clock = fake_clock;
    }
    void TearDown() override { solver_support().reset(); }

    // Runs a section from `from` to `to` seconds on the fake clock.
    static void time(std::int32_t id, double from, double to)
    {
        fake_now = from;
        ASSERT_EQ(TIMER_START(id), 0);
        fake_now = to;
        ASSERT_EQ(TIMER_STOP(id), 0);
    }

    testing_support::ScratchDir dir;
};

TEST_F(SolverSupport, TimerTableFillsUpAndRefusesMisuse)
{
    std::int32_t id = -1;
    for (std::int32_t k = 1; k <= 50; ++k) {
        EXPECT_EQ(TIMER_REGISTER("section", id), 0);
        EXPECT_EQ(id, k);
    }
    EXPECT_EQ(TIMER_REGISTER("one too many", id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(solver_support().section_count, 50);
    EXPECT_EQ(TIMER_START(0), -2);
    EXPECT_EQ(TIMER_STOP(51), -2);
    EXPECT_EQ(TIMER_RESET(0), -1);

    fake_now = 5.0;
    EXPECT_EQ(TIMER_STOP(3), -1);  // idle
    EXPECT_EQ(TIMER_START(3), 0);
    EXPECT_EQ(TIMER_START(3), -1);  // already running: no second call counted
    EXPECT_EQ(solver_support().sections[2].calls, 1);
    EXPECT_EQ(solver_support().sections[2].running, -1);
    fake_now = 7.5;
    EXPECT_EQ(TIMER_STOP(3), 0);
    EXPECT_EQ(solver_support().sections[2].total, 2.5f);
    EXPECT_EQ(solver_support().sections[2].start, 0.0f);

    EXPECT_EQ(TIMER_RESET_ALL(), 0);
    EXPECT_EQ(solver_support().sections[2].calls, 0);
    EXPECT_EQ(solver_support().sections[2].total, 0.0f);
}

TEST_F(SolverSupport, TimesAreKeptIn32BitRealsAndRestartEveryMonth)
{
    std::int32_t id = 0;
    TIMER_REGISTER(std::string(100, 'x'), id);
    EXPECT_EQ(solver_support().sections[0].name, std::string(80, 'x'));

    // Late in a month a start time is exact only to a quarter of a second.
    fake_now = 2600000.3;
    TIMER_START(id);
    EXPECT_EQ(solver_support().sections[0].start, 2600000.25f);
    fake_now = 2600001.0;
    TIMER_STOP(id);
    EXPECT_EQ(solver_support().sections[0].total, 0.75f);

    // Over the turn of a month the clock restarts: a negative addition.
    time(id, wall_seconds_from(31, 23, 59, 59, 0), wall_seconds_from(1, 0, 0, 1, 0));
    EXPECT_EQ(solver_support().sections[0].total, static_cast<float>(0.75 + 86401.0 - 2764799.0));
}

TEST_F(SolverSupport, WallSecondsCountFromTheStartOfTheMonth)
{
    EXPECT_EQ(wall_seconds_from(1, 0, 0, 0, 0), 86400.0);
    // The milliseconds are scaled by the 32-bit constant 0.001.
    EXPECT_EQ(wall_seconds_from(3, 4, 5, 6, 500), 273906.0 + 500 * 0.0010000000474974513);
    solver_support().clock = nullptr;
    double now = 0.0;
    WALL_SECONDS(now);
    EXPECT_GE(now, 86400.0);
    EXPECT_LT(now, 32 * 86400.0);
}

TEST_F(SolverSupport, ReportListsLargestTotalsFirstInTheLog)
{
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    TIMER_REGISTER("modICOVCG: find press and more", a);
    TIMER_REGISTER("b", b);
    TIMER_REGISTER("c", c);
    TIMER_REGISTER("never started", d);
    time(a, 10.0, 10.5);
    time(a, 20.0, 20.5);  // total 1.0 in two calls
    time(b, 30.0, 31.0);  // total 1.0
    time(c, 40.0, 42.0);  // total 2.0

    open_solver_log();
    EXPECT_EQ(TIMER_REPORT(), 0);

    // The exchange sort puts c first and, of the equal totals, b before a.
    const std::string header = std::string(10, ' ') + platform::to_cp1251(" Секция ") + std::string(10, ' ') +
                               platform::to_cp1251("Число вызовов") + std::string(5, ' ') +
                               platform::to_cp1251("Время работы: сек.(мин.)") + std::string(5, ' ') +
                               platform::to_cp1251("На вызов: сек.");
    const std::string report = std::string("\n") +                   //
                               std::string(20, ' ') + " ===== Timer ======\n" +  //
                               std::string(20, ' ') + " ------------------\n" +  //
                               "\n" +                                //
                               header + "\n" +
                               " c                                 1           2.000E+00 ( 3.333E-02 )      2.000E+00\n"
                               " b                                 1           1.000E+00 ( 1.667E-02 )      1.000E+00\n"
                               " modICOVCG: find press and         2           1.000E+00 ( 1.667E-02 )      5.000E-01\n"
                               " never started                     0           0.000E+00 ( 0.000E+00 )\n";
    EXPECT_EQ(testing_support::read_bytes(solver_log_name), report);
    EXPECT_EQ(header.substr(10, 8), "\x20\xD1\xE5\xEA\xF6\xE8\xFF\x20");  // " Секция " in code page 1251

    // Nothing to report, nothing written.
    solver_support().reset();
    open_solver_log();
    EXPECT_EQ(TIMER_REPORT(), 0);
    EXPECT_EQ(testing_support::read_bytes(solver_log_name), report);
}

TEST_F(SolverSupport, LogGrowsWithinAProcessAndReplacesAnOldOne)
{
    std::ofstream(solver_log_name) << "left by an earlier run\n";
    testing::internal::CaptureStderr();
    write_solver_log(" before the log is open");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), " before the log is open\n");
    EXPECT_EQ(solver_support().log_unit, 0);

    open_solver_log();
    EXPECT_EQ(solver_support().log_unit, solver_log_unit);
    EXPECT_EQ(testing_support::read_bytes(solver_log_name), "left by an earlier run\n");
    write_solver_log(" first");
    open_solver_log();  // a later structure set-up keeps the connection
    write_solver_log(" second  ");
    EXPECT_EQ(testing_support::read_bytes(solver_log_name), " first\n second  \n");
}

TEST_F(SolverSupport, StopWritesItsLineToTheLogAndFails)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the working directory
    open_solver_log();
    write_solver_log(" calcSmStruct: start");
    EXPECT_EXIT(STOP_MSG(" addSmElem: .NOT.isFind  "), testing::ExitedWithCode(1),
                testing::StrEq(" addSmElem: .NOT.isFind  \n"));
    EXPECT_EQ(testing_support::read_bytes(solver_log_name), " calcSmStruct: start\n addSmElem: .NOT.isFind  \n");
    // Before the log is open the line goes to standard error only.
    solver_support().reset();
    EXPECT_EXIT(STOP_MSG(" : pCount.EQ.0"), testing::ExitedWithCode(1), testing::StrEq(" : pCount.EQ.0\n"));
}

TEST_F(SolverSupport, ArraysThatCannotBeHadStopNamingThemselves)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    std::vector<double> values;
    allocate_or_stop(values, 5, " any: Error ALLOCATE values", 2.0);
    EXPECT_EQ(values, std::vector<double>(5, 2.0));
    EXPECT_EXIT(allocate_or_stop(values, std::int64_t{1} << 61, " calcSmStruct: Error ALLOCATE stifMtrx"),
                testing::ExitedWithCode(1), testing::StrEq(" calcSmStruct: Error ALLOCATE stifMtrx\n"));
    EXPECT_EXIT(allocate_or_stop(values, -1, " solveIni: ALLOCATE mbNzSub"), testing::ExitedWithCode(1),
                testing::StrEq(" solveIni: ALLOCATE mbNzSub\n"));
}

TEST(LuDecomp, DeterminantPivotsAndSingularMatrices)
{
    // A 3 x 3 matrix stored with leading dimension 4.
    double a[12] = {2, 4, 8, -1, 1, 3, 7, -1, 1, 3, 9, -1};
    std::int32_t ip[4] = {};
    double det = 0.0;
    LU_DECOMP(4, 3, a, ip, det);
    EXPECT_DOUBLE_EQ(det, 4.0);
    EXPECT_EQ(ip[0], 3);  // the largest entry of column 1 is in row 3
    EXPECT_EQ(a[3], -1);  // outside the matrix: untouched

    double one = 7.0;
    std::int32_t ip1 = 0;
    LU_DECOMP(1, 1, &one, &ip1, det);
    EXPECT_EQ(det, 7.0);
    EXPECT_EQ(ip1, 1);

    double zero_column[4] = {0, 0, 1, 2};
    std::int32_t ip2[2] = {};
    LU_DECOMP(2, 2, zero_column, ip2, det);
    EXPECT_EQ(det, 0.0);

    double rank_one[4] = {1, 2, 2, 4};  // the last pivot is zero and not tested
    LU_DECOMP(2, 2, rank_one, ip2, det);
    EXPECT_EQ(det, 0.0);
    EXPECT_EQ(ip2[1], -1);  // one row exchange
}

TEST(LuDecomp, SolveWithTheFactors)
{
    // Systems whose pivots need row exchanges at every step, with the
    // solution known: x(i) = i - 3.5.
    struct Case {
        std::int32_t ndim, n;
        std::vector<double> a;  // column-major, leading dimension ndim
    };
    std::vector<Case> cases = {{4, 3, {2, 4, 8, -1, 1, 3, 7, -1, 1, 3, 9, -1}}, {1, 1, {-7}}};
    Case hilbert_like{6, 6, std::vector<double>(36)};  // a(i, j) = 1 / (i + j - 1), rows reversed
    for (std::int32_t j = 1; j <= 6; ++j)
        for (std::int32_t i = 1; i <= 6; ++i)
            hilbert_like.a[static_cast<std::size_t>((j - 1) * 6 + (6 - i))] = 1.0 / (i + j - 1);
    cases.push_back(hilbert_like);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<double> x(static_cast<std::size_t>(c.n)), b(x.size(), 0.0);
        for (std::int32_t i = 1; i <= c.n; ++i)
            x[static_cast<std::size_t>(i - 1)] = i - 3.5;
        for (std::int32_t j = 1; j <= c.n; ++j)
            for (std::int32_t i = 1; i <= c.n; ++i)
                b[static_cast<std::size_t>(i - 1)] +=
                    c.a[static_cast<std::size_t>((j - 1) * c.ndim + (i - 1))] * x[static_cast<std::size_t>(j - 1)];
        std::vector<double> lu = c.a;
        std::vector<std::int32_t> ip(static_cast<std::size_t>(c.n));
        double det = 0.0;
        LU_DECOMP(c.ndim, c.n, lu.data(), ip.data(), det);
        ASSERT_NE(det, 0.0);
        lu_solve(c.ndim, c.n, lu.data(), ip.data(), b.data());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(b[i], x[i], 1e-8) << i;  // the 6 x 6 matrix's condition is about 1.5e7
    }
}

}  // namespace
