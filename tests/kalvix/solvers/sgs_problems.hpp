// Heat and penalty problems on wedge blocks for the tests of the SGS-CG
// modules: the structure built, the element routine bound, the module set
// up, and the same system assembled by the test itself.
#pragma once

#include "mixed_fixtures.hpp"
#include "sgs_fixtures.hpp"

#include "kalvix/solvers/hm_struct.hpp"
#include "kalvix/solvers/sgs_cg.hpp"
#include "kalvix/solvers/sgs_cg_heat.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace sgs_tests {

namespace hm = kalvix::solvers::modHmStruct;
namespace sm = kalvix::solvers::modSmStruct;
namespace heat_cg = kalvix::solvers::modSGSCGHeat;
namespace pen_cg = kalvix::solvers::modSGSCG;

// Back to the state at load: every module of the SGS-CG solvers and the log.
inline void reset_modules()
{
    heat_cg::sgs_cg_heat().release();
    pen_cg::sgs_cg().release();
    hm::hm_struct().release();
    sm::sm_struct().release();
    kalvix::solvers::solver_support().reset();
}

struct SolveResult {
    std::vector<double> x;
    double resErr = 0.0;
    std::int32_t itCount = 0;
};

// One call of a module's solve routine from x.
template <class Solve>
SolveResult solve_with(Solve solve, std::vector<double> x, double tolerance, std::int32_t maxIt)
{
    SolveResult r{std::move(x)};
    solve(std::span<double>(r.x), tolerance, maxIt, r.resErr, r.itCount);
    return r;
}

// Every reading of the clock is 1.5 seconds after the one before: the timer
// lines of a log are reproducible, and each shows the time since the last.
inline double ticking_clock()
{
    static double now = 0.0;
    return now += 1.5;
}

// A test of the SGS-CG modules: modules reset, the ticking clock, and a
// scratch directory for the log.
class SgsCgModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        reset_modules();
        kalvix::solvers::solver_support().clock = ticking_clock;
    }
    void TearDown() override { reset_modules(); }
    static std::string log() { return testing_support::read_bytes(kalvix::solvers::solver_log_name); }

    testing_support::ScratchDir dir;
};

// A heat problem: conduction and capacity on a (distorted) wedge block, with
// `spare` vertices that no element holds.
struct HeatProblem {
    testing_support::WedgeBlock block;
    mixed_tests::Mesh mesh;
    testing_support::HeatWedges heat;

    HeatProblem(std::int32_t nx, std::int32_t ny, std::int32_t nz, std::int32_t spare = 0)
        : block(testing_support::make_wedge_block(nx, ny, nz, {1.0, 1.2, 0.8, 0.1, 7}))
    {
        mesh = mixed_tests::mesh_of(block, 0, spare, 0);
        heat.block = &block;
        heat.conductivity = 1.0;
        heat.capacity = 20.0;
        heat.previous.assign(static_cast<std::size_t>(block.node_count), 0.0);
        for (std::int32_t v = 1; v <= block.node_count; ++v)
            heat.previous[static_cast<std::size_t>(v - 1)] = 100.0 * block.coord(v, 0) * block.coord(v, 2);
        heat.source = 5.0;
    }
    // Structure and set-up, as the heat step does them.
    void set_up() const
    {
        hm::calcHmStruct(15, mesh.elements, mesh.vertices, mesh.map.data());
        hm::bind_element_heat(mixed_tests::bind(heat));
        heat_cg::solveIni();
    }
    SolveResult solve(std::vector<double> x, double tolerance, std::int32_t maxIt) const
    {
        return solve_with(heat_cg::solvHmEq, std::move(x), tolerance, maxIt);
    }
    SymMatrix matrix(std::vector<double>& b) const
    {
        return assemble(mesh.vertices, mesh.elements, 15, heat,
                        [&](std::int32_t e, std::int32_t i) { return mesh.vertex(i, e); }, b);
    }
};

// A penalty problem: the channel flow of wedge_elements.hpp in the penalty
// form (vector Laplacian and a div-div penalty).
struct PenaltyProblem {
    testing_support::WedgeBlock block;
    mixed_tests::Mesh mesh;
    testing_support::StokesWedges stokes;

    PenaltyProblem(std::int32_t nx, std::int32_t ny, std::int32_t nz, double penalty = 100.0)
        : block(testing_support::make_wedge_block(nx, ny, nz, {1.0, 1.0, 2.0, 0.1, 3}))
    {
        mesh = mixed_tests::mesh_of(block, 0, 0, 0);
        stokes = testing_support::channel_flow(block, 1.0, 1.0, 1e3);
        stokes.bulk_penalty = penalty;
    }
    void build() const { mixed_tests::build(mesh); }
    void set_up() const
    {
        build();
        sm::bind_element_stiffness(mixed_tests::bind(stokes));
        pen_cg::solveIni();
    }
    SolveResult solve(std::vector<double> x, double tolerance, std::int32_t maxIt) const
    {
        return solve_with(pen_cg::solvSmEq, std::move(x), tolerance, maxIt);
    }
    SymMatrix matrix(std::vector<double>& b) const
    {
        return assemble(3 * mesh.vertices, mesh.elements, 45, stokes,
                        [&](std::int32_t e, std::int32_t i) {
                            const std::int32_t c = (i - 1) / 15 + 1;
                            return 3 * (mesh.vertex(i - 15 * (c - 1), e) - 1) + c;
                        },
                        b);
    }
};

}  // namespace sgs_tests
