// The step drivers with the sparse solvers behind the linear solve: the first
// SOLVER pass against LAPACK on the same element matrices, and SOLVERH on a
// column with a known temperature profile.
#include "kalvix/exports.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "kalvix/step/iterative_step.hpp"
#include "platform/f32.hpp"
#include "recording_step.hpp"
#include "step_fixtures.hpp"
#include "support/mesh_block.hpp"
#include "support/scratch_dir.hpp"

#include <lapacke.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace step_fixtures;
using kalvix::model::Mesh3D;

class SparseStep : public testing::Test {
protected:
    void SetUp() override
    {
        events().clear();
        reolog_change() = 0.0;
        kalvix::step::iterative_step().reset();
        kalvix::step::iterative_step().routines = recording_routines();
    }
    void TearDown() override
    {
        kalvix::step::iterative_step().reset();
        kalvix::solvers::solver_support().reset();
    }
    testing_support::ScratchDir dir;
};

// A distorted channel of 2 x 2 x 3 cells (mesh_block.hpp).
Mesh3D channel()
{
    testing_support::WedgeBlockShape shape;
    shape.lx = 2.0;
    shape.ly = 2.0;
    shape.lz = 3.0;
    shape.distortion = 0.15;
    return testing_support::channel_mesh(2, 2, 3, shape);
}

TEST_F(SparseStep, FirstSolverPassAgreesWithLapack)
{
    Mesh3D mesh = channel();
    auto task = solid_fixtures::mises_task();
    task.max_steps = 0;

    // The same element matrices, assembled densely here.
    SolvData& d = mechanical_data(mesh, task);
    const std::int32_t N = d.feNodeCount;
    const std::int32_t n = d.feEqCount;
    std::vector<double> K(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0), f(static_cast<std::size_t>(n), 0.0);
    const auto global = [&](std::int32_t i, std::int32_t e) {
        if (i <= 45) {
            const std::int32_t c = (i - 1) / 15, a = i - 15 * c;
            return 3 * (d.feVrtxMap(a, e) - 1) + c;
        }
        return 3 * N + d.feVrtxMap(i - 45, e) - 1;
    };
    for (std::int32_t e = 1; e <= d.feElemCount; ++e) {
        const ElementSystem s = stiffness(d, e, 51);
        for (std::int32_t j = 1; j <= 51; ++j) {
            f[static_cast<std::size_t>(global(j, e))] += s.rhs[static_cast<std::size_t>(j - 1)];
            for (std::int32_t i = 1; i <= 51; ++i)
                K[static_cast<std::size_t>(global(j, e)) * static_cast<std::size_t>(n) + static_cast<std::size_t>(global(i, e))] +=
                    s(i, j);
        }
    }
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    ASSERT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, K.data(), n, pivots.data(), f.data(), n), 0);

    kalvix::solvers::open_solver_log();
    kalvix::step::SOLVER(mesh, task, tables().ET_WEDGE15, tables().FR_WEDGE15);
    ASSERT_EQ(count("write_tk3 200"), 1);

    double largest = 0.0;
    for (std::int32_t i = 0; i < 3 * N; ++i)
        largest = std::max(largest, std::abs(f[static_cast<std::size_t>(i)]));
    for (std::int32_t k = 1; k <= N; ++k) {
        const auto& r = mesh.result(k);
        const double* v = &f[3 * static_cast<std::size_t>(k - 1)];
        EXPECT_NEAR(r.vx, v[0], 1e-3 * largest) << "node " << k;
        EXPECT_NEAR(r.vy, v[1], 1e-3 * largest) << "node " << k;
        EXPECT_NEAR(r.vz, v[2], 1e-3 * largest) << "node " << k;
    }
    EXPECT_GT(largest, 1.0);  // the ram speeds at least
}

// A column of wedges over [0, 1] x [0, 1] x [0, 4], mirrored in x as the
// sweep numbers its wedges (det J < 0): the top z = 4 at the fixing plane
// keeps 500, the bottom exchanges heat with the tool (codes 9 and 73) at
// T_e = 100 with h = 2000, kappa = 1000.  The steady profile is linear:
// kappa T' = h (T(0) - T_e), T(4) = 500.
TEST_F(SparseStep, HeatColumnHasTheLinearProfile)
{
    testing_support::WedgeBlockShape shape;
    shape.lz = 4.0;
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 4, shape));
    for (auto& p : mesh.grid.coord)
        p.x = -p.x;
    testing_support::build_surface(mesh);
    auto& t = tables();
    kalvix::elements::CALC_KON_EL(mesh, t.FR_WEDGE15, t.FR_TETRA10);
    // Only the bottom faces exchange heat.
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e) {
        auto& list = mesh.elemFaces(e);
        kalvix::model::ElementContactList kept;
        for (std::int32_t f = 1; f <= list.faceCount; ++f)
            if (mesh.contElem(list.faceContElem(f)).face == 1 && mesh.grid.coord(mesh.grid.node(1, e)).z == 0.0) {
                kept.faceContElem.vec().push_back(list.faceContElem(f));
                kept.faceLocal.vec().push_back(1);
            }
        kept.faceCount = static_cast<std::int8_t>(kept.faceContElem.size());
        list = kept;
    }
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k) {
        const bool bottom = mesh.grid.coord(k).z == 0.0;
        mesh.grid.nodeCode(k) = static_cast<std::int8_t>((bottom ? 9 : 0) + (k <= mesh.grid.cornerCount ? 64 : 0));
        mesh.result(k) = {};
        mesh.result(k).temperature = 500.0f;
        mesh.result(k).rateDivisor = 1.0f;  // and flow stress 0: no heat of plastic work
    }
    auto task = solid_fixtures::mises_task();
    task.law.law_therm(1) = 1.0;
    task.law.law_therm(2) = 1.0;
    task.law.law_therm(3) = 1.0e-3;
    task.law.law_therm_aux = {};
    task.temp_tool = 100.0;
    task.temp_third = 2.0;
    task.zone_plane(2) = 4.0;
    task.max_steps = 30;

    kalvix::step::SOLVERH(mesh, task, t.ET_WEDGE15, t.FR_WEDGE15);
    const double kappa = 1000.0, h = 2000.0, L = 4.0, Te = 100.0, Ttop = 500.0;
    const double T0 = (Ttop + h * L / kappa * Te) / (1.0 + h * L / kappa);
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k) {
        const double z = mesh.grid.coord(k).z;
        EXPECT_NEAR(mesh.result(k).temperature, T0 + h * (T0 - Te) / kappa * z, 1e-6 * Ttop) << "node " << k;
    }
}

// The library's own routines around the passes: REOLOG, PNORM, DVP_M and
// WRITE_TK3 into the binary task file of the working directory.
TEST_F(SparseStep, SolverWithTheLibrarysRoutines)
{
    kalvix::step::iterative_step().routines = kalvix::step::library_step_routines();
    Mesh3D mesh = channel();
    auto task = solid_fixtures::mises_task();
    task.max_steps = 2;
    task.task_name = "channel.tk3";
    kalvix::step::SOLVER(mesh, task, tables().ET_WEDGE15, tables().FR_WEDGE15);
    EXPECT_EQ(task.level, kalvix::elements::level_step_stored);
    EXPECT_EQ(task.speed_change, platform::f32(1.0e-4));
    EXPECT_FALSE(testing_support::read_bytes("channel.tk3").empty());
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
        ASSERT_TRUE(std::isfinite(mesh.result(k).vz) && std::isfinite(mesh.result(k).meanStress)) << k;
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e)
        EXPECT_GT(mesh.elemAspect(e), 0.0);
    const std::string log = testing_support::read_bytes(kalvix::solvers::solver_log_name);
    EXPECT_NE(log.find(" *****  solve: iter =    1"), std::string::npos);
}

}  // namespace
