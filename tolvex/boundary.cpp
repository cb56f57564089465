#include "tolvex/boundary.hpp"

#include "tolvex/module_data.hpp"
#include "tolvex/triangle_rule.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tolvex {

namespace {

// Local nodes (first corner, mid-side node, second corner) of side code c.
constexpr int side_local[4][3] = {{0, 0, 0}, {2, 6, 3}, {3, 4, 1}, {1, 5, 2}};
// Side codes in the order in which an element's sides are tested.
constexpr int test_order[3] = {3, 1, 2};

void add_side_to_node(BndNode& rec, int side)
{
    if (rec.sides[0] == -1)
        rec.sides[0] = side;
    else
        rec.sides[1] = side;
}

// The tangent at a contact node that joins two boundary sides.  A node held
// on the die (`chord`) takes the direction from one far corner of its two
// sides to the other: the flux a corner's normal speed drives through a
// straight 6-node side of length L is its speed times r L / 6 (r the node's
// radius, the axisymmetric weight), so the normal that makes the fluxes
// through both sides cancel is the sum of the sides' normals weighted by
// their lengths, the normal of that chord.  A bisector of the two sides
// leaks out through one and back in through the other only as much when the
// sides are equally long, which a graded mesh does not make them.  A node
// held by a penalty (the grain steps) takes the bisector: the direction
// between two points at equal distance from the node towards the far
// corners.  Returns false when every corner of the two sides lies at the
// node.
bool joint_tangent(const ModuleData& d, int node, const BndNode& rec, bool chord, double& tx, double& ty)
{
    const auto& xy = d.f.xy;
    const BndSide& s1 = d.bnd.side(rec.sides[0]);
    const BndSide& s2 = d.bnd.side(rec.sides[1]);
    const int corners[4] = {s1.nodes[0], s1.nodes[2], s2.nodes[0], s2.nodes[2]};
    const double px = xy(1, node);
    const double py = xy(2, node);
    int e1 = 0, e2 = 0;
    auto distance = [&](int c) {
        return std::sqrt((xy(1, c) - px) * (xy(1, c) - px) + (xy(2, c) - py) * (xy(2, c) - py));
    };
    for (const int c : corners) {
        if (distance(c) > 1e-6) {
            if (e1 == 0)
                e1 = c;
            e2 = c;
        }
    }
    if (e1 == 0)
        return false;
    const double d1 = distance(e1);
    const double d2 = distance(e2);
    if (chord && e1 != e2) {
        const double cx = xy(1, e2) - xy(1, e1), cy = xy(2, e2) - xy(2, e1);
        const double len = std::sqrt(cx * cx + cy * cy);
        if (len > 1e-12 * std::max(d1, d2)) {
            tx = cx / len;
            ty = cy / len;
            return true;
        }
    }
    const double h = 0.5 * std::min(d1, d2);
    const double q1x = px + h * (xy(1, e1) - px) / d1;
    const double q1y = py + h * (xy(2, e1) - py) / d1;
    const double q2x = px + h * (xy(1, e2) - px) / d2;
    const double q2y = py + h * (xy(2, e2) - py) / d2;
    const double len = std::sqrt((q2x - q1x) * (q2x - q1x) + (q2y - q1y) * (q2y - q1y));
    tx = (q2x - q1x) / len;
    ty = (q2y - q1y) / len;
    return true;
}

}  // namespace

int BOUND_NODES()
{
    ModuleData& d = data();
    SolverFields& f = d.f;
    BoundaryRecords& b = d.bnd;
    const int nn = d.sizes.nn;
    const int ne = d.sizes.ne;

    b.map.assign(nn, -1);
    b.elem.assign(ne, BndElem{});
    int nb = 0;
    for (int i = 1; i <= nn; ++i)
        if (IS_BOUNDARY_CODE(f.node_code(i)))
            b.map(i) = ++nb;
    d.sizes.nb = nb;

    b.node.assign(nb, BndNode{});
    const double floor_speed = platform::f32(1e-15);
    for (int i = 1; i <= nn; ++i) {
        const int m = b.map(i);
        if (m <= 0)
            continue;
        BndNode& rec = b.node(m);
        rec.node = i;
        rec.friction = d.friction;
        const double s = std::sqrt(f.v(1, i) * f.v(1, i) + f.v(2, i) * f.v(2, i));
        rec.slide_speed = s > floor_speed ? s : floor_speed;
        rec.v_normal = rec.v_tangent = 0.0;
        rec.penalty = 1.0;
        rec.sides = {-1, -1};
    }

    auto on_boundary = [&](int e, int k) { return b.map(std::abs(f.elem_conn(k, e))) > 0; };
    auto side_found = [&](int e, int c) {
        return on_boundary(e, side_local[c][0]) && on_boundary(e, side_local[c][1]) &&
               on_boundary(e, side_local[c][2]);
    };

    int nside = 0;
    for (int e = 1; e <= ne; ++e) {
        BndElem& be = b.elem(e);
        for (const int c : test_order)
            if (side_found(e, c))
                ++be.nsides;
        nside += be.nsides;
        be.sides.assign(be.nsides, -1);
        be.codes.assign(be.nsides, -1);
    }

    b.side.assign(nside, BndSide{});
    nside = 0;
    for (int e = 1; e <= ne; ++e) {
        BndElem& be = b.elem(e);
        int k = 0;
        for (const int c : test_order) {
            if (!side_found(e, c))
                continue;
            ++nside;
            ++k;
            be.sides(k) = nside;
            be.codes(k) = c;

            BndSide& s = b.side(nside);
            s.elem = e;
            s.npts = 3;
            s.side = c;
            for (int j = 0; j < 3; ++j)
                s.nodes[static_cast<std::size_t>(j)] = std::abs(f.elem_conn(side_local[c][j], e));
            add_side_to_node(b.node(b.map(s.nodes[0])), nside);
            b.node(b.map(s.nodes[1])).sides[0] = nside;
            add_side_to_node(b.node(b.map(s.nodes[2])), nside);

            for (Array1<double>* a : {&s.nrm_x, &s.nrm_y, &s.tng_x, &s.tng_y, &s.jac})
                a->assign(3, 0.0);
            double tx, ty;
            UNIT_DIRECTION(f.xy(1, s.nodes[0]), f.xy(1, s.nodes[2]), f.xy(2, s.nodes[0]),
                           f.xy(2, s.nodes[2]), tx, ty);
            const SideRule& sr = d.side_rule(c);
            Six x, y;
            element_coords(e, x, y);
            for (int p = 1; p <= 3; ++p) {
                s.nrm_x(p) = -ty;
                s.nrm_y(p) = tx;
                s.tng_x(p) = tx;
                s.tng_y(p) = ty;
                double A = 0.0, B = 0.0, C = 0.0, D = 0.0;
                for (int n = 1; n <= 6; ++n) {
                    A += sr.dN_dL1(n, p) * x[n - 1];
                    B += sr.dN_dL2(n, p) * x[n - 1];
                    C += sr.dN_dL1(n, p) * y[n - 1];
                    D += sr.dN_dL2(n, p) * y[n - 1];
                }
                s.jac(p) = A * D - C * B;
            }
        }
    }
    d.sizes.nside = nside;

    // Local frames of the contact nodes.  A contact node on no boundary side
    // has no tangent to take: its frame stays zero, so that no contact or
    // friction term acts on it.
    for (int i = 1; i <= nn; ++i) {
        const int m = b.map(i);
        if (m <= 0 || !is_contact_code(f.node_code(i)))
            continue;
        BndNode& rec = b.node(m);
        const bool held = d.run_mode.update_on == 1;
        double tx = 0.0, ty = 0.0;
        if (!(rec.sides[0] != -1 && rec.sides[1] != -1 && joint_tangent(d, i, rec, held, tx, ty))) {
            const int j = rec.sides[1] != -1 ? rec.sides[1] : rec.sides[0];
            if (j == -1)
                continue;
            tx = b.side(j).tng_x(2);
            ty = b.side(j).tng_y(2);
        }
        rec.normal = {-ty, tx};
        rec.tangent = {tx, ty};
        rec.held = held;
    }
    return 0;
}

}  // namespace tolvex
