// Element matrix and right-hand side of one 6-node triangle of the pass.
//
// Each solve of the iteration is a linear Stokes-type problem: the nodal
// viscosity comes from the velocities of the previous solve.  Unknowns of an
// element, in order: vx of the six nodes, vy of the six nodes and, in the
// velocity-pressure formulation, the pressure of the three corners (15; 12 in
// the velocity-only formulation with its volume penalty).  x is the radius:
// the axisymmetric volume integrals carry the factor r (2 pi left out).
//
// Boundary terms by node code (low byte): 9/73 a penalty holding the normal
// velocity of a die-contact node at its prescribed value (the grain steps),
// or for a node held exactly (BndNode::held, every contact node of a drawing
// pass) the node's two unknowns turned into its frame, normal and tangent,
// and the normal one fixed at that value (HOLD_CONTACT; HELD_TO_XY turns a
// solution of such unknowns back); 9, 11,
// 73, 75 friction against sliding along the die; 5, 11, 69, 75 vx = 0; 8, 72
// vx kept at the node's current value; 10, 74 vy kept at the node's current
// value.
//
// K is NDOF_EL x NDOF_EL, stored column by column; F has NDOF_EL entries.
#pragma once

#include <span>

namespace tolvex {

int ELEM_STIFF(int element, double* K, double* F, int n);

int ELEM_MIXED(int element, double* K, double* F, int n);
int ELEM_PENALTY(int element, double* K, double* F, int n);
int CONTACT_PENALTY(int element, double* K, double* F, int n);
int FRICTION_TERM(int element, double* K, double* F, int n);
int FIX_VELOCITIES(int element, double* K, double* F, int n);
int HOLD_CONTACT(int element, double* K, double* F, int n);

// The velocities of the held nodes in a solution (vx of nodes 1..nn, then vy)
// turned from their frames (normal, tangent) back to x and y.
void HELD_TO_XY(std::span<double> solution, int nn);

// Boundary side measure of an element: the sum over its boundary sides of
// det J times the side weights (four times the element area per side of a
// straight-sided element).
double side_measure(int element);

}  // namespace tolvex
