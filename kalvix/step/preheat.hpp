// Start temperatures of the workpiece and the pre-heating stage.
//
// SET_NODE_TEMP gives a newly built Mesh3D its start temperatures: the tool
// temperature at the tool-contact codes (KONTAKT_T: 3, 4, 7, 8, 9, 10 and the
// same plus 64), the billet temperature everywhere else.
//
// PRE_HEAT_MAIN (exported) runs the pre-heating of the billet once before the
// first step of a task with the heat task on.  On the task's pre-heating grid
// (a quarter of the billet cross-section, 6-node triangles, coordinates in mm)
// it solves transient heat conduction
//     rho c dT/dt = div(lambda grad T)
// from the uniform billet temperature T_w, with exchange to the tool
// temperature T_t and a frictional heat flux q on the outer boundary,
//     -lambda dT/dn = h (T - T_t) - q,   h = temp_third / 2,
//     q = v 0.001 f A K_T exp(-beta T_w) 1e6 x 0.9 T_t / (T_t + T_w)
// (v the ram speed, f friction(1), A, K_T, beta of the current law), over the
// stage time t = (heat_length - top_zone_length) / v.  Then it interpolates
// the result to the nodes of section grid s (section_count, or zone_count
// when that is 0) and copies it to the mesh nodes that lie over section
// nodes (within 0.01 in x-y).
//
// The heat problem works in SI units: derivatives x 1000, areas x 1e-6,
// lengths x 0.001; c(T) = c0 + c1 T, lambda(T) = lambda0 + lambda1 T and rho =
// rho0 from the law's thermal constants.  Backward Euler in time with the
// consistent capacity matrix, the whole equation divided by rho c:
//   - time step: d = sqrt(area / 3.1415) / sqrt(N / 3.14) x 0.001 (m),
//     dt0 = 10 d^2 / (2 a) with a the diffusivity at the mean temperature
//     (a tenth of that when d <= 1e-4); n = floor(t / dt0); the stage runs
//     n + 1 steps of t / (n + 2), so it covers (n + 1) / (n + 2) of t;
//   - boundary terms: on the edges whose two corners have the node kind 65
//     (boundary corner), five points of the 15-point rule per edge with equal
//     length shares; an element takes one such edge (the length from the last
//     of 1-2, 2-3, 1-3 that is a boundary edge, the points from the last of
//     2-3, 3-1, 1-2), none when the edge is shorter than 0.01 mm.  The terms go
//     to the boundary nodes (kind 1 or 65) off the symmetry axes: x > 1e-5 and
//     y >= 1e-5, or at x_max or y_max of the grid (within 1e-5);
//   - the matrix is assembled in its lower triangle on the pattern of the
//     element lists and factorised by CHOLMOD in every step.
// A stage time of 0 or less, or a ram speed of 0, runs no step: the mesh
// keeps its temperatures, and one line in the solver log says why, with the
// heat length, the billet zone and the ram speed as the host passed them
// (RUNCPP's arguments 9, 12 and 6), not their difference.
//
// Fatal stops, each naming the routine: no pre-heating grid or no section
// grid s in the task; a heat matrix that is not positive definite; six nodes
// of an element that determine no quadratic (GRID2D_VALUE_AT).
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"

#include <cstdint>
#include <vector>

namespace kalvix::step {

// Start temperatures by node code.  Returns 0.
std::int32_t SET_NODE_TEMP(model::Mesh3D& mesh, const elements::ExtrusionTask& task);

// The lower triangle of the heat matrix in coordinate form, row by row and,
// within a row, by column: entry k (from 1) at (row(k), col(k)), col(k) <=
// row(k); every pair of nodes that share an element, and every node with
// itself.
struct HeatPattern {
    std::vector<std::int32_t> row, col;  // 1-based node numbers, index k - 1
    std::vector<std::int64_t> row_start;  // entries of row i at row_start[i - 1] .. row_start[i] - 1 (0-based)
    std::int64_t size() const { return static_cast<std::int64_t>(row.size()); }
};
HeatPattern PRE_HEAT_PATTERN(const contour::Grid2D& grid);
// Position k (from 1) of entry (i, j), j <= i, in the pattern; 0 when it has
// no such entry.
std::int64_t PRE_HEAT_SLOT(const HeatPattern& pattern, std::int32_t i, std::int32_t j);

// The largest node x and y of the grid, from 0.
struct GridExtent {
    double x_max = 0.0;
    double y_max = 0.0;
};

// Capacity and conduction terms of element e (7-point rule): EM (6 x 6, by
// columns) and FE (6) are cleared and filled.  T: node temperatures, index n - 1.
std::int32_t PRE_HEAT_ELEM(std::int32_t e, const elements::ElementTypeTable& rule7, const contour::Grid2D& grid,
                           const std::vector<double>& T, const elements::MaterialLaw& law, double dt, double* EM,
                           double* FE);
// Boundary exchange and heat flux of element e (15-point rule), added to EM
// and FE.
std::int32_t PRE_HEAT_EDGE(std::int32_t e, const elements::ElementTypeTable& rule15, const contour::Grid2D& grid,
                           const GridExtent& extent, double h, double t_tool, const elements::MaterialLaw& law,
                           double* EM, double* FE, const std::vector<double>& T, double q);

// What the transient solution did.
struct PreheatSteps {
    std::int64_t count = 0;  // steps run
    double step = 0.0;       // their length, s
};

// The transient solution over the stage time t from T (in: start, out: end);
// X receives the last solution.  Both hold one value per grid node.
PreheatSteps PRE_HEAT_SOLVE(const contour::Grid2D& grid, double t, double h, double t_tool, std::vector<double>& T,
                            std::vector<double>& X, const elements::ElementTypeTable& rule7,
                            const elements::ElementTypeTable& rule15, const elements::MaterialLaw& law, double q);

// Value at (x, y) of the nodal field `values` (index n - 1) of `grid`: the
// quadratic through the six nodes of the element that holds the point (the
// first whose corner triangle's area matches the three part areas within
// 1e-4, else the last with the smallest mismatch).  Returns 0.
std::int32_t GRID2D_VALUE_AT(double x, double y, const contour::Grid2D& grid, const std::vector<double>& values,
                             double& result);

// The section grid's node values (its `value` array) from the pre-heating
// grid's field X.  Returns 0.
std::int32_t PRE_HEAT_TO_SECTION(const contour::Grid2D& grid, const std::vector<double>& X, contour::Grid2D& section);

// Every mesh node within 0.01 in x-y of a section node (the first in node
// order) takes that node's value as its temperature; the others keep theirs.
// values: index k - 1 for section node k.  Returns 0.
std::int32_t SECTION_TEMP_TO_MESH(const contour::Grid2D& section, const std::vector<double>& values,
                                  model::Mesh3D& mesh);

}  // namespace kalvix::step
