// The viscous and pressure terms of the mechanical element (ELEM_INTEGRATE),
// its prescribed velocities (ELEM_APPLY_BC), and the whole element system of
// the flow (ELEM_MATRIX, kind 1) in either node order.
#include "kalvix/elements/dense.hpp"
#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/mechanical_element.hpp"
#include "support/solid_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using kalvix::elements::ElementTypeTable;
using kalvix::model::Mesh3D;
using testing_support::ElementNodes;

using Field = std::function<std::array<double, 3>(double, double, double)>;

struct ElementSystem {
    std::int32_t m = 0, c = 0, n = 0;
    std::vector<double> K;  // n x n by columns
    double operator()(std::int32_t i, std::int32_t j) const
    {
        return K[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)];
    }
};

ElementSystem integrate(const Mesh3D& mesh, const ElementTypeTable& table)
{
    ElementSystem s{table.node_count, table.vertex_count, 3 * table.node_count + table.vertex_count, {}};
    s.K.assign(static_cast<std::size_t>(s.n * s.n), 0.0);
    const kalvix::elements::ExtrusionTask task = solid_fixtures::mises_task();
    EXPECT_EQ(kalvix::elements::ELEM_INTEGRATE(1, s.n, table, mesh, s.K.data(), task), 0);
    return s;
}

// The velocity unknowns (vx of every node, then vy, then vz) of a field.
std::vector<double> nodal(const ElementNodes& e, const Field& v)
{
    const std::size_t m = e.size();
    std::vector<double> u(3 * m);
    for (std::size_t k = 0; k < m; ++k) {
        const auto f = v(e.x[k], e.y[k], e.z[k]);
        for (std::size_t d = 0; d < 3; ++d)
            u[d * m + k] = f[d];
    }
    return u;
}

// Rows first..last of K times u placed in the velocity columns.
std::vector<double> rows_times(const ElementSystem& s, std::int32_t first, std::int32_t last,
                               const std::vector<double>& u)
{
    std::vector<double> r;
    for (std::int32_t i = first; i <= last; ++i) {
        double sum = 0.0;
        for (std::int32_t j = 1; j <= 3 * s.m; ++j)
            sum += s(i, j) * u[static_cast<std::size_t>(j - 1)];
        r.push_back(sum);
    }
    return r;
}

double max_abs(const std::vector<double>& v)
{
    double a = 0.0;
    for (double x : v)
        a = std::max(a, std::abs(x));
    return a;
}

double dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        s += a[k] * b[k];
    return s;
}

ElementNodes mapped(ElementNodes e, const std::array<double, 9>& A, const std::array<double, 3>& t)
{
    for (std::size_t k = 0; k < e.size(); ++k) {
        const double x = e.x[k], y = e.y[k], z = e.z[k];
        e.x[k] = A[0] * x + A[1] * y + A[2] * z + t[0];
        e.y[k] = A[3] * x + A[4] * y + A[5] * z + t[1];
        e.z[k] = A[6] * x + A[7] * y + A[8] * z + t[2];
    }
    return e;
}

const std::array<double, 9> affine_map = {2.0, 0.3, 0.1, 0.2, 1.5, -0.2, 0.1, 0.4, 1.2};
const double affine_det = 2.0 * (1.5 * 1.2 + 0.2 * 0.4) - 0.3 * (0.2 * 1.2 + 0.2 * 0.1) + 0.1 * (0.2 * 0.4 - 1.5 * 0.1);

using solid_fixtures::rule_digits;

const Field uniaxial = [](double x, double y, double z) { return std::array<double, 3>{x / 2, y / 2, -z}; };
const Field shear = [](double, double y, double) { return std::array<double, 3>{y, 0.0, 0.0}; };

struct SolidCase {
    std::string name;
    ElementNodes nodes;
    bool wedge;
    double volume;
    bool affine;
};

std::vector<SolidCase> solid_cases()
{
    return {
        {"affine wedge", mapped(testing_support::reference_wedge(), affine_map, {3, -1, 7}), true, affine_det, true},
        {"distorted wedge", testing_support::distorted_wedge(), true, testing_support::distorted_wedge_volume, false},
        {"tetrahedron", testing_support::distorted_tetra(), false, testing_support::distorted_tetra_volume, true},
    };
}

TEST(ElemIntegrate, ViscousAndPressureBlocksOnAffineAndDistortedElements)
{
    const auto& tables = testing_support::built_element_tables();
    for (const SolidCase& sc : solid_cases()) {
        SCOPED_TRACE(sc.name);
        const ElementTypeTable& table = sc.wedge ? tables.ET_WEDGE15 : tables.ET_TETRA10;
        Mesh3D mesh = solid_fixtures::single_element(sc.nodes);

        // Energy of the field that sets the viscosity: with the law's flow
        // stress 1/sqrt(3), mu = 1 / (sqrt(3) H): 1/3 in uniaxial flow (H =
        // sqrt(3)), 1/sqrt(3) in simple shear (H = 1).  u^T K u is minus the
        // integral of 2 mu eps : eps for these divergence-free fields (the
        // element system is the balance of forces times -1).
        const struct {
            const char* name;
            Field field;
            double energy;
        } flows[] = {{"uniaxial", uniaxial, -sc.volume}, {"shear", shear, -sc.volume / std::sqrt(3.0)}};
        for (const auto& flow : flows) {
            SCOPED_TRACE(flow.name);
            solid_fixtures::set_velocities(mesh, flow.field);
            const ElementSystem s = integrate(mesh, table);
            const std::vector<double> u = nodal(sc.nodes, flow.field);
            EXPECT_NEAR(dot(u, rows_times(s, 1, 3 * s.m, u)), flow.energy, 1e-6 * std::abs(flow.energy));
        }

        solid_fixtures::set_velocities(mesh, uniaxial);
        const ElementSystem s = integrate(mesh, table);
        const double scale = max_abs(s.K);
        for (std::int32_t i = 1; i <= s.n; ++i)
            for (std::int32_t j = 1; j <= s.n; ++j)
                ASSERT_EQ(s(i, j), s(j, i)) << i << ", " << j;
        // No pressure-pressure term.
        for (std::int32_t i = 3 * s.m + 1; i <= s.n; ++i)
            for (std::int32_t j = 3 * s.m + 1; j <= s.n; ++j)
                EXPECT_EQ(s(i, j), 0.0) << i << ", " << j;

        // Rigid translations and infinitesimal rotations strain nothing.
        const Field rigid[] = {
            [](double, double, double) { return std::array<double, 3>{1, 0, 0}; },
            [](double, double, double) { return std::array<double, 3>{0, 1, 0}; },
            [](double, double, double) { return std::array<double, 3>{0, 0, 1}; },
            [](double, double y, double z) { return std::array<double, 3>{0, -z, y}; },
            [](double x, double, double z) { return std::array<double, 3>{z, 0, -x}; },
            [](double x, double y, double) { return std::array<double, 3>{-y, x, 0}; },
        };
        for (const Field& f : rigid) {
            const std::vector<double> u = nodal(sc.nodes, f);
            EXPECT_LT(max_abs(rows_times(s, 1, 3 * s.m, u)), 1e-12 * scale * max_abs(u));
        }

        // The pressure rows: minus the integral of L_a div v.  Zero for a
        // linear divergence-free field; for v = (x, y, z) (div 3) -3 V / c per
        // corner on an affine element (V/2 on the wedge), to the seven digits
        // of the rules' points and weights.
        const Field solenoidal = [](double x, double y, double z) {
            return std::array<double, 3>{x + 2 * y, z - y, x - 3 * y};
        };
        const std::vector<double> us = nodal(sc.nodes, solenoidal);
        EXPECT_LT(max_abs(rows_times(s, 3 * s.m + 1, s.n, us)), 1e-12 * scale * max_abs(us));
        if (sc.affine) {
            const Field dilation = [](double x, double y, double z) { return std::array<double, 3>{x, y, z}; };
            for (double r : rows_times(s, 3 * s.m + 1, s.n, nodal(sc.nodes, dilation)))
                EXPECT_NEAR(r, -3 * sc.volume / s.c, rule_digits * sc.volume);
        }
    }
}

TEST(ElemIntegrate, MirroredWedgeKeepsTheSignOfEveryTerm)
{
    // The reference wedge (det J = +1 at every point) and the same body with
    // x and y exchanged (det J = -1, as the sweep numbers a wedge): both count
    // the volume 1 negative, in the energy of the uniaxial flow and in the
    // pressure rows of the dilation, -3 V / 6 per corner.
    ElementNodes mirrored = testing_support::reference_wedge();
    std::swap(mirrored.x, mirrored.y);
    const struct {
        const char* name;
        ElementNodes nodes;
    } wedges[] = {{"reference", testing_support::reference_wedge()}, {"mirrored", mirrored}};
    for (const auto& [name, nodes] : wedges) {
        SCOPED_TRACE(name);
        Mesh3D mesh = solid_fixtures::single_element(nodes);
        solid_fixtures::set_velocities(mesh, uniaxial);
        const ElementSystem s = integrate(mesh, testing_support::built_element_tables().ET_WEDGE15);
        const std::vector<double> u = nodal(nodes, uniaxial);
        EXPECT_NEAR(dot(u, rows_times(s, 1, 45, u)), -1.0, 1e-6);
        const Field dilation = [](double x, double y, double z) { return std::array<double, 3>{x, y, z}; };
        for (double r : rows_times(s, 46, 51, nodal(nodes, dilation)))
            EXPECT_NEAR(r, -0.5, rule_digits);
    }
}

// --- The whole element system ------------------------------------------------------

// One element pressed by the ram (its nodes of code 10, at (0, 0, -1)) onto a
// tool face: ELEM_MATRIX's flow system of the element, solved for the
// velocities and the corner pressures, indexed by node number (velocity
// components 0..2, the pressure 3; 0 for a mid-side node).  `order` gives the
// node of each local node, `tool_face` the local number of the face on the
// tool, whose nodes of code 9 carry friction and, on a wedge, the normal
// penalty along `normal`.
using NodeSolution = std::vector<std::array<double, 4>>;

struct PressedElement {
    ElementNodes nodes;
    std::vector<std::int32_t> ram, tool;  // node numbers
    std::array<float, 3> normal;          // outward, of the tool face
    float area_factor;                    // of the tool face's points
};

NodeSolution pressed_element_solution(const PressedElement& e, const std::vector<std::int32_t>& order,
                                      std::int8_t tool_face)
{
    Mesh3D mesh = solid_fixtures::single_element(e.nodes);
    const auto m = static_cast<std::int32_t>(e.nodes.size());
    const std::int32_t corners = m == 15 ? 6 : 4;
    const auto has = [](const std::vector<std::int32_t>& list, std::int32_t k) {
        return std::find(list.begin(), list.end(), k) != list.end();
    };
    // A spreading flow sets the viscosity; the ram's nodes keep (0, 0, -1).
    solid_fixtures::set_velocities(mesh, [](double x, double y, double z) {
        return std::array<double, 3>{0.25 * (x - 2.0), 0.25 * (y - 1.0), 0.5 * (1.0 - z)};
    });
    for (std::int32_t k = 1; k <= m; ++k) {
        mesh.grid.conn(k, 1) = order[static_cast<std::size_t>(k - 1)];
        const std::int8_t code = has(e.ram, k) ? 10 : has(e.tool, k) ? 9 : 0;
        mesh.grid.nodeCode(k) = static_cast<std::int8_t>(code + (k <= corners && code != 0 ? 64 : 0));
        mesh.result(k).flowStress = 0.577f;
        mesh.result(k).rateDivisor = 0.25f;
        if (has(e.ram, k)) {
            mesh.result(k).vx = mesh.result(k).vy = 0.0f;
            mesh.result(k).vz = -1.0f;
        }
        if (has(e.tool, k)) {
            auto& s = solid_fixtures::make_surface_node(mesh, k);
            s.friction = 0.5f;
            s.dvp = 1.0f;
            s.nx = e.normal[0];
            s.ny = e.normal[1];
            s.nz = e.normal[2];
            s.surfValue = 50.0f;
        }
    }
    const std::int8_t points = m == 15 && tool_face >= 3 ? 9 : 7;
    solid_fixtures::add_contact_face(mesh, 1, tool_face, points, {e.area_factor, e.normal[2], -3.0f});
    kalvix::elements::ExtrusionTask task = solid_fixtures::mises_task();
    task.zone_plane(1) = 100.0;

    const auto& tables = testing_support::built_element_tables();
    constexpr std::int32_t n = 51;
    std::vector<double> K(static_cast<std::size_t>(n * n)), F(static_cast<std::size_t>(n));
    std::vector<std::int32_t> equations(static_cast<std::size_t>(n));
    kalvix::elements::ELEM_MATRIX(n, 1, equations.data(), kalvix::elements::kind_flow, mesh, K.data(), F.data(),
                                  tables.ET_WEDGE15, tables.FR_WEDGE15, task);
    // The unknowns of the element, 3 m + corners, solved through the inverse.
    const std::int32_t u = 3 * m + corners;
    const auto uu = static_cast<std::size_t>(u * u);
    std::vector<double> A(uu), inverse(uu, 0.0);
    for (std::int32_t j = 1; j <= u; ++j)
        for (std::int32_t i = 1; i <= u; ++i)
            A[static_cast<std::size_t>((j - 1) * u + i - 1)] = K[static_cast<std::size_t>((j - 1) * n + i - 1)];
    kalvix::elements::GAUSS_SOLVE(u, A.data(), inverse.data());
    NodeSolution x(static_cast<std::size_t>(m) + 1, {0.0, 0.0, 0.0, 0.0});
    for (std::int32_t i = 1; i <= u; ++i) {
        double v = 0.0;
        for (std::int32_t j = 1; j <= u; ++j)
            v += inverse[static_cast<std::size_t>((j - 1) * u + i - 1)] * F[static_cast<std::size_t>(j - 1)];
        const std::int32_t block = i <= 3 * m ? (i - 1) / m : 3;
        const std::int32_t local = i <= 3 * m ? (i - 1) % m + 1 : i - 3 * m;
        x[static_cast<std::size_t>(mesh.grid.node(local, 1))][static_cast<std::size_t>(block)] = v;
    }
    return x;
}

// The viscous and pressure terms count the volume negative whichever way an
// element's nodes are numbered, as the friction and the normal penalty of its
// faces do: the sweep's numbering (det J < 0) and the other one give the same
// velocities and pressures.
TEST(ElemFlowSystem, VelocitiesAndPressuresDoNotDependOnTheNodeOrder)
{
    // The prism (testing_support::two_way_prism) with the ram on its top, on
    // the tool with its bottom (face 1, face 2 with the ends exchanged) or its
    // side y = 0 (face 3 either way), pressed on the tool by the ram's nodes
    // above it.  The tetrahedron over the same triangle with the ram at its
    // apex, its bottom (face 1) on the tool.
    const testing_support::TwoWayElement prism = testing_support::two_way_prism();
    const testing_support::TwoWayElement tetrahedron = testing_support::two_way_tetrahedron();
    struct Numbering {
        std::vector<std::int32_t> order;
        std::int8_t tool_face;
    };
    struct Case {
        std::string name;
        PressedElement element;
        Numbering numbered, turned;
    };
    const std::vector<Case> cases = {
        // The bottom triangle of area 7.5 over the weights' sum 1/2.
        {"prism on the tool",
         {prism.nodes, {4, 5, 6, 13, 14, 15}, {1, 2, 3, 7, 8, 9}, {0.0f, 0.0f, -1.0f}, 15.0f},
         {prism.order, 1},
         {prism.turned, 2}},
        // The side of 5 x 2 over the weights' sum 1.
        {"prism along the die wall",
         {prism.nodes, {4, 5, 6, 13, 14, 15}, {1, 2, 8, 10, 11}, {0.0f, -1.0f, 0.0f}, 10.0f},
         {prism.order, 3},
         {prism.turned, 3}},
        {"tetrahedron on the tool",
         {tetrahedron.nodes, {4}, {1, 2, 3, 5, 6, 7}, {0.0f, 0.0f, -1.0f}, 15.0f},
         {tetrahedron.order, 1},
         {tetrahedron.turned, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeSolution x = pressed_element_solution(c.element, c.numbered.order, c.numbered.tool_face);
        const NodeSolution turned = pressed_element_solution(c.element, c.turned.order, c.turned.tool_face);
        double size = 0.0;
        for (const auto& node : x)
            for (const double v : node)
                size = std::max(size, std::abs(v));
        for (std::size_t k = 1; k < x.size(); ++k) {
            for (std::size_t d = 0; d < 4; ++d) {
                // The strain rates that set the viscosity are summed in 32
                // bits in local node order: the two numberings' viscosities
                // differ by a unit of single precision, their solutions by
                // about 1e-7 of the largest unknown (under one viscosity for
                // both, by 1e-11).
                EXPECT_NEAR(turned[k][d], x[k][d], 1e-6 * size) << "node " << k << ", unknown " << d;
            }
        }
        for (const std::int32_t k : c.element.ram)
            EXPECT_NEAR(x[static_cast<std::size_t>(k)][2], -1.0, 1e-12) << "ram node " << k;
    }
}

// --- Prescribed velocities -------------------------------------------------------

TEST(ElemApplyBc, FixesTheComponentsOfEachNodeCode)
{
    struct Case {
        std::int8_t code;
        bool wedge;
        std::int32_t node;  // local position
        // Components fixed: 0 vx, 1 vy, 2 vz; true: to the node's own value.
        std::vector<std::pair<int, bool>> fixed;
    };
    const auto own = [](int c) { return std::pair<int, bool>{c, true}; };
    const auto zero = [](int c) { return std::pair<int, bool>{c, false}; };
    const std::vector<Case> cases = {
        {2, true, 5, {own(1), own(2)}},         {12, true, 5, {own(1), own(2)}},
        {66, true, 5, {own(1), own(2)}},        {76, true, 5, {own(1), own(2)}},
        {3, true, 4, {own(0), own(2)}},         {67, true, 4, {own(0), own(2)}},
        {4, true, 4, {zero(0), zero(1)}},       {68, true, 4, {zero(0), zero(1)}},
        {5, true, 9, {own(0)}},                 {11, true, 9, {own(0)}},
        {69, true, 9, {own(0)}},                {75, true, 9, {own(0)}},
        {6, true, 15, {own(1)}},                {70, true, 15, {own(1)}},
        {7, true, 1, {own(2)}},                 {71, true, 1, {own(2)}},
        {8, false, 10, {zero(0), zero(1), zero(2)}}, {72, true, 6, {zero(0), zero(1), zero(2)}},
        {10, true, 12, {own(0), own(1), own(2)}},    {74, false, 3, {own(0), own(1), own(2)}},
        {9, true, 7, {}}, {73, true, 7, {}}, {0, true, 7, {}},  {1, true, 7, {}},  {64, true, 7, {}},
        {65, true, 7, {}}, {13, true, 7, {}}, {77, true, 7, {}}, {-128, true, 7, {}}, {-1, true, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " at local node " + std::to_string(c.node));
        Mesh3D mesh = solid_fixtures::single_element(c.wedge ? testing_support::reference_wedge()
                                                             : testing_support::reference_tetra());
        const std::int32_t m = c.wedge ? 15 : 10;
        const std::int32_t n = 3 * m + (c.wedge ? 6 : 4);
        const std::array<double, 3> velocity = {1.5, -2.25, 3.125};
        mesh.result(c.node).vx = static_cast<float>(velocity[0]);
        mesh.result(c.node).vy = static_cast<float>(velocity[1]);
        mesh.result(c.node).vz = static_cast<float>(velocity[2]);
        mesh.grid.nodeCode(c.node) = c.code;

        std::vector<double> K(static_cast<std::size_t>(n * n)), F(static_cast<std::size_t>(n));
        for (std::int32_t j = 1; j <= n; ++j) {
            F[static_cast<std::size_t>(j - 1)] = 0.5 * j;
            for (std::int32_t i = 1; i <= n; ++i)
                K[static_cast<std::size_t>((j - 1) * n + i - 1)] = i == j ? 10.0 + i : 1.0 / (i + j);
        }
        std::vector<double> expected_K = K, expected_F = F;
        for (const auto& [component, own_value] : c.fixed)
            kalvix::elements::APPLY_FIXED_DOF(component * m + c.node, own_value ? velocity[static_cast<std::size_t>(component)] : 0.0,
                                              n, expected_K.data(), expected_F.data());

        EXPECT_EQ(kalvix::elements::ELEM_APPLY_BC(1, n, mesh, K.data(), F.data()), 0);
        EXPECT_EQ(K, expected_K);
        EXPECT_EQ(F, expected_F);
        if (c.fixed.empty()) {
            EXPECT_EQ(F[0], 0.5);  // nothing prescribed anywhere
        }
    }
}

}  // namespace
