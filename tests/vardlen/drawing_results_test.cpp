// Drawing results that must hold over the whole range of routes, each shown
// by batch runs of the program (`vardlen ROUTE.mvp --calc`) on routes and
// materials written here (and the example materials): similar passes at every
// wire size, tube walls thin and thick, tubes sunk hard, a thin tube sunk
// through steep dies, a long route and a long route of heavy passes (both run
// in this process on coarser meshes), a pass after one that did not converge,
// route documents of the wrong length, a pass whose material line cannot
// leave it, light passes down to the least reduction, a tube sunk onto its
// bore, steep passes, a pass whose temperature was never computed, ordinary
// passes that stalled and a lead tube whose wall the pull draws out.
#include "support/batch_capture.hpp"
#include "support/drawing_table.hpp"
#include "vardlen/core/drawing_dialog_data.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "support/scratch_dir.hpp"

#include "exchange/solver_file.hpp"
#include "platform/binio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using testing_support::read_bytes;

// The pi of the solver's force total.
constexpr double kSolverPi = 3.141592502593994;

// Three materials whose flow stress depends on neither rate nor
// temperature: record 1 a constant 100 MPa, record 2 a copper-like hardening
// law 450 (0.02 + e)^0.3 MPa of the equivalent strain e (law 200 with C1 =
// 450 * 0.02^0.3, C4 = 1 / 0.02, C5 = 0.3), record 3 the linear hardening
// 100 + 200 e MPa (law 3), up to the pass solver's strain limit, and record 4
// the gentler 120 + 60 e MPa (law 3), whose upper bound gives the least room
// to a strain carried in from a pass before.
constexpr int kConstant = 0;
constexpr int kCopper = 1;
constexpr int kLinear = 2;
constexpr int kGentleLinear = 3;

double copper(double e) { return 450.0 * std::pow(0.02 + e, 0.3); }

// The solver keeps the strain within 20 / sqrt(3) (its strain measure is
// sqrt(3) times the equivalent strain, which it holds within 20).
double linear(double e) { return 100.0 + 200.0 * std::min(e, 20.0 / std::sqrt(3.0)); }
double gentle_linear(double e) { return 120.0 + 60.0 * std::min(e, 20.0 / std::sqrt(3.0)); }

void write_materials()
{
    std::ofstream("material.reo") << std::setprecision(17) << "4\n"
                                     "Constant flow stress, 100 MPa\n3\n"
                                     "100\n0\n0\n0\n0\n0\n0\n"
                                     "385\n8930\n390\n0.2\n0\n0\n"
                                     "Copper, hardening without rate or temperature\n200\n"
                                  << 450.0 * std::pow(0.02, 0.3)
                                  << "\n0\n0\n50\n0.3\n0\n0\n"
                                     "385\n8930\n390\n0.2\n0\n0\n"
                                     "Linear hardening\n3\n"
                                     "100\n200\n0\n0\n0\n0\n0\n"
                                     "460\n7850\n52\n0.3\n0\n0\n"
                                     "Gentle linear hardening\n3\n"
                                     "120\n60\n0\n0\n0\n0\n0\n"
                                     "385\n8930\n390\n0.2\n0\n0\n";
}

struct Pass {
    double D1, L2, friction = 0.05, angle = 6.0, speed = 1.0;
};

// A route document as the dialog's "Save" writes it.
void write_route(const std::string& path, double D0, const std::vector<Pass>& passes, int material)
{
    vardlen::DrawingDialogData d;
    d.valueD0 = D0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        d.passD1[i] = passes[i].D1;
        d.passL2[i] = passes[i].L2;
        d.passFtr[i] = passes[i].friction;
        d.passAlf[i] = passes[i].angle;
        d.passV1[i] = passes[i].speed;
    }
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    calc->materialIndex = material;
    vardlen::HeadlessWindow window;
    vardlen::TransferDialogData(*calc, d, window);
    calc->documentPath = path;
    ASSERT_EQ(calc->WriteDocument(), 1) << calc->lastError;
}

using testing_support::BatchRun;

BatchRun run(const std::string& route, const std::string& options = "")
{
    const std::string command = std::string("'") + VARDLEN_PROGRAM + "' " + route + " --calc" + options +
                                " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes("out.txt"), read_bytes("err.txt")};
}

// The batch run of `route` in this process with `calc`, which keeps the
// passes, the meshes and their flow.
BatchRun run_with(vardlen::PassCalculation& calc, const std::string& route,
                  const std::vector<std::string>& options = {})
{
    std::vector<std::string> args = {route, "--calc"};
    args.insert(args.end(), options.begin(), options.end());
    return testing_support::run_batch(calc, std::move(args));
}

// The batch run of `route` in this process, every pass meshed with
// `divisions` divisions of the contour mesher (the program uses
// vardlen::PassMesh::kDivisions).
BatchRun run_in_process(const std::string& route, int divisions)
{
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    for (vardlen::PassMesh& mesh : calc->workpieceMesh)
        mesh.divisions = divisions;
    return run_with(*calc, route);
}

using Row = testing_support::BatchRow;
using testing_support::avitzur_upper_bound;

std::vector<Row> result_table(const std::string& out) { return testing_support::batch_result_table(out); }

// The exit bore of a tube pass from its row: the ring of the solver's force
// total, Py = Sy times the exit section.
double exit_bore(double D1, const Row& row)
{
    return std::sqrt(D1 * D1 - 4.0 * row.Py() / (kSolverPi * row.Sy()));
}

// Geometrically similar passes (a fifth of the section drawn off through 6
// deg dies, bearings of a fifth of the exit diameter) in a material of a
// flow stress that depends on neither rate nor temperature draw with the same
// stress whatever the wire's size, below the upper bound.
TEST(DrawingResults, SimilarPassesDrawWithTheSameStressAtEveryWireSize)
{
    testing_support::ScratchDir dir;
    write_materials();
    std::vector<double> stress;
    for (const double D0 : {0.2, 5.0, 100.0}) {
        SCOPED_TRACE("D0 " + std::to_string(D0));
        const double D1 = D0 * std::sqrt(0.8);
        write_route("similar.mvp", D0, {{D1, 0.2 * D1}}, kConstant);
        const BatchRun r = run("similar.mvp");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = result_table(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        const double Sy = rows[0].Sy();
        EXPECT_GT(Sy, 100.0 * std::log(1.25));  // more than the homogeneous work
        EXPECT_LT(Sy, avitzur_upper_bound(100.0, D0, D1, 6.0 * vardlen::kDegreesToRadians, 0.05, 0.2 * D1));
        stress.push_back(Sy);
    }
    const auto [low, high] = std::minmax_element(stress.begin(), stress.end());
    EXPECT_LE(*high / *low, 1.02) << "Sy " << stress[0] << ", " << stress[1] << ", " << stress[2];
}

// The homogeneous equivalent strain of a tube's ring after each pass, from
// its outer diameters and the bores the batch run reports: hoop, wall and
// axial strain of each pass, summed over the passes.
std::vector<double> ring_strains(const std::vector<double>& D, const std::vector<double>& d)
{
    std::vector<double> strains;
    double e = 0.0;
    for (std::size_t k = 1; k < D.size(); ++k) {
        e += testing_support::ring_strain(D[k - 1], d[k - 1], D[k], d[k]);
        strains.push_back(e);
    }
    return strains;
}

void expect_the_volume_kept_with_the_bore_on_a_streamline(const vardlen::PassCalculation& calc, const BatchRun& r,
                                                          const std::vector<Pass>& passes);

// A copper tube drawn without a mandrel in five passes, each moving the
// thin wall inward by more than its thickness: the strength after every
// pass follows the law at the ring's strain, for a thin wall as for a
// thick one.  Each pass of both keeps its volume with the bore on a
// streamline (the thin wall's runs are the sunk tubes' case of a thin wall
// drawn in several passes).
TEST(DrawingResults, ThinAndThickTubeWallsHardenLikeTheLawAtTheRingsStrain)
{
    testing_support::ScratchDir dir;
    write_materials();
    const std::vector<double> D = {10.0, 9.5, 9.0, 8.5, 8.0, 7.5};
    std::vector<Pass> passes;
    for (std::size_t k = 1; k < D.size(); ++k)
        passes.push_back({D[k], 1.0});
    write_route("tube.mvp", D[0], passes, kCopper);
    for (const double wall : {0.2, 1.0}) {
        SCOPED_TRACE("wall " + std::to_string(wall));
        const double d0 = D[0] - 2.0 * wall;
        std::ostringstream option;
        option << d0;
        const auto calc = std::make_unique<vardlen::PassCalculation>();
        const BatchRun r = run_with(*calc, "tube.mvp", {"--d0", option.str()});
        expect_the_volume_kept_with_the_bore_on_a_streamline(*calc, r, passes);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = result_table(r.out);
        ASSERT_EQ(rows.size(), 5u) << r.out;
        std::vector<double> d = {d0};
        for (std::size_t k = 0; k < rows.size(); ++k)
            d.push_back(exit_bore(D[k + 1], rows[k]));
        const std::vector<double> e = ring_strains(D, d);
        for (std::size_t k = 0; k < rows.size(); ++k)
            EXPECT_NEAR(rows[k].Rm() / copper(e[k]), 1.0, 0.1)
                << "pass " << k + 1 << ": Rm " << rows[k].Rm() << " at the ring's strain " << e[k];
    }
}

// Sinking a thick tube narrows its bore, and a pass whose wall the model
// would thicken until the bore closes is refused, naming that limit.
TEST(DrawingResults, SinkingNarrowsTheBoreOrIsRefusedAtTheLimitOfTheWallModel)
{
    testing_support::ScratchDir dir;
    write_materials();
    struct Case {
        const char* what;
        double D1, d0;
        const char* refusal;  // nullptr: computed
    };
    const Case cases[] = {
        {"10/4 -> 9.5", 9.5, 4.0, nullptr},
        {"10/1 -> 9.5", 9.5, 1.0, nullptr},
        {"10/2 -> 8", 8.0, 2.0,
         "vardlen: pass 1: the tube 10/2 mm drawn to D1 = 8 mm lies beyond the wall model of a tube drawn without a "
         "mandrel: its wall would thicken to the exit radius, 4 mm, or beyond and close the bore\n"
         "vardlen: the route was not calculated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_route("sink.mvp", 10.0, {{c.D1, 1.0, 0.03}}, kConstant);
        std::ostringstream d0;
        d0 << c.d0;
        const auto calc = std::make_unique<vardlen::PassCalculation>();
        const BatchRun r = run_with(*calc, "sink.mvp", {"--d0", d0.str()});
        if (c.refusal) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.refusal);
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = result_table(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        // The exit bore the pass was computed with (the row's Py and Sy give
        // it only to their printed digits, and the ring of a 1 mm bore is
        // 1 % of the section).
        const double bore = calc->passes[0].exitInnerDiameter;
        EXPECT_LE(bore, c.d0);
        EXPECT_GT(bore, 0.0);
    }
}

// A copper wire drawn from 8 to 1 mm in twenty equal passes, an equivalent
// strain of 4.2: its strength keeps rising with the law to the last pass.
// The route runs in this process on meshes of 36 divisions: their strength
// follows the law as closely as the program's 72 (within 0.05 % from pass 12
// on), and a route that lost a tenth of the strain each pass hands on ends
// 10 % below the law on either.
TEST(DrawingResults, LongRouteHardensLikeTheLawToItsLastPass)
{
    testing_support::ScratchDir dir;
    write_materials();
    std::vector<double> D = {8.0};
    std::vector<Pass> passes;
    for (int k = 1; k <= 20; ++k) {
        D.push_back(8.0 * std::pow(1.0 / 8.0, k / 20.0));
        passes.push_back({D.back(), 0.3 * D.back()});
    }
    write_route("long.mvp", D[0], passes, kCopper);
    const BatchRun r = run_in_process("long.mvp", 36);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 20u) << r.out;
    const auto law = [&D](int pass) { return copper(2.0 * std::log(D[0] / D[static_cast<std::size_t>(pass)])); };
    const double Rm11 = rows[10].Rm();
    for (int pass = 12; pass <= 20; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const Row& row = rows[static_cast<std::size_t>(pass - 1)];
        EXPECT_GT(row.Rm(), rows[static_cast<std::size_t>(pass - 2)].Rm());
        EXPECT_NEAR((row.Rm() / Rm11) / (law(pass) / law(11)), 1.0, 0.05) << "Rm " << row.Rm();
    }
}

// A route of heavy passes, each drawing off 45 % of the section (10 deg,
// m 0.02, bearings of 0.3 D1) from 100 mm, in a linearly hardening material:
// the material line of each pass lags at the surface by the elongation of
// every pass before, until it is far longer than a pass's mesh.  Every pass
// stands with its figures, each line is whole (a line too long for the next
// pass starts anew there), and the strength follows the law at the route's
// strain.  On the mesh of 24 divisions the line of the tenth pass used to
// leave the velocity field, failing that pass, and the eleventh ended the
// program on a point the locator could not place.
TEST(DrawingResults, LongRouteOfHeavyPassesListsEveryPassWithItsFigures)
{
    testing_support::ScratchDir dir;
    write_materials();
    constexpr int kPasses = 11;
    std::vector<Pass> passes;
    for (int k = 1; k <= kPasses; ++k) {
        const double D1 = 100.0 * std::pow(0.55, k / 2.0);
        passes.push_back({D1, 0.3 * D1, 0.02, 10.0});
    }
    write_route("heavy.mvp", 100.0, passes, kLinear);
    const BatchRun r = run_in_process("heavy.mvp", 24);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("material line"), std::string::npos) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPasses)) << r.out;
    for (int k = 1; k <= kPasses; ++k) {
        SCOPED_TRACE("pass " + std::to_string(k));
        const Row& row = rows[static_cast<std::size_t>(k - 1)];
        EXPECT_NE(row.mark, "failed");
        ASSERT_EQ(row.figures.size(), 6u);
        EXPECT_NEAR(row.Rm() / linear(k * std::log(1.0 / 0.55)), 1.0, 0.1) << "Rm " << row.Rm();
        EXPECT_LT(row.Sy(), row.Rm());
        EXPECT_TRUE(std::filesystem::exists("Pass_" + std::to_string(k) + ".inf"));
        EXPECT_TRUE(std::filesystem::exists("visual_" + std::to_string(k) + ".tmp"));
    }
}

// A copper wire drawn 19 % through a die of 60 deg (5 -> 4.5 mm), a pass that
// does not converge, then 15 %: the second pass's strength follows the law at
// the route's strain.  (Carried on from the unconverged field of a light
// pass, the history the next pass was given lifted its strength to 2.1 times
// the law.)
TEST(DrawingResults, PassAfterAPassThatDidNotConvergeHardensLikeTheLaw)
{
    testing_support::ScratchDir dir;
    write_materials();
    const std::vector<double> D = {5.0, 4.5, 4.5 * std::sqrt(0.85)};
    write_route("steep.mvp", D[0], {{D[1], 0.3 * D[1], 0.03, 60.0}, {D[2], 0.3 * D[2], 0.05, 6.0}}, kCopper);
    const BatchRun r = run("steep.mvp");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0].mark.rfind("not converged", 0), 0u) << "the case no longer shows what it is for";
    const double e = 2.0 * std::log(D[0] / D[2]);
    EXPECT_NEAR(rows[1].Rm() / copper(e), 1.0, 0.1) << "Rm " << rows[1].Rm() << " at the route's strain " << e;
}

// A wire of a material whose conductivity falls with the temperature to
// below nothing at the temperatures drawing gives it (the database takes
// such values): the first pass's heat solution runs away and breaks the heat
// balance, the pass fails, and the passes carried on from it fail with it,
// each named, none with figures or files.
TEST(DrawingResults, PassesCarriedOnFromAnUnsoundSolutionFailWithIt)
{
    testing_support::ScratchDir dir;
    std::ofstream("material.reo") << "1\nConstant flow stress, conductivity 390 - 20 T\n3\n"
                                     "100\n0\n0\n0\n0\n0\n0\n"
                                     "385\n8930\n390\n0.2\n0\n-20\n";
    write_route("route.mvp", 5.0, {{4.5, 1.0}, {4.1, 1.0}, {3.7, 1.0}}, 0);
    const BatchRun r = run("route.mvp");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vardlen: Pass 1: its mean exit temperature, "), std::string::npos) << r.err;
    for (const char* pass : {"2", "3"})
        EXPECT_NE(r.err.find(std::string("vardlen: Pass ") + pass +
                             ": its results are withheld: it was carried on from pass 1, whose solution is not sound"),
                  std::string::npos)
            << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    for (const Row& row : rows) {
        EXPECT_EQ(row.mark, "failed");
        EXPECT_TRUE(row.failed());
        EXPECT_FALSE(std::filesystem::exists("Pass_" + std::to_string(row.pass) + ".inf"));
    }
}

// A route document is its header and 20 pass records: one that goes on after
// them is refused, naming the file, before anything is computed or written.
TEST(DrawingResults, RouteDocumentLongerThanItsLayoutIsRefused)
{
    testing_support::ScratchDir dir;
    write_materials();
    write_route("twenty.mvp", 5.0, {{4.5, 1.0}}, kConstant);
    const std::string document = read_bytes("twenty.mvp");
    ASSERT_EQ(document.size(), 8010u);
    const std::string record = document.substr(document.size() - 388);
    for (const int records : {21, 25}) {
        SCOPED_TRACE(std::to_string(records) + " pass records");
        std::string longer = document;
        for (int k = 20; k < records; ++k)
            longer += record;
        std::ofstream("longer.mvp", std::ios::binary) << longer;
        const BatchRun r = run("longer.mvp");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "vardlen: longer.mvp: the file is " + std::to_string(longer.size()) +
                             " bytes long, but a route document ends after its header and 20 pass records, at "
                             "8010 bytes\n");
        EXPECT_FALSE(std::filesystem::exists("solver.tmp"));
    }
}

// The pass solver of libtolvex, with the core of the wire of pass 1 (the
// nodes within a quarter of the largest radius) brought to rest in its
// solution, as the axis of a pass far beyond the drawing limit comes nearly
// to rest: a flow the material line cannot leave.
std::int32_t solver_with_the_core_at_rest(const std::int32_t& pass)
{
    const std::int32_t status = ::TOLVEX(pass);
    if (pass == 0) {
        exchange::SolverResult result;
        {
            platform::BinaryReader in(exchange::solver_file_name);
            EXPECT_TRUE(exchange::read_solver_result(in, result));
        }
        double R = 0.0;
        for (const exchange::SolverResultNode& n : result.nodes)
            R = std::max(R, n.x);
        for (exchange::SolverResultNode& n : result.nodes)
            if (n.x < R / 4.0)
                n.vx = n.vy = 0.0;
        platform::BinaryWriter out(exchange::solver_file_name);
        exchange::write_solver_result(out, result);
        EXPECT_TRUE(out.close());
    }
    return status;
}

// A pass drawn down by 40 % is solved, but its material line cannot leave
// it (its core made to rest): the pass keeps its figures and files, and the
// warning says what became of its line.
TEST(DrawingResults, PassWhoseMaterialLineCannotLeaveKeepsItsFigures)
{
    testing_support::ScratchDir dir;
    write_materials();
    write_route("hard.mvp", 5.0, {{5.0 * std::sqrt(0.6), 1.0}}, kConstant);
    const vardlen::LibraryEntries kept = vardlen::library_entries();
    vardlen::library_entries().solver = &solver_with_the_core_at_rest;
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    const BatchRun r = run_with(*calc, "hard.mvp");
    vardlen::library_entries() = kept;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vardlen: warning: Pass 1: the material line cannot leave the pass: after 10 rows"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("; the pass keeps its results, and its picture shows the 11 rows of the line traced\n"),
              std::string::npos)
        << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_NE(rows[0].mark, "failed");
    ASSERT_EQ(rows[0].figures.size(), 6u) << r.out;
    EXPECT_NEAR(rows[0].figures[0], 1.0 / 0.6, 1e-4);
    EXPECT_GT(rows[0].Sy(), 0.0);
    EXPECT_TRUE(std::filesystem::exists("Pass_1.inf"));
    EXPECT_TRUE(std::filesystem::exists("visual_1.tmp"));
}

// The example materials: lead (record 1), copper (record 2) and the test
// material of a flow stress of 100 MPa (record 5).
constexpr int kExampleLead = 0;
constexpr int kExampleCopper = 1;
constexpr int kExampleTestMaterial = 4;

void copy_example_materials()
{
    std::filesystem::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
}

// The volume flux of a solved pass through the section y = Y of its mesh,
// the integral of vy 2 pi r over the section: for every element whose corner
// triangle the line crosses, the crossing's ends from the corners, and the
// mesh's own quadratic field at 3 Gauss points along it (exact for vy r on
// straight sides).  Corners within `tolerance` of Y count as on it, so that
// an entry or exit face is met by its elements' sides.
double section_flux(const vardlen::PassMesh& mesh, double Y, double tolerance)
{
    const double g[3] = {0.5 - 0.5 * std::sqrt(0.6), 0.5, 0.5 + 0.5 * std::sqrt(0.6)};
    const double w[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
    double flux = 0.0;
    for (int e = 0; e < mesh.elementCount; ++e) {
        const auto& ix = mesh.elements[e].nodeIndex;
        std::vector<double> xs;
        for (int a = 0; a < 3; ++a) {
            const vardlen::MeshNode& p = mesh.nodes[ix[a]];
            const vardlen::MeshNode& q = mesh.nodes[ix[(a + 1) % 3]];
            const double yp = std::fabs(p.y - Y) <= tolerance ? Y : p.y;
            const double yq = std::fabs(q.y - Y) <= tolerance ? Y : q.y;
            if (yp == Y)
                xs.push_back(p.x);
            if (yp != yq && (yp - Y) * (yq - Y) < 0.0)
                xs.push_back(p.x + (q.x - p.x) * (Y - yp) / (yq - yp));
        }
        if (xs.size() < 2)
            continue;
        const double lo = *std::min_element(xs.begin(), xs.end()), hi = *std::max_element(xs.begin(), xs.end());
        for (int k = 0; k < 3; ++k) {
            const double x = lo + g[k] * (hi - lo);
            flux += w[k] * (hi - lo) * 2.0 * kSolverPi * x * mesh.InterpolateQuadratic(e, x, Y).vy;
        }
    }
    return flux;
}

// The points "conturs.txt" lists for each pass, in the order of the passes.
std::vector<std::vector<std::pair<double, double>>> listed_contours()
{
    std::vector<std::vector<std::pair<double, double>>> contours;
    std::ifstream list("conturs.txt");
    std::string line;
    std::getline(list, line);  // the pass count
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int k;
        double z, r;
        if (!(fields >> k))
            continue;
        if (!(fields >> z >> r))
            contours.emplace_back();
        else if (!contours.empty())
            contours.back().emplace_back(z, r);
    }
    return contours;
}

// Whether "conturs.txt" lists, for pass k, the contour its mesh was made
// from (to the six decimals it is written with).
bool lists_the_meshed_contour(const vardlen::PassMesh& mesh, int k)
{
    const auto contours = listed_contours();
    if (static_cast<int>(contours.size()) <= k || !mesh.contour ||
        static_cast<int>(contours[k].size()) != mesh.contour->pointCount)
        return false;
    for (int j = 0; j < mesh.contour->pointCount; ++j)
        if (std::fabs(contours[k][j].first - mesh.contour->axialCoords[j]) > 1e-6 ||
            std::fabs(contours[k][j].second - mesh.contour->radialCoords[j]) > 1e-6)
            return false;
    return true;
}

// The largest difference, over the entry face and eight sections through
// the die cone, of the volume flux from that through the exit face, in % of
// the latter.  A section is moved off the corners of the mesh, so that it
// never runs along an element's side.
double volume_difference(const vardlen::PassMesh& mesh)
{
    const double tolerance = 1e-9 * (mesh.maxY - mesh.minY);
    const double exit = section_flux(mesh, mesh.maxY, tolerance);
    double largest = std::fabs(section_flux(mesh, mesh.minY, tolerance) - exit);
    for (int k = 0; k < 8; ++k) {
        double Y = mesh.coneStart + (mesh.coneEnd - mesh.coneStart) * (k + 0.5) / 8.0;
        while (std::any_of(mesh.nodes.begin(), mesh.nodes.begin() + mesh.vertexCount,
                           [&](const vardlen::MeshNode& n) { return std::fabs(n.y - Y) <= 2.0 * tolerance; }))
            Y += 1e3 * tolerance;
        largest = std::max(largest, std::fabs(section_flux(mesh, Y, tolerance) - exit));
    }
    return 100.0 * largest / exit;
}

// Heavy passes, as the drawing sweep drew them (35 to 45 % through 3 to 19
// deg, bearings of 1.2 to 1.4 D1): the flow turns at the two corners of the
// die contact, where the wire meets the cone and where the bearing starts,
// and on elements of the mesh's base size there the sections beside those
// corners carried 0.25 to 0.4 % more or less than the exit face.  Meshed
// finely at those corners, every section, measured here from the mesh's flow
// and by the solver's own balance, is within 0.2 % of the exit face, and no
// element of the mesh is turned over (two such elements let 0.78 % of the
// volume through a section).  "conturs.txt" lists the contour meshed, the
// plain one where the graded mesher turned an element over, and the one
// graded at the die's corners where the plain mesh turned one over or left
// one flat: a tube's bearing of a thousandth of D1 has sixteen points 0.003
// mm apart beside spans of 4 mm, where the plain mesh had a flat element and
// one turned over, and the solver stopped ("PIVOT=0", `sweep drawing --seed
// 61217 --case 223`, pass 1).
TEST(DrawingResults, HeavyPassesKeepTheirVolumeAtEverySection)
{
    testing_support::ScratchDir dir;
    write_materials();
    enum class Meshed { as_listed, plain, corners };  // from the contour first listed, or instead
    struct Case {
        double D0, D1, angle, bearing, friction, speed;  // mm, mm, deg, mm, m, m/s
        int material;
        Meshed meshed = Meshed::as_listed;
        double d0 = 0.0;  // a tube's bore, mm
    };
    const Case cases[] = {
        {0.1394, 0.1122, 19.0, 0.1602, 0.089, 0.213, kGentleLinear},
        // Drawn with m 0.05: with the sweep's 0.276 it needs more than
        // the wire can carry (Sy 548 MPa, Rm 210.5 MPa).
        {59.8138, 45.3566, 3.01, 65.0863, 0.05, 5.858, kLinear},
        {1.5954, 1.1864, 18.76, 1.4707, 0.044, 9.352, kGentleLinear},
        // Pass 13 of the twenty-pass example: the graded mesher turns two
        // elements over on its contour, which is then meshed plainly.
        {2.657, 2.521, 6.0, 1.0, 0.05, 1.0, kCopper, Meshed::plain},
        {50.885944118938056, 43.769504942085405, 6.1966739186819897, 0.0434693204930326, 0.19227220758945021,
         0.018775783401151963, kLinear, Meshed::corners, 24.8345},
    };
    for (const Case& c : cases) {
        std::ostringstream what;
        what << "D0 " << c.D0 << " mm to " << c.D1 << " mm through " << c.angle << " deg";
        SCOPED_TRACE(what.str());
        write_route("heavy.mvp", c.D0, {{c.D1, c.bearing, c.friction, c.angle, c.speed}}, c.material);
        const auto calc = std::make_unique<vardlen::PassCalculation>();
        std::ostringstream d0;
        d0 << std::setprecision(17) << c.d0;
        const BatchRun r = run_with(*calc, "heavy.mvp", c.d0 > 0.0 ? std::vector<std::string>{"--d0", d0.str()}
                                                                   : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(result_table(r.out).size(), 1u) << r.out;
        // The plain mesh in its place is named in a warning.
        EXPECT_EQ(r.err.find("Pass 1: its graded mesh turned an element over") != std::string::npos,
                  c.meshed == Meshed::plain)
            << r.err;
        if (c.meshed == Meshed::corners)
            EXPECT_TRUE(calc->workpieceMesh[0].graded);
        EXPECT_EQ(calc->workpieceMesh[0].InvertedElements(), 0);
        EXPECT_TRUE(lists_the_meshed_contour(calc->workpieceMesh[0], 0));
        EXPECT_LT(volume_difference(calc->workpieceMesh[0]), 0.2);
        EXPECT_LT(calc->results[0].volumeDifference, 0.2);
    }
}

// Light passes are computed, at every wire size, down to an area reduction of
// 1 %: passes of 1 % at the ends of the ranges of die angle (2 and 20 deg),
// bearing (0.01 and 2 D1) and wire size (0.2 and 100 mm), a pass of 8 %
// through 20 deg with the shortest bearing, and the everyday sizing passes
// that were refused for a cone shorter than the elements (6.26 % through 14.4
// deg at 36 mm with a bearing of 2 D1, 3.07 % through 8.23 deg at 0.65 mm
// with 1 D1, 2 % through 12 deg with 2 D1, 5 % through 16 deg with 1 D1, 1.5 %
// through 20 deg)
// converge, their flow keeps its volume (the flux through the entry face
// and through sections of the die cone within 0.2 % of that through the exit
// face, measured here from the mesh's flow, and the solver log's own balance
// within 0.2 % as well), their drawing stress lies between the
// ideal work and Avitzur's upper bound, the same at both sizes, their exit
// temperature within the heat balance of entry, die and drawing work, and
// their die presses.  A lighter pass is refused before anything is written,
// naming the least reduction.
TEST(DrawingResults, LightPassesAreComputedWithinTheBoundsDownToTheLeastReduction)
{
    testing_support::ScratchDir dir;
    write_materials();
    struct Case {
        double D0, reduction, angle, bearing;  // %, deg, over D1
    };
    const Case cases[] = {
        {0.2, 1.0, 2.0, 0.01},  {100.0, 1.0, 2.0, 0.01}, {0.2, 1.0, 20.0, 2.0},  {100.0, 1.0, 20.0, 2.0},
        {5.0, 1.0, 20.0, 0.01}, {5.0, 1.0, 2.0, 2.0},    {5.0, 8.0, 20.0, 0.01}, {36.0, 6.26, 14.4, 2.0},
        {0.65, 3.07, 8.23, 1.0}, {5.0, 2.0, 12.0, 2.0},  {10.0, 5.0, 16.0, 1.0},  {5.0, 1.5, 20.0, 0.3},
    };
    const double heat_capacity = 385.0 * 8930.0 * 1e-6;  // MJ/(m3 K) of the constant material
    std::map<std::string, double> stress_at_other_size;
    for (const Case& c : cases) {
        std::ostringstream what;
        what << "D0 " << c.D0 << " mm, " << c.reduction << " % through " << c.angle << " deg, bearing " << c.bearing
             << " D1";
        SCOPED_TRACE(what.str());
        const double D1 = c.D0 * std::sqrt(1.0 - c.reduction / 100.0);
        const double a = c.angle * vardlen::kDegreesToRadians;
        write_route("light.mvp", c.D0, {{D1, c.bearing * D1, 0.03, c.angle}}, kConstant);
        const auto calc = std::make_unique<vardlen::PassCalculation>();
        const BatchRun r = run_with(*calc, "light.mvp");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = result_table(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        const Row& row = rows[0];
        EXPECT_EQ(row.mark.find("not converged"), std::string::npos) << row.mark;
        EXPECT_LT(volume_difference(calc->workpieceMesh[0]), 0.2);
        EXPECT_LT(calc->results[0].volumeDifference, 0.2);
        EXPECT_GE(row.Sy(), 100.0 * std::log(1.0 / (1.0 - c.reduction / 100.0)));
        EXPECT_LE(row.Sy(), 1.05 * avitzur_upper_bound(100.0, c.D0, D1, a, 0.03, c.bearing * D1));
        EXPECT_GE(row.Tsr(), 20.0 - 0.5);  // T0 20, the die 150 C
        EXPECT_LE(row.Tsr(), 150.0 + 1.25 * row.Sy() / heat_capacity + 2.0);
        EXPECT_LT(row.Px(), 0.0);
        std::ostringstream geometry;
        geometry << c.reduction << "/" << c.angle << "/" << c.bearing;
        if (c.D0 == 0.2) {
            stress_at_other_size[geometry.str()] = row.Sy();
        } else if (c.D0 == 100.0) {
            EXPECT_NEAR(row.Sy() / stress_at_other_size.at(geometry.str()), 1.0, 0.01);
        }
    }

    const struct Refused {
        double D0, reduction;  // %
        const char* refusal;   // the start of the message
    } refused[] = {
        {5.0, 0.01,
         "vardlen: Pass 1: an area reduction of 0.01 % (D1 5 mm from D0 5 mm) is lighter than the model takes: a pass "
         "must reduce the area by 1 % or more (here D1 of 4.97 mm or less)\n"
         "vardlen: the route was not calculated\n"},
        {0.2, 0.9, "vardlen: Pass 1: an area reduction of 0.9 % (D1 0.199 mm from D0 0.2 mm) is lighter than "},
        {100.0, 0.5, "vardlen: Pass 1: an area reduction of 0.5 % (D1 99.7 mm from D0 100 mm) is lighter than "},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE("D0 " + std::to_string(c.D0) + ", " + std::to_string(c.reduction) + " %");
        std::filesystem::remove("conturs.txt");
        write_route("light.mvp", c.D0, {{c.D0 * std::sqrt(1.0 - c.reduction / 100.0), 0.2 * c.D0, 0.03}}, kConstant);
        const BatchRun r = run("light.mvp");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, std::strlen(c.refusal)), c.refusal);
        EXPECT_FALSE(std::filesystem::exists("conturs.txt"));
    }
}

// A tube sunk through a die whose exit radius lies inside its entry bore
// (20/17 -> 16.4 mm) meets the die with its outer surface only: every node in
// contact lies on the die's cone or bearing, none on the bore.  The die
// pressure is then what a ring with a free bore can carry: the radial stress
// at its outer surface is at most 2/sqrt(3) Rm ln(R/r) (von Mises, the bore
// free of stress), so |Px| <= 2/sqrt(3) Rm ln(R1/r1) A, with R1/r1 the outer
// over the bore radius of the exit, the thicker wall, and A the die contact
// of cone and bearing.  The pass keeps its volume with the bore on a
// streamline, as the sunk tubes below do.
TEST(DrawingResults, SunkTubeMeetsTheDieWithItsOuterSurfaceOnly)
{
    testing_support::ScratchDir dir;
    write_materials();
    const double D0 = 20.0, D1 = 16.4, L2 = 1.0;  // the bore 17 mm
    const double a = 6.0 * vardlen::kDegreesToRadians;
    const std::vector<Pass> passes = {{D1, L2, 0.03}};
    write_route("sink.mvp", D0, passes, kConstant);
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    const BatchRun r = run_with(*calc, "sink.mvp", {"--d0", "17"});
    expect_the_volume_kept_with_the_bore_on_a_streamline(*calc, r, passes);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;

    // The die: the cone from y = S (radius D0/2) to S + c (D1/2), the bearing
    // to 2 S, with S = c + L2.
    const double c = (D0 - D1) / 2.0 / std::tan(a), S = c + L2;
    const auto die_radius = [&](double y) { return y < S + c ? D0 / 2.0 - (D0 - D1) / 2.0 * (y - S) / c : D1 / 2.0; };
    std::ifstream table("Pass_1.inf");
    int contact = 0;
    bool in_contact = false;
    for (std::string line; std::getline(table, line);) {
        if (line.find("contact") != std::string::npos) {
            in_contact = true;
            continue;
        }
        double y, x;
        if (!in_contact || !(std::istringstream(line) >> y >> x))
            continue;
        ++contact;
        EXPECT_NEAR(x, die_radius(y), 0.01) << "the node in contact at y " << y;
    }
    EXPECT_GT(contact, 20);

    const double bore = exit_bore(D1, rows[0]) / 2.0;
    const double area = kSolverPi * (D0 + D1) / 2.0 * std::hypot((D0 - D1) / 2.0, c) + kSolverPi * D1 * L2;
    const double limit = 2.0 / std::sqrt(3.0) * rows[0].Rm() * std::log(D1 / 2.0 / bore) * area;
    EXPECT_LT(rows[0].Px(), 0.0);
    EXPECT_LE(-rows[0].Px(), limit) << "the outer pressure's limit " << limit;
}

// The flux out of a tube's wall through its bore, in % of that through the
// exit face: over the bore's element edges (corner, mid-side node, corner,
// as the mesh's bore nodes run), the normal speed times 2 pi r along the
// edge's parabola at 3 Gauss points, summed from the entry on.  The largest
// size of that sum is the most the flux through a section can differ from
// the entry's for what the bore lets through before it.
double bore_leak(const vardlen::PassMesh& mesh)
{
    const double g[3] = {0.5 - 0.5 * std::sqrt(0.6), 0.5, 0.5 + 0.5 * std::sqrt(0.6)};
    const double w[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
    double sum = 0.0, largest = 0.0;
    const std::vector<int>& b = mesh.boreNodes;
    for (std::size_t j = 0; j + 2 < b.size(); j += 2) {
        const vardlen::MeshNode& p = mesh.nodes[b[j]];
        const vardlen::MeshNode& m = mesh.nodes[b[j + 1]];
        const vardlen::MeshNode& q = mesh.nodes[b[j + 2]];
        EXPECT_TRUE(b[j] < mesh.vertexCount && b[j + 1] >= mesh.vertexCount && b[j + 2] < mesh.vertexCount)
            << "bore nodes " << j << " to " << j + 2 << " are no edge";
        for (int k = 0; k < 3; ++k) {
            const double s = g[k];
            const double Np = (1.0 - s) * (1.0 - 2.0 * s), Nm = 4.0 * s * (1.0 - s), Nq = s * (2.0 * s - 1.0);
            const double dNp = 4.0 * s - 3.0, dNm = 4.0 - 8.0 * s, dNq = 4.0 * s - 1.0;
            const double x = Np * p.x + Nm * m.x + Nq * q.x;
            const double dx = dNp * p.x + dNm * m.x + dNq * q.x, dy = dNp * p.y + dNm * m.y + dNq * q.y;
            const double vx = Np * p.vx + Nm * m.vx + Nq * q.vx, vy = Np * p.vy + Nm * m.vy + Nq * q.vy;
            // The normal out of the wall, towards the axis: (-dy, dx) along +y.
            sum += w[k] * 2.0 * kSolverPi * x * (vy * dx - vx * dy);
        }
        largest = std::max(largest, std::fabs(sum));
    }
    return 100.0 * largest / section_flux(mesh, mesh.maxY, 1e-9 * (mesh.maxY - mesh.minY));
}

// The passes of a sunk tube's batch run, computed in this process with
// `calc`, keep their volume with the bore on a streamline: each converges,
// carries the same volume through its entry face, its sections and its exit
// face within 0.2 % (measured from the mesh's flow, and by the solver log's
// own balance), lists the contour it was meshed from, lets no more than 0.1
// % out through its bore up to any section, and has the exit bore of its
// mesh, shown in its Py and Sy and handed on to the next pass.
void expect_the_volume_kept_with_the_bore_on_a_streamline(const vardlen::PassCalculation& calc, const BatchRun& r,
                                                          const std::vector<Pass>& passes)
{
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), passes.size()) << r.out;
    EXPECT_EQ(r.err.find("bore"), std::string::npos) << r.err;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("pass " + std::to_string(k + 1));
        const vardlen::PassMesh& mesh = calc.workpieceMesh[k];
        EXPECT_EQ(rows[k].mark.find("not converged"), std::string::npos) << rows[k].mark;
        EXPECT_LT(volume_difference(mesh), 0.2);
        EXPECT_LT(calc.results[k].volumeDifference, 0.2);
        EXPECT_TRUE(lists_the_meshed_contour(mesh, static_cast<int>(k)));
        ASSERT_GT(mesh.boreNodes.size(), 20u);
        EXPECT_LT(bore_leak(mesh), 0.1);
        const double bore = 2.0 * mesh.nodes[mesh.boreNodes.back()].x;
        EXPECT_EQ(calc.passes[k].exitInnerDiameter, bore);
        EXPECT_NEAR(exit_bore(passes[k].D1, rows[k]), bore, 2e-3 * passes[k].D1);
        if (k + 1 < rows.size()) {
            EXPECT_EQ(calc.passes[k + 1].entryInnerDiameter, bore);
        }
    }
}

// A sunk tube's bore is free through the die: it lies where the flow puts
// it.  Every pass of thin and thick, light and heavy sunk tubes carries the
// same volume through its entry face, its sections and its exit face within
// 0.2 % (measured here from the mesh's flow, and by the solver log's own
// balance), and the bore, a streamline of the flow, lets no more than 0.1 %
// of it out of the wall up to any section; the exit bore of each pass is
// that of its mesh, shown in its Py and Sy and handed on to the next pass.
// The bore held on the line from the entry to the wall model's exit bore let
// 2 to 4 % out through it (the three-pass example).  A heavy pass whose
// plain mesh leaks at the corners of the die contact is meshed finely there
// and solved again, and "conturs.txt" lists the contour each pass was
// meshed from.  A thin wall drawn in several passes (10/9.6 in five) and a
// tube sunk inside its bore (20/17 -> 16.4) are held to the same on the
// runs of the tests of thin and thick walls and of a tube meeting the die
// with its outer surface only.
TEST(DrawingResults, SunkTubesKeepTheirVolumeWithTheBoreOnAStreamline)
{
    testing_support::ScratchDir dir;
    write_materials();
    struct Case {
        const char* what;
        double D0, d0;
        std::vector<Pass> passes;
        int material;
    };
    const std::vector<Case> cases = {
        {"20/16 in three passes, as the example", 20.0, 16.0, {{18.0, 2.0, 0.1, 8.0}, {16.5, 2.0, 0.1, 8.0},
                                                                {15.0, 2.0, 0.1, 8.0}}, kCopper},
        // A wall of a hundredth of the diameter: its boundary takes more
        // than the 1000 nodes the mesher had room for before.
        // Drawn with m 0.02 through a bearing of 1 mm: with m 0.1 and 2 mm
        // it needs more than the tube can carry (Sy 696 MPa, Rm 251.9 MPa).
        {"thin 20/19.6", 20.0, 19.6, {{18.0, 1.0, 0.02, 8.0}}, kCopper},
        {"thick 10/4, a light pass", 10.0, 4.0, {{9.7, 1.0, 0.03}}, kConstant},
        {"6/4 sunk through a steep die", 6.0, 4.0, {{5.4, 0.5, 0.1, 16.0}}, kLinear},
        // A heavy pass of the drawing sweep (seed 7575, case 4): on the
        // plain mesh its flow leaked 0.28 % at the corners of the die
        // contact, and it is meshed finely there and solved again.  Drawn
        // here with m 0.05: with the sweep's 0.292 it needs more than the
        // tube can carry (Sy 212.9 MPa, Rm 147.8 MPa).
        {"68/45 sunk by 41 % through 16 deg", 68.0081, 45.059, {{52.2965, 16.7224, 0.05, 16.02, 0.013}},
         kGentleLinear},
        // A light pass of the drawing sweep (seed 5151, case 96, pass 5), a
        // wall of 3.5 base sizes: graded by the plain distance from the die,
        // its short steep cone kept elements of the base size at the bore
        // beside the fine ones at the die, and a section through them
        // carried 0.36 % more than the exit face (0.72 % in the sweep).
        // Drawn here with m 0.05: with the sweep's 0.243 it needs more than
        // the tube can carry (Sy 659.2 MPa, Rm 290.2 MPa).
        {"2.96/2.59 sunk by 8.7 % through 19 deg", 2.9584, 2.59435, {{2.8273, 1.8243, 0.05, 19.25, 0.316}},
         kCopper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_route("tube.mvp", c.D0, c.passes, c.material);
        std::ostringstream d0;
        d0 << c.d0;
        const auto calc = std::make_unique<vardlen::PassCalculation>();
        const BatchRun r = run_with(*calc, "tube.mvp", {"--d0", d0.str()});
        expect_the_volume_kept_with_the_bore_on_a_streamline(*calc, r, c.passes);
    }
}

// A copper tube sunk in eight passes (a route the drawing sweep drew, its
// friction factors brought down to 0.02: with the sweep's 0.05 to 0.24 its
// first pass needs more than the tube can carry, Sy 693 MPa against Rm 294
// MPa): each
// pass's mesh is made for the wall model's bore, and by the eighth the
// flow's bore lies 0.1 mm (a quarter of the wall) further out.  Moved onto
// it, an element of that mesh (the mesher made it a sliver) would turn
// over, and the pass failed ("its mesh cannot take the bore pass 7
// leaves").  The pass is meshed anew with the bore the flow hands on, and
// computes as any other: its volume kept, its bore on the flow.
TEST(DrawingResults, SunkTubeWhoseMeshCannotFollowTheFlowsBoreIsMeshedAnew)
{
    testing_support::ScratchDir dir;
    copy_example_materials();
    const std::vector<Pass> passes = {
        {2.051596417307714, 3.519124193574665, 0.02, 9.187869663526165, 0.17168795633985498},
        {1.8972082009564981, 3.6592719514504055, 0.02, 16.638744600459034, 0.16441136400280265},
        {1.8758623860911685, 2.168641655761887, 0.02, 2.514565828831098, 18.724249746446315},
        {1.4851850213982045, 1.9577473729915753, 0.02, 13.005726211766026, 0.1182477613677004},
        {1.3049670774461501, 1.1800716883121203, 0.02, 6.06765261057614, 0.8708854982863601},
        {1.2544344635658213, 1.368173876652795, 0.02, 10.85353943669684, 7.275923747119555},
        {1.0747694372095902, 1.1084482577159853, 0.02, 9.285123731536467, 0.042212260700199955},
        {0.8967782979011244, 0.5150555714020164, 0.02, 10.847976362317594, 2.8023146953316393},
    };
    write_route("tube.mvp", 2.595798797080679, passes, kExampleCopper);
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    const BatchRun r = run_with(*calc, "tube.mvp", {"--d0", "1.6674920244603415"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("cannot take"), std::string::npos) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), passes.size()) << r.out;
    const vardlen::PassMesh& mesh = calc->workpieceMesh[7];
    EXPECT_EQ(rows[7].mark, "");
    EXPECT_EQ(mesh.InvertedElements(), 0);
    ASSERT_GT(mesh.boreNodes.size(), 20u);
    EXPECT_EQ(calc->passes[7].entryInnerDiameter, calc->passes[6].exitInnerDiameter);
    EXPECT_NEAR(2.0 * mesh.nodes[mesh.boreNodes.front()].x, calc->passes[6].exitInnerDiameter, 1e-9);
    EXPECT_LT(volume_difference(mesh), 0.5);
    EXPECT_LT(calc->results[7].volumeDifference, 0.5);
    EXPECT_LT(bore_leak(mesh), 0.1);
}

// A heavy pass of a lead tube of the drawing sweep (seed 5151, case 67: 29 %
// through 19.6 deg with a bearing of 1.55 D1): the tube is drawn thin at
// the end of its long bearing, and each solve moves the bore there out by
// only half the move before (0.116, 0.049, 0.026, 0.014, 0.0063, 0.0028
// mm).  Stopped after six solves, 0.74 % of the volume went through the gap
// between the bore and the streamline and the bore was reported unsettled.
// The pass is solved on while its moves shrink fast enough to settle: its
// bore settles on the flow, which keeps the volume within 0.2 %.  Its
// drawing stress is then far above the strength of the drawn tube, and the
// pass fails for that, not for its bore.
TEST(DrawingResults, SunkLeadTubeWhoseBoreSettlesSlowlyIsSolvedUntilItSettles)
{
    testing_support::ScratchDir dir;
    copy_example_materials();
    write_route("lead.mvp", 6.0171046331387377,
                {{5.0609575249269465, 7.8666404610651686, 0.23434878561349315, 19.621992608264872,
                  0.58100648689672019}},
                kExampleLead);
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    const BatchRun r = run_with(*calc, "lead.mvp", {"--d0", "4.8254615130574843"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("vardlen: Pass 1: its drawing stress Sy ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("MPa of the drawn tube: the exit would stretch on and break"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("bore"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not converged"), std::string::npos) << r.err;
    const vardlen::PassMesh& mesh = calc->workpieceMesh[0];
    ASSERT_GT(mesh.boreNodes.size(), 20u);
    EXPECT_LT(volume_difference(mesh), 0.2);
    EXPECT_LT(bore_leak(mesh), 0.1);
    EXPECT_EQ(calc->passes[0].exitInnerDiameter, 2.0 * mesh.nodes[mesh.boreNodes.back()].x);
}

// A lead tube sunk by 36 % through 18.6 deg at 33 m/s and a bearing of two
// exit diameters with a friction of 0.16 (the first pass of a route the
// drawing sweep drew, seed 3737 case 257, whose wall the pull held at its
// flow stress in axial tension along the bearing and drew out there):
// alone, from the wall model's exit wall of 0.93 mm, the flow lets 62 % of
// the volume in through the bore, its iteration does not converge, and the
// bore cannot be moved onto it.  The pass fails,
// named with why, and gives no figures: it was listed as merely "not
// converged, volume not kept", with figures of a wall the flow has not got.
TEST(DrawingResults, TubeWhoseBoreDoesNotSettleAndWhoseFlowLosesVolumeFails)
{
    testing_support::ScratchDir dir;
    copy_example_materials();
    write_route("tube.mvp", 33.43069072866447,
                {{26.678920767126453, 52.9126779673146, 0.1637977282507865, 18.556144322203842, 32.71821699987089}},
                kExampleLead);
    const BatchRun r = run("tube.mvp", " --d0 28.984423258484455");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Pass 1: its bore did not settle on the flow"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("its flow does not keep the volume"), std::string::npos) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0].mark, vardlen::kFailedPassMark);
}

// The strength after every pass lies between the copper law at the pass's
// homogeneous strain, within 1 % (`least` of it; the strength is the mean
// over the nodes of the wire after the die, whose core takes less than the
// homogeneous strain), and the law at that strain plus the redundant strain
// of every die so far.
void expect_strength_within_the_laws_band(const std::vector<Row>& rows, const std::vector<Pass>& passes,
                                          const std::vector<double>& strain, double least = 0.99)
{
    double redundant = 0.0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        redundant += testing_support::die_redundant_strain(passes[k].angle * vardlen::kDegreesToRadians);
        EXPECT_GE(rows[k].Rm(), least * copper(strain[k]))
            << "pass " << k + 1 << " at the homogeneous strain " << strain[k];
        EXPECT_LE(rows[k].Rm(), copper(strain[k] + redundant))
            << "pass " << k + 1 << " at the homogeneous strain " << strain[k] << " and the dies' redundant " << redundant;
    }
}

// A thin tube of 0.6 mm sunk in three passes through steep, long and fast
// dies (pass 2 with m 0.05: with 0.158 it needs more than the tube can
// carry, Sy 430 MPa against Rm 350 MPa): the strain that each pass hands on across the wall is its history
// traced along the streamlines, which at the bore and the outer surface
// run along a free surface or a die the mesh follows in straight pieces.
// Traced off the mesh on the field extrapolated beyond it, that history
// used to reach hundreds at the bore and lifted the strength of pass 3 to
// 1.5 times the law at the ring's strain.  The strength after every pass
// lies between the law at the ring's homogeneous strain and the law at
// that strain plus the redundant strain of every die so far, Avitzur's
// 2/sqrt(3) (a / sin^2 a - cot a) for a cone of half-angle a (0.234, 0.174
// and 0.106 here).  The ring's strain is read off the exit bores the table's
// Py and Sy give, to a tenth of a newton and of a MPa: the law at it is
// known to 0.2 % or so, and pass 3 lies 1.1 % below it (0.8 % when its
// light pass 2 was graded by the plain distance across the wall).
TEST(DrawingResults, ThinTubeSunkThroughSteepDiesHardensWithinTheLawsBand)
{
    testing_support::ScratchDir dir;
    write_materials();
    const std::vector<double> D = {0.6053, 0.5306, 0.5092, 0.4547};
    const double d0 = 0.3030;
    const std::vector<Pass> passes = {{D[1], 0.0527, 0.222, 17.23, 0.175},
                                      {D[2], 0.9156, 0.05, 12.89, 4.228},
                                      {D[3], 0.3207, 0.033, 7.88, 20.612}};
    write_route("thin.mvp", D[0], passes, kCopper);
    const BatchRun r = run("thin.mvp", " --d0 0.303");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    std::vector<double> d = {d0};
    for (std::size_t k = 0; k < rows.size(); ++k)
        d.push_back(exit_bore(D[k + 1], rows[k]));
    expect_strength_within_the_laws_band(rows, passes, ring_strains(D, d), 0.985);
}

// A wire drawn fast through a long bearing: the strain history that each pass
// hands on follows the streamlines back to the entry and must never sum the
// field of an element beyond its edge (at 30 m/s the surface nodes took
// strains of about 10 from it, and the second pass's strength was far above
// the law's at any strain the wire reached).
TEST(DrawingResults, FastWireHardensWithinTheLawsBand)
{
    testing_support::ScratchDir dir;
    write_materials();
    const std::vector<double> D = {2.9979, 2.9251, 2.6090};
    const std::vector<Pass> passes = {{D[1], 3.4716, 0.267, 7.94, 28.073}, {D[2], 2.3605, 0.017, 5.29, 30.028}};
    write_route("fast.mvp", D[0], passes, kCopper);
    const BatchRun r = run("fast.mvp");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    expect_strength_within_the_laws_band(rows, passes, {2.0 * std::log(D[0] / D[1]), 2.0 * std::log(D[0] / D[2])});
}

// A die presses and cannot pull: steep passes with bearings under one D1,
// whose die contact held the wire in tension more than it pressed it, count
// only the contact that presses, are marked and named in a warning.  The
// copper route is drawn whole; of the route of the test material (5.2858 ->
// 4.6538 -> 4.4338 -> 3.6933 mm) only its steep third pass, which its flow
// stress, the same at every strain, leaves as the route has it.
TEST(DrawingResults, SteepPassesCountOnlyTheContactThatPresses)
{
    testing_support::ScratchDir dir;
    copy_example_materials();
    struct Route {
        const char* what;
        int material;
        double D0;
        std::vector<Pass> passes;
        std::vector<std::string> marks;
    };
    const Route routes[] = {
        {"copper", kExampleCopper, 1.9761,
         {{1.7926, 0.78, 0.081, 10.86, 4.46}, {1.6001, 1.36, 0.027, 14.59, 0.355}},
         {"", "tensile contact"}},
        {"the test material", kExampleTestMaterial, 4.4338, {{3.6933, 3.21, 0.082, 15.18}}, {"tensile contact"}},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        write_route("steep.mvp", route.D0, route.passes, route.material);
        const BatchRun r = run("steep.mvp");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = result_table(r.out);
        ASSERT_EQ(rows.size(), route.passes.size()) << r.out;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE("pass " + std::to_string(k + 1));
            EXPECT_LT(rows[k].Px(), 0.0);
            EXPECT_EQ(rows[k].mark, route.marks[k]);
            const std::string warning = "vardlen: warning: Pass " + std::to_string(k + 1) + ": the die holds the wire in tension";
            EXPECT_EQ(r.err.find(warning) != std::string::npos, !route.marks[k].empty()) << r.err;
        }
    }
}

// A pass beyond the drawing limit, 75 % of the section of the test material
// (100 MPa) in one pass through the dialog's die (6 deg, a bearing of 1 mm,
// m 0.03): a node on the axis inside the cone comes nearly to rest, so the
// solver's strain and temperature updates never run.  The pass ends "not
// converged" with the flow's figures, but without an exit temperature or a
// strength, which nothing computed: its nodes still hold T0 and the strain
// they came in with.
TEST(DrawingResults, PassWhoseTemperatureWasNeverComputedShowsNoTsrOrRm)
{
    testing_support::ScratchDir dir;
    copy_example_materials();
    write_route("heavy.mvp", 6.0, {{6.0 * std::sqrt(0.25), 1.0, 0.03, 6.0}}, kExampleTestMaterial);
    const BatchRun r = run("heavy.mvp");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = result_table(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0].mark, "not converged") << r.out;
    EXPECT_TRUE(std::isnan(rows[0].Tsr())) << r.out;
    EXPECT_TRUE(std::isnan(rows[0].Rm())) << r.out;
    EXPECT_LT(rows[0].Px(), 0.0);
    EXPECT_GT(rows[0].Sy(), 0.0);
    EXPECT_NE(r.err.find("its strain and temperature updates never ran"), std::string::npos) << r.err;
}

// Ordinary single passes that stalled just above the convergence criterion
// converge: one whose last strain update of the fixed window left Krit_Def
// above its limit, and one whose speed alternated at the corner of cone and
// bearing.
TEST(DrawingResults, OrdinaryPassesThatStalledConverge)
{
    testing_support::ScratchDir dir;
    copy_example_materials();
    struct Case {
        const char* what;
        int material;
        double D0;
        Pass pass;
    };
    const Case cases[] = {
        {"copper 5 -> 4.75 mm, 8 deg", kExampleCopper, 5.0, {4.75, 1.0, 0.03, 8.0}},
        {"the test material 1 -> 0.8 mm, 8 deg", kExampleTestMaterial, 1.0, {0.8, 1.0, 0.03, 8.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_route("pass.mvp", c.D0, {c.pass}, c.material);
        const BatchRun r = run("pass.mvp");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = result_table(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        EXPECT_EQ(rows[0].mark, "") << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// The drawing stress of every pass lies between the ideal work of its
// section's change and Avitzur's upper bound, whatever its bearing (0.05 to 2
// D1; a bearing must be longer than 0) and friction factor (0 to 0.3), at a
// small and a large diameter.  The routes harden (120 + 60 e MPa), and every
// pass after the first enters with the state the pass before handed on over
// its bearing.  The stored route (tests/data/vardlen/long_bearing) is one
// whose wire came out of its 1.75 D1 bearing with a surface strain of several
// units, made by strain rates extrapolated beside the corner of cone and
// bearing, and whose next two passes then drew at 1.8 and 1.3 times the bound.
// The bound takes the law's flow stress at twice the homogeneous strain of
// the route so far plus an allowance for the dies' shear (the die angles and
// half the friction factor times 1 + L2/D1 of every pass, plus 0.1); the
// ideal work the flow stress the pass brings in.
TEST(DrawingResults, EveryBearingAndFrictionDrawsBetweenTheIdealWorkAndTheUpperBound)
{
    testing_support::ScratchDir dir;
    struct Route {
        bool stored;  // the route document and materials of long_bearing
        double D0;
        std::vector<Pass> passes;  // D1, bearing L2, friction, angle, speed
    };
    const Route routes[] = {
        // Its first pass drawn with m 0.1: with the stored 0.194 it needs
        // more than the wire can carry (Sy 126.5 MPa, Rm 124.4 MPa).
        {true, 21.5365,
         {{20.7561, 36.3436, 0.1, 11.22},
          {19.0200, 18.6080, 0.178, 11.37},
          {18.2020, 9.2151, 0.122, 15.83},
          {14.0313, 17.8374, 0.005, 16.96}}},
        {false, 2.0, {{1.833, 2.0 * 1.833, 0.0, 11.0}, {1.68, 0.05 * 1.68, 0.3, 11.0}}},
        // A bearing of 2 D1 with m 0.3 would draw beyond what the wire can
        // carry (Sy 237.9 MPa, Rm 130.4 MPa): the large wire takes m 0.1
        // there and 0.3 on its short bearing.
        {false, 50.0, {{45.83, 2.0 * 45.83, 0.1, 11.0}, {42.0, 0.5 * 42.0, 0.3, 11.0}}},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE("D0 " + std::to_string(route.D0) + " mm");
        std::filesystem::remove("material.reo");
        if (route.stored) {
            for (const char* f : {"route.mvp", "material.reo"})
                std::filesystem::copy_file(testing_support::data_file(std::string("vardlen/long_bearing/") + f), f,
                                           std::filesystem::copy_options::overwrite_existing);
            const auto calc = std::make_unique<vardlen::PassCalculation>();
            calc->documentPath = "route.mvp";
            ASSERT_EQ(calc->ReadDocument(), 1) << calc->lastError;
            calc->passes[0].friction = route.passes[0].friction;
            ASSERT_EQ(calc->WriteDocument(), 1) << calc->lastError;
        } else {
            write_materials();
            write_route("route.mvp", route.D0, route.passes, kGentleLinear);
        }
        const BatchRun r = run("route.mvp");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = result_table(r.out);
        ASSERT_EQ(rows.size(), route.passes.size()) << r.out;
        double shear = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Pass& p = route.passes[k];
            const double D_in = k == 0 ? route.D0 : route.passes[k - 1].D1;
            const double a = p.angle * vardlen::kDegreesToRadians;
            shear += a + 0.5 * p.friction * (1.0 + p.L2 / p.D1);
            const double e_in = 2.0 * std::log(route.D0 / D_in), e_out = 2.0 * std::log(route.D0 / p.D1);
            const double ideal = gentle_linear(e_in) * 2.0 * std::log(D_in / p.D1);
            const double bound =
                avitzur_upper_bound(gentle_linear(2.0 * e_out + shear + 0.1), D_in, p.D1, a, p.friction, p.L2);
            SCOPED_TRACE("pass " + std::to_string(k + 1) + ", bearing " + std::to_string(p.L2 / p.D1) +
                         " D1, m " + std::to_string(p.friction));
            EXPECT_GE(rows[k].Sy(), ideal);
            EXPECT_LE(rows[k].Sy(), 1.05 * bound);
        }
    }
}

}  // namespace

namespace {

// The graded contour of a steep light pass on a long thin tube wall, spaced
// at the full division count, has more points than the contour mesher takes:
// it is spaced and meshed with fewer divisions instead of failing, and its
// figures are those of the pass meshed with a third of the divisions, within
// the few per cent that separate such meshes.
TEST(DrawingResults, LongThinTubesGradedContourIsSpacedWithFewerDivisionsWhereTheMesherHasNoRoom)
{
    struct Case {
        const char* what;
        double D0, d0;
        Pass pass;
    };
    const Case cases[] = {
        // Without friction: with m 0.21 along its bearing of 75 mm the pass
        // needs seven times what the tube can carry.
        {"graded", 41.4188, 37.8567, {38.8347, 75.0004, 0.0, 19.16, 1.123}},
    };
    testing_support::ScratchDir dir;
    write_materials();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_route("long.mvp", c.D0, {c.pass}, kCopper);
        std::ostringstream d0;
        d0 << std::setprecision(17) << c.d0;
        std::vector<Row> rows[2];
        int counts[2] = {0, 0};
        for (const int divisions : {vardlen::PassMesh::kDivisions, vardlen::PassMesh::kDivisions / 3}) {
            const auto calc = std::make_unique<vardlen::PassCalculation>();
            calc->workpieceMesh[0].divisions = divisions;
            const BatchRun r = run_with(*calc, "long.mvp", {"--d0", d0.str()});
            ASSERT_EQ(r.status, 0) << r.err;
            const int k = divisions == vardlen::PassMesh::kDivisions ? 0 : 1;
            // The coarser spacing is named in a warning; asked for, it is not.
            EXPECT_EQ(r.err.find("Pass 1: its contour, spaced at 72 divisions, has more points than the contour "
                                 "mesher takes: it is meshed with ") != std::string::npos,
                      k == 0)
                << r.err;
            rows[k] = result_table(r.out);
            ASSERT_EQ(rows[k].size(), 1u) << r.out;
            ASSERT_FALSE(rows[k][0].failed()) << r.err;
            counts[k] = calc->workpieceMesh[0].meshDivisions;
        }
        EXPECT_LT(counts[0], vardlen::PassMesh::kDivisions);
        EXPECT_GE(counts[0], vardlen::PassMesh::kDivisions / 3);
        EXPECT_EQ(counts[1], vardlen::PassMesh::kDivisions / 3);
        EXPECT_NEAR(rows[0][0].Sy(), rows[1][0].Sy(), 0.06 * rows[1][0].Sy());
        EXPECT_NEAR(rows[0][0].Rm(), rows[1][0].Rm(), 0.06 * rows[1][0].Rm());
    }
}

}  // namespace

