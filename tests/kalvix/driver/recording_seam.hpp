// A seam of recording fakes for the driver's tests.
//
// Every routine of the seam writes one line to `calls` (its name, and for a
// few the values that matter: "GEN_GR3D body 1", "WRITE_TK3 level 100 handover
// 1", "PERENOS_3D 2", "SOL_DEF mode 3", "msg 12", "msg2 10 step 1 ...") and
// otherwise acts as told by the knobs: the load puts a small workpiece and the
// `stored` settings into the task, the solvers set the change values of
// `speed_changes` (one per step, the last repeated) and SOLVER ends its passes
// as `solver_end` says, the heat solution sets those of `temp_changes`, the
// host answers 1 to the stop question from step `stop_from` on, the checks of
// the files find the faults set here (none).
#pragma once

#include "kalvix/driver/driver_state.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/taskfile/held_files.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace driver_testing {

using kalvix::driver::DriverSeam;
using kalvix::driver::DriverState;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;

struct Recorder {
    std::vector<std::string> calls;

    // What the load restores.
    kalvix::taskfile::TaskLoad load = kalvix::taskfile::TaskLoad::loaded;
    bool load_workpiece = true;
    std::function<void(ExtrusionTask&)> stored = [](ExtrusionTask& task) { task.level = 100; };

    // What a settled SOLVER leaves: one step ends the loop.
    std::vector<double> speed_changes = {platform::f32(1.0e-4)};
    kalvix::step::SolverEnd solver_end;  // how every SOLVER call ends its passes
    std::vector<double> temp_changes = {0.0};
    std::int32_t stop_from = 0;  // 0: never
    std::string directory = "/calc";
    // What the checks of the contour file and of "material.reo" find.
    std::string section_file_fault;
    std::string material_file_fault;
    std::string stored_model_fault;  // what the model check finds in the loaded workpiece
    double section_extent = 10.0;  // the full profile length 30 mm
    std::int32_t section_contour_count = 2;
    double section_wall = 10.0;  // the round bar's

    std::int32_t steps_solved = 0;  // velocity solutions (SOLVER or SOL_DEF mode 1)
    std::int32_t step_stores = 0;   // WRITE_TK3 at level 200

    // The workpiece the load gives: one wedge, three surface nodes.
    static void small_workpiece(Mesh3D& mesh)
    {
        mesh.grid.elemCount = 1;
        mesh.grid.nodeCount = 15;
        mesh.surfCount = 3;
        mesh.surfNode.assign(3);
    }

    double value_of(const std::vector<double>& list, std::int32_t step) const
    {
        const std::size_t k = static_cast<std::size_t>(step > 0 ? step - 1 : 0);
        return list[std::min(k, list.size() - 1)];
    }

    std::size_t count(const std::string& call) const
    {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }

    DriverSeam seam()
    {
        DriverSeam s;
        auto log = [this](std::string line) { calls.push_back(std::move(line)); };
        s.inielem = [this, log](kalvix::elements::ElementTables&, ExtrusionTask& task) {
            log("INIELEM");
            kalvix::elements::set_task_defaults(task);
        };
        s.material = [log](ExtrusionTask&, kalvix::elements::MaterialTable&, const std::int32_t*, std::int32_t,
                           const double*, double, double, double) { log("material"); };
        s.data_input_calc = [log](ExtrusionTask&) { log("DATA_INPUT_CALC"); };
        s.reolog_aver = [log](const Mesh3D&, ExtrusionTask&) { log("REOLOG_AVER"); };
        s.reolog = [log](Mesh3D&, ExtrusionTask&, const kalvix::elements::ElementTypeTable&, double& change) {
            log("REOLOG");
            change = 0.5;
        };
        s.del_nepr = [log](Mesh3D&, double& largest, double& norm, const double& v) {
            log("DEL_NEPR " + std::to_string(v));
            largest = 0.25;
            norm = 0.125;
        };
        s.dvp_m = [log](Mesh3D&) { log("DVP_M"); };
        s.gen_2d_mech = [log](ExtrusionTask&, double*) { log("GEN_2D_MECH"); };
        s.gen_gr3d = [log](Mesh3D& mesh, ExtrusionTask&, const kalvix::elements::ElementTables&) {
            log("GEN_GR3D body " + std::to_string(mesh.body));
        };
        s.perenos_3d = [log](const Mesh3D&, Mesh3D&, std::int32_t selector) {
            log("PERENOS_3D " + std::to_string(selector));
        };
        s.gen_gr2d = [log](kalvix::contour::Grid2D&, kalvix::contour::Contour2D& c, std::int32_t& n1,
                           std::int32_t& n2) {
            log("GEN_GR2D " + std::to_string(c.points) + " " + std::to_string(c.segments) + " " +
                std::to_string(n1) + " " + std::to_string(n2));
        };
        s.read_file_2d_exp = [log](ExtrusionTask&) { log("READ_FILE_2D_EXP"); };
        s.write_tk3 = [this, log](ExtrusionTask& task, Mesh3D&, const kalvix::elements::FaceRuleTable&) {
            log("WRITE_TK3 level " + std::to_string(task.level) + " handover " + std::to_string(task.viewer_handover));
            if (task.level == 200)
                ++step_stores;
            // A store that returns has committed, as the library's does.
            kalvix::taskfile::store_committed();
        };
        s.read_tk3 = [this, log](ExtrusionTask& task, Mesh3D& mesh, const kalvix::elements::FaceRuleTable&,
                                 const kalvix::elements::FaceRuleTable&) {
            log("READ_TK3");
            if (load != kalvix::taskfile::TaskLoad::loaded)
                return;
            mesh = Mesh3D{};
            if (load_workpiece)
                small_workpiece(mesh);
            stored(task);
        };
        s.last_load = [this] { return load; };
        s.stored_model_fault = [this](const Mesh3D&) { return stored_model_fault; };
        s.sol_def = [this, log](Mesh3D&, const kalvix::elements::ElementTables&, std::int32_t mode,
                                ExtrusionTask& task) {
            log("SOL_DEF mode " + std::to_string(mode));
            if (mode == 1) {
                ++steps_solved;
                task.speed_change = value_of(speed_changes, task.step);
            } else if (mode == 3) {
                task.temp_change = value_of(temp_changes, task.step);
            }
        };
        s.solver = [this, log](Mesh3D&, ExtrusionTask& task, const kalvix::elements::ElementTypeTable&,
                               const kalvix::elements::FaceRuleTable&) {
            log("SOLVER");
            ++steps_solved;
            task.speed_change = value_of(speed_changes, task.step);
        };
        s.solver_end = [this] { return solver_end; };
        s.pnorm = [log](Mesh3D&, const kalvix::elements::FaceRuleTable&, ExtrusionTask&) { log("PNORM"); };
        s.pre_heat_main = [log](Mesh3D&, ExtrusionTask&, const kalvix::elements::ElementTypeTable&,
                                const kalvix::elements::ElementTypeTable&) { log("PRE_HEAT_MAIN"); };
        s.int_main = [log](ExtrusionTask&, Mesh3D&) { log("INT_MAIN"); };
        s.section_file_fault = [this](const std::string&, std::int32_t) { return section_file_fault; };
        s.material_file_fault = [this] { return material_file_fault; };
        s.section_extent = [this](const std::string&) { return section_extent; };
        s.section_contour_count = [this](const std::string&) { return section_contour_count; };
        s.section_wall = [this](const std::string&) { return section_wall; };
        s.sync_msg = [log](const std::string& text) { log("sync " + text); };
        s.async_msg = [log](std::int32_t code) { log("msg " + std::to_string(code)); };
        s.async_msg2 = [log](std::int32_t code, std::int32_t step, double speed, double visc) {
            log("msg2 " + std::to_string(code) + " step " + std::to_string(step) + " speed " + std::to_string(speed) +
                " visc " + std::to_string(visc));
        };
        s.exit_code = [this, log] {
            log("CalcExitCode");
            const ExtrusionTask& task = kalvix::elements::task_record();
            // The counter is raised before the question: step k has just ended.
            return stop_from > 0 && task.step - 1 >= stop_from ? 1 : 0;
        };
        s.calc_exit = [log] { log("CalcExit"); };
        s.current_directory = [this] { return directory; };
        return s;
    }
};

}  // namespace driver_testing
