#include "element_sets.hpp"

#include "kalvix/solvers/front_solve.hpp"
#include "platform/record_file.hpp"
#include "support/sanitizer.hpp"
#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

using front_tests::ElementSet;
using front_tests::Kind;
using kalvix::solvers::FRONT_SOLVE;
using kalvix::solvers::FrontSolveStats;

std::size_t entries(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

struct Solve {
    std::vector<double> x;
    FrontSolveStats stats;
};

Solve solve(const ElementSet& s, std::int32_t threshold, std::int32_t nfront, std::int32_t istor,
            std::int32_t astor, platform::ScratchRecordFile* scratch = nullptr)
{
    Solve out;
    out.x.assign(static_cast<std::size_t>(s.n), 7.0);  // cleared by the solver
    FRONT_SOLVE(s.n, s.ncn, threshold, nfront, istor, astor, s.routine(), out.x, s.elements(), scratch,
                &out.stats);
    return out;
}

// One element, two equations: [1 2; 2 1] x = (3, 3).  All four entries are
// fully summed; the magnitudes 2 tie and the pair met last in the column-then-
// row scan wins: row 1, column 2, so the pivot's row equation (1) and column
// unknown (2) differ.  Buffers of one equation make the first one spill.
TEST(FrontSolve, TiedPivotsGoToTheLaterPairAndSpillsHoldTheEquationRecords)
{
    testing_support::ScratchDir dir;
    ElementSet s;
    s.n = 2;
    s.ncn = 2;
    s.lists = {{-1, -2}};
    s.est = {{1, 2, 2, 1}};
    s.rhs = {{3, 3}};
    platform::ScratchRecordFile scratch(kalvix::solvers::front_record_length(5, 2));
    const Solve out = solve(s, 1, 2, 5, 2, &scratch);
    EXPECT_EQ(out.x, (std::vector<double>{1.0, 1.0}));
    ASSERT_EQ(out.stats.spills, 1);

    std::array<std::int32_t, 5> istor{};
    std::array<double, 2> astor{};
    std::array<std::int32_t, 2> counts{};
    scratch.read(1, {platform::record_bytes(std::span<std::int32_t>(istor)),
                     platform::record_bytes(std::span<double>(astor)),
                     platform::record_bytes(std::span<std::int32_t>(counts))});
    // Column front (signed), pivot row equation, pivot column position, ncol.
    EXPECT_EQ(istor, (std::array<std::int32_t, 5>{-1, -2, 1, 2, 2}));
    EXPECT_EQ(astor, (std::array<double, 2>{0.5, 1.0}));  // pivot row / pivot
    EXPECT_EQ(counts, (std::array<std::int32_t, 2>{5, 1}));   // integers used, equations
}

// A workspace carried through solves of other sizes, and one whose arrays
// hold anything (NaN here), gives each solve the bits and the statistics of
// a solve without one: roomy buffers, delayed elimination and buffers so
// tight that nearly every equation spills, on sets of three sizes in turn.
TEST(FrontSolve, AWorkspaceOfEarlierSolvesGivesTheBitsOfAFreshSolve)
{
    testing_support::ScratchDir dir;
    const ElementSet sets[] = {front_tests::quad_grid(24, 6, 2, Kind::unsymmetric, 12),
                               front_tests::quad_grid(5, 2, 2, Kind::symmetric_positive_definite, 11),
                               front_tests::mixed_triangles(14, 3, 13)};
    kalvix::solvers::FrontWorkspace carried;
    for (const bool dirty : {false, true})
        for (const ElementSet& set : sets) {
            const Solve roomy = solve(set, 1, 400, 1 << 16, 1 << 16);
            const std::int32_t nf = roomy.stats.largest_front;
            const std::array<std::array<std::int32_t, 4>, 3> sizes{
                {{1, 400, 1 << 16, 1 << 16}, {60, 400, 5000, 4000}, {1, nf, nf + 3, nf}}};
            for (const auto& [threshold, nfront, istor, astor] : sizes) {
                SCOPED_TRACE(std::to_string(set.n) + " equations, threshold " + std::to_string(threshold) +
                             ", front " + std::to_string(nfront) + (dirty ? ", workspace of NaN" : ""));
                if (dirty) {
                    carried.front.assign(static_cast<std::size_t>(nfront) * nfront, std::nan(""));
                    carried.astor.assign(static_cast<std::size_t>(astor), std::nan(""));
                    carried.istor.assign(static_cast<std::size_t>(istor), -7);
                    carried.est.assign(static_cast<std::size_t>(set.ncn) * set.ncn, std::nan(""));
                }
                const Solve fresh = solve(set, threshold, nfront, istor, astor);
                Solve reused;
                reused.x.assign(static_cast<std::size_t>(set.n), 7.0);
                FRONT_SOLVE(set.n, set.ncn, threshold, nfront, istor, astor, set.routine(), reused.x,
                            set.elements(), nullptr, &reused.stats, &carried);
                EXPECT_EQ(reused.x, fresh.x);
                EXPECT_EQ(reused.stats.spills, fresh.stats.spills);
                EXPECT_EQ(reused.stats.largest_front, fresh.stats.largest_front);
                EXPECT_EQ(reused.stats.eliminations, fresh.stats.eliminations);
                EXPECT_GE(carried.front.size(), static_cast<std::size_t>(nfront) * nfront)
                    << "the front's storage did not go back to the workspace";
            }
        }
}

TEST(FrontSolve, FrontEntriesKeepTheir64Bits)
{
    ElementSet s;
    s.n = 2;
    s.ncn = 2;
    s.lists = {{-1, -2}};
    s.est = {{1, 0, 0, 0.1}};
    s.rhs = {{1, 1}};
    const Solve out = solve(s, 1, 2, 5, 2);
    EXPECT_EQ(out.x[0], 1.0);
    EXPECT_EQ(out.x[1], 1.0 / 0.1);  // not 1 / 0.1f, a 32-bit front's 9.99999985
}

TEST(FrontSolve, SingleEquationAndUnusedListPositions)
{
    // A one-equation system: the pass after the last element empties the
    // front, and the solve is complete.
    ElementSet one;
    one.n = 1;
    one.ncn = 1;
    one.lists = {{-1}};
    one.est = {{4}};
    one.rhs = {{2}};
    EXPECT_EQ(solve(one, 1, 1, 4, 1).x, std::vector<double>{0.5});

    // Positions numbered 0 (a smaller element in a larger element order) are
    // passed over: the same set with two unused positions per element gives
    // the same bits.
    const ElementSet s = front_tests::quad_grid(8, 3, 1, Kind::unsymmetric, 5);
    ElementSet padded = s;
    padded.ncn = s.ncn + 2;
    const auto old_n = static_cast<std::size_t>(s.ncn), new_n = old_n + 2;
    for (std::size_t k = 0; k < s.lists.size(); ++k) {
        padded.lists[k].insert(padded.lists[k].begin() + 1, 0);
        padded.lists[k].push_back(0);
        std::vector<double> e(new_n * new_n, 0.0), r(new_n, 0.0);
        const std::size_t map[] = {0, 2, 3, 4};
        for (std::size_t i = 0; i < old_n; ++i) {
            r[map[i]] = s.rhs[k][i];
            for (std::size_t j = 0; j < old_n; ++j)
                e[map[j] * new_n + map[i]] = s.est[k][j * old_n + i];
        }
        padded.est[k] = e;
        padded.rhs[k] = r;
    }
    EXPECT_EQ(solve(padded, 1, 40, 100, 100).x, solve(s, 1, 40, 100, 100).x);
}

// ---------------------------------------------------------------------------
// Fatal stops

ElementSet two_by_two(std::vector<double> est)
{
    ElementSet s;
    s.n = 2;
    s.ncn = 2;
    s.lists = {{-1, -2}};
    s.est = {std::move(est)};
    s.rhs = {{1, 1}};
    return s;
}

// A chain of two-equation elements (k, k+1); equation `zero` gets nothing but
// zeros, so its pivot fails once its last element is in.
ElementSet chain_with_zero_equation(std::int32_t length, std::int32_t zero)
{
    ElementSet s;
    s.n = length + 1;
    s.ncn = 2;
    for (std::int32_t k = 1; k <= length; ++k) {
        s.lists.push_back({k, k + 1});
        const bool first = k == zero, second = k + 1 == zero;
        s.est.push_back({first ? 0.0 : 2.0, first || second ? 0.0 : -1.0, first || second ? 0.0 : -1.0,
                         second ? 0.0 : 2.0});
        s.rhs.push_back({1.0, 1.0});
    }
    s.mark_last_occurrences();
    return s;
}

TEST(FrontSolveDeathTest, ZeroPivotsStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::ScratchDir dir;
    EXPECT_EXIT(solve(two_by_two({0, 0, 0, 0}), 1, 2, 5, 2), testing::ExitedWithCode(1), testing::StrEq("PIVOT=0\n"));
    // [1 1; 1 1]: the first pivot leaves an exact zero as the last pivot,
    // which stops the process without a message.
    EXPECT_EXIT(solve(two_by_two({1, 1, 1, 1}), 1, 2, 5, 2), testing::ExitedWithCode(1), testing::StrEq(""));
    // A stop in the middle of a solve that has spilled leaves no scratch file.
    const ElementSet chain = chain_with_zero_equation(40, 30);
    EXPECT_EXIT(solve(chain, 1, 2, 5, 2), testing::ExitedWithCode(1), testing::StrEq("PIVOT=0\n"));
    EXPECT_EQ(entries(dir.path()), 0u);
}

struct BrokenLimit {
    const char* message;
    std::function<void()> run;
};

TEST(FrontSolveDeathTest, BrokenLimitsStopWithAClearMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ElementSet good = two_by_two({2, 1, 1, 2});
    ElementSet unmarked = good;
    unmarked.lists = {{1, 2}};
    ElementSet short_set = good;
    short_set.n = 3;
    ElementSet out_of_range = good;
    out_of_range.lists = {{-1, -5}};
    ElementSet reused;  // equation 1 marked done in element 1, listed again in element 2
    reused.n = 2;
    reused.ncn = 2;
    reused.lists = {{-1, 2}, {1, -2}};
    reused.est = {{2, 1, 1, 2}, {2, 1, 1, 2}};
    reused.rhs = {{1, 1}, {1, 1}};

    const BrokenLimit cases[] = {
        {"FRONT_SOLVE: the row-front threshold 0 is below 1", [&] { solve(good, 0, 2, 5, 2); }},
        {"FRONT_SOLVE: the integer buffer of 4 cannot hold the equation of a full front of 2",
         [&] { solve(good, 1, 2, 4, 2); }},
        {"FRONT_SOLVE: the real buffer of 1 cannot hold the equation of a full front of 2",
         [&] { solve(good, 1, 2, 5, 1); }},
        {"FRONT_SOLVE: element 1 needs a column front of more than 1 equations", [&] { solve(good, 1, 1, 4, 1); }},
        {"FRONT_SOLVE: no fully summed equation is left after the last element, 2 equations remain in the front",
         [&] { solve(unmarked, 1, 2, 5, 2); }},
        {"FRONT_SOLVE: 2 of 3 equations were eliminated; equation 3 occurs in no element",
         [&] { solve(short_set, 1, 2, 5, 2); }},
        {"FRONT_SOLVE: element 1 lists equation -5, outside 1..2", [&] { solve(out_of_range, 1, 2, 5, 2); }},
        {"FRONT_SOLVE: equation 1 occurs in element 2 after the element that marked its last occurrence",
         [&] { solve(reused, 1, 2, 5, 2); }},
        {"FRONT_SOLVE: the solution vector holds 1 of 2 values",
         [&] {
             std::vector<double> x(1);
             FRONT_SOLVE(2, 2, 1, 2, 5, 2, good.routine(), x, 1, nullptr);
         }},
    };
    for (const BrokenLimit& c : cases)
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), testing::StrEq(std::string(c.message) + "\n"));
}

// Caps the address space of this process (a death-test child) at its present
// size plus `extra` bytes, so that a larger allocation fails at once.
void cap_address_space(std::size_t extra)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kb = 0;
    while (status >> key)
        if (key == "VmSize:" && status >> kb)
            break;
    const rlim_t cap = kb * 1024 + extra;
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
}

// A solution vector of n values whose pages are never touched before the
// solver's own allocations fail.
std::span<double> untouched_vector(std::size_t n)
{
    void* p = mmap(nullptr, n * sizeof(double), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED)
        std::abort();
    return {static_cast<double*>(p), n};
}

struct Allocation {
    const char* message;
    std::int32_t n, ncn, nfront, istor, astor;
    std::size_t budget_mb;
};

TEST(FrontSolveDeathTest, FailedAllocationsStopWithTheirMessages)
{
    if (testing_support::under_address_sanitizer)
        GTEST_SKIP() << testing_support::kAddressSpaceCapUnderSanitizer;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::int32_t M = 1000000;
    // Sizes chosen so that the named array is the first that exceeds the budget.
    const Allocation cases[] = {
        {"Out of memory 1", 25 * M, 2, 2, 5, 2, 64},           // equation maps, 100 MB each
        {"Out of memory 2", 2, 25 * M, 2, 5, 2, 64},           // element list
        {"Out of memory 3", 2, 2, 25 * M, 25 * M + 3, 25 * M, 64},
        {"Out of memory 9", 5 * M, 2, 2, 5, 2, 64},            // maps 40 MB, X 40 MB more
        // fronts and searches 160 MB, multipliers 20 MB, held-back updates 160 MB
        {"Out of memory 10", 2, 2, 2500000, 2500003, 2500000, 250},
        {"Out of memory, eq", 2, 2, 5000, 5003, 5000, 64},     // 100 MB
        {"Out of memory, istor", 2, 2, 2, 25 * M, 2, 64},
        {"Out of memory, astor", 2, 2, 2, 5, 25 * M, 64},
        {"Out of memory, est", 2, 4000, 2, 5, 2, 64},          // 128 MB
    };
    for (const Allocation& c : cases) {
        const auto run = [&] {
            const std::span<double> x = untouched_vector(static_cast<std::size_t>(c.n));
            cap_address_space(c.budget_mb << 20);
            FRONT_SOLVE(c.n, c.ncn, 1, c.nfront, c.istor, c.astor,
                        [](std::int32_t, std::int32_t, std::int32_t*, double*, double*) {}, x, 1, nullptr);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), testing::StrEq(std::string(c.message) + "\n"));
    }
}

}  // namespace
