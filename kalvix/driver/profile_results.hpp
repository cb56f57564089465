// Integral results of the extruded profile: the offset and twist of its free
// end.
//
// At the end of a regular calculation INT_MAIN (an entry point, declared in
// kalvix/exports.hpp) traces how the velocity field of the last step carries
// the free end of the profile, moves the end's nodes to their traced
// positions, and reports for each profile section two numbers: the offset
// of the section at the end, scaled to the traced length L, and the twist,
// the spin of the section's flow per unit length of travel (section_twist,
// below), which does not depend on how much of the profile the model holds.  The
// host may call it as well, on a task and mesh of its own.  The mesh it gets
// is changed: the end's nodes move, and MIDNODES_WEDGE puts the mid-side
// nodes of every wedge's end triangles on the middles of their corners, so
// curved walls become polygons.  The step loop therefore gives it a copy of
// the workpiece (step_loop.hpp), and the store keeps the mesh as solved.
//
// INT_MAIN(task, mesh):
//   1. PROF_Z_RANGE overwrites zone_base with the lowest z of the mesh and
//      zone_plane(1) with the lowest z of the nodes coded 8 or 72; the traced
//      length is L = zone_plane(1) - zone_base.
//   2. With section_count 0 section grid 1 alone is evaluated, into
//      profile_result(1) (offset) and (2) (twist).  Otherwise the grids
//      1 .. section_count - 1 are evaluated in order (with section_count 1
//      none), grid s into profile_result(2s - 1) and (2s) for s up to 4; a
//      fifth or later grid is evaluated, and moves nodes, but its values are
//      not kept.  A grid the task does not hold is a fatal stop.
//   3. One evaluation: section_twist on the mesh as solved, then END_PROF,
//      PROF_TRACE_END, PROF_MIN_DIST on the grid.
//      Each grid of step 2 is evaluated on the mesh as INT_MAIN got it, as if
//      its profile were the model's only one: the separate sections'
//      profiles (one strand each) lie side by side at one end, and a grid
//      evaluated after another's trace would find the mid-side nodes of its
//      curved walls put on their chords, out of END_PROF's reach.  The mesh
//      then gets the traced nodes of every grid (a node traced by two grids
//      the later's), and MIDNODES_WEDGE runs once.  With one grid that is
//      the evaluation on the mesh itself.
// temp_max and temp_min (the first two integral results) are not touched.
// The end reference z of END_PROF is computed by the first evaluation of a
// call and kept for the others.
//
// END_PROF: the partner of grid node j is the last mesh node, in node order,
// with z <= zEnd + 5h and an x-y distance to the grid node of at most 2h
// (h = 0.01 in single precision); zEnd, when still at 1e5 or more, becomes
// the lowest z of the mesh.  For every grid node left without a partner the
// line " error in sub END_PROF" goes to standard output and the run goes on.
//
// PROF_TRACE_END, with r = 0.01 (single precision):
//   - over the nodes in node order: the free nodes (codes 1, 65) give the
//     smallest |vz| (vzMin), their lowest z (zLow, from 1e10) and highest z
//     (zHigh, from 0); the die nodes (7, 9, 71, 73) their lowest z (zDie),
//     raised after each die node to the zHigh found so far when not above it;
//   - the band of the free profile is zLow - r <= z < zHigh - r; sMax is the
//     largest speed of the band nodes within r (x-y) of a boundary node of
//     the grid (its first vertex_count nodes);
//   - for every boundary node the band nodes within r are taken in node
//     order, sorted by z, highest first (as many bubble passes as nodes, equal
//     z exchanged too), and walked: dt = |z1 - zDie| / sMax for the first,
//     |zj - zj-1| / sMax after; x and y move by the running sums of vx dt and
//     vy dt, z down by the running sum of (|vz| - vzMin) dt;
//   - MIDNODES_WEDGE then puts the mid-side nodes of the end triangles back
//     on their edges.
//   With sMax 0 (no band node near the boundary, or a band at rest) no node
//   moves.  Every band node near a boundary node is traced, however many.
//
// PROF_MIN_DIST: the anchor a is the grid node whose partner (at its traced
// position) lies nearest to it in x-y, the last of equal distances; offset =
// that distance x 1000 / L.  Grid nodes without a partner take no part; with
// no partner at all, or with L <= 0 (a line on standard output), the offset
// is 0.  The partner map is freed.  (The twist was once the turn of the
// traced end over L: a turn near the die divided by the modelled length, so
// the same die gave -0.12 with a profile of 20 mm and -0.06 with 34 mm.)
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "platform/array1.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvix::driver {

// Per node of a section grid: the mesh node at the profile end that belongs
// to it, 0 for none.
using PartnerMap = platform::Array1<std::int32_t>;

// The line END_PROF writes per grid node without a partner, and the one
// PROF_MIN_DIST writes for a traced length L <= 0.
inline constexpr const char* end_prof_line = " error in sub END_PROF\n";
inline constexpr const char* no_length_line = " PROF_MIN_DIST: traced length L <= 0, offset set to 0\n";

// z_lowest: the lowest z of the mesh; z_fixed: the lowest z of the nodes coded
// 8 or 72; both 1e10 when there is none.
void PROF_Z_RANGE(const model::Mesh3D& mesh, double& z_lowest, double& z_fixed);

void END_PROF(const model::Mesh3D& mesh, const contour::Grid2D& grid, PartnerMap& partner, double& z_end);

void PROF_TRACE_END(model::Mesh3D& mesh, const contour::Grid2D& grid);

// In every wedge nodes 14, 13, 15, 8, 7, 9 go to the middles of (5, 4),
// (4, 6), (6, 5), (1, 2), (1, 3), (3, 2); the vertical edges keep their
// mid-side nodes, tetrahedra are passed over.
void MIDNODES_WEDGE(model::Mesh3D& mesh);

void PROF_MIN_DIST(const model::Mesh3D& mesh, const contour::Grid2D& grid, PartnerMap& partner, double& offset,
                   double length);

// The share of the free profile, from its end up, taken as its settled zone.
inline constexpr double settled_share = 0.5;

// The twist of section grids[own] of the profile: the turn of its section per
// 1000 length units of travel, in degrees, from the velocities of the mesh
// as solved.  Over the settled zone (the lower half of the free profile, from
// its end up), every level of nodes (z to 1e-6 of the model's size) that lie
// nearer to the section's grid than to any other of `grids` gives the
// rotation rate of its lateral velocities about the level's middle (that of
// the closest affine field, which a squeeze or a stretch does not change)
// over its mean axial speed; the twist is their mean weighted by the length
// each level stands for.  0 without a free profile or a level of three nodes
// that span the plane.
double section_twist(const model::Mesh3D& mesh, const std::vector<const contour::Grid2D*>& grids, std::size_t own);

}  // namespace kalvix::driver
