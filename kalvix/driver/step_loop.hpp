// The step loop of a calculate call: RUN_STEPS.
//
// RUN_STEPS works on the driver's records (driver_state.hpp) right after the
// task and the workpiece have been restored from the store, every call to
// another component going through the driver's seam:
//
// With the heat task on (heat_task exactly 1; 255 is off):
//   1. at a task level of 100 or more, the pre-heating stage: the billet
//      section contour(3) becomes the billet contour (BILLET_CONTOUR), GEN_GR2D
//      meshes it into preheat_grid(1) with the counts 48 and 48, and
//      PRE_HEAT_MAIN heats the workpiece; a contour(3) of fewer than 3 points
//      (or a billet contour that keeps fewer than 3) skips the stage with a
//      message on standard error;
//   2. message 12, whatever host_messages holds;
//   3. the tool body (body 2) is built by GEN_GR3D.
// Initial values: speed_change, visc_change and stress_change 1.0; slide_frac
// the single-precision 0.05 and slide_rest 1 - slide_frac; the surfValue of
// every surface node of the workpiece := surface_value (32 bits).
// Each step:
//   REOLOG_AVER; PNORM; message 9;
//   solver_type 1: SOL_DEF mode 1, message 10 (step, speed_change and the
//     visc_change of the previous step), level 200, DEL_NEPR into nepr_par(1..2)
//     with the ram speed, DVP_M;
//   solver_type 2: SOLVER (which sends its own messages and stores the task);
//   any other solver type solves nothing;
//   heat part (heat task on): message 4, REOLOG, PERENOS_3D workpiece -> tool
//     body with selector 2 in step 1 (temperatures as well) and 1 after, SOL_DEF
//     mode 3 on the tool body, PERENOS_3D tool body -> workpiece with selector 3
//     (temperatures alone);
//   REOLOG (visc_change); level 200; message 1; WRITE_TK3; step := step + 1;
//   the stop question (CalcExitCode into stop_code) while host_messages is 1.
// Stop rule after each step, in this order:
//   stop_code 1                       -> host_stop (level 200, no final block)
//   speed_change or temp_change NaN   -> unsettled (level 200, no final block,
//                                        a message names the step)
//   temp_change <= 5.0 and speed_change <= 0.001 (single precision), or
//   step >= max_steps (16 bits)       -> the last step:
//     with solver type 2, SOLVER ended its passes on its pass limit
//     unsettled (solver_end)          -> pass_limit
//     the change values above         -> pass_limit (the step limit reached
//     those bounds                       unsettled)
//     else                            -> final block
// so one call runs at most max_steps - 1 steps (29 for the default 30) and at
// least one.  Without the heat task temp_change keeps the value it had when
// the loop began.  A pass_limit end leaves the store of the last step (level
// 200) and no final block, with one line on standard error and to the host's
// document (sync_msg): "RUNCPP: unsettled after 31 passes (the pass limit):
// speed change 0.0151, viscosity change 0.000183, bound 0.005; stored at
// level 200, unfinished" (the residual and its tolerance follow the bound when
// the residual is the one over), or after the steps "... 29 steps (the step
// limit): speed change 1, bound 0.001; temperature change 7.5, bound 5; ...".
// A SOLVER that meets its pass limit in a step before the last is followed by
// the next step's SOLVER, which goes on from its velocities.
// Final block: PNORM; REOLOG_AVER, so that the highest and lowest
// temperature of the integral results (and the mean flow stress) are those
// of the field the store at level 1000 holds, not of the field the last step
// started from; level 1000; INT_MAIN on a copy of the workpiece.  The
// integral results trace the profile's free end and move its nodes; the copy
// takes those moves, so that the workpiece, which the store at level 1000
// holds, stays the mesh its fields were solved on, and a later calculate call
// starts from that mesh.
//
// The host messages other than 12 are sent only while host_messages is 1,
// which no call of RUNCPP sets: through RUNCPP only message 12 reaches the
// host.
#pragma once

#include "kalvix/driver/driver_state.hpp"

#include <cstdint>

namespace kalvix::driver {

// How the loop ended.
enum class StepsEnd {
    finished,   // the final block ran; level 1000
    host_stop,  // the host answered the stop question with 1; level 200
    unsettled,  // a change value was not a number; level 200
    pass_limit, // the last step ended on its pass or step limit unsettled; level 200
};

StepsEnd RUN_STEPS(DriverState& d);

// The billet contour of the pre-heating stage from the task's contour(3): all
// n points with the flag -1; point count m = n when point n lies more than
// 1e-5 (single precision) from point n - 1, else the number of points that
// lie at least 1e-5 from their successor (point 1 after point n) less 1;
// segments m / 2.  False, with `billet` untouched, when contour(3) is absent
// or holds fewer than 3 points, or when m is below 3.
bool BILLET_CONTOUR(const ExtrusionTask& task, Contour2D& billet);

}  // namespace kalvix::driver
