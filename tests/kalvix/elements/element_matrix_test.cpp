// The numbering of unknowns (ELEM_NODES) and the dispatch of the element
// matrix by problem kind (ELEM_MATRIX).
#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/heat_element.hpp"
#include "kalvix/elements/mechanical_element.hpp"
#include "kalvix/elements/section_element.hpp"
#include "platform/f32.hpp"
#include "grid_fixtures.hpp"
#include "support/solid_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kalvix::elements::ELEM_MATRIX;
using kalvix::elements::ELEM_NODES;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using platform::Matrix1;

std::vector<std::int32_t> numbered(const Matrix1<std::int32_t>& conn, std::int32_t N, std::int32_t element,
                                   std::int32_t n, std::int32_t kind, std::int32_t corners = 6)
{
    std::vector<std::int32_t> eq(static_cast<std::size_t>(n), 99);  // every entry is set
    EXPECT_EQ(ELEM_NODES(eq.data(), conn, N, static_cast<std::int32_t>(conn.rows()), corners,
                         static_cast<std::int32_t>(conn.cols()), element, n, kind),
              0);
    return eq;
}

TEST(ElemNodes, VelocityBlocksPressuresAndSigns)
{
    // N = 1000 nodes, 400 corners; the first node 17, the seventh stored as
    // -950 (its last occurrence), the second corner as -2.
    Matrix1<std::int32_t> conn(15, 2);
    const std::vector<std::int32_t> wedge = {17, -2, 3, 4, 5, 6, -950, 408, 409, 410, 411, 412, 413, 414, 415};
    for (std::int32_t k = 1; k <= 15; ++k)
        conn(k, 2) = wedge[static_cast<std::size_t>(k - 1)];
    const std::vector<std::int32_t> eq = numbered(conn, 1000, 2, 51, kalvix::elements::kind_flow);
    const auto at = [&](int i) { return eq[static_cast<std::size_t>(i - 1)]; };
    EXPECT_EQ(at(1), 17);
    EXPECT_EQ(at(16), 1017);
    EXPECT_EQ(at(31), 2017);
    EXPECT_EQ(at(46), 3017);
    EXPECT_EQ(at(7), -950);
    EXPECT_EQ(at(22), -1950);
    EXPECT_EQ(at(37), -2950);
    EXPECT_EQ(at(2), -2);
    EXPECT_EQ(at(47), -3002);
    for (int a = 1; a <= 6; ++a)  // the pressures of local nodes 1 to 6 only
        EXPECT_EQ(std::abs(at(45 + a)), 3000 + std::abs(wedge[static_cast<std::size_t>(a - 1)]));

    // Velocity-only numbering: the same 45 positions, no pressures.
    const std::vector<std::int32_t> v = numbered(conn, 1000, 2, 51, kalvix::elements::kind_velocity_only);
    EXPECT_EQ(std::vector<std::int32_t>(v.begin(), v.begin() + 45), std::vector<std::int32_t>(eq.begin(), eq.begin() + 45));
    EXPECT_EQ(std::vector<std::int32_t>(v.begin() + 45, v.end()), std::vector<std::int32_t>(6, 0));

    // Another kind leaves the list at 0.
    EXPECT_EQ(numbered(conn, 1000, 2, 51, 7), std::vector<std::int32_t>(51, 0));
}

TEST(ElemNodes, EachElementOfAMixedMeshByItsFifteenthEntry)
{
    const Mesh3D mesh = solid_fixtures::wedge_and_tetrahedron();
    const std::int32_t N = mesh.grid.nodeCount;
    struct Case {
        std::int32_t element, kind, n, filled;
    };
    const Case cases[] = {{1, 1, 51, 51}, {2, 1, 51, 34}, {1, 3, 15, 15}, {2, 3, 15, 10}, {2, 2, 51, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE("element " + std::to_string(c.element) + ", kind " + std::to_string(c.kind));
        const std::vector<std::int32_t> eq = numbered(mesh.grid.conn, N, c.element, c.n, c.kind);
        const std::int32_t m = c.element == 1 ? 15 : 10;
        for (std::int32_t i = 1; i <= c.n; ++i) {
            const std::int32_t e = eq[static_cast<std::size_t>(i - 1)];
            if (i > c.filled || (c.kind == 2 && (i - 1) % 15 >= m)) {
                EXPECT_EQ(e, 0) << i;  // past the element's unknowns, or an empty position of kind 2
                continue;
            }
            const std::int32_t block = c.kind == 3 ? 0 : (i - 1) / (c.kind == 2 ? 15 : m);
            const std::int32_t local = c.kind == 3 ? i : (i - 1) % (c.kind == 2 ? 15 : m) + 1;
            EXPECT_EQ(e, block * N + mesh.grid.conn(local, c.element)) << i;
        }
    }
}

TEST(ElemNodes, AGridOfTenNodesPerElementHoldsTetrahedraOnly)
{
    // Ten entries per element: there is no fifteenth entry to test, and
    // reading one would read the next element.
    Matrix1<std::int32_t> conn(10, 2);
    for (std::int32_t e = 1; e <= 2; ++e)
        for (std::int32_t k = 1; k <= 10; ++k)
            conn(k, e) = 10 * (e - 1) + k;
    const std::vector<std::int32_t> flow = numbered(conn, 20, 1, 51, kalvix::elements::kind_flow, 4);
    EXPECT_EQ(std::count(flow.begin(), flow.end(), 0), 51 - 34);
    EXPECT_EQ(flow[33], 60 + 4);  // the pressure of the fourth corner
    const std::vector<std::int32_t> heat = numbered(conn, 20, 2, 15, kalvix::elements::kind_heat, 4);
    EXPECT_EQ(std::vector<std::int32_t>(heat.begin(), heat.begin() + 10),
              (std::vector<std::int32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(std::count(heat.begin(), heat.end(), 0), 5);
}

// --- Dispatch -------------------------------------------------------------------

struct System {
    std::int32_t n;
    std::vector<std::int32_t> eq;
    std::vector<double> K, F;
    explicit System(std::int32_t size)
        : n(size), eq(static_cast<std::size_t>(size), 77), K(static_cast<std::size_t>(size * size), 5.0),
          F(static_cast<std::size_t>(size), 5.0)
    {
    }
    void clear()
    {
        std::fill(K.begin(), K.end(), 0.0);
        std::fill(F.begin(), F.end(), 0.0);
    }
};

System element_matrix(std::int32_t n, std::int32_t element, std::int32_t kind, const Mesh3D& mesh,
                      const ExtrusionTask& task)
{
    const auto& t = testing_support::built_element_tables();
    const kalvix::elements::ElementTypeTable& types = kind >= 4 ? t.ET_TRI6_7 : t.ET_WEDGE15;
    System s(n);
    EXPECT_EQ(ELEM_MATRIX(n, element, s.eq.data(), kind, mesh, s.K.data(), s.F.data(), types, t.FR_WEDGE15, task), 0);
    return s;
}

TEST(ElemMatrix, KindsWithoutTermsGiveAZeroSystemAndLeaveTheList)
{
    const Mesh3D mesh = solid_fixtures::wedge_and_tetrahedron();
    const ExtrusionTask task = solid_fixtures::mises_task();
    for (const std::int32_t kind : {0, 2, 7, 99, -1}) {
        const System s = element_matrix(51, 1, kind, mesh, task);
        EXPECT_EQ(s.K, std::vector<double>(51 * 51, 0.0)) << kind;
        EXPECT_EQ(s.F, std::vector<double>(51, 0.0)) << kind;
        EXPECT_EQ(s.eq, std::vector<std::int32_t>(51, 77)) << kind;
    }
}

// Section grids of one triangle each, grid g scaled by g, with the node kinds
// 1 (value 0) at node 1 and 2 (value 1) at node 2.
ExtrusionTask task_with_sections(std::int32_t grids)
{
    ExtrusionTask task = solid_fixtures::mises_task();
    task.sections.assign(grids);
    for (std::int32_t g = 1; g <= grids; ++g) {
        const double s = g;
        kalvix::contour::Grid2D grid = grid_fixtures::grid2d_of(
            {{0, 0}, {2 * s, 0}, {0, s}, {0, s / 2}, {s, 0}, {s, s / 2}});
        grid.element_count = 1;
        grid.nodes_per_element = 6;
        grid.vertex_count = 3;
        grid.vertices_per_element = 3;
        grid.connectivity.assign(6, 1);
        for (std::int32_t k = 1; k <= 6; ++k)
            grid.connectivity(k, 1) = k;
        grid.node_kind.assign(6);
        grid.node_kind(1) = 65;
        grid.node_kind(2) = 66;
        task.sections(g) = grid;
    }
    task.section_factor = 2.5;
    return task;
}

TEST(ElemMatrix, SectionProblemsOnTheirGridWithTheirSource)
{
    struct Case {
        std::int32_t kind;
        std::int16_t zone_count, section_count;
        std::int32_t grid;
        double source;
    };
    const Case cases[] = {{4, 2, 2, 1, 1.0},   {5, 2, 2, 2, 1.0},   {6, 3, 4, 3, 1.0},   {100, 2, 2, 2, 2.5},
                          {100, 3, 2, 3, 2.5}, {100, 2, 3, 3, 2.5}, {100, 2, 4, 4, 2.5}};
    const Mesh3D mesh;
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", section count " + std::to_string(c.section_count));
        ExtrusionTask task = task_with_sections(4);
        task.zone_count = c.zone_count;
        task.section_count = c.section_count;
        const System s = element_matrix(6, 1, c.kind, mesh, task);

        System expected(6);
        expected.clear();
        const kalvix::contour::Grid2D& grid = task.sections(c.grid);
        kalvix::elements::ELEM_2D(1, 6, testing_support::built_element_tables().ET_TRI6_7, expected.K.data(),
                                  expected.F.data(), grid, c.source);
        kalvix::elements::ELEM_2D_BC(1, 6, grid, expected.K.data(), expected.F.data());
        EXPECT_EQ(s.K, expected.K);
        EXPECT_EQ(s.F, expected.F);
        EXPECT_EQ(s.eq, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    }
}

TEST(ElemMatrixDeathTest, SectionProblemWithoutItsGrid)
{
    ExtrusionTask task = task_with_sections(4);
    task.section_count = 5;
    const Mesh3D mesh;
    EXPECT_EXIT(element_matrix(6, 1, 100, mesh, task), testing::ExitedWithCode(1),
                "ELEM_MATRIX: the section problem 100 needs section grid 5, the task holds 4");
}

// The mixed mesh with a contact face on each element whose nodes are contact
// nodes (code 9) with a normal and a surface value, and a top node of the
// wedge with prescribed velocities.
Mesh3D contact_model()
{
    Mesh3D mesh = solid_fixtures::wedge_and_tetrahedron();
    solid_fixtures::set_velocities(mesh, [](double x, double y, double z) {
        return std::array<double, 3>{0.1 * x, 0.2 * y, -1.0 - 0.3 * z};
    });
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k) {
        mesh.result(k).temperature = static_cast<float>(300 + k);
        mesh.result(k).rateDivisor = 2.0f;
    }
    // Wedge face 3 (local 1, 2, 5, 4, 8, 11, 14, 10) and tetrahedron face 2
    // (local 1, 4, 2, 9, 8, 5 of the tetrahedron: nodes 5, 7, 4, 17, 18, 15).
    for (const std::int32_t k : {1, 2, 5, 4, 9, 12, 15, 11, 7, 17, 18}) {
        mesh.grid.nodeCode(k) = k <= 7 ? 73 : 9;
        auto& s = solid_fixtures::make_surface_node(mesh, k);
        s.friction = 0.4f;
        s.dvp = 3.0f;
        s.nx = 0.6f;
        s.ny = 0.8f;
        s.surfValue = 50.0f;
    }
    mesh.grid.nodeCode(6) = 74;  // a corner that keeps its velocity
    solid_fixtures::add_contact_face(mesh, 1, 3, 9, {2.0f, 0.0f, -5.0f});
    solid_fixtures::add_contact_face(mesh, 2, 2, 7, {1.0f, 0.5f, -5.0f});
    return mesh;
}

ExtrusionTask contact_task()
{
    ExtrusionTask task = solid_fixtures::mises_task();
    task.extrusion_velocity = 10.0;
    task.slide_frac = platform::f32(0.05);
    task.slide_rest = 1.0 - task.slide_frac;
    task.zone_plane(1) = 1.5;  // the wedge lies below the zone limit, the apex above
    task.z_max = 2.0;
    task.temp_third = 2000.0;
    task.temp_tool = 400.0;
    return task;
}

TEST(ElemMatrix, FlowTermsOfWedgesAndTetrahedra)
{
    const auto& t = testing_support::built_element_tables();
    const ExtrusionTask task = contact_task();
    for (const bool faces : {false, true}) {
        SCOPED_TRACE(faces ? "with contact faces" : "without contact faces");
        Mesh3D mesh = contact_model();
        if (!faces)
            for (auto& list : mesh.elemFaces)
                list.faceCount = 0;

        // Wedge: viscous and pressure terms, friction and contact, then the
        // prescribed velocities.
        const System wedge = element_matrix(51, 1, 1, mesh, task);
        System expected(51);
        expected.clear();
        kalvix::elements::ELEM_INTEGRATE(1, 51, t.ET_WEDGE15, mesh, expected.K.data(), task);
        if (faces) {
            kalvix::elements::ELEM_FRICTION(1, 51, mesh, t.FR_WEDGE15, expected.K.data(), task);
            kalvix::elements::ELEM_CONTACT(1, 51, mesh, expected.K.data(), task.zone_base);
        }
        kalvix::elements::ELEM_APPLY_BC(1, 51, mesh, expected.K.data(), expected.F.data());
        EXPECT_EQ(wedge.K, expected.K);
        EXPECT_EQ(wedge.F, expected.F);

        // Tetrahedron: its own tables and 34 unknowns, friction without the
        // normal contact term.
        const System tetra = element_matrix(51, 2, 1, mesh, task);
        expected.clear();
        kalvix::elements::ELEM_INTEGRATE(2, 51, t.ET_TETRA10, mesh, expected.K.data(), task);
        if (faces)
            kalvix::elements::ELEM_FRICTION(2, 51, mesh, t.FR_TETRA10, expected.K.data(), task);
        kalvix::elements::ELEM_APPLY_BC(2, 51, mesh, expected.K.data(), expected.F.data());
        EXPECT_EQ(tetra.K, expected.K);
        EXPECT_EQ(tetra.F, expected.F);
        for (std::int32_t j = 1; j <= 51; ++j)
            for (std::int32_t i = 35; i <= 51; ++i)
                ASSERT_EQ(tetra.K[static_cast<std::size_t>((j - 1) * 51 + i - 1)], 0.0);
        EXPECT_EQ(std::count(tetra.eq.begin(), tetra.eq.end(), 0), 51 - 34);
    }
}

TEST(ElemMatrix, HeatTermsOfWedgesAndTetrahedra)
{
    const auto& t = testing_support::built_element_tables();
    const ExtrusionTask task = contact_task();
    const Mesh3D mesh = contact_model();
    struct Case {
        std::int32_t element;
        const kalvix::elements::ElementTypeTable& types;
        const kalvix::elements::FaceRuleTable& faces;
        std::int32_t m;
    };
    const Case cases[] = {{1, t.ET_WEDGE15, t.FR_WEDGE15, 15}, {2, t.ET_TETRA10, t.FR_TETRA10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE("element " + std::to_string(c.element));
        const System s = element_matrix(15, c.element, 3, mesh, task);
        System expected(15);
        expected.clear();
        kalvix::elements::ELEM_HEAT(c.element, 15, c.types, mesh, expected.K.data(), expected.F.data(), task);
        kalvix::elements::ELEM_HEAT_FACE(c.element, 15, mesh, c.faces, expected.K.data(), expected.F.data(), task);
        kalvix::elements::ELEM_HEAT_BC(c.element, 15, mesh, expected.K.data(), expected.F.data(), task);
        EXPECT_EQ(s.K, expected.K);
        EXPECT_EQ(s.F, expected.F);
        EXPECT_EQ(std::count(s.eq.begin(), s.eq.end(), 0), 15 - c.m);
        // The apex of the tetrahedron (z = 2 = z_max) keeps its temperature.
        if (c.element == 2) {
            EXPECT_DOUBLE_EQ(s.F[3] / s.K[3 * 15 + 3], 307.0);
        }
    }
}

}  // namespace
