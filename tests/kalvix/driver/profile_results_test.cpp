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

TEST(IntMain, TurnAboutTheAnchorGivesItsAngle)
{
    Profile p = prism_profile(4, 2, 10, 2.0, 1.0, 8.0);
    const double omega = 0.01;
    const Field v = [omega](const Point3& q) { return Point3{-omega * (q.y - 0.5), omega * (q.x - 0.5), -1.0}; };
    set_velocities(p.mesh, v);
    ExtrusionTask task = task_with_sections(p.grid, 1, 0);
    kalvix::driver::INT_MAIN(task, p.mesh);

    // Every end node turns about (0.5, 0.5) by the linear map 1 + T omega J:
    // the chords turn by atan(T omega), T the time of travel from the die.
    const double theta = std::atan(8.0 / largest_speed(p.grid, v, 0.0) * static_cast<float>(omega));
    const double expected = theta * (180.0 / std::numbers::pi) * 1000.0 / 10.0;
    EXPECT_EQ(task.profile_result(1), 0.0);  // the anchor stays put
    EXPECT_NEAR(task.profile_result(2), expected, 1e-6 * expected);
}

TEST(IntMain, AnEndTurnedByARightAngleGivesIt)
{
    // A pull towards the corner (0, 0) that takes the end exactly onto it in
    // the time of travel T, with a turn of 0.3 / T: the end becomes 0.3 J of
    // the grid, squeezed and turned by a right angle.  With the speeds s of
    // the far corner (1, 1): s^2 = 1 + 2 (1 + 0.09) (s / 8)^2.
    Profile p = prism_profile(1, 1, 10, 1.0, 1.0, 8.0);
    const double s_max = 1.0 / std::sqrt(1.0 - 2.0 * 1.09 / 64.0);
    const double kappa = s_max / 8.0, omega = 0.3 * kappa;
    set_velocities(p.mesh, [&](const Point3& q) {
        return Point3{-kappa * q.x - omega * q.y, omega * q.x - kappa * q.y, -1.0};
    });
    ExtrusionTask task = task_with_sections(p.grid, 1, 0);
    kalvix::driver::INT_MAIN(task, p.mesh);
    EXPECT_EQ(task.profile_result(1), 0.0);
    // The velocities are held in 32 bits.
    const double expected = std::numbers::pi / 2.0 / 10.0 * 1000.0 * 180.0 / 3.1415926;
    EXPECT_NEAR(task.profile_result(2), expected, 1e-6 * expected);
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

// The twist is the turn of the affine map that carries the grid nodes to
// their traced places: a rigid turn gives its angle, at any size; a stretch,
// a squeeze or a shear of the end no turn but its own rotation part, so that
// a section that cannot turn (a quarter held by its symmetry planes, a
// mirror-symmetric channel) reports none however its end deforms.
TEST(ProfMinDist, OffsetAndTwistOfTracedEnds)
{
    // Grid nodes (0, 0), (2, 0), (0, 1), partners 1..3 at their traced
    // places F (x, y); L = 20.  Twist = theta / L x 1000 x 180 / 3.1415926.
    const Grid2D grid = grid_of_points({{0.0, 0.0}, {2.0, 0.0}, {0.0, 1.0}});
    const auto mapped = [](double f11, double f12, double f21, double f22) {
        return std::vector<Point3>{{0.0, 0.0, 0.0}, {2.0 * f11, 2.0 * f21, 0.0}, {f12, f22, 0.0}};
    };
    const auto turned = [&](double t) { return mapped(std::cos(t), -std::sin(t), std::sin(t), std::cos(t)); };
    // A turn by t after a stretch of 1.5 along x and a squeeze to 0.8 along y.
    const auto turned_and_stretched = [&](double t) {
        return mapped(1.5 * std::cos(t), -0.8 * std::sin(t), 1.5 * std::sin(t), 0.8 * std::cos(t));
    };
    const auto twist_of = [](double theta) { return theta / 20.0 * 1000.0 * 180.0 / 3.1415926; };
    struct Case {
        const char* name;
        std::vector<Point3> traced;
        double offset, twist;
    };
    const std::vector<Case> cases = {
        {"shift", {{0.3, 0.4, 0.0}, {2.3, 0.4, 0.0}, {0.3, 1.4, 0.0}}, 0.5 * 1000.0 / 20.0, 0.0},
        {"turn", turned(0.1), 0.0, twist_of(0.1)},
        {"turn back", turned(-0.25), 0.0, twist_of(-0.25)},
        {"right angle", turned(std::numbers::pi / 2), 0.0, twist_of(std::numbers::pi / 2)},
        {"half turn less a little", turned(3.0), 0.0, twist_of(3.0)},
        {"stretch", mapped(1.5, 0.0, 0.0, 0.8), 0.0, 0.0},
        {"turn and stretch", turned_and_stretched(0.1), 0.0, twist_of(0.1)},
        // F = [1 0.2; 0 1]: its orthogonal factor turns by -atan(0.1).
        {"shear", mapped(1.0, 0.2, 0.0, 1.0), 0.0, twist_of(-std::atan(0.1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh3D mesh = mesh_of_points(c.traced);
        PartnerMap partner = own_partners(3);
        double offset = -1.0, twist = -1.0;
        kalvix::driver::PROF_MIN_DIST(mesh, grid, partner, offset, twist, 20.0);
        EXPECT_NEAR(offset, c.offset, 1e-12);
        EXPECT_NEAR(twist, c.twist, 1e-9 * std::max(1.0, std::abs(c.twist)));
        EXPECT_TRUE(partner.empty());
    }
    // Grid nodes on one line span no plane: no turn.
    const Grid2D line = grid_of_points({{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}});
    PartnerMap partner = own_partners(3);
    double offset = -1.0, twist = -1.0;
    kalvix::driver::PROF_MIN_DIST(mesh_of_points({{0.0, 0.0, 0.0}, {0.9, 0.1, 0.0}, {1.8, 0.2, 0.0}}), line, partner,
                                  offset, twist, 20.0);
    EXPECT_EQ(twist, 0.0);
}

// A section on a symmetry plane of the model stands for the whole section
// mirrored across it, whose flow the plane holds mirror-symmetric: the whole
// cannot turn about the axis, and the twist is 0.  The end of the half below
// carries the half of a mirror-symmetric bend (y moves by 0.2 |x|), which the
// map of the half alone takes for a shear with a turn.  The plane counts
// when a node of the mesh on it keeps the plane's code (5 or 3 across x = 0,
// 6 or 2 across y = 0) and the section has nodes on it.
TEST(ProfMinDist, ASectionOnASymmetryPlaneDoesNotTwist)
{
    // Grid nodes (0, 0), (2, 0), (0, 1): two on x = 0, two on y = 0.
    const Grid2D grid = grid_of_points({{0.0, 0.0}, {2.0, 0.0}, {0.0, 1.0}});
    const std::vector<Point3> bent = {{0.0, 0.0, 0.0}, {2.0, 0.4, 0.0}, {0.0, 1.0, 0.0}};
    const double shear_turn = std::atan(0.1) / 20.0 * 1000.0 * 180.0 / 3.1415926;
    const struct {
        const char* name;
        std::int32_t node;  // the node given `code`; 0 for none
        std::int8_t code;
        double twist;
    } rows[] = {
        {"no plane codes", 0, 0, shear_turn},
        {"x = 0 held (5)", 1, 5, 0.0},
        {"x = 0 held at a corner node (67)", 3, 67, 0.0},
        {"y = 0 held (6)", 1, 6, 0.0},
        {"y = 0 held on the die (66)", 1, 66, 0.0},
        {"the plane's code off the plane", 2, 5, shear_turn},
        {"a wall code on the plane (4)", 1, 4, shear_turn},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh3D mesh = mesh_of_points(bent);
        if (row.node > 0)
            mesh.grid.nodeCode(row.node) = row.code;
        PartnerMap partner = own_partners(3);
        double offset = -1.0, twist = -1.0;
        kalvix::driver::PROF_MIN_DIST(mesh, grid, partner, offset, twist, 20.0);
        EXPECT_NEAR(twist, row.twist, 1e-9);
        EXPECT_EQ(offset, 0.0);
    }
    // A section with a single node on the plane does not lie along it.
    const Grid2D off = grid_of_points({{0.0, 0.5}, {2.0, 0.0}, {2.0, 1.0}});
    Mesh3D mesh = mesh_of_points({{0.0, 0.5, 0.0}, {2.0, 0.4, 0.0}, {2.0, 1.4, 0.0}});
    mesh.grid.nodeCode(1) = 5;
    PartnerMap partner = own_partners(3);
    double offset = -1.0, twist = 0.0;
    kalvix::driver::PROF_MIN_DIST(mesh, off, partner, offset, twist, 20.0);
    EXPECT_GT(std::abs(twist), 1.0);
}

TEST(ProfMinDist, GridNodesWithoutPartnerAndNoLength)
{
    // Grid node 4 lies far from every other but has no partner: it is not
    // the anchor and takes no part in the turn, which is that of nodes 1 to 3.
    const Grid2D grid = grid_of_points({{0.0, 0.0}, {2.0, 0.0}, {0.0, 1.0}, {50.0, 50.0}});
    const double t = 0.05;
    const Mesh3D mesh = mesh_of_points(
        {{0.0, 0.0, 0.0}, {2.0 * std::cos(t), 2.0 * std::sin(t), 0.0}, {-std::sin(t), std::cos(t), 0.0}});
    const auto run = [&](std::vector<std::int32_t> partners, double length, double& offset, double& twist) {
        PartnerMap partner(static_cast<std::ptrdiff_t>(partners.size()));
        for (std::size_t j = 0; j < partners.size(); ++j)
            partner(static_cast<std::ptrdiff_t>(j + 1)) = partners[j];
        offset = twist = -1.0;
        testing::internal::CaptureStdout();
        kalvix::driver::PROF_MIN_DIST(mesh, grid, partner, offset, twist, length);
        return testing::internal::GetCapturedStdout();
    };
    double offset = 0.0, twist = 0.0;
    EXPECT_EQ(run({1, 2, 3, 0}, 10.0, offset, twist), "");
    EXPECT_EQ(offset, 0.0);
    EXPECT_NEAR(twist, t / 10.0 * 1000.0 * 180.0 / 3.1415926, 1e-9);

    EXPECT_EQ(run({0, 0, 0, 0}, 10.0, offset, twist), "");
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(twist, 0.0);

    for (const double length : {0.0, -3.0}) {
        EXPECT_EQ(run({1, 2, 3, 0}, length, offset, twist), kalvix::driver::no_length_line);
        EXPECT_EQ(offset, 0.0);
        EXPECT_EQ(twist, 0.0);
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
