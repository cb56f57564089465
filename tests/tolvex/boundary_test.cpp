#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/boundary.hpp"
#include "tolvex/element_order.hpp"
#include "tolvex/module_data.hpp"
#include "tolvex/triangle_rule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace tolvex;
using tolvex_fixture::set_mesh;

// Outward: the normal points from the element's centroid across the side.
void expect_outward_unit_normal(const ModuleData& d, const BndSide& s)
{
    Six x, y;
    element_coords(s.elem, x, y);
    const double cx = (x[0] + x[1] + x[2]) / 3.0, cy = (y[0] + y[1] + y[2]) / 3.0;
    const double mx = d.f.xy(1, s.nodes[1]), my = d.f.xy(2, s.nodes[1]);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_NEAR(std::hypot(s.nrm_x(p), s.nrm_y(p)), 1.0, 1e-14);
        EXPECT_GT(s.nrm_x(p) * (mx - cx) + s.nrm_y(p) * (my - cy), 0.0) << "side of element " << s.elem;
        EXPECT_EQ(s.nrm_x(p), -s.tng_y(p));
        EXPECT_EQ(s.nrm_y(p), s.tng_x(p));
    }
}

TEST(BoundaryRecords, ElementWithEveryNodeOnTheBoundary)
{
    // Corners (0,0), (3,0.5), (1,2) counter-clockwise; mid-sides 3-1, 1-2, 2-3.
    set_mesh({{0, 0, 65}, {3, 0.5, 73}, {1, 2, 69}, {0.5, 1, 1}, {1.5, 0.25, 9}, {2, 1.25, 5}}, {{1, 2, 3, 4, 5, 6}}, 0.3);
    ASSERT_EQ(BOUND_NODES(), 0);
    const ModuleData& d = data();
    ASSERT_EQ(d.sizes.nb, 6);
    ASSERT_EQ(d.sizes.nside, 3);
    const BndElem& be = d.bnd.elem(1);
    ASSERT_EQ(be.nsides, 3);
    EXPECT_EQ(be.codes(1), 3);
    EXPECT_EQ(be.codes(2), 1);
    EXPECT_EQ(be.codes(3), 2);
    EXPECT_EQ(d.bnd.side(1).nodes, (std::array<std::int32_t, 3>{1, 5, 2}));
    EXPECT_EQ(d.bnd.side(2).nodes, (std::array<std::int32_t, 3>{2, 6, 3}));
    EXPECT_EQ(d.bnd.side(3).nodes, (std::array<std::int32_t, 3>{3, 4, 1}));

    const double area = 0.5 * (3.0 * 2.0 - 1.0 * 0.5);
    for (int s = 1; s <= 3; ++s) {
        expect_outward_unit_normal(d, d.bnd.side(s));
        for (int p = 1; p <= 3; ++p)
            EXPECT_NEAR(d.bnd.side(s).jac(p), 2.0 * area, 1e-13);
    }

    // Corners: the side found first, then the other; mid-sides: their side.
    EXPECT_EQ(d.bnd.node(1).sides, (std::array<std::int32_t, 2>{1, 3}));
    EXPECT_EQ(d.bnd.node(2).sides, (std::array<std::int32_t, 2>{1, 2}));
    EXPECT_EQ(d.bnd.node(3).sides, (std::array<std::int32_t, 2>{2, 3}));
    EXPECT_EQ(d.bnd.node(5).sides, (std::array<std::int32_t, 2>{1, -1}));
    for (int m = 1; m <= 6; ++m) {
        EXPECT_EQ(d.bnd.node(m).friction, 0.3);
        EXPECT_EQ(d.bnd.node(m).penalty, 1.0);
        EXPECT_EQ(d.bnd.node(m).slide_speed, 1.0000000036274937e-15);  // nodes at rest
    }
    // Node 5 (code 9) lies on side 1 alone and takes its tangent; nodes coded
    // 1, 5, 65 and 69 get no frame.
    EXPECT_NEAR(d.bnd.node(5).tangent[0], 3.0 / std::hypot(3.0, 0.5) * -1.0, 1e-15);
    EXPECT_EQ(d.bnd.node(5).normal[0], -d.bnd.node(5).tangent[1]);
    EXPECT_EQ(d.bnd.node(1).tangent, (std::array<double, 2>{0.0, 0.0}));
    EXPECT_EQ(d.bnd.node(6).normal, (std::array<double, 2>{0.0, 0.0}));
}

TEST(BoundaryRecords, InteriorMidSideNodeBreaksTheSide)
{
    set_mesh({{0, 0, 65}, {3, 0.5, 65}, {1, 2, 64}, {0.5, 1, 0}, {1.5, 0.25, 0}, {2, 1.25, 0}}, {{1, 2, 3, 4, 5, 6}});
    BOUND_NODES();
    EXPECT_EQ(data().sizes.nb, 2);
    EXPECT_EQ(data().sizes.nside, 0);
    EXPECT_EQ(data().bnd.elem(1).nsides, 0);
    EXPECT_EQ(data().bnd.map(3), -1);
}

TEST(BoundaryRecords, ContactNodeBetweenTwoSidesTakesTheTangentOfTheirLine)
{
    // A(0,0) B(1,0) C(2,0) along the die, F(1,1) inside; B is a contact node.
    set_mesh({{0, 0, 65, 0, 2}, {1, 0, 73, 0, 3}, {2, 0, 65}, {1, 1, 64},
              {0.5, 0.5, 0}, {0.5, 0, 1}, {1, 0.5, 0}, {1.5, 0, 1}, {1.5, 0.5, 0}},
             {{1, 2, 4, 5, 6, 7}, {2, 3, 4, 7, 8, 9}});
    BOUND_NODES();
    const ModuleData& d = data();
    ASSERT_EQ(d.sizes.nside, 2);
    const BndNode& b = d.bnd.node(d.bnd.map(2));
    EXPECT_EQ(b.sides, (std::array<std::int32_t, 2>{1, 2}));
    // From the far corner found first (A) to the one found last (C).
    EXPECT_EQ(b.tangent, (std::array<double, 2>{1.0, 0.0}));
    EXPECT_EQ(b.normal, (std::array<double, 2>{-0.0, 1.0}));
    EXPECT_EQ(b.slide_speed, 3.0);
    EXPECT_EQ(d.bnd.node(d.bnd.map(1)).slide_speed, 2.0);
}

TEST(BoundaryRecords, ContactNodeWithoutSideGetsNoFrame)
{
    // A contact corner whose neighbours are all interior: there is no boundary
    // side in the mesh at all, and no side to take a tangent from.
    set_mesh({{0, 0, 73}, {3, 0.5, 64}, {1, 2, 64}, {0.5, 1, 0}, {1.5, 0.25, 0}, {2, 1.25, 0}}, {{1, 2, 3, 4, 5, 6}});
    BOUND_NODES();
    EXPECT_EQ(data().sizes.nside, 0);
    EXPECT_EQ(data().bnd.node(1).sides, (std::array<std::int32_t, 2>{-1, -1}));
    EXPECT_EQ(data().bnd.node(1).normal, (std::array<double, 2>{0.0, 0.0}));
    EXPECT_EQ(data().bnd.node(1).tangent, (std::array<double, 2>{0.0, 0.0}));
}

TEST(BoundaryRecords, StructuredPassHasItsOutlineAsSides)
{
    testing_support::ScratchDir dir;
    tolvex_fixture::PassGeometry g;
    g.nr = 2;
    g.h = 0.5;
    const tolvex_fixture::SolverInput p = tolvex_fixture::drawing_pass(g);
    const ModuleData& d = tolvex_fixture::load_pass(p);
    ELEM_ORDER();
    BOUND_NODES();

    const int nrows = static_cast<int>(p.elements.size()) / (2 * g.nr);
    EXPECT_EQ(d.sizes.nside, 2 * g.nr + 2 * nrows);     // entry, exit, axis, outer surface
    EXPECT_EQ(d.sizes.nb, 2 * d.sizes.nside);           // a closed outline of 3-node sides
    for (int s = 1; s <= d.sizes.nside; ++s) {
        const BndSide& side = d.bnd.side(s);
        expect_outward_unit_normal(d, side);
        Six x, y;
        element_coords(side.elem, x, y);
        const double area = 0.5 * ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
        for (int p = 1; p <= 3; ++p)
            EXPECT_NEAR(side.jac(p), 2.0 * area, 1e-12);
    }
    // Every die-contact node has a unit frame whose normal is across the die surface.
    for (int m = 1; m <= d.sizes.nb; ++m) {
        const BndNode& b = d.bnd.node(m);
        if (!is_contact_code(d.f.node_code(b.node)))
            continue;
        EXPECT_NEAR(std::hypot(b.tangent[0], b.tangent[1]), 1.0, 1e-14);
        EXPECT_GT(std::fabs(b.normal[0]), 0.99) << "node " << b.node;
    }
}

}  // namespace
