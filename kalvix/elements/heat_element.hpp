// The heat element of a solid: steady heat transport in the flowing metal
// (conduction, convection by the current velocities, heat of plastic work),
// heat exchange over the element's surface faces, and fixed temperatures at
// the entry end of the model.  The unknown of local node a is its
// temperature; ELEM_MATRIX (kind 3) calls ELEM_HEAT, ELEM_HEAT_FACE and
// ELEM_HEAT_BC in this order on the element system it has cleared.
//
// Units: lengths in mm, the thermal constants of the law in SI units, hence
// the factors 1e6 (diffusivity and sources per mm^2) and 1000.
//
// THERMAL_PROPS(T): conductivity k = k0 + k1 T, specific heat c = c0 + c1 T
// (from law_temp_limit on c = c0 + |4 (T - law_temp_limit)|), density
// rho = rho0 + rho1 T, diffusivity a = k / (c rho) x 1e6.
//
// Sign: the element system is the heat balance times -1.  The volume terms
// take dV = -|det J| x weight, negative whichever way the element's nodes are
// numbered, and the surface exchange is subtracted over the positive area of
// its faces.  The sweep numbers its wedges so that det J < 0 throughout, and
// dV is then det J x weight itself; but an element numbered the other way (a
// wedge swept from a section grid of clockwise triangles, some wedges of the
// coarsened piece) has det J > 0, and with det J as it comes its volume terms
// would change sign against its face terms: a wrong temperature field,
// reported as a solution.
//
// ELEM_HEAT, at every point of the element-type table:
//   matrix(a, b) += a_p grad N_a . grad N_b dV, then += N_a (v_p . grad N_b) dV
//   rhs(a)       += 0.8 sigma_p H / (c_p rho_p) N_a 1e6 dV
// with the strain rates of the node velocities (32-bit accumulators), their
// intensity H, and FLOW_STRESS at H, the point strain and temperature (the
// clamped rate and temperature are used afterwards; sigma_p is the law's flow
// stress, or the interpolated node value for a law of another model).  An
// element whose nodes all lie below the zone limit zone_plane(1) - 0.02 x
// profile_length generates no heat (H = 0).
//
// ELEM_HEAT_FACE, over every face of the element's contact list, with the
// point count and nodes of the face's own rule (7 points and 6 nodes on a
// triangular face, 9 and 8 on a quadrilateral face): a face with a node of
// the free set (codes 1, 5, 6 and +64) exchanges heat with the air, alpha =
// 150 and K = 50, any other face with the tool, alpha = temp_third (the
// heat-transfer coefficient) and K = temp_tool.  At every point,
// ds = area factor x weight, h = alpha 1000 / (c rho) and the friction heat
//   q_f = (v tau m 1e6 / (c rho)) 0.9 K / (T + K)
// (tau, T the interpolated flow stress and temperature, v and m the
// interpolated first and sixth reals of the surface nodes: friction factor and
// velocity factor); on the face nodes of the contact set (codes 4, 7, 8, 9, 10
// and +64) matrix(a, b) -= N_a h N_b ds and rhs(a) -= (K h + q_f) N_a ds.
//
// ELEM_HEAT_BC: a node with z_max <= z + 0.01 keeps its current temperature
// (APPLY_FIXED_DOF).
//
// 0.02, 0.8, 0.9 and 0.01 are single-precision constants.  A wedge uses all
// 15 of its nodes, a tetrahedron (0 in position 15) its first 10.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"

#include <cstdint>

namespace kalvix::elements {

// Thermal properties of `law` at temperature T.
void THERMAL_PROPS(double temperature, double& specific_heat, double& diffusivity, double& density,
                   const MaterialLaw& law);

// Volume terms.  element_types: the table of the element's type.  Reads
// zone_plane(1), profile_length and the law of the task.  Returns 0.
std::int32_t ELEM_HEAT(std::int32_t element, std::int32_t n, const ElementTypeTable& element_types,
                       const model::Mesh3D& mesh, double* matrix, double* rhs, const ExtrusionTask& task);

// Surface exchange.  face_rules: the face table of the element's type.  Reads
// temp_third, temp_tool and the law of the task.  Returns 0.
std::int32_t ELEM_HEAT_FACE(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh,
                            const FaceRuleTable& face_rules, double* matrix, double* rhs, const ExtrusionTask& task);

// Fixed temperatures at the entry end.  Reads z_max of the task.  Returns 0.
std::int32_t ELEM_HEAT_BC(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh, double* matrix,
                          double* rhs, const ExtrusionTask& task);

// Upwind weights of the 15-node wedge along its axis, at every point p of the
// table: W_a = N_a + s_a alpha (5/8) z (z^2 - 1) and their axial derivatives
// dN_a/dz + s_a alpha (5/8) (3 z^2 - 1), z the axial coordinate of the point,
// s_a = +1 for nodes 1-3 and 10-12, +2 for 7-9, -1 for 4-6 and 13-15.  alpha
// is 0 while |value| <= 5 and sign(value) (1 - 5 / |value|) above, rising
// continuously towards full upwinding.  weights, axial_derivatives: 15 x
// point_count, column by column.  Nothing calls it in the solution.
void UPWIND_WEIGHTS(const ElementTypeTable& element_types, double* weights, double* axial_derivatives, double value);

}  // namespace kalvix::elements
