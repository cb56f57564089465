// The direct solution of one step: SOL_DEF.
//
// One call assembles and solves one linear system with the frontal solver
// FRONT_SOLVE, the element matrices coming from ELEM_MATRIX with the mode as
// the problem kind, and writes the solution back:
//
//   mode  problem               solved on               unknowns (N)                       sizes kept in
//   1     3D flow                the model               vx, vy, vz of every node, then     band_stats.mech
//                                                        the pressure of every corner node
//   2     3D velocities only     the model               vx, vy, vz of every node            band_stats.mech
//   3     3D heat                the model               the temperature of every node       band_stats.heat
//   4..6  section problem        section grid mode - 3   one value per node                  -
//   100   section problem        section grid k: section_count when that is 3 or more, else zone_count
//   other nothing (only z_max is set)
//
// The modes are the problem kinds of ELEM_MATRIX (kind_flow, kind_velocity_only,
// kind_heat, kind_section_selected).  Numbering: modes 1 and 2 in component blocks (vx of node n is n, vy NN + n,
// vz 2 NN + n), mode 1's pressure of corner node n 3 NN + n (corner nodes come
// first); the other modes node n is n.
//
// Steps: z_max := the largest corner z of the model (MAX_NOD_VAL, from 0);
// the counts of the problem (UNPACK_DIMS_*); MARK_LAST_NODES negates the last
// occurrence of every node in element order in the element lists being
// solved; FRONT_SIZE sizes the front and buffers within band_memory (the
// equation lists by ELEM_NODES); SOL_DEF_BAND runs FRONT_SOLVE (with a
// scratch record file only when the sizing predicts spills) and writes back:
//   - modes 1, 2: velocities (32-bit), speed_change = the largest |old - new|
//     of a component over max(node speed, |extrusion_velocity|);
//     stress_change := 0;
//   - mode 1 also: the corner mean stress p / band_scale (p when band_scale <
//     1), stress_change = the largest |old - p| over max(|p|, flow stress);
//     the wedges' mid-side nodes take the mean of their edge's corners
//     (tetrahedron-only mid-side nodes keep theirs); then ELEM_STRESS;
//   - mode 3: temp_change = the largest |old - new|, measured before the new
//     value is bounded to [min(temp_tool, temp_billet), temp_billet + 400];
//   - section modes: the grid's node values.
// The model's element lists are made positive again at the end; a section
// grid keeps its marks, which its caller clears before the grid is used
// again.  Mode 2 has no element terms in ELEM_MATRIX: its solve stops with
// "PIVOT=0".
//
// Fatal stops: "Out of memory in progon" when the front does not fit the cap
// (band_stats of modes 1 to 3 then hold zeros); a model that falls apart in
// element order (a row-front threshold of 0, which FRONT_SOLVE cannot take),
// naming the element after which it splits; a section grid that the task does
// not hold, or an empty model or grid; an element naming a node outside the
// grid; "error in allocate r1" when the solution vector cannot be had; and
// the stops of FRONT_SOLVE and ELEM_MATRIX.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/solvers/front_solve.hpp"
#include "kalvix/step/front_size.hpp"

#include <cstdint>

namespace kalvix::step {

// The header of a grid: element count, node count, nodes per element, the
// fourth value (the corner node count) and the fifth (corners per element).
struct GridCounts {
    std::int32_t elements = 0, nodes = 0, nodes_per_element = 0, fourth = 0, fifth = 0;
};
// Element count, node count, the fourth value, equations N and equations
// per element ncn.
struct ProblemCounts {
    std::int32_t elements = 0, nodes = 0, fourth = 0, equations = 0, ncn = 0;
};
ProblemCounts UNPACK_DIMS_UVWP(const GridCounts& g);  // mode 1: N = 3 nodes + corners, ncn = 3 npe + cpe
ProblemCounts UNPACK_DIMS_UVW(const GridCounts& g);   // mode 2: N = 3 nodes, ncn = 3 npe
ProblemCounts UNPACK_DIMS_T(const GridCounts& g);     // mode 3: N = nodes, ncn = npe
ProblemCounts UNPACK_DIMS(const GridCounts& g);       // section modes: N = nodes, ncn = npe

// Stores the last occurrence of every node, in element order, negated in the
// element lists (nodes_per_element entries per element).  Entries of 0 and
// entries already negative are passed over.  Returns 0.
std::int32_t MARK_LAST_NODES(std::int32_t* lists, std::int32_t nodes_per_element, std::int32_t node_count,
                             std::int32_t element_count);

// What one direct solution did, for tests and benchmarks.
struct DirectSolveReport {
    FrontSizing sizing;
    solvers::FrontSolveStats solve;
    bool scratch_file = false;  // a scratch record file was created for the spills
};

// SOL_DEF with `element_routine` in place of ELEM_MATRIX (the sizing still
// takes the equation lists of ELEM_NODES); the face tables are what the
// routine binds.  Returns 0.
std::int32_t sol_def_with(model::Mesh3D& model, const elements::ElementTypeTable& wedge_type,
                          const elements::ElementTypeTable& tetra_type, std::int32_t mode,
                          elements::ExtrusionTask& task, solvers::ElementRoutine element_routine,
                          DirectSolveReport* report = nullptr);

// The solution part: FRONT_SOLVE with the sizes found, the write-back of
// `mode`, and the model's element lists restored.  Returns 0.
std::int32_t SOL_DEF_BAND(const FrontSizing& sizes, std::int32_t equations, std::int32_t ncn, std::int32_t mode,
                          model::Mesh3D& model, const elements::ElementTypeTable& wedge_type,
                          const elements::ElementTypeTable& tetra_type, elements::ExtrusionTask& task,
                          std::int32_t element_count, solvers::ElementRoutine element_routine,
                          DirectSolveReport* report = nullptr);

}  // namespace kalvix::step
