// The 6-node triangle mesher and its file front ends.
//
// GEN_GR2D meshes the region inside one closed contour: it orients the
// contour, places the boundary nodes by the size law, triangulates by an
// advancing front, improves and renumbers, adds the mid-side nodes, marks and
// smooths the nodes and hands the grid out as a Grid2D.  RINVOLA does the same
// from the contour file "cont.tmp" to the mesh file "gr2d.tmp"; RINVOLA_GRADED
// too, but with the element size following the spacing of the contour's own
// points (CONT_SPACING_SIZES) and growing linearly away from them
// (TriWork2D::size_growth); GENCONTADAPT re-spaces the points of "cont.tmp" in
// place.
#pragma once

#include "exchange/contour_file.hpp"
#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"
#include "kalvix/contour/size_law.hpp"
#include "kalvix/contour/triangulator.hpp"

#include <cstdint>

namespace kalvix::contour {

// The stages of the mesher.
void CONT_SPACING(std::int32_t law, Contour2D& contour, Contour2D& spaced, SizeLawParams& params);
void CONT_TO_WORK(const Contour2D& spaced, TriWork2D& work, SizeLawParams& params);
void CONT_SIZE_FACTORS(const Contour2D& spaced, TriWork2D& work);
// The densities of the graded meshing: each point of the spaced boundary asks
// for elements as long as its shorter segment, the base size over that
// length, within 0.4 and `largest`.
void CONT_SPACING_SIZES(const Contour2D& spaced, TriWork2D& work, double largest);
void TRIANGULATE_2D(TriWork2D& work, const SizeLawParams& params);
void ALLOC_WORK_2D(TriWork2D& work);

// "cont.tmp" as the mesher's front ends read and write it: the file through
// its one codec, and its one contour.
struct SingleContourFile {
    exchange::ContourFile file;
    Contour2D contour;
};
// Reads the single-contour form (one curve size and the points, whatever the
// curve count); stops the process, naming the file, for the multi-contour
// form (form 2), a point count that is not even and positive, or a short
// file.
SingleContourFile read_single_contour(const char* path);
// Writes the file back with the points of `contour` as its one curve.
void write_single_contour(const char* path, SingleContourFile& single);
// Writes a grid in the layout of "gr2d.tmp".
void write_grid_file(const char* path, const Grid2D& grid);

}  // namespace kalvix::contour
