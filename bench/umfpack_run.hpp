// UMFPACK as the reference of the direct-solver benchmarks: element systems
// assembled into compressed columns, then the symbolic, numeric and solve
// phases timed with their peak resident memory.
#pragma once

#include "bench_measure.hpp"

#include <umfpack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// A square system in compressed columns (0-based), with its right-hand side.
struct SparseSystem {
    int n = 0;
    std::vector<int> p, i;
    std::vector<double> x, b;
};

// Element systems summed by their signed equation lists (|entry| is the
// equation from 1, 0 an unused position); est column by column.
class TripletSystem {
public:
    explicit TripletSystem(int n) : n_(n), b_(static_cast<std::size_t>(n), 0.0) {}

    void add_element(int ncn, const std::int32_t* list, const double* est, const double* r)
    {
        for (int i = 0; i < ncn; ++i) {
            if (list[i] == 0)
                continue;
            const int qi = std::abs(list[i]) - 1;
            b_[static_cast<std::size_t>(qi)] += r[i];
            for (int j = 0; j < ncn; ++j) {
                const double v = est[j * ncn + i];
                if (v != 0.0 && list[j] != 0)
                    add(qi, std::abs(list[j]) - 1, v);
            }
        }
    }
    void add(int row, int col, double v)
    {
        ti_.push_back(row);
        tj_.push_back(col);
        tx_.push_back(v);
    }
    std::vector<double>& rhs() { return b_; }

    // The compressed form; duplicates summed.  The triplets are released.
    SparseSystem compressed()
    {
        SparseSystem s;
        s.n = n_;
        const auto nz = static_cast<int>(tx_.size());
        s.p.resize(static_cast<std::size_t>(n_) + 1);
        s.i.resize(static_cast<std::size_t>(nz));
        s.x.resize(static_cast<std::size_t>(nz));
        umfpack_di_triplet_to_col(n_, n_, nz, ti_.data(), tj_.data(), tx_.data(), s.p.data(), s.i.data(), s.x.data(),
                                  nullptr);
        std::vector<int>().swap(ti_);
        std::vector<int>().swap(tj_);
        std::vector<double>().swap(tx_);
        s.b = b_;
        return s;
    }

private:
    int n_;
    std::vector<int> ti_, tj_;
    std::vector<double> tx_, b_;
};

struct UmfpackRun {
    double seconds = 0.0, peak_mb = 0.0;
    std::vector<double> x;
};

// Symbolic, numeric and solve phases on `s`; a failure ends the program.
inline UmfpackRun umfpack_run(const SparseSystem& s)
{
    UmfpackRun out;
    out.x.assign(static_cast<std::size_t>(s.n), 0.0);
    PeakMemory mem;
    mem.start();
    const auto t0 = std::chrono::steady_clock::now();
    void* symbolic = nullptr;
    void* numeric = nullptr;
    double info[UMFPACK_INFO];
    int status = umfpack_di_symbolic(s.n, s.n, s.p.data(), s.i.data(), s.x.data(), &symbolic, nullptr, info);
    if (status == UMFPACK_OK)
        status = umfpack_di_numeric(s.p.data(), s.i.data(), s.x.data(), symbolic, &numeric, nullptr, info);
    if (status == UMFPACK_OK)
        status = umfpack_di_solve(UMFPACK_A, s.p.data(), s.i.data(), s.x.data(), out.x.data(), s.b.data(), numeric,
                                  nullptr, info);
    umfpack_di_free_symbolic(&symbolic);
    umfpack_di_free_numeric(&numeric);
    out.seconds = seconds_since(t0);
    out.peak_mb = mem.peak_mb();
    if (status != UMFPACK_OK) {
        std::fprintf(stderr, "UMFPACK failed with status %d\n", status);
        std::exit(1);
    }
    return out;
}

// The largest difference of a and b relative to the largest entry of b.
inline double relative_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0, m = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        m = std::max(m, std::fabs(b[i]));
    }
    return d / m;
}

}  // namespace bench
