// The mixed velocity-pressure solver against UMFPACK and CHOLMOD.
//
// Stokes flow along a channel of 15-node wedges (blocks of the test
// generator, cells of 4 mm, viscosity 10, inflow 5 at z = 0, walls held by
// springs of 1e4, free outflow), at about 2,000, 10,000 and 50,000 unknowns.
// The element matrices are computed once and handed out by the bound element
// routine, so that the assembly costs only the scatter.  For every size:
//   - calcSmStruct + solveIni (structure, pressure graph, symbolic factor);
//   - solvSmEq from a zero start at the tolerance of the step solution
//     (5e-5 times the unknowns), with its iterations, time, peak memory and
//     the time of its timer sections (and, once, to 1e-8 of the norm of the
//     right-hand side);
//   - UMFPACK (symbolic + numeric + solve) on the same assembled system
//     [A B^T; B 0], with its time, peak memory and the difference of the two
//     solutions;
//   - gsFct and gsSlv on BHat = B D^-1 B^T beside CHOLMOD's simplicial L L^T in
//     the same (natural) order, which has the same entries, and, for
//     information, CHOLMOD's default analysis (fill-reducing order,
//     supernodal).
// Times are the best of three runs in one process.  Run by scripts/bench
// (one BLAS thread).
#include "bench_measure.hpp"
#include "umfpack_run.hpp"
#include "kalvix/solvers/icovcg.hpp"
#include "kalvix/solvers/sm_struct.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "kalvix/solvers/sparse_cholesky.hpp"
#include "platform/f32.hpp"
#include "support/wedge_block.hpp"
#include "support/wedge_elements.hpp"

#include <cholmod.h>
#include <umfpack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

namespace sm = kalvix::solvers::modSmStruct;
namespace cg = kalvix::solvers::modICOVCG;
using bench::PeakMemory;
using bench::seconds_since;
using Clock = std::chrono::steady_clock;

const Clock::time_point bench_start = Clock::now();
double bench_clock()
{
    return seconds_since(bench_start);  // fine-grained timer sections
}

// The element matrices of a block, computed once.
struct CachedElements {
    std::int32_t order = 51;
    std::vector<double> em, rhs;

    CachedElements(const testing_support::StokesWedges& stokes, std::int32_t elements)
    {
        em.resize(static_cast<std::size_t>(elements) * order * order);
        rhs.resize(static_cast<std::size_t>(elements) * order);
        for (std::int32_t e = 1; e <= elements; ++e)
            stokes.element(e, em.data() + static_cast<std::size_t>(e - 1) * order * order,
                           rhs.data() + static_cast<std::size_t>(e - 1) * order, order);
    }
    void element(std::int32_t e, double* m, double* r, std::int32_t) const
    {
        const auto k = static_cast<std::size_t>(e - 1);
        std::copy_n(em.data() + k * order * order, order * order, m);
        std::copy_n(rhs.data() + k * order, order, r);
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

double max_difference(std::span<const double> a, std::span<const double> b, double& scale)
{
    double d = 0.0;
    scale = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::abs(a[i] - b[i]));
        scale = std::max(scale, std::abs(b[i]));
    }
    return d;
}

// The assembled system [A B^T; B 0] of the structure, in compressed columns.
struct Compressed {
    std::vector<int> p, i;
    std::vector<double> x;
};

Compressed kkt_matrix()
{
    const sm::SmStructState& s = sm::sm_struct();
    std::vector<int> ti, tj;
    std::vector<double> tx;
    auto put = [&](int r, int c, double v) {
        ti.push_back(r);
        tj.push_back(c);
        tx.push_back(v);
    };
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        std::int32_t offset = s.smColLen(j);
        for (std::int32_t pos = s.smCol(j); pos < s.smCol(j + 1); ++pos) {
            const std::int32_t u = s.smRow(pos);
            if (u > s.vrtxCount) {  // pressure block: B and its transpose
                const int row = s.vCount + (u - s.vrtxCount) - 1;
                for (int b = 1; b <= 3; ++b) {
                    put(row, 3 * (j - 1) + b - 1, s.stifMtrx(offset + b));
                    put(3 * (j - 1) + b - 1, row, s.stifMtrx(offset + b));
                }
                offset += 3;
                continue;
            }
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) {
                    if (u == j && b > a)
                        continue;  // the products read the lower triangle of a diagonal block
                    const double v = s.stifMtrx(offset + 3 * (a - 1) + b);
                    put(3 * (u - 1) + a - 1, 3 * (j - 1) + b - 1, v);
                    if (u != j || a != b)
                        put(3 * (j - 1) + b - 1, 3 * (u - 1) + a - 1, v);
                }
            offset += 9;
        }
    }
    Compressed k;
    const int n = s.eqCount;
    const auto nz = static_cast<int>(tx.size());
    k.p.resize(static_cast<std::size_t>(n) + 1);
    k.i.resize(static_cast<std::size_t>(nz));
    k.x.resize(static_cast<std::size_t>(nz));
    umfpack_di_triplet_to_col(n, n, nz, ti.data(), tj.data(), tx.data(), k.p.data(), k.i.data(), k.x.data(), nullptr);
    return k;
}

// UMFPACK on [A B^T; B 0], the best of three runs.
bench::UmfpackRun umfpack(const Compressed& k, const std::vector<double>& b)
{
    const bench::SparseSystem system{static_cast<int>(b.size()), k.p, k.i, k.x, b};
    bench::UmfpackRun out;
    out.seconds = best_of_three([&] {
        out = bench::umfpack_run(system);
        return out.seconds;
    });
    return out;
}

// BHat = B D^-1 B^T as the solver forms it, its factor storage, and the
// CHOLMOD form of its lower triangle (graph entries only).
struct PressureMatrix {
    std::int32_t n = 0, lnz_count = 0;
    std::vector<double> diag, lnz;
    Compressed lower;
};

PressureMatrix pressure_matrix()
{
    const cg::IcovcgState& m = cg::icovcg();
    PressureMatrix b;
    b.n = sm::sm_struct().pCount;
    cg::fillBHatDLnz();  // from the inverted diagonal blocks of the last solution
    b.diag = m.mbhDiag.vec();
    b.lnz = m.mbhLnz.vec();
    b.lnz_count = static_cast<std::int32_t>(b.lnz.size());
    cg::createBTBGraph();
    std::vector<std::int32_t> neighbour(static_cast<std::size_t>(b.n) + 1, 0);
    b.lower.p.push_back(0);
    for (std::int32_t p = 1; p <= b.n; ++p) {
        for (std::int32_t q = m.mbXAdj(p); q < m.mbXAdj(p + 1); ++q)
            neighbour[static_cast<std::size_t>(m.mbAdjncy(q))] = p;
        b.lower.i.push_back(p - 1);
        b.lower.x.push_back(b.diag[static_cast<std::size_t>(p - 1)]);
        for (std::int32_t t = 0; t < m.mbXLnz(p + 1) - m.mbXLnz(p); ++t) {
            const std::int32_t row = m.mbNzSub(m.mbXNzSub(p) + t);
            if (neighbour[static_cast<std::size_t>(row)] != p)
                continue;  // a fill place of the factor
            b.lower.i.push_back(row - 1);
            b.lower.x.push_back(b.lnz[static_cast<std::size_t>(m.mbXLnz(p) + t - 1)]);
        }
        b.lower.p.push_back(static_cast<int>(b.lower.i.size()));
    }
    cg::icovcg().mbXAdj.clear();
    cg::icovcg().mbAdjncy.clear();
    return b;
}

struct CholmodRun {
    double analyse = 0.0, factorise = 0.0, solve = 0.0;
    double entries = 0.0;  // of L, diagonal included
    bool supernodal = false;
};

CholmodRun cholmod(const PressureMatrix& b, bool natural, std::vector<double>& x_out)
{
    cholmod_common c;
    cholmod_start(&c);
    if (natural) {
        c.nmethods = 1;
        c.method[0].ordering = CHOLMOD_NATURAL;
        c.postorder = false;
        c.supernodal = CHOLMOD_SIMPLICIAL;
        c.final_ll = true;
    }
    const auto n = static_cast<std::size_t>(b.n);
    cholmod_sparse* a = cholmod_allocate_sparse(n, n, b.lower.x.size(), true, true, -1, CHOLMOD_REAL, &c);
    std::copy(b.lower.p.begin(), b.lower.p.end(), static_cast<int*>(a->p));
    std::copy(b.lower.i.begin(), b.lower.i.end(), static_cast<int*>(a->i));
    std::copy(b.lower.x.begin(), b.lower.x.end(), static_cast<double*>(a->x));
    cholmod_dense* rhs = cholmod_ones(n, 1, CHOLMOD_REAL, &c);
    CholmodRun run;
    run.analyse = best_of_three([&] {
        const auto t0 = Clock::now();
        cholmod_factor* l = cholmod_analyze(a, &c);
        const double t = seconds_since(t0);
        cholmod_free_factor(&l, &c);
        return t;
    });
    cholmod_factor* l = cholmod_analyze(a, &c);
    run.factorise = best_of_three([&] {
        const auto t0 = Clock::now();
        cholmod_factorize(a, l, &c);
        return seconds_since(t0);
    });
    run.entries = c.lnz;
    run.supernodal = l->is_super;
    run.solve = best_of_three([&] {
        const auto t0 = Clock::now();
        cholmod_dense* x = cholmod_solve(CHOLMOD_A, l, rhs, &c);
        const double t = seconds_since(t0);
        x_out.assign(static_cast<const double*>(x->x), static_cast<const double*>(x->x) + n);
        cholmod_free_dense(&x, &c);
        return t;
    });
    cholmod_free_dense(&rhs, &c);
    cholmod_free_factor(&l, &c);
    cholmod_free_sparse(&a, &c);
    cholmod_finish(&c);
    return run;
}

struct Size {
    std::int32_t nx, ny, nz;
};

void run(const Size& size)
{
    const double h = 4.0;
    const auto block =
        testing_support::make_wedge_block(size.nx, size.ny, size.nz, {h * size.nx, h * size.ny, h * size.nz, 0.1, 7});
    const auto stokes = testing_support::channel_flow(block, 10.0, 5.0, 1e4);
    const CachedElements cached(stokes, block.element_count);
    const std::int32_t unknowns = 3 * block.node_count + block.corner_count;
    const double tolerance = platform::f32(5.0e-5) * unknowns;

    auto reset = [] {
        cg::icovcg().release();
        sm::sm_struct().release();
        kalvix::solvers::solver_support().reset();
        kalvix::solvers::solver_support().clock = bench_clock;
    };
    auto set_up = [&] {
        std::int32_t count = 0;
        std::span<const std::int32_t> list;
        sm::calcSmStruct(15, 6, block.element_count, block.node_count, block.connectivity.data(), count, list);
        sm::bind_element_stiffness({[](void* c, std::int32_t e, double* em, double* rhs, std::int32_t order) {
                                        static_cast<const CachedElements*>(c)->element(e, em, rhs, order);
                                    },
                                    const_cast<CachedElements*>(&cached)});
        cg::solveIni();
    };
    const double setup_seconds = best_of_three([&] {
        reset();
        const auto t0 = Clock::now();
        set_up();
        return seconds_since(t0);
    });

    // The solver, three times from a zero start.
    reset();
    set_up();
    std::vector<double> x;
    double res_err = 0.0, solve_mb = 0.0;
    std::int32_t it_count = 0;
    const double solve_seconds = best_of_three([&] {
        x.assign(static_cast<std::size_t>(sm::sm_struct().eqCount), 0.0);
        PeakMemory mem;
        mem.start();
        const auto t0 = Clock::now();
        cg::solvSmEq(x, tolerance, 30000, res_err, it_count);
        const double t = seconds_since(t0);
        solve_mb = std::max(solve_mb, mem.peak_mb());
        return t;
    });
    // Mean time of each timer section over the three solutions.
    double means[cg::timer_section_count];
    for (std::size_t t = 0; t < cg::timer_section_count; ++t)
        means[t] = kalvix::solvers::solver_support().sections[static_cast<std::size_t>(cg::icovcg().timer[t] - 1)].total / 3.0;
    auto section = [&](std::size_t t) { return means[t]; };
    const double assembly = section(cg::calc_glob_sm);

    // For information: one solution to 1e-8 of the right-hand side's norm.
    double f_norm = 0.0;
    for (std::int32_t i = 1; i <= sm::sm_struct().vCount; ++i)
        f_norm += sm::sm_struct().rhsValue(i) * sm::sm_struct().rhsValue(i);
    std::vector<double> tight(x.size(), 0.0);
    double tight_res = 0.0;
    std::int32_t tight_it = 0;
    const auto t_tight = Clock::now();
    cg::solvSmEq(tight, 1e-8 * std::sqrt(f_norm), 30000, tight_res, tight_it);
    const double tight_seconds = seconds_since(t_tight);

    // UMFPACK on the same system.
    const Compressed kkt = kkt_matrix();
    const std::vector<double> b(sm::sm_struct().rhsValue.begin(), sm::sm_struct().rhsValue.end());
    const bench::UmfpackRun direct = umfpack(kkt, b);
    const auto nv = static_cast<std::size_t>(sm::sm_struct().vCount);
    double u_scale = 0.0, p_scale = 0.0;
    const double du = max_difference(std::span(x).first(nv), std::span<const double>(direct.x).first(nv), u_scale);
    const double dp = max_difference(std::span(x).subspan(nv), std::span<const double>(direct.x).subspan(nv), p_scale);

    std::printf("\n%d x %d x %d cells, %d wedges: %d unknowns (%d velocities, %d pressures), tolerance %.4g\n",
                size.nx, size.ny, size.nz, block.element_count, unknowns, sm::sm_struct().vCount,
                sm::sm_struct().pCount, tolerance);
    std::printf("  %-44s %10.4f s\n", "calcSmStruct + solveIni", setup_seconds);
    std::printf("  %-44s %10.4f s  %6d iterations  residual %.3g  peak %.1f MB\n", "solvSmEq", solve_seconds,
                it_count, res_err, solve_mb);
    std::printf("  %-44s %10.4f s\n", "  of which assembly (calcGlobSM)", assembly);
    std::printf("  %-44s %10.4f s\n", "  D^-1 (fillMtrxA)", section(cg::fill_mtrx_a));
    std::printf("  %-44s %10.4f s\n", "  BTB and its factor (fillMtrxBTB)", section(cg::fill_mtrx_btb));
    std::printf("  %-44s %10.4f s\n", "  BHat and its factor (fillMtrxBHat)", section(cg::fill_mtrx_bhat));
    std::printf("  %-44s %10.4f s\n", "  pressure solves (find press)", section(cg::find_press));
    std::printf("  %-44s %10.4f s  %6d iterations (one run)\n", "solvSmEq to 1e-8 of |f|", tight_seconds, tight_it);
    std::printf("  %-44s %10.4f s  peak %.1f MB\n", "UMFPACK symbolic + numeric + solve", direct.seconds,
                direct.peak_mb);
    std::printf("  %-44s %10.2f  (%.2f without assembly)\n", "solvSmEq / UMFPACK", solve_seconds / direct.seconds,
                (solve_seconds - assembly) / direct.seconds);
    std::printf("  %-44s velocity %.2e, pressure %.2e\n", "solvSmEq against UMFPACK, max relative", du / u_scale,
                dp / p_scale);

    // The pressure factor.
    const PressureMatrix bhat = pressure_matrix();
    const cg::IcovcgState& m = cg::icovcg();
    std::vector<double> lnz, diag, rhs;
    std::vector<std::int32_t> link(static_cast<std::size_t>(bhat.n)), first(link.size());
    std::vector<double> work(link.size());
    std::int32_t iflag = 0;
    const double fct = best_of_three([&] {
        lnz = bhat.lnz;
        diag = bhat.diag;
        const auto t0 = Clock::now();
        kalvix::solvers::gsFct(bhat.n, m.mbXLnz.vec(), lnz, m.mbXNzSub.vec(), m.mbNzSub.vec(), diag, link, first,
                               work, iflag);
        return seconds_since(t0);
    });
    const double slv = best_of_three([&] {
        rhs.assign(static_cast<std::size_t>(bhat.n), 1.0);
        const auto t0 = Clock::now();
        kalvix::solvers::gsSlv(bhat.n, m.mbXLnz.vec(), lnz, m.mbXNzSub.vec(), m.mbNzSub.vec(), diag, rhs);
        return seconds_since(t0);
    });
    std::vector<double> natural_x, default_x;
    const CholmodRun natural = cholmod(bhat, true, natural_x);
    const CholmodRun fill_reducing = cholmod(bhat, false, default_x);
    double scale = 0.0;
    const double dx = max_difference(rhs, natural_x, scale);
    std::printf("  BHat: order %d, nnz(L) %d in %d subscripts (iFlag %d)\n", bhat.n, bhat.lnz_count + bhat.n,
                m.mbMaxSub, iflag);
    std::printf("  %-44s %10.5f s  solve %9.6f s\n", "gsFct / gsSlv (natural order)", fct, slv);
    std::printf("  %-44s %10.5f s  solve %9.6f s  nnz(L) %.0f  analysis %.5f s\n", "CHOLMOD simplicial, natural order",
                natural.factorise, natural.solve, natural.entries, natural.analyse);
    std::printf("  %-44s %10.2f        %9.2f\n", "gsFct / CHOLMOD natural, gsSlv / solve", fct / natural.factorise,
                slv / natural.solve);
    std::printf("  %-44s %10.5f s  solve %9.6f s  nnz(L) %.0f  analysis %.5f s (%s)\n", "CHOLMOD default", fill_reducing.factorise,
                fill_reducing.solve, fill_reducing.entries, fill_reducing.analyse,
                fill_reducing.supernodal ? "supernodal" : "simplicial");
    std::printf("  %-44s %.2e\n", "gsSlv against CHOLMOD, max relative", dx / scale);
    reset();
}

}  // namespace

int main()
{
    std::printf("Mixed solver (projected CG, modICOVCG) against UMFPACK and CHOLMOD; best of 3\n");
    for (const Size& s : {Size{4, 4, 5}, Size{7, 7, 10}, Size{11, 11, 22}})
        run(s);
    return 0;
}
