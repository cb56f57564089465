// What the element routines of the iterative steps share: the nodes and
// coordinates of one element gathered from a step's working data, and the
// global shape-function derivatives at an integration point.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "platform/array1.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace kalvix::step {

using elements::max_solid_nodes;

// Local nodes 1..count of one element: node numbers as the connectivity holds
// them, coordinates in local node order.
struct ElementGeometry {
    std::int32_t count = 0;
    std::array<std::int32_t, max_solid_nodes> node{};
    std::array<double, max_solid_nodes> x{}, y{}, z{};

    std::int32_t node_of(std::int32_t a) const { return node[static_cast<std::size_t>(a - 1)]; }
};

inline ElementGeometry element_geometry(const platform::Matrix1<std::int32_t>& map,
                                        const platform::Array1<model::Point3>& coord, std::int32_t element,
                                        std::int32_t count)
{
    assert(count >= 1 && count <= max_solid_nodes);
    ElementGeometry e;
    e.count = count;
    for (std::int32_t a = 1; a <= count; ++a) {
        const auto k = static_cast<std::size_t>(a - 1);
        e.node[k] = map(a, element);
        const model::Point3& p = coord(e.node[k]);
        e.x[k] = p.x;
        e.y[k] = p.y;
        e.z[k] = p.z;
    }
    return e;
}

// Global derivatives b, c, d (x, y, z) of every shape function at point p, by
// JACOBIAN_3D; g.det is the signed Jacobian determinant.
inline void point_gradients(const elements::ElementTypeTable& type, std::int32_t p, const ElementGeometry& e,
                            elements::PointDerivatives& g)
{
    g.det = elements::global_derivatives(type, p, e.x.data(), e.y.data(), e.z.data(), g.b.data(), g.c.data(),
                                         g.d.data());
}

}  // namespace kalvix::step
