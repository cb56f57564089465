// Element type tables and face rule tables.
//
// Every routine that integrates over an element takes its points, weights,
// shape functions and their local derivatives from one ElementTypeTable, and
// every face integral from one FaceRule of a FaceRuleTable.  The process keeps
// six tables (element_tables()): the 15-node wedge with 42 points, the 10-node
// tetrahedron with 14 points, the 6-node triangle with 7 and with 15 points,
// and the face rules of the wedge and of the tetrahedron.  INIELEM rebuilds
// them at the start of every calculation call (ELEMENT_DATA_INI sizes them,
// TAB_TRI6, TAB_TETRA10, TAB_WEDGE15 and TAB_FACES fill them); afterwards they
// are only read.
//
// Local coordinates (every LocalPoint holds all of them, the dependent one
// included):
//
//   element              xi1  xi2  xi3            dependent         reference measure
//   6-node triangle      L1   L2   -              L3 = 1 - L1 - L2  area 1/2
//   10-node tetrahedron  L1   L2   L3             L4 = 1 - L1-L2-L3 volume 1/6
//   15-node wedge        L1   L2   z in -1..+1    L3 = 1 - L1 - L2  volume 1
//
// A derivative along xi1 or xi2 moves the dependent coordinate the other way.
//
// Local node numbering, corners first (a mid-side node named by its edge):
//   triangle     1: L1 = 1, 2: L2 = 1, 3: L3 = 1; 4: 1-3, 5: 1-2, 6: 2-3
//   tetrahedron  1..4: L1..L4 = 1; 5: 1-2, 6: 2-3, 7: 1-3, 8: 1-4, 9: 2-4, 10: 3-4
//   wedge        1, 2, 3: L1, L2, L3 = 1 at z = -1; 4, 5, 6: the same at z = +1;
//                7: 1-3, 8: 1-2, 9: 2-3 (z = -1); 10: 1-4, 11: 2-5, 12: 3-6 (z = 0);
//                13: 4-6, 14: 4-5, 15: 5-6 (z = +1)
//
// Two-index arrays are Matrix1 (node x point, column by column), so the values
// of all nodes at one point are contiguous.
#pragma once

#include "platform/array1.hpp"

#include <cstdint>

namespace kalvix::elements {

// A point in local coordinates: L1, L2, L3 and, fourth, the axial coordinate z
// of the wedge, L4 of the tetrahedron or 0 of the triangle.
struct LocalPoint {
    platform::FixedArray1<double, 4> coord;

    double& operator()(int k) { return coord(k); }
    double operator()(int k) const { return coord(k); }
};

// One element type with one integration rule.
struct ElementTypeTable {
    std::int32_t node_count = 0;
    std::int32_t vertex_count = 0;  // corner nodes, which carry the linear vertex functions
    std::int32_t point_count = 0;
    platform::Matrix1<double> dshape_1;  // node x point: dN_i/dxi1 at point j
    platform::Matrix1<double> dshape_2;
    platform::Matrix1<double> dshape_3;  // zero throughout for the triangles
    platform::Matrix1<double> shape;     // N_i at point j
    platform::Array1<LocalPoint> points;
    platform::Array1<LocalPoint> node_points;  // a point inside the element near each node; wedge only
    platform::Array1<double> weights;
    platform::Matrix1<double> vertex_shape;  // vertex x point
    // Derivatives of the vertex functions; sized in the wedge table only.
    platform::Matrix1<double> vertex_dshape_1;
    platform::Matrix1<double> vertex_dshape_2;
    platform::Matrix1<double> vertex_dshape_3;
};

// The integration rule of one face of a solid element, in the element's own
// local coordinates.  The function arrays have a row for every node of the
// element; `shape` is zero in the rows of the nodes off the face.
struct FaceRule {
    std::int8_t point_count = 0;
    platform::Array1<LocalPoint> points;
    platform::Array1<double> weights;
    platform::Matrix1<double> dshape_1;  // element node x face point
    platform::Matrix1<double> dshape_2;
    platform::Matrix1<double> dshape_3;
    platform::Matrix1<double> shape;
    platform::Array1<std::int8_t> face_nodes;  // element-local nodes of the face, corners first
};

// The faces of one solid element type, indexed by face type 1 to 5.  The face
// lists run counter-clockwise seen from outside the element.
//   wedge:       1 z = -1, 2 z = +1 (7 points); 3 L3 = 0, 4 L2 = 0, 5 L1 = 0 (9 points)
//   tetrahedron: 1 L4 = 0, 2 L3 = 0, 3 L2 = 0, 4 L1 = 0 (7 points); record 5 has
//                a point count and no arrays, and no face carries the type 5.
struct FaceRuleTable {
    static constexpr std::int32_t max_faces = 5;
    std::int32_t node_count = 0;  // nodes of the element type (15 or 10), for messages
    platform::FixedArray1<FaceRule, max_faces> faces;

    FaceRule& operator()(std::int32_t type) { return faces(type); }
    const FaceRule& operator()(std::int32_t type) const { return faces(type); }

    // The rule of face `type` for integration.  A type outside 1..5 or a record
    // without points and functions (record 5 of the tetrahedron) is a fatal
    // stop naming the face.
    const FaceRule& integration_rule(std::int32_t type) const;
};

// The six tables of the process.  reset() empties them (the state at library
// load); tests use it.
struct ElementTables {
    ElementTypeTable ET_WEDGE15;
    ElementTypeTable ET_TETRA10;
    ElementTypeTable ET_TRI6_7;
    ElementTypeTable ET_TRI6_15;
    FaceRuleTable FR_WEDGE15;
    FaceRuleTable FR_TETRA10;

    void reset() { *this = ElementTables{}; }
};

ElementTables& element_tables();

}  // namespace kalvix::elements
