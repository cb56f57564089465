// Whole routes with the real contour mesher and pass solver, on the first
// passes of the bundled example: a route from the command line, the test
// material's route followed by a shorter one in the same directory, and the
// grain model.
#include "exchange/solver_file.hpp"
#include "platform/binio.hpp"
#include "platform/fatal.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include "support/batch_capture.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

using vardlen::PassCalculation;
using testing_support::BatchRun;
using testing_support::run_batch;
using testing_support::files_here;
using testing_support::lines_of_file;

namespace fs = std::filesystem;

namespace {

// The pi of the solver's force total.
constexpr double kSolverPi = 3.141592502593994;

// The example route with its passes beyond `passes` emptied and material
// `material` (0-based), saved as `path`.
void example_route(const std::string& path, int passes, int material)
{
    const auto calc = std::make_unique<PassCalculation>();
    PassCalculation& c = *calc;
    c.documentPath = EXAMPLES_DIR "/wire-5-pass.mvp";
    ASSERT_EQ(c.ReadDocument(), 1) << c.lastError;
    for (int i = passes; i < vardlen::kPassSlots; ++i)
        c.passes[i].exitDiameter = 0.0;
    c.materialIndex = material;
    c.documentPath = path;
    ASSERT_EQ(c.WriteDocument(), 1) << c.lastError;
}

// The library entries as they were, again at the end of a test that swaps one.
struct KeepLibraryEntries {
    vardlen::LibraryEntries saved = vardlen::library_entries();
    ~KeepLibraryEntries() { vardlen::library_entries() = saved; }
};

TEST(LinkedRoute, RouteFromTheCommandLineWithoutADisplay)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    example_route("three.mvp", 3, 4);
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") + VARDLEN_PROGRAM +
                                "' three.mvp --calc > out.txt 2> err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << lines_of_file("err.txt").front();
    EXPECT_TRUE(lines_of_file("err.txt").empty());

    const auto out = lines_of_file("out.txt");
    const auto header =
        std::find_if(out.begin(), out.end(), [](const std::string& line) { return line.rfind("No ", 0) == 0; });
    ASSERT_NE(header, out.end());
    ASSERT_GE(out.end() - header, 4);
    const double D[4] = {5.0, 4.5, 4.05, 3.65};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        std::istringstream row(*(header + 1 + i));
        int number;
        double el, px, tsr, py, sy, rm;
        ASSERT_TRUE(row >> number >> el >> px >> tsr >> py >> sy >> rm);
        EXPECT_EQ(number, i + 1);
        EXPECT_NEAR(el, (D[i] / D[i + 1]) * (D[i] / D[i + 1]), 0.05);
        const double area = kSolverPi * D[i + 1] * D[i + 1] / 4.0;
        EXPECT_NEAR(py, area * sy, 0.05 * area + 0.05);
        EXPECT_GT(tsr, 20.0);  // deformation heats the wire
        EXPECT_GT(sy, 0.0);
        EXPECT_GT(rm, 0.0);
    }
    for (int k = 1; k <= 3; ++k)
        for (const std::string& name : {"Pass_" + std::to_string(k) + ".inf", "visual_" + std::to_string(k) + ".tmp",
                                        "solver_" + std::to_string(k) + ".log"})
            EXPECT_TRUE(fs::exists(name)) << name;
}

TEST(LinkedRoute, TestMaterialRouteThenAShorterRouteInTheSameDirectory)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    // The test material: 100 MPa whatever the strain.  Two passes, so that
    // the second is chained to the first, then one, so that the files of the
    // second pass are the longer route's alone.
    example_route("two.mvp", 2, 4);
    example_route("one.mvp", 1, 4);

    const auto calc = std::make_unique<PassCalculation>();
    const PassCalculation& c = *calc;
    BatchRun run = run_batch(*calc, {"two.mvp", "--calc"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(c.passCount, 2);
    EXPECT_EQ(c.currentMaterial.lawCode, 3);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        const vardlen::PassData& p = c.passes[i];
        const vardlen::PassResults& r = c.results[i];
        const double lambda = (p.entryDiameter / p.exitDiameter) * (p.entryDiameter / p.exitDiameter);
        EXPECT_EQ(p.elongation, lambda);
        if (i > 0) {
            EXPECT_EQ(p.entryDiameter, c.passes[i - 1].exitDiameter);
        }
        // Between the homogeneous work and two and a half times it.
        EXPECT_GE(r.drawingStress, 100.0 * std::log(lambda));
        EXPECT_LE(r.drawingStress, 2.5 * 100.0 * std::log(lambda));
        EXPECT_NEAR(r.drawingForce, kSolverPi * p.exitDiameter * p.exitDiameter / 4.0 * r.drawingStress,
                    1e-6 * r.drawingForce);
        EXPECT_GT(r.meanExitTemperature, 20.0);
        EXPECT_GT(r.strength, 0.0);
        EXPECT_LT(r.contactStress, 0.0);  // the die presses on the wire
    }

    run = run_batch(*calc, {"one.mvp", "--calc"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string titles;
    for (const char* t : {"Run begin...", "Pass 1", "Solve OK", "GenLineLagrange OK",
                          "GetIntegralParameters OK", "WriteAllPass OK"})
        titles += std::string(t) + "\n";
    EXPECT_NE(run.out.find("\n" + titles + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(files_here(),
              (std::set<std::string>{"material.reo", "two.mvp", "one.mvp", "conturs.txt", "solver.tmp",
                                     "Pass_1.inf", "visual_1.tmp", "solver_1.log"}));
}

// The first pass of the twenty-pass route in the test material, 5 to 4.743
// mm, on the workpiece mesh of every calculation (72 divisions of the
// contour) and on a finer one: the radial force (the radial stress integrated
// over the die contact) and the drawing force change little.  (With a front of
// 32-bit reals the radial force moved by a tenth from the one mesh to the
// other.  It moves by 3.3 % since the contact takes in the bands at both ends
// of the die, where the wire turns and its radial stress follows the size of
// the elements: 2.5 % without them.)
TEST(LinkedRoute, RefinedMeshOfAPassKeepsItsForces)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    {
        const auto calc = std::make_unique<PassCalculation>();
        PassCalculation& c = *calc;
        c.documentPath = EXAMPLES_DIR "/wire-20-pass.mvp";
        ASSERT_EQ(c.ReadDocument(), 1) << c.lastError;
        for (int i = 1; i < vardlen::kPassSlots; ++i)
            c.passes[i].exitDiameter = 0.0;
        c.materialIndex = 4;
        c.documentPath = "one.mvp";
        ASSERT_EQ(c.WriteDocument(), 1) << c.lastError;
    }
    vardlen::PassResults result[2];
    int nodes[2] = {};
    const int divisions[2] = {vardlen::PassMesh::kDivisions, 96};
    for (int k = 0; k < 2; ++k) {
        const auto calc = std::make_unique<PassCalculation>();
        calc->workpieceMesh[0].divisions = divisions[k];
        BatchRun run = run_batch(*calc, {"one.mvp", "--calc"});
        ASSERT_EQ(run.status, 0) << run.err;
        result[k] = calc->results[0];
        nodes[k] = calc->workpieceMesh[0].nodeCount;
    }
    EXPECT_GT(nodes[1], 1.5 * nodes[0]);
    EXPECT_GT(nodes[1], 3500);  // beyond the first room of the mesher's tables
    EXPECT_LT(result[0].radialForce, 0.0);
    EXPECT_NEAR(result[1].radialForce / result[0].radialForce, 1.0, 0.04);
    EXPECT_NEAR(result[1].drawingForce / result[0].drawingForce, 1.0, 0.01);
}

// The pass solver of libtolvex given pass 2 as it comes with a drawing speed
// V1 of 0 (the speed reaches the solver only as the axial velocity held at
// the exit section): the input the route-value check of Calc keeps from it.
std::int32_t solver_with_pass_two_at_rest(const std::int32_t& pass)
{
    if (pass == 1) {
        platform::BinaryReader in(exchange::solver_file_name);
        exchange::SolverInput input;
        exchange::read_solver_input(in, false, input);
        for (exchange::SolverInputNode& n : input.nodes)
            if (n.code == 10 || n.code == 74)
                n.vy = 0.0;
        platform::BinaryWriter out(exchange::solver_file_name);
        exchange::write_solver_input(out, input);
        out.close();
    }
    return ::TOLVEX(pass);
}

// The solver's fatal stop in pass 2 fails that pass only: the batch run names
// it with the solver's text and ends with status 1, and pass 1 has the same
// files as in a route of pass 1 alone.
TEST(LinkedRoute, SolverStopInPassTwoKeepsPassOneWhole)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    example_route("one.mvp", 1, 4);
    example_route("two.mvp", 2, 4);
    BatchRun run = run_batch(*std::make_unique<PassCalculation>(), {"one.mvp", "--calc"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string table = testing_support::read_bytes("Pass_1.inf");
    const std::string viewer = testing_support::read_bytes("visual_1.tmp");

    const KeepLibraryEntries keep;
    vardlen::library_entries().solver = &solver_with_pass_two_at_rest;
    run = run_batch(*std::make_unique<PassCalculation>(), {"two.mvp", "--calc"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vardlen: Pass 2: the pass solver stopped: PIVOT=0\n"
                   "vardlen: the route was not calculated in full\n");
    EXPECT_NE(run.out.find("\n2 failed "), std::string::npos) << run.out;
    EXPECT_EQ(testing_support::read_bytes("Pass_1.inf"), table);
    EXPECT_EQ(testing_support::read_bytes("visual_1.tmp"), viewer);
    EXPECT_FALSE(fs::exists("Pass_2.inf"));
    EXPECT_FALSE(fs::exists("visual_2.tmp"));
}

// The test material (100 MPa whatever the strain, rate and temperature)
// drawn from 6 mm in one pass through a die of 6 deg with a bearing of 1 mm
// and m 0.05: a pass that takes 65 % of the area needs more than the drawn
// wire can carry (Sy 142.9 MPa) and fails, naming both figures; one that
// takes 51 % draws at 98.5 MPa and is sound.
TEST(LinkedRoute, PassBeyondTheDrawingLimitFails)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    struct Case {
        double area;  // share of the section left
        int status;
        const char* err;
    };
    const Case cases[] = {
        {0.35, 1,
         "vardlen: Pass 1: its drawing stress Sy 142.9 MPa is above the strength Rm 100.0 MPa of the drawn wire: the "
         "exit would stretch on and break\n"
         "vardlen: the route was not calculated in full\n"},
        {0.49, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        example_route("one.mvp", 1, 4);
        {
            const auto calc = std::make_unique<PassCalculation>();
            calc->documentPath = "one.mvp";
            ASSERT_EQ(calc->ReadDocument(), 1) << calc->lastError;
            calc->initialDiameter = calc->passes[0].entryDiameter = 6.0;
            calc->passes[0].exitDiameter = 6.0 * std::sqrt(c.area);
            calc->passes[0].friction = 0.05;
            ASSERT_EQ(calc->WriteDocument(), 1) << calc->lastError;
        }
        const auto calc = std::make_unique<PassCalculation>();
        const BatchRun run = run_batch(*calc, {"one.mvp", "--calc"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        const vardlen::PassResults& r = calc->results[0];
        if (c.status == 0)
            EXPECT_LT(r.drawingStress, r.strength);
    }
}

// The grain solver of libtolvex, counted in a file: each call runs in a child
// process of its own.
std::int32_t counted_grain_solver(const std::int32_t& step)
{
    std::ofstream("grain-calls", std::ios::app) << '+';
    return ::TOLVEXGRN(step);
}

// The grain of 0.05 mm, the default, and of 0.2 mm, a fifth of the largest
// grain that the wire of 5 mm takes, through pass 1 of the example.  Its
// strain, scaled to the equivalent strain as the viewer shows it, ends at
// least at the homogeneous strain of the pass, ln(EL), and does not fall
// on the way; the two samples are two nodes of the grain.
TEST(LinkedRoute, MicroScaleFollowsTheGrainThroughThePass)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    fs::copy_file(EXAMPLES_DIR "/gr2d.grd", "gr2d.grd");
    example_route("one.mvp", 1, 1);
    const KeepLibraryEntries keep;
    vardlen::library_entries().grainSolver = &counted_grain_solver;
    const double homogeneous = 2.0 * std::log(5.0 / 4.5);

    for (const char* grain : {"0.05", "0.2"}) {
        SCOPED_TRACE(std::string("grain ") + grain);
        fs::remove("grain-calls");
        const auto calc = std::make_unique<PassCalculation>();
        BatchRun run = run_batch(*calc, {"one.mvp", "--calc", "--micro", "--grain", grain});
        ASSERT_EQ(run.status, 0) << run.err;
        const int grain_solver_calls = static_cast<int>(fs::file_size("grain-calls"));
        ASSERT_GT(grain_solver_calls, 0);
        const auto log = lines_of_file("GrainPar.txt");
        ASSERT_EQ(static_cast<int>(log.size()), grain_solver_calls);
        EXPECT_NE(calc->grainModel.sampleNode[0], calc->grainModel.sampleNode[1]);

        std::array<double, 2> before{};
        for (std::size_t k = 0; k < log.size(); ++k) {
            std::istringstream line(log[k]);
            std::vector<double> values;
            for (double v; line >> v;)
                values.push_back(v);
            ASSERT_EQ(values.size(), 10u) << "line " << k + 1;
            for (int j = 0; j < 2; ++j) {
                const double strain = 0.5773338721782807 * values[5 + 3 * j];
                EXPECT_GE(strain, 0.99 * before[j]) << "sample " << j + 1 << ", line " << k + 1;
                before[j] = strain;
            }
            if (k + 1 == log.size())
                EXPECT_GT(values[1], calc->workpieceMesh[0].maxY);  // the grain has left the pass
        }
        for (int j = 0; j < 2; ++j)
            EXPECT_GE(before[j], homogeneous) << "sample " << j + 1;
        for (const int k : {50, 75, 100, 125, 150, 175}) {
            const std::string name = "vis_gr_" + std::to_string(k) + ".tmp";
            EXPECT_EQ(fs::exists(name), grain_solver_calls >= k) << name;
        }
        EXPECT_TRUE(fs::exists("visual.tmp"));
    }
}

// The grain solver with a fatal stop in its fifth step.
std::int32_t grain_solver_stopping_in_step_five(const std::int32_t& step)
{
    std::ofstream("grain-calls", std::ios::app) << '+';
    if (step == 5)
        platform::fatal_stop("PIVOT=0");
    return ::TOLVEXGRN(step);
}

// A grain that fails in pass 1 stops there: it takes no step in pass 2,
// which it would reach from where it stood, and "GrainPar.txt" keeps its four
// steps; both passes keep their files, and the batch run names the grain's
// failure and ends with the status of a failed grain model.
TEST(LinkedRoute, FailedGrainLeavesThePassesWhole)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    fs::copy_file(EXAMPLES_DIR "/gr2d.grd", "gr2d.grd");
    example_route("two.mvp", 2, 1);
    const KeepLibraryEntries keep;
    vardlen::library_entries().grainSolver = &grain_solver_stopping_in_step_five;

    BatchRun run = run_batch(*std::make_unique<PassCalculation>(), {"two.mvp", "--calc", "--micro"});
    EXPECT_EQ(run.status, 3);
    const std::string named = "vardlen: Pass 1: the grain model: step 5, the grain centred at r ";
    EXPECT_EQ(run.err.substr(0, named.size()), named) << run.err;
    const std::string stop = ": the grain solver stopped: PIVOT=0\n"
                             "vardlen: the grain model failed; every pass was calculated and written\n";
    ASSERT_GE(run.err.size(), stop.size());
    EXPECT_EQ(run.err.substr(run.err.size() - stop.size()), stop) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_EQ(fs::file_size("grain-calls"), 5u);
    EXPECT_EQ(lines_of_file("GrainPar.txt").size(), 4u);
    for (const char* file : {"Pass_1.inf", "Pass_2.inf", "visual_1.tmp", "visual_2.tmp"})
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(run.out.find("failed"), std::string::npos) << run.out;
}

}  // namespace
