#include "solver_setup.hpp"

#include "tolvex/boundary.hpp"
#include "tolvex/element_stiffness.hpp"
#include "tolvex/module_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace tolvex;
using tolvex_fixture::MeshNode;
using tolvex_fixture::set_mesh;

// Corners (1,0), (3,0.5), (1.5,2) (radius x, axis y), straight sides.
std::vector<MeshNode> element_nodes(int c1, int c2, int c3, int m4 = 0, int m5 = 0, int m6 = 0)
{
    return {{1, 0, c1}, {3, 0.5, c2}, {1.5, 2, c3}, {1.25, 1, m4}, {2, 0.25, m5}, {2.25, 1.25, m6}};
}
const double area = 0.5 * (2.0 * 2.0 - 0.5 * 0.5);
const double r_mean = (1.0 + 3.0 + 1.5) / 3.0;  // integral of r dA = area * r_mean

struct System {
    int n;
    std::vector<double> K, F;
    explicit System(int n_) : n(n_), K(static_cast<std::size_t>(n_ * n_), 0.0), F(static_cast<std::size_t>(n_), 0.0) {}
    double k(int i, int j) const { return K[static_cast<std::size_t>((j - 1) * n + (i - 1))]; }
    // (K u)_i
    double ku(int i, const std::vector<double>& u) const
    {
        double s = 0.0;
        for (int j = 1; j <= n; ++j)
            s += k(i, j) * u[static_cast<std::size_t>(j - 1)];
        return s;
    }
};

System stiffness(int element, int formulation)
{
    data().run_mode.formulation = formulation;
    System s(formulation == 1 ? 15 : 12);
    ELEM_STIFF(element, s.K.data(), s.F.data(), s.n);
    return s;
}

// Element unknowns of a velocity field given per node.
template <class Field>
std::vector<double> unknowns(const ModuleData& d, int n, Field field)
{
    std::vector<double> u(static_cast<std::size_t>(n), 0.0);
    for (int i = 1; i <= 6; ++i) {
        const int node = d.f.elem_conn(i, 1);
        const auto [vx, vy] = field(d.f.xy(1, node), d.f.xy(2, node));
        u[static_cast<std::size_t>(i - 1)] = vx;
        u[static_cast<std::size_t>(6 + i - 1)] = vy;
    }
    return u;
}

ModuleData& interior_element(double mu)
{
    ModuleData& d = set_mesh(element_nodes(64, 64, 64), {{1, 2, 3, 4, 5, 6}});
    BOUND_NODES();
    for (double& v : d.f.visc)
        v = mu;
    return d;
}

TEST(ElementStiffness, MixedElementCouplesViscousFlowAndPressure)
{
    const double mu = 2.5, c = 3.0;
    const ModuleData& d = interior_element(mu);
    const System s = stiffness(1, 1);

    for (int i = 1; i <= 15; ++i)
        for (int j = 1; j <= 15; ++j)
            EXPECT_NEAR(s.k(i, j), s.k(j, i), 1e-12 * (1.0 + std::fabs(s.k(i, j))));
    for (int i = 13; i <= 15; ++i)
        for (int j = 13; j <= 15; ++j)
            EXPECT_EQ(s.k(i, j), 0.0);  // no pressure-pressure block

    // Rigid axial translation: no viscous force and no volume change.
    const auto shift = unknowns(d, 15, [](double, double) { return std::pair{0.0, 1.0}; });
    for (int i = 1; i <= 15; ++i)
        EXPECT_NEAR(s.ku(i, shift), 0.0, 1e-12);

    // Homogeneous extension vr = -c r / 2, vz = c z: no volume change, and a
    // viscous power 2 mu (eps : eps) = 3 mu c^2 per unit volume.
    const auto ext = unknowns(d, 15, [c](double x, double y) { return std::pair{-c * x / 2.0, c * y}; });
    for (int i = 13; i <= 15; ++i)
        EXPECT_NEAR(s.ku(i, ext), 0.0, 1e-12);
    double power = 0.0;
    for (int i = 1; i <= 12; ++i)
        power += ext[static_cast<std::size_t>(i - 1)] * s.ku(i, ext);
    EXPECT_NEAR(power, 3.0 * mu * c * c * area * r_mean, 2e-7 * power);
    for (double f : s.F)
        EXPECT_EQ(f, 0.0);  // no volume load
}

TEST(ElementStiffness, PenaltyFormulationPenalisesVolumeChangeOnly)
{
    ModuleData& d = interior_element(2.0);
    d.visc_mean = 4.0;
    const System mixed = stiffness(1, 1);
    const System pen = stiffness(1, 3);
    // The penalty part: what the velocity-only matrix adds to the viscous block.
    auto penalty_times = [&](const std::vector<double>& u, int i) {
        double s = pen.ku(i, u);
        for (int j = 1; j <= 12; ++j)
            s -= mixed.k(i, j) * u[static_cast<std::size_t>(j - 1)];
        return s;
    };
    const auto ext = unknowns(d, 12, [](double x, double y) { return std::pair{-x / 2.0, y}; });
    const auto swell = unknowns(d, 12, [](double x, double) { return std::pair{x, 0.0}; });
    double energy = 0.0;
    for (int i = 1; i <= 12; ++i) {
        EXPECT_NEAR(penalty_times(ext, i), 0.0, 1e-9);
        energy += swell[static_cast<std::size_t>(i - 1)] * penalty_times(swell, i);
    }
    // vr = r: div v = 2, so lambda (div v)^2 over the volume, lambda = 10 * 4.
    EXPECT_NEAR(energy, 40.0 * 4.0 * area * r_mean, 2e-7 * energy);
}

TEST(ElementStiffness, ContactPenaltyHoldsTheNormalVelocity)
{
    // Side 3 (corners 1 and 2) on the die: both corners and its mid-side node
    // are contact nodes, held by the penalty in a grain step.
    ModuleData& d = set_mesh(element_nodes(73, 73, 64, 0, 9, 0), {{1, 2, 3, 4, 5, 6}});
    d.run_mode.update_on = 0;
    BOUND_NODES();
    for (int n = 1; n <= 6; ++n)
        d.f.visc(n) = 1.5 + n;
    ASSERT_EQ(d.sizes.nside, 1);
    EXPECT_NEAR(side_measure(1), 4.0 * area, 1e-6 * area);  // twice the area times the weights' sum 2

    BndNode& b = d.bnd.node(d.bnd.map(5));
    b.v_normal = 0.25;
    System s(15);
    CONTACT_PENALTY(1, s.K.data(), s.F.data(), 15);
    const double h = side_measure(1) * d.f.visc(5) * 1e4;
    const double nx = b.normal[0], ny = b.normal[1];
    EXPECT_NEAR(s.k(5, 5), h * nx * nx, 1e-9 * h);
    EXPECT_NEAR(s.k(5, 11), h * nx * ny, 1e-9 * h);
    EXPECT_NEAR(s.k(11, 11), h * ny * ny, 1e-9 * h);
    EXPECT_NEAR(s.F[4], h * nx * 0.25, 1e-9 * h);
    EXPECT_NEAR(s.F[10], h * ny * 0.25, 1e-9 * h);
    EXPECT_EQ(s.k(3, 3), 0.0);  // node 3 is no contact node

    // The same codes on an element without boundary sides: no term at all.
    ModuleData& e = set_mesh(element_nodes(73, 73, 64, 0, 0, 0), {{1, 2, 3, 4, 5, 6}});
    e.run_mode.update_on = 0;
    BOUND_NODES();
    for (double& t : e.f.ti)
        t = 1.0;
    System none(15);
    CONTACT_PENALTY(1, none.K.data(), none.F.data(), 15);
    FRICTION_TERM(1, none.K.data(), none.F.data(), 15);
    for (double k : none.K)
        EXPECT_EQ(k, 0.0);
}

// The contact nodes of a drawing pass are held on the die exactly: each
// solves for its speed along the die only.  Its unknowns turn into its frame,
// the normal one is fixed at the node's normal velocity, the element
// otherwise answers a field as it did in x and y (the friction included),
// and HELD_TO_XY turns the solution back.  Nodes 1, 2 and 5 lie on the die
// (side 3); in a grain step none is held.
TEST(ElementStiffness, HeldContactNodeSolvesForItsSpeedAlongTheDieOnly)
{
    ModuleData& d = set_mesh(element_nodes(73, 73, 64, 0, 9, 0), {{1, 2, 3, 4, 5, 6}}, 0.05);
    d.run_mode.update_on = 0;
    BOUND_NODES();
    for (int node = 1; node <= 6; ++node)
        EXPECT_FALSE(d.bnd.map(node) > 0 && d.bnd.node(d.bnd.map(node)).held) << "grain step, node " << node;
    d.run_mode.update_on = 1;
    BOUND_NODES();
    d.vmax_in = 100.0;
    for (int n = 1; n <= 6; ++n) {
        d.f.visc(n) = 1.5 + n;
        d.f.ti(n) = 40.0;
        d.f.sx(n) = -30.0;
    }
    const std::vector<int> held = {1, 2, 5};
    for (const int node : held)
        EXPECT_TRUE(d.bnd.node(d.bnd.map(node)).held) << "node " << node;

    // In x and y, without the contact terms; then as the element is built.
    System plain(15);
    ELEM_MIXED(1, plain.K.data(), plain.F.data(), 15);
    FRICTION_TERM(1, plain.K.data(), plain.F.data(), 15);
    const System turned = stiffness(1, 1);

    // A field along the die at the held nodes, anything elsewhere.
    std::vector<double> u = unknowns(d, 15, [](double x, double y) { return std::pair{0.3 * x - y, 0.7 * y + x}; });
    std::vector<double> t = u;  // the same in the held nodes' frames
    for (const int node : held) {
        const BndNode& b = d.bnd.node(d.bnd.map(node));
        const double along = b.tangent[0] * u[node - 1] + b.tangent[1] * u[6 + node - 1];
        u[node - 1] = along * b.tangent[0];
        u[6 + node - 1] = along * b.tangent[1];
        t[node - 1] = 0.0;
        t[6 + node - 1] = along;
    }
    for (int i = 1; i <= 15; ++i) {
        if (std::find(held.begin(), held.end(), i) != held.end()) {
            for (int j = 1; j <= 15; ++j)
                EXPECT_EQ(turned.k(i, j) != 0.0, i == j) << "row " << i << " column " << j;
            EXPECT_EQ(turned.F[static_cast<std::size_t>(i - 1)], 0.0);
            continue;
        }
        // The row of a held node's tangential unknown is its x and y rows
        // weighed by the tangent; every other row is the plain one.
        double expected = plain.ku(i, u);
        for (const int node : held) {
            const BndNode& b = d.bnd.node(d.bnd.map(node));
            if (i == 6 + node)
                expected = b.tangent[0] * plain.ku(node, u) + b.tangent[1] * plain.ku(6 + node, u);
        }
        EXPECT_NEAR(turned.ku(i, t), expected, 1e-12 * (1.0 + std::fabs(expected))) << "row " << i;
        for (int j = 1; j <= 15; ++j)
            EXPECT_NEAR(turned.k(i, j), turned.k(j, i), 1e-14 * (1.0 + std::fabs(turned.k(i, j))));
    }

    // The solution in the frames back in x and y.
    std::vector<double> solution(12, 0.0);
    for (int node = 1; node <= 6; ++node) {
        solution[static_cast<std::size_t>(node - 1)] = t[node - 1];
        solution[static_cast<std::size_t>(6 + node - 1)] = t[6 + node - 1];
    }
    HELD_TO_XY(solution, 6);
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(solution[static_cast<std::size_t>(k)], u[static_cast<std::size_t>(k)], 1e-14) << k;
}

TEST(ElementStiffness, FrictionResistsSlidingWithTheFrictionStress)
{
    // A node sliding along a straight die (side 3) at speed vs feels
    // f Ti (1 - exp(-0.722 |Sx| / Ti)) over its share w 0.01 S_e r of the side.
    ModuleData& d = set_mesh(element_nodes(73, 73, 64, 0, 73, 0), {{1, 2, 3, 4, 5, 6}}, 0.05);
    BOUND_NODES();
    d.vmax_in = 100.0;
    for (double& t : d.f.ti)
        t = 1.0;
    const int node = 5;
    d.f.ti(node) = 40.0;
    d.f.sx(node) = -30.0;
    BndNode& b = d.bnd.node(d.bnd.map(node));
    for (const double vs : {20.0, 0.0}) {
        b.slide_speed = vs;
        System s(15);
        FRICTION_TERM(1, s.K.data(), s.F.data(), 15);
        const double speed = std::max(vs, 0.00009999999747378752 * 100.0);  // floor 1e-4 VMAX_IN
        const double tx = b.tangent[0], ty = b.tangent[1];
        std::vector<double> u(15, 0.0);
        u[node - 1] = speed * tx;
        u[6 + node - 1] = speed * ty;
        const double force = tx * s.ku(node, u) + ty * s.ku(6 + node, u);
        const double stress = 0.05 * 40.0 * (1.0 - std::exp(-0.722000002861023 * 30.0 / 40.0));
        const double share = 0.8888888955116272 * 0.009999999776482582 * side_measure(1) * d.f.xy(1, node);
        EXPECT_NEAR(force, stress * share, 1e-12 * stress * share) << "sliding speed " << vs;
        // Nothing across the die, nothing on the right-hand side.
        EXPECT_NEAR(-ty * s.ku(node, u) + tx * s.ku(6 + node, u), 0.0, 1e-12 * stress * share);
        for (double f : s.F)
            EXPECT_EQ(f, 0.0);
        EXPECT_EQ(s.k(node, 6 + node), s.k(6 + node, node));
    }
}

TEST(ElementStiffness, NodeCodesFixVelocityComponents)
{
    // Node 1 coded 11 (friction, then vx = 0), node 2 coded 72 (vx held at its
    // current value), node 3 coded 10 (vy held), node 6 coded 74.
    ModuleData& d = set_mesh(element_nodes(11, 72, 10, 0, 0, 74), {{1, 2, 3, 4, 5, 6}});
    BOUND_NODES();
    for (double& v : d.f.visc)
        v = 1.0;
    for (double& t : d.f.ti)
        t = 1.0;
    d.f.v(1, 2) = 0.75;
    d.f.v(2, 3) = -2.0;
    d.f.v(2, 6) = 5.0;
    const System s = stiffness(1, 1);

    struct Fixed {
        int row;
        double value;
    };
    for (const Fixed f : {Fixed{1, 0.0}, Fixed{2, 0.75}, Fixed{9, -2.0}, Fixed{12, 5.0}}) {
        for (int j = 1; j <= 15; ++j)
            if (j != f.row) {
                EXPECT_EQ(s.k(f.row, j), 0.0) << "row " << f.row;
                EXPECT_EQ(s.k(j, f.row), 0.0) << "column " << f.row;
            }
        EXPECT_GT(s.k(f.row, f.row), 0.0);
        EXPECT_DOUBLE_EQ(s.F[static_cast<std::size_t>(f.row - 1)], s.k(f.row, f.row) * f.value);
    }
    EXPECT_NE(s.k(3, 4), 0.0);  // vx of node 3 stays free
    EXPECT_NE(s.k(7, 8), 0.0);  // vy of node 1 stays free
}

}  // namespace
