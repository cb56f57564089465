// The check of a cross-section contour file before the section meshing.
//
// section_file_fault reads the file as GEN_2D_MECH will (read_contour_file,
// against a copy of the reader's table, so that a file without names takes
// the names GEN_2D_MECH will give it, and nothing is kept) and tests what the
// meshing needs of it, in this order:
//   - the roles of the contours for the process type (section_roles_fault);
//   - every contour of the slots 1 to the contour count, each as the polygon
//     through its points: finite coordinates within +-1e6 (the meshing's
//     coordinate box); no x below the y axis (the meshing moves such points
//     onto it) by more than its band of 0.0001 x the largest x, and no y below
//     the x axis by more than as much of the largest y (the model takes the
//     nodes on x = 0 and y = 0 for nodes on its symmetry planes); at most
//     max_contour_points points; an area; no two edges that meet, other
//     than neighbours at their common point (a point that repeats the one
//     before it counts once); and, as the meshing sees it (each segment the
//     curve through its end points and its middle point), no two segments
//     that cross (a star whose segments run from tip to tip through the
//     notches crosses itself at every tip);
//   - the nesting.  Nested sections: tool 3 inside the workpiece (layout code
//     2), the workpiece inside tool 1, tool 1 inside tool 2, tool 2 inside
//     the last tool (slot 4, or 5 with layout code 2).  Separate sections
//     (process types 7 and 9): every contour inside contour 3, no two of
//     them touching or one inside another.  Inside: every point and edge
//     middle inside the outer contour or on its edges, and no edge crossing
//     one of the outer contour; two contours that both touch a coordinate
//     axis (CONT_AXIS_CODE other than 0: a model cut by its symmetry planes),
//     which the meshing snaps onto it, may cross within the axis band of
//     0.05, and the inner one's points lie inside or within 0.05 of the
//     outer one's edges; each of the two must then leave the planes in one
//     stretch (plane_stretch_count), as the meshing of the one piece between
//     them needs;
//   - the profiles (the workpiece with its tool '3' as a hole, or every
//     strand of separate sections), as the meshing coarsens them: no corner
//     sharper than least_corner_angle (section_contours.hpp,
//     sharpest_corner: the angle between the sides that meet there, the
//     same for any subdivision of a side), the message naming the corner,
//     its angle and the least; then no wall thinner than the section mesh
//     resolves at the entry's density level (wall_divisions of
//     section_mesh.hpp; a corner's wedge is no wall), the message naming the
//     wall, where it is, and the least thickness.
// The fault is the message naming the file ("bar.crs: tool 1 (...) crosses
// itself: ..."); empty for a file that passes.  The check reads and writes no
// other file and changes no state of the meshing.
#pragma once

#include <cstdint>
#include <string>

namespace kalvix::model {

std::string section_file_fault(const std::string& path, std::int32_t process_type);

// The section extent of the file's workpiece (slot 1): the largest distance
// between two of its points, as the section meshing gives it to the task from
// the contour before spacing its nodes; 0 for a file that cannot be read.
// Like section_file_fault, it changes no state of the meshing.
double section_file_extent(const std::string& path);

// The number of contours the file holds (0 for a file that cannot be read),
// read like section_file_extent.
std::int32_t section_file_contour_count(const std::string& path);

// The thinnest wall of the file's workpiece, the die's opening: its region,
// with its tool '3' as a hole under layout code 2 (thinnest_wall of
// section_contours.hpp on the contours as read: between sides that face each
// other, a corner's wedge none; a region without such sides, a triangle,
// the diameter of the largest circle inside it), as the model builder
// measures it for the layers above the die; 0 for a file that cannot be read
// or a workpiece whose rays meet nothing.  Read like section_file_extent.
double section_file_thinnest_wall(const std::string& path);

}  // namespace kalvix::model
