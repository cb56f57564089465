// The step loop with recording fakes in the driver's seam, through calculate
// calls of RUNCPP: the stop rule, the solver types, the heat part with its
// transfers, the pre-heating and the tool body, the host's messages and stop,
// and a change value that is not a number.
#include "kalvix/driver/step_loop.hpp"
#include "platform/fatal.hpp"

#include "host_call.hpp"
#include "recording_seam.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using driver_testing::HostCall;
using driver_testing::Recorder;
using kalvix::driver::driver_state;
using kalvix::elements::ExtrusionTask;
using kalvix::elements::FaceRuleTable;
using kalvix::model::Mesh3D;

// The tables below pass this as a change value. It compares unequal to itself, so the code that
// looks for it has to use std::isnan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A test fills rec with the change values and the task it wants, runs a calculate call against the
// fakes, then reads the log in rec.calls, the counters in rec and the task record. The driver
// state and the task record outlive a single call, so the state is reset on both sides of a test,
// and the table tests reset it again for each row.
class StepLoop : public testing::Test {
protected:
    // Holds the script of a call (change values, stored task, stop step) as well as its log. The
    // fakes write to this object, so a row replaces its contents before the seam is taken from it.
    Recorder rec;
    // A reference to the record the calculation itself works on, so after a call it shows the
    // level and step number the loop left.
    ExtrusionTask& task = kalvix::elements::task_record();

    void SetUp() override { driver_state().reset(); }
    void TearDown() override { driver_state().reset(); }

    // A calculate call with the fakes as they stand.
    HostCall calculate()
    {
        // The seam is bound anew here, which would undo a fake replaced beforehand. Tests that
        // swap a single fake therefore bind the seam and run the HostCall themselves.
        driver_state().seam = rec.seam();
        HostCall call;
        // State is passed in and out: the call starts from level 100 and leaves the level of its
        // store here, for instance 200 or 1000.
        call.state = 100;
        call.run();
        return call;
    }

    // The calls from the first `from` to the first `to` after it.
    std::vector<std::string> calls_between(const std::string& from, const std::string& to) const
    {
        // Both ends are part of the result. It is empty when `from` was not called, and runs to
        // the end of the log when `to` does not follow.
        std::vector<std::string> part;
        auto at = std::find(rec.calls.begin(), rec.calls.end(), from);
        for (; at != rec.calls.end(); ++at) {
            part.push_back(*at);
            // The size check keeps the first entry from ending the slice at once when `from` and
            // `to` are the same text.
            if (*at == to && part.size() > 1)
                break;
        }
        return part;
    }
};

// A change value as the loop's messages give it.
std::string change_text(double v)
{
    // Three significant digits need at most about ten characters with sign and exponent, so 32 is
    // ample. The format turns 0.0010000000474974513 into "0.001" and 1.0 into "1".
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// A square billet section of 8 points (4 segments), counter-clockwise.
kalvix::contour::Contour2D square_section(std::int32_t points = 8)
{
    kalvix::contour::Contour2D c;
    // Corners and mid-side points alternate, starting with a corner, so two points make one
    // segment. The table has 8 entries, which is the upper bound for `points`.
    const kalvix::contour::Point2 all[] = {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}};
    c.xy.assign(points);
    // The contour arrays count from 1 and the C array from 0, hence the i - 1.
    for (std::int32_t i = 1; i <= points; ++i)
        c.xy(i) = all[i - 1];
    c.points = points;
    // With 8 points this gives 4 segments; the shortened section of 2 points has 1.
    c.segments = points / 2;
    return c;
}

// The loop ends when a step's change values settle or at its step limit; the
// call is finished only when the last step settled.
TEST_F(StepLoop, StopRuleCountsStepsFromOneInEveryCall)
{
    // The single-precision 0.001 lies slightly above the double 0.001. Passing exactly this value
    // shows that the bound itself still counts as settled; the double literal would only test a
    // value below it.
    const double limit = 0.0010000000474974513;  // 0.001 in single precision
    // A step limit of n allows n - 1 steps but no fewer than one: 30 gives 29, 5 gives 4, and 1, 0
    // and -4 each give 1. The speed and temp lists hold the change values of steps 1, 2 and so on,
    // and the last entry stands for all later steps. Temperature counts in the rows with heat on,
    // where 5.0 settles and 5.5 does not.
    const struct {
        const char* name;
        std::int16_t max_steps;
        std::int32_t solver_type;
        std::int8_t heat;
        std::vector<double> speed;
        std::vector<double> temp;
        std::int32_t steps;
        std::int32_t solved;
        bool finished;
    } rows[] = {
        {"values that never settle", 30, 2, 0, {1.0}, {0.0}, 29, 29, false},
        {"max_steps 1", 1, 2, 0, {1.0}, {0.0}, 1, 1, false},
        {"max_steps 0", 0, 2, 0, {1.0}, {0.0}, 1, 1, false},
        {"max_steps -4", -4, 2, 0, {1.0}, {0.0}, 1, 1, false},
        {"max_steps 5", 5, 2, 0, {1.0}, {0.0}, 4, 4, false},
        {"max_steps 5, settled in the last step", 5, 2, 0, {1.0, 1.0, 1.0, limit}, {0.0}, 4, 4, true},
        {"max_steps 1, settled", 1, 2, 0, {limit}, {0.0}, 1, 1, true},
        {"speed change at the limit", 30, 2, 0, {limit}, {0.0}, 1, 1, true},
        {"speed change 0.0011", 30, 2, 0, {0.0011}, {0.0}, 29, 29, false},
        {"settles in step 3", 30, 2, 0, {1.0, 0.5, 0.0001}, {0.0}, 3, 3, true},
        {"solver type 3 solves nothing", 30, 3, 0, {0.0}, {0.0}, 29, 0, false},
        {"direct solution settles", 30, 1, 0, {0.5, limit}, {0.0}, 2, 2, true},
        {"direct solution never settles", 30, 1, 0, {0.5}, {0.0}, 29, 29, false},
        {"temperature change exactly 5", 30, 2, 1, {limit}, {9.0, 5.0}, 2, 2, true},
        {"temperature change above 5", 30, 2, 1, {limit}, {5.5}, 29, 29, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework runs SetUp once per test and not per row, so it is called by hand.
        // Otherwise a row would start from the level and step number of the row before.
        SetUp();
        rec = Recorder{};
        rec.speed_changes = row.speed;
        rec.temp_changes = row.temp;
        // Sets the task as the call will find it in its store. The lambda refers to `row`, which
        // is fine because the call runs within the same pass of this loop.
        rec.stored = [&](ExtrusionTask& t) {
            t.level = 100;
            t.max_steps = row.max_steps;
            t.solver_type = row.solver_type;
            t.heat_task = row.heat;
            // Contour 3 is the billet. The heat rows need it: without a usable section the driver
            // writes a message to stderr, and the comparisons of the whole text below would fail.
            t.contours.assign(3);
            t.contours(3) = square_section();
        };
        // Only one capture of stderr can be open at a time, so each row has to fetch the text
        // before the next one begins.
        testing::internal::CaptureStderr();
        const HostCall call = calculate();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rec.step_stores, row.steps);
        EXPECT_EQ(rec.steps_solved, row.solved);
        // The counter is advanced after the last step too, so it ends one past the steps done: 30
        // after 29 steps, 4 when step 3 settles.
        EXPECT_EQ(task.step, row.steps + 1);
        // With solver type 3 no solution runs, so the change value keeps its start value 1.0. The
        // 0.0 scripted in that row is not taken up; if it were, the call would settle in step 1.
        if (row.solver_type == 3) {
            EXPECT_EQ(task.speed_change, 1.0);
        }
        if (row.finished) {
            // INT_MAIN belongs to the final block, so a single call to it shows that the block ran
            // once.
            EXPECT_EQ(rec.count("INT_MAIN"), 1u);
            EXPECT_EQ(call.result, 0);
            EXPECT_EQ(call.state, 1000);
            EXPECT_EQ(err, "");
            continue;
        }
        // The step limit reached unsettled: the store of the last step, no
        // final block, and the call says so.
        EXPECT_EQ(rec.count("INT_MAIN"), 0u);
        EXPECT_EQ(rec.count("WRITE_TK3 level 1000 handover 0"), 0u);
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.state, 200);
        // The record agrees with the argument given back to the host: both name the level of the
        // last step's store.
        EXPECT_EQ(task.level, 200);
        const double speed = row.solver_type == 3 ? 1.0 : row.speed.back();  // the loop's start value
        // Both change values are named whichever of them is over its bound. The row with
        // temperature change 5.5 reads "speed change 0.001, bound 0.001; temperature change 5.5,
        // bound 5" after 29 steps.
        const std::string text = "RUNCPP: unsettled after " + std::to_string(row.steps) +
                                 " steps (the step limit): speed change " + change_text(speed) +
                                 ", bound 0.001; temperature change " + change_text(row.temp.back()) +
                                 ", bound 5; stored at level 200, unfinished";
        EXPECT_EQ(err, text + "\n");
        // The host gets the same line as stderr, without the line break.
        EXPECT_EQ(rec.count("sync " + text), 1u);
    }
}

// SOLVER that ends its passes on its pass limit unsettled in the last step of
// the loop: the call is not finished, and the message gives the passes and
// the change values.  One that does so in a step before the last is followed
// by the next step, and the call ends as that step does.
TEST_F(StepLoop, ASolverThatEndsOnItsPassLimitUnsettledLeavesTheCallUnfinished)
{
    // The values have more digits than the message shows, so the rounding is tested as well:
    // 0.0151234 becomes 0.0151 and 0.000183412 becomes 0.000183. The residual 2.0 is under the
    // tolerance 2.5 and stays out of the message; the row with 3.0 adds "residual 3 over 2.5".
    kalvix::step::SolverEnd at_limit;
    at_limit.pass_limit = true;
    at_limit.passes = 31;
    at_limit.speed_change = 0.0151234;
    at_limit.visc_change = 0.000183412;
    at_limit.stress_change = 6.5;
    at_limit.residual = 2.0;
    at_limit.tolerance = 2.5;
    const std::string settled_message;
    const std::string limit_message = "RUNCPP: unsettled after 31 passes (the pass limit): speed change 0.0151, "
                                      "viscosity change 0.000183, bound 0.005; stored at level 200, unfinished";
    const struct {
        const char* name;
        std::int8_t heat;
        std::vector<double> temp;
        // One entry is needed for every step the row is meant to solve, since the lookup below is
        // checked.
        std::vector<bool> limit_in_step;  // SOLVER's end in steps 1, 2, ...
        double residual;
        std::int32_t steps;
        std::string message;
    } rows[] = {
        {"settled", 0, {0.0}, {false}, 2.0, 1, settled_message},
        {"on the pass limit", 0, {0.0}, {true}, 2.0, 1, limit_message},
        {"on the pass limit by the residual", 0, {0.0}, {true}, 3.0, 1,
         "RUNCPP: unsettled after 31 passes (the pass limit): speed change 0.0151, viscosity change 0.000183, bound "
         "0.005, residual 3 over 2.5; stored at level 200, unfinished"},
        {"heat: on the pass limit in step 1 only", 1, {9.0, 1.0}, {true, false}, 2.0, 2, settled_message},
        {"heat: on the pass limit in the last step", 1, {9.0, 1.0}, {false, true}, 2.0, 2, limit_message},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        rec = Recorder{};
        // With heat on, 9.0 is above the bound of 5 and forces a second step, and 1.0 settles
        // there. That makes step 1 an earlier step and step 2 the last one.
        rec.temp_changes = row.temp;
        rec.stored = [&](ExtrusionTask& t) {
            t.level = 100;
            t.heat_task = row.heat;
            t.contours.assign(3);
            t.contours(3) = square_section();
        };
        driver_state().seam = rec.seam();
        // Replaced after the seam is bound, which is why this test does not go through
        // calculate().
        driver_state().seam.solver_end = [&] {
            kalvix::step::SolverEnd e = at_limit;
            e.residual = row.residual;
            // steps_solved already counts the current step when SOLVER's end is asked for, so step
            // 1 reads entry 0. A step more than the row lists makes at() throw instead of passing
            // unnoticed.
            const auto k = static_cast<std::size_t>(rec.steps_solved - 1);
            e.pass_limit = row.limit_in_step.at(k);
            return e;
        };
        HostCall call;
        call.state = 100;
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rec.steps_solved, row.steps);
        // A step that ended on the pass limit is stored like any other, so stores and solved steps
        // agree in all rows.
        EXPECT_EQ(rec.step_stores, row.steps);
        if (row.message.empty()) {
            EXPECT_EQ(call.result, 0);
            EXPECT_EQ(call.state, 1000);
            EXPECT_EQ(rec.count("INT_MAIN"), 1u);
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.state, 200);
        EXPECT_EQ(task.level, 200);
        EXPECT_EQ(rec.count("INT_MAIN"), 0u);
        EXPECT_EQ(rec.count("WRITE_TK3 level 1000 handover 0"), 0u);
        // Searching from the back finds the last store of the call; rfind with position 0 tests
        // for the prefix. It has to be the step's store, because a finished store would be level
        // 1000.
        EXPECT_EQ(*std::find_if(rec.calls.rbegin(), rec.calls.rend(),
                                [](const std::string& c) { return c.rfind("WRITE_TK3", 0) == 0; }),
                  "WRITE_TK3 level 200 handover 0");
        EXPECT_EQ(err, row.message + "\n");
        EXPECT_EQ(rec.count("sync " + row.message), 1u);
    }
    // The host's document holds a message of 156 bytes: the line of the pass
    // limit goes whole.
    EXPECT_LE(limit_message.size(), 156u);
}

// Solver type 1 runs SOL_DEF in mode 1 where type 2 runs SOLVER, and adds DEL_NEPR and DVP_M
// before the flow stress is brought up to date by REOLOG.
TEST_F(StepLoop, DirectSolutionChecksTheContactAndUpdatesTheSlidingValues)
{
    // A change of zero settles in step 1, so the slice of the log below is the whole of one step.
    rec.speed_changes = {0.0};
    rec.stored = [](ExtrusionTask& t) {
        t.level = 100;
        t.solver_type = 1;
        // A value of its own, so that the 7.500000 logged with DEL_NEPR can only come from the
        // task.
        t.extrusion_velocity = 7.5;
    };
    calculate();
    const std::vector<std::string> step = {"REOLOG_AVER", "PNORM", "SOL_DEF mode 1", "DEL_NEPR 7.500000",
                                           "DVP_M",       "REOLOG", "WRITE_TK3 level 200 handover 0"};
    EXPECT_EQ(calls_between("REOLOG_AVER", "WRITE_TK3 level 200 handover 0"), step);
    // 0.25 and 0.125 are exact in binary, so plain equality is enough.
    EXPECT_EQ(task.nepr_par(1), 0.25);
    EXPECT_EQ(task.nepr_par(2), 0.125);
}

TEST_F(StepLoop, HeatPartTakesTheTemperatureToTheToolBodyOnlyInTheFirstStep)
{
    // Two steps above the bound of 5 and a third that settles give one first step and two later
    // ones to compare.
    rec.temp_changes = {9.0, 9.0, 0.0};
    rec.speed_changes = {0.0};
    rec.stored = [](ExtrusionTask& t) {
        t.level = 100;
        t.heat_task = 1;
        t.contours.assign(3);
        t.contours(3) = square_section();
    };
    const HostCall call = calculate();
    EXPECT_EQ(call.state, 1000);
    // The order matters: the plane grid takes the section's 8 points and 4 segments, pre-heating
    // follows it, and the tool body is meshed before the first step begins.
    const std::vector<std::string> start = {"READ_TK3", "GEN_GR2D 8 4 48 48", "PRE_HEAT_MAIN", "msg 12",
                                            "GEN_GR3D body 2", "REOLOG_AVER"};
    EXPECT_EQ(calls_between("READ_TK3", "REOLOG_AVER"), start);
    std::vector<std::int32_t> selectors;
    // The prefix with its space is 11 characters long, so substr(11) leaves the selector. The six
    // values are three pairs, one per step: 2 then 3 in step 1, and 1 then 3 in steps 2 and 3.
    for (const std::string& c : rec.calls)
        if (c.rfind("PERENOS_3D ", 0) == 0)
            selectors.push_back(std::stoi(c.substr(11)));
    EXPECT_EQ(selectors, (std::vector<std::int32_t>{2, 3, 1, 3, 1, 3}));
    // REOLOG runs twice in a step with heat: once after the velocities are solved and again after
    // the temperature solution (SOL_DEF mode 3) has been transferred back.
    const std::vector<std::string> step = {"REOLOG_AVER",    "PNORM",        "SOLVER",
                                           "REOLOG",         "PERENOS_3D 2", "SOL_DEF mode 3",
                                           "PERENOS_3D 3",   "REOLOG",       "WRITE_TK3 level 200 handover 0"};
    EXPECT_EQ(calls_between("REOLOG_AVER", "WRITE_TK3 level 200 handover 0"), step);
    EXPECT_EQ(driver_state().tool.body, 2);
    // The billet contour: the section's points, each flagged -1.
    const kalvix::contour::Contour2D& billet = driver_state().billet;
    // Stops the test on a wrong size, so that the loop does not index past the flags.
    ASSERT_EQ(billet.flags.size(), 8);
    for (std::int32_t i = 1; i <= 8; ++i)
        EXPECT_EQ(billet.flags(i), -1);
}

TEST_F(StepLoop, PreheatingAndToolBodyByHeatFlagLevelAndBilletSection)
{
    // The tool body needs only the heat flag. Pre-heating also needs a stored level that is not
    // below 100 and a billet section with enough points, so level 40 or a 2-point section drops
    // the pre-heating and keeps the tool. The byte 255 arrives as -1 in the signed field and
    // counts as off, so a test for non-zero would be wrong.
    const struct {
        const char* name;
        std::int8_t heat;
        std::int32_t level;
        std::int32_t contour_points;  // of contour(3); -1: the task holds two contours
        bool preheat;
        bool tool;
        const char* message;
    } rows[] = {
        {"heat on", 1, 200, 8, true, true, ""},
        {"heat byte 0", 0, 100, 8, false, false, ""},
        {"heat byte 255", -1, 100, 8, false, false, ""},
        {"heat on below level 100", 1, 40, 8, false, true, ""},
        {"billet of 2 points", 1, 100, 2, false, true, "the billet contour (contour 3) has 2 points"},
        {"no contour 3", 1, 100, -1, false, true, "the billet contour (contour 3) has 0 points"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        rec = Recorder{};
        // Settling in step 1 keeps the step-limit message off stderr, so that what is captured
        // concerns the billet.
        rec.speed_changes = {0.0};
        rec.stored = [&](ExtrusionTask& t) {
            t.level = row.level;
            t.heat_task = row.heat;
            // Two contours mean that number 3 does not exist. It must then not be written to
            // below, and the driver reports it as having 0 points.
            t.contours.assign(row.contour_points < 0 ? 2 : 3);
            if (row.contour_points >= 0)
                t.contours(3) = square_section(row.contour_points);
        };
        testing::internal::CaptureStderr();
        calculate();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rec.count("PRE_HEAT_MAIN"), row.preheat ? 1u : 0u);
        EXPECT_EQ(rec.count("msg 12"), row.tool ? 1u : 0u);
        EXPECT_EQ(rec.count("GEN_GR3D body 2"), row.tool ? 1u : 0u);
        EXPECT_EQ(rec.count("SOL_DEF mode 3"), row.tool ? 1u : 0u);
        EXPECT_EQ(err.find(row.message) != std::string::npos, true) << err;
        EXPECT_EQ(err.empty(), *row.message == '\0') << err;
    }
}

// Calls BILLET_CONTOUR directly with tasks of its own, so neither the fakes nor the shared task
// record are involved.
TEST(BilletContour, PointCountFollowsTheClosingPoint)
{
    using kalvix::contour::Point2;
    const Point2 eps{1e-6, 0.0};  // within the single-precision 1e-5
    // m is the expected point count. If the last point coincides with the one before it, the count
    // falls back to the last point that differs from it, so the repeated place is dropped
    // altogether: 9 points with places 8 and 9 alike give 7, and with 7, 8 and 9 alike give 6.
    // Segments are m / 2 rounded down, so 9 gives 4 and 7 gives 3. A last point equal to the first
    // changes nothing.
    const struct {
        const char* name;
        std::vector<Point2> points;
        std::int32_t m;
        std::int32_t segments;
    } rows[] = {
        {"distinct points", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}}, 8, 4},
        {"odd count", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 2}}, 9, 4},
        {"last point repeats the one before",
         {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {eps.x, 5}},
         7,
         3},
        {"two repeats at the end",
         {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 10}, {0, 10}},
         6,
         3},
        {"closing point repeats the first, not the one before",
         {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 0}},
         9,
         4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExtrusionTask task;
        task.contours.assign(3);
        kalvix::contour::Contour2D& c = task.contours(3);
        c.points = static_cast<std::int32_t>(row.points.size());
        c.xy.assign(c.points);
        for (std::int32_t i = 1; i <= c.points; ++i)
            c.xy(i) = row.points[static_cast<std::size_t>(i - 1)];
        kalvix::contour::Contour2D billet;
        ASSERT_TRUE(kalvix::driver::BILLET_CONTOUR(task, billet));
        EXPECT_EQ(billet.points, row.m);
        EXPECT_EQ(billet.segments, row.segments);
        // Only the counts shrink. The coordinates are copied in full, including the points left
        // out of the count, so the size of xy must not be taken for the number of points.
        ASSERT_EQ(billet.xy.size(), c.points);
        EXPECT_EQ(billet.xy(c.points).x, c.xy(c.points).x);
    }
    // Coinciding points that leave fewer than three: no billet.
    ExtrusionTask task;
    task.contours.assign(3);
    task.contours(3).points = 4;
    // With four equal points there is none that differs from the last, so the count cannot reach
    // three; the function returns false and the point count is 0.
    task.contours(3).xy.assign(4, Point2{1.0, 1.0});
    kalvix::contour::Contour2D billet;
    EXPECT_FALSE(kalvix::driver::BILLET_CONTOUR(task, billet));
    EXPECT_EQ(billet.points, 0);
}

TEST_F(StepLoop, HostMessagesWhileTheFlagIsSet)
{
    // Step 1 stays above the bound and step 2 settles, so the log holds one step that is followed
    // by another and one that leads into the final block.
    rec.speed_changes = {0.5, 0.0};
    rec.stored = [](ExtrusionTask& t) {
        t.level = 100;
        t.solver_type = 1;
        t.heat_task = 1;
        t.host_messages = 1;
        t.contours.assign(3);
        t.contours(3) = square_section();
    };
    calculate();
    // The slice runs from the tool body's message to the first CalcExitCode. The host is asked for
    // a stop after the step's store, so a stop finds that step already saved. Message 10 of step 1
    // shows viscosity change 1, as no earlier step has supplied one.
    const std::vector<std::string> first = {
        "msg 12",
        "GEN_GR3D body 2",
        "REOLOG_AVER",
        "PNORM",
        "msg 9",
        "SOL_DEF mode 1",
        "msg2 10 step 1 speed 0.500000 visc 1.000000",
        "DEL_NEPR 10.000000",
        "DVP_M",
        "msg 4",
        "REOLOG",
        "PERENOS_3D 2",
        "SOL_DEF mode 3",
        "PERENOS_3D 3",
        "REOLOG",
        "msg 1",
        "WRITE_TK3 level 200 handover 0",
        "CalcExitCode",
    };
    EXPECT_EQ(calls_between("msg 12", "CalcExitCode"), first);
    // Message 10 of step 2 carries the flow-stress change of step 1.
    EXPECT_EQ(rec.count("msg2 10 step 2 speed 0.000000 visc 0.500000"), 1u);
    // The final block asks the host once more, after INT_MAIN and before the finished store. A
    // stop at that point leaves the store at level 200. CalcExit comes last, after the finished
    // store.
    const std::vector<std::string> last = {"PNORM",        "REOLOG_AVER", "INT_MAIN", "CalcExitCode",
                                           "msg 1",        "WRITE_TK3 level 1000 handover 0", "CalcExit"};
    EXPECT_EQ(std::vector<std::string>(rec.calls.end() - 7, rec.calls.end()), last);
}

// INT_MAIN moves the nodes of the profile's end; the store at level 1000 gets
// its results with the workpiece as solved, not as moved.
TEST_F(StepLoop, TheFinishedStoreHoldsTheSolvedMeshAndTheIntegralResults)
{
    driver_state().seam = rec.seam();
    kalvix::driver::DriverSeam& s = driver_state().seam;
    // The recorder's own load is kept and run first, because it supplies the node count that the
    // coordinates are sized by.
    const auto load = s.read_tk3;
    s.read_tk3 = [load](ExtrusionTask& t, Mesh3D& mesh, const FaceRuleTable& wedge, const FaceRuleTable& tetra) {
        load(t, mesh, wedge, tetra);
        mesh.grid.coord.assign(mesh.grid.nodeCount);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            mesh.grid.coord(i) = {1.0 * i, 2.0 * i, 3.0 * i};
    };
    // Lowers every node by 0.5. If the moved mesh were stored, node 1 would come back with z = 2.5
    // in place of 3.
    s.int_main = [](ExtrusionTask& t, Mesh3D& mesh) {
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            mesh.grid.coord(i).z -= 0.5;
        t.profile_result(1) = 0.25;
        t.profile_result(2) = 1.5;
    };
    std::vector<double> stored_z;
    double offset = 0.0, twist = 0.0;
    // Step stores arrive here as well, at level 200, and are passed over. This fake takes the
    // place of the recorder's, so step_stores says nothing in this test.
    s.write_tk3 = [&](ExtrusionTask& t, Mesh3D& mesh, const FaceRuleTable&) {
        if (t.level != 1000)
            return;
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            stored_z.push_back(mesh.grid.coord(i).z);
        offset = t.profile_result(1);
        twist = t.profile_result(2);
    };
    HostCall call;
    call.state = 100;
    call.run();
    EXPECT_EQ(call.state, 1000);
    // The list grows with each store at level 1000, so 15 entries for the 15 nodes also show that
    // there was exactly one.
    ASSERT_EQ(stored_z.size(), 15u);
    for (std::size_t i = 0; i < stored_z.size(); ++i)
        EXPECT_EQ(stored_z[i], 3.0 * static_cast<double>(i + 1)) << "node " << i + 1;
    EXPECT_EQ(offset, 0.25);
    EXPECT_EQ(twist, 1.5);
}

TEST_F(StepLoop, AHostStopLeavesTheLastStepStored)
{
    // The change value never settles, so the loop can end early only through the host's stop.
    rec.speed_changes = {1.0};
    rec.stop_from = 3;
    rec.stored = [](ExtrusionTask& t) {
        t.level = 100;
        t.host_messages = 1;
    };
    const HostCall call = calculate();
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.state, 200);
    EXPECT_EQ(task.level, 200);
    // The stop from step 3 is noticed after that step's store, so three steps are kept and not
    // two.
    EXPECT_EQ(rec.step_stores, 3);
    EXPECT_EQ(rec.count("INT_MAIN"), 0u);
    // The call ends right after the answer to CalcExitCode; CalcExit is left to the finished case.
    EXPECT_EQ(rec.calls.back(), "CalcExitCode");
    EXPECT_EQ(rec.count("CalcExit"), 0u);
}

TEST_F(StepLoop, AChangeValueThatIsNotANumberEndsTheCallUnfinished)
{
    // In the third row a limit of 3 allows 2 steps, so step 2 is both the last one allowed and the
    // one with the bad value. The message about the value has to win over the one about the step
    // limit.
    const struct {
        const char* name;
        std::vector<double> speed;
        std::vector<double> temp;
        std::int16_t max_steps;
        std::int32_t steps;
    } rows[] = {
        {"speed change in step 2", {1.0, nan}, {0.0}, 30, 2},
        {"temperature change in step 1", {0.0}, {nan}, 30, 1},
        {"in the last step allowed", {1.0, nan}, {0.0}, 3, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        rec = Recorder{};
        rec.speed_changes = row.speed;
        rec.temp_changes = row.temp;
        // The row with a bad temperature change is the one that needs the heat part, since the
        // change value comes from there.
        const bool heat = std::isnan(row.temp[0]);
        rec.stored = [&](ExtrusionTask& t) {
            t.level = 100;
            t.max_steps = row.max_steps;
            t.heat_task = heat ? 1 : 0;
        };
        testing::internal::CaptureStderr();
        const HostCall call = calculate();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("RUNCPP: step " + std::to_string(row.steps) + ": a change value is not a number"),
                  std::string::npos)
            << err;
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.state, 200);
        EXPECT_EQ(task.level, 200);
        // The step with the bad value is still stored before the call ends, so the count includes
        // it.
        EXPECT_EQ(rec.step_stores, row.steps);
        EXPECT_EQ(rec.count("INT_MAIN"), 0u);
        EXPECT_EQ(rec.count("WRITE_TK3 level 1000 handover 0"), 0u);
    }
}

// Argument 3 gives the level of the store as the call leaves it, on every way
// a calculate call ends: 1000 when it stored the finished task, 200 once a
// step's store has committed (the loop's limits, a change value that is not a
// number, the host's stop in the loop or after it, a stop in a later step),
// and the level the host passed when the call stored nothing (a stop before
// the first step's store, a model the load refuses).
TEST_F(StepLoop, ArgumentThreeIsTheLevelTheStoreHoldsOnEveryEnd)
{
    // Builds a SOLVER that ends the call by a fatal stop in the given step. `step` is captured by
    // value because the returned function outlives the parameter. A stop in step 3 leaves two
    // stores and state 200; in step 1 it leaves none, and the 100 passed in stays.
    const auto stop_in = [](std::int32_t step) {
        return [step](Mesh3D&, ExtrusionTask& t, const kalvix::elements::ElementTypeTable&, const FaceRuleTable&) {
            if (t.step == step)
                platform::fatal_stop("SOLVER: forced stop");
        };
    };
    kalvix::step::SolverEnd at_limit;
    at_limit.pass_limit = true;
    const struct {
        const char* name;
        std::vector<double> speed;  // the speed change of steps 1, 2, ...
        std::int32_t host_stop;     // 1: in the loop from step 2, 2: after the last step
        // Changes single fakes once the recorder's seam is in place. Rows that need no change
        // leave it empty.
        std::function<void(kalvix::driver::DriverSeam&)> bind;
        std::int32_t result, state, step_stores;
    } rows[] = {
        {"finished", {1.0, 0.0}, 0, {}, 0, 1000, 2},
        {"the pass limit", {0.0}, 0, [&](auto& s) { s.solver_end = [=] { return at_limit; }; }, 1, 200, 1},
        {"the step limit", {1.0}, 0, {}, 1, 200, 29},
        {"a speed change that is not a number", {1.0, nan}, 0, {}, 1, 200, 2},
        {"the host's stop in the loop", {1.0}, 1, {}, 1, 200, 2},
        {"the host's stop after the last step", {1.0, 0.0}, 2, {}, 1, 200, 2},
        {"a stop in step 3", {1.0}, 0, [&](auto& s) { s.solver = stop_in(3); }, 1, 200, 2},
        {"a stop in step 1", {1.0}, 0, [&](auto& s) { s.solver = stop_in(1); }, 1, 100, 0},
        {"a model the load refuses", {1.0}, 0,
         [](auto& s) { s.stored_model_fault = [](const Mesh3D&) { return std::string("a folded wedge"); }; }, 1,
         100, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        rec = Recorder{};
        rec.speed_changes = row.speed;
        rec.stored = [&](ExtrusionTask& t) {
            t.level = 100;
            // The host's stop is looked for together with the messages, so the stop rows set the
            // flag.
            t.host_messages = row.host_stop > 0 ? 1 : 0;
        };
        driver_state().seam = rec.seam();
        kalvix::driver::DriverSeam& s = driver_state().seam;
        if (row.host_stop == 1)
            rec.stop_from = 2;
        // Reports a stop only once INT_MAIN is in the log, which places it between the integral
        // results and the finished store. Both steps are then stored, yet the state stays 200.
        if (row.host_stop == 2)
            s.exit_code = [this] { return rec.count("INT_MAIN") > 0 ? 1 : 0; };
        // An empty std::function throws when it is called, so it is tested first.
        if (row.bind)
            row.bind(s);
        HostCall call;
        call.state = 100;
        testing::internal::CaptureStderr();
        call.run();
        // Ends the capture and drops the text; the messages themselves are checked in the tests
        // above.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(call.result, row.result);
        EXPECT_EQ(call.state, row.state);
        EXPECT_EQ(rec.step_stores, row.step_stores);
    }
}

}  // namespace
