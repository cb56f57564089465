// The end-to-end checker's own measures on fields whose integrals are known:
// a block of wedges, sheared in x-y so that no triangle is right-angled, with
// quadratic and linear velocity fields that the 15-node wedge holds exactly.
#include "extrusion_checks.hpp"

#include "support/mesh_block.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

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

TEST(ExtrusionChecks, LayerFluxesOfUniformAndQuadraticFlows)
{
    Mesh3D mesh = sheared_block();
    EXPECT_NEAR(driver_testing::wedge_volume(mesh), section * height, 1e-9 * section * height);

    // vz = -(2 + y^2 / 100 + (z - 100) / 10), over the parallelogram
    // 0 <= y <= 15: the y term integrates to 20 x 15^3 / 300 = 225.
    set_field(mesh, [](double, double y, double z) {
        return std::array<double, 3>{0.0, 0.0, -(2.0 + y * y / 100.0 + (z - 100.0) / 10.0)};
    });
    int bent = -1;
    const auto planes = driver_testing::layer_fluxes(mesh, &bent);
    EXPECT_EQ(bent, 0);
    ASSERT_EQ(planes.size(), 3u);
    for (const auto& [key, plane] : planes) {
        const double z = key * 1e-6;
        EXPECT_EQ(plane.faces, 2 * 4 * 3) << z;
        EXPECT_NEAR(plane.area, section, 1e-9 * section) << z;
        const double flux = (2.0 + (z - 100.0) / 10.0) * section + 225.0;
        // The velocities are stored in 32 bits.
        EXPECT_NEAR(plane.flux, flux, 1e-6 * flux) << z;
    }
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

TEST(ExtrusionChecks, LargestSwirlIsTheTangentialSpeedAboutTheAxis)
{
    Mesh3D mesh = sheared_block();
    const double cx = 15.0, cy = 7.5, omega = 0.25;
    double r_max = 0.0;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        r_max = std::max(r_max, std::hypot(mesh.grid.coord(i).x - cx, mesh.grid.coord(i).y - cy));
    // A radial flow with a downward stream has none; a turn about the axis has
    // omega r at the farthest node.
    set_field(mesh, [&](double x, double y, double) {
        return std::array<double, 3>{0.3 * (x - cx), 0.3 * (y - cy), -40.0};
    });
    EXPECT_NEAR(driver_testing::largest_swirl(mesh, cx, cy), 0.0, 1e-5);
    set_field(mesh, [&](double x, double y, double) {
        return std::array<double, 3>{-omega * (y - cy) + 0.3 * (x - cx), omega * (x - cx) + 0.3 * (y - cy), -40.0};
    });
    EXPECT_NEAR(driver_testing::largest_swirl(mesh, cx, cy), omega * r_max, 1e-5);
}

}  // namespace
