// Meshes, element routines and dense reference systems for the tests of the
// stiffness structure and the mixed solver.
#pragma once

#include "kalvix/solvers/sm_struct.hpp"
#include "support/wedge_block.hpp"
#include "support/wedge_elements.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace mixed_tests {

namespace sm = kalvix::solvers::modSmStruct;

// An element routine of the fixtures bound as the structure's call-back.
template <class Elements>
sm::ElementStiffness bind(const Elements& elements)
{
    return {[](void* context, std::int32_t e, double* em, double* rhs, std::int32_t order) {
                static_cast<const Elements*>(context)->element(e, em, rhs, order);
            },
            const_cast<Elements*>(&elements)};
}

// A connectivity as calcSmStruct takes it.
struct Mesh {
    std::int32_t fe_vrtx = 15, fe_pvrtx = 6, elements = 0, vertices = 0;
    std::vector<std::int32_t> map;  // fe_vrtx by elements

    std::int32_t vertex(std::int32_t k, std::int32_t e) const
    {
        return map[static_cast<std::size_t>((e - 1) * fe_vrtx + k - 1)];
    }
};

// The first `elements` wedges of a block (all when 0), with `spare` more
// vertices that no element holds.
inline Mesh mesh_of(const testing_support::WedgeBlock& b, std::int32_t elements = 0, std::int32_t spare = 0,
                    std::int32_t fe_pvrtx = 6)
{
    Mesh m;
    m.fe_pvrtx = fe_pvrtx;
    m.elements = elements > 0 ? elements : b.element_count;
    m.map.assign(b.connectivity.begin(), b.connectivity.begin() + 15 * m.elements);
    m.vertices = b.node_count + spare;
    return m;
}

inline std::span<const std::int32_t> build(const Mesh& m)
{
    std::int32_t count = -1;
    std::span<const std::int32_t> list;
    sm::calcSmStruct(m.fe_vrtx, m.fe_pvrtx, m.elements, m.vertices, m.map.data(), count, list);
    return list;
}

// The mixed system assembled densely from the element routine: A
// (velocity block), B (pressure rows only), f, g; pressure numbers in
// ascending vertex order.
struct Dense {
    std::int32_t nv = 0, np = 0;
    std::vector<double> a, b, f, g;  // a: nv x nv, b: np x nv, column by column
    std::map<std::int32_t, std::int32_t> pressure;  // vertex -> pressure number

    double& A(std::int32_t i, std::int32_t j) { return a[static_cast<std::size_t>((j - 1) * nv + i - 1)]; }
    double& B(std::int32_t p, std::int32_t j) { return b[static_cast<std::size_t>((j - 1) * np + p - 1)]; }
};

template <class Elements>
Dense assemble(const Mesh& m, const Elements& elements)
{
    Dense d;
    for (std::int32_t e = 1; e <= m.elements; ++e)
        for (std::int32_t k = 1; k <= m.fe_pvrtx; ++k)
            d.pressure[m.vertex(k, e)] = 0;
    std::int32_t p = 0;
    for (auto& [vertex, number] : d.pressure)
        number = ++p;
    d.nv = 3 * m.vertices;
    d.np = p;
    d.a.assign(static_cast<std::size_t>(d.nv) * d.nv, 0.0);
    d.b.assign(static_cast<std::size_t>(d.np) * d.nv, 0.0);
    d.f.assign(static_cast<std::size_t>(d.nv), 0.0);
    d.g.assign(static_cast<std::size_t>(d.np), 0.0);

    const std::int32_t n = m.fe_vrtx, order = 3 * n + m.fe_pvrtx;
    std::vector<double> em(static_cast<std::size_t>(order * order)), rhs(static_cast<std::size_t>(order));
    // Global velocity unknown of local velocity unknown i (from 1), or the
    // pressure number (negated) of a local pressure.
    auto global = [&](std::int32_t e, std::int32_t i) {
        if (i > 3 * n)
            return -d.pressure[m.vertex(i - 3 * n, e)];
        const std::int32_t c = (i - 1) / n + 1;
        return 3 * (m.vertex(i - (c - 1) * n, e) - 1) + c;
    };
    for (std::int32_t e = 1; e <= m.elements; ++e) {
        elements.element(e, em.data(), rhs.data(), order);
        for (std::int32_t i = 1; i <= order; ++i) {
            const std::int32_t gi = global(e, i);
            if (gi > 0)
                d.f[static_cast<std::size_t>(gi - 1)] += rhs[static_cast<std::size_t>(i - 1)];
            else
                d.g[static_cast<std::size_t>(-gi - 1)] += rhs[static_cast<std::size_t>(i - 1)];
            for (std::int32_t j = 1; j <= 3 * n; ++j) {
                const double v = em[static_cast<std::size_t>((j - 1) * order + i - 1)];
                const std::int32_t gj = global(e, j);
                if (gi > 0)
                    d.A(gi, gj) += v;
                else
                    d.B(-gi, gj) += v;
            }
        }
    }
    return d;
}

inline double max_abs(const std::vector<double>& v)
{
    double m = 0.0;
    for (const double x : v)
        m = std::max(m, std::abs(x));
    return m;
}

}  // namespace mixed_tests
