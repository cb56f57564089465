#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/boundary.hpp"
#include "tolvex/element_order.hpp"
#include "tolvex/front_element.hpp"
#include "tolvex/module_data.hpp"
#include "tolvex/node_fields.hpp"
#include "tolvex/element_stiffness.hpp"
#include "tolvex/progon.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace tolvex;

TEST(FrontElement, EquationNumbersCarryTheSignOfTheNode)
{
    tolvex_fixture::set_mesh(std::vector<tolvex_fixture::MeshNode>(10, {0, 0, 0}), {{1, 2, 3, -4, 5, 6}});
    struct Case {
        int kind, ndof;
        std::vector<std::int32_t> eq;
    };
    const Case cases[] = {
        {1, 15, {1, 2, 3, -4, 5, 6, 11, 12, 13, -14, 15, 16, 21, 22, 23}},
        {3, 12, {1, 2, 3, -4, 5, 6, 11, 12, 13, -14, 15, 16}},
        {2, 6, {1, 2, 3, -4, 5, 6}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> eq(static_cast<std::size_t>(c.ndof), 99);
        std::vector<double> K(static_cast<std::size_t>(c.ndof * c.ndof), 7.0), F(static_cast<std::size_t>(c.ndof), 7.0);
        if (c.kind == 2) {
            FRONT_ELEMENT(c.ndof, 1, eq.data(), c.kind, K.data(), F.data());
            for (double v : K)
                EXPECT_EQ(v, 0.0);  // numbering only
        } else {
            EQ_NUMBERING(eq.data(), 10, 6, c.kind == 1 ? 3 : 0, 1, 1, c.ndof, c.kind);
        }
        EXPECT_EQ(eq, c.eq) << "kind " << c.kind;
    }
    // A negative corner makes its pressure equation negative too.
    data().f.elem_conn(2, 1) = -2;
    std::vector<std::int32_t> eq(15);
    EQ_NUMBERING(eq.data(), 10, 6, 3, 1, 1, 15, 1);
    EXPECT_EQ(eq[13], -22);
}

// A small pass ready for a solve: ordered, boundary records, viscosity.
ModuleData& pass_for_solve(int nr, double h)
{
    tolvex_fixture::PassGeometry g;
    g.nr = nr;
    g.h = h;
    g.friction = 0.05;
    ModuleData& d = tolvex_fixture::load_pass(tolvex_fixture::drawing_pass(g));
    ELEM_ORDER();
    BOUND_NODES();
    for (double& v : d.f.visc)
        v = 1.0;
    NODE_FIELDS(d.sizes.nn);
    return d;
}

TEST(Progon, LastUseMarksSitInTheHighestElementOfEachNode)
{
    testing_support::ScratchDir dir;
    ModuleData& d = pass_for_solve(2, 1.0);
    MARK_LAST_USE(6, d.sizes.nn, d.sizes.ne);
    std::vector<int> last(static_cast<std::size_t>(d.sizes.nn) + 1, 0), negatives(last.size(), 0);
    for (int e = 1; e <= d.sizes.ne; ++e)
        for (int k = 1; k <= 6; ++k) {
            const int c = d.f.elem_conn(k, e);
            last[static_cast<std::size_t>(std::abs(c))] = e;
            if (c < 0)
                ++negatives[static_cast<std::size_t>(-c)];
        }
    for (int n = 1; n <= d.sizes.nn; ++n)
        EXPECT_EQ(negatives[static_cast<std::size_t>(n)], 1) << "node " << n;
    for (int e = 1; e <= d.sizes.ne; ++e)  // the negative entry is in the last element using the node
        for (int k = 1; k <= 6; ++k)
            if (d.f.elem_conn(k, e) < 0) {
                EXPECT_EQ(last[static_cast<std::size_t>(-d.f.elem_conn(k, e))], e);
            }

    // A solve marks and clears them again.
    for (std::int32_t& c : d.f.elem_conn.vec())
        c = std::abs(c);
    PROGON(1);
    for (int e = 1; e <= d.sizes.ne; ++e)
        for (int k = 1; k <= 6; ++k)
            EXPECT_GT(d.f.elem_conn(k, e), 0);
}

TEST(Progon, SizingOfASingleElementAndOfABudgetTooSmall)
{
    tolvex_fixture::set_mesh({{0, 0, 64}, {1, 0, 64}, {0, 1, 64}, {0, 0.5, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}},
                             {{1, 2, 3, 4, 5, 6}});
    ModuleData& d = data();
    d.sizes.ndof_el = 15;
    MARK_LAST_USE(6, 6, 1);
    FrontPlan plan;
    PROGON_SIZE(d.sizes.neq, 15, 6, 6, 3, 1, plan, 1, flow_budget);
    EXPECT_EQ(plan.width, 15);
    EXPECT_EQ(plan.front_limit, 15);
    EXPECT_EQ(plan.n_blocks, 0);
    // All fifteen equations are eliminated after the one element, from a front
    // of 15 down to 1: a + 3 integers and a reals each.
    EXPECT_EQ(plan.istor_size, 165);
    EXPECT_EQ(plan.astor_size, 120);

    FrontPlan small;
    PROGON_SIZE(d.sizes.neq, 15, 6, 6, 3, 1, small, 1, 400);  // the largest front within 400 is 12
    EXPECT_EQ(small.width, 0);
}

TEST(Progon, UnknownKindSolvesNothing)
{
    testing_support::ScratchDir dir;
    ModuleData& d = pass_for_solve(2, 1.0);
    const std::vector<double> before = d.f.vp.vec();
    EXPECT_EQ(PROGON(7), 0);
    EXPECT_EQ(d.f.vp.vec(), before);
}

TEST(Progon, SolvesTheAssembledSystem)
{
    testing_support::ScratchDir dir;
    ModuleData& d = pass_for_solve(3, 0.5);
    const int n = d.sizes.neq;
    const int ndof = d.sizes.ndof_el;

    // The same system assembled densely and solved by LAPACK.
    std::vector<double> A(static_cast<std::size_t>(n) * n, 0.0), b(static_cast<std::size_t>(n), 0.0);
    std::vector<std::int32_t> eq(static_cast<std::size_t>(ndof));
    std::vector<double> K(static_cast<std::size_t>(ndof * ndof)), F(static_cast<std::size_t>(ndof));
    for (int e = 1; e <= d.sizes.ne; ++e) {
        FRONT_ELEMENT(ndof, e, eq.data(), 1, K.data(), F.data());
        for (int i = 0; i < ndof; ++i) {
            const int gi = std::abs(eq[static_cast<std::size_t>(i)]) - 1;
            b[static_cast<std::size_t>(gi)] += F[static_cast<std::size_t>(i)];
            for (int j = 0; j < ndof; ++j) {
                const int gj = std::abs(eq[static_cast<std::size_t>(j)]) - 1;
                A[static_cast<std::size_t>(gj) * n + gi] += K[static_cast<std::size_t>(j * ndof + i)];
            }
        }
    }
    std::vector<lapack_int> ipiv(static_cast<std::size_t>(n));
    ASSERT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, A.data(), n, ipiv.data(), b.data(), n), 0);
    // The die-contact nodes solve in their own frames: turned back, as PROGON
    // turns its solution.
    HELD_TO_XY(b, d.sizes.nn);

    PROGON(1);
    // Velocities and pressures, each against its own scale: the 64-bit front
    // comes within about 1e-13 and 1e-12 of LAPACK.
    const int nn = d.sizes.nn;
    for (const auto& [first, last] : {std::pair{0, 2 * nn}, std::pair{2 * nn, n}}) {
        double scale = 0.0, err = 0.0;
        for (int i = first; i < last; ++i) {
            scale = std::max(scale, std::fabs(b[static_cast<std::size_t>(i)]));
            err = std::max(err, std::fabs(d.f.vp(i + 1) - b[static_cast<std::size_t>(i)]));
        }
        EXPECT_GT(scale, 0.0);
        EXPECT_LT(err, 1e-10 * scale) << "unknowns " << first + 1 << ".." << last;
    }
}

TEST(Progon, SpilledStoreGivesTheSameSolution)
{
    testing_support::ScratchDir dir;
    ModuleData& d = pass_for_solve(3, 0.5);
    FrontPlan plan;
    MARK_LAST_USE(6, d.sizes.nn, d.sizes.ne);
    PROGON_SIZE(d.sizes.neq, d.sizes.ndof_el, d.sizes.nn, 6, 3, d.sizes.ne, plan, 1, flow_budget);
    ASSERT_EQ(plan.n_blocks, 0);
    SOLVE_FRONT(plan, 1);
    EXPECT_EQ(d.front_report.spills, 0);
    const std::vector<double> in_memory = d.f.vp.vec();

    // A budget that just holds the widest front leaves a small store that fills
    // again and again.
    const std::int64_t W = plan.width;
    FrontPlan tight;
    MARK_LAST_USE(6, d.sizes.nn, d.sizes.ne);
    PROGON_SIZE(d.sizes.neq, d.sizes.ndof_el, d.sizes.nn, 6, 3, d.sizes.ne, tight, 1, 2 * W * W + 9 * W + 3 + 4 * W);
    ASSERT_EQ(tight.width, plan.width);
    ASSERT_GT(tight.n_blocks, 3);
    SOLVE_FRONT(tight, 1);
    EXPECT_GT(d.front_report.spills, 3);
    EXPECT_EQ(d.front_report.plan.n_blocks, tight.n_blocks);
    EXPECT_EQ(d.f.vp.vec(), in_memory);

    // Nothing is left in the working directory but the pass file.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"solver.tmp"});

    // The report belongs to the module data: a reset clears it.
    reset_data();
    EXPECT_EQ(data().front_report.spills, 0);
    EXPECT_EQ(data().front_report.plan.width, 0);
}

}  // namespace
