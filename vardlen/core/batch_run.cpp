// The batch run of a drawing route, without a window:
//
//   vardlen ROUTE.mvp --calc [--T0 C] [--d0 mm] [--grain mm] [--micro]
//
// Reads "material.reo" and the route document as the dialog does when it
// opens and when "Open" is pressed, takes the four values that a document
// does not hold from the options (as the dialog's fields would: T0 20, d0 0
// for solid wire, grain diameter 0.05, no micro scale), runs "Calc" in the
// current directory, prints the progress titles as they are set and then the
// results list as a table.  Exit status 0 when every pass was computed and
// written, 1 when the route could not run or a pass failed (each failure is
// named on standard error), 2 for a command line it does not understand, 3
// when every pass was computed and written but the grain model of --micro
// failed (named on standard error; "GrainPar.txt" holds its steps).  A
// pass whose iteration did not converge is computed and written: it is
// marked in the table and named in a warning on standard error; so is a
// pass whose material line ends inside the pass, without a mark.
#include "vardlen/core/batch_run.hpp"

#include "platform/c_text.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"
#include "vardlen/core/route_values.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vardlen {

namespace {

constexpr const char* kUsage =
    "usage: vardlen ROUTE.mvp --calc [--T0 C] [--d0 mm] [--grain mm] [--micro]\n"
    "  runs the drawing route ROUTE.mvp in the current directory, which holds\n"
    "  \"material.reo\"; --T0 the initial temperature (deg C, default 20), --d0 the\n"
    "  inner diameter of a tube (mm, default 0: solid wire), --grain the grain\n"
    "  diameter (mm, default 0.05), --micro runs the grain model (\"gr2d.grd\")\n";

constexpr const char* kHelp =
    "usage: vardlen                   the dialog \"Calculation of drawing parameters\"\n"
    "       vardlen ROUTE.mvp --calc [--T0 C] [--d0 mm] [--grain mm] [--micro]\n"
    "       vardlen --help            this text\n"
    "\n"
    "The batch run (--calc) computes the drawing route ROUTE.mvp without a window,\n"
    "as the dialog's \"Calc\" does, in the current folder, and prints the results\n"
    "list as a table.  The options give what a route document does not hold:\n"
    "  --T0 C      initial temperature, deg C (default 20)\n"
    "  --d0 mm     inner diameter of a tube, below D0 (default 0: solid wire)\n"
    "  --grain mm  grain diameter (default 0.05), at most 1 and below D0/5\n"
    "              ((D0 - d0)/5 for a tube)\n"
    "  --micro     follows a grain, placed at the entry of the first pass, through\n"
    "              the passes it reaches\n"
    "\n"
    "Reads   \"material.reo\", ROUTE.mvp; with --micro \"gr2d.grd\".\n"
    "Writes  \"Pass_1.inf\" onwards (nodes on the axis and at the die contact),\n"
    "        \"visual_1.tmp\" onwards (each pass for the viewer), \"solver_1.log\"\n"
    "        onwards (the pass solver's iterations), \"conturs.txt\" and the\n"
    "        exchange file \"solver.tmp\"; with --micro \"GrainPar.txt\", \"visual.tmp\"\n"
    "        and \"vis_gr_50.tmp\" .. \"vis_gr_175.tmp\".\n"
    "Exit status 0 when every pass was computed and written, 1 when the route\n"
    "could not run or a pass failed, 2 for a command line it does not understand,\n"
    "3 when every pass was computed and written but the grain model failed.\n"
    "A pass whose iteration did not converge is marked \"not converged\" in the\n"
    "table and named in a warning; its results are those of the solver's last\n"
    "iteration.  A pass whose material line (the grid of its viewer file) ends\n"
    "inside the pass keeps its results and is named in a warning.\n"
    "A pass whose die contact held the wire in tension more than it\n"
    "pressed it is marked \"tensile contact\" and named in a warning.  A pass\n"
    "whose volume balance is not known is marked \"volume not known\", a tube\n"
    "pass whose bore did not settle on its flow \"bore not settled\", each with\n"
    "a warning; a pass meshed more coarsely than planned is named in a warning.\n"
    "A pass whose drawing stress Sy is above the strength Rm of what leaves its\n"
    "die fails: its exit would stretch on and break.  A pass\n"
    "that reduces the area by less than 1 % refuses the route, naming the\n"
    "least D1.\n"
    "\n"
    "The results, one row per pass (Sx is charted in the dialog, not listed):\n"
    "  EL       elongation of the pass, (entry D / exit D)^2\n"
    "  Px, N    radial force: the radial stress integrated over the die contact\n"
    "           where the die presses (a die cannot pull: contact in tension, as\n"
    "           over a bearing that holds a wire under a high drawing stress, is\n"
    "           left out); negative\n"
    "  Sx, MPa  mean radial stress where the die presses, Px over that area;\n"
    "           negative (pressure)\n"
    "  Tsr, C   mean temperature over the exit section\n"
    "  Py, N    drawing force, positive (a pull)\n"
    "  Sy, MPa  drawing stress: Py over the exit section (a ring for a tube)\n"
    "  Rm, MPa  strength of the drawn workpiece: its flow stress (1.7321 times the\n"
    "           shear stress intensity) averaged behind the die; a pass whose Sy\n"
    "           is above Rm fails: its exit would stretch on and break\n"
    "The friction Ftr of a pass is a shear friction factor m (0 to 1): the friction\n"
    "stress on the die is m times the shear flow stress, not a Coulomb coefficient\n"
    "times the die pressure.\n";

struct BatchOptions {
    std::string route;
    double T0 = 20.0;
    double d0 = 0.0;
    double grain = 0.05;
    bool micro = false;
};

// A number option within the range the dialog's field accepts.
bool number_option(const std::string& name, const std::string& text, double low, double high, double& value,
                   std::string& why)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (text.empty() || *end != '\0' || !(v >= low && v <= high)) {
        why = name + " takes a number from " + platform::c_number(low) + " to " + platform::c_number(high) + ", not '" + text + "'";
        return false;
    }
    value = v;
    return true;
}

std::optional<BatchOptions> parse(int argc, char** argv, std::string& why)
{
    BatchOptions o;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string arg = args[k];
        std::string value;
        bool has_value = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        const auto take_value = [&]() -> bool {
            if (has_value)
                return true;
            if (k + 1 >= args.size()) {
                why = arg + " needs a value";
                return false;
            }
            value = args[++k];
            return true;
        };
        if (arg == "--calc") {
            continue;
        } else if (arg == "--micro") {
            o.micro = true;
        } else if (arg == "--T0") {
            if (!take_value() || !number_option(arg, value, 0.0, 1000.0, o.T0, why))
                return std::nullopt;
        } else if (arg == "--d0") {
            if (!take_value() || !number_option(arg, value, 0.0, 1000.0, o.d0, why))
                return std::nullopt;
        } else if (arg == "--grain") {
            if (!take_value() || !number_option(arg, value, 0.0, 1.0, o.grain, why))
                return std::nullopt;
        } else if (arg.rfind("-", 0) == 0) {
            why = "unknown option " + arg;
            return std::nullopt;
        } else if (o.route.empty()) {
            o.route = arg;
        } else {
            why = "one route at a time, not " + o.route + " and " + arg;
            return std::nullopt;
        }
    }
    if (o.route.empty()) {
        why = "no route document given";
        return std::nullopt;
    }
    return o;
}

// The results list as an aligned table: the list's own texts, right-aligned,
// but the elongation with four decimals, enough to tell passes apart.
void print_result_table(const DrawingDialogData& d, int passes)
{
    const auto& titles = ResultListTitles();
    std::vector<std::array<std::string, kResultColumnCount>> rows;
    for (int i = 0; i < passes; ++i) {
        rows.push_back(ResultListRow(d, i));
        char el[320];  // room for any double in %.4f
        std::snprintf(el, sizeof el, "%.4f", d.resultColumns[kColumnElongation][i]);
        rows.back()[1] = el;
    }
    std::array<std::size_t, kResultColumnCount> width{};
    for (int c = 0; c < kResultColumnCount; ++c) {
        width[c] = std::string(titles[c]).size();
        for (const auto& row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    const auto line = [&](auto text_of) {
        std::string s;
        for (int c = 0; c < kResultColumnCount; ++c) {
            const std::string t = text_of(c);
            s += std::string(c == 0 ? 0 : 2, ' ') + std::string(width[c] - t.size(), ' ') + t;
        }
        std::printf("%s\n", s.c_str());
    };
    line([&](int c) { return std::string(titles[c]); });
    for (const auto& row : rows)
        line([&](int c) { return row[c]; });
}

int refuse(const std::string& why)
{
    std::fprintf(stderr, "vardlen: %s\n", why.c_str());
    return 1;
}

}  // namespace

void PrintHelp() { std::fputs(kHelp, stdout); }

int RunBatchCalculation(PassCalculation& calc, int argc, char** argv)
{
    std::string why;
    const auto options = parse(argc, argv, why);
    if (!options) {
        std::fprintf(stderr, "vardlen: %s\n%s", why.c_str(), kUsage);
        return 2;
    }

    if (!calc.materials.ReadMaterialFile())
        return refuse(calc.materials.lastError);

    // The route as "Open" brings it into the dialog.
    if (!OpenRouteDocument(calc, options->route))
        return refuse(calc.lastError);
    if (const std::string why = MaterialIndexProblem(calc.materialIndex, calc.materials.recordCount); !why.empty())
        return refuse(options->route + ": " + why);
    DrawingDialogData d;
    TakeDocumentValues(calc, d);
    d.valueT0 = options->T0;
    d.valued0 = options->d0;
    d.grainDiameter = options->grain;
    d.microScale = options->micro ? 1 : 0;
    d.pathText = options->route;

    // A value the route cannot use is named before anything is printed
    // (Calc would refuse it as well): a D1 below 0.01 in a row after the
    // passes is no pass of the table, but is not dropped without a word.
    if (const std::vector<std::string> problems = RouteValueProblems(calc, d); !problems.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "vardlen: %s\n", problem.c_str());
        return refuse("the route was not calculated");
    }
    const int rows = static_cast<int>(
        std::count_if(d.passD1.begin(), d.passD1.end(), [](double D1) { return IsPass(D1); }));
    if (rows == 0)
        return refuse(options->route + ": the route has no pass (no D1 of at least " + platform::c_number(kLeastPassDiameter) + " mm)");
    std::string material = calc.materials.records[calc.materialIndex].name;
    material.erase(material.find_last_not_of(' ') + 1);
    const std::string tube = d.valued0 > 0.0 ? ", d0 " + platform::c_number(d.valued0) + " mm" : std::string();
    std::printf("%s: %d passes, D0 %s mm%s, material \"%s\", T0 %s C\n", options->route.c_str(), rows,
                platform::c_number(d.valueD0).c_str(), tube.c_str(), material.c_str(),
                platform::c_number(d.valueT0).c_str());

    HeadlessWindow window;
    window.onTitle = [](const std::string& title) {
        std::printf("%s\n", title.c_str());
        std::fflush(stdout);
    };
    const CalcOutcome outcome = OnCalc(calc, d, window);
    if (!outcome.refused && window.resultListFillings > 0) {
        std::printf("\n");
        print_result_table(d, outcome.passCount);
    }
    std::fflush(stdout);
    for (const auto* warnings : {&outcome.meshWarnings, &outcome.convergenceWarnings, &outcome.contactWarnings,
                                 &outcome.lineWarnings, &outcome.volumeWarnings})
        for (const std::string& warning : *warnings)
            std::fprintf(stderr, "vardlen: warning: %s\n", warning.c_str());
    for (const std::string& problem : outcome.problems)
        std::fprintf(stderr, "vardlen: %s\n", problem.c_str());
    if (!outcome.grainFailure.empty())
        std::fprintf(stderr, "vardlen: %s\n", outcome.grainFailure.c_str());
    if (!outcome.ok()) {
        std::fprintf(stderr, "vardlen: %s\n",
                     outcome.refused ? "the route was not calculated" : "the route was not calculated in full");
        return 1;
    }
    std::error_code ignored;
    std::printf("\nIn %s: Pass_1.inf to Pass_%d.inf, visual_1.tmp to visual_%d.tmp, solver_1.log to "
                "solver_%d.log, conturs.txt%s\n",
                std::filesystem::current_path(ignored).string().c_str(), outcome.passCount, outcome.passCount,
                outcome.passCount, d.microScale ? ", GrainPar.txt" : "");
    if (!outcome.grainFailure.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "vardlen: the grain model failed; every pass was calculated and written\n");
        return 3;
    }
    return 0;
}

}  // namespace vardlen
