#include "extrusion_runs.hpp"

#include "kalvix/exports.hpp"
#include "support/compound_check.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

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

fs::path shared_folder(const SharedModel& model) { return fs::path(MODEL_RUNS_DIR) / model.name; }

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

void make_shared_run(const SharedModel& model)
{
    // Made beside the folder and renamed into place: a test that reads the
    // folder never sees half a run.
    const fs::path folder = shared_folder(model);
    const fs::path making = folder.string() + ".making-" + std::to_string(getpid());
    fs::remove_all(making);
    fs::create_directories(making);
    HostRun calculate;
    {
        InFolder in(making);
        testing_support::write_contour_file("bar.crs", model.contours);
        calculate = prepare_and_calculate(model.options);
        std::ofstream(run_file, std::ios::binary)
            << calculate.status << ' ' << calculate.result << ' ' << calculate.state << '\n' << calculate.output;
        std::ofstream(made_by_file, std::ios::binary) << made_by(model);
    }
    fs::remove_all(folder);
    if (calculate.state == 1000)
        fs::rename(making, folder);
    else
        fs::remove_all(making);
}

HostRun shared_prepare_and_calculate(const SharedModel& model)
{
    const fs::path folder = shared_folder(model);
    if (testing_support::read_bytes(folder / made_by_file) != made_by(model))
        make_shared_run(model);
    HostRun run;
    std::istringstream record(testing_support::read_bytes(folder / run_file));
    if (!(record >> run.status >> run.result >> run.state)) {
        ADD_FAILURE() << "no run of the model " << model.name << " in " << folder;
        return run;
    }
    record.get();
    run.output.assign(std::istreambuf_iterator<char>(record), {});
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
