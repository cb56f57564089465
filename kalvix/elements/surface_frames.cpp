// Local frames of the contact-face points.
#include "kalvix/elements/surface_frames.hpp"

#include "kalvix/elements/contact_surface.hpp"
#include "kalvix/elements/shape_functions.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>

namespace kalvix::elements {

using platform::f32;

void UNIT_DIR3(double x1, double x2, double y1, double y2, double z1, double z2, double& l, double& m, double& k)
{
    // The two points must differ, since a zero length would make the components 0/0.
    const double len = DIST3(x1, x2, y1, y2, z1, z2);
    l = (x1 - x2) / len;
    m = (y1 - y2) / len;
    k = (z1 - z2) / len;
}

double DIST3(double x1, double x2, double y1, double y2, double z1, double z2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
}

Vec3 ALTITUDE_FOOT(const Vec3& X, const Vec3& Y, const Vec3& Z)
{
    const double a = DIST3(X[0], X[1], Y[0], Y[1], Z[0], Z[1]);
    const double b = DIST3(X[1], X[2], Y[1], Y[2], Z[1], Z[2]);
    const double c = DIST3(X[2], X[0], Y[2], Y[0], Z[2], Z[0]);
    const double s = (a + b + c) / 2.0;
    // Heron's formula gives the area from the sides, and twice the area over a is the height. For
    // P1 (0, 0), P2 (4, 0), P3 (1, 3): a = 4, h = 3, b^2 = 18, t = 3, and the foot is P2 + 3/4 (P1
    // - P2) = (1, 0).
    const double h = 2.0 * std::sqrt(s * (s - a) * (s - b) * (s - c)) / a;
    const double w = b * b - h * h;
    // With a right angle at P2, b equals h and rounding can push w just below 0, hence the guard.
    // As t is never negative, the foot is placed from P2 towards P1, which presumes that the angle
    // at P2 is not obtuse.
    const double t = w > 0.0 ? std::sqrt(w) : 0.0;
    return {X[1] + (t / a) * (X[0] - X[1]), Y[1] + (t / a) * (Y[0] - Y[1]), Z[1] + (t / a) * (Z[0] - Z[1])};
}

SurfaceFrame FACE_NORMAL(const Vec3& X, const Vec3& Y, const Vec3& Z)
{
    SurfaceFrame f;
    const Vec3 u = {X[1] - X[0], Y[1] - Y[0], Z[1] - Z[0]};
    const Vec3 v = {X[2] - X[0], Y[2] - Y[0], Z[2] - Z[0]};
    // The order of the points decides the side n points to. P1 (0, 0, 0), P2 (1, 0, 0), P3 (0, 1,
    // 0) give n = (0, 0, 1), t1 = (-1, 0, 0) and t2 = (0, -1, 0).
    f.n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(f.n[0] * f.n[0] + f.n[1] * f.n[1] + f.n[2] * f.n[2]);
    for (double& c : f.n)
        c /= len;
    UNIT_DIR3(X[0], X[1], Y[0], Y[1], Z[0], Z[1], f.t1[0], f.t1[1], f.t1[2]);
    // Aiming t2 at the foot of the altitude, not at a corner, makes it perpendicular to t1 for any
    // triangle shape.
    const Vec3 q = ALTITUDE_FOOT(X, Y, Z);
    UNIT_DIR3(q[0], X[2], q[1], Y[2], q[2], Z[2], f.t2[0], f.t2[1], f.t2[2]);
    // Clearing such components changes the squared length by about 2e-8 at most, far inside the
    // tolerance that Cos_N_ALL checks.
    const double small = f32(1.0e-4);
    for (double& c : f.n)
        if (std::fabs(c) < small)
            c = 0.0;
    return f;
}

void Cos_N_ALL(SurfaceFrame& frame)
{
    const double e = f32(1.0e-4);
    const Vec3& n = frame.n;
    if (std::fabs((1.0 - n[0] * n[0] - n[1] * n[1]) - n[2] * n[2]) > e)
        platform::fatal_stop("Error 1 in Cos_N_ALL");
    if (std::fabs(n[2]) + e > 1.0) {
        // The tangents swap with the sign of n_z so that t1 x t2 equals n in both cases. The frame
        // therefore has to be set again whenever an axial normal is reversed.
        if (n[2] <= 0.0) {
            frame.t1 = {0.0, 1.0, 0.0};
            frame.t2 = {1.0, 0.0, 0.0};
        } else {
            frame.t1 = {1.0, 0.0, 0.0};
            frame.t2 = {0.0, 1.0, 0.0};
        }
    } else if (std::fabs(n[2]) < e) {
        // Here too t1 x t2 = n: the normal (1, 0, 0) gets t1 = (0, -1, 0), and reversing the
        // normal reverses t1 while t2 stays.
        frame.t1 = {n[1], -n[0], 0.0};
        frame.t2 = {0.0, 0.0, -1.0};
    }
}

void Lp_simplex(const LocalPoint& point, LocalPoint& a, LocalPoint& b, LocalPoint& c, double d)
{
    const double tol = f32(1.0e-4);
    const double l1 = point(1), l2 = point(2), l3 = point(3), zeta = point(4);
    // All three start as copies, so coordinates not assigned below, such as zeta on an end face,
    // keep the value of the point.
    a = b = c = point;
    if (std::fabs(zeta) + tol > 1.0) {
        a(2) = l2 - d;
        a(3) = l3 - d;
        // The last coordinate is derived from the other two so that the sum stays 1. From (1/3,
        // 1/3, 1/3) with d = 1e-4, a becomes about (0.33353, 0.33323, 0.33323).
        a(1) = 1.0 - a(2) - a(3);
        b(1) = l1 - d;
        b(3) = l3 - d;
        b(2) = 1.0 - b(1) - b(3);
        c(1) = l1 - d;
        c(2) = l2 - d;
        c(3) = 1.0 - c(1) - c(2);
        return;
    }
    int k = 0;
    for (int m = 1; m <= 3; ++m)
        if (point(m) < tol)
            k = m;
    // Moving b against a and c keeps the three points off a common line, without which no normal
    // could be formed.
    b(4) = zeta + d;
    a(4) = c(4) = zeta - d;
    if (k == 0)
        platform::fatal_stop("error in Lp_simplex");
    // Along the edge of the face: coordinate `moved` shifts by +-d (a first,
    // c the other way), `rest` makes the pair sum to 1.
    struct EdgeMove {
        int moved, rest;
        double sign;
    };
    // Indexed by the side face k. The signs make a move from corner 3 to 2, 1 to 3 and 2 to 1, the
    // same sense round the wedge, so the small triangle has the same winding on all three side
    // faces. For k = 1 and (0, 0.5, 0.5, 0), a is (0, 0.5001, 0.4999, -d) and c is (0, 0.4999,
    // 0.5001, -d).
    static constexpr EdgeMove moves[3] = {{2, 3, 1.0}, {1, 3, -1.0}, {2, 1, -1.0}};
    const EdgeMove& mv = moves[k - 1];
    a(mv.moved) = point(mv.moved) + mv.sign * d;
    a(mv.rest) = 1.0 - a(mv.moved);
    c(mv.moved) = point(mv.moved) - mv.sign * d;
    c(mv.rest) = 1.0 - c(mv.moved);
}

namespace {

// The shape functions of an element of n nodes at one point.
void shape_at(std::int32_t n, const LocalPoint& point, double* shape)
{
    // Sized for the larger element. The derivatives are by-products of the shape routines and are
    // dropped.
    double d1[15], d2[15], d3[15];
    if (n == 15)
        DSHAPE_WEDGE15(point, 1, 1, shape, d1, d2, d3);
    else
        DSHAPE_TETRA10(point, 1, 1, shape, d1, d2, d3);
}

}  // namespace

void LOCAL_TO_GLOBAL(std::int32_t n, const LocalPoint& point, const double* X, const double* Y, const double* Z,
                     double& x, double& y, double& z)
{
    double shape[15];
    // The weights are the element's own shape functions, so points on a curved face follow its
    // curvature.
    shape_at(n, point, shape);
    x = y = z = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        x += shape[k] * X[k];
        y += shape[k] * Y[k];
        z += shape[k] * Z[k];
    }
}

double FIELD_AT_POINT(std::int32_t n, const LocalPoint& point, const double* V)
{
    double shape[15];
    shape_at(n, point, shape);
    double v = 0.0;
    for (std::int32_t k = 0; k < n; ++k)
        v += shape[k] * V[k];
    return v;
}

std::int32_t EXTRUD_PAR(model::Mesh3D& mesh, const FaceRuleTable& wedge_faces, const FaceRuleTable& tet_faces)
{
    (void)tet_faces;  // the tetrahedra keep their faces as they are
    return platform::guarded_entry("EXTRUD_PAR", [&] {
        const model::Grid3D& grid = mesh.grid;
        const double offset = f32(1.0e-4), e = f32(1.0e-5);
        LocalPoint centre;
        centre.coord.items = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 0.0};
        double X[15], Y[15], Z[15], VZ[15];
        for (std::int32_t el = 1; el <= grid.elemCount; ++el) {
            const model::ElementContactList& list = mesh.elemFaces(el);
            // Elements without contact faces are dropped before any node is gathered, and their
            // records stay unchanged.
            if (list.faceCount < 1 || !grid.is_wedge(el))
                continue;
            for (std::int32_t k = 1; k <= 15; ++k) {
                const std::int32_t node = grid.node(k, el);
                X[k - 1] = grid.coord(node).x;
                Y[k - 1] = grid.coord(node).y;
                Z[k - 1] = grid.coord(node).z;
                VZ[k - 1] = mesh.result(node).vz;
            }
            Vec3 inside{};
            // The centre lies at equal triangle coordinates and mid-height. It is mapped once per
            // element and serves as the inner reference for the outward test on all its faces.
            LOCAL_TO_GLOBAL(15, centre, X, Y, Z, inside[0], inside[1], inside[2]);
            for (std::int32_t j = 1; j <= list.faceCount; ++j) {
                const ListedFace listed = listed_face(mesh, el, j, "EXTRUD_PAR", 1, 12);
                const std::int32_t type = listed.type;
                model::ContactFace& face = *listed.face;
                const FaceRule& rule = wedge_faces.integration_rule(type);
                for (std::int32_t p = 1; p <= listed.points; ++p) {
                    const LocalPoint& point = rule.points(p);
                    LocalPoint a, b, c;
                    Lp_simplex(point, a, b, c, offset);
                    Vec3 px{}, py{}, pz{};
                    LOCAL_TO_GLOBAL(15, a, X, Y, Z, px[0], py[0], pz[0]);
                    LOCAL_TO_GLOBAL(15, b, X, Y, Z, px[1], py[1], pz[1]);
                    LOCAL_TO_GLOBAL(15, c, X, Y, Z, px[2], py[2], pz[2]);
                    SurfaceFrame frame = FACE_NORMAL(px, py, pz);
                    double& nz = frame.n[2];
                    // Only nearly axial normals are turned here, before the general test below.
                    // With n_z = 1 the normal becomes -1 and Cos_N_ALL picks the tangents for that
                    // sign; a type 1 normal already at -1 keeps the triangle's tangents.
                    if (type == 1 && nz + e > 1.0) {
                        nz = -nz;
                        Cos_N_ALL(frame);
                    } else if (type == 2 && nz - e < -1.0) {
                        nz = -nz;
                        Cos_N_ALL(frame);
                    } else if (type >= 3 && std::fabs(nz) <= e) {
                        Cos_N_ALL(frame);
                    }
                    // Outward: away from the element's centre.
                    const Vec3 out = {px[1] - inside[0], py[1] - inside[1], pz[1] - inside[2]};
                    // A negative product means that n points back to the centre: n = (0, 0, -1)
                    // with out = (0, 0, 2) gives -2. Point b stands in for the face point, from
                    // which it differs only by the tiny offset.
                    if (frame.n[0] * out[0] + frame.n[1] * out[1] + frame.n[2] * out[2] < 0.0) {
                        for (double& comp : frame.n)
                            comp = -comp;
                        // Must follow the reversal, because axial and horizontal tangents depend
                        // on the sign of n; a tilted normal keeps the ones it has.
                        Cos_N_ALL(frame);
                    }
                    // The velocity is interpolated at the face point itself, not at the shifted
                    // points that serve the normal.
                    const double along_n = listed.points == 7 ? FIELD_AT_POINT(15, point, VZ) : 0.0;
                    face.ptVel(1)(p) = static_cast<float>(along_n);
                    face.ptVel(2)(p) = 0.0f;
                    face.ptVel(3)(p) = 0.0f;
                    for (int m = 0; m < 3; ++m) {
                        // Components are narrowed to float on storing: slots 1 to 3 take n, 4 to 6
                        // take t1 and 7 to 9 take t2. This comes last so that the final, outward
                        // frame is stored.
                        face.ptFrame(1 + m)(p) = static_cast<float>(frame.n[static_cast<std::size_t>(m)]);
                        face.ptFrame(4 + m)(p) = static_cast<float>(frame.t1[static_cast<std::size_t>(m)]);
                        face.ptFrame(7 + m)(p) = static_cast<float>(frame.t2[static_cast<std::size_t>(m)]);
                    }
                }
            }
        }
        return std::int32_t{0};
    });
}

}  // namespace kalvix::elements
