/*
 * Takes a calculation from its restored task to its end: optional pre-heating and tool body, then
 * steps until the changes settle, the host stops it or a limit is met. All state lives in
 * DriverState, and its seam carries the calls to the other components, so the order of those calls
 * is the main thing kept here. STEP returns nothing; it leaves its change values in the task,
 * where RUN_STEPS reads them to decide whether to go on. The task level is raised before the calls
 * that receive the task, so that they see the new stage.
 */
#include "kalvix/driver/step_loop.hpp"

#include "platform/c_text.hpp"
#include "platform/f32.hpp"
#include "platform/trace.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace kalvix::driver {

namespace {

// PERENOS_3D selectors.
constexpr std::int32_t transfer_all_but_temperature = 1;
constexpr std::int32_t transfer_all = 2;
constexpr std::int32_t transfer_temperature = 3;

// SOL_DEF modes.
constexpr std::int32_t mode_flow = 1;
constexpr std::int32_t mode_heat = 3;

constexpr std::int32_t solver_direct = 1;
constexpr std::int32_t solver_iterative = 2;

// GEN_GR2D's two mesh-size counts for the billet.
constexpr std::int32_t billet_divisions = 48;

// The step loop's own bounds: the speed change of a step and the largest
// temperature change of its heat part.
constexpr double step_speed_bound = platform::f32(0.001);
// 5.0 is exact in single precision, so it needs no rounding, unlike 0.001 above.
constexpr double step_temp_bound = 5.0;

double distance(const contour::Point2& a, const contour::Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A change value in a message: three significant digits, in the "C" locale.
std::string change_text(double v)
{
    // The locale object must be alive while snprintf runs, otherwise the decimal sign could follow
    // the host's locale. A value of 0.00018349 gives "0.000183".
    const platform::CNumericLocale c_numbers;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

// A calculation that ends unsettled says so on standard error and to the
// host's document, in one line that the document's message (156 bytes) holds
// whole as long as the residual is within its tolerance.
void report_unsettled(const DriverState& d, const std::string& what)
{
    const std::string text = "RUNCPP: unsettled after " + what + "; stored at level 200, unfinished";
    platform::trace(text);
    d.seam.sync_msg(text);
}

// The figures come from the solver's own end record, not from the task. The residual is appended
// just when it is over its tolerance, which keeps the usual line short enough for the host's
// message.
std::string solver_end_text(const step::SolverEnd& e)
{
    std::string text = std::to_string(e.passes) + " passes (the pass limit): speed change " +
                       change_text(e.speed_change) + ", viscosity change " + change_text(e.visc_change) +
                       ", bound " + change_text(step::solver_change_bound);
    if (e.residual > e.tolerance)
        text += ", residual " + change_text(e.residual) + " over " + change_text(e.tolerance);
    return text;
}

std::string step_limit_text(const ExtrusionTask& task, std::int32_t steps)
{
    return std::to_string(steps) + " steps (the step limit): speed change " + change_text(task.speed_change) +
           ", bound " + change_text(step_speed_bound) + "; temperature change " + change_text(task.temp_change) +
           ", bound " + change_text(step_temp_bound);
}

// Skipping the stage is not an error: the caller goes on to its message and the tool body in
// either case.
void PREHEAT_STAGE(DriverState& d)
{
    ExtrusionTask& task = d.task();
    const ElementTables& t = d.tables();
    if (!BILLET_CONTOUR(task, d.billet)) {
        const std::int32_t n = task.contours.size() >= 3 ? task.contours(3).points : 0;
        platform::trace("RUNCPP: the billet contour (contour 3) has " + std::to_string(n) +
                        " points, too few to mesh: the pre-heating stage is skipped");
        return;
    }
    // An existing first grid is reused, and the array is sized here just when it is empty, because
    // element 1 is handed to the mesher next.
    if (task.preheat_grid.size() < 1)
        task.preheat_grid.assign(1);
    std::int32_t n1 = billet_divisions;
    std::int32_t n2 = billet_divisions;
    d.seam.gen_gr2d(task.preheat_grid(1), d.billet, n1, n2);
    d.seam.pre_heat_main(d.workpiece, task, t.ET_TRI6_7, t.ET_TRI6_15);
}

// One step: material values, power integral, velocities, heat part, flow
// stress and the store.
void STEP(DriverState& d, bool heat)
{
    ExtrusionTask& task = d.task();
    const ElementTables& t = d.tables();
    const DriverSeam& s = d.seam;
    s.reolog_aver(d.workpiece, task);
    s.pnorm(d.workpiece, t.FR_WEDGE15, task);
    gated_message(d, msg_step_started);
    if (task.solver_type == solver_direct) {
        s.sol_def(d.workpiece, t, mode_flow, task);
        // This is sent before the REOLOG calls below receive visc_change, so the viscosity figure
        // is still the one from the step before.
        if (task.host_messages == 1)
            s.async_msg2(msg_direct_step, task.step, task.speed_change, task.visc_change);
        task.level = elements::level_step_stored;
        s.del_nepr(d.workpiece, task.nepr_par(1), task.nepr_par(2), task.extrusion_velocity);
        s.dvp_m(d.workpiece);
    } else if (task.solver_type == solver_iterative) {
        s.solver(d.workpiece, task, t.ET_WEDGE15, t.FR_WEDGE15);
    }
    if (heat) {
        gated_message(d, msg_heat_part);
        // With the heat part on, REOLOG runs twice in a step: here on the new velocities, and
        // again after the temperatures have come back from the tool body, so that the stored flow
        // stress belongs to the stored temperatures.
        s.reolog(d.workpiece, task, t.ET_WEDGE15, task.visc_change);
        // After step 1 the temperatures are left out, because the tool body already holds those of
        // its last heat solution and the workpiece values would overwrite them.
        s.perenos_3d(d.workpiece, d.tool, task.step == 1 ? transfer_all : transfer_all_but_temperature);
        s.sol_def(d.tool, t, mode_heat, task);
        s.perenos_3d(d.tool, d.workpiece, transfer_temperature);
    }
    s.reolog(d.workpiece, task, t.ET_WEDGE15, task.visc_change);
    // The direct branch has set this level already, but the other branches do not set it here, and
    // the store written next takes the task with it. The step number is raised after the store, so
    // the task is stored with the number of the step just run.
    task.level = elements::level_step_stored;
    gated_message(d, msg_data_stored);
    s.write_tk3(task, d.workpiece, t.FR_WEDGE15);
}

}  // namespace

bool BILLET_CONTOUR(const ExtrusionTask& task, Contour2D& billet)
{
    if (task.contours.size() < 3)
        return false;
    const Contour2D& section = task.contours(3);
    const std::int32_t n = section.points;
    // The array may be shorter than the point count claims, so both are tested before point n is
    // read.
    if (n < 3 || section.xy.size() < n)
        return false;
    const double tiny = platform::f32(1e-5);
    std::int32_t m = n;
    // Written as a negated comparison, so a distance that is not a number also goes to the count.
    // For five points A B C D D the gaps AB, BC, CD and DA count and DD does not: apart is 4, m is
    // 3, and segments becomes 1.
    if (!(distance(section.xy(n), section.xy(n - 1)) > tiny)) {
        std::int32_t apart = 0;
        for (std::int32_t i = 1; i <= n; ++i)
            if (distance(section.xy(i), section.xy(i < n ? i + 1 : 1)) >= tiny)
                ++apart;
        m = apart - 1;
    }
    if (m < 3)
        return false;
    // All n points are copied even when m is smaller, so the array can be longer than the contour.
    // Readers have to go by billet.points, not by the array size.
    billet.xy.assign(n);
    for (std::int32_t i = 1; i <= n; ++i)
        billet.xy(i) = section.xy(i);
    billet.flags.assign(n, -1);
    billet.points = m;
    billet.segments = m / 2;
    return true;
}

StepsEnd RUN_STEPS(DriverState& d)
{
    ExtrusionTask& task = d.task();
    const DriverSeam& s = d.seam;
    const bool heat = task.heat_task == 1;
    if (heat) {
        // A lower level skips the pre-heating alone; the message and the tool body still follow.
        if (task.level >= elements::level_prepared)
            PREHEAT_STAGE(d);
        s.async_msg(msg_preheat_done);
        d.tool.body = 2;
        s.gen_gr3d(d.tool, task, d.tables());
    }

    // These start well above the speed bound of 0.001, so a step that leaves speed_change
    // untouched cannot pass as settled. temp_change is not reset here.
    task.speed_change = 1.0;
    task.visc_change = 1.0;
    task.stress_change = 1.0;
    task.slide_frac = platform::f32(0.05);
    task.slide_rest = 1.0 - task.slide_frac;
    // The loop is bounded by both the count and the array, so a count larger than the array does
    // not lead past its end.
    for (std::int32_t k = 1; k <= d.workpiece.surfCount && k <= d.workpiece.surfNode.size(); ++k)
        d.workpiece.surfNode(k).surfValue = static_cast<float>(task.surface_value);

    for (;;) {
        STEP(d, heat);
        // The number of the step just run is kept for the messages, because task.step moves on to
        // the next one before the stop rules are applied.
        const std::int16_t done = task.step;
        task.step = static_cast<std::int16_t>(task.step + 1);
        if (task.host_messages == 1)
            task.stop_code = s.exit_code();
        // The test stands outside the question to the host. While host_messages is not 1 it sees
        // the stop_code the task already had.
        if (task.stop_code == 1)
            return StepsEnd::host_stop;
        // This must precede the bounds test: comparisons with a NaN are false, so the loop would
        // take it for an ordinary unsettled step and go on to the step limit.
        if (std::isnan(task.speed_change) || std::isnan(task.temp_change)) {
            platform::trace("RUNCPP: step " + std::to_string(done) +
                            ": a change value is not a number (speed change " + std::to_string(task.speed_change) +
                            ", temperature change " + std::to_string(task.temp_change) +
                            "): the calculation ends unfinished at level 200");
            return StepsEnd::unsettled;
        }
        const bool settled = task.temp_change <= step_temp_bound && task.speed_change <= step_speed_bound;
        if (!settled && task.step < task.max_steps)
            continue;
        // The last step: its passes and the loop's own change values must
        // have settled for the calculation to be finished.
        if (task.solver_type == solver_iterative) {
            // This is asked before the settled test, so a last step whose solver ran out of passes
            // ends as pass_limit even when both change values are within their bounds.
            if (const step::SolverEnd e = s.solver_end(); e.pass_limit) {
                report_unsettled(d, solver_end_text(e));
                return StepsEnd::pass_limit;
            }
        }
        if (!settled) {
            report_unsettled(d, step_limit_text(task, done));
            return StepsEnd::pass_limit;
        }
        break;
    }

    s.pnorm(d.workpiece, d.tables().FR_WEDGE15, task);
    // The highest and lowest temperature (and the mean flow stress) of the
    // field the store holds, not of the field the last step started from.
    s.reolog_aver(d.workpiece, task);
    // The level is set before INT_MAIN receives the task, so the final block works at the finished
    // level.
    task.level = elements::level_finished;
    Mesh3D traced = d.workpiece;
    s.int_main(task, traced);
    return StepsEnd::finished;
}

}  // namespace kalvix::driver
