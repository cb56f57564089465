#include "extrusion_runs.hpp"

#include "kalvix/exports.hpp"
#include "support/compound_check.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace driver_testing {

HostRun run_host(std::int32_t state, const std::string& options, const std::string& environment)
{
    HostRun run;
    const std::string command = environment + " '" + EXTRUSION_HOST + "' '" + KALVIX_LIBRARY + "' " +
                                std::to_string(state) + " bar bar.crs " + options + " 2>host.err";
    run.output = testing_support::run_capture(command, run.status);
    // The library may write lines of its own before the host's (END_PROF's
    // for a section node without a partner).
    const std::size_t line = run.output.rfind("result ");
    if (line == std::string::npos ||
        std::sscanf(run.output.c_str() + line, "result %d state %d", &run.result, &run.state) != 2)
        ADD_FAILURE() << "host output: " << run.output << testing_support::read_bytes("host.err");
    return run;
}

HostRun prepare_and_calculate(const std::string& options)
{
    const HostRun prepare = run_host(0, options);
    EXPECT_EQ(prepare.status, 0) << testing_support::read_bytes("host.err");
    EXPECT_EQ(prepare.result, 0);
    EXPECT_EQ(prepare.state, 100);
    if (prepare.state != 100)
        return prepare;
    std::filesystem::copy_file("bar", "prepared");
    const HostRun calculate = run_host(100, options);
    EXPECT_EQ(calculate.status, 0) << testing_support::read_bytes("host.err");
    EXPECT_EQ(calculate.result, 0);
    EXPECT_EQ(calculate.state, 1000);
    return calculate;
}

namespace {

namespace fs = std::filesystem;

// The files beside a shared run's own: what made it and the calculate call's
// run.
constexpr const char* made_by_file = "made_by";
constexpr const char* run_file = "calculate_run";

// A model's run is a folder of its own, named after the model, the process
// and the time it was begun; the model's name is a symbolic link to its
// latest run.  A new run replaces the link in one rename, and a test resolves
// the link once and reads that folder only, so two tests that make the same
// run at once, or one that reads while another makes it, each see a whole run.
fs::path shared_link(const SharedModel& model) { return fs::path(MODEL_RUNS_DIR) / model.name; }


// The model and the build of the library and the host that a shared run was
// made of: a run of another build or another model is not used.
std::string made_by(const SharedModel& model)
{
    std::ostringstream text;
    for (const char* file : {KALVIX_LIBRARY, EXTRUSION_HOST})
        text << file << ' ' << fs::file_size(file) << ' ' << fs::last_write_time(file).time_since_epoch().count()
             << '\n';
    text << model.options << '\n' << model.contours;
    return text.str();
}

// The working directory changed for the life of the object.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};

}  // namespace

fs::path latest_run(const SharedModel& model)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(shared_link(model), error);
    return error ? fs::path() : shared_link(model).parent_path() / target;
}

void remove_old_runs(const fs::path& folder, const std::string& model_name, const fs::path& latest)
{
    const std::string prefix = model_name + ".run-";
    const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || entry.path().filename() == latest.filename())
            continue;
        // A run whose time cannot be read may be one that a test is making
        // or reading now: it stays.
        std::error_code time_error;
        const fs::file_time_type written = entry.last_write_time(time_error);
        if (!time_error && written < hour_ago)
            fs::remove_all(entry.path(), error);
    }
}

fs::path make_shared_run(const SharedModel& model)
{
    const fs::path link = shared_link(model);
    const std::string stamp =
        std::to_string(getpid()) + "-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    const fs::path run = link.string() + ".run-" + stamp;
    fs::create_directories(run);
    HostRun calculate;
    bool recorded = false;
    {
        InFolder in(run);
        testing_support::write_contour_file("bar.crs", model.contours);
        calculate = prepare_and_calculate(model.options);
        std::ofstream record(run_file, std::ios::binary);
        record << calculate.status << ' ' << calculate.result << ' ' << calculate.state << '\n' << calculate.output;
        std::ofstream made(made_by_file, std::ios::binary);
        made << made_by(model);
        recorded = record.flush() && made.flush();
    }
    // A failed run becomes the latest too, so that the entries that need it
    // fail at once on its record instead of each making it again.
    const fs::path new_link = link.string() + ".link-" + stamp;
    fs::create_directory_symlink(run.filename(), new_link);
    if (fs::is_directory(fs::symlink_status(link)))
        fs::remove_all(link);  // a folder that a build of older tests left
    fs::rename(new_link, link);
    remove_old_runs(link.parent_path(), model.name, run);
    if (!recorded) {
        ADD_FAILURE() << "the run of the model " << model.name << " could not be recorded in " << run;
        return {};
    }
    return calculate.state == 1000 ? run : fs::path();
}

HostRun shared_prepare_and_calculate(const SharedModel& model)
{
    fs::path folder = latest_run(model);
    if (folder.empty() || testing_support::read_bytes(folder / made_by_file) != made_by(model)) {
        make_shared_run(model);
        folder = latest_run(model);
    }
    HostRun run;
    std::istringstream record(testing_support::read_bytes(folder / run_file));
    if (!(record >> run.status >> run.result >> run.state)) {
        ADD_FAILURE() << "no run of the model " << model.name << " in " << folder;
        return run;
    }
    record.get();
    run.output.assign(std::istreambuf_iterator<char>(record), {});
    if (run.state != 1000) {
        ADD_FAILURE() << "the shared run of the model " << model.name << " failed (result " << run.result
                      << ", state " << run.state << "; its files are in " << folder
                      << "); the entry SharedRuns/ModelRun.PreparedAndCalculated/" << model.name
                      << " makes it again";
        return run;
    }
    for (const fs::directory_entry& file : fs::directory_iterator(folder))
        if (file.path().filename() != made_by_file && file.path().filename() != run_file)
            fs::copy_file(file.path(), file.path().filename(), fs::copy_options::overwrite_existing);
    return run;
}

HostCalls run_host_calls(const std::string& calls)
{
    HostCalls run;
    const std::string command =
        std::string("'") + EXTRUSION_HOST + "' '" + KALVIX_LIBRARY + "' " + calls + " 2>host.err";
    for (const std::string& line : testing_support::lines_of(testing_support::run_capture(command, run.status))) {
        int result = -1, state = -1;
        if (std::sscanf(line.c_str(), "result %d state %d", &result, &state) == 2)
            run.outcomes.emplace_back(result, state);
    }
    for (const std::string& line : testing_support::lines_of(testing_support::read_bytes("host.err"))) {
        if (line.rfind("call ", 0) == 0)
            run.errors.emplace_back();
        else if (!run.errors.empty())
            run.errors.back() += line + "\n";
    }
    return run;
}

std::unique_ptr<Restored> restore(const std::string& name)
{
    auto r = std::make_unique<Restored>();
    kalvix::elements::ElementTables& t = kalvix::elements::element_tables();
    kalvix::elements::INIELEM(t.ET_WEDGE15, t.ET_TRI6_7, t.ET_TRI6_15, t.ET_TETRA10, t.FR_TETRA10, t.FR_WEDGE15,
                              r->task);
    r->task.task_name = name;
    kalvix::taskfile::READ_TK3(r->task, r->mesh, t.FR_WEDGE15, t.FR_TETRA10);
    return r;
}

bool all_finite(const kalvix::model::Mesh3D& mesh)
{
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const auto& r = mesh.result(i);
        const auto& p = mesh.grid.coord(i);
        for (double v : {double(r.vx), double(r.vy), double(r.vz), double(r.meanStress), double(r.temperature),
                         double(r.effStrain), double(r.rateDivisor), double(r.flowStress), p.x, p.y, p.z})
            if (!std::isfinite(v))
                return false;
    }
    return true;
}

HostCall host_table_call(double k)
{
    HostCall call;
    call.table_length = 14;
    call.header[4] = call.header[5] = call.header[6] = 2;
    call.table = {0.0, 100.0, 1.0e-4, 1.0e5, 0.0, 2000.0};
    call.table.resize(14, k);
    call.heat1 = 896.0;
    call.heat3 = 75.0;
    call.heat2 = 2000.0;
    return call;
}

}  // namespace driver_testing
