// The heat balance of single drawing passes: the mean exit temperature Tsr
// against what the drawing work can give, as "Calc" computes a one-pass
// route, each pass in a child process and a scratch directory of its own.
//
// Printed per pass: its figures, the work's heating Sy / (rho c) at T0, what
// the die can add (DieWarming), the rise over T0 as a share of the work's
// heating ("work": at most about 1 when the die adds nothing) and of the heat
// balance's whole ceiling ("ceiling"), the flow's volume balance from the
// solver log ("vol%", -1 when it gave none), and the reason of a pass that
// failed.
//
//   vardlen_heat_balance_bench [--jobs N] [--table speeds|sizes|all]
//                              [--case MATERIAL:D0:D1:ANGLE:L2:M:V:T0:DIE]
//       speeds (default): steel 5 -> 4.472 mm through 8 deg, bearing 1.342 mm,
//       m 0.05, T0 and die 20 C, at 1, 10, 20, 30 and 50 m/s; sizes: steel of
//       0.1 to 100 mm with the same shape at 1 and 50 m/s; all: both, and
//       copper and aluminium of 1 and 5 mm, 20 % through 8 deg at 1 m/s with
//       a die at 20 and at 150 C.  MATERIAL is the 0-based record of
//       examples/material.reo (0 lead, 1 copper, 2 aluminium, 3 steel, 4
//       the test material).
//   vardlen_heat_balance_bench --route ROUTE.mvp --T0 C --die C [--d0 mm]
//       the route document's passes (with examples/material.reo), every die
//       at the given temperature, a pass per row.
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "bench_children.hpp"
#include "pass_end.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    int material;
    double D0, D1, angle, L2, m, V, T0, die;
};

struct Outcome {
    std::string state = "lost";
    double Tsr = 0.0, Sy = 0.0, capacity = 0.0, die = 0.0;
    double volume = -1.0;  // the flow's volume balance, %, -1 when the solver gave none
    std::string problem;  // the heat balance's complaint, if any
};

Outcome compute(const Case& c)
{
    Outcome out;
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    calc->materialIndex = c.material;
    vardlen::DrawingDialogData d;
    d.valueD0 = c.D0;
    d.valueT0 = c.T0;
    d.passD1[0] = c.D1;
    d.passL2[0] = c.L2;
    d.passAlf[0] = c.angle;
    d.passFtr[0] = c.m;
    d.passV1[0] = c.V;
    for (auto& p : calc->passes)
        p.dieTemperature = c.die;
    vardlen::HeadlessWindow window;
    const vardlen::CalcOutcome calculated = vardlen::OnCalc(*calc, d, window);
    const vardlen::PassResults& r = calc->results[0];
    out.Tsr = r.meanExitTemperature;
    out.Sy = r.drawingStress;
    const auto& mv = calc->currentMaterial.materialValues;
    out.capacity = (mv[0] + mv[3] * c.T0) * (mv[1] + mv[4] * c.T0);
    out.die = vardlen::DieWarming(*calc, 0, out.capacity);
    out.volume = std::isnan(r.volumeDifference) ? -1.0 : r.volumeDifference;
    out.state = bench::pass_end(calculated, r).state;
    out.problem = calculated.problems.empty() ? "" : calculated.problems.front();
    // A pass that failed its heat balance shows no figures: its Tsr and its
    // work's heating are those the complaint names.
    if (const auto at = out.problem.find("mean exit temperature, "); at != std::string::npos && out.Tsr == 0.0) {
        out.Tsr = std::strtod(out.problem.c_str() + at + 23, nullptr);
        if (const auto to = out.problem.find(" to "); to != std::string::npos)
            out.Sy = (std::strtod(out.problem.c_str() + to + 4, nullptr) - c.T0 - out.die) * out.capacity / 1e6;
    }
    if (calc->passes[0].dieTemperature != c.die)
        out.problem = "the die temperature was not taken";
    return out;
}

void write_outcome(const Outcome& o, const fs::path& file)
{
    bench::write_outcome_file(
        file,
        [&](std::ostream& f) {
            f << o.state << ' ' << o.Tsr << ' ' << o.Sy << ' ' << o.capacity << ' ' << o.die << ' ' << o.volume;
        },
        o.problem);
}

Outcome read_outcome(const fs::path& file)
{
    Outcome o;
    bench::read_outcome_file(
        file,
        [&](std::istream& items) {
            items >> o.state;
            bench::read_figures(items, {&o.Tsr, &o.Sy, &o.capacity, &o.die, &o.volume});
        },
        o.problem);
    return o;
}

// The route document's passes with every die at `die`, a line per pass.
void run_route(const std::string& route, double T0, double die, double d0)
{
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    if (!calc->materials.ReadMaterialFile() || !vardlen::OpenRouteDocument(*calc, route)) {
        std::printf("%s: %s\n", route.c_str(), calc->lastError.c_str());
        return;
    }
    vardlen::DrawingDialogData d;
    vardlen::TakeDocumentValues(*calc, d);
    d.valueT0 = T0;
    d.valued0 = d0;
    for (auto& p : calc->passes)
        p.dieTemperature = die;
    vardlen::HeadlessWindow window;
    const vardlen::CalcOutcome calculated = vardlen::OnCalc(*calc, d, window);
    const auto& mv = calc->currentMaterial.materialValues;
    const double capacity = (mv[0] + mv[3] * T0) * (mv[1] + mv[4] * T0);
    std::printf("%s, T0 %g C, die %g C\n%4s %9s %9s %8s %7s %7s %7s %7s\n", route.c_str(), T0, die, "pass", "Tsr",
                "Sy", "Sy/rc", "dieadd", "work", "ceiling", "vol%");
    for (int i = 0; i < calculated.passCount; ++i) {
        const vardlen::PassResults& r = calc->results[i];
        const double heating = r.drawingStress * 1e6 / capacity;
        const double added = vardlen::DieWarming(*calc, i, capacity);
        const double entry = calc->passes[i].wireTemperature;  // every pass starts from T0
        std::printf("%4d %9.3f %9.2f %8.3f %7.3f %7.3f %7.3f %7.3f%s\n", i + 1, r.meanExitTemperature, r.drawingStress,
                    heating, added, heating > 0.0 ? (r.meanExitTemperature - entry) / heating : 0.0,
                    heating + added > 0.0 ? (r.meanExitTemperature - entry) / (heating + added) : 0.0,
                    std::isnan(r.volumeDifference) ? -1.0 : r.volumeDifference,
                    calculated.failed[static_cast<std::size_t>(i)] ? "  failed" : "");
    }
    for (const std::string& problem : calculated.problems)
        std::printf("    %s\n", problem.c_str());
    std::fflush(stdout);
}

void steel_shape(std::vector<Case>& cases, double D0, double V)
{
    // 20 % of the area through 8 deg, bearing 0.3 D1, m 0.05, T0 and die 20 C.
    const double D1 = D0 * std::sqrt(0.8);
    cases.push_back({3, D0, D1, 8.0, 0.3 * D1, 0.05, V, 20.0, 20.0});
}

}  // namespace

int main(int argc, char** argv)
{
    int jobs = 2;
    std::string table = "speeds", only, route;
    double T0 = 20.0, die = 150.0, d0 = 0.0;
    for (int a = 1; a + 1 < argc; a += 2) {
        const std::string name = argv[a];
        if (name == "--jobs")
            jobs = std::max(1, std::atoi(argv[a + 1]));
        else if (name == "--table")
            table = argv[a + 1];
        else if (name == "--case")
            only = argv[a + 1];
        else if (name == "--route")
            route = argv[a + 1];
        else if (name == "--T0")
            T0 = std::atof(argv[a + 1]);
        else if (name == "--die")
            die = std::atof(argv[a + 1]);
        else if (name == "--d0")
            d0 = std::atof(argv[a + 1]);
        else {
            std::fprintf(stderr, "vardlen_heat_balance_bench: unknown option %s\n", argv[a]);
            return 2;
        }
    }
    if (!route.empty()) {
        const fs::path root = fs::temp_directory_path() / ("heat_balance_bench_" + std::to_string(getpid()));
        const std::string document = fs::absolute(route).string();
        bench::run_in_children(
            1, 1, root, EXAMPLES_DIR "/material.reo", "vardlen_heat_balance_bench",
            [&](std::size_t) { run_route(document, T0, die, d0); }, [](std::size_t) {});
        fs::remove_all(root);
        return 0;
    }
    std::vector<Case> cases;
    if (!only.empty()) {
        Case c{};
        if (std::sscanf(only.c_str(), "%d:%lf:%lf:%lf:%lf:%lf:%lf:%lf:%lf", &c.material, &c.D0, &c.D1, &c.angle,
                        &c.L2, &c.m, &c.V, &c.T0, &c.die) != 9) {
            std::fprintf(stderr, "vardlen_heat_balance_bench: --case MATERIAL:D0:D1:ANGLE:L2:M:V:T0:DIE\n");
            return 2;
        }
        cases.push_back(c);
    } else {
        if (table == "speeds" || table == "all")
            for (const double V : {1.0, 10.0, 20.0, 30.0, 50.0})
                steel_shape(cases, 5.0, V);
        if (table == "sizes" || table == "all")
            for (const double D0 : {0.1, 1.0, 20.0, 100.0})
                for (const double V : {1.0, 50.0})
                    steel_shape(cases, D0, V);
        if (table == "all")
            for (const int material : {1, 2})
                for (const double D0 : {1.0, 5.0})
                    for (const double die : {20.0, 150.0}) {
                        const double D1 = D0 * std::sqrt(0.8);
                        cases.push_back({material, D0, D1, 8.0, 0.3 * D1, 0.05, 1.0, 20.0, die});
                    }
    }

    const fs::path root = fs::temp_directory_path() / ("heat_balance_bench_" + std::to_string(getpid()));
    std::vector<Outcome> outcomes(cases.size());
    bench::run_in_children(
        cases.size(), jobs, root, EXAMPLES_DIR "/material.reo", "vardlen_heat_balance_bench",
        [&](std::size_t k) { write_outcome(compute(cases[k]), "outcome.txt"); },
        [&](std::size_t k) { outcomes[k] = read_outcome(root / std::to_string(k) / "outcome.txt"); });
    fs::remove_all(root);

    std::printf("%-3s %8s %8s %5s %7s %5s %6s %5s %5s  %-13s %9s %9s %8s %7s %7s %7s %7s\n", "mat", "D0", "D1",
                "alf", "L2", "m", "V", "T0", "die", "state", "Tsr", "Sy", "Sy/rc", "dieadd", "work", "ceiling", "vol%");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const Outcome& o = outcomes[k];
        const double heating = o.capacity > 0.0 ? o.Sy * 1e6 / o.capacity : 0.0;
        const double work = heating > 0.0 ? (o.Tsr - c.T0) / heating : 0.0;
        const double ceiling = heating + o.die > 0.0 ? (o.Tsr - c.T0) / (heating + o.die) : 0.0;
        std::printf(
            "%-3d %8.4g %8.4g %5.1f %7.4g %5.3f %6.3g %5.0f %5.0f  %-13s %9.3f %9.2f %8.3f %7.3f %7.3f %7.3f %7.3f\n",
            c.material, c.D0, c.D1, c.angle, c.L2, c.m, c.V, c.T0, c.die, o.state.c_str(), o.Tsr, o.Sy, heating, o.die,
            work, ceiling, o.volume);
        if (!o.problem.empty())
            std::printf("    %s\n", o.problem.c_str());
    }
    return 0;
}
