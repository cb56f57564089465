// Random element sets for the frontal solver tests, and their assembled dense
// system.
#pragma once

#include "kalvix/solvers/front_solve.hpp"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace front_tests {

struct ElementSet {
    std::int32_t n = 0;    // equations
    std::int32_t ncn = 0;  // equations per element
    std::vector<std::vector<std::int32_t>> lists;  // signed equation numbers; 0 = unused position
    std::vector<std::vector<double>> est;          // ncn x ncn, column by column
    std::vector<std::vector<double>> rhs;

    std::int32_t elements() const { return static_cast<std::int32_t>(lists.size()); }

    // Negates every equation number in the last element that lists it.
    void mark_last_occurrences()
    {
        std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
        for (auto e = lists.rbegin(); e != lists.rend(); ++e) {
            std::vector<std::int32_t> marked;
            for (std::int32_t& q : *e)
                if (q > 0 && !seen[static_cast<std::size_t>(q)])
                    marked.push_back(q);
            for (std::int32_t& q : *e)
                for (std::int32_t m : marked)
                    if (q == m)
                        q = -q;
            for (std::int32_t m : marked)
                seen[static_cast<std::size_t>(m)] = true;
        }
    }

    // The element routine that hands out element k.
    auto routine() const
    {
        return [this](std::int32_t ncn_, std::int32_t element, std::int32_t* list, double* e, double* r) {
            const auto k = static_cast<std::size_t>(element - 1);
            for (std::int32_t i = 0; i < ncn_; ++i) {
                list[i] = lists[k][static_cast<std::size_t>(i)];
                r[i] = rhs[k][static_cast<std::size_t>(i)];
            }
            for (std::int32_t i = 0; i < ncn_ * ncn_; ++i)
                e[i] = est[k][static_cast<std::size_t>(i)];
        };
    }

    // The assembled system: n x n matrix (column by column) and right-hand side.
    void assemble(std::vector<double>& a, std::vector<double>& b) const
    {
        const auto N = static_cast<std::size_t>(n);
        a.assign(N * N, 0.0);
        b.assign(N, 0.0);
        for (std::size_t k = 0; k < lists.size(); ++k)
            for (std::size_t i = 0; i < static_cast<std::size_t>(ncn); ++i) {
                const std::int32_t qi = std::abs(lists[k][i]);
                if (qi == 0)
                    continue;
                b[static_cast<std::size_t>(qi - 1)] += rhs[k][i];
                for (std::size_t j = 0; j < static_cast<std::size_t>(ncn); ++j) {
                    const std::int32_t qj = std::abs(lists[k][j]);
                    if (qj != 0)
                        a[static_cast<std::size_t>(qj - 1) * N + static_cast<std::size_t>(qi - 1)] +=
                            est[k][j * static_cast<std::size_t>(ncn) + i];
                }
            }
    }
};

inline double max_relative_error(const std::vector<double>& x, const std::vector<double>& ref)
{
    double err = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        err = std::max(err, std::fabs(x[i] - ref[i]));
        scale = std::max(scale, std::fabs(ref[i]));
    }
    return err / scale;
}

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0); }

private:
    std::mt19937 engine_;
};

enum class Kind { symmetric_positive_definite, unsymmetric };

// Bilinear quadrilaterals on an nx x ny grid, `dofs` unknowns per node,
// numbered in component blocks (component c of node k is c * nodes + k),
// elements taken row by row along x.
inline ElementSet quad_grid(int nx, int ny, int dofs, Kind kind, unsigned seed)
{
    Random rnd(seed);
    ElementSet s;
    const int nodes = (nx + 1) * (ny + 1);
    s.n = nodes * dofs;
    s.ncn = 4 * dofs;
    const auto NCN = static_cast<std::size_t>(s.ncn);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int corner[4] = {j * (nx + 1) + i + 1, j * (nx + 1) + i + 2, (j + 1) * (nx + 1) + i + 2,
                                   (j + 1) * (nx + 1) + i + 1};
            std::vector<std::int32_t> list;
            for (int c = 0; c < dofs; ++c)
                for (int k : corner)
                    list.push_back(c * nodes + k);
            std::vector<double> e(NCN * NCN, 0.0), r(NCN);
            if (kind == Kind::symmetric_positive_definite) {
                std::vector<double> b(NCN * NCN);
                for (double& v : b)
                    v = rnd.uniform(-1, 1);
                for (std::size_t a = 0; a < NCN; ++a)
                    for (std::size_t c = 0; c < NCN; ++c) {
                        double sum = a == c ? 0.5 : 0.0;
                        for (std::size_t k = 0; k < NCN; ++k)
                            sum += b[a * NCN + k] * b[c * NCN + k];
                        e[c * NCN + a] = sum;
                    }
            } else {
                for (std::size_t a = 0; a < NCN; ++a)
                    for (std::size_t c = 0; c < NCN; ++c)
                        e[c * NCN + a] = rnd.uniform(-1, 1) + (a == c ? 0.5 * s.ncn : 0.0);
            }
            for (double& v : r)
                v = rnd.uniform(-1, 1);
            s.lists.push_back(list);
            s.est.push_back(e);
            s.rhs.push_back(r);
        }
    s.mark_last_occurrences();
    return s;
}

// Mixed velocity-pressure set on 6-node triangles of an nx x ny grid of
// rectangles (two triangles each): two velocity unknowns at every node,
// a pressure at every corner, corners numbered first.  Element matrices
// [A B'; B 0] with A symmetric positive definite (12 x 12) and B random
// (3 x 12): the pressure rows have zero diagonals.
inline ElementSet mixed_triangles(int nx, int ny, unsigned seed)
{
    Random rnd(seed);
    ElementSet s;
    const int gx = 2 * nx + 1, gy = 2 * ny + 1;
    // Node numbers: corners (even grid points) first, then the mid-side nodes.
    std::vector<int> number(static_cast<std::size_t>(gx * gy), 0);
    int next = 0;
    for (int j = 0; j < gy; j += 2)
        for (int i = 0; i < gx; i += 2)
            number[static_cast<std::size_t>(j * gx + i)] = ++next;
    const int corners = next;
    for (int j = 0; j < gy; ++j)
        for (int i = 0; i < gx; ++i)
            if (i % 2 || j % 2)
                number[static_cast<std::size_t>(j * gx + i)] = ++next;
    const int nodes = next;
    auto at = [&](int i, int j) { return number[static_cast<std::size_t>(j * gx + i)]; };

    s.n = 2 * nodes + corners;
    s.ncn = 15;
    const std::size_t NCN = 15;
    for (int i = 0; i < nx; ++i)  // elements column by column along x: a narrow front
        for (int j = 0; j < ny; ++j)
            for (int half = 0; half < 2; ++half) {
                const int x0 = 2 * i, y0 = 2 * j;
                // Corners 1, 2, 3 counter-clockwise, then mid-sides 3-1, 1-2, 2-3.
                int v[6];
                if (half == 0) {
                    v[0] = at(x0, y0), v[1] = at(x0 + 2, y0), v[2] = at(x0, y0 + 2);
                    v[3] = at(x0, y0 + 1), v[4] = at(x0 + 1, y0), v[5] = at(x0 + 1, y0 + 1);
                } else {
                    v[0] = at(x0 + 2, y0), v[1] = at(x0 + 2, y0 + 2), v[2] = at(x0, y0 + 2);
                    v[3] = at(x0 + 1, y0 + 1), v[4] = at(x0 + 2, y0 + 1), v[5] = at(x0 + 1, y0 + 2);
                }
                std::vector<std::int32_t> list;
                for (int k : v)
                    list.push_back(k);
                for (int k : v)
                    list.push_back(nodes + k);
                for (int k = 0; k < 3; ++k)
                    list.push_back(2 * nodes + v[k]);

                std::vector<double> e(NCN * NCN, 0.0), r(NCN);
                std::vector<double> c(12 * 12);
                for (double& w : c)
                    w = rnd.uniform(-1, 1);
                for (std::size_t a = 0; a < 12; ++a)
                    for (std::size_t b = 0; b < 12; ++b) {
                        double sum = a == b ? 1.0 : 0.0;
                        for (std::size_t k = 0; k < 12; ++k)
                            sum += c[a * 12 + k] * c[b * 12 + k];
                        e[b * NCN + a] = sum;
                    }
                for (std::size_t p = 12; p < 15; ++p)
                    for (std::size_t b = 0; b < 12; ++b) {
                        const double w = rnd.uniform(-1, 1);
                        e[b * NCN + p] = w;  // B
                        e[p * NCN + b] = w;  // B'
                    }
                for (double& w : r)
                    w = rnd.uniform(-1, 1);
                s.lists.push_back(list);
                s.est.push_back(e);
                s.rhs.push_back(r);
            }
    s.mark_last_occurrences();
    return s;
}

}  // namespace front_tests
