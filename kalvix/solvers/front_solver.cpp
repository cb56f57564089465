#include "kalvix/solvers/front_solver.hpp"

#include "platform/accessor.hpp"
#include "platform/fatal.hpp"
#include "platform/record_file.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace kalvix::solvers {

namespace {

// A work array of `count` entries, each `init`, or the fatal stop `message`;
// in the storage of `spare` when it is given one (a workspace's), which it
// takes.
template <class Array, class T = typename Array::value_type>
Array allocate(std::size_t count, const char* message, const T& init = T{}, Array spare = Array{})
{
    try {
        Array a = std::move(spare);
        a.assign(static_cast<std::ptrdiff_t>(count), init);
        return a;
    } catch (const std::bad_alloc&) {
        platform::fatal_stop(message);
    } catch (const std::length_error&) {
        platform::fatal_stop(message);
    }
}

// The row updates.  Each is built twice, for machines with AVX2 and for
// every other x86-64 machine, and the one the machine can run is chosen when
// the library is loaded.  In both, each lane multiplies and then subtracts,
// rounded after each operation as the scalar expressions are (no
// contraction into fused multiply-adds), so both give the bits of the plain
// loops.
using Lanes = double __attribute__((vector_size(32)));
constexpr std::int32_t lanes = 4;

// row[t] -= f * m[t] for t = 0..width-1: one front row updated by one pivot.
__attribute__((target_clones("avx2", "default"))) void subtract_multiple(double* row, double f, const double* m,
                                                                          std::int32_t width)
{
    const Lanes fv = {f, f, f, f};
    std::int32_t t = 0;
    for (; t + lanes <= width; t += lanes) {
        Lanes v, mv;
        std::memcpy(&v, row + t, sizeof v);
        std::memcpy(&mv, m + t, sizeof mv);
        v -= fv * mv;
        std::memcpy(row + t, &v, sizeof v);
    }
    for (; t < width; ++t)
        row[t] -= f * m[t];
}

// row[t] -= f[j] * m[j][t] for j = 0..count-1 in this order, t = 0..width-1:
// one front row updated by several pivots, each entry loaded and stored once.
__attribute__((target_clones("avx2", "default"))) void subtract_multiples(double* row, const double* f,
                                                                           const double* const* m, std::int32_t count,
                                                                           std::int32_t width)
{
    Lanes fv[max_pending_pivots];
    for (std::int32_t j = 0; j < count; ++j)
        fv[j] = Lanes{f[j], f[j], f[j], f[j]};
    std::int32_t t = 0;
    for (; t + lanes <= width; t += lanes) {
        Lanes v;
        std::memcpy(&v, row + t, sizeof v);
        for (std::int32_t j = 0; j < count; ++j) {
            Lanes mv;
            std::memcpy(&mv, m[j] + t, sizeof mv);
            v -= fv[j] * mv;
        }
        std::memcpy(row + t, &v, sizeof v);
    }
    for (; t < width; ++t) {
        double v = row[t];
        for (std::int32_t j = 0; j < count; ++j)
            v -= f[j] * m[j][t];
        row[t] = v;
    }
}

[[noreturn]] void limit_broken(const std::string& what) { platform::fatal_stop("FRONT_SOLVE: " + what); }

std::int64_t magnitude(std::int32_t e) { return e < 0 ? -static_cast<std::int64_t>(e) : e; }

// The limits the caller must keep; breaking one would overrun the solver's arrays.
void check_sizes(const FrontSizes& z, std::size_t result_size)
{
    const auto below_one = [](const char* what, std::int32_t v) {
        if (v < 1)
            limit_broken(std::string(what) + " " + std::to_string(v) + " is below 1");
    };
    below_one("the number of equations", z.n);
    below_one("the element order", z.ncn);
    below_one("the row-front threshold", z.threshold);
    below_one("the largest front", z.nfront);
    below_one("the element count", z.element_count);
    if (static_cast<std::int64_t>(z.istor_size) < static_cast<std::int64_t>(z.nfront) + 3)
        limit_broken("the integer buffer of " + std::to_string(z.istor_size) +
                     " cannot hold the equation of a full front of " + std::to_string(z.nfront));
    if (z.astor_size < z.nfront)
        limit_broken("the real buffer of " + std::to_string(z.astor_size) +
                     " cannot hold the equation of a full front of " + std::to_string(z.nfront));
    if (result_size < static_cast<std::size_t>(z.n))
        limit_broken("the solution vector holds " + std::to_string(result_size) + " of " + std::to_string(z.n) +
                     " values");
}

// The positions and slots of one side of a front of `nfront` equations.
void allocate_side(FrontSide& side, std::int32_t nfront, const char* message)
{
    const auto NF = static_cast<std::size_t>(nfront);
    side.slot_of_position = allocate<platform::Array1<std::int32_t>>(NF, message);
    side.entry = allocate<std::vector<std::int32_t>>(NF, message);
    side.free_slots = allocate<std::vector<std::int32_t>>(NF, message);
    for (std::int32_t k = 0; k < nfront; ++k)
        side.free_slots[static_cast<std::size_t>(k)] = nfront - 1 - k;
}

}  // namespace

// ---------------------------------------------------------------- FrontSide

std::int32_t FrontSide::enter(std::int32_t e, std::int32_t element, const char* side)
{
    const std::int64_t q = magnitude(e);
    std::int32_t s = slot_of_equation(q);
    if (s >= 0) {
        entry[static_cast<std::size_t>(s)] = e;
        return s;
    }
    if (s == eliminated)
        limit_broken("equation " + std::to_string(q) + " occurs in element " + std::to_string(element) +
                     " after the element that marked its last occurrence");
    if (length == slot_of_position.size())
        limit_broken("element " + std::to_string(element) + " needs a " + side + " front of more than " +
                     std::to_string(slot_of_position.size()) + " equations");
    s = free_slots.back();
    free_slots.pop_back();
    slots_used = std::max(slots_used, s + 1);
    slot_of_position(++length) = s;
    entry[static_cast<std::size_t>(s)] = e;
    slot_of_equation(q) = s;
    return s;
}

std::int64_t FrontSide::remove(std::int32_t position)
{
    const std::int32_t s = slot(position);
    const std::int64_t q = magnitude(entry[static_cast<std::size_t>(s)]);
    slot_of_equation(q) = eliminated;
    free_slots.push_back(s);
    for (std::int32_t p = position; p < length; ++p)
        slot_of_position(p) = slot_of_position(p + 1);
    --length;
    return q;
}

// ---------------------------------------------------------------- FrontSolver

FrontSolver::FrontSolver(const FrontSizes& sizes, std::span<double> x, platform::ScratchRecordFile* scratch,
                         FrontWorkspace* workspace)
    : scratch_(scratch), workspace_(workspace)
{
    FrontWorkspace fresh;  // storage of nobody's, for a solve without a workspace
    FrontWorkspace& spare = workspace ? *workspace : fresh;
    check_sizes(sizes, x.size());
    s_.sizes = sizes;
    const auto N = static_cast<std::size_t>(sizes.n);
    const auto NCN = static_cast<std::size_t>(sizes.ncn);
    const auto NF = static_cast<std::size_t>(sizes.nfront);

    // In the order and with the messages the solver has always used.
    s_.columns.slot_of_equation = allocate<platform::Array1<std::int32_t>>(N, "Out of memory 1", not_in_front);
    s_.rows.slot_of_equation = allocate<platform::Array1<std::int32_t>>(N, "Out of memory 1", not_in_front);
    s_.list = allocate<std::vector<std::int32_t>>(NCN, "Out of memory 2");
    s_.column_slot_of = allocate<std::vector<std::int32_t>>(std::max(NF, NCN), "Out of memory 3");
    s_.row_slot_of = allocate<std::vector<std::int32_t>>(std::max(NF, NCN), "Out of memory 4");
    allocate_side(s_.columns, sizes.nfront, "Out of memory 5");
    allocate_side(s_.rows, sizes.nfront, "Out of memory 6");
    s_.candidate_columns = allocate<std::vector<std::int32_t>>(NF, "Out of memory 7");
    s_.candidate_column_slots = allocate<std::vector<std::int32_t>>(NF, "Out of memory 7");
    s_.candidate_rows = allocate<std::vector<std::int32_t>>(NF, "Out of memory 8");
    s_.X = allocate<platform::Array1<double>>(N, "Out of memory 9");
    s_.multiplier = allocate<platform::Array1<double>>(NF, "Out of memory 10");
    s_.pending_multipliers = allocate<std::vector<double>>(max_pending_pivots * NF, "Out of memory 10");
    s_.pending_factors = allocate<std::vector<double>>(max_pending_pivots * NF, "Out of memory 10");
    s_.front = allocate<std::vector<double>>(NF * NF, "Out of memory, eq", 0.0, std::move(spare.front));
    s_.istor = allocate<std::vector<std::int32_t>>(static_cast<std::size_t>(sizes.istor_size), "Out of memory, istor",
                                                   0, std::move(spare.istor));
    s_.astor = allocate<std::vector<double>>(static_cast<std::size_t>(sizes.astor_size), "Out of memory, astor", 0.0,
                                             std::move(spare.astor));
    s_.est = allocate<std::vector<double>>(NCN * NCN, "Out of memory, est", 0.0, std::move(spare.est));
    s_.r = allocate<std::vector<double>>(NCN, "Out of memory, r(ncn)");

    s_.result = x.first(N);
    std::fill(x.begin(), x.begin() + sizes.n, 0.0);
}

FrontSolver::~FrontSolver()
{
    if (workspace_) {
        workspace_->front = std::move(s_.front);
        workspace_->istor = std::move(s_.istor);
        workspace_->astor = std::move(s_.astor);
        workspace_->est = std::move(s_.est);
    }
}

PLATFORM_ACCESSOR double& FrontSolver::front(std::int32_t row_slot, std::int32_t column_slot)
{
    return s_.front[static_cast<std::size_t>(row_slot) * static_cast<std::size_t>(s_.sizes.nfront) +
                    static_cast<std::size_t>(column_slot)];
}

void FrontSolver::assemble_element(const ElementRoutine& routine, std::int32_t element)
{
    flush();
    const std::int32_t ncn = s_.sizes.ncn;
    routine(ncn, element, s_.list.data(), s_.est.data(), s_.r.data());

    for (std::int32_t i = 0; i < ncn; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::int32_t e = s_.list[k];
        if (e == 0) {  // an unused position of the element
            s_.column_slot_of[k] = s_.row_slot_of[k] = -1;
            continue;
        }
        if (magnitude(e) > s_.sizes.n)
            limit_broken("element " + std::to_string(element) + " lists equation " + std::to_string(e) +
                         ", outside 1.." + std::to_string(s_.sizes.n));
        s_.column_slot_of[k] = s_.columns.enter(e, element, "column");
        s_.row_slot_of[k] = s_.rows.enter(e, element, "row");
    }
    const auto NCN = static_cast<std::size_t>(ncn);
    for (std::size_t i = 0; i < NCN; ++i) {
        if (s_.row_slot_of[i] < 0)
            continue;
        s_.result(magnitude(s_.list[i])) += s_.r[i];
        double* row = &front(s_.row_slot_of[i], 0);
        for (std::size_t j = 0; j < NCN; ++j) {
            const double v = s_.est[j * NCN + i];
            if (v != 0.0 && s_.column_slot_of[j] >= 0)
                row[s_.column_slot_of[j]] += v;
        }
    }
    s_.stats.largest_front = std::max(s_.stats.largest_front, s_.rows.length);
}

std::optional<Pivot> FrontSolver::choose_pivot()
{
    std::size_t n_columns = 0, n_rows = 0;
    for (std::int32_t c = 1; c <= s_.columns.length; ++c)
        if (s_.columns.fully_summed(c))
            s_.candidate_columns[n_columns++] = c;
    for (std::int32_t p = 1; p <= s_.rows.length; ++p)
        if (s_.rows.fully_summed(p))
            s_.candidate_rows[n_rows++] = p;
    if (n_columns == 0 || n_rows == 0)
        return std::nullopt;

    // The scan runs row by row along the front's storage.  A row's largest
    // magnitude comes first; only a row that reaches the largest so far is
    // searched for the column of it, the last such column of the row.  On
    // equal magnitudes the pair kept is the one the column-then-row order
    // meets last: the later column, and in one column the later row.  A
    // magnitude that is not a number is never the largest.
    const std::int32_t* slots = s_.candidate_column_slots.data();
    for (std::size_t i = 0; i < n_columns; ++i)
        s_.candidate_column_slots[i] = s_.columns.slot(s_.candidate_columns[i]);
    Pivot pivot;
    double largest = 0.0;
    for (std::size_t k = 0; k < n_rows; ++k) {
        const std::int32_t p = s_.candidate_rows[k];
        const double* row = &front(s_.rows.slot(p), 0);
        double m0 = -1.0, m1 = -1.0, m2 = -1.0, m3 = -1.0;
        std::size_t i = 0;
        for (; i + 4 <= n_columns; i += 4) {
            const double v0 = std::fabs(row[slots[i]]), v1 = std::fabs(row[slots[i + 1]]);
            const double v2 = std::fabs(row[slots[i + 2]]), v3 = std::fabs(row[slots[i + 3]]);
            m0 = v0 > m0 ? v0 : m0;
            m1 = v1 > m1 ? v1 : m1;
            m2 = v2 > m2 ? v2 : m2;
            m3 = v3 > m3 ? v3 : m3;
        }
        for (; i < n_columns; ++i) {
            const double v = std::fabs(row[slots[i]]);
            m0 = v > m0 ? v : m0;
        }
        const double row_largest = std::max(std::max(m0, m1), std::max(m2, m3));
        if (row_largest < largest)
            continue;
        std::size_t last = n_columns - 1;
        while (std::fabs(row[slots[last]]) != row_largest)
            --last;
        const std::int32_t c = s_.candidate_columns[last];
        if (row_largest > largest || c >= pivot.column) {
            largest = row_largest;
            pivot.value = row[slots[last]];
            pivot.row = p;
            pivot.column = c;
        }
    }
    if (largest < front_pivot_limit)
        platform::fatal_stop("PIVOT=0");
    return pivot;
}

void FrontSolver::eliminate(const Pivot& pivot)
{
    if (s_.pending == max_pending_pivots)
        flush();
    const std::int32_t ncol = s_.columns.length;
    const std::int32_t pivot_row = s_.rows.slot(pivot.row);
    const std::int32_t pivot_col = s_.columns.slot(pivot.column);
    const std::int64_t er = magnitude(s_.rows.entry[static_cast<std::size_t>(pivot_row)]);
    const auto NF = static_cast<std::size_t>(s_.sizes.nfront);

    // Multipliers of the pivot row, by position for the equation record and
    // by slot for the row update; the pivot column's own multiplier changes
    // no row (the column is cleared below).  The row update of the rows that
    // are not fully summed is held back with them.
    const std::int32_t width = s_.columns.slots_used;
    double* by_slot = &s_.pending_multipliers[static_cast<std::size_t>(s_.pending) * NF];
    double* factors = &s_.pending_factors[static_cast<std::size_t>(s_.pending) * NF];
    std::fill(by_slot, by_slot + width, 0.0);
    for (std::int32_t c = 1; c <= ncol; ++c) {
        const std::int32_t t = s_.columns.slot(c);
        const double mc = front(pivot_row, t) / pivot.value;
        s_.multiplier(c) = mc;
        if (c != pivot.column)
            by_slot[t] = mc;
    }
    s_.result(er) /= pivot.value;
    const double xr = s_.result(er);

    // Every other row loses f times the pivot row, f its entry in the pivot
    // column, over the whole width of the front: a slot without a multiplier
    // subtracts f x 0 and keeps its value, so the dense update gives the bits
    // of an update over the non-zero multipliers alone.  A fully summed row
    // is updated at once, as it may give the next pivot.  Another row waits
    // for flush(); only its entry in the pivot column, its factor, is brought
    // up to date here with the updates held back so far.
    for (std::int32_t p = 1; p <= s_.rows.length; ++p) {
        if (p == pivot.row)
            continue;
        const std::int32_t s = s_.rows.slot(p);
        double* row = &front(s, 0);
        double f = row[pivot_col];
        if (s_.rows.fully_summed(p)) {
            if (f != 0.0)
                subtract_multiple(row, f, by_slot, width);
        } else {
            for (std::int32_t j = 0; j < s_.pending; ++j) {
                const double fj = s_.pending_factors[static_cast<std::size_t>(j) * NF + static_cast<std::size_t>(s)];
                if (fj != 0.0)
                    f -= fj * s_.pending_multipliers[static_cast<std::size_t>(j) * NF + static_cast<std::size_t>(pivot_col)];
            }
            factors[s] = f;
        }
        s_.result(magnitude(s_.rows.entry[static_cast<std::size_t>(s)])) -= f * xr;
    }
    // The pivot column is cleared below: the updates held back leave it so.
    for (std::int32_t j = 0; j < s_.pending; ++j)
        s_.pending_multipliers[static_cast<std::size_t>(j) * NF + static_cast<std::size_t>(pivot_col)] = 0.0;
    ++s_.pending;

    store_equation(ncol, er, pivot.column);

    // Clear the pivot column and row and close the gaps of both fronts.
    for (std::int32_t p = 1; p <= s_.rows.length; ++p)
        front(s_.rows.slot(p), pivot_col) = 0.0;
    for (std::int32_t c = 1; c <= ncol; ++c)
        front(pivot_row, s_.columns.slot(c)) = 0.0;
    s_.rows.remove(pivot.row);
    s_.columns.remove(pivot.column);
}

void FrontSolver::flush()
{
    if (s_.pending == 0)
        return;
    const auto NF = static_cast<std::size_t>(s_.sizes.nfront);
    const std::int32_t width = s_.columns.slots_used;
    double f[max_pending_pivots];
    const double* m[max_pending_pivots];
    for (std::int32_t p = 1; p <= s_.rows.length; ++p) {
        if (s_.rows.fully_summed(p))
            continue;
        const std::int32_t s = s_.rows.slot(p);
        std::int32_t count = 0;
        for (std::int32_t j = 0; j < s_.pending; ++j) {
            const double fj = s_.pending_factors[static_cast<std::size_t>(j) * NF + static_cast<std::size_t>(s)];
            if (fj != 0.0) {
                f[count] = fj;
                m[count++] = &s_.pending_multipliers[static_cast<std::size_t>(j) * NF];
            }
        }
        if (count > 0)
            subtract_multiples(&front(s, 0), f, m, count, width);
    }
    s_.pending = 0;
}

void FrontSolver::eliminate_last()
{
    flush();
    const double pivot = front(s_.rows.slot(1), s_.columns.slot(1));
    const std::int64_t er = magnitude(s_.rows.entry_at(1));
    if (std::fabs(pivot) < front_pivot_limit)
        platform::fatal_stop("");
    s_.result(er) /= pivot;
    s_.multiplier(1) = 1.0;
    store_equation(1, er, 1);
    s_.rows.remove(1);
    s_.columns.remove(1);
}

// Appends the equation record: column front (signed, by position), the pivot's
// row equation, the pivot's column position, ncol; the multipliers.
void FrontSolver::store_equation(std::int32_t ncol, std::int64_t row_equation, std::int32_t pivot_column)
{
    if (std::int64_t{s_.sizes.astor_size} < std::int64_t{ncol} + s_.used_reals ||
        std::int64_t{s_.sizes.istor_size} < std::int64_t{ncol} + s_.used_ints + 3)
        spill();
    for (std::int32_t c = 1; c <= ncol; ++c) {
        s_.istor[static_cast<std::size_t>(s_.used_ints++)] = s_.columns.entry_at(c);
        s_.astor[static_cast<std::size_t>(s_.used_reals++)] = s_.multiplier(c);
    }
    s_.istor[static_cast<std::size_t>(s_.used_ints++)] = static_cast<std::int32_t>(row_equation);
    s_.istor[static_cast<std::size_t>(s_.used_ints++)] = pivot_column;
    s_.istor[static_cast<std::size_t>(s_.used_ints++)] = ncol;
    ++s_.equations_in_buffers;
    ++s_.stats.eliminations;
}

void FrontSolver::spill()
{
    const std::size_t record_length = front_record_length(s_.sizes.istor_size, s_.sizes.astor_size);
    if (!scratch_) {
        own_scratch_ = std::make_unique<platform::ScratchRecordFile>(record_length);
        scratch_ = own_scratch_.get();
    }
    if (scratch_->record_length() < record_length)
        limit_broken("records of the scratch file " + scratch_->path().string() + " hold " +
                     std::to_string(scratch_->record_length()) + " bytes, a spill needs " +
                     std::to_string(record_length));
    ++s_.record;
    scratch_->write(s_.record, {platform::record_bytes(std::span<const std::int32_t>(s_.istor)),
                                platform::record_bytes(std::span<const double>(s_.astor)),
                                platform::record_bytes(std::span<const std::int32_t>(&s_.used_ints, 1)),
                                platform::record_bytes(std::span<const std::int32_t>(&s_.equations_in_buffers, 1))});
    s_.used_ints = s_.used_reals = s_.equations_in_buffers = 0;
    ++s_.stats.spills;
}

void FrontSolver::back_substitute()
{
    const std::int32_t n = s_.sizes.n;
    if (s_.stats.eliminations != n) {
        std::int64_t missing = 1;
        while (missing <= n && s_.columns.slot_of_equation(missing) != not_in_front)
            ++missing;
        limit_broken(std::to_string(s_.stats.eliminations) + " of " + std::to_string(n) +
                     " equations were eliminated; equation " + std::to_string(missing) + " occurs in no element");
    }

    for (std::int32_t k = 0; k < n; ++k) {
        if (s_.equations_in_buffers == 0 && s_.record != 0) {
            scratch_->read(s_.record,
                           {platform::record_bytes(std::span<std::int32_t>(s_.istor)),
                            platform::record_bytes(std::span<double>(s_.astor)),
                            platform::record_bytes(std::span<std::int32_t>(&s_.used_ints, 1)),
                            platform::record_bytes(std::span<std::int32_t>(&s_.equations_in_buffers, 1))});
            --s_.record;
            s_.used_reals = s_.used_ints - 3 * s_.equations_in_buffers;
        }
        assert(s_.equations_in_buffers > 0);
        const std::int32_t ncol = s_.istor[static_cast<std::size_t>(s_.used_ints - 1)];
        const std::int32_t pc = s_.istor[static_cast<std::size_t>(s_.used_ints - 2)];
        const std::int32_t er = s_.istor[static_cast<std::size_t>(s_.used_ints - 3)];
        s_.used_ints -= ncol + 3;
        s_.used_reals -= ncol;
        --s_.equations_in_buffers;
        // The equation's column front and multipliers, by position from 1.
        const platform::View1<const std::int32_t> column(
            std::span<const std::int32_t>(&s_.istor[static_cast<std::size_t>(s_.used_ints)], static_cast<std::size_t>(ncol)));
        const platform::View1<const double> multiplier(
            std::span<const double>(&s_.astor[static_cast<std::size_t>(s_.used_reals)], static_cast<std::size_t>(ncol)));

        const std::int64_t ec = magnitude(column(pc));
        double sum = 0.0;
        for (std::int32_t c = 1; c <= ncol; ++c) {
            const double mc = c == pc ? 0.0 : multiplier(c);
            sum = sum - mc * s_.X(magnitude(column(c)));
        }
        s_.X(ec) = sum + s_.result(er);
    }
    for (std::int32_t q = 1; q <= n; ++q)
        s_.result(q) = s_.X(q);
}

void FrontSolver::solve(const ElementRoutine& routine)
{
    const std::int32_t element_count = s_.sizes.element_count;
    const std::int32_t threshold = s_.sizes.threshold;
    bool finished = false;
    for (std::int32_t element = 1; !finished; ++element) {
        assemble_element(routine, element);
        const bool last = element == element_count;
        if (s_.rows.length <= threshold && !last)
            continue;
        // Pivots until the row front is short enough again, or, after the
        // last element, until one equation is left.
        for (;;) {
            const std::optional<Pivot> pivot = choose_pivot();
            if (!pivot) {
                if (!last)
                    break;
                if (s_.rows.length == 0) {
                    finished = true;
                    break;
                }
                limit_broken("no fully summed equation is left after the last element, " +
                             std::to_string(s_.rows.length) + " equations remain in the front");
            }
            eliminate(*pivot);
            if (s_.rows.length > threshold)
                continue;
            if (!last)
                break;
            if (s_.rows.length > 1)
                continue;
            finished = true;
            break;
        }
    }
    // The last equation.  (A front that the passes above have emptied is
    // already solved.)
    if (s_.rows.length == 1)
        eliminate_last();
    back_substitute();
}

}  // namespace kalvix::solvers
