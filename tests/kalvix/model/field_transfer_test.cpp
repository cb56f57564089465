// Transfer of nodal fields between two swept models: the element search, the
// 15-node interpolant and the field selector.
#include "kalvix/exports.hpp"
#include "kalvix/model/field_transfer.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using namespace kalvix::model;

Mesh3D swept_model(std::int32_t layers, double z0, double z1)
{
    Mesh3D mesh;
    mesh.grid = testing_support::swept_grid(testing_support::rectangle_grid(3, 2, 3.0, 2.0), layers, z0, z1);
    mesh.result.assign(mesh.grid.nodeCount);
    return mesh;
}

// A polynomial in the 15 monomials with small integer coefficients: at the
// dyadic node positions of the fixtures its values are exact in 32 bits.
double polynomial(const Point3& p, int seed)
{
    const double x = p.x, y = p.y, z = p.z;
    const double m[15] = {1, x, y, z, x * x, y * y, z * z, x * x * z, z * z * x, y * y * z, z * z * y, z * x, z * y,
                          y * x, x * y * z};
    double v = 0.0;
    for (int j = 0; j < 15; ++j)
        v += ((j * 7 + seed * 3) % 5 - 2) * m[j];
    return v;
}

using FieldOf = float NodeResult::*;
const std::vector<FieldOf> moved_fields = {&NodeResult::temperature, &NodeResult::vx,          &NodeResult::vy,
                                           &NodeResult::vz,          &NodeResult::flowStress,  &NodeResult::rateDivisor,
                                           &NodeResult::meanStress};

TEST(Perenos3d, AFieldOfTheFifteenMonomialsIsReproducedBetweenTwoSweepsOfOneSection)
{
    Mesh3D source = swept_model(2, 0.0, 4.0);
    Mesh3D target = swept_model(4, 0.0, 4.0);
    for (std::int32_t i = 1; i <= source.grid.nodeCount; ++i)
        for (std::size_t f = 0; f < moved_fields.size(); ++f)
            source.result(i).*moved_fields[f] = static_cast<float>(polynomial(source.grid.coord(i), static_cast<int>(f)));
    PERENOS_3D(source, target, 2);
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i)
        for (std::size_t f = 0; f < moved_fields.size(); ++f)
            ASSERT_NEAR(target.result(i).*moved_fields[f], polynomial(target.grid.coord(i), static_cast<int>(f)), 1e-9)
                << "node " << i << " field " << f;
}

TEST(Perenos3d, CoincidingNodesCopyTheirValuesAndTheTransferMatchesTheSingleInterpolation)
{
    Mesh3D source = swept_model(2, 10.0, 14.0);
    for (std::int32_t i = 1; i <= source.grid.nodeCount; ++i)
        source.result(i).temperature = static_cast<float>(20.0 + std::sin(3.0 * i) * 400.0);
    Mesh3D target = source;
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i)
        target.result(i).temperature = 0.0f;
    PERENOS_3D(source, target, 3);
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i)
        EXPECT_NEAR(target.result(i).temperature, source.result(i).temperature, 1e-4) << i;

    // A node inside element 1: the value of INTERP_WEDGE15 on its nodes.
    Wedge15Values X{}, Y{}, Z{}, F{};
    for (int k = 0; k < 15; ++k) {
        const std::int32_t n = source.grid.node(k + 1, 1);
        X[static_cast<std::size_t>(k)] = source.grid.coord(n).x;
        Y[static_cast<std::size_t>(k)] = source.grid.coord(n).y;
        Z[static_cast<std::size_t>(k)] = source.grid.coord(n).z;
        F[static_cast<std::size_t>(k)] = source.result(n).temperature;
    }
    Point3 inside{(X[0] + X[1] + X[2]) / 3.0, (Y[0] + Y[1] + Y[2]) / 3.0, Z[0] + 0.3};
    std::int32_t e = 0;
    FIND_ELEM_3D(inside.x, inside.y, inside.z, source.grid, e);
    ASSERT_EQ(e, 1);
    Mesh3D one = swept_model(1, 0.0, 1.0);
    one.grid.coord(1) = inside;
    PERENOS_3D(source, one, 3);
    double value = 0.0;
    INTERP_WEDGE15(inside.x, inside.y, inside.z, X, Y, Z, F, value);
    EXPECT_EQ(one.result(1).temperature, static_cast<float>(value));
}

TEST(Perenos3d, ANodeOnACurvedWallKeepsItsOwnValue)
{
    // A disc of radius 9 in eight sectors around a small inner ring: the
    // mid-side nodes of the wall lie on the circle, 0.69 mm outside their
    // wedges' straight base triangles (an area excess of 4.7 mm2), while the
    // inner triangles 9 mm away exceed by less.  Every node takes the value
    // of the node it coincides with, not one extrapolated from the middle.
    kalvix::contour::Grid2D disc = testing_support::ring_disc_grid({0.2, 9.0}, 8);
    for (std::int32_t i = disc.vertex_count + 1; i <= disc.node_count; ++i)
        if (disc.node_kind(i) & kalvix::contour::kind_boundary) {
            const double r = std::hypot(disc.xy(i).x, disc.xy(i).y);
            disc.xy(i) = {disc.xy(i).x * 9.0 / r, disc.xy(i).y * 9.0 / r};
        }
    Mesh3D source;
    source.grid = testing_support::swept_grid(disc, 2, 100.0, 101.6);
    source.result.assign(source.grid.nodeCount);
    for (std::int32_t i = 1; i <= source.grid.nodeCount; ++i) {
        const Point3& p = source.grid.coord(i);
        const double r = std::hypot(p.x, p.y);  // at rest on the wall
        source.result(i).vz = static_cast<float>(-40.0 * (1.0 - r / 9.0) * (1.0 + 0.5 * std::sin(2.0 * p.x + p.z)));
    }
    Mesh3D target = source;
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i)
        target.result(i).vz = 123.0f;
    PERENOS_3D(source, target, 1);
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i)
        EXPECT_NEAR(target.result(i).vz, source.result(i).vz, 1e-3) << "node " << i;
}

TEST(Perenos3d, TheZWindowReachesHalfAMillimetreBeyondTheElements)
{
    Mesh3D source = swept_model(2, 0.0, 4.0);
    for (std::int32_t i = 1; i <= source.grid.nodeCount; ++i)
        source.result(i).vz = static_cast<float>(polynomial(source.grid.coord(i), 1));
    struct Case {
        double dz;
        bool found;
    };
    for (const Case c : {Case{0.4, true}, Case{-0.4, true}, Case{0.6, false}, Case{-0.6, false}}) {
        const double z = c.dz > 0 ? 4.0 + c.dz : c.dz;
        std::int32_t e = -1;
        FIND_ELEM_3D(1.2, 0.7, z, source.grid, e);
        EXPECT_EQ(e != 0, c.found) << c.dz;
        Mesh3D target = swept_model(1, 0.0, 1.0);
        target.grid.coord(1) = {1.2, 0.7, z};
        target.result(1).vz = 123.0f;
        PERENOS_3D(source, target, 1);
        if (c.found) {  // extrapolated: the polynomial goes on (rounded to 32 bits)
            const double exact = polynomial(target.grid.coord(1), 1);
            EXPECT_NEAR(target.result(1).vz, exact, 1e-7 * std::fabs(exact)) << c.dz;
        } else {  // no source element: the node keeps its values
            EXPECT_EQ(target.result(1).vz, 123.0f) << c.dz;
        }
    }
}

// The z range of an element's six corners.
std::pair<double, double> corner_z_range(const Grid3D& g, std::int32_t e)
{
    double lo = g.coord(g.node(1, e)).z, hi = lo;
    for (int k = 2; k <= 6; ++k) {
        lo = std::min(lo, g.coord(g.node(k, e)).z);
        hi = std::max(hi, g.coord(g.node(k, e)).z);
    }
    return {lo, hi};
}

TEST(FindElem3d, TheElementThatHoldsThePointElseTheNearestInZ)
{
    // One triangle swept in layers: every layer's base triangle holds
    // (0.5, 0.5), and the z-window of 0.5 lets several layers qualify.
    struct Case {
        std::int32_t layers;
        double z1, z;
        double lo, hi;  // the z range of the element found
    };
    for (const Case c : {Case{4, 4.0, 1.3, 1.0, 2.0},    // the lower layer's window holds z too
                         Case{4, 4.0, 2.0, 1.0, 2.0},    // on a layer plane: the first holding it
                         Case{10, 1.0, 0.55, 0.5, 0.6},  // thin layers: five qualify
                         Case{4, 0.8, 0.9, 0.6, 0.8},    // beyond the top: the nearest layer
                         Case{4, 0.8, -0.3, 0.0, 0.2}}) {
        const Grid3D g = testing_support::swept_grid(testing_support::one_triangle_grid(), c.layers, 0.0, c.z1);
        std::int32_t e = 0;
        FIND_ELEM_3D(0.5, 0.5, c.z, g, e);
        ASSERT_NE(e, 0) << c.z;
        const auto [lo, hi] = corner_z_range(g, e);
        EXPECT_NEAR(lo, c.lo, 1e-12) << c.z;
        EXPECT_NEAR(hi, c.hi, 1e-12) << c.z;
    }

    // Two elements, the second a copy of the first: the same deviation and z
    // range everywhere.  Inside, the first; outside every base triangle, the
    // later of the two.
    Grid3D g = testing_support::swept_grid(testing_support::one_triangle_grid(), 2, 0.0, 1.0);
    ASSERT_EQ(g.elemCount, 2);
    for (int k = 1; k <= 15; ++k)
        g.conn(k, 2) = g.conn(k, 1);
    std::int32_t e = 0;
    FIND_ELEM_3D(0.5, 0.5, 0.25, g, e);
    EXPECT_EQ(e, 1);
    FIND_ELEM_3D(-3.0, 5.0, 0.25, g, e);
    EXPECT_EQ(e, 2);
}

TEST(Perenos3d, AFieldSteepInZCrossesThinLayersWithinTheInterpolationError)
{
    // Layers of 0.1 mm with a cubic speed profile: a node taken from a layer
    // that does not hold it would be extrapolated up to 5 layer heights, off
    // by about a tenth of the largest speed; within the holding layer the
    // quadratic interpolant misses by less than 0.04.
    Mesh3D source = swept_model(10, 0.0, 1.0);
    const auto speed = [](double z) { return -100.0 * (1.0 + 8.0 * z * z * z); };
    for (std::int32_t i = 1; i <= source.grid.nodeCount; ++i)
        source.result(i).vz = static_cast<float>(speed(source.grid.coord(i).z));
    Mesh3D target = swept_model(7, 0.0, 1.0);
    PERENOS_3D(source, target, 1);
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i) {
        const double z = target.grid.coord(i).z;
        EXPECT_NEAR(target.result(i).vz, speed(z), 0.3) << "node " << i << " at z " << z;
    }
}

TEST(Perenos3d, TheSelectorChoosesTheFieldsAndTheStrainNeverMoves)
{
    Mesh3D source = swept_model(1, 0.0, 2.0);
    for (std::int32_t i = 1; i <= source.grid.nodeCount; ++i)
        source.result(i) = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    struct Case {
        std::int32_t selector;
        bool temperature, others;
    };
    for (const Case c : {Case{1, false, true}, Case{2, true, true}, Case{3, true, false}, Case{0, false, false},
                         Case{4, false, false}}) {
        Mesh3D target = swept_model(2, 0.0, 2.0);
        for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i)
            target.result(i) = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        PERENOS_3D(source, target, c.selector);
        for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i) {
            const NodeResult& r = target.result(i);
            EXPECT_NEAR(r.temperature, c.temperature ? 5.0f : -1.0f, 1e-5) << c.selector;
            EXPECT_NEAR(r.vx, c.others ? 1.0f : -1.0f, 1e-5) << c.selector;
            EXPECT_NEAR(r.vy, c.others ? 2.0f : -1.0f, 1e-5) << c.selector;
            EXPECT_NEAR(r.vz, c.others ? 3.0f : -1.0f, 1e-5) << c.selector;
            EXPECT_NEAR(r.meanStress, c.others ? 4.0f : -1.0f, 1e-5) << c.selector;
            EXPECT_NEAR(r.rateDivisor, c.others ? 7.0f : -1.0f, 1e-5) << c.selector;
            EXPECT_NEAR(r.flowStress, c.others ? 8.0f : -1.0f, 1e-5) << c.selector;
            EXPECT_EQ(r.effStrain, -1.0f) << c.selector;
        }
    }
}

TEST(Perenos3dDeath, ASingularElementAndATetrahedralSourceStop)
{
    Mesh3D source = swept_model(1, 0.0, 1.0);
    Mesh3D target = swept_model(1, 0.0, 1.0);
    // Element 4 flattened into the plane z = 0.
    for (int k = 1; k <= 15; ++k)
        source.grid.coord(source.grid.node(k, 4)).z = 0.0;
    // A target node inside element 4 only.
    const Grid3D& g = source.grid;
    const Point3 a = g.coord(g.node(1, 4)), b = g.coord(g.node(2, 4)), c = g.coord(g.node(3, 4));
    for (std::int32_t i = 1; i <= target.grid.nodeCount; ++i)
        target.grid.coord(i) = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, 0.0};
    EXPECT_EXIT(PERENOS_3D(source, target, 1), testing::ExitedWithCode(1),
                testing::StrEq("PERENOS_3D: the interpolation system of source element 4 is singular\n"));

    Mesh3D tetrahedra;
    tetrahedra.grid = testing_support::swept_grid(testing_support::one_triangle_grid(), 1, 0.0, 1.0,
                                                  sweep_tetrahedra);
    tetrahedra.result.assign(tetrahedra.grid.nodeCount);
    EXPECT_EXIT(PERENOS_3D(tetrahedra, target, 2), testing::ExitedWithCode(1),
                testing::StrEq("PERENOS_3D: the source grid has 10 nodes per element, the transfer needs 15-node "
                               "wedges\n"));
}

}  // namespace
