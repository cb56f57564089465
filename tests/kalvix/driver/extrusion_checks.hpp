// Independent measures of a solved extrusion model, for the end-to-end tests:
// the checker's own shape functions of the 15-node wedge and its own
// integration rules (7 points on a triangle, 3 Gauss points along the wedge),
// nothing of the library's element tables.
//
//   plastic_power     integral over the wedges of (flow stress) x sqrt(2
//                     e':e') dV, e' the deviatoric strain rate: the power of a
//                     rigid-plastic body whose flow stress holds the shear
//                     yield stress k (sqrt(2 e':e') is then the rate conjugate
//                     to k)
//   plane_flux        the volume flux and the area of the body's whole
//                     section by a plane z = const, wherever it cuts the
//                     wedges, with the velocity interpolated inside them, or
//                     of the part of it in the wedges a test chooses
//   zone_spans        the model's zones along the axis, the profile's where
//                     the shaping of the die left it
//   outflow           the flow out of the body of a velocity field given at
//                     the nodes: the integral of div v over the wedges
//   swirl_about       the tangential velocity about an axis parallel to z:
//                     its mean over every ring of nodes (a band of radii
//                     at one z) and its largest value
//   inverted_wedges   the wedges whose Jacobian determinant does not keep
//                     the grid's sign at every point of the rule
//   profile_turn      how fast the profile's section turns about its axis as
//                     it travels, from the lateral velocities of its nodes
//   profile_spin      the same as the rigid spin of each level about its
//                     centroid
#pragma once

#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace driver_testing {

double plastic_power(const kalvix::model::Mesh3D& mesh);

// The wedges of the grid whose Jacobian determinant (the checker's shape
// functions, in the wedge's local node order) does not keep the sign that
// most wedges keep at every one of the rule's 21 points: folded, flat, or
// turned inside out against the rest.
std::int32_t inverted_wedges(const kalvix::model::Grid3D& grid);

// The section of the body by the plane z = const: its area and the flux of
// v . n dA, n = -e_z.  Each wedge is cut along the lines of fixed (L1, L2) of
// its reference triangle (the wedge's z along such a line is quadratic in
// zeta; its roots in [-1, 1] are the section's points) and integrated with
// the coarea weight |det J| / |dz/dzeta| by the 7-point rule, on the whole
// triangle where the plane passes through the wedge between its lower and
// upper faces, and on triangles halved down to 1/64 of the edge along the
// curves where the plane cuts those faces.  Accuracy:
// - a plane that passes between the faces, or that cuts the faces two wedges
//   of a column share (the same points of the face fall to the one wedge or
//   the other, so their parts add up to the whole): rounding, as long as the
//   nodes of a column lie above one another (die shaping moves nodes along z
//   only);
// - a plane that cuts a face with no wedge across it, or between wedges whose
//   nodes have moved sideways: within about 3e-4 of the cut wedge's own
//   section, so within 3e-4 of the whole section even where every wedge is
//   cut (4e-5 measured on a section of some tens of wedges, most of them
//   cut).
// A point of the plane on a face z = const counts once, for the element
// below it: a plane on a flat layer surface gives the whole section, on the
// top face the top face, on the bottom face or on a shoulder of the body
// (the die face around the opening) nothing there.
struct PlaneFlux {
    double flux = 0.0;
    double area = 0.0;
};
PlaneFlux plane_flux(const kalvix::model::Mesh3D& mesh, double z);
// The same over the wedges whose middle (the mean x and y of their six
// corners) passes `in`: one strand's share of a plane through separate
// sections.
PlaneFlux plane_flux(const kalvix::model::Mesh3D& mesh, double z, const std::function<bool(double x, double y)>& in);

// The model's zones from the profile's end up, each from its lower to its
// upper end: zone k from zone_plane(k - 1) (zone_base for k = 1) to
// zone_plane(k) of the task, but for the profile's zone, which runs from the
// grid's lowest corner for the task's length of the zone.  The shaping of the
// die moves the profile down along the axis, its end and its opening alike,
// while the task keeps its planes: the rounding of an edge by s R
// (die_shaping.hpp) and the section field by up to its depth
// (section_field.hpp).  A plane at 5/6 of the task's zone 1 would then lie
// that much nearer the die's edge, or above the opening of a strand that
// dropped further than another.  The die face far from the opening keeps its
// plane, and the other zones keep the task's.
struct ZoneSpan {
    double lower = 0.0, upper = 0.0;
};
std::vector<ZoneSpan> zone_spans(const kalvix::model::Grid3D& grid, const kalvix::elements::ExtrusionTask& task);

// The flow out of the body's whole surface of the node velocities
// `velocity` (indexed by node, 1..nodeCount), interpolated in the wedges: the
// integral of div v over the body, and beside it the integral of the sum of
// |v_j dN_k / dx_j| over the nodes k and directions j, a scale that no
// cancelling between nodes can make small.
struct Outflow {
    double flow = 0.0;
    double scale = 0.0;
};
Outflow outflow(const kalvix::model::Grid3D& grid, const std::vector<std::array<double, 3>>& velocity);

// The tangential velocity (r x v)_z / |r| about the axis parallel to z
// through (cx, cy), r from the axis to the node.  A ring is the nodes of one
// z (to 1e-6 of the model's size) whose distances from the axis fall in one
// band [k w, (k + 1) w) of the ring width w; nodes on the axis belong to
// none.  On a section grid not made of rings, a band about as wide as the
// grid's spacing gathers the nodes around the axis at about one radius.
struct Swirl {
    int rings = 0;
    double ring_mean = 0.0;  // the ring mean of the largest magnitude (signed)
    double ring_z = 0.0, ring_radius = 0.0;  // that ring
    int ring_nodes = 0;
    double largest_node = 0.0;  // the largest |tangential velocity| of a node
    std::int32_t node = 0;      // that node
};
Swirl swirl_about(const kalvix::model::Mesh3D& mesh, double cx, double cy, double ring_width);

// The turn of the profile about its axis per 1000 length units of travel, in
// degrees (the unit of the profile's twist): at every level of nodes from
// `z_end` up to, not including, `z_die`, the nodes of the level (to 1e-6 of
// the model's size) whose x and y pass `in` give the affine field of lateral
// velocities closest to theirs (least squares) and its rotation rate omega =
// (dv_y/dx - dv_x/dy) / 2, which a stretch or a squeeze of the section does
// not change; omega over the level's mean axial speed, averaged over the
// levels weighted by the length each stands for (half the spacing to either
// neighbour).  0 without a level of three nodes.
double profile_turn(const kalvix::model::Mesh3D& mesh, double z_end, double z_die,
                    const std::function<bool(double x, double y)>& in);

// The spin of the profile's section, in the unit of profile_turn, measured
// another way: at every level of nodes from `z_low` to `z_high` (both
// included), the rigid spin about the level's centroid closest (least
// squares) to the lateral velocities of its nodes that pass `in`, omega =
// sum (x v_y - y v_x) / sum (x^2 + y^2) (x, y from the centroid), over the
// level's mean |v_z|; averaged over the levels weighted by the length each
// stands for.  0 without a level of three nodes.
double profile_spin(const kalvix::model::Mesh3D& mesh, double z_low, double z_high,
                    const std::function<bool(double x, double y)>& in);

}  // namespace driver_testing
