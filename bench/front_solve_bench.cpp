// Frontal solver against UMFPACK on a structured 2D mixed system.
//
// Stokes flow in a channel of length 2 and height 1 on 6-node triangles
// (velocity at all nodes, pressure at the corners): parabolic inflow on the
// left, walls above and below, free outflow on the right.  The element
// matrices are built once; FRONT_SOLVE assembles them element by element,
// column by column along the channel, and UMFPACK solves the same assembled
// matrix (symbolic, numeric and solve phases; assembly not timed).  For each
// size the program prints the time and the peak resident memory of both
// solvers and their ratios, and how far the two solutions lie apart.
//
// Run by scripts/bench (one BLAS thread; the frontal solver is sequential).
#include "bench_measure.hpp"
#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/solvers/front_solve.hpp"
#include "umfpack_run.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kalvix::elements::APPLY_FIXED_DOF;
using kalvix::solvers::FRONT_SOLVE;

constexpr int ncn = 15;  // 6 x-velocities, 6 y-velocities, 3 pressures

struct MixedSystem {
    int n = 0;
    std::vector<std::array<std::int32_t, ncn>> lists;  // signed equation numbers
    std::vector<std::array<double, ncn * ncn>> est;    // column by column
    std::vector<std::array<double, ncn>> rhs;
};

// P2 shape-function gradients at barycentric point L for a triangle with the
// corner coordinates x, y (node order: corners 1, 2, 3; mid-sides 3-1, 1-2, 2-3).
void p2_gradients(const double* x, const double* y, const double* L, double* gx, double* gy, double& area)
{
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    area = 0.5 * det;
    // Gradients of the barycentric coordinates.
    const double bx[3] = {(y[1] - y[2]) / det, (y[2] - y[0]) / det, (y[0] - y[1]) / det};
    const double by[3] = {(x[2] - x[1]) / det, (x[0] - x[2]) / det, (x[1] - x[0]) / det};
    for (int i = 0; i < 3; ++i) {
        gx[i] = (4 * L[i] - 1) * bx[i];
        gy[i] = (4 * L[i] - 1) * by[i];
    }
    const int pairs[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        const int a = pairs[k][0], b = pairs[k][1];
        gx[3 + k] = 4 * (L[a] * bx[b] + L[b] * bx[a]);
        gy[3 + k] = 4 * (L[a] * by[b] + L[b] * by[a]);
    }
}

MixedSystem channel(int nx, int ny)
{
    const double length = 2.0, height = 1.0;
    const int gx = 2 * nx + 1, gy = 2 * ny + 1;
    std::vector<int> number(static_cast<std::size_t>(gx * gy));
    int next = 0;
    for (int i = 0; i < gx; i += 2)  // corners first, column by column
        for (int j = 0; j < gy; j += 2)
            number[static_cast<std::size_t>(j * gx + i)] = ++next;
    for (int i = 0; i < gx; ++i)
        for (int j = 0; j < gy; ++j)
            if (i % 2 || j % 2)
                number[static_cast<std::size_t>(j * gx + i)] = ++next;
    const int nodes = next;
    auto at = [&](int i, int j) { return number[static_cast<std::size_t>(j * gx + i)]; };

    MixedSystem s;
    s.n = 2 * nodes + (nx + 1) * (ny + 1);
    const double L3[3][3] = {{0.5, 0.5, 0.0}, {0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}};  // edge midpoints, exact for degree 2
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int half = 0; half < 2; ++half) {
                const int x0 = 2 * i, y0 = 2 * j;
                int gi[6], gj[6];
                if (half == 0) {
                    const int v[6][2] = {{x0, y0}, {x0 + 2, y0}, {x0, y0 + 2}, {x0, y0 + 1}, {x0 + 1, y0}, {x0 + 1, y0 + 1}};
                    for (int k = 0; k < 6; ++k)
                        gi[k] = v[k][0], gj[k] = v[k][1];
                } else {
                    const int v[6][2] = {{x0 + 2, y0}, {x0 + 2, y0 + 2}, {x0, y0 + 2}, {x0 + 1, y0 + 1}, {x0 + 2, y0 + 1}, {x0 + 1, y0 + 2}};
                    for (int k = 0; k < 6; ++k)
                        gi[k] = v[k][0], gj[k] = v[k][1];
                }
                double cx[3], cy[3];
                for (int k = 0; k < 3; ++k) {
                    cx[k] = length * gi[k] / (gx - 1);
                    cy[k] = height * gj[k] / (gy - 1);
                }
                std::array<double, ncn * ncn> e{};
                std::array<double, ncn> r{};
                auto E = [&](int row, int col) -> double& { return e[static_cast<std::size_t>(col * ncn + row)]; };
                for (const auto& L : L3) {
                    double dx[6], dy[6], area;
                    p2_gradients(cx, cy, L, dx, dy, area);
                    const double w = area / 3.0;
                    for (int a = 0; a < 6; ++a) {
                        for (int b = 0; b < 6; ++b) {
                            const double k = w * (dx[a] * dx[b] + dy[a] * dy[b]);
                            E(a, b) += k;
                            E(6 + a, 6 + b) += k;
                        }
                        for (int p = 0; p < 3; ++p) {  // -p div v and its transpose
                            E(12 + p, a) -= w * L[p] * dx[a];
                            E(12 + p, 6 + a) -= w * L[p] * dy[a];
                            E(a, 12 + p) -= w * L[p] * dx[a];
                            E(6 + a, 12 + p) -= w * L[p] * dy[a];
                        }
                    }
                }
                // Prescribed velocities: parabolic inflow, walls.
                for (int k = 0; k < 6; ++k) {
                    const double yy = height * gj[k] / (gy - 1);
                    if (gj[k] == 0 || gj[k] == gy - 1) {
                        APPLY_FIXED_DOF(k + 1, 0.0, ncn, e.data(), r.data());
                        APPLY_FIXED_DOF(k + 7, 0.0, ncn, e.data(), r.data());
                    } else if (gi[k] == 0) {
                        APPLY_FIXED_DOF(k + 1, 4.0 * yy * (height - yy), ncn, e.data(), r.data());
                        APPLY_FIXED_DOF(k + 7, 0.0, ncn, e.data(), r.data());
                    }
                }
                std::array<std::int32_t, ncn> list{};
                for (int k = 0; k < 6; ++k) {
                    list[static_cast<std::size_t>(k)] = at(gi[k], gj[k]);
                    list[static_cast<std::size_t>(6 + k)] = nodes + at(gi[k], gj[k]);
                }
                for (int k = 0; k < 3; ++k)
                    list[static_cast<std::size_t>(12 + k)] = 2 * nodes + at(gi[k], gj[k]);
                s.lists.push_back(list);
                s.est.push_back(e);
                s.rhs.push_back(r);
            }
    // Last occurrences in element order.
    std::vector<bool> seen(static_cast<std::size_t>(s.n) + 1);
    for (auto e = s.lists.rbegin(); e != s.lists.rend(); ++e)
        for (std::int32_t& q : *e)
            if (q > 0 && !seen[static_cast<std::size_t>(q)]) {
                seen[static_cast<std::size_t>(q)] = true;
                q = -q;
            }
    return s;
}

// Front sizes as the calculation sizes them: the widest front W that
// assembling the next element needs when every fully summed equation has been
// eliminated, and a threshold that still leaves room for the next element.
struct Sizes {
    int front = 0, threshold = 0;
    std::int64_t stored_ints = 0, stored_reals = 0;
};

Sizes front_sizes(const MixedSystem& s)
{
    std::vector<bool> met(static_cast<std::size_t>(s.n) + 1);
    std::vector<int> activated, added, closing;
    int a = 0, c = 0;
    for (const auto& list : s.lists) {
        int fresh = 0;
        for (std::int32_t q : list) {
            if (!met[static_cast<std::size_t>(std::abs(q))]) {
                met[static_cast<std::size_t>(std::abs(q))] = true;
                ++a, ++fresh;
            }
            if (q < 0)
                ++c;
        }
        activated.push_back(a), added.push_back(fresh), closing.push_back(c);
    }
    Sizes z;
    z.front = activated[0];
    for (std::size_t e = 0; e + 1 < activated.size(); ++e)
        z.front = std::max(z.front, activated[e] - closing[e] + added[e + 1]);
    int most_new = 0;
    for (std::size_t e = 1; e < activated.size(); ++e)
        if (activated[e] > z.front)
            most_new = std::max(most_new, added[e]);
    z.threshold = std::max(1, z.front - most_new);
    // Replay of the elimination in counts: an equation eliminated from a
    // front of a equations stores a multipliers and a + 3 integers.
    std::int64_t a_front = 0, pending = 0;
    for (std::size_t e = 0; e < activated.size(); ++e) {
        a_front += added[e];
        pending += closing[e] - (e > 0 ? closing[e - 1] : 0);
        const bool last = e + 1 == activated.size();
        while (pending > 0 && (a_front > z.threshold || last)) {
            z.stored_reals += a_front;
            z.stored_ints += a_front + 3;
            --a_front, --pending;
        }
    }
    return z;
}

using bench::PeakMemory;
using bench::seconds_since;

struct Result {
    std::vector<double> x;
    double seconds = 0, peak_mb = 0;
    std::int64_t spills = 0;
};

Result front_solve(const MixedSystem& s, const Sizes& z, std::int64_t buffer_limit)
{
    const auto istor = static_cast<std::int32_t>(std::min(z.stored_ints, buffer_limit + 3 * (buffer_limit / z.front)));
    const auto astor = static_cast<std::int32_t>(std::min(z.stored_reals, buffer_limit));
    Result out;
    out.x.assign(static_cast<std::size_t>(s.n), 0.0);
    PeakMemory mem;
    mem.start();
    const auto t0 = std::chrono::steady_clock::now();
    kalvix::solvers::FrontSolveStats stats;
    FRONT_SOLVE(
        s.n, ncn, z.threshold, z.front, std::max(istor, z.front + 3), std::max(astor, z.front),
        [&](std::int32_t, std::int32_t element, std::int32_t* list, double* e, double* r) {
            const auto k = static_cast<std::size_t>(element - 1);
            std::copy(s.lists[k].begin(), s.lists[k].end(), list);
            std::copy(s.est[k].begin(), s.est[k].end(), e);
            std::copy(s.rhs[k].begin(), s.rhs[k].end(), r);
        },
        out.x, static_cast<std::int32_t>(s.lists.size()), nullptr, &stats);
    out.seconds = seconds_since(t0);
    out.peak_mb = mem.peak_mb();
    out.spills = stats.spills;
    return out;
}

Result umfpack_solve(const MixedSystem& s)
{
    // The assembled matrix in compressed columns (not timed).
    bench::TripletSystem triplets(s.n);
    for (std::size_t k = 0; k < s.lists.size(); ++k)
        triplets.add_element(ncn, s.lists[k].data(), s.est[k].data(), s.rhs[k].data());
    const bench::UmfpackRun u = bench::umfpack_run(triplets.compressed());
    Result out;
    out.x = u.x;
    out.seconds = u.seconds;
    out.peak_mb = u.peak_mb;
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> heights = {8, 16, 32, 48, 64, 96};
    if (argc > 1) {
        heights.clear();
        for (int k = 1; k < argc; ++k)
            heights.push_back(std::atoi(argv[k]));
    }
    // Large blocks come straight from the system and go back to it when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The out-of-core run keeps at most this many multipliers in memory.
    constexpr std::int64_t small_buffer = 1 << 20;

    std::printf("Stokes channel, 6-node triangles (velocity at all nodes, pressure at corners)\n");
    std::printf("front: all eliminated equations in memory; front/spill: buffers of %lld multipliers, "
                "spilled to a scratch file\n\n",
                static_cast<long long>(small_buffer));
    std::printf("%9s %8s %6s | %10s %9s | %10s %9s %6s | %10s %9s | %8s %8s | %9s\n", "mesh", "N", "W",
                "front s", "front MB", "spill s", "spill MB", "spills", "umfpack s", "umf MB", "t ratio",
                "m ratio", "rel.diff");
    for (const int ny : heights) {
        const int nx = 2 * ny;
        const MixedSystem s = channel(nx, ny);
        const Sizes z = front_sizes(s);
        const Result f = front_solve(s, z, z.stored_reals);
        const Result fs = front_solve(s, z, small_buffer);
        const Result u = umfpack_solve(s);
        char mesh[32];
        std::snprintf(mesh, sizeof mesh, "%dx%dx2", nx, ny);
        std::printf("%9s %8d %6d | %10.3f %9.1f | %10.3f %9.1f %6lld | %10.3f %9.1f | %8.2f %8.2f | %9.2e\n", mesh,
                    s.n, z.front, f.seconds, f.peak_mb, fs.seconds, fs.peak_mb, static_cast<long long>(fs.spills),
                    u.seconds, u.peak_mb, f.seconds / u.seconds, f.peak_mb / u.peak_mb,
                    bench::relative_difference(f.x, u.x));
        if (fs.x != f.x)
            std::printf("  the spilling run differs from the in-memory run\n");
        std::fflush(stdout);
    }
    return 0;
}
