// Services on the section grids that only the host calls.
//
// NORM_EXP scales the node values of a section grid to 0..1 for display.
// NOD_2D finds, for every node of section grid 1, the coinciding node of
// section grids 2 and 3 and of the 3D model on two cross-sectional planes, and
// records them in the task's section_node_map: (1) the model node at the plane
// zA = zone_plane(1) - host_len16 - host_len14 - tool_length(1), (2) the model
// node at the plane zB = zone_base - host_len14 - host_len16, (3) the node of
// section grid 2, (4) the node of section grid 3 (only when zone_count is 3).
// Nodes coincide when their squared distance is at most 0.05 x 0.05 (taken in
// single precision); the highest-numbered match wins, and a node without a
// match keeps its map entry.
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/records.hpp"
#include "platform/export.hpp"

#include <cstdint>

namespace kalvix::elements {

// Every value becomes (value - smallest) / (largest - smallest), extremes and
// range taken in 32 bits and the result rounded to 32 bits; when all values
// are equal they become 0.0.  Returns 0.
PLATFORM_EXPORT std::int32_t NORM_EXP(contour::Grid2D& grid);

// Fills the task's section node maps from its section grids and the 3D model.
// A map shorter than section grid 1's node count grows to it (new entries 0).
// Returns 0.
PLATFORM_EXPORT std::int32_t NOD_2D(const model::Mesh3D& mesh, ExtrusionTask& task);

}  // namespace kalvix::elements
