// One run of the mesher, as the export RINVOL makes it, in stages that tests
// can drive one by one.
//
// The library is built twice from the same sources: the first build reads
// "cont.tmp" and writes "gr2d.tmp" and "gr2d.fem"; the second reads
// "simple.in" (same layout), turns its point list counterclockwise first and
// writes "gr2d.tmp" only.
#pragma once

#include "rinvol/setup.hpp"
#include "rinvol/store.hpp"

namespace rinvol {

enum class Build { first = 1, second = 2 };

// The contour file the build reads: "cont.tmp" or "simple.in".
const char* input_file_name(Build build);

// Reads the contour file, refuses what the mesher cannot take (with a message
// naming the file, before anything is stored) and loads the rest into the
// store: INIT_TOLERANCE, the angles in radians, the points (turned by
// ORIENT_CONTOUR in the second build) and the curves.
void read_contour_input(Build build);

// Second build: reverses the point list when, taken as one closed polygon, it
// runs clockwise; true when it did.
bool ORIENT_CONTOUR(int32_t n, platform::Array1<Point>& xy);

// The edge hash table for the interface edges of the curves read (mode 2):
// room for half the marked entries, about half as many buckets (a prime).
EdgeHash edge_hash_for(Build build);

// The polygon decomposition of the curves read (mode 1 or 2).
void set_up_decomposition(Build build);

// JOIN_HOLES, then CONVEX_SPLIT: convex polygons.
void decompose();

// MESH_REGION with the density UNIT_SIZE where the heuristic is not chosen:
// convex polygons of nearly constant density, each with its spacing.
void plan_mesh();

// MESH_POLYGONS: the edge nodes, the row nodes and the triangles.
void fill_polygons();

// Writes the triangles and points of the store to "gr2d.tmp" and, in the
// first build, "gr2d.fem": each to a temporary name first, renamed into place
// only once both are complete, so that a failed run leaves no mesh file.
void write_mesh_files(Build build, int32_t vertex_point_count);

// The whole run; returns 0.  Every failure ends the process with a message.
int32_t run(Build build);

}  // namespace rinvol
