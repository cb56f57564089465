#include "vardlen/core/route_values.hpp"

#include "platform/c_text.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vardlen {

namespace {

// A range of the values a field takes: above or from `low`, up to or below
// `high` (no upper end when `high` is empty).
struct Range {
    double low;
    bool lowIncluded;
    std::optional<double> high;
    bool highIncluded;

    bool holds(double v) const
    {
        if (!std::isfinite(v))
            return false;
        if (lowIncluded ? v < low : v <= low)
            return false;
        return !high || (highIncluded ? v <= *high : v < *high);
    }

    std::string words() const
    {
        const std::string lo = platform::c_number(low);
        if (!high)
            return lowIncluded ? "must be at least " + lo : "must be > " + lo;
        const std::string hi = platform::c_number(*high);
        if (lowIncluded && highIncluded)
            return "must be from " + lo + " to " + hi;
        return std::string("must be ") + (lowIncluded ? "at least " : "> ") + lo + " and " +
               (highIncluded ? "at most " : "below ") + hi;
    }
};

const Range kPositive{0.0, false, std::nullopt, false};
const Range kNotNegative{0.0, true, std::nullopt, false};
const Range kFraction{0.0, true, 1.0, true};
const Range kTemperature{0.0, true, 1000.0, true};
const Range kAnyNumber{-HUGE_VAL, false, std::nullopt, false};  // every finite value

class Checker {
public:
    explicit Checker(std::vector<std::string>& problems) : problems_(problems) {}

    void operator()(const std::string& where, const std::string& field, double v, const Range& r)
    {
        if (!r.holds(v))
            problems_.push_back(where + field + " = " + platform::c_number(v) + ", " +
                                (std::isfinite(v) ? r.words() : "must be a number"));
    }

private:
    std::vector<std::string>& problems_;
};

}  // namespace

std::vector<std::string> RouteValueProblems(const PassCalculation& calc, const DrawingDialogData& d)
{
    std::vector<std::string> problems;
    Checker check(problems);
    check("", "initial diameter D0", d.valueD0, Range{0.0, false, 100.0, true});
    check("", "inner diameter d0", d.valued0, kTemperature);  // the dialog's 0 to 1000, as T0
    check("", "initial temperature T0", d.valueT0, kTemperature);
    if (d.microScale == 1) {
        check("", "grain diameter", d.grainDiameter, Range{0.0, false, 1.0, true});
        // The grain is centred two diameters below the surface of D0: its inner
        // side, 2.5 diameters below it, must stay off the axis or the bore.
        const double wall = d.valueD0 - d.valued0;
        if (wall > 0.0 && d.grainDiameter > 0.0 && !(d.grainDiameter < wall / 5.0))
            problems.push_back("grain diameter = " + platform::c_number(d.grainDiameter) + ", must be below " +
                               (d.valued0 > 0.0 ? "(D0 - d0)/5 = " : "D0/5 = ") + platform::c_number(wall / 5.0) +
                               ": the grain, centred two diameters below the surface, would reach the " +
                               (d.valued0 > 0.0 ? "bore" : "axis"));
    }

    // Every row with a D1 of at least the least pass diameter is a pass (the
    // take-over counts them all), and the passes fill the first rows: a row
    // among them without a D1 is refused with them.
    const Range pass_diameter{kLeastPassDiameter, true, std::nullopt, false};
    const int passes =
        static_cast<int>(std::count_if(d.passD1.begin(), d.passD1.end(), [](double D1) { return IsPass(D1); }));
    for (int i = 0; i < passes; ++i) {
        const std::string where = "pass " + std::to_string(i + 1) + ": ";
        const bool narrow_angle = i == 2 || i == 3;  // the dialog checks Alf of rows 3 and 4 only, to 20
        check(where, "exit diameter D1", d.passD1[i], pass_diameter);
        check(where, "bearing length L2", d.passL2[i], kPositive);
        check(where, "die angle Alf", d.passAlf[i], Range{0.0, false, narrow_angle ? 20.0 : 90.0, narrow_angle});
        check(where, "speed V1", d.passV1[i], kPositive);
        check(where, "friction Ftr", d.passFtr[i], kFraction);
        const PassData& p = calc.passes[i];
        check(where, "heat-transfer coefficient Alfa", p.heatTransferCoefficient, kNotNegative);
        check(where, "die temperature", p.dieTemperature, kTemperature);
        const double beta = p.bearingAngle * kRadiansToDegrees;
        check(where, "bearing angle Beta", beta, Range{0.0, true, 10.0, true});
        // A bearing as steep as the cone, or steeper, has no length L2a.
        if (beta > 0.0 && beta <= 10.0 && std::isfinite(d.passAlf[i]) && !(beta < d.passAlf[i]))
            problems.push_back(where + "bearing angle Beta = " + platform::c_number(beta) +
                               ", must be below the die angle Alf = " + platform::c_number(d.passAlf[i]));
        check(where, "fillet radius", p.filletRadius, Range{0.0, true, 15.0, true});
        const DieCorrection& c = calc.workpieceMesh[i].correction;
        for (int k = 0; k < std::clamp(c.correctionCount, 0, DieCorrection::kPoints); ++k) {
            const std::string point = "die correction point " + std::to_string(k + 1);
            check(where, point + " Z", c.correctionZ[k], kAnyNumber);
            check(where, point + " dR", c.correctionDR[k], kAnyNumber);
        }
    }
    // A row after the passes is empty, its D1 0.  Any other D1 there (below
    // 0, below the least pass diameter, not a number) is no pass the take-over
    // would count: it is refused, not dropped without a word.
    for (int i = passes; i < kPassSlots; ++i)
        if (d.passD1[i] != 0.0 && !IsPass(d.passD1[i]))
            check("pass " + std::to_string(i + 1) + ": ", "exit diameter D1", d.passD1[i], pass_diameter);
    return problems;
}

std::string MaterialIndexProblem(int index, int count)
{
    if (index >= 0 && index < count)
        return {};
    const std::string held = count == 0 ? "no material"
                             : count == 1 ? "1 material, index 0"
                                          : std::to_string(count) + " materials, index 0 to " + std::to_string(count - 1);
    return "the route's material index is " + std::to_string(index) + ", but material.reo holds " + held;
}

}  // namespace vardlen
