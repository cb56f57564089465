#include "kalvix/elements/integration_rules.hpp"

#include "kalvix/elements/shape_functions.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"

#include <array>
#include <cstdint>

namespace kalvix::elements {

using platform::f32;

namespace {

// ---- Sizing ----------------------------------------------------------------

std::ptrdiff_t extent(std::int32_t count) { return count < 1 ? 0 : count; }

void size_table(ElementTypeTable& t, std::int32_t nodes, std::int32_t vertices, std::int32_t points, bool vertex_derivatives)
{
    t.node_count = nodes;
    t.vertex_count = vertices;
    t.point_count = points;
    const std::ptrdiff_t n = extent(nodes);
    const std::ptrdiff_t v = extent(vertices);
    const std::ptrdiff_t p = extent(points);
    t.dshape_1.assign(n, p);
    t.dshape_2.assign(n, p);
    t.dshape_3.assign(n, p);
    t.shape.assign(n, p);
    t.points.assign(p);
    t.weights.assign(p);
    t.vertex_shape.assign(v, p);
    if (vertex_derivatives) {
        t.vertex_dshape_1.assign(v, p);
        t.vertex_dshape_2.assign(v, p);
        t.vertex_dshape_3.assign(v, p);
    }
    t.node_points.assign(n);
}

// A face record with arrays (node_count element nodes, `corners` + mid-side
// face nodes), or with a point count alone when `nodes_in_face` is 0.
void size_face(FaceRule& f, std::int32_t points, std::int32_t element_nodes, std::int32_t nodes_in_face)
{
    f.point_count = static_cast<std::int8_t>(points);
    const std::ptrdiff_t p = nodes_in_face > 0 ? extent(points) : 0;
    const std::ptrdiff_t n = nodes_in_face > 0 ? extent(element_nodes) : 0;
    f.points.assign(p);
    f.weights.assign(p);
    f.dshape_1.assign(n, p);
    f.dshape_2.assign(n, p);
    f.dshape_3.assign(n, p);
    f.shape.assign(n, p);
    f.face_nodes.assign(extent(nodes_in_face));
}

// ---- Rule A: 7 points of degree 5 on the triangle --------------------------

struct TriangleRule {
    std::array<std::array<double, 3>, 7> L;  // L1, L2, L3 of each point
    std::array<double, 7> w;
};

// The points of rule A from its centroid value and the two orbits (a1, b1, b1)
// and (a2, b2, b2), each with its three permutations.
TriangleRule triangle_rule(double third, double a1, double b1, double a2, double b2)
{
    const double w0 = f32(0.1125);  // 9/80
    const double w1 = f32(0.066197076);
    const double w2 = f32(0.062969590);
    return {{{{third, third, third},
              {a1, b1, b1},
              {b1, a1, b1},
              {b1, b1, a1},
              {a2, b2, b2},
              {b2, a2, b2},
              {b2, b2, a2}}},
            {w0, w1, w1, w1, w2, w2, w2}};
}

// ET_TRI6_7: the 64-bit centroid and the single-precision orbits.
TriangleRule rule_a_tri6()
{
    return triangle_rule(1.0 / 3.0, f32(0.05971587), f32(0.47014206), f32(0.79742699), f32(0.10128651));
}

// The wedge: the single-precision centroid and the 8-decimal orbits.
TriangleRule rule_a_wedge() { return triangle_rule(f32(1.0 / 3.0), 0.05971587, 0.47014206, 0.79742699, 0.10128651); }

// The faces: b1 and a2 derived in 64 bits from the single-precision a1 and b2.
TriangleRule rule_a_faces()
{
    const double a1 = f32(0.05971587);
    const double b2 = f32(0.10128651);
    return triangle_rule(f32(1.0 / 3.0), a1, (1.0 - a1) / 2.0, 1.0 - 2.0 * b2, b2);
}

// ---- Shape functions into a table ------------------------------------------

using ShapeAt = void (*)(const LocalPoint&, std::int32_t, std::int32_t, double*, double*, double*, double*);

template <class Table>
void tabulate(Table& t, std::int32_t points, ShapeAt shape_at)
{
    for (std::int32_t j = 1; j <= points; ++j)
        shape_at(t.points(j), j, points, t.shape.data(), t.dshape_1.data(), t.dshape_2.data(), t.dshape_3.data());
}

void fill_triangle(ElementTypeTable& t)
{
    tabulate(t, t.point_count, TRI6_SHAPE);
    for (std::int32_t j = 1; j <= t.point_count; ++j)
        for (int k = 1; k <= 3; ++k)
            t.vertex_shape(k, j) = t.points(j)(k);
}

LocalPoint point_of(double L1, double L2, double L3, double c4)
{
    LocalPoint p;
    p.coord.items = {L1, L2, L3, c4};
    return p;
}

// The counts of ELEMENT_DATA_INI; assign() keeps the storage of a previous
// call, so a repeated initialisation does not grow.
void size_tables(ElementTypeTable& wedge, ElementTypeTable& tri7, ElementTypeTable& tri15, ElementTypeTable& tet,
                 FaceRuleTable& tet_faces, FaceRuleTable& wedge_faces)
{
    size_table(tet, 10, 4, 14, false);
    size_table(wedge, 15, 6, 42, true);
    size_table(tri7, 6, 3, 7, false);
    size_table(tri15, 6, 3, 15, false);

    wedge_faces.node_count = 15;
    size_face(wedge_faces(1), 7, 15, 6);
    size_face(wedge_faces(2), 7, 15, 6);
    for (std::int32_t f = 3; f <= 5; ++f)
        size_face(wedge_faces(f), 9, 15, 8);
    tet_faces.node_count = 10;
    for (std::int32_t f = 1; f <= 4; ++f)
        size_face(tet_faces(f), 7, 10, 6);
    size_face(tet_faces(5), 7, 10, 0);
}

}  // namespace

void ELEMENT_DATA_INI(ElementTypeTable& wedge, ElementTypeTable& tri7, ElementTypeTable& tri15, ElementTypeTable& tet,
                      FaceRuleTable& tet_faces, FaceRuleTable& wedge_faces)
{
    platform::guarded_entry("ELEMENT_DATA_INI", [&] { size_tables(wedge, tri7, tri15, tet, tet_faces, wedge_faces); });
}

void TAB_TRI6(ElementTypeTable& tri7, ElementTypeTable& tri15)
{
    // Rule A.
    const TriangleRule a = rule_a_tri6();
    for (std::int32_t j = 1; j <= 7; ++j) {
        const auto& L = a.L[static_cast<std::size_t>(j - 1)];
        tri7.points(j) = point_of(L[0], L[1], L[2], 0.0);
        tri7.weights(j) = a.w[static_cast<std::size_t>(j - 1)];
    }
    fill_triangle(tri7);

    // Rule C: five Gauss-Legendre points on [0, 1] along each side, each side
    // measured by the unit length of its parameter.
    const double t4 = f32(0.7692347);
    const double t5 = f32(0.9530899);
    const std::array<double, 5> t = {1.0 - t5, 1.0 - t4, 0.5, t4, t5};
    const std::array<double, 5> w = {f32(0.1184634), f32(0.2393143), f32(0.2844444), f32(0.2393143), f32(0.1184634)};
    for (std::int32_t k = 1; k <= 5; ++k) {
        const double tk = t[static_cast<std::size_t>(k - 1)];
        const double wk = w[static_cast<std::size_t>(k - 1)];
        tri15.points(k) = point_of(0.0, tk, 1.0 - tk, 0.0);       // L1 = 0, from node 3 towards node 2
        tri15.points(5 + k) = point_of(tk, 0.0, 1.0 - tk, 0.0);   // L2 = 0, from node 3 towards node 1
        tri15.points(10 + k) = point_of(tk, 1.0 - tk, 0.0, 0.0);  // L3 = 0, from node 2 towards node 1
        for (std::int32_t side = 0; side < 3; ++side)
            tri15.weights(5 * side + k) = wk;
    }
    fill_triangle(tri15);
}

void TAB_TETRA10(ElementTypeTable& tet)
{
    // Rule B: two orbits with one odd coordinate, one with two pairs.
    const double a = f32(0.0673423), b = f32(0.3108859);
    const double c = f32(0.72179425), d = f32(0.09273525);
    const double e = f32(0.045504), f = f32(0.454496);
    for (std::int32_t k = 1; k <= 4; ++k) {
        LocalPoint p1, p2;
        for (int m = 1; m <= 4; ++m) {
            p1(m) = m == k ? a : b;
            p2(m) = m == k ? c : d;
        }
        tet.points(k) = p1;
        tet.weights(k) = f32(0.01878132);
        tet.points(4 + k) = p2;
        tet.weights(4 + k) = f32(0.01224884);
    }
    const LocalPoint pairs[6] = {point_of(e, e, f, f), point_of(e, f, e, f), point_of(e, f, f, e),
                                 point_of(f, e, e, f), point_of(f, e, f, e), point_of(f, f, e, e)};
    for (std::int32_t k = 1; k <= 6; ++k) {
        tet.points(8 + k) = pairs[k - 1];
        tet.weights(8 + k) = f32(0.007091003);
    }

    tabulate(tet, tet.point_count, DSHAPE_TETRA10);
    for (std::int32_t j = 1; j <= tet.point_count; ++j)
        for (int k = 1; k <= 4; ++k)
            tet.vertex_shape(k, j) = tet.points(j)(k);
}

void TAB_WEDGE15(ElementTypeTable& wedge)
{
    // Rule D: rule A at six Gauss-Legendre levels in z.
    const std::array<double, 6> z = {-f32(0.93246951), -f32(0.66120939), -f32(0.23861919),
                                     f32(0.23861919),  f32(0.66120939),  f32(0.93246951)};
    const std::array<double, 6> v = {f32(0.17132449), f32(0.36076157), f32(0.46791393),
                                     f32(0.46791393), f32(0.36076157), f32(0.17132449)};
    const TriangleRule a = rule_a_wedge();
    for (std::int32_t m = 1; m <= 6; ++m)
        for (std::int32_t i = 1; i <= 7; ++i) {
            const std::int32_t j = 7 * (m - 1) + i;
            const auto& L = a.L[static_cast<std::size_t>(i - 1)];
            wedge.points(j) = point_of(L[0], L[1], L[2], z[static_cast<std::size_t>(m - 1)]);
            wedge.weights(j) = v[static_cast<std::size_t>(m - 1)] * a.w[static_cast<std::size_t>(i - 1)];
        }
    // Scaled so that the weights sum to 1, the volume of the reference wedge.
    double sum = 0.0;
    for (std::int32_t j = 1; j <= wedge.point_count; ++j)
        sum += wedge.weights(j);
    for (std::int32_t j = 1; j <= wedge.point_count; ++j)
        wedge.weights(j) /= sum;

    tabulate(wedge, wedge.point_count, DSHAPE_WEDGE15);
    for (std::int32_t j = 1; j <= wedge.point_count; ++j) {
        const LocalPoint& p = wedge.points(j);
        const double lo = 0.5 * (1.0 - p(4));
        const double hi = 0.5 * (1.0 + p(4));
        for (int k = 1; k <= 3; ++k) {
            wedge.vertex_shape(k, j) = lo * p(k);
            wedge.vertex_shape(k + 3, j) = hi * p(k);
            wedge.vertex_dshape_3(k, j) = -0.5 * p(k);
            wedge.vertex_dshape_3(k + 3, j) = 0.5 * p(k);
        }
        // Along xi1 L1 grows and L3 falls, along xi2 L2 grows and L3 falls.
        wedge.vertex_dshape_1(1, j) = lo;
        wedge.vertex_dshape_1(2, j) = 0.0;
        wedge.vertex_dshape_1(3, j) = -lo;
        wedge.vertex_dshape_1(4, j) = hi;
        wedge.vertex_dshape_1(5, j) = 0.0;
        wedge.vertex_dshape_1(6, j) = -hi;
        wedge.vertex_dshape_2(1, j) = 0.0;
        wedge.vertex_dshape_2(2, j) = lo;
        wedge.vertex_dshape_2(3, j) = -lo;
        wedge.vertex_dshape_2(4, j) = 0.0;
        wedge.vertex_dshape_2(5, j) = hi;
        wedge.vertex_dshape_2(6, j) = -hi;
    }

    // Node points: inside the element, offset delta from the node.
    const double delta = f32(0.1);
    const double own = 1.0 - 2.0 * delta;   // a corner's own coordinate
    const double edge = 0.5 - delta / 2.0;  // the two coordinates of a mid-side node's edge
    const double end = 1.0 - delta;         // |z| near the end faces
    for (std::int32_t n = 1; n <= wedge.node_count; ++n)
        wedge.node_points(n).coord.fill(delta);
    // Edges of the mid-side nodes 7, 8, 9 (and 13, 14, 15): L1-L3, L1-L2, L2-L3.
    const int edge_coords[3][2] = {{1, 3}, {1, 2}, {2, 3}};
    for (int k = 1; k <= 3; ++k) {
        wedge.node_points(k)(k) = own;
        wedge.node_points(k)(4) = -end;
        wedge.node_points(k + 3)(k) = own;
        wedge.node_points(k + 3)(4) = end;
        wedge.node_points(k + 9)(k) = own;
        wedge.node_points(k + 9)(4) = 0.0;
        for (int s : edge_coords[k - 1]) {
            wedge.node_points(k + 6)(s) = edge;
            wedge.node_points(k + 12)(s) = edge;
        }
        wedge.node_points(k + 6)(4) = -end;
        wedge.node_points(k + 12)(4) = end;
    }
}

void TAB_FACES(FaceRuleTable& wedge_faces, FaceRuleTable& tet_faces)
{
    const TriangleRule a = rule_a_faces();

    // Wedge faces 1 and 2: the end triangles z = -1 and z = +1.
    for (std::int32_t f = 1; f <= 2; ++f) {
        FaceRule& face = wedge_faces(f);
        const double z = f == 1 ? -1.0 : 1.0;
        for (std::int32_t j = 1; j <= 7; ++j) {
            const auto& L = a.L[static_cast<std::size_t>(j - 1)];
            face.points(j) = point_of(L[0], L[1], L[2], z);
            face.weights(j) = a.w[static_cast<std::size_t>(j - 1)];
        }
        tabulate(face, 7, DSHAPE_WEDGE15);
    }

    // Wedge faces 3 to 5: 3 x 3 Gauss-Legendre in the edge parameter s and in z.
    const double g = f32(0.774597);
    const std::array<double, 3> s = {0.5 - g / 2.0, 0.5, 0.5 + g / 2.0};
    const std::array<double, 3> zb = {-g, 0.0, g};
    const std::array<double, 3> u = {5.0 / 18.0, 4.0 / 9.0, 5.0 / 18.0};
    for (std::int32_t f = 3; f <= 5; ++f) {
        FaceRule& face = wedge_faces(f);
        for (std::size_t ib = 0; ib < 3; ++ib)
            for (std::size_t ia = 0; ia < 3; ++ia) {
                const std::int32_t j = static_cast<std::int32_t>(3 * ib + ia + 1);
                const double sa = s[ia];
                if (f == 3)
                    face.points(j) = point_of(sa, 1.0 - sa, 0.0, zb[ib]);  // L3 = 0
                else if (f == 4)
                    face.points(j) = point_of(sa, 0.0, 1.0 - sa, zb[ib]);  // L2 = 0
                else
                    face.points(j) = point_of(0.0, sa, 1.0 - sa, zb[ib]);  // L1 = 0
                face.weights(j) = u[ia] * u[ib];
            }
        tabulate(face, 9, DSHAPE_WEDGE15);
    }

    const std::int8_t wedge_nodes[5][8] = {{3, 2, 1, 7, 9, 8},
                                           {4, 5, 6, 13, 14, 15},
                                           {1, 2, 5, 4, 8, 11, 14, 10},
                                           {1, 4, 6, 3, 7, 10, 13, 12},
                                           {2, 3, 6, 5, 9, 12, 15, 11}};
    for (std::int32_t f = 1; f <= 5; ++f)
        for (std::int32_t k = 1; k <= wedge_faces(f).face_nodes.size(); ++k)
            wedge_faces(f).face_nodes(k) = wedge_nodes[f - 1][k - 1];

    // Tetrahedron faces 1 to 4: rule A placed on the face L(5 - f) = 0.
    const std::int8_t tet_nodes[4][6] = {{1, 2, 3, 5, 6, 7}, {1, 4, 2, 8, 9, 5}, {1, 3, 4, 7, 10, 8}, {2, 4, 3, 9, 10, 6}};
    for (std::int32_t f = 1; f <= 4; ++f) {
        FaceRule& face = tet_faces(f);
        for (std::int32_t j = 1; j <= 7; ++j) {
            const auto& L = a.L[static_cast<std::size_t>(j - 1)];
            const double l1 = L[0], l2 = L[1], l3 = L[2];
            switch (f) {
            case 1: face.points(j) = point_of(l1, l2, l3, 0.0); break;
            case 2: face.points(j) = point_of(l1, l2, 0.0, l3); break;
            case 3: face.points(j) = point_of(l1, 0.0, l3, l2); break;
            default: face.points(j) = point_of(0.0, l2, l3, l1); break;
            }
            face.weights(j) = a.w[static_cast<std::size_t>(j - 1)];
        }
        tabulate(face, 7, DSHAPE_TETRA10);
        for (std::int32_t k = 1; k <= 6; ++k)
            face.face_nodes(k) = tet_nodes[f - 1][k - 1];
    }
}

}  // namespace kalvix::elements
