// Area factors of the contact faces and the surface-node count.
#include "kalvix/elements/contact_surface.hpp"

#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kalvix::elements::CALC_KON_EL;
using kalvix::elements::FaceRuleTable;
using kalvix::elements::N_POV_NOD;
using testing_support::Mesh3D;

using V3 = std::array<double, 3>;

// Takes a global node number counted from 1, as `grid.node(k, e)` returns it, not a position
// within an element.
V3 at(const Mesh3D& mesh, std::int32_t node)
{
    const auto& p = mesh.grid.coord(node);
    return {p.x, p.y, p.z};
}
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Length of u x v, which is the area of the parallelogram that u and v span; `face_area` halves
// it.
double cross_length(const V3& u, const V3& v)
{
    const V3 w = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

// The area of a flat face from its corners, in the cyclic order of the face
// rule's node list: half the cross product of the diagonals (of two sides for
// a triangle).
double face_area(const Mesh3D& mesh, std::int32_t e, const kalvix::elements::FaceRule& rule)
{
    // Eight nodes mean a quadrilateral with its corners at positions 1 to 4, and any other size is
    // taken as a triangle with corners 1 to 3. For the unit square (0,0), (1,0), (1,1), (0,1) the
    // diagonals are (1,1) and (-1,1), their cross product is 2 and the area 1. Corners listed out
    // of cyclic order would pair two sides instead and give a wrong area.
    const bool quad = rule.face_nodes.size() == 8;
    auto corner = [&](int k) { return at(mesh, mesh.grid.node(rule.face_nodes(k), e)); };
    if (quad)
        return 0.5 * cross_length(sub(corner(3), corner(1)), sub(corner(4), corner(2)));
    return 0.5 * cross_length(sub(corner(2), corner(1)), sub(corner(3), corner(1)));
}

// Chooses by element kind between the same two tables that `run` hands to CALC_KON_EL, so the
// weights used in the sum belong to the points at which the factors were computed.
const FaceRuleTable& rules_of(const Mesh3D& mesh, std::int32_t e)
{
    const auto& t = testing_support::built_element_tables();
    return mesh.grid.is_wedge(e) ? t.FR_WEDGE15 : t.FR_TETRA10;
}

// Fills the `ptMeasure` values of the mesh in place, so it has to come before any of them is read.
void run(Mesh3D& mesh)
{
    const auto& t = testing_support::built_element_tables();
    EXPECT_EQ(CALC_KON_EL(mesh, t.FR_WEDGE15, t.FR_TETRA10), 0);
}

TEST(CalcKonEl, FactorsTimesWeightsGiveEveryFaceArea)
{
    struct Case {
        const char* what;
        Mesh3D mesh;
    };
    Case cases[] = {
        {"reference wedge", testing_support::single_element_mesh(testing_support::reference_wedge())},
        {"distorted wedge", testing_support::single_element_mesh(testing_support::distorted_wedge())},
        {"reference tetrahedron", testing_support::single_element_mesh(testing_support::reference_tetra())},
        {"distorted tetrahedron", testing_support::single_element_mesh(testing_support::distorted_tetra())},
        {"distorted block", testing_support::mesh_of_block(
                                testing_support::make_wedge_block(2, 2, 2, {3.0, 2.0, 5.0, 0.2, 7}), {0.0, 0.0, 100.0})},
    };
    for (Case& c : cases) {
        run(c.mesh);
        // Without contact faces the loop below would check nothing and the case would pass
        // unnoticed.
        ASSERT_GT(c.mesh.contCount, 0);
        for (std::int32_t g = 1; g <= c.mesh.contCount; ++g) {
            const auto& face = c.mesh.contElem(g);
            const auto& rule = rules_of(c.mesh, face.elem)(face.face);
            // The floor 1e-5 under the root taken out again: sqrt(1 + 1e-5) would
            // hide a fault of 5e-6 on a unit face.
            double area = 0.0;
            // A stored factor is f = sqrt(J^2 + 1e-5), with J the area factor proper, so sqrt(f^2
            // - 1e-5) gives J back, and the sum of J times weight is the face area. J must stay
            // well above zero: f is rounded to 32 bits, and on a collapsed face the difference
            // could fall below zero and make the sum NaN.
            for (std::int32_t p = 1; p <= face.pointCount; ++p) {
                const double f = face.ptMeasure(p);
                area += std::sqrt(f * f - platform::f32(1.0e-5)) * rule.weights(p);
            }
            const double exact = face_area(c.mesh, face.elem, rule);
            // 32-bit factors and rules with single-precision digits.
            EXPECT_NEAR(area, exact, 1e-6 * exact) << c.what << ", face type " << int(face.face);
        }
    }
}

TEST(CalcKonEl, DegenerateFaceGetsTheFloor)
{
    // With all nodes in one point the face tangents vanish, J is 0 and the factor is the root of
    // the floor alone, about 0.00316. The comparison is exact, so the floor must be the 32-bit
    // 1e-5 and the root must be rounded to float last.
    Mesh3D mesh = testing_support::single_element_mesh(testing_support::distorted_wedge());
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        mesh.grid.coord(n) = {2.0, 2.0, 2.0};
    run(mesh);
    for (std::int32_t g = 1; g <= mesh.contCount; ++g)
        for (std::int32_t p = 1; p <= mesh.contElem(g).pointCount; ++p)
            EXPECT_EQ(mesh.contElem(g).ptMeasure(p), static_cast<float>(std::sqrt(platform::f32(1.0e-5))));
}

TEST(CalcKonElDeath, FaceOutsideTheTablesStopsNamingIt)
{
    // Type 5 is valid for a wedge but not for a tetrahedron, so the limit has to follow the
    // element kind. The messages are matched as substrings, which lets the last one leave out its
    // ending.
    const struct {
        bool wedge;
        std::int8_t type;
        const char* message;
    } cases[] = {
        {true, 6, "CALC_KON_EL: contact face 2 of element 1 has the face type 6, outside 1..5 of a wedge"},
        {false, 5, "CALC_KON_EL: contact face 2 of element 1 has the face type 5, outside 1..4 of a tetrahedron"},
        {true, 0, "CALC_KON_EL: contact face 2 of element 1 has the face type 0"},
    };
    for (const auto& c : cases) {
        Mesh3D mesh = testing_support::single_element_mesh(c.wedge ? testing_support::distorted_wedge()
                                                                    : testing_support::distorted_tetra());
        mesh.elemFaces(1).faceLocal(2) = c.type;
        const auto& t = testing_support::built_element_tables();
        // The statement runs in a child process, which must end with exit code 1 and print the
        // message to stderr; the mesh of this process stays as it was.
        EXPECT_EXIT(CALC_KON_EL(mesh, t.FR_WEDGE15, t.FR_TETRA10), testing::ExitedWithCode(1),
                    testing::HasSubstr(c.message));
    }
    // A fresh mesh keeps its valid face types, so the contact face number 9 is the one wrong entry
    // when the element has five contact faces.
    Mesh3D mesh = testing_support::single_element_mesh(testing_support::distorted_wedge());
    mesh.elemFaces(1).faceContElem(3) = 9;
    const auto& t = testing_support::built_element_tables();
    EXPECT_EXIT(CALC_KON_EL(mesh, t.FR_WEDGE15, t.FR_TETRA10), testing::ExitedWithCode(1),
                testing::HasSubstr("CALC_KON_EL: element 1 names contact face 9, outside 1..5"));
}

TEST(NPovNod, CountsTheSurfaceNodes)
{
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 3, 2));
    EXPECT_EQ(N_POV_NOD(mesh.grid), mesh.surfCount);
    // Codes 0 and 64 both mean a node off the surface: the 64 alone, which may accompany any code,
    // must not make a node count.
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        mesh.grid.nodeCode(n) = static_cast<std::int8_t>(n % 2 ? 0 : 64);
    EXPECT_EQ(N_POV_NOD(mesh.grid), 0);
    mesh.grid.nodeCode(3) = 65;
    // As an 8-bit pattern -128 has just the top bit set, so neither a test for codes above 64 nor
    // one of the low six bits would count it. With the 65 of node 3 the count is 2.
    mesh.grid.nodeCode(4) = -128;
    EXPECT_EQ(N_POV_NOD(mesh.grid), 2);
}

}  // namespace
