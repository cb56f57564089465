// Surface normals of a 3D model.
#include "kalvix/model/surface_normals.hpp"

#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/shape_functions.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "kalvix/elements/surface_frames.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/die_shaping.hpp"
#include "kalvix/model/flux_quadrature.hpp"
#include "kalvix/model/topology.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace kalvix::model {

using platform::f32;

namespace {

struct NodePair {
    std::int32_t a;
    std::int32_t b;
};

// Neighbours of the corners 1..6 on faces 1..5 ({0, 0}: the face does not
// hold the corner), and of the mid-side nodes 7..15 on any face.
constexpr NodePair corner_pairs[6][5] = {
    {{8, 7}, {0, 0}, {8, 10}, {7, 10}, {0, 0}},
    {{8, 9}, {0, 0}, {8, 11}, {0, 0}, {9, 11}},
    {{9, 7}, {0, 0}, {0, 0}, {7, 12}, {9, 12}},
    {{0, 0}, {14, 13}, {14, 10}, {13, 10}, {0, 0}},
    {{0, 0}, {14, 15}, {14, 11}, {0, 0}, {11, 15}},
    {{0, 0}, {13, 15}, {0, 0}, {13, 12}, {15, 12}},
};
constexpr NodePair edge_pairs[9] = {{1, 3}, {1, 2}, {2, 3}, {4, 1}, {5, 2}, {3, 6}, {4, 6}, {5, 4}, {5, 6}};

// The contact faces of wedges around every node, in ascending contact-face
// order: faces of node k are face(first[k]) .. face(first[k + 1] - 1).
struct NodeFaces {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> face;

    std::int32_t count(std::int32_t k) const { return first[k + 1] - first[k]; }
};

NodeFaces faces_around_nodes(const Mesh3D& mesh)
{
    const Grid3D& g = mesh.grid;
    NodeFaces lists;
    lists.first.assign(static_cast<std::size_t>(g.nodeCount) + 2, 0);
    auto each_face_node = [&](auto&& visit) {
        for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
            const ContactFace& face = mesh.contElem(c);
            if (!g.is_wedge(face.elem))
                continue;
            for (std::int32_t slot : wedge_face_nodes(face.face))
                visit(g.node(slot, face.elem), c);
        }
    };
    each_face_node([&](std::int32_t k, std::int32_t) { ++lists.first[static_cast<std::size_t>(k) + 1]; });
    for (std::size_t k = 1; k < lists.first.size(); ++k)
        lists.first[k] += lists.first[k - 1];
    lists.face.resize(static_cast<std::size_t>(lists.first.back()));
    std::vector<std::int32_t> next(lists.first.begin(), lists.first.end() - 1);
    each_face_node([&](std::int32_t k, std::int32_t c) { lists.face[static_cast<std::size_t>(next[k]++)] = c; });
    return lists;
}

// The sense of u x v against the outward normal of face 1..5 of a wedge whose
// Jacobian det(dx/dxi1, dx/dxi2, dx/dzeta) is positive, with (u, v) the face
// derivatives flux_weights takes: the end faces (xi1, xi2) at zeta = -1 and +1,
// the side faces (edge, zeta) at L3 = 0, L2 = 0 and L1 = 0.  Moving off the
// face outward is -zeta, +zeta, +(xi1 + xi2), -xi2 and -xi1.
constexpr double face_sense[5] = {-1.0, 1.0, -1.0, 1.0, -1.0};

// The coordinates of a wedge's 15 nodes in local node order.
struct WedgeNodes {
    std::array<double, 15> x{}, y{}, z{};
};

WedgeNodes wedge_nodes(const Grid3D& g, std::int32_t e)
{
    WedgeNodes n;
    for (std::size_t k = 0; k < 15; ++k) {
        const Point3& p = g.coord(g.node(static_cast<std::int32_t>(k) + 1, e));
        n.x[k] = p.x;
        n.y[k] = p.y;
        n.z[k] = p.z;
    }
    return n;
}

// The orientation of a wedge in its local node order: the sign of its volume,
// det(dx/dxi1, dx/dxi2, dx/dzeta) integrated over the points of the wedge's
// element table (a sound grid has the one sign throughout; the sweep gives
// its wedges a negative one).
double wedge_orientation(const elements::ElementTypeTable& wedge, const WedgeNodes& n)
{
    double volume = 0.0;
    for (std::int32_t p = 1; p <= wedge.point_count; ++p)
        volume += elements::jacobian_determinant_3d(wedge, p, n.x.data(), n.y.data(), n.z.data()) * wedge.weights(p);
    return volume < 0.0 ? -1.0 : 1.0;
}

// The flux weights of the surface nodes: W_k = integral of N_k nu dS over the
// wedge faces around node k (nu the outward unit normal), and alongside the
// integral of |N_k| dS, their scale.  With quadratic velocities the flow out
// through those faces is sum_k v_k . W_k, so a node whose velocity is held
// normal to W_k adds nothing to it.  The integrals run over each face's own
// shape (7 points on a triangle, 3 x 3 on a quadrilateral), exact on flat
// faces.
struct FluxWeight {
    std::array<double, 3> w{};
    double scale = 0.0;
};

std::vector<FluxWeight> flux_weights(const Mesh3D& mesh, const elements::ElementTypeTable& wedge)
{
    using flux_quadrature::gauss_3;
    using flux_quadrature::triangle_7;
    const Grid3D& g = mesh.grid;
    std::vector<FluxWeight> weights(static_cast<std::size_t>(g.nodeCount) + 1);
    // The orientation of each wedge, taken at its first face (0: not yet).
    std::vector<double> orientation(static_cast<std::size_t>(g.elemCount) + 1, 0.0);
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& face = mesh.contElem(c);
        const std::int32_t e = face.elem;
        if (!g.is_wedge(e))
            continue;
        const WedgeNodes x = wedge_nodes(g, e);
        double& sense = orientation[static_cast<std::size_t>(e)];
        if (sense == 0.0)
            sense = wedge_orientation(wedge, x);
        // The outward sense comes from the face's own parametrisation and the
        // element's orientation, not from the side of the element's centre
        // the point lies on: on a thin wedge whose face slopes across it (a
        // rounded die edge) the centre lies outward of much of the face.
        const bool reversed = face_sense[face.face - 1] * sense < 0.0;
        // One point of the face: (L1, L2, zeta), its weight, and which local
        // coordinates run along the face (the triangle's L1 and L2 with L3
        // dependent, or the edge and zeta of a side face).
        auto add_point = [&](double L1, double L2, double zeta, double weight) {
            elements::LocalPoint p;
            p(1) = L1;
            p(2) = L2;
            p(3) = 1.0 - L1 - L2;
            p(4) = zeta;
            std::array<double, 15> n{}, d1{}, d2{}, d3{};
            elements::DSHAPE_WEDGE15(p, 1, 1, n.data(), d1.data(), d2.data(), d3.data());
            std::array<double, 3> u{}, v{};
            for (std::size_t k = 0; k < 15; ++k) {
                // d/dL1 and d/dL2 with L3 dependent; along the edge of a side
                // face L1 - L2 (face 3), L1 - L3 (face 4), L2 - L3 (face 5).
                const double du = face.face <= 2   ? d1[k]
                                  : face.face == 3 ? d1[k] - d2[k]
                                  : face.face == 4 ? d1[k]
                                                   : d2[k];
                const double dv = face.face <= 2 ? d2[k] : d3[k];
                const double xyz[3] = {x.x[k], x.y[k], x.z[k]};
                for (std::size_t i = 0; i < 3; ++i) {
                    u[i] += xyz[i] * du;
                    v[i] += xyz[i] * dv;
                }
            }
            std::array<double, 3> nu = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                        u[0] * v[1] - u[1] * v[0]};
            if (reversed)
                for (double& q : nu)
                    q = -q;
            const double area = std::sqrt(nu[0] * nu[0] + nu[1] * nu[1] + nu[2] * nu[2]);
            for (std::int32_t slot : wedge_face_nodes(face.face)) {
                FluxWeight& f = weights[static_cast<std::size_t>(g.node(slot, e))];
                const double shape = n[static_cast<std::size_t>(slot - 1)];
                for (std::size_t i = 0; i < 3; ++i)
                    f.w[i] += weight * shape * nu[i];
                f.scale += weight * std::fabs(shape) * area;
            }
        };
        if (face.face <= 2) {
            const double zeta = face.face == 1 ? -1.0 : 1.0;
            for (const auto& t : triangle_7)
                add_point(t.L1, t.L2, zeta, 0.5 * t.weight);
            continue;
        }
        for (const auto& a : gauss_3)
            for (const auto& b : gauss_3) {
                const double s = 0.5 * (1.0 + a.x), weight = 0.5 * a.weight * b.weight;
                const double L1 = face.face == 5 ? 0.0 : s;
                const double L2 = face.face == 3 ? 1.0 - s : face.face == 5 ? s : 0.0;
                add_point(L1, L2, b.x, weight);
            }
    }
    return weights;
}

// A flux weight below this share of its scale is none: a corner of flat
// triangular faces only, whose quadratic shape function integrates to 0 over
// each of them (the integral of a side face's corner is -1/12 of its area).
constexpr double flux_weight_floor = 1.0e-3;

// Sign of a normal component for the corner rule: a component of magnitude up
// to `small` counts as positive.
double corner_sign(double v, double small) { return std::fabs(v) <= small || v > 0.0 ? 1.0 : -1.0; }

}  // namespace

void point_sos(std::int32_t L, std::int32_t f, std::int32_t& a, std::int32_t& b)
{
    if (L < 1 || L > 15)
        platform::fatal_stop("error in point_sos");
    if (L > 6) {
        a = edge_pairs[L - 7].a;
        b = edge_pairs[L - 7].b;
        return;
    }
    if (f < 1 || f > 5)
        return;
    const NodePair p = corner_pairs[L - 1][f - 1];
    if (p.a == 0)
        return;
    a = p.a;
    b = p.b;
}

void NODE_ANGLE(double xA, double xL, double xB, double yA, double yL, double yB, double zA, double zL, double zB,
                double& angle)
{
    double ux = 0.0, uy = 0.0, uz = 0.0, vx = 0.0, vy = 0.0, vz = 0.0;
    elements::UNIT_DIR3(xL, xA, yL, yA, zL, zA, ux, uy, uz);
    elements::UNIT_DIR3(xL, xB, yL, yB, zL, zB, vx, vy, vz);
    const double small = f32(1.0e-4);
    double c = ux * vx + uy * vy + uz * vz;
    if (c - small < -1.0)
        c = small - 1.0;
    if (c + small > 1.0)
        c = 1.0 - small;
    angle = std::acos(c);
}

void UNIT_FIX3(double& x, double& y, double& z)
{
    const double dX = 1.0 - y * y - z * z;
    const double dY = 1.0 - x * x - z * z;
    const double A = std::fabs(std::fabs(dX) - std::fabs(x));
    const double B = std::fabs(std::fabs(dY) - std::fabs(y));
    if (B > A)
        x = (x < 0.0 ? -1.0 : 1.0) * std::sqrt(std::fabs(dX));
    else
        y = (y < 0.0 ? -1.0 : 1.0) * std::sqrt(std::fabs(dY));
}

void NORM_NDS(Mesh3D& mesh, const elements::ExtrusionTask& task)
{
    platform::guarded_entry("NORM_NDS", [&] {
        const Grid3D& g = mesh.grid;
        const NodeFaces lists = faces_around_nodes(mesh);
        // Nodes at or below the height of the single-die wall rules take
        // their flux weight; above it (the upper of two dies) so do the
        // nodes of the faces a rounding tilted (the die face over a rounded
        // edge), where the mean of the face normals let the flow out.
        const double flux_top = elements::single_die_wall_top(task.process_type, task.zone_plane(1));
        const std::vector<bool> tilted = tilted_face_nodes(mesh);
        const std::vector<double> blend = unresolved_rounding_blend(mesh, task);
        elements::ElementTables tables;
        elements::build_element_tables(tables);
        const std::vector<FluxWeight> flux = flux_weights(mesh, tables.ET_WEDGE15);
        const double small = f32(1.0e-4);
        const double plane_tol = f32(0.05);
        const double diagonal = f32(0.70710677);
        for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
            SurfaceNode& surface = mesh.surfNode(s);
            const std::int32_t k = surface.node;
            double sx = 0.0, sy = 0.0, sz = 0.0, sv = 0.0, w_sum = 0.0;
            for (std::int32_t i = lists.first[k]; i < lists.first[k + 1]; ++i) {
                const std::int32_t c = lists.face[static_cast<std::size_t>(i)];
                const ContactFace& face = mesh.contElem(c);
                const std::int32_t e = face.elem;
                std::int32_t L = 1;
                while (L <= 15 && g.node(L, e) != k)
                    ++L;
                std::int32_t a = 0, b = 0;
                point_sos(L, face.face, a, b);
                const Point3& pa = g.coord(g.node(a, e));
                const Point3& pl = g.coord(k);
                const Point3& pb = g.coord(g.node(b, e));
                double w = 0.0;
                NODE_ANGLE(pa.x, pl.x, pb.x, pa.y, pl.y, pb.y, pa.z, pl.z, pb.z, w);
                const std::int32_t p = face.face <= 2 ? 1 : 5;
                sx += w * static_cast<double>(face.ptFrame(1)(p));
                sy += w * static_cast<double>(face.ptFrame(2)(p));
                sz += w * static_cast<double>(face.ptFrame(3)(p));
                sv += w * static_cast<double>(face.ptVel(1)(p));
                w_sum += w;
            }
            if (w_sum <= small)
                w_sum = small;
            // The weighted mean of the face normals, component by component,
            // brought to unit length; a node on no wedge face (or whose faces
            // cancel) keeps (1, 1, 1).
            double nx = 1.0, ny = 1.0, nz = 1.0;
            const double length = std::sqrt(sx * sx + sy * sy + sz * sz);
            if (length > small * w_sum) {
                nx = sx / length;
                ny = sy / length;
                nz = sz / length;
            }
            // Where the node's velocity enters the flow through its faces,
            // the normal is its flux weight, turned outward.
            if (g.coord(k).z <= flux_top || tilted[static_cast<std::size_t>(k)]) {
                const FluxWeight& f = flux[static_cast<std::size_t>(k)];
                const double w = std::sqrt(f.w[0] * f.w[0] + f.w[1] * f.w[1] + f.w[2] * f.w[2]);
                if (w > flux_weight_floor * f.scale) {
                    const double sign = f.w[0] * nx + f.w[1] * ny + f.w[2] * nz < 0.0 ? -1.0 : 1.0;
                    nx = sign * f.w[0] / w;
                    ny = sign * f.w[1] / w;
                    nz = sign * f.w[2] / w;
                }
            }

            // A die-face node at a rounding far below its elements lies on the
            // flat die, and its flux weight tilts only with the faces that
            // span the rounding (a corner's, near 0, nearly across the axis):
            // the normal goes from the die plane's (R = 0) to the flux
            // weight's as the rounding grows to what the grid resolves
            // (unresolved_rounding_blend).
            if (tilted[static_cast<std::size_t>(k)] && blend[static_cast<std::size_t>(k)] < 1.0) {
                const double b = blend[static_cast<std::size_t>(k)];
                const double bx = b * nx, by = b * ny, bz = (1.0 - b) * (sz < 0.0 ? -1.0 : 1.0) + b * nz;
                const double length = std::sqrt(bx * bx + by * by + bz * bz);
                if (length > small) {
                    nx = bx / length;
                    ny = by / length;
                    nz = bz / length;
                }
            }

            const Point3& at = g.coord(k);
            const bool on_axis_plane = std::fabs(at.x) < plane_tol;
            const bool on_die_plane =
                std::fabs(at.z - task.zone_plane(1)) < plane_tol || std::fabs(at.z - task.zone_plane(2)) < plane_tol;
            const bool slanted = nx >= -1.0 + plane_tol && nx <= 1.0 - plane_tol;
            if (on_axis_plane && on_die_plane && slanted && lists.count(k) >= 6) {
                const double y_sign = corner_sign(ny, small), z_sign = corner_sign(nz, small);
                nx = 0.0;
                ny = y_sign * diagonal;
                nz = z_sign * diagonal;
            }
            surface.nx = static_cast<float>(nx);
            surface.ny = static_cast<float>(ny);
            surface.nz = static_cast<float>(nz);
            surface.refNormalVel = static_cast<float>(sv / w_sum);
        }
    });
}

}  // namespace kalvix::model
