// Light and ordinary single drawing passes at the ends of their ranges: each
// computed as "Calc" computes a one-pass route, in a child process and a
// scratch directory of its own, with the size of its workpiece mesh, the
// wall time of the calculation and its figures against the bounds of
// physics.
//
// The default table: the test material of a flow stress of 100 MPa (record 5
// of examples/material.reo) drawn by 1 and 8 % of its section through dies of
// 2 and 20 deg with bearings of 0.01 and 2 D1, at D0 0.2 and 100 mm (m 0.03,
// V1 1); then ordinary passes of 20 %, 4 and 8 %, and the light passes of
// everyday routes (lead, copper and the test material).
//
// Printed: one row per pass: its mesh (elements, nodes), the seconds of the
// calculation, how it ended (converged, not converged, refused or failed with
// the reason), Px, Tsr, Sy and Rm, and for the test material the ideal work
// 100 ln(A0/A1) and Avitzur's upper bound of Sy; then a summary.  A row is
// "sound" when the pass converged, Px <= 0, Tsr lies within the heat balance
// (no colder than T0 20 C, no hotter than the die, 150 C, plus what its work
// can warm it), the flow keeps its volume (the largest difference of the
// volume flux through the entry face or a cross-section from that through
// the exit face, "vol%", from the solver log's balance, at most 1 %) and,
// for the test material, the ideal work <= Sy <= 1.05 x the upper bound.
// Every row also gives Rm over the material's law at the pass's homogeneous
// strain ln(A0/A1), at the rate and temperature of the wire after the die,
// where Rm is taken ("Rm/law").
//
//   vardlen_light_pass_bench [--jobs N] [--grid]
//                            [--case MATERIAL:D0:REDUCTION:ANGLE:BEARING]
//       N passes at a time (default 2); a case given (MATERIAL: test, copper,
//       lead or aluminium; REDUCTION in % of the section; BEARING over D1)
//       computes that pass only.  --grid computes the light-pass grid
//       instead: copper and aluminium of D0 0.3, 2 and 60 mm drawn by 1,
//       1.5, 3 and 6 % through 3, 8, 14 and 20 deg, bearing 0.5 D1, m 0.05,
//       and prints Rm/law's range per reduction and angle, the number of
//       pairs in which the steeper die leaves the wire softer, and the
//       volume balance's range
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "exchange/iteration_log.hpp"
#include "tolvex/flow_law.hpp"
#include "tolvex/module_data.hpp"

#include "bench_children.hpp"
#include "pass_end.hpp"
#include "bench_measure.hpp"
#include "support/drawing_table.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Material {
    const char* name;
    int record;  // 0-based in examples/material.reo
};
const Material kMaterials[] = {{"test", 4}, {"copper", 1}, {"lead", 0}, {"aluminium", 2}};

struct Case {
    Material material;
    double D0, reduction, angle, bearing;  // reduction in %, angle in deg, bearing over D1
    double friction = 0.03;
    double D1() const { return D0 * std::sqrt(1.0 - reduction / 100.0); }
};

struct Outcome {
    std::string state = "lost";  // converged, not-converged, refused, failed, lost
    int elements = 0, nodes = 0, iterations = 0;
    double seconds = 0.0;
    double Px = 0.0, Tsr = 0.0, Sy = 0.0, Rm = 0.0;
    double volume = 0.0;  // the volume balance's largest difference, % (NaN: none in the log)
    double law = 0.0;     // the law at the homogeneous strain, the mean rate and Tsr, MPa
    std::string reason;
};

// The volume balance the pass solver wrote to the log of pass 1.
double volume_difference()
{
    exchange::IterationLogEnd end;
    std::string error;
    return exchange::read_iteration_log(exchange::iteration_log_name(0), end, error)
               ? end.volumeDifference
               : std::numeric_limits<double>::quiet_NaN();
}

// The tensile flow stress of the pass's material at the homogeneous strain
// ln(A0/A1), at the mean rate and temperature of the nodes of the wire that
// has left the die, those whose Ti makes Rm: the pass solver's own law, so
// that Rm over it differs from 1 only by the strain the wire took.
double law_at_homogeneous_strain(const vardlen::PassCalculation& calc)
{
    const vardlen::PassData& p = calc.passes[0];
    const vardlen::MaterialRecord& record = calc.currentMaterial;
    tolvex::Material& m = tolvex::data().mat(1);
    m.law = record.lawCode;
    for (int i = 0; i < 7; ++i)
        m.c[static_cast<std::size_t>(i)] = record.lawConstants[static_cast<std::size_t>(i)];
    const double sqrt3 = std::sqrt(3.0);
    const double strain = 2.0 * std::log(p.entryDiameter / p.exitDiameter);
    const vardlen::PassMesh& mesh = calc.workpieceMesh[0];
    const double behind = calc.Layout(0).bearingEnd();
    double H = 0.0, T = 0.0;
    int count = 0;
    for (int k = 0; k < mesh.nodeCount; ++k)
        if (mesh.nodes[k].y > behind) {
            H += mesh.nodes[k].H;
            T += mesh.nodes[k].T;
            ++count;
        }
    if (count == 0)
        return 0.0;
    H /= count;
    T /= count;
    double stress = 0.0, viscosity = 0.0;
    tolvex::FLOW_LAW(H, sqrt3 * strain, T, stress, viscosity, 1);
    return sqrt3 * stress;
}

Outcome compute(const Case& c)
{
    Outcome out;
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    calc->materialIndex = c.material.record;
    vardlen::DrawingDialogData d;
    d.valueD0 = c.D0;
    d.passD1[0] = c.D1();
    d.passL2[0] = c.bearing * c.D1();
    d.passAlf[0] = c.angle;
    d.passFtr[0] = c.friction;
    d.passV1[0] = 1.0;
    vardlen::HeadlessWindow window;
    const auto t0 = std::chrono::steady_clock::now();
    const vardlen::CalcOutcome calculated = vardlen::OnCalc(*calc, d, window);
    out.seconds = bench::seconds_since(t0);
    const vardlen::PassResults& r = calc->results[0];
    out.elements = calc->workpieceMesh[0].elementCount;
    out.nodes = calc->workpieceMesh[0].nodeCount;
    out.iterations = r.iterations;
    out.Px = r.radialForce;
    out.Tsr = r.meanExitTemperature;
    out.Sy = r.drawingStress;
    out.Rm = r.strength;
    out.volume = volume_difference();
    out.law = law_at_homogeneous_strain(*calc);
    const bench::PassEnd end = bench::pass_end(calculated, r);
    out.state = end.state;
    out.reason = end.reason;
    return out;
}

void write_outcome(const Outcome& o, const fs::path& file)
{
    bench::write_outcome_file(
        file,
        [&](std::ostream& f) {
            f << o.state << ' ' << o.elements << ' ' << o.nodes << ' ' << o.iterations << ' ' << o.seconds << ' '
              << o.Px << ' ' << o.Tsr << ' ' << o.Sy << ' ' << o.Rm << ' ' << o.volume << ' ' << o.law;
        },
        o.reason);
}

Outcome read_outcome(const fs::path& file)
{
    Outcome o;
    bench::read_outcome_file(
        file,
        [&](std::istream& items) {
            items >> o.state >> o.elements >> o.nodes >> o.iterations;
            bench::read_figures(items, {&o.seconds, &o.Px, &o.Tsr, &o.Sy, &o.Rm, &o.volume, &o.law});
        },
        o.reason);
    return o;
}

// Each pass in a child process of its own, in its own folder, at most `jobs`
// at a time.
std::vector<Outcome> run_all(const std::vector<Case>& cases, int jobs, const fs::path& root)
{
    std::vector<Outcome> outcomes(cases.size());
    bench::run_in_children(
        cases.size(), jobs, root, EXAMPLES_DIR "/material.reo", "vardlen_light_pass_bench",
        [&](std::size_t k) { write_outcome(compute(cases[k]), "outcome.txt"); },
        [&](std::size_t k) { outcomes[k] = read_outcome(root / std::to_string(k) / "outcome.txt"); });
    return outcomes;
}

std::vector<Case> default_cases()
{
    std::vector<Case> cases;
    const Material test = kMaterials[0], copper = kMaterials[1], lead = kMaterials[2];
    for (const double D0 : {0.2, 100.0})
        for (const double reduction : {1.0, 8.0})
            for (const double angle : {2.0, 20.0})
                for (const double bearing : {0.01, 2.0})
                    cases.push_back({test, D0, reduction, angle, bearing});
    // Ordinary passes and light ones that meshes of the base size hold.
    cases.push_back({test, 5.0, 20.0, 6.0, 0.3});
    cases.push_back({copper, 5.0, 20.0, 8.0, 0.3});
    cases.push_back({test, 5.0, 4.0, 6.0, 0.3});
    cases.push_back({test, 5.0, 8.0, 12.0, 0.3});
    // Light passes of everyday routes.
    cases.push_back({lead, 36.0, 6.26, 14.4, 0.5});
    cases.push_back({copper, 0.65, 3.07, 8.23, 0.5});
    cases.push_back({test, 5.0, 2.0, 12.0, 2.0});
    cases.push_back({copper, 10.0, 5.0, 16.0, 1.0});
    cases.push_back({test, 5.0, 1.5, 20.0, 0.3});
    return cases;
}

// The light-pass grid: Rm against the law at the homogeneous strain.
constexpr double kGridSizes[] = {0.3, 2.0, 60.0};
constexpr double kGridReductions[] = {1.0, 1.5, 3.0, 6.0};
constexpr double kGridAngles[] = {3.0, 8.0, 14.0, 20.0};

std::vector<Case> grid_cases()
{
    std::vector<Case> cases;
    for (const Material& m : {kMaterials[1], kMaterials[3]})
        for (const double D0 : kGridSizes)
            for (const double reduction : kGridReductions)
                for (const double angle : kGridAngles)
                    cases.push_back({m, D0, reduction, angle, 0.5, 0.05});
    return cases;
}

// The grid's summary: the range of Rm/law per reduction and angle, how many
// passes lie below 0.97 and 0.9 of the law, the pairs of one material, size
// and reduction in which the steeper die leaves the wire softer, and the
// range of the volume balance.
void print_grid_summary(const std::vector<Case>& cases, const std::vector<Outcome>& outcomes)
{
    std::printf("\nRm over the law at the homogeneous strain (least-most over materials and sizes)\n%-10s", "reduction");
    for (const double a : kGridAngles)
        std::printf(" %13.0f deg", a);
    std::printf("\n");
    int below97 = 0, below90 = 0, computed = 0;
    double least_volume = 1e300, most_volume = -1e300;
    for (const double reduction : kGridReductions) {
        std::printf("%8.1f %%", reduction);
        for (const double a : kGridAngles) {
            double lo = 1e300, hi = -1e300;
            for (std::size_t k = 0; k < cases.size(); ++k)
                if (cases[k].reduction == reduction && cases[k].angle == a && outcomes[k].law > 0.0 &&
                    (outcomes[k].state == "converged" || outcomes[k].state == "not-converged")) {
                    const double q = outcomes[k].Rm / outcomes[k].law;
                    lo = std::min(lo, q);
                    hi = std::max(hi, q);
                }
            std::printf("   %6.3f-%6.3f", lo, hi);
        }
        std::printf("\n");
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Outcome& o = outcomes[k];
        if (!(o.state == "converged" || o.state == "not-converged") || !(o.law > 0.0))
            continue;
        ++computed;
        below97 += o.Rm < 0.97 * o.law;
        below90 += o.Rm < 0.9 * o.law;
        least_volume = std::min(least_volume, o.volume);
        most_volume = std::max(most_volume, o.volume);
    }
    int softer = 0, pairs = 0;
    for (std::size_t j = 0; j < cases.size(); ++j)
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case &a = cases[j], &b = cases[k];
            if (a.material.record != b.material.record || a.D0 != b.D0 || a.reduction != b.reduction ||
                !(a.angle < b.angle))
                continue;
            ++pairs;
            softer += outcomes[k].Rm < outcomes[j].Rm;
        }
    std::printf("%d of %zu passes computed; %d below 0.97 of the law, %d below 0.9; %d of %d pairs of one material, "
                "size and reduction in which the steeper die leaves the wire softer; volume balance %.4f to %.4f %%\n",
                computed, cases.size(), below97, below90, softer, pairs, least_volume, most_volume);
}

}  // namespace

int main(int argc, char** argv)
{
    int jobs = 2;
    bool grid = false;
    std::vector<Case> cases;
    for (int a = 1; a < argc; a += 2) {
        const std::string name = argv[a];
        if (name == "--grid") {
            grid = true;
            --a;
        } else if (a + 1 >= argc) {
            std::fprintf(stderr, "vardlen_light_pass_bench: %s takes a value\n", argv[a]);
            return 2;
        } else if (name == "--jobs") {
            jobs = std::max(1, std::atoi(argv[a + 1]));
        } else if (name == "--case") {
            std::string text = argv[a + 1];
            std::replace(text.begin(), text.end(), ':', ' ');
            std::istringstream in(text);
            std::string material;
            Case c{kMaterials[0], 0.0, 0.0, 0.0, 0.0};
            const Material* m = nullptr;
            if (in >> material >> c.D0 >> c.reduction >> c.angle >> c.bearing)
                for (const Material& k : kMaterials)
                    if (material == k.name)
                        m = &k;
            if (!m) {
                std::fprintf(stderr,
                             "vardlen_light_pass_bench: --case takes MATERIAL:D0:REDUCTION:ANGLE:BEARING, not %s\n",
                             argv[a + 1]);
                return 2;
            }
            c.material = *m;
            cases.push_back(c);
        } else {
            std::fprintf(stderr, "vardlen_light_pass_bench: unknown option %s\n", argv[a]);
            return 2;
        }
    }
    if (grid)
        cases = grid_cases();
    else if (cases.empty())
        cases = default_cases();

    std::string pattern = (fs::temp_directory_path() / "vardlen-light-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fputs("vardlen_light_pass_bench: cannot create a scratch directory\n", stderr);
        return 1;
    }
    const std::vector<Outcome> outcomes = run_all(cases, jobs, pattern);
    fs::remove_all(pattern);

    std::printf("single passes: friction %s, V1 1, T0 20 C, die 150 C\n", grid ? "0.05" : "0.03");
    std::printf("%-6s %6s %5s %5s %5s %7s %6s %7s %4s  %-13s %11s %6s %7s %7s %7s %7s %6s %7s  %s\n", "mat", "D0",
                "red%", "alf", "L2/D1", "elems", "nodes", "s", "iter", "ended", "Px, N", "Tsr", "Sy", "ideal", "bound",
                "Rm", "Rm/law", "vol%", "verdict or reason");
    int sound = 0, refused = 0, broken = 0;
    double seconds = 0.0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const Outcome& r = outcomes[k];
        const bool computed = r.state == "converged" || r.state == "not-converged";
        const bool bounded = c.material.record == kMaterials[0].record;
        const double a = c.angle * M_PI / 180.0;
        const double ideal = bounded ? 100.0 * std::log(1.0 / (1.0 - c.reduction / 100.0)) : 0.0;
        const double bound =
            bounded ? testing_support::avitzur_upper_bound(100.0, c.D0, c.D1(), a, c.friction, c.bearing * c.D1())
                    : 0.0;
        std::string verdict;
        if (computed) {
            std::vector<std::string> why;
            if (r.state != "converged")
                why.push_back("not converged (" + r.reason + ")");
            if (r.Px > 0.0)
                why.push_back("Px > 0");
            // The heat capacity of the material records: the test material's
            // steel values, copper's and lead's.
            const double capacity = c.material.record == 1   ? 385.0 * 8930.0
                                    : c.material.record == 0 ? 117.0 * 11340.0
                                    : c.material.record == 2 ? 900.0 * 2700.0
                                                             : 460.0 * 7850.0;
            if (r.Tsr < 20.0 - 0.5 || r.Tsr > 150.0 + 1.25 * r.Sy * 1e6 / capacity + 2.0)
                why.push_back("Tsr outside the heat balance");
            if (bounded && (r.Sy < 0.98 * ideal || r.Sy > 1.05 * bound))
                why.push_back("Sy outside the ideal work and the upper bound");
            if (!(r.volume <= 1.0))  // %, as the results list marks
                why.push_back("the flow does not keep its volume");
            verdict = why.empty() ? "sound" : "BROKEN:";
            for (const std::string& w : why)
                verdict += " " + w + ";";
            sound += why.empty();
            broken += !why.empty();
            seconds += r.seconds;
        } else {
            verdict = r.state + ": " + r.reason;
            refused += r.state == "refused";
            broken += r.state != "refused";
        }
        std::printf(
            "%-6s %6.2f %5.2f %5.1f %5.2f %7d %6d %7.2f %4d  %-13s %11.1f %6.1f %7.2f %7.2f %7.2f %7.1f %6.3f %7.4f  %s\n",
            c.material.name, c.D0, c.reduction, c.angle, c.bearing, r.elements, r.nodes, r.seconds, r.iterations,
            r.state.c_str(), r.Px, r.Tsr, r.Sy, ideal, bound, r.Rm, r.law > 0.0 ? r.Rm / r.law : 0.0, r.volume,
            verdict.c_str());
    }
    std::printf("\n%zu passes: %d sound, %d refused, %d broken or failed; %.1f s of calculation in the computed ones\n",
                cases.size(), sound, refused, broken, seconds);
    if (grid)
        print_grid_summary(cases, outcomes);
    return 0;
}
