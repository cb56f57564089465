// The steps of the frontal solver one at a time, on a system of three
// equations small enough to follow by hand:
//
//   element 1, equations (-1, 2):  [4 1; 2 3],    right-hand side (1, 2)
//   element 2, equations (-2, -3): [5 0.1; 1 2],  right-hand side (3, 4)
//
// assembled  [4 1 0; 2 8 0.1; 0 1 2] x = (1, 5, 4).
#include "element_sets.hpp"

#include "kalvix/solvers/front_solver.hpp"

#include "platform/record_file.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using kalvix::solvers::FrontSizes;
using kalvix::solvers::FrontSolver;
using kalvix::solvers::FrontState;
using kalvix::solvers::Pivot;

struct Element {
    std::array<std::int32_t, 2> list;
    std::array<double, 4> est;  // column by column
    std::array<double, 2> rhs;
};

const Element kElements[2] = {{{-1, 2}, {4, 2, 1, 3}, {1, 2}}, {{-2, -3}, {5, 1, 0.1, 2}, {3, 4}}};

const auto element_routine = [](std::int32_t, std::int32_t element, std::int32_t* list, double* est, double* r) {
    const Element& e = kElements[element - 1];
    std::copy(e.list.begin(), e.list.end(), list);
    std::copy(e.est.begin(), e.est.end(), est);
    std::copy(e.rhs.begin(), e.rhs.end(), r);
};

// The front entry of two equations, through their slots.
double front_entry(const FrontState& s, std::int32_t row_equation, std::int32_t column_equation)
{
    const std::int32_t rs = s.rows.slot_of_equation(row_equation);
    const std::int32_t cs = s.columns.slot_of_equation(column_equation);
    return s.front[static_cast<std::size_t>(rs) * static_cast<std::size_t>(s.sizes.nfront) +
                   static_cast<std::size_t>(cs)];
}

std::vector<std::int32_t> front_equations(const kalvix::solvers::FrontSide& side)
{
    std::vector<std::int32_t> e;
    for (std::int32_t p = 1; p <= side.length; ++p)
        e.push_back(side.entry_at(p));
    return e;
}

TEST(FrontSolverSteps, EachStepOnASystemFollowedByHand)
{
    std::vector<double> x(3, 9.0);
    FrontSolver solver(FrontSizes{3, 2, 1, 2, 5, 2, 2}, x, nullptr);
    const FrontState& s = solver.state();
    EXPECT_EQ(x, (std::vector<double>{0.0, 0.0, 0.0}));  // cleared

    // Assembly: both fronts list the element's equations with their signs.
    solver.assemble_element(element_routine, 1);
    EXPECT_EQ(front_equations(s.columns), (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(front_equations(s.rows), (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(front_entry(s, 1, 2), 1.0);
    EXPECT_EQ(front_entry(s, 2, 1), 2.0);
    EXPECT_EQ(x, (std::vector<double>{1.0, 2.0, 0.0}));

    // Only equation 1 is fully summed: the pivot is its diagonal.
    std::optional<Pivot> pivot = solver.choose_pivot();
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->row, 1);
    EXPECT_EQ(pivot->column, 1);
    EXPECT_EQ(pivot->value, 4.0);

    // Elimination: the record (column front, row equation, pivot position,
    // length; multipliers), the updated row and right-hand side, the fronts
    // closed.
    solver.eliminate(*pivot);
    EXPECT_EQ(std::vector<std::int32_t>(s.istor.begin(), s.istor.begin() + s.used_ints),
              (std::vector<std::int32_t>{-1, 2, 1, 1, 2}));
    EXPECT_EQ(std::vector<double>(s.astor.begin(), s.astor.begin() + s.used_reals), (std::vector<double>{1.0, 0.25}));
    EXPECT_EQ(front_equations(s.rows), std::vector<std::int32_t>{2});
    EXPECT_EQ(front_equations(s.columns), std::vector<std::int32_t>{2});
    // Row 2 is not fully summed: its update in column 2, not fully summed
    // either, is held back until flush (which the next assembly runs first).
    EXPECT_EQ(s.pending, 1);
    EXPECT_EQ(front_entry(s, 2, 2), 3.0);
    solver.flush();
    EXPECT_EQ(s.pending, 0);
    EXPECT_EQ(front_entry(s, 2, 2), 2.5);  // 3 - 2 x 0.25
    EXPECT_EQ(x[0], 0.25);                  // 1 / 4
    EXPECT_EQ(x[1], 1.5);                   // 2 - 2 x 0.25
    EXPECT_EQ(s.stats.eliminations, 1);

    // The second element sums into the row of equation 2, its 0.1 kept to
    // 64 bits; the buffers are full, so its first equation spills the first.
    solver.assemble_element(element_routine, 2);
    EXPECT_EQ(front_equations(s.rows), (std::vector<std::int32_t>{-2, -3}));
    EXPECT_EQ(front_entry(s, 2, 2), 7.5);
    EXPECT_EQ(front_entry(s, 2, 3), 0.1);
    EXPECT_EQ(x[1], 4.5);
    pivot = solver.choose_pivot();
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->value, 7.5);
    EXPECT_EQ(s.stats.spills, 0);
    solver.eliminate(*pivot);
    EXPECT_EQ(s.stats.spills, 1);
    EXPECT_EQ(s.record, 1);
    EXPECT_EQ(s.equations_in_buffers, 1);
    // 2 - 1 x (0.1 / 7.5), each operation rounded to 64 bits.
    EXPECT_EQ(front_entry(s, 3, 3), 2.0 - 1.0 * (0.1 / 7.5));

    // The last equation, then the unknowns from the stored equations.
    solver.eliminate_last();
    EXPECT_EQ(s.rows.length, 0);
    EXPECT_EQ(s.stats.eliminations, 3);
    solver.back_substitute();
    // The exact solution of the assembled system, to a few units of the last
    // place of the front's 64 bits.
    const double exact[3] = {0.10570469798657718, 0.5771812080536913, 1.7114093959731544};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(x[k], exact[k], 1e-15 * exact[k]) << "equation " << k + 1;
}

TEST(FrontSolverSteps, PivotChoiceTakesTheLargestFullySummedEntryAndTheLaterOfEqualOnes)
{
    struct Case {
        const char* what;
        std::array<std::int32_t, 2> list;
        std::array<double, 4> est;  // column by column
        bool found;
        std::int32_t row, column;
        double value;
    };
    const Case cases[] = {
        {"nothing fully summed", {1, 2}, {1, 2, 3, 4}, false, 0, 0, 0.0},
        {"largest, whatever its sign", {-1, -2}, {1, -7, 3, 4}, true, 2, 1, -7.0},
        {"equal magnitudes: the last in the column-then-row scan", {-1, -2}, {2, 2, -2, 2}, true, 2, 2, 2.0},
        {"equal magnitudes in other rows and columns: the later column", {-1, -2}, {1, 3, 3, 1}, true, 1, 2, 3.0},
        {"one equation fully summed: its entry, not the larger others", {2, -1}, {9, 1, 1, 3}, true, 2, 2, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> x(2);
        FrontSolver solver(FrontSizes{2, 2, 1, 2, 5, 2, 1}, x, nullptr);
        solver.assemble_element(
            [&](std::int32_t, std::int32_t, std::int32_t* list, double* est, double* r) {
                std::copy(c.list.begin(), c.list.end(), list);
                std::copy(c.est.begin(), c.est.end(), est);
                r[0] = r[1] = 1.0;
            },
            1);
        const std::optional<Pivot> pivot = solver.choose_pivot();
        ASSERT_EQ(pivot.has_value(), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(pivot->row, c.row);
        EXPECT_EQ(pivot->column, c.column);
        EXPECT_EQ(pivot->value, c.value);
    }
}

// The pivot by the rule itself, from the front as it stands: every fully
// summed column in order and in each every fully summed row in order, the
// last pair of the largest magnitude.
std::optional<Pivot> pivot_by_scan(const FrontState& s)
{
    std::optional<Pivot> best;
    double largest = -1.0;
    for (std::int32_t c = 1; c <= s.columns.length; ++c) {
        if (!s.columns.fully_summed(c))
            continue;
        for (std::int32_t p = 1; p <= s.rows.length; ++p) {
            if (!s.rows.fully_summed(p))
                continue;
            const double v = s.front[static_cast<std::size_t>(s.rows.slot(p)) * static_cast<std::size_t>(s.sizes.nfront) +
                                     static_cast<std::size_t>(s.columns.slot(c))];
            if (std::fabs(v) >= largest) {
                largest = std::fabs(v);
                best = Pivot{p, c, v};
            }
        }
    }
    return best;
}

// The pivot search goes row by row and searches a row for its column only
// when the row reaches the largest so far: every pivot of whole solves is
// the one a scan of the whole front by the rule finds.  The element matrices
// hold the magnitudes 1 and 2 alone, without a dominant diagonal, so that the
// largest of a row moves between columns, columns that become fully summed
// bring it, and equal magnitudes compete.
TEST(FrontSolverSteps, EveryPivotIsTheOneAScanOfTheWholeFrontFinds)
{
    front_tests::ElementSet set = front_tests::quad_grid(10, 4, 3, front_tests::Kind::unsymmetric, 5);
    front_tests::Random rnd(17);
    for (std::vector<double>& est : set.est)
        for (double& v : est)
            v = std::array{-2.0, -1.0, 1.0, 2.0}[static_cast<std::size_t>(rnd.uniform(0.0, 4.0))];
    const auto routine = set.routine();
    for (const std::int32_t threshold : {1, 30}) {
        SCOPED_TRACE(threshold);
        std::vector<double> x(static_cast<std::size_t>(set.n));
        FrontSolver solver(FrontSizes{set.n, set.ncn, threshold, 200, 1 << 14, 1 << 14, set.elements()}, x, nullptr);
        std::int32_t pivots = 0;
        for (std::int32_t element = 1; element <= set.elements(); ++element) {
            solver.assemble_element(routine, element);
            const bool last = element == set.elements();
            if (solver.state().rows.length <= threshold && !last)
                continue;
            for (;;) {
                const std::optional<Pivot> expected = pivot_by_scan(solver.state());
                const std::optional<Pivot> pivot = solver.choose_pivot();
                ASSERT_EQ(pivot.has_value(), expected.has_value()) << "element " << element;
                if (!pivot)
                    break;
                ASSERT_EQ(pivot->row, expected->row) << "element " << element << ", pivot " << pivots + 1;
                ASSERT_EQ(pivot->column, expected->column) << "element " << element << ", pivot " << pivots + 1;
                ASSERT_EQ(pivot->value, expected->value);
                solver.eliminate(*pivot);
                ++pivots;
                if (solver.state().rows.length <= (last ? 1 : threshold))
                    break;
            }
        }
        EXPECT_EQ(pivots, set.n - 1);  // all but the last equation
    }
}

// The updates held back for the rows that are not fully summed give the bits
// of updates made at once: the steps of the solve driven by hand with a flush
// after every elimination give the same solution as the solve itself.  Five
// unknowns per node make an element bring ten and more fully summed equations
// at once, beyond the held-back updates' room.
TEST(FrontSolverSteps, HeldBackUpdatesGiveTheBitsOfUpdatesMadeAtOnce)
{
    const front_tests::ElementSet set = front_tests::quad_grid(10, 4, 5, front_tests::Kind::unsymmetric, 21);
    const auto routine = set.routine();
    for (const std::int32_t threshold : {1, 30}) {
        SCOPED_TRACE(threshold);
        const FrontSizes sizes{set.n, set.ncn, threshold, 200, 1 << 16, 1 << 16, set.elements()};
        std::vector<double> together(static_cast<std::size_t>(set.n));
        FrontSolver(sizes, together, nullptr).solve(routine);

        // The steps of solve(), with or without a flush after each
        // elimination; the most updates held back at a time.
        const auto by_steps = [&](bool flush_each, std::int32_t& most_pending) {
            std::vector<double> x(static_cast<std::size_t>(set.n));
            FrontSolver solver(sizes, x, nullptr);
            most_pending = 0;
            for (std::int32_t element = 1; element <= set.elements(); ++element) {
                solver.assemble_element(routine, element);
                const bool last = element == set.elements();
                if (solver.state().rows.length <= threshold && !last)
                    continue;
                while (const std::optional<Pivot> pivot = solver.choose_pivot()) {
                    solver.eliminate(*pivot);
                    most_pending = std::max(most_pending, solver.state().pending);
                    if (flush_each)
                        solver.flush();
                    if (solver.state().rows.length <= (last ? 1 : threshold))
                        break;
                }
            }
            if (solver.state().rows.length == 1)
                solver.eliminate_last();
            solver.back_substitute();
            return x;
        };
        std::int32_t most_pending = 0;
        EXPECT_EQ(by_steps(false, most_pending), together);
        EXPECT_EQ(most_pending, kalvix::solvers::max_pending_pivots);  // the room filled up
        EXPECT_EQ(by_steps(true, most_pending), together);
        EXPECT_EQ(most_pending, 1);
    }
}

// A spill writes the whole buffers and their two counts to the next record,
// and the back substitution reads the records back, highest first.
TEST(FrontSolverSteps, SpillsGoToNumberedRecordsAndComeBackInReverse)
{
    testing_support::ScratchDir dir;
    platform::ScratchRecordFile scratch(kalvix::solvers::front_record_length(5, 2));
    std::vector<double> x(3);
    FrontSolver solver(FrontSizes{3, 2, 1, 2, 5, 2, 2}, x, &scratch);
    solver.solve(element_routine);
    const FrontState& s = solver.state();
    EXPECT_EQ(s.stats.spills, 2);
    EXPECT_EQ(scratch.records(), 2);
    EXPECT_EQ(s.record, 0);  // both read back

    std::array<std::int32_t, 5> istor{};
    std::array<double, 2> astor{};
    std::array<std::int32_t, 2> counts{};
    scratch.read(2, {platform::record_bytes(std::span<std::int32_t>(istor)),
                     platform::record_bytes(std::span<double>(astor)),
                     platform::record_bytes(std::span<std::int32_t>(counts))});
    EXPECT_EQ(istor, (std::array<std::int32_t, 5>{-2, -3, 2, 1, 2}));  // the second equation
    EXPECT_EQ(counts, (std::array<std::int32_t, 2>{5, 1}));
    EXPECT_EQ(astor, (std::array<double, 2>{1.0, 0.1 / 7.5}));  // its multipliers, to 64 bits
    EXPECT_NEAR(x[2], 1.7114093959731544, 1e-15);
}

}  // namespace
