// Rheology of the mesh: the first estimate, the averages of a step and the
// first velocity field.
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/rheology.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::FLOW_STRESS;
using kalvix::elements::INIT_VELOCITY_3D;
using kalvix::elements::MaterialLaw;
using kalvix::elements::MaterialTable;
using kalvix::elements::DivRecord;
using kalvix::elements::ELEM_REOLOG;
using kalvix::elements::ElementTypeTable;
using kalvix::elements::RateTensor;
using kalvix::elements::REOLOG;
using kalvix::elements::REOLOG_AVER;
using kalvix::elements::REOLOG_FIRST;
using kalvix::elements::viscosity_range;
using testing_support::Mesh3D;

using platform::f32;

MaterialLaw builtin_law(std::int32_t entry)
{
    MaterialTable table;
    table.count = kalvix::elements::builtin_material_count;
    table.entries.assign(table.count);
    kalvix::elements::fill_builtin_materials(table);
    return table.entries(entry);
}

// A column of 1 x 1 x 30 mm from z = 100 in six layers: node levels every 2.5 mm.
Mesh3D unit_column()
{
    return testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 6, {1.0, 1.0, 30.0}),
                                          {0.0, 0.0, 100.0});
}

// Two zones: profile 100..110, container 110..130; areas 25 and 100.
ExtrusionTask two_zone_task()
{
    ExtrusionTask task;
    task.zone_base = 100.0;
    task.zone_plane(1) = 110.0;
    task.zone_plane(2) = 130.0;
    task.zone_plane(3) = 0.0;
    task.section_area(1) = 25.0;
    task.section_area(2) = 100.0;
    task.extrusion_velocity = 2.0;
    task.law = builtin_law(7);
    return task;
}

TEST(InitVelocity, ProfileSpeedBelowTheDiePlaneAndCodesHoldingVz)
{
    Mesh3D mesh = unit_column();
    ExtrusionTask task = two_zone_task();
    // Codes that clear vz: 2, 3, 7, 8, 9 and their +64 forms; the others keep it.
    const int held[] = {2, 3, 7, 8, 9, 66, 67, 71, 72, 73};
    const int free[] = {0, 1, 4, 5, 6, 10, 11, 12, 64, 65, 68, 69, 70, 74, 75, 76};
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        mesh.result(i).vx = 7.0f;
        mesh.result(i).meanStress = -3.0f;
    }
    for (const auto& codes : {std::vector<int>(std::begin(held), std::end(held)),
                              std::vector<int>(std::begin(free), std::end(free))}) {
        for (int code : codes) {
            for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
                mesh.grid.nodeCode(i) = static_cast<std::int8_t>(code);
            INIT_VELOCITY_3D(mesh, task);
            const bool clears = std::find(std::begin(held), std::end(held), code) != std::end(held);
            for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
                const double z = mesh.grid.coord(i).z;
                const auto& r = mesh.result(i);
                // A1 v_p = A_max v_e: 25 v_p = 100 x 2; the die plane itself moves at v_p.
                const float expected = clears ? 0.0f : (z > 110.0 ? -2.0f : -8.0f);
                ASSERT_EQ(r.vz, expected) << code << " at z " << z;
                ASSERT_EQ(r.vx, 0.0f);
                ASSERT_EQ(r.vy, 0.0f);
                ASSERT_EQ(r.meanStress, z > 110.0 ? -3.0f : 0.0f) << z;
            }
        }
    }
}

TEST(InitVelocity, LargestFirstAreaMovesEverythingAtTheRamSpeed)
{
    Mesh3D mesh = unit_column();
    ExtrusionTask task = two_zone_task();
    task.section_area(1) = 400.0;
    INIT_VELOCITY_3D(mesh, task);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        EXPECT_EQ(mesh.result(i).vz, -2.0f);
}

TEST(InitVelocityDeath, ZeroFirstAreaStops)
{
    Mesh3D mesh = unit_column();
    ExtrusionTask task = two_zone_task();
    task.section_area(1) = 0.0;
    EXPECT_EXIT(INIT_VELOCITY_3D(mesh, task), testing::ExitedWithCode(1),
                testing::HasSubstr("INIT_VELOCITY_3D: section_area(1) is 0"));
}

// Flow stress and viscosity of the law at one point, as REOLOG_FIRST asks.
void flow_at(const MaterialLaw& law, double rate, double eps, double T, double& flow, double& visc)
{
    FLOW_STRESS(rate, eps, T, flow, visc, law);
}

TEST(ReologFirst, TwoZoneEstimateCommonViscosityAndVelocities)
{
    Mesh3D mesh = unit_column();
    ExtrusionTask task = two_zone_task();
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.result(i).temperature = 300.0f;
    REOLOG_FIRST(mesh, task);

    // lambda = 100 / (125 - 100) = 4; r = lambda / ((z2 - z1) / (lambda v 0.2)).
    const double lambda = 4.0, r = lambda / (20.0 / (lambda * 2.0 * f32(0.2))), rmin = f32(0.01) * r;
    double largest = 0.0, smallest = 1e30;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const double z = mesh.grid.coord(i).z;
        const double eps = z <= 110.0 ? lambda : (130.0 - z) * lambda / 20.0 + f32(0.01);
        const double rate = z <= 110.0 ? (z - 100.0) / 10.0 * r + rmin : (130.0 - z) * r / 20.0 + rmin;
        double flow = 0.0, visc = 0.0;
        flow_at(task.law, rate, eps, 300.0, flow, visc);
        largest = std::max(largest, static_cast<double>(static_cast<float>(visc)));
        smallest = std::min(smallest, static_cast<double>(static_cast<float>(visc)));
        const auto& n = mesh.result(i);
        EXPECT_FLOAT_EQ(n.effStrain, static_cast<float>(eps)) << z;
        EXPECT_FLOAT_EQ(n.flowStress, static_cast<float>(flow)) << z;
        EXPECT_EQ(n.meanStress, z <= 110.0 ? 0.0f : static_cast<float>(-10.0 * flow)) << z;
        EXPECT_EQ(n.vz, z <= 110.0 ? -8.0f : -2.0f) << z;
    }
    // The two cases the zones are built from: strain 4 at or below plane 1,
    // 0.01 on plane 2 (the strain beyond the flow law's range is kept).
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const double z = mesh.grid.coord(i).z;
        if (z <= 110.0) {
            EXPECT_EQ(mesh.result(i).effStrain, 4.0f);
        }
        if (z == 130.0) {
            EXPECT_EQ(mesh.result(i).effStrain, 0.01f);
        }
    }
    EXPECT_FLOAT_EQ(task.visc_max, largest);
    EXPECT_FLOAT_EQ(task.visc_min, smallest);
    EXPECT_LT(task.visc_min, task.visc_max);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        EXPECT_EQ(mesh.result(i).rateDivisor, static_cast<float>(task.visc_max));
}

TEST(ReologFirst, ThreeZoneRulesEachReplacingTheOneBefore)
{
    // Zones 100..110, 110..120, 120..130; areas 20, 40, 80: lambda1 = 80 / 40 = 2,
    // lambda2 = 80 / 20 = 4.
    Mesh3D mesh = unit_column();
    ExtrusionTask task = two_zone_task();
    task.zone_plane(2) = 120.0;
    task.zone_plane(3) = 130.0;
    task.section_area(1) = 20.0;
    task.section_area(2) = 40.0;
    task.section_area(3) = 80.0;
    REOLOG_FIRST(mesh, task);
    const struct {
        double z;
        float strain;
    } cases[] = {
        {100.0, 4.0f},                              // zone 1: lambda2
        {110.0, 4.0f},                              // plane 1: the middle rule, f = 1
        {115.0, 3.0f},                              // halfway from lambda2 to lambda1
        {120.0, 2.0f},                              // plane 2: the middle rule, not lambda1 + 0.01
        {125.0, static_cast<float>(1.0 + f32(0.01))},  // halfway down the top zone
        {130.0, 0.01f},                             // top plane
    };
    for (const auto& c : cases)
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            if (mesh.grid.coord(i).z == c.z) {
                EXPECT_FLOAT_EQ(mesh.result(i).effStrain, c.strain) << c.z;
            }
}

TEST(ReologFirstDeath, ZeroDenominatorsStopNamingTheValue)
{
    const struct {
        const char* message;
        void (*spoil)(ExtrusionTask&);
    } cases[] = {
        {"REOLOG_FIRST: the sum of the section areas less the largest", [](ExtrusionTask& t) { t.section_area(1) = 0.0; }},
        {"REOLOG_FIRST: zone_plane(2) - zone_plane(1) is 0", [](ExtrusionTask& t) { t.zone_plane(2) = 110.0; }},
        {"REOLOG_FIRST: zone_plane(1) - zone_base is 0", [](ExtrusionTask& t) { t.zone_plane(1) = 100.0; }},
        {"REOLOG_FIRST: extrusion_velocity is 0", [](ExtrusionTask& t) { t.extrusion_velocity = 0.0; }},
        {"REOLOG_FIRST: the smallest of section_area(1..3) is 0",
         [](ExtrusionTask& t) {
             t.zone_plane(3) = 140.0;
             t.section_area(3) = 0.0;
         }},
    };
    for (const auto& c : cases) {
        Mesh3D mesh = unit_column();
        ExtrusionTask task = two_zone_task();
        c.spoil(task);
        EXPECT_EXIT(REOLOG_FIRST(mesh, task), testing::ExitedWithCode(1), testing::HasSubstr(c.message)) << c.message;
    }
}

TEST(ReologAver, SurfaceMeanOrAllNodeMeanAndTemperatureExtremes)
{
    Mesh3D mesh = unit_column();
    ExtrusionTask task;
    double surface_sum = 0.0, all_sum = 0.0;
    std::int32_t surface = 0;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        auto& r = mesh.result(i);
        r.flowStress = static_cast<float>(10 + i % 7);
        r.temperature = static_cast<float>(i == 3 ? 500 : i == 5 ? 400 : 450 + i % 20);
        all_sum += r.flowStress;
        if (mesh.grid.surfIndex(i) > 0) {
            surface_sum += r.flowStress;
            ++surface;
        }
    }
    ASSERT_LT(surface, mesh.grid.nodeCount);  // the column has inner nodes
    REOLOG_AVER(mesh, task);
    EXPECT_DOUBLE_EQ(task.mean_flow_stress, surface_sum / surface);
    EXPECT_EQ(task.temp_max, 500.0);
    EXPECT_EQ(task.temp_min, 400.0);

    // Without surface nodes (codes 0 and 64 only) the mean runs over all nodes.
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.grid.nodeCode(i) = static_cast<std::int8_t>(i % 2 ? 0 : 64);
    REOLOG_AVER(mesh, task);
    EXPECT_DOUBLE_EQ(task.mean_flow_stress, all_sum / mesh.grid.nodeCount);
}

// ELEM_REOLOG on one element of the given nodes and a velocity field.
template <class Field>
void element_rates(const testing_support::ElementNodes& nodes, const ElementTypeTable& type, Field field,
                   RateTensor& rates, double& volume, DivRecord& div)
{
    std::vector<double> vx, vy, vz;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const auto v = field(nodes.x[k], nodes.y[k], nodes.z[k]);
        vx.push_back(v[0]);
        vy.push_back(v[1]);
        vz.push_back(v[2]);
    }
    ELEM_REOLOG(nodes.x.data(), nodes.y.data(), nodes.z.data(), type, vx.data(), vy.data(), vz.data(), rates, volume,
                div);
}

TEST(ElemReolog, VolumesAndRatesOfLinearFieldsOnDistortedElements)
{
    const auto& tables = testing_support::built_element_tables();
    double tetra_weights = 0.0;
    for (std::int32_t g = 1; g <= tables.ET_TETRA10.point_count; ++g)
        tetra_weights += tables.ET_TETRA10.weights(g);
    // Fields and their exact rates: e_xx, e_yy, e_zz, e_xy, e_yz, e_zx and H.
    struct Field {
        const char* what;
        std::array<double, 3> (*v)(double, double, double);
        double rates[7];
    };
    const double two_thirds = f32(2.0 / 3.0);
    const Field fields[] = {
        {"stretch x, y, squeeze z", [](double x, double y, double z) { return std::array<double, 3>{x, y, -2 * z}; },
         {1, 1, -2, 0, 0, 0, std::sqrt(two_thirds * 18.0)}},
        {"shear", [](double, double y, double z) { return std::array<double, 3>{y + 2 * z, 0.0, 0.0}; },
         {0, 0, 0, 0.5, 0, 1.0, std::sqrt(4.0 * 1.25)}},
        {"rigid rotation", [](double x, double y, double) { return std::array<double, 3>{-y, x, 3.0}; },
         {0, 0, 0, 0, 0, 0, 0}},
    };
    const struct {
        const char* what;
        testing_support::ElementNodes nodes;
        const ElementTypeTable& type;
        double volume, weights;
    } elements[] = {
        {"wedge", testing_support::distorted_wedge(), tables.ET_WEDGE15, testing_support::distorted_wedge_volume, 1.0},
        {"tetrahedron", testing_support::distorted_tetra(), tables.ET_TETRA10, testing_support::distorted_tetra_volume,
         tetra_weights},
    };
    for (const auto& el : elements)
        for (const auto& f : fields) {
            RateTensor rates;
            double volume = 0.0;
            DivRecord div;
            element_rates(el.nodes, el.type, f.v, rates, volume, div);
            // The rules hold single-precision digits: about 1e-7 relative.
            EXPECT_NEAR(volume, el.volume, 1e-6 * el.volume) << el.what;
            for (int c = 1; c <= 7; ++c)
                EXPECT_NEAR(rates(c) / el.weights, f.rates[c - 1], 1e-5) << el.what << ", " << f.what << ", sum " << c;
            // Divergence-free: the volumetric extremes and the mean rate vanish.
            EXPECT_NEAR(div.min, 0.0, 1e-5) << el.what << ", " << f.what;
            EXPECT_NEAR(div.max, 0.0, 1e-5) << el.what << ", " << f.what;
            EXPECT_NEAR(div.sum, 0.0, 1e-5);
            EXPECT_NEAR(rates(8), 0.0, 1e-6);
            EXPECT_GE(div.point_min, 1);
            EXPECT_GE(div.point_max, 1);
        }
}

TEST(ElemReolog, VolumetricExtremesAndTheirPoints)
{
    // div v = 2 + 2x on the reference wedge (x = L1 from 0 to 1): the point of
    // largest L1 holds the largest rate, of smallest L1 the smallest.
    const auto& tables = testing_support::built_element_tables();
    const ElementTypeTable& t = tables.ET_WEDGE15;
    RateTensor rates;
    double volume = 0.0;
    DivRecord div;
    element_rates(testing_support::reference_wedge(), t,
                  [](double x, double y, double) { return std::array<double, 3>{x * x, 2 * y, 0.0}; }, rates, volume,
                  div);
    double lo = 1e9, hi = -1e9;
    for (std::int32_t g = 1; g <= t.point_count; ++g) {
        lo = std::min(lo, t.points(g)(1));
        hi = std::max(hi, t.points(g)(1));
    }
    EXPECT_NEAR(div.min, 2 + 2 * lo, 1e-6);
    EXPECT_NEAR(div.max, 2 + 2 * hi, 1e-6);
    EXPECT_EQ(t.points(div.point_min)(1), lo);
    EXPECT_EQ(t.points(div.point_max)(1), hi);
    EXPECT_NEAR(div.sum, 2 + 2.0 / 3.0, 1e-6);  // the mean of 2 + 2 L1 over the triangle
}

// A block of n x n x nz cells of wedges, 20 x 20 mm from z = 100, 10 mm per
// layer, built-in entry 7 (von Mises: flow 1/sqrt 3 whatever the rate,
// viscosity flow / rate).
struct RheologyCase {
    Mesh3D mesh;
    ExtrusionTask task;

    RheologyCase(std::int32_t nz, double distortion, std::int32_t n = 2)
        : mesh(testing_support::mesh_of_block(
              testing_support::make_wedge_block(n, n, nz, {20.0, 20.0, 10.0 * nz, distortion}), {0.0, 0.0, 100.0}))
    {
        task.law = builtin_law(7);
        task.zone_base = 0.0;  // below the block: no node at the profile end
        task.zone_plane(2) = 150.0;
        task.zone_plane(3) = 160.0;
        testing_support::built_element_tables();
    }
    template <class Field>
    void set_velocities(Field field)
    {
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const auto& p = mesh.grid.coord(i);
            const auto v = field(p.x, p.y, p.z);
            mesh.result(i).vx = static_cast<float>(v[0]);
            mesh.result(i).vy = static_cast<float>(v[1]);
            mesh.result(i).vz = static_cast<float>(v[2]);
        }
    }
    double run()
    {
        double change = 0.0;
        REOLOG(mesh, task, kalvix::elements::element_tables().ET_WEDGE15, change);
        return change;
    }
};

// Flow stress and viscosity of a law at one rate, strain and temperature.
std::array<double, 2> law_at(const MaterialLaw& law, double rate, double strain = 0.5, double T = 400.0)
{
    double flow = 0.0, visc = 0.0;
    FLOW_STRESS(rate, strain, T, flow, visc, law);
    return {flow, visc};
}

TEST(Reolog, UniformRateOnADistortedBlockAndAnUnchangedSecondCall)
{
    RheologyCase c(2, 0.2);
    c.set_velocities([](double x, double y, double z) { return std::array<double, 3>{x / 2, y / 2, -z}; });
    for (std::int32_t i = 1; i <= c.mesh.grid.nodeCount; ++i) {
        c.mesh.result(i).effStrain = 0.5f;
        c.mesh.result(i).temperature = 400.0f;
    }
    // Every element's mean effective strain rate: sqrt(2/3 x 4.5), 2/3 in
    // single precision; its volume that of the block's wedge.
    const auto& g = c.mesh.grid;
    const auto block = testing_support::make_wedge_block(2, 2, 2, {20.0, 20.0, 20.0, 0.2});
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        testing_support::ElementNodes nodes;
        for (int k = 1; k <= 15; ++k) {
            nodes.x.push_back(g.coord(g.node(k, e)).x);
            nodes.y.push_back(g.coord(g.node(k, e)).y);
            nodes.z.push_back(g.coord(g.node(k, e)).z);
        }
        RateTensor rates;
        double volume = 0.0;
        DivRecord div;
        element_rates(nodes, kalvix::elements::element_tables().ET_WEDGE15,
                      [](double x, double y, double z) { return std::array<double, 3>{x / 2, y / 2, -z}; }, rates,
                      volume, div);
        // The components are summed in 32 bits over terms up to a hundred times
        // larger (vz is about -110 here): a few units of 1e-7.
        ASSERT_NEAR(rates(7), 1.7320508, 2e-6) << e;
        const double exact = testing_support::wedge_volume(block, e);
        ASSERT_NEAR(volume, exact, 1e-6 * exact);
    }

    c.mesh.result(1).rateDivisor = 5.0f;  // the incoming viscosities do not matter
    c.run();
    const auto at = law_at(c.task.law, 1.7320508);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        EXPECT_FLOAT_EQ(c.mesh.result(i).flowStress, static_cast<float>(at[0])) << i;
        // One rate everywhere: the power mean of a node is that rate (the
        // element rates summed in 32 bits, a few units of 1e-7 apart).
        EXPECT_NEAR(c.mesh.result(i).rateDivisor, at[1], 2e-6 * at[1]) << i;
    }
    EXPECT_NEAR(c.task.visc_max, at[1], 2e-6 * at[1]);
    EXPECT_NEAR(c.task.visc_min, at[1], 2e-6 * at[1]);
    EXPECT_EQ(c.task.z_max, 160.0);
    EXPECT_NEAR(c.task.div_point_min, -0.0, 1e-5);
    EXPECT_NEAR(c.task.div_point_max, 0.0, 1e-5);
    EXPECT_NEAR(c.task.div_elem_min, 0.0, 1e-5);
    EXPECT_NEAR(c.task.div_elem_max, 0.0, 1e-5);

    EXPECT_EQ(c.run(), 0.0);
}

TEST(Reolog, ChangeAgainstTheCommonViscosityOfTheFirstEstimate)
{
    RheologyCase c(2, 0.0);
    c.set_velocities([](double x, double y, double z) { return std::array<double, 3>{x / 2, y / 2, -z}; });
    for (std::int32_t i = 1; i <= c.mesh.grid.nodeCount; ++i)
        c.mesh.result(i).rateDivisor = 3.0f;
    const double change = c.run();
    double mean = 0.0;
    for (std::int32_t i = 1; i <= c.mesh.grid.nodeCount; ++i)
        mean += c.mesh.result(i).rateDivisor;
    mean /= c.mesh.grid.nodeCount;
    EXPECT_DOUBLE_EQ(change, std::fabs(mean - 3.0) / (3.0 + f32(1.0e-6)));
}

// Three layers: the lower two at the fast rate, the top one slow, 20000 times
// slower (its viscosity above the cap).  vz is continuous and linear in every layer; H = sqrt(2/3 x 2)
// |dvz/dz|.  (Zero at the interface z = 120, so that the slow layer's small
// slope survives the 32-bit node velocities.)
std::array<double, 3> layered(double, double, double z)
{
    const double fast = 10.0, slow = 0.0005;
    return {0.0, 0.0, -(z <= 120.0 ? fast : slow) * (z - 120.0)};
}

// The lower two layers at the fast rate, the top one at rest.
std::array<double, 3> layer_at_rest(double, double, double z)
{
    return {0.0, 0.0, z <= 120.0 ? -10.0 * (z - 120.0) : 0.0};
}

TEST(Reolog, PowerMeanOfTheRatesAndACapOnTheRangeOfViscosities)
{
    RheologyCase c(3, 0.0);
    c.set_velocities(layer_at_rest);
    c.run();
    const double h = std::sqrt(f32(2.0 / 3.0) * 2.0);
    const double fast = law_at(c.task.law, 10.0 * h)[1];
    // Nodes average the rates of their elements: a few units of the last
    // place of 32 bits apart.
    EXPECT_NEAR(c.task.visc_min, fast, 1e-6 * fast);
    EXPECT_FLOAT_EQ(c.task.visc_max, static_cast<float>(viscosity_range * c.task.visc_min));
    for (std::int32_t i = 1; i <= c.mesh.grid.nodeCount; ++i) {
        const double z = c.mesh.grid.coord(i).z;
        const float visc = c.mesh.result(i).rateDivisor;
        if (z > 120.0) {
            // At rest (the top nodes have the rate 0): the flow law's
            // viscosity there lies far above the cap.
            EXPECT_EQ(visc, static_cast<float>(c.task.visc_max)) << z;
        } else {
            // The interface too: the power mean of the fast rate and the
            // rate 0 around it is the fast rate (a volume mean would halve
            // it and double the viscosity).
            EXPECT_NEAR(visc, fast, 1e-6 * fast) << z;
        }
    }
}

TEST(Reolog, ProfileEndSpreadsTheLargestViscosityOverItsElements)
{
    for (bool marked : {false, true}) {
        // One column of cells: elements 1 and 2 are the bottom layer.
        RheologyCase c(3, 0.0, 1);
        c.task.zone_base = 100.0;  // the bottom of the block
        c.set_velocities(layered);
        auto& g = c.mesh.grid;
        std::set<std::int32_t> only_first;
        for (int k = 1; k <= 15; ++k)
            only_first.insert(g.node(k, 1));
        for (int k = 1; k <= 15; ++k)
            only_first.erase(g.node(k, 2));
        // Element 1 with its corner entries stored negative: the signed compare
        // no longer finds it from its corners.
        if (marked)
            for (int k = 1; k <= 6; ++k)
                g.conn(k, 1) = -g.conn(k, 1);
        c.run();
        const auto largest = static_cast<float>(c.task.visc_max);
        const double fast = c.task.visc_min;
        // The interface nodes: the power mean of the two layers' rates F and S
        // over elements of equal volume, (F^2 + S^2) / (F + S).
        const double h = std::sqrt(f32(2.0 / 3.0) * 2.0), F = 10.0 * h, S = 0.0005 * h;
        const double interface = law_at(c.task.law, (F * F + S * S) / (F + S))[1];
        ASSERT_FLOAT_EQ(largest, static_cast<float>(viscosity_range * fast));  // the slow layer, capped
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            const double z = g.coord(i).z;
            const float visc = c.mesh.result(i).rateDivisor;
            const std::string where = std::to_string(i) + " at " + std::to_string(z) + (marked ? ", marked" : "");
            if (z == 100.0 || z > 120.0 || (z <= 110.0 && !(marked && only_first.count(i))))
                EXPECT_EQ(visc, largest) << where;  // the end, its elements, the slow layer
            else if (z < 120.0)
                EXPECT_NEAR(visc, fast, 1e-6 * fast) << where;  // the fast layer
            else
                EXPECT_NEAR(visc, interface, 1e-6 * interface) << where;
        }
    }
}

// Rates within a factor 4 of each other: no node reaches the cap of
// viscosity_range times the smallest viscosity.  The profile end is held as stiff as the stiffest
// node, the slow layer, whatever the order of its nodes.
TEST(Reolog, ProfileEndIsAsStiffAsTheStiffestNode)
{
    RheologyCase c(3, 0.0, 1);
    c.task.zone_base = 100.0;  // the bottom of the block
    c.set_velocities([](double, double, double z) { return std::array<double, 3>{0.0, 0.0, -(z <= 120.0 ? 4.0 : 1.0) * (z - 120.0)}; });
    c.run();
    const double h = std::sqrt(f32(2.0 / 3.0) * 2.0);
    const double slow = law_at(c.task.law, 1.0 * h)[1];
    const double fast = law_at(c.task.law, 4.0 * h)[1];
    EXPECT_NEAR(c.task.visc_max, slow, 1e-6 * slow);
    EXPECT_NEAR(c.task.visc_min, fast, 1e-6 * fast);
    for (std::int32_t i = 1; i <= c.mesh.grid.nodeCount; ++i) {
        const double z = c.mesh.grid.coord(i).z;
        const float visc = c.mesh.result(i).rateDivisor;
        EXPECT_LT(visc, static_cast<float>(viscosity_range * c.task.visc_min)) << i;
        if (z <= 110.0) {
            EXPECT_EQ(visc, static_cast<float>(c.task.visc_max)) << i << " at " << z;
        }
    }
}

TEST(Reolog, TetrahedraAreIntegratedWithTheirOwnTable)
{
    Mesh3D mesh = testing_support::single_element_mesh(testing_support::distorted_tetra());
    ExtrusionTask task;
    task.law = builtin_law(7);
    task.zone_base = -100.0;
    testing_support::built_element_tables();
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const auto& p = mesh.grid.coord(i);
        mesh.result(i).vx = static_cast<float>(p.x / 2);
        mesh.result(i).vy = static_cast<float>(p.y / 2);
        mesh.result(i).vz = static_cast<float>(-p.z);
        mesh.result(i).effStrain = 0.5f;
        mesh.result(i).temperature = 400.0f;
    }
    double change = 0.0;
    REOLOG(mesh, task, kalvix::elements::element_tables().ET_WEDGE15, change);
    const auto at = law_at(task.law, 1.7320508);  // a point mean, not a sum over weights of 1/6
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        EXPECT_NEAR(mesh.result(i).rateDivisor, at[1], 1e-5 * at[1]) << i;
}

TEST(ReologDeath, NodeInNoElementStops)
{
    RheologyCase c(1, 0.0);
    auto& g = c.mesh.grid;
    g.nodeCount += 1;
    g.coord.resize(g.nodeCount);
    g.nodeCode.resize(g.nodeCount);
    c.mesh.result.resize(g.nodeCount);
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(1),
                testing::HasSubstr("REOLOG: node " + std::to_string(g.nodeCount) + " belongs to no element"));
}

}  // namespace
