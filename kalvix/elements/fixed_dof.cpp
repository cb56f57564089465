/*
 * Imposes a known value on one unknown of a dense element system, in place.
 */
#include "kalvix/elements/fixed_dof.hpp"

#include <cassert>
#include <cstddef>

namespace kalvix::elements {

std::int32_t APPLY_FIXED_DOF(std::int32_t index, double value, std::int32_t n, double* matrix, double* rhs)
{
    assert(index >= 1 && index <= n);
    auto K = [&](std::int32_t i, std::int32_t j) -> double& {
        return matrix[static_cast<std::ptrdiff_t>(j - 1) * n + (i - 1)];
    };
    auto F = [&](std::int32_t i) -> double& { return rhs[i - 1]; };

    const std::int32_t k = index;
    for (std::int32_t j = 1; j <= n; ++j)
        if (j != k)
            K(k, j) = 0.0;
    F(k) = K(k, k) * value;
    for (std::int32_t j = 1; j <= n; ++j) {
        if (j == k)
            continue;
        // Reads K(j, k) before the next line clears it. With rows (2, 1) and (1, 3), index 1 and
        // value 4, F(1) becomes 8 and F(2) drops by 4.
        F(j) = F(j) - K(j, k) * value;
        K(j, k) = 0.0;
    }
    return 0;
}

}  // namespace kalvix::elements
