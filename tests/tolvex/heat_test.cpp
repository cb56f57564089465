#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/heat.hpp"
#include "tolvex/module_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tolvex;

// A straight wire of radius 1 mm from y = 0 to 3 mm in uniform axial flow
// (100 mm/s) with uniform shear stress and rate intensities; no surface
// exchange, no friction.
ModuleData& uniform_flow(double ti, double h, double conductivity = 50.0, int rows = 4, double axial = 0.5)
{
    tolvex_fixture::PassGeometry g;
    g.d0 = g.d1 = 2.0;
    g.die_angle_deg = 0.0;
    g.entry_length = 3.0;
    g.bearing = g.exit_length = 0.0;
    g.nr = rows;
    g.h = axial;
    g.v_exit = 100.0;
    g.material.d = {7800.0, 460.0, conductivity, 0.0, 0.0, 0.0};
    tolvex_fixture::SolverInput p = tolvex_fixture::drawing_pass(g);
    p.heat = {0.0, 0.0, 20.0, 0.0, 0.0, 3.0, 20.0};
    ModuleData& d = tolvex_fixture::load_pass(p);
    for (int n = 1; n <= d.sizes.nn; ++n) {
        d.f.v(1, n) = 0.0;
        d.f.v(2, n) = 100.0;
        d.f.ti(n) = ti;
        d.f.h(n) = h;
    }
    return d;
}

TEST(HeatTask, StepCountFollowsTheDiffusionTime)
{
    testing_support::ScratchDir dir;
    // Transit time t = 0.003 m / 100 = 3e-5; 2 h^2 / a with h = 0.001 / 49 m.
    const double h = 0.001 / 49.0;
    struct Case {
        double conductivity, steps;
    };
    for (const Case c : {Case{50.0, 100.0}, Case{50.0 * 3000.0, 1000.0}, Case{50.0 * 500.0, -1.0}}) {
        uniform_flow(0.0, 0.0, c.conductivity);
        const HeatReport report = HEAT_SOLVE();
        EXPECT_TRUE(report.failure.empty()) << report.failure;
        const double stable = 2.0 * h * h / (c.conductivity / (7800.0 * 460.0));
        if (c.steps > 0) {
            EXPECT_EQ(report.steps_planned, c.steps);
            EXPECT_NEAR(report.dt, 3e-5 / c.steps, 1e-12 * 3e-5 / c.steps);
        } else {
            EXPECT_NEAR(report.dt, stable, 1e-9 * stable);
        }
        // The line leaves the mesh after the transit time.
        EXPECT_NEAR(report.steps * report.dt, 3e-5, 1.5 * report.dt);
    }
}

TEST(HeatTask, DeformationHeatRaisesTheTemperatureAlongTheFlow)
{
    testing_support::ScratchDir dir;
    const double ti = 50.0, h = 100.0;  // heat source Ti H 1e9 per unit volume
    ModuleData& d = uniform_flow(ti, h);
    const HeatReport report = HEAT_SOLVE();
    ASSERT_TRUE(report.failure.empty());
    const double step_rise = ti * h * 1e9 * report.dt / (7800.0 * 460.0);
    const double step_mm = 1000.0 * 100.0 * report.dt;  // axial advance of the line per step
    for (int n = 1; n <= d.sizes.nn; ++n) {
        const double y = d.f.xy(2, n);
        if (y > 3.0 - step_mm)
            continue;  // the last step may or may not reach the exit plane
        // Each node takes the line as it passed nearest; the first step heats
        // with 0.9 of the source.
        const double steps = std::round(y / step_mm);
        EXPECT_NEAR(d.f.temp(n), 20.0 + step_rise * (steps + 0.9), 1e-9 * d.f.temp(n)) << "node at y = " << y;
    }

    // The same state gives the same temperatures again.
    const std::vector<double> first = d.f.temp.vec();
    HEAT_SOLVE();
    EXPECT_EQ(d.f.temp.vec(), first);
}

TEST(HeatTask, FrictionHeatsTheSurfaceInTheContactZone)
{
    testing_support::ScratchDir dir;
    ModuleData& d = uniform_flow(50.0, 0.0);
    d.friction = 0.1;
    d.heat.z_contact_start = 1.0;
    d.heat.z_contact_end = 2.0;
    HEAT_SOLVE();
    double axis_exit = 0.0, surface_exit = 0.0, surface_entry = 0.0;
    for (int n = 1; n <= d.sizes.nn; ++n) {
        const double x = d.f.xy(1, n), y = d.f.xy(2, n);
        if (y == 3.0 && x == 0.0)
            axis_exit = d.f.temp(n);
        if (y == 3.0 && x == 1.0)
            surface_exit = d.f.temp(n);
        if (y == 0.5 && x == 1.0)
            surface_entry = d.f.temp(n);
    }
    EXPECT_NEAR(surface_entry, 20.0, 1e-9);  // before the die nothing happens
    EXPECT_GT(surface_exit, 20.5);
    EXPECT_GT(surface_exit, axis_exit);
}

// A flow that carries the line's surface point beyond the mesh: the rate
// intensity falls towards the surface, so that the nearest element's field
// continued outside it turns negative.  The point takes no more than the
// element's corners hold, and with no sink anywhere no node cools below the
// entry temperature.
TEST(HeatTask, PointsBeyondTheMeshTakeNoExtrapolatedSource)
{
    testing_support::ScratchDir dir;
    ModuleData& d = uniform_flow(50.0, 0.0);
    for (int n = 1; n <= d.sizes.nn; ++n) {
        d.f.v(1, n) = 10.0;  // outwards, 0.3 mm over the transit
        d.f.h(n) = 100.0 * (1.05 - d.f.xy(1, n));
    }
    const HeatReport report = HEAT_SOLVE();
    ASSERT_TRUE(report.failure.empty()) << report.failure;
    double lowest = 1e300, highest = -1e300;
    for (int n = 1; n <= d.sizes.nn; ++n) {
        lowest = std::min(lowest, d.f.temp(n));
        highest = std::max(highest, d.f.temp(n));
    }
    EXPECT_GE(lowest, 20.0 - 1e-9);
    // No more than the largest source over the whole transit.
    EXPECT_LE(highest, 20.0 + 50.0 * 105.0 * 1e9 * 3e-5 / (7800.0 * 460.0) * 1.05);
}

// The mean temperature over the exit section as the drawing application
// takes it: the corner nodes of the section, linear between them, each ring
// weighted by its area.
double exit_mean(const ModuleData& d)
{
    double y_exit = -1e300;
    for (int n = 1; n <= d.sizes.nv; ++n)
        y_exit = std::max(y_exit, d.f.xy(2, n));
    std::vector<std::pair<double, double>> section;  // radius, temperature
    for (int n = 1; n <= d.sizes.nv; ++n)
        if (d.f.xy(2, n) == y_exit)
            section.emplace_back(d.f.xy(1, n), d.f.temp(n));
    std::sort(section.begin(), section.end());
    double heat = 0.0, area = 0.0;
    for (std::size_t k = 1; k < section.size(); ++k) {
        const auto [ra, Ta] = section[k - 1];
        const auto [rb, Tb] = section[k];
        const double ring = (ra + rb) * (rb - ra);
        heat += ring * (Ta + Tb) / 2.0;
        area += ring;
    }
    return heat / area;
}

// The exit section holds the heat the pass gave the wire, on a coarse mesh
// and a finer one: friction on a fast wire heats a skin far thinner than an
// element, and the section's mean still rises by the friction power over
// the heat capacity of the flow (within the time steps the contact takes).
// Deformation heat spread evenly gives the same mean through any mesh.
TEST(HeatTask, ExitSectionHoldsTheHeatThePassGave)
{
    testing_support::ScratchDir dir;
    const double rho_c = 7800.0 * 460.0, radius = 1e-3, speed = 100.0, flow = M_PI * radius * radius * speed;
    struct Case {
        const char* name;
        double ti, h, friction;
        int rows;
    };
    const Case cases[] = {{"friction on a fast wire", 50.0, 0.0, 0.1, 4},
                          {"friction on a fast wire", 50.0, 0.0, 0.1, 12},
                          {"deformation", 50.0, 100.0, 0.0, 4},
                          {"deformation", 50.0, 100.0, 0.0, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.rows) + " rows");
        ModuleData& d = uniform_flow(c.ti, c.h, 50.0, c.rows);
        d.friction = c.friction;
        d.heat.z_contact_start = 1.0;
        d.heat.z_contact_end = 2.0;
        const HeatReport report = HEAT_SOLVE();
        ASSERT_TRUE(report.failure.empty()) << report.failure;
        // The die takes a tenth of the friction heat; the deformation heat
        // works over the whole wire, 3 mm long.
        const double friction_power = 0.9 * c.ti * 1e6 * c.friction * speed * 2.0 * M_PI * radius * 1e-3;
        const double rise = friction_power / (flow * rho_c) + c.ti * c.h * 1e9 * 3e-5 / rho_c;
        const double step_rise = rise * report.dt / 3e-5;  // the contact or the wire may take a step less
        EXPECT_NEAR(exit_mean(d) - 20.0, rise, 0.02 * rise + step_rise);
    }
}

// A deformation zone far shorter than the line's planned step, as in a light
// pass through a steep die drawn fast: the source, a bump 0.004 mm wide
// (its standard deviation) in the middle of the wire, lies on elements
// graded from 0.001 mm there to 0.15 mm at the ends; the planned step
// carries the line 0.03 mm.  The exit section holds the heat the bump gives
// the flow, its integral along the wire over the speed and the heat
// capacity: every point of the line crosses each element in two steps or
// more.  At the planned step the line took the bump's peak for a whole
// step, three times its heat.
TEST(HeatTask, ExitSectionHoldsTheHeatOfADeformationZoneShorterThanTheStep)
{
    testing_support::ScratchDir dir;
    const double ti = 50.0, peak = 100.0, centre = 1.5, width = 0.004, speed = 100.0, rho_c = 7800.0 * 460.0;
    ModuleData& d = uniform_flow(ti, 0.0, 50.0, 4, 0.05);
    // The rows drawn together towards the middle: y - 1.5 = 0.02 u + 1.47 (u / 1.5)^3
    // of the even rows' u = y - 1.5.
    const auto graded = [&](double y) {
        const double u = y - centre;
        return centre + 0.02 * u + (centre - 0.02 * centre) * std::pow(u / centre, 3.0);
    };
    for (int n = 1; n <= d.sizes.nv; ++n)
        d.f.xy(2, n) = graded(d.f.xy(2, n));
    for (int e = 1; e <= d.sizes.ne; ++e) {
        // Mid-side nodes 4, 5 and 6 on the edges 3-1, 1-2 and 2-3.
        const int edges[3][3] = {{4, 3, 1}, {5, 1, 2}, {6, 2, 3}};
        for (const auto& edge : edges) {
            const int m = std::abs(d.f.elem_conn(edge[0], e)), a = std::abs(d.f.elem_conn(edge[1], e)),
                      b = std::abs(d.f.elem_conn(edge[2], e));
            d.f.xy(1, m) = (d.f.xy(1, a) + d.f.xy(1, b)) / 2.0;
            d.f.xy(2, m) = (d.f.xy(2, a) + d.f.xy(2, b)) / 2.0;
        }
    }
    std::map<double, double> rows;  // y of a row of corners, its rate intensity
    for (int n = 1; n <= d.sizes.nn; ++n) {
        const double z = (d.f.xy(2, n) - centre) / width;
        d.f.h(n) = peak * std::exp(-z * z / 2.0);
        if (n <= d.sizes.nv)
            rows[d.f.xy(2, n)] = d.f.h(n);
    }
    // Along the flow the source runs linear between the rows of corners.
    double along = 0.0;  // integral of the rate intensity over y, mm
    for (auto a = rows.begin(), b = std::next(a); b != rows.end(); ++a, ++b)
        along += (b->first - a->first) * (a->second + b->second) / 2.0;
    const double rise = ti * 1e9 * along * 1e-3 / speed / rho_c;

    const HeatReport report = HEAT_SOLVE();
    ASSERT_TRUE(report.failure.empty()) << report.failure;
    EXPECT_NEAR(report.dt * speed * 1e3, 0.03, 1e-9);
    EXPECT_NEAR(exit_mean(d) - 20.0, rise, 0.02 * rise);
}

// Friction heats the surface of a wire over its whole length, and the heat
// has time to cross it (a t / R^2 = 1): the profile settles on the parabola
// of a constant surface flux q, whose surface lies q R / (2 k) above the
// axis, at the material's conductivity k.  The mean rises by the flux over
// the capacity.  A node takes the line's mean over its own share of the
// section, which lowers the surface node by a share that halves with the
// row spacing: 3 % at 16 rows.
TEST(HeatTask, SurfaceFluxCrossesTheWireAtTheMaterialsConductivity)
{
    testing_support::ScratchDir dir;
    const double rho_c = 7800.0 * 460.0, radius = 1e-3, speed = 100.0, transit = 3e-5;
    const double conductivity = rho_c * radius * radius / transit;
    const double ti = 50.0, friction = 0.1;
    const double flux = 0.9 * ti * 1e6 * friction * speed;  // W/m2, the die taking a tenth
    for (const int rows : {16, 32}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        ModuleData& d = uniform_flow(ti, 0.0, conductivity, rows);
        d.friction = friction;
        d.heat.z_contact_start = 0.0;
        d.heat.z_contact_end = 3.0;
        const HeatReport report = HEAT_SOLVE();
        ASSERT_TRUE(report.failure.empty()) << report.failure;
        double axis = 0.0, surface = 0.0, y_exit = -1e300;
        for (int n = 1; n <= d.sizes.nv; ++n)
            y_exit = std::max(y_exit, d.f.xy(2, n));
        for (int n = 1; n <= d.sizes.nv; ++n) {
            if (d.f.xy(2, n) != y_exit)
                continue;
            if (d.f.xy(1, n) == 0.0)
                axis = d.f.temp(n);
            if (d.f.xy(1, n) == 1.0)
                surface = d.f.temp(n);
        }
        const double across = flux * radius / (2.0 * conductivity);
        const double rise = flux * 2.0 * transit / (rho_c * radius);
        EXPECT_NEAR(surface - axis, across, 0.04 * across);
        EXPECT_NEAR(exit_mean(d) - 20.0, rise, 0.03 * rise);
    }
}

TEST(HeatTask, SweepsThatCannotRunSayWhy)
{
    testing_support::ScratchDir dir;
    struct Case {
        const char* name;
        void (*spoil)(ModuleData&);
        const char* failure;
    };
    const Case cases[] = {
        {"speed scale 0", [](ModuleData& d) { d.vmax_in = 0.0; }, "no inflow speed"},
        {"no thermal constants", [](ModuleData& d) { d.mat(1).d = {}; }, "time step is not positive"},
        {"line stuck upstream",
         [](ModuleData& d) {
             for (int n = 1; n <= d.sizes.nn; ++n)
                 d.f.v(2, n) = -100.0;
         },
         "did not leave the mesh within 1000 steps"},
        // A line pushed sideways through the mesh's elements takes the
        // finest step and never moves along: with the planned step count at
        // its largest it fails after a bounded count of steps, not after its
        // history has filled the memory.
        {"line stalled at the finest step",
         [](ModuleData& d) {
             d.mat(1).d[2] *= 3000.0;
             for (int n = 1; n <= d.sizes.nn; ++n) {
                 d.f.v(1, n) = 1e6;
                 d.f.v(2, n) = 0.0;
             }
         },
         "did not leave the mesh within 20000 steps"},
        {"singular conduction system",
         [](ModuleData& d) { d.mat(1).d = {1.0, 1.0, 0.0, -0.05, 0.0, 0.0}; },  // no capacity at 20 degrees
         "singular at row 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleData& d = uniform_flow(50.0, 100.0);
        c.spoil(d);
        const HeatReport report = HEAT_SOLVE();
        EXPECT_NE(report.failure.find(c.failure), std::string::npos) << report.failure;
        for (const double t : d.f.temp)
            EXPECT_TRUE(std::isfinite(t));
        // Nothing is planned from a speed scale that is not there.
        if (d.vmax_in == 0.0) {
            EXPECT_EQ(report.steps_planned, 0.0);
            EXPECT_EQ(report.dt, 0.0);
        }
    }

    // A mesh whose entry plane is a single point at its largest radius.
    ModuleData& d = tolvex_fixture::set_mesh(
        {{1, 0, 65, 0, 10}, {1, 1, 65, 0, 10}, {0, 1, 65, 0, 10}, {0.5, 0.5, 1}, {1, 0.5, 1}, {0.5, 1, 1}},
        {{1, 2, 3, 4, 5, 6}});
    d.mat(1).d = {7800.0, 460.0, 50.0, 0.0, 0.0, 0.0};
    const HeatReport report = HEAT_SOLVE();
    EXPECT_EQ(report.failure, "no radial extent at the entry plane");
    EXPECT_EQ(report.dt, 0.0);
}

}  // namespace
