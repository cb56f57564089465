// The heat element: thermal properties, volume terms, surface exchange, fixed
// temperatures, the whole element system in either node order, and the axial
// upwind weights.
#include "kalvix/elements/dense.hpp"
#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/heat_element.hpp"
#include "platform/f32.hpp"
#include "support/solid_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kalvix::elements::ElementTypeTable;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using platform::f32;
using testing_support::ElementNodes;

using solid_fixtures::rule_digits;

struct HeatSystem {
    std::int32_t n = 0;
    std::vector<double> EM, R;
    double operator()(std::int32_t i, std::int32_t j) const
    {
        return EM[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)];
    }
    double rhs_sum() const
    {
        double s = 0.0;
        for (double r : R)
            s += r;
        return s;
    }
};

HeatSystem empty_system(std::int32_t n)
{
    return {n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0), std::vector<double>(static_cast<std::size_t>(n), 0.0)};
}

TEST(ThermalProps, LinearPropertiesAndTheSpecificHeatAboveTheLimit)
{
    struct Case {
        double T;
        std::array<double, 3> slopes;  // c, rho, k
        double c, rho, k;
    };
    const Case cases[] = {
        {20.0, {0, 0, 0}, 896.0, 2000.0, 75.0},
        {1200.0, {0, 0, 0}, 896.0, 2000.0, 75.0},  // at the limit: c0 + |4 x 0|
        {1300.0, {0, 0, 0}, 1296.0, 2000.0, 75.0},  // 100 degrees above it: c0 + 400
        {100.0, {0.5, -0.1, 0.02}, 946.0, 1990.0, 77.0},
        {1300.0, {0.5, -0.1, 0.02}, 1296.0, 1870.0, 101.0},  // the slope of c gives way above the limit
    };
    const ExtrusionTask task = solid_fixtures::mises_task();
    for (const Case& c : cases) {
        kalvix::elements::MaterialLaw law = task.law;
        for (int k = 1; k <= 3; ++k)
            law.law_therm_aux(k) = c.slopes[static_cast<std::size_t>(k - 1)];
        double heat = 0.0, diffusivity = 0.0, density = 0.0;
        kalvix::elements::THERMAL_PROPS(c.T, heat, diffusivity, density, law);
        EXPECT_DOUBLE_EQ(heat, c.c) << c.T;
        EXPECT_DOUBLE_EQ(density, c.rho) << c.T;
        EXPECT_DOUBLE_EQ(diffusivity, c.k / (c.c * c.rho) * 1e6) << c.T;
    }
}

struct HeatElementCase {
    std::string name;
    ElementNodes nodes;
    bool wedge;
};

std::vector<HeatElementCase> heat_elements()
{
    return {{"distorted wedge", testing_support::distorted_wedge(), true},
            {"tetrahedron", testing_support::distorted_tetra(), false}};
}

HeatSystem heat_volume(const Mesh3D& mesh, const ElementTypeTable& table, const ExtrusionTask& task)
{
    HeatSystem s = empty_system(table.node_count);
    EXPECT_EQ(kalvix::elements::ELEM_HEAT(1, s.n, table, mesh, s.EM.data(), s.R.data(), task), 0);
    return s;
}

TEST(ElemHeat, ConductionAndConvectionAnnihilateConstants)
{
    const auto& tables = testing_support::built_element_tables();
    ExtrusionTask task = solid_fixtures::mises_task();
    task.zone_plane(1) = 100.0;
    for (const HeatElementCase& c : heat_elements()) {
        SCOPED_TRACE(c.name);
        const ElementTypeTable& table = c.wedge ? tables.ET_WEDGE15 : tables.ET_TETRA10;
        Mesh3D mesh = solid_fixtures::single_element(c.nodes);
        for (const bool moving : {false, true}) {
            SCOPED_TRACE(moving ? "moving" : "at rest");
            if (moving)
                solid_fixtures::set_velocities(mesh, [](double x, double y, double z) {
                    return std::array<double, 3>{0.3 * y - 0.1, 2.0 + 0.2 * x, -5.0 - 0.5 * z};
                });
            const HeatSystem s = heat_volume(mesh, table, task);
            double scale = 0.0, asymmetry = 0.0;
            for (double e : s.EM)
                scale = std::max(scale, std::abs(e));
            for (std::int32_t i = 1; i <= s.n; ++i) {
                double row = 0.0;
                for (std::int32_t j = 1; j <= s.n; ++j) {
                    row += s(i, j);
                    asymmetry = std::max(asymmetry, std::abs(s(i, j) - s(j, i)));
                }
                EXPECT_LT(std::abs(row), 1e-12 * scale) << "row " << i;
            }
            if (moving)
                EXPECT_GT(asymmetry, 1e-3 * scale);  // convection is not symmetric
            else
                EXPECT_EQ(asymmetry, 0.0);
        }
    }
}

TEST(ElemHeat, HeatOfPlasticWorkAndTheZoneLimit)
{
    // At rest the strain rate is clamped to 0.001 and the law gives 1/sqrt(3):
    // the sources sum to -0.8 sigma H / (c rho) 1e6 V (the element system is
    // the heat balance times -1), with c and rho at the clamped point
    // temperature (at most 1200, where c is still c0 = 896).
    const double rate = f32(0.001);
    const double per_volume = f32(0.8) * (1.0 / std::sqrt(3.0)) * rate / (896.0 * 2000.0) * 1e6;
    struct Case {
        std::string name;
        double zone_plane, profile_length;  // zone limit: zone_plane - 0.02 profile_length
        float temperature;
        bool source;
    };
    const Case cases[] = {
        {"top nodes above the limit", 4.0, 10.0, 20.0f, true},
        {"every node below the limit", 5.0, 10.0, 20.0f, false},
        {"top nodes on the limit", 4.0, 0.0, 20.0f, true},
        {"every node just below the limit", 4.000001, 0.0, 20.0f, false},
        {"temperature above 1200", 4.0, 10.0, 1500.0f, true},
    };
    const ElementTypeTable& table = testing_support::built_element_tables().ET_WEDGE15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh3D mesh = solid_fixtures::single_element(testing_support::distorted_wedge());  // z from 1 to 4
        for (auto& r : mesh.result)
            r.temperature = c.temperature;
        ExtrusionTask task = solid_fixtures::mises_task();
        task.zone_plane(1) = c.zone_plane;
        task.profile_length = c.profile_length;
        const HeatSystem s = heat_volume(mesh, table, task);
        if (c.source)
            EXPECT_NEAR(s.rhs_sum(), -per_volume * testing_support::distorted_wedge_volume,
                        rule_digits * per_volume * testing_support::distorted_wedge_volume);
        else
            EXPECT_EQ(s.rhs_sum(), 0.0);
    }
}

TEST(ElemHeatBc, FixesTheNodesWithinAHundredthOfTheTop)
{
    struct Case {
        std::string name;
        bool wedge;
        double z_max;
        std::vector<std::int32_t> fixed;
    };
    const std::vector<Case> cases = {
        {"wedge, top at z_max", true, 1.0, {4, 5, 6, 13, 14, 15}},
        {"wedge, top 0.0099 below z_max", true, 1.0099, {4, 5, 6, 13, 14, 15}},
        {"wedge, top 0.02 below z_max", true, 1.02, {}},
        {"wedge, z_max in the middle", true, 0.0, {4, 5, 6, 10, 11, 12, 13, 14, 15}},
        {"tetrahedron, its ten nodes", false, 0.5, {3, 6, 7, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh3D mesh = solid_fixtures::single_element(c.wedge ? testing_support::reference_wedge()
                                                             : testing_support::reference_tetra());
        const std::int32_t n = 15;
        for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
            mesh.result(k).temperature = static_cast<float>(100 + k);
        ExtrusionTask task;
        task.z_max = c.z_max;
        HeatSystem s = empty_system(n);
        for (std::int32_t j = 1; j <= n; ++j)
            for (std::int32_t i = 1; i <= n; ++i)
                s.EM[static_cast<std::size_t>((j - 1) * n + i - 1)] = i == j ? 4.0 : 1.0 / (i + j);
        HeatSystem expected = s;
        for (std::int32_t k : c.fixed)
            kalvix::elements::APPLY_FIXED_DOF(k, 100.0 + k, n, expected.EM.data(), expected.R.data());
        EXPECT_EQ(kalvix::elements::ELEM_HEAT_BC(1, n, mesh, s.EM.data(), s.R.data(), task), 0);
        EXPECT_EQ(s.EM, expected.EM);
        EXPECT_EQ(s.R, expected.R);
    }
}

// --- Surface exchange --------------------------------------------------------------

struct FaceCase {
    std::string name;
    bool wedge;
    std::int8_t face;
    std::int8_t points;
    std::vector<std::int32_t> face_nodes;
    double area;
    std::vector<std::int8_t> codes;  // of the face nodes
    float temperature;               // at every node
    float friction, velocity_factor;  // first and sixth reals of the face's surface nodes
    double alpha, K;                  // expected coefficients
};

TEST(ElemHeatFace, ExchangeAndFrictionHeatOverTheContactFaces)
{
    const auto& tables = testing_support::built_element_tables();
    const std::vector<std::int32_t> side = {1, 2, 5, 4, 8, 11, 14, 10};  // wedge face 3, area 2 sqrt(2)
    const std::vector<std::int32_t> bottom = {3, 2, 1, 7, 9, 8};          // wedge face 1, area 1/2
    const std::vector<std::int32_t> slant = {1, 2, 3, 5, 6, 7};           // tetrahedron face 1, area sqrt(3)/2
    const double side_area = 2.0 * std::sqrt(2.0), slant_area = std::sqrt(3.0) / 2.0;
    const std::vector<std::int8_t> tool(8, 9);
    const std::vector<std::int8_t> outside(8, 2);
    const std::vector<std::int8_t> one_free = {9, 73, 72, 1, 74, 68, 71, 9};
    const std::vector<FaceCase> cases = {
        {"tool face", true, 3, 9, side, side_area, tool, 300.0f, 0.0f, 0.0f, 2000.0, 400.0},
        {"a free node: air on the whole face", true, 3, 9, side, side_area, one_free, 300.0f, 0.0f, 0.0f, 150.0, 50.0},
        {"no node of either set", true, 3, 9, side, side_area, outside, 300.0f, 0.0f, 0.0f, 2000.0, 400.0},
        {"friction heat at T = K", true, 3, 9, side, side_area, tool, 400.0f, 0.3f, 2.0f, 2000.0, 400.0},
        {"triangular wedge face of 7 points", true, 1, 7, bottom, 0.5, tool, 300.0f, 0.3f, 2.0f, 2000.0, 400.0},
        {"tetrahedron face", false, 1, 7, slant, slant_area, tool, 300.0f, 0.3f, 2.0f, 2000.0, 400.0},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh3D mesh = solid_fixtures::single_element(c.wedge ? testing_support::reference_wedge()
                                                             : testing_support::reference_tetra());
        for (auto& r : mesh.result) {
            r.temperature = c.temperature;
            r.flowStress = 5.0f;
        }
        for (std::size_t r = 0; r < c.face_nodes.size(); ++r) {
            mesh.grid.nodeCode(c.face_nodes[r]) = c.codes[r];
            auto& s = solid_fixtures::make_surface_node(mesh, c.face_nodes[r]);
            s.friction = c.friction;
            s.dvp = c.velocity_factor;
        }
        // Area factors: the area over the sum of the weights (1/2 on a triangle).
        const double weights = c.points == 7 ? 0.5 : 1.0;
        const float area_factor = static_cast<float>(c.area / weights);
        solid_fixtures::add_contact_face(mesh, 1, c.face, c.points, {area_factor, 0.0f, 0.0f});

        ExtrusionTask task = solid_fixtures::mises_task();
        task.temp_third = 2000.0;
        task.temp_tool = 400.0;
        const std::int32_t n = 15;
        HeatSystem s = empty_system(n);
        const auto& faces = c.wedge ? tables.FR_WEDGE15 : tables.FR_TETRA10;
        EXPECT_EQ(kalvix::elements::ELEM_HEAT_FACE(1, n, mesh, faces, s.EM.data(), s.R.data(), task), 0);

        // Uniform temperature: c = 896 and rho = 2000 at every point, h is
        // constant and the rows of the exchanging nodes sum to -h A and
        // -(K h + q_f) A.
        const double cr = 896.0 * 2000.0;
        const double h = c.alpha * 1000.0 / cr;
        const double q_f = (c.friction * 5.0 * c.velocity_factor * 1e6 / cr) * f32(0.9) * c.K / (c.temperature + c.K);
        const double area = static_cast<double>(area_factor) * weights;
        std::vector<bool> exchanges(16, false);
        for (std::size_t r = 0; r < c.face_nodes.size(); ++r) {
            const int family = c.codes[r] >= 64 ? c.codes[r] - 64 : c.codes[r];
            exchanges[static_cast<std::size_t>(c.face_nodes[r])] =
                family == 4 || family == 7 || family == 8 || family == 9 || family == 10;
        }
        double matrix_sum = 0.0;
        for (std::int32_t j = 1; j <= n; ++j)
            for (std::int32_t i = 1; i <= n; ++i) {
                matrix_sum += s(i, j);
                if (!exchanges[static_cast<std::size_t>(i)] || !exchanges[static_cast<std::size_t>(j)]) {
                    ASSERT_EQ(s(i, j), 0.0) << i << ", " << j;
                }
            }
        for (std::int32_t i = 1; i <= n; ++i)
            if (!exchanges[static_cast<std::size_t>(i)]) {
                ASSERT_EQ(s.R[static_cast<std::size_t>(i - 1)], 0.0) << i;
            }
        if (c.codes == tool) {
            EXPECT_NEAR(matrix_sum, -h * area, rule_digits * h * area);
            EXPECT_NEAR(s.rhs_sum(), -(c.K * h + q_f) * area, rule_digits * (c.K * h + q_f) * area);
        }
        if (c.codes == one_free) {
            // The coefficients of the air: the entries of the exchanging nodes
            // are those of the tool face scaled by 150 / 2000, the right-hand
            // side by (50 x 150) / (400 x 2000).
            Mesh3D all_tool = mesh;
            for (std::int32_t node : c.face_nodes)
                all_tool.grid.nodeCode(node) = 9;
            HeatSystem t = empty_system(n);
            kalvix::elements::ELEM_HEAT_FACE(1, n, all_tool, faces, t.EM.data(), t.R.data(), task);
            for (std::int32_t j = 1; j <= n; ++j)
                for (std::int32_t i = 1; i <= n; ++i)
                    if (exchanges[static_cast<std::size_t>(i)] && exchanges[static_cast<std::size_t>(j)]) {
                        EXPECT_NEAR(s(i, j), t(i, j) * 150.0 / 2000.0, 1e-14) << i << ", " << j;
                    }
            for (std::int32_t i = 1; i <= n; ++i)
                if (exchanges[static_cast<std::size_t>(i)]) {
                    EXPECT_NEAR(s.R[static_cast<std::size_t>(i - 1)],
                                t.R[static_cast<std::size_t>(i - 1)] * (50.0 * 150.0) / (400.0 * 2000.0), 1e-12);
                }
        }
    }
}

// --- The whole element system ------------------------------------------------------

// A body cooled through one face by the tool (K = 300, alpha = 5000) and held
// at 450 on its far end (z = z_max = 3), with no heat of plastic work:
// ELEM_MATRIX's element system solved for the temperatures of the element's
// nodes, indexed by node number.  `order` gives the node of each local node,
// and `tool_face` the local number of the face on the tool.
struct CooledBody {
    static constexpr double body = 450.0, tool = 300.0, alpha = 5000.0;
};

std::vector<double> cooled_body_temperatures(const ElementNodes& nodes, const std::vector<std::int32_t>& order,
                                             std::int8_t tool_face, double vz)
{
    Mesh3D mesh = solid_fixtures::single_element(nodes);
    const auto m = static_cast<std::int32_t>(nodes.size());
    for (std::int32_t k = 1; k <= m; ++k) {
        mesh.grid.conn(k, 1) = order[static_cast<std::size_t>(k - 1)];
        const bool corner = k <= (m == 15 ? 6 : 4);
        mesh.grid.nodeCode(k) = static_cast<std::int8_t>((mesh.grid.coord(k).z == 1.0 ? 9 : 0) + (corner ? 64 : 0));
        mesh.result(k).temperature = static_cast<float>(CooledBody::body);
        mesh.result(k).vz = static_cast<float>(vz);
    }
    // The tool face is the triangle of area 7.5: its area factor is the area
    // over the weights' sum 1/2.
    solid_fixtures::add_contact_face(mesh, 1, tool_face, 7, {15.0f, 0.0f, 0.0f});
    ExtrusionTask task = solid_fixtures::mises_task();
    task.zone_plane(1) = 100.0;  // every node below the zone limit
    task.temp_third = CooledBody::alpha;
    task.temp_tool = CooledBody::tool;
    task.z_max = 3.0;

    const auto& tables = testing_support::built_element_tables();
    HeatSystem s = empty_system(15);
    std::vector<std::int32_t> equations(15, 0);
    kalvix::elements::ELEM_MATRIX(s.n, 1, equations.data(), kalvix::elements::kind_heat, mesh, s.EM.data(), s.R.data(),
                                  tables.ET_WEDGE15, tables.FR_WEDGE15, task);
    // The m x m system of the element's nodes, solved through its inverse.
    const auto mm = static_cast<std::size_t>(m * m);
    std::vector<double> A(mm), inverse(mm, 0.0);
    for (std::int32_t j = 1; j <= m; ++j)
        for (std::int32_t i = 1; i <= m; ++i)
            A[static_cast<std::size_t>((j - 1) * m + i - 1)] = s(i, j);
    kalvix::elements::GAUSS_SOLVE(m, A.data(), inverse.data());
    std::vector<double> T(static_cast<std::size_t>(m) + 1, 0.0);
    for (std::int32_t i = 1; i <= m; ++i)
        for (std::int32_t j = 1; j <= m; ++j)
            T[static_cast<std::size_t>(mesh.grid.node(i, 1))] +=
                inverse[static_cast<std::size_t>((j - 1) * m + i - 1)] * s.R[static_cast<std::size_t>(j - 1)];
    return T;
}

// The volume terms count negative whichever way an element's nodes are
// numbered, as the face terms do: the sweep's wedges (det J < 0) and a wedge
// numbered the other way give the same temperatures, which lie between the
// tool's and the body's, and on a straight prism at rest they are the exact
// solution, linear along the axis with the gradient h (T_body - K) / (a + h L).
TEST(ElemHeatSystem, TemperaturesDoNotDependOnTheNodeOrder)
{
    // The prism (testing_support::two_way_prism) on the tool with its bottom:
    // face 1 as numbered, face 2 with its ends exchanged.  The tetrahedron
    // over the same triangle on the tool with its bottom, face 1.
    struct Numbering {
        std::vector<std::int32_t> order;
        std::int8_t tool_face;
    };
    struct Case {
        std::string name;
        ElementNodes nodes;
        Numbering numbered, turned;
        double vz;
    };
    const testing_support::TwoWayElement prism = testing_support::two_way_prism();
    const testing_support::TwoWayElement tetra = testing_support::two_way_tetrahedron();
    const Case cases[] = {
        {"prism at rest", prism.nodes, {prism.order, 1}, {prism.turned, 2}, 0.0},
        {"prism moving towards the tool", prism.nodes, {prism.order, 1}, {prism.turned, 2}, -5.0},
        {"tetrahedron at rest", tetra.nodes, {tetra.order, 1}, {tetra.turned, 1}, 0.0},
    };
    // Diffusivity and exchange coefficient of the law below 1200: k / (c rho)
    // x 1e6 and alpha 1000 / (c rho).
    const double a = 75.0 / (896.0 * 2000.0) * 1e6, h = CooledBody::alpha * 1000.0 / (896.0 * 2000.0);
    const double gradient = h * (CooledBody::body - CooledBody::tool) / (a + 2.0 * h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> T =
            cooled_body_temperatures(c.nodes, c.numbered.order, c.numbered.tool_face, c.vz);
        const std::vector<double> turned = cooled_body_temperatures(c.nodes, c.turned.order, c.turned.tool_face, c.vz);
        for (std::int32_t k = 1; k <= static_cast<std::int32_t>(c.nodes.size()); ++k) {
            const double Tk = T[static_cast<std::size_t>(k)];
            // Rounding of two summation orders in a dense solve of 15 unknowns.
            EXPECT_NEAR(turned[static_cast<std::size_t>(k)], Tk, 1e-10 * CooledBody::body) << "node " << k;
            EXPECT_GT(Tk, CooledBody::tool) << "node " << k;
            EXPECT_LE(Tk, CooledBody::body) << "node " << k;
            if (c.vz == 0.0 && c.nodes.size() == 15) {
                EXPECT_NEAR(Tk, CooledBody::body - gradient * (3.0 - c.nodes.node(k).z), rule_digits * CooledBody::body)
                    << "node " << k;
            }
        }
    }
}

TEST(UpwindWeights, ShapeFunctionsCorrectedAlongTheAxis)
{
    const ElementTypeTable& wedge = testing_support::built_element_tables().ET_WEDGE15;
    const std::size_t size = static_cast<std::size_t>(15 * wedge.point_count);
    const double s[15] = {1, 1, 1, -1, -1, -1, 2, 2, 2, 1, 1, 1, -1, -1, -1};
    for (const double value : {0.0, 5.0, -4.5, 10.0, -20.0}) {
        const double alpha = std::abs(value) <= 5.0 ? 0.0 : (value > 0 ? 1.0 : -1.0) * (1.0 - 5.0 / std::abs(value));
        std::vector<double> W(size), D(size);
        kalvix::elements::UPWIND_WEIGHTS(wedge, W.data(), D.data(), value);
        for (std::int32_t p = 1; p <= wedge.point_count; ++p) {
            const double z = wedge.points(p)(4);
            for (std::int32_t a = 1; a <= 15; ++a) {
                const std::size_t k = static_cast<std::size_t>((p - 1) * 15 + a - 1);
                const double sa = s[a - 1];
                EXPECT_DOUBLE_EQ(W[k], wedge.shape(a, p) + sa * alpha * 0.625 * z * (z * z - 1.0)) << value;
                EXPECT_DOUBLE_EQ(D[k], wedge.dshape_3(a, p) + sa * alpha * 0.625 * (3.0 * z * z - 1.0)) << value;
            }
        }
    }
}

}  // namespace
