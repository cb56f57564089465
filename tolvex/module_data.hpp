// Working data of the drawing-pass solver.
//
// tolvex solves one drawing pass per call.  Every routine of the library works
// on the one ModuleData object of the process (data()): the run mode set by the
// entry point, the pass read from "solver.tmp", the element and side rules, the
// boundary records and the convergence measures of the iteration.  The arrays
// are sized from the file in every call and released at its end (FREE_ALL);
// only the scalar records keep their values between calls, and the pass totals
// among them are read by a following grain call.  One call at a time per
// process; nothing here is guarded.
//
// All arrays count from 1, as nodes, elements and equations do in the file.
#pragma once

#include "exchange/solver_file.hpp"
#include "kalvix/solvers/front_solve.hpp"
#include "platform/array1.hpp"

#include <array>
#include <cstdint>

namespace tolvex {

using platform::Array1;
using platform::Matrix1;

// What the entry point asks for.
struct RunMode {
    std::int32_t formulation = 1;   // 1 velocity and pressure, 3 velocity only
    std::int32_t problem_kind = 2;  // 1 plane, anything else axisymmetric
    std::int32_t update_on = 1;     // 1 drawing pass, 0 grain variant
    std::int32_t pass_index = 0;    // 0-based pass index, names the log
};

// The workpiece radius, in mm, that the rate floor, the contact penalty and
// the friction term were set for (a wire of 5 mm).
inline constexpr double kReferenceRadius = 2.5;

struct MeshSizes {
    std::int32_t nb = 0;       // boundary nodes
    std::int32_t nside = 0;    // boundary sides
    std::int32_t ndof_el = 15; // unknowns per element
    std::int32_t np_el = 3;    // pressure corners per element
    std::int32_t nn_el = 6;    // nodes per element
    std::int32_t ne = 0;       // elements
    std::int32_t neq = 0;      // equations
    std::int32_t nv = 0;       // corner nodes (nodes 1..nv)
    std::int32_t nn = 0;       // nodes
};

// One material record of "solver.tmp".
struct Material {
    std::int32_t law = 0;
    std::array<double, 7> c{};  // C1..C7, flow-law constants
    std::array<double, 6> d{};  // D1..D6, D1..D3 (+ D4..D6 per degree) thermal constants

    double C(int i) const { return c[static_cast<std::size_t>(i - 1)]; }
    double D(int i) const { return d[static_cast<std::size_t>(i - 1)]; }
};

inline constexpr int max_materials = exchange::solver_max_materials;

struct MatTable {
    std::int32_t nmat = 0;
    std::array<Material, max_materials> entry{};

    const Material& operator()(int material) const { return entry[static_cast<std::size_t>(material - 1)]; }
    Material& operator()(int material) { return entry[static_cast<std::size_t>(material - 1)]; }
};

struct HeatParams {
    double alpha_contact = 0.0;
    double alpha_free = 0.0;
    double t_ambient = 0.0;
    double t_spare = 0.0;
    double z_contact_start = 0.0;
    double z_contact_end = 0.0;
    double t_entry = 0.0;
};

struct PassTotals {
    double draw_stress = 0.0;
    double draw_force = 0.0;
};

struct IterControl {
    double krit_gs = 0.0;
    double krit_v = 0.0;
    double krit_def = 1.0;
    double krit_t = 1.0;
    double v_min = 0.0;
    double v_scale = 0.0;
    double def_before = 0.0;
    double def_after = 0.0;
    double t_before = 0.0;
    double t_after = 0.0;
    std::int32_t iterations = 0;  // iterations run by the last ITERATE
    bool converged = false;       // every criterion below its threshold at the end
};

// The nodal state of the pass, the connectivity and the equation vector.
struct SolverFields {
    Matrix1<double> xy;              // 2 x NN: x radial, y axial
    Matrix1<double> v;               // 2 x NN: Vx, Vy
    Array1<std::int32_t> node_code;  // NN
    Matrix1<std::int32_t> elem_conn; // 6 x NE, node order of the 6-node triangle
    Array1<double> vp;               // NEQ: vx of all nodes, vy of all nodes, corner pressures
    Array1<double> def, s0, temp, h, ti, sx, sy, sxy, stg;
    Array1<double> hist1, hist2, hist3, hist4;
    Array1<double> ex, ey, exy, et;
    Array1<double> visc;
    // Shear stress intensity as the file brought it in: the flow stress of a
    // node whose material law computes none.
    Array1<double> ti_in;
    // The frontal solver's largest arrays, kept from one solve of the pass to
    // the next, whose sizes are alike.
    kalvix::solvers::FrontWorkspace front_work;
};

// The 7-point rule of the 6-node triangle with its shape tables.
struct ElemRule {
    std::int32_t nnodes = 0;
    std::int32_t ncorners = 0;
    std::int32_t npts = 0;
    Matrix1<double> area_coord;  // 3 x npts
    Array1<double> weight;       // npts
    Matrix1<double> N;           // nnodes x npts
    Matrix1<double> dN_dL1;      // nnodes x npts
    Matrix1<double> dN_dL2;      // nnodes x npts
    Matrix1<double> M;           // 3 x npts, linear corner functions
};

// The 3-point Gauss rule along side k of the triangle (the side opposite corner k).
struct SideRule {
    std::int32_t npts = 0;
    Matrix1<double> area_coord;  // 3 x npts
    Array1<double> weight;       // npts
    Matrix1<double> dN_dL1;      // 6 x npts
    Matrix1<double> dN_dL2;      // 6 x npts
    Matrix1<double> N;           // 6 x npts
    std::array<std::int8_t, 3> side_nodes{};  // local nodes: corner, mid-side, corner
};

// One node on the workpiece boundary.
struct BndNode {
    std::int32_t node = 0;
    double friction = 0.0;
    // Local frame: the unit normal and the unit tangent of the boundary at the
    // node (rows 1 and 2 of the frame); set for contact nodes only.
    std::array<double, 2> normal{};
    std::array<double, 2> tangent{};
    double v_normal = 0.0;   // prescribed normal velocity
    double v_tangent = 0.0;  // tangential velocity in the local frame
    double slide_speed = 0.0;
    double penalty = 1.0;
    // Held on the die exactly (its normal velocity fixed at v_normal in the
    // node's frame) instead of by the contact penalty: the contact nodes of a
    // drawing pass (boundary.hpp).
    bool held = false;
    // Boundary side records that contain the node, -1 where there is none;
    // the side found first goes to sides[0].
    std::array<std::int32_t, 2> sides{-1, -1};
};

// One element side on the workpiece boundary.
struct BndSide {
    std::int32_t elem = 0;
    std::int32_t npts = 3;
    std::int32_t side = 0;                    // local side code 1..3
    std::array<std::int32_t, 3> nodes{};      // first corner, mid-side node, second corner
    Array1<double> nrm_x, nrm_y, tng_x, tng_y;
    Array1<double> jac;                       // det J of the element map at the side points
};

struct BndElem {
    std::int32_t nsides = 0;
    Array1<std::int32_t> sides;  // boundary side records of the element
    Array1<std::int32_t> codes;  // their local side codes
};

struct BoundaryRecords {
    Array1<std::int32_t> map;  // NN: boundary node record of each node, -1 off the boundary
    Array1<BndNode> node;      // NB
    Array1<BndSide> side;      // NSIDE
    Array1<BndElem> elem;      // NE
};

// Sizes of one frontal solve (PROGON_SIZE).
struct FrontPlan {
    std::int32_t front_limit = 0;  // elimination waits while the front holds no more
    std::int32_t width = 0;        // capacity of the front; 0: does not fit the budget
    std::int32_t istor_size = 0;   // integer store of eliminated equations
    std::int32_t astor_size = 0;   // real store of eliminated equations
    std::int32_t n_blocks = 0;     // times the store fills; 0: no scratch file
};

// What the last frontal solve did (tests, benchmarks).
struct FrontReport {
    FrontPlan plan;
    std::int64_t spills = 0;
    std::int32_t largest_front = 0;
};

struct ModuleData {
    RunMode run_mode;
    MeshSizes sizes;
    double friction = 0.0;
    double vmax_in = 0.0;
    // The size of a drawing pass: kReferenceRadius over the largest radius of
    // its workpiece.  The rate floor, the contact penalty and the friction
    // term are set for a workpiece of that radius and are scaled by it, so
    // that geometrically similar passes give the same flow at any size.  1 in
    // the grain variant, whose mesh has the size of a grain at any wire size.
    double size_scale = 1.0;
    double grain_value = 0.0;
    MatTable mat;
    HeatParams heat;
    PassTotals totals;
    double visc_mean = 0.0;
    IterControl iter;
    SolverFields f;
    ElemRule rule;
    std::array<SideRule, 3> side_rules{};
    BoundaryRecords bnd;
    FrontReport front_report;

    const SideRule& side_rule(int code) const { return side_rules[static_cast<std::size_t>(code - 1)]; }
    SideRule& side_rule(int code) { return side_rules[static_cast<std::size_t>(code - 1)]; }
};

// The data of the process.
ModuleData& data();

// Returns everything to the state of a freshly loaded library (tests).
void reset_data();

// Sets up the element rule and the side rules (first step of every call).
void INI_WORK(ElemRule& rule, std::array<SideRule, 3>& sides);

// Releases every array sized during the call; the scalar records stay.
void FREE_ALL();

// Mesh consistency check: degenerate or clockwise elements, unused nodes,
// coincident nodes and unknown node codes.  Returns the number of faults found.
int MESH_CHECK();

}  // namespace tolvex
