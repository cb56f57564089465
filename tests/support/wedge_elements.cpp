/*
 * Computes element matrices and right-hand sides for wedge meshes, either random or integrated
 * from a Stokes or heat model. The model routines share one path: a quadrature rule supplies
 * points, each point is turned into shape functions, spatial gradients and a weight, and the
 * products are summed into the element arrays. The arrays belong to the caller, are stored column
 * by column and are overwritten on each call, so adding elements together is left to the caller.
 * The routines change no member of their structs, and the model ones need a block that is still
 * alive.
 */
#include "support/wedge_elements.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace testing_support {

namespace {

constexpr int nodes = wedge15_nodes;

// Quadratic shape functions of the 15-node wedge and their derivatives with
// respect to (L1, L2, z), L3 = 1 - L1 - L2 depending on both.
void wedge15_shape(double l1, double l2, double z, double n[nodes], double dn[nodes][3])
{
    // The three triangle coordinates are treated alike in the loops below, which keeps one formula
    // for all corners; the dependence of the third on the other two is put back at the end.
    const double l[3] = {l1, l2, 1.0 - l1 - l2};
    // Derivatives with respect to L1, L2, L3 taken as independent, then z.
    double dl[nodes][3] = {};
    double dz[nodes] = {};
    for (int i = 0; i < 3; ++i)
        for (int level = 0; level < 2; ++level) {
            const double s = level == 0 ? -1.0 : 1.0;
            const int k = i + 3 * level;  // corners 1..3 below, 4..6 above
            // The second term makes the function vanish at the middle of the vertical edge. At its
            // own corner l = 1 and s * z = 1 give 1 - 0 = 1; at z = 0 above or below that corner
            // the value is 0.5 - 0.5 = 0.
            n[k] = 0.5 * l[i] * (2.0 * l[i] - 1.0) * (1.0 + s * z) - 0.5 * l[i] * (1.0 - z * z);
            dl[k][i] = 0.5 * (4.0 * l[i] - 1.0) * (1.0 + s * z) - 0.5 * (1.0 - z * z);
            dz[k] = 0.5 * l[i] * (2.0 * l[i] - 1.0) * s + l[i] * z;
        }
    // Mid-edge nodes of the two triangles: 7: 1-3, 8: 1-2, 9: 2-3 below,
    // 13: 4-6, 14: 4-5, 15: 5-6 above.
    const int pairs[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    for (int m = 0; m < 3; ++m)
        for (int level = 0; level < 2; ++level) {
            const double s = level == 0 ? -1.0 : 1.0;
            const int k = (level == 0 ? 6 : 12) + m;
            const int a = pairs[m][0], b = pairs[m][1];
            // At the middle of its own edge both coordinates are 1/2 and s * z = 1, so the value
            // is 2 * 0.25 * 2 = 1. The pair order must match the first and last three entries of
            // wedge15_edges.
            n[k] = 2.0 * l[a] * l[b] * (1.0 + s * z);
            dl[k][a] = 2.0 * l[b] * (1.0 + s * z);
            dl[k][b] = 2.0 * l[a] * (1.0 + s * z);
            dz[k] = 2.0 * l[a] * l[b] * s;
        }
    // Vertical mid-edge nodes 10: 1-4, 11: 2-5, 12: 3-6.
    for (int i = 0; i < 3; ++i) {
        const int k = 9 + i;
        n[k] = l[i] * (1.0 - z * z);
        dl[k][i] = 1.0 - z * z;
        dz[k] = -2.0 * l[i] * z;
    }
    // Chain rule: L3 falls by one when L1 or L2 grows by one, so its derivative is subtracted from
    // both. The columns of dn then match the local directions used for the Jacobian.
    for (int k = 0; k < nodes; ++k) {
        dn[k][0] = dl[k][0] - dl[k][2];
        dn[k][1] = dl[k][1] - dl[k][2];
        dn[k][2] = dz[k];
    }
}

// A quadrature point in local coordinates. The weight already includes the triangle area and the
// axial Gauss weight, but not the determinant of the element.
struct Point {
    double l1, l2, z, weight;
};

// 7-point triangle rule of degree 5 (weights for the triangle of area 1/2)
// times the 3-point Gauss rule in z.
std::vector<Point> wedge_rule()
{
    const double a1 = 0.059715871789770, b1 = 0.470142064105115, w1 = 0.132394152788506;
    const double a2 = 0.797426985353087, b2 = 0.101286507323456, w2 = 0.125939180544827;
    // Each row holds L1, L2 and a weight; L3 follows as the remainder, so the three rows of a
    // group are permutations of one point. These weights add up to 1.
    const double tri[7][3] = {{1.0 / 3, 1.0 / 3, 0.225}, {a1, b1, w1}, {b1, a1, w1}, {b1, b1, w1},
                              {a2, b2, w2},              {b2, a2, w2}, {b2, b2, w2}};
    const double g = std::sqrt(0.6);
    const double gauss[3][2] = {{-g, 5.0 / 9}, {0.0, 8.0 / 9}, {g, 5.0 / 9}};
    std::vector<Point> points;
    // The factor 0.5 is the triangle area. The 21 weights add up to 0.5 * 1 * 2 = 1, the volume of
    // the reference wedge with height 2 in z.
    for (const auto& t : tri)
        for (const auto& q : gauss)
            points.push_back({t[0], t[1], q[0], 0.5 * t[2] * q[1]});
    return points;
}

// Shape functions, their gradients in x, y, z and the integration weight
// times the Jacobian determinant at point p of element e of the block.
struct PointValues {
    double n[nodes];
    double grad[nodes][3];
    double w;
};

// Maps the element with all 15 nodes and the same quadratic functions that interpolate the fields.
// The inverse is the adjugate divided by the determinant, so the element must not be degenerate,
// and a positive determinant is needed for a positive weight.
PointValues point_values(const WedgeBlock& block, std::int32_t e, const Point& p)
{
    PointValues v{};
    double dn[nodes][3];
    wedge15_shape(p.l1, p.l2, p.z, v.n, dn);
    double jac[3][3] = {};  // d x_c / d xi_d
    for (int k = 0; k < nodes; ++k)
        for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 3; ++d)
                jac[c][d] += block.coord(block.node(k + 1, e), c) * dn[k][d];
    const double det = jac[0][0] * (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) -
                       jac[0][1] * (jac[1][0] * jac[2][2] - jac[1][2] * jac[2][0]) +
                       jac[0][2] * (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]);
    // inv[d][c] = d xi_d / d x_c
    double inv[3][3];
    inv[0][0] = (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) / det;
    inv[0][1] = (jac[0][2] * jac[2][1] - jac[0][1] * jac[2][2]) / det;
    inv[0][2] = (jac[0][1] * jac[1][2] - jac[0][2] * jac[1][1]) / det;
    inv[1][0] = (jac[1][2] * jac[2][0] - jac[1][0] * jac[2][2]) / det;
    inv[1][1] = (jac[0][0] * jac[2][2] - jac[0][2] * jac[2][0]) / det;
    inv[1][2] = (jac[0][2] * jac[1][0] - jac[0][0] * jac[1][2]) / det;
    inv[2][0] = (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]) / det;
    inv[2][1] = (jac[0][1] * jac[2][0] - jac[0][0] * jac[2][1]) / det;
    inv[2][2] = (jac[0][0] * jac[1][1] - jac[0][1] * jac[1][0]) / det;
    // Chain rule over the three local directions. The sums start from the zeros set when v was
    // created.
    for (int k = 0; k < nodes; ++k)
        for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 3; ++d)
                v.grad[k][c] += inv[d][c] * dn[k][d];
    v.w = p.weight * det;
    return v;
}

// Clears an element matrix (order x order, column by column) and right-hand
// side; returns the accessor of entry (i, j), from 0.
auto cleared(double* em, double* rhs, std::int32_t order)
{
    // The integrals are accumulated with +=, so values left from the previous element have to go
    // first. The caller must provide order * order and order entries.
    std::fill(em, em + static_cast<std::ptrdiff_t>(order) * order, 0.0);
    std::fill(rhs, rhs + order, 0.0);
    // The pointer and the order are captured by value, so the accessor stays usable after this
    // function returns.
    return [em, order](int i, int j) -> double& { return em[static_cast<std::size_t>(j) * order + i]; };
}

}  // namespace

// Fills a reproducible random element without looking at a mesh. The generator is created anew
// from the seed and the element number, so the result does not depend on which elements were asked
// for before or in what order. Nothing is cleared because the loops below write every entry.
void RandomWedgeElements::element(std::int32_t e, double* em, double* rhs, std::int32_t order) const
{
    const int nv = 3 * nodes;
    if (order != nv && order != nv + wedge15_corners)
        throw std::invalid_argument("RandomWedgeElements: order 45 or 51");
    // Unsigned arithmetic wraps around, so large seeds or element numbers are well defined.
    std::mt19937 random(seed * 1000003u + static_cast<std::uint32_t>(e));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto at = [&](int i, int j) -> double& { return em[static_cast<std::size_t>(j) * order + i]; };
    // Velocity part G G^T / 45 + I / 2.
    std::vector<double> g(static_cast<std::size_t>(nv * nv));
    for (double& v : g)
        v = u(random);
    for (int i = 0; i < nv; ++i)
        for (int j = 0; j < nv; ++j) {
            double s = 0.0;
            for (int k = 0; k < nv; ++k)
                s += g[static_cast<std::size_t>(i * nv + k)] * g[static_cast<std::size_t>(j * nv + k)];
            // G times its transpose has no negative eigenvalue, and adding 0.5 on the diagonal
            // lifts all of them to at least 0.5. Dividing by 45 keeps the entries near order one
            // whatever G was drawn.
            at(i, j) = s / nv + (i == j ? 0.5 : 0.0);
        }
    // Coupling rows, a different coupling column and a pressure block.
    for (int i = nv; i < order; ++i)
        for (int j = 0; j < order; ++j) {
            // Row and column entries are separate draws, so a solver that wrongly assumes
            // symmetric coupling gives a different answer. At order 45 this loop does not run.
            at(i, j) = u(random);
            if (j < nv)
                at(j, i) = u(random);
        }
    for (int i = 0; i < order; ++i)
        rhs[i] = u(random);
}

// Integrates the mixed form at order 51 or the penalty form at order 45, then adds the springs.
// Unknowns are grouped by component, so component c of local node a, both from 0, is at c * 15 +
// a, and pressures start at 45.
void StokesWedges::element(std::int32_t e, double* em, double* rhs, std::int32_t order) const
{
    const int nv = 3 * nodes;
    if (order != nv && order != nv + wedge15_corners)
        throw std::invalid_argument("StokesWedges: order 45 or 51");
    auto at = cleared(em, rhs, order);

    // The rule is the same for all elements, so it is built on the first call and kept.
    static const std::vector<Point> rule = wedge_rule();
    for (const Point& p : rule) {
        const PointValues v = point_values(*block, e, p);
        const auto& n = v.n;
        const auto& grad = v.grad;
        const double w = v.w;

        for (int a = 0; a < nodes; ++a)
            for (int b = 0; b < nodes; ++b) {
                const double lap = viscosity * w * (grad[a][0] * grad[b][0] + grad[a][1] * grad[b][1] + grad[a][2] * grad[b][2]);
                for (int c = 0; c < 3; ++c)
                    at(c * nodes + a, c * nodes + b) += lap;
                // Unlike the viscous term, this couples different components: the row takes the
                // derivative along its own component c, the column along d. Together the terms
                // form the product of two divergences.
                if (order == nv)
                    for (int c = 0; c < 3; ++c)
                        for (int d = 0; d < 3; ++d)
                            at(c * nodes + a, d * nodes + b) += bulk_penalty * w * grad[a][c] * grad[b][d];
            }
        if (order > nv) {
            // Linear functions of the six corners, in local corner order. They add up to 1 at
            // every point, so summing the pressure rows gives minus the integral of the
            // divergence.
            const double m[wedge15_corners] = {p.l1 * 0.5 * (1 - p.z), p.l2 * 0.5 * (1 - p.z),
                                               (1 - p.l1 - p.l2) * 0.5 * (1 - p.z), p.l1 * 0.5 * (1 + p.z),
                                               p.l2 * 0.5 * (1 + p.z), (1 - p.l1 - p.l2) * 0.5 * (1 + p.z)};
            for (int q = 0; q < wedge15_corners; ++q)
                for (int k = 0; k < nodes; ++k)
                    for (int c = 0; c < 3; ++c) {
                        const double b = -w * m[q] * grad[k][c];
                        // The same number goes to both places, which keeps the matrix exactly
                        // symmetric. The pressure-pressure block is left at zero.
                        at(nv + q, c * nodes + k) += b;
                        at(c * nodes + k, nv + q) += b;
                    }
        }
        for (int a = 0; a < nodes; ++a)
            for (int c = 0; c < 3; ++c)
                rhs[c * nodes + a] += w * n[a] * body_force[static_cast<std::size_t>(c)];
    }
    // With a zero spring, fixed and prescribed are not read and may stay empty; otherwise both
    // need an entry for every node of the block.
    if (spring != 0.0)
        for (int k = 0; k < nodes; ++k) {
            const auto node = static_cast<std::size_t>(block->node(k + 1, e) - 1);
            if (!fixed[node])
                continue;
            for (int c = 0; c < 3; ++c) {
                // Each element sharing the node adds its own spring to both sides, so the
                // prescribed value is unchanged after assembly and only the stiffness grows. With
                // stiffness 1000 and velocity 4, one element adds 1000 and 4000.
                at(c * nodes + k, c * nodes + k) += spring;
                rhs[c * nodes + k] += spring * prescribed[node][static_cast<std::size_t>(c)];
            }
        }
}

StokesWedges channel_flow(const WedgeBlock& block, double viscosity, double inflow, double spring)
{
    StokesWedges s;
    // Only the address is kept, so the block must outlive the returned object and must not move.
    s.block = &block;
    s.viscosity = viscosity;
    s.spring = spring;
    const auto n = static_cast<std::size_t>(block.node_count);
    s.fixed.assign(n, 0);
    s.prescribed.assign(n, {0.0, 0.0, 0.0});
    // The last corner node is the far corner of the box, which distortion does not move, so its
    // coordinates are the box lengths. The tolerance scales with them and absorbs rounding in node
    // positions.
    const double lx = block.coord(block.corner_count, 0), ly = block.coord(block.corner_count, 1);
    const double tol = 1e-9 * (lx + ly);
    for (std::size_t i = 0; i < n; ++i) {
        const auto node = static_cast<std::int32_t>(i) + 1;
        const double x = block.coord(node, 0), y = block.coord(node, 1), z = block.coord(node, 2);
        const bool wall = x < tol || x > lx - tol || y < tol || y > ly - tol;
        // Walls are tested before the inlet, so nodes on the rim of the inlet face stay at rest.
        // With 2 x 2 cells that face has 25 nodes: 16 on the walls and 9 with the inflow.
        if (wall) {
            s.fixed[i] = 1;
        } else if (z < tol) {
            s.fixed[i] = 1;
            s.prescribed[i] = {0.0, 0.0, inflow};
        }
    }
    return s;
}

// Integrates one implicit time step of heat conduction. The new temperature enters through the
// matrix, while the previous one is interpolated at each point and moves to the right-hand side
// with the same capacity.
void HeatWedges::element(std::int32_t e, double* em, double* rhs, std::int32_t order) const
{
    if (order != nodes)
        throw std::invalid_argument("HeatWedges: order 15");
    auto at = cleared(em, rhs, order);
    static const std::vector<Point> rule = wedge_rule();
    for (const Point& p : rule) {
        const PointValues v = point_values(*block, e, p);
        double earlier = 0.0;  // the previous temperature at the point
        // An empty vector stands for zero temperature; otherwise it is indexed by global node
        // number minus one and must cover the whole block.
        if (!previous.empty())
            for (int b = 0; b < nodes; ++b)
                earlier += v.n[b] * previous[static_cast<std::size_t>(block->node(b + 1, e) - 1)];
        for (int a = 0; a < nodes; ++a) {
            for (int b = 0; b < nodes; ++b)
                at(a, b) += v.w * (conductivity * (v.grad[a][0] * v.grad[b][0] + v.grad[a][1] * v.grad[b][1] +
                                                   v.grad[a][2] * v.grad[b][2]) +
                                   capacity * v.n[a] * v.n[b]);
            // With source 2, capacity 0.5 and a previous temperature of 4 everywhere, the entries
            // add up to (2 + 0.5 * 4) = 4 times the volume.
            rhs[a] += v.w * v.n[a] * (source + capacity * earlier);
        }
    }
}

}  // namespace testing_support
