// The driver's module state and the library's binding of its seam.
#include "kalvix/driver/driver_state.hpp"

#include "kalvix/contour/contour_state.hpp"
#include "kalvix/elements/material.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/contour_file.hpp"
#include "kalvix/model/section_check.hpp"
#include "kalvix/step/step_data.hpp"
#include "kalvix/taskfile/held_files.hpp"
#include "ulmaxa/exports.hpp"
#include "vembly/exports.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kalvix::driver {

namespace {

// Returns the path getcwd gives, or an empty string when it cannot be had, so a caller must treat
// empty as "no directory known". The path may be of any length here; fitting it to a field is left
// to the caller.
std::string process_directory()
{
    std::vector<char> buffer(256);
    // getcwd fails with ERANGE when the path and its closing zero do not fit, and only that
    // failure is worth another try. The buffer doubles from 256 to 512 and so on; at 1048576 it
    // still doubles once, so the last try has 2097152 bytes.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

// Builds a new seam on each call. The lambdas capture nothing, so copies of the seam are
// interchangeable and any state lives in the modules they call. Their main work is to unpack
// ElementTables into the argument order each library routine wants.
DriverSeam library_seam()
{
    DriverSeam s;
    s.inielem = [](ElementTables& t, ExtrusionTask& task) {
        elements::INIELEM(t.ET_WEDGE15, t.ET_TRI6_7, t.ET_TRI6_15, t.ET_TETRA10, t.FR_TETRA10, t.FR_WEDGE15, task);
    };
    // The heat constants travel as heat1, heat3, heat2, the order of arguments 31 to 33. All three
    // are doubles, so a swap would compile without a warning.
    s.material = [](ExtrusionTask& task, MaterialTable& materials, const std::int32_t* header,
                    std::int32_t table_length, const double* table, double heat1, double heat3, double heat2) {
        elements::choose_current_law(task, materials, header, table_length, table, heat1, heat3, heat2);
    };
    s.data_input_calc = [](ExtrusionTask& task) { elements::DATA_INPUT_CALC(task); };
    s.reolog_aver = [](const Mesh3D& mesh, ExtrusionTask& task) { elements::REOLOG_AVER(mesh, task); };
    s.reolog = [](Mesh3D& mesh, ExtrusionTask& task, const ElementTypeTable& type, double& change) {
        elements::REOLOG(mesh, task, type, change);
    };
    s.del_nepr = [](Mesh3D& mesh, double& largest, double& norm, const double& velocity) {
        elements::DEL_NEPR(mesh, largest, norm, velocity);
    };
    s.dvp_m = [](Mesh3D& mesh) { elements::DVP_M(mesh); };

    // box decays to a pointer, so the compiler does not check its size: the caller must supply
    // four doubles.
    s.gen_2d_mech = [](ExtrusionTask& task, double box[4]) {
        model::GEN_2D_MECH(task, box[0], box[1], box[2], box[3]);
    };
    s.gen_gr3d = [](Mesh3D& mesh, ExtrusionTask& task, const ElementTables& t) {
        model::GEN_GR3D(mesh, task, t.FR_WEDGE15, t.FR_TETRA10, t.ET_TRI6_7, t.ET_WEDGE15, t.ET_TETRA10);
    };
    s.perenos_3d = [](const Mesh3D& source, Mesh3D& target, std::int32_t selector) {
        model::PERENOS_3D(source, target, selector);
    };
    s.gen_gr2d = [](Grid2D& grid, Contour2D& c, std::int32_t& n1, std::int32_t& n2) {
        contour::GEN_GR2D(grid, c, n1, n2);
    };

    s.read_file_2d_exp = [](ExtrusionTask& task) { taskfile::READ_FILE_2D_EXP(task); };
    s.write_tk3 = [](ExtrusionTask& task, Mesh3D& mesh, const FaceRuleTable& wedge) {
        taskfile::WRITE_TK3(task, mesh, wedge);
    };
    // Wedge and tetra rules have the same type; keep this order, since exchanged tables would
    // still compile.
    s.read_tk3 = [](ExtrusionTask& task, Mesh3D& mesh, const FaceRuleTable& wedge, const FaceRuleTable& tetra) {
        taskfile::READ_TK3(task, mesh, wedge, tetra);
    };
    // read_tk3 returns nothing, so the outcome of a load is asked for here, after it and before
    // another load.
    s.last_load = [] { return taskfile::last_task_load(); };
    // An empty text means the model may be stored. The shape check runs only on a grid whose
    // layout has passed, and the prefix tells a layout fault from a shape fault.
    s.stored_model_fault = [](const Mesh3D& mesh) {
        if (const std::string fault = model::grid3d_fault(mesh.grid); !fault.empty())
            return "its grid does not hold together: " + fault;
        return model::grid3d_shape_fault(mesh.grid);
    };

    s.sol_def = [](Mesh3D& mesh, const ElementTables& t, std::int32_t mode, ExtrusionTask& task) {
        step::SOL_DEF(mesh, t.ET_WEDGE15, t.FR_WEDGE15, t.ET_TETRA10, t.FR_TETRA10, mode, task);
    };
    s.solver = [](Mesh3D& mesh, ExtrusionTask& task, const ElementTypeTable& type, const FaceRuleTable& faces) {
        step::SOLVER(mesh, task, type, faces);
    };
    // The solver lambda returns nothing either; how it ended is read from the step module's state,
    // which reset_step_states must not have cleared in between.
    s.solver_end = [] { return step::iterative_step().lastEnd; };
    s.pnorm = [](Mesh3D& mesh, const FaceRuleTable& faces, ExtrusionTask& task) { step::PNORM(mesh, faces, task); };
    s.pre_heat_main = [](Mesh3D& mesh, ExtrusionTask& task, const ElementTypeTable& tri7,
                         const ElementTypeTable& tri15) { step::PRE_HEAT_MAIN(mesh, task, tri7, tri15); };

    s.int_main = [](ExtrusionTask& task, Mesh3D& mesh) { INT_MAIN(task, mesh); };

    s.section_file_fault = [](const std::string& file, std::int32_t process_type) {
        return model::section_file_fault(file, process_type);
    };
    s.section_extent = [](const std::string& file) { return model::section_file_extent(file); };
    s.section_contour_count = [](const std::string& file) { return model::section_file_contour_count(file); };
    s.section_wall = [](const std::string& file) { return model::section_file_thinnest_wall(file); };
    // Reads the file into a local table that is then dropped, so checking a call leaves the task's
    // materials alone.
    s.material_file_fault = [] {
        MaterialTable table;
        std::string error;
        return elements::read_material_table(table, error) ? std::string() : error;
    };

    // The host entry takes the length by address. count lives only until this lambda returns, so
    // the address holds for the duration of the call.
    s.sync_msg = [](const std::string& text) {
        const std::int32_t count = static_cast<std::int32_t>(text.size());
        CalcSyncMsg(text.data(), &count);
    };
    s.async_msg = [](std::int32_t code) { CalcAsyncMsg(&code); };
    s.async_msg2 = [](std::int32_t code, std::int32_t step, double speed_change, double visc_change) {
        CalcAsyncMsg2(&code, &step, &speed_change, &visc_change);
    };
    s.exit_code = [] { return CalcExitCode(); };
    s.calc_exit = [] { CalcExit(); };
    s.current_directory = process_directory;
    return s;
}

void DriverState::reset()
{
    *this = DriverState{};
    // The task record and the element tables are kept by the elements module, outside DriverState,
    // so the assignment above does not reach them.
    elements::reset_task_record();
    elements::element_tables().reset();
}

DriverState& driver_state()
{
    static DriverState state;
    return state;
}

// Two things survive the reset because they are bindings and not results of a calculation: the
// driver's seam and the task file module's rebuild hook.
void reset_after_stop(DriverState& d)
{
    taskfile::discard_held_files();
    // d.reset() overwrites the whole object, seam included, so the seam is moved out first and put
    // back afterwards.
    DriverSeam seam = std::move(d.seam);
    d.reset();
    d.seam = std::move(seam);
    contour::contour_state().reset();
    model::contour_file_state().reset();
    taskfile::TaskfileState& files = taskfile::taskfile_state();
    // Saved for the same reason: files.reset() would otherwise drop the hook before the next call.
    taskfile::TaskRebuild rebuild = files.rebuild;
    files.reset();
    files.rebuild = rebuild;
    step::reset_step_states();
    zkfDeinit();
}

void gated_message(const DriverState& d, std::int32_t code)
{
    // Exactly 1 opens the gate; with 0, as the set-up leaves it, a code such as 6 is dropped
    // silently.
    if (d.task().host_messages == 1)
        d.seam.async_msg(code);
}

}  // namespace kalvix::driver
