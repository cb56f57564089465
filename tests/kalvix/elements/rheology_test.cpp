// Rheology of the mesh: the first estimate, the averages of a step and the
// first velocity field.
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/rheology.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "support/mesh_block.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::FLOW_STRESS;
using kalvix::elements::INIT_VELOCITY_3D;
using kalvix::elements::MaterialLaw;
using kalvix::elements::MaterialTable;
using kalvix::elements::REOLOG_AVER;
using kalvix::elements::REOLOG_FIRST;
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

// A block of 1 x 1 x 30 mm from z = 100 in six layers: node levels every 2.5 mm.
Mesh3D column()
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
    Mesh3D mesh = column();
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
    Mesh3D mesh = column();
    ExtrusionTask task = two_zone_task();
    task.section_area(1) = 400.0;
    INIT_VELOCITY_3D(mesh, task);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        EXPECT_EQ(mesh.result(i).vz, -2.0f);
}

TEST(InitVelocityDeath, ZeroFirstAreaStops)
{
    Mesh3D mesh = column();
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
    Mesh3D mesh = column();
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
    Mesh3D mesh = column();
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
        Mesh3D mesh = column();
        ExtrusionTask task = two_zone_task();
        c.spoil(task);
        EXPECT_EXIT(REOLOG_FIRST(mesh, task), testing::ExitedWithCode(1), testing::HasSubstr(c.message)) << c.message;
    }
}

TEST(ReologAver, SurfaceMeanOrAllNodeMeanAndTemperatureExtremes)
{
    Mesh3D mesh = column();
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

}  // namespace
