// Section meshing: the cross-section contours of an extrusion set-up meshed
// into the section grids from which the 3D model is swept.
//
// GEN_2D_MECH reads the task's contour file (contour_file.hpp), spaces the
// boundary nodes of every contour, meshes the regions between the contours
// one by one and joins them into cumulative section grids, stores the spaced
// contours, the workpiece span and the section areas in the task, and writes
// the grids to "extrud.tk2" in the current directory (the codec of
// kalvix/taskfile/section_grid_file.hpp).
//
// Density level: the task's mesh level, 2 for the process types 7 and 9; it
// gives the division counts n and m (levels 1..5: 16, 18, 20, 22, 28 and 8,
// 12, 12, 12, 12; any other level 32 and 12).  Contour i is slot i of the
// contour file (1 the workpiece, 2..5 the tools); c_i is the raw contour, s_i
// the spaced one, which is the task's contour record i.
//
// Nested sections (every process type but 7 and 9; R = contour count -
// layout code + 1 regions):
//   region 1  the workpiece s1; with a tool '3' (layout code 2) the ring
//             between s4 inside and s1;
//   region 2  the ring s1 - s2, skipped when both touch a symmetry axis
//             (plane_codes := 1; the grid of region 2 is then that of region 1);
//   region 3  the ring s2 - s3 (s3 first thinned against s2 and its middle
//             points put on a circle when it is a free die contour and
//             round, is_round_contour);
//   region 4  the ring s3 - the last tool (s4 for layout code 1, s5 for 2).
// A ring is cut into two halves along two bridges (section_contours.hpp) and
// each half is meshed; G_k is G_(k-1) with the halves of region k merged in.
// A mesh whose quality (QUALITY_GR2D, 1 for equilateral triangles) is too
// high is made again with two divisions fewer: region 1 while q >= 50 (at
// most 11 retries; layout code 2: the sum of both halves >= 100, at most 9),
// region 2 while the sum >= 100 (11), region 3 likewise (3); region 4 once.
// "extrud.tk2" holds zone_count sections: G1 and G_R (two zones), or G1, G2,
// G3 (R = 3) or G1, G3, G4 (R = 4) for three zones.
//
// Separate sections (process types 7 and 9): contour 3 bounds the region and
// the others are holes in it.  They are meshed in the layout's frame
// (layout_frame, section_mirror.hpp): turned about the container's centroid
// so that a mirror line through it at any angle lies parallel to x, and, for
// a layout without one, mirrored so that a layout and its mirror image give
// one frame; a round contour gets its points anew evenly on its circle there.
// The grids, the spaced contours and the places a refusal names are turned
// back into the layout.  A layout turned about the axis so gets the turned
// grids (the figures of its flow with them), and a mirror image the mirror
// images.  The contours are visited from contour 3 on,
// each time to the nearest one not yet visited (ties to the higher number);
// the order goes to contour_used, the count to section_count.  Contour 3,
// when round (is_round_contour), is thinned against the first hole and its
// middle points put on its circle; a hole whose CONT_ROUNDNESS is 0.8 or more
// is thinned against contour 3.  Every hole is
// meshed as a section of its own; the region is cut along the chain of
// bridges through all holes into two halves, meshed, and merged with the
// holes into the last section.  The box of contour 3, widened by a tenth on
// every side, goes to the four box arguments.
// A layout (in its frame) whose contours are mirror images of one another
// about a line through the middle of contour 3's box parallel to x or y (layout_mirrors,
// section_mirror.hpp), or about both, is meshed on the positive side of those
// lines and reflected: contour 3 is thinned against all holes alike, every
// contour made an exact mirror image (a round one respaced evenly on its
// circle between the lines), each hole on the positive side meshed (a hole
// across a line as its piece on the positive side, with the divisions that
// give that piece's area the whole hole's element size) and reflected, the
// container's piece on the positive side (its arc, rows along the lines
// round the holes across them, cut along bridges through the holes inside
// it) meshed with the divisions that give it a half ring's element size and
// reflected.  Every section grid is then the exact mirror image of its
// image's; where a contour or piece cannot be made so, or an element folds
// over, the layout is meshed as any other.
//
// Refused, with a message naming the contour file, before any contour is
// meshed (section_roles_fault): a contour file that leaves one of the slots 1
// to its contour count empty, a set of nested sections that the table above
// does not cover (region count R with zone_count), separate sections with
// fewer than three contours.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"
#include "kalvix/contour/size_law.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/contour_file.hpp"
#include "kalvix/model/section_contours.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace kalvix::model {

// One meshing step, as the quality hook sees it.
struct MeshAttempt {
    std::int32_t region = 0;  // 1..4 nested regions; 5 a hole, 6 the region around the holes
    std::int32_t half = 0;    // 0 a whole contour, 1 or 2 the half of a ring
    std::int32_t divisions = 0;       // the division counts of the size record
    std::int32_t turn_divisions = 0;
};

// Process-wide state of the section meshing.
struct SectionMeshState {
    // Called after every meshing step with the quality found; may replace it
    // (tests drive the retry rules through it).
    std::function<void(const MeshAttempt&, double& quality)> quality_hook;
    void reset() { *this = SectionMeshState{}; }
};
SectionMeshState& section_mesh_state();

// Process types 7 and 9: separate sections; every other type nests them.
bool separate_section_type(std::int32_t process_type);

// The zone count of a process type: 3 for the types 3, 4 and 6, else 2.
std::int32_t section_zone_count(std::int32_t process_type);

// What GEN_2D_MECH refuses in the roles of a contour file it has read for a
// process type (the slots and counts above), as the text that follows the
// file's name in the message; empty when it takes them.
std::string section_roles_fault(const ContourFileRead& read, std::int32_t process_type);

// The nested regions R of a contour file of `count` contours with layout code
// `layout`, and the slot of the contour that bounds region k (1..4) from
// outside: k for the regions 1 to 3, the last tool for region 4 (slot 4 for
// layout code 1, slot 5 for 2).
std::int32_t nested_region_count(std::int32_t count, std::int32_t layout);
std::int32_t region_outline_slot(std::int32_t region, std::int32_t layout);

// The division counts (n, m) of a density level.
void SECT_DIVISIONS(std::int32_t level, std::int32_t& n, std::int32_t& m);

// The mesh density level that every call of the calculation entry gives the
// task (process types 7 and 9 mesh at level 2 whatever the task's level).
inline constexpr std::int8_t entry_mesh_level = 5;
// The density level GEN_2D_MECH meshes a process type at for a task level.
std::int32_t section_mesh_level(std::int32_t process_type, std::int32_t task_level);

// Thin walls.  The size law spaces a contour by the base size 2 sqrt(pi A) / n
// of its area A, which a thin-walled profile (an angle, a channel) leaves
// with few elements across its walls.  The contour of a profile and the mesh
// of its region take the divisions that put wall_elements base sizes across
// its thinnest wall (section_contours.hpp, thinnest_wall), the level's n when
// those are fewer; at most most_wall_divisions(n).  A wall thinner than that
// allows, `least`, is one the model does not resolve: the calculation entry
// refuses it (section_check.hpp), and the meshing takes the most divisions.
// Measured at the level of the entry: the flux through the profile of a
// channel 12 x 8 mm in a container of radius 11 mm stays within 0.5 %, 0.9 %
// and 1.2 % of the ram's with walls of 1.5, 1 and 0.75 mm, 1.9, 1.3 and 1.0
// base sizes across at the level's n; the round and the square bar have 9 and
// 8 across them and keep the level's n.
inline constexpr double wall_elements = 1.3;
inline constexpr std::int32_t most_wall_divisions(std::int32_t n) { return n * 13 / 10; }
struct WallDivisions {
    Wall wall;                   // the thinnest wall (thickness 0: none found)
    double area = 0.0;           // of the profile's region
    std::int32_t divisions = 0;  // for the contour and the region
    double least = 0.0;          // the thinnest wall the most divisions resolve
    bool resolved = true;        // the wall is at least `least` thick
};
// The region inside `outer` and outside `hole` (nullptr: none), raw contours
// as CRS_TO_CONT gives them; they are coarsened (coarsen_section_contour) on
// a copy first, as the meshing coarsens them.
WallDivisions wall_divisions(const contour::Contour2D& outer, const contour::Contour2D* hole, std::int32_t n);

// CONT_SPACING with the spaced contour's point flags sized to its points (0).
void SECT_SPACING(std::int32_t law, contour::Contour2D& raw, contour::Contour2D& spaced,
                  contour::SizeLawParams& size);

// Node kinds from a contour: with a working section count, all kinds are
// reset first (0x40 on the corner nodes, 0 elsewhere); then every node within
// a squared distance of 1e-5 of a contour point gets 0x41 (corner) or 0x01.
void SECT_MARK_NODES(const contour::Contour2D& c, contour::Grid2D& grid, const elements::ExtrusionTask& task);

// Puts the middle point of every segment on the circle about the middle of
// the contour's box whose radius is half the largest distance from point 1.
void CIRCLE_MIDNODES(contour::Contour2D& c);

// Whether every point of the contour lies on that circle, within
// round_contour_tolerance of its radius: a round container, whose points the
// meshing may thin and put back on the circle.  A polygon (a square, an
// octagon, a circle given by the chords of segments spanning 20 degrees or
// more) is not round: its sides are kept as given.
inline constexpr double round_contour_tolerance = 0.01;
bool is_round_contour(const contour::Contour2D& c);

// GEN_2D_MECH, the entry point, is declared in kalvix/exports.hpp.

}  // namespace kalvix::model
