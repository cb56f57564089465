// The grain model: its mesh file, its exchange with the grain solver and the
// grain steps through a pass, with a stand-in for the grain solver.
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "mesh_fixture.hpp"
#include "support/scratch_dir.hpp"

#include "exchange/iteration_log.hpp"
#include "exchange/mesh_file.hpp"
#include "exchange/solver_file.hpp"
#include "platform/binio.hpp"
#include "platform/fatal.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

using testing_support::read_bytes;
using vardlen::GrainModel;
using vardlen::MeshNode;
using vardlen::PassCalculation;
using vardlen_test::Bytes;
using vardlen_test::i32_at;
using vardlen_test::r8_at;
using vardlen_test::rectangle_mesh;
using testing_support::lines_of_file;

namespace fs = std::filesystem;

namespace {

const std::string kBundledGrain = EXAMPLES_DIR "/gr2d.grd";

// Stand-in for the grain solver: reads the grain form of "solver.tmp" and
// writes the result form with the velocities it was sent, strain rates
// 0.1 .. 0.4, a strain of 0 (the solver's strain is its own rebuilding from
// the components) and the header value plus one.  `fail_at` makes that step
// write no result.
struct CannedGrainSolver {
    static inline std::vector<int> steps;
    static inline std::size_t input_size = 0;
    static inline exchange::SolverInput first_input;  // that of step 1
    static inline int fail_at = 0;

    static std::int32_t TOLVEXGRN(const std::int32_t& step)
    {
        steps.push_back(step);
        if (step == fail_at) {
            std::filesystem::remove(exchange::solver_file_name);
            return 0;
        }
        platform::BinaryReader in(exchange::solver_file_name);
        input_size = in.size();
        exchange::SolverInput input;
        exchange::read_solver_input(in, true, input);
        if (step == 1)
            first_input = input;
        exchange::SolverResult r;
        r.friction = input.friction + 1.0;
        r.vertex_count = input.vertex_count;
        r.element_count = static_cast<std::int32_t>(input.elements.size());
        for (const exchange::SolverInputNode& n : input.nodes)
            r.nodes.push_back({n.x, n.y, n.code, 0.0, n.vx, n.vy, n.s0, n.temp, 0.1, 0.2, 0.3, 0.4, n.h, n.ti, 1.0,
                               2.0, 3.0, 4.0});
        platform::BinaryWriter w(exchange::solver_file_name);
        exchange::write_solver_result(w, r);
        w.close();
        return 0;
    }
};

class UseCannedGrainSolver {
public:
    UseCannedGrainSolver() : saved_(vardlen::library_entries())
    {
        vardlen::library_entries().grainSolver = &CannedGrainSolver::TOLVEXGRN;
        vardlen::library_entries().inChildProcess = false;  // the stand-in records its steps
        CannedGrainSolver::steps.clear();
        CannedGrainSolver::fail_at = 0;
    }
    ~UseCannedGrainSolver() { vardlen::library_entries() = saved_; }

private:
    vardlen::LibraryEntries saved_;
};

// Pass 1 of a calculation: a wire of radius 2 from y = 0 to 10 flowing along
// the axis at vy everywhere, drawn at speed 1; the bundled grain placed as a
// calculation places it, but centred at y = 0.05.
std::unique_ptr<PassCalculation> grain_in_a_pass(double vy)
{
    auto c = std::make_unique<PassCalculation>();
    rectangle_mesh(0.0, 2.0, 0.0, 10.0, 4, 10).load_into(c->workpieceMesh[0]);
    for (MeshNode& n : c->workpieceMesh[0].nodes) {
        n.vy = vy;
        n.H = 0.5;
        n.Ti = 150.0;
    }
    c->passes[0].drawingSpeed = 1.0;
    GrainModel& g = c->grainModel;
    g.meshPath = kBundledGrain;
    EXPECT_EQ(g.ReadGrainMesh(), 1) << g.lastError;
    g.grainSize = 0.05;
    g.sampleCount = 2;
    g.sampleX[0] = g.sampleY[0] = g.sampleY[1] = 50.0;
    g.sampleX[1] = 100.0;
    g.MapSamplesToNodes();
    g.targetX = 2.0 - 2 * g.grainSize;
    g.targetY = 0.05;
    EXPECT_EQ(g.PlaceGrainMesh(), 1);
    g.UpdateGrainBox();
    return c;
}

TEST(GrainMesh, BundledGrainIsASquareOfSixNodeTriangles)
{
    GrainModel g;
    g.meshPath = kBundledGrain;
    ASSERT_EQ(g.ReadGrainMesh(), 1) << g.lastError;
    const auto& m = g.grainMesh;
    EXPECT_GT(m.elementCount, 50);
    for (const auto& e : m.elements)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(e.nodeIndex[j] < m.vertexCount, j < 3);
    std::set<int> codes;
    for (const MeshNode& n : m.nodes)
        codes.insert(n.code);
    EXPECT_EQ(codes, (std::set<int>{0, 1, 64, 65}));
    EXPECT_EQ(m.minX, 0.0);
    EXPECT_NEAR(m.maxX, 100.0, 1e-9);
    EXPECT_EQ(m.minY, 0.0);
    EXPECT_NEAR(m.maxY, 100.0, 1e-9);
}

TEST(GrainMesh, FilesThatDoNotDescribeAMeshAreRefused)
{
    testing_support::ScratchDir dir;
    // Two triangles of the unit square in the grain layout; `corner` as node 1
    // of element 2.
    const auto square = [](int corner) {
        const auto m = rectangle_mesh(0, 1, 0, 1, 1, 1);
        exchange::MeshFile f;
        f.vertex_count = m.vertexCount;
        for (std::size_t k = 0; k < m.nodes.size(); ++k)
            f.nodes.push_back({m.nodes[k][0], m.nodes[k][1], m.kinds[k]});
        for (const auto& e : m.elements)
            f.elements.push_back(e);
        f.elements[1][0] = corner;
        platform::BinaryWriter w;
        exchange::write_mesh_file(w, exchange::MeshLayout::grain, f);
        return w.contents();
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"short header", Bytes().i32(2).str(), "gr2d.grd: file ends after 4 bytes, reading the node count"},
        {"no element", Bytes().i32(0).i32(9).i32(4).str(),
         "gr2d.grd: the counts 0 elements, 9 nodes, 4 vertex nodes do not describe a grain mesh"},
        {"short body", square(0).substr(0, 100),
         "gr2d.grd: 100 bytes, but 2 elements and 9 nodes need 240"},
        {"1-based corner", square(4), "gr2d.grd: node 1 of element 2 is 4, outside 0 to 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("gr2d.grd", std::ios::binary) << c.bytes;
        GrainModel g;
        EXPECT_EQ(g.ReadGrainMesh(), 0);
        EXPECT_EQ(g.lastError, c.message);
        EXPECT_EQ(g.grainMesh.nodeCount, 0);
    }
    std::ofstream("gr2d.grd", std::ios::binary) << square(0);
    GrainModel g;
    EXPECT_EQ(g.ReadGrainMesh(), 1) << g.lastError;
    std::filesystem::remove("gr2d.grd");
    EXPECT_EQ(g.ReadGrainMesh(), 0);
    EXPECT_EQ(g.lastError, "gr2d.grd: cannot open the file");
}

TEST(GrainSolverFile, GrainFormFollowsThePassFormWithTwoMaterialsAndTheTimeStep)
{
    testing_support::ScratchDir dir;
    GrainModel g;
    rectangle_mesh(0, 1, 0, 1, 1, 1).load_into(g.grainMesh);  // 9 nodes (4 vertex nodes), 2 elements
    // The boundary goes with the pass's velocity, axial on vertex nodes,
    // radial on mid-side ones; other codes go as they are.
    const std::pair<int, int> codes[] = {{65, 74}, {1, 74}, {64, 64}, {0, 0}, {1, 8}, {0, 0}};
    const int nodes[] = {0, 1, 2, 4, 5, 6};
    for (int j = 0; j < 6; ++j)
        g.grainMesh.nodes[nodes[j]].code = codes[j].first;
    g.headerValue = 0.25;
    g.timeStep = 0.125;
    ASSERT_EQ(g.WriteGrainSolverInput(), 1);
    const std::string bytes = read_bytes("solver.tmp");
    ASSERT_EQ(bytes.size(), 304u + 108u * 9 + 24u * 2);
    EXPECT_EQ(r8_at(bytes, 0), 0.25);
    EXPECT_EQ(i32_at(bytes, 8), 9);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(i32_at(bytes, 20 + nodes[j] * 108 + 16), codes[j].second) << "node " << nodes[j];
        EXPECT_EQ(g.grainMesh.nodes[nodes[j]].code, codes[j].first);  // kept as it was
    }
    const std::size_t materials = 20 + 9 * 108 + 2 * 24;
    EXPECT_EQ(i32_at(bytes, materials), 2);
    EXPECT_EQ(i32_at(bytes, materials + 4), 1);
    EXPECT_EQ(r8_at(bytes, materials + 8), 430.0);
    EXPECT_EQ(i32_at(bytes, materials + 4 + 108), 1);
    EXPECT_EQ(r8_at(bytes, materials + 8 + 108), 3200.0);
    EXPECT_EQ(r8_at(bytes, materials + 4 + 216), 1000.0);  // the heat values
    EXPECT_EQ(r8_at(bytes, bytes.size() - 8), 0.125);

    // A result of another grain is refused and changes nothing.
    g.grainMesh.nodes.pop_back();
    g.grainMesh.nodeCount = 8;
    EXPECT_EQ(g.ReadGrainSolverOutput(), 0);
    EXPECT_EQ(g.headerValue, 0.25);
}

TEST(GrainSteps, GrainCrossesThePassWithOneLogLineAndViewerFilePerStep)
{
    testing_support::ScratchDir dir;
    UseCannedGrainSolver canned;
    // Time step 10 x 0.02 / 1; the grain moves with its solved velocity by
    // 0.2 x 0.5 a step, from y = 0.05 until it has passed y = 10: 100 steps.
    auto c = grain_in_a_pass(0.5);
    ASSERT_EQ(c->RunGrainStep(0), 1) << c->lastError;
    ASSERT_EQ(CannedGrainSolver::steps.size(), 100u);
    EXPECT_EQ(CannedGrainSolver::steps.front(), 1);
    EXPECT_EQ(CannedGrainSolver::steps.back(), 100);
    EXPECT_EQ(CannedGrainSolver::input_size,
              304u + 108u * c->grainModel.grainMesh.nodeCount + 24u * c->grainModel.grainMesh.elementCount);
    EXPECT_DOUBLE_EQ(c->grainModel.timeStep, 0.2);
    EXPECT_EQ(c->grainModel.headerValue, 100.0);  // the solver's value comes back each step

    const auto log = lines_of_file("GrainPar.txt");
    ASSERT_EQ(log.size(), 100u);
    // Centre, sweeps, two samples of H, S0 and strain, time step.
    std::istringstream last(log.back());
    std::vector<double> values;
    for (double v; last >> v;)
        values.push_back(v);
    ASSERT_EQ(values.size(), 10u);
    EXPECT_NEAR(values[1], 0.05 + 100 * 0.1, 1e-6);
    EXPECT_NEAR(values[3], 0.5, 1e-6);            // H of the first sample
    EXPECT_NEAR(values[5], 100 * 0.2 * 0.5, 1e-6);  // its strain: H added up, whatever the solver's strain
    EXPECT_NEAR(values[9], 0.2, 1e-6);
    // All four rates, the hoop one too, add up in the history.
    for (const MeshNode& n : c->grainModel.grainMesh.nodes) {
        EXPECT_NEAR(n.h1, 100 * 0.2 * 0.1, 1e-9);
        EXPECT_NEAR(n.h2, 100 * 0.2 * 0.2, 1e-9);
        EXPECT_NEAR(n.h3, 100 * 0.2 * 0.3, 1e-9);
        EXPECT_NEAR(n.h4, 100 * 0.2 * 0.4, 1e-9);
    }

    for (const char* file : {"vis_gr_50.tmp", "vis_gr_75.tmp", "vis_gr_100.tmp", "visual.tmp"})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    for (const char* file : {"vis_gr_125.tmp", "vis_gr_150.tmp", "vis_gr_175.tmp"})
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    const auto viewer = lines_of_file("vis_gr_100.tmp");
    EXPECT_EQ(viewer[2], "1 0 0");
    EXPECT_EQ(viewer[3], std::to_string(c->grainModel.grainMesh.vertexCount) + " " +
                             std::to_string(c->grainModel.grainMesh.elementCount));
}

// A grain that cannot move on, or whose step fails, stops there: the message
// names the step and where the grain stood, "GrainPar.txt" keeps the steps
// before it.
// A grain larger than the elements of the pass takes at each node the pass
// solution of the element that holds the node: here an axial velocity that
// speeds up from y = 5 on, an element side, which no one element's field
// reaches over the whole grain.
TEST(GrainSteps, GrainNodesTakeThePassSolutionWhereTheyStand)
{
    testing_support::ScratchDir dir;
    UseCannedGrainSolver canned;
    auto c = grain_in_a_pass(1.0);
    const auto vy = [](double y) { return y <= 5.0 ? 1.0 : 1.0 + 2.0 * (y - 5.0); };
    for (MeshNode& n : c->workpieceMesh[0].nodes)
        n.vy = vy(n.y);
    GrainModel& g = c->grainModel;
    g.grainSize = 0.8;
    g.targetX = 1.0;
    g.targetY = 5.1;
    ASSERT_EQ(g.PlaceGrainMesh(), 1);
    g.UpdateGrainBox();
    ASSERT_EQ(c->RunGrainStep(0), 1) << c->lastError;
    const auto& sent = CannedGrainSolver::first_input.nodes;
    ASSERT_EQ(sent.size(), g.grainMesh.nodes.size());
    for (const auto& n : sent)
        EXPECT_NEAR(n.vy, vy(n.y), 1e-5) << "at y = " << n.y;  // within the inside test's tolerance
}

TEST(GrainSteps, GrainThatCannotMoveOnIsStopped)
{
    struct Case {
        const char* what;
        double vy, speed, start_y;
        int fail_at;
        std::size_t calls, lines;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"beyond the pass", 1.0, 1.0, 12.0, 0, 0, 0, 1, ""},
        {"no drawing speed", 1.0, 0.0, 0.05, 0, 0, 0, 0,
         "Pass 1: the grain model: the pass has no mesh or no drawing speed"},
        {"at rest", 0.0, 1.0, 0.05, 0, GrainModel::kMaxSteps, GrainModel::kMaxSteps, 0,
         "Pass 1: the grain model: step 501, the grain centred at r 1.9 mm, z 0.05 mm: the grain is still in the "
         "pass after 500 steps"},
        {"no solver result", 1.0, 1.0, 0.05, 3, 3, 2, 0,
         "Pass 1: the grain model: step 3, the grain centred at r 1.9 mm, z 0.45 mm: solver.tmp: cannot open the "
         "file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        testing_support::ScratchDir dir;
        UseCannedGrainSolver canned;
        CannedGrainSolver::fail_at = k.fail_at;
        auto c = grain_in_a_pass(k.vy);
        c->passes[0].drawingSpeed = k.speed;
        c->grainModel.targetY = k.start_y;
        c->grainModel.PlaceGrainMesh();
        c->grainModel.UpdateGrainBox();
        EXPECT_EQ(c->RunGrainStep(0), k.status);
        EXPECT_EQ(c->lastError, k.message);
        EXPECT_EQ(CannedGrainSolver::steps.size(), k.calls);
        EXPECT_EQ(lines_of_file("GrainPar.txt").size(), k.lines);
    }
}

// A route of three passes on the canned libraries, all meshed alike: a wire
// of radius 5 from y = 0 to 20 that flows along the axis at vy = 2, drawn at
// speed 1, with "Micro scale".
vardlen::DrawingDialogData canned_three_pass_route()
{
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    fs::copy_file(kBundledGrain, "gr2d.grd");
    vardlen_test::CannedMesher::canned_mesh = rectangle_mesh(0.0, 5.0, 0.0, 20.0, 4, 8);
    vardlen_test::CannedSolver::result = [](const exchange::SolverInputNode& n, int k) {
        auto v = vardlen_test::CannedSolver::result_of(n, k);
        v[4] = 0.0;  // vx
        v[5] = 2.0;  // vy
        return v;
    };
    vardlen::DrawingDialogData d;
    d.valueD0 = 10.0;
    d.passD1[0] = 9.0;
    d.passD1[1] = 8.2;
    d.passD1[2] = 7.5;
    d.microScale = 1;
    return d;
}

// Stand-ins for a grain solver that stops in its ninth iteration, with the
// frontal solver's text and without one: the log holds eight iterations.
void log_eight_iterations()
{
    std::ofstream log(exchange::iteration_log_name(0));
    log << exchange::iteration_log_header() << "\n";
    for (int k = 1; k <= 8; ++k)
        log << exchange::iteration_log_line(k, {0.1, 0.1, 0.0, 0.0}) << "\n";
}
std::int32_t grain_solver_stopping_with_text(const std::int32_t&)
{
    log_eight_iterations();
    platform::fatal_stop("PIVOT=0");
}
std::int32_t grain_solver_stopping_silently(const std::int32_t&)
{
    log_eight_iterations();
    platform::fatal_stop("");
}

// A stop of the grain solver, in a child process, is named with its text, or
// without one with how it ended, and with the iteration its log ends in.
TEST(GrainSteps, GrainSolverStopIsNamed)
{
    const struct {
        std::int32_t (*solver)(const std::int32_t&);
        const char* why;
    } cases[] = {
        {&grain_solver_stopping_with_text, "the grain solver stopped: PIVOT=0 in its iteration 9 (solver_1.log)"},
        {&grain_solver_stopping_silently,
         "the grain solver ended with status 1 without a message in its iteration 9 (solver_1.log)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        testing_support::ScratchDir dir;
        UseCannedGrainSolver canned;
        vardlen::library_entries().grainSolver = k.solver;
        vardlen::library_entries().inChildProcess = true;
        auto c = grain_in_a_pass(1.0);
        EXPECT_EQ(c->RunGrainStep(0), 0);
        EXPECT_EQ(c->lastError, std::string("Pass 1: the grain model: step 1, the grain centred at r 1.9 mm, z 0.05 mm: ") +
                                    k.why);
        EXPECT_TRUE(fs::exists("GrainPar.txt"));
        EXPECT_TRUE(lines_of_file("GrainPar.txt").empty());
    }
}

// The grain crosses pass 1 and has left the die before passes 2 and 3: they
// take no grain step and "GrainPar.txt" keeps the record of pass 1.  Each
// calculation starts the record afresh.
TEST(GrainSteps, ThreePassRouteKeepsTheRecordOfThePassTheGrainWentThrough)
{
    testing_support::ScratchDir dir;
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    vardlen_test::UseCannedLibraries canned;
    UseCannedGrainSolver canned_grain;
    vardlen::DrawingDialogData d = canned_three_pass_route();
    std::ofstream("GrainPar.txt") << "a line of an earlier calculation\n";

    vardlen::HeadlessWindow window;
    const auto outcome = vardlen::OnCalc(*calc, d, window);
    ASSERT_TRUE(outcome.ok()) << outcome.problems.front();
    EXPECT_EQ(outcome.grainFailure, "");
    EXPECT_EQ(vardlen_test::CannedSolver::calls, 3);
    // Time step 20 x 0.02 / 1; the grain moves 0.4 x 2 a step from y = 0.1.
    ASSERT_EQ(CannedGrainSolver::steps.size(), 25u);
    const auto log = lines_of_file("GrainPar.txt");
    ASSERT_EQ(log.size(), 25u);
    std::istringstream last(log.back());
    double x, y;
    ASSERT_TRUE(last >> x >> y);
    EXPECT_NEAR(y, 0.1 + 25 * 0.8, 1e-6);

    // A calculation that solves no pass leaves no line of the one before.
    vardlen_test::CannedMesher::write_nothing = true;
    EXPECT_FALSE(vardlen::OnCalc(*calc, d, window).ok());
    EXPECT_EQ(CannedGrainSolver::steps.size(), 25u);
    EXPECT_TRUE(fs::exists("GrainPar.txt"));
    EXPECT_TRUE(lines_of_file("GrainPar.txt").empty());
}

// A grain step that fails in pass 1 stops the grain: pass 2, which the grain
// would reach from where it stood, takes no grain step and leaves the record
// of pass 1; every pass is solved, and the failure is the grain model's, not
// the route's.
TEST(GrainSteps, GrainThatFailsStopsWhereItIsAndThePassesGoOn)
{
    testing_support::ScratchDir dir;
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    vardlen_test::UseCannedLibraries canned;
    UseCannedGrainSolver canned_grain;
    CannedGrainSolver::fail_at = 5;
    vardlen::DrawingDialogData d = canned_three_pass_route();

    vardlen::HeadlessWindow window;
    const auto outcome = vardlen::OnCalc(*calc, d, window);
    EXPECT_TRUE(outcome.ok()) << outcome.problems.front();
    EXPECT_EQ(outcome.failed, vardlen::PassMask{});
    EXPECT_EQ(outcome.grainFailure, "Pass 1: the grain model: step 5, the grain centred at r 4.9 mm, z 3.3 mm: "
                                    "solver.tmp: cannot open the file");
    EXPECT_EQ(vardlen_test::CannedSolver::calls, 3);
    EXPECT_EQ(CannedGrainSolver::steps, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(lines_of_file("GrainPar.txt").size(), 4u);
    for (const char* file : {"Pass_1.inf", "Pass_2.inf", "Pass_3.inf", "visual_3.tmp"})
        EXPECT_TRUE(fs::exists(file)) << file;

    // A grain that cannot be set up fails the grain model alone as well.
    fs::remove("gr2d.grd");
    const auto without_grain = vardlen::OnCalc(*calc, d, window);
    EXPECT_TRUE(without_grain.ok()) << without_grain.problems.front();
    EXPECT_EQ(without_grain.grainFailure, "The grain model: gr2d.grd: cannot open the file");
}

// A later pass that the grain does reach writes its own steps anew.
TEST(GrainSteps, LaterPassThatTheGrainReachesWritesItsStepsAnew)
{
    testing_support::ScratchDir dir;
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    UseCannedGrainSolver canned;
    auto c = grain_in_a_pass(0.5);
    rectangle_mesh(0.0, 2.0, 0.0, 12.0, 4, 12).load_into(c->workpieceMesh[1]);
    for (MeshNode& n : c->workpieceMesh[1].nodes)
        n.vy = 0.5;
    c->passes[1].drawingSpeed = 1.0;
    ASSERT_EQ(c->RunGrainStep(0), 1) << c->lastError;
    ASSERT_EQ(lines_of_file("GrainPar.txt").size(), 100u);
    // Time step 12 x 0.02 / 1: 0.24 x 0.5 a step from y = 10.05 until past 12.
    ASSERT_EQ(c->RunGrainStep(1), 1) << c->lastError;
    EXPECT_EQ(CannedGrainSolver::steps.size(), 117u);
    EXPECT_EQ(lines_of_file("GrainPar.txt").size(), 17u);
}

}  // namespace
