// How a one-pass calculation of the drawing benchmarks ended.
#pragma once

#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include <algorithm>
#include <string>

namespace bench {

struct PassEnd {
    std::string state;   // refused, failed, not-converged or converged
    std::string reason;  // the first problem, or each open measure as its value over its limit
    double worst = 0.0;  // the largest open measure over its limit
};

inline PassEnd pass_end(const vardlen::CalcOutcome& calculated, const vardlen::PassResults& r)
{
    PassEnd end;
    if (calculated.refused) {
        end.state = "refused";
        end.reason = calculated.problems.empty() ? "" : calculated.problems.front();
    } else if (!calculated.ok()) {
        end.state = "failed";
        end.reason = calculated.problems.front();
    } else if (!r.openMeasures.empty()) {
        end.state = "not-converged";
        for (const exchange::Measure m : r.openMeasures) {
            const double over = exchange::value_of(r.lastMeasures, m) / exchange::limit_of(m);
            end.worst = std::max(end.worst, over);
            end.reason += std::string(end.reason.empty() ? "" : ", ") + exchange::name_of(m) + " " +
                          std::to_string(over).substr(0, 5) + "x";
        }
    } else {
        end.state = "converged";
    }
    return end;
}

}  // namespace bench
