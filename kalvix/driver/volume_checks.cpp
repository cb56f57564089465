/*
 * Tests meshes by the Jacobian determinants at the integration points: counting badly oriented
 * points, summing volumes and comparing them with a volume expected from the task, and turning
 * inverted elements round. The 3D routines pick the wedge or tetrahedron table per element, gather
 * node numbers and then coordinates, and evaluate point by point. The sign conventions differ: the
 * plane test counts determinants <= 0, the 3D test those >= 0, so a 3D element in the accepted
 * numbering has negative determinants. CHECK_ORIENT_3D and MARK_COINCIDENT_NODES modify the grid;
 * the other routines read it.
 */
#include "kalvix/driver/volume_checks.hpp"

#include "kalvix/elements/jacobian.hpp"
#include "kalvix/exports.hpp"
#include "platform/export.hpp"
#include "platform/f32.hpp"

#include <cassert>
#include <cmath>
#include <cstdlib>

namespace kalvix::driver {

namespace {

using elements::ElementTypeTable;
using model::Grid3D;

// The coordinates of one element's nodes in local order.
struct ElementCoords {
    // The arrays start at zero, so for a tetrahedron the last five entries hold 0 and not leftover
    // values.
    std::array<double, 15> x{}, y{}, z{};
};

const ElementTypeTable& type_of(const Grid3D& grid, std::int32_t e, const ElementTypeTable& wedge,
                                const ElementTypeTable& tetra)
{
    return grid.is_wedge(e) ? wedge : tetra;
}

// The first `count` nodes of `list` and their coordinates.
ElementCoords gather(const Grid3D& grid, const ElementList& list, std::int32_t count)
{
    assert(count <= 15);
    ElementCoords c;
    for (std::int32_t k = 0; k < count; ++k) {
        const model::Point3& p = grid.coord(list[static_cast<std::size_t>(k)]);
        c.x[static_cast<std::size_t>(k)] = p.x;
        c.y[static_cast<std::size_t>(k)] = p.y;
        c.z[static_cast<std::size_t>(k)] = p.z;
    }
    return c;
}

ElementList element_list(const Grid3D& grid, std::int32_t e, std::int32_t count)
{
    ElementList list{};
    for (std::int32_t k = 1; k <= count; ++k)
        list[static_cast<std::size_t>(k - 1)] = grid.node(k, e);
    return list;
}

// The matrix and its inverse are needed just as output space for the call; the determinant alone
// is kept.
double determinant_at(const ElementTypeTable& type, const ElementCoords& c, std::int32_t p)
{
    double jacobian[9], inverse[9], det = 0.0;
    elements::JACOBIAN_3D(jacobian, inverse, p, type.point_count, type.node_count, type.dshape_1.data(),
                          type.dshape_2.data(), type.dshape_3.data(), c.x.data(), c.y.data(), c.z.data(), det);
    return det;
}

// The points of the element with a determinant >= 0.
std::int32_t non_negative_points(const ElementTypeTable& type, const ElementCoords& c)
{
    std::int32_t count = 0;
    for (std::int32_t p = 1; p <= type.point_count; ++p)
        if (determinant_at(type, c, p) >= 0.0)
            ++count;
    return count;
}

}  // namespace

void TEST_JACOB_2D(const contour::Grid2D& grid, std::int32_t& count, const ElementTypeTable& type)
{
    platform::guarded_entry("TEST_JACOB_2D", [&] {
        count = 0;
        const std::int32_t n = type.node_count;
        assert(n <= grid.connectivity.rows());
        std::array<double, 15> x{}, y{};
        assert(n <= 15);
        for (std::int32_t e = 1; e <= grid.element_count; ++e) {
            for (std::int32_t k = 1; k <= n; ++k) {
                // A connectivity entry may be negative, and its magnitude is the node number, so
                // the sign is dropped before indexing.
                const contour::Point2& p = grid.xy(std::abs(grid.connectivity(k, e)));
                x[static_cast<std::size_t>(k - 1)] = p.x;
                y[static_cast<std::size_t>(k - 1)] = p.y;
            }
            for (std::int32_t p = 1; p <= type.point_count; ++p) {
                double jacobian[4], inverse[4], det = 0.0;
                elements::JACOBIAN_2D(jacobian, inverse, p, type.point_count, n, type.dshape_1.data(),
                                      type.dshape_2.data(), x.data(), y.data(), det);
                if (det <= 0.0)
                    ++count;
            }
        }
    });
}

// The sign is removed after the sum, not per point, so an element numbered either way gives a
// positive volume. Points of opposite sign inside one element still cancel: point terms 3 and -1
// give 2.
void ELEM_VOLUME_3D(const ElementTypeTable& type, const double* x, const double* y, const double* z, double& volume)
{
    volume = 0.0;
    for (std::int32_t p = 1; p <= type.point_count; ++p) {
        double jacobian[9], inverse[9], det = 0.0;
        elements::JACOBIAN_3D(jacobian, inverse, p, type.point_count, type.node_count, type.dshape_1.data(),
                              type.dshape_2.data(), type.dshape_3.data(), x, y, z, det);
        volume += det * type.weights(p);
    }
    volume = std::abs(volume);
}

void GRID_VOLUME_3D(const Grid3D& grid, const ElementTypeTable& wedge, const ElementTypeTable& tetra, double& volume)
{
    volume = 0.0;
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        const ElementTypeTable& type = type_of(grid, e, wedge, tetra);
        const ElementCoords c = gather(grid, element_list(grid, e, type.node_count), type.node_count);
        double v = 0.0;
        ELEM_VOLUME_3D(type, c.x.data(), c.y.data(), c.z.data(), v);
        // Each v is already a magnitude, so elements of opposite orientation add up and do not
        // cancel across the grid.
        volume += v;
    }
}

void JACOB_CONTR(const Grid3D& grid, const elements::ExtrusionTask& task, const ElementTypeTable& wedge,
                 const ElementTypeTable& tetra, double& deviation)
{
    platform::guarded_entry("JACOB_CONTR", [&] {
        double volume = 0.0;
        GRID_VOLUME_3D(grid, wedge, tetra, volume);
        // The expected volume is three prisms stacked between successive planes. With base 0,
        // planes 10, 30, 60 and areas 5, 4, 2 it is 50 + 80 + 60 = 190; a mesh volume of 199.5
        // then gives a deviation of 0.05. A mesh that is too small gives a negative value. The
        // reference must not be zero.
        const double reference = (task.zone_plane(1) - task.zone_base) * task.section_area(1) +
                                 (task.zone_plane(2) - task.zone_plane(1)) * task.section_area(2) +
                                 (task.zone_plane(3) - task.zone_plane(2)) * task.section_area(3);
        deviation = (volume - reference) / reference;
    });
}

void CHECK_ORIENT_3D(Grid3D& grid, std::int32_t& count, const ElementTypeTable& wedge, const ElementTypeTable& tetra)
{
    count = 0;
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        const ElementTypeTable& type = type_of(grid, e, wedge, tetra);
        const std::int32_t n = type.node_count;
        ElementList list = element_list(grid, e, n);
        const std::int32_t c = non_negative_points(type, gather(grid, list, n));
        count += c;
        // Renumbering mirrors the whole element, so it is applied just when every point has the
        // wrong sign. An element with mixed signs is counted and left as it is.
        if (c != type.point_count)
            continue;
        if (grid.is_wedge(e))
            RENUMBER_WEDGE15(list);
        else
            RENUMBER_TETRA10(list);
        for (std::int32_t k = 1; k <= n; ++k)
            grid.conn(k, e) = list[static_cast<std::size_t>(k - 1)];
        // The recount is added to the first count. An element of 4 points that is turned
        // successfully contributes 4 + 0, so a count above zero does not mean that wrong points
        // remain. A determinant of exactly 0 is counted both times.
        count += non_negative_points(type, gather(grid, list, n));
    }
}

// Swaps corners 2 and 3 and corners 5 and 6, which reverses the orientation. The mid-side nodes
// must follow their edges, so 7 and 8, 11 and 12, and 13 and 14 change places as well. Applying it
// twice restores the list.
void RENUMBER_WEDGE15(ElementList& list)
{
    static constexpr int order[15] = {1, 3, 2, 4, 6, 5, 8, 7, 9, 10, 12, 11, 14, 13, 15};
    // The permutation reads from a copy, because writing in place would destroy entries that are
    // still to be read.
    const ElementList old = list;
    for (std::size_t k = 0; k < 15; ++k)
        list[k] = old[static_cast<std::size_t>(order[k] - 1)];
}

// Swaps corners 3 and 4, and with them the mid-side nodes 6 and 9 and 7 and 8; nodes 5 and 10 keep
// their places. The list is cleared first, so entries past the tenth end as 0.
void RENUMBER_TETRA10(ElementList& list)
{
    static constexpr int order[10] = {1, 2, 4, 3, 5, 9, 8, 7, 6, 10};
    const ElementList old = list;
    list = {};
    for (std::size_t k = 0; k < 10; ++k)
        list[k] = old[static_cast<std::size_t>(order[k] - 1)];
}

// Compares every node with every other, so the cost grows with the square of the node count. Each
// close pair is met in both orders and adds 2 to the count.
void MARK_COINCIDENT_NODES(Grid3D& grid, std::int32_t& count)
{
    count = 0;
    const double tolerance = platform::f32(1e-4);
    for (std::int32_t i = 1; i <= grid.nodeCount; ++i)
        for (std::int32_t j = 1; j <= grid.nodeCount; ++j) {
            if (j == i)
                continue;
            const model::Point3& a = grid.coord(i);
            const model::Point3& b = grid.coord(j);
            const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            // The tolerance is compared with the squared distance, so nodes up to about 0.01 apart
            // count as coincident.
            if (dx * dx + dy * dy + dz * dz <= tolerance) {
                ++count;
                // Earlier codes are overwritten, and the later visit wins. If just nodes 3 and 7
                // coincide, i = 3 sets them to 2 and 3, then i = 7 reverses this, leaving node 3
                // with code 3 and node 7 with code 2.
                grid.nodeCode(i) = 2;
                grid.nodeCode(j) = 3;
            }
        }
}

}  // namespace kalvix::driver
