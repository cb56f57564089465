// Element routines on blocks of 15-node wedges, for the tests and benchmarks
// of the sparse mechanical solvers.
//
// Both fill an element matrix (order x order, column by column) and an
// element right-hand side in the element-local numbering of the mechanical
// element: the x components of the 15 local nodes, then the y, then the z
// components (45), then in the mixed form (order 51) the pressures of the
// local corners 1..6.
//
// - RandomWedgeElements: random, reproducible per element: a symmetric
//   positive-definite velocity part, random pressure rows, velocity-row /
//   pressure-column entries unlike the transpose of the pressure rows, a
//   non-zero pressure-pressure part, and a random right-hand side (with
//   non-zero pressure rows).  Only what a solver must read is meaningful.
// - StokesWedges: the model Stokes element, viscosity times the vector
//   Laplacian of the quadratic wedge, and the coupling -int M_p dN_k/dx_c of
//   the divergence against the linear corner functions M_p (symmetric:
//   both coupling parts are filled); a body force; prescribed velocities
//   at chosen nodes by springs of the given stiffness on their diagonal.  The
//   order 45 gives the penalty form: bulk_penalty times int div N div N in
//   place of the pressure.
//
// HeatWedges is the model heat element of one time step: conductivity times
// the Laplacian of the quadratic wedge plus capacity (heat capacity over the
// time step) times its mass matrix, rows and columns by local node (order 15);
// the right-hand side is a volume source plus capacity times the mass matrix
// applied to the temperatures of the previous time.
#pragma once

#include "support/wedge_block.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace testing_support {

struct RandomWedgeElements {
    std::uint32_t seed = 1;
    void element(std::int32_t e, double* em, double* rhs, std::int32_t order) const;
};

struct StokesWedges {
    const WedgeBlock* block = nullptr;
    double viscosity = 1.0;
    double bulk_penalty = 0.0;  // order 45 only
    std::array<double, 3> body_force{};
    // Prescribed velocity of node n (from 1) at fixed[n-1] != 0: a spring
    // of stiffness `spring` per element that holds the node.
    double spring = 0.0;
    std::vector<char> fixed;
    std::vector<std::array<double, 3>> prescribed;

    void element(std::int32_t e, double* em, double* rhs, std::int32_t order) const;
};

// Flow along z through the block: the nodes on the four side walls held at
// rest, those of the inlet face z = 0 (walls excepted) at (0, 0, inflow),
// the outlet z = lz free.  Springs of `spring`, viscosity `viscosity`.
StokesWedges channel_flow(const WedgeBlock& block, double viscosity, double inflow, double spring);

struct HeatWedges {
    const WedgeBlock* block = nullptr;
    double conductivity = 1.0;
    double capacity = 0.0;
    double source = 0.0;
    std::vector<double> previous;  // by node; empty for zero

    void element(std::int32_t e, double* em, double* rhs, std::int32_t order) const;
};

}  // namespace testing_support
