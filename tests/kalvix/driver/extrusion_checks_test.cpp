// The end-to-end checker's own measures on fields whose integrals are known:
// a block of wedges, sheared in x-y so that no triangle is right-angled, some
// with a bent inner layer surface, a domed top or a shoulder, with quadratic
// and linear velocity fields that the 15-node wedge holds exactly.
#include "extrusion_checks.hpp"

#include "support/mesh_block.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using kalvix::model::Mesh3D;

// 4 x 3 x 2 cells over 20 x 15 x 30 from z = 100, then x := x + 0.4 y: the
// cross-section is a parallelogram of area 300, the layer planes stay flat.
constexpr double shear = 0.4;
constexpr double section = 20.0 * 15.0;
constexpr double height = 30.0;

Mesh3D sheared_block()
{
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(4, 3, 2, {20.0, 15.0, height}),
                                                 {0.0, 0.0, 100.0});
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.grid.coord(i).x += shear * mesh.grid.coord(i).y;
    return mesh;
}

using Field = std::function<std::array<double, 3>(double x, double y, double z)>;

void set_field(Mesh3D& mesh, const Field& field, float flow_stress = 0.0f)
{
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const auto& p = mesh.grid.coord(i);
        const auto v = field(p.x, p.y, p.z);
        auto& r = mesh.result(i);
        r.vx = static_cast<float>(v[0]);
        r.vy = static_cast<float>(v[1]);
        r.vz = static_cast<float>(v[2]);
        r.flowStress = flow_stress;
    }
}

// vz = -(2 + y^2 / 100 + (z - 100) / 10), with a sideways part that no flux
// counts.  Over the parallelogram 0 <= y <= 15 the y term integrates to
// 20 x 15^3 / 300 = 225.
std::array<double, 3> downstream(double, double y, double z)
{
    return {0.1 * y, 0.0, -(2.0 + y * y / 100.0 + (z - 100.0) / 10.0)};
}
// Its flux at height z through the part of the parallelogram whose x runs
// over `width` (of 20) for every y.
double downstream_flux(double z, double width)
{
    return width / 20.0 * ((2.0 + (z - 100.0) / 10.0) * section + 225.0);
}

TEST(ExtrusionChecks, PlasticPowerOfStretchingShearAndRigidMotion)
{
    Mesh3D mesh = sheared_block();
    const double volume = section * height;
    const float k = 57.735f;
    struct Case {
        const char* name;
        Field field;
        double rate;  // sqrt(2 e':e')
    };
    const Case cases[] = {
        // e' = diag(a, -a, 0): sqrt(2 x 2 a^2) = 2a.
        {"plane stretching", [](double x, double y, double) { return std::array<double, 3>{0.3 * x, -0.3 * y, 0.0}; },
         0.6},
        // e_xz = g / 2: sqrt(2 x 2 (g / 2)^2) = g.
        {"simple shear", [](double, double, double z) { return std::array<double, 3>{0.5 * (z - 100.0), 0.0, 0.0}; },
         0.5},
        // A volume change alone is no shape change.
        {"dilatation", [](double x, double y, double z) { return std::array<double, 3>{0.2 * x, 0.2 * y, 0.2 * z}; },
         0.0},
        {"translation and rotation",
         [](double x, double y, double) { return std::array<double, 3>{1.0 - 0.5 * y, 2.0 + 0.5 * x, -40.0}; }, 0.0},
    };
    for (const Case& c : cases) {
        set_field(mesh, c.field, k);
        const double expected = k * c.rate * volume;
        EXPECT_NEAR(driver_testing::plastic_power(mesh), expected, 1e-5 * k * volume) << c.name;
    }
}

// The sheared block in three layers of 10 over z = 100 .. 130, its upper
// inner layer surface bent: every node moves up by b(x, y) phi(z), phi rising
// from 0 at z = 110 to 1 at z = 120 and back to 0 at z = 130, |b| <= 3.9 (the
// wedges stay valid, with z quadratic along their vertical edges).  The body
// is still the prism over the parallelogram, whose section by every plane
// inside it is the parallelogram, and the wedges hold the field exactly.
Mesh3D bent_block(std::int32_t nx, std::int32_t ny)
{
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(nx, ny, 3, {20.0, 15.0, height}),
                                                 {0.0, 0.0, 100.0});
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        auto& p = mesh.grid.coord(i);
        const double phi = std::max(0.0, (p.z - 110.0) * (130.0 - p.z) / 100.0);
        p.z += 3.9 * std::sin(0.35 * p.x - 0.3 * p.y + 0.5) * phi;
        p.x += shear * p.y;
    }
    return mesh;
}

// No wedge of the sheared block is inverted, nor of the block turned upside
// down (every wedge's Jacobian negative); a vertical edge whose mid-side node
// is moved past the edge's top corner folds every wedge around it.
TEST(ExtrusionChecks, InvertedWedgesAreThoseAroundAFoldedEdge)
{
    Mesh3D mesh = sheared_block();
    kalvix::model::Grid3D& g = mesh.grid;
    EXPECT_EQ(driver_testing::inverted_wedges(g), 0);
    Mesh3D upside_down = mesh;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        upside_down.grid.coord(i).z = -g.coord(i).z;
    EXPECT_EQ(driver_testing::inverted_wedges(upside_down.grid), 0);
    const std::int32_t middle = g.node(10, 1), top = g.node(4, 1);
    std::int32_t around = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (std::int32_t k = 10; k <= 12; ++k)
            around += g.node(k, e) == middle ? 1 : 0;
    g.coord(middle).z = g.coord(top).z + 1.0;
    EXPECT_EQ(driver_testing::inverted_wedges(g), around);
    EXPECT_GT(around, 0);
}

// The turn of a field that turns the section rigidly at omega about (10, 5)
// while it stretches it along x and squeezes it along y: only the rotation
// counts, over the axial speed.  Nodes outside `in` take no part.
TEST(ExtrusionChecks, ProfileTurnIsTheRotationOverTheAxialSpeed)
{
    Mesh3D mesh = sheared_block();
    const double omega = 0.02;
    set_field(mesh, [&](double x, double y, double) {
        const double dx = x - 10.0, dy = y - 5.0;
        return std::array<double, 3>{-omega * dy + 0.03 * dx, omega * dx - 0.03 * dy, -4.0};
    });
    // Per 1000 length units of travel, in degrees.
    const double expected = omega / 4.0 * 1000.0 * 180.0 / std::numbers::pi;
    const auto everywhere = [](double, double) { return true; };
    EXPECT_NEAR(driver_testing::profile_turn(mesh, 100.0, 130.0, everywhere), expected, 1e-5 * expected);
    // Half the block: the same turn; the other half turned the other way
    // counts for nothing.
    const auto left = [](double x, double y) { return x - shear * y < 10.0 + 1e-9; };
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const auto& p = mesh.grid.coord(i);
        if (!left(p.x, p.y)) {
            mesh.result(i).vx = -mesh.result(i).vx;
            mesh.result(i).vy = -mesh.result(i).vy;
        }
    }
    EXPECT_NEAR(driver_testing::profile_turn(mesh, 100.0, 130.0, left), expected, 1e-5 * expected);
    EXPECT_EQ(driver_testing::profile_turn(mesh, 100.0, 130.0, [](double, double) { return false; }), 0.0);
}

// The rigid spin of each level about its centroid: a rigid turn at omega
// about any point, with a shift, gives omega over the axial speed; a shift
// alone none.
TEST(ExtrusionChecks, ProfileSpinIsTheRigidSpinOverTheAxialSpeed)
{
    Mesh3D mesh = sheared_block();
    const double omega = 0.02;
    const auto everywhere = [](double, double) { return true; };
    set_field(mesh, [&](double x, double y, double) {
        return std::array<double, 3>{0.5 - omega * (y - 30.0), -0.2 + omega * (x + 7.0), -4.0};
    });
    const double expected = omega / 4.0 * 1000.0 * 180.0 / std::numbers::pi;
    EXPECT_NEAR(driver_testing::profile_spin(mesh, 100.0, 130.0, everywhere), expected, 1e-5 * expected);
    set_field(mesh, [&](double x, double y, double) {
        return std::array<double, 3>{0.5 + 0.0 * x, -0.2 + 0.0 * y, -4.0};
    });
    EXPECT_NEAR(driver_testing::profile_spin(mesh, 100.0, 130.0, everywhere), 0.0, 1e-9);
    EXPECT_EQ(driver_testing::profile_spin(mesh, 100.0, 130.0, [](double, double) { return false; }), 0.0);
}

TEST(ExtrusionChecks, PlaneFluxThroughFlatAndBentLayersAndOutside)
{
    // Planes between z = 116.1 and 123.9 cut the wedges of the upper two
    // layers through their shared faces: the two wedges of a column sample
    // the same points of the face, and what the one leaves out the other
    // takes, so the section is exact but for rounding.  z = 100, 110 and 130
    // lie on the flat faces: the bottom has nothing below it.
    const std::pair<double, bool> planes[] = {{90.0, false},  {100.0, false}, {104.0, true},
                                              {110.0, true},  {113.0, true},  {117.5, true},
                                              {120.0, true},  {122.2, true},  {126.0, true},
                                              {130.0, true},  {135.0, false}};
    // 24 wedges in a section, and one cell of 2.
    for (const auto& [nx, ny] : {std::array<std::int32_t, 2>{4, 3}, std::array<std::int32_t, 2>{1, 1}}) {
        Mesh3D mesh = bent_block(nx, ny);
        set_field(mesh, downstream);
        for (const auto& [z, inside] : planes) {
            const driver_testing::PlaneFlux cut = driver_testing::plane_flux(mesh, z);
            const double flux = inside ? downstream_flux(z, 20.0) : 0.0;
            EXPECT_NEAR(cut.area, inside ? section : 0.0, 1e-9 * section) << nx << " x " << ny << " cells, z " << z;
            // The velocities are stored in 32 bits.
            EXPECT_NEAR(cut.flux, flux, 1e-6 * flux) << nx << " x " << ny << " cells, z " << z;
            // The wedges of either half of the section, by their middles:
            // the field carries half the flux through each.
            if (nx < 2)
                continue;
            for (const bool left : {true, false}) {
                const driver_testing::PlaneFlux half = driver_testing::plane_flux(
                    mesh, z, [&](double x, double y) { return (x - shear * y < 10.0) == left; });
                EXPECT_NEAR(half.area, inside ? section / 2.0 : 0.0, 1e-9 * section) << "z " << z;
                EXPECT_NEAR(half.flux, flux / 2.0, 1e-6 * flux) << "z " << z;
            }
        }
    }
}

// The die face: the sheared block in two layers over z = 100 .. 120, the
// lower layer only under 0 <= x - 0.4 y <= 10.  A plane on the shoulder
// z = 110 meets the body below it on that half only.
TEST(ExtrusionChecks, PlaneFluxOnAShoulderCountsTheBodyBelow)
{
    const testing_support::WedgeBlock block = testing_support::make_wedge_block(4, 3, 2, {20.0, 15.0, 20.0});
    std::vector<kalvix::model::Point3> points;
    for (std::int32_t n = 1; n <= block.node_count; ++n)
        points.push_back({block.coord(n, 0) + shear * block.coord(n, 1), block.coord(n, 1), 100.0 + block.coord(n, 2)});
    std::vector<testing_support::SolidNodes> elements;
    for (std::int32_t e = 1; e <= block.element_count; ++e) {
        const std::int32_t cell = (e - 1) / 2;
        if (cell % 4 < 2 || cell >= 4 * 3) {
            testing_support::SolidNodes nodes{};
            for (int k = 1; k <= 15; ++k)
                nodes[static_cast<std::size_t>(k - 1)] = block.node(k, e);
            elements.push_back(nodes);
        }
    }
    Mesh3D mesh = testing_support::mesh_of_solids(points, block.corner_count, elements);
    set_field(mesh, downstream);
    for (const auto& [z, width] : {std::pair{100.0, 0.0}, {105.0, 10.0}, {110.0, 10.0}, {115.0, 20.0}, {120.0, 20.0}}) {
        const driver_testing::PlaneFlux cut = driver_testing::plane_flux(mesh, z);
        EXPECT_NEAR(cut.area, width * 15.0, 1e-9 * section) << "z " << z;
        EXPECT_NEAR(cut.flux, downstream_flux(z, width), 1e-6 * downstream_flux(z, 20.0)) << "z " << z;
    }
}

// One layer of the sheared block from z = 100, its top the dome 114 - rho^2 /
// 25 about the centre of the section (13, 7.5): a plane above z = 111.75 cuts
// the disc rho^2 <= 25 (114 - z) out of it, inside the parallelogram, and
// each wedge it meets through the wedge's top face, with no wedge above.
TEST(ExtrusionChecks, PlaneFluxThroughADomedTop)
{
    const double cx = 13.0, cy = 7.5;
    for (const auto& [nx, ny] : {std::array<std::int32_t, 2>{4, 3}, std::array<std::int32_t, 2>{1, 1}}) {
        Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(nx, ny, 1, {20.0, 15.0, 10.0}),
                                                     {0.0, 0.0, 100.0});
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            auto& p = mesh.grid.coord(i);
            p.x += shear * p.y;
            const double rho2 = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
            p.z = 100.0 + (p.z - 100.0) / 10.0 * (14.0 - rho2 / 25.0);
        }
        set_field(mesh, downstream);
        // The bound: 1e-3 of the section of one wedge.
        const double wedge = section / (2.0 * nx * ny);
        for (const double z : {112.0, 113.0, 113.9}) {
            const double r2 = 25.0 * (114.0 - z), disc = std::numbers::pi * r2;
            // The mean of y^2 over the disc is cy^2 + r^2 / 4.
            const double speed = 2.0 + (z - 100.0) / 10.0 + (cy * cy + r2 / 4.0) / 100.0;
            const driver_testing::PlaneFlux cut = driver_testing::plane_flux(mesh, z);
            EXPECT_NEAR(cut.area, disc, 1e-3 * wedge) << nx << " x " << ny << " cells, z " << z;
            EXPECT_NEAR(cut.flux, speed * disc, 1e-3 * speed * wedge) << nx << " x " << ny << " cells, z " << z;
        }
    }
}

// A model whose profile the shaping of the die moved down by `drop`: the
// block's lowest corner at 100 - drop under a task whose profile zone runs
// from 100 to the die plane 115.  The profile's zone follows the block down,
// for one die and for two; the zones above keep the task's planes, and
// nothing moves where the block stands on the task's base.
TEST(ExtrusionChecks, ZoneSpansTakeTheProfileWhereTheModelHasIt)
{
    using Spans = std::vector<std::array<double, 2>>;
    struct Case {
        double drop;
        std::vector<double> task_planes;
        Spans zones;
    };
    const Case cases[] = {{0.0, {115.0, 130.0}, {{100.0, 115.0}, {115.0, 130.0}}},
                          {1.0, {115.0, 130.0}, {{99.0, 114.0}, {115.0, 130.0}}},
                          {1.7, {115.0, 122.0, 130.0}, {{98.3, 113.3}, {115.0, 122.0}, {122.0, 130.0}}}};
    for (const Case& c : cases) {
        const Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 2, 3, {20.0, 15.0, 30.0}),
                                                           {0.0, 0.0, 100.0 - c.drop});
        kalvix::elements::ExtrusionTask task;
        task.zone_base = 100.0;
        task.zone_count = static_cast<std::int16_t>(c.task_planes.size());
        for (std::size_t k = 0; k < c.task_planes.size(); ++k)
            task.zone_plane(static_cast<std::int32_t>(k + 1)) = c.task_planes[k];
        const std::vector<driver_testing::ZoneSpan> zones = driver_testing::zone_spans(mesh.grid, task);
        ASSERT_EQ(zones.size(), c.zones.size()) << "drop " << c.drop;
        for (std::size_t k = 0; k < zones.size(); ++k) {
            EXPECT_NEAR(zones[k].lower, c.zones[k][0], 1e-12) << "drop " << c.drop << ", zone " << k + 1;
            EXPECT_NEAR(zones[k].upper, c.zones[k][1], 1e-12) << "drop " << c.drop << ", zone " << k + 1;
        }
    }
}

TEST(ExtrusionChecks, SwirlByRingsOfNodesAboutTheAxis)
{
    // The block is symmetric about its centre (13, 7.5), where a column of
    // nodes stands on the axis: every other node has a partner of the same z
    // and radius across the axis.  The farthest nodes are the corners (0, 0)
    // and (26, 15).
    Mesh3D mesh = sheared_block();
    const double cx = 13.0, cy = 7.5, omega = 0.25, r_max = std::hypot(cx, cy);
    double dx_max = 0.0;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        dx_max = std::max(dx_max, std::fabs(mesh.grid.coord(i).x - cx));
    // A tangential speed about the axis, with a spreading and a streaming
    // down that have none.
    using Speed = std::function<double(double dx, double dy, double z)>;
    auto about_axis = [&](Speed speed) -> Field {
        return [=](double x, double y, double z) {
            const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
            const double t = r > 0.0 ? speed(dx, dy, z) / r : 0.0;
            return std::array<double, 3>{-t * dy + 0.3 * dx, t * dx + 0.3 * dy, -40.0};
        };
    };
    struct Case {
        const char* name;
        Speed speed;
        double ring_mean, largest_node;
    };
    const Case cases[] = {
        {"no turn", [](double, double, double) { return 0.0; }, 0.0, 0.0},
        // omega r at the top, nothing at the bottom.
        {"turn growing up the block",
         [&](double dx, double dy, double z) { return omega * (z - 100.0) / height * std::hypot(dx, dy); },
         omega * r_max, omega * r_max},
        // Each node turns against its partner.
        {"turns of either sense", [&](double dx, double, double) { return omega * dx; }, 0.0, omega * dx_max},
    };
    for (const Case& c : cases) {
        set_field(mesh, about_axis(c.speed));
        // Bands narrower than the least difference of two radii: the rings
        // of nodes of one radius.
        const driver_testing::Swirl swirl = driver_testing::swirl_about(mesh, cx, cy, 1e-3);
        EXPECT_NEAR(swirl.ring_mean, c.ring_mean, 1e-5) << c.name;
        EXPECT_NEAR(swirl.largest_node, c.largest_node, 1e-5) << c.name;
        if (c.ring_mean != 0.0) {
            EXPECT_NEAR(swirl.ring_z, 100.0 + height, 1e-9) << c.name;
            EXPECT_NEAR(swirl.ring_radius, r_max, 1e-9) << c.name;
            EXPECT_EQ(swirl.ring_nodes, 2) << c.name;
        }
    }
}

}  // namespace
