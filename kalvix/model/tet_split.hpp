// Tetrahedral split and top-plane coarsening.
//
// TET_SPLIT(W, limit, T, ratio, quality, S) splits every wedge of the swept
// grid W into three tetrahedra (the quadrilateral faces cut along the
// diagonals 2-4, 2-6 and 1-6 of every wedge, without looking at its
// neighbours, so two wedges may cut a shared face differently), then coarsens
// the top plane of T (its largest z):
//   - the top faces (faces of tetrahedra whose three corners lie in the top
//     plane) are taken smallest first; a face all of whose corners carry mark 1,
//     whose area is at most 0.8 x the mean top area and none of whose corners has
//     taken part in 4 collapses is collapsed: its corners go to their centroid;
//   - coinciding corner nodes are merged (squared distance at most 0.1), the
//     higher number into the lower, and tetrahedra with two coinciding corners
//     are dropped; the movable top nodes are smoothed, the faces ordered again,
//     and the scan starts again from the smallest face;
// then it adds the mid-side nodes (one per distinct midpoint, coded 64, or 65
// with mark 1 on an edge within the top or any other z level, or 65 with mark 2
// between two contour-bound corners) and takes the top plane out as the
// section grid S of 6-node triangles, which the builder sweeps again.  Only
// nodes of mark 1 in the top plane move.  On return limit is 0.8, ratio the
// unknowns of T (3 nodeCount + cornerCount) over those of W, quality the
// TET_EDGE_RATIO of T.  Decimal constants are single-precision values.
#pragma once

#include "kalvix/model/mesh3d.hpp"
#include "kalvix/model/sweep.hpp"
#include "platform/array1.hpp"

#include <array>
#include <cstdint>

namespace kalvix::model {

std::int32_t TET_SPLIT(const Grid3D& wedges, double& limit, Grid3D& tets, double& ratio, double& quality,
                       LayerGrid& section);

// The stages, each on the tetrahedral grid under construction.  While it is
// built, T holds elemCount tetrahedra in the first columns of conn (possibly
// more columns behind them) and cornerCount corner nodes in the first entries
// of its per-node arrays; mid-side entries stay -1 until the mid-side nodes
// are made.

// T from W: three tetrahedra per wedge, corner nodes copied.
void SPLIT_WEDGES(const Grid3D& wedges, Grid3D& tets);
// Smallest over the tetrahedra of (shortest squared edge) / (longest squared
// edge); 1.0 for a grid without tetrahedra.
double TET_EDGE_RATIO(const Grid3D& grid);
// Lowest and highest z over the corner nodes (searches from 1e20 and -1e20).
void MAX_MIN_Z(const Grid3D& grid, double& lowest, double& highest);
// Mean area of the top faces, -1.0 when there is none.
void TOP_MEAN_AREA(const Grid3D& grid, double top, double& mean);
// Slots 1..elemCount of `order` by ascending top-face area (1e20 for a
// tetrahedron without top face), equal keys in element order; other slots 0.
void ORDER_TOP_FACES(const Grid3D& grid, platform::Array1<std::int32_t>& order, double top);
// Whether tetrahedron e has exactly three corners in the top plane, all of
// mark 1, spanning at most limit x mean; `corners` gets them in local order.
bool TOP_FACE_TEST(const Grid3D& grid, std::int32_t e, double limit, double mean, std::array<std::int32_t, 3>& corners,
                   double top);
void MERGE_CORNERS(Grid3D& grid, std::int32_t& merged, platform::Array1<std::int32_t>& use);
void DROP_FLAT_TETS(Grid3D& grid, std::int32_t& dropped);
// At most 10 passes moving each top corner of mark 1 to the mean x-y of its
// top-face neighbours, until no node moves more than 0.25.
void SMOOTH_TOP_PLANE(Grid3D& grid, double top);
// Code and mark of a new mid-side node from its two corners; the corner codes
// are not read.
void MID_NODE_CODE(std::int8_t code1, std::int8_t code2, std::int8_t& code, std::int32_t mark1, std::int32_t mark2,
                   std::int32_t& mark, const Point3& p1, const Point3& p2);
// The top plane of T as a grid of 6-node triangles.
void TOP_SECTION_GRID(const Grid3D& tets, LayerGrid& section, double top);

// Small geometry of the split.
void HERON_AREA_3D(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
                   double& area);
void MID_POINT(Point3& out, const Point3& p, const Point3& q);
// Squared distance at most 0.1.
bool SAME_POINT(const Point3& p, const Point3& q);
void CENTROID_3(Point3& out, const Point3& p1, const Point3& p2, const Point3& p3);

}  // namespace kalvix::model
