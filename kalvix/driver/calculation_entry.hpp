// The calculation entry: RUNCPP (declared in kalvix/exports.hpp) with its
// set-up and its two phases.
//
// A host runs one calculation in two calls.  The prepare call (state argument
// below 100) meshes the sections of the contour file, builds the workpiece and
// stores the task at level 100; the calculate call (100 or more), often in a
// fresh process, restores the task from the store, runs the step loop
// (step_loop.hpp) and stores it at level 1000.  A calculate call on a task at
// level 1000 first gives the workpiece the node values of the prepared model
// again (RESTORE_PREPARED_START), so that it repeats the first one.  Between
// the calls the task lives in the result storage named by the task name
// (INIELEM sets host_storage 1 at every call).
//
// Set-up at every call (SET_UP_CALL): INIELEM; argument 1 := 1;
// viewer_handover, stop_code, host_messages := 0; grid3d_mode := layer_level
// (4) for every process type; mesh_level 5 (model::entry_mesh_level); the
// tool body's number 0; level := argument 3;
// process_type, heat_task (the first byte of argument 5); the reals:
//
//   6 extrusion_velocity   7 temp_billet          8 temp_tool
//   9 heat_length         10 temp_third          11 friction(1..3)
//  12 top_zone_length     13 tool_length(1)      14 host_len14
//  15 middle_zone_length  16 host_len16          17 sigma_switch
//  18 tool_length(2)      19 tool_length(3)      20 tool_length(4)
//  21 host_len21          22 host_len22          23 host_len23
//
// contour_file := argument 26, task_name and title := argument 24, each cut or
// padded to 60 characters; work_dir := the current directory followed by "/",
// or blank (the current directory) when that does not fit in 60 characters;
// preheat_grid := room for one grid; the current law (choose_current_law):
// built-in entry 1 when the table length (argument 29) is 0 or less, else the
// host's table "Brevola material db" with the heat constants of arguments 31,
// 32 and 33 in law_therm(1), law_therm(3) and law_therm(2).
//
// Prepare phase: message 6; RUN_PREPARE_2D (GEN_2D_MECH, READ_FILE_2D_EXP,
// DATA_INPUT_CALC); RUN_PREPARE_3D (the workpiece's number 1, GEN_GR3D);
// level 100; viewer_handover 1; message 1; WRITE_TK3; argument 1 := 0.  The
// files written beside the store ("extrud.tk2", "visual.tmp", "fem.tmp",
// "sigma.fem") are held back and replace the earlier ones after the store has
// committed (kalvix/taskfile/held_files.hpp); one that cannot (a folder of its
// name, say) is named on standard error and to the host's document ("RUNCPP:
// a file beside the store keeps its earlier contents: extrud.tk2: ...; the
// store "bar" is written"), and the call completes: the store is the new
// one.  A fatal
// stop anywhere in the call's set-up or prepare phase throws
// (platform::StopsThrow) and comes back to the call, which removes the held
// files, returns every module state to that at library load
// (reset_after_stop) and is refused: argument 1 is 1, argument 3 unchanged,
// "the prepare phase stopped: " and the stop's text on standard error and to
// the host's document.  The store and "extrud.tk2" of an earlier call stay as
// they were.
//
// The calculate call runs its set-up and its phase under stops that throw in
// the same way, with the files beside the store held until each store (every
// pass and step stores the task at level 200) has committed: a stop anywhere
// in it (the load, a solution, a store or a file beside it that cannot be
// written) resets every module state and ends the call with argument 1 at 1.
// Before any store committed it is refused ("the calculation stopped: " and
// the stop's text), argument 3 unchanged, the store and the files beside it
// as they were; after one, "RUNCPP: the calculation stopped: ..." says that
// the store holds the task of its last step stored, at level 200, with its
// files beside it, and argument 3 := 200.  No stop of a call ends the
// process.
//
// Calculate phase: READ_TK3.  A load that found no store (missing or
// unreadable), or a store without a workpiece, is refused as CHECK_CALL
// refuses (argument 1 at 1, argument 3 unchanged, "the task store "bar"
// cannot be read (missing or unreadable): nothing is calculated" on standard
// error and to the host's document): no step runs on what memory holds.  A workpiece that the check at
// the end of the prepare call would not have stored (the seam's
// stored_model_fault: the grid's layout, then model::grid3d_shape_fault) is
// refused like a stop in the load, naming the store and the check's text
// (the first folded wedge and its place), before any step.  Otherwise
// RUN_STEPS, after which the store holds a step: argument 3 := 200 on every
// way on from there but the finished store.  A loop that ended unsettled (a
// change value not a number) leaves argument 1 at 1; one whose last step
// ended on its pass limit unsettled (pass_limit, step_loop.hpp) sets argument
// 1 := 1 and ends like a finished call without its store at level 1000 (a
// later calculate call goes on from that store); else argument 1 := 0, the
// stop question (while host_messages is 1), and on a stop (in the loop or
// here) argument 1 := 1 and the call returns at once.  Else level 1000,
// message 1, WRITE_TK3, argument 3 := 1000.
//
// End of a call that was not stopped: argument 3 := level; CalcExit while
// host_messages is 1 (it ends the calling thread).  So argument 3 is the
// level the store holds on every way a calculate call ends; a refusal before
// anything is stored leaves it as the host passed it.  Messages 6 and 1 are sent
// only while host_messages is 1, which no call of RUNCPP sets.
//
// First of all, a call made while another runs in the process (from another
// thread of the host, or from within the host's handling of a message) is
// refused at once with "another calculation is running in this process",
// without touching anything: the library keeps the state of one calculation.
//
// Then, before anything is set up, CHECK_CALL checks the call's arguments
// and the files it reads first, and a call it refuses ends at once: argument
// 1 is 1, argument 3 unchanged, nothing is built, read further or written,
// and the message goes to standard error and to the host's document
// (CalcSyncMsg).  Refused, the
// first problem in this order:
//   prepare call: a process type other than 1 to 9; a real argument that is
//     not a number, a velocity of 0 or less, a length or heat-transfer
//     coefficient below 0, a friction factor outside 0 to 1, a process length
//     of 0.05 mm or less (join_match_distance: the 3D build merges nodes
//     closer than that), a middle zone length of 0.01 mm or less for the
//     three-zone types 3, 4 and 6;
//   every call: a text length outside 0 to 60, a text with a control
//     character, a blank task name or one of 60 characters or more (the store
//     holds 59); the host's table (argument 29 above 0) with a header axis
//     count below 2 or that host_table_fault refuses with its value rules, a
//     heat constant that is not a number, or, without a table, a
//     "material.reo" that cannot be read;
//   prepare call: a task name that names a folder or lies in one that does not
//     exist, a blank contour file name, a contour file that
//     section_file_fault refuses, a section field under two dies or without
//     a contour 3, under two dies (types 3, 4, 6) a first edge radius
//     (argument 14, the lower die's) above a third of the thinnest wall of
//     the file's workpiece (model::section_file_thinnest_wall: a U channel
//     of 1.5 mm walls lost 1.14 % of its flux at 1 mm), and last a process
//     length outside the shares shortest_billet_share to
//     longest_billet_share of the full profile length of the file's
//     workpiece (kalvix/model/grid_builder.hpp).
// A calculate call takes its process type and reals from the store, and
// refuses a store it cannot load (above).
#pragma once

#include "kalvix/driver/driver_state.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvix::driver {

// The layer level the set-up gives the model builder (grid3d_mode), the
// lowest at which a round bar extruded at R = 4 keeps the flux through every
// cross-section within 1 % of the ram's and its ram pressure between the
// ideal work and the flat-die estimate.  At level 1 one element layer spans
// the billet and the section fluxes stray by up to 16 %, at level 2 by 6 %;
// level 3 holds the fluxes but its pressure from the power of the flow lies
// above the flat-die estimate and that from the contact stresses 21 % below
// it; level 5 takes the iterative solver past ten thousand iterations a
// pass.
inline constexpr std::int8_t layer_level = 4;

// The arguments of one RUNCPP call, by the positions of the call.
struct CallArguments {
    std::int32_t process_type = 0;                  // 2
    std::int32_t state = 0;                         // 3 (at entry)
    std::int8_t heat_byte = 0;                      // 5
    double real[24] = {};                           // real[6] .. real[23]: arguments 6 to 23
    std::string_view task_name;                     // 24
    std::int32_t task_name_length = 0;              // 25
    std::string_view contour_file;                  // 26
    std::int32_t contour_file_length = 0;           // 27
    const std::int32_t* material_header = nullptr;  // 28
    std::int32_t table_length = 0;                  // 29
    const double* material_table = nullptr;         // 30
    double heat1 = 0.0;                             // 31
    double heat3 = 0.0;                             // 32
    double heat2 = 0.0;                             // 33
};

// The process types the driver knows.
inline constexpr std::int32_t first_process_type = 1;
inline constexpr std::int32_t last_process_type = 9;

// The first thing that refuses the call, as its message ("argument 6,
// extrusion velocity = 0, must be > 0"); empty when the call can go ahead.
std::string CHECK_CALL(const DriverState& d, const CallArguments& args);

// The text of a (characters, length) argument: empty for a null address or a
// length below 1.
std::string_view text_argument(const char* text, std::int32_t length);

// The work_dir field of a current directory: the directory with "/" appended
// when the two fit in 60 characters, else blank.
std::string work_dir_text(const std::string& directory);

// The set-up of every call; `result` is argument 1.
void SET_UP_CALL(DriverState& d, const CallArguments& args, std::int32_t& result);

// The two parts of the prepare phase.
void RUN_PREPARE_2D(DriverState& d);
void RUN_PREPARE_3D(DriverState& d);

// The start of a calculate call on a finished task (level 1000): the node
// values the prepare call stored, so that the call runs from the start the
// first calculate call had and comes to its result.  The model is built again
// from the loaded task (GEN_GR3D on a copy of the task, through the seam) and
// its node values replace the workpiece's solution, passed through the
// store's node-field codec as a load of the prepared store passes them.  When
// the built grid is not the loaded one (nodes, places, codes, elements, bit
// for bit) the workpiece keeps the stored solution, a message on standard
// error says so, and the result is false.
bool RESTORE_PREPARED_START(DriverState& d);

// A whole call: the check, then set-up and the phase that argument 3
// selects.  `result` and `state` are arguments 1 and 3.
void RUN_CALL(DriverState& d, const CallArguments& args, std::int32_t& result, std::int32_t& state);

}  // namespace kalvix::driver
