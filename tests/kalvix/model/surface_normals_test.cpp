// Surface normals: the wedge neighbour table, the node angle, the unit fix and
// NORM_NDS on swept boxes and fans of wedges.
#include "kalvix/elements/shape_functions.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/flux_quadrature.hpp"
#include "kalvix/model/surface_normals.hpp"
#include "kalvix/model/topology.hpp"
#include "support/grid3d_checks.hpp"
#include "support/reference_elements.hpp"
#include "support/section_grids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

namespace {

using namespace kalvix::model;
using kalvix::elements::ExtrusionTask;

TEST(PointSos, NeighboursOfEveryWedgeNodeOnItsFaces)
{
    struct Case {
        std::int32_t L, f, a, b;
    };
    const std::vector<Case> cases = {
        {1, 1, 8, 7},   {1, 3, 8, 10},  {1, 4, 7, 10},  {2, 1, 8, 9},   {2, 3, 8, 11},  {2, 5, 9, 11},
        {3, 1, 9, 7},   {3, 4, 7, 12},  {3, 5, 9, 12},  {4, 2, 14, 13}, {4, 3, 14, 10}, {4, 4, 13, 10},
        {5, 2, 14, 15}, {5, 3, 14, 11}, {5, 5, 11, 15}, {6, 2, 13, 15}, {6, 4, 13, 12}, {6, 5, 15, 12},
        {7, 1, 1, 3},   {8, 3, 1, 2},   {9, 5, 2, 3},   {10, 4, 4, 1},  {11, 3, 5, 2},  {12, 5, 3, 6},
        {13, 2, 4, 6},  {14, 2, 5, 4},  {15, 5, 5, 6},
        // A corner asked for a face that does not hold it keeps a and b.
        {1, 2, -1, -2}, {4, 1, -1, -2}, {2, 4, -1, -2},
    };
    for (const Case& c : cases) {
        std::int32_t a = -1, b = -2;
        point_sos(c.L, c.f, a, b);
        EXPECT_EQ(a, c.a) << c.L << " on " << c.f;
        EXPECT_EQ(b, c.b) << c.L << " on " << c.f;
    }
}

TEST(PointSosDeath, ALocalNodeOutsideTheWedgeStops)
{
    std::int32_t a = 0, b = 0;
    EXPECT_EXIT(point_sos(16, 1, a, b), testing::ExitedWithCode(1), testing::StrEq("error in point_sos\n"));
    EXPECT_EXIT(point_sos(0, 3, a, b), testing::ExitedWithCode(1), testing::StrEq("error in point_sos\n"));
}

TEST(NodeAngle, RightStraightAndFoldedAngles)
{
    const double small = static_cast<double>(1.0e-4f);
    double angle = 0.0;
    NODE_ANGLE(1.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, angle);
    EXPECT_NEAR(angle, std::numbers::pi / 2, 1e-15);
    // A mid-side node on a straight edge: nearly pi, never pi.
    NODE_ANGLE(0.0, 0.5, 1.0, 0.0, 0.0, 0.0, 3.0, 3.0, 3.0, angle);
    EXPECT_EQ(angle, std::acos(small - 1.0));
    // Both neighbours on one side: nearly 0, never 0.
    NODE_ANGLE(1.0, 0.0, 2.0, 1.0, 0.0, 2.0, 0.0, 0.0, 0.0, angle);
    EXPECT_EQ(angle, std::acos(1.0 - small));
}

TEST(UnitFix3, AdjustsXOrYAndLeavesUnitVectors)
{
    struct Case {
        double x, y, z, ex, ey, ez;
    };
    const std::vector<Case> cases = {
        {0.6, 0.8, 0.0, 0.6, 0.8, 0.0},                   // unit: unchanged (y recomputed)
        {0.7, 0.6, 0.0, 0.8, 0.6, 0.0},                   // x fits worse: x recomputed
        {-0.6, -0.7, 0.0, -0.6, -0.8, 0.0},               // signs kept
        {0.5, 0.5, 0.5, 0.5, std::sqrt(0.5), 0.5},        // z never changes
        {1.0, 1.0, 1.0, 1.0, 1.0, 1.0},                   // the fallback normal stays
        {0.0, -0.0, 1.0, 0.0, 0.0, 1.0},                  // -0 is not negative
    };
    for (const Case& c : cases) {
        double x = c.x, y = c.y, z = c.z;
        UNIT_FIX3(x, y, z);
        EXPECT_NEAR(x, c.ex, 1e-15) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(y, c.ey, 1e-15) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(z, c.ez);
    }
}

// A swept section grid as a model: every end-plane and contour node on the
// surface, the contact faces with their frames and surface velocities.
// `bend`, when given, moves every node before the faces are found.
Mesh3D surface_model(const testing_support::Grid2D& section, std::int32_t layers, double z0, double z1,
                     const std::function<Point3(const Point3&)>& bend = {})
{
    Mesh3D mesh;
    mesh.grid = testing_support::swept_grid(section, layers, z0, z1);
    if (bend)
        for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
            mesh.grid.coord(k) = bend(mesh.grid.coord(k));
    mesh.result.assign(mesh.grid.nodeCount);
    mesh.elemFaces.assign(mesh.grid.elemCount);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.result(i).vz = -1.0f;
    TOPOL_3D(mesh);
    const auto& t = testing_support::built_element_tables();
    kalvix::elements::CALC_KON_EL(mesh, t.FR_WEDGE15, t.FR_TETRA10);
    kalvix::elements::EXTRUD_PAR(mesh, t.FR_WEDGE15, t.FR_TETRA10);
    return mesh;
}

// n triangles around (0, 0), radius 2, swept from 0 to 1 in one layer.
Mesh3D fan_model(std::int32_t n)
{
    std::vector<testing_support::Point2> corners = {{0.0, 0.0}};
    std::vector<std::array<std::int32_t, 3>> triangles;
    for (std::int32_t i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n + 0.3;
        corners.push_back({2.0 * std::cos(a), 2.0 * std::sin(a)});
        triangles.push_back({1, 2 + i, 2 + (i + 1) % n});
    }
    return surface_model(testing_support::triangle_grid(corners, triangles), 1, 0.0, 1.0);
}

std::array<double, 3> normal_of(const Mesh3D& mesh, std::int32_t node)
{
    const SurfaceNode& s = mesh.surfNode(mesh.grid.surfIndex(node));
    return {s.nx, s.ny, s.nz};
}

TEST(NormNds, FlatFaceNodesOfABoxGetTheirFaceNormalAndEdgesTheMeanDirection)
{
    const double lx = 3.0, ly = 2.0, lz = 4.0;
    Mesh3D mesh = surface_model(testing_support::rectangle_grid(3, 2, lx, ly), 2, 0.0, lz);
    ExtrusionTask task;
    NORM_NDS(mesh, task);
    std::int32_t flat = 0, edges = 0;
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        const std::int32_t k = mesh.surfNode(s).node;
        const Point3 p = mesh.grid.coord(k);
        const std::array<double, 3> n = normal_of(mesh, k);
        const std::array<int, 3> side = {p.x == 0.0 ? -1 : p.x == lx ? 1 : 0, p.y == 0.0 ? -1 : p.y == ly ? 1 : 0,
                                         p.z == 0.0 ? -1 : p.z == lz ? 1 : 0};
        const int planes = std::abs(side[0]) + std::abs(side[1]) + std::abs(side[2]);
        if (planes == 1) {
            ++flat;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(n[static_cast<std::size_t>(c)], side[static_cast<std::size_t>(c)], 1e-6) << k;
            // The surface velocity of the end faces, 0 on the side faces.
            EXPECT_NEAR(mesh.surfNode(s).refNormalVel, side[2] != 0 ? -1.0 : 0.0, 1e-6) << k;
        }
        if (planes == 2 && side[2] == 0) {
            // A vertical edge between two side faces: direction angles
            // (pi/4, pi/4, pi/2) averaged.
            ++edges;
            EXPECT_NEAR(std::fabs(n[0]), std::sqrt(0.5), 1e-6) << k;
            EXPECT_NEAR(std::fabs(n[1]), std::sqrt(0.5), 1e-6) << k;
            EXPECT_NEAR(n[2], 0.0, 1e-6) << k;
            EXPECT_NEAR(n[0] * side[0] + n[1] * side[1], 2.0 * std::sqrt(0.5), 1e-6) << k;
        }
        if (planes == 2 && side[2] != 0 && side[0] == 0) {
            // A node on an edge of an end face: half of its angle on the end
            // face (velocity -1), half on the side face (velocity 0).
            EXPECT_NEAR(mesh.surfNode(s).refNormalVel, -0.5, 1e-6) << k;
        }
    }
    EXPECT_GT(flat, 20);
    EXPECT_EQ(edges, 4 * 3);
}

TEST(NormNds, EndFacesTakeFacePointOneAndSideFacesFacePointFive)
{
    Mesh3D mesh = fan_model(5);
    ExtrusionTask task;
    NORM_NDS(mesh, task);
    std::vector<SurfaceNode> before(mesh.surfNode.begin(), mesh.surfNode.end());
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        ContactFace& face = mesh.contElem(c);
        const std::int32_t kept = face.face <= 2 ? 1 : 5;
        for (std::int32_t p = 1; p <= face.pointCount; ++p) {
            if (p == kept)
                continue;
            face.ptFrame(1)(p) = 0.0f;
            face.ptFrame(2)(p) = -1.0f;
            face.ptFrame(3)(p) = 0.0f;
            face.ptVel(1)(p) = 7.0f;
        }
    }
    NORM_NDS(mesh, task);
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        EXPECT_EQ(mesh.surfNode(s).nx, before[static_cast<std::size_t>(s - 1)].nx) << s;
        EXPECT_EQ(mesh.surfNode(s).ny, before[static_cast<std::size_t>(s - 1)].ny) << s;
        EXPECT_EQ(mesh.surfNode(s).nz, before[static_cast<std::size_t>(s - 1)].nz) << s;
        EXPECT_EQ(mesh.surfNode(s).refNormalVel, before[static_cast<std::size_t>(s - 1)].refNormalVel) << s;
    }
}

// The contact faces that hold `node`, ascending.
std::vector<std::int32_t> faces_at(const Mesh3D& mesh, std::int32_t node)
{
    std::vector<std::int32_t> faces;
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& face = mesh.contElem(c);
        for (std::int32_t slot : wedge_face_nodes(face.face))
            if (mesh.grid.node(slot, face.elem) == node)
                faces.push_back(c);
    }
    return faces;
}

// The normal of every contact face point around `node` set to n.
void set_face_normals(Mesh3D& mesh, std::int32_t node, const std::array<double, 3>& n)
{
    for (std::int32_t c : faces_at(mesh, node)) {
        ContactFace& face = mesh.contElem(c);
        for (std::int32_t p = 1; p <= face.pointCount; ++p)
            for (int m = 0; m < 3; ++m)
                face.ptFrame(m + 1)(p) = static_cast<float>(n[static_cast<std::size_t>(m)]);
    }
}

// The top centre of a fan: on x = 0, on the die plane when the task puts it
// at z = 1, with as many faces as the fan has triangles.
std::int32_t top_centre(const Mesh3D& mesh)
{
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
        if (mesh.grid.coord(k).x == 0.0 && mesh.grid.coord(k).y == 0.0 && mesh.grid.coord(k).z == 1.0)
            return k;
    return 0;
}

TEST(NormNds, CornerRuleOnTheDiePlaneAtXZeroWithSixFacesOrMore)
{
    const float d = 0.70710677f;
    struct Case {
        const char* what;
        std::int32_t faces;
        std::array<double, 3> normal;
        double plane1, plane2;
        std::array<float, 3> expected;
        double tolerance = 1e-7;
    };
    const double nz = std::sqrt(1.0 - 0.09 - 0.25);
    const std::vector<Case> cases = {
        {"six faces, first plane", 6, {0.3, -0.5, nz}, 1.0, 0.0, {0.0f, -d, d}},
        {"seven faces, second plane", 7, {0.3, -0.5, nz}, 0.0, 1.0, {0.0f, -d, d}},
        {"five faces", 5, {0.3, -0.5, nz}, 1.0, 0.0, {0.3f, -0.5f, static_cast<float>(nz)}},
        {"off the planes", 6, {0.3, -0.5, nz}, 1.06, 0.94, {0.3f, -0.5f, static_cast<float>(nz)}},
        {"nx 0.97", 6, {0.97, 0.0, std::sqrt(1.0 - 0.97 * 0.97)}, 1.0, 0.0,
         {0.97f, 0.0f, static_cast<float>(std::sqrt(1.0 - 0.97 * 0.97))}},
        // A component within 1e-4 of 0 counts as positive.
        {"axial normal", 6, {0.0, 0.0, 1.0}, 1.0, 0.0, {0.0f, d, d}},
        {"negative z", 6, {0.0, -0.00005, -1.0}, 1.0, 0.0, {0.0f, d, -d}},
    };
    for (const Case& c : cases) {
        Mesh3D mesh = fan_model(c.faces);
        const std::int32_t k = top_centre(mesh);
        set_face_normals(mesh, k, c.normal);
        ExtrusionTask task;
        task.zone_plane(1) = c.plane1;
        task.zone_plane(2) = c.plane2;
        NORM_NDS(mesh, task);
        const SurfaceNode& s = mesh.surfNode(mesh.grid.surfIndex(k));
        EXPECT_NEAR(s.nx, c.expected[0], c.tolerance) << c.what;
        EXPECT_NEAR(s.ny, c.expected[1], c.tolerance) << c.what;
        EXPECT_NEAR(s.nz, c.expected[2], c.tolerance) << c.what;
    }
}

TEST(NormNds, ComponentsAreAveragedNotDirectionAngles)
{
    // A fan node whose six faces (of one angle each) have the normals of a
    // rim: two at the azimuth 10 degrees, two at 20 degrees, two along -z.
    // The mean of the components lies in the meridian plane at 15 degrees;
    // the mean of the direction angles would lie at 12.8 degrees.
    Mesh3D mesh = fan_model(6);
    const std::int32_t k = top_centre(mesh);
    const double deg = std::numbers::pi / 180.0;
    const std::array<std::array<double, 3>, 3> normals = {
        {{std::cos(10 * deg), std::sin(10 * deg), 0.0}, {std::cos(20 * deg), std::sin(20 * deg), 0.0}, {0.0, 0.0, -1.0}}};
    std::array<double, 3> sum = {0.0, 0.0, 0.0};
    std::int32_t listed = 0;
    for (std::int32_t c : faces_at(mesh, k)) {
        const std::array<double, 3>& n = normals[static_cast<std::size_t>(listed++ / 2)];
        ContactFace& face = mesh.contElem(c);
        for (int m = 0; m < 3; ++m) {
            face.ptFrame(m + 1)(1) = static_cast<float>(n[static_cast<std::size_t>(m)]);
            sum[static_cast<std::size_t>(m)] += static_cast<float>(n[static_cast<std::size_t>(m)]);
        }
    }
    ASSERT_EQ(listed, 6);
    ExtrusionTask task;
    NORM_NDS(mesh, task);
    const std::array<double, 3> n = normal_of(mesh, k);
    const double length = std::hypot(sum[0], sum[1], sum[2]);
    for (int m = 0; m < 3; ++m)
        EXPECT_NEAR(n[static_cast<std::size_t>(m)], sum[static_cast<std::size_t>(m)] / length, 1e-7) << m;
    EXPECT_NEAR(std::atan2(n[1], n[0]), 15 * deg, 1e-6);
    EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1.0, 1e-7);
}

// A velocity at every node drawn from a fixed sequence, with the component
// along the node's normal taken out at the surface nodes.
std::vector<std::array<double, 3>> velocities_along_the_surface(const Mesh3D& mesh)
{
    const Grid3D& g = mesh.grid;
    std::vector<std::array<double, 3>> v(static_cast<std::size_t>(g.nodeCount) + 1);
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        std::array<double, 3>& u = v[static_cast<std::size_t>(k)];
        u = {std::sin(1.3 * k), std::cos(2.1 * k), std::sin(0.7 * k + 1.0)};
        if (g.surfIndex(k) == 0)
            continue;
        const std::array<double, 3> n = normal_of(mesh, k);
        const double along = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
        for (std::size_t c = 0; c < 3; ++c)
            u[c] -= along * n[c];
    }
    return v;
}

// The flow out through the faces of a box whose surface nodes all move along
// the surface, each normal to its node normal.  On a flat face of the
// wedges' quadratic velocities the flux is the sum over the face's nodes of
// v . n times the integral of the node's shape function over the face: 0 at
// a corner of a triangle and a third of its area at its mid-side nodes; at a
// corner of a side face -1/12 of its area, a third at its mid-side nodes.
// The faces at the box's edges differ in size (the top's triangles half of a
// square of 1, the side faces 1 x 0.25): a normal halfway between their
// directions lets the velocity of an edge node out through the one face by
// more than it lets it in through the other.
// Two dies (type 3) and separate sections (type 7) keep the normals of the
// face angles, which do let it through, above the plane of their lower die
// (`lower_die`; the one die of the strands): a box wholly below it is held
// as a single die's.
std::array<double, 2> flux_along_the_surface(std::int32_t process_type, double lower_die = 0.0)
{
    Mesh3D mesh = surface_model(testing_support::rectangle_grid(3, 2, 3.0, 2.0), 2, 0.0, 0.5);
    ExtrusionTask task;
    task.process_type = process_type;
    task.zone_plane(1) = lower_die;
    NORM_NDS(mesh, task);
    const Grid3D& g = mesh.grid;
    const std::vector<std::array<double, 3>> v = velocities_along_the_surface(mesh);
    double flux = 0.0, scale = 0.0;
    for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
        const ContactFace& face = mesh.contElem(f);
        const std::span<const std::int32_t> slots = wedge_face_nodes(face.face);
        const bool triangle = face.face <= 2;
        // The face's first three corners give its normal, and its area: the
        // box's faces are flat, the side faces rectangles.
        auto at = [&](std::size_t i) { return g.coord(g.node(slots[i], face.elem)); };
        const Point3 a = at(0), b = at(1), c = at(2);
        std::array<double, 3> n = {(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                                   (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                                   (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
        const double length = std::hypot(n[0], n[1], n[2]);
        const double area = triangle ? 0.5 * length : length;
        Point3 centre;
        for (std::int32_t k = 1; k <= 15; ++k) {
            centre.x += g.coord(g.node(k, face.elem)).x / 15.0;
            centre.y += g.coord(g.node(k, face.elem)).y / 15.0;
            centre.z += g.coord(g.node(k, face.elem)).z / 15.0;
        }
        const double side = (a.x - centre.x) * n[0] + (a.y - centre.y) * n[1] + (a.z - centre.z) * n[2];
        const double outward = side < 0.0 ? -1.0 : 1.0;
        for (double& q : n)
            q *= outward / length;
        const std::size_t corners = triangle ? 3 : 4;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const double weight = i < corners ? (triangle ? 0.0 : -1.0 / 12.0) : 1.0 / 3.0;
            const std::array<double, 3>& u = v[static_cast<std::size_t>(g.node(slots[i], face.elem))];
            flux += weight * area * (u[0] * n[0] + u[1] * n[1] + u[2] * n[2]);
            scale += std::fabs(weight * area);
        }
    }
    return {flux, scale};
}

TEST(NormNds, AVelocityAlongTheSurfaceAtEveryNodeCarriesNoFlowThroughIt)
{
    const struct {
        std::int32_t type;
        double lower_die;
        bool held;
    } rows[] = {{0, 0.0, true},  {2, 0.0, true},   {5, 0.0, true},   {3, 0.5, true},
                {3, -0.1, false}, {3, 0.25, false}, {7, 0.5, true},   {7, -0.1, false}, {9, 0.5, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << ", lower die at " << row.lower_die);
        const auto [flux, scale] = flux_along_the_surface(row.type, row.lower_die);
        ASSERT_GT(scale, 0.0);
        // The node normals are stored in single precision.
        if (row.held)
            EXPECT_LT(std::fabs(flux), 1e-6 * scale);
        else
            EXPECT_GT(std::fabs(flux), 1e-3 * scale);
    }
}

// The flow out of a model whose surface nodes all move along the surface,
// each normal to its node normal, by the divergence theorem: the integral of
// div v over the wedges (the 7-point triangle rule times 3 Gauss points in
// zeta, exact for the bent slab below).  The flux weights integrate exactly
// on these faces, so a velocity normal to them lets nothing out, and the
// volume integral needs no face normal.
std::array<double, 2> divergence_of_a_tangential_field(const Mesh3D& mesh)
{
    const Grid3D& g = mesh.grid;
    const std::vector<std::array<double, 3>> v = velocities_along_the_surface(mesh);
    double flux = 0.0, scale = 0.0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (const auto& t : flux_quadrature::triangle_7)
            for (const auto& z : flux_quadrature::gauss_3) {
                kalvix::elements::LocalPoint p;
                p(1) = t.L1;
                p(2) = t.L2;
                p(3) = 1.0 - t.L1 - t.L2;
                p(4) = z.x;
                std::array<double, 15> n{};
                std::array<std::array<double, 15>, 3> d{};
                kalvix::elements::DSHAPE_WEDGE15(p, 1, 1, n.data(), d[0].data(), d[1].data(), d[2].data());
                // J(i, j) = dx_i / dxi_j and G(i, j) = dv_i / dxi_j.
                double J[3][3] = {}, G[3][3] = {};
                for (std::size_t k = 0; k < 15; ++k) {
                    const std::int32_t node = g.node(static_cast<std::int32_t>(k) + 1, e);
                    const Point3& x = g.coord(node);
                    const std::array<double, 3>& u = v[static_cast<std::size_t>(node)];
                    for (std::size_t j = 0; j < 3; ++j) {
                        J[0][j] += x.x * d[j][k];
                        J[1][j] += x.y * d[j][k];
                        J[2][j] += x.z * d[j][k];
                        for (std::size_t i = 0; i < 3; ++i)
                            G[i][j] += u[i] * d[j][k];
                    }
                }
                // div v |det J| = sign(det J) trace(G adj J).
                double adj[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        adj[j][i] = J[(i + 1) % 3][(j + 1) % 3] * J[(i + 2) % 3][(j + 2) % 3] -
                                    J[(i + 1) % 3][(j + 2) % 3] * J[(i + 2) % 3][(j + 1) % 3];
                const double det = J[0][0] * adj[0][0] + J[0][1] * adj[1][0] + J[0][2] * adj[2][0];
                const double weight = 0.5 * t.weight * z.weight * (det < 0.0 ? -1.0 : 1.0);
                for (int i = 0; i < 3; ++i) {
                    double term = 0.0;
                    for (int j = 0; j < 3; ++j)
                        term += G[i][j] * adj[j][i];
                    flux += weight * term;
                    scale += std::fabs(weight * term);
                }
            }
    return {flux, scale};
}

TEST(NormNds, ThinBentSlabsLetNothingOutWhereTheElementCentreLiesOutsideAFace)
{
    // A slab 0.05 thick bent into a tilted arch, z falling by 0.3 s^2 at a
    // distance s from its crown: across a wedge 1 wide its faces leave their
    // chord by 0.075, more than the slab is thick, so each wedge's centre
    // lies outside the lower face's tangent plane towards the wedge's sides,
    // as on the faces a rounded die edge slopes.  Mirrored in y, the wedges
    // take the other orientation in their local node order.
    for (const double mirror : {1.0, -1.0}) {
        SCOPED_TRACE(testing::Message() << "mirror " << mirror);
        const auto bend = [mirror](const Point3& p) {
            const double x = p.x + 2.0, s = p.x - 1.5;
            return Point3{x, mirror * p.y, p.z - 0.3 * s * s + 0.2 * x};
        };
        Mesh3D mesh = surface_model(testing_support::rectangle_grid(3, 2, 3.0, 2.0), 1, 0.0, 0.05, bend);
        ExtrusionTask task;
        NORM_NDS(mesh, task);
        const auto [flux, scale] = divergence_of_a_tangential_field(mesh);
        ASSERT_GT(scale, 0.0);
        EXPECT_LT(std::fabs(flux), 1e-6 * scale);
    }
}

TEST(NormNds, NodesOnNoWedgeFaceGetTheFallbackNormal)
{
    // Tetrahedra contribute no faces.
    Mesh3D mesh;
    mesh.grid = testing_support::swept_grid(testing_support::one_triangle_grid(), 1, 0.0, 1.0,
                                            sweep_tetrahedra);
    mesh.result.assign(mesh.grid.nodeCount);
    mesh.elemFaces.assign(mesh.grid.elemCount);
    TOPOL_3D(mesh);
    ASSERT_GT(mesh.contCount, 0);
    ExtrusionTask task;
    NORM_NDS(mesh, task);
    ASSERT_GT(mesh.surfCount, 0);
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        EXPECT_EQ(mesh.surfNode(s).nx, 1.0f);
        EXPECT_EQ(mesh.surfNode(s).ny, 1.0f);
        EXPECT_EQ(mesh.surfNode(s).nz, 1.0f);
        EXPECT_EQ(mesh.surfNode(s).refNormalVel, 0.0f);
    }
}

TEST(NormNds, ANodeMayMeetMoreThanTwentyFaces)
{
    Mesh3D mesh = fan_model(24);
    const std::int32_t k = top_centre(mesh);
    ExtrusionTask task;
    NORM_NDS(mesh, task);
    const std::array<double, 3> n = normal_of(mesh, k);
    EXPECT_NEAR(n[0], 0.0, 1e-6);
    EXPECT_NEAR(n[1], 0.0, 1e-6);
    EXPECT_NEAR(n[2], 1.0, 1e-6);
    EXPECT_NEAR(mesh.surfNode(mesh.grid.surfIndex(k)).refNormalVel, -1.0, 1e-6);
}

}  // namespace
