// Recording fakes around the iterative step drivers: a linear solve that
// answers as the test scripts it, step routines and a host document that note
// every call in one event list, so that the tests see the passes' order.
#pragma once

#include "kalvix/step/iterative_step.hpp"
#include "kalvix/step/step_data.hpp"
#include "support/recording_host.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace step_fixtures {

using kalvix::step::LinearSolve;
using kalvix::step::StepForm;
using kalvix::step::StepSystem;

// Every call of the fakes, in order: "prepare mixed", "solve", "finish",
// "reolog", "pnorm", "dvp_m", "write_tk3", "host 9", "host 10 2" (code and
// pass), "exit".
inline std::vector<std::string>& events()
{
    static std::vector<std::string> list;
    return list;
}

inline std::int32_t count(const std::string& event)
{
    std::int32_t n = 0;
    for (const std::string& e : events())
        n += e == event;
    return n;
}

class RecordingSolve final : public LinearSolve {
public:
    struct Solve {
        std::vector<double> start;
        double tolerance = 0.0;
        std::int32_t max_iterations = 0;
    };
    StepSystem system;
    std::vector<Solve> solves;
    // The answer of a solve: by default the start vector stays, with the
    // residual and count below.
    std::function<void(std::int32_t pass, std::span<double> x)> answer;
    double residual = 1.0;
    std::int32_t iterations = 7;
    std::int32_t pressure_count = -1;  // -1: the element count of corners the system names

    void prepare(const StepSystem& s, std::int32_t& count, std::span<const std::int32_t>& nodes) override
    {
        system = s;
        events().push_back(s.form == StepForm::mixed ? "prepare mixed"
                           : s.form == StepForm::penalty ? "prepare penalty"
                                                         : "prepare heat");
        count = pressure_count >= 0 ? pressure_count : kalvix::step::modSolvData().feCornerCount;
        if (s.form != StepForm::mixed)
            count = 0;
        nodes = {};
    }
    void solve(std::span<double> x, double tolerance, std::int32_t max_iterations, double& res,
               std::int32_t& its) override
    {
        events().push_back("solve");
        solves.push_back({{x.begin(), x.end()}, tolerance, max_iterations});
        if (answer)
            answer(static_cast<std::int32_t>(solves.size()), x);
        res = residual;
        its = iterations;
    }
    void finish() override { events().push_back("finish"); }
};

// The step routines, recording; the rheology returns `reolog_change`.
inline double& reolog_change()
{
    static double change = 1.0;
    return change;
}

inline kalvix::step::StepRoutines recording_routines()
{
    kalvix::step::StepRoutines r;
    r.reolog = [](kalvix::model::Mesh3D&, kalvix::elements::ExtrusionTask&, const kalvix::elements::ElementTypeTable&,
                  double& change) {
        events().push_back("reolog");
        change = reolog_change();
    };
    r.pnorm = [](kalvix::model::Mesh3D&, const kalvix::elements::FaceRuleTable&,
                 kalvix::elements::ExtrusionTask&) -> std::int32_t {
        events().push_back("pnorm");
        return 0;
    };
    r.dvp_m = [](kalvix::model::Mesh3D&) -> std::int32_t {
        events().push_back("dvp_m");
        return 0;
    };
    r.write_tk3 = [](kalvix::elements::ExtrusionTask& task, kalvix::model::Mesh3D&,
                     const kalvix::elements::FaceRuleTable&) {
        events().push_back("write_tk3 " + std::to_string(task.level));
    };
    return r;
}

// The shared recording host, noting its messages among the events; exit_code
// becomes 1 at the stop_at-th ExitCode.
class EventHost final : public testing_support::RecordingHost {
public:
    std::int32_t exits = 0;
    std::int32_t stop_at = 0;
    std::vector<std::pair<std::int32_t, double>> reported;  // pass and speed change of each code 10

    std::int32_t ExitCode() override
    {
        events().push_back("exit");
        ++exits;
        return exits == stop_at ? 1 : RecordingHost::ExitCode();
    }
    std::int32_t AsyncMessage(ulmaxa::ProxyArg code) override
    {
        events().push_back("host " + std::to_string(*static_cast<const std::int32_t*>(code)));
        return RecordingHost::AsyncMessage(code);
    }
    std::int32_t AsyncMessage4(ulmaxa::ProxyArg code, ulmaxa::ProxyArg pass, ulmaxa::ProxyArg v1,
                               ulmaxa::ProxyArg v2) override
    {
        const std::int32_t p = *static_cast<const std::int32_t*>(pass);
        events().push_back("host " + std::to_string(*static_cast<const std::int32_t*>(code)) + " " + std::to_string(p));
        reported.emplace_back(p, *static_cast<const double*>(v1));
        return RecordingHost::AsyncMessage4(code, pass, v1, v2);
    }
};

}  // namespace step_fixtures
