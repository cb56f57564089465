// The element matrix by problem kind: the one element routine of the direct
// solutions.
//
// The frontal solver never forms an element matrix itself: for every element,
// in element order, it calls ELEM_MATRIX with the problem kind and gets back
// the element's n x n matrix (64-bit, column by column), its right-hand side
// and the signed global equation number of each of its n local unknowns.
//
//   kind  problem                          grid          unknowns of an element
//   1     flow of the 3D workpiece          Mesh3D        vx of its m nodes, vy, vz, then the pressure of its c corners
//   2     velocity-only numbering           Mesh3D        (no terms: matrix and right-hand side stay zero)
//   3     heat of the 3D tool body          Mesh3D        the temperature of every node
//   4..6  section problem on grid kind - 3  Grid2D        one value per node, source 1.0
//   100   section problem on the selected   Grid2D        one value per node, source section_factor
//         grid: section_count when that is 3 or more, else zone_count
//
// Any other kind gives an all-zero element system and leaves the equation
// list as it was.  A 15-node wedge has m = 15 and c = 6 (51 unknowns); a
// 10-node tetrahedron, held in a grid of 15 nodes per element with 0 in
// position 15, has m = 10 and c = 4 (34 unknowns, the rest of the list 0).
//
// Kind 1 adds the viscous and pressure terms (ELEM_INTEGRATE), for an element
// with contact faces the friction term (ELEM_FRICTION) and, for a wedge, the
// normal contact term (ELEM_CONTACT), and last the prescribed velocities
// (ELEM_APPLY_BC).  Kind 3 adds the volume terms (ELEM_HEAT), the surface
// exchange (ELEM_HEAT_FACE) and the fixed temperatures (ELEM_HEAT_BC).  The
// section kinds call ELEM_2D and ELEM_2D_BC.  Wedges integrate with the tables
// handed in (ET_WEDGE15, FR_WEDGE15); tetrahedra with the process's ET_TETRA10
// and FR_TETRA10 (element_tables(), built by INIELEM).
//
// Global numbering of a Mesh3D with N nodes (corner nodes 1..Nc first): kind 1
// gives vx of node k equation k, vy N + k, vz 2N + k and the pressure of corner
// k 3N + k; kind 2 the three velocity blocks; kinds 3 to 6 and 100 the node
// number itself.  A node stored as -k in the connectivity (its last occurrence
// in element order, marked by the direct solution) gives every one of its
// equation numbers with a minus sign.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"

#include <cstdint>

namespace kalvix::elements {

// Problem kinds of ELEM_MATRIX.
inline constexpr std::int32_t kind_flow = 1;
inline constexpr std::int32_t kind_velocity_only = 2;
inline constexpr std::int32_t kind_heat = 3;
inline constexpr std::int32_t kind_section_selected = 100;

// Fills equations(1..n) for one element of a grid whose connectivity holds
// nodes_per_element signed node numbers per element (all n entries are set to
// 0 first).  Returns 0.
std::int32_t ELEM_NODES(std::int32_t* equations, const platform::Matrix1<std::int32_t>& connectivity,
                        std::int32_t node_count, std::int32_t nodes_per_element, std::int32_t corners_per_element,
                        std::int32_t element_count, std::int32_t element, std::int32_t n, std::int32_t kind);

// The element system of `element` (from 1) for problem `kind`: matrix (n x n)
// and rhs (n) are cleared, then filled; equations (n) receives the equation
// list.  element_types and face_rules are the wedge's tables for the 3D kinds,
// element_types the 7-point triangle table for the section kinds.  Returns 0.
std::int32_t ELEM_MATRIX(std::int32_t n, std::int32_t element, std::int32_t* equations, std::int32_t kind,
                         const model::Mesh3D& mesh, double* matrix, double* rhs, const ElementTypeTable& element_types,
                         const FaceRuleTable& face_rules, const ExtrusionTask& task);

// ELEM_MATRIX bound as the element routine of FRONT_SOLVE: the arguments that
// pass through the solver unchanged, and the call the solver makes.
//
//   FRONT_SOLVE(n, 51, threshold, nfront, istor, astor,
//               ElementMatrixRoutine{kind_flow, mesh, tables.ET_WEDGE15, tables.FR_WEDGE15, task},
//               x, mesh.grid.elemCount, scratch);
struct ElementMatrixRoutine {
    std::int32_t kind;
    const model::Mesh3D& mesh;
    const ElementTypeTable& element_types;
    const FaceRuleTable& face_rules;
    const ExtrusionTask& task;

    void operator()(std::int32_t ncn, std::int32_t element, std::int32_t* equations, double* matrix,
                    double* rhs) const
    {
        ELEM_MATRIX(ncn, element, equations, kind, mesh, matrix, rhs, element_types, face_rules, task);
    }
};

// Nodes of element e of a 3D grid as the element routines count them: the
// grid's nodes per element, or 10 for a tetrahedron (0 in position 15).
std::int32_t solid_node_count(const platform::Matrix1<std::int32_t>& connectivity, std::int32_t nodes_per_element,
                              std::int32_t element);

}  // namespace kalvix::elements
