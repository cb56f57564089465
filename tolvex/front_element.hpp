// What the frontal solver asks of the pass for each element.
//
// Global equations (velocity-pressure formulation, NEQ = 2 NN + NV): n is vx of
// node n, NN + n its vy, 2 NN + n the pressure of corner node n.  The equation
// numbers of an element carry the sign of the node's connectivity entry; during
// a solve that entry is negative in the element where the node is used for the
// last time, which tells the solver the equation is fully summed there.
//
// System kinds: 1 velocity-pressure (15 unknowns per element), 3 velocity only
// (12), 2 numbering only (the six node numbers, no matrix).
#pragma once

#include <cstdint>

namespace tolvex {

// Fills eq (ndof entries) for one element.  nodes: nodes per element; pnodes:
// pressure corners per element (3 or 0); ne is not used.
void EQ_NUMBERING(std::int32_t* eq, int nn, int nodes, int pnodes, int ne, int element, int ndof, int kind);

// Equation numbers, matrix (ndof x ndof, column by column) and right-hand side
// of one element.
int FRONT_ELEMENT(int ndof, int element, std::int32_t* eq, int kind, double* K, double* F);

}  // namespace tolvex
