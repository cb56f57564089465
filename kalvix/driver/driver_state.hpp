// The module state of the calculation driver, and the seam through which the
// driver reaches every other component.
//
// The driver keeps the records of one calculation for the life of the
// library: the task (the element library's task_record()), the element and
// face-rule tables (element_tables()), the workpiece and the tool body, the
// material table and the billet contour of the pre-heating stage.  Nothing is
// freed at the end of a call; the next call rebuilds or overwrites what it
// needs.
//
// Every call that the driver makes into another component (element library,
// model builder, task store, step solution, host proxy, the platform's
// current directory) goes through DriverSeam, a record of function objects.
// library_seam() binds the library's own routines; tests bind recording
// fakes in their place.  reset() returns the whole state, task and tables
// included, to the state at library load with the library's seam.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/step/iterative_step.hpp"
#include "kalvix/taskfile/taskfile_state.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace kalvix::driver {

using contour::Contour2D;
using contour::Grid2D;
using elements::ElementTables;
using elements::ElementTypeTable;
using elements::ExtrusionTask;
using elements::FaceRuleTable;
using elements::MaterialTable;
using model::Mesh3D;

// The routines the driver calls, with the arguments of the routines they
// stand for.
struct DriverSeam {
    // Element library: the tables and the task defaults; the current law
    // (choose_current_law's arguments: materials, header, table length,
    // table, the heat constants of arguments 31, 32, 33); process geometry;
    // node statistics; flow stress; contact check; sliding velocities.
    std::function<void(ElementTables&, ExtrusionTask&)> inielem;
    std::function<void(ExtrusionTask&, MaterialTable&, const std::int32_t* header, std::int32_t table_length,
                       const double* table, double heat1, double heat3, double heat2)>
        material;
    std::function<void(ExtrusionTask&)> data_input_calc;
    std::function<void(const Mesh3D&, ExtrusionTask&)> reolog_aver;
    std::function<void(Mesh3D&, ExtrusionTask&, const ElementTypeTable&, double& change)> reolog;
    std::function<void(Mesh3D&, double& largest, double& norm, const double& velocity)> del_nepr;
    std::function<void(Mesh3D&)> dvp_m;

    // Model builder and contour meshing.
    std::function<void(ExtrusionTask&, double box[4])> gen_2d_mech;
    std::function<void(Mesh3D&, ExtrusionTask&, const ElementTables&)> gen_gr3d;
    std::function<void(const Mesh3D& source, Mesh3D& target, std::int32_t selector)> perenos_3d;
    std::function<void(Grid2D&, Contour2D&, std::int32_t& n1, std::int32_t& n2)> gen_gr2d;

    // Task files: the section grid file, the task store and the outcome of
    // its last load.
    std::function<void(ExtrusionTask&)> read_file_2d_exp;
    std::function<void(ExtrusionTask&, Mesh3D&, const FaceRuleTable& wedge_faces)> write_tk3;
    std::function<void(ExtrusionTask&, Mesh3D&, const FaceRuleTable& wedge_faces, const FaceRuleTable& tetra_faces)>
        read_tk3;
    std::function<taskfile::TaskLoad()> last_load;
    // The model check of a loaded store: the check of the prepare call's end
    // (model::grid3d_shape_fault: wedges of no height, nodes in one place,
    // wedges whose Jacobian is not positive throughout), after the grid's
    // layout (model::grid3d_fault), on which it relies; empty when the model
    // can be solved.
    std::function<std::string(const Mesh3D&)> stored_model_fault;

    // Step solution: the direct solution in a mode, the iterative step and
    // how its last call ended its passes, the contact pressure, the
    // pre-heating stage.
    std::function<void(Mesh3D&, const ElementTables&, std::int32_t mode, ExtrusionTask&)> sol_def;
    std::function<void(Mesh3D&, ExtrusionTask&, const ElementTypeTable&, const FaceRuleTable&)> solver;
    std::function<step::SolverEnd()> solver_end;
    std::function<void(Mesh3D&, const FaceRuleTable&, ExtrusionTask&)> pnorm;
    std::function<void(Mesh3D&, ExtrusionTask&, const ElementTypeTable& tri7, const ElementTypeTable& tri15)>
        pre_heat_main;

    // Integral results of the profile.
    std::function<void(ExtrusionTask&, Mesh3D&)> int_main;

    // The files a call reads first, checked before anything is built: the
    // contour file for a process type (section_file_fault) and, when the
    // host passes no table, "material.reo"; each gives the message naming the
    // file, empty when the file can be used.  And the section extent of the
    // contour file's workpiece (section_file_extent), by which the check
    // bounds the process length, and the file's number of contours
    // (section_file_contour_count), which a section field needs three of,
    // and the thinnest wall of its workpiece (section_file_thinnest_wall),
    // by which the check bounds the lower die's edge radius under two dies.
    std::function<std::string(const std::string& file, std::int32_t process_type)> section_file_fault;
    std::function<std::string()> material_file_fault;
    std::function<double(const std::string& file)> section_extent;
    std::function<std::int32_t(const std::string& file)> section_contour_count;
    std::function<double(const std::string& file)> section_wall;

    // Host proxy: CalcSyncMsg (a text), CalcAsyncMsg, CalcAsyncMsg2,
    // CalcExitCode, CalcExit (which ends the calling thread in the library's
    // binding).
    std::function<void(const std::string& text)> sync_msg;
    std::function<void(std::int32_t code)> async_msg;
    std::function<void(std::int32_t code, std::int32_t step, double speed_change, double visc_change)> async_msg2;
    std::function<std::int32_t()> exit_code;
    std::function<void()> calc_exit;

    // The platform: the current directory, empty when it cannot be had.
    std::function<std::string()> current_directory;
};

// The library's own routines.
DriverSeam library_seam();

struct DriverState {
    Mesh3D workpiece;
    Mesh3D tool;
    MaterialTable materials;
    Contour2D billet;  // the billet section of the pre-heating stage
    DriverSeam seam = library_seam();

    // The task and the tables live with the element library that defines
    // them; the driver is the one that fills them.
    ExtrusionTask& task() const { return elements::task_record(); }
    ElementTables& tables() const { return elements::element_tables(); }

    // Back to the state at library load: records empty, task and tables
    // included, the library's seam bound.
    void reset();
};

DriverState& driver_state();

// After a stop that ended a call: every module state that the call may have
// left half-set goes back to its state at library load, and the files it held
// back are removed.  The driver's records with the task and the element
// tables (the driver's seam kept), the contour meshing, the contour file
// reader's table, the task files' state (its rebuild routines kept), the
// steps' working data and the sparse solvers' structures and factors
// (step::reset_step_states) and the storage library, whose open file is
// closed unsaved.
void reset_after_stop(DriverState& d);

// The host's progress messages, by the codes of its message table.
inline constexpr std::int32_t msg_data_stored = 1;
inline constexpr std::int32_t msg_heat_part = 4;
inline constexpr std::int32_t msg_preparing = 6;
inline constexpr std::int32_t msg_step_started = 9;
inline constexpr std::int32_t msg_direct_step = 10;
inline constexpr std::int32_t msg_preheat_done = 12;

// Sends a progress message to the host when the task asks for them
// (host_messages 1).
void gated_message(const DriverState& d, std::int32_t code);

}  // namespace kalvix::driver
