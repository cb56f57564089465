// The Jacobian and volume checks: element and grid volumes against known
// solids, the zone reference volume of JACOB_CONTR, the counts of
// TEST_JACOB_2D, the orientation renumbering and the coincident-node marks.
#include "kalvix/driver/volume_checks.hpp"
#include "kalvix/exports.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

using kalvix::driver::ElementList;
using kalvix::elements::ElementTypeTable;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Grid3D;
using testing_support::ElementNodes;

using testing_support::built_element_tables;

// The element's nodes taken through a renumbered list.
ElementNodes reordered(const ElementNodes& e, const ElementList& list)
{
    ElementNodes r;
    for (std::size_t k = 0; k < e.size(); ++k) {
        const auto from = static_cast<std::size_t>(list[k] - 1);
        r.x.push_back(e.x[from]);
        r.y.push_back(e.y[from]);
        r.z.push_back(e.z[from]);
    }
    return r;
}

ElementList identity_list(int n)
{
    ElementList list{};
    std::iota(list.begin(), list.begin() + n, 1);
    return list;
}

double element_volume(const ElementNodes& e)
{
    const ElementTypeTable& type = e.size() == 15 ? built_element_tables().ET_WEDGE15 : built_element_tables().ET_TETRA10;
    double v = -1.0;
    kalvix::driver::ELEM_VOLUME_3D(type, e.x.data(), e.y.data(), e.z.data(), v);
    return v;
}

// The element tables hold their points in single precision: an element's
// volume comes out within 5e-8 of the true one (a wedge's a little large).
constexpr double rule_tolerance = 1e-7;

TEST(ElemVolume3D, KnownSolidsInBothOrientations)
{
    using testing_support::straight_element;
    using testing_support::wedge15_edges;
    // A right prism over the triangle (0,0), (3,0), (0,2) from z = 1 to 5:
    // A h = 3 x 4; the same turned about the z axis.
    ElementNodes prism = straight_element({{0, 0, 1}, {3, 0, 1}, {0, 2, 1}, {0, 0, 5}, {3, 0, 5}, {0, 2, 5}},
                                          wedge15_edges);
    ElementNodes turned = prism;
    for (std::size_t k = 0; k < turned.size(); ++k) {
        turned.x[k] = 0.8 * prism.x[k] - 0.6 * prism.y[k];
        turned.y[k] = 0.6 * prism.x[k] + 0.8 * prism.y[k];
    }
    struct Case {
        const char* name;
        ElementNodes nodes;
        double volume;
    };
    const std::vector<Case> cases = {
        {"right prism", prism, 12.0},
        {"turned right prism", turned, 12.0},
        {"frustum wedge", testing_support::distorted_wedge(), testing_support::distorted_wedge_volume},
        {"tetrahedron", testing_support::distorted_tetra(), testing_support::distorted_tetra_volume},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wedge = c.nodes.size() == 15;
        ElementList mirror = identity_list(wedge ? 15 : 10);
        if (wedge)
            kalvix::driver::RENUMBER_WEDGE15(mirror);
        else
            kalvix::driver::RENUMBER_TETRA10(mirror);
        const double volume = element_volume(c.nodes);
        EXPECT_NEAR(volume, c.volume, rule_tolerance * c.volume);
        EXPECT_NEAR(element_volume(reordered(c.nodes, mirror)), volume, 1e-14 * c.volume);
    }
}

TEST(Renumber, TwiceRestoresTheList)
{
    ElementList wedge{};
    std::iota(wedge.begin(), wedge.end(), 101);
    ElementList once = wedge;
    kalvix::driver::RENUMBER_WEDGE15(once);
    EXPECT_EQ(once, (ElementList{101, 103, 102, 104, 106, 105, 108, 107, 109, 110, 112, 111, 114, 113, 115}));
    kalvix::driver::RENUMBER_WEDGE15(once);
    EXPECT_EQ(once, wedge);

    ElementList tetra = wedge;  // positions 11..15 hold numbers that the renumbering clears
    kalvix::driver::RENUMBER_TETRA10(tetra);
    EXPECT_EQ(tetra, (ElementList{101, 102, 104, 103, 105, 109, 108, 107, 106, 110, 0, 0, 0, 0, 0}));
    kalvix::driver::RENUMBER_TETRA10(tetra);
    EXPECT_EQ(tetra, (ElementList{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 0, 0, 0, 0, 0}));
}

ExtrusionTask zones(double z0, double z1, double z2, double z3, double a1, double a2, double a3)
{
    ExtrusionTask task;
    task.zone_base = z0;
    task.zone_plane(1) = z1;
    task.zone_plane(2) = z2;
    task.zone_plane(3) = z3;
    task.section_area(1) = a1;
    task.section_area(2) = a2;
    task.section_area(3) = a3;
    return task;
}

TEST(JacobContr, DeviationFromTheZoneVolume)
{
    // The block [0, 2] x [0, 1] x [10, 16] (volume 12) against zones of
    // lengths 1, 2, 3: the areas 3, 3, 1 fill it exactly, and in no other
    // pairing of lengths and areas.
    testing_support::WedgeBlockShape shape;
    shape.lx = 2.0;
    shape.lz = 6.0;
    shape.distortion = 0.15;  // inner corners moved: the volume stays
    const Grid3D block =
        testing_support::mesh_of_block(testing_support::make_wedge_block(3, 2, 4, shape), {0.0, 0.0, 10.0}).grid;
    Grid3D wider = block;
    for (auto& p : wider.coord)
        p.x *= 1.01;
    Grid3D empty = block;
    empty.elemCount = 0;

    const auto deviation_of = [](const Grid3D& grid, const ExtrusionTask& task) {
        double deviation = 99.0;
        kalvix::driver::JACOB_CONTR(grid, task, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, deviation);
        return deviation;
    };
    // The exact fill is off by the rule's error alone; the other cases are
    // held to the exact scaling of that volume.
    const double exact = deviation_of(block, zones(10, 11, 13, 16, 3, 3, 1));
    EXPECT_NEAR(exact, 0.0, rule_tolerance);
    const double grid_volume = 12.0 * (1.0 + exact);
    struct Case {
        const char* name;
        const Grid3D& grid;
        ExtrusionTask task;
        double deviation;
    };
    const std::vector<Case> cases = {
        {"areas the other way round", block, zones(10, 11, 13, 16, 1, 3, 3), (grid_volume - 16.0) / 16.0},
        {"every x scaled by 1.01", wider, zones(10, 11, 13, 16, 3, 3, 1), 1.01 * grid_volume / 12.0 - 1.0},
        {"no elements", empty, zones(10, 11, 13, 16, 3, 3, 1), -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(deviation_of(c.grid, c.task), c.deviation, 1e-12);
    }
    EXPECT_NEAR(deviation_of(wider, zones(10, 11, 13, 16, 3, 3, 1)), 0.01, rule_tolerance);
}

TEST(GridVolume3D, WedgesAndTetrahedraEachByTheirTable)
{
    // The reference wedge (volume 1) with a tetrahedron of volume 1/6 on top;
    // node numbers stored negative count by their absolute value.
    Grid3D grid = testing_support::wedge_and_tetrahedron().grid;
    grid.conn(2, 1) = -grid.conn(2, 1);
    grid.conn(4, 2) = -grid.conn(4, 2);
    double volume = 0.0;
    kalvix::driver::GRID_VOLUME_3D(grid, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, volume);
    EXPECT_NEAR(volume, 1.0 + 1.0 / 6.0, rule_tolerance);
}

TEST(CheckOrient3D, RenumbersElementsWithoutNegativeDeterminants)
{
    const Grid3D original = testing_support::wedge_and_tetrahedron().grid;
    const std::int32_t points = built_element_tables().ET_WEDGE15.point_count + built_element_tables().ET_TETRA10.point_count;

    // Both elements are positive everywhere: both are turned over, counted
    // once before (all points) and not again after (no point left >= 0).
    Grid3D grid = original;
    std::int32_t count = -1;
    kalvix::driver::CHECK_ORIENT_3D(grid, count, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10);
    EXPECT_EQ(count, points);
    ElementList wedge = identity_list(15), tetra = identity_list(10);
    for (std::int32_t k = 1; k <= 15; ++k)
        wedge[static_cast<std::size_t>(k - 1)] = original.node(k, 1);
    for (std::int32_t k = 1; k <= 10; ++k)
        tetra[static_cast<std::size_t>(k - 1)] = original.node(k, 2);
    kalvix::driver::RENUMBER_WEDGE15(wedge);
    kalvix::driver::RENUMBER_TETRA10(tetra);
    for (std::int32_t k = 1; k <= 15; ++k)
        EXPECT_EQ(grid.conn(k, 1), wedge[static_cast<std::size_t>(k - 1)]) << "wedge entry " << k;
    for (std::int32_t k = 1; k <= 15; ++k)
        EXPECT_EQ(grid.conn(k, 2), tetra[static_cast<std::size_t>(k - 1)]) << "tetrahedron entry " << k;

    // Now negative everywhere: nothing is counted and nothing changes.
    const Grid3D turned = grid;
    kalvix::driver::CHECK_ORIENT_3D(grid, count, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(grid.conn.vec(), turned.conn.vec());
}

TEST(TestJacob2D, CountsPointsOfInvertedAndFlatTriangles)
{
    using testing_support::triangle_grid;
    const auto with_negative_numbers = [](kalvix::contour::Grid2D g) {
        for (auto& n : g.connectivity.vec())
            n = -n;
        return g;
    };
    struct Case {
        const char* name;
        kalvix::contour::Grid2D grid;
        std::int32_t per_table;  // triangles counted in full
    };
    const std::vector<Case> cases = {
        {"positive rectangle", testing_support::rectangle_grid(3, 2, 3.0, 1.0), 0},
        {"numbers stored negative", with_negative_numbers(testing_support::rectangle_grid(2, 2, 1.0, 1.0)), 0},
        {"one clockwise triangle", triangle_grid({{0, 0}, {0, 2}, {2, 0}}, {{1, 2, 3}}), 1},
        {"collinear corners", triangle_grid({{0, 0}, {1, 1}, {3, 3}}, {{1, 2, 3}}), 1},
        {"two of three inverted",
         triangle_grid({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}}, {{1, 2, 3}, {1, 4, 3}, {2, 3, 5}}), 2},
    };
    for (const Case& c : cases)
        for (const ElementTypeTable* type : {&built_element_tables().ET_TRI6_7, &built_element_tables().ET_TRI6_15}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(type->point_count) + " points");
            std::int32_t count = -1;
            testing::internal::CaptureStdout();  // a flat triangle has no inverse Jacobian
            kalvix::driver::TEST_JACOB_2D(c.grid, count, *type);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(count, c.per_table * type->point_count);
        }
}

TEST(MarkCoincidentNodes, PairsCloserThanTheTolerance)
{
    // Nodes 2 and 4 at the given distance along x; the others far apart.
    struct Case {
        double distance;
        std::int32_t count;
    };
    for (const Case c : {Case{0.005, 2}, Case{0.01, 0}, Case{0.011, 0}}) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        Grid3D grid;
        grid.nodeCount = 5;
        grid.coord.assign(5);
        grid.nodeCode.assign(5, 65);
        for (std::int32_t n = 1; n <= 5; ++n)
            grid.coord(n) = {static_cast<double>(n), 0.0, 0.0};
        grid.coord(4) = {2.0 + c.distance, 0.0, 0.0};
        std::int32_t count = -1;
        kalvix::driver::MARK_COINCIDENT_NODES(grid, count);
        EXPECT_EQ(count, c.count);
        for (std::int32_t n = 1; n <= 5; ++n) {
            const std::int8_t expected = c.count == 0 || (n != 2 && n != 4) ? 65 : n == 2 ? 3 : 2;
            EXPECT_EQ(grid.nodeCode(n), expected) << "node " << n;
        }
    }
}

}  // namespace
