// Die zones: friction factors, the rigid billet beyond the die plane and the
// sliding-velocity scales of the surface nodes.
#include "kalvix/elements/die_zones.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "support/mesh_block.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using kalvix::elements::DIE_PLANE_GAP;
using kalvix::elements::DVP_M;
using kalvix::elements::dVp0;
using kalvix::elements::ExtrusionTask;
using kalvix::elements::ZONE_BOUND_VAL;
using testing_support::Mesh3D;

using platform::f32;

// A column of 2 x 2 x 30 mm from z = 100, node levels every 2.5 mm.
Mesh3D column()
{
    return testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 6, {2.0, 2.0, 30.0}),
                                          {0.0, 0.0, 100.0});
}

ExtrusionTask zones(std::int16_t count)
{
    ExtrusionTask task;
    task.zone_count = count;
    task.zone_base = 100.0;
    task.zone_plane(1) = 110.0;
    task.zone_plane(2) = count == 3 ? 120.0 : 130.0;
    task.zone_plane(3) = count == 3 ? 130.0 : 0.0;
    task.friction(1) = 0.7;
    task.friction(2) = 0.2;
    task.friction(3) = 0.4;
    task.section_area(1) = 10.0;
    task.section_area(2) = 20.0;
    task.section_area(3) = 40.0;
    task.extrusion_velocity = 3.0;
    return task;
}

double node_z(const Mesh3D& mesh, std::int32_t s) { return mesh.grid.coord(mesh.surfNode(s).node).z; }

TEST(ZoneBoundVal, FrictionOfTheZoneWithItsTolerance)
{
    const struct {
        std::int16_t zone_count;
        double z;
        float friction;
    } cases[] = {
        {3, 120.02, 0.7f},  {3, 120.0, 0.4f},  {3, 110.005, 0.2f}, {3, 110.01, 0.4f}, {3, 105.0, 0.2f},
        {3, 129.0, 0.7f},   {2, 110.005, 0.2f}, {2, 110.02, 0.7f}, {2, 125.0, 0.7f},  {1, 125.0, 0.2f},
        {4, 125.0, 0.2f},
    };
    for (const auto& c : cases) {
        Mesh3D mesh = column();
        // Surface node 1 moved to the height of the case.
        mesh.grid.coord(mesh.surfNode(1).node).z = c.z;
        ZONE_BOUND_VAL(mesh, zones(c.zone_count));
        EXPECT_EQ(mesh.surfNode(1).friction, c.friction) << c.zone_count << " at " << c.z;
    }
}

// The symmetry plane x = 0 (codes 5, 69) takes no friction; the ram and die
// faces (7, 71) take their zone's, as the model set-up gives it before the die
// face is coded 7 and as a load from the store gives it again after.
TEST(ZoneBoundVal, OnlyTheSymmetryPlaneGetsNoFriction)
{
    Mesh3D mesh = column();
    const int codes[] = {5, 69, 7, 71, 1, 65, 9, 73, 6, 70};
    for (std::int32_t s = 1; s <= 10; ++s)
        mesh.grid.nodeCode(mesh.surfNode(s).node) = static_cast<std::int8_t>(codes[s - 1]);
    ZONE_BOUND_VAL(mesh, zones(2));
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        const float zone = node_z(mesh, s) >= 110.0 + f32(0.01) ? 0.7f : 0.2f;
        EXPECT_EQ(mesh.surfNode(s).friction, s <= 2 ? 0.0f : zone) << s;
    }
}

// The ram end is the third of the top zone next to the top plane, whatever the
// ram speed: even a ram that travels past the die plane in a second leaves the
// die face and the profile as they were.
TEST(DiePlaneGap, TheRamEndIsAThirdOfTheTopZoneAtAnySpeed)
{
    const struct {
        std::int16_t zone_count;
        double v;
        double plane;  // where the ram end starts
    } cases[] = {{2, 3.0, 130.0 - 20.0 / 3.0},  {2, 300.0, 130.0 - 20.0 / 3.0}, {3, 2.5, 130.0 - 10.0 / 3.0},
                 {3, 1.0e4, 130.0 - 10.0 / 3.0}, {2, 0.0, 130.0 - 20.0 / 3.0},  {1, 3.0, 110.0 - 10.0 / 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.zone_count) + " zones at " + std::to_string(c.v));
        Mesh3D mesh = column();
        ExtrusionTask task = zones(c.zone_count);
        task.extrusion_velocity = c.v;
        EXPECT_NEAR(kalvix::elements::ram_end_start(task), c.plane, 1e-12);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            mesh.result(i) = {1.0f, 2.0f, 3.0f, 0.0f, 20.0f, 0.0f, 1.0f, 1.0f};
        for (std::int32_t s = 1; s <= mesh.surfCount; ++s)
            mesh.surfNode(s).friction = 0.5f;
        // A node exactly on the plane keeps its velocity.
        mesh.grid.coord(1).z = kalvix::elements::ram_end_start(task);
        DIE_PLANE_GAP(mesh, task);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const bool beyond = mesh.grid.coord(i).z > c.plane + 1e-9;
            const auto& r = mesh.result(i);
            EXPECT_EQ(r.vx, beyond ? 0.0f : 1.0f);
            EXPECT_EQ(r.vy, beyond ? 0.0f : 2.0f);
            EXPECT_EQ(r.vz, beyond ? static_cast<float>(-c.v) : 3.0f);
            if (mesh.grid.surfIndex(i) > 0) {
                EXPECT_EQ(mesh.surfNode(mesh.grid.surfIndex(i)).friction, beyond ? 1.0f : 0.5f);
            }
        }
    }
    // No top plane for other zone counts: nothing changes.
    Mesh3D mesh = column();
    mesh.result(1).vz = 5.0f;
    DIE_PLANE_GAP(mesh, zones(0));
    EXPECT_EQ(mesh.result(1).vz, 5.0f);
}

TEST(DVp0, ZoneSpeedsFromContinuity)
{
    const double v = -3.0, b = f32(0.1) * 3.0;
    const struct {
        std::int16_t zone_count;
        double z;
        float friction;
        double expected;
    } cases[] = {
        {2, 120.0, 0.0f, 3.0 + b},  // zone 2 of two at friction 0: 1.1 |V|
        {2, 105.0, 0.0f, 6.0 + b},  // zone 1: (A2 / A1) |V|
        {2, 110.0 + 1.0e-6, 0.0f, 6.0 + b},
        {2, 120.0, 1.0f, b},        // friction 1: the base value alone
        {2, 120.0, 0.5f, 0.25 * 3.0 + b},
        {3, 105.0, 0.0f, 12.0 + b},  // (A3 / A1) |V|
        {3, 115.0, 0.0f, 6.0 + b},   // (A3 / A2) |V|
        {3, 125.0, 0.0f, 3.0 + b},
        {1, 125.0, 0.0f, 3.0 + b},
    };
    for (const auto& c : cases) {
        Mesh3D mesh = column();
        ExtrusionTask task = zones(c.zone_count);
        task.extrusion_velocity = v;
        mesh.grid.coord(mesh.surfNode(1).node).z = c.z;
        mesh.surfNode(1).friction = c.friction;
        dVp0(mesh, task);
        EXPECT_FLOAT_EQ(mesh.surfNode(1).dvp, static_cast<float>(c.expected)) << c.zone_count << " at " << c.z;
    }
}

TEST(DVp0Death, BadZoneCountOrZeroAreaStops)
{
    Mesh3D mesh = column();
    EXPECT_EXIT(dVp0(mesh, zones(4)), testing::ExitedWithCode(1), testing::StrEq("error in dVp0\n"));
    ExtrusionTask task = zones(3);
    task.section_area(2) = 0.0;
    EXPECT_EXIT(dVp0(mesh, task), testing::ExitedWithCode(1), testing::HasSubstr("dVp0: section area 2 is 0"));
    task = zones(2);
    task.section_area(1) = 0.0;
    EXPECT_EXIT(dVp0(mesh, task), testing::ExitedWithCode(1), testing::HasSubstr("dVp0: section area 1 is 0"));
}

// After a load: the zone friction and the first sliding scales as the set-up
// gives them, without the rigid-billet factor 1 at the ram end; a task whose
// zones give no speeds leaves the scales as they were and does not stop.
TEST(RestoreSurfaceValues, ZoneFrictionAndFirstScalesWithoutTheRamEndFactor)
{
    const struct {
        std::int16_t zone_count;
        double area1;
        bool scales;
    } cases[] = {{2, 10.0, true}, {3, 10.0, true}, {1, 10.0, true}, {0, 10.0, false}, {4, 10.0, false},
                 {2, 0.0, false}, {3, 0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone_count " << c.zone_count << ", area " << c.area1);
        ExtrusionTask task = zones(c.zone_count);
        task.section_area(1) = c.area1;
        Mesh3D set_up = column();
        ZONE_BOUND_VAL(set_up, task);
        if (c.scales)
            dVp0(set_up, task);
        Mesh3D loaded = column();
        for (std::int32_t s = 1; s <= loaded.surfCount; ++s)
            loaded.surfNode(s).dvp = 0.25f;
        kalvix::elements::restore_surface_values(loaded, task);
        for (std::int32_t s = 1; s <= loaded.surfCount; ++s) {
            EXPECT_EQ(loaded.surfNode(s).friction, set_up.surfNode(s).friction) << s;
            EXPECT_EQ(loaded.surfNode(s).dvp, c.scales ? set_up.surfNode(s).dvp : 0.25f) << s;
        }
        // The ram end keeps the top zone's friction.
        for (std::int32_t s = 1; c.zone_count == 2 && s <= loaded.surfCount; ++s) {
            if (node_z(loaded, s) > kalvix::elements::ram_end_start(task)) {
                EXPECT_EQ(loaded.surfNode(s).friction, 0.7f) << s;
            }
        }
    }
}

TEST(DvpM, ScalesFollowTheThreeDimensionalNodeSpeed)
{
    const double e = f32(1.0e-8);
    Mesh3D mesh = column();
    // At rest: the bare 1e-8.
    DVP_M(mesh);
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s)
        EXPECT_EQ(mesh.surfNode(s).dvp, static_cast<float>(e));

    // Every surface node its own speed, the fastest as the slow ones: node 1
    // at 8 = |(0, 0, 8)|, node 2 at |(2, 2 sqrt 2, 2)| = 4, node 3 at 6 along
    // x, node 4 slow.
    auto speed_of = [&](std::int32_t s) -> kalvix::model::NodeResult& { return mesh.result(mesh.surfNode(s).node); };
    speed_of(1).vz = -8.0f;
    speed_of(2) = {2.0f, static_cast<float>(2.0 * std::sqrt(2.0)), 2.0f, 0.0f, 20.0f, 0.0f, 1.0f, 1.0f};
    speed_of(3).vx = 6.0f;
    speed_of(4).vy = 1.5f;
    // A faster inner node does not count.
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        if (mesh.grid.surfIndex(i) == 0)
            mesh.result(i).vz = 100.0f;
    DVP_M(mesh);
    const double v2 = std::sqrt(4.0 + double(static_cast<float>(2.0 * std::sqrt(2.0))) * static_cast<float>(2.0 * std::sqrt(2.0)) + 4.0);
    EXPECT_FLOAT_EQ(mesh.surfNode(1).dvp, static_cast<float>(8.0 + e));
    EXPECT_FLOAT_EQ(mesh.surfNode(2).dvp, static_cast<float>(v2 + e));
    EXPECT_FLOAT_EQ(mesh.surfNode(3).dvp, static_cast<float>(6.0 + e));
    EXPECT_FLOAT_EQ(mesh.surfNode(4).dvp, static_cast<float>(1.5 + e));
    EXPECT_EQ(mesh.surfNode(5).dvp, static_cast<float>(e));
}

}  // namespace
