// The element stiffness of the iterative mechanical step: volume terms of both
// forms, prescribed velocities by node code, the eigenvalue check with its
// regularisation, the aspect, and the contact and friction terms.
#include "kalvix/step/element_stiffness.hpp"
#include "platform/f32.hpp"
#include "step_fixtures.hpp"

#include <lapacke.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace step_fixtures;
using kalvix::model::Mesh3D;
using platform::f32;
using testing_support::ElementNodes;

constexpr std::int32_t ne = 15;

// The distorted wedge (a frustum of volume 13.125) with every node code 0, no
// contact faces, and vertex viscosities 1 .. 6.
Mesh3D viscous_wedge(const ElementNodes& nodes = testing_support::distorted_wedge())
{
    Mesh3D mesh = solid_fixtures::single_element(nodes);
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
        mesh.result(k).rateDivisor = static_cast<float>(k <= 6 ? k : 100 + k);  // mid-side values take no part
    return mesh;
}

// v(1..45) of a velocity field at the nodes of element 1 of the data.
template <class Field>
std::vector<double> nodal_field(const SolvData& d, std::int32_t n, Field v)
{
    std::vector<double> u(static_cast<std::size_t>(n) + 1, 0.0);
    for (std::int32_t a = 1; a <= ne; ++a) {
        const auto p = d.feCoord(d.feVrtxMap(a, 1));
        const auto [x, y, z] = v(p.x, p.y, p.z);
        u[static_cast<std::size_t>(a)] = x;
        u[static_cast<std::size_t>(ne + a)] = y;
        u[static_cast<std::size_t>(2 * ne + a)] = z;
    }
    return u;
}

double largest_entry(const ElementSystem& s)
{
    double m = 0.0;
    for (double v : s.em)
        m = std::max(m, std::abs(v));
    return m;
}

TEST(StepElementStiffness, MixedWedgeIsSymmetricAndKeepsTheContinuityOfTheFlow)
{
    const Mesh3D mesh = viscous_wedge();
    SolvData& d = mechanical_data(mesh, solid_fixtures::mises_task());
    const ElementSystem K = stiffness(d, 1, 51);
    const double scale = largest_entry(K);

    for (std::int32_t i = 1; i <= 51; ++i) {
        for (std::int32_t j = 1; j <= 51; ++j)
            ASSERT_EQ(K(i, j), K(j, i)) << i << ", " << j;
        EXPECT_EQ(K.rhs[static_cast<std::size_t>(i - 1)], 0.0);
    }
    for (std::int32_t i = 46; i <= 51; ++i)
        for (std::int32_t j = 46; j <= 51; ++j)
            EXPECT_EQ(K(i, j), 0.0);

    // The viscous block annihilates the rigid motions: three translations and
    // three rotations.
    using V = std::array<double, 3>;
    const std::vector<std::function<V(double, double, double)>> rigid = {
        [](double, double, double) { return V{1, 0, 0}; },  [](double, double, double) { return V{0, 1, 0}; },
        [](double, double, double) { return V{0, 0, 1}; },  [](double x, double y, double) { return V{-y, x, 0}; },
        [](double, double y, double z) { return V{0, -z, y}; }, [](double x, double, double z) { return V{z, 0, -x}; }};
    for (const auto& field : rigid) {
        const std::vector<double> v = nodal_field(d, 45, field);
        for (std::int32_t i = 1; i <= 45; ++i)
            EXPECT_NEAR(K.row_times(i, v), 0.0, 1e-12 * scale) << "row " << i;
    }

    // The pressure rows hold B: B v is the divergence against the vertex
    // functions, which sum to 1.
    const std::vector<double> solenoidal =
        nodal_field(d, 45, [](double x, double y, double z) { return V{x, y, -2 * z}; });
    const std::vector<double> stretch = nodal_field(d, 45, [](double x, double, double) { return V{x, 0, 0}; });
    double total = 0.0;
    for (std::int32_t b = 46; b <= 51; ++b) {
        EXPECT_NEAR(K.row_times(b, solenoidal), 0.0, 1e-12 * scale);
        total += K.row_times(b, stretch);
    }
    // The frustum's volume from its prism formula (reference_elements.hpp), to
    // the single-precision digits of the integration rule.
    EXPECT_NEAR(total, testing_support::distorted_wedge_volume, 1e-6 * testing_support::distorted_wedge_volume);
}

TEST(StepElementStiffness, PenaltyFormAddsTheVolumeChangeToSinglePrecisionViscousBlocks)
{
    const Mesh3D mesh = viscous_wedge();
    const auto task = solid_fixtures::mises_task();
    SolvData& mixed = mechanical_data(mesh, task);
    const ElementSystem M = stiffness(mixed, 1, 51);
    SolvData& d = mechanical_data(mesh, task, true);
    EXPECT_EQ(d.penaltyFactor, 1.0e7);
    d.penaltyFactor = 0.0;
    const ElementSystem P0 = stiffness(d, 1, 45);
    d.penaltyFactor = 1000.0;
    const ElementSystem P = stiffness(d, 1, 45);

    const double scale = largest_entry(M);
    using V = std::array<double, 3>;
    const std::vector<double> solenoidal =
        nodal_field(d, 45, [](double x, double y, double z) { return V{x, y, -2 * z}; });
    for (std::int32_t i = 1; i <= 45; ++i) {
        for (std::int32_t j = 1; j <= 45; ++j) {
            ASSERT_EQ(P(i, j), P(j, i));
            // 4/3 and 2/3 in single precision: a relative difference near 1e-8.
            EXPECT_NEAR(P0(i, j), M(i, j), 1e-7 * scale);
        }
        // The penalty term vanishes on a field without volume change.
        EXPECT_NEAR(P.row_times(i, solenoidal) - P0.row_times(i, solenoidal), 0.0, 1e-9 * 1000.0 * scale);
    }
    // ... and is 2/3 lambda (div test)(div trial) on one that has it.
    const std::vector<double> stretch = nodal_field(d, 45, [](double x, double, double) { return V{x, 0, 0}; });
    double work = 0.0, work0 = 0.0;
    for (std::int32_t i = 1; i <= 45; ++i) {
        work += stretch[static_cast<std::size_t>(i)] * P.row_times(i, stretch);
        work0 += stretch[static_cast<std::size_t>(i)] * P0.row_times(i, stretch);
    }
    const double penalty_work = f32(2.0 / 3.0) * 1000.0 * testing_support::distorted_wedge_volume;
    EXPECT_NEAR(work - work0, penalty_work, 1e-6 * penalty_work);
}

// A point with det J = -2.5 contributes what det J = +2.5 would: the mirrored
// element's matrix is the original's with the x rows and columns turned.
TEST(StepElementStiffness, TheOrientationOfTheNumberingDoesNotMatter)
{
    const auto task = solid_fixtures::mises_task();
    const ElementSystem K = stiffness(mechanical_data(viscous_wedge(), task), 1, 51);
    const ElementSystem Km = stiffness(mechanical_data(viscous_wedge(mirrored(testing_support::distorted_wedge())), task), 1, 51);
    const double scale = largest_entry(K);
    const auto sign = [](std::int32_t i) { return i <= ne ? -1.0 : 1.0; };
    for (std::int32_t i = 1; i <= 51; ++i)
        for (std::int32_t j = 1; j <= 51; ++j)
            ASSERT_NEAR(Km(i, j), sign(i) * sign(j) * K(i, j), 1e-12 * scale) << i << ", " << j;
}

struct CodeCase {
    std::int8_t code;
    std::vector<int> fixed;  // components 0 x, 1 y, 2 z
};

// Node 1 of the wedge carries the code; its current velocity in feSolution
// is (1, 0, -2).
TEST(StepElementStiffness, NodeCodesPrescribeTheirComponents)
{
    const Mesh3D mesh = viscous_wedge();
    const auto task = solid_fixtures::mises_task();
    SolvData& d0 = mechanical_data(mesh, task);
    const std::int32_t g = d0.feVrtxMap(1, 1);
    d0.feSolution(3 * g - 2) = 1.0;
    d0.feSolution(3 * g - 1) = 0.0;
    d0.feSolution(3 * g) = -2.0;
    const ElementSystem K = stiffness(d0, 1, 51);

    const std::vector<CodeCase> cases = {
        {0, {}},     {1, {}},        {9, {}},        {13, {}},     {63, {}},     {-3, {}},  {2, {1, 2}},
        {12, {1, 2}}, {66, {1, 2}},  {3, {0, 2}},    {4, {0, 1}},  {5, {0}},     {11, {0}}, {6, {1}},
        {7, {2}},    {71, {2}},      {8, {0, 1, 2}}, {10, {0, 1, 2}}, {74, {0, 1, 2}}, {73, {}}};
    for (const CodeCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        SolvData& d = kalvix::step::modSolvData();
        d.feNodeCode(g) = c.code;
        const ElementSystem F = stiffness(d, 1, 51);
        const int family = c.code >= 64 ? c.code - 64 : c.code;
        std::vector<double> value(52, 0.0);
        for (int comp : c.fixed)
            if (family == 10 || (family == 7 && comp == 2))
                value[static_cast<std::size_t>(comp * ne + 1)] = d.feSolution(3 * g - 2 + comp);
        std::set<std::int32_t> rows;
        for (int comp : c.fixed)
            rows.insert(comp * ne + 1);
        const double tol = 1e-8 * largest_entry(K);  // the regularisation may add 1e-9
        for (std::int32_t r = 1; r <= 51; ++r) {
            if (rows.count(r)) {
                for (std::int32_t j = 1; j <= 51; ++j)
                    if (j != r) {
                        EXPECT_EQ(F(r, j), 0.0);
                        EXPECT_EQ(F(j, r), 0.0);
                    }
                EXPECT_NEAR(F(r, r), K(r, r), tol);
                EXPECT_NEAR(F.rhs[static_cast<std::size_t>(r - 1)], K(r, r) * value[static_cast<std::size_t>(r)], tol);
                continue;
            }
            // The known values move to the right-hand side of the other rows.
            double moved = 0.0;
            for (std::int32_t f : rows)
                moved -= K(r, f) * value[static_cast<std::size_t>(f)];
            EXPECT_NEAR(F.rhs[static_cast<std::size_t>(r - 1)], moved, tol) << "row " << r;
        }
        d.feNodeCode(g) = 0;
    }
}

TEST(StepElementStiffness, RegularisationFollowsTheEigenvalueRatio)
{
    struct Case {
        double ratio;
        bool raised;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c : {Case{1.0e18, false}, Case{f32(1.0e19), true}, Case{1.0e20, true}, Case{inf, true},
                         Case{std::numeric_limits<double>::quiet_NaN(), false}}) {
        SCOPED_TRACE(c.ratio);
        for (const std::int32_t n : {45, 51}) {
            ElementSystem s(n);
            for (double& v : s.em)
                v = 2.0;
            kalvix::step::regularise_element(c.ratio, s.em.data(), n);
            for (std::int32_t i = 1; i <= n; ++i)
                for (std::int32_t j = 1; j <= n; ++j)
                    EXPECT_EQ(s(i, j), i == j && i <= 45 && c.raised ? 2.0 + f32(1.0e-9) : 2.0);
        }
    }
}

TEST(StepElementStiffness, EigenvalueRatioOfTheReturnedMatrix)
{
    // The base triangle held (code 8) leaves no rigid motion, so that even
    // the smallest eigenvalue is well above rounding level and LAPACK's
    // reference agrees closely.
    const Mesh3D mesh = viscous_wedge();
    SolvData& d = mechanical_data(mesh, solid_fixtures::mises_task());
    for (std::int32_t a = 1; a <= 3; ++a)
        d.feNodeCode(d.feVrtxMap(a, 1)) = 8;
    ElementSystem K = stiffness(d, 1, 51);
    std::vector<double> w(51), a = K.em;
    ASSERT_EQ(LAPACKE_dsyev(LAPACK_COL_MAJOR, 'N', 'U', 51, a.data(), 51, w.data()), 0);
    std::sort(w.begin(), w.end(), [](double u, double v) { return std::abs(u) > std::abs(v); });
    const double largest = std::abs(w.front()), smallest = std::abs(w.back());
    EXPECT_NEAR(d.feElemRatio(1), largest / smallest, 1e-9 * largest / smallest);
    EXPECT_LT(d.feElemRatio(1), 1.0e4);

    std::vector<double> eval(51);
    kalvix::step::eigenvalues_by_magnitude(51, K.em.data(), eval.data(), 1);
    EXPECT_EQ(K.em, stiffness(d, 1, 51).em);  // left as it was
    for (std::size_t i = 0; i < eval.size(); ++i) {
        EXPECT_NEAR(eval[i], w[i], 1e-12 * largest) << i;
        if (i > 0) {
            EXPECT_GE(std::abs(eval[i - 1]), std::abs(eval[i]));
        }
    }
}

TEST(StepElementStiffness, AspectIsTheHeightOverTheShortestBaseEdge)
{
    // Base edges 3, 4 and 5 in the x-y plane, node 4 6.0 above node 1.
    const ElementNodes nodes = testing_support::straight_element(
        {{0, 0, 1}, {3, 0, 1}, {0, 4, 1.5}, {0.5, 0.5, 7}, {3, 0, 7}, {0, 4, 7}}, testing_support::wedge15_edges);
    SolvData& d = mechanical_data(solid_fixtures::single_element(nodes), solid_fixtures::mises_task());
    double aspect = 0.0;
    kalvix::step::ELEM_STIFF_3D_ASPECT(d, 1, aspect);
    EXPECT_EQ(aspect, 2.0);
    stiffness(d, 1, 51);
    EXPECT_EQ(d.feElemAspect(1), 2.0);
}

// A node at z = 0 with normal (0, 0, 1), surface value 50 and viscosity 2 in
// an element whose vertices span a box of 2 x 2 x 3 (V = 6, the size scale
// 1/4 + 1/4 + 1/9, a penalty of 0.5 x 6 x 50 x 2 x 11/18): a contact node,
// or a free node on the wall of the profile (above the profile end, which
// zone_base places), is held along its normal; a free node on the end and a
// node of a prescribing code are not.  Two dies (3) and separate sections
// (7) hold it by the penalty of the volume alone, 0.5 x 6 x 50 x 2, in an
// element wholly above the (lower) die's plane; one that reaches down to
// that plane is held as under a single die.
TEST(StepElementStiffness, ContactPenaltyOnTheNodeNormal)
{
    const ElementNodes nodes = testing_support::straight_element(
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}, {2, 0, 3}, {0, 2, 3}}, testing_support::wedge15_edges);
    struct Case {
        std::int8_t code;
        double zone_base;
        bool held;
        std::int32_t process_type = 2;
        double scale = 0.25 + 0.25 + 1.0 / 9.0;
        double lower_die = 0.0;
    };
    for (const Case& c : std::vector<Case>{{9, -10.0, true},
                                           {73, -10.0, true},
                                           {9, 0.0, true},
                                           {8, -10.0, false},
                                           {1, -10.0, true},
                                           {65, -0.001, true},
                                           {1, 0.0, false},
                                           {65, 5.0, false},
                                           {9, -10.0, true, 3, 1.0, -0.1},
                                           {9, -10.0, true, 3},
                                           {1, -10.0, true, 7, 1.0, -0.1},
                                           {1, -10.0, true, 7}}) {
        SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(c.code) << ", zone_base " << c.zone_base
                                        << ", process type " << c.process_type << ", lower die " << c.lower_die);
        Mesh3D mesh = solid_fixtures::single_element(nodes);
        kalvix::model::SurfaceNode& s = solid_fixtures::make_surface_node(mesh, 1);
        s.nz = 1.0f;
        s.surfValue = 50.0f;
        mesh.grid.nodeCode(1) = c.code;
        mesh.result(1).rateDivisor = 2.0f;
        kalvix::elements::ExtrusionTask task = solid_fixtures::mises_task();
        task.zone_base = c.zone_base;
        task.process_type = c.process_type;
        task.zone_plane(1) = c.lower_die;
        const SolvData& d = mechanical_data(mesh, task);
        ElementSystem K(51);
        kalvix::step::ELEM_STIFF_3D_CONTACT(d, 1, K.em.data(), K.rhs.data(), 51);
        for (std::int32_t i = 1; i <= 51; ++i)
            for (std::int32_t j = 1; j <= 51; ++j)
                EXPECT_DOUBLE_EQ(K(i, j), i == 31 && j == 31 && c.held ? -300.0 * c.scale : 0.0);
    }
}

// The normal penalty grows with the pressure on the node, by |mean stress| /
// flow stress of its last pass where that exceeds 1, in compression or
// tension alike: the normal velocity it lets through grows with the stress
// that pushes the node on the tool, which the viscosity does not follow.  A
// node without a flow stress keeps the penalty of no pressure.
TEST(StepElementStiffness, ContactPenaltyGrowsWithThePressureOnTheNode)
{
    const ElementNodes nodes = testing_support::straight_element(
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}, {2, 0, 3}, {0, 2, 3}}, testing_support::wedge15_edges);
    struct Case {
        float mean_stress, flow_stress;
        double factor;
    };
    for (const Case& c : std::vector<Case>{{0.0f, 2.0f, 1.0},
                                           {-1.5f, 2.0f, 1.0},
                                           {-19.0f, 2.0f, 9.5},
                                           {6.0f, 2.0f, 3.0},
                                           {-6.0f, 0.0f, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "mean stress " << c.mean_stress << ", flow stress " << c.flow_stress);
        Mesh3D mesh = solid_fixtures::single_element(nodes);
        kalvix::model::SurfaceNode& s = solid_fixtures::make_surface_node(mesh, 1);
        s.nz = 1.0f;
        s.surfValue = 50.0f;
        mesh.grid.nodeCode(1) = 9;
        mesh.result(1).rateDivisor = 2.0f;
        mesh.result(1).meanStress = c.mean_stress;
        mesh.result(1).flowStress = c.flow_stress;
        const SolvData& d = mechanical_data(mesh, solid_fixtures::mises_task());
        ElementSystem K(51);
        kalvix::step::ELEM_STIFF_3D_CONTACT(d, 1, K.em.data(), K.rhs.data(), 51);
        EXPECT_DOUBLE_EQ(K(31, 31), -300.0 * (0.25 + 0.25 + 1.0 / 9.0) * c.factor);
    }
}

// The normal penalty holds a node alike in an element of any size: against
// the element's own viscous stiffness at the node (the diagonal of its
// velocity block, which falls with the element's size), it keeps one share in
// a wedge of 2 x 2 x 3, in one a hundred times smaller and in one ten times
// flatter, as the thin layer below the die is.  A penalty of the volume
// alone fell by 10^4 against it in the small wedge.
TEST(StepElementStiffness, ContactPenaltyKeepsItsShareOfTheViscousStiffnessAtEverySize)
{
    struct Case {
        const char* name;
        double size, height;
    };
    std::vector<double> shares;
    for (const Case& c : std::vector<Case>{{"2 x 2 x 3", 1.0, 3.0}, {"a hundredth", 0.01, 0.03}, {"flat", 1.0, 0.3}}) {
        SCOPED_TRACE(c.name);
        const double a = 2.0 * c.size, h = c.height;
        const ElementNodes nodes = testing_support::straight_element(
            {{0, 0, 0}, {a, 0, 0}, {0, a, 0}, {0, 0, h}, {a, 0, h}, {0, a, h}}, testing_support::wedge15_edges);
        Mesh3D mesh = solid_fixtures::single_element(nodes);
        kalvix::model::SurfaceNode& s = solid_fixtures::make_surface_node(mesh, 1);
        s.nz = 1.0f;
        s.surfValue = 50.0f;
        mesh.grid.nodeCode(1) = 9;
        for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
            mesh.result(k).rateDivisor = 2.0f;
        const SolvData& d = mechanical_data(mesh, solid_fixtures::mises_task());
        ElementSystem viscous(51), contact(51);
        kalvix::step::ELEM_STIFF_3D_MIXED(d, 1, viscous.em.data(), viscous.rhs.data(), 51);
        kalvix::step::ELEM_STIFF_3D_CONTACT(d, 1, contact.em.data(), contact.rhs.data(), 51);
        ASSERT_LT(viscous(31, 31), 0.0);
        shares.push_back(contact(31, 31) / viscous(31, 31));
    }
    EXPECT_NEAR(shares[1], shares[0], 1e-9 * shares[0]);
    // The flat wedge's viscous stiffness grows with 1 / height^2 as the
    // scale does: the share stays within a factor of two.
    EXPECT_GT(shares[2], 0.5 * shares[0]);
    EXPECT_LT(shares[2], 2.0 * shares[0]);
    EXPECT_GT(shares[0], 10.0);
}

// The local nodes of each wedge face, from the node positions: 1 z = -1,
// 2 z = +1, 3 L3 = 0, 4 L2 = 0, 5 L1 = 0.
const std::vector<std::set<std::int32_t>> face_nodes = {{1, 2, 3, 7, 8, 9},
                                                        {4, 5, 6, 13, 14, 15},
                                                        {1, 2, 4, 5, 8, 10, 11, 14},
                                                        {1, 3, 4, 6, 7, 10, 12, 13},
                                                        {2, 3, 5, 6, 9, 11, 12, 15}};

struct FrictionCase {
    std::string name;
    std::int8_t code;     // of every node
    std::int8_t special;  // of node 1 ... as far as it lies on the face
    float work;           // ptWork at every point
    float q;              // third frame value at every point
    double kappa;         // expected tau / T; 0: the face adds nothing
};

// A face of each type on the reference wedge: flow stress 2, friction 0.5,
// sliding value 0.5 below 0.1 x extrusion velocity 10, so T = 1.
TEST(StepElementStiffness, FrictionOverEachFaceType)
{
    const double m = f32(0.5), sigma = 2.0, T = f32(0.1) * 10.0;
    const auto tau = [&](double pi) {
        return sigma * m * (f32(0.2) + f32(0.8) * (1.0 - std::exp(-1.25 * pi / (f32(1.73) * sigma))));
    };
    const double damped = 3.0 * (1.0 - std::exp(-80.0 * std::abs(double(f32(0.1)))));
    const std::vector<FrictionCase> cases = {
        {"tension: no pressure", 4, 4, 1.0f, 0.0f, tau(0.0) / T},
        {"pressure", 7, 7, -3.0f, 0.0f, tau(3.0) / T},
        {"pressure damped near the axis plane", 9, 9, -3.0f, 0.1f, tau(damped) / T},
        {"not damped off contact", 8, 8, -3.0f, 0.1f, tau(3.0) / T},
        {"not damped past 0.15", 9, 73, -3.0f, 0.2f, tau(3.0) / T},
        {"free node on the face", 4, 5, -3.0f, 0.0f, 0.0},
        {"free node 69", 4, 69, -3.0f, 0.0f, 0.0},
        {"no friction code", 2, 2, -3.0f, 0.0f, 0.0},
    };
    const auto& rules = tables().FR_WEDGE15;
    for (std::int8_t type = 1; type <= 5; ++type) {
        const std::set<std::int32_t>& nodes = face_nodes[static_cast<std::size_t>(type - 1)];
        const std::int8_t points = type <= 2 ? 7 : 9;
        double weights = 0.0;
        for (std::int32_t p = 1; p <= points; ++p)
            weights += rules(type).weights(p);
        for (const FrictionCase& c : cases) {
            SCOPED_TRACE("face " + std::to_string(type) + ": " + c.name);
            Mesh3D mesh = solid_fixtures::single_element(testing_support::reference_wedge());
            for (std::int32_t k = 1; k <= 15; ++k) {
                mesh.grid.nodeCode(k) = c.code;
                mesh.result(k).flowStress = static_cast<float>(sigma);
                kalvix::model::SurfaceNode& s = solid_fixtures::make_surface_node(mesh, k);
                s.friction = static_cast<float>(m);
                s.dvp = 0.5f;
            }
            // The special code sits on a node of the face.
            mesh.grid.nodeCode(*nodes.begin()) = c.special;
            solid_fixtures::add_contact_face(mesh, 1, type, points, {1.0f, c.q, c.work});
            auto task = solid_fixtures::mises_task();
            task.extrusion_velocity = 10.0;
            const SolvData& d = mechanical_data(mesh, task);
            ElementSystem K(51);
            kalvix::step::ELEM_STIFF_3D_FRICTION(d, 1, K.em.data(), K.rhs.data(), 51);

            // On each component sum_ab kappa N_a N_b (-W) = -kappa sum W, the
            // shape functions of the face's nodes summing to 1.
            double total = 0.0;
            for (std::int32_t i = 1; i <= 51; ++i)
                for (std::int32_t j = 1; j <= 51; ++j) {
                    if (K(i, j) == 0.0)
                        continue;
                    total += K(i, j);
                    const std::int32_t a = (i - 1) % 15 + 1, b = (j - 1) % 15 + 1;
                    EXPECT_TRUE(nodes.count(a) && nodes.count(b) && (i - 1) / 15 == (j - 1) / 15 && i <= 45);
                    EXPECT_EQ(K(i, j), K(j, i));
                }
            // The shape functions of the rule sum to 1 to single precision.
            EXPECT_NEAR(total, -3.0 * c.kappa * weights, 1e-6 * std::abs(c.kappa));
            if (c.kappa == 0.0) {
                EXPECT_EQ(total, 0.0);
            }
        }
    }
}

// The friction stress of a face sliding as a whole at the speed u, its
// sliding value: the force the term puts against the sliding, over the face's
// area.  It never exceeds m k (k the flow stress, the shear yield stress),
// grows with u up to a tenth of the ram speed and holds m k share(pressure)
// from there on; m = 1 sticks no harder than the material shears.
TEST(StepElementStiffness, FrictionStressNeverExceedsTheFactorTimesTheShearYield)
{
    const double k = 40.0, v_ram = 10.0, u0 = f32(0.1) * v_ram;
    const auto& rules = tables().FR_WEDGE15;
    struct Case {
        double m, u, pressure;
    };
    std::vector<Case> cases;
    for (const double m : {0.1, 1.0})
        for (const double u : {1e-4 * u0, 0.5 * u0, u0, 3.0 * u0, 1e3 * u0})
            for (const double pressure : {0.0, 0.5 * k, 1e3 * k})
                cases.push_back({m, u, pressure});
    for (std::int8_t type : {1, 3}) {
        const std::int8_t points = type <= 2 ? 7 : 9;
        double area = 0.0;
        for (std::int32_t p = 1; p <= points; ++p)
            area += rules(type).weights(p);
        for (const Case& c : cases) {
            SCOPED_TRACE("face " + std::to_string(type) + ", m " + std::to_string(c.m) + ", u " +
                         std::to_string(c.u) + ", pressure " + std::to_string(c.pressure));
            Mesh3D mesh = solid_fixtures::single_element(testing_support::reference_wedge());
            for (std::int32_t n = 1; n <= 15; ++n) {
                mesh.grid.nodeCode(n) = 7;
                mesh.result(n).flowStress = static_cast<float>(k);
                kalvix::model::SurfaceNode& s = solid_fixtures::make_surface_node(mesh, n);
                s.friction = static_cast<float>(c.m);
                s.dvp = static_cast<float>(c.u);
            }
            solid_fixtures::add_contact_face(mesh, 1, type, points, {1.0f, 0.0f, static_cast<float>(-c.pressure)});
            auto task = solid_fixtures::mises_task();
            task.extrusion_velocity = v_ram;
            const SolvData& d = mechanical_data(mesh, task);
            ElementSystem K(51);
            kalvix::step::ELEM_STIFF_3D_FRICTION(d, 1, K.em.data(), K.rhs.data(), 51);

            // Every node slides at u along x: the force on the x rows.
            double force = 0.0;
            for (std::int32_t i = 1; i <= 15; ++i)
                for (std::int32_t j = 1; j <= 15; ++j)
                    force += K(i, j) * c.u;
            const double stress = std::abs(force) / area;
            const double m = f32(c.m), u = f32(c.u);
            const double share = f32(0.2) + f32(0.8) * (1.0 - std::exp(-1.25 * c.pressure / (f32(1.73) * k)));
            const double expected = m * k * share * std::min(1.0, u / u0);
            EXPECT_NEAR(stress, expected, 1e-6 * m * k);
            EXPECT_LE(stress, m * k * (1.0 + 1e-6));
            EXPECT_DOUBLE_EQ(kalvix::step::sliding_friction_stress(k, m, c.pressure), m * k * share);
            if (c.u >= u0 && c.pressure > 100.0 * k) {
                EXPECT_NEAR(stress, m * k, 1e-6 * m * k);
            }
        }
    }
}

// The nodal variant that nothing calls: area, mean pressure and the node
// blocks of the friction codes.
TEST(StepElementStiffness, NodalFrictionVariant)
{
    Mesh3D mesh = solid_fixtures::single_element(testing_support::reference_wedge());
    for (std::int32_t k = 1; k <= 15; ++k) {
        mesh.grid.nodeCode(k) = 2;
        mesh.result(k).flowStress = 2.0f;
        kalvix::model::SurfaceNode& s = solid_fixtures::make_surface_node(mesh, k);
        s.friction = 0.25f;
        s.dvp = k == 14 ? 20.0f : 0.0f;
    }
    mesh.grid.nodeCode(4) = 7;
    mesh.grid.nodeCode(14) = 68;
    solid_fixtures::add_contact_face(mesh, 1, 2, 7, {3.0f, 0.9f, -4.0f});  // face z = +1
    auto task = solid_fixtures::mises_task();
    task.extrusion_velocity = 5.0;
    const SolvData& d = mechanical_data(mesh, task);
    ElementSystem K(51);
    kalvix::step::ELEM_FRICTION_3D_NODAL(d, 1, K.em.data(), K.rhs.data(), 51);

    double weights = 0.0;
    for (std::int32_t p = 1; p <= 7; ++p)
        weights += tables().FR_WEDGE15(2).weights(p);
    const double S = 3.0 * weights;  // the pressure over it is 4
    const double tau = 2.0 * f32(0.25) * (f32(0.05) + f32(0.95) * (1.0 - std::exp(-1.25 * 4.0 / (f32(1.73) * 2.0))));
    for (std::int32_t i = 1; i <= 51; ++i)
        for (std::int32_t j = 1; j <= 51; ++j) {
            const std::int32_t a = (i - 1) % 15 + 1, b = (j - 1) % 15 + 1;
            double expected = 0.0;
            if (i <= 45 && j <= 45 && a == b && (a == 4 || a == 14))
                expected = -S * tau / (a == 4 ? 5.0 : 20.0);
            EXPECT_NEAR(K(i, j), expected, 1e-14) << i << ", " << j;
        }
}

}  // namespace
