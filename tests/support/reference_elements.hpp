// Single elements for the tests of element routines: the local coordinates of
// the nodes of the 6-node triangle, 10-node tetrahedron and 15-node wedge, and
// straight-sided elements built from their corners (mid-side nodes at the
// middles of their edges).  The reference elements take their local
// coordinates as x, y, z: the wedge (L1, L2, z), the tetrahedron (L1, L2, L3).
// Link kalvix_elements with it.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "support/wedge_block.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testing_support {

using kalvix::elements::LocalPoint;

// The process's six element tables, sized and filled as INIELEM does.
inline const kalvix::elements::ElementTables& built_element_tables()
{
    kalvix::elements::ElementTables& t = kalvix::elements::element_tables();
    kalvix::elements::build_element_tables(t);
    return t;
}

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Node coordinates of one element in local node order.
struct ElementNodes {
    std::vector<double> x, y, z;

    std::size_t size() const { return x.size(); }
    Vec3 node(int k) const  // 1-based
    {
        const auto i = static_cast<std::size_t>(k - 1);
        return {x[i], y[i], z[i]};
    }
};

// The two corners of each mid-side node, in local node order after the corners
// (the wedge's in wedge_block.hpp).
inline constexpr std::array<std::array<int, 2>, 3> tri6_edges = {{{1, 3}, {1, 2}, {2, 3}}};
inline constexpr std::array<std::array<int, 2>, 6> tetra10_edges = {{{1, 2}, {2, 3}, {1, 3}, {1, 4}, {2, 4}, {3, 4}}};
using EdgeList = std::span<const std::array<int, 2>>;

inline LocalPoint local_point(double a, double b, double c, double d)
{
    LocalPoint p;
    p.coord.items = {a, b, c, d};
    return p;
}

inline LocalPoint midway(const LocalPoint& a, const LocalPoint& b)
{
    return local_point((a(1) + b(1)) / 2, (a(2) + b(2)) / 2, (a(3) + b(3)) / 2, (a(4) + b(4)) / 2);
}

// Local coordinates of every node: corners, then the middles of the edges.
inline std::vector<LocalPoint> with_mid_nodes(std::vector<LocalPoint> corners, EdgeList edges)
{
    const std::vector<LocalPoint> c = corners;
    for (const auto& e : edges)
        corners.push_back(midway(c[static_cast<std::size_t>(e[0] - 1)], c[static_cast<std::size_t>(e[1] - 1)]));
    return corners;
}

inline std::vector<LocalPoint> tri6_node_points()
{
    return with_mid_nodes({local_point(1, 0, 0, 0), local_point(0, 1, 0, 0), local_point(0, 0, 1, 0)}, tri6_edges);
}
inline std::vector<LocalPoint> tetra10_node_points()
{
    return with_mid_nodes({local_point(1, 0, 0, 0), local_point(0, 1, 0, 0), local_point(0, 0, 1, 0),
                           local_point(0, 0, 0, 1)},
                          tetra10_edges);
}
inline std::vector<LocalPoint> wedge15_node_points()
{
    return with_mid_nodes({local_point(1, 0, 0, -1), local_point(0, 1, 0, -1), local_point(0, 0, 1, -1),
                           local_point(1, 0, 0, 1), local_point(0, 1, 0, 1), local_point(0, 0, 1, 1)},
                          wedge15_edges);
}

// A straight-sided element from its corners.
inline ElementNodes straight_element(const std::vector<Vec3>& corners, EdgeList edges)
{
    ElementNodes n;
    for (const Vec3& c : corners) {
        n.x.push_back(c.x);
        n.y.push_back(c.y);
        n.z.push_back(c.z);
    }
    for (const auto& e : edges) {
        const Vec3 a = corners[static_cast<std::size_t>(e[0] - 1)];
        const Vec3 b = corners[static_cast<std::size_t>(e[1] - 1)];
        n.x.push_back((a.x + b.x) / 2);
        n.y.push_back((a.y + b.y) / 2);
        n.z.push_back((a.z + b.z) / 2);
    }
    return n;
}

inline ElementNodes reference_wedge()
{
    return straight_element({{1, 0, -1}, {0, 1, -1}, {0, 0, -1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}}, wedge15_edges);
}
inline ElementNodes reference_tetra()
{
    return straight_element({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, tetra10_edges);
}

// A distorted wedge: a triangle of area 7.5 at z = 1 under a copy shrunk by
// one half towards (2, 1) at z = 4, so the element is the frustum of a
// pyramid of volume h (A1 + A2 + sqrt(A1 A2)) / 3 = 3 x 13.125 / 3 = 13.125.
inline ElementNodes distorted_wedge()
{
    const std::vector<Vec3> bottom = {{0, 0, 1}, {5, 0, 1}, {1, 3, 1}};
    std::vector<Vec3> corners = bottom;
    for (const Vec3& b : bottom)
        corners.push_back({2 + 0.5 * (b.x - 2), 1 + 0.5 * (b.y - 1), 4});
    return straight_element(corners, wedge15_edges);
}
inline constexpr double distorted_wedge_volume = 13.125;

// A distorted tetrahedron of volume det(c1 - c4, c2 - c4, c3 - c4) / 6 = 24 / 6,
// its corners in the order of the reference element (positive determinant).
inline ElementNodes distorted_tetra()
{
    return straight_element({{3.5, 0.5, 0}, {0.5, 4.5, 1}, {0.5, 0.5, 2}, {0.5, 0.5, 0}}, tetra10_edges);
}
inline constexpr double distorted_tetra_volume = 4.0;

// An element and two orders of its nodes, one with det J > 0 and one with
// det J < 0, for the checks that an element's system does not depend on
// which way its nodes run.
struct TwoWayElement {
    ElementNodes nodes;
    std::vector<std::int32_t> order, turned;
};
// The straight prism over the triangle (0, 0), (5, 0), (1, 3) from z = 1 to
// z = 3, numbered with det J > 0; turned, its ends exchanged: det J < 0, as
// the sweep numbers a wedge.
inline TwoWayElement two_way_prism()
{
    std::vector<Vec3> corners = {{0, 0, 1}, {5, 0, 1}, {1, 3, 1}};
    for (std::size_t k = 0; k < 3; ++k)
        corners.push_back({corners[k].x, corners[k].y, 3.0});
    return {straight_element(corners, wedge15_edges),
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
            {4, 5, 6, 1, 2, 3, 13, 14, 15, 10, 11, 12, 7, 8, 9}};
}
// The tetrahedron over the same triangle with its apex at (2, 1, 3),
// numbered with det J < 0; turned, its first two corners exchanged: det J > 0.
inline TwoWayElement two_way_tetrahedron()
{
    return {straight_element({{0, 0, 1}, {5, 0, 1}, {1, 3, 1}, {2, 1, 3}}, tetra10_edges),
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
            {2, 1, 3, 4, 5, 7, 6, 9, 8, 10}};
}

}  // namespace testing_support
