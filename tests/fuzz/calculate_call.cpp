// The calculate call of RUNCPP, made in this process as a host makes it, on a
// damaged task store: the input is the result storage "bar" that the call
// loads.  The call is cut short so that an input whose store loads reaches
// the first solution and the stores after it without a whole calculation:
// one pass of one step (the set-up's task defaults get a step and pass limit
// of 0), whose linear solve stops after 20 iterations (behind the step's
// linear-solve interface, the library's engine).  A store damaged past what
// its load checks meets its stops there: the seed with a zeroed tail stops in
// the set-up of the first solution.  The other arguments are those of a good
// call (ram speed 10, a constant host table).
//
// The call either completes (argument 1 = 0, argument 3 = 1000, the store
// loads at level 1000) or ends with argument 1 = 1 and argument 3 the level
// the store holds: as passed (100) when the call stored nothing, 200 once a
// step's store has committed.  A call refused ("RUNCPP refuses the call: ")
// must leave argument 3 as passed, the store byte for byte and no new file in
// the folder; any other end with argument 3 as passed must leave the store as
// it was, and with 200 one that loads at that level.
// A stop that leaves the call (here a thrown platform::FatalStop; in a host,
// the end of its process) is a fault, and so is a second message to the
// host's document.
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/step/iterative_step.hpp"
#include "kalvix/step/linear_solve.hpp"
#include "kalvix/taskfile/taskfile_state.hpp"

#include "fuzz_support.hpp"
#include "host_call.hpp"
#include "platform/whole_file.hpp"
#include "support/recording_host.hpp"
#include "support/task_models.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>

namespace {

// The library's engine, with the iterations of a solve cut to 20.
class ShortSolve final : public kalvix::step::LinearSolve {
public:
    void prepare(const kalvix::step::StepSystem& system, std::int32_t& pressure_count,
                 std::span<const std::int32_t>& pressure_nodes) override
    {
        kalvix::step::sparse_linear_solve().prepare(system, pressure_count, pressure_nodes);
    }
    void solve(std::span<double> x, double tolerance, std::int32_t max_iterations, double& residual,
               std::int32_t& iterations) override
    {
        kalvix::step::sparse_linear_solve().solve(x, tolerance, std::min(max_iterations, 20), residual, iterations);
    }
    void finish() override { kalvix::step::sparse_linear_solve().finish(); }
};

// The names in the current folder, but the solver's log.
std::set<std::string> folder_names()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != "Corvel.log")
            names.insert(entry.path().filename().string());
    return names;
}

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "calculate_call: %s\n", what.c_str());
    std::abort();
}

// The level of the store "bar" as a load finds it; a store that does not load
// is a fault.
std::int32_t stored_level()
{
    auto task = std::make_unique<kalvix::elements::ExtrusionTask>(testing_support::fresh_task("bar"));
    const auto mesh = std::make_unique<kalvix::model::Mesh3D>();
    const auto& tables = testing_support::task_element_tables();
    kalvix::taskfile::taskfile_state().reset();
    try {
        kalvix::taskfile::READ_TK3(*task, *mesh, tables.FR_WEDGE15, tables.FR_TETRA10);
    } catch (const platform::FatalStop& stop) {
        fault(std::string("the call left a store that does not load: ") + stop.what());
    }
    return task->level;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("bar", data, size);
    const std::string input = fuzz::bytes_of(data, size);
    for (const std::string& name : folder_names())
        if (name != "bar")
            std::filesystem::remove_all(name);
    // The host's document takes the call's messages; it keeps this input's
    // messages only.
    static testing_support::RecordingHost host;
    host.viewer_ids.clear();
    host.viewer_data.clear();
    host.async_codes.clear();
    host.sync_messages.clear();
    CalcProxySetDocument(&host);
    kalvix::driver::DriverState& d = kalvix::driver::driver_state();
    d.reset();
    d.seam.inielem = [library = kalvix::driver::library_seam().inielem](kalvix::elements::ElementTables& t,
                                                                         kalvix::elements::ExtrusionTask& task) {
        library(t, task);
        task.max_steps = 0;
    };
    static ShortSolve short_solve;
    kalvix::step::bind_linear_solve(&short_solve);
    const std::set<std::string> before = folder_names();

    std::int32_t result = 7, state = 100;
    const std::int32_t process_type = 2;
    double real[24] = {};
    real[6] = 10.0;
    real[7] = real[8] = 20.0;
    real[12] = 30.0;
    try {
        fuzz::call_runcpp(result, process_type, state, real, "bar", "bar.crs");
    } catch (const platform::FatalStop& stop) {
        fault(std::string("a fatal stop ends the call: ") + stop.what());
    }
    CalcProxySetDocument(nullptr);
    if (host.sync_messages.size() > 1)
        fault("the call sent " + std::to_string(host.sync_messages.size()) + " messages to the host's document");
    if (result == 0 && state == 1000) {
        if (stored_level() != 1000)
            fault("a completed call left a store below level 1000");
        return 0;
    }
    if (result != 1 || (state != 100 && state != 200))
        fault("the call returned argument 1 = " + std::to_string(result) + ", argument 3 = " + std::to_string(state));
    std::string now;
    platform::read_whole_file("bar", now);
    const bool refused =
        !host.sync_messages.empty() && host.sync_messages[0].rfind("RUNCPP refuses the call: ", 0) == 0;
    if (refused && state != 100)
        fault("a refused call returned argument 3 = " + std::to_string(state));
    if (state == 100) {
        if (now != input)
            fault("a call that returned argument 3 as passed changed the store");
        if (refused)
            for (const std::string& name : folder_names())
                if (before.count(name) == 0)
                    fault("a refused call left the file \"" + name + "\"");
    } else if (stored_level() != 200) {
        fault("a call that returned argument 3 = 200 left a store at another level");
    }
    return 0;
}
