// The 2D triangulator: advancing front, improvement and renumbering, mid-side
// nodes.
//
// The owner fills the boundary part of a TriWork2D with the spaced boundary of
// a closed, clockwise contour (corner points at odd, segment middle points at
// even positions), sizes the grid part (ALLOC_WORK_2D of the mesher) and runs
// TRI_FRONT, TRI_IMPROVE and TRI_MIDNODES in this order.  The grid then holds
// 6-node triangles whose mid-side rows are in the triangulator's order (edges
// 1-2, 2-3, 3-1); MARK_NODES_2D brings them into the Grid2D order.
//
// The grid starts with room for tri_capacity nodes and elements and grows
// when a mesh needs more (by tri_capacity nodes, by 800 elements at a time);
// a node with more than max_neighbours neighbours stops the process with a
// message.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"

#include <array>
#include <cstdint>

namespace kalvix::contour {

inline constexpr std::int32_t tri_capacity = 3500;
inline constexpr std::int32_t max_neighbours = 40;
// Steps of the advancing front before it is given up as not closing.
inline constexpr std::int64_t max_front_steps = 50 * static_cast<std::int64_t>(tri_capacity);

struct TriWork2D {
    std::int32_t corner_count = 0;  // N, the segments of the spaced contour
    std::int32_t point_count = 0;   // P = 2N
    platform::Array1<Point2> boundary_xy;
    platform::Array1<std::int32_t> point_node;  // node on each boundary point, 0 none
    platform::Array1<double> point_density;     // target size there: base size / density
    // How the target size inside follows the boundary points' densities: 0,
    // each point raises the density within 2.5 base sizes of it, falling off
    // with the sixth power of the distance (POINT_DENSITY); above 0, the size
    // grows linearly away from each point, by size_growth times the distance,
    // from the point's own size up to the base size (the graded meshing of
    // RINVOLA_GRADED).
    double size_growth = 0.0;
    TriGrid2D grid;
};

// Process-wide state of the triangulator: the front of TRI_FRONT and the
// working arrays of TRI_IMPROVE, alive during one call (part of
// contour_state()).
struct TriangulatorState {
    // The front: vertices 1..front_size counter-clockwise.
    platform::Array1<Point2> front_xy;
    platform::Array1<std::int32_t> front_node;
    platform::Array1<double> front_density;
    platform::Array1<double> front_angle;  // interior angle, 0..2 pi
    platform::Array1<std::int32_t> front_blocked;
    std::int32_t front_size = 0;
    std::int32_t corner_count = 0;  // N of the work record
    std::int32_t point_count = 0;   // P of the work record, for messages
    double base_size = 0.0;
    double narrow_limit = 0.0;
    double wide_limit = 0.0;
    double cut_limit = 0.0;
    std::int32_t selected = 1;
    // Window of the selected vertex: w[0..4] = the two vertices before it, it,
    // the two after; q[0..4] their points (q[1] previous, q[2] vertex, q[3] next).
    std::array<std::int32_t, 5> w{};
    std::array<Point2, 5> q{};
    std::int32_t fail_count = 0;
    bool insert_forced = false;
    bool cut_forced = false;
    std::int64_t step_limit = max_front_steps;  // lowered by tests only

    // Node adjacency of TRI_IMPROVE: count and up to max_neighbours per node.
    platform::Array1<std::int32_t> adjacency_count;
    platform::Matrix1<std::int32_t> adjacency;
};
TriangulatorState& triangulator_state();

// Record operations.  ADD_NODE also makes (x, y) the middle point of the front
// window.
void ADD_NODE(TriGrid2D& grid, double x, double y);
// Room in the node tables (xy, node_code, value) for one node after the first
// `count`: the tables grow by tri_capacity entries when they are full.
void ROOM_FOR_NODE(TriGrid2D& grid, std::int32_t count);
void ADD_TRIANGLE(TriGrid2D& grid, std::int32_t a, std::int32_t b, std::int32_t c);
void GROW_ELEMENTS(TriGrid2D& grid);
void GROW_NODES(TriGrid2D& grid);

// The three steps.
void TRI_FRONT(std::int32_t orientation, double base_size, TriWork2D& work);
void TRI_IMPROVE(TriWork2D& work);
void TRI_MIDNODES(TriWork2D& work);

// Counter-clockwise angle at p0 from the direction to p1 to the direction to p2,
// in [0, 2 pi).
double VEC_ANGLE(double x1, double y1, double x0, double y0, double x2, double y2);

// The routines of the front, on the triangulator state.
void FRONT_WINDOW(std::int32_t i);
void FRONT_RESET();
double FRONT_SELECT();
double CUT_MIN_ANGLE();
std::int32_t FRONT_CLASSIFY(double theta);
void FRONT_CUT(TriGrid2D& grid);
double INSERT_COST(std::int32_t i);
void FRONT_SELECT_INSERT();
void FRONT_INSERT(TriGrid2D& grid, double x, double y);
void FRONT_CLOSE_CHECK(const TriWork2D& work);
void FRONT_FAN_CLOSE(TriGrid2D& grid);

// Front node placement: a point on the bisector of the selected vertex at the
// local target size, or rho = 0 when none is acceptable.
void FRONT_NEW_POINT(const TriWork2D& work, double& rho, double& x, double& y);
// The density at (x, y) the boundary points ask for (work.size_growth says
// how), raised from rho: rho never falls.
void POINT_DENSITY(const TriWork2D& work, double x, double y, double& rho);
void POINT_CHECK(double L, double c, double x, double y, std::int32_t& ok);
double SEG_CLEARANCE(double px, double py, double ax, double ay, double bx, double by);
// Variant of the placement that takes densities from a background mesh.
void FRONT_POINT_BG(const TriWork2D& background, double& rho, double& x, double& y);
void GRID_INTERP(const TriWork2D& background, double x, double y, double& v);
double FRONT_WINDING(double x, double y);

// The steps of TRI_IMPROVE.
void NODE_ADJACENCY(const TriGrid2D& grid);
void SMOOTH_INTERIOR(const TriWork2D& work, std::int32_t sweeps, TriGrid2D& grid);
double SIGNED_AREA(const std::array<double, 6>& t);
void LEVEL_STRUCTURE(std::int32_t root, std::int32_t n, std::int32_t& depth, std::int32_t& width,
                     platform::Array1<std::int32_t>& level);
void START_CANDIDATES(std::int32_t n, platform::Array1<std::int32_t>& candidates, std::int32_t& count);
void NODE_ORDER(std::int32_t n, const platform::Array1<std::int32_t>& candidates, std::int32_t count,
                platform::Array1<std::int32_t>& new_number, platform::Array1<std::int32_t>& working);
void TRI_ELEM_ORDER(const TriGrid2D& grid, const platform::Array1<std::int32_t>& new_number,
                    platform::Array1<std::int32_t>& element_order);
void TRI_APPLY_ORDER(TriWork2D& work, const platform::Array1<std::int32_t>& new_number,
                     platform::Array1<std::int32_t>& old_number,
                     const platform::Array1<std::int32_t>& element_order);

}  // namespace kalvix::contour
