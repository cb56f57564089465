// Runs of the whole extrusion calculation as a host makes them, for the
// end-to-end tests: the plain C host (extrusion_host.c) in a fresh process,
// a store restored by READ_TK3 in the test's own process, and a call through
// RUNCPP in the test's process with the host's table of a constant shear flow
// stress.
#pragma once

#include "host_call.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace driver_testing {

// The round bar of the end-to-end tests: billet radius 10 mm, profile radius
// 5 mm (R = 4), both about (50, 50), 48 points a circle; ram speed 10 mm/s and
// the host's table of the constant shear flow stress k (sigma0 = sqrt(3) k =
// 100 MPa).
inline constexpr double ram_speed = 10.0;
inline constexpr double shear_flow_stress = 57.735;
inline constexpr double sigma0 = 100.0;  // sqrt(3) k, the flow stress in tension
inline constexpr double centre_x = 50.0, centre_y = 50.0;
inline constexpr double billet_radius = 10.0;
inline constexpr const char* round_bar_contours = R"(contour WPIECE
circle 50 50 5 48
contour TOOL1
circle 50 50 10 48
)";

// The outcome of one host process.
struct HostRun {
    int status = -1;  // the process's exit status
    int result = -1;  // argument 1 after the call
    int state = -1;   // argument 3 after the call
    std::string output;
};

// The C host in a fresh process, in the current directory, on the task "bar"
// and the contour file "bar.crs"; `options` are its NAME=VALUE pairs.  Its
// standard error goes to "host.err".  The process inherits the environment;
// `environment`, when given, is a command put before the host's to change it
// (as "env -u NAME" or "env NAME=VALUE").
HostRun run_host(std::int32_t state, const std::string& options, const std::string& environment = "");

// The prepare and then the calculate call of the C host, each in a fresh
// process in the current directory with the same options; each must complete
// (levels 100 and 1000; the test fails otherwise).  The prepared store is
// kept as "prepared" beside the calculated "bar".  Returns the calculate
// call's run.
HostRun prepare_and_calculate(const std::string& options);

// A model that several test entries measure: its contour file and the C
// host's options.  Its prepare and calculate call is made once, by the entry
// SharedRuns/ModelRun.PreparedAndCalculated/<name>, which CTest runs before
// the entries that need it (the fixture of the model, tests/costs/
// CMakeLists.txt), into a folder of the build tree.
struct SharedModel {
    const char* name;
    const char* contours;
    const char* options;
};

// The round bar over a billet zone of 5 mm (two layers, the fewest), and at
// friction 0, 0.25 and 0.5 over one of 30 mm: the container's friction shows
// in the speed of its wall only on a plane of nodes well above the die (on
// zones of 5 and 10 mm the wall half-way up moved at a fifth of the axis's
// speed at friction 0, from the die's pull alone).
inline constexpr SharedModel round_bar{"RoundBar", round_bar_contours, "type=2 v=10 friction=0 top=5 k=57.735"};
inline constexpr SharedModel round_bar_friction_0{"RoundBarFriction0", round_bar_contours,
                                                  "type=2 v=10 friction=0 top=30 k=57.735"};
inline constexpr SharedModel round_bar_friction_025{"RoundBarFriction025", round_bar_contours,
                                                    "type=2 v=10 friction=0.25 top=30 k=57.735"};
inline constexpr SharedModel round_bar_friction_05{"RoundBarFriction05", round_bar_contours,
                                                   "type=2 v=10 friction=0.5 top=30 k=57.735"};
inline constexpr SharedModel shared_models[] = {round_bar, round_bar_friction_0, round_bar_friction_025,
                                                round_bar_friction_05};

// Makes the prepare and the calculate call of `model` afresh, as
// prepare_and_calculate does, in a folder of its own in the build tree, which
// then becomes the model's latest run, failed or not; returns that folder, or
// nothing when the calls did not complete or their record could not be
// written.
std::filesystem::path make_shared_run(const SharedModel& model);

// The folder of the latest run of `model` (the one its entries read), or
// nothing.
std::filesystem::path latest_run(const SharedModel& model);

// Removes from `folder` the runs of the model `model_name` other than
// `latest` that were last written more than an hour ago, by when no test
// still reads them; a run whose time cannot be read stays.
void remove_old_runs(const std::filesystem::path& folder, const std::string& model_name,
                     const std::filesystem::path& latest);

// The files of the prepare and the calculate call of `model` ("bar.crs",
// "prepared", "bar", "Corvel.log", "extrud.tk2" and what else the calls
// wrote) copied into the current directory, as prepare_and_calculate leaves
// them there; returns the calculate call's run.  Made here first when the
// folder holds no run of this model by the library and host of this build
// (a test program run by hand, without CTest's order).  When the latest run
// failed, the test fails at once with a message naming the model, and
// nothing is copied.
HostRun shared_prepare_and_calculate(const SharedModel& model);

// The C host making several calls in one process, in the current directory:
// `calls` is its command line after the library ("STATE TASK CONTOUR
// [NAME=VALUE ...] -- STATE ..."); its standard error goes to "host.err".
struct HostCalls {
    int status = -1;                                // the process's exit status
    std::vector<std::pair<int, int>> outcomes;      // arguments 1 and 3 after each call
    std::vector<std::string> errors;                // the standard error of each call
};
HostCalls run_host_calls(const std::string& calls);

// A task and its workpiece restored from the store `name` in the current
// directory.
struct Restored {
    kalvix::elements::ExtrusionTask task;
    kalvix::model::Mesh3D mesh;
};
std::unique_ptr<Restored> restore(const std::string& name);

// Every nodal value and coordinate of the mesh is finite.
bool all_finite(const kalvix::model::Mesh3D& mesh);

// A call with the host's table of the constant shear flow stress `k` (so that
// no "material.reo" is read), as the C host makes it.
HostCall host_table_call(double k);

}  // namespace driver_testing
