// A bucket index of points in the x-y plane, for the searches of the model
// build that look for "the first point within a small distance": it returns
// the lowest-numbered point that meets the caller's own test, exactly as a
// scan in point order would, while looking only at the points of the cells
// near the query.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kalvix::model {

class PointIndex2D {
public:
    // Points 1..n at (x[i - 1], y[i - 1]).
    PointIndex2D(const std::vector<double>& x, const std::vector<double>& y)
    {
        const std::size_t n = x.size();
        if (n == 0)
            return;
        const auto [x_lo, x_hi] = std::minmax_element(x.begin(), x.end());
        const auto [y_lo, y_hi] = std::minmax_element(y.begin(), y.end());
        const double extent = std::max(*x_hi - *x_lo, *y_hi - *y_lo);
        cell_ = std::max(extent / std::sqrt(static_cast<double>(n)), 1.0e-3);
        for (std::size_t i = 0; i < n; ++i)
            cells_[key(cell_of(x[i]), cell_of(y[i]))].push_back(static_cast<std::int32_t>(i + 1));
    }

    // The lowest point number i whose cell lies within `reach` of (x, y)
    // (so every point within `reach` is looked at) and for which accept(i)
    // holds; 0 when there is none.
    template <class Accept>
    std::int32_t first(double x, double y, double reach, Accept&& accept) const
    {
        if (cells_.empty())
            return 0;
        std::int32_t best = 0;
        const std::int64_t i0 = cell_of(x - reach), i1 = cell_of(x + reach);
        const std::int64_t j0 = cell_of(y - reach), j1 = cell_of(y + reach);
        for (std::int64_t i = i0; i <= i1; ++i) {
            for (std::int64_t j = j0; j <= j1; ++j) {
                const auto it = cells_.find(key(i, j));
                if (it == cells_.end())
                    continue;
                for (std::int32_t p : it->second)
                    if ((best == 0 || p < best) && accept(p))
                        best = p;
            }
        }
        return best;
    }

private:
    std::int64_t cell_of(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }
    static std::int64_t key(std::int64_t i, std::int64_t j) { return i * 4000037 + j; }

    double cell_ = 1.0;
    std::unordered_map<std::int64_t, std::vector<std::int32_t>> cells_;
};

}  // namespace kalvix::model
