#include "mixed_fixtures.hpp"

#include "kalvix/solvers/icovcg.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace mixed_tests;
namespace cg = kalvix::solvers::modICOVCG;
using kalvix::solvers::solver_support;
using testing_support::make_wedge_block;
using testing_support::RandomWedgeElements;
using testing_support::StokesWedges;

double still_clock()
{
    return 1000.0;
}

class MixedSolver : public testing::Test {
protected:
    void SetUp() override
    {
        reset();
        solver_support().clock = still_clock;  // timer figures 0.0: the log is reproducible
    }
    void TearDown() override { reset(); }
    static void reset()
    {
        cg::icovcg().release();
        sm::sm_struct().release();
        solver_support().reset();
    }
    static const cg::IcovcgState& m() { return cg::icovcg(); }
    static const sm::SmStructState& s() { return sm::sm_struct(); }

    // Structure, binding and set-up.
    template <class Elements>
    static void set_up(const Mesh& mesh, const Elements& elements)
    {
        build(mesh);
        sm::bind_element_stiffness(bind(elements));
        cg::solveIni();
    }

    struct Result {
        std::vector<double> x;
        double res_err = 0.0;
        std::int32_t it_count = 0;
    };
    static Result solve(std::vector<double> x, double tolerance, std::int32_t max_it)
    {
        Result r;
        r.x = std::move(x);
        cg::solvSmEq(r.x, tolerance, max_it, r.res_err, r.it_count);
        return r;
    }

    testing_support::ScratchDir dir;
};

// The graph of BTB against the pairwise construction from the columns of B.
TEST_F(MixedSolver, PressureGraphEqualsThePairwiseConstruction)
{
    const auto block = make_wedge_block(3, 2, 2);
    Mesh separate;  // no two pressure numbers share a vertex
    separate.fe_vrtx = 4;
    separate.fe_pvrtx = 1;
    separate.elements = 3;
    separate.vertices = 13;
    separate.map = {7, 1, 2, 4, 3, 5, 6, 8, 12, 9, 10, 11};
    for (const Mesh& mesh : {mesh_of(block, 1), mesh_of(block, 5, 2), mesh_of(block), separate}) {
        SCOPED_TRACE(testing::Message() << mesh.elements << " elements");
        build(mesh);
        sm::calcBTStruct();
        kalvix::solvers::open_solver_log();
        cg::createBTBGraph();
        const std::int32_t np = s().pCount;
        std::vector<std::vector<std::uint8_t>> columns(static_cast<std::size_t>(np));
        for (std::int32_t p = 1; p <= np; ++p) {
            columns[static_cast<std::size_t>(p - 1)].assign(static_cast<std::size_t>(mesh.vertices), 7);
            cg::fillLMtrxBCol(p, columns[static_cast<std::size_t>(p - 1)]);
        }
        std::vector<std::int32_t> xadj{1}, adjncy;
        for (std::int32_t p = 1; p <= np; ++p) {
            for (std::int32_t q = 1; q <= np; ++q) {
                bool shared = false;
                for (std::int32_t j = 0; j < mesh.vertices && p != q && !shared; ++j)
                    shared = (columns[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(j)] &
                              columns[static_cast<std::size_t>(q - 1)][static_cast<std::size_t>(j)] & 1) != 0;
                if (shared)
                    adjncy.push_back(q);
            }
            xadj.push_back(static_cast<std::int32_t>(adjncy.size()) + 1);
        }
        EXPECT_EQ(m().mbXAdj.vec(), xadj);
        EXPECT_EQ(m().mbAdjncy.vec(), adjncy);
        if (mesh.elements == 1) {
            EXPECT_EQ(adjncy.size(), 30u);  // 6 pressure numbers, 5 neighbours each
        }
        if (mesh.fe_vrtx == 4) {
            EXPECT_TRUE(adjncy.empty());
            cg::solveIni();  // the first attempt fits, with no subscript in use
            EXPECT_EQ(m().mbMaxSub, 0);
            EXPECT_EQ(m().mbXLnz.vec(), std::vector<std::int32_t>(4, 1));
        }
        cg::icovcg().release();
        sm::sm_struct().release();
    }
}

TEST_F(MixedSolver, OneWedgeCouplesEveryPressureToEveryOther)
{
    Mesh one;
    one.elements = 1;
    one.vertices = 15;
    for (std::int32_t k = 1; k <= 15; ++k)
        one.map.push_back(k);
    const RandomWedgeElements random{4};
    set_up(one, random);
    const Result r = solve(std::vector<double>(51, 0.0), 1e-9, 200);
    EXPECT_GT(r.it_count, 0);
    EXPECT_EQ(m().mbXLnz(7) - 1, 15);  // BTB and BHat are full 6 x 6 matrices
    EXPECT_THAT(testing_support::read_bytes(kalvix::solvers::solver_log_name),
                testing::HasSubstr("\n fillBHatDLnz: nzCount =      15\n"));
}

TEST(SubscriptCapacity, DoublesUpToAFullFactor)
{
    EXPECT_EQ(cg::next_subscript_capacity(32, 32), 64);
    EXPECT_EQ(cg::next_subscript_capacity(256, 32), 496);  // 32 * 31 / 2
    EXPECT_EQ(cg::next_subscript_capacity(1 << 29, 70000), 1 << 30);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(cg::next_subscript_capacity(1 << 30, 70000), testing::ExitedWithCode(1),
                testing::StrEq(" solveIni: mbMaxSub =          2147483648 beyond 32 bits\n"));
}

TEST_F(MixedSolver, ASecondSetUpGivesTheSameFactorStructure)
{
    const auto block = make_wedge_block(2, 2, 2);
    const RandomWedgeElements random{5};
    const Mesh mesh = mesh_of(block);
    set_up(mesh, random);
    const cg::IcovcgState first = m();
    build(mesh);
    cg::solveIni();
    EXPECT_EQ(m().mbXLnz.vec(), first.mbXLnz.vec());
    EXPECT_EQ(m().mbXNzSub.vec(), first.mbXNzSub.vec());
    EXPECT_EQ(m().mbMaxSub, first.mbMaxSub);
    EXPECT_TRUE(std::equal(first.mbNzSub.begin(), first.mbNzSub.begin() + first.mbMaxSub, m().mbNzSub.begin()));
    EXPECT_EQ(m().maDiag.size(), 9 * mesh.vertices);
    EXPECT_EQ(m().mbXAdj.size(), 0);  // the graph lives only during the set-up
    // Eight sections, registered once.
    EXPECT_EQ(solver_support().section_count, 8);
}

struct BlockCase {
    const char* name;
    std::vector<double> lower;  // a11 a21 a22 a31 a32 a33
    std::vector<double> inverse;  // row by row
};

TEST_F(MixedSolver, InvertsTheDiagonalBlocks)
{
    const double third = 1.0 / 3.0;
    const std::vector<BlockCase> cases = {
        {"identity", {1, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"[2 1 0; 1 2 0; 0 0 1]", {2, 1, 2, 0, 0, 1},
         {2 * third, -third, 0, -third, 2 * third, 0, 0, 0, 1}},
        {"zero: a vertex in no element", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    kalvix::solvers::open_solver_log();
    sm::sm_struct().vrtxCount = static_cast<std::int32_t>(cases.size()) + 1;
    auto& diag = cg::icovcg().maDiag;
    diag.assign(9 * (static_cast<std::ptrdiff_t>(cases.size()) + 1), 0.0);
    auto put = [&](std::size_t j, const std::vector<double>& l) {
        // Lower triangle at 1, 4, 5, 7, 8, 9; the upper places hold 0.0.
        const std::size_t places[6] = {0, 3, 4, 6, 7, 8};
        for (std::size_t i = 0; i < 6; ++i)
            diag.data()[9 * j + places[i]] = l[i];
    };
    for (std::size_t j = 0; j < cases.size(); ++j)
        put(j, cases[j].lower);
    const std::vector<double> spd = {4, 1, 3, -1, 0.5, 5};
    put(cases.size(), spd);
    cg::invrtADiag();
    for (std::size_t j = 0; j < cases.size(); ++j)
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(diag.data()[9 * j + i], cases[j].inverse[i], 1e-15) << cases[j].name;
    // A general block: the inverse times the block is the identity.
    const double a[3][3] = {{4, 1, -1}, {1, 3, 0.5}, {-1, 0.5, 5}};
    const double* inv = diag.data() + 9 * cases.size();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double v = inv[3 * r] * a[0][c] + inv[3 * r + 1] * a[1][c] + inv[3 * r + 2] * a[2][c];
            EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-15);
        }
}

// B u = g, and, when `pressure` is set, p = -BHat^-1 B D^-1 (A u - f): the
// pressure that leaves the residual D^-1-orthogonal to the rows of B.
void expect_constraint_and_pressure(Dense& d, const std::vector<double>& x, bool pressure)
{
    const std::int32_t nv = d.nv, np = d.np;
    // D^-1 v with D the 3 x 3 diagonal blocks of A (Cramer's rule), zero for
    // a vertex in no element.
    const auto solve_blocks = [&](const std::vector<double>& v) {
        std::vector<double> z(v.size(), 0.0);
        const auto det3 = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        for (std::int32_t j = 0; j < nv / 3; ++j) {
            double a[3][3];
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    a[i][k] = d.A(3 * j + i + 1, 3 * j + k + 1);
            const double det = det3(a);
            if (det == 0.0)
                continue;
            for (int c = 0; c < 3; ++c) {
                double t[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int k = 0; k < 3; ++k)
                        t[i][k] = k == c ? v[static_cast<std::size_t>(3 * j + i)] : a[i][k];
                z[static_cast<std::size_t>(3 * j + c)] = det3(t) / det;
            }
        }
        return z;
    };
    std::vector<double> r0(static_cast<std::size_t>(nv)), rp(static_cast<std::size_t>(nv));
    for (std::int32_t i = 1; i <= nv; ++i) {
        double v = -d.f[static_cast<std::size_t>(i - 1)], w = 0.0;
        for (std::int32_t j = 1; j <= nv; ++j)
            v += d.A(i, j) * x[static_cast<std::size_t>(j - 1)];
        for (std::int32_t p = 1; p <= np; ++p)
            w += d.B(p, i) * x[static_cast<std::size_t>(nv + p - 1)];
        r0[static_cast<std::size_t>(i - 1)] = v;
        rp[static_cast<std::size_t>(i - 1)] = w;
    }
    const std::vector<double> z0 = solve_blocks(r0), zp = solve_blocks(rp);
    double g_norm = 0.0, bu_err = 0.0;
    for (std::int32_t p = 1; p <= np; ++p) {
        double bu = -d.g[static_cast<std::size_t>(p - 1)], bz = 0.0, scale = 0.0;
        for (std::int32_t j = 1; j <= nv; ++j) {
            const auto i = static_cast<std::size_t>(j - 1);
            bu += d.B(p, j) * x[i];
            bz += d.B(p, j) * (z0[i] + zp[i]);
            scale += std::abs(d.B(p, j)) * (std::abs(z0[i]) + std::abs(zp[i]));
        }
        bu_err += bu * bu;
        g_norm += d.g[static_cast<std::size_t>(p - 1)] * d.g[static_cast<std::size_t>(p - 1)];
        if (pressure) {
            EXPECT_LE(std::abs(bz), 1e-12 * scale) << "pressure " << p;
        }
    }
    EXPECT_LE(std::sqrt(bu_err), 1e-10 * std::sqrt(g_norm));
}

TEST_F(MixedSolver, EveryIterateKeepsTheConstraintAndItsPressure)
{
    const auto block = make_wedge_block(2, 2, 2, {1, 1, 1, 0.2, 4});
    const RandomWedgeElements random{9};
    const Mesh mesh = mesh_of(block, 0, 1);  // a spare vertex as well
    set_up(mesh, random);
    Dense d = assemble(mesh, random);
    std::vector<double> start(static_cast<std::size_t>(d.nv + d.np));
    for (std::size_t i = 0; i < start.size(); ++i)
        start[i] = std::sin(0.3 * static_cast<double>(i));
    for (const std::int32_t max_it : {1, 2, 5}) {
        SCOPED_TRACE(max_it);
        const Result r = solve(start, 1e-30, max_it);
        EXPECT_EQ(r.it_count, -(max_it + 1));
        // The pressure belongs to the iterate before the last update.
        expect_constraint_and_pressure(d, r.x, false);
        // The spare vertex keeps its start velocity (to the rounding of the
        // three-term recurrence).
        for (std::int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(r.x[static_cast<std::size_t>(d.nv - 3 + c)], start[static_cast<std::size_t>(d.nv - 3 + c)], 1e-15);
    }
    const Result converged = solve(start, 1e-9, 1000);
    EXPECT_GT(converged.it_count, 5);
    EXPECT_LE(converged.res_err, 1e-9);
    expect_constraint_and_pressure(d, converged.x, true);
    // The norm it ends on is that of A u + B^T p - f of the velocity and the
    // pressure it returns, not of the product the iteration carries along.
    double norm = 0.0;
    for (std::int32_t i = 1; i <= d.nv; ++i) {
        double r = -d.f[static_cast<std::size_t>(i - 1)];
        for (std::int32_t j = 1; j <= d.nv; ++j)
            r += d.A(i, j) * converged.x[static_cast<std::size_t>(j - 1)];
        for (std::int32_t q = 1; q <= d.np; ++q)
            r += d.B(q, i) * converged.x[static_cast<std::size_t>(d.nv + q - 1)];
        norm += r * r;
    }
    EXPECT_NEAR(std::sqrt(norm), converged.res_err, 1e-3 * converged.res_err);
}

TEST_F(MixedSolver, IterationCountsAtTheEdges)
{
    const auto block = make_wedge_block(2, 1, 2);
    const StokesWedges stokes = testing_support::channel_flow(block, 1.0, 1.0, 1e4);
    const Mesh mesh = mesh_of(block);  // the structure keeps a view of its map
    set_up(mesh, stokes);
    const std::size_t nv = static_cast<std::size_t>(s().vCount), n = nv + static_cast<std::size_t>(s().pCount);
    const std::vector<double> zero(n, 0.0);

    // maxIt 1 and no convergence: one update, itCount -2.
    const Result one = solve(zero, 1e-12, 1);
    EXPECT_EQ(one.it_count, -2);
    // From the solution: the first pass meets the tolerance.
    const Result solved = solve(zero, 1e-10, 500);
    ASSERT_GT(solved.it_count, 0);
    const Result again = solve(solved.x, 1e-9, 500);
    EXPECT_EQ(again.it_count, 1);
    EXPECT_EQ(solve(solved.x, 1e-9, 1).it_count, -1);
    EXPECT_LE(again.res_err, 1e-9);

    // The pressure part of the start is never read.
    std::vector<double> poisoned = zero;
    for (std::size_t i = nv; i < n; ++i)
        poisoned[i] = std::numeric_limits<double>::quiet_NaN();
    const Result clean = solve(zero, 1e-8, 40), dirty = solve(poisoned, 1e-8, 40);
    EXPECT_EQ(clean.x, dirty.x);
    EXPECT_EQ(clean.it_count, dirty.it_count);

    // maxIt 0: the projected start, the pressure part untouched, itCount -1
    // and the residual norm of the solution before.
    std::vector<double> marked(n, 0.0);
    for (std::size_t i = nv; i < n; ++i)
        marked[i] = 5.0;
    const Result none = solve(marked, 1e-8, 0);
    EXPECT_EQ(none.it_count, -1);
    EXPECT_EQ(none.res_err, dirty.res_err);
    EXPECT_TRUE(std::all_of(none.x.begin() + static_cast<std::ptrdiff_t>(nv), none.x.end(), [](double v) { return v == 5.0; }));
    std::vector<double> projected(zero.begin(), zero.begin() + static_cast<std::ptrdiff_t>(nv));
    std::vector<double> g(s().rhsValue.begin() + s().vCount, s().rhsValue.end());
    cg::scProdHB(g, projected);
    EXPECT_EQ(std::vector<double>(none.x.begin(), none.x.begin() + static_cast<std::ptrdiff_t>(nv)), projected);
}

TEST_F(MixedSolver, ProjectionOntoTheNullSpaceOfB)
{
    const auto block = make_wedge_block(1, 2, 1);
    const RandomWedgeElements random{2};
    const Mesh mesh = mesh_of(block);
    set_up(mesh, random);
    std::vector<double> x(static_cast<std::size_t>(s().eqCount), 0.0);
    solve(x, 1e-6, 3);  // factors in place
    std::vector<double> u(static_cast<std::size_t>(s().vCount)), q(static_cast<std::size_t>(s().pCount)),
        bu(q.size());
    for (std::size_t i = 0; i < u.size(); ++i)
        u[i] = std::cos(static_cast<double>(i));
    std::vector<double> v = u, zero(q.size(), 0.0);
    cg::projNullB(u, q);
    sm::mulMtrxB(u, bu);
    EXPECT_LE(mixed_tests::max_abs(bu), 1e-12 * mixed_tests::max_abs(v));
    cg::scProdHB(zero, v);
    EXPECT_EQ(u, v);
}

// "Corvel.log" of one small solve, byte for byte (timer figures fixed by a
// still clock), including the doubling of the subscript capacity.
TEST_F(MixedSolver, LogOfOneSolve)
{
    // 32 pressure numbers whose factor needs 90 subscripts in their own
    // numbering and 100 in the minimum-degree order, which it keeps for its
    // fewer entries (344 against 456): 32, 64, 128 for each.  The pressure is found once more than the
    // iterations run: the iteration that meets the tolerance on the product
    // its recurrence carries runs again on the product formed anew.
    const auto block = make_wedge_block(3, 3, 1);
    const StokesWedges stokes = testing_support::channel_flow(block, 1.0, 1.0, 1e4);
    const Mesh mesh = mesh_of(block);
    set_up(mesh, stokes);
    const Result r = solve(std::vector<double>(static_cast<std::size_t>(s().eqCount), 0.0), 1e-6, 500);
    EXPECT_GT(r.it_count, 0);
    kalvix::solvers::TIMER_REPORT();
    const std::string log = testing_support::read_bytes(kalvix::solvers::solver_log_name);
    EXPECT_EQ(log, testing_support::read_bytes(testing_support::data_file("kalvix/solvers/mixed_solve_corvel.log")));
}

TEST(ReferenceBlas, NormAndDotAsTheReferenceDefinesThem)
{
    const double x[5] = {3.0, 0.0, -4.0, 1e-300, 12.0};
    EXPECT_EQ(cg::reference_dnrm2(5, x), 13.0);
    EXPECT_EQ(cg::reference_dnrm2(1, x + 2), 4.0);
    EXPECT_EQ(cg::reference_dnrm2(0, x), 0.0);
    const double big[2] = {1e200, 1e200};  // no overflow in the scaled sum
    EXPECT_DOUBLE_EQ(cg::reference_dnrm2(2, big), std::sqrt(2.0) * 1e200);
    const double with_nan[2] = {1.0, std::nan("")};
    EXPECT_TRUE(std::isnan(cg::reference_dnrm2(2, with_nan)));
    const double y[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
    EXPECT_EQ(cg::reference_ddot(5, x, y), 3.0 - 12.0 + 4e-300 + 60.0);
    // The uncalled routines of the module: unscaled, and strides.
    EXPECT_EQ(cg::vectNorm2(5, x, 2), 13.0);  // entries 1, 3, 5
    EXPECT_EQ(cg::vectNorm2(5, x, 1), 13.0);
    EXPECT_EQ(cg::vectDot(3, x, 7, y, 9), 3.0 - 12.0);
}

// ---------------------------------------------------------------------------

class MixedSolverStops : public MixedSolver {
protected:
    void SetUp() override
    {
        MixedSolver::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");
    }
};

// An element routine whose coupling leaves one pressure number out.
struct NoCouplingForCorner1 {
    StokesWedges inner;
    void element(std::int32_t e, double* em, double* rhs, std::int32_t order) const
    {
        inner.element(e, em, rhs, order);
        for (int local = 0; local < 6; ++local)
            if (inner.block->node(local + 1, e) == 1)
                for (int j = 0; j < order; ++j)
                    em[static_cast<std::size_t>(j * order + 45 + local)] = 0.0;
    }
};

// An element routine with a velocity block that is not positive definite.
struct IndefiniteAtNode {
    StokesWedges inner;
    std::int32_t node;
    void element(std::int32_t e, double* em, double* rhs, std::int32_t order) const
    {
        inner.element(e, em, rhs, order);
        for (int local = 0; local < 15; ++local)
            if (inner.block->node(local + 1, e) == node)
                em[static_cast<std::size_t>(local * order + local)] = -1e6;
    }
};

TEST_F(MixedSolverStops, StatesTheSolverCannotGoOnFrom)
{
    const auto block = make_wedge_block(1, 1, 2);
    const Mesh mesh = mesh_of(block);
    const StokesWedges stokes = testing_support::channel_flow(block, 1.0, 1.0, 1e4);
    std::vector<double> x(static_cast<std::size_t>(3 * mesh.vertices + block.corner_count), 0.0);
    double res = 0.0;
    std::int32_t it = 0;

    const Mesh penalty = mesh_of(block, 0, 0, 0);
    build(penalty);
    EXPECT_EXIT(cg::solveIni(), testing::ExitedWithCode(1), testing::StrEq(" : pCount.EQ.0\n"));

    const NoCouplingForCorner1 uncoupled{stokes};
    set_up(mesh, uncoupled);
    EXPECT_EXIT(cg::solvSmEq(x, 1e-8, 10, res, it), testing::ExitedWithCode(1),
                testing::StrEq(" solvSmEq: Cholesky factorization, iFlag.NE.0\n"));

    const IndefiniteAtNode indefinite{stokes, 14};
    sm::bind_element_stiffness(bind(indefinite));
    EXPECT_EXIT(cg::solvSmEq(x, 1e-8, 10, res, it), testing::ExitedWithCode(1),
                testing::HasSubstr(" invrtADiag: det.LE.0 or not finite, vertex =        14, det ="));

    sm::bind_element_stiffness(bind(stokes));
    std::vector<double> broken = x;
    broken[5] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EXIT(cg::solvSmEq(broken, 1e-8, 10, res, it), testing::ExitedWithCode(1),
                testing::StrEq(" solvSmEq: residual norm not finite, iteration =         1\n"));
    // A sound start solves.
    cg::solvSmEq(x, 1e-6, 200, res, it);
    EXPECT_GT(it, 0);
}

}  // namespace
