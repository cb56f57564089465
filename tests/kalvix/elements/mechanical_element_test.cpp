// The viscous and pressure terms of the mechanical element (ELEM_INTEGRATE)
// and its prescribed velocities (ELEM_APPLY_BC).
#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/mechanical_element.hpp"
#include "support/solid_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// Relative accuracy of the integration rules, which hold seven digits.
constexpr double rule_digits = 2e-7;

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
