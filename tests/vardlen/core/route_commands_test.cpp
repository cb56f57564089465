// The route commands (take-over, Optimisation D1, Calc) and the batch run,
// with stand-ins for the contour mesher and the pass solver.
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "exchange/viewer_file.hpp"
#include "platform/fatal.hpp"
#include "vardlen/core/library_entries.hpp"

#include "mesh_fixture.hpp"
#include "support/batch_capture.hpp"
#include "support/file_size_limit.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using vardlen::DrawingDialogData;
using vardlen::HeadlessWindow;
using vardlen::PassCalculation;
using testing_support::BatchRun;
using testing_support::run_batch;
using vardlen_test::CannedMesher;
using vardlen_test::CannedSolver;
using testing_support::files_here;

namespace fs = std::filesystem;

namespace {

// A route typed into the dialog: D0 and the D1 of the first rows.
DrawingDialogData route(double D0, std::initializer_list<double> D1)
{
    DrawingDialogData d;
    d.valueD0 = D0;
    int row = 0;
    for (const double v : D1)
        d.passD1[row++] = v;
    return d;
}

std::vector<std::string> expected_titles(int passes)
{
    std::vector<std::string> titles = {"Run begin..."};
    for (int k = 1; k <= passes; ++k)
        titles.push_back("Pass " + std::to_string(k));
    for (const char* t : {"Solve OK", "GenLineLagrange OK", "GetIntegralParameters OK", "WriteAllPass OK"})
        titles.push_back(t);
    return titles;
}

// A solution of the stand-in solver that carries the wire straight along the
// axis, a little faster towards the exit, with strain rates and history
// growing along the way.
std::array<double, 18> along_the_axis(const exchange::SolverInputNode& n, int k)
{
    auto v = CannedSolver::result_of(n, k);
    v[4] = 0.0;                 // vx
    v[5] = 1.0 + 0.05 * n.y;    // vy
    v[8] = 0.01 * n.x;          // r1 .. r4
    v[9] = 0.02;
    v[10] = 0.03 * n.x + 0.001 * n.y;
    v[11] = -0.01;
    v[12] = 0.05;               // H
    return v;
}

// A working directory with the example materials and stand-in libraries that
// mesh every contour as the same rectangle.
class Calc : public testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
        CannedMesher::canned_mesh = vardlen_test::rectangle_mesh(0.0, 5.0, 0.0, 20.0, 4, 8);
        CannedSolver::result = &along_the_axis;
    }

    PassCalculation& calc() { return *calc_; }

    testing_support::ScratchDir dir_;
    vardlen_test::UseCannedLibraries canned_;
    std::unique_ptr<PassCalculation> calc_ = std::make_unique<PassCalculation>();
};

TEST_F(Calc, TitlesFollowThePassesAndOnlyTheNewRoutesFilesRemain)
{
    DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5, 6.9, 6.4});
    HeadlessWindow window;
    auto outcome = vardlen::OnCalc(calc(), d, window);
    ASSERT_TRUE(outcome.ok()) << outcome.problems.front();
    EXPECT_EQ(window.titles, expected_titles(5));
    EXPECT_EQ(CannedSolver::calls, 5);
    EXPECT_EQ(window.resultListFillings, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.resultColumns[vardlen::kColumnSy][i], CannedSolver::kStress);
        EXPECT_EQ(d.resultColumns[vardlen::kColumnPy][i], CannedSolver::kForce);
    }
    EXPECT_EQ(d.resultColumns[vardlen::kColumnSy][5], 0.0);

    // The same directory, three passes; logs of the earlier run go as well.
    for (int k = 1; k <= 5; ++k)
        std::ofstream("solver_" + std::to_string(k) + ".log") << "earlier run\n";
    d.passD1[3] = d.passD1[4] = 0.0;
    window.titles.clear();
    outcome = vardlen::OnCalc(calc(), d, window);
    ASSERT_TRUE(outcome.ok()) << outcome.problems.front();
    EXPECT_EQ(window.titles, expected_titles(3));
    EXPECT_EQ(files_here(), (std::set<std::string>{"material.reo", "conturs.txt", "solver.tmp", "Pass_1.inf",
                                                    "Pass_2.inf", "Pass_3.inf", "visual_1.tmp", "visual_2.tmp",
                                                    "visual_3.tmp", "solver_1.log", "solver_2.log", "solver_3.log"}));
    EXPECT_EQ(testing_support::read_bytes("solver_3.log").substr(0, 63), exchange::iteration_log_header());
}

// The pass solver's input of every pass, kept by pass.
struct RecordingSolver {
    static inline std::map<int, exchange::SolverInput> inputs;
    static std::int32_t TOLVEX(const std::int32_t& pass)
    {
        const std::int32_t result = CannedSolver::TOLVEX(pass);
        inputs[pass] = CannedSolver::last_input;
        return result;
    }
};

TEST_F(Calc, AnnealAndReverseOnRowThreeChangeTheCarryIntoPassThree)
{
    vardlen::library_entries().solver = &RecordingSolver::TOLVEX;
    std::map<std::string, exchange::SolverInput> third;
    for (const char* box : {"none", "ANL", "BW"}) {
        DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5});
        d.passANL[2] = std::string(box) == "ANL";
        d.passBW[2] = std::string(box) == "BW";
        HeadlessWindow window;
        const auto outcome = vardlen::OnCalc(calc(), d, window);
        ASSERT_TRUE(outcome.ok()) << box << ": " << outcome.problems.front();
        third[box] = RecordingSolver::inputs.at(2);
    }
    const auto& plain = third["none"].nodes;
    const auto& annealed = third["ANL"].nodes;
    const auto& reversed = third["BW"].nodes;
    ASSERT_EQ(plain.size(), annealed.size());
    ASSERT_EQ(plain.size(), reversed.size());
    int carried = 0;
    for (std::size_t k = 0; k < plain.size(); ++k) {
        carried += plain[k].hist[2] != 0.0;
        for (const double h : {annealed[k].hist[0], annealed[k].hist[1], annealed[k].hist[2], annealed[k].hist[3]})
            EXPECT_EQ(h, 0.0) << "node " << k;
        EXPECT_EQ(reversed[k].hist[0], plain[k].hist[0]) << "node " << k;
        EXPECT_EQ(reversed[k].hist[1], plain[k].hist[1]) << "node " << k;
        EXPECT_EQ(reversed[k].hist[2], -plain[k].hist[2]) << "node " << k;
        EXPECT_EQ(reversed[k].hist[3], plain[k].hist[3]) << "node " << k;
    }
    EXPECT_GT(carried, 0);
}

// A mesher that meshes nothing at its third call: the workpiece of pass 2.
std::int32_t mesher_failing_third_call(std::int32_t& divisions)
{
    if (CannedMesher::calls == 2) {
        ++CannedMesher::calls;
        return 0;
    }
    return CannedMesher::RINVOLA(divisions);
}

TEST_F(Calc, PassWithoutMeshIsReportedAndThePassesAfterItAreNotSolved)
{
    vardlen::library_entries().mesher = &mesher_failing_third_call;
    vardlen::library_entries().gradedMesher = &mesher_failing_third_call;
    DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5});
    HeadlessWindow window;
    const auto outcome = vardlen::OnCalc(calc(), d, window);
    EXPECT_FALSE(outcome.refused);
    EXPECT_EQ(outcome.problems,
              (std::vector<std::string>{"Pass 2: the workpiece was not meshed: gr2d.tmp: cannot open the file",
                                        "Pass 3: not solved, the pass before it failed"}));
    EXPECT_EQ(CannedSolver::calls, 1);
    // The progress runs its course and names the passes that failed.
    EXPECT_EQ(window.titles, (std::vector<std::string>{"Run begin...", "Pass 1", "Pass 2 failed", "Pass 3 failed",
                                                       "Solve: passes 2 and 3 failed", "GenLineLagrange OK",
                                                       "GetIntegralParameters OK", "WriteAllPass OK"}));
    // Only the pass with results has files and numbers; the others are marked.
    EXPECT_EQ(files_here(), (std::set<std::string>{"material.reo", "conturs.txt", "solver.tmp", "Pass_1.inf",
                                                    "visual_1.tmp", "solver_1.log"}));
    EXPECT_EQ(outcome.failed, (vardlen::PassMask{false, true, true}));
    EXPECT_EQ(vardlen::ResultListRow(d, 0)[0], "1");
    EXPECT_EQ(vardlen::ResultListRow(d, 1)[0], "2 failed");
    EXPECT_EQ(vardlen::ResultListRow(d, 2)[0], "3 failed");
    EXPECT_EQ(d.resultColumns[vardlen::kColumnPy][0], CannedSolver::kForce);
    for (const int column : {vardlen::kColumnPy, vardlen::kColumnSy, vardlen::kColumnTsr, vardlen::kColumnRm})
        EXPECT_EQ(d.resultColumns[column][2], 0.0);

    // The next calculation starts unmarked.
    vardlen::library_entries().mesher = &CannedMesher::RINVOLA;
    vardlen::library_entries().gradedMesher = &CannedMesher::RINVOLA;
    ASSERT_TRUE(vardlen::OnCalc(calc(), d, window).ok());
    EXPECT_EQ(vardlen::ResultListRow(d, 1)[0], "2");
}

// The forces of the results list keep three significant digits below 10 N
// (the pull on a fine wire is a hundredth of a newton); the stresses and
// larger forces keep one decimal.
TEST(ResultList, ForcesShowTheDigitsTheyNeed)
{
    DrawingDialogData d;
    d.resultColumns[vardlen::kColumnPy][0] = 0.0096;
    d.resultColumns[vardlen::kColumnSy][0] = 0.0096;
    d.resultColumns[vardlen::kColumnPx][0] = -0.0431;
    d.resultColumns[vardlen::kColumnPy][1] = 12345.67;
    d.resultColumns[vardlen::kColumnPx][1] = -9.876;
    const auto small = vardlen::ResultListRow(d, 0), large = vardlen::ResultListRow(d, 1);
    EXPECT_EQ(small[2], "-0.0431");
    EXPECT_EQ(small[4], "0.00960");
    EXPECT_EQ(small[5], "  0.0");
    EXPECT_EQ(large[2], "-9.88");
    EXPECT_EQ(large[4], "12345.7");
    EXPECT_EQ(vardlen::ForceText(0.0), "  0.0");
    EXPECT_EQ(vardlen::ForceText(10.0), " 10.0");
    EXPECT_EQ(vardlen::ForceText(1.0), " 1.00");
}

// The solution along the axis, but at rest in pass 2.
std::array<double, 18> at_rest_in_pass_two(const exchange::SolverInputNode& n, int k)
{
    auto v = along_the_axis(n, k);
    if (CannedSolver::pass == 1)
        v[4] = v[5] = 0.0;
    return v;
}

// A solved pass whose material line cannot be traced keeps its results, its
// pass table and its viewer file: the line is a picture of the pass.  The
// warning and the progress name it, and the next pass starts a line of its
// own across its entry.
TEST_F(Calc, PassWhoseMaterialLineFailsKeepsItsResults)
{
    CannedSolver::result = &at_rest_in_pass_two;
    DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5});
    HeadlessWindow window;
    const auto outcome = vardlen::OnCalc(calc(), d, window);
    EXPECT_TRUE(outcome.ok()) << outcome.problems.front();
    EXPECT_TRUE(outcome.convergenceWarnings.empty());
    EXPECT_EQ(outcome.lineWarnings, (std::vector<std::string>{"Pass 2: the pass has no velocities to carry its material "
                                                          "line; the pass keeps its results, and its picture shows "
                                                          "no line"}));
    EXPECT_EQ(outcome.failed, (vardlen::PassMask{}));
    EXPECT_EQ(window.titles[5], "GenLineLagrange: pass 2 traced in part");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        EXPECT_EQ(vardlen::ResultListRow(d, i)[0], std::to_string(i + 1));
        EXPECT_EQ(vardlen::ResultListRow(d, i)[5], "123.2");
        EXPECT_EQ(calc().results[i].drawingForce, CannedSolver::kForce);
    }
    EXPECT_EQ(files_here(), (std::set<std::string>{"material.reo", "conturs.txt", "solver.tmp", "Pass_1.inf",
                                                    "Pass_2.inf", "Pass_3.inf", "visual_1.tmp", "visual_2.tmp",
                                                    "visual_3.tmp", "solver_1.log", "solver_2.log",
                                                    "solver_3.log"}));
    // The viewer file of pass 2 holds the workpiece and the die, and a grid
    // without points.
    const auto viewer = exchange::read_viewer_file("visual_2.tmp", 15);
    ASSERT_EQ(viewer.error, "");
    EXPECT_FALSE(viewer.file.bodies[0].vertices.empty());
    EXPECT_TRUE(viewer.file.bodies[2].vertices.empty());
    const vardlen::MaterialLineSet& third = calc().workpieceMesh[2].materialLines;
    EXPECT_TRUE(third.throughThePass);
    EXPECT_EQ(third.cumulativeElongation, 1.0);
    EXPECT_EQ(third.gridPoints.front().y, calc().workpieceMesh[2].minY);
}

// The strength Rm the stand-in leaves behind the die of pass 2, as a share of
// its drawing stress Sy: its flow stress there set to that share of Sy over
// the 1.7321 the strength is taken with.
double strength_share_in_pass_two = 1.0;

std::array<double, 18> weak_in_pass_two(const exchange::SolverInputNode& n, int k)
{
    auto v = along_the_axis(n, k);
    if (CannedSolver::pass == 1)
        v[13] = strength_share_in_pass_two * CannedSolver::kStress / 1.7321;
    return v;
}

// A pass whose drawing stress is above the strength of the wire it leaves
// has no steady flow: it fails with both figures, and the passes after it
// are not solved.  A pass just within the limit is sound.
TEST_F(Calc, PassAboveTheDrawingLimitFailsAndThePassesAfterItAreNotSolved)
{
    CannedSolver::result = &weak_in_pass_two;
    struct Case {
        double share;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {0.8, {"Pass 2: its drawing stress Sy 123.2 MPa is above the strength Rm 98.6 MPa of the drawn wire: the "
               "exit would stretch on and break",
               "Pass 3: not solved, the pass before it failed"}},
        // Figures that round alike are told apart by their digits.
        {0.9999, {"Pass 2: its drawing stress Sy 123.25 MPa is above the strength Rm 123.24 MPa of the drawn wire: "
                  "the exit would stretch on and break",
                  "Pass 3: not solved, the pass before it failed"}},
        {1.0001, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        strength_share_in_pass_two = c.share;
        CannedSolver::calls = 0;
        DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5});
        HeadlessWindow window;
        const auto outcome = vardlen::OnCalc(calc(), d, window);
        EXPECT_EQ(outcome.problems, c.problems);
        const bool broke = !c.problems.empty();
        EXPECT_EQ(CannedSolver::calls, broke ? 2 : 3);
        EXPECT_EQ(outcome.failed, (vardlen::PassMask{false, broke, broke}));
        EXPECT_EQ(vardlen::ResultListRow(d, 1)[0], broke ? "2 failed" : "2");
        EXPECT_EQ(vardlen::ResultListRow(d, 0)[0], "1");
        if (!broke)
            EXPECT_GE(d.resultColumns[vardlen::kColumnRm][1], d.resultColumns[vardlen::kColumnSy][1]);
    }
}

// A pass whose solver log gives a volume balance that is not a number keeps
// its results, marked, with a warning: nothing shows that it keeps the
// volume.
TEST_F(Calc, PassWhoseVolumeBalanceIsNotKnownIsMarked)
{
    CannedSolver::volumeDifference = std::numeric_limits<double>::quiet_NaN();
    DrawingDialogData d = route(10.0, {9.0});
    HeadlessWindow window;
    const auto outcome = vardlen::OnCalc(calc(), d, window);
    EXPECT_TRUE(outcome.ok()) << outcome.problems.front();
    EXPECT_EQ(vardlen::ResultListRow(d, 0)[0], "1 volume not known");
    EXPECT_EQ(vardlen::ResultListRow(d, 0)[5], "123.2");
    ASSERT_EQ(outcome.volumeWarnings.size(), 1u);
    EXPECT_EQ(outcome.volumeWarnings[0].rfind("Pass 1: its volume balance is not known", 0), 0u)
        << outcome.volumeWarnings[0];
}

// The list of the contours meshed is written whole beside the old one and
// renamed over it: a write that fails (a full disk) leaves the old list and
// nothing else.
TEST(ContourList, AFailedWriteKeepsTheOldList)
{
    testing_support::ScratchDir dir;
    std::ofstream("conturs.txt") << "1\n";
    const auto calc = std::make_unique<PassCalculation>();
    calc->passCount = 3;
    {
        const testing_support::FileSizeLimit full_disk(4);
        EXPECT_EQ(calc->WriteContourList(), 0);
    }
    EXPECT_NE(calc->lastError.find("conturs.txt"), std::string::npos) << calc->lastError;
    EXPECT_EQ(testing_support::read_bytes("conturs.txt"), "1\n");
    EXPECT_EQ(files_here(), (std::set<std::string>{"conturs.txt"}));
    ASSERT_EQ(calc->WriteContourList(), 1) << calc->lastError;
    EXPECT_EQ(testing_support::read_bytes("conturs.txt"), "3\n0 \n1 \n2 \n");
}

// A stand-in pass solver that stops the process as a library does, in pass 2,
// or is killed there.
std::int32_t solver_stopping_in_pass_two(const std::int32_t& pass)
{
    if (pass == 1)
        platform::fatal_stop("PIVOT=0");
    return CannedSolver::TOLVEX(pass);
}

std::int32_t solver_killed_in_pass_two(const std::int32_t& pass)
{
    if (pass == 1)
        std::raise(SIGKILL);
    return CannedSolver::TOLVEX(pass);
}

// Called in a child process, a library that ends its process fails the pass
// it was working on: the passes before keep their results and files.
TEST_F(Calc, LibraryThatEndsItsProcessFailsOnlyItsPass)
{
    struct Case {
        decltype(&::TOLVEX) solver;
        std::string message;
    };
    const Case cases[] = {
        {&solver_stopping_in_pass_two, "Pass 2: the pass solver stopped: PIVOT=0"},
        {&solver_killed_in_pass_two, "Pass 2: the pass solver was ended by signal 9 (Killed)"},
    };
    vardlen::library_entries().inChildProcess = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        vardlen::library_entries().solver = c.solver;
        DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5});
        HeadlessWindow window;
        const auto outcome = vardlen::OnCalc(calc(), d, window);
        EXPECT_EQ(outcome.problems, (std::vector<std::string>{c.message, "Pass 3: not solved, the pass before it failed"}));
        EXPECT_EQ(outcome.failed, (vardlen::PassMask{false, true, true}));
        EXPECT_EQ(window.titles[4], "Solve: passes 2 and 3 failed");
        EXPECT_EQ(d.resultColumns[vardlen::kColumnSy][0], CannedSolver::kStress);
        EXPECT_EQ(d.resultColumns[vardlen::kColumnSy][1], 0.0);
        EXPECT_EQ(files_here(), (std::set<std::string>{"material.reo", "conturs.txt", "solver.tmp", "Pass_1.inf",
                                                        "visual_1.tmp", "solver_1.log"}));
    }
}

TEST_F(Calc, RouteThatCannotBeComputedIsRefusedBeforeMeshing)
{
    struct Case {
        const char* what;
        int material;
        double D1_2;
        double d0;
        std::string message;
    };
    const Case cases[] = {
        {"row 2 wider than row 1", 0, 9.5, 0.0,
         "Pass 2: the die cone has no length (cone length -2.378591 mm); the die angle must lie above 0 and D1 "
         "below the entry diameter"},
        {"material beyond the file", 7, 8.2, 0.0,
         "the route's material index is 7, but material.reo holds 5 materials, index 0 to 4"},
        {"material just past the last", 5, 8.2, 0.0,
         "the route's material index is 5, but material.reo holds 5 materials, index 0 to 4"},
        {"material below the first", -1, 8.2, 0.0,
         "the route's material index is -1, but material.reo holds 5 materials, index 0 to 4"},
        {"material at the end of the index's range", std::numeric_limits<std::int32_t>::max(), 8.2, 0.0,
         "the route's material index is 2147483647, but material.reo holds 5 materials, index 0 to 4"},
        {"tube bore as wide as D0", 0, 8.2, 10.0,
         "inner diameter 10 must be smaller than every outer diameter, D0 = 10"},
        {"thick tube whose wall would close the bore in pass 1", 0, 8.2, 0.5,
         "pass 1: the tube 10/0.5 mm drawn to D1 = 9 mm lies beyond the wall model of a tube drawn without a "
         "mandrel: its wall would thicken to the exit radius, 4.5 mm, or beyond and close the bore"},
        {"tube whose wall would close the bore in pass 2", 0, 7.0, 3.0,
         "pass 2: the tube 9/1.91241 mm drawn to D1 = 7 mm lies beyond the wall model of a tube drawn without a "
         "mandrel: its wall would thicken to the exit radius, 3.5 mm, or beyond and close the bore"},
    };
    std::ofstream("Pass_1.inf") << "earlier run\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calc().materialIndex = c.material;
        DrawingDialogData d = route(10.0, {9.0, c.D1_2});
        d.valued0 = c.d0;
        HeadlessWindow window;
        const auto outcome = vardlen::OnCalc(calc(), d, window);
        EXPECT_TRUE(outcome.refused);
        ASSERT_EQ(outcome.problems.size(), 1u);
        EXPECT_EQ(outcome.problems[0], c.message);
        EXPECT_TRUE(window.titles.empty());
        EXPECT_EQ(CannedMesher::calls, 0);
        EXPECT_EQ(files_here(), (std::set<std::string>{"material.reo", "Pass_1.inf"}));  // the earlier run's stays
    }
}

// Every value of a route that a calculation cannot use is refused before
// anything is meshed or written, naming its pass and field.
TEST_F(Calc, RouteValuesThatCannotBeUsedAreRefusedBeforeAnyFile)
{
    struct Case {
        std::function<void(DrawingDialogData&, PassCalculation&)> change;
        std::string message;  // empty: the value is accepted
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {[](auto& d, auto&) { d.passV1[1] = 0.0; }, "pass 2: speed V1 = 0, must be > 0"},
        {[](auto& d, auto&) { d.passV1[2] = -1.0; }, "pass 3: speed V1 = -1, must be > 0"},
        {[&](auto& d, auto&) { d.passFtr[0] = nan; }, "pass 1: friction Ftr = nan, must be a number"},
        {[](auto& d, auto&) { d.passFtr[1] = 1.5; }, "pass 2: friction Ftr = 1.5, must be from 0 to 1"},
        {[](auto& d, auto&) { d.passFtr[1] = 0.0; }, ""},
        {[](auto& d, auto&) { d.passL2[0] = 0.0; }, "pass 1: bearing length L2 = 0, must be > 0"},
        {[](auto& d, auto&) { d.passAlf[2] = 25.0; }, "pass 3: die angle Alf = 25, must be > 0 and at most 20"},
        {[](auto& d, auto&) { d.passAlf[1] = 25.0; }, ""},
        {[](auto& d, auto&) { d.passAlf[1] = 90.0; }, "pass 2: die angle Alf = 90, must be > 0 and below 90"},
        {[](auto& d, auto&) { d.passAlf[0] = -6.0; }, "pass 1: die angle Alf = -6, must be > 0 and below 90"},
        // D1 of at least 0.01 in every row of the route, 0 in every row after it.
        {[](auto& d, auto&) { d.passD1[1] = 0.0; }, "pass 2: exit diameter D1 = 0, must be at least 0.01"},  // a gap
        {[](auto& d, auto&) { d.passD1[1] = -4.0; }, "pass 2: exit diameter D1 = -4, must be at least 0.01"},
        {[](auto& d, auto&) { d.passD1[3] = -4.0; }, "pass 4: exit diameter D1 = -4, must be at least 0.01"},
        {[](auto& d, auto&) { d.passD1[1] = 0.005; }, "pass 2: exit diameter D1 = 0.005, must be at least 0.01"},
        {[](auto& d, auto&) { d.passD1[3] = 0.005; }, "pass 4: exit diameter D1 = 0.005, must be at least 0.01"},
        {[&](auto& d, auto&) { d.passD1[19] = nan; }, "pass 20: exit diameter D1 = nan, must be a number"},
        {[](auto& d, auto&) { d.passD1[2] = 0.0; }, ""},  // a route of two passes
        {[](auto& d, auto&) { d.valueD0 = 150.0; }, "initial diameter D0 = 150, must be > 0 and at most 100"},
        {[](auto& d, auto&) { d.valueT0 = -5.0; }, "initial temperature T0 = -5, must be from 0 to 1000"},
        {[](auto& d, auto&) { d.grainDiameter = 0.0; }, ""},  // no grain without "Micro scale"
        {[](auto& d, auto&) { d.grainDiameter = 0.0, d.microScale = 1; },
         "grain diameter = 0, must be > 0 and at most 1"},
        {[](auto& d, auto&) { d.valueD0 = 4.0, d.grainDiameter = 0.8, d.microScale = 1; },
         "grain diameter = 0.8, must be below D0/5 = 0.8: the grain, centred two diameters below the surface, would "
         "reach the axis"},
        {[](auto&, auto& c) { c.passes[1].dieTemperature = HUGE_VAL; }, "pass 2: die temperature = inf, must be a number"},
        {[](auto&, auto& c) { c.passes[0].heatTransferCoefficient = -1.0; },
         "pass 1: heat-transfer coefficient Alfa = -1, must be at least 0"},
        {[&](auto&, auto& c) { c.workpieceMesh[0].correction.correctionZ[2] = nan; },
         "pass 1: die correction point 3 Z = nan, must be a number"},
        {[](auto&, auto& c) { c.passes[1].bearingAngle = 6.0 * vardlen::kDegreesToRadians; },
         "pass 2: bearing angle Beta = 6, must be below the die angle Alf = 6"},
        {[](auto& d, auto& c) { d.passAlf[1] = 4.0, c.passes[1].bearingAngle = 5.0 * vardlen::kDegreesToRadians; },
         "pass 2: bearing angle Beta = 5, must be below the die angle Alf = 4"},
        {[](auto&, auto& c) {
             c.passes[1].bearingAngle = 2.0 * vardlen::kDegreesToRadians;
             c.workpieceMesh[1].correction.correctionCount = 2;  // the bearing entry only
         },
         ""},
        {[](auto& d, auto&) { d.passV1[0] = d.passV1[1] = 0.0; },
         "pass 1: speed V1 = 0, must be > 0\npass 2: speed V1 = 0, must be > 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto fresh = std::make_unique<PassCalculation>();
        DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5});
        c.change(d, *fresh);
        HeadlessWindow window;
        CannedMesher::calls = 0;
        const auto outcome = vardlen::OnCalc(*fresh, d, window);
        std::string problems;
        for (const std::string& p : outcome.problems)
            problems += (problems.empty() ? "" : "\n") + p;
        EXPECT_EQ(problems, c.message);
        if (c.message.empty()) {  // calculated: its files go
            for (const std::string& name : files_here())
                if (name != "material.reo")
                    fs::remove(name);
            continue;
        }
        EXPECT_TRUE(outcome.refused);
        EXPECT_TRUE(window.titles.empty());
        EXPECT_EQ(CannedMesher::calls, 0);
        EXPECT_EQ(files_here(), (std::set<std::string>{"material.reo"}));
    }
}

TEST_F(Calc, RouteWithoutPassesRunsItsTitlesAndWritesNoPassFile)
{
    DrawingDialogData d = route(10.0, {});
    HeadlessWindow window;
    const auto outcome = vardlen::OnCalc(calc(), d, window);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(window.titles, expected_titles(0));
    EXPECT_EQ(files_here(), (std::set<std::string>{"material.reo", "conturs.txt"}));
}

TEST(TransferDialogData, TubeWallsPassCountAndElongations)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    DrawingDialogData d = route(20.0, {18.0, 16.5, 0.0, 15.0});  // row 3 left empty
    d.valued0 = 16.0;
    d.passAlf.fill(8.0);
    const auto calc = std::make_unique<PassCalculation>();
    calc->materialIndex = 2;
    HeadlessWindow window;
    ASSERT_EQ(vardlen::TransferDialogData(*calc, d, window), 1);
    const PassCalculation& c = *calc;

    // Rows count, not leading rows: rows 1, 2 and 4.
    EXPECT_EQ(c.passCount, 3);
    EXPECT_EQ(d.lastD1, 15.0);
    EXPECT_EQ(c.finalDiameter, 15.0);
    // Each pass's inner diameter follows from the scan of its wall.
    EXPECT_EQ(c.passes[0].entryInnerDiameter, 16.0);
    for (int i = 0; i < 2; ++i) {
        const vardlen::PassData& p = c.passes[i];
        const double wall = PassCalculation::ScanMinimum(p.dieAngle, 0.03, p.entryDiameter - p.entryInnerDiameter,
                                                          p.entryDiameter / 2, p.exitDiameter / 2);
        EXPECT_EQ(p.exitInnerDiameter, p.exitDiameter - wall) << "pass " << i + 1;
        EXPECT_EQ(c.passes[i + 1].entryInnerDiameter, p.exitInnerDiameter) << "pass " << i + 2;
    }
    EXPECT_EQ(c.passes[0].elongation, (20.0 / 18.0) * (20.0 / 18.0));
    EXPECT_EQ(d.passEL[1], (18.0 / 16.5) * (18.0 / 16.5));
    EXPECT_EQ(d.passEL[2], 0.0);  // the empty row
    EXPECT_EQ(d.resultColumns[vardlen::kColumnElongation][1], c.passes[1].elongation);
    EXPECT_EQ(c.passes[0].dieAngle, 8.0 * vardlen::kDegreesToRadians);
    EXPECT_DOUBLE_EQ(c.passes[0].coneLength, 2.0 / (2.0 * std::tan(c.passes[0].dieAngle)));
    // The wire before the die is the entry radius long, longer than cone and
    // bearing (8.1 mm); the die ends after them.
    EXPECT_EQ(c.passes[0].dieZoneStart, 10.0);
    EXPECT_EQ(c.passes[0].dieZoneEnd, 10.0 + (1.0 + c.passes[0].coneLength));
    EXPECT_EQ(c.dieOuterDiameter, 100.0);
    EXPECT_EQ(c.currentMaterial.lawCode, 1);
    EXPECT_EQ(c.currentMaterial.lawConstants[0], 180.0);  // the third material of the file
}

// The tool parameters' L2a and L1a follow the pass as it stands at every
// take-over: closed with OK (which stores them) before D1 or Alf changed,
// they must not keep the cone of the old values.  Without a bearing angle
// the contours are then those of the plain pass to the bit, as a route
// document (which holds no tool lengths) gives them after Open.
TEST(TransferDialogData, ToolLengthsFollowThePassAsItStands)
{
    testing_support::ScratchDir dir;
    fs::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    constexpr double kDeg = vardlen::kDegreesToRadians;
    struct Case {
        const char* what;
        double D1, alf, beta;  // pass 2 as it stands at the take-over
    };
    const Case cases[] = {
        {"as closed", 4.05, 6.0, 0.0},  {"D1 changed", 4.2, 6.0, 0.0},   {"Alf changed", 4.05, 10.0, 0.0},
        {"Beta 2", 4.05, 6.0, 2.0},     {"Beta 2, D1 changed", 4.2, 6.0, 2.0},
        {"Beta 2, Alf changed", 4.05, 10.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto calc = std::make_unique<PassCalculation>();
        PassCalculation& k = *calc;
        DrawingDialogData d = route(5.0, {4.5, 4.05});
        HeadlessWindow window;
        vardlen::TransferDialogData(k, d, window);
        // "T2" closed with OK for the pass as it was: L2a and L1a of then.
        vardlen::PassData& p = k.passes[1];
        p.bearingAngle = c.beta * kDeg;
        k.workpieceMesh[1].correction.correctionCount = 2;  // no correction but the bearing's
        p.toolBearingLength = vardlen::BearingLengthL2a(p.dieAngle, p.bearingAngle, 1.0);
        p.toolConeLength = 1.0 + p.coneLength - p.toolBearingLength;

        d.passD1[1] = c.D1;
        d.passAlf[1] = c.alf;
        vardlen::TransferDialogData(k, d, window);
        const double L1 = vardlen::ConeLength(4.5, c.D1, c.alf * kDeg);
        EXPECT_EQ(p.coneLength, L1);
        ASSERT_EQ(k.WriteContours(), 1) << k.lastError;
        const vardlen::DieCorrection& correction = k.workpieceMesh[1].correction;
        if (c.beta == 0.0) {
            EXPECT_EQ(p.toolBearingLength, 1.0);
            EXPECT_EQ(p.toolConeLength, L1);
            EXPECT_EQ(p.dieZoneStart, 1.0 + L1);
            EXPECT_EQ(correction.correctionZ[1], vardlen::DieCorrection{}.correctionZ[1]);  // untouched
            EXPECT_EQ(correction.correctionDR[1], 0.0);
        } else {
            const double g = vardlen::BearingLengthL2a(c.alf * kDeg, c.beta * kDeg, 1.0);
            EXPECT_GT(g, 1.0);
            EXPECT_EQ(p.toolBearingLength, g);
            EXPECT_EQ(p.toolConeLength, 1.0 + L1 - g);
            EXPECT_DOUBLE_EQ(p.dieZoneStart, 1.0 + L1);  // the die's length is the cone's and the bearing's
            EXPECT_EQ(correction.correctionZ[1], g);
            EXPECT_EQ(correction.correctionDR[1], g * std::tan(c.beta * kDeg));
        }
        // Pass 1 was given no tool parameters: its plain lengths.
        EXPECT_EQ(k.passes[0].dieZoneStart, 1.0 + k.passes[0].coneLength);
        // A saved document cannot hold Beta: "Save" names the pass.
        EXPECT_EQ(vardlen::ToolParametersNotInDocument(k),
                  c.beta == 0.0 ? std::vector<std::string>{} : std::vector<std::string>{"pass 2: Beta 2"});
    }
}

// A result shown or saved belongs to the values the route has now: the
// passes from a changed one on lose theirs, and a document saved then holds
// none of them; read again, those passes are marked as not calculated.
TEST(ForgetResults, ThePassAndThoseAfterItHaveNoResultsAndSaveNone)
{
    testing_support::ScratchDir dir;
    const auto calc = std::make_unique<PassCalculation>();
    DrawingDialogData d = route(5.0, {4.5, 4.05, 3.7});
    for (int i = 0; i < 3; ++i) {
        calc->passes[i].exitDiameter = d.passD1[i];
        vardlen::PassResults& r = calc->results[i];
        r.meanExitTemperature = 40.0 + i;
        r.radialForce = -900.0 - i;
        r.contactStress = -30.0;
        r.drawingForce = 800.0 + i;
        r.drawingStress = 60.0;
        r.strength = 400.0;
        d.resultColumns[vardlen::kColumnPx][i] = calc->results[i].radialForce;
        d.resultColumns[vardlen::kColumnElongation][i] = 1.2;
    }
    d.passMarks[0] = vardlen::kNotConvergedPassMark;

    vardlen::ForgetResults(*calc, d, 1);
    EXPECT_EQ(calc->results[0].drawingForce, 800.0);
    EXPECT_EQ(d.resultColumns[vardlen::kColumnPx][0], -900.0);
    EXPECT_EQ(d.passMarks[0], vardlen::kNotConvergedPassMark);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(calc->results[i].drawingForce, 0.0) << i;
        EXPECT_EQ(calc->results[i].meanExitTemperature, 0.0) << i;
        EXPECT_EQ(d.resultColumns[vardlen::kColumnPx][i], 0.0) << i;
        EXPECT_EQ(d.resultColumns[vardlen::kColumnElongation][i], 1.2) << i;  // an input, kept
        EXPECT_FALSE(vardlen::PassHasResults(d, i)) << i;
        const auto row = vardlen::ResultListRow(d, i);
        EXPECT_EQ(row[0], std::to_string(i + 1) + " not calculated");
        for (int c = 1; c < vardlen::kResultColumnCount; ++c)
            EXPECT_EQ(row[c], "") << i << " column " << c;
    }

    calc->documentPath = "route.mvp";
    ASSERT_EQ(calc->WriteDocument(), 1);
    const auto read = std::make_unique<PassCalculation>();
    ASSERT_EQ(vardlen::OpenRouteDocument(*read, "route.mvp"), 1);
    DrawingDialogData shown;
    vardlen::TakeDocumentValues(*read, shown);
    EXPECT_EQ(read->results[0].drawingForce, 800.0);
    EXPECT_EQ(shown.passMarks[0], "");
    for (int i = 1; i < vardlen::kPassSlots; ++i) {
        EXPECT_EQ(read->results[i].radialForce, 0.0) << i;
        EXPECT_EQ(shown.passMarks[i], vardlen::kNotCalculatedPassMark) << i;
    }
}

TEST(OptimiseD1, EqualElongationRoute)
{
    auto calc = std::make_unique<PassCalculation>();
    PassCalculation& c = *calc;
    DrawingDialogData d = route(10.0, {9.0, 8.0, 6.0, 5.0});
    for (int i = 0; i < 4; ++i)
        c.passes[i].exitDiameter = d.passD1[i];
    HeadlessWindow window;
    EXPECT_EQ(vardlen::OnOptimiseD1(c, d, window), "");
    EXPECT_EQ(c.passCount, 4);
    const double expected[4] = {8.408964152537147, 7.071067811865476, 5.946035575013607, 5.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(d.passD1[i], expected[i]) << "row " << i + 1;
    EXPECT_DOUBLE_EQ(c.passes[3].elongation, std::sqrt(2.0));
    EXPECT_EQ(d.passD1[4], 0.0);

    // Right after start-up there is no pass: nothing changes.
    calc = std::make_unique<PassCalculation>();
    DrawingDialogData fresh = route(10.0, {9.0});
    EXPECT_EQ(vardlen::OnOptimiseD1(*calc, fresh, window), "");
    EXPECT_EQ(calc->passCount, 0);
    EXPECT_EQ(fresh.passD1[0], 9.0);
}

// The rows Optimisation D1 rewrites are the first as many as there are
// passes; an empty row among them would get a D1 and the row after it keep
// its own, which the take-over counts as a pass more from the last D1 to
// nearly itself (a cone of 1e-15 mm).  A route with a gap is refused and
// keeps its rows.
TEST(OptimiseD1, AnEmptyRowBeforeAPassIsRefusedAndChangesNothing)
{
    struct Case {
        std::initializer_list<double> D1;
        int emptyRow;
    };
    const Case cases[] = {{{4.5, 0.0, 3.5}, 2}, {{0.0, 4.5}, 1}, {{4.5, 4.0, 0.0, 0.005, 3.0}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.emptyRow));
        const auto calc = std::make_unique<PassCalculation>();
        DrawingDialogData d = route(5.0, c.D1);
        for (int i = 0; i < vardlen::kPassSlots; ++i)
            calc->passes[i].exitDiameter = d.passD1[i];
        const DrawingDialogData before = d;
        HeadlessWindow window;
        const std::string refused = vardlen::OnOptimiseD1(*calc, d, window);
        EXPECT_EQ(refused.rfind("Optimisation D1: row " + std::to_string(c.emptyRow) +
                                    " has no D1, but a row after it has one;",
                                0),
                  0u)
            << refused;
        EXPECT_EQ(d.passD1, before.passD1);
        EXPECT_EQ(d.resultColumns, before.resultColumns);
        for (const vardlen::PassData& p : calc->passes)
            EXPECT_EQ(p.elongation, 0.0);
    }
}

// ---------------------------------------------------------------- the batch run

// A three-pass route document of the first material, saved as the dialog saves.
void write_route(const std::string& path, std::initializer_list<double> D1,
                 const std::function<void(DrawingDialogData&)>& change = {})
{
    DrawingDialogData d = route(10.0, D1);
    if (change)
        change(d);
    HeadlessWindow window;
    const auto calc = std::make_unique<PassCalculation>();
    vardlen::TransferDialogData(*calc, d, window);
    calc->documentPath = path;
    ASSERT_EQ(calc->WriteDocument(), 1);
}

// A route of two passes whose document stores the material index `index`.
void write_route_of_material(const std::string& path, int index)
{
    HeadlessWindow window;
    const auto calc = std::make_unique<PassCalculation>();
    DrawingDialogData d = route(10.0, {9.0, 8.2});
    vardlen::TransferDialogData(*calc, d, window);
    calc->materialIndex = index;
    calc->documentPath = path;
    ASSERT_EQ(calc->WriteDocument(), 1);
}

TEST_F(Calc, BatchRunPrintsTheTitlesAndTheResultTable)
{
    write_route("route.mvp", {9.0, 8.2, 7.5});
    BatchRun run = run_batch(calc(), {"route.mvp", "--calc", "--T0", "25"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(calc().passes[0].wireTemperature, 25.0);
    std::string expected = "route.mvp: 3 passes, D0 10 mm, material \"Pb, 99.999%\", T0 25 C\n";
    for (const std::string& t : expected_titles(3))
        expected += t + "\n";
    expected += "\n"
                "No      EL      Px,N  Tsr,C    Py,N  Sy,MPa  Rm,MPa\n";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    // The list's own texts, right-aligned under their titles, but the
    // elongations with digits enough to tell them apart (1.2 for all three in
    // the list).
    EXPECT_NE(run.out.find("\n 1  1.2346 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n 2  1.2046 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n 3  1.1954 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  4567.5   123.2 "), std::string::npos) << run.out;
}

// A solver whose iteration of the second pass ends with the strain measure
// stuck above its limit, as after the last strain update of a pass that
// cannot converge.
std::int32_t solver_leaving_pass_two_open(const std::int32_t& pass)
{
    CannedSolver::measures = pass == 1 ? exchange::IterationMeasures{5.0e-5, 9.7e-5, 1.84e-3, 2.2e-4}
                                       : exchange::IterationMeasures{};
    CannedSolver::iterations = pass == 1 ? 31 : 16;
    return CannedSolver::TOLVEX(pass);
}

TEST_F(Calc, BatchRunWarnsOfAPassThatDidNotConvergeAndMarksItInTheTable)
{
    write_route("route.mvp", {9.0, 8.2, 7.5});
    vardlen::library_entries().solver = &solver_leaving_pass_two_open;
    BatchRun run = run_batch(calc(), {"route.mvp", "--calc"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "vardlen: warning: Pass 2 did not converge in 31 iterations: the strain measure Krit_Def ended at "
                   "0.00184, above its limit 0.001; its results are those of the last iteration (solver_2.log)\n");
    // The pass is marked in the table, with its results.
    EXPECT_NE(run.out.find("\n              1  1.2346 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n2 not converged  1.2046  "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n              3  1.1954 "), std::string::npos) << run.out;
    EXPECT_EQ(calc().results[1].drawingForce, CannedSolver::kForce);
    EXPECT_EQ(calc().results[1].iterations, 31);
    EXPECT_EQ(calc().results[1].openMeasures, std::vector<exchange::Measure>{exchange::Measure::def});

    // A calculation that converges everywhere has neither.
    vardlen::library_entries().solver = &CannedSolver::TOLVEX;
    CannedSolver::measures = {};
    run = run_batch(calc(), {"route.mvp", "--calc"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("converged"), std::string::npos) << run.out;
}

// The solution along the axis, but with a die contact that pulls in pass 2
// (a radial stress of +20 (k + 1) MPa where the other passes press with it).
std::array<double, 18> pulling_in_pass_two(const exchange::SolverInputNode& n, int k)
{
    auto v = along_the_axis(n, k);
    if (CannedSolver::pass == 1)
        v[14] = -v[14];
    return v;
}

// What a calculation leaves to heed is said under a heading of its own kind:
// a pass whose die contact pulled is kept apart from one whose iteration did
// not converge, also when both are the same pass.
TEST_F(Calc, WarningsComeUnderTheirOwnHeadings)
{
    CannedSolver::result = &pulling_in_pass_two;
    vardlen::library_entries().solver = &solver_leaving_pass_two_open;
    DrawingDialogData d = route(10.0, {9.0, 8.2, 7.5});
    HeadlessWindow window;
    const auto outcome = vardlen::OnCalc(calc(), d, window);
    ASSERT_TRUE(outcome.ok()) << outcome.problems.front();
    ASSERT_EQ(outcome.convergenceWarnings.size(), 1u);
    ASSERT_EQ(outcome.contactWarnings.size(), 1u);
    EXPECT_EQ(outcome.convergenceWarnings[0].rfind("Pass 2 did not converge in 31 iterations: ", 0), 0u)
        << outcome.convergenceWarnings[0];
    EXPECT_EQ(outcome.contactWarnings[0].rfind("Pass 2: the die holds the wire in tension (", 0), 0u)
        << outcome.contactWarnings[0];
    EXPECT_TRUE(calc().results[1].tensileContact);
    EXPECT_GT(calc().results[1].tensileForce, 0.0);
    EXPECT_EQ(vardlen::ResultListRow(d, 1)[0], "2 not converged, tensile contact");
    EXPECT_EQ(vardlen::CalcReport(outcome),
              "The iteration of these passes did not converge:\n" + outcome.convergenceWarnings[0] +
                  "\n\nThe die contact of these passes held the wire in tension more than it pressed it:\n" +
                  outcome.contactWarnings[0]);

    // The other kinds in their order, with what failed first.
    vardlen::CalcOutcome all;
    all.problems = {"Pass 3: not solved, the pass before it failed"};
    all.grainFailure = "The grain model: gr2d.grd: cannot open the file";
    all.convergenceWarnings = {"Pass 1 did not converge"};
    all.contactWarnings = {"Pass 2: the die holds the wire in tension"};
    all.lineWarnings = {"Pass 2: traced in part"};
    EXPECT_EQ(vardlen::CalcReport(all),
              "The route was not calculated in full:\nPass 3: not solved, the pass before it failed\n\n"
              "The grain model: gr2d.grd: cannot open the file\n\n"
              "The iteration of these passes did not converge:\nPass 1 did not converge\n\n"
              "The die contact of these passes held the wire in tension more than it pressed it:\n"
              "Pass 2: the die holds the wire in tension\n\n"
              "The material line of these passes ends inside the pass:\nPass 2: traced in part");
    EXPECT_EQ(vardlen::CalcReport(vardlen::CalcOutcome{}), "");
}

// A solver whose strain and temperature updates of the second pass never
// ran, as where a node stays below a quarter of the drawing speed: its log
// says so after the closing line.
std::int32_t solver_never_updating_pass_two(const std::int32_t& pass)
{
    CannedSolver::measures = pass == 1 ? exchange::IterationMeasures{5.0e-5, 9.7e-5, 1.0, 1.0}
                                       : exchange::IterationMeasures{};
    CannedSolver::iterations = pass == 1 ? 121 : 16;
    const std::int32_t status = CannedSolver::TOLVEX(pass);
    if (pass == 1)
        std::ofstream(exchange::iteration_log_name(pass), std::ios::app)
            << " " << exchange::iteration_log_no_update_note() << "\n";
    return status;
}

// Such a pass has no exit temperature and no strength: its row shows "-" for
// them and the warning says why; its other figures are those of the solver.
TEST_F(Calc, BatchRunShowsNoTsrOrRmOfAPassWhoseTemperatureWasNeverComputed)
{
    write_route("route.mvp", {9.0, 8.2, 7.5});
    vardlen::library_entries().solver = &solver_never_updating_pass_two;
    BatchRun run = run_batch(calc(), {"route.mvp", "--calc"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "vardlen: warning: Pass 2 did not converge in 121 iterations: the strain measure Krit_Def ended at "
                   "1, above its limit 0.001 and the temperature measure Krit_t ended at 1, above its limit 0.001; "
                   "its results are those of the last iteration (solver_2.log); its strain and temperature updates "
                   "never ran (a node moved below a quarter of the drawing speed in every iteration), so it shows "
                   "no Tsr and no Rm\n");
    const std::size_t row = run.out.find("\n2 not converged  1.2046  ");
    ASSERT_NE(row, std::string::npos) << run.out;
    std::istringstream words(run.out.substr(row + 1, run.out.find('\n', row + 1) - row - 1));
    std::vector<std::string> cells;
    for (std::string w; words >> w;)
        cells.push_back(w);
    // No, its mark, EL, Px, Tsr, Py, Sy, Rm.
    ASSERT_EQ(cells.size(), 9u) << run.out;
    EXPECT_EQ(cells[5], "-");
    EXPECT_EQ(cells[6], "4567.5");
    EXPECT_EQ(cells[7], "123.2");
    EXPECT_EQ(cells[8], "-");
    EXPECT_TRUE(std::isnan(calc().results[1].meanExitTemperature));
    EXPECT_TRUE(std::isnan(calc().results[1].strength));
    EXPECT_FALSE(std::isnan(calc().results[2].meanExitTemperature));  // the pass after it has its own
}

TEST_F(Calc, BatchRunRefusesWhatCannotRun)
{
    write_route("route.mvp", {9.0, 8.2});
    write_route("empty.mvp", {});
    write_route("still.mvp", {9.0, 8.2}, [](DrawingDialogData& d) { d.passV1[1] = 0.0; });
    write_route_of_material("unlisted.mvp", -1);
    write_route_of_material("past.mvp", 5);
    write_route_of_material("last.mvp", std::numeric_limits<std::int32_t>::max());
    write_route("negative.mvp", {9.0, -4.0});
    write_route("below.mvp", {-4.0});
    fs::create_directory("folder.mvp");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"missing.mvp", "--calc"}, 1, "vardlen: missing.mvp: cannot open the file\n"},
        {{"folder.mvp", "--calc"}, 1, "vardlen: folder.mvp: cannot open the file\n"},
        {{".", "--calc"}, 1, "vardlen: .: cannot open the file\n"},
        {{"empty.mvp", "--calc"}, 1, "vardlen: empty.mvp: the route has no pass (no D1 of at least 0.01 mm)\n"},
        {{"still.mvp", "--calc"}, 1, "vardlen: pass 2: speed V1 = 0, must be > 0\nvardlen: the route was not calculated\n"},
        {{"negative.mvp", "--calc"}, 1,
         "vardlen: pass 2: exit diameter D1 = -4, must be at least 0.01\nvardlen: the route was not calculated\n"},
        {{"below.mvp", "--calc"}, 1,
         "vardlen: pass 1: exit diameter D1 = -4, must be at least 0.01\nvardlen: the route was not calculated\n"},
        {{"unlisted.mvp", "--calc"}, 1,
         "vardlen: unlisted.mvp: the route's material index is -1, but material.reo holds 5 materials, index 0 to "
         "4\n"},
        {{"past.mvp", "--calc"}, 1,
         "vardlen: past.mvp: the route's material index is 5, but material.reo holds 5 materials, index 0 to 4\n"},
        {{"last.mvp", "--calc"}, 1,
         "vardlen: last.mvp: the route's material index is 2147483647, but material.reo holds 5 materials, index 0 "
         "to 4\n"},
        {{"route.mvp", "--calc", "--d0"}, 2, "vardlen: --d0 needs a value\n"},
        {{"route.mvp", "--calc", "--d0", "12.5"}, 1,
         "vardlen: inner diameter 12.5 must be smaller than every outer diameter, D0 = 10\n"},
        {{"route.mvp", "--calc", "--T0=2000"}, 2, "vardlen: --T0 takes a number from 0 to 1000, not '2000'\n"},
        {{"route.mvp", "--calc", "--micro", "--d0", "8", "--grain", "0.5"}, 1,
         "vardlen: grain diameter = 0.5, must be below (D0 - d0)/5 = 0.4: the grain, centred two diameters below "
         "the surface, would reach the bore\nvardlen: the route was not calculated\n"},
        {{"route.mvp", "--calc", "--fast"}, 2, "vardlen: unknown option --fast\n"},
        {{"--calc"}, 2, "vardlen: no route document given\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const BatchRun run = run_batch(calc(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
    }
    EXPECT_EQ(files_here(),
              (std::set<std::string>{"material.reo", "route.mvp", "empty.mvp", "still.mvp", "unlisted.mvp", "past.mvp",
                                     "last.mvp", "negative.mvp", "below.mvp", "folder.mvp"}));
    for (const bool folder : {false, true}) {
        fs::remove("material.reo");
        if (folder)
            fs::create_directory("material.reo");
        BatchRun run = run_batch(calc(), {"route.mvp", "--calc"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vardlen: material.reo: cannot open the file\n");
    }
    EXPECT_EQ(CannedMesher::calls, 0);
}

// --help answers on standard output and needs no display, with or without
// one (it never starts the windowing).
TEST(CommandLine, HelpPrintsTheUsageWithoutADisplay)
{
    testing_support::ScratchDir dir;
    struct Case {
        const char* program;
        std::vector<std::string> lines;  // some lines the usage must hold
    };
    const Case cases[] = {
        {VARDLEN_PROGRAM,
         {"usage: vardlen                   the dialog \"Calculation of drawing parameters\"",
          "       vardlen ROUTE.mvp --calc [--T0 C] [--d0 mm] [--grain mm] [--micro]",
          "Reads   \"material.reo\", ROUTE.mvp; with --micro \"gr2d.grd\".",
          "  EL       elongation of the pass, (entry D / exit D)^2",
          "  Sy, MPa  drawing stress: Py over the exit section (a ring for a tube)"}},
        {SKOLVAR_PROGRAM, {"usage: skolvar [DOCUMENT]", "Writes  recorded views (*.svf) from the macro bar."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        for (const char* option : {"--help", "-h"}) {
            const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                                        c.program + "' " + option + " > out.txt 2> err.txt";
            ASSERT_EQ(std::system(command.c_str()), 0) << testing_support::read_bytes("err.txt");
            EXPECT_EQ(testing_support::read_bytes("err.txt"), "");
            std::vector<std::string> out;
            std::istringstream text(testing_support::read_bytes("out.txt"));
            for (std::string line; std::getline(text, line);)
                out.push_back(line);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.front(), c.lines.front());
            for (const std::string& line : c.lines)
                EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << line;
        }
    }
}

// A grain model that fails (here: no grain mesh) is named, and so is that
// the passes were calculated; a status of its own tells it from a failed
// route.  No line of an earlier grain is left.
TEST_F(Calc, BatchRunEndsWithAStatusOfItsOwnWhenOnlyTheGrainModelFailed)
{
    write_route("route.mvp", {9.0, 8.2});
    std::ofstream("GrainPar.txt") << "a line of an earlier calculation\n";
    BatchRun run = run_batch(calc(), {"route.mvp", "--calc", "--micro"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "vardlen: The grain model: gr2d.grd: cannot open the file\n"
                   "vardlen: the grain model failed; every pass was calculated and written\n");
    EXPECT_NE(run.out.find(", conturs.txt, GrainPar.txt\n"), std::string::npos) << run.out;
    for (const char* file : {"Pass_1.inf", "Pass_2.inf", "visual_2.tmp", "GrainPar.txt"})
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(testing_support::read_bytes("GrainPar.txt"), "");
}

TEST_F(Calc, BatchRunEndsWithFailureWhenAPassFailed)
{
    write_route("route.mvp", {9.0, 8.2, 7.5});
    vardlen::library_entries().mesher = &mesher_failing_third_call;
    vardlen::library_entries().gradedMesher = &mesher_failing_third_call;
    BatchRun run = run_batch(calc(), {"route.mvp", "--calc"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vardlen: Pass 2: the workpiece was not meshed: gr2d.tmp: cannot open the file\n"
              "vardlen: Pass 3: not solved, the pass before it failed\n"
              "vardlen: the route was not calculated in full\n");
    EXPECT_NE(run.out.find("\nPass 1\nPass 2 failed\nPass 3 failed\nSolve: passes 2 and 3 failed\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("WriteAllPass OK\n"), std::string::npos);
    // The failed passes are marked in the table, with nothing for results.
    std::istringstream table(run.out.substr(run.out.find("\n      No ")));
    std::vector<std::string> rows;
    for (std::string line; std::getline(table, line);)
        if (!line.empty())
            rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u) << run.out;
    const auto words = [](const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        return w;
    };
    EXPECT_EQ(rows[1].substr(0, 8), "       1");
    EXPECT_EQ(words(rows[2]), (std::vector<std::string>{"2", "failed", "1.2046"}));
    EXPECT_EQ(words(rows[3]), (std::vector<std::string>{"3", "failed", "1.1954"}));
}

}  // namespace

// A solved pass whose mean exit temperature breaks the heat balance has no
// results: below the colder of entry (T0) and die, or above T0 by more than
// its drawing work Sy could warm it (Sy MJ over the heat capacity of a cubic
// metre, the smaller at the two temperatures) and the die could add, by more
// than the accuracy of the heat solution: 2 % of that rise and 0.05 C where
// the flow keeps its volume (within 1 %), 10 % where the pass is marked
// "volume not kept" or its balance is not known.  A pass whose heat was never
// computed has no Tsr to check.
TEST(ExitTemperatureProblem, TsrWithinTheHeatBalanceOfEntryDieAndWork)
{
    auto calc = std::make_unique<PassCalculation>();
    vardlen::PassData& p = calc->passes[0];
    p.wireTemperature = 20.0;
    p.dieTemperature = 150.0;
    calc->currentMaterial.materialValues = {385.0, 8930.0, 390.0, 0.2, 0.0};
    calc->results[0].drawingStress = 100.0;
    const double warming = 100.0e6 / (8930.0 * (385.0 + 0.2 * 20.0));  // 28.79 K
    // A pass without a length or a speed: the die may add its whole 130 K.
    const double most = 150.0 + warming;
    struct Balance {
        double volumeDifference, share;
    };
    for (const Balance b : {Balance{vardlen::kNoFigure, 0.10}, Balance{0.14, 0.02}, Balance{1.0, 0.02},
                            Balance{1.0001, 0.10}, Balance{4.0, 0.10}}) {
        calc->results[0].volumeDifference = b.volumeDifference;
        const double tolerance = b.share * (most - 20.0) + 0.05;  // 3.23 or 15.93 K
        EXPECT_NEAR(vardlen::ExitTemperatureTolerance(most - 20.0, b.volumeDifference), tolerance,
                    1e-12 * tolerance)
            << b.volumeDifference;
        struct Case {
            double Tsr;
            bool sound;
        };
        const Case cases[] = {{20.0, true},
                              {19.99, true},
                              {20.0 - 0.9 * tolerance, true},
                              {20.0 - 1.1 * tolerance, false},
                              {60.0, true},
                              {most + 0.9 * tolerance, true},
                              {most + 1.1 * tolerance, false},
                              {-183178.0, false},
                              {662812.0, false},
                              {vardlen::kNoFigure, false}};
        for (const Case& c : cases) {
            calc->results[0].meanExitTemperature = c.Tsr;
            const std::string why = vardlen::ExitTemperatureProblem(*calc, 0);
            EXPECT_EQ(why.empty(), c.sound) << b.volumeDifference << ": " << c.Tsr << ": " << why;
        }
    }
    calc->results[0].meanExitTemperature = 2.5;
    EXPECT_EQ(vardlen::ExitTemperatureProblem(*calc, 0),
              "Pass 1: its mean exit temperature, 2.5 C, lies outside what the entry and die temperatures and the "
              "drawing work allow (20 to 178.787 C, within 15.9287 C): the solution is not sound (solver_1.log)");
    calc->results[0].volumeDifference = 0.1;

    // The strain and temperature updates never ran: there is no Tsr.
    calc->results[0].updated = false;
    calc->results[0].meanExitTemperature = vardlen::kNoFigure;
    EXPECT_EQ(vardlen::ExitTemperatureProblem(*calc, 0), "");

    // At the other end of the range: entry and die alike and hardly any
    // work leave the floor of 0.05 C and a little more.
    calc->results[0].updated = true;
    p.dieTemperature = 20.0;
    calc->results[0].drawingStress = 1.0;
    const double slight = 1.0e6 / (8930.0 * (385.0 + 0.2 * 20.0));
    const double narrow = 0.02 * slight + 0.05;
    for (const auto& [Tsr, sound] : {std::pair{20.0 - 0.9 * narrow, true}, std::pair{20.0 - 1.1 * narrow, false},
                                     std::pair{20.0 + slight + 0.9 * narrow, true},
                                     std::pair{20.0 + slight + 1.1 * narrow, false}}) {
        calc->results[0].meanExitTemperature = Tsr;
        EXPECT_EQ(vardlen::ExitTemperatureProblem(*calc, 0).empty(), sound) << Tsr;
    }
}

namespace {

// The mark of a pass names what applies to it, "volume not kept" for a flow
// whose volume balance lies beyond 1 %, and its warning says by how much.
TEST(PassMark, NamesWhatAppliesToASolvedPass)
{
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool done, open, tensile;
        double volume;  // %
        const char* mark;
    };
    const Case cases[] = {
        {false, false, false, 5.0, "failed"},
        {true, false, false, 0.1, ""},
        {true, false, false, 1.0, ""},
        {true, false, false, unknown, "volume not known"},
        {true, false, false, 1.0001, "volume not kept"},
        {true, true, false, unknown, "not converged, volume not known"},
        {true, true, true, 4.0068, "not converged, tensile contact, volume not kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        vardlen::PassResults r;
        if (c.open)
            r.openMeasures = {exchange::Measure::def};
        r.tensileContact = c.tensile;
        r.volumeDifference = c.volume;
        EXPECT_EQ(vardlen::PassMark(c.done, r), c.mark);
        const std::string warning = vardlen::VolumeNotKept(r, 1);
        if (c.volume > 1.0)
            EXPECT_EQ(warning, "Pass 2: its flow does not keep the volume: the flux through its entry face or a "
                               "cross-section differs from that through its exit face by " +
                                   platform::c_number(c.volume) + " %, more than 1 % (solver_2.log)");
        else if (std::isnan(c.volume))
            EXPECT_EQ(warning, "Pass 2: its volume balance is not known: solver_2.log gives no figure for it, so "
                               "nothing shows that its flow keeps the volume; its exit temperature is held to the "
                               "heat balance as loosely as that of a flow that does not");
        else
            EXPECT_EQ(warning, "");
        // Only a balance known to be kept holds the exit temperature tightly.
        const double share = c.volume <= 1.0 ? vardlen::kHeatBalanceShare : vardlen::kVolumeNotKeptHeatShare;
        EXPECT_EQ(vardlen::ExitTemperatureTolerance(10.0, c.volume), share * 10.0 + vardlen::kHeatBalanceFloor);
    }
}

}  // namespace

// What the die can add to the heat balance: its excess over the entry
// temperature passed through the surfaces of the pass in the time the wire
// takes, over the heat capacity of what is drawn; never more than that
// excess, and nothing from a die no hotter than the entry.  The ceiling of a
// pass warmed by a hot die starts from T0, not from the die temperature.
TEST(ExitTemperatureProblem, TheDieAddsWhatItsSurfacesPassInThePassTime)
{
    auto calc = std::make_unique<PassCalculation>();
    vardlen::PassData& p = calc->passes[0];
    p.entryDiameter = 5.0;
    p.exitDiameter = 4.5;
    p.dieAngle = 8.0 * M_PI / 180.0;
    p.coneLength = vardlen::ConeLength(5.0, 4.5, p.dieAngle);
    p.entryZoneLength = 1.5 * p.coneLength;
    p.bearingLength = 1.0;
    p.heatTransferCoefficient = 4000.0;
    p.heatParameterA = 100.0;
    p.wireTemperature = 20.0;
    p.dieTemperature = 150.0;
    p.drawingSpeed = 1.0;
    const double capacity = 3.5e6;
    const vardlen::PassLayout layout = calc->Layout(0);
    const double mm = 1e-3, R0 = 2.5 * mm, R1 = 2.25 * mm;
    const double conductance =
        4000.0 * (M_PI * (R0 + R1) * std::hypot(layout.cone * mm, R0 - R1) + 2.0 * M_PI * R1 * layout.bearing * mm) +
        100.0 * 2.0 * M_PI * (R0 * layout.coneStart + R1 * layout.exitZone) * mm;
    const double flow = M_PI * R1 * R1 * 1.0;
    const double added = conductance * 130.0 / (capacity * flow);
    ASSERT_GT(added, 0.0);
    ASSERT_LT(added, 130.0);
    EXPECT_NEAR(vardlen::DieWarming(*calc, 0, capacity), added, 1e-9 * added);
    // Ten times slower, ten times the time: ten times the warming.
    p.drawingSpeed = 0.1;
    EXPECT_NEAR(vardlen::DieWarming(*calc, 0, capacity), std::min(130.0, 10.0 * added), 1e-9 * added);
    // So slow that the wire would pass the die's temperature: the excess.
    p.drawingSpeed = 1e-6;
    EXPECT_EQ(vardlen::DieWarming(*calc, 0, capacity), 130.0);
    // A die no hotter than the wire adds nothing.
    p.drawingSpeed = 1.0;
    p.dieTemperature = 20.0;
    EXPECT_EQ(vardlen::DieWarming(*calc, 0, capacity), 0.0);
    p.dieTemperature = 10.0;
    EXPECT_EQ(vardlen::DieWarming(*calc, 0, capacity), 0.0);

    // The heat balance: T0 + work + the die's share, not the die temperature
    // + work.
    p.dieTemperature = 150.0;
    calc->currentMaterial.materialValues = {385.0, 8930.0, 390.0, 0.2, 0.0};
    calc->results[0].drawingStress = 100.0;
    const auto capacity_at = [](double T) { return (385.0 + 0.2 * T) * 8930.0; };
    const double c = std::min(capacity_at(20.0), capacity_at(150.0));
    const double most = 20.0 + 100.0e6 / c + vardlen::DieWarming(*calc, 0, c);
    const double tolerance = vardlen::ExitTemperatureTolerance(most - 20.0, calc->results[0].volumeDifference);
    ASSERT_LT(most + tolerance, 150.0);
    for (const auto& [Tsr, sound] : {std::pair{most + 0.9 * tolerance, true}, std::pair{most + 1.1 * tolerance, false},
                                     std::pair{150.0, false}}) {
        calc->results[0].meanExitTemperature = Tsr;
        EXPECT_EQ(vardlen::ExitTemperatureProblem(*calc, 0).empty(), sound) << Tsr;
    }
}
