// A survey of single drawing passes over the range of ordinary routes: wire
// of D0 1, 5, 10 and 20 mm drawn to D1/D0 = 0.80, 0.85, 0.90, 0.95 and 0.98
// through dies of 4, 8 and 12 deg, in the test material of constant flow
// stress and in copper (records 5 and 2 of examples/material.reo), with a
// bearing of 0.3 D1, friction 0.03 and V1 1: 120 passes, each computed as
// "Calc" computes a one-pass route, in a scratch directory of its own.
//
// Printed: one row per pass (its iterations, how it ended: converged, not
// converged with the open measures over their limits, refused or failed with
// the reason, and Px, Tsr, Sy, Rm), then the count of passes that ended "not
// converged", in all and by material, D1/D0, angle and D0, with the spread of
// their open measures over the limits, and the count of passes whose
// figures break physics (Px above 0, Tsr below T0).
//
//   vardlen_pass_survey_bench [--jobs N] [--bearing F | --bearing-mm L] [--friction m]
//                             [--case MATERIAL:D0:D1/D0:ANGLE] [--keep]
//       N passes at a time (default 2); F the bearing over D1 (default 0.3),
//       or L the bearing in mm; m the friction factor (default 0.03); a case
//       given (MATERIAL "test" or "copper") computes that pass only; --keep
//       keeps the scratch directory (the solver logs, "Pass_1.inf") and names it
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "bench_children.hpp"
#include "pass_end.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    int material;  // 0-based record of examples/material.reo
    const char* materialName;
    double D0, ratio, angle;
};

struct Options {
    int jobs = 2;
    double bearing = 0.3;     // over D1
    double bearingMm = 0.0;   // in mm, in place of `bearing` when above 0
    double friction = 0.03;
    std::string only;  // MATERIAL:D0:D1/D0:ANGLE, or empty for the whole survey
    bool keep = false;  // keep the scratch directory
};

// How one pass ended, as the child that computed it writes it: one line,
// "state iterations worst Px Tsr Sy Rm", then the reason (a text) on a line of
// its own.
struct Outcome {
    std::string state = "lost";  // converged, not-converged, refused, failed, lost (no child result)
    int iterations = 0;
    double worst = 0.0;          // the largest open measure over its limit
    double Px = 0.0, Tsr = 0.0, Sy = 0.0, Rm = 0.0;
    double PxAll = 0.0;          // the radial stress over all the contact, its pull included
    double PxCone = 0.0;         // the radial force that balances Py on the cone
    std::string reason;
};

// The radial force that holds the die cone in equilibrium with the drawing
// force: the axial pull Py is taken by the die pressure on the cone (its axial
// share sin a) and the friction on cone and bearing (m g Ti, g the factor of
// the pass solver's friction term, axial share cos a on the cone); the
// pressure's radial share cos a then gives -(Py - friction) / tan a.
double cone_equilibrium_force(const vardlen::PassCalculation& calc)
{
    const vardlen::PassMesh& mesh = calc.workpieceMesh[0];
    const vardlen::PassData& p = calc.passes[0];
    double friction = 0.0;
    for (int e = 0; e < mesh.elementCount; ++e) {
        const auto& ix = mesh.elements[e].nodeIndex;
        const vardlen::MeshNode* c[3] = {&mesh.nodes[ix[0]], &mesh.nodes[ix[1]], &mesh.nodes[ix[2]]};
        const int marked = (c[0]->code == 73) + (c[1]->code == 73) + (c[2]->code == 73);
        if (marked < 2)
            continue;
        const vardlen::MeshNode* a = c[2]->code != 73 ? c[0] : c[0]->code == 73 ? c[2] : c[1];
        const vardlen::MeshNode* b = c[2]->code != 73 ? c[1] : c[0]->code == 73 ? c[0] : c[2];
        const double ds = std::hypot(a->x - b->x, a->y - b->y);
        if (!(ds > 0.0))
            continue;
        const double area = M_PI * (a->x + b->x) * ds;
        const double ti = (a->Ti + b->Ti) / 2.0, sx = std::fabs(a->Sx + b->Sx) / 2.0;
        const double g = ti > 0.0 ? 1.0 - std::exp(-0.722 * sx / ti) : 0.0;
        friction += g * p.friction * ti * area * std::fabs(a->y - b->y) / ds;
    }
    return -(calc.results[0].drawingForce - friction) / std::tan(p.dieAngle);
}

Outcome compute(const Case& c, const Options& o)
{
    Outcome out;
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    calc->materialIndex = c.material;
    vardlen::DrawingDialogData d;
    d.valueD0 = c.D0;
    d.passD1[0] = c.D0 * c.ratio;
    d.passL2[0] = o.bearingMm > 0.0 ? o.bearingMm : o.bearing * d.passD1[0];
    d.passAlf[0] = c.angle;
    d.passFtr[0] = o.friction;
    d.passV1[0] = 1.0;
    vardlen::HeadlessWindow window;
    const vardlen::CalcOutcome calculated = vardlen::OnCalc(*calc, d, window);
    const vardlen::PassResults& r = calc->results[0];
    out.iterations = r.iterations;
    out.Px = r.radialForce;
    out.Tsr = r.meanExitTemperature;
    out.Sy = r.drawingStress;
    out.Rm = r.strength;
    out.PxAll = r.radialForce + r.tensileForce;
    out.PxCone = cone_equilibrium_force(*calc);
    const bench::PassEnd end = bench::pass_end(calculated, r);
    out.state = end.state;
    out.reason = end.reason;
    out.worst = end.worst;
    return out;
}

void write_outcome(const Outcome& o, const fs::path& file)
{
    bench::write_outcome_file(
        file,
        [&](std::ostream& f) {
            f << o.state << ' ' << o.iterations << ' ' << o.worst << ' ' << o.Px << ' ' << o.Tsr << ' ' << o.Sy << ' '
              << o.Rm << ' ' << o.PxAll << ' ' << o.PxCone;
        },
        o.reason);
}

Outcome read_outcome(const fs::path& file)
{
    Outcome o;
    bench::read_outcome_file(
        file,
        [&](std::istream& items) {
            items >> o.state >> o.iterations;
            bench::read_figures(items, {&o.worst, &o.Px, &o.Tsr, &o.Sy, &o.Rm, &o.PxAll, &o.PxCone});
        },
        o.reason);
    return o;
}

// Each pass in a child process of its own, in its own folder, at most
// `jobs` at a time.
std::vector<Outcome> run_all(const std::vector<Case>& cases, const Options& o, const fs::path& root)
{
    std::vector<Outcome> outcomes(cases.size());
    bench::run_in_children(
        cases.size(), o.jobs, root, EXAMPLES_DIR "/material.reo", "vardlen_pass_survey_bench",
        [&](std::size_t k) { write_outcome(compute(cases[k], o), "outcome.txt"); },
        [&](std::size_t k) { outcomes[k] = read_outcome(root / std::to_string(k) / "outcome.txt"); });
    return outcomes;
}

void count_by(const char* title, const std::vector<Case>& cases, const std::vector<Outcome>& outcomes,
              const std::function<std::string(const Case&)>& key)
{
    std::map<std::string, std::pair<int, int>> counts;  // key -> (not converged, all)
    std::vector<std::string> order;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string name = key(cases[k]);
        if (!counts.count(name))
            order.push_back(name);
        ++counts[name].second;
        if (outcomes[k].state == "not-converged")
            ++counts[name].first;
    }
    std::printf("  by %-9s", title);
    for (const std::string& name : order)
        std::printf("  %s: %d/%d", name.c_str(), counts[name].first, counts[name].second);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int a = 1; a < argc; a += 2) {
        const std::string name = argv[a];
        if (name == "--keep") {
            o.keep = true;
            --a;
            continue;
        }
        if (a + 1 == argc) {
            std::fprintf(stderr, "vardlen_pass_survey_bench: %s takes a value\n", argv[a]);
            return 2;
        }
        if (name == "--jobs")
            o.jobs = std::max(1, std::atoi(argv[a + 1]));
        else if (name == "--bearing")
            o.bearing = std::atof(argv[a + 1]);
        else if (name == "--bearing-mm")
            o.bearingMm = std::atof(argv[a + 1]);
        else if (name == "--friction")
            o.friction = std::atof(argv[a + 1]);
        else if (name == "--case")
            o.only = argv[a + 1];
        else {
            std::fprintf(stderr, "vardlen_pass_survey_bench: unknown option %s\n", argv[a]);
            return 2;
        }
    }

    std::vector<Case> cases;
    const std::pair<int, const char*> materials[] = {{4, "test"}, {1, "copper"}};
    if (!o.only.empty()) {
        std::string text = o.only;
        std::replace(text.begin(), text.end(), ':', ' ');
        std::istringstream in(text);
        std::string material;
        Case c{};
        if (!(in >> material >> c.D0 >> c.ratio >> c.angle) || (material != "test" && material != "copper")) {
            std::fprintf(stderr, "vardlen_pass_survey_bench: --case takes MATERIAL:D0:D1/D0:ANGLE, not %s\n",
                         o.only.c_str());
            return 2;
        }
        c.material = material == "test" ? 4 : 1;
        c.materialName = material == "test" ? "test" : "copper";
        cases.push_back(c);
    } else {
        for (const auto& [material, name] : materials)
            for (const double D0 : {1.0, 5.0, 10.0, 20.0})
                for (const double ratio : {0.80, 0.85, 0.90, 0.95, 0.98})
                    for (const double angle : {4.0, 8.0, 12.0})
                        cases.push_back({material, name, D0, ratio, angle});
    }

    std::string pattern = (fs::temp_directory_path() / "vardlen-survey-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fputs("vardlen_pass_survey_bench: cannot create a scratch directory\n", stderr);
        return 1;
    }
    const std::vector<Outcome> outcomes = run_all(cases, o, pattern);
    if (o.keep)
        std::printf("scratch directory kept: %s\n", pattern.c_str());
    else
        fs::remove_all(pattern);

    if (o.bearingMm > 0.0)
        std::printf("single passes: bearing %.2f mm, friction %.3f, V1 1, T0 20 C\n", o.bearingMm, o.friction);
    else
        std::printf("single passes: bearing %.2f D1, friction %.3f, V1 1, T0 20 C\n", o.bearing, o.friction);
    std::printf("%-7s %5s %5s %5s %5s  %-13s %10s %10s %7s %7s %7s %6s %6s  %s\n", "mat", "D0", "D1/D0", "alf",
                "iter", "ended", "Px, N", "all, N", "Tsr, C", "Sy", "Rm", "Px/eq", "all/eq",
                "open (value over limit) or reason");
    int not_converged = 0, refused = 0, failed = 0, pulling = 0, cold = 0;
    std::vector<double> worst, pressing_share, all_share;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const Outcome& r = outcomes[k];
        std::printf("%-7s %5.0f %5.2f %5.0f %5d  %-13s %10.1f %10.1f %7.1f %7.1f %7.1f %6.2f %6.2f  %s\n",
                    c.materialName, c.D0, c.ratio, c.angle, r.iterations, r.state.c_str(), r.Px, r.PxAll, r.Tsr, r.Sy,
                    r.Rm, r.Px / r.PxCone, r.PxAll / r.PxCone, r.reason.c_str());
        if (r.state == "not-converged") {
            ++not_converged;
            worst.push_back(r.worst);
        }
        refused += r.state == "refused";
        failed += r.state == "failed" || r.state == "lost";
        if (r.state == "converged" || r.state == "not-converged") {
            pulling += r.PxAll > 0.0;
            cold += r.Tsr < 20.0;
            pressing_share.push_back(r.Px / r.PxCone);
            all_share.push_back(r.PxAll / r.PxCone);
        }
    }
    std::sort(worst.begin(), worst.end());
    std::printf("\n%zu passes: %d not converged, %d refused, %d failed; contact pulling more than pressing: %d, Tsr "
                "below T0: %d\n",
                cases.size(), not_converged, refused, failed, pulling, cold);
    const auto spread = [](const char* what, std::vector<double> v) {
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        std::printf("  %s over the cone's equilibrium force: %.2f to %.2f, median %.2f, middle half %.2f to %.2f\n", what,
                    v.front(), v.back(), v[v.size() / 2], v[v.size() / 4], v[3 * v.size() / 4]);
    };
    spread("Px (pressing contact)", pressing_share);
    spread("radial stress over all contact", all_share);
    if (!worst.empty())
        std::printf("  open measures over their limits: %.2f to %.2f, median %.2f\n", worst.front(), worst.back(),
                    worst[worst.size() / 2]);
    count_by("material", cases, outcomes, [](const Case& c) { return std::string(c.materialName); });
    count_by("D1/D0", cases, outcomes, [](const Case& c) { return std::to_string(c.ratio).substr(0, 4); });
    count_by("angle", cases, outcomes, [](const Case& c) { return std::to_string(static_cast<int>(c.angle)); });
    count_by("D0", cases, outcomes, [](const Case& c) { return std::to_string(static_cast<int>(c.D0)); });
    return 0;
}
