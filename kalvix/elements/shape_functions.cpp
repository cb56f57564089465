/*
 * Evaluates the quadratic shape functions of a wedge, a tetrahedron and a triangle, with their
 * local derivatives, at one integration point. Each function reads the point's coordinates, sets
 * up a view of column ip in the caller's four arrays and fills it node by node from closed
 * formulas. The node numbering is fixed by these formulas, so a change of node order must be made
 * in the values and in all the derivative blocks together. A useful check after an edit is that
 * each derivative column sums to zero over the nodes.
 */
#include "kalvix/elements/shape_functions.hpp"

#include <cassert>

namespace kalvix::elements {

namespace {

// One column of a node x point array, indexed by the local node from 1.
struct Column {
    // Points at the entry of node 1 in memory owned by the caller. The index is not range-checked,
    // so a node beyond the element's count would land in the next point's column.
    double* p;
    double& operator()(int node) { return p[node - 1]; }
};

// Column ip of the four arrays of one element.
struct Columns {
    Column n;
    Column d1;
    Column d2;
    Column d3;

    Columns(std::int32_t nodes, std::int32_t ip, double* shape, double* dshape_1, double* dshape_2, double* dshape_3)
    {
        // For the 15-node wedge and ip = 3 the offset is 30, so nodes 1 to 15 occupy entries 30 to
        // 44. The cast comes before the product so that it is formed in the wider type.
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(ip - 1) * nodes;
        n.p = shape + at;
        d1.p = dshape_1 + at;
        d2.p = dshape_2 + at;
        d3.p = dshape_3 + at;
    }
};

}  // namespace

void DSHAPE_WEDGE15(const LocalPoint& point, std::int32_t ip, std::int32_t np, double* shape, double* dshape_1,
                    double* dshape_2, double* dshape_3)
{
    // np serves only this check; the cast below keeps it from counting as unused when assertions
    // are compiled out.
    assert(ip >= 1 && ip <= np);
    (void)np;
    Columns c(15, ip, shape, dshape_1, dshape_2, dshape_3);
    const double L1 = point(1);
    const double L2 = point(2);
    const double L3 = point(3);
    // The fourth coordinate of a wedge point is the axial position from -1 to 1, not a fourth
    // barycentric coordinate as in the tetrahedron.
    const double z = point(4);
    const double lo = 1.0 - z;   // the bottom face z = -1
    const double hi = 1.0 + z;   // the top face z = +1
    // Zero on both end faces and 1 at half height. The corners subtract half of it so that they
    // vanish at the axial mid nodes: at L1 = 1, z = 0 node 1 gets 0.5 - 0.5 = 0 and node 10 gets
    // 1, while at z = -1 node 1 gets 1.
    const double mid = 1.0 - z * z;

    // Corners: 1/2 L (2L - 1)(1 -+ z) - 1/2 L (1 - z^2).
    c.n(1) = 0.5 * L1 * (2.0 * L1 - 1.0) * lo - 0.5 * L1 * mid;
    c.n(2) = 0.5 * L2 * (2.0 * L2 - 1.0) * lo - 0.5 * L2 * mid;
    c.n(3) = 0.5 * L3 * (2.0 * L3 - 1.0) * lo - 0.5 * L3 * mid;
    c.n(4) = 0.5 * L1 * (2.0 * L1 - 1.0) * hi - 0.5 * L1 * mid;
    c.n(5) = 0.5 * L2 * (2.0 * L2 - 1.0) * hi - 0.5 * L2 * mid;
    c.n(6) = 0.5 * L3 * (2.0 * L3 - 1.0) * hi - 0.5 * L3 * mid;
    // Mid-side nodes of the triangles: 2 La Lb (1 -+ z); of the axial edges: L (1 - z^2).
    c.n(7) = 2.0 * L1 * L3 * lo;
    // Mid-side nodes follow the edges 1-3, 1-2, 2-3, and 13 to 15 repeat that order on the top
    // face. The triangle's nodes 4 to 6 use the same order, the tetrahedron's do not.
    c.n(8) = 2.0 * L1 * L2 * lo;
    c.n(9) = 2.0 * L2 * L3 * lo;
    c.n(10) = L1 * mid;
    c.n(11) = L2 * mid;
    c.n(12) = L3 * mid;
    c.n(13) = 2.0 * L1 * L3 * hi;
    c.n(14) = 2.0 * L1 * L2 * hi;
    c.n(15) = 2.0 * L2 * L3 * hi;

    // dN/dxi1 = dN/dL1 - dN/dL3.
    c.d1(1) = 0.5 * (4.0 * L1 - 1.0) * lo - 0.5 * mid;
    c.d1(2) = 0.0;
    // Node 3 depends on L3 alone, which falls as xi1 rises, so this is its L3 derivative with the
    // sign reversed.
    c.d1(3) = 0.5 * mid - 0.5 * (4.0 * L3 - 1.0) * lo;
    c.d1(4) = 0.5 * (4.0 * L1 - 1.0) * hi - 0.5 * mid;
    c.d1(5) = 0.0;
    c.d1(6) = 0.5 * mid - 0.5 * (4.0 * L3 - 1.0) * hi;
    c.d1(7) = 2.0 * L3 * lo - 2.0 * L1 * lo;
    c.d1(8) = 2.0 * L2 * lo;
    c.d1(9) = -2.0 * L2 * lo;
    c.d1(10) = mid;
    c.d1(11) = 0.0;
    c.d1(12) = -mid;
    c.d1(13) = 2.0 * L3 * hi - 2.0 * L1 * hi;
    c.d1(14) = 2.0 * L2 * hi;
    c.d1(15) = -2.0 * L2 * hi;

    // dN/dxi2 = dN/dL2 - dN/dL3.
    c.d2(1) = 0.0;
    c.d2(2) = 0.5 * (4.0 * L2 - 1.0) * lo - 0.5 * mid;
    // Nodes 3 and 6 have the same slope along xi1 and xi2, since both directions lower L3 equally.
    // The copy needs the d1 block to be filled first.
    c.d2(3) = c.d1(3);
    c.d2(4) = 0.0;
    c.d2(5) = 0.5 * (4.0 * L2 - 1.0) * hi - 0.5 * mid;
    c.d2(6) = c.d1(6);
    c.d2(7) = -2.0 * L1 * lo;
    c.d2(8) = 2.0 * L1 * lo;
    c.d2(9) = 2.0 * L3 * lo - 2.0 * L2 * lo;
    c.d2(10) = 0.0;
    c.d2(11) = mid;
    c.d2(12) = -mid;
    c.d2(13) = -2.0 * L1 * hi;
    c.d2(14) = 2.0 * L1 * hi;
    c.d2(15) = 2.0 * L3 * hi - 2.0 * L2 * hi;

    // dN/dxi3 = dN/dz.
    c.d3(1) = -0.5 * L1 * (2.0 * L1 - 1.0) + L1 * z;
    // The factors 1 - z and 1 + z differentiate to -1 and +1, which gives the opposite signs of
    // the first terms on the two faces. The term L z comes from -1/2 L (1 - z^2) and so has the
    // same sign on both.
    c.d3(2) = -0.5 * L2 * (2.0 * L2 - 1.0) + L2 * z;
    c.d3(3) = -0.5 * L3 * (2.0 * L3 - 1.0) + L3 * z;
    c.d3(4) = 0.5 * L1 * (2.0 * L1 - 1.0) + L1 * z;
    c.d3(5) = 0.5 * L2 * (2.0 * L2 - 1.0) + L2 * z;
    c.d3(6) = 0.5 * L3 * (2.0 * L3 - 1.0) + L3 * z;
    c.d3(7) = -2.0 * L1 * L3;
    c.d3(8) = -2.0 * L1 * L2;
    c.d3(9) = -2.0 * L2 * L3;
    c.d3(10) = -2.0 * L1 * z;
    c.d3(11) = -2.0 * L2 * z;
    c.d3(12) = -2.0 * L3 * z;
    c.d3(13) = 2.0 * L1 * L3;
    c.d3(14) = 2.0 * L1 * L2;
    c.d3(15) = 2.0 * L2 * L3;
}

void DSHAPE_TETRA10(const LocalPoint& point, std::int32_t ip, std::int32_t np, double* shape, double* dshape_1,
                    double* dshape_2, double* dshape_3)
{
    assert(ip >= 1 && ip <= np);
    (void)np;
    Columns c(10, ip, shape, dshape_1, dshape_2, dshape_3);
    const double L1 = point(1);
    const double L2 = point(2);
    const double L3 = point(3);
    const double L4 = point(4);

    c.n(1) = L1 * (2.0 * L1 - 1.0);
    c.n(2) = L2 * (2.0 * L2 - 1.0);
    c.n(3) = L3 * (2.0 * L3 - 1.0);
    c.n(4) = L4 * (2.0 * L4 - 1.0);
    c.n(5) = 4.0 * L1 * L2;
    // Edge nodes run 1-2, 2-3, 1-3 around the base, then 1-4, 2-4, 3-4. Each is 1 at its own
    // midpoint: L1 = L2 = 0.5 gives node 5 the value 1 and corner 1 the value 0.5 * 0 = 0.
    c.n(6) = 4.0 * L2 * L3;
    c.n(7) = 4.0 * L1 * L3;
    c.n(8) = 4.0 * L1 * L4;
    c.n(9) = 4.0 * L2 * L4;
    c.n(10) = 4.0 * L3 * L4;

    // dN/dxik = dN/dLk - dN/dL4, k = 1, 2, 3.
    const double d4 = 1.0 - 4.0 * L4;  // corner 4 along every xik
    // At the centroid, with every coordinate 0.25, this block gives 1 for nodes 5 and 7, -1 for
    // nodes 9 and 10 and 0 elsewhere, which sums to zero.
    c.d1(1) = 4.0 * L1 - 1.0;
    c.d1(2) = 0.0;
    c.d1(3) = 0.0;
    c.d1(4) = d4;
    c.d1(5) = 4.0 * L2;
    c.d1(6) = 0.0;
    c.d1(7) = 4.0 * L3;
    // Edge 1-4 contains both the moving and the dependent coordinate, so both parts appear: 4 L4
    // from L1, less 4 L1 from L4. Nodes 9 and 10 keep only the L4 part.
    c.d1(8) = 4.0 * (L4 - L1);
    c.d1(9) = -4.0 * L2;
    c.d1(10) = -4.0 * L3;

    c.d2(1) = 0.0;
    c.d2(2) = 4.0 * L2 - 1.0;
    c.d2(3) = 0.0;
    c.d2(4) = d4;
    c.d2(5) = 4.0 * L1;
    c.d2(6) = 4.0 * L3;
    c.d2(7) = 0.0;
    c.d2(8) = -4.0 * L1;
    c.d2(9) = 4.0 * (L4 - L2);
    c.d2(10) = -4.0 * L3;

    c.d3(1) = 0.0;
    c.d3(2) = 0.0;
    c.d3(3) = 4.0 * L3 - 1.0;
    c.d3(4) = d4;
    c.d3(5) = 0.0;
    c.d3(6) = 4.0 * L2;
    c.d3(7) = 4.0 * L1;
    c.d3(8) = -4.0 * L1;
    c.d3(9) = -4.0 * L2;
    c.d3(10) = 4.0 * (L4 - L3);
}

void TRI6_SHAPE(const LocalPoint& point, std::int32_t ip, std::int32_t np, double* shape, double* dshape_1,
                double* dshape_2, double* dshape_3)
{
    assert(ip >= 1 && ip <= np);
    (void)np;
    Columns c(6, ip, shape, dshape_1, dshape_2, dshape_3);
    const double L1 = point(1);
    const double L2 = point(2);
    const double L3 = point(3);

    c.n(1) = L1 * (2.0 * L1 - 1.0);
    c.n(2) = L2 * (2.0 * L2 - 1.0);
    c.n(3) = L3 * (2.0 * L3 - 1.0);
    c.n(4) = 4.0 * L1 * L3;
    c.n(5) = 4.0 * L1 * L2;
    c.n(6) = 4.0 * L2 * L3;

    c.d1(1) = 4.0 * L1 - 1.0;
    c.d1(2) = 0.0;
    // Corner 3 belongs to the dependent coordinate, so its slope is the negative of 4 L3 - 1, and
    // the same value returns in the d2 block.
    c.d1(3) = 1.0 - 4.0 * L3;
    c.d1(4) = 4.0 * L3 - 4.0 * L1;
    c.d1(5) = 4.0 * L2;
    c.d1(6) = -4.0 * L2;

    c.d2(1) = 0.0;
    c.d2(2) = 4.0 * L2 - 1.0;
    c.d2(3) = 1.0 - 4.0 * L3;
    c.d2(4) = -4.0 * L1;
    c.d2(5) = 4.0 * L1;
    c.d2(6) = 4.0 * L3 - 4.0 * L2;

    // The triangle has no third direction, yet the column is still written, so dshape_3 must point
    // to a full 6 x np array here too.
    for (int k = 1; k <= 6; ++k)
        c.d3(k) = 0.0;
}

}  // namespace kalvix::elements
