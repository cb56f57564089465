// The build of a complete 3D model: GEN_GR3D.
//
// GEN_GR3D (an entry point, declared in kalvix/exports.hpp) turns the section
// grids and contours of the task into a complete Mesh3D for the body whose
// number the caller has set (1 workpiece, 2 tool body), in one fixed chain:
//
//    1  grid               BUILD_GR3D_A (working sections section_count < 3)
//                          or BUILD_GR3D_B
//    2  element order      ELEM_NEIGHBOURS
//    3  zone codes         MARK_ZONES_3D_A, or MARK_ZONES_3D (3 or more)
//    4  fourth contour     CONT4_CONTACT_CODES when contour_count is 4 and
//                          section_count 0
//    5  topology           TOPOL_3D
//    6  surface data       CALC_KON_EL, EXTRUD_PAR, NORM_NDS
//    7  symmetry planes    AXIS_PLANE_CODES
//    8  first rheology     REOLOG_FIRST (first velocities included)
//    9  die edge           MARK_PLANE_NODES(0), or SHIFT_SECTION_NODES (3 or
//                          more working sections)
//   10  second die edge    MARK_PLANE_NODES(1) when zone_count is 3
//   11  section field      SIGMA_INIT when sigma_switch >= 1.0
//   12  surface data       CALC_KON_EL, EXTRUD_PAR, NORM_NDS on the shaped grid
//   13  friction           ZONE_BOUND_VAL
//   14  end region         DIE_PLANE_GAP
//   15  die face           ZONE_PLANE_CODES
//   16  symmetry again     plane_codes := 1 for process types 5 and 6; when
//                          plane_codes is 1, AXIS_PLANE_CODES once more
//   17  temperatures       SET_NODE_TEMP
//   18  velocity factors   dVp0
//   19  mid-side nodes     REGULAR_3D
//
// The order carries meaning: the zone codes read the end-plane marks of the
// sweep that the topology replaces; the edge rounding needs the normals of
// step 6; the die face is found where the shaping left it.  GEN_GR3D returns
// 0; the stages stop on what they cannot take, and at the end GEN_GR3D stops
// on a grid that grid3d_fault finds fault with, the check the load of a
// stored model makes, so that no such model reaches a store.  It
// changes the task too: the extension length (builder), the field grid
// (SIGMA_INIT) and plane_codes.  The element tables of the wedge and the
// tetrahedron are part of the interface and read by no stage.
#pragma once
