#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/boundary.hpp"
#include "tolvex/module_data.hpp"
#include "tolvex/pass_post.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace tolvex;

const double pi = 3.141592502593994;  // single-precision pi of the totals

// A straight wire of radius 1 mm, 3 mm long: 1 mm free, 1 mm in the die
// (bearing), 1 mm free; uniform Ti and H, uniform axial speed.  With a bore
// radius above 0 the grid is squeezed radially into a tube of that bore.
ModuleData& straight_wire(double friction, double bore = 0.0)
{
    tolvex_fixture::PassGeometry g;
    g.d0 = g.d1 = 2.0;
    g.die_angle_deg = 0.0;
    g.entry_length = g.bearing = g.exit_length = 1.0;
    g.nr = 3;
    g.h = 0.25;
    g.v_exit = 200.0;
    g.friction = friction;
    ModuleData& d = tolvex_fixture::load_pass(tolvex_fixture::drawing_pass(g));
    BOUND_NODES();
    for (int n = 1; n <= d.sizes.nn; ++n) {
        d.f.xy(1, n) = bore + d.f.xy(1, n) * (1.0 - bore);
        d.f.ti(n) = 40.0;
        d.f.h(n) = 3.0;
        d.f.v(1, n) = 0.0;
        d.f.v(2, n) = 200.0;
    }
    return d;
}

TEST(PassTotals, PlasticPowerOverTheExitFlowOfAWireAndOfATube)
{
    testing_support::ScratchDir dir;
    for (const double bore : {0.0, 0.6}) {
        SCOPED_TRACE("bore radius " + std::to_string(bore));
        ModuleData& d = straight_wire(0.0, bore);
        std::string why = "x";
        PASS_POST(&why);
        EXPECT_EQ(why, "");
        // P = Ti H 1000 2 pi times the integral of r over the section, (R^2 - r^2) L / 2,
        // through the exit section: a disc for the wire, a ring for the tube.
        const double power = 40.0 * 3.0 * 1000.0 * 2.0 * pi * ((1.0 - bore * bore) * 3.0 / 2.0);
        const double area = pi * 1.0 - pi * bore * bore;
        EXPECT_NEAR(d.totals.draw_stress, power / (200.0 * area * 1000.0), 1e-6 * d.totals.draw_stress);
        EXPECT_NEAR(d.totals.draw_stress, 40.0 * 3.0 * 3.0 / 200.0, 1e-6 * d.totals.draw_stress);
        EXPECT_EQ(d.totals.draw_force, area * d.totals.draw_stress);
    }
}

TEST(PassTotals, FrictionPowerOnSidesBetweenDieCorners)
{
    testing_support::ScratchDir dir;
    ModuleData& d = straight_wire(0.0);
    PASS_POST();
    const double plastic = d.totals.draw_stress;

    ModuleData& f = straight_wire(0.1);
    PASS_POST();
    // Ti f v 1000 2 pi R over the 1 mm of die contact.
    const double friction_power = 40.0 * 0.1 * 200.0 * 1000.0 * 2.0 * pi * 1.0 * 1.0;
    EXPECT_NEAR(f.totals.draw_stress - plastic, friction_power / (200.0 * pi * 1000.0), 1e-9 * plastic);

    // A die corner coded 9 takes its two sides out of the friction power.
    for (int n = 1; n <= f.sizes.nv; ++n)
        if (f.f.node_code(n) == 73 && f.f.xy(2, n) == 1.5) {
            f.f.node_code(n) = 9;
            break;
        }
    PASS_POST();
    EXPECT_NEAR(f.totals.draw_stress - plastic, 0.5 * friction_power / (200.0 * pi * 1000.0), 1e-9 * plastic);
}

TEST(PassTotals, NoExitSectionGivesZeroTotalsAndSaysWhy)
{
    testing_support::ScratchDir dir;
    struct Case {
        const char* name;
        void (*spoil)(ModuleData&);
        const char* why;
    };
    const Case cases[] = {
        {"no exit node",
         [](ModuleData& d) {
             for (std::int32_t& c : d.f.node_code)
                 if (c == 10 || c == 74)
                     c -= 9;
         },
         "no exit node (code 10 or 74)"},
        {"exit at rest",
         [](ModuleData& d) {
             for (int n = 1; n <= d.sizes.nn; ++n)
                 d.f.v(2, n) = 0.0;
         },
         "no exit node has a positive axial speed"},
    };
    for (const Case& c : cases) {
        ModuleData& d = straight_wire(0.1);
        d.totals = {5.0, 6.0};
        c.spoil(d);
        std::string why;
        PASS_POST(&why);
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(d.totals.draw_stress, 0.0);
        EXPECT_EQ(d.totals.draw_force, 0.0);
    }
}

}  // namespace
