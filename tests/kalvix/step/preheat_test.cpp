// Start temperatures and the pre-heating stage: the transient solution on a
// quarter disc against the series solution of a cooled cylinder, the
// interpolation to a section grid and the copy to the mesh.
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "kalvix/step/preheat.hpp"
#include "platform/f32.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"
#include "support/section_grids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::MaterialLaw;
using kalvix::step::GRID2D_VALUE_AT;
using kalvix::step::PRE_HEAT_MAIN;
using kalvix::step::PRE_HEAT_SOLVE;
using kalvix::step::PreheatSteps;
using testing_support::Grid2D;
using testing_support::Mesh3D;

using testing_support::built_element_tables;

// Constant properties: c 896 J/(kg K), rho 2000 kg/m^3, lambda 75 W/(m K).
MaterialLaw constant_law()
{
    MaterialLaw law;
    law.law_therm(1) = 896.0;
    law.law_therm(2) = 2000.0;
    law.law_therm(3) = 75.0;
    return law;
}

double diffusivity(const MaterialLaw& law) { return law.law_therm(3) / (law.law_therm(1) * law.law_therm(2)); }

// Temperature of a long cylinder of radius R (m) at T0 cooled through the
// coefficient h towards Tinf, at radius r after time t:
//   (T - Tinf) / (T0 - Tinf) = sum C_n exp(-z_n^2 Fo) J0(z_n r / R),
//   C_n = 2 J1(z_n) / (z_n (J0(z_n)^2 + J1(z_n)^2)),  Fo = a t / R^2,
// z_n the roots of z J1(z) = Bi J0(z), Bi = h R / lambda.
struct CooledCylinder {
    double R, a, T0, Tinf;
    std::vector<double> roots;

    CooledCylinder(double radius, double h, const MaterialLaw& law, double t0, double tinf)
        : R(radius), a(diffusivity(law)), T0(t0), Tinf(tinf)
    {
        const double bi = h * R / law.law_therm(3);
        const auto f = [bi](double z) { return z * std::cyl_bessel_j(1.0, z) - bi * std::cyl_bessel_j(0.0, z); };
        for (double z = 1e-6; roots.size() < 40; z += 0.01) {
            if ((f(z) < 0.0) == (f(z + 0.01) < 0.0))
                continue;
            double lo = z, hi = z + 0.01;
            for (int k = 0; k < 60; ++k) {
                const double mid = (lo + hi) / 2;
                ((f(lo) < 0.0) == (f(mid) < 0.0) ? lo : hi) = mid;
            }
            roots.push_back((lo + hi) / 2);
        }
    }

    double at(double r, double t) const
    {
        double sum = 0.0;
        for (const double z : roots) {
            const double j0 = std::cyl_bessel_j(0.0, z), j1 = std::cyl_bessel_j(1.0, z);
            sum += 2.0 * j1 / (z * (j0 * j0 + j1 * j1)) * std::exp(-z * z * a * t / (R * R)) *
                   std::cyl_bessel_j(0.0, z * r / R);
        }
        return Tinf + (T0 - Tinf) * sum;
    }
};

TEST(SetNodeTemp, ToolContactCodesTakeTheToolTemperature)
{
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 1));
    const std::int8_t codes[] = {73, 5, 9, 0, 74, 64, 3, 69};
    const bool tool[] = {true, false, true, false, true, false, true, false};
    for (std::int32_t n = 1; n <= 8; ++n)
        mesh.grid.nodeCode(n) = codes[n - 1];
    ExtrusionTask task;
    task.temp_billet = 450.0;
    task.temp_tool = 380.5;
    kalvix::step::SET_NODE_TEMP(mesh, task);
    for (std::int32_t n = 1; n <= 8; ++n)
        EXPECT_EQ(mesh.result(n).temperature, tool[n - 1] ? 380.5f : 450.0f) << "code " << int{codes[n - 1]};
}

TEST(Grid2dValueAt, QuadraticFieldsAreReproduced)
{
    const auto field = [](double x, double y) {
        return 3.0 + 2.0 * x - y + 0.5 * x * x - 0.25 * x * y + 0.125 * y * y;
    };
    for (const Grid2D& grid :
         {testing_support::rectangle_grid(3, 2, 6.0, 4.0), testing_support::quarter_disc_grid(20.0, 3)}) {
        std::vector<double> values;
        for (std::int32_t n = 1; n <= grid.node_count; ++n)
            values.push_back(field(grid.xy(n).x, grid.xy(n).y));
        // Points inside, on an element edge, at a node, and one outside every
        // element (taken from the element of the smallest area mismatch).
        const double points[][2] = {{0.3, 0.2}, {1.7, 2.9}, {5.1, 0.4}, {2.0, 2.0}, {4.0, 4.0 / 3.0}, {7.0, 5.0}};
        for (const auto& p : points) {
            double v = 0.0;
            GRID2D_VALUE_AT(p[0], p[1], grid, values, v);
            EXPECT_NEAR(v, field(p[0], p[1]), 1e-10 * 100.0) << p[0] << ", " << p[1];
        }
    }
}

TEST(PreheatSolve, StepsCoverAllButOneStepOfTheStageTime)
{
    // n = floor(t / dt0), dt0 = 10 d^2 / (2 a) from the mesh size d (m) and
    // the diffusivity a; n + 1 steps of t / (n + 2).  A stage shorter than
    // dt0 runs one step of t / 2.
    const Grid2D grid = testing_support::quarter_disc_grid(20.0, 4);
    const MaterialLaw law = constant_law();
    const double d = std::sqrt(grid.area / platform::f32(3.1415)) / std::sqrt(grid.node_count / platform::f32(3.14)) *
                     platform::f32(0.001);
    const double dt0 = d * d * 10.0 / (diffusivity(law) * 2.0);
    for (const double t : {0.5 * dt0, 3.0}) {
        std::vector<double> T(static_cast<std::size_t>(grid.node_count), 400.0), X(T.size());
        const PreheatSteps s =
            PRE_HEAT_SOLVE(grid, t, 0.0, 20.0, T, X, built_element_tables().ET_TRI6_7, built_element_tables().ET_TRI6_15, law, 0.0);
        const auto n = static_cast<std::int64_t>(t / dt0);
        EXPECT_EQ(s.count, n + 1);
        EXPECT_DOUBLE_EQ(s.step, t / static_cast<double>(n + 2));
    }
}

TEST(PreheatSolve, CooledDiscFollowsTheSeriesSolution)
{
    // A disc of radius 20 mm (its quarter, the axes being planes of symmetry)
    // at 450 cooled through h = 7500 W/(m^2 K) towards 50: Bi = 2, and at
    // about 2.9 s Fo = 0.3 with the centre still well above the surface.
    const double radius = 20.0, h = 7500.0, tw = 450.0, tt = 50.0;
    const MaterialLaw law = constant_law();
    const Grid2D grid = testing_support::quarter_disc_grid(radius, 8);
    std::vector<double> T(static_cast<std::size_t>(grid.node_count), tw), X(T.size());
    const PreheatSteps s = PRE_HEAT_SOLVE(grid, 3.0, h, tt, T, X, built_element_tables().ET_TRI6_7, built_element_tables().ET_TRI6_15, law, 0.0);
    const double covered = s.step * static_cast<double>(s.count);
    const CooledCylinder exact(radius * 0.001, h, law, tw, tt);
    double worst = 0.0;
    for (std::int32_t n = 1; n <= grid.node_count; ++n) {
        const double r = std::hypot(grid.xy(n).x, grid.xy(n).y) * 0.001;
        worst = std::max(worst, std::abs(X[static_cast<std::size_t>(n - 1)] - exact.at(r, covered)));
    }
    EXPECT_LT(worst, 0.02 * (tw - tt));
    EXPECT_LT(exact.at(0.0, covered) - exact.at(radius * 0.001, covered), 0.5 * (tw - tt));  // not yet uniform
    EXPECT_GT(exact.at(0.0, covered) - exact.at(radius * 0.001, covered), 0.1 * (tw - tt));
}

// A task whose pre-heating grid is the quarter disc and whose section grid 2
// is a rectangle over part of a wedge block's nodes.
struct PreheatCase {
    ExtrusionTask task;
    Mesh3D mesh;

    PreheatCase()
    {
        task.preheat_grid.assign(1, testing_support::quarter_disc_grid(20.0, 4));
        task.sections.assign(2);
        task.sections(2) = testing_support::rectangle_grid(1, 2, 2.0, 4.0);
        task.zone_count = 2;
        task.temp_billet = 450.0;
        task.temp_tool = 300.0;
        task.extrusion_velocity = 10.0;
        task.heat_length = 40.0;
        task.top_zone_length = 10.0;
        task.law = constant_law();
        // A block of 4 x 4 mm: the nodes at x <= 2 lie over the section's nodes.
        mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 2, 1, {4.0, 4.0, 1.0}));
        for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
            mesh.result(n).temperature = 20.0f;
    }
    void run() { PRE_HEAT_MAIN(mesh, task, built_element_tables().ET_TRI6_7, built_element_tables().ET_TRI6_15); }
};

TEST(PreHeatMain, WithoutExchangeAndFluxTheBilletStaysUniform)
{
    PreheatCase c;
    c.task.temp_third = 0.0;   // alpha
    c.task.friction(1) = 0.0;  // no frictional heat flux
    c.run();
    const Grid2D& section = c.task.sections(2);
    for (std::int32_t k = 1; k <= section.node_count; ++k)
        EXPECT_NEAR(section.value(k), 450.0, 450.0 * 1e-10) << "section node " << k;
    for (std::int32_t n = 1; n <= c.mesh.grid.nodeCount; ++n)
        EXPECT_EQ(c.mesh.result(n).temperature, c.mesh.grid.coord(n).x <= 2.0 ? 450.0f : 20.0f) << "node " << n;
}

TEST(PreHeatMain, StageFromTheTaskValues)
{
    // h = alpha / 2, t = (heat_length - top_zone_length) / v and the friction
    // flux q = v 0.001 f A K_T exp(-beta T_w) 1e6 x 0.9 T_t / (T_t + T_w).
    PreheatCase c;
    c.task.temp_billet = 100.0;
    c.task.temp_tool = 400.0;
    c.task.temp_third = 20000.0;
    c.task.friction(1) = 0.5;
    c.task.law.law_A = 50.0;
    c.task.law.law_KT = 2.0;
    c.task.law.law_beta = 0.004;
    c.task.sections(2) = testing_support::quarter_disc_grid(20.0, 3);
    c.run();

    const double q = 10.0 * platform::f32(0.001) * 0.5 * 50.0 * 2.0 * std::exp(-0.004 * 100.0) * 1.0e6 *
                     platform::f32(0.9) * 400.0 / 500.0;
    const Grid2D& grid = c.task.preheat_grid(1);
    std::vector<double> T(static_cast<std::size_t>(grid.node_count), 100.0), X(T.size());
    PRE_HEAT_SOLVE(grid, 3.0, 10000.0, 400.0, T, X, built_element_tables().ET_TRI6_7, built_element_tables().ET_TRI6_15, c.task.law, q);
    const Grid2D& section = c.task.sections(2);
    for (std::int32_t k = 1; k <= section.node_count; ++k) {
        double expected = 0.0;
        GRID2D_VALUE_AT(section.xy(k).x, section.xy(k).y, grid, X, expected);
        EXPECT_NEAR(section.value(k), expected, 1e-9 * expected) << "section node " << k;
        EXPECT_GT(section.value(k), 100.0);
    }
    // Heated from outside: the rim (the last corner, where the arc meets the
    // y axis) warmer than the centre (node 1).
    EXPECT_GT(section.value(section.vertex_count), section.value(1) + 1.0);
}

// Integral of a nodal field over the grid (the 7-point rule).
double integral(const Grid2D& grid, const std::vector<double>& values)
{
    const auto& rule = built_element_tables().ET_TRI6_7;
    double sum = 0.0;
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        double x[6], y[6];
        for (int j = 1; j <= 6; ++j) {
            const auto& p = grid.xy(grid.connectivity(j, e));
            x[j - 1] = p.x;
            y[j - 1] = p.y;
        }
        for (std::int32_t p = 1; p <= rule.point_count; ++p) {
            double jac[4], inv[4], det = 0.0;
            kalvix::elements::JACOBIAN_2D(jac, inv, p, rule.point_count, 6, rule.dshape_1.data(), rule.dshape_2.data(),
                                          x, y, det);
            double v = 0.0;
            for (int j = 1; j <= 6; ++j)
                v += rule.shape(j, p) * values[static_cast<std::size_t>(grid.connectivity(j, e) - 1)];
            sum += v * std::abs(det) * rule.weights(p);
        }
    }
    return sum;
}

TEST(PreheatSolve, FrictionFluxAddsItsHeat)
{
    // No exchange: the heat q (W/m^2) over the arc of the quarter disc in the
    // covered time raises the mean temperature by q (pi R / 2) t / (rho c A).
    // The junction nodes of arc and axes also take the flux of their axis
    // edges, a few per cent more.
    const double radius = 20.0, q = 2.0e6;
    const MaterialLaw law = constant_law();
    const Grid2D grid = testing_support::quarter_disc_grid(radius, 8);
    std::vector<double> T(static_cast<std::size_t>(grid.node_count), 300.0), X(T.size());
    const PreheatSteps s = PRE_HEAT_SOLVE(grid, 2.0, 0.0, 0.0, T, X, built_element_tables().ET_TRI6_7, built_element_tables().ET_TRI6_15, law, q);
    const double covered = s.step * static_cast<double>(s.count);
    const double area = integral(grid, std::vector<double>(X.size(), 1.0));
    const double rise = integral(grid, X) / area - 300.0;
    const double expected = q * (3.14159265358979 * radius * 0.001 / 2) * covered /
                            (law.law_therm(1) * law.law_therm(2) * area * 1e-6);
    EXPECT_GT(rise, expected * 0.99);
    EXPECT_LT(rise, expected * 1.05);
}

// The line says what the host asked (the heat length, the billet zone and
// the ram speed, with their arguments) and why the stage has no time, with
// no negative length of its own.
TEST(PreHeatMain, NoStageTimeRunsNoStepAndSaysSo)
{
    const std::string shorter = " PRE_HEAT_MAIN: no pre-heating step: the heat length is no longer than the billet "
                                "zone: the stage, which lasts while the ram travels the heat length ";
    const struct {
        const char* what;
        double velocity, heat_length;
        std::string line;
    } cases[] = {
        {"zero ram speed", 0.0, 40.0,
         " PRE_HEAT_MAIN: no pre-heating step: the ram speed is 0 mm/s (argument 6): the stage, which lasts while "
         "the ram travels the heat length 40 mm (argument 9) less the billet zone 10 mm (argument 12), has no time; "
         "the temperatures stay\n"},
        {"stage length 0", 10.0, 10.0,
         shorter + "10 mm (argument 9) less the billet zone 10 mm (argument 12), has no time; the temperatures "
                   "stay\n"},
        {"heat length 7 in a billet zone of 10", 10.0, 7.0,
         shorter + "7 mm (argument 9) less the billet zone 10 mm (argument 12), has no time; the temperatures "
                   "stay\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        kalvix::solvers::solver_support().reset();
        PreheatCase c;
        c.task.extrusion_velocity = k.velocity;
        c.task.heat_length = k.heat_length;
        c.task.temp_third = 1000.0;
        testing::internal::CaptureStderr();
        c.run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, k.line);
        for (std::int32_t n = 1; n <= c.mesh.grid.nodeCount; ++n)
            EXPECT_EQ(c.mesh.result(n).temperature, 20.0f);
        EXPECT_EQ(c.task.sections(2).value(1), 0.0);
    }
}

TEST(PreheatDeath, MissingGridsAndSingularSystemsStopWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        PreheatCase c;
        c.task.preheat_grid.clear();
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1),
                    testing::HasSubstr("PRE_HEAT_MAIN: the task holds no pre-heating grid"));
    }
    {
        PreheatCase c;
        c.task.zone_count = 3;
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1),
                    testing::HasSubstr("PRE_HEAT_MAIN: section grid 3 does not exist (the task holds 2)"));
    }
    {
        // A node that no element names: its row of the heat matrix is empty.
        Grid2D grid = testing_support::quarter_disc_grid(20.0, 2);
        grid.node_count += 1;
        grid.xy.resize(grid.node_count, {30.0, 30.0});
        grid.node_kind.resize(grid.node_count, 0);
        std::vector<double> T(static_cast<std::size_t>(grid.node_count), 400.0), X(T.size());
        EXPECT_EXIT(
            PRE_HEAT_SOLVE(grid, 1.0, 0.0, 20.0, T, X, built_element_tables().ET_TRI6_7, built_element_tables().ET_TRI6_15, constant_law(), 0.0),
            testing::ExitedWithCode(1),
            testing::HasSubstr("PRE_HEAT_SOLVE: the heat matrix of step 1 is not positive definite"));
    }
    {
        // Six nodes on one line determine no quadratic.
        const Grid2D flat = testing_support::triangle_grid({{0, 0}, {1, 0}, {2, 0}}, {{1, 2, 3}});
        double v = 0.0;
        EXPECT_EXIT(GRID2D_VALUE_AT(0.5, 0.0, flat, std::vector<double>(6, 1.0), v), testing::ExitedWithCode(1),
                    testing::HasSubstr("GRID2D_VALUE_AT: the six nodes of element 1 determine no quadratic"));
    }
}

}  // namespace
