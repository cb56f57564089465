#include "kalvix/solvers/front_solve.hpp"

#include "platform/fatal.hpp"
#include "platform/record_file.hpp"

#include <cassert>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvix::solvers {

namespace {

// Pivots below this magnitude stop the solve (a single-precision constant).
constexpr float pivot_limit = 1.0e-25f;

// Entries of the equation-to-slot maps for equations without a front slot.
constexpr std::int32_t not_in_front = -1;
constexpr std::int32_t eliminated = -2;

template <class T>
std::vector<T> allocate(std::size_t count, const char* message, const T& init = T{})
{
    try {
        return std::vector<T>(count, init);
    } catch (const std::bad_alloc&) {
        platform::fatal_stop(message);
    } catch (const std::length_error&) {
        platform::fatal_stop(message);
    }
}

[[noreturn]] void limit_broken(const std::string& what)
{
    platform::fatal_stop("FRONT_SOLVE: " + what);
}

std::int64_t magnitude(std::int32_t e)
{
    return e < 0 ? -static_cast<std::int64_t>(e) : e;
}

// One side of the front (its rows or its columns).  The front positions
// 1..length are dense and ordered, as the pivot choice and the stored equation
// records see them; each position refers to a fixed slot of the front matrix,
// so that removing a position moves a few integers instead of front entries.
struct FrontSide {
    std::vector<std::int32_t> slot_of_position;  // 0-based position -> slot
    std::vector<std::int32_t> entry;             // slot -> signed equation number
    std::vector<std::int32_t> free_slots;
    std::vector<std::int32_t> slot_of_equation;  // equation - 1 -> slot, not_in_front, eliminated
    std::int32_t length = 0;

    void allocate_front(std::int32_t nfront, const char* message)
    {
        slot_of_position = allocate<std::int32_t>(static_cast<std::size_t>(nfront), message);
        entry = allocate<std::int32_t>(static_cast<std::size_t>(nfront), message);
        free_slots = allocate<std::int32_t>(static_cast<std::size_t>(nfront), message);
        for (std::int32_t k = 0; k < nfront; ++k)
            free_slots[static_cast<std::size_t>(k)] = nfront - 1 - k;
    }

    std::int32_t slot(std::int32_t position) const { return slot_of_position[static_cast<std::size_t>(position)]; }
    std::int32_t entry_at(std::int32_t position) const { return entry[static_cast<std::size_t>(slot(position))]; }

    // Slot of equation |e| after an element listed it as e: the existing one,
    // with e's sign taken over, or a new one at the end of the front.
    std::int32_t enter(std::int32_t e, std::int32_t element, std::int32_t nfront, const char* side)
    {
        const auto q = static_cast<std::size_t>(magnitude(e) - 1);
        std::int32_t s = slot_of_equation[q];
        if (s >= 0) {
            entry[static_cast<std::size_t>(s)] = e;
            return s;
        }
        if (s == eliminated)
            limit_broken("equation " + std::to_string(q + 1) + " occurs in element " + std::to_string(element) +
                         " after the element that marked its last occurrence");
        if (length == nfront)
            limit_broken("element " + std::to_string(element) + " needs a " + side + " front of more than " +
                         std::to_string(nfront) + " equations");
        s = free_slots.back();
        free_slots.pop_back();
        slot_of_position[static_cast<std::size_t>(length++)] = s;
        entry[static_cast<std::size_t>(s)] = e;
        slot_of_equation[q] = s;
        return s;
    }

    // Removes `position`, closing the gap; returns its equation number.
    std::int64_t remove(std::int32_t position)
    {
        const std::int32_t s = slot(position);
        const std::int64_t q = magnitude(entry[static_cast<std::size_t>(s)]);
        slot_of_equation[static_cast<std::size_t>(q - 1)] = eliminated;
        free_slots.push_back(s);
        for (std::int32_t p = position; p + 1 < length; ++p)
            slot_of_position[static_cast<std::size_t>(p)] = slot_of_position[static_cast<std::size_t>(p + 1)];
        --length;
        return q;
    }
};

// Front entry plus/minus a product, in extended precision, rounded once to 32 bits.
float sum32(long double a, long double b)
{
    return static_cast<float>(a + b);
}

}  // namespace

std::size_t front_record_length(std::int32_t istor_size, std::int32_t astor_size)
{
    return 4 * (static_cast<std::size_t>(istor_size) + static_cast<std::size_t>(astor_size)) + 8;
}

std::int32_t FRONT_SOLVE(std::int32_t n, std::int32_t ncn, std::int32_t threshold, std::int32_t nfront,
                         std::int32_t istor_size, std::int32_t astor_size, ElementRoutine element_routine,
                         std::span<double> x, std::int32_t element_count, platform::ScratchRecordFile* scratch,
                         FrontSolveStats* stats)
{
    // Limits the caller must keep; breaking one would overrun the solver's arrays.
    const auto below_one = [](const char* what, std::int32_t v) {
        if (v < 1)
            limit_broken(std::string(what) + " " + std::to_string(v) + " is below 1");
    };
    below_one("the number of equations", n);
    below_one("the element order", ncn);
    below_one("the row-front threshold", threshold);
    below_one("the largest front", nfront);
    below_one("the element count", element_count);
    if (static_cast<std::int64_t>(istor_size) < static_cast<std::int64_t>(nfront) + 3)
        limit_broken("the integer buffer of " + std::to_string(istor_size) +
                     " cannot hold the equation of a full front of " + std::to_string(nfront));
    if (astor_size < nfront)
        limit_broken("the real buffer of " + std::to_string(astor_size) +
                     " cannot hold the equation of a full front of " + std::to_string(nfront));
    if (x.size() < static_cast<std::size_t>(n))
        limit_broken("the solution vector holds " + std::to_string(x.size()) + " of " + std::to_string(n) +
                     " values");

    const auto N = static_cast<std::size_t>(n);
    const auto NCN = static_cast<std::size_t>(ncn);
    const auto NF = static_cast<std::size_t>(nfront);

    // Work arrays, in the order and with the messages the solver has always used.
    FrontSide cols, rows;
    cols.slot_of_equation = allocate<std::int32_t>(N, "Out of memory 1", not_in_front);
    rows.slot_of_equation = allocate<std::int32_t>(N, "Out of memory 1", not_in_front);
    std::vector<std::int32_t> list = allocate<std::int32_t>(NCN, "Out of memory 2");
    std::vector<std::int32_t> dof_col = allocate<std::int32_t>(std::max(NF, NCN), "Out of memory 3");
    std::vector<std::int32_t> dof_row = allocate<std::int32_t>(std::max(NF, NCN), "Out of memory 4");
    cols.allocate_front(nfront, "Out of memory 5");
    rows.allocate_front(nfront, "Out of memory 6");
    std::vector<std::int32_t> candidate_cols = allocate<std::int32_t>(NF, "Out of memory 7");
    std::vector<std::int32_t> candidate_rows = allocate<std::int32_t>(NF, "Out of memory 8");
    std::vector<double> X = allocate<double>(N, "Out of memory 9");
    std::vector<double> m = allocate<double>(NF, "Out of memory 10");
    std::vector<std::int32_t> nonzero_slot = allocate<std::int32_t>(NF, "Out of memory 10");
    std::vector<double> nonzero_m = allocate<double>(NF, "Out of memory 10");
    // The front matrix: slot (row s, column t) at eq[s * nfront + t].
    std::vector<float> eq = allocate<float>(NF * NF, "Out of memory, eq");
    std::vector<std::int32_t> istor = allocate<std::int32_t>(static_cast<std::size_t>(istor_size), "Out of memory, istor");
    std::vector<float> astor = allocate<float>(static_cast<std::size_t>(astor_size), "Out of memory, astor");
    std::vector<double> est = allocate<double>(NCN * NCN, "Out of memory, est");
    std::vector<double> r = allocate<double>(NCN, "Out of memory, r(ncn)");

    std::fill(x.begin(), x.begin() + n, 0.0);
    auto result = [&](std::int64_t equation) -> double& { return x[static_cast<std::size_t>(equation - 1)]; };
    auto front = [&](std::int32_t row_slot, std::int32_t col_slot) -> float& {
        return eq[static_cast<std::size_t>(row_slot) * NF + static_cast<std::size_t>(col_slot)];
    };

    // Elimination buffers and their spills.
    std::int32_t used_ints = 0;
    std::int32_t used_reals = 0;
    std::int32_t equations_in_buffers = 0;
    std::int64_t record = 0;
    std::unique_ptr<platform::ScratchRecordFile> own_scratch;
    FrontSolveStats counts;
    const std::size_t record_length = front_record_length(istor_size, astor_size);

    const auto spill = [&] {
        if (!scratch) {
            own_scratch = std::make_unique<platform::ScratchRecordFile>(record_length);
            scratch = own_scratch.get();
        }
        if (scratch->record_length() < record_length)
            limit_broken("records of the scratch file " + scratch->path().string() + " hold " +
                         std::to_string(scratch->record_length()) + " bytes, a spill needs " +
                         std::to_string(record_length));
        ++record;
        scratch->write(record, {std::as_bytes(std::span<const std::int32_t>(istor)),
                                std::as_bytes(std::span<const float>(astor)),
                                std::as_bytes(std::span<const std::int32_t>(&used_ints, 1)),
                                std::as_bytes(std::span<const std::int32_t>(&equations_in_buffers, 1))});
        used_ints = used_reals = equations_in_buffers = 0;
        ++counts.spills;
    };

    // Appends the equation record: column front (signed, by position), the
    // pivot's row equation, the pivot's column position, ncol; multipliers.
    const auto store_equation = [&](std::int32_t ncol, std::int64_t er, std::int32_t pc) {
        if (std::int64_t{astor_size} < std::int64_t{ncol} + used_reals ||
            std::int64_t{istor_size} < std::int64_t{ncol} + used_ints + 3)
            spill();
        for (std::int32_t c = 0; c < ncol; ++c) {
            istor[static_cast<std::size_t>(used_ints++)] = cols.entry_at(c);
            astor[static_cast<std::size_t>(used_reals++)] = static_cast<float>(m[static_cast<std::size_t>(c)]);
        }
        istor[static_cast<std::size_t>(used_ints++)] = static_cast<std::int32_t>(er);
        istor[static_cast<std::size_t>(used_ints++)] = pc;
        istor[static_cast<std::size_t>(used_ints++)] = ncol;
        ++equations_in_buffers;
        ++counts.eliminations;
    };

    // One pivot: false when there is no fully summed row or column.
    const auto eliminate_one = [&]() -> bool {
        std::size_t n_cand_cols = 0, n_cand_rows = 0;
        for (std::int32_t c = 0; c < cols.length; ++c)
            if (cols.entry_at(c) < 0)
                candidate_cols[n_cand_cols++] = c;
        for (std::int32_t p = 0; p < rows.length; ++p)
            if (rows.entry_at(p) < 0)
                candidate_rows[n_cand_rows++] = p;
        if (n_cand_cols == 0 || n_cand_rows == 0)
            return false;

        // Largest fully summed entry; on equal magnitude the later pair in the
        // column-then-row scan wins.
        double best = 0.0;
        std::int32_t pr = 0, pc = 0;
        for (std::size_t i = 0; i < n_cand_cols; ++i) {
            const std::int32_t c = candidate_cols[i];
            const std::int32_t t = cols.slot(c);
            for (std::size_t k = 0; k < n_cand_rows; ++k) {
                const std::int32_t p = candidate_rows[k];
                const float v = front(rows.slot(p), t);
                if (std::fabs(v) >= std::fabs(best)) {
                    best = v;
                    pr = p;
                    pc = c;
                }
            }
        }
        if (std::fabs(best) < static_cast<double>(pivot_limit))
            platform::fatal_stop("PIVOT=0");

        const std::int32_t ncol = cols.length;
        const std::int32_t pivot_row = rows.slot(pr);
        const std::int32_t pivot_col = cols.slot(pc);
        const std::int64_t er = magnitude(rows.entry[static_cast<std::size_t>(pivot_row)]);

        // Multipliers of the pivot row; only the non-zero ones change other rows.
        std::size_t n_nonzero = 0;
        for (std::int32_t c = 0; c < ncol; ++c) {
            const std::int32_t t = cols.slot(c);
            const double mc = static_cast<double>(front(pivot_row, t)) / best;
            m[static_cast<std::size_t>(c)] = mc;
            if (c != pc && mc != 0.0) {
                nonzero_slot[n_nonzero] = t;
                nonzero_m[n_nonzero++] = mc;
            }
        }
        result(er) /= best;
        const double xr = result(er);

        for (std::int32_t p = 0; p < rows.length; ++p) {
            if (p == pr)
                continue;
            const std::int32_t s = rows.slot(p);
            float* row = &front(s, 0);
            const float f = row[pivot_col];
            if (f != 0.0f) {
                const long double lf = f;
                for (std::size_t k = 0; k < n_nonzero; ++k) {
                    float& v = row[nonzero_slot[k]];
                    v = sum32(v, -(lf * static_cast<long double>(nonzero_m[k])));
                }
            }
            result(magnitude(rows.entry[static_cast<std::size_t>(s)])) -= static_cast<double>(f) * xr;
        }

        store_equation(ncol, er, pc + 1);

        // Clear the pivot column and row and close the gaps of both fronts.
        for (std::int32_t p = 0; p < rows.length; ++p)
            front(rows.slot(p), pivot_col) = 0.0f;
        for (std::int32_t c = 0; c < ncol; ++c)
            front(pivot_row, cols.slot(c)) = 0.0f;
        rows.remove(pr);
        cols.remove(pc);
        return true;
    };

    // Assembly and elimination, element by element.
    bool finished = false;
    for (std::int32_t element = 1; !finished; ++element) {
        element_routine(ncn, element, list.data(), est.data(), r.data());

        for (std::size_t i = 0; i < NCN; ++i) {
            const std::int32_t e = list[i];
            if (e == 0) {  // an unused position of the element
                dof_col[i] = dof_row[i] = -1;
                continue;
            }
            if (magnitude(e) > n)
                limit_broken("element " + std::to_string(element) + " lists equation " + std::to_string(e) +
                             ", outside 1.." + std::to_string(n));
            dof_col[i] = cols.enter(e, element, nfront, "column");
            dof_row[i] = rows.enter(e, element, nfront, "row");
        }
        for (std::size_t i = 0; i < NCN; ++i) {
            if (dof_row[i] < 0)
                continue;
            result(magnitude(list[i])) += r[i];
            float* row = &front(dof_row[i], 0);
            for (std::size_t j = 0; j < NCN; ++j) {
                const double v = est[j * NCN + i];
                if (v != 0.0 && dof_col[j] >= 0) {
                    float& target = row[dof_col[j]];
                    target = sum32(v, target);
                }
            }
        }
        counts.largest_front = std::max(counts.largest_front, rows.length);

        const bool last = element == element_count;
        if (rows.length <= threshold && !last)
            continue;
        for (;;) {
            if (!eliminate_one()) {
                if (!last)
                    break;
                if (rows.length == 0) {
                    finished = true;
                    break;
                }
                limit_broken("no fully summed equation is left after the last element, " +
                             std::to_string(rows.length) + " equations remain in the front");
            }
            if (rows.length > threshold)
                continue;
            if (!last)
                break;
            if (rows.length > 1)
                continue;
            finished = true;
            break;
        }
    }

    // The last equation: the one entry left in the front.  (A front that the
    // passes above have emptied is already solved.)
    if (rows.length == 1) {
        const float pivot = front(rows.slot(0), cols.slot(0));
        const std::int64_t er = magnitude(rows.entry_at(0));
        if (std::fabs(pivot) < pivot_limit)
            platform::fatal_stop("");
        result(er) /= static_cast<double>(pivot);
        m[0] = 1.0;
        store_equation(1, er, 1);
        rows.remove(0);
        cols.remove(0);
    }

    if (counts.eliminations != n) {
        std::int64_t missing = 1;
        while (missing <= n && cols.slot_of_equation[static_cast<std::size_t>(missing - 1)] != not_in_front)
            ++missing;
        limit_broken(std::to_string(counts.eliminations) + " of " + std::to_string(n) +
                     " equations were eliminated; equation " + std::to_string(missing) + " occurs in no element");
    }

    // Back substitution, last equation first.
    for (std::int32_t k = 0; k < n; ++k) {
        if (equations_in_buffers == 0 && record != 0) {
            scratch->read(record, {std::as_writable_bytes(std::span<std::int32_t>(istor)),
                                   std::as_writable_bytes(std::span<float>(astor)),
                                   std::as_writable_bytes(std::span<std::int32_t>(&used_ints, 1)),
                                   std::as_writable_bytes(std::span<std::int32_t>(&equations_in_buffers, 1))});
            --record;
            used_reals = used_ints - 3 * equations_in_buffers;
        }
        assert(equations_in_buffers > 0);
        const std::int32_t ncol = istor[static_cast<std::size_t>(used_ints - 1)];
        const std::int32_t pc = istor[static_cast<std::size_t>(used_ints - 2)];
        const std::int32_t er = istor[static_cast<std::size_t>(used_ints - 3)];
        used_ints -= ncol + 3;
        used_reals -= ncol;
        --equations_in_buffers;
        const std::int32_t* column = &istor[static_cast<std::size_t>(used_ints)];
        const float* multipliers = &astor[static_cast<std::size_t>(used_reals)];

        const std::int64_t ec = magnitude(column[pc - 1]);
        double s = 0.0;
        for (std::int32_t c = 0; c < ncol; ++c) {
            const double mc = c == pc - 1 ? 0.0 : static_cast<double>(multipliers[c]);
            s = s - mc * X[static_cast<std::size_t>(magnitude(column[c]) - 1)];
        }
        X[static_cast<std::size_t>(ec - 1)] = s + result(er);
    }
    std::copy(X.begin(), X.end(), x.begin());

    if (stats)
        *stats = counts;
    return 0;
}

}  // namespace kalvix::solvers
