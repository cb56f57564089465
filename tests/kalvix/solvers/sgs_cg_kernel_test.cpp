#include "sgs_fixtures.hpp"

#include "kalvix/solvers/sgs_cg_kernel.hpp"
#include "kalvix/solvers/solver_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using kalvix::solvers::klsgsc;
using kalvix::solvers::SgsCgStop;
using namespace sgs_tests;

struct KernelRun {
    std::vector<double> x, r, dx;
    double resErr = 0.0;
    std::int32_t itCount = -99;
};

KernelRun run(const SymMatrix& a, const std::vector<double>& b, std::vector<double> x0, SgsCgStop variant,
        std::int32_t maxIt, double tolerance)
{
    const RowStorage s = row_storage(a);
    const auto n = static_cast<std::size_t>(a.n);
    KernelRun out;
    out.x = std::move(x0);
    out.r.assign(n, 0.0);
    out.dx.assign(n, 0.0);
    // Work vectors full of rubbish: the kernel must not rely on their contents.
    std::vector<double> q(n, 1e300), p(n, -3.0), z(n, std::nan(""));
    out.resErr = tolerance;
    klsgsc(variant, maxIt, a.n, s.sub, s.val, out.x, b, out.r, q, p, z, out.dx, out.resErr, out.itCount);
    return out;
}

double max_abs(const std::vector<double>& x)
{
    double size = 0.0;
    for (double v : x)
        size = std::max(size, std::fabs(v));
    return size;
}

// max |x - y| relative to max |scale|.
double max_difference(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& scale)
{
    double diff = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        diff = std::max(diff, std::fabs(x[i] - y[i]));
    return diff / max_abs(scale);
}

double max_relative_difference(const std::vector<double>& x, const std::vector<double>& y)
{
    return max_difference(x, y, y);
}

// The measure of the residual variant: squares of the residual summed in a
// 32-bit real.
float residual_measure(const std::vector<double>& r)
{
    float sum = 0.0f;
    for (double v : r)
        sum = static_cast<float>(static_cast<double>(sum) + v * v);
    return std::sqrt(sum);
}

struct SpdSystem {
    const char* name;
    SymMatrix a;
};

std::vector<SpdSystem> spd_systems()
{
    testing_support::WedgeBlockShape shape;
    shape.distortion = 0.15;
    return {{"wedge block Laplacian", wedge_laplacian(testing_support::make_wedge_block(3, 2, 2, shape), 0.01)},
            {"random sparse SPD", random_spd(120, 4, 100.0, 7)}};
}

TEST(SgsCgKernel, FirstTenIteratesAreThoseOfPreconditionedCg)
{
    for (const SpdSystem& f : spd_systems()) {
        SCOPED_TRACE(f.name);
        const std::vector<double> b = random_vector(f.a.n, 11);
        const std::vector<double> x0 = random_vector(f.a.n, 12);
        const auto expected = textbook_pcg(f.a, b, x0, 10);
        for (SgsCgStop variant : {SgsCgStop::residual, SgsCgStop::relative_step})
            for (std::int32_t k = 1; k <= 10; ++k) {
                SCOPED_TRACE(k);
                // A tolerance of 0 never stops: every measure is at least 0.
                const KernelRun got = run(f.a, b, x0, variant, k, 0.0);
                EXPECT_EQ(got.itCount, k + 1);
                EXPECT_LT(max_relative_difference(got.x, expected[static_cast<std::size_t>(k - 1)]), 1e-10);
                // r returns b - A x of the returned x, up to the drift of its
                // recurrence.
                EXPECT_LT(max_difference(got.r, residual(f.a, b, got.x), f.a.times(got.x)), 1e-10);
                // dx is the last step.
                const std::vector<double>& before = k == 1 ? x0 : expected[static_cast<std::size_t>(k - 2)];
                std::vector<double> step(got.x.size());
                for (std::size_t i = 0; i < step.size(); ++i)
                    step[i] = got.x[i] - before[i];
                EXPECT_LT(max_difference(got.dx, step, got.x), 1e-10);
                // resErr is the measure of the last iteration.
                if (variant == SgsCgStop::residual) {
                    EXPECT_EQ(got.resErr, static_cast<double>(residual_measure(got.r)));
                } else {
                    const float f32 = static_cast<float>(std::sqrt(dot(got.dx, got.dx) / dot(got.x, got.x)));
                    EXPECT_EQ(got.resErr, static_cast<double>(f32));
                }
            }
    }
}

TEST(SgsCgKernel, StopsAtTheFirstMeasureBelowTheTolerance)
{
    const SymMatrix a = random_spd(60, 3, 10.0, 3);
    const std::vector<double> b = random_vector(a.n, 1);
    const std::vector<double> x0(static_cast<std::size_t>(a.n), 0.0);
    for (SgsCgStop variant : {SgsCgStop::residual, SgsCgStop::relative_step}) {
        // The measures of iterations 1..8, each from a run that stops there.
        std::vector<double> measure;
        for (std::int32_t k = 1; k <= 8; ++k)
            measure.push_back(run(a, b, x0, variant, k, 0.0).resErr);
        ASSERT_LT(measure[5], measure[0]);
        // A tolerance just above the measure of iteration 6 stops there unless an
        // earlier measure was lower still.
        std::int32_t first = 1;
        while (!(measure[static_cast<std::size_t>(first - 1)] < std::nextafter(measure[5], 1.0)))
            ++first;
        const KernelRun got = run(a, b, x0, variant, 100, std::nextafter(measure[5], 1.0));
        EXPECT_EQ(got.itCount, first);
        EXPECT_EQ(got.resErr, measure[static_cast<std::size_t>(first - 1)]);
    }
}

// The edge cases of the kernel, one row each.
TEST(SgsCgKernel, EdgeCases)
{
    const double huge = 1e30;
    // A diagonal matrix: M = A, solved in the first iteration.
    SymMatrix diagonal(4);
    diagonal.diag = {2.0, 4.0, 0.5, 8.0};
    const std::vector<double> bDiag = {1.0, -2.0, 3.0, 0.25};
    const std::vector<double> xDiag = {0.5, -0.5, 6.0, 0.03125};
    SymMatrix one(1);
    one.diag = {3.0};
    // A 2 x 2 matrix whose first iterate from (0, -1.25) is exactly zero while
    // the residual is not: sum x^2 = 0.
    SymMatrix pair(2);
    pair.diag = {2.0, 2.0};
    pair.at(2, 1) = 1.0;
    const std::vector<double> bPair = {-0.25, 0.0};

    struct Case {
        const char* name;
        const SymMatrix* a;
        std::vector<double> b, x0;
        SgsCgStop variant;
        std::int32_t maxIt;
        double tolerance;
        std::int32_t itCount;
        std::vector<double> x;  // expected solution, empty when not checked
        double resErr;
    };
    const std::vector<Case> cases = {
        {"diagonal: one iteration", &diagonal, bDiag, {0, 0, 0, 0}, SgsCgStop::residual, 50, 1e-300, 1, xDiag, 0.0},
        // Exact after the first iteration: the second finds nothing left to do.
        {"diagonal, relative step", &diagonal, bDiag, {1, 1, 1, 1}, SgsCgStop::relative_step, 3, 0.0, 1, xDiag, 0.0},
        {"n = 1", &one, {6.0}, {0.0}, SgsCgStop::residual, 50, 1e-300, 1, {2.0}, 0.0},
        {"n = 1, relative step", &one, {6.0}, {0.0}, SgsCgStop::relative_step, 50, 1.0 + 1e-12, 1, {2.0}, 1.0},
        // The relative step of that solve is exactly 1: equal does not stop.
        {"measure equal to the tolerance", &one, {6.0}, {0.0}, SgsCgStop::relative_step, 1, 1.0, 2, {2.0}, 1.0},
        {"maxIt 0: nothing runs", &diagonal, bDiag, {1, 2, 3, 4}, SgsCgStop::residual, 0, huge, 1, {1, 2, 3, 4},
         0.0},
        {"maxIt < 0", &diagonal, bDiag, {1, 2, 3, 4}, SgsCgStop::relative_step, -5, huge, 1, {1, 2, 3, 4}, 0.0},
        {"exact start: no iteration", &diagonal, bDiag, xDiag, SgsCgStop::residual, 50, 1e-3, 0, xDiag, 0.0},
        {"exact start, relative step", &diagonal, bDiag, xDiag, SgsCgStop::relative_step, 50, 1e-3, 0, xDiag, 0.0},
        {"exact after one iteration, tolerance 0", &diagonal, bDiag, {0, 0, 0, 0}, SgsCgStop::residual, 50, 0.0, 1,
         xDiag, 0.0},
        // sum x^2 = 0 after the first iteration: no test, the measure keeps its
        // start value 0.0 (a test would have given infinity); the second
        // iteration stops.
        {"sum x^2 = 0 does not stop", &pair, bPair, {0.0, -1.25}, SgsCgStop::relative_step, 1, huge, 2, {0.0, 0.0},
         0.0},
        {"sum x^2 = 0, then a step", &pair, bPair, {0.0, -1.25}, SgsCgStop::relative_step, 50, huge, 2, {},
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KernelRun got = run(*c.a, c.b, c.x0, c.variant, c.maxIt, c.tolerance);
        EXPECT_EQ(got.itCount, c.itCount);
        if (!c.x.empty()) {
            EXPECT_EQ(got.x, c.x);
        }
        EXPECT_EQ(got.resErr, c.resErr);
        const std::vector<double> r = residual(*c.a, c.b, got.x);
        for (std::size_t i = 0; i < r.size(); ++i)
            EXPECT_NEAR(got.r[i], r[i], 1e-14);
    }

    // Iterations running out: maxIt + 1.
    const SymMatrix a = random_spd(40, 3, 10.0, 5);
    const KernelRun out = run(a, random_vector(a.n, 2), random_vector(a.n, 3), SgsCgStop::residual, 3, 1e-12);
    EXPECT_EQ(out.itCount, 4);
    EXPECT_EQ(out.resErr, static_cast<double>(residual_measure(out.r)));
}

TEST(SgsCgKernel, ResidualNormIsSummedIn32Bits)
{
    // Squares of very different sizes: the small ones vanish from a 32-bit
    // partial sum but not from a 64-bit one.
    SymMatrix a(64);
    for (std::int32_t i = 1; i <= a.n; ++i)
        a.d(i) = 1.0;
    for (std::int32_t i = 2; i <= a.n; ++i)
        a.at(i, i - 1) = 0.3;
    std::vector<double> b(static_cast<std::size_t>(a.n));
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = i == 0 ? 1e4 : 1.0 + 1e-3 * static_cast<double>(i);
    const KernelRun got = run(a, b, std::vector<double>(b.size(), 0.0), SgsCgStop::residual, 1, 0.0);
    double sum64 = 0.0;
    for (double v : got.r)
        sum64 += v * v;
    const float measure32 = residual_measure(got.r);
    ASSERT_NE(measure32, static_cast<float>(std::sqrt(sum64)));
    EXPECT_EQ(got.resErr, static_cast<double>(measure32));
}

TEST(SgsCgKernel, RowOfAVertexInNoElementKeepsItsStartValue)
{
    // Row 3 holds only zeros: its start value stays, the rest is solved.
    SymMatrix a(4);
    a.diag = {2.0, 3.0, 0.0, 4.0};
    a.at(2, 1) = -1.0;
    a.at(4, 2) = 1.0;
    a.at(3, 1) = 0.0;  // stored, but zero
    a.at(4, 3) = 0.0;
    const std::vector<double> b = {1.0, 2.0, 0.0, -1.0};
    for (SgsCgStop variant : {SgsCgStop::residual, SgsCgStop::relative_step}) {
        const KernelRun got = run(a, b, {0.0, 0.0, 5.0, 0.0}, variant, 100, 1e-13);
        EXPECT_EQ(got.x[2], 5.0);
        EXPECT_LT(max_relative_difference(a.times(got.x), b), 1e-12);
        EXPECT_LT(got.itCount, 100);
    }
}

// The heat system of swept wedges is negative definite: the kernel solves -A
// as it solves A, with the same iterates and measures.
TEST(SgsCgKernel, NegativeDefiniteSystemIteratesAsItsNegation)
{
    const SymMatrix a = random_spd(40, 3, 1.0, 5);
    SymMatrix minus = a;
    for (double& d : minus.diag)
        d = -d;
    for (auto& row : minus.lower)
        for (auto& [j, v] : row)
            v = -v;
    const std::vector<double> b = random_vector(a.n, 2);
    std::vector<double> minus_b = b;
    for (double& v : minus_b)
        v = -v;
    for (SgsCgStop variant : {SgsCgStop::residual, SgsCgStop::relative_step}) {
        const KernelRun plus = run(a, b, std::vector<double>(b.size(), 0.0), variant, 200, 1e-10);
        const KernelRun neg = run(minus, minus_b, std::vector<double>(b.size(), 0.0), variant, 200, 1e-10);
        EXPECT_EQ(neg.itCount, plus.itCount);
        EXPECT_LT(max_relative_difference(neg.x, plus.x), 1e-12);
        EXPECT_LT(max_relative_difference(minus.times(neg.x), minus_b), 1e-9);
    }
}

using SgsCgKernelDeath = testing::Test;

TEST_F(SgsCgKernelDeath, DiagonalThatIsNotPositiveStops)
{
    SymMatrix negative(3);
    negative.diag = {1.0, -2.0, 1.0};
    EXPECT_DEATH(run(negative, {1, 1, 1}, {0, 0, 0}, SgsCgStop::residual, 10, 1e-6),
                 "modSGSCGHeat->klsgsc: ALnz\\(i\\).LE.0, i =         2");
    // Signs mixed the other way round: the first diagonal sets the sign.
    negative.diag = {-1.0, -2.0, 3.0};
    EXPECT_DEATH(run(negative, {1, 1, 1}, {0, 0, 0}, SgsCgStop::residual, 10, 1e-6),
                 "modSGSCGHeat->klsgsc: ALnz\\(i\\).LE.0, i =         3");
    // A zero diagonal in a row that holds an entry.
    SymMatrix coupled(3);
    coupled.diag = {1.0, 1.0, 0.0};
    coupled.at(3, 1) = 0.5;
    EXPECT_DEATH(run(coupled, {1, 1, 1}, {0, 0, 0}, SgsCgStop::relative_step, 10, 1e-6),
                 "modSGSCG->klsgsc: ALnz\\(i\\).LE.0, i =         3");
    // A zero diagonal whose column holds an entry.
    SymMatrix column(3);
    column.diag = {0.0, 1.0, 1.0};
    column.at(3, 1) = 0.5;
    EXPECT_DEATH(run(column, {1, 1, 1}, {0, 0, 0}, SgsCgStop::residual, 10, 1e-6),
                 "klsgsc: ALnz\\(i\\).LE.0, i =         1");
    SymMatrix nan(2);
    nan.diag = {1.0, std::nan("")};
    EXPECT_DEATH(run(nan, {1, 1}, {0, 0}, SgsCgStop::residual, 10, 1e-6), "klsgsc: ALnz\\(i\\).LE.0, i =         2");
}

TEST_F(SgsCgKernelDeath, MeasureThatIsNotANumberStops)
{
    const SymMatrix a = random_spd(10, 2, 1.0, 9);
    std::vector<double> b = random_vector(a.n, 4);
    b[3] = std::nan("");
    EXPECT_DEATH(run(a, b, std::vector<double>(b.size(), 0.0), SgsCgStop::residual, 4000, 1e-3),
                 "modSGSCGHeat->klsgsc: resErr is not a number, itCount =         1");
    EXPECT_DEATH(run(a, b, std::vector<double>(b.size(), 0.0), SgsCgStop::relative_step, 1000, 1e-4),
                 "modSGSCG->klsgsc: resErr is not a number, itCount =         1");
    // An infinite start value.
    std::vector<double> x0(b.size(), 0.0);
    x0[0] = std::numeric_limits<double>::infinity();
    EXPECT_DEATH(run(a, random_vector(a.n, 4), x0, SgsCgStop::relative_step, 1000, 1e-4),
                 "modSGSCG->klsgsc: resErr is not a number");
}

}  // namespace
