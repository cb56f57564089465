// The mechanical element of the workpiece: an incompressible viscous body
// with node velocities and a pressure at the corner nodes.
//
// Local unknowns of an element of m nodes and c corners (ELEM_MATRIX, kind 1):
// vx of node a is row a, vy row m + a, vz row 2m + a, the pressure of corner a
// row 3m + a.  Every routine here adds into the caller's n x n element matrix
// (64-bit, column by column); only ELEM_APPLY_BC touches the right-hand side.
//
// ELEM_INTEGRATE: at every point of the element-type table the strain rates of
// the current node velocities (32-bit accumulators, as the node results are
// 32-bit), the shear strain-rate intensity
//   H = sqrt((2/3)((exx-eyy)^2 + (eyy-ezz)^2 + (ezz-exx)^2) + 4 (exy^2 + eyz^2 + ezx^2))
// (sqrt(3) times the equivalent strain rate) and the viscosity mu that
// FLOW_STRESS gives at H, the interpolated strain and temperature.  With
// W = -|det J| x weight the velocity block adds
//   mu W (4/3 b_a b_b + c_a c_b + d_a d_b)  at (u_a, u_b),
//   mu W (c_a b_b - 2/3 b_a c_b)           at (u_a, v_b), and so on,
// the integral of 2 mu (eps(test) : eps(trial) - div(test) div(trial) / 3),
// b, c, d being the x, y, z derivatives of the shape functions; the pressure
// rows and columns add W (b, c, d)_a L_b, the linear vertex function L of the
// corner times the divergence.  There is no pressure-pressure term: the
// matrix is symmetric and indefinite.  4/3 and 2/3 are single-precision
// constants.
//
// ELEM_FRICTION: over every contact face of the element whose nodes carry no
// free-surface code (1, 5, 6 and +64), the friction stress
//   tau = (1 - slide_frac) (1 - exp(-1.25 p / (1.73 sigma))) f sigma + slide_frac f sigma
// (sigma the interpolated flow stress, f the friction factor, p the contact
// pressure: -normal stress in compression; on a face touching the tool (a node
// of code 9) within 30 degrees of the axis (|n_z| <= 0.5) the share
// (1 - exp(-2 |n_z|)) of |axial_pressure|), divided by the sliding speed (the
// interpolated sliding-velocity scale, at least 0.1 x extrusion_velocity),
// couples the nodes of codes 4, 7, 8, 9 (and +64) of the face:
//   2 (tau / v) N_r N_u x -(area factor x weight)
// on each of the three velocity components.  A point of flow stress 0 has no
// friction stress.
//
// ELEM_CONTACT: at every node whose normal velocity is held (the contact
// nodes of code 9 or 73 and the wall of the extruded profile above
// `profile_end`, holds_normal_velocity) subtracts mu_max V kappa S P n n^T
// from the node's 3 x 3 velocity block: n the node normal, kappa the surface
// value of its surface node, mu_max the largest corner viscosity (the node
// results' rate divisor), V = BOX_6P of the six corners, S their
// normal_penalty_scale (1 where the element's lowest corner lies above
// `scaled_top`: single_die_wall_top) and P the node's
// normal_penalty_pressure_factor (its mean stress over its flow stress).
//
// ELEM_APPLY_BC: prescribes, node after node in local order and vx before vy
// before vz, the velocity components that the node code fixes (the table of
// node_codes.hpp; 9, 73, 0, 1, 64, 65, 13 to 63, 77 to 127 and the negative
// codes prescribe nothing) through APPLY_FIXED_DOF: the node's own NodeResult
// velocity for codes 2, 3, 5, 6, 7, 10, 11, 12, zero for 4 and 8.
//
// Sign: the element system is the balance of forces times -1.  The volume
// terms of ELEM_INTEGRATE take W = -|det J| x weight, negative whichever way
// the element's nodes are numbered, and ELEM_FRICTION and ELEM_CONTACT
// subtract their terms over the positive area of the faces and the positive
// volume of BOX_6P.  The sweep numbers its wedges so that det J < 0
// throughout, and W is then det J x weight itself; but an element numbered
// the other way (a wedge swept from a section grid of clockwise triangles, a
// mirrored store) has det J > 0, and with det J as it comes its viscous and
// pressure terms would change sign against its friction and normal penalty:
// friction that drives the flow and a penalty that pushes it through the
// tool, reported as a solution.
//
// An element is a wedge when bit 0 of its shape word is set (m = 15), else a
// tetrahedron (m = 10).
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/elements/solid_point.hpp"

#include <cstdint>

namespace kalvix::elements {

// element: from 1; n: leading dimension of matrix; element_types: the table
// of the element (its node count is m, its vertex count c).  Reads the law of
// the task.  Returns 0.
std::int32_t ELEM_INTEGRATE(std::int32_t element, std::int32_t n, const ElementTypeTable& element_types,
                            const model::Mesh3D& mesh, double* matrix, const ExtrusionTask& task);

// face_rules: the face table of the element's type.  Reads extrusion_velocity,
// slide_frac, slide_rest and axial_pressure of the task.  Returns 0.
std::int32_t ELEM_FRICTION(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh,
                           const FaceRuleTable& face_rules, double* matrix, const ExtrusionTask& task);

// For a 15-node wedge.  Returns 0.
std::int32_t ELEM_CONTACT(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh, double* matrix,
                          double profile_end, double scaled_top = whole_model_walls);

// Returns 0.
std::int32_t ELEM_APPLY_BC(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh, double* matrix,
                           double* rhs);

}  // namespace kalvix::elements
