// Element type tables, integration rules, shape functions and face rules.
#include "kalvix/elements/integration_rules.hpp"
#include "kalvix/elements/shape_functions.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "support/reference_elements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using kalvix::elements::ElementTables;
using kalvix::elements::ElementTypeTable;
using kalvix::elements::FaceRule;
using kalvix::elements::FaceRuleTable;
using kalvix::elements::LocalPoint;
using testing_support::local_point;


double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// Integral of L1^a L2^b L3^c over the reference triangle of area 1/2.
double triangle_moment(int a, int b, int c) { return factorial(a) * factorial(b) * factorial(c) / factorial(a + b + c + 2); }

// Integral of z^k over [-1, 1].
double z_moment(int k) { return k % 2 ? 0.0 : 2.0 / (k + 1); }

// The rounding of a stored point: how far its area or volume coordinates (the
// first three, or four for the tetrahedron) miss a sum of 1, times a small
// factor for the quadratic functions, plus 64-bit rounding.
double tolerance(const LocalPoint& p, int node_count)
{
    const double sum = p(1) + p(2) + p(3) + (node_count == 10 ? p(4) : 0.0);
    return 1e-14 + 8.0 * std::abs(sum - 1.0);
}

double sum_weights(const platform::Array1<double>& w)
{
    double s = 0.0;
    for (double v : w)
        s += v;
    return s;
}

// --- Sizes -----------------------------------------------------------------

TEST(ElementDataIni, SetsTheCountsAndSizesOfEveryTable)
{
    ElementTables t;
    kalvix::elements::ELEMENT_DATA_INI(t.ET_WEDGE15, t.ET_TRI6_7, t.ET_TRI6_15, t.ET_TETRA10, t.FR_TETRA10, t.FR_WEDGE15);

    struct Case {
        const char* name;
        const ElementTypeTable& table;
        int nodes, vertices, points;
        bool vertex_derivatives;
    };
    const Case cases[] = {{"wedge", t.ET_WEDGE15, 15, 6, 42, true},
                          {"tetrahedron", t.ET_TETRA10, 10, 4, 14, false},
                          {"triangle 7", t.ET_TRI6_7, 6, 3, 7, false},
                          {"triangle 15", t.ET_TRI6_15, 6, 3, 15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementTypeTable& e = c.table;
        EXPECT_EQ(e.node_count, c.nodes);
        EXPECT_EQ(e.vertex_count, c.vertices);
        EXPECT_EQ(e.point_count, c.points);
        for (const auto* m : {&e.shape, &e.dshape_1, &e.dshape_2, &e.dshape_3}) {
            EXPECT_EQ(m->rows(), c.nodes);
            EXPECT_EQ(m->cols(), c.points);
        }
        EXPECT_EQ(e.points.size(), c.points);
        EXPECT_EQ(e.weights.size(), c.points);
        EXPECT_EQ(e.node_points.size(), c.nodes);
        EXPECT_EQ(e.vertex_shape.rows(), c.vertices);
        EXPECT_EQ(e.vertex_shape.cols(), c.points);
        for (const auto* m : {&e.vertex_dshape_1, &e.vertex_dshape_2, &e.vertex_dshape_3}) {
            EXPECT_EQ(m->rows(), c.vertex_derivatives ? c.vertices : 0);
            EXPECT_EQ(m->cols(), c.vertex_derivatives ? c.points : 0);
        }
    }

    const int wedge_points[5] = {7, 7, 9, 9, 9};
    for (int f = 1; f <= 5; ++f) {
        SCOPED_TRACE("wedge face " + std::to_string(f));
        const FaceRule& r = t.FR_WEDGE15(f);
        EXPECT_EQ(r.point_count, wedge_points[f - 1]);
        EXPECT_EQ(r.points.size(), r.point_count);
        EXPECT_EQ(r.weights.size(), r.point_count);
        for (const auto* m : {&r.shape, &r.dshape_1, &r.dshape_2, &r.dshape_3}) {
            EXPECT_EQ(m->rows(), 15);
            EXPECT_EQ(m->cols(), r.point_count);
        }
        EXPECT_EQ(r.face_nodes.size(), f <= 2 ? 6 : 8);
    }
    for (int f = 1; f <= 5; ++f) {
        SCOPED_TRACE("tetrahedron face " + std::to_string(f));
        const FaceRule& r = t.FR_TETRA10(f);
        const int n = f <= 4 ? 7 : 0;  // record 5: a point count and no arrays
        EXPECT_EQ(r.point_count, 7);
        EXPECT_EQ(r.points.size(), n);
        EXPECT_EQ(r.weights.size(), n);
        EXPECT_EQ(r.shape.rows(), f <= 4 ? 10 : 0);
        EXPECT_EQ(r.shape.cols(), n);
        EXPECT_EQ(r.dshape_3.cols(), n);
        EXPECT_EQ(r.face_nodes.size(), f <= 4 ? 6 : 0);
    }
}

// --- Integration rules ---------------------------------------------------------

// The tabulated digits are single-precision values: sums, moments and
// partitions of unity hold to about 1e-7 relative, the wedge's scaled weights
// to 64-bit rounding.
TEST(IntegrationRules, WeightsSumToTheReferenceMeasure)
{
    const ElementTables& t = testing_support::built_element_tables();
    EXPECT_NEAR(sum_weights(t.ET_TRI6_7.weights), 0.5, 0.5e-6);
    EXPECT_NEAR(sum_weights(t.ET_TETRA10.weights), 1.0 / 6.0, 1.0 / 6.0 * 1e-6);
    EXPECT_NEAR(sum_weights(t.ET_TRI6_15.weights), 3.0, 3e-6);
    EXPECT_NEAR(sum_weights(t.ET_WEDGE15.weights), 1.0, 1e-15);
    for (int f = 1; f <= 5; ++f)
        EXPECT_NEAR(sum_weights(t.FR_WEDGE15(f).weights), f <= 2 ? 0.5 : 1.0, 1e-7) << "wedge face " << f;
    for (int f = 1; f <= 4; ++f)
        EXPECT_NEAR(sum_weights(t.FR_TETRA10(f).weights), 0.5, 1e-7) << "tetrahedron face " << f;
}

// Sum of w f(point) over a rule.
double apply_rule(const platform::Array1<LocalPoint>& points, const platform::Array1<double>& weights,
                  const std::function<double(const LocalPoint&)>& f, int first = 1, int last = -1)
{
    if (last < 0)
        last = static_cast<int>(points.size());
    double s = 0.0;
    for (int j = first; j <= last; ++j)
        s += weights(j) * f(points(j));
    return s;
}

void expect_relative(double got, double want, double rel, double scale, const std::string& what)
{
    EXPECT_NEAR(got, want, rel * scale) << what;
}

TEST(IntegrationRules, TriangleRulesIntegrateEveryMonomialOfDegreeFive)
{
    const ElementTables& t = testing_support::built_element_tables();
    // Rule A of the 7-point triangle and the triangular faces, placed on the
    // face's coordinates (tetrahedron face k: L(5 - k) = 0, the others in order).
    struct Rule {
        std::string name;
        const platform::Array1<LocalPoint>& points;
        const platform::Array1<double>& weights;
        int c1, c2, c3;  // the positions of the face's L1, L2, L3
    };
    std::vector<Rule> rules = {{"ET_TRI6_7", t.ET_TRI6_7.points, t.ET_TRI6_7.weights, 1, 2, 3}};
    for (int f = 1; f <= 2; ++f)
        rules.push_back({"wedge face " + std::to_string(f), t.FR_WEDGE15(f).points, t.FR_WEDGE15(f).weights, 1, 2, 3});
    const int tet_places[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 4, 3}, {4, 2, 3}};
    for (int f = 1; f <= 4; ++f)
        rules.push_back({"tetrahedron face " + std::to_string(f), t.FR_TETRA10(f).points, t.FR_TETRA10(f).weights,
                         tet_places[f - 1][0], tet_places[f - 1][1], tet_places[f - 1][2]});
    for (const Rule& r : rules)
        for (int a = 0; a <= 5; ++a)
            for (int b = 0; a + b <= 5; ++b)
                for (int c = 0; a + b + c <= 5; ++c) {
                    const double want = triangle_moment(a, b, c);
                    const double got = apply_rule(r.points, r.weights, [&](const LocalPoint& p) {
                        return std::pow(p(r.c1), a) * std::pow(p(r.c2), b) * std::pow(p(r.c3), c);
                    });
                    expect_relative(got, want, 1e-6, want,
                                    r.name + " L^(" + std::to_string(a) + std::to_string(b) + std::to_string(c) + ")");
                }
}

TEST(IntegrationRules, WedgeRuleIntegratesDegreeFiveInTheTriangleAndElevenInZ)
{
    const ElementTypeTable& w = testing_support::built_element_tables().ET_WEDGE15;
    for (int a = 0; a <= 5; ++a)
        for (int b = 0; a + b <= 5; ++b)
            for (int c = 0; a + b + c <= 5; ++c)
                for (int k = 0; k <= 11; ++k) {
                    const double want = triangle_moment(a, b, c) * z_moment(k);
                    const double scale = triangle_moment(a, b, c) * 2.0 / (k + 1);
                    const double got = apply_rule(w.points, w.weights, [&](const LocalPoint& p) {
                        return std::pow(p(1), a) * std::pow(p(2), b) * std::pow(p(3), c) * std::pow(p(4), k);
                    });
                    expect_relative(got, want, 1e-6, scale,
                                    "L^(" + std::to_string(a) + std::to_string(b) + std::to_string(c) + ") z^" +
                                        std::to_string(k));
                }
    // The first point is the centroid on the lowest level, the last the third
    // point of the second orbit on the highest.
    EXPECT_NEAR(w.points(1)(1), 1.0 / 3.0, 1e-7);
    EXPECT_NEAR(w.points(1)(4), -0.93246951, 1e-7);
    EXPECT_NEAR(w.weights(1), 0.1125 * 0.17132449, 1e-7);
    EXPECT_DOUBLE_EQ(w.points(42)(1), 0.10128651);
    EXPECT_DOUBLE_EQ(w.points(42)(2), 0.10128651);
    EXPECT_DOUBLE_EQ(w.points(42)(3), 0.79742699);
    EXPECT_NEAR(w.points(42)(4), 0.93246951, 1e-7);
}

// The third orbit of the rule has six-digit coordinates (0.045504, 0.454496),
// which puts a few moments of degree 5 about 1.5e-6 off.
TEST(IntegrationRules, TetrahedronRuleIntegratesEveryMonomialOfDegreeFive)
{
    const ElementTypeTable& t = testing_support::built_element_tables().ET_TETRA10;
    for (int a = 0; a <= 5; ++a)
        for (int b = 0; a + b <= 5; ++b)
            for (int c = 0; a + b + c <= 5; ++c)
                for (int d = 0; a + b + c + d <= 5; ++d) {
                    const double want =
                        factorial(a) * factorial(b) * factorial(c) * factorial(d) / factorial(a + b + c + d + 3);
                    const double got = apply_rule(t.points, t.weights, [&](const LocalPoint& p) {
                        return std::pow(p(1), a) * std::pow(p(2), b) * std::pow(p(3), c) * std::pow(p(4), d);
                    });
                    expect_relative(got, want, 2e-6, want,
                                    "L^(" + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                                        std::to_string(d) + ")");
                }
}

TEST(IntegrationRules, SideRuleIntegratesDegreeNineOnEachSide)
{
    const ElementTypeTable& t = testing_support::built_element_tables().ET_TRI6_15;
    // The side parameter runs from the first node named to the second: side 1
    // from node 3 to node 2 (L2), side 2 from node 3 to node 1 (L1), side 3
    // from node 2 to node 1 (L1); the other coordinate of the side is 1 - t.
    const int param[3] = {2, 1, 1};
    const int zero[3] = {1, 2, 3};
    for (int s = 0; s < 3; ++s) {
        for (int j = 5 * s + 1; j <= 5 * s + 5; ++j)
            EXPECT_EQ(t.points(j)(zero[s]), 0.0) << "point " << j;
        for (int k = 0; k <= 9; ++k) {
            const double got = apply_rule(
                t.points, t.weights, [&](const LocalPoint& p) { return std::pow(p(param[s]), k); }, 5 * s + 1, 5 * s + 5);
            expect_relative(got, 1.0 / (k + 1), 1e-6, 1.0 / (k + 1), "side " + std::to_string(s + 1) + " t^" + std::to_string(k));
        }
    }
    // Point 1 next to node 3 on the side 2-3, point 15 next to node 1 on 1-2.
    EXPECT_NEAR(t.points(1)(2), 0.0469101, 1e-7);
    EXPECT_NEAR(t.points(1)(3), 0.9530899, 1e-7);
    EXPECT_NEAR(t.points(15)(1), 0.9530899, 1e-7);
    EXPECT_NEAR(t.points(15)(2), 0.0469101, 1e-7);
    EXPECT_EQ(t.points(15)(3), 0.0);
}

// Which digits act where: the solver's results depend on these bits.
TEST(IntegrationRules, HoldTheTabulatedDigitsInTheirPrecision)
{
    using platform::f32;
    const ElementTables& t = testing_support::built_element_tables();
    EXPECT_EQ(t.ET_TRI6_7.points(1)(1), 1.0 / 3.0);  // 64-bit centroid
    EXPECT_EQ(t.ET_TRI6_7.points(2)(1), f32(0.05971587));
    EXPECT_EQ(t.ET_TRI6_7.weights(1), f32(0.1125));
    EXPECT_EQ(t.ET_WEDGE15.points(1)(1), f32(1.0 / 3.0));  // single-precision centroid
    EXPECT_EQ(t.ET_WEDGE15.points(2)(1), 0.05971587);      // 8-decimal orbit values
    EXPECT_EQ(t.ET_WEDGE15.points(5)(2), 0.10128651);
    EXPECT_EQ(t.ET_WEDGE15.points(1)(4), -f32(0.93246951));
    const FaceRule& face = t.FR_WEDGE15(1);
    EXPECT_EQ(face.points(1)(2), f32(1.0 / 3.0));
    EXPECT_EQ(face.points(2)(2), (1.0 - f32(0.05971587)) / 2.0);  // b1 and a2 derived in 64 bits
    EXPECT_EQ(face.points(5)(1), 1.0 - 2.0 * f32(0.10128651));
    EXPECT_EQ(t.FR_WEDGE15(3).points(1)(4), -f32(0.774597));
    EXPECT_EQ(t.FR_WEDGE15(3).weights(2), 4.0 / 9.0 * (5.0 / 18.0));
    EXPECT_EQ(t.ET_TRI6_15.points(1)(2), 1.0 - f32(0.9530899));
    EXPECT_EQ(t.ET_TETRA10.points(9)(1), f32(0.045504));
}

TEST(IntegrationRules, VertexFunctionsInterpolateTheLocalCoordinates)
{
    const ElementTables& t = testing_support::built_element_tables();
    // sum over the vertices of vertex_shape x the vertex's coordinates gives
    // the point itself: the vertex functions are the linear interpolation.
    const std::vector<LocalPoint> wedge = testing_support::wedge15_node_points();
    const std::vector<LocalPoint> tet = testing_support::tetra10_node_points();
    const std::vector<LocalPoint> tri = testing_support::tri6_node_points();
    const std::pair<const ElementTypeTable*, const std::vector<LocalPoint>*> cases[] = {
        {&t.ET_WEDGE15, &wedge}, {&t.ET_TETRA10, &tet}, {&t.ET_TRI6_7, &tri}, {&t.ET_TRI6_15, &tri}};
    for (const auto& [e, nodes] : cases)
        for (int j = 1; j <= e->point_count; ++j)
            for (int c = 1; c <= 4; ++c) {
                double s = 0.0;
                for (int k = 1; k <= e->vertex_count; ++k)
                    s += e->vertex_shape(k, j) * (*nodes)[static_cast<std::size_t>(k - 1)](c);
                EXPECT_NEAR(s, e->points(j)(c), tolerance(e->points(j), e->node_count)) << e->node_count << "-node element, point " << j;
            }

    // The wedge's vertex derivatives: of (L1, L2, z) along xi1, xi2, xi3 the identity.
    const ElementTypeTable& w = t.ET_WEDGE15;
    const platform::Matrix1<double>* d[3] = {&w.vertex_dshape_1, &w.vertex_dshape_2, &w.vertex_dshape_3};
    const int coordinate[3] = {1, 2, 4};
    for (int j = 1; j <= w.point_count; ++j)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int k = 1; k <= 6; ++k)
                    s += (*d[r])(k, j) * wedge[static_cast<std::size_t>(k - 1)](coordinate[c]);
                EXPECT_NEAR(s, r == c ? 1.0 : 0.0, tolerance(w.points(j), 15)) << "point " << j;
            }
}

TEST(IntegrationRules, WedgeNodePointsLieInsideNearTheirNode)
{
    const ElementTypeTable& w = testing_support::built_element_tables().ET_WEDGE15;
    const LocalPoint ten = w.node_points(10);
    EXPECT_NEAR(ten(1), 0.8, 1e-8);
    EXPECT_NEAR(ten(2), 0.1, 1e-8);
    EXPECT_NEAR(ten(3), 0.1, 1e-8);
    EXPECT_EQ(ten(4), 0.0);
    // At its node point a node's own function is the largest of all.
    std::vector<double> n(15), d1(15), d2(15), d3(15);
    for (int k = 1; k <= 15; ++k) {
        const LocalPoint p = w.node_points(k);
        EXPECT_NEAR(p(1) + p(2) + p(3), 1.0, 1e-15) << "node " << k;
        EXPECT_LT(std::abs(p(4)), 1.0) << "node " << k;
        kalvix::elements::DSHAPE_WEDGE15(p, 1, 1, n.data(), d1.data(), d2.data(), d3.data());
        EXPECT_EQ(std::max_element(n.begin(), n.end()) - n.begin(), k - 1) << "node " << k;
    }
}

// --- Shape functions -------------------------------------------------------

using ShapeAt = void (*)(const LocalPoint&, std::int32_t, std::int32_t, double*, double*, double*, double*);

struct ElementKind {
    const char* name;
    int nodes;
    ShapeAt shape_at;
    std::vector<LocalPoint> node_coords;
    // The stored coordinates that move along xi_r: +1 and -1 (0: none).
    int up[3], down[3];
};

std::vector<ElementKind> element_kinds()
{
    return {{"wedge", 15, kalvix::elements::DSHAPE_WEDGE15, testing_support::wedge15_node_points(), {1, 2, 4}, {3, 3, 0}},
            {"tetrahedron", 10, kalvix::elements::DSHAPE_TETRA10, testing_support::tetra10_node_points(), {1, 2, 3}, {4, 4, 4}},
            {"triangle", 6, kalvix::elements::TRI6_SHAPE, testing_support::tri6_node_points(), {1, 2, 0}, {3, 3, 0}}};
}

struct Values {
    std::vector<double> n, d1, d2, d3;
    explicit Values(int nodes) : n(nodes), d1(nodes), d2(nodes), d3(nodes) {}
    const std::vector<double>& d(int r) const { return r == 0 ? d1 : r == 1 ? d2 : d3; }
};

Values evaluate(const ElementKind& e, const LocalPoint& p)
{
    Values v(e.nodes);
    e.shape_at(p, 1, 1, v.n.data(), v.d1.data(), v.d2.data(), v.d3.data());
    return v;
}

void expect_partition_of_unity(const platform::Matrix1<double>& shape, const platform::Matrix1<double>* const d[3],
                               const platform::Array1<LocalPoint>& at, int points, const std::string& what)
{
    for (int j = 1; j <= points; ++j) {
        double s = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int i = 1; i <= shape.rows(); ++i) {
            s += shape(i, j);
            s1 += (*d[0])(i, j);
            s2 += (*d[1])(i, j);
            s3 += (*d[2])(i, j);
        }
        const double tol = tolerance(at(j), static_cast<int>(shape.rows()));
        EXPECT_NEAR(s, 1.0, tol) << what << " point " << j;
        EXPECT_NEAR(s1, 0.0, tol) << what << " point " << j;
        EXPECT_NEAR(s2, 0.0, tol) << what << " point " << j;
        EXPECT_NEAR(s3, 0.0, tol) << what << " point " << j;
    }
}

TEST(ShapeFunctions, SumToOneWithDerivativesSummingToZeroAtEveryTableAndFacePoint)
{
    const ElementTables& t = testing_support::built_element_tables();
    for (const ElementTypeTable* e : {&t.ET_WEDGE15, &t.ET_TETRA10, &t.ET_TRI6_7, &t.ET_TRI6_15}) {
        const platform::Matrix1<double>* d[3] = {&e->dshape_1, &e->dshape_2, &e->dshape_3};
        expect_partition_of_unity(e->shape, d, e->points, e->point_count, std::to_string(e->node_count) + "-node table");
    }
    for (const FaceRuleTable* ft : {&t.FR_WEDGE15, &t.FR_TETRA10})
        for (int f = 1; f <= (ft == &t.FR_WEDGE15 ? 5 : 4); ++f) {
            const FaceRule& r = (*ft)(f);
            const platform::Matrix1<double>* d[3] = {&r.dshape_1, &r.dshape_2, &r.dshape_3};
            expect_partition_of_unity(r.shape, d, r.points, r.point_count, std::to_string(ft->node_count) + "-node face " + std::to_string(f));
        }
    for (int j = 1; j <= t.ET_TRI6_7.point_count; ++j)
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(t.ET_TRI6_7.dshape_3(i, j), 0.0);
}

TEST(ShapeFunctions, EachIsOneAtItsOwnNodeAndZeroAtTheOthers)
{
    for (const ElementKind& e : element_kinds())
        for (int k = 1; k <= e.nodes; ++k) {
            const Values v = evaluate(e, e.node_coords[static_cast<std::size_t>(k - 1)]);
            for (int i = 1; i <= e.nodes; ++i)
                EXPECT_NEAR(v.n[static_cast<std::size_t>(i - 1)], i == k ? 1.0 : 0.0, 1e-15)
                    << e.name << ": N" << i << " at node " << k;
        }
}

TEST(ShapeFunctions, DerivativesAgreeWithCentralDifferences)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double h = 1e-5;
    for (const ElementKind& e : element_kinds())
        for (int trial = 0; trial < 20; ++trial) {
            // A random point inside: coordinates summing to 1, z in -1..1.
            double a = u(rng), b = u(rng), c = u(rng), d = u(rng);
            const double sum = e.nodes == 10 ? a + b + c + d : a + b + c;
            LocalPoint p = local_point(a / sum, b / sum, c / sum, e.nodes == 10 ? d / sum : 0.0);
            if (e.nodes == 15)
                p(4) = 2.0 * u(rng) - 1.0;
            const Values v = evaluate(e, p);
            double total = 0.0;
            for (double n : v.n)
                total += n;
            EXPECT_NEAR(total, 1.0, 1e-14) << e.name;
            for (int r = 0; r < 3; ++r) {
                if (e.up[r] == 0)
                    continue;
                LocalPoint plus = p, minus = p;
                plus(e.up[r]) += h;
                minus(e.up[r]) -= h;
                if (e.down[r] != 0) {
                    plus(e.down[r]) -= h;
                    minus(e.down[r]) += h;
                }
                const Values vp = evaluate(e, plus), vm = evaluate(e, minus);
                for (std::size_t i = 0; i < static_cast<std::size_t>(e.nodes); ++i)
                    EXPECT_NEAR(v.d(r)[i], (vp.n[i] - vm.n[i]) / (2 * h), 1e-7)
                        << e.name << ": dN" << i + 1 << "/dxi" << r + 1;
            }
        }
}

TEST(ShapeFunctions, TakeTheStoredCoordinatesAndWriteOnlyTheirColumn)
{
    // L = (0.1, 0.2, 0.3, 0.3) does not sum to 1 and is evaluated as it stands.
    const int np = 3;
    std::vector<double> n(10 * np, 7.0), d1(10 * np, 7.0), d2(10 * np, 7.0), d3(10 * np, 7.0);
    kalvix::elements::DSHAPE_TETRA10(local_point(0.1, 0.2, 0.3, 0.3), 2, np, n.data(), d1.data(), d2.data(), d3.data());
    EXPECT_DOUBLE_EQ(n[10], -0.08);            // N1 = 0.1 (0.2 - 1)
    EXPECT_DOUBLE_EQ(d1[10 + 7], 4.0 * (0.3 - 0.1));  // node 8: 4 (L4 - L1)
    for (const auto* a : {&n, &d1, &d2, &d3})
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ((*a)[static_cast<std::size_t>(i)], 7.0);
            EXPECT_EQ((*a)[static_cast<std::size_t>(20 + i)], 7.0);
        }

    std::vector<double> w(15 * np, 7.0), w1(15 * np, 7.0), w2(15 * np, 7.0), w3(15 * np, 7.0);
    kalvix::elements::DSHAPE_WEDGE15(local_point(1, 0, 0, -1), 3, np, w.data(), w1.data(), w2.data(), w3.data());
    EXPECT_EQ(w[30], 1.0);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(w[static_cast<std::size_t>(i)], 7.0);
}

// --- Face rules --------------------------------------------------------------

TEST(FaceRules, QuadrilateralFacesUseTheGaussProductRule)
{
    const FaceRule& f3 = testing_support::built_element_tables().FR_WEDGE15(3);
    EXPECT_EQ(f3.points(5)(1), 0.5);
    EXPECT_EQ(f3.points(5)(2), 0.5);
    EXPECT_EQ(f3.points(5)(3), 0.0);
    EXPECT_EQ(f3.points(5)(4), 0.0);
    EXPECT_NEAR(f3.weights(5), 16.0 / 81.0, 1e-16);
    EXPECT_NEAR(f3.points(1)(1), 0.1127015, 1e-7);
    EXPECT_NEAR(f3.points(1)(2), 0.8872985, 1e-7);
    EXPECT_NEAR(f3.points(1)(4), -0.774597, 1e-7);
    EXPECT_NEAR(f3.weights(1), 25.0 / 324.0, 1e-16);
}

TEST(FaceRules, ShapeFunctionsVanishOffTheFace)
{
    const ElementTables& t = testing_support::built_element_tables();
    for (const FaceRuleTable* ft : {&t.FR_WEDGE15, &t.FR_TETRA10})
        for (int f = 1; f <= (ft == &t.FR_WEDGE15 ? 5 : 4); ++f) {
            const FaceRule& r = (*ft)(f);
            std::vector<bool> on(static_cast<std::size_t>(ft->node_count) + 1, false);
            for (std::int8_t k : r.face_nodes)
                on[static_cast<std::size_t>(k)] = true;
            for (int j = 1; j <= r.point_count; ++j) {
                double s = 0.0;
                for (int i = 1; i <= ft->node_count; ++i) {
                    if (on[static_cast<std::size_t>(i)])
                        s += r.shape(i, j);
                    else
                        EXPECT_EQ(r.shape(i, j), 0.0) << ft->node_count << "-node face " << f << " row " << i;
                }
                EXPECT_NEAR(s, 1.0, tolerance(r.points(j), ft->node_count));
            }
        }
}

TEST(FaceRules, TetrahedronFaceKLiesOnTheCoordinatePlaneFiveMinusK)
{
    const ElementTables& t = testing_support::built_element_tables();
    const std::vector<LocalPoint> nodes = testing_support::tetra10_node_points();
    for (int f = 1; f <= 4; ++f) {
        const FaceRule& r = t.FR_TETRA10(f);
        for (int j = 1; j <= 7; ++j)
            EXPECT_EQ(r.points(j)(5 - f), 0.0) << "face " << f;
        std::vector<int> listed(r.face_nodes.begin(), r.face_nodes.end()), expected;
        for (int k = 1; k <= 10; ++k)
            if (nodes[static_cast<std::size_t>(k - 1)](5 - f) == 0.0)
                expected.push_back(k);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected) << "face " << f;
    }
}

struct FaceNodeOrder {
    const FaceRuleTable& table;
    int faces;
    testing_support::ElementNodes nodes;
    std::vector<LocalPoint> local;
};

// The corners of each face run counter-clockwise seen from outside, and the
// mid-side nodes follow in the order of the face's edges.
TEST(FaceRules, FaceNodeListsRunCounterClockwiseFromOutside)
{
    using testing_support::Vec3;
    const ElementTables& t = testing_support::built_element_tables();
    const FaceNodeOrder cases[] = {
        {t.FR_WEDGE15, 5, testing_support::reference_wedge(), testing_support::wedge15_node_points()},
        {t.FR_WEDGE15, 5, testing_support::distorted_wedge(), testing_support::wedge15_node_points()},
        {t.FR_TETRA10, 4, testing_support::reference_tetra(), testing_support::tetra10_node_points()},
        {t.FR_TETRA10, 4, testing_support::distorted_tetra(), testing_support::tetra10_node_points()}};
    const auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto cross = [](Vec3 a, Vec3 b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    for (const FaceNodeOrder& c : cases) {
        const int corners_of_element = c.table.node_count == 15 ? 6 : 4;
        Vec3 centre{};
        for (int k = 1; k <= corners_of_element; ++k) {
            const Vec3 p = c.nodes.node(k);
            centre = {centre.x + p.x / corners_of_element, centre.y + p.y / corners_of_element,
                      centre.z + p.z / corners_of_element};
        }
        for (int f = 1; f <= c.faces; ++f) {
            const FaceRule& r = c.table(f);
            const int corners = r.face_nodes.size() == 6 ? 3 : 4;
            const auto node = [&](int k) { return static_cast<int>(r.face_nodes(k)); };
            // Newell's normal of the corner polygon.
            Vec3 normal{}, mid{};
            for (int k = 1; k <= corners; ++k) {
                const Vec3 a = c.nodes.node(node(k)), b = c.nodes.node(node(k % corners + 1));
                const Vec3 n = cross(a, b);
                normal = {normal.x + n.x, normal.y + n.y, normal.z + n.z};
                mid = {mid.x + a.x / corners, mid.y + a.y / corners, mid.z + a.z / corners};
            }
            const Vec3 out = sub(mid, centre);
            EXPECT_GT(normal.x * out.x + normal.y * out.y + normal.z * out.z, 0.0)
                << c.table.node_count << "-node face " << f;

            // Mid-side slot m lies on the edge of corners (e0, e1).
            std::vector<std::array<int, 2>> edges;
            if (c.table.node_count == 10)
                edges = {{1, 2}, {2, 3}, {3, 1}};
            else if (corners == 3)
                edges = {{3, 1}, {1, 2}, {2, 3}};
            else if (f == 4)
                edges = {{4, 1}, {1, 2}, {2, 3}, {3, 4}};
            else
                edges = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};
            for (int m = 1; m <= corners; ++m) {
                const auto& e = edges[static_cast<std::size_t>(m - 1)];
                const LocalPoint want = testing_support::midway(c.local[static_cast<std::size_t>(node(e[0]) - 1)],
                                                                c.local[static_cast<std::size_t>(node(e[1]) - 1)]);
                const LocalPoint got = c.local[static_cast<std::size_t>(node(corners + m) - 1)];
                EXPECT_EQ(got.coord.items, want.coord.items) << c.table.node_count << "-node face " << f << " slot " << m;
            }
        }
    }
}

using FaceRulesDeathTest = testing::Test;

TEST(FaceRulesDeathTest, IntegratingTetrahedronFaceFiveStopsNamingTheFace)
{
    const ElementTables& t = testing_support::built_element_tables();
    EXPECT_EQ(t.FR_TETRA10(5).point_count, 7);
    EXPECT_EQ(&t.FR_TETRA10.integration_rule(4), &t.FR_TETRA10(4));
    EXPECT_EQ(&t.FR_WEDGE15.integration_rule(5), &t.FR_WEDGE15(5));
    EXPECT_EXIT(t.FR_TETRA10.integration_rule(5), testing::ExitedWithCode(1),
                "10-node element: face type 5 has no integration points");
    EXPECT_EXIT(t.FR_WEDGE15.integration_rule(6), testing::ExitedWithCode(1), "face type 6 is outside 1..5");
    EXPECT_EXIT(t.FR_TETRA10.integration_rule(0), testing::ExitedWithCode(1), "face type 0 is outside 1..5");
}

}  // namespace
