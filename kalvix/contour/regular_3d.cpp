#include "kalvix/contour/regular_3d.hpp"
#include "kalvix/exports.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kalvix::contour {

namespace {

constexpr std::int8_t free_corner = 64;
constexpr std::int8_t free_mid = 0;

// Mid-side node and its edge, in the order of the element step: the first
// layer, then the second layer, then the edges across the layers.
struct MidSide {
    int node, a, b;
};
constexpr std::array<MidSide, 3> first_layer_mids = {{{7, 1, 3}, {8, 1, 2}, {9, 2, 3}}};
constexpr std::array<MidSide, 6> upper_mids = {{{13, 4, 6}, {14, 4, 5}, {15, 5, 6}, {11, 2, 5}, {10, 1, 4}, {12, 3, 6}}};

bool is_wedge(const model::Grid3D& grid, std::int32_t e)
{
    if (grid.elemNodes < 15)
        return false;
    if (e <= grid.elemShape.size() && !grid.is_wedge(e))
        return false;
    for (int k = 11; k <= 15; ++k)
        if (grid.conn(k, e) == 0)
            return false;
    return true;
}

// z and code of the 15 nodes of one wedge (index 1..15).
struct Local {
    std::array<std::int32_t, 16> node{};
    std::array<double, 16> z{};
    std::array<std::int8_t, 16> code{};

    Local(const model::Grid3D& grid, std::int32_t e)
    {
        for (int k = 1; k <= 15; ++k) {
            node[k] = grid.node(k, e);
            z[k] = grid.coord(node[k]).z;
            code[k] = grid.nodeCode(node[k]);
        }
    }
    template <std::size_t N>
    void centre_mids(const std::array<MidSide, N>& mids)
    {
        for (const MidSide& m : mids)
            if (code[m.node] == free_mid)
                z[m.node] = (z[m.a] + z[m.b]) / 2.0;
    }
    void store(model::Grid3D& grid) const
    {
        for (int k = 1; k <= 15; ++k)
            grid.coord(node[k]).z = z[k];
    }
};

// Mean z of three corners.  Three equal values are their own mean, so that a
// planar layer keeps its bits (their sum divided by 3 may miss by one unit in
// the last place).
double layer_mean(double a, double b, double c)
{
    if (a == b && b == c)
        return a;
    return (a + b + c) / 3.0;
}

// One element step; returns the largest move of a first-layer corner.
double regularise_element(model::Grid3D& grid, std::int32_t e)
{
    Local w(grid, e);
    const std::array<double, 16> z0 = w.z;
    const double m1 = layer_mean(z0[1], z0[2], z0[3]);
    for (int j = 1; j <= 3; ++j)
        if (w.code[j] == free_corner)
            w.z[j] = m1;
    w.centre_mids(first_layer_mids);
    const double m2 = layer_mean(z0[4], z0[5], z0[6]);
    for (int j = 4; j <= 6; ++j)
        if (w.code[j] == free_corner)
            w.z[j] = m2;
    w.centre_mids(upper_mids);
    w.store(grid);
    double change = 0.0;
    for (int j = 1; j <= 3; ++j)
        change = std::max(change, std::fabs(z0[j] - w.z[j]));
    return change;
}

void regularise(model::Grid3D& grid)
{
    Regular3DState& state = regular_3d_state();
    state = Regular3DState{};  // the record of this call alone
    for (int pass = 1; pass <= max_regular_passes; ++pass) {
        double largest = 0.0;
        for (std::int32_t e = 1; e <= grid.elemCount; ++e)
            if (is_wedge(grid, e))
                largest = std::max(largest, regularise_element(grid, e));
        state.passes = pass;
        state.last_change = largest;
        if (largest <= platform::f32(0.0001))
            break;
    }
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        if (!is_wedge(grid, e))
            continue;
        Local w(grid, e);
        w.centre_mids(first_layer_mids);
        w.centre_mids(upper_mids);
        w.store(grid);
    }
}

}  // namespace

std::int32_t REGULAR_3D(model::Grid3D& grid)
{
    return platform::guarded_entry("REGULAR_3D", [&] {
        regularise(grid);
        return std::int32_t{0};
    });
}

}  // namespace kalvix::contour
