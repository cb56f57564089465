// Small hand-made grids for the element library tests: a 2D grid or the grid
// of a 3D model holding only the given node points.
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <vector>

namespace grid_fixtures {

inline kalvix::contour::Grid2D grid2d_of(const std::vector<kalvix::contour::Point2>& points,
                                         const std::vector<double>& values = {})
{
    kalvix::contour::Grid2D grid;
    grid.node_count = static_cast<std::int32_t>(points.size());
    grid.xy.assign(grid.node_count);
    grid.value.assign(grid.node_count);
    for (std::int32_t n = 1; n <= grid.node_count; ++n) {
        grid.xy(n) = points[static_cast<std::size_t>(n - 1)];
        if (!values.empty())
            grid.value(n) = values[static_cast<std::size_t>(n - 1)];
    }
    return grid;
}

// The first `corners` nodes are the corner nodes.
inline kalvix::model::Grid3D grid3d_of(const std::vector<kalvix::model::Point3>& points, std::int32_t corners = 0)
{
    kalvix::model::Grid3D grid;
    grid.nodeCount = static_cast<std::int32_t>(points.size());
    grid.cornerCount = corners;
    grid.coord.assign(grid.nodeCount);
    for (std::int32_t n = 1; n <= grid.nodeCount; ++n)
        grid.coord(n) = points[static_cast<std::size_t>(n - 1)];
    return grid;
}

}  // namespace grid_fixtures
