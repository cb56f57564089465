#include "drawing_sweep.hpp"
#include "exchange/iteration_log.hpp"

#include "sweep_process.hpp"
#include "sweep_random.hpp"

#include "support/drawing_table.hpp"
#include "support/scratch_dir.hpp"
#include "tolvex/flow_law.hpp"
#include "tolvex/module_data.hpp"
#include "vardlen/core/drawing_dialog_data.hpp"
#include "vardlen/core/material_database.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>

namespace sweep {

namespace {

using testing_support::BatchRow;
using testing_support::read_bytes;

using std::numbers::pi;
constexpr double sqrt3 = 1.7320508075688772;

// Records the sweep adds to the examples' database: flow stresses that
// depend on neither rate nor temperature (but law 202's temperature), so
// that the bounds below are sharp for them.  15 lines each, as the database
// holds them; the material values are copper's.
const char* const added_materials =
    "Sweep: linear hardening 120 + 60 e MPa\n3\n120\n60\n0\n0\n0\n0\n0\n385\n8930\n390\n0.2\n0\n0\n"
    "Sweep: power hardening 450 (0.02 + e)^0.3 MPa\n200\n139.3443\n0\n0\n50\n0.3\n0\n0\n385\n8930\n390\n0.2\n0\n0\n"
    "Sweep: saturating hardening 150 + 200 (1 - exp(-e)) MPa\n201\n150\n0\n0\n200\n1\n0\n0\n385\n8930\n390\n0.2\n0\n0\n"
    "Sweep: steel law 202\n202\n0\n0\n0\n0\n0\n0\n0\n460\n7850\n52\n0.3\n0\n0\n";

// Writes "material.reo": the examples' records and the sweep's own.
void write_materials(const Tools& tools)
{
    std::istringstream examples(read_bytes(std::filesystem::path(tools.examples) / "material.reo"));
    int count = 0;
    examples >> count;
    std::string rest((std::istreambuf_iterator<char>(examples)), std::istreambuf_iterator<char>());
    while (!rest.empty() && (rest.front() == '\n' || rest.front() == '\r'))
        rest.erase(rest.begin());
    if (!rest.empty() && rest.back() != '\n')
        rest += '\n';
    std::ofstream("material.reo") << count + 4 << "\n" << rest << added_materials;
}

constexpr int material_count = 9;  // the five examples and the four above

// Record `index` of the database write_materials writes (into the current
// directory, as the case's run reads it).
vardlen::MaterialRecord material_record(const Tools& tools, int index)
{
    write_materials(tools);
    vardlen::MaterialDatabase database;
    database.records[0].filePath = "material.reo";
    database.ReadMaterialFile();
    return database.records[static_cast<std::size_t>(index)];
}

// The flow stress (tensile, MPa) of the law of `record` at the solver's
// strain measure e (sqrt 3 times the equivalent strain), shear rate H and
// temperature T: the pass solver's own law.
class FlowLaw {
public:
    explicit FlowLaw(const vardlen::MaterialRecord& record)
    {
        tolvex::Material& m = tolvex::data().mat(1);
        m.law = record.lawCode;
        for (int i = 0; i < 7; ++i)
            m.c[static_cast<std::size_t>(i)] = record.lawConstants[static_cast<std::size_t>(i)];
    }
    double operator()(double e, double H, double T) const
    {
        double stress = 0.0, viscosity = 0.0;
        tolvex::FLOW_LAW(H, e, T, stress, viscosity, 1);
        return sqrt3 * stress;
    }
};

// The route document of the case, as the dialog's "Save" writes it.
bool write_route(const DrawingCase& c, std::string& why)
{
    vardlen::DrawingDialogData d;
    d.valueD0 = c.D0;
    d.valued0 = c.d0;
    for (std::size_t i = 0; i < c.passes.size(); ++i) {
        d.passD1[i] = c.passes[i].D1;
        d.passL2[i] = c.passes[i].L2;
        d.passAlf[i] = c.passes[i].angle;
        d.passFtr[i] = c.passes[i].friction;
        d.passV1[i] = c.passes[i].speed;
    }
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    calc->materialIndex = c.material;
    vardlen::HeadlessWindow window;
    vardlen::TransferDialogData(*calc, d, window);
    calc->documentPath = "route.mvp";
    if (calc->WriteDocument() != 1) {
        why = calc->lastError;
        return false;
    }
    return true;
}

// What the die can add to the mean exit temperature of a pass from a wire of
// D mm, deg C: its excess over the entry temperature T0 passed through the
// pass's surfaces (the cone and the bearing at the dialog's contact
// coefficient, 4000 W/(m2 K); the wire before and after the die, each the
// longer of the die's length and half the entry diameter, at the free one,
// 100 W/(m2 K)) over the heat capacity of the volume drawn through meanwhile
// (exit section in mm2, speed in m/s); never more than the excess.  Without
// a known exit section (`whole`) the whole excess.
double die_warming(double D, const DrawnPass& p, double exit_section, double T0, double die, double capacity_MJ,
                   bool whole)
{
    const double excess = die - T0;
    if (!(excess > 0.0))
        return 0.0;
    if (whole || !(capacity_MJ > 0.0) || !(exit_section > 0.0) || !(p.speed > 0.0))
        return excess;
    const double mm = 1e-3, R0 = D / 2.0 * mm, R1 = p.D1 / 2.0 * mm;
    const double cone = (R0 - R1) / std::tan(p.angle * pi / 180.0);
    const double bearing = p.L2 * mm;
    const double free_length = std::max(cone + bearing, R0);
    const double contact = pi * (R0 + R1) * std::hypot(cone, R0 - R1) + 2.0 * pi * R1 * bearing;
    const double free = 2.0 * pi * (R0 + R1) * free_length;
    const double flow = exit_section * mm * mm * p.speed;
    return std::min(excess, (4000.0 * contact + 100.0 * free) * excess / (capacity_MJ * 1e6 * flow));
}

// The sweep's own tolerances of the results, each set from what the solver
// gave: the figures in brackets are the extremes of the 583 passes computed
// of seeds 171217 and 5531 (110 routes drawn before the passes were held
// within the drawing limit; README.md).
// The flow keeps the volume, % of the flux: a wire's within 0.2 (at most
// 0.122 in 456 passes), a sunk tube's, a few elements thick and with a bore
// that follows the flow, within 0.5 (at most 0.199 in 127 passes; heavy
// passes of earlier samples reached 0.43).
constexpr double wire_volume_kept = 0.2;
constexpr double tube_volume_kept = 0.5;
// The mean exit temperature's rise over its ceiling (the work's heat and
// the die's share) lay at 0.235 to 0.978 of it: a share of 2 % of the
// ceiling, and a floor of 0.1 deg C for passes that warm the wire by a degree
// or less, where the printed tenth leaves more.
constexpr double heat_share = 0.02;
constexpr double heat_floor = 0.1;
// The strength behind the die lay at 0.991 to 1.131 of the law at the
// homogeneous strain, the rate floor and Tsr (542 passes whose exit section
// is known).
constexpr double strength_share = 0.97;

// The pass solver's rate floor, in the law's units: no point of a pass from
// a wire of D mm drawn at V1 m/s flows slower.  It is a thousandth of the
// drawing speed over the size of the pass (the largest radius of its
// workpiece, the entry's, against the 2.5 mm the solver was set for), the
// thousandth in single precision as the solver takes it.
double rate_floor(double D, double V1)
{
    return static_cast<double>(0.001f) * V1 * tolvex::kReferenceRadius / (D / 2.0);
}

// The figures of a row of the results table, in their order.
const char* const figure_names[] = {"EL", "Px", "Tsr", "Py", "Sy", "Rm"};

// Files a run may write; before it runs they hold what an earlier run left,
// which a refusal must leave as it is.
const char* const earlier_run_files[] = {"Pass_1.inf", "visual_1.tmp", "solver_1.log", "conturs.txt"};

// The reasons standard error gives for the failure of pass `pass`: the
// text after "Pass N: " of each line that begins so (warnings aside).
std::vector<std::string> failure_reasons(const std::string& err, int pass)
{
    std::vector<std::string> reasons;
    const std::string head = "vardlen: Pass " + std::to_string(pass) + ": ";
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head, 0) == 0)
            reasons.push_back(line.substr(head.size()));
    return reasons;
}

// Verdicts on the input itself: the tube's wall drawn out through the die,
// the drawn wire or tube too weak to carry its drawing stress, the wall
// model refusing the tube.
bool physical_verdict(const std::string& why)
{
    for (const char* verdict : {"its wall is drawn out through the die", "would stretch on and break",
                                "lies beyond the wall model"})
        if (why.find(verdict) != std::string::npos)
            return true;
    return false;
}

// The pass whose failure a reason says this one follows ("not solved, the
// pass before it failed"; "carried on from pass M"), 0 for none.
int failed_after(const std::string& why, int pass)
{
    if (why.find("the pass before it failed") != std::string::npos)
        return pass - 1;
    static const std::regex carried("carried on from pass ([0-9]+)");
    if (std::smatch m; std::regex_search(why, m, carried))
        return std::stoi(m[1].str());
    return 0;
}

// The sweep's own estimate of whether a pass can be drawn: an upper bound of
// its drawing stress (Avitzur's, for the law at the pass's exit strain, its
// mean rate in the die's cone and the entry temperature) within the law
// behind the die (the exit strain, the solver's rate floor, the entry
// temperature raised by that work's heat).  A tube of wall t (0: a wire),
// whose wall is taken as it enters, carries the friction of the whole die
// on its ring: the bound's friction share grows by the circle's area over
// the ring's.  `strain` is the route's strain at the pass's entry, in the
// solver's measure.
bool drawable(const FlowLaw& law, double capacity_MJ, double strain, double D, double t, const DrawnPass& p)
{
    const double alpha = p.angle * pi / 180.0;
    const double area_strain = 2.0 * std::log(D / p.D1);
    const double e_out = strain + sqrt3 * area_strain;
    const double cone = (D - p.D1) / 2.0 / std::tan(alpha);
    const double zone_rate = sqrt3 * p.speed * area_strain / std::max(cone, 1e-3 * p.D1);  // (m/s)/mm, as the solver's
    const double flow = law(e_out, zone_rate, 20.0);
    const double frictionless = testing_support::avitzur_upper_bound(flow, D, p.D1, alpha, 0.0, p.L2);
    const double friction = testing_support::avitzur_upper_bound(flow, D, p.D1, alpha, p.friction, p.L2) - frictionless;
    const double ring = t > 0.0 && t < p.D1 / 2.0 ? p.D1 * p.D1 / (4.0 * t * (p.D1 - t)) : 1.0;
    const double drawing = frictionless + ring * friction;
    const double strength = law(e_out, rate_floor(D, p.speed), 20.0 + drawing / capacity_MJ);
    return drawing <= strength;
}

}  // namespace

DrawingCase draw_drawing_case(std::uint64_t seed, int number, const Tools& tools)
{
    CaseRandom r(seed, static_cast<std::uint64_t>(number));
    DrawingCase c;
    c.material = r.integer(0, material_count - 1);
    c.D0 = r.log_uniform(0.1, 100.0);
    if (r.chance(0.3))
        c.d0 = c.D0 - 2.0 * r.uniform(0.02, 0.3) * c.D0;
    const int passes = r.chance(0.7) ? r.integer(1, 5) : r.integer(6, 20);
    // One route in ten has a pass drawn beyond the sweep's estimate of the
    // drawing limit, so that the program's verdict on it is seen; the other
    // passes are drawn within it.
    const int beyond = r.chance(0.1) ? r.integer(0, passes - 1) : -1;
    const vardlen::MaterialRecord material = material_record(tools, c.material);
    const FlowLaw law(material);
    const double capacity_MJ = material.materialValues[0] * material.materialValues[1] * 1e-6;
    const double wall = c.d0 > 0.0 ? (c.D0 - c.d0) / 2.0 : 0.0;
    double D = c.D0, strain = 0.0;
    for (int k = 0; k < passes; ++k) {
        DrawnPass p;
        p.angle = r.uniform(2.0, 20.0);
        const double bearing = r.uniform(0.0, 2.0);
        p.friction = r.uniform(0.0, 0.3);
        p.speed = r.log_uniform(0.01, 50.0);
        const double draw = r.unit();
        // The heaviest reduction of 1 to 45 % (by steps of 0.5 %) within
        // the limit.  Where even 1 % is beyond it (a long bearing's friction
        // on a thin tube), the bearing is cut to a fiftieth of D1 and the
        // reductions tried again; 1 % where that is beyond it too (a die of
        // lead, whose flow stress in the cone, at its rate there, may exceed
        // the strength behind it at any reduction).
        double bearing_share = bearing;
        const auto with = [&](double reduction) {
            DrawnPass q = p;
            q.D1 = D * std::sqrt(1.0 - reduction);
            q.L2 = bearing_share * q.D1;
            return q;
        };
        const auto heaviest_within = [&] {
            for (double reduction = 0.01; reduction <= 0.45 + 1e-9; reduction += 0.005)
                if (!drawable(law, capacity_MJ, strain, D, wall, with(reduction)))
                    return reduction - 0.005;
            return 0.45;
        };
        double heaviest = heaviest_within();
        if (heaviest < 0.01 && k != beyond) {
            bearing_share = std::min(bearing, 0.02);
            heaviest = heaviest_within();
        }
        double reduction = 0.01 + (std::max(heaviest, 0.01) - 0.01) * draw;
        if (k == beyond && heaviest < 0.45)
            reduction = heaviest + 0.005 + (0.45 - heaviest - 0.005) * draw;
        p = with(reduction);
        if (p.D1 < 0.02)
            break;
        c.passes.push_back(p);
        strain += sqrt3 * 2.0 * std::log(D / p.D1);
        D = p.D1;
    }
    return c;
}

CaseReport run_drawing_case(const DrawingCase& c, const Tools& tools)
{
    CaseReport report;
    const vardlen::MaterialRecord material = material_record(tools, c.material);
    {
        std::ostringstream s;
        s << (c.d0 > 0.0 ? "tube " : "wire ") << fixed(c.D0, 4);
        if (c.d0 > 0.0)
            s << "/" << fixed(c.d0, 4);
        s << " mm, " << c.passes.size() << " passes to " << fixed(c.passes.back().D1, 4) << " mm, \""
          << material.name << "\"";
        report.drawn = s.str();
    }
    for (std::size_t k = 0; k < c.passes.size(); ++k) {
        const DrawnPass& p = c.passes[k];
        const double D = k == 0 ? c.D0 : c.passes[k - 1].D1;
        std::ostringstream s;
        s << "pass " << k + 1 << ": D1 " << fixed(p.D1, 4) << " (" << fixed(100.0 * (1.0 - p.D1 * p.D1 / (D * D)), 1)
          << " %), Alf " << fixed(p.angle, 2) << ", L2 " << fixed(p.L2, 4) << ", Ftr " << fixed(p.friction, 3)
          << ", V1 " << fixed(p.speed, 3);
        report.figures.push_back(s.str());
    }

    std::string why;
    if (!write_route(c, why)) {
        report.breaks("the route is written", why);
        return report;
    }
    for (const char* f : earlier_run_files)
        std::ofstream(f) << "left by an earlier run\n";
    const std::string route_bytes = read_bytes("route.mvp"), material_bytes = read_bytes("material.reo");

    std::vector<std::string> argv = {tools.bin + "/vardlen", "route.mvp", "--calc"};
    if (c.d0 > 0.0) {
        std::ostringstream s;
        s << std::setprecision(17) << c.d0;
        argv.insert(argv.end(), {"--d0", s.str()});
    }
    const double limit = 120.0 + 60.0 * static_cast<double>(c.passes.size());
    const ProgramRun run = run_program(argv, {"OPENBLAS_NUM_THREADS=1"}, "out.txt", "err.txt", limit);
    const std::string out = read_bytes("out.txt"), err = read_bytes("err.txt");
    const std::string first_error = err.substr(0, err.find('\n'));

    // Both roads: the process ends by itself, with a result or a refusal
    // that names its reason.
    if (!run.exited()) {
        report.breaks("ends by itself", run.how_it_ended(limit));
        return report;
    }
    if (read_bytes("route.mvp") != route_bytes || read_bytes("material.reo") != material_bytes)
        report.breaks("inputs untouched", "the run changed the route document or the material database");
    const std::vector<BatchRow> rows = testing_support::batch_result_table(out);
    if (rows.empty()) {
        if (run.status == 0) {
            report.breaks("a result or a refusal", "status 0 without a results table");
        } else {
            report.verdict = report.verdict == Verdict::broken ? Verdict::broken : Verdict::refused;
            report.outcome = first_error.empty() ? run.how_it_ended(limit) : first_error;
            if (first_error.empty())
                report.breaks("a refusal names its reason", "nothing on standard error");
            for (const char* f : earlier_run_files)
                if (read_bytes(f) != "left by an earlier run\n")
                    report.breaks("a refusal leaves earlier files", std::string(f) + " was changed");
        }
        return report;
    }
    if (run.status != 0 && run.status != 1)
        report.breaks("exit status 0 or 1", run.how_it_ended(limit));

    // Drawing: every pass listed, and a failed one named with its reason.
    if (rows.size() != c.passes.size())
        report.breaks("every pass listed", std::to_string(rows.size()) + " rows for " +
                                               std::to_string(c.passes.size()) + " passes");
    int failed = 0, unconverged = 0;
    std::vector<bool> physical(rows.size() + 1, false);  // by pass number: failed on a physical verdict
    for (const BatchRow& row : rows) {
        if (row.failed()) {
            ++failed;
            const std::string pass = "pass " + std::to_string(row.pass);
            const std::vector<std::string> reasons = failure_reasons(err, row.pass);
            if (reasons.empty()) {
                report.breaks("a failed pass is named with its reason", pass + " is not named on standard error");
                continue;
            }
            // A pass fails on a physical verdict, or after one; a failed
            // check of its own solution (heat balance, volume, convergence,
            // a mesh) is the program's fault, not the input's.
            bool verdict = true;
            for (const std::string& why : reasons) {
                const int after = failed_after(why, row.pass);
                const bool follows = after > 0 && after < row.pass && physical[static_cast<std::size_t>(after)];
                if (!follows && !physical_verdict(why)) {
                    verdict = false;
                    report.breaks("a pass fails only on a physical verdict", pass + ": " + why);
                }
            }
            if (row.pass > 0 && static_cast<std::size_t>(row.pass) < physical.size())
                physical[static_cast<std::size_t>(row.pass)] = verdict;
        } else {
            const bool unconverged_row = row.mark.find("not converged") != std::string::npos;
            if (unconverged_row)
                ++unconverged;
            // A figure left out ("-") belongs to a pass whose strain and
            // temperature updates never ran: it has no Tsr and no Rm, both
            // left out and nothing else, its iteration did not converge, and
            // the run says so of it.
            std::vector<std::string> left_out;
            for (std::size_t f = 0; f < row.figures.size(); ++f)
                if (std::isnan(row.figures[f]))
                    left_out.push_back(f < std::size(figure_names) ? figure_names[f] : "?");
            if (!left_out.empty()) {
                const std::string pass = "pass " + std::to_string(row.pass);
                std::string names;
                for (const std::string& n : left_out)
                    names += (names.empty() ? "" : " ") + n;
                const std::regex said("\\b[Pp]ass " + std::to_string(row.pass) +
                                      "\\b[^\n]*updates never ran[^\n]*shows no Tsr and no Rm");
                if (names != "Tsr Rm")
                    report.breaks("figures left out are Tsr and Rm together", pass + " leaves out " + names);
                if (!unconverged_row)
                    report.breaks("figures left out belong to a pass that did not converge",
                                  pass + " is marked \"" + row.mark + "\"");
                if (!std::regex_search(err, said))
                    report.breaks("figures left out are said to be of a pass whose updates never ran",
                                  pass + " is not said to show no Tsr and no Rm");
            }
        }
    }
    if (failed > 0 && run.status == 0)
        report.breaks("a failed pass ends the run with status 1", "status 0 with failed passes");

    // The physics of every computed pass.
    const FlowLaw law(material);
    const double heat_capacity = material.materialValues[0] * material.materialValues[1] * 1e-6;  // MJ/(m3 K)
    const double T0 = 20.0, die = 150.0;
    const bool tube = c.d0 > 0.0;
    double area = pi / 4.0 * (c.D0 * c.D0 - c.d0 * c.d0);  // entry section of the pass
    double bore = c.d0;                                    // and its bore
    double shear = 0.0;   // allowance for the die's shear, summed over the passes
    double strain = 0.0;  // the homogeneous strains of the passes, summed
    bool area_known = true;
    for (std::size_t k = 0; k < rows.size() && k < c.passes.size(); ++k) {
        const BatchRow& row = rows[k];
        const DrawnPass& p = c.passes[k];
        const double D = k == 0 ? c.D0 : c.passes[k - 1].D1;
        const std::string at = "pass " + std::to_string(k + 1) + (row.mark.empty() ? "" : " (" + row.mark + ")");
        const double alpha = p.angle * pi / 180.0;
        shear += alpha + 0.5 * p.friction * (1.0 + p.L2 / p.D1);
        // The exit section: the wire's circle; a tube's ring from Py / Sy
        // where the printed figures hold it to 0.5 %.
        double exit_area = pi / 4.0 * p.D1 * p.D1, exit_bore = 0.0;
        if (tube) {
            if (!row.failed() && row.Sy() > 0.0 && row.Py() >= 20.0 && row.Py() / row.Sy() < exit_area) {
                exit_area = row.Py() / row.Sy();
                exit_bore = std::sqrt(p.D1 * p.D1 - 4.0 / pi * exit_area);
            } else {
                area_known = false;
            }
        }
        // A sunk tube strains more than its section: the ring's hoop, wall
        // and axial strains, as much as the section's for a wire.
        const double pass_strain = area_known ? testing_support::ring_strain(D, bore, p.D1, exit_bore) : 0.0;
        strain += pass_strain;
        const auto next_pass = [&] {
            area = exit_area;
            bore = exit_bore;
        };
        if (row.failed()) {
            next_pass();
            area_known = area_known && !tube;
            continue;
        }
        std::ostringstream figures;
        figures << "  Px " << row.Px() << " Tsr " << row.Tsr() << " Py " << row.Py() << " Sy " << row.Sy() << " Rm "
                << row.Rm();
        report.figures[k] += figures.str();

        // The flow keeps the volume: the pass solver's log gives the largest
        // difference between the flux through the entry face or a
        // cross-section and that through the exit face.
        double volume = std::numeric_limits<double>::quiet_NaN();
        {
            exchange::IterationLogEnd end;
            std::string error;
            const std::string log = exchange::iteration_log_name(static_cast<int>(k));
            if (!exchange::read_iteration_log(log, end, error))
                report.breaks("the solver log gives the volume balance", at + ": " + error);
            else if (std::isnan(end.volumeDifference))
                report.breaks("the solver log gives the volume balance", at + ": " + log + " has no volume balance");
            else
                volume = end.volumeDifference;
        }
        const double kept = tube ? tube_volume_kept : wire_volume_kept;
        if (volume > kept)
            report.breaks(tube ? "a sunk tube's flow keeps the volume" : "a wire's flow keeps the volume",
                          at + ": " + fixed(volume, 3) + " %, more than " + fixed(kept, 1) + " %");
        // A pass the program marks as losing volume loses it by the sweep's
        // measure too; one that loses it unmarked broke the invariant above.
        if (row.mark.find("volume not kept") != std::string::npos && !(volume > kept))
            report.breaks("a pass marked \"volume not kept\" loses volume",
                          at + ": " + (std::isnan(volume) ? std::string("no balance") : fixed(volume, 3) + " %") +
                              ", within " + fixed(kept, 1) + " %");
        if (row.Px() > 1e-3 * std::max(1.0, std::fabs(row.Py())))
            report.breaks("Px <= 0", at + ": Px " + fixed(row.Px(), 1) + " N");
        if (row.Tsr() < std::min(T0, die) - 0.5)
            report.breaks("Tsr >= min(T0, die)", at + ": Tsr " + fixed(row.Tsr(), 1));
        // All the drawing work, Sy per unit volume, heats the wire at most,
        // and the die adds what its surfaces pass in the pass's time.
        const double heating = row.Sy() / heat_capacity;
        const double added = die_warming(D, p, exit_area, T0, die, heat_capacity, tube && !area_known);
        const double ceiling = T0 + heating + added;
        const double allowed = T0 + (1.0 + heat_share) * (heating + added) + heat_floor;
        if (row.Tsr() > allowed)
            report.breaks("Tsr within the work's heat and the die's share",
                          at + ": Tsr " + fixed(row.Tsr(), 2) + " above " + fixed(ceiling, 2) + " (work " +
                              fixed(heating, 2) + ", die " + fixed(added, 2) + ") by more than " +
                              fixed(allowed - ceiling, 2));
        // The drawn wire carries its drawing stress: where Sy exceeds the
        // strength behind the die the exit stretches on and breaks, and no
        // steady pass exists to show.
        if (row.Sy() > row.Rm())
            report.breaks("Sy <= Rm", at + ": Sy " + fixed(row.Sy(), 1) + " above Rm " + fixed(row.Rm(), 1));
        // Each bound's ratio, for the record of how near the results come
        // to it (--verbose).
        std::ostringstream margins;
        margins << "  heat " << fixed((row.Tsr() - T0) / (heating + added), 4) << " of the ceiling, volume "
                << (std::isnan(volume) ? std::string("?") : fixed(volume, 3)) << " %, Sy/Rm "
                << fixed(row.Sy() / row.Rm(), 3) << " ("
                << (drawable(law, heat_capacity, sqrt3 * 2.0 * std::log(c.D0 / D), D, tube ? (c.D0 - c.d0) / 2.0 : 0.0, p)
                        ? "within"
                        : "beyond")
                << " the sweep's estimate of the limit)";
        if (area_known) {
            const double e_in = sqrt3 * testing_support::ring_strain(c.D0, c.d0, D, bore);
            const double e_out = sqrt3 * testing_support::ring_strain(c.D0, c.d0, p.D1, exit_bore);
            const double e_hi = sqrt3 * (2.0 * strain + shear + 0.1);
            const double T_hi = std::max(T0, die) + 3.0 * heating + 10.0;
            const double lowest_in = law(e_in, 1e-6, T_hi);
            const double highest = law(e_hi, 100.0, std::min(T0, die));
            const double ideal = lowest_in * std::log(area / exit_area);
            margins << ", Sy/ideal " << fixed(row.Sy() / ideal, 3);
            if (row.Sy() < 0.98 * ideal)
                report.breaks("Sy >= ideal work", at + ": Sy " + fixed(row.Sy(), 2) + " below " + fixed(ideal, 2));
            if (!tube) {
                const double bound = testing_support::avitzur_upper_bound(highest, D, p.D1, alpha, p.friction, p.L2);
                margins << ", Sy/upper " << fixed(row.Sy() / bound, 3);
                if (row.Sy() > 1.05 * bound)
                    report.breaks("Sy <= upper bound", at + ": Sy " + fixed(row.Sy(), 2) + " above " + fixed(bound, 2));
            }
            margins << ", Rm/high " << fixed(row.Rm() / highest, 3);
            if (row.Rm() > 1.1 * highest)
                report.breaks("Rm within the law", at + ": Rm " + fixed(row.Rm(), 1) + " above " + fixed(1.1 * highest, 1));
            // No flow leaves the wire softer than its homogeneous strain:
            // the law there, at the pass's mean exit temperature and the
            // solver's rate floor (no point of the pass flows slower).
            const double homogeneous = law(e_out, rate_floor(D, p.speed), row.Tsr());
            margins << ", Rm/law " << fixed(row.Rm() / homogeneous, 3);
            if (row.Rm() < strength_share * homogeneous)
                report.breaks("Rm at least the law at the homogeneous strain",
                              at + ": Rm " + fixed(row.Rm(), 1) + " below " + fixed(strength_share, 2) + " of " +
                                  fixed(homogeneous, 1) + " (Rm/law " + fixed(row.Rm() / homogeneous, 3) + ")");
        }
        report.figures[k] += margins.str();
        next_pass();
    }
    // A failed pass of valid input is no sound result, though it broke no
    // invariant.
    if (failed > 0 && report.verdict == Verdict::sound)
        report.verdict = Verdict::failed;
    std::ostringstream s;
    s << rows.size() << " rows";
    if (failed > 0)
        s << ", " << failed << " failed";
    if (unconverged > 0)
        s << ", " << unconverged << " not converged";
    s << "; " << fixed(run.seconds, 1) << " s";
    report.outcome = s.str();
    return report;
}

}  // namespace sweep
