// Symmetric sparse matrices for the tests of the SGS-CG kernel: the modified
// row storage the kernel reads, products with the matrix, and a textbook
// preconditioned conjugate-gradient iteration to compare the kernel with.
#pragma once

#include "support/cholmod_system.hpp"
#include "support/wedge_block.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace sgs_tests {

// The lower triangle of a symmetric matrix by rows: lower[i-1] maps the
// columns j < i to A(i, j); diag[i-1] = A(i, i).
struct SymMatrix {
    std::int32_t n = 0;
    std::vector<double> diag;
    std::vector<std::map<std::int32_t, double>> lower;

    explicit SymMatrix(std::int32_t order = 0) : n(order), diag(static_cast<std::size_t>(order)), lower(diag.size()) {}

    double& d(std::int32_t i) { return diag[static_cast<std::size_t>(i - 1)]; }
    // A(i, j) = A(j, i) for i != j.
    double& at(std::int32_t i, std::int32_t j)
    {
        return i > j ? lower[static_cast<std::size_t>(i - 1)][j] : lower[static_cast<std::size_t>(j - 1)][i];
    }

    // A(i, j), 0.0 where nothing is stored.
    double entry(std::int32_t i, std::int32_t j) const
    {
        if (i == j)
            return diag[static_cast<std::size_t>(i - 1)];
        const auto& row = lower[static_cast<std::size_t>(std::max(i, j) - 1)];
        const auto found = row.find(std::min(i, j));
        return found == row.end() ? 0.0 : found->second;
    }

    // The lower triangle in compressed columns, from 0.
    testing_support::LowerCsc lower_csc() const
    {
        std::vector<std::map<std::int32_t, double>> columns(static_cast<std::size_t>(n));
        for (std::int32_t i = 1; i <= n; ++i) {
            columns[static_cast<std::size_t>(i - 1)][i - 1] = diag[static_cast<std::size_t>(i - 1)];
            for (const auto& [j, v] : lower[static_cast<std::size_t>(i - 1)])
                columns[static_cast<std::size_t>(j - 1)][i - 1] = v;
        }
        testing_support::LowerCsc c;
        c.n = n;
        c.colPtr.push_back(0);
        for (const auto& column : columns) {
            for (const auto& [i, v] : column) {
                c.rowIdx.push_back(i);
                c.values.push_back(v);
            }
            c.colPtr.push_back(static_cast<std::int32_t>(c.rowIdx.size()));
        }
        return c;
    }

    std::vector<double> times(const std::vector<double>& x) const
    {
        std::vector<double> y(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < y.size(); ++i) {
            y[i] += diag[i] * x[i];
            for (const auto& [j, v] : lower[i]) {
                y[i] += v * x[static_cast<std::size_t>(j - 1)];
                y[static_cast<std::size_t>(j - 1)] += v * x[i];
            }
        }
        return y;
    }
};

// The system of an element routine: element e's local unknown i (from 1) is
// the global unknown global(e, i) (from 1); b receives the right-hand side.
template <class Elements, class Global>
SymMatrix assemble(std::int32_t n, std::int32_t elements, std::int32_t order, const Elements& routine, Global global,
                   std::vector<double>& b)
{
    SymMatrix a(n);
    b.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<double> em(static_cast<std::size_t>(order * order)), rhs(static_cast<std::size_t>(order));
    for (std::int32_t e = 1; e <= elements; ++e) {
        routine.element(e, em.data(), rhs.data(), order);
        for (std::int32_t i = 1; i <= order; ++i) {
            const std::int32_t gi = global(e, i);
            b[static_cast<std::size_t>(gi - 1)] += rhs[static_cast<std::size_t>(i - 1)];
            for (std::int32_t j = 1; j <= order; ++j) {
                const std::int32_t gj = global(e, j);
                const double v = em[static_cast<std::size_t>((j - 1) * order + i - 1)];
                if (gi == gj)
                    a.d(gi) += v;
                else if (gi > gj)
                    a.at(gi, gj) += v;
            }
        }
    }
    return a;
}

// The kernel's modified row storage of a matrix.
struct RowStorage {
    std::vector<std::int32_t> sub;
    std::vector<double> val;
};

inline RowStorage row_storage(const SymMatrix& a)
{
    RowStorage s;
    const auto n = static_cast<std::size_t>(a.n);
    s.sub.assign(n + 1, 0);
    s.val.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        s.val[i] = a.diag[i];
    s.sub[0] = a.n + 2;
    for (std::size_t i = 0; i < n; ++i) {
        s.sub[i + 1] = s.sub[i] + static_cast<std::int32_t>(a.lower[i].size());
        for (const auto& [j, v] : a.lower[i]) {
            s.sub.push_back(j);
            s.val.push_back(v);
        }
    }
    return s;
}

inline double dot(const std::vector<double>& x, const std::vector<double>& y)
{
    double s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        s += x[i] * y[i];
    return s;
}

inline std::vector<double> residual(const SymMatrix& a, const std::vector<double>& b, const std::vector<double>& x)
{
    std::vector<double> r = a.times(x);
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = b[i] - r[i];
    return r;
}

// z := M^-1 r for M = (D + L) D^-1 (D + L^T).
inline std::vector<double> precondition(const SymMatrix& a, const std::vector<double>& r)
{
    const auto n = static_cast<std::size_t>(a.n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = r[i];
        for (const auto& [j, v] : a.lower[i])
            s -= v * y[static_cast<std::size_t>(j - 1)];
        y[i] = s / a.diag[i];
    }
    // (D + L^T) z = D y, by columns of L from the last row up.
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i)
        z[i] = a.diag[i] * y[i];
    for (std::size_t i = n; i-- > 0;) {
        z[i] /= a.diag[i];
        for (const auto& [j, v] : a.lower[i])
            z[static_cast<std::size_t>(j - 1)] -= v * z[i];
    }
    return z;
}

// The iterates x_1 .. x_count of preconditioned conjugate gradients from x0.
inline std::vector<std::vector<double>> textbook_pcg(const SymMatrix& a, const std::vector<double>& b,
                                                     std::vector<double> x, int count)
{
    std::vector<std::vector<double>> iterates;
    std::vector<double> r = residual(a, b, x);
    std::vector<double> z = precondition(a, r);
    std::vector<double> p = z;
    double rho = dot(r, z);
    for (int k = 0; k < count; ++k) {
        const std::vector<double> ap = a.times(p);
        const double alpha = rho / dot(p, ap);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * ap[i];
        }
        iterates.push_back(x);
        z = precondition(a, r);
        const double rhoNew = dot(r, z);
        for (std::size_t i = 0; i < x.size(); ++i)
            p[i] = z[i] + rhoNew / rho * p[i];
        rho = rhoNew;
    }
    return iterates;
}

// The graph Laplacian of the nodes of a wedge block (every two nodes of one
// element coupled by -1) plus `shift` on the diagonal: the pattern of the
// block's heat matrix, positive definite for shift > 0.
inline SymMatrix wedge_laplacian(const testing_support::WedgeBlock& block, double shift)
{
    SymMatrix a(block.node_count);
    for (std::int32_t e = 1; e <= block.element_count; ++e)
        for (int k = 1; k <= testing_support::wedge15_nodes; ++k)
            for (int l = 1; l < k; ++l)
                a.at(block.node(k, e), block.node(l, e)) = -1.0;
    for (std::int32_t i = 1; i <= a.n; ++i)
        a.d(i) = shift;
    for (std::int32_t i = 1; i <= a.n; ++i)
        for (const auto& [j, v] : a.lower[static_cast<std::size_t>(i - 1)]) {
            a.d(i) -= v;
            a.d(j) -= v;
        }
    return a;
}

// A random sparse symmetric positive-definite matrix: about `perRow` entries
// in (-1, 1) per row below the diagonal, a diagonal that dominates them by a
// random margin in (0.1, 1.1), then rows and columns scaled by factors between
// 1 and `spread`.
inline SymMatrix random_spd(std::int32_t n, int perRow, double spread, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    SymMatrix a(n);
    for (std::int32_t i = 2; i <= n; ++i) {
        std::uniform_int_distribution<std::int32_t> column(1, i - 1);
        for (int k = 0; k < perRow; ++k)
            a.at(i, column(random)) = u(random);
    }
    for (std::int32_t i = 1; i <= n; ++i)
        a.d(i) = 0.6 + 0.5 * u(random);
    for (std::int32_t i = 1; i <= n; ++i)
        for (const auto& [j, v] : a.lower[static_cast<std::size_t>(i - 1)]) {
            a.d(i) += std::fabs(v);
            a.d(j) += std::fabs(v);
        }
    std::vector<double> scale(static_cast<std::size_t>(n));
    for (double& s : scale)
        s = std::pow(spread, 0.5 * (u(random) + 1.0));
    for (std::int32_t i = 1; i <= n; ++i) {
        const double si = scale[static_cast<std::size_t>(i - 1)];
        a.d(i) *= si * si;
        for (auto& [j, v] : a.lower[static_cast<std::size_t>(i - 1)])
            v *= si * scale[static_cast<std::size_t>(j - 1)];
    }
    return a;
}

inline std::vector<double> random_vector(std::int32_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v)
        x = u(random);
    return v;
}

}  // namespace sgs_tests
