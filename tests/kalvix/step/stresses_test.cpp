// Nodal stresses (ELEM_STRESS, LEVY_MISES) and the contact pressure of the
// axial faces (PNORM) on wedge blocks and tetrahedra.
#include "kalvix/elements/material.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/step/nodal_stress.hpp"
#include "platform/f32.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::MaterialLaw;
using kalvix::elements::MaterialTable;
using kalvix::step::ELEM_STRESS;
using kalvix::step::LEVY_MISES;
using kalvix::step::PNORM;
using kalvix::step::RateTensor;
using kalvix::step::StressTensor;
using testing_support::Mesh3D;

using Tensor = std::array<std::array<double, 3>, 3>;

// 32-bit nodal fields and rates: a few units of the last place of a float.
constexpr double float_tol = 1e-5;

using testing_support::built_element_tables;

MaterialLaw builtin_law()
{
    MaterialTable table;
    table.count = kalvix::elements::builtin_material_count;
    table.entries.assign(table.count);
    kalvix::elements::fill_builtin_materials(table);
    return table.entries(1);
}

// A distorted block of 2 x 2 x 2 cells, 4 x 3 x 2 mm, its surface data built
// as CALC_KON_EL and EXTRUD_PAR leave it; the nodes of the top face z = 2 on
// the ram code 10 (74 at corners).
Mesh3D ram_block()
{
    Mesh3D mesh = testing_support::mesh_of_block(
        testing_support::make_wedge_block(2, 2, 2, {4.0, 3.0, 2.0, 0.15, 7}));
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        if (mesh.grid.coord(n).z == 2.0)
            mesh.grid.nodeCode(n) = static_cast<std::int8_t>(n <= mesh.grid.cornerCount ? 74 : 10);
    const auto& t = built_element_tables();
    kalvix::elements::CALC_KON_EL(mesh, t.FR_WEDGE15, t.FR_TETRA10);
    kalvix::elements::EXTRUD_PAR(mesh, t.FR_WEDGE15, t.FR_TETRA10);
    return mesh;
}

// Velocity v = L x at every node; mean stress, viscosity and temperature set
// alike everywhere.
void set_state(Mesh3D& mesh, const Tensor& L, double mean, double viscosity)
{
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        const auto& p = mesh.grid.coord(n);
        const double x[3] = {p.x, p.y, p.z};
        double v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = L[i][0] * x[0] + L[i][1] * x[1] + L[i][2] * x[2];
        auto& r = mesh.result(n);
        r.vx = static_cast<float>(v[0]);
        r.vy = static_cast<float>(v[1]);
        r.vz = static_cast<float>(v[2]);
        r.meanStress = static_cast<float>(mean);
        r.rateDivisor = static_cast<float>(viscosity);
        r.temperature = 450.0f;
        r.effStrain = 0.5f;
    }
}

// A traceless velocity gradient (incompressible) with every rate non-zero.
const Tensor gradient = {{{1.0, 2.0, -1.0}, {0.5, -3.0, 1.0}, {0.25, 0.5, 2.0}}};

// Its strain rates xx, yy, zz, xy, yz, zx (tensor shear components).
std::array<double, 6> rates_of(const Tensor& L)
{
    return {L[0][0], L[1][1], L[2][2], 0.5 * (L[0][1] + L[1][0]), 0.5 * (L[1][2] + L[2][1]),
            0.5 * (L[2][0] + L[0][2])};
}

double effective_rate(const std::array<double, 6>& e)
{
    const double two_thirds = platform::f32(2.0 / 3.0);
    return std::sqrt(two_thirds * ((e[0] - e[1]) * (e[0] - e[1]) + (e[1] - e[2]) * (e[1] - e[2]) +
                                   (e[2] - e[0]) * (e[2] - e[0])) +
                     4.0 * (e[3] * e[3] + e[4] * e[4] + e[5] * e[5]));
}

// n . S . n of the stress 2 mu (e - e_m I) + mean I.
double normal_stress(const std::array<double, 6>& e, double mu, double mean, double nx, double ny, double nz)
{
    const double em = (e[0] + e[1] + e[2]) / 3.0;
    const double s[6] = {2 * mu * (e[0] - em) + mean, 2 * mu * (e[1] - em) + mean, 2 * mu * (e[2] - em) + mean,
                         2 * mu * e[3], 2 * mu * e[4], 2 * mu * e[5]};
    return s[0] * nx * nx + s[1] * ny * ny + s[2] * nz * nz + 2 * s[3] * nx * ny + 2 * s[4] * ny * nz +
           2 * s[5] * nz * nx;
}

TEST(LevyMises, DeviatorFromTheRatesPlusTheMeanStress)
{
    RateTensor rate;
    rate.items = {4.0f, -1.0f, 0.0f, 0.5f, -0.25f, 2.0f, 9.0f, 1.0f};
    StressTensor s;
    s.items = {0, 0, 0, 0, 0, 0, 0, -30.0f};
    LEVY_MISES(s, rate, 10.0);
    const float expected[8] = {30.0f, -70.0f, -50.0f, 10.0f, -5.0f, 40.0f, 0.0f, -30.0f};
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(s(i), expected[i - 1]) << i;

    // Zero viscosity: the mean stress alone on the normal components.
    LEVY_MISES(s, rate, 0.0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(s(i), -30.0f);
    for (int i = 4; i <= 6; ++i)
        EXPECT_EQ(s(i), 0.0f);
}

TEST(NodalStrainRates, LinearFieldIsExactOnWedgesAndTetrahedra)
{
    // The tetrahedron's point weights sum to 1/6: without its own averaging
    // its rates would come out at a sixth.
    const struct {
        const char* what;
        Mesh3D mesh;
    } cases[] = {
        {"distorted wedge block", ram_block()},
        {"distorted tetrahedron", testing_support::single_element_mesh(testing_support::distorted_tetra())},
        {"distorted wedge", testing_support::single_element_mesh(testing_support::distorted_wedge())},
    };
    const std::array<double, 6> e = rates_of(gradient);
    const double h = effective_rate(e);
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        set_state(c.mesh, gradient, 0.0, 1.0);
        const auto rates = kalvix::step::nodal_strain_rates(c.mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10);
        ASSERT_EQ(rates.size(), static_cast<std::size_t>(c.mesh.grid.nodeCount));
        for (const RateTensor& r : rates) {
            for (int k = 1; k <= 6; ++k)
                EXPECT_NEAR(r(k), e[static_cast<std::size_t>(k - 1)], float_tol * 4.0) << k;
            EXPECT_NEAR(r(7), h, float_tol * h);
            EXPECT_NEAR(r(8), 0.0, float_tol * 4.0);
        }
    }
}

TEST(ElemStress, LinearFieldGivesTheLevyMisesNormalStress)
{
    const double mu = 2.5, mean = -40.0;
    const std::array<double, 6> e = rates_of(gradient);
    for (Mesh3D mesh : {ram_block(), testing_support::single_element_mesh(testing_support::distorted_tetra())}) {
        set_state(mesh, gradient, mean, mu);
        ExtrusionTask task;
        ELEM_STRESS(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, task);
        ASSERT_GT(mesh.surfCount, 0);
        for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
            const auto& sn = mesh.surfNode(s);
            const double expected = normal_stress(e, mu, mean, sn.nx, sn.ny, sn.nz);
            EXPECT_NEAR(sn.normalStress, expected, float_tol * 40.0) << "surface node " << s;
        }
    }
}

TEST(ElemStress, HydrostaticStateGivesTheRamPressureAndForceInNewtons)
{
    const double p = 75.0;
    Mesh3D mesh = ram_block();
    set_state(mesh, Tensor{}, -p, 3.0);
    ExtrusionTask task;
    task.section_area(1) = 12.0;
    ELEM_STRESS(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, task);
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s)
        EXPECT_NEAR(mesh.surfNode(s).normalStress, -p, float_tol * p) << "surface node " << s;
    EXPECT_NEAR(task.axial_pressure, -p, float_tol * p);
    EXPECT_NEAR(task.axial_force, -p * 12.0, float_tol * p * 12.0);
}

TEST(ElemStress, SectionAreaAndRamNodesChooseTheForce)
{
    const double p = 10.0;
    const double tiny = 1.0e-6;  // below the 1e-5 that counts as an area
    const struct {
        const char* what;
        std::array<double, 3> areas;
        bool ram_nodes;
        double force, pressure;
    } cases[] = {
        {"the last area above 1e-5", {5.0, 7.0, 9.0}, true, -p * 9.0, -p},
        {"the first alone", {5.0, tiny, tiny}, true, -p * 5.0, -p},
        {"no area: no force", {tiny, tiny, 0.0}, true, 0.0, -p},
        {"no ram node", {5.0, 7.0, 9.0}, false, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh3D mesh = ram_block();
        if (!c.ram_nodes)
            for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
                mesh.grid.nodeCode(n) = static_cast<std::int8_t>(mesh.grid.nodeCode(n) & ~8);  // 10 -> 2, 74 -> 66
        set_state(mesh, Tensor{}, -p, 1.0);
        ExtrusionTask task;
        for (int k = 1; k <= 3; ++k)
            task.section_area(k) = c.areas[static_cast<std::size_t>(k - 1)];
        ELEM_STRESS(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, task);
        EXPECT_NEAR(task.axial_force, c.force, float_tol * 100.0);
        EXPECT_NEAR(task.axial_pressure, c.pressure, float_tol * p);
    }
}

TEST(ElemStress, NodeInNoElementGetsZeroRates)
{
    // A tetrahedron with one more node that no element names.
    const auto t = testing_support::distorted_tetra();
    std::vector<kalvix::model::Point3> points;
    for (std::size_t k = 0; k < t.size(); ++k)
        points.push_back({t.x[k], t.y[k], t.z[k]});
    points.push_back({9.0, 9.0, 9.0});
    testing_support::SolidNodes nodes{};
    for (int k = 0; k < 10; ++k)
        nodes[static_cast<std::size_t>(k)] = k + 1;
    Mesh3D mesh = testing_support::mesh_of_solids(points, 4, {nodes});
    set_state(mesh, gradient, -5.0, 1.0);
    const auto rates = kalvix::step::nodal_strain_rates(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10);
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(rates[10](k), 0.0f) << k;
    ExtrusionTask task;
    ELEM_STRESS(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, task);
    EXPECT_EQ(task.axial_force, 0.0);
}

TEST(Pnorm, HydrostaticStateGivesThePressureAndTheForceInMeganewtons)
{
    const double p = 75.0;
    Mesh3D mesh = ram_block();
    set_state(mesh, Tensor{}, -p, 1.0);
    ExtrusionTask task;
    task.law = builtin_law();
    ASSERT_EQ(PNORM(mesh, built_element_tables().FR_WEDGE15, task), 0);
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const auto& face = mesh.contElem(c);
        for (std::int32_t k = 1; k <= face.pointCount; ++k)
            EXPECT_NEAR(face.ptWork(k), -p, float_tol * p) << "face " << c << " point " << k;
    }
    // The top face 4 x 3 mm is the only one with nz = 1.
    EXPECT_NEAR(task.axial_pressure, -p, float_tol * p);
    EXPECT_NEAR(task.axial_force, -p * 12.0 / 1.0e6, float_tol * p * 12.0 / 1.0e6);
}

// The viscosity of the solution at the corners: `top` at the corners on the
// ram face z = 2, `below` at the other corners; the mid-side nodes, which no
// vertex function reaches, hold a value far from both.
void set_corner_viscosities(Mesh3D& mesh, double top, double below)
{
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        mesh.result(n).rateDivisor = 1.0e6f;
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e)
        for (int k = 1; k <= 6; ++k) {
            const std::int32_t n = mesh.grid.node(k, e);
            mesh.result(n).rateDivisor = static_cast<float>(mesh.grid.coord(n).z == 2.0 ? top : below);
        }
}

TEST(Pnorm, StressOfTheSolutionsViscosityAtEveryFacePoint)
{
    // A linear field: rates alike at every point.  The deviator is that of the
    // corner viscosities under the vertex functions, with which the velocities
    // were solved, not the flow law's at the point's rate: where the body
    // moves nearly rigidly (a rate of 0.01 of the deforming field's), flow
    // stress over rate would put a deviator of the full flow stress on the
    // ram face.  On the ram face (the upper faces of the top wedges) only the
    // upper corners' viscosity counts.
    struct Case {
        const char* name;
        double scale;  // of the velocity gradient
        double top, below;
    };
    const Case cases[] = {{"deforming", 1.0, 2.5, 2.5}, {"nearly rigid", 0.01, 2.5, 2.5},
                          {"stiffer below", 1.0, 2.5, 40.0}};
    const double mean = -20.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tensor grad = gradient;
        for (auto& row : grad)
            for (double& g : row)
                g *= c.scale;
        Mesh3D mesh = ram_block();
        set_state(mesh, grad, mean, 1.0);
        set_corner_viscosities(mesh, c.top, c.below);
        ExtrusionTask task;
        task.law = builtin_law();
        const std::array<double, 6> e = rates_of(grad);
        double rate = effective_rate(e), strain = 0.5, temperature = 450.0, sigma = 0.0, flow_mu = 0.0;
        kalvix::elements::FLOW_STRESS(rate, strain, temperature, sigma, flow_mu, task.law);
        PNORM(mesh, built_element_tables().FR_WEDGE15, task);

        double force = 0.0, area = 0.0;
        for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
            const auto& face = mesh.contElem(f);
            const auto& rule = built_element_tables().FR_WEDGE15(face.face);
            for (std::int32_t k = 1; k <= face.pointCount; ++k) {
                const double nx = face.ptFrame(1)(k), ny = face.ptFrame(2)(k), nz = face.ptFrame(3)(k);
                const bool axial = nz >= platform::f32(0.999);
                if (!axial && c.top != c.below)
                    continue;
                const double expected = normal_stress(e, c.top, mean, nx, ny, nz);
                EXPECT_NEAR(face.ptWork(k), expected, float_tol * (4.0 * c.top + std::abs(mean)))
                    << "face " << f << " point " << k;
                if (axial) {
                    force += face.ptMeasure(k) * expected * rule.weights(k);
                    area += face.ptMeasure(k) * rule.weights(k);
                }
            }
        }
        EXPECT_NEAR(task.axial_force, force / 1.0e6, float_tol * std::abs(force) / 1.0e6);
        EXPECT_NEAR(task.axial_pressure, force / area, float_tol * std::abs(force / area));
        // The flow law's deviator differs by far more than the tolerance.
        EXPECT_GT(std::abs(normal_stress(e, flow_mu, mean, 0, 0, 1) - force / area), 1.0);
    }
}

TEST(Pnorm, NoAxialFacePointGivesZeroForceAndPressure)
{
    // Tetrahedra are passed over: their faces keep what they held, and no
    // point adds to the sums (0, not 0 / 0).
    Mesh3D mesh = testing_support::single_element_mesh(testing_support::distorted_tetra());
    set_state(mesh, Tensor{}, -5.0, 1.0);
    for (std::int32_t c = 1; c <= mesh.contCount; ++c)
        mesh.contElem(c).ptWork.assign(mesh.contElem(c).pointCount, 123.0f);
    ExtrusionTask task;
    task.law = builtin_law();
    task.axial_force = task.axial_pressure = std::numeric_limits<double>::quiet_NaN();
    PNORM(mesh, built_element_tables().FR_WEDGE15, task);
    EXPECT_EQ(task.axial_force, 0.0);
    EXPECT_EQ(task.axial_pressure, 0.0);
    for (std::int32_t c = 1; c <= mesh.contCount; ++c)
        EXPECT_EQ(mesh.contElem(c).ptWork(1), 123.0f);
}

}  // namespace
