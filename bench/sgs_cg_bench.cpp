// The SGS-CG heat and penalty solvers against CHOLMOD.
//
// Blocks of 15-node wedges (the test generator, cells of 2 mm, corners moved
// by up to 10 % of a cell) of about 10,000, 50,000 and 200,000 nodes:
//   - heat: conduction 30 W/(m K) and heat capacity 4e6 J/(m^3 K) over a time
//     step of 1 s (and, for comparison, 100 s, where conduction dominates),
//     a source of 1e6 W/m^3, the previous temperatures 20 + 480 x/lx C as the
//     start; solvHmEq at the heat step's settings (residual norm 0.001,
//     maxIt 4000), with its iterations, time (assembly, copy and kernel) and
//     peak memory, beside CHOLMOD's default (AMD ordering, supernodal factor
//     when it pays: analyse + factorise + solve) on the assembled matrix;
//   - penalty: the channel flow of the test elements (viscosity 10, penalty
//     1e4, walls and inlet held by springs of 1e4), modSGSCG::solvSmEq at the
//     penalty step's settings (relative step 1e-4, maxIt 1000) from a zero
//     start, with its iterations and whether it converged, beside CHOLMOD on
//     its matrix; CHOLMOD is left out when its analysis predicts a factor of
//     more than 3e8 entries (2.4 GB).
// The element matrices are computed once and handed out by the bound element
// routine, so that the assembly costs only the scatter.  Times are the best
// of three runs in one process, one thread (scripts/bench sets one BLAS
// thread and the OpenMP thread limit 1, without which CHOLMOD's supernodal
// factorisation runs four threads).  `sgs_cg_bench N` runs the first N sizes only.
#include "bench_measure.hpp"
#include "kalvix/solvers/hm_struct.hpp"
#include "kalvix/solvers/sgs_cg.hpp"
#include "kalvix/solvers/sgs_cg_heat.hpp"
#include "kalvix/solvers/sm_struct.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "support/cholmod_system.hpp"
#include "support/wedge_block.hpp"
#include "support/wedge_elements.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace hm = kalvix::solvers::modHmStruct;
namespace sm = kalvix::solvers::modSmStruct;
namespace heat_cg = kalvix::solvers::modSGSCGHeat;
namespace pen_cg = kalvix::solvers::modSGSCG;
using bench::PeakMemory;
using bench::seconds_since;
using Clock = std::chrono::steady_clock;
using testing_support::CholmodSystem;
using testing_support::LowerCsc;

constexpr double max_factor_entries = 3e8;

// The element matrices of a block, computed once.
struct CachedElements {
    std::int32_t order = 0;
    std::vector<double> em, rhs;

    template <class Elements>
    CachedElements(const Elements& elements, std::int32_t count, std::int32_t order_) : order(order_)
    {
        em.resize(static_cast<std::size_t>(count) * order * order);
        rhs.resize(static_cast<std::size_t>(count) * order);
        for (std::int32_t e = 1; e <= count; ++e)
            elements.element(e, em.data() + static_cast<std::size_t>(e - 1) * order * order,
                             rhs.data() + static_cast<std::size_t>(e - 1) * order, order);
    }
    void element(std::int32_t e, double* m, double* r) const
    {
        const auto k = static_cast<std::size_t>(e - 1);
        std::copy_n(em.data() + k * order * order, order * order, m);
        std::copy_n(rhs.data() + k * order, order, r);
    }
    kalvix::solvers::SparseElementRoutine routine() const
    {
        return {[](void* c, std::int32_t e, double* m, double* r, std::int32_t) {
                    static_cast<const CachedElements*>(c)->element(e, m, r);
                },
                const_cast<CachedElements*>(this)};
    }
};

// Best of three runs of `run`, which returns its own time.
double best_of_three(const std::function<double()>& run)
{
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < 3; ++r)
        best = std::min(best, run());
    return best;
}

double relative_difference(std::span<const double> x, std::span<const double> reference)
{
    double d = 0.0, s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        d += (x[i] - reference[i]) * (x[i] - reference[i]);
        s += reference[i] * reference[i];
    }
    return std::sqrt(d / s);
}

void reset_modules()
{
    heat_cg::sgs_cg_heat().release();
    pen_cg::sgs_cg().release();
    hm::hm_struct().release();
    sm::sm_struct().release();
    kalvix::solvers::solver_support().reset();
}

struct CholmodRun {
    double seconds = 0.0, peak_mb = 0.0, entries = 0.0;
    bool supernodal = false, skipped = false;
    std::vector<double> x;
};

// analyse + factorise + solve, best of three; skipped when the factor would
// be too large.
CholmodRun cholmod(const LowerCsc& a, const std::vector<double>& b)
{
    CholmodRun out;
    {
        CholmodSystem probe(a);
        probe.analyse();
        out.entries = probe.factor_entries();
    }
    if (out.entries > max_factor_entries) {
        out.skipped = true;
        return out;
    }
    out.seconds = best_of_three([&] {
        CholmodSystem system(a);
        PeakMemory mem;
        mem.start();
        const auto t0 = Clock::now();
        system.analyse();
        if (!system.factorise()) {
            std::fprintf(stderr, "CHOLMOD: matrix not positive definite\n");
            std::exit(1);
        }
        out.x = system.solve(b);
        const double t = seconds_since(t0);
        out.peak_mb = std::max(out.peak_mb, mem.peak_mb());
        out.entries = system.factor_entries();
        out.supernodal = system.supernodal();
        return t;
    });
    return out;
}

void print_cholmod(const CholmodRun& c, double solver_seconds, std::span<const double> x)
{
    if (c.skipped) {
        std::printf("  %-40s skipped: the factor would hold %.3g entries\n", "CHOLMOD analyse + factorise + solve",
                    c.entries);
        return;
    }
    std::printf("  %-40s %9.3f s  nnz(L) %.3g (%s)  peak %.0f MB\n", "CHOLMOD analyse + factorise + solve", c.seconds,
                c.entries, c.supernodal ? "supernodal" : "simplicial", c.peak_mb);
    std::printf("  %-40s %9.2f   solution difference %.2e\n", "SGS-CG / CHOLMOD", solver_seconds / c.seconds,
                relative_difference(x, c.x));
}

struct Size {
    std::int32_t nx, ny, nz;
};

testing_support::WedgeBlock make_block(const Size& size)
{
    const double h = 0.002;
    return testing_support::make_wedge_block(size.nx, size.ny, size.nz,
                                             {h * size.nx, h * size.ny, h * size.nz, 0.1, 11});
}

void heat(const testing_support::WedgeBlock& block, double time_step)
{
    testing_support::HeatWedges elements;
    elements.block = &block;
    elements.conductivity = 30.0;
    elements.capacity = 4e6 / time_step;
    elements.source = 1e6;
    const double lx = block.coord(block.corner_count, 0);
    std::vector<double> start(static_cast<std::size_t>(block.node_count));
    for (std::int32_t v = 1; v <= block.node_count; ++v)
        start[static_cast<std::size_t>(v - 1)] = 20.0 + 480.0 * block.coord(v, 0) / lx;
    elements.previous = start;
    const CachedElements cached(elements, block.element_count, 15);

    reset_modules();
    hm::calcHmStruct(15, block.element_count, block.node_count, block.connectivity.data());
    hm::bind_element_heat(cached.routine());
    {
        // The set-up writes its lines to the standard output as well: not
        // into the table.
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        heat_cg::solveIni();
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(null);
        ::close(saved);
    }

    std::vector<double> x;
    double resErr = 0.0, peak = 0.0;
    std::int32_t itCount = 0;
    const double seconds = best_of_three([&] {
        x = start;
        PeakMemory mem;
        mem.start();
        const auto t0 = Clock::now();
        heat_cg::solvHmEq(x, 0.001, 4000, resErr, itCount);
        const double t = seconds_since(t0);
        peak = std::max(peak, mem.peak_mb());
        return t;
    });
    const hm::HmStructState& h = hm::hm_struct();
    std::printf("  heat, time step %g s: %d unknowns, %d stored values\n", time_step, h.vCount, h.hmValCount);
    std::printf("  %-40s %9.3f s  %5d iterations  residual %.3g  peak %.1f MB\n", "solvHmEq (0.001, maxIt 4000)",
                seconds, itCount, resErr, peak);

    LowerCsc a;
    a.n = h.vCount;
    for (std::int32_t j = 1; j <= h.vCount + 1; ++j)
        a.colPtr.push_back(h.hmCol(j) - 1);
    for (std::int32_t q = 1; q <= h.hmValCount; ++q) {
        a.rowIdx.push_back(h.hmRow(q) - 1);
        a.values.push_back(h.heatMtrx(q));
    }
    const std::vector<double> b(h.rhsValue.begin(), h.rhsValue.end());
    reset_modules();
    print_cholmod(cholmod(a, b), seconds, x);
}

// The penalty matrix of the stiffness structure as a scalar lower triangle.
LowerCsc penalty_matrix()
{
    const sm::SmStructState& s = sm::sm_struct();
    LowerCsc a;
    a.n = s.vCount;
    a.colPtr.push_back(0);
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j)
        for (std::int32_t b = 1; b <= 3; ++b) {
            std::int32_t offset = s.smColLen(j);
            for (std::int32_t pos = s.smCol(j); pos < s.smCol(j + 1); ++pos, offset += 9) {
                const std::int32_t u = s.smRow(pos);
                for (std::int32_t r = 1; r <= 3; ++r) {
                    if (u == j && r < b)
                        continue;
                    a.rowIdx.push_back(3 * (u - 1) + r - 1);
                    a.values.push_back(s.stifMtrx(offset + 3 * (r - 1) + b));
                }
            }
            a.colPtr.push_back(static_cast<std::int32_t>(a.rowIdx.size()));
        }
    return a;
}

void penalty(const testing_support::WedgeBlock& block)
{
    testing_support::StokesWedges elements = testing_support::channel_flow(block, 10.0, 5.0, 1e4);
    elements.bulk_penalty = 1e4;
    const CachedElements cached(elements, block.element_count, 45);

    reset_modules();
    std::int32_t pCount = 0;
    std::span<const std::int32_t> pList;
    sm::calcSmStruct(15, 0, block.element_count, block.node_count, block.connectivity.data(), pCount, pList);
    sm::bind_element_stiffness(cached.routine());
    pen_cg::solveIni();

    const auto n = static_cast<std::size_t>(sm::sm_struct().vCount);
    std::vector<double> x;
    double resErr = 0.0, peak = 0.0;
    std::int32_t itCount = 0;
    const double seconds = best_of_three([&] {
        x.assign(n, 0.0);
        PeakMemory mem;
        mem.start();
        const auto t0 = Clock::now();
        pen_cg::solvSmEq(x, 1e-4, 1000, resErr, itCount);
        const double t = seconds_since(t0);
        peak = std::max(peak, mem.peak_mb());
        return t;
    });
    std::printf("  penalty: %zu unknowns, %d stored values\n", n, pen_cg::sgs_cg().nzCount);
    std::printf("  %-40s %9.3f s  %5d iterations (%s)  relative step %.3g  peak %.1f MB\n",
                "solvSmEq (1e-4, maxIt 1000)", seconds, std::abs(itCount), itCount > 0 ? "converged" : "not converged",
                resErr, peak);
    const LowerCsc a = penalty_matrix();
    const std::vector<double> b(sm::sm_struct().rhsValue.begin(), sm::sm_struct().rhsValue.end());
    pen_cg::solveEnd();
    reset_modules();
    print_cholmod(cholmod(a, b), seconds, x);
}

}  // namespace

int main(int argc, char** argv)
{
    const Size sizes[] = {{13, 13, 12}, {22, 22, 20}, {34, 34, 34}};
    const int count = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 3) : 3;
    std::printf("SGS-CG heat and penalty solvers against CHOLMOD; best of 3, one thread\n");
    for (int k = 0; k < count; ++k) {
        const testing_support::WedgeBlock block = make_block(sizes[k]);
        std::printf("\n%d x %d x %d cells, %d wedges, %d nodes\n", sizes[k].nx, sizes[k].ny, sizes[k].nz,
                    block.element_count, block.node_count);
        heat(block, 1.0);
        heat(block, 100.0);
        penalty(block);
    }
    return 0;
}
