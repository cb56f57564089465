// Writes the seed corpus of the fuzz targets, corpus/<target>/, from files
// the project writes: its writers for the forms that have no small sample
// yet (a small drawing pass, a recorded view, host contour files), and
// copies of the golden files and examples of the others.  Two kinds of
// input are kept beside these, and this program leaves them as they are:
// the inputs of long runs minimized by merge, named by their hash
// (README.md), and inputs the fuzzing found a fault with, cut by hand to
// what shows it: drawing_pass/
// mid-side-nodes-far-downstream.tmp is pass.tmp with its mid-side nodes 47
// to 65 moved to heights of 838 to 1000 mm (the pass is 5.4 mm long) and
// radii of -101 to 0 mm, their codes cleared: its heat task looked up the
// nodes far beyond its heat line's points so slowly that the first one had
// not ended after 90 s (the whole pass now takes about a second).
// Run by hand after a form changes:
//
//   build-sanitize/bin/fuzz_make_corpus tests/fuzz/corpus
#include "exchange/solver_file.hpp"
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"
#include "platform/binio.hpp"
#include "skolvar/core/view_recording.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include "host_call.hpp"
#include "pass_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path out;

void put(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(out / target);
    std::ofstream(out / target / name, std::ios::binary) << bytes;
}

void seed_copy(const std::string& target, const fs::path& from, const std::string& prefix = {})
{
    put(target, from.filename().string(), prefix + testing_support::read_bytes(from));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus FOLDER\n");
        return 2;
    }
    out = fs::absolute(argv[1]);
    const fs::path data = testing_support::data_file("");
    const fs::path examples = EXAMPLES_DIR;

    // A drawing pass of two element rows: its input form for the solver,
    // plain and with a grain value, and a result form of its nodes.
    tolvex_fixture::PassGeometry g;
    g.nr = 2;
    g.h = 1.0;
    exchange::SolverInput pass = tolvex_fixture::drawing_pass(g);
    const std::string input = tolvex_fixture::input_form_bytes(pass);
    put("drawing_pass", "pass.tmp", input);
    put("solver_file", "pass.tmp", input);
    pass.grain_value = 0.05;
    put("solver_file", "grain.tmp", tolvex_fixture::input_form_bytes(pass));
    for (const char* name : {"solver-input.tmp", "solver-input-grain.tmp", "solver-result.tmp"})
        seed_copy("solver_file", data / "exchange" / name);

    // A recorded view of a few turns and a zoom.
    skolvar::RecordedView view;
    view.count = 4;
    view.events = {{0, 0}, {37, 120}, {37, 80}, {39, 200}};
    const fs::path svf = out / "recorded_view" / "turns.svf";
    fs::create_directories(svf.parent_path());
    skolvar::write_recorded_view(svf, view);

    // Host contour files: a workpiece with one tool, a hollow one with four.
    for (const char* name : {"square-tool1", "hollow-four-tools"}) {
        fs::create_directories(out / "section_contours");
        testing_support::write_contour_fixture(out / "section_contours" / (std::string(name) + ".crs"), name);
    }

    seed_copy("contour_file", data / "exchange" / "cont.tmp");
    seed_copy("contour_file", data / "exchange" / "cont-mode2.tmp");
    seed_copy("route_document", examples / "wire-5-pass.mvp");
    seed_copy("route_document", examples / "tube-3-pass.mvp");
    seed_copy("material_file", examples / "material.reo");
    seed_copy("pass_mesh", data / "exchange" / "gr2d.tmp");
    seed_copy("grain_mesh", data / "exchange" / "gr2d.grd");
    seed_copy("grain_mesh", examples / "gr2d.grd");
    seed_copy("iteration_log", data / "tolvex" / "small_pass_solver_1.log");
    seed_copy("iteration_log", data / "vardlen" / "golden" / "tube" / "solver_1.log");
    seed_copy("viewer_file", data / "exchange" / "visual.tmp");
    seed_copy("function_names", examples / "funcname.dat");
    seed_copy("section_grids", data / "kalvix" / "extrud.tk2");
    // The first byte of a task store input chooses the store: 0 the binary
    // task file, 1 the result storage.
    seed_copy("task_store", data / "kalvix" / "taskfile" / "two_wedge.tk3", std::string(1, '\0'));
    seed_copy("task_store", data / "kalvix" / "taskfile" / "two_wedge.res", std::string(1, '\1'));
    seed_copy("task_text", data / "kalvix" / "taskfile" / "sample_90.txt");
    seed_copy("compound_file", data / "kalvix" / "taskfile" / "two_wedge.res");
    // The prepare call: the first byte picks the process type (1 + byte mod
    // 9), the contour file follows; set-ups of every kind that the call
    // prepares.
    const struct {
        const char* fixture;
        char process_type;
    } prepared[] = {{"square-tool1", 2},      {"square-tool1-tool2", 3}, {"hollow-square", 2},
                    {"square-four-tools", 2}, {"hollow-four-tools", 2},  {"container-two-squares", 7}};
    const testing_support::ScratchDir scratch;
    for (const auto& p : prepared) {
        testing_support::write_contour_fixture("seed.crs", p.fixture);
        put("prepare_call", std::string(p.fixture) + ".crs",
            std::string(1, static_cast<char>(p.process_type - 1)) + testing_support::read_bytes("seed.crs"));
    }
    // A strip 8 mm long and 0.02 mm wide, whose ends are shorter than the 3D
    // build's join can keep apart: the entry refuses it, and inputs grown from
    // it reach the 3D build with nodes that lie close.
    testing_support::write_contour_file("seed.crs", R"(contour WPIECE
point 46 49.99
point 50 49.99
point 54 49.99
point 54 50
point 54 50.01
point 50 50.01
point 46 50.01
point 46 50
contour TOOL1
circle 50 50 10 48
)");
    put("prepare_call", "strip-narrower-than-the-join.crs", std::string(1, '\1') + testing_support::read_bytes("seed.crs"));

    // The calculate call: the store of a round bar prepared with the coarsest
    // section mesh and layer level (402 wedges), whole and with its last 8 KB
    // zeroed, as a disk may leave it: a node field then holds zeros, which
    // the load takes, and the first solution stops on.
    testing_support::write_contour_file("seed.crs", R"(contour WPIECE
circle 50 50 5 16
contour TOOL1
circle 50 50 10 16
)");
    kalvix::driver::DriverState& d = kalvix::driver::driver_state();
    const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
    d.seam.gen_2d_mech = [library](kalvix::elements::ExtrusionTask& task, double box[4]) {
        task.mesh_level = 1;
        library.gen_2d_mech(task, box);
    };
    d.seam.gen_gr3d = [library](kalvix::model::Mesh3D& mesh, kalvix::elements::ExtrusionTask& task,
                                const kalvix::elements::ElementTables& t) {
        task.grid3d_mode = 1;
        library.gen_gr3d(mesh, task, t);
    };
    std::int32_t result = 7, state = 0;
    const std::int32_t process_type = 2;
    double real[24] = {};
    real[6] = 10.0;
    real[7] = real[8] = 20.0;
    real[12] = 15.0;
    fuzz::call_runcpp(result, process_type, state, real, "bar", "seed.crs");
    if (state != 100) {
        std::fprintf(stderr, "fuzz_make_corpus: the seed store of calculate_call was not prepared\n");
        return 1;
    }
    std::string store = testing_support::read_bytes("bar");
    put("calculate_call", "round-bar.res", store);
    std::fill(store.end() - 8192, store.end(), '\0');
    put("calculate_call", "round-bar-zeroed-tail.res", store);
    return 0;
}
