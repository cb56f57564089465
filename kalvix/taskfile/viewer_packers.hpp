// Packers of section contours for the host's viewer, and the end of the
// calculation thread.  No routine of the library calls them; they are kept
// for hosts that take the kinds below (the proxy accepts the posted buffers
// and drops them).
//
// Buffers are little-endian int32 and float64 values without padding, sized
// exactly before they are filled:
//   kind 1 (POST_CONTOURS): n + 1; the first contour's point count and points
//     (x, y); each further contour's point count and points.
//     8 + 16 p0 + sum(4 + 16 pk) bytes.
//   kind 2 (POST_CONTOURS_MESH): n + 1; every contour with its segment count
//     before its point count; four zero words; the grid's element count E,
//     node count N and nodes per element K; the node kinds (int32 each); the
//     node coordinates; the K node numbers of every element.
//     4 + (8 + 16 p0) + sum(8 + 16 pk) + 16 + 12 + 20 N + 4 E K bytes.
// n, the count of further contours, is 0 to 4.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kalvix::taskfile {

// Calls CalcExit: closes the storage, clears the host's running indicator and
// ends the calling thread.  Does not return.
std::int32_t HOST_EXIT();

void POST_CONTOURS(std::int32_t n, const contour::Contour2D& first, std::span<const contour::Contour2D> others);
void POST_CONTOURS_MESH(std::int32_t n, const contour::Contour2D& first, std::span<const contour::Contour2D> others,
                        const contour::Grid2D& mesh);

// The buffers the two posts hand over.
std::vector<std::byte> contours_buffer(std::int32_t n, const contour::Contour2D& first,
                                       std::span<const contour::Contour2D> others);
std::vector<std::byte> contours_mesh_buffer(std::int32_t n, const contour::Contour2D& first,
                                            std::span<const contour::Contour2D> others, const contour::Grid2D& mesh);

}  // namespace kalvix::taskfile
