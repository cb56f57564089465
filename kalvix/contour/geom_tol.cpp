/*
 * Sets the shared geometric tolerance to a thousandth of a given size, and resizes two-dimensional
 * arrays while keeping their leading block.
 */
#include "kalvix/contour/geom_tol.hpp"

#include "platform/f32.hpp"

namespace kalvix::contour {

void SET_GEOM_TOL(double size) { geom_tol_state().geom_tol = size * platform::f32(0.001); }

void GROW_REAL_ARRAY_2D(platform::Matrix1<double>& a, std::int32_t keep1, std::int32_t add1,
                        std::int32_t keep2, std::int32_t add2)
{
    platform::Matrix1<double> grown(std::max<std::int32_t>(keep1 + add1, 0),
                                    std::max<std::int32_t>(keep2 + add2, 0));
    // A negative addition shrinks the array, so the kept block is cut to the new extents. The keep
    // counts must lie within the old array, which is read up to them.
    const std::int32_t kept1 = std::min<std::int32_t>(keep1, static_cast<std::int32_t>(grown.rows()));
    const std::int32_t kept2 = std::min<std::int32_t>(keep2, static_cast<std::int32_t>(grown.cols()));
    for (std::int32_t j = 1; j <= kept2; ++j)
        for (std::int32_t i = 1; i <= kept1; ++i)
            grown(i, j) = a(i, j);
    a = std::move(grown);
}

}  // namespace kalvix::contour
