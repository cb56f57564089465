// Surface topology of a 3D model.
//
// TOPOL_3D finds the surface of a Mesh3D from its node codes alone: a node is
// a surface node when KONTAKT_ holds for its code (any code but 0 and 64), and
// an element face is a surface face when every node of its set below is a
// surface node (a tetrahedron face by its three corners) and no other element
// has a face of the same corners: a face between two elements lies inside the
// body even when all its nodes carry surface codes (in a zone of one layer, a
// triangle of the section with three corners on the boundary gives such a
// face).  It makes one contact face per surface face
// (numbered in element order, within an element by ascending local face; 7
// points on a triangle, 9 on a quadrilateral, the fourteen point arrays sized
// and cleared), the list of contact faces of every element, and one surface
// node per surface node in node order, with surfIndex turned into the surface
// node numbers (0 elsewhere, over the whole array).  Every earlier list is
// replaced.
#pragma once

#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <span>

namespace kalvix::model {

// Local nodes of face k (1..5) of a wedge and of face k (1..4) of a
// tetrahedron, as the surface test takes them.
std::span<const std::int32_t> wedge_face_nodes(std::int32_t k);
std::span<const std::int32_t> tet_face_nodes(std::int32_t k);

void TOPOL_3D(Mesh3D& mesh);

}  // namespace kalvix::model
