#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/element_order.hpp"
#include "tolvex/flow_law.hpp"
#include "tolvex/module_data.hpp"
#include "tolvex/node_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace tolvex;
using tolvex_fixture::MeshNode;
using tolvex_fixture::set_mesh;

// A straight pass (no die reduction) from y = 1 to y = 4, radius 1 unless
// given.
tolvex_fixture::SolverInput straight_pass(double radius = 1.0)
{
    tolvex_fixture::PassGeometry g;
    g.d0 = g.d1 = 2.0 * radius;
    g.die_angle_deg = 0.0;
    g.entry_length = 3.0;
    g.bearing = 0.0;
    g.exit_length = 0.0;
    g.y_start = 1.0;
    g.nr = 4;
    g.h = 0.5;
    return tolvex_fixture::drawing_pass(g);
}

// The homogeneous extension vy = c y, vx = -c x / 2 (volume-preserving in the
// axisymmetric body).
void set_extension(ModuleData& d, double c)
{
    for (int n = 1; n <= d.sizes.nn; ++n) {
        d.f.v(1, n) = -c * d.f.xy(1, n) / 2.0;
        d.f.v(2, n) = c * d.f.xy(2, n);
        d.f.visc(n) = 1.0;
    }
}

TEST(NodeFields, HomogeneousExtensionGivesExactRates)
{
    testing_support::ScratchDir dir;
    // A slow and a fast extension: the fast one has a rate intensity above the
    // viscosity cap of 1e4.
    for (const double c : {10.0, 2e4}) {
        SCOPED_TRACE(c);
        ModuleData& d = tolvex_fixture::load_pass(straight_pass());
        set_extension(d, c);
        ASSERT_EQ(NODE_FIELDS(d.sizes.nn), 0);
        const double ti = 100.0 / std::sqrt(3.0);
        // sqrt(3) c, with the single-precision 2/3 of the rate intensity.
        const double H = std::sqrt(0.6666666865348816 * 4.5) * c;
        double visc_sum = 0.0;
        for (int n = 1; n <= d.sizes.nn; ++n) {
            EXPECT_NEAR(d.f.ex(n), -c / 2.0, 1e-12 * c);
            EXPECT_NEAR(d.f.ey(n), c, 1e-12 * c);
            EXPECT_NEAR(d.f.exy(n), 0.0, 1e-12 * c);
            EXPECT_NEAR(d.f.et(n), -c / 2.0, 1e-12 * c);
            EXPECT_NEAR(d.f.h(n), H, 1e-12 * H);
            EXPECT_NEAR(d.f.ti(n), ti, 1e-12 * ti);
            EXPECT_NEAR(d.f.visc(n), ti / std::min(H, 1e4), 1e-12 * ti / std::min(H, 1e4));
            const double mu = ti / H;  // stresses use the uncapped rate
            EXPECT_NEAR(d.f.sy(n), 2.0 * mu * c, 1e-12 * ti);
            EXPECT_NEAR(d.f.sx(n), -mu * c, 1e-12 * ti);
            EXPECT_NEAR(d.f.stg(n), -mu * c, 1e-12 * ti);
            visc_sum += d.f.visc(n);
        }
        const double mean = visc_sum / d.sizes.nn;
        EXPECT_NEAR(d.visc_mean, mean, 1e-12 * mean);
        EXPECT_NEAR(d.iter.krit_gs, std::fabs(mean - 1.0) / mean, 1e-12);
    }
}

// The rate floor is a strain rate: a thousandth of the largest input speed
// over the workpiece radius of 2.5 mm, and as much more as the workpiece is
// thinner; a grain mesh keeps the floor of that radius.
TEST(NodeFields, UniformAxialFlowSitsOnTheRateFloorOfThePassSize)
{
    testing_support::ScratchDir dir;
    struct Case {
        double radius;
        int update_on;
        double floor;
    };
    const double at_reference = 0.0010000000474974513 * 250.0;
    const Case cases[] = {
        {2.5, 1, at_reference},
        {1.0, 1, at_reference * 2.5},
        {50.0, 1, at_reference * 0.05},
        {1.0, 0, at_reference},  // grain variant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + (c.update_on ? "" : ", grain"));
        tolvex_fixture::SolverInput p = straight_pass(c.radius);
        if (c.update_on == 0)
            p.grain_value = 0.05;
        ModuleData& d = tolvex_fixture::load_pass(p, c.update_on);
        for (int n = 1; n <= d.sizes.nn; ++n) {
            d.f.v(1, n) = 0.0;
            d.f.v(2, n) = 250.0;
            d.f.visc(n) = 1.0;
        }
        d.vmax_in = 250.0;
        NODE_FIELDS(d.sizes.nn);
        for (int n = 1; n <= d.sizes.nn; ++n) {
            EXPECT_DOUBLE_EQ(d.f.h(n), c.floor);
            EXPECT_DOUBLE_EQ(d.f.visc(n), d.f.ti(n) / c.floor);
        }
        EXPECT_GT(d.iter.krit_gs, 0.0);
        NODE_FIELDS(d.sizes.nn);  // nothing moved: the viscosity stands
        EXPECT_EQ(d.iter.krit_gs, 0.0);
    }
}

// One element, corners (0,1), (1,1), (0,2); velocities zero.
std::vector<MeshNode> one_element(int c1, int c2, int c3)
{
    return {{0, 1, c1}, {1, 1, c2}, {0, 2, c3}, {0, 1.5, 0}, {0.5, 1, 0}, {0.5, 1.5, 0}};
}

TEST(NodeFields, MaterialOfAnElementFollowsItsCornerCodes)
{
    struct Case {
        int c1, c2, c3;
        double ti;
    };
    for (const Case& c : {Case{2, 3, 3, 300.0}, Case{2, 3, 66, 100.0}, Case{64, 64, 64, 100.0}}) {
        ModuleData& d = set_mesh(one_element(c.c1, c.c2, c.c3), {{1, 2, 3, 4, 5, 6}});
        d.vmax_in = 1.0;
        d.mat.nmat = 2;
        d.mat(2).law = 3;
        d.mat(2).c = {300.0, 0, 0, 0, 0, 0, 0};
        NODE_FIELDS(d.sizes.nn);
        for (int n = 1; n <= 6; ++n)
            EXPECT_NEAR(d.f.ti(n), c.ti / std::sqrt(3.0), 1e-12) << c.c1 << c.c2 << c.c3;
    }
}

TEST(NodeFields, LawWithoutFormulaKeepsTheIncomingStressOfEachNode)
{
    // Law 2 computes no stress.  Each node keeps the stress it came in with,
    // whatever was evaluated before it, in this call or an earlier one.
    for (int round = 0; round < 2; ++round) {
        ModuleData& d = set_mesh(one_element(64, 64, 64), {{1, 2, 3, 4, 5, 6}});
        d.vmax_in = 1.0;
        d.mat(1).law = round == 0 ? 3 : 2;
        for (int n = 1; n <= 6; ++n)
            d.f.ti_in(n) = 10.0 * n;
        NODE_FIELDS(d.sizes.nn);
        for (int n = 1; n <= 6; ++n)
            EXPECT_NEAR(d.f.ti(n), round == 0 ? 100.0 / std::sqrt(3.0) : 10.0 * n, 1e-12);
    }
}

TEST(StrainUpdate, ExtensionTracedThroughAStraightPassGivesTheLogarithmicStrain)
{
    testing_support::ScratchDir dir;
    ModuleData& d = tolvex_fixture::load_pass(straight_pass());
    const double c = 1.0;
    set_extension(d, c);
    NODE_FIELDS(d.sizes.nn);
    ASSERT_EQ(STRAIN_UPDATE(), 0);

    // The trace ends past the entry plane widened by 0.001.
    const double y0 = 1.0 - 0.0010000000474974513;
    const double total = std::log(4.0 / y0);
    for (int n = 1; n <= d.sizes.nv; ++n) {
        const double want = std::log(d.f.xy(2, n) / y0);
        const double got = d.f.def(n) / std::sqrt(3.0);  // equivalent strain of the shear intensity
        EXPECT_NEAR(got, want, 0.01 * total) << "node " << n;
        if (d.f.xy(2, n) == 4.0) {
            EXPECT_NEAR(got, want, 0.01 * want) << "exit node " << n;
        }
    }
    // Mid-side nodes take the mean of their edge's corners.
    const auto& conn = d.f.elem_conn;
    EXPECT_EQ(d.f.def(conn(5, 1)), (d.f.def(conn(1, 1)) + d.f.def(conn(2, 1))) / 2.0);
}

// The incoming strain is carried whole up to the strain the flow law is
// evaluated at, the limit of the law, and kept there beyond it.
TEST(StrainUpdate, IncomingStrainIsCarriedUpToTheLimitOfTheLaw)
{
    testing_support::ScratchDir dir;
    tolvex_fixture::SolverInput p = straight_pass();
    for (tolvex_fixture::SolverInputNode& n : p.nodes) {
        n.vx = 0.0;
        n.vy = 100.0;
    }
    p.nodes[0].hist = {0.0, 0.0, 0.1, 0.0};   // entry corner on the axis
    p.nodes[1].hist = {0.0, 0.0, 5.0, 0.0};   // a long route's strain
    p.nodes[2].hist = {0.0, 0.0, 15.0, 0.0};  // beyond the law's limit
    ModuleData& d = tolvex_fixture::load_pass(p);
    NODE_FIELDS(d.sizes.nn);
    STRAIN_UPDATE();
    EXPECT_DOUBLE_EQ(d.f.def(1), 0.2);
    EXPECT_DOUBLE_EQ(d.f.def(2), 10.0);
    EXPECT_EQ(d.f.def(3), kLargestStrain);
    for (int n = 4; n <= d.sizes.nv; ++n)
        EXPECT_EQ(d.f.def(n), 0.0) << "node " << n;
}

// Upstream of the entry face the wire moves rigidly at the face's mean speed
// (volume flux over area).  A flow line that crosses the face at axial speed
// vy was stretched by ln(vy / mean) on the way, shortened across the radius
// and the hoop by half of that each.  The flow here is parallel, vy = V (1 -
// k s^2) with s the depth below the inner surface, and no strain rate inside
// the mesh: every corner keeps exactly that strain.
TEST(StrainUpdate, FlowLineCarriesTheStretchOfItsWayToTheEntryFace)
{
    testing_support::ScratchDir dir;
    struct Case {
        const char* what;
        double inner;  // bore radius; the face spans inner .. inner + 1
        double k;
        double mean;  // face mean speed over V
    };
    const Case cases[] = {
        {"solid wire", 0.0, 0.2, 1.0 - 0.2 / 2.0},
        {"tube", 0.5, 0.2, 1.0 - 0.2 * 5.0 / 12.0},
        {"solid wire, rigid face", 0.0, 0.0, 1.0},
        {"tube, rigid face", 0.5, 0.0, 1.0},
    };
    const double V = 100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleData& d = tolvex_fixture::load_pass(straight_pass());
        for (int n = 1; n <= d.sizes.nn; ++n) {
            const double s = d.f.xy(1, n);
            d.f.xy(1, n) += c.inner;
            d.f.v(1, n) = 0.0;
            d.f.v(2, n) = V * (1.0 - c.k * s * s);
            for (Array1<double>* rate : {&d.f.ex, &d.f.ey, &d.f.exy, &d.f.et})
                (*rate)(n) = 0.0;
        }
        ASSERT_EQ(STRAIN_UPDATE(), 0);
        for (int n = 1; n <= d.sizes.nv; ++n) {
            const double s = d.f.xy(1, n) - c.inner;
            const double e = std::log((1.0 - c.k * s * s) / c.mean);
            // The face mean is summed over the rings between the face's nodes,
            // an eighth of the radius apart: within 3e-3 of the strain.
            EXPECT_NEAR(d.f.def(n), tolvex_fixture::strain_from_components({-e / 2.0, e, 0.0, -e / 2.0}),
                        c.k > 0.0 ? 3e-3 * std::sqrt(3.0) : 1e-12)
                << "node " << n << " at depth " << s;
        }
    }
}

TEST(StrainUpdate, TraceThatCannotLeaveTheZoneEnds)
{
    testing_support::ScratchDir dir;
    ModuleData& d = tolvex_fixture::load_pass(straight_pass());
    // Material at rest in the upstream half: traces from downstream stall there.
    set_extension(d, 1.0);
    for (int n = 1; n <= d.sizes.nn; ++n)
        if (d.f.xy(2, n) < 2.5)
            d.f.v(1, n) = d.f.v(2, n) = 0.0;
    NODE_FIELDS(d.sizes.nn);
    STRAIN_UPDATE();
    for (int n = 1; n <= d.sizes.nn; ++n) {
        EXPECT_TRUE(std::isfinite(d.f.def(n)));
        EXPECT_LE(d.f.def(n), kLargestStrain);
    }

    // Nothing moves downstream at all: every corner keeps its incoming strain.
    for (int n = 1; n <= d.sizes.nn; ++n) {
        d.f.v(2, n) = -1.0;
        d.f.hist3(n) = 0.05;
    }
    STRAIN_UPDATE();
    for (int n = 1; n <= d.sizes.nn; ++n)
        EXPECT_DOUBLE_EQ(d.f.def(n), 0.1);
}

// The simpler trace that no other routine calls: back from every corner node to
// the entry plane in steps of a hundredth of the length over the speed of the
// nearest node, summing its H.
TEST(StrainTraceNearest, SumsTheRateOfTheNearestNodeAlongTheTrace)
{
    testing_support::ScratchDir dir;
    struct Case {
        const char* what;
        double vy, h;
        double rate_per_length;  // the strain a unit of length adds
    };
    const Case cases[] = {
        {"uniform flow", 100.0, 2.0, 2.0 / 100.0},
        {"material at rest: the speed floor", 0.0, 1e-6, 1e-6 / 0.00009999999747378752},
        {"a rate that passes the cap downstream", 1.0, 10.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleData& d = tolvex_fixture::load_pass(straight_pass());
        for (int n = 1; n <= d.sizes.nn; ++n) {
            d.f.v(1, n) = 0.0;
            d.f.v(2, n) = c.vy;
            d.f.h(n) = c.h;
        }
        ASSERT_EQ(STRAIN_TRACE_NEAREST(), 0);
        const double step = 3.0 / 100.0;  // of the length 1..4
        for (int n = 1; n <= d.sizes.nv; ++n) {
            const double y = d.f.xy(2, n);
            // Every step from y down to just past the entry plane, at most
            // the limit of the law.
            const double low = std::min((y - 1.0) * c.rate_per_length, kLargestStrain);
            const double high = std::min(low + step * c.rate_per_length * (1.0 + 1e-9), kLargestStrain);
            EXPECT_GE(d.f.def(n), low * (1.0 - 1e-12)) << "node " << n;
            EXPECT_LE(d.f.def(n), high) << "node " << n;
            if (y == 4.0 && c.rate_per_length * 3.0 > kLargestStrain) {
                EXPECT_EQ(d.f.def(n), kLargestStrain) << "node " << n;
            }
        }
        // Mid-side nodes take the mean of their edge's corners.
        const auto& conn = d.f.elem_conn;
        EXPECT_EQ(d.f.def(conn(5, 1)), (d.f.def(conn(1, 1)) + d.f.def(conn(2, 1))) / 2.0);
    }
}

TEST(PointLocation, FirstCloserCentroidWinsAndInsideIsTestedOnlyThere)
{
    // Element A: a long triangle (0,0), (10,0), (0,1) whose centroid lies far
    // from P = (0.2, 0.2), which it contains.  Element B: a small triangle on
    // the other side of the axis whose centroid is nearer to P.
    const MeshNode a[] = {{0, 0, 0}, {10, 0, 0}, {0, 1, 0}};
    const MeshNode b[] = {{0, 0, 0}, {0, 1, 0}, {-1, 0.5, 0}};
    auto mesh = [](const MeshNode* first, const MeshNode* second) {
        std::vector<MeshNode> nodes{first[0], first[1], first[2], second[0], second[1], second[2]};
        for (int k = 0; k < 6; ++k)
            nodes.push_back({0, 0, 0});  // mid-side nodes, unused by the search
        set_mesh(nodes, {{1, 2, 3, 7, 8, 9}, {4, 5, 6, 10, 11, 12}});
    };
    int element, outside;
    mesh(a, b);
    FIND_ELEM_TRI(0.2, 0.2, element, outside);
    EXPECT_EQ(element, 1);
    EXPECT_EQ(outside, 0);

    mesh(b, a);  // now the near centroid comes first and the search misses A
    FIND_ELEM_TRI(0.2, 0.2, element, outside);
    EXPECT_EQ(element, 1);
    EXPECT_EQ(outside, -1);

    FIND_ELEM_TRI(-5.0, 0.5, element, outside);  // outside both: nearest centroid
    EXPECT_EQ(element, 1);
    EXPECT_EQ(outside, -1);
}

TEST(PointLocation, AnElementOfAnySizeHoldsOnlyThePointsAtItsEdges)
{
    // The element of one_element() scaled by s: (0,s), (s,s), (0,2s).  A point
    // 0.14 s beyond its long edge is outside however small the element is;
    // a 0.1 mm wire has elements of 1e-4 mm and less.
    for (const double s : {1.0, 1e-3, 2e-4, 1e-5}) {
        std::vector<MeshNode> nodes = one_element(64, 64, 64);
        for (MeshNode& n : nodes) {
            n.x *= s;
            n.y *= s;
        }
        set_mesh(nodes, {{1, 2, 3, 4, 5, 6}});
        const PointLocator locator;
        for (const auto& [x, y, out] : {std::tuple{0.25, 1.25, 0}, std::tuple{0.6, 1.6, -1}, std::tuple{1.0, 1.0, 0}}) {
            int element, outside;
            locator.find(s * x, s * y, element, outside);
            EXPECT_EQ(outside, out) << "scale " << s << " at (" << x << ", " << y << ") s";
            FIND_ELEM_TRI(s * x, s * y, element, outside);
            EXPECT_EQ(outside, out) << "scale " << s << " at (" << x << ", " << y << ") s, scanned";
        }
    }
}

TEST(PointLocation, CornerInterpolationIsExactForLinearFields)
{
    ModuleData& d = set_mesh(one_element(64, 64, 64), {{1, 2, 3, 4, 5, 6}});
    for (int n = 1; n <= 6; ++n) {
        const double x = d.f.xy(1, n), y = d.f.xy(2, n);
        d.f.v(1, n) = 1.0 + 2.0 * x - 3.0 * y;
        d.f.ti(n) = 5.0 * x + y;
    }
    for (const auto& [x, y] : {std::pair{0.25, 1.25}, std::pair{2.0, 3.0}}) {  // inside, and extrapolated
        double vx, vy, h, ex, ey, exy, et, ti;
        INTERP_CORNERS(1, x, y, vx, vy, h, ex, ey, exy, et, ti);
        EXPECT_NEAR(vx, 1.0 + 2.0 * x - 3.0 * y, 1e-14);
        EXPECT_NEAR(ti, 5.0 * x + y, 1e-14);
        EXPECT_EQ(vy, 0.0);
    }
}

TEST(PointLocation, GridSearchFindsWhatTheScanFinds)
{
    // The strain update and the heat sweep locate points through grids; the
    // element must be the one of the scan in element order, inside the mesh,
    // on its element edges and nodes, and outside it.
    testing_support::ScratchDir dir;
    tolvex_fixture::PassGeometry g;
    g.nr = 6;
    g.h = 0.3;
    ModuleData& d = tolvex_fixture::load_pass(tolvex_fixture::drawing_pass(g));
    ELEM_ORDER();
    const PointLocator locator;
    std::vector<std::pair<double, double>> points;
    for (int n = 1; n <= d.sizes.nn; ++n)
        points.emplace_back(d.f.xy(1, n), d.f.xy(2, n));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> ux(-0.5, 3.0), uy(-0.5, 6.5);
    for (int k = 0; k < 20000; ++k)
        points.emplace_back(ux(rng), uy(rng));
    int inside = 0;
    for (const auto& [x, y] : points) {
        int e1, o1, e2, o2;
        locator.find(x, y, e1, o1);
        locator.find_by_scan(x, y, e2, o2);
        ASSERT_EQ(e1, e2) << x << " " << y;
        ASSERT_EQ(o1, o2) << x << " " << y;
        inside += o1 == 0;
    }
    EXPECT_GT(inside, 1000);
}

// A point that is not a number lies near no element: the sweeps that locate
// it stop, naming it, instead of interpolating in element 0.
TEST(PointLocationDeathTest, APointNearNoElementStops)
{
    testing_support::ScratchDir dir;
    tolvex_fixture::load_pass(tolvex_fixture::drawing_pass(tolvex_fixture::PassGeometry{}));
    ELEM_ORDER();
    const PointLocator locator;
    int element, outside;
    EXPECT_EXIT(locator.find(std::nan(""), 1.0, element, outside), testing::ExitedWithCode(1),
                "^the point \\(nan, 1\\) lies near no element of the pass mesh\n$");
}

}  // namespace
