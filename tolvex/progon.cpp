/*
 * Solves one system of element equations by frontal elimination, with the stores sized before the
 * solve starts. PROGON runs the steps in a fixed order: MARK_LAST_USE puts signs into the shared
 * connectivity, PROGON_SIZE replays the assembly on equation numbers alone to plan the front, and
 * SOLVE_FRONT eliminates with that plan. The result is left in the shared vector vp, and the signs
 * are removed again at the end.
 */
#include "tolvex/progon.hpp"

#include "tolvex/element_stiffness.hpp"
#include "tolvex/front_element.hpp"
#include "tolvex/module_data.hpp"

#include "kalvix/solvers/front_solve.hpp"

#include "platform/fatal.hpp"
#include "platform/record_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace tolvex {

namespace {

// Elements start at zero, which the flags and counts rely on. A count too large for a vector, such
// as a negative one cast to size_t, raises length_error and ends in the same fatal stop as lack of
// memory.
template <class T>
std::vector<T> work_array(std::size_t count, const char* message)
{
    try {
        return std::vector<T>(count, T{});
    } catch (const std::bad_alloc&) {
        platform::fatal_stop(message);
    } catch (const std::length_error&) {
        platform::fatal_stop(message);
    }
}

struct KindParams {
    int npe, npn, neq, ndof;
    std::int64_t cap;
};

// Kinds 1 and 3 differ only in npn; kind 2 has one equation per node. An unknown kind leaves p
// untouched.
bool kind_params(int kind, KindParams& p)
{
    const ModuleData& d = data();
    switch (kind) {
    case 1:
        p = {6, 3, d.sizes.neq, d.sizes.ndof_el, flow_budget};
        return true;
    case 3:
        p = {6, 0, d.sizes.neq, d.sizes.ndof_el, flow_budget};
        return true;
    case 2:
        p = {d.rule.nnodes, 0, d.sizes.nn, d.rule.nnodes, scalar_budget};
        return true;
    default:
        return false;
    }
}

}  // namespace

// Walking the elements backwards makes the first meeting with a node its last use: a node 7 in
// elements 2, 5 and 9 becomes -7 in element 9 only. All entries must be positive on entry, as a
// node already marked would be marked again at an earlier use.
int MARK_LAST_USE(int npe, int nn, int ne)
{
    auto& conn = data().f.elem_conn;
    std::vector<char> seen(static_cast<std::size_t>(nn) + 1, 0);
    for (int e = ne; e >= 1; --e)
        for (int k = 1; k <= npe; ++k) {
            const std::int32_t c = conn(k, e);
            if (c > 0 && !seen[static_cast<std::size_t>(c)]) {
                seen[static_cast<std::size_t>(c)] = 1;
                conn(k, e) = -c;
            }
        }
    return 0;
}

// The return value is 0 in every case. When the budget is too small the plan is left as passed in,
// so the caller must hand over one with width 0 and test it afterwards.
int PROGON_SIZE(int neq, int ndof, int nn, int npe, int npn, int ne, FrontPlan& plan, int kind, std::int64_t cap)
{
    const std::int64_t half = cap / 2;

    // Activated and closing are running totals up to and including an element; fresh is that
    // element's own count.
    struct Counts {
        std::int64_t activated, fresh, closing;
    };
    std::vector<Counts> counts = work_array<Counts>(static_cast<std::size_t>(ne) + 1, "Error progon 1");
    std::vector<std::int32_t> eq = work_array<std::int32_t>(static_cast<std::size_t>(ndof), "Error progon 2");
    std::vector<char> flag = work_array<char>(static_cast<std::size_t>(neq) + 1, "Error progon 3");

    // Counting pass: equations met so far, met first by each element, and
    // fully summed by the end of each element.
    std::int64_t activated = 0, closing = 0;
    for (int e = 1; e <= ne; ++e) {
        EQ_NUMBERING(eq.data(), nn, npe, npn, ne, e, ndof, kind);
        std::int64_t fresh = 0;
        for (const std::int32_t q : eq) {
            if (q == 0)
                continue;
            const std::size_t a = static_cast<std::size_t>(std::abs(q));
            if (!flag[a]) {
                flag[a] = 1;
                ++activated;
                ++fresh;
            }
            if (q < 0)
                ++closing;
        }
        counts[static_cast<std::size_t>(e)] = {activated, fresh, closing};
    }
    auto row = [&](int e) -> const Counts& { return counts[static_cast<std::size_t>(e)]; };

    // Widest front: what assembling element e + 1 needs once everything fully
    // summed by element e is eliminated.
    std::int64_t W = row(1).activated;
    for (int e = 1; e <= ne - 1; ++e)
        W = std::max(W, row(e).activated - row(e).closing + row(e + 1).fresh);

    // Largest front whose store 2 Q^2 + 9 Q + 3 stays within the budget.
    if (3 * W + 3 > half)
        return 0;
    // The positive root of 2 Q^2 + 9 Q + 3 = cap, rounded down. A cap of 1000 gives 20, which
    // needs 983, while 21 would need 1074.
    std::int64_t Q = static_cast<std::int64_t>((std::sqrt(8.0L * static_cast<long double>(cap) + 57.0L) - 9.0L) / 4.0L);
    if (3 * Q + 3 > half)
        Q = (half - 3) / 3;
    if (Q > neq)
        Q = neq;
    if (Q < W)
        return 0;

    // Elimination may pause once the front is down to W - m, because the next element then still
    // fits: with W = 16 and m = 6 the limit is 10. Elements up to which no more than W equations
    // are active cannot overflow the front and are left out.
    std::int64_t m = 0;
    for (int e = 2; e <= ne; ++e)
        if (row(e).activated > W)
            m = std::max(m, row(e).fresh);
    const std::int64_t front_limit = W - m;
    // What the front leaves for the stores. The tests above ensure at least 3 W + 3, so one
    // equation of a full front always fits.
    const std::int64_t M = std::min(cap - 2 * W * W - 6 * W, half);

    // Store plan, following the elimination order of the frontal solver.
    std::int64_t a = 0, p = 0, bi = 0, br = 0, istor = 0, astor = 0, blocks = 0;
    // Here a is the current front size and p the number of fully summed equations still waiting in
    // it.
    for (int e = 1; e <= ne; ++e) {
        a += row(e).fresh;
        p += row(e).closing - (e > 1 ? row(e - 1).closing : 0);
        bool last = false;
        for (;;) {
            if (a == 0 && e == ne) {
                last = true;
                break;
            }
            // Waiting equations may stay in the front while it is small enough, but the last
            // element has to clear them all.
            if (p == 0 || (a <= front_limit && e < ne))
                break;
            // A double counts as two integers, so an equation from a front of 10 takes 13 + 2 * 10
            // = 33. The store sizes are the largest of any block, hence the maxima in the test.
            if (std::max(bi + a + 3, istor) + 2 * std::max(br + a, astor) > M) {
                istor = std::max(istor, bi);
                astor = std::max(astor, br);
                ++blocks;
                bi = br = 0;
            }
            bi += a + 3;
            br += a;
            --a;
            --p;
        }
        if (last)
            break;
    }
    // The last block is measured but not counted, so zero blocks means that everything stays in
    // memory.
    istor = std::max(istor, bi);
    astor = std::max(astor, br);

    plan.width = static_cast<std::int32_t>(W);
    // The frontal solver needs a threshold of at least 1 and stores that hold
    // one equation of a full front.
    plan.front_limit = static_cast<std::int32_t>(std::max<std::int64_t>(front_limit, 1));
    plan.istor_size = static_cast<std::int32_t>(std::max(istor, W + 3));
    plan.astor_size = static_cast<std::int32_t>(std::max(astor, W));
    plan.n_blocks = static_cast<std::int32_t>(blocks);
    return 0;
}

int SOLVE_FRONT(const FrontPlan& plan, int kind)
{
    ModuleData& d = data();
    KindParams k{};
    // The result is not tested here; the kind must be a valid one, which PROGON checks first.
    kind_params(kind, k);

    std::unique_ptr<platform::ScratchRecordFile> scratch;
    if (plan.n_blocks != 0)
        scratch = std::make_unique<platform::ScratchRecordFile>(
            kalvix::solvers::front_record_length(plan.istor_size, plan.astor_size));

    kalvix::solvers::FrontSolveStats stats;
    kalvix::solvers::FRONT_SOLVE(
        k.neq, k.ndof, plan.front_limit, plan.width, plan.istor_size, plan.astor_size,
        [kind](std::int32_t ndof, std::int32_t element, std::int32_t* eq, double* K, double* F) {
            FRONT_ELEMENT(ndof, element, eq, kind, K, F);
        },
        std::span<double>(d.f.vp.data(), static_cast<std::size_t>(k.neq)), d.sizes.ne, scratch.get(), &stats,
        &d.f.front_work);
    scratch.reset();  // the scratch file goes with the solve
    if (kind == 1 || kind == 3)
        HELD_TO_XY(std::span<double>(d.f.vp.data(), static_cast<std::size_t>(k.neq)), d.sizes.nn);

    d.front_report = {plan, stats.spills, stats.largest_front};

    // The next MARK_LAST_USE needs positive entries again.
    auto& conn = d.f.elem_conn;
    for (int e = 1; e <= d.sizes.ne; ++e)
        for (int j = 1; j <= d.sizes.nn_el; ++j)
            conn(j, e) = std::abs(conn(j, e));
    return 0;
}

int PROGON(int kind)
{
    KindParams k{};
    // An unknown kind returns before the connectivity is marked, so nothing has to be undone.
    if (!kind_params(kind, k))
        return 0;
    const ModuleData& d = data();
    MARK_LAST_USE(k.npe, d.sizes.nn, d.sizes.ne);
    FrontPlan plan;
    PROGON_SIZE(k.neq, k.ndof, d.sizes.nn, k.npe, k.npn, d.sizes.ne, plan, kind, k.cap);
    if (plan.width == 0)
        platform::fatal_stop("Out of memory in progon");
    SOLVE_FRONT(plan, kind);
    return 0;
}

}  // namespace tolvex
