#include "kalvix/elements/dense.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kalvix::elements {

std::int32_t GAUSS_SOLVE(std::int32_t n, const double* a, double* b)
{
    if (n < 1)
        return 0;
    // The work array [a | I], n x 2n by columns; the Jacobians fit on the stack.
    const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(2 * n);
    std::array<double, 2 * 6 * 6> small{};
    std::vector<double> large;
    double* w = small.data();
    if (size > small.size()) {
        large.assign(size, 0.0);
        w = large.data();
    }
    const auto W = [w, n](std::int32_t i, std::int32_t j) -> double& {
        return w[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)];
    };
    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t i = 1; i <= n; ++i) {
            W(i, j) = a[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)];
            W(i, n + j) = i == j ? 1.0 : 0.0;
        }

    for (std::int32_t k = 1; k <= n; ++k) {
        // Partial pivoting: the largest entry of column k at or below the
        // diagonal.  A Jacobian entry that is zero in exact arithmetic comes
        // out as a few units of rounding (an element edge parallel to an
        // axis); taken as the pivot it would swamp the other rows.
        std::int32_t r = k;
        for (std::int32_t i = k + 1; i <= n; ++i)
            if (std::abs(W(i, k)) > std::abs(W(r, k)))
                r = i;
        if (W(r, k) == 0.0) {
            std::fputs(gauss_solve_singular_line, stdout);
            return 0;
        }
        if (r != k)
            for (std::int32_t j = 1; j <= 2 * n; ++j)
                std::swap(W(k, j), W(r, j));
        const double p = W(k, k);
        for (std::int32_t j = 1; j <= 2 * n; ++j)
            W(k, j) = W(k, j) / p;
        for (std::int32_t i = 1; i <= n; ++i) {
            if (i == k)
                continue;
            const double factor = W(i, k);
            for (std::int32_t j = 1; j <= 2 * n; ++j)
                W(i, j) = W(i, j) - factor * W(k, j);
        }
    }

    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t i = 1; i <= n; ++i)
            b[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)] = W(i, n + j);
    return 0;
}

std::int32_t BOX_6P(std::int32_t /*count*/, const double* x, const double* y, const double* z, double& volume)
{
    const auto range = [](const double* v) {
        const auto [lo, hi] = std::minmax_element(v, v + 6);
        return *hi - *lo;
    };
    volume = std::abs(range(x) * range(y) * range(z)) * 0.5;
    return 0;
}

}  // namespace kalvix::elements
