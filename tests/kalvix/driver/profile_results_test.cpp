// The integral results of the profile: the partner search at the end, the
// trace of the free end with a prescribed velocity field, and the offset and
// twist of the sections, on prisms swept from a rectangle section.
#include "kalvix/driver/profile_results.hpp"
#include "kalvix/exports.hpp"
#include "support/mesh_block.hpp"
#include "support/section_grids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kalvix::contour::Grid2D;
using kalvix::contour::Point2;
using kalvix::driver::PartnerMap;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using kalvix::model::Point3;

constexpr double r = 0.009999999776482582;  // the single-precision 0.01 of the trace

// A prism profile: the rectangle [0, lx] x [0, ly] in nx x ny cells swept
// from z = 0 (the free end) to z = nz in layers of 1, and its section grid.
// Surface nodes below die_z are free (1, 65), from die_z on they touch the
// die (9, 73), the top plane is held (8, 72); inside 0 and 64.
struct Profile {
    Mesh3D mesh;
    Grid2D grid;
};

Profile prism_profile(std::int32_t nx, std::int32_t ny, std::int32_t nz, double lx, double ly, double die_z)
{
    testing_support::WedgeBlockShape shape;
    shape.lx = lx;
    shape.ly = ly;
    shape.lz = nz;
    Profile p{testing_support::mesh_of_block(testing_support::make_wedge_block(nx, ny, nz, shape)),
              testing_support::rectangle_grid(nx, ny, lx, ly)};
    auto& g = p.mesh.grid;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const std::int8_t corner = n <= g.cornerCount ? 64 : 0;
        std::int8_t& code = g.nodeCode(n);
        if (g.coord(n).z == nz)
            code = static_cast<std::int8_t>(8 + corner);
        else if (code - corner == 1 && g.coord(n).z >= die_z)
            code = static_cast<std::int8_t>(9 + corner);
    }
    return p;
}

using Field = std::function<Point3(const Point3&)>;

void set_velocities(Mesh3D& mesh, const Field& v)
{
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        const Point3 u = v(mesh.grid.coord(n));
        mesh.result(n).vx = static_cast<float>(u.x);
        mesh.result(n).vy = static_cast<float>(u.y);
        mesh.result(n).vz = static_cast<float>(u.z);
    }
}

// The largest node speed over the corner columns of the grid, as the trace
// takes it (the field in 32 bits).
double largest_speed(const Grid2D& grid, const Field& v, double z)
{
    double s = 0.0;
    for (std::int32_t k = 1; k <= grid.vertex_count; ++k) {
        const Point3 u = v({grid.xy(k).x, grid.xy(k).y, z});
        const double x = static_cast<float>(u.x), y = static_cast<float>(u.y), w = static_cast<float>(u.z);
        s = std::max(s, std::sqrt(x * x + y * y + w * w));
    }
    return s;
}

ExtrusionTask task_with_sections(const Grid2D& grid, std::int32_t grids, std::int16_t section_count)
{
    ExtrusionTask task;
    task.sections.assign(grids, grid);
    task.section_count = section_count;
    task.zone_base = -7.0;
    task.zone_plane(1) = -7.0;
    task.temp_max = 480.0;
    task.temp_min = 410.0;
    for (int k = 1; k <= 8; ++k)
        task.profile_result(k) = -100.0 - k;
    return task;
}

// A mesh of loose nodes, and a grid of loose nodes, for the unit cases.
Mesh3D mesh_of_points(const std::vector<Point3>& points)
{
    Mesh3D mesh;
    mesh.grid.nodeCount = static_cast<std::int32_t>(points.size());
    mesh.grid.coord.assign(mesh.grid.nodeCount);
    mesh.grid.nodeCode.assign(mesh.grid.nodeCount, 0);
    mesh.result.assign(mesh.grid.nodeCount);
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        mesh.grid.coord(n) = points[static_cast<std::size_t>(n - 1)];
    return mesh;
}

Grid2D grid_of_points(const std::vector<Point2>& points)
{
    Grid2D grid;
    grid.node_count = grid.vertex_count = static_cast<std::int32_t>(points.size());
    grid.xy.assign(grid.node_count);
    for (std::int32_t j = 1; j <= grid.node_count; ++j)
        grid.xy(j) = points[static_cast<std::size_t>(j - 1)];
    return grid;
}

// Grid node j's partner is mesh node j, for j = 1..n.
PartnerMap own_partners(std::int32_t n)
{
    PartnerMap partner(n);
    for (std::int32_t j = 1; j <= n; ++j)
        partner(j) = j;
    return partner;
}

TEST(IntMain, UniformSideFlowShiftsTheEndRigidly)
{
    // 30 layers: every corner column holds 49 band nodes, far more than a
    // fixed record of 20 per boundary point would hold; all of them move.
    Profile p = prism_profile(2, 2, 30, 2.0, 1.0, 25.0);
    const Field v = [](const Point3&) { return Point3{0.05, -0.03, -1.0}; };
    set_velocities(p.mesh, v);
    const Mesh3D before = p.mesh;
    ExtrusionTask task = task_with_sections(p.grid, 1, 0);
    kalvix::driver::INT_MAIN(task, p.mesh);

    EXPECT_EQ(task.zone_base, 0.0);
    EXPECT_EQ(task.zone_plane(1), 30.0);
    // The free nodes reach z = 24.5, the die starts at 25: the band is
    // z < 24.5 - r and every node in it moves by v dt summed up to the die.
    const double s_max = largest_speed(p.grid, v, 0.0);
    const double vx = 0.05f, vy = -0.03f;
    for (std::int32_t n = 1; n <= p.mesh.grid.nodeCount; ++n) {
        const Point3& a = before.grid.coord(n);
        const Point3& b = p.mesh.grid.coord(n);
        const double t = a.z < 24.5 - r ? (25.0 - a.z) / s_max : 0.0;
        EXPECT_NEAR(b.x, a.x + vx * t, 1e-12) << "node " << n;
        EXPECT_NEAR(b.y, a.y + vy * t, 1e-12) << "node " << n;
        EXPECT_EQ(b.z, a.z) << "node " << n;  // one axial speed: no node sinks
    }
    const double shift = std::hypot(vx, vy) * 25.0 / s_max;
    EXPECT_NEAR(task.profile_result(1), shift * 1000.0 / 30.0, 1e-9);
    EXPECT_NEAR(task.profile_result(2), 0.0, 1e-9);
    for (int k = 3; k <= 8; ++k)
        EXPECT_EQ(task.profile_result(k), -100.0 - k);
    EXPECT_EQ(task.temp_max, 480.0);
    EXPECT_EQ(task.temp_min, 410.0);
}

// The twist is the spin of the section per 1000 length units of travel, in
// degrees: omega / |vz| of the settled zone, whatever the end's trace.
TEST(IntMain, TheSpinOfTheProfileGivesItsTwist)
{
    Profile p = prism_profile(4, 2, 10, 2.0, 1.0, 8.0);
    const double omega = 0.01;
    const Field v = [omega](const Point3& q) { return Point3{-omega * (q.y - 0.5), omega * (q.x - 0.5), -2.0}; };
    set_velocities(p.mesh, v);
    ExtrusionTask task = task_with_sections(p.grid, 1, 0);
    kalvix::driver::INT_MAIN(task, p.mesh);
    const double expected = omega / 2.0 * 1000.0 * 180.0 / std::numbers::pi;
    EXPECT_EQ(task.profile_result(1), 0.0);  // the anchor (0.5, 0.5) stays put
    EXPECT_NEAR(task.profile_result(2), expected, 1e-5 * expected);
}

// The rate of a section's spin: the rotation rate of its lateral velocities,
// which a squeeze does not change, over the axial speed, in the settled
// zone (the lower half of the free profile) alone; a mirror image of the
// profile and its flow has the twist with its sign turned.
TEST(SectionTwist, SpinOverAxialSpeedInTheSettledZone)
{
    const double omega = 0.02, kappa = 0.05;
    const double unit = 1000.0 * 180.0 / std::numbers::pi;
    // The free profile reaches z = 7.5 (the die from 8): its lower half is
    // z <= 3.75.
    const struct {
        const char* name;
        Field v;
        double twist;
    } cases[] = {
        {"spin", [&](const Point3& q) { return Point3{-omega * (q.y - 0.5), omega * (q.x - 1.0), -1.0}; },
         omega * unit},
        {"spin and squeeze",
         [&](const Point3& q) {
             return Point3{-kappa * (q.x - 1.0) - omega * q.y, omega * q.x - kappa * (q.y - 0.5), -0.5};
         },
         omega / 0.5 * unit},
        {"stretch and shift", [&](const Point3& q) { return Point3{0.3 + kappa * q.x, -kappa * q.y, -1.0}; }, 0.0},
        {"spin near the die only",
         [&](const Point3& q) {
             const double w = q.z > 4.0 ? omega : 0.0;
             return Point3{-w * q.y, w * q.x, -1.0};
         },
         0.0},
        {"at rest", [](const Point3&) { return Point3{}; }, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p = prism_profile(4, 2, 10, 2.0, 1.0, 8.0);
        set_velocities(p.mesh, c.v);
        const double twist = kalvix::driver::section_twist(p.mesh, {&p.grid}, 0);
        EXPECT_NEAR(twist, c.twist, 1e-5 * std::abs(c.twist) + 1e-9);
        // The mirror image about x = 0: x and vx change sign.
        Mesh3D mirror = p.mesh;
        Grid2D mirror_grid = p.grid;
        for (std::int32_t n = 1; n <= mirror.grid.nodeCount; ++n) {
            mirror.grid.coord(n).x = -mirror.grid.coord(n).x;
            mirror.result(n).vx = -mirror.result(n).vx;
        }
        for (std::int32_t j = 1; j <= mirror_grid.node_count; ++j)
            mirror_grid.xy(j).x = -mirror_grid.xy(j).x;
        EXPECT_NEAR(kalvix::driver::section_twist(mirror, {&mirror_grid}, 0), -twist, 1e-9 * std::abs(twist) + 1e-12);
        // The profile and its flow turned about the axis by 37 degrees: the
        // same twist, within what the velocities' 32 bits give (7e-5 for the
        // shift of 0.3).
        const double c37 = std::cos(37.0 * std::numbers::pi / 180.0), s37 = std::sin(37.0 * std::numbers::pi / 180.0);
        Mesh3D turned = p.mesh;
        Grid2D turned_grid = p.grid;
        for (std::int32_t n = 1; n <= turned.grid.nodeCount; ++n) {
            Point3& q = turned.grid.coord(n);
            q = Point3{c37 * q.x - s37 * q.y, s37 * q.x + c37 * q.y, q.z};
            auto& v = turned.result(n);
            const double vx = v.vx, vy = v.vy;
            v.vx = static_cast<float>(c37 * vx - s37 * vy);
            v.vy = static_cast<float>(s37 * vx + c37 * vy);
        }
        for (std::int32_t j = 1; j <= turned_grid.node_count; ++j) {
            const Point2 q = turned_grid.xy(j);
            turned_grid.xy(j) = Point2{c37 * q.x - s37 * q.y, s37 * q.x + c37 * q.y};
        }
        EXPECT_NEAR(kalvix::driver::section_twist(turned, {&turned_grid}, 0), twist, 1e-6 * std::abs(twist) + 1e-3);
    }
    // A grid that nothing of the mesh lies nearer to than another's has no
    // level: no twist.
    Profile p = prism_profile(4, 2, 10, 2.0, 1.0, 8.0);
    set_velocities(p.mesh, cases[0].v);
    Grid2D far = p.grid;
    for (std::int32_t j = 1; j <= far.node_count; ++j)
        far.xy(j).x += 100.0;
    EXPECT_EQ(kalvix::driver::section_twist(p.mesh, {&far, &p.grid}, 0), 0.0);
    EXPECT_NEAR(kalvix::driver::section_twist(p.mesh, {&far, &p.grid}, 1), omega * unit, 1e-5 * omega * unit);
}

TEST(IntMain, AxialSpeedAboveTheSlowestSinksTheEnd)
{
    // The end plane moves at twice the speed of the rest: only its nodes sink,
    // by the excess speed over the last half layer of the trace.
    Profile p = prism_profile(2, 1, 6, 1.0, 1.0, 4.0);
    const Field v = [](const Point3& q) { return Point3{0.0, 0.0, q.z == 0.0 ? -2.0 : -1.0}; };
    set_velocities(p.mesh, v);
    const Mesh3D before = p.mesh;
    ExtrusionTask task = task_with_sections(p.grid, 1, 0);
    kalvix::driver::INT_MAIN(task, p.mesh);
    for (std::int32_t n = 1; n <= p.mesh.grid.nodeCount; ++n) {
        const double z = before.grid.coord(n).z;
        EXPECT_DOUBLE_EQ(p.mesh.grid.coord(n).z, z == 0.0 ? -0.5 / 2.0 : z) << "node " << n;
    }
}

TEST(IntMain, ProfileAtRestMovesNoNode)
{
    Profile p = prism_profile(2, 2, 6, 1.0, 1.0, 4.0);
    set_velocities(p.mesh, [](const Point3&) { return Point3{}; });
    const Mesh3D before = p.mesh;
    ExtrusionTask task = task_with_sections(p.grid, 1, 0);
    kalvix::driver::INT_MAIN(task, p.mesh);
    for (std::int32_t n = 1; n <= p.mesh.grid.nodeCount; ++n) {
        EXPECT_EQ(p.mesh.grid.coord(n).x, before.grid.coord(n).x);
        EXPECT_EQ(p.mesh.grid.coord(n).y, before.grid.coord(n).y);
        EXPECT_EQ(p.mesh.grid.coord(n).z, before.grid.coord(n).z);
    }
    EXPECT_EQ(task.profile_result(1), 0.0);
    EXPECT_EQ(task.profile_result(2), 0.0);
}

TEST(IntMain, SectionCountSelectsTheGridsAndTheirResults)
{
    // Every grid of a call is evaluated on the end as given, as the profiles
    // of separate sections are: the same grid gives the same result however
    // many grids went before it, and the mesh keeps one trace.  The shift of
    // 0.05 lies beyond END_PROF's reach of 2h, so a grid evaluated on an end
    // already traced would find no partners.
    const Field v = [](const Point3&) { return Point3{0.0125, 0.0, -1.0}; };
    const Profile base = prism_profile(2, 2, 6, 1.0, 1.0, 4.0);
    const double shift = static_cast<float>(0.0125) * 4.0 / largest_speed(base.grid, v, 0.0);
    ASSERT_GT(shift, 2.0 * r);
    struct Case {
        std::int16_t section_count;
        std::int32_t evaluations;  // grids evaluated
        std::int32_t kept;         // of them with their results kept
    };
    for (const Case c : {Case{0, 1, 1}, Case{1, 0, 0}, Case{3, 2, 2}, Case{5, 4, 4}, Case{6, 5, 4}}) {
        SCOPED_TRACE("section_count " + std::to_string(c.section_count));
        Profile p = base;
        set_velocities(p.mesh, v);
        ExtrusionTask task = task_with_sections(p.grid, 6, c.section_count);
        testing::internal::CaptureStdout();
        kalvix::driver::INT_MAIN(task, p.mesh);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // every grid node finds its partner
        EXPECT_EQ(task.zone_base, 0.0);
        EXPECT_EQ(task.zone_plane(1), 6.0);
        for (std::int32_t s = 1; s <= 4; ++s) {
            if (s <= c.kept) {
                EXPECT_NEAR(task.profile_result(2 * s - 1), shift * 1000.0 / 6.0, 1e-9) << "section " << s;
                EXPECT_NEAR(task.profile_result(2 * s), 0.0, 1e-9) << "section " << s;
            } else {
                EXPECT_EQ(task.profile_result(2 * s - 1), -100.0 - (2 * s - 1)) << "section " << s;
                EXPECT_EQ(task.profile_result(2 * s), -100.0 - 2 * s) << "section " << s;
            }
        }
        // The end corner at the origin, traced once by every evaluation.
        EXPECT_NEAR(p.mesh.grid.coord(1).x, c.evaluations > 0 ? shift : 0.0, 1e-12);
    }
}

TEST(IntMainDeath, SectionGridMissingFromTheTask)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Profile p = prism_profile(1, 1, 4, 1.0, 1.0, 3.0);
    ExtrusionTask task = task_with_sections(p.grid, 1, 3);
    EXPECT_EXIT(kalvix::driver::INT_MAIN(task, p.mesh), testing::ExitedWithCode(1),
                testing::HasSubstr("INT_MAIN: section grid 2 is not in the task, which holds 1 section grids"));
}

TEST(EndProf, LastNodeNearTheEndIsThePartner)
{
    // Mesh nodes 1 and 3 both lie within 2h of grid node 1 and low enough;
    // node 4 is near but above zEnd + 5h, node 2 too far aside.
    const Mesh3D mesh = mesh_of_points({{0.0, 0.0, 0.0}, {0.03, 0.0, 0.0}, {0.015, 0.0, 0.04}, {0.0, 0.0, 0.06},
                                        {1.0, 1.0, 0.0}});
    const Grid2D grid = grid_of_points({{0.0, 0.0}, {1.0, 1.0}, {5.0, 5.0}});
    PartnerMap partner;
    double z_end = 1e10;
    testing::internal::CaptureStdout();
    kalvix::driver::END_PROF(mesh, grid, partner, z_end);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " error in sub END_PROF\n");  // grid node 3 alone
    EXPECT_EQ(z_end, 0.0);
    ASSERT_EQ(partner.size(), 3);
    EXPECT_EQ(partner(1), 3);
    EXPECT_EQ(partner(2), 5);
    EXPECT_EQ(partner(3), 0);

    // A zEnd already found is kept: the window now reaches node 4.
    z_end = 0.02;
    kalvix::driver::END_PROF(mesh, grid, partner, z_end);
    EXPECT_EQ(z_end, 0.02);
    EXPECT_EQ(partner(1), 4);
}

// The offset is the distance by which the grid node whose partner moved
// least has moved, per 1000 length units of L.
TEST(ProfMinDist, OffsetOfTracedEnds)
{
    const Grid2D grid = grid_of_points({{0.0, 0.0}, {2.0, 0.0}, {0.0, 1.0}});
    const struct {
        const char* name;
        std::vector<Point3> traced;
        double offset;
    } cases[] = {
        {"shift", {{0.3, 0.4, 0.0}, {2.3, 0.4, 0.0}, {0.3, 1.4, 0.0}}, 0.5 * 1000.0 / 20.0},
        {"turn about node 1", {{0.0, 0.0, 0.0}, {2.0 * std::cos(0.1), 2.0 * std::sin(0.1), 0.0},
                               {-std::sin(0.1), std::cos(0.1), 0.0}}, 0.0},
        // Node 3 moves least (0.1).
        {"uneven", {{0.0, 0.3, 0.0}, {2.0, -0.2, 0.0}, {0.1, 1.0, 0.0}}, 0.1 * 1000.0 / 20.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh3D mesh = mesh_of_points(c.traced);
        PartnerMap partner = own_partners(3);
        double offset = -1.0;
        kalvix::driver::PROF_MIN_DIST(mesh, grid, partner, offset, 20.0);
        EXPECT_NEAR(offset, c.offset, 1e-12);
        EXPECT_TRUE(partner.empty());
    }
}

TEST(ProfMinDist, GridNodesWithoutPartnerAndNoLength)
{
    // Grid node 4 lies far from every other but has no partner: it is not
    // the anchor.
    const Grid2D grid = grid_of_points({{0.0, 0.0}, {2.0, 0.0}, {0.0, 1.0}, {50.0, 50.0}});
    const double t = 0.05;
    const Mesh3D mesh = mesh_of_points(
        {{0.0, 0.0, 0.0}, {2.0 * std::cos(t), 2.0 * std::sin(t), 0.0}, {-std::sin(t), std::cos(t), 0.0}});
    const auto run = [&](std::vector<std::int32_t> partners, double length, double& offset) {
        PartnerMap partner(static_cast<std::ptrdiff_t>(partners.size()));
        for (std::size_t j = 0; j < partners.size(); ++j)
            partner(static_cast<std::ptrdiff_t>(j + 1)) = partners[j];
        offset = -1.0;
        testing::internal::CaptureStdout();
        kalvix::driver::PROF_MIN_DIST(mesh, grid, partner, offset, length);
        return testing::internal::GetCapturedStdout();
    };
    double offset = 0.0;
    EXPECT_EQ(run({1, 2, 3, 0}, 10.0, offset), "");
    EXPECT_EQ(offset, 0.0);

    EXPECT_EQ(run({0, 0, 0, 0}, 10.0, offset), "");
    EXPECT_EQ(offset, 0.0);

    for (const double length : {0.0, -3.0}) {
        EXPECT_EQ(run({1, 2, 3, 0}, length, offset), kalvix::driver::no_length_line);
        EXPECT_EQ(offset, 0.0);
    }
}

TEST(MidnodesWedge, EndTrianglesGetTheirEdgeMiddles)
{
    Mesh3D mesh = testing_support::wedge_and_tetrahedron();
    const Mesh3D before = mesh;
    // Move every node of the wedge off its place; the tetrahedron's own
    // mid-side nodes (17..19) stay where they are.
    for (std::int32_t n = 1; n <= 16; ++n)
        mesh.grid.coord(n).x += 0.01 * n;
    const Mesh3D moved = mesh;
    kalvix::driver::MIDNODES_WEDGE(mesh);
    const auto& g = mesh.grid;
    const std::int32_t pairs[6][3] = {{14, 5, 4}, {13, 4, 6}, {15, 6, 5}, {8, 1, 2}, {7, 1, 3}, {9, 3, 2}};
    for (const auto& m : pairs) {
        const Point3& a = g.coord(g.node(m[1], 1));
        const Point3& b = g.coord(g.node(m[2], 1));
        EXPECT_EQ(g.coord(g.node(m[0], 1)).x, (a.x + b.x) / 2.0) << "local node " << m[0];
        EXPECT_EQ(g.coord(g.node(m[0], 1)).z, (a.z + b.z) / 2.0) << "local node " << m[0];
    }
    for (const std::int32_t k : {10, 11, 12})
        EXPECT_EQ(g.coord(g.node(k, 1)).x, moved.grid.coord(moved.grid.node(k, 1)).x) << "vertical edge " << k;
    for (std::int32_t n = 17; n <= g.nodeCount; ++n)
        EXPECT_EQ(g.coord(n).x, before.grid.coord(n).x) << "node " << n;
}

}  // namespace
