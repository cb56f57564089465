// The direct solution SOL_DEF: numbering and marks, sizing against what the
// frontal solver does, the write-back of every mode and its change norms,
// against LAPACK's solution of the same element systems.
#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/step/sol_def.hpp"
#include "platform/f32.hpp"
#include "support/element_problems.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"
#include "support/scratch_dir.hpp"
#include "support/section_grids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::step::DirectSolveReport;
using kalvix::step::sol_def_with;
using kalvix::step::SOL_DEF;
using testing_support::Mesh3D;

using testing_support::built_element_tables;

// The nodal fields are 32-bit reals; the frontal solver's 64-bit front
// (front_solve.hpp) adds next to nothing: a few hundred units of the last
// place of a float, relative to the largest value, cover both.
constexpr double front_tolerance = 200.0 * std::numeric_limits<float>::epsilon();

ExtrusionTask task_for_tests()
{
    ExtrusionTask task = testing_support::mises_task();
    task.band_memory = 512000000;
    task.band_scale = 1.0;
    task.temp_billet = 1.0e6;  // bounds of the temperatures far away
    task.temp_tool = -1.0e6;
    return task;
}

// The element lists of a problem through ELEM_NODES, as the solution numbers it.
struct Numbering {
    const platform::Matrix1<std::int32_t>& lists;
    std::int32_t nodes, corners_per_element, elements, mode;

    static Numbering of(const Mesh3D& mesh, std::int32_t mode)
    {
        return {mesh.grid.conn, mesh.grid.nodeCount, mesh.grid.elemCorners, mesh.grid.elemCount, mode};
    }
    void operator()(std::int32_t ncn, std::int32_t e, std::int32_t* list) const
    {
        kalvix::elements::ELEM_NODES(list, lists, nodes, static_cast<std::int32_t>(lists.rows()), corners_per_element,
                                     elements, e, ncn, mode);
    }
};

// Random element systems, the same for an element whatever the marks: a
// diagonally dominant matrix (so the assembled system is too) and a random
// right-hand side, on the positions of the element's equation list.  Every
// list the solver asks for is kept, signs and all.
struct RandomElements {
    Numbering numbering;
    std::uint32_t seed = 5;
    std::map<std::int32_t, std::vector<std::int32_t>> seen{};

    void operator()(std::int32_t ncn, std::int32_t e, std::int32_t* list, double* est, double* r)
    {
        numbering(ncn, e, list);
        seen[e].assign(list, list + ncn);
        std::mt19937 gen(seed * 7919u + static_cast<std::uint32_t>(e));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (std::int32_t j = 0; j < ncn; ++j)
            for (std::int32_t i = 0; i < ncn; ++i) {
                const bool used = list[i] != 0 && list[j] != 0;
                est[j * ncn + i] = used ? u(gen) + (i == j ? ncn : 0.0) : 0.0;
            }
        for (std::int32_t i = 0; i < ncn; ++i)
            r[i] = list[i] != 0 ? 10.0 * u(gen) : 0.0;
    }
};

// LAPACK's solution of the system assembled from `routine`'s element systems.
template <class Routine>
std::vector<double> dense_solution(Routine& routine, std::int32_t n, std::int32_t ncn, std::int32_t elements)
{
    const auto size = static_cast<std::size_t>(n);
    std::vector<double> A(size * size, 0.0), b(size, 0.0), est(static_cast<std::size_t>(ncn * ncn)),
        r(static_cast<std::size_t>(ncn));
    std::vector<std::int32_t> list(static_cast<std::size_t>(ncn));
    for (std::int32_t e = 1; e <= elements; ++e) {
        routine(ncn, e, list.data(), est.data(), r.data());
        for (std::int32_t i = 0; i < ncn; ++i) {
            if (list[static_cast<std::size_t>(i)] == 0)
                continue;
            const auto gi = static_cast<std::size_t>(std::abs(list[static_cast<std::size_t>(i)]) - 1);
            b[gi] += r[static_cast<std::size_t>(i)];
            for (std::int32_t j = 0; j < ncn; ++j)
                if (list[static_cast<std::size_t>(j)] != 0) {
                    const auto gj = static_cast<std::size_t>(std::abs(list[static_cast<std::size_t>(j)]) - 1);
                    A[gj * size + gi] += est[static_cast<std::size_t>(j * ncn + i)];
                }
        }
    }
    std::vector<lapack_int> ipiv(size);
    EXPECT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, A.data(), n, ipiv.data(), b.data(), n), 0);
    return b;
}

double largest(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return m;
}

// Both element forms: the wedge with a tetrahedron on its top face.
Mesh3D mixed_mesh() { return testing_support::wedge_and_tetrahedron(); }

TEST(SolDef, RandomFlowSystemsGiveTheLapackSolution)
{
    for (Mesh3D mesh : {testing_support::mesh_of_block(testing_support::make_wedge_block(2, 2, 2)), mixed_mesh()}) {
        const Mesh3D original = mesh;
        const std::int32_t nn = mesh.grid.nodeCount, nc = mesh.grid.cornerCount, n = 3 * nn + nc;
        ExtrusionTask task = task_for_tests();
        RandomElements routine{Numbering::of(mesh, 1)};
        testing_support::ScratchDir dir;
        DirectSolveReport report;
        ASSERT_EQ(sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 1, task, routine, &report), 0);

        EXPECT_EQ(task.band_stats.mech.equations, n);
        EXPECT_EQ(task.band_stats.mech.front, report.sizing.front);
        EXPECT_EQ(report.solve.eliminations, n);
        RandomElements reference{Numbering::of(original, 1)};
        const std::vector<double> x = dense_solution(reference, n, 51, mesh.grid.elemCount);
        const double tol = front_tolerance * largest(x);
        for (std::int32_t i = 1; i <= nn; ++i) {
            const auto& r = mesh.result(i);
            EXPECT_NEAR(r.vx, x[static_cast<std::size_t>(i - 1)], tol) << "node " << i;
            EXPECT_NEAR(r.vy, x[static_cast<std::size_t>(nn + i - 1)], tol) << "node " << i;
            EXPECT_NEAR(r.vz, x[static_cast<std::size_t>(2 * nn + i - 1)], tol) << "node " << i;
        }
        for (std::int32_t i = 1; i <= nc; ++i)
            EXPECT_NEAR(mesh.result(i).meanStress, x[static_cast<std::size_t>(3 * nn + i - 1)], tol) << "corner " << i;
        // The lists come back as they were.
        EXPECT_EQ(mesh.grid.conn.vec(), original.grid.conn.vec());
    }
}

TEST(SolDef, RandomHeatSystemsGiveTheLapackSolution)
{
    Mesh3D mesh = mixed_mesh();
    const Mesh3D original = mesh;
    ExtrusionTask task = task_for_tests();
    RandomElements routine{Numbering::of(mesh, 3)};
    ASSERT_EQ(sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 3, task, routine), 0);
    RandomElements reference{Numbering::of(original, 3)};
    const std::vector<double> x = dense_solution(reference, mesh.grid.nodeCount, 15, mesh.grid.elemCount);
    EXPECT_EQ(task.band_stats.heat.equations, mesh.grid.nodeCount);
    double change = 0.0;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        EXPECT_NEAR(mesh.result(i).temperature, x[static_cast<std::size_t>(i - 1)], front_tolerance * largest(x));
        change = std::max(change, std::abs(20.0 - x[static_cast<std::size_t>(i - 1)]));
    }
    EXPECT_NEAR(task.temp_change, change, front_tolerance * largest(x));
}

TEST(SolDef, MarksTheLastOccurrencesAlikeInEveryCall)
{
    // Each node negative once, in the last element holding it, at its first
    // position there; the mixed mesh's tetrahedron lists 34 equations, its
    // positions 11 to 15 stay 0.
    Mesh3D mesh = mixed_mesh();
    ExtrusionTask task = task_for_tests();
    RandomElements first{Numbering::of(mesh, 1)};
    sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 1, task, first);
    RandomElements second{Numbering::of(mesh, 1)};
    sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 1, task, second);
    EXPECT_EQ(first.seen, second.seen);

    const auto& tetra = first.seen.at(2);
    EXPECT_EQ(std::count_if(tetra.begin(), tetra.end(), [](std::int32_t v) { return v != 0; }), 34);
    // Wedge nodes 4, 5, 6 and their mid-edge nodes 13, 14, 15 (nodes 14, 15,
    // 16) occur again in the tetrahedron: positive in the wedge.
    const auto& wedge = first.seen.at(1);
    for (int k = 1; k <= 15; ++k) {
        const bool later = (k >= 4 && k <= 6) || k >= 13;
        EXPECT_EQ(wedge[static_cast<std::size_t>(k - 1)] < 0, !later) << "wedge position " << k;
    }
    for (int k = 1; k <= 10; ++k)
        EXPECT_LT(tetra[static_cast<std::size_t>(k - 1)], 0) << "tetrahedron position " << k;
}

TEST(MarkLastNodes, RepeatedNodeMarkedAtItsFirstPositionInItsLastElement)
{
    // Three elements of four positions; node 3 twice in the last element
    // holding it, node 9 only once, 0 an empty position, and an entry that
    // is negative already stays as it is.
    std::vector<std::int32_t> lists = {1, 2, 3, 0, 2, 3, 4, 3, 4, 5, -6, 0};
    kalvix::step::MARK_LAST_NODES(lists.data(), 4, 9, 3);
    EXPECT_EQ(lists, (std::vector<std::int32_t>{-1, 2, 3, 0, -2, -3, 4, 3, -4, -5, -6, 0}));
}

TEST(SolDef, SizedFrontAndSpillsBoundWhatTheSolverDoes)
{
    // A first solve with the default cap sizes the front; caps that leave the
    // buffers half of what one fill needs, and the least room there is, make
    // the buffers spill a few and many times.  The solution does not change:
    // the elimination order depends on the front and threshold only.
    const Mesh3D block = testing_support::mesh_of_block(testing_support::make_wedge_block(3, 2, 3));
    const auto solve = [&](std::int32_t cap, DirectSolveReport& report) {
        Mesh3D mesh = block;
        ExtrusionTask task = task_for_tests();
        task.band_memory = cap;
        RandomElements routine{Numbering::of(mesh, 1)};
        testing_support::ScratchDir dir;
        sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 1, task, routine, &report);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        return mesh;
    };
    DirectSolveReport none;
    const Mesh3D reference = solve(512000000, none);
    ASSERT_EQ(none.sizing.spills, 0);
    EXPECT_FALSE(none.scratch_file);
    EXPECT_EQ(none.solve.spills, 0);
    EXPECT_LE(none.solve.largest_front, none.sizing.front);

    const std::int64_t F = none.sizing.front;
    const std::int64_t fill = none.sizing.int_buffer + 2LL * none.sizing.real_buffer;
    const std::int64_t few_room = fill / 2;
    const std::int64_t few = std::max(kalvix::step::FRONT_WORDS(F) + few_room, 2 * few_room);
    const std::int64_t least = 2 * F * F + 9 * F + 3;
    std::int64_t previous = 0;
    for (const std::int64_t cap : {few, least}) {
        SCOPED_TRACE(cap);
        DirectSolveReport report;
        const Mesh3D mesh = solve(static_cast<std::int32_t>(cap), report);
        EXPECT_EQ(report.sizing.front, F);
        EXPECT_EQ(report.sizing.threshold, none.sizing.threshold);
        EXPECT_GT(report.sizing.spills, previous);
        previous = report.sizing.spills;
        EXPECT_TRUE(report.scratch_file);
        EXPECT_LE(report.solve.largest_front, report.sizing.front);
        EXPECT_GE(report.solve.spills, 1);
        EXPECT_LE(report.solve.spills, report.sizing.spills);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            EXPECT_EQ(mesh.result(i).vx, reference.result(i).vx);
            EXPECT_EQ(mesh.result(i).meanStress, reference.result(i).meanStress);
        }
    }
    EXPECT_GT(previous, 20);
}

// An element routine whose assembled system is the identity with the given
// solution: each equation gets its 1 and its value from the element that
// holds it for the last time.
struct Prescribed {
    Numbering numbering;
    std::vector<double> value;  // by equation

    void operator()(std::int32_t ncn, std::int32_t e, std::int32_t* list, double* est, double* r) const
    {
        numbering(ncn, e, list);
        std::fill(est, est + ncn * ncn, 0.0);
        std::fill(r, r + ncn, 0.0);
        for (std::int32_t i = 0; i < ncn; ++i)
            if (list[i] < 0) {
                est[i * ncn + i] = 1.0;
                r[i] = value[static_cast<std::size_t>(-list[i] - 1)];
            }
    }
};

TEST(SolDef, SpeedAndStressNormsOfTheExamples)
{
    // Every node moves at (0, 0, -10) and keeps it, but node 5 goes to
    // (0, 1, -12): with the ram speed 10 its speed sqrt(145) is the measure,
    // and the change 2 / sqrt(145) = 0.16609.
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 1, 1));
    const std::int32_t nn = mesh.grid.nodeCount, nc = mesh.grid.cornerCount;
    ExtrusionTask task = task_for_tests();
    task.extrusion_velocity = 10.0;
    std::vector<double> value(static_cast<std::size_t>(3 * nn + nc), 0.0);
    for (std::int32_t i = 1; i <= nn; ++i) {
        mesh.result(i).vz = -10.0f;
        mesh.result(i).meanStress = -30.0f;
        mesh.result(i).flowStress = 2.0f;
        value[static_cast<std::size_t>(2 * nn + i - 1)] = -10.0;
    }
    value[static_cast<std::size_t>(nn + 5 - 1)] = 1.0;
    value[static_cast<std::size_t>(2 * nn + 5 - 1)] = -12.0;
    // Corner pressures: -30 kept, but corner 1 goes to -0.5, below its flow
    // stress 2: its change 29.5 / 2.  Corner 2 to -60: 30 / 60.
    for (std::int32_t i = 1; i <= nc; ++i)
        value[static_cast<std::size_t>(3 * nn + i - 1)] = -30.0;
    value[static_cast<std::size_t>(3 * nn)] = -0.5;
    value[static_cast<std::size_t>(3 * nn + 1)] = -60.0;
    task.band_scale = 2.0;
    sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 1, task, Prescribed{Numbering::of(mesh, 1), value});
    EXPECT_NEAR(task.speed_change, 2.0 / std::sqrt(145.0), 1e-15);
    EXPECT_NEAR(task.speed_change, 0.16609, 1e-5);
    EXPECT_DOUBLE_EQ(task.stress_change, 29.5 / 2.0);
    EXPECT_EQ(mesh.result(5).vy, 1.0f);
    EXPECT_EQ(mesh.result(5).vz, -12.0f);
    // The pressure over band_scale 2.
    EXPECT_EQ(mesh.result(1).meanStress, -0.25f);
    EXPECT_EQ(mesh.result(2).meanStress, -30.0f);
    EXPECT_EQ(mesh.result(3).meanStress, -15.0f);

    // A node at rest against the ram speed: 0.5 / 10.
    for (std::int32_t i = 1; i <= nn; ++i)
        mesh.result(i) = {0.0f, 0.0f, 0.0f, -30.0f, 20.0f, 0.0f, 1.0f, 2.0f};
    std::fill(value.begin(), value.end(), 0.0);
    value[static_cast<std::size_t>(2 * nn + 7 - 1)] = 0.5;
    for (std::int32_t i = 1; i <= nc; ++i)
        value[static_cast<std::size_t>(3 * nn + i - 1)] = -30.0;
    task.band_scale = 1.0;
    sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 1, task, Prescribed{Numbering::of(mesh, 1), value});
    EXPECT_DOUBLE_EQ(task.speed_change, 0.05);
    EXPECT_EQ(task.stress_change, 0.0);
}

TEST(SolDef, VelocitiesOnlyLeaveTheMeanStress)
{
    Mesh3D mesh = mixed_mesh();
    const std::int32_t nn = mesh.grid.nodeCount;
    ExtrusionTask task = task_for_tests();
    task.extrusion_velocity = 4.0;
    task.stress_change = 9.0;
    task.temp_change = 9.0;
    for (std::int32_t i = 1; i <= nn; ++i)
        mesh.result(i).meanStress = -3.0f;
    std::vector<double> value(static_cast<std::size_t>(3 * nn), 0.0);
    value[static_cast<std::size_t>(nn + 18)] = 2.0;  // vy of node 19, the tetrahedron's
    DirectSolveReport report;
    sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 2, task, Prescribed{Numbering::of(mesh, 2), value},
                 &report);
    EXPECT_EQ(task.band_stats.mech.equations, 3 * nn);
    EXPECT_EQ(report.solve.eliminations, 3 * nn);
    EXPECT_EQ(mesh.result(19).vy, 2.0f);
    EXPECT_DOUBLE_EQ(task.speed_change, 0.5);
    EXPECT_EQ(task.stress_change, 0.0);
    EXPECT_EQ(task.temp_change, 9.0);
    for (std::int32_t i = 1; i <= nn; ++i)
        EXPECT_EQ(mesh.result(i).meanStress, -3.0f);
}

TEST(SolDef, MidSideMeanStressesOfWedgesOnly)
{
    // Corner pressures 1..7 = -10 k; the wedge's mid-side nodes take the mean
    // of their edge's corners, the tetrahedron's own mid-side nodes 17..19
    // keep what they had.
    Mesh3D mesh = mixed_mesh();
    const std::int32_t nn = mesh.grid.nodeCount, nc = mesh.grid.cornerCount;
    ExtrusionTask task = task_for_tests();
    for (std::int32_t i = 1; i <= nn; ++i)
        mesh.result(i).meanStress = 7.0f;
    std::vector<double> value(static_cast<std::size_t>(3 * nn + nc), 0.0);
    for (std::int32_t i = 1; i <= nc; ++i)
        value[static_cast<std::size_t>(3 * nn + i - 1)] = -10.0 * i;
    sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 1, task, Prescribed{Numbering::of(mesh, 1), value});
    const int corners_of_mid[9][2] = {{1, 3}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 6}, {4, 5}, {5, 6}};
    for (int m = 0; m < 9; ++m)  // wedge mid-side node 7 + m is node 8 + m
        EXPECT_EQ(mesh.result(8 + m).meanStress,
                  -5.0f * static_cast<float>(corners_of_mid[m][0] + corners_of_mid[m][1]))
            << "node " << 8 + m;
    for (std::int32_t i = 17; i <= 19; ++i)
        EXPECT_EQ(mesh.result(i).meanStress, 7.0f) << "node " << i;
}

TEST(SolDef, TemperaturesBoundedAfterTheirChangeIsMeasured)
{
    // Billet 450, tool 300: a solved 900 is stored as 850, a solved 250 as
    // 300; the change is taken from the solved values (500 from 400).
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 1));
    ExtrusionTask task = task_for_tests();
    task.temp_billet = 450.0;
    task.temp_tool = 300.0;
    std::vector<double> value(static_cast<std::size_t>(mesh.grid.nodeCount), 400.0);
    value[2] = 900.0;
    value[4] = 250.0;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.result(i).temperature = 400.0f;
    sol_def_with(mesh, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, 3, task, Prescribed{Numbering::of(mesh, 3), value});
    EXPECT_EQ(mesh.result(3).temperature, 850.0f);
    EXPECT_EQ(mesh.result(5).temperature, 300.0f);
    EXPECT_EQ(mesh.result(1).temperature, 400.0f);
    EXPECT_EQ(task.temp_change, 500.0);
    EXPECT_EQ(task.speed_change, 0.0);  // the other norms are not touched
}

// Unknown modes solve nothing; z_max is set in every mode.
TEST(SolDef, OtherModesOnlySetTheTopOfTheModel)
{
    for (const std::int32_t mode : {0, 7, 101}) {
        Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 2, {1.0, 1.0, 3.5}));
        const Mesh3D original = mesh;
        ExtrusionTask task = task_for_tests();
        EXPECT_EQ(SOL_DEF(mesh, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, built_element_tables().ET_TETRA10, built_element_tables().FR_TETRA10,
                          mode, task),
                  0);
        EXPECT_EQ(task.z_max, 3.5);
        EXPECT_EQ(mesh.grid.conn.vec(), original.grid.conn.vec());
        EXPECT_EQ(task.band_stats.mech.equations, 0);
    }
    // A model below z = 0: the search starts from 0.
    Mesh3D below = testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 1), {0.0, 0.0, -5.0});
    ExtrusionTask task = task_for_tests();
    task.z_max = 9.0;
    SOL_DEF(below, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, built_element_tables().ET_TETRA10, built_element_tables().FR_TETRA10, 0, task);
    EXPECT_EQ(task.z_max, 0.0);
}

// A strip of 6 x 1 mm in 6 x 1 cells as section grid 2, its left end held at
// 0 (kind 1, 65) and its right end at 1 (kind 2, 66), no source.
testing_support::Grid2D strip_grid()
{
    testing_support::Grid2D g = testing_support::rectangle_grid(6, 1, 6.0, 1.0);
    for (std::int32_t n = 1; n <= g.node_count; ++n) {
        const double x = g.xy(n).x;
        std::uint8_t kind = n <= g.vertex_count ? 64 : 0;
        if (x == 0.0)
            kind += 1;
        else if (x == 6.0)
            kind += 2;
        g.node_kind(n) = kind;
    }
    return g;
}

TEST(SolDef, SectionProblemsOfTheirGridsAlongTheStrip)
{
    // Without a source (mode 100 with section_factor 0) phi = x / L; modes 4
    // to 6 have the source 1: phi = x / L + x (L - x) / 2.  Both are exact in
    // the quadratic elements.
    const struct {
        std::int16_t zone_count, section_count;
        std::int32_t mode, grid;
    } cases[] = {{2, 2, 100, 2}, {2, 0, 100, 2}, {1, 4, 100, 4}, {3, 0, 5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", grid " + std::to_string(c.grid));
        Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 1));
        const Mesh3D original = mesh;
        ExtrusionTask task = task_for_tests();
        task.sections.assign(4);
        task.sections(c.grid) = strip_grid();
        task.zone_count = c.zone_count;
        task.section_count = c.section_count;
        task.section_factor = 0.0;
        SOL_DEF(mesh, built_element_tables().ET_TRI6_7, built_element_tables().FR_WEDGE15, built_element_tables().ET_TRI6_7, built_element_tables().FR_WEDGE15, c.mode, task);
        const auto& g = task.sections(c.grid);
        const double source = c.mode == 100 ? 0.0 : 1.0;
        for (std::int32_t n = 1; n <= g.node_count; ++n) {
            const double x = g.xy(n).x;
            EXPECT_NEAR(g.value(n), x / 6.0 + source * x * (6.0 - x) / 2.0, 1e-6 * 5.0) << "node " << n;
        }
        // The grid keeps its marks, the model's lists are untouched.
        EXPECT_TRUE(std::any_of(g.connectivity.vec().begin(), g.connectivity.vec().end(),
                                [](std::int32_t v) { return v < 0; }));
        EXPECT_EQ(mesh.grid.conn.vec(), original.grid.conn.vec());
        EXPECT_EQ(task.band_stats.mech.equations, 0);
    }
}

TEST(SolDef, HeatOfABodyAtRestKeepsItsTopTemperature)
{
    // ELEM_MATRIX's heat element: no source below the zone limit, no
    // surface faces, the top z = z_max held at its temperature: the whole
    // body takes it.
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 1, 2, {2.0, 1.0, 2.0}));
    mesh.contElem.clear();
    mesh.contCount = 0;
    for (auto& list : mesh.elemFaces)
        list = {};
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.result(i).temperature = mesh.grid.coord(i).z == 2.0 ? 480.0f : 400.0f;
    ExtrusionTask task = task_for_tests();
    task.temp_billet = 450.0;
    task.temp_tool = 300.0;
    task.zone_plane(1) = 100.0;
    task.profile_length = 10.0;
    SOL_DEF(mesh, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, built_element_tables().ET_TETRA10, built_element_tables().FR_TETRA10, 3, task);
    EXPECT_EQ(task.z_max, 2.0);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        EXPECT_NEAR(mesh.result(i).temperature, 480.0f, 480.0 * front_tolerance) << "node " << i;
    EXPECT_NEAR(task.temp_change, 80.0, 480.0 * front_tolerance);
    EXPECT_EQ(task.band_stats.heat.equations, mesh.grid.nodeCount);
}

TEST(SolDef, FlowOfTheBlockEqualsLapackOfTheElementMatrices)
{
    Mesh3D mesh = testing_support::flow_block();
    const Mesh3D original = mesh;
    ExtrusionTask task = task_for_tests();
    const std::int32_t nn = mesh.grid.nodeCount, n = 3 * nn + mesh.grid.cornerCount;
    SOL_DEF(mesh, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, built_element_tables().ET_TETRA10, built_element_tables().FR_TETRA10, 1, task);

    kalvix::elements::ElementMatrixRoutine matrix{1, original, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, task};
    const std::vector<double> x = dense_solution(matrix, n, 51, mesh.grid.elemCount);
    double velocity = 0.0, pressure = 0.0;
    for (std::int32_t i = 0; i < 3 * nn; ++i)
        velocity = std::max(velocity, std::abs(x[static_cast<std::size_t>(i)]));
    for (std::int32_t i = 3 * nn; i < n; ++i)
        pressure = std::max(pressure, std::abs(x[static_cast<std::size_t>(i)]));
    for (std::int32_t i = 1; i <= nn; ++i) {
        EXPECT_NEAR(mesh.result(i).vz, x[static_cast<std::size_t>(2 * nn + i - 1)], front_tolerance * velocity);
        if (i <= mesh.grid.cornerCount) {
            EXPECT_NEAR(mesh.result(i).meanStress, x[static_cast<std::size_t>(3 * nn + i - 1)],
                        front_tolerance * pressure);
        }
    }
    EXPECT_GT(task.speed_change, 0.0);
    EXPECT_NE(task.axial_pressure, 0.0);  // ELEM_STRESS ran on the ram face
}

TEST(SolDefDeath, ModelsAndCapsItCannotSolve)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [](Mesh3D mesh, ExtrusionTask task, std::int32_t mode) {
        SOL_DEF(mesh, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, built_element_tables().ET_TETRA10, built_element_tables().FR_TETRA10, mode, task);
    };
    const Mesh3D block = testing_support::mesh_of_block(testing_support::make_wedge_block(1, 1, 1));
    {
        // Even 3 front + 3 exceeds half the cap.
        ExtrusionTask task = task_for_tests();
        task.band_memory = 100;
        for (const std::int32_t mode : {1, 3})
            EXPECT_EXIT(run(block, task, mode), testing::ExitedWithCode(1),
                        testing::HasSubstr("Out of memory in progon"));
    }
    {
        // Two wedges that share no node: the front runs empty after element 1.
        const auto w = testing_support::reference_wedge();
        std::vector<kalvix::model::Point3> points;
        for (double shift : {0.0, 10.0})
            for (std::size_t k = 0; k < 6; ++k)
                points.push_back({w.x[k] + shift, w.y[k], w.z[k]});
        for (double shift : {0.0, 10.0})
            for (std::size_t k = 6; k < 15; ++k)
                points.push_back({w.x[k] + shift, w.y[k], w.z[k]});
        testing_support::SolidNodes a{}, b{};
        for (int k = 0; k < 6; ++k) {
            a[static_cast<std::size_t>(k)] = k + 1;
            b[static_cast<std::size_t>(k)] = k + 7;
        }
        for (int k = 0; k < 9; ++k) {
            a[static_cast<std::size_t>(6 + k)] = 13 + k;
            b[static_cast<std::size_t>(6 + k)] = 22 + k;
        }
        const Mesh3D apart = testing_support::mesh_of_solids(points, 12, {a, b});
        EXPECT_EXIT(run(apart, task_for_tests(), 3), testing::ExitedWithCode(1),
                    testing::HasSubstr("SOL_DEF: mode 3: the model falls apart after element 1"));
    }
    {
        ExtrusionTask task = task_for_tests();
        task.sections.assign(1);
        task.sections(1) = strip_grid();
        EXPECT_EXIT(run(block, task, 5), testing::ExitedWithCode(1),
                    testing::HasSubstr("SOL_DEF: mode 5 solves section grid 2, the task holds 1 section grids"));
        task.zone_count = 1;
        task.sections(1) = {};
        EXPECT_EXIT(run(block, task, 100), testing::ExitedWithCode(1),
                    testing::HasSubstr("SOL_DEF: mode 100 solves section grid 1, which holds no element"));
    }
    {
        // An element list naming a node the model does not have.
        Mesh3D bad = block;
        bad.grid.conn(9, 2) = bad.grid.nodeCount + 4;
        EXPECT_EXIT(run(bad, task_for_tests(), 3), testing::ExitedWithCode(1),
                    testing::HasSubstr("SOL_DEF: element 2 names node " + std::to_string(bad.grid.nodeCount + 4)));
    }
    {
        // Velocities only: the element library has no terms for them.
        EXPECT_EXIT(run(block, task_for_tests(), 2), testing::ExitedWithCode(1), testing::HasSubstr("PIVOT=0"));
    }
}

}  // namespace
