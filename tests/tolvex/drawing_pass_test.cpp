#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/golden.hpp"
#include "support/scratch_dir.hpp"

#include "tolvex/boundary.hpp"
#include "tolvex/entry.hpp"
#include "tolvex/exports.hpp"
#include "tolvex/iterate.hpp"
#include "tolvex/module_data.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tolvex_fixture;
using testing_support::read_bytes;
using testing_support::ScratchDir;

std::vector<std::string> lines_of(const std::string& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

SolverResult run_pass(const SolverInput& p, int pass_index = 0)
{
    write_input_form(p);
    tolvex::reset_data();
    EXPECT_EQ(tolvex::drawing_pass(pass_index), 0);
    SolverResult r;
    EXPECT_TRUE(parse_result_form(read_bytes("solver.tmp"), r));
    return r;
}

// The solid-wire pass: D0 = 5 mm to D1 = 4.5 mm, semi-angle 6 degrees, bearing
// 1 mm, flow stress 100 MPa independent of rate, strain and temperature; the
// wire before and after the die held on its cylinders, as the drawing
// application holds it.
PassGeometry wire(double friction)
{
    PassGeometry g;
    g.nr = 6;
    g.h = 0.3;
    g.friction = friction;
    g.held_cylinders = true;
    return g;
}

// Axial volume flux (integral of vy r dr) through the node row at y:
// quadratic along each element edge, so Simpson's rule is exact.
double flux(const SolverResult& r, double y)
{
    std::vector<std::pair<double, double>> row;
    for (const SolverResultNode& n : r.nodes)
        if (n.y == y)
            row.emplace_back(n.x, n.vy * n.x);
    std::sort(row.begin(), row.end());
    EXPECT_EQ(row.size() % 2, 1u);
    double q = 0.0;
    for (std::size_t i = 0; i + 2 < row.size(); i += 2)
        q += (row[i + 2].first - row[i].first) / 6.0 * (row[i].second + 4.0 * row[i + 1].second + row[i + 2].second);
    return q;
}

TEST(DrawingPass, SolidWireConservesVolumeAndDrawsAboveTheHomogeneousWork)
{
    const double homogeneous = 100.0 * std::log(2.5 * 2.5 / (2.25 * 2.25));
    for (const double friction : {0.0, 0.05}) {
        SCOPED_TRACE(friction);
        ScratchDir dir;
        const SolverInput p = drawing_pass(wire(friction));
        const SolverResult r = run_pass(p);
        EXPECT_TRUE(tolvex::data().iter.converged);
        EXPECT_LE(tolvex::data().iter.iterations, 121);

        // Entry, the row nearest to the middle of the die cone, and the exit.
        std::vector<double> rows;
        for (const SolverInputNode& n : p.nodes)
            rows.push_back(n.y);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const double cone_middle = 1.0 + 0.5 * 0.25 / std::tan(6.0 * std::acos(-1.0) / 180.0);
        const double mid = *std::min_element(rows.begin(), rows.end(), [&](double a, double b) {
            return std::fabs(a - cone_middle) < std::fabs(b - cone_middle);
        });
        const double q_exit = flux(r, rows.back());
        EXPECT_NEAR(flux(r, rows.front()) / q_exit, 1.0, 0.002);
        EXPECT_NEAR(flux(r, mid) / q_exit, 1.0, 0.002);
        EXPECT_NEAR(q_exit, 1000.0 * 2.25 * 2.25 / 2.0, 1e-6 * q_exit);  // the exit is held at 1000 mm/s

        EXPECT_GT(r.draw_stress, homogeneous);
        EXPECT_LT(r.draw_stress, 2.5 * homogeneous);
        EXPECT_DOUBLE_EQ(r.draw_force, r.draw_stress * 3.141592502593994 * 2.25 * 2.25);
        // The log closes with the solver's own volume balance, which takes
        // in the entry face and the sections through the cone: its largest
        // difference is at least that of the two rows here, and small: 0.28 %
        // on this mesh of six elements across, whose free cylinders let 1.1 %
        // through.
        const std::vector<std::string> log = lines_of("solver_1.log");
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], exchange::iteration_log_closing());
        exchange::IterationLogEnd end;
        std::string error;
        ASSERT_TRUE(exchange::read_iteration_log("solver_1.log", end, error)) << error;
        const double rows_differ =
            100.0 * std::max(std::fabs(flux(r, rows.front()) / q_exit - 1.0), std::fabs(flux(r, mid) / q_exit - 1.0));
        EXPECT_GE(end.volumeDifference, rows_differ - 1e-3);
        EXPECT_LT(end.volumeDifference, 0.4);
    }
}

TEST(DrawingPass, RunsAgainToTheSameBytes)
{
    const SolverInput p = drawing_pass(wire(0.05));
    std::string result[2], log[2];
    for (int k = 0; k < 2; ++k) {
        ScratchDir dir;
        run_pass(p, 4);
        result[k] = read_bytes("solver.tmp");
        log[k] = read_bytes("solver_5.log");
    }
    EXPECT_FALSE(result[0].empty());
    EXPECT_EQ(result[0], result[1]);
    EXPECT_EQ(log[0], log[1]);
}

// A small pass whose log is kept as the reference of the log format.
SolverInput small_pass()
{
    PassGeometry g;
    g.nr = 2;
    g.h = 1.0;
    g.friction = 0.05;
    return drawing_pass(g);
}

TEST(IterationLog, SmallPassKeepsItsRecordedLog)
{
    ScratchDir dir;
    run_pass(small_pass());
    testing_support::expect_golden_bytes(read_bytes("solver_1.log"), "tolvex/small_pass_solver_1.log");
}

TEST(IterationLog, PassIndexNamesTheLog)
{
    const std::pair<int, const char*> cases[] = {{0, "solver_1.log"}, {19, "solver_20.log"}, {20, "solver.log"},
                                                 {-1, "solver.log"}};
    for (const auto& [index, name] : cases) {
        ScratchDir dir;
        run_pass(small_pass(), index);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            files.push_back(entry.path().filename().string());
        std::vector<std::string> want{name, "solver.tmp"};
        std::sort(files.begin(), files.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(files, want) << index;
    }
}

TEST(IterationLog, ConvergenceNeedsEveryCriterionAndNoNaN)
{
    EXPECT_EQ(tolvex::relative_change(0.0, 0.0), 0.0);
    EXPECT_EQ(tolvex::relative_change(2.0, 1.0), 0.5);
    EXPECT_TRUE(tolvex::converged({0.0009, 0.0004, 0.0, 0.0}));
    EXPECT_FALSE(tolvex::converged({0.0009, 0.0005000000237487257, 0.0, 0.0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(tolvex::converged({nan, 0.0, 0.0, 0.0}));
    EXPECT_FALSE(tolvex::converged({0.0, 0.0, 0.0, nan}));
}

TEST(IterationLog, GoesOnWhileAnOpenCriterionCanStillChange)
{
    const double open = 0.002, met = 0.0001;
    struct Case {
        const char* what;
        int k;
        exchange::IterationMeasures m;
        bool updated;  // the strain and temperature updates ran in iteration k
        bool go_on;
    };
    const Case cases[] = {
        {"all met", 5, {met, met, met, met}, false, false},
        {"speed open", 30, {met, open, met, met}, false, true},
        {"viscosity open", 30, {open, met, met, met}, false, true},
        {"strain open while updates may run", 25, {met, met, open, met}, false, true},
        {"strain open after an update past iteration 25", 40, {met, met, open, met}, true, true},
        {"strain open after the last update", 26, {met, met, open, met}, false, false},
        {"temperature open after the last update", 40, {met, met, met, open}, false, false},
        {"strain frozen open, speed open", 26, {met, open, open, met}, false, true},
        {"strain frozen at NaN", 26, {met, met, std::numeric_limits<double>::quiet_NaN(), met}, false, false},
        {"speed open at the limit", 121, {met, open, met, met}, false, false},
        {"strain open at the limit after an update", 121, {met, met, open, met}, true, false},
        {"speed open below the limit", 120, {met, open, met, met}, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tolvex::keep_iterating(c.k, 120, c.m, c.updated), c.go_on) << c.what;
}

// The strain and temperature updates run from iteration 15 while every node
// moves at a quarter of the speed scale; after iteration 25 only while the
// update before left its measure open, up to iteration 60.
TEST(IterationLog, UpdatesRunAgainWhileTheirMeasuresAreOpen)
{
    const double open = 0.002, met = 0.0001, scale = 1.0;
    struct Case {
        const char* what;
        int k;
        exchange::IterationMeasures m;
        double v_min;
        bool gate;
    };
    const Case cases[] = {
        {"before the first update", 14, {met, met, 1.0, 1.0}, 0.5, false},
        {"the first update", 15, {met, met, 1.0, 1.0}, 0.5, true},
        {"a node below a quarter of the speed scale", 15, {met, met, 1.0, 1.0}, 0.2, false},
        {"the last update of the window, its measures met", 25, {met, met, met, met}, 0.5, true},
        {"after the window, strain and temperature met", 26, {met, open, met, met}, 0.5, false},
        {"after the window, strain open", 26, {met, met, open, met}, 0.5, true},
        {"after the window, temperature open", 60, {met, met, met, open}, 0.5, true},
        {"strain open past iteration 60", 61, {met, met, open, met}, 0.5, false},
        {"strain open, a node below a quarter", 30, {met, met, open, met}, 0.2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tolvex::update_gate(c.k, c.m, c.v_min, scale), c.gate) << c.what;
}

// Krit_V is the change the solve made, from the last velocities to the
// solved ones, also where the iteration takes only half of it: a damped step
// that measured its own half would read half the change and could pass the
// limit while the solution still moves by twice as much.
TEST(IterationLog, SpeedMeasureIsTheChangeOfTheSolutionAlsoWhenDamped)
{
    struct Node {
        double vx, vy, solved_vx, solved_vy;
    };
    // A node that speeds up by 2 %, one that keeps its speed while it turns,
    // one at rest.
    const Node nodes[] = {{0.0, 1.0, 0.0, 1.02}, {0.3, 0.4, 0.4, 0.3}, {0.0, 0.0, 0.0, 0.0}};
    const int nn = 3;
    for (const bool damped : {false, true}) {
        SCOPED_TRACE(damped ? "damped" : "undamped");
        tolvex::reset_data();
        tolvex::ModuleData& d = tolvex::data();
        d.sizes.nn = nn;
        d.f.v.assign(2, nn);
        d.f.vp.assign(2 * nn, 0.0);
        for (int i = 1; i <= nn; ++i) {
            const Node& n = nodes[i - 1];
            d.f.v(1, i) = n.vx;
            d.f.v(2, i) = n.vy;
            d.f.vp(i) = n.solved_vx;
            d.f.vp(nn + i) = n.solved_vy;
        }
        EXPECT_NEAR(tolvex::take_solved_velocities(damped), 0.02 / 1.02, 1e-15);
        const double share = damped ? 0.5 : 1.0;
        for (int i = 1; i <= nn; ++i) {
            const Node& n = nodes[i - 1];
            EXPECT_DOUBLE_EQ(d.f.v(1, i), n.vx + share * (n.solved_vx - n.vx)) << i;
            EXPECT_DOUBLE_EQ(d.f.v(2, i), n.vy + share * (n.solved_vy - n.vy)) << i;
        }
    }
}

TEST(DrawingPass, PassThatCannotConvergeStopsOnceNothingOpenCanChangeAndSaysSo)
{
    // One node far faster than the rest makes the speed scale so large that
    // the strain and temperature updates never start: the criteria Krit_Def
    // and Krit_t stay at 1.  Once the velocities have settled after iteration
    // 25, nothing that is still open can change, and the iteration stops
    // there with the results written.
    ScratchDir dir;
    SolverInput p = small_pass();
    SolverInputNode& fast = *std::find_if(p.nodes.begin(), p.nodes.end(), [](const SolverInputNode& n) { return n.code == 64; });
    fast.vy = 1e6;
    const SolverResult r = run_pass(p);
    EXPECT_EQ(tolvex::data().iter.iterations, 26);
    EXPECT_FALSE(tolvex::data().iter.converged);
    EXPECT_EQ(r.nodes.size(), p.nodes.size());
    const std::vector<std::string> log = lines_of("solver_1.log");
    ASSERT_EQ(log.size(), 1u + 26u + 4u);
    EXPECT_EQ(log[26].substr(0, 6), "    26");
    EXPECT_EQ(log[26].substr(32), "  0.10000E+01  0.10000E+01");
    EXPECT_EQ(log[27], exchange::iteration_log_closing());
    EXPECT_EQ(log[28], " no convergence: Krit_Def and Krit_t stay above their limits, with no strain or temperature "
                       "update; stopped after 26 iterations, once nothing still open could change");
    EXPECT_EQ(log[29], " " + exchange::iteration_log_no_update_note());
    EXPECT_EQ(log[30].rfind(" volume balance: ", 0), 0u) << log[30];
    for (const SolverResultNode& n : r.nodes)
        ASSERT_EQ(n.temp, 20.0);  // the temperature the pass was given

    // The drawing application reads the same from the log.
    exchange::IterationLogEnd end;
    std::string error;
    ASSERT_TRUE(exchange::read_iteration_log("solver_1.log", end, error)) << error;
    EXPECT_EQ(end.iterations, 26);
    EXPECT_EQ(exchange::open_measures(end.last), (std::vector<exchange::Measure>{exchange::Measure::def, exchange::Measure::t}));
    EXPECT_FALSE(end.updated);
}

TEST(DrawingPass, PassWithoutExitGetsZeroTotalsAndALogLine)
{
    ScratchDir dir;
    SolverInput p = small_pass();
    for (SolverInputNode& n : p.nodes)
        if (n.code == 10 || n.code == 74)
            n.code -= 9;  // the exit becomes free boundary
    const SolverResult r = run_pass(p);
    EXPECT_EQ(r.draw_stress, 0.0);
    EXPECT_EQ(r.draw_force, 0.0);
    EXPECT_EQ(lines_of("solver_1.log").back(), " drawing stress and force set to 0: no exit node (code 10 or 74)");
}

TEST(GrainSample, HoldsContactNodesAndKeepsThePassTotals)
{
    ScratchDir dir;
    const SolverResult pass = run_pass(small_pass(), 3);
    ASSERT_GT(pass.draw_stress, 0.0);

    SolverInput grain = small_pass();
    grain.grain_value = 12.5;
    grain.friction = 0.3;
    write_input_form(grain);
    EXPECT_EQ(tolvex::grain_sample(), 0);
    EXPECT_EQ(tolvex::data().grain_value, 12.5);
    SolverResult r;
    ASSERT_TRUE(parse_result_form(read_bytes("solver.tmp"), r));
    EXPECT_EQ(r.draw_stress, pass.draw_stress);
    EXPECT_EQ(r.draw_force, pass.draw_force);
    EXPECT_EQ(r.friction, 0.3);

    // At most 15 iterations, none with strain or temperature updates.
    const std::vector<std::string> log = lines_of("solver_1.log");
    const auto closing = std::find(log.begin(), log.end(), exchange::iteration_log_closing());
    ASSERT_NE(closing, log.end());
    const auto iterations = closing - log.begin() - 1;
    EXPECT_GE(iterations, 1);
    EXPECT_LE(iterations, 15);
    EXPECT_EQ(iterations, tolvex::data().iter.iterations);
    for (auto l = log.begin() + 1; l != closing; ++l)
        EXPECT_EQ(l->substr(32), "  0.00000E+00  0.00000E+00") << *l;
}

TEST(GrainSample, BoundaryRecordsTakeTheStiffContactCondition)
{
    // Contact node 5 on side 3 of one element, whose normal is (0, -1).
    auto& d = tolvex_fixture::set_mesh({{0, 0, 73, 0.0, 0.1}, {2, 0, 73}, {0, 2, 65}, {0, 1, 1}, {1, 0, 9, 0.0, 0.1},
                                        {1, 1, 1}},
                                       {{1, 2, 3, 4, 5, 6}}, 0.05);
    tolvex::BOUND_NODES();
    tolvex::grain_boundary();
    for (int m = 1; m <= d.sizes.nb; ++m) {
        EXPECT_EQ(d.bnd.node(m).friction, 0.20000000298023224);
        EXPECT_EQ(d.bnd.node(m).penalty, 4000.0);
        EXPECT_FALSE(d.bnd.node(m).held);
    }
    const tolvex::BndNode& b = d.bnd.node(d.bnd.map(5));
    EXPECT_EQ(b.normal[1], -1.0);
    EXPECT_EQ(b.v_normal, -0.10000000149011612);  // the 32-bit value of the velocity
}

#ifdef TOLVEX_LIBRARY
TEST(Exports, EntryPointsAreFoundAndRun)
{
    void* lib = dlopen(TOLVEX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Entry = decltype(&::TOLVEX);
    const auto tolvex_entry = reinterpret_cast<Entry>(dlsym(lib, "TOLVEX"));
    const auto grain_entry = reinterpret_cast<Entry>(dlsym(lib, "TOLVEXGRN"));
    ASSERT_NE(tolvex_entry, nullptr);
    ASSERT_NE(grain_entry, nullptr);
    EXPECT_EQ(dlsym(lib, "READ_SOLVER_TMP"), nullptr);  // the rest stays inside

    ScratchDir dir;
    write_input_form(small_pass());
    const std::int32_t pass = 1;
    EXPECT_EQ(tolvex_entry(pass), 0);
    SolverResult r;
    EXPECT_TRUE(parse_result_form(read_bytes("solver.tmp"), r));
    EXPECT_TRUE(std::filesystem::exists("solver_2.log"));
    EXPECT_GT(r.draw_stress, 0.0);
    dlclose(lib);
}
#endif

}  // namespace
