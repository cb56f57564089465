// The grid builders: geometry and numbering of the built grids over section
// counts, an inside and an outside Q, workpiece and tool body, and the
// element order and surface topology on them; the coarsened build.
#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/shape_functions.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/model/elem_order.hpp"
#include "kalvix/model/grid_builder.hpp"
#include "kalvix/model/grid_join.hpp"
#include "kalvix/model/topology.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kalvix::model;
using kalvix::contour::Contour2D;
using kalvix::contour::Grid2D;
using kalvix::contour::Point2;
using kalvix::elements::ExtrusionTask;
using testing_support::isoparametric_area;

const Grid2D& square()
{
    static const Grid2D grid = testing_support::square_section();
    return grid;
}

const Grid2D& circle()
{
    static const Grid2D grid = testing_support::circle_section();
    return grid;
}

// Task values of the tests: A0 = 100, D1 = 110, D2 = 115, D3 = 120, P = 20;
// Q = 105 when inside.
ExtrusionTask base_task(bool q_inside)
{
    ExtrusionTask task;
    kalvix::elements::set_task_defaults(task);
    task.zone_base = 100.0;
    task.zone_plane(1) = 110.0;
    task.zone_plane(2) = 115.0;
    task.zone_plane(3) = 120.0;
    task.top_zone_length = 20.0;
    task.tool_plane(1) = q_inside ? 105.0 : 0.0;
    return task;
}

// The mesh builder A makes of the task, for body 1 (workpiece) or 2 (tool).
Mesh3D built_a(ExtrusionTask& task, std::int8_t body = 1)
{
    Mesh3D mesh;
    mesh.body = body;
    EXPECT_EQ(BUILD_GR3D_A(mesh, task), 0);
    return mesh;
}

// The sign of the Jacobian at the 42 points of the wedge rule, and the
// volume of the wedges by a rule exact for the Jacobian of a swept wedge
// (quadratic over the triangle, linear along z): the middles of the triangle's
// sides times two Gauss points in z.  The 42-point table holds its points and
// weights to single precision, which would cost the volume its last eight
// digits.
struct WedgeIntegral {
    double volume = 0.0;
    bool all_negative = true;
};

WedgeIntegral integrate_wedges(const Grid3D& g)
{
    using kalvix::elements::LocalPoint;
    static const kalvix::elements::ElementTables tables = [] {
        kalvix::elements::ElementTables t;
        kalvix::elements::build_element_tables(t);
        return t;
    }();
    const kalvix::elements::ElementTypeTable& w = tables.ET_WEDGE15;
    constexpr std::int32_t np = 6;
    std::array<double, 15 * np> shape{}, d1{}, d2{}, d3{};
    const double zeta = 1.0 / std::sqrt(3.0);
    const double sides[3][3] = {{0.5, 0.5, 0.0}, {0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}};
    for (std::int32_t p = 1; p <= np; ++p) {
        LocalPoint point;
        for (int k = 1; k <= 3; ++k)
            point(k) = sides[(p - 1) % 3][k - 1];
        point(4) = p <= 3 ? -zeta : zeta;
        kalvix::elements::DSHAPE_WEDGE15(point, p, np, shape.data(), d1.data(), d2.data(), d3.data());
    }
    WedgeIntegral out;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        std::array<double, 15> x{}, y{}, z{};
        for (std::int32_t k = 1; k <= 15; ++k) {
            const Point3& p = g.coord(g.node(k, e));
            x[static_cast<std::size_t>(k - 1)] = p.x;
            y[static_cast<std::size_t>(k - 1)] = p.y;
            z[static_cast<std::size_t>(k - 1)] = p.z;
        }
        double jac[9];
        double inv[9];
        double det = 0.0;
        for (std::int32_t p = 1; p <= w.point_count; ++p) {
            kalvix::elements::JACOBIAN_3D(jac, inv, p, w.point_count, 15, w.dshape_1.data(), w.dshape_2.data(),
                                          w.dshape_3.data(), x.data(), y.data(), z.data(), det);
            out.all_negative = out.all_negative && det < 0.0;
        }
        for (std::int32_t p = 1; p <= np; ++p) {
            kalvix::elements::JACOBIAN_3D(jac, inv, p, np, 15, d1.data(), d2.data(), d3.data(), x.data(), y.data(),
                                          z.data(), det);
            out.volume += std::abs(det) / 6.0;
        }
    }
    return out;
}

// What every grid of the builders without coarsening satisfies.
void expect_built_grid(const Mesh3D& mesh, const ExtrusionTask& task, double volume, const std::string& name)
{
    SCOPED_TRACE(name);
    const Grid3D& g = mesh.grid;
    ASSERT_EQ(mesh3d_fault(mesh), "");
    EXPECT_EQ(task.builder_value, task.top_zone_length);
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        ASSERT_EQ(g.elemShape(e), -1) << e;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        ASSERT_EQ(g.nodeCode(i) >= 64, i <= g.cornerCount) << i;
        ASSERT_EQ(mesh.result(i).temperature, 20.0f);
        ASSERT_EQ(mesh.result(i).rateDivisor, 1.0f);
        ASSERT_EQ(mesh.result(i).flowStress, 1.0f);
    }
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (std::int32_t k = 1; k <= 3; ++k) {
            const Point3& lower = g.coord(g.node(k, e));
            const Point3& upper = g.coord(g.node(k + 3, e));
            ASSERT_EQ(upper.x, lower.x) << e;
            ASSERT_EQ(upper.y, lower.y) << e;
            ASSERT_GT(upper.z, lower.z) << e;
        }
    const WedgeIntegral integral = integrate_wedges(g);
    EXPECT_TRUE(integral.all_negative);
    EXPECT_NEAR(integral.volume, volume, 1e-9 * volume);
    EXPECT_GT(testing_support::closest_node_distance(g), 0.05);
    EXPECT_EQ(grid3d_shape_fault(g), "");
    for (const auto& [face, uses] : testing_support::face_uses(g))
        ASSERT_LE(uses, 2);
    EXPECT_TRUE(testing_support::surface_closes(g));
    EXPECT_EQ(testing_support::euler_characteristic(g), 1);
}

struct BuildCase {
    const char* name;
    bool builder_b;
    std::int16_t section_count;  // 0: builder A takes the zone count
    std::int16_t zone_count;
    bool q_inside;
    std::int8_t body;
    std::int8_t layer_level;
};

TEST(GridBuilder, BuildsClosedWedgeGridsOfTheZoneVolumes)
{
    const BuildCase cases[] = {
        {"A, one section", false, 1, 2, false, 1, 1},
        {"A, one section, Q inside", false, 1, 2, true, 1, 1},
        {"A, two sections by the zone count", false, 0, 2, false, 1, 2},
        {"A, two sections, Q inside, tool body", false, 2, 2, true, 2, 1},
        {"A, three sections, tool body", false, 0, 3, false, 2, 2},
        {"A, three sections, Q inside", false, 0, 3, true, 1, 2},
        // Six layers under the die, whose grading would fold the last one.
        {"A, two sections, layer level 5", false, 0, 2, false, 1, 5},
    };
    for (const BuildCase& c : cases) {
        ExtrusionTask task = base_task(c.q_inside);
        task.section_count = c.section_count;
        task.zone_count = c.zone_count;
        task.grid3d_mode = c.layer_level;
        const std::int32_t n = c.section_count == 0 ? c.zone_count : c.section_count;
        task.sections.assign(n, square());
        const Mesh3D mesh = built_a(task, c.body);
        const double top = n == 1 ? 110.0 : n == 2 ? 110.0 + 20.0 : 115.0 + 20.0;
        expect_built_grid(mesh, task, isoparametric_area(square()) * (top - 100.0), c.name);
    }
}

// The shape check names what a sound record can still hold: the last level
// of a sweep graded onto the zone's end (g = 0.6 over six layers) gives
// wedges of no height and nodes in one place; two sweeps put together
// without matching their common plane, only nodes in one place.
TEST(GridShape, WedgesOfNoHeightAndNodesInOnePlaceAreNamed)
{
    Grid3D g = testing_support::swept_grid(square(), 6, 100.0, 110.0);
    EXPECT_EQ(grid3d_shape_fault(g), "");
    GRADE_GR3D(g, 0.6);
    const std::string folded = grid3d_shape_fault(g);
    EXPECT_NE(folded.find("wedges of no height: element "), std::string::npos) << folded;
    EXPECT_NE(folded.find("(" + std::to_string(square().element_count) + " wedges)"), std::string::npos) << folded;
    EXPECT_NE(folded.find("nodes in one place"), std::string::npos) << folded;

    Grid3D lower = testing_support::swept_grid(square(), 2, 100.0, 110.0);
    Grid3D upper = testing_support::swept_grid(square(), 2, 110.0, 120.0);
    lower.surfIndex.assign(lower.nodeCount, 0);
    Grid3D both;
    JOIN_GR3D(lower, upper, both);
    const std::string apart = grid3d_shape_fault(both);
    EXPECT_EQ(apart.find("wedges"), std::string::npos) << apart;
    EXPECT_NE(apart.find("(" + std::to_string(square().node_count) + " pairs)"), std::string::npos) << apart;
}

// A wedge folded over along its vertical edge: the edge's middle node moved
// to 0.9 of the way up (past 3/4 the quadratic map along the edge turns
// back near its top corner).  Its corners and its volume are as they were,
// but its Jacobian changes sign near that corner, in every wedge around the
// edge; the check counts them and names the place, up near the top corner.
// A whole wedge turned over (a section triangle run the other way) is named
// as well.
TEST(GridShape, AWedgeWhoseJacobianChangesSignIsNamedWithItsPlace)
{
    Grid3D g = testing_support::swept_grid(square(), 2, 100.0, 110.0);
    ASSERT_EQ(grid3d_shape_fault(g), "");
    const std::int32_t middle = g.node(10, 1), below = g.node(1, 1), above = g.node(4, 1);
    g.coord(middle).z = g.coord(below).z + 0.9 * (g.coord(above).z - g.coord(below).z);
    std::int32_t around = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (std::int32_t k = 1; k <= 15; ++k)
            around += g.node(k, e) == middle;
    const std::string folded = grid3d_shape_fault(g);
    EXPECT_NE(folded.find("wedges whose Jacobian is not positive throughout: element "), std::string::npos) << folded;
    EXPECT_NE(folded.find("(" + std::to_string(around) + " wedges)"), std::string::npos) << folded;
    EXPECT_EQ(folded.find("no height"), std::string::npos) << folded;
    const std::size_t at = folded.find("of 42, (");
    ASSERT_NE(at, std::string::npos) << folded;
    double x = 0.0, y = 0.0, z = 0.0;
    ASSERT_EQ(std::sscanf(folded.c_str() + at, "of 42, (%lf, %lf, %lf)", &x, &y, &z), 3) << folded;
    EXPECT_GT(z, g.coord(below).z + 0.75 * (g.coord(above).z - g.coord(below).z)) << folded;
    EXPECT_LT(std::hypot(x - g.coord(above).x, y - g.coord(above).y), 0.5) << folded;

    Grid3D turned = testing_support::swept_grid(square(), 2, 100.0, 110.0);
    // The order of RENUMBER_WEDGE15: corners 2 and 3, 5 and 6 and the middles
    // of their edges exchanged.
    for (const auto& [k, other] : {std::pair{2, 3}, {5, 6}, {7, 8}, {11, 12}, {13, 14}})
        std::swap(turned.conn(k, 1), turned.conn(other, 1));
    const std::string over = grid3d_shape_fault(turned);
    EXPECT_NE(over.find("not positive throughout: element 1 at"), std::string::npos) << over;
    EXPECT_NE(over.find("(1 wedges)"), std::string::npos) << over;
}

TEST(GridBuilder, OneCircleSectionKeepsItsCurvedVolume)
{
    ExtrusionTask task = base_task(false);
    task.section_count = 1;
    task.sections.assign(1, circle());
    Mesh3D mesh = built_a(task);
    expect_built_grid(mesh, task, isoparametric_area(circle()) * 10.0, "circle");
    EXPECT_EQ(mesh.grid.elemCount, 5 * circle().element_count);
}

// Builder B: two strands of profile below the die plane under one billet;
// the strands are the two ends of the billet's rectangle.
TEST(GridBuilder, SecondBuilderHangsTheStrandsUnderTheBillet)
{
    const Grid2D billet = testing_support::rectangle_grid(6, 2, 30.0, 10.0);
    Grid2D left = testing_support::rectangle_grid(2, 2, 10.0, 10.0);
    Grid2D right = left;
    for (auto& p : right.xy)
        p.x += 20.0;
    // Layer level 4 gives the strands of the workpiece six layers (those of
    // the tool eight, the last 0.09 mm high: its middle nodes lie closer than
    // the 0.05 that the check asks between any two nodes).
    for (const auto& [inside, level] : {std::pair{false, 1}, std::pair{true, 1}, std::pair{false, 4}}) {
        for (const std::int8_t body : {1, 2}) {
            if (level == 4 && body == 2)
                continue;
            ExtrusionTask task = base_task(inside);
            task.grid3d_mode = static_cast<std::int8_t>(level);
            task.section_count = 3;
            task.sections.assign(3);
            task.sections(1) = left;
            task.sections(2) = right;
            task.sections(3) = billet;
            // Section 1 from contour 1 (tool 1: length 3, plane 107), section 2
            // from no contour (length 2, plane 108).
            task.contour_used(2) = 1;
            task.tool_length(1) = 3.0;
            task.tool_plane(1) = inside ? 107.0 : 0.0;
            Mesh3D mesh;
            mesh.body = body;
            EXPECT_EQ(BUILD_GR3D_B(mesh, task), 0);
            const double volume = 2 * isoparametric_area(left) * 10.0 + isoparametric_area(billet) * 20.0;
            expect_built_grid(mesh, task, volume,
                              std::string(inside ? "B, Q inside" : "B, Q outside") + ", layer level " +
                                  std::to_string(level));
        }
    }
}

TEST(GridBuilder, TheElementGraphIsConnectedAndTheOrderIsTheFullSearchs)
{
    ExtrusionTask task = base_task(true);
    task.zone_count = 3;
    task.sections.assign(3, testing_support::rectangle_grid(3, 3, 6.0, 6.0));
    Mesh3D mesh = built_a(task);
    Grid3D& g = mesh.grid;
    const ElementGraph graph = element_graph(g);
    platform::Array1<std::int32_t> number(g.elemCount, 0);
    std::int32_t width = 0;
    LEVEL_STRUCT(1, graph, number, g.elemCount, width);
    EXPECT_TRUE(std::find(number.begin(), number.end(), 0) == number.end());

    // The order of the full search over every root.
    std::int32_t best = 0;
    std::int32_t widest = 0;
    const auto expected = testing_support::full_search_columns(g, best, widest);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    ELEM_NEIGHBOURS(g, lo, hi);
    EXPECT_EQ(lo, best);
    EXPECT_EQ(testing_support::element_columns(g), expected);
    EXPECT_EQ(grid3d_fault(g), "");
}

TEST(GridBuilder, TopologyOfTheBoundaryCodedGridIsItsSurface)
{
    ExtrusionTask task = base_task(false);
    task.zone_count = 2;
    task.sections.assign(2, square());
    Mesh3D mesh = built_a(task);
    Grid3D& g = mesh.grid;
    // Code exactly the nodes of the faces used once (1, 65), all others 0, 64.
    std::vector<bool> boundary(static_cast<std::size_t>(g.nodeCount) + 1, false);
    const auto uses = testing_support::face_uses(g);
    std::set<testing_support::CornerSet> surface;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (std::int32_t k = 1; k <= 5; ++k) {
            testing_support::CornerSet corners;
            for (std::int32_t j : wedge_face_nodes(k))
                if (j <= 6)
                    corners.push_back(g.node(j, e));
            std::sort(corners.begin(), corners.end());
            if (uses.at(corners) != 1)
                continue;
            surface.insert(corners);
            for (std::int32_t j : wedge_face_nodes(k))
                boundary[static_cast<std::size_t>(g.node(j, e))] = true;
        }
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        g.nodeCode(i) = static_cast<std::int8_t>((i <= g.cornerCount ? 64 : 0) + (boundary[static_cast<std::size_t>(i)] ? 1 : 0));

    TOPOL_3D(mesh);
    EXPECT_EQ(mesh3d_fault(mesh), "");
    std::int32_t faces = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        faces += mesh.elemFaces(e).faceCount;
    EXPECT_EQ(faces, mesh.contCount);
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        const std::int32_t s = g.surfIndex(k);
        ASSERT_EQ(s != 0, boundary[static_cast<std::size_t>(k)]) << k;
        if (s != 0) {
            ASSERT_EQ(mesh.surfNode(s).node, k);
        }
    }
    std::set<testing_support::CornerSet> contact;
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& f = mesh.contElem(c);
        testing_support::CornerSet corners;
        for (std::int32_t j : wedge_face_nodes(f.face))
            if (j <= 6)
                corners.push_back(g.node(j, f.elem));
        std::sort(corners.begin(), corners.end());
        contact.insert(corners);
    }
    EXPECT_EQ(static_cast<std::size_t>(mesh.contCount), contact.size());
    EXPECT_EQ(contact, surface);
}

// The coarsening keeps its stated quirks: neighbouring wedges may cut a
// shared face along different diagonals, a tetrahedron flattened by the
// collapses may remain (its opposite edges then share one mid-side node), and
// the contour fitting pulls nodes together.  The build completes with a grid
// whose sizes and node numbers hold; the figures go to the test output.
TEST(GridBuilder, CoarsenedBuildCompletes)
{
    ExtrusionTask task = base_task(false);
    task.zone_count = 2;
    task.zone_plane(2) = 140.0;  // above the extension: D1 + 2 E = 130
    task.grid3d_option = 1;
    task.sections.assign(2, square());
    task.contours.assign(3, testing_support::square_contour(10.0));
    Mesh3D mesh = built_a(task);
    const Grid3D& g = mesh.grid;
    EXPECT_EQ(task.builder_value, 10.0);
    ASSERT_EQ(g.elemNodes, 15);
    ASSERT_EQ(g.conn.cols(), g.elemCount);
    ASSERT_EQ(g.coord.size(), g.nodeCount);
    ASSERT_EQ(mesh.result.size(), g.nodeCount);
    ASSERT_EQ(mesh.elemFaces.size(), g.elemCount);
    std::int32_t tets = 0;
    std::int32_t repeated = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        std::int32_t nodes = 0;
        std::int32_t corners = 0;
        ELEM_NODE_COUNTS(nodes, corners, g.elemShape(e));
        tets += g.is_wedge(e) ? 0 : 1;
        std::set<std::int32_t> distinct;
        for (std::int32_t k = 1; k <= nodes; ++k) {
            ASSERT_GE(g.node(k, e), 1);
            ASSERT_LE(g.node(k, e), g.nodeCount);
            ASSERT_EQ(g.node(k, e) <= g.cornerCount, k <= corners);
            distinct.insert(g.node(k, e));
        }
        for (std::int32_t k = nodes + 1; k <= 15; ++k)
            ASSERT_EQ(g.conn(k, e), 0);
        repeated += static_cast<std::int32_t>(distinct.size()) < nodes ? 1 : 0;
    }
    EXPECT_GT(tets, 0);
    const std::int32_t nonconforming = testing_support::nonconforming_faces(g);
    std::printf("coarsened build of a 10 x 10 square of %d triangles: %d elements (%d tetrahedra), %d nodes; "
                "%d quadrilaterals cut differently by two neighbours, %d elements naming a node twice, "
                "closest nodes %.3g apart\n",
                square().element_count, g.elemCount, tets, g.nodeCount, nonconforming, repeated,
                testing_support::closest_node_distance(g));
    RecordProperty("nonconforming_faces", nonconforming);
}

// z0, z1, grading and layers of a LayerGrid.
struct ZoneValues {
    double z0, z1, grading;
    std::int32_t layers;
};

void expect_zone(const LayerGrid& zone, const ZoneValues& v, const std::string& name)
{
    EXPECT_EQ(zone.z0, v.z0) << name;
    EXPECT_EQ(zone.z1, v.z1) << name;
    EXPECT_EQ(zone.grading, static_cast<double>(static_cast<float>(v.grading))) << name;
    EXPECT_EQ(zone.layers, v.layers) << name;
}

// The zones, ext1 and ext2 that a set-up gives for `count` zones.
struct ZoneSetUp {
    platform::Array1<LayerGrid> zones;
    LayerGrid ext1;
    LayerGrid ext2;
};

ZoneSetUp set_up(bool builder_b, const ExtrusionTask& task, std::int8_t body, std::int32_t count)
{
    ZoneSetUp out;
    out.zones.assign(count);
    Mesh3D mesh;
    mesh.body = body;
    if (builder_b)
        SETUP_GR3D_B(task, mesh, out.ext1, out.ext2, out.zones);
    else
        SETUP_GR3D_A(task, mesh, out.ext1, out.ext2, out.zones);
    return out;
}

TEST(GridSetup, ZoneTablesOfBothBuilders)
{
    // A, two sections, Q outside, layer level 2 (N1 = 1), E = 20.
    ExtrusionTask task = base_task(false);
    task.grid3d_mode = 2;
    task.builder_value = 20.0;
    for (const std::int8_t body : {1, 2}) {
        const ZoneSetUp r = set_up(false, task, body, 2);
        const bool tool = body == 2;
        expect_zone(r.zones(1), {100, 110, tool ? 0.55 : 0.6, tool ? 5 : 3}, "A2 zone 1");
        expect_zone(r.zones(2), {110, 130, -0.47, tool ? 5 : 2}, "A2 zone 2");
        expect_zone(r.ext1, {130, 150, -0.55, 1}, "A2 ext1");
        expect_zone(r.ext2, {150, 115, -0.55, 2}, "A2 ext2");
    }
    // A, three sections, Q inside, coarsening flag set: b = 1, c = 2 (3 for a
    // tool).  The middle zone takes even layers about as high as the two it
    // meets, zone 1's last and zone 3's first: 2.0 and 10 mm (tool: 2.0 and
    // 0.74 of four layers), so 5 mm in c = 2 layers (tool: 4).
    task = base_task(true);
    task.grid3d_mode = 2;
    task.grid3d_option = 1;
    task.builder_value = 10.0;
    for (const std::int8_t body : {1, 2}) {
        const ZoneSetUp r = set_up(false, task, body, 4);
        const bool tool = body == 2;
        expect_zone(r.zones(1), {105, 110, 0.2, 2}, "A3 zone 1");
        expect_zone(r.zones(2), {110, 115, 0.0, tool ? 4 : 2}, "A3 zone 2");
        expect_zone(r.zones(3), {115, 125, -0.47, tool ? 4 : 1}, "A3 zone 3");
        expect_zone(r.ext1, {125, 135, -0.47, 1}, "A3 ext1");
        expect_zone(r.ext2, {135, 120, -0.55, 2}, "A3 ext2");
        expect_zone(r.zones(4), {100, 105, 0.53, tool ? 5 : 3}, "A3 zone 4");
    }
    // The middle zone's layers grow with its length and the layer level, up
    // to twice the layers of the other two zones (a = N1 + 2 and b = N1 + 1
    // here): D1 = 110, E = 20.  The profile's zone below is graded as a single
    // die's, by 0.6 (a tool's by 0.53).
    struct Middle {
        std::int8_t level;
        double length;
        std::int32_t layers;
    };
    for (const Middle m : {Middle{1, 10.0, 1}, Middle{4, 4.0, 5}, Middle{4, 10.0, 13}, Middle{4, 40.0, 18}}) {
        task = base_task(false);
        task.grid3d_mode = m.level;
        task.zone_plane(2) = 110.0 + m.length;
        task.zone_plane(3) = task.zone_plane(2) + 20.0;
        task.builder_value = 20.0;
        const ZoneSetUp r = set_up(false, task, 1, 3);
        expect_zone(r.zones(2), {110, 110 + m.length, 0.0, m.layers},
                    "A3 middle zone of " + std::to_string(m.length) + " mm at layer level " + std::to_string(m.level));
        EXPECT_EQ(r.zones(1).grading, static_cast<double>(0.6f));
        EXPECT_EQ(set_up(false, task, 2, 3).zones(1).grading, static_cast<double>(0.53f));
    }
    // B, three sections, Q inside: section 1 from contour 3 (tool 2: length
    // 0.5 at 108.5), section 2 from contour 5 (tool 4: length 0.005, so 2.0 at
    // D1 - 2).
    task = base_task(true);
    task.builder_value = 20.0;
    task.contour_used(2) = 3;
    task.contour_used(3) = 5;
    task.tool_length(2) = 0.5;
    task.tool_plane(2) = 108.5;
    task.tool_length(4) = 0.005;
    task.tool_plane(4) = 109.0;
    const ZoneSetUp r = set_up(true, task, 1, 5);
    expect_zone(r.zones(1), {108.5, 110, 0.32, 1}, "B zone 1");
    expect_zone(r.zones(2), {108, 110, 0.32, 2}, "B zone 2");
    expect_zone(r.zones(3), {110, 130, -0.47, 3}, "B zone 3");
    expect_zone(r.zones(4), {100, 108.5, 0.6, 2}, "B zone 4");
    expect_zone(r.zones(5), {100, 108, 0.6, 2}, "B zone 5");
    expect_zone(r.ext1, {130, 150, -0.63, 1}, "B ext1");
    expect_zone(r.ext2, {150, 115, -0.63, 1}, "B ext2");
    // A zone byte past the fifth contour names no tool: 2.0 at D1 - 2.
    task.contour_used(2) = 6;
    expect_zone(set_up(true, task, 1, 5).zones(1), {108, 110, 0.32, 2}, "B zone 1, contour 6");
}

// The zone above the die keeps the level's layers from half the full profile
// length F = 2.5 x extent + 5 (30 mm here) up to F; a longer or shorter one
// takes as many as keep their mean height between F over twice that count and
// F over that count, at least 2, for both builders and both bodies.  Above
// separate sections (B) a zone shorter than F / 2 takes more, up to the
// level's count, until its first layer is no higher than that of the zone of
// F / 2 (0.54 mm): 4 layers at 5 mm (a first layer of 0.37 mm; 1.33 mm in
// the 2 of the mean height), 5 at 10 mm, 6 at 14.9 mm.
TEST(GridSetup, TheBilletZonesLayersKeepTheirHeightAtAnyLength)
{
    const struct {
        double length;
        std::int32_t work, tool, separate;  // A's zone 2 for body 1 and 2, B's last zone
    } rows[] = {{0.06, 2, 2, 2}, {5.0, 2, 2, 4},    {10.0, 3, 4, 5},  {14.9, 4, 6, 6},
                {15.0, 5, 7, 6}, {20.0, 5, 7, 6},   {30.0, 5, 7, 6},  {30.001, 6, 8, 7},
                {40.0, 7, 10, 8}, {600.0, 100, 140, 120}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        ExtrusionTask task = base_task(false);
        task.grid3d_mode = 4;
        task.section_extent = 10.0;
        task.builder_value = row.length;
        EXPECT_EQ(set_up(false, task, 1, 2).zones(2).layers, row.work);
        EXPECT_EQ(set_up(false, task, 2, 2).zones(2).layers, row.tool);
        EXPECT_EQ(set_up(true, task, 1, 3).zones(3).layers, row.separate);
        // Sections of no measured extent keep the level's count.
        task.section_extent = 0.0;
        EXPECT_EQ(set_up(false, task, 1, 2).zones(2).layers, 5);
    }
}

// The height of the first layer (at z0) of a graded zone.
double first_layer(const LayerGrid& zone)
{
    const double s = 2.0 / zone.layers;
    return (zone.z1 - zone.z0) / 2.0 * s * (1.0 + 2.0 * zone.grading - zone.grading * s);
}

// The zone's first layer keeps within 0.4 of `wall`, and with one layer fewer
// it would not.
void expect_first_layer_within(const LayerGrid& zone, double wall)
{
    EXPECT_LE(first_layer(zone), 0.4 * wall);
    LayerGrid fewer = zone;
    fewer.layers -= 1;
    EXPECT_GT(first_layer(fewer), 0.4 * wall);
}

// A task at layer level 4 whose sections measure 10 mm (F = 30 mm), with a
// billet zone `length` long, `zones` zones and `contours` in the slots from 1.
ExtrusionTask layered_task(double length, std::int32_t zones, const std::vector<Contour2D>& contours)
{
    ExtrusionTask task = base_task(false);
    task.grid3d_mode = 4;
    task.section_extent = 10.0;
    task.builder_value = length;
    task.zone_count = static_cast<std::int16_t>(zones);
    task.contours = platform::Array1<Contour2D>(5);
    for (std::size_t i = 0; i < contours.size(); ++i)
        task.contours(static_cast<std::ptrdiff_t>(i + 1)) = contours[i];
    task.contour_count = static_cast<std::int32_t>(contours.size());
    return task;
}

// The billet's first layer at the die keeps within 0.4 of the thinnest wall
// of the die's opening, the workpiece's contour (E = 20 mm, layer level 4,
// F = 30 mm): strips of 12 mm by 2, 1 and 0.5 mm take more layers as they
// thin, a disc of radius 5 mm (a wall of 10 mm) keeps the 5 of its length;
// the tool body keeps its layers, and so do two dies and separate strands,
// whatever their openings' walls.
TEST(GridSetup, TheBilletsFirstLayerKeepsWithinTheThinnestWallOfTheOpening)
{
    const auto strip = [](double t) {
        return testing_support::polygon_contour({{44, 50}, {56, 50}, {56, 50 + t}, {44, 50 + t}});
    };
    const Contour2D disc = testing_support::circle_contour(5.0, 50.0, 50.0, 48);
    struct Row {
        const char* what;
        bool builder_b;
        std::int32_t zones;
        std::int8_t body;
        std::vector<Contour2D> contours;
        double wall;
        std::int32_t layers;
    } rows[] = {
        {"disc", false, 2, 1, {disc}, 10.0, 5},
        {"strip of 2 mm", false, 2, 1, {strip(2.0)}, 2.0, 6},
        {"strip of 1 mm", false, 2, 1, {strip(1.0)}, 1.0, 9},
        {"strip of 0.5 mm", false, 2, 1, {strip(0.5)}, 0.5, 14},
        {"tool body over a strip of 0.5 mm", false, 2, 2, {strip(0.5)}, 0.0, 7},
        {"two dies, a middle strip of 1 mm", false, 3, 1, {disc, strip(1.0)}, 0.0, 4},
        {"separate strands of 2 and 1 mm", true, 3, 1, {strip(2.0), strip(1.0), disc}, 0.0, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ExtrusionTask task = layered_task(20.0, row.zones, row.contours);
        const std::int32_t billet = row.builder_b || row.zones == 3 ? 3 : 2;
        const LayerGrid zone = set_up(row.builder_b, task, row.body, billet).zones(billet);
        EXPECT_EQ(zone.layers, row.layers);
        if (row.wall > 0.0 && row.layers > 5)
            expect_first_layer_within(zone, row.wall);
    }
}

// Two dies (a middle zone of 5 mm above the lower die at 110): the middle
// zone's first layer, on the lower die, keeps within 0.4 of the thinnest wall
// of that die's opening, the workpiece's contour, in even layers (a graded
// zone would thicken its last layer at the upper die); a disc keeps the count
// of the layers the middle zone meets, and so does the tool body.
TEST(GridSetup, TheMiddleZonesFirstLayerKeepsWithinTheThinnestWallOfTheLowerDie)
{
    const auto strip = [](double t) {
        return testing_support::polygon_contour({{44, 50}, {56, 50}, {56, 50 + t}, {44, 50 + t}});
    };
    const Contour2D disc = testing_support::circle_contour(5.0, 50.0, 50.0, 48);
    const Contour2D middle = testing_support::circle_contour(8.0, 50.0, 50.0, 48);
    const struct {
        const char* what;
        std::int8_t body;
        Contour2D opening;
        double wall;
        std::int32_t layers;
    } rows[] = {
        {"disc", 1, disc, 0.0, 6},
        {"strip of 2 mm", 1, strip(2.0), 2.0, 7},
        {"strip of 1 mm", 1, strip(1.0), 1.0, 13},
        {"strip of 0.5 mm", 1, strip(0.5), 0.5, 25},
        {"tool body over a strip of 0.5 mm", 2, strip(0.5), 0.0, 15},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ExtrusionTask task = layered_task(20.0, 3, {row.opening, middle});
        const LayerGrid zone = set_up(false, task, row.body, 3).zones(2);
        EXPECT_EQ(zone.z0, 110.0);
        EXPECT_EQ(zone.z1, 115.0);
        EXPECT_EQ(zone.grading, 0.0);
        EXPECT_EQ(zone.layers, row.layers);
        if (row.wall > 0.0)
            expect_first_layer_within(zone, row.wall);
    }
}

// Two dies: the billet's first layer, on the upper die, keeps within 0.4 of
// the narrowest width of that die's face, the ring between the middle contour
// and the container (a billet zone of 7.6 mm, layer level 4, F = 30 mm, whose
// two layers of billet_layers start 2.0 mm high).  A narrow ring, whole or cut
// by the symmetry planes, takes more layers; a wide one and the tool body
// keep their count.
TEST(GridSetup, TheBilletsFirstLayerKeepsWithinTheUpperDiesFace)
{
    const auto quarter = [](double r) { return testing_support::quarter_contour(r); };
    const auto whole = [](double r) { return testing_support::circle_contour(r, 50.0, 50.0, 64); };
    const struct {
        const char* what;
        std::int8_t body;
        std::vector<Contour2D> contours;  // profile, middle, container
        double face;
        std::int32_t layers;
    } rows[] = {
        {"a ring of 1.88 mm", 1, {whole(5.0), whole(7.28), whole(9.16)}, 1.88, 4},
        {"a quarter ring of 1.88 mm", 1, {quarter(5.0), quarter(7.28), quarter(9.16)}, 1.88, 4},
        {"a ring of 6 mm", 1, {whole(5.0), whole(7.28), whole(13.28)}, 0.0, 2},
        {"the tool body over a ring of 1.88 mm", 2, {whole(5.0), whole(7.28), whole(9.16)}, 0.0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ExtrusionTask task = layered_task(7.6, 3, row.contours);
        task.contour_first = 1;
        const ZoneSetUp r = set_up(false, task, row.body, 3);
        const LayerGrid& zone = r.zones(3);
        EXPECT_EQ(zone.z0, task.zone_plane(2));
        EXPECT_EQ(zone.layers, row.layers);
        if (row.face > 0.0) {
            expect_first_layer_within(zone, row.face);
            // The middle zone below meets the thinner layer in thinner layers.
            task.contours(3) = whole(13.28);
            EXPECT_GT(r.zones(2).layers, set_up(false, task, row.body, 3).zones(2).layers);
        }
    }
}

TEST(GridBuilder, OneSectionWithTheCoarseningFlagStaysOfWedges)
{
    ExtrusionTask task = base_task(false);
    task.section_count = 1;
    task.top_zone_length = 8.0;
    task.grid3d_option = 1;
    task.sections.assign(1, square());
    const Mesh3D mesh = built_a(task);
    EXPECT_EQ(task.builder_value, 4.0);
    EXPECT_EQ(mesh3d_fault(mesh), "");
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e)
        ASSERT_TRUE(mesh.grid.is_wedge(e));
}

TEST(GridBuilderDeathTest, SectionsTheBuilderCannotTakeStopIt)
{
    ExtrusionTask task = base_task(false);
    Mesh3D mesh;
    task.zone_count = 0;
    EXPECT_EXIT(BUILD_GR3D_A(mesh, task), testing::ExitedWithCode(1), "BUILD_GR3D_A: 0 sections; the builder takes 1 to 3");
    task.section_count = 3;
    task.sections.assign(2, square());
    EXPECT_EXIT(BUILD_GR3D_B(mesh, task), testing::ExitedWithCode(1),
                "BUILD_GR3D_B: the task holds 2 section grids for 3 sections");
    task.section_count = 2;
    task.grid3d_option = 1;
    EXPECT_EXIT(BUILD_GR3D_A(mesh, task), testing::ExitedWithCode(1),
                "BUILD_GR3D_A: the coarsening needs contour 3; the task holds 0 contours");
}

}  // namespace
