#include "support/wedge_elements.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using testing_support::make_wedge_block;
using testing_support::StokesWedges;

// The element matrix of the model Stokes element against the fields it must
// reproduce: constants and linear fields are quadratic-wedge fields.
TEST(StokesWedgeElement, LaplacianAndDivergenceOfLinearFields)
{
    const auto block = make_wedge_block(2, 2, 2, {2.0, 1.0, 3.0, 0.2, 9});
    StokesWedges stokes;
    stokes.block = &block;
    stokes.viscosity = 2.5;
    stokes.body_force = {1.0, -2.0, 0.5};
    const int order = 51, nv = 45;
    std::vector<double> em(order * order), rhs(order);
    for (std::int32_t e = 1; e <= block.element_count; ++e) {
        stokes.element(e, em.data(), rhs.data(), order);
        auto at = [&](int i, int j) { return em[static_cast<std::size_t>(j * order + i)]; };
        const double volume = testing_support::wedge_volume(block, e);
        // u = (x, 0, 0): energy viscosity * volume, divergence 1 against the
        // corner functions, which sum to one.
        std::vector<double> u(nv, 0.0);
        for (int k = 0; k < 15; ++k)
            u[static_cast<std::size_t>(k)] = block.coord(block.node(k + 1, e), 0);
        double energy = 0.0, divergence = 0.0, row_sum = 0.0;
        for (int i = 0; i < nv; ++i) {
            for (int j = 0; j < nv; ++j) {
                energy += u[static_cast<std::size_t>(i)] * at(i, j) * u[static_cast<std::size_t>(j)];
                EXPECT_EQ(at(i, j), at(j, i));
            }
            row_sum += at(7, i);  // constants carry no energy
        }
        for (int p = 0; p < 6; ++p)
            for (int j = 0; j < nv; ++j) {
                divergence += at(nv + p, j) * u[static_cast<std::size_t>(j)];
                EXPECT_EQ(at(nv + p, j), at(j, nv + p));
            }
        EXPECT_NEAR(energy, 2.5 * volume, 1e-12);
        EXPECT_NEAR(divergence, -volume, 1e-12);
        EXPECT_NEAR(row_sum, 0.0, 1e-12);
        // The body force integrates to force times volume per component.
        double fz = 0.0;
        for (int k = 0; k < 15; ++k)
            fz += rhs[static_cast<std::size_t>(30 + k)];
        EXPECT_NEAR(fz, 0.5 * volume, 1e-12);
    }
}

TEST(StokesWedgeElement, ChannelHoldsWallsAndInletBySprings)
{
    const auto block = make_wedge_block(2, 2, 3);
    const StokesWedges channel = testing_support::channel_flow(block, 1.0, 4.0, 1e3);
    std::int32_t inlet = 0, walls = 0;
    for (std::int32_t n = 1; n <= block.node_count; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        if (!channel.fixed[i])
            continue;
        if (channel.prescribed[i][2] == 4.0)
            ++inlet;
        else
            ++walls;
    }
    EXPECT_EQ(inlet, 9);  // the inner nodes of the 5 x 5 node face z = 0
    // 16 boundary nodes on each of the 4 corner levels, 8 on each of the 3
    // levels of vertical mid-edge nodes.
    EXPECT_EQ(walls, 4 * 16 + 3 * 8);

    // A fixed node gets spring times its prescribed value on the right side.
    std::vector<double> em(51 * 51), rhs(51);
    channel.element(1, em.data(), rhs.data(), 51);
    std::vector<double> free_em(51 * 51), free_rhs(51);
    StokesWedges unheld = channel;
    unheld.spring = 0.0;
    unheld.element(1, free_em.data(), free_rhs.data(), 51);
    for (int k = 0; k < 15; ++k) {
        const auto node = static_cast<std::size_t>(block.node(k + 1, 1) - 1);
        const int zz = 30 + k;
        const double added = em[static_cast<std::size_t>(zz * 51 + zz)] - free_em[static_cast<std::size_t>(zz * 51 + zz)];
        EXPECT_EQ(added, channel.fixed[node] ? 1e3 : 0.0);
        EXPECT_EQ(rhs[static_cast<std::size_t>(zz)] - free_rhs[static_cast<std::size_t>(zz)],
                  channel.fixed[node] ? 1e3 * channel.prescribed[node][2] : 0.0);
    }
}

TEST(StokesWedgeElement, PenaltyFormAddsTheDivergenceEnergy)
{
    const auto block = make_wedge_block(1, 1, 1);
    StokesWedges stokes;
    stokes.block = &block;
    stokes.viscosity = 0.0;
    stokes.bulk_penalty = 10.0;
    std::vector<double> em(45 * 45), rhs(45);
    stokes.element(1, em.data(), rhs.data(), 45);
    // u = (x, y, 0): divergence 2, energy penalty * 4 * volume.
    std::vector<double> u(45, 0.0);
    for (int k = 0; k < 15; ++k) {
        u[static_cast<std::size_t>(k)] = block.coord(block.node(k + 1, 1), 0);
        u[static_cast<std::size_t>(15 + k)] = block.coord(block.node(k + 1, 1), 1);
    }
    double energy = 0.0;
    for (int i = 0; i < 45; ++i)
        for (int j = 0; j < 45; ++j)
            energy += u[static_cast<std::size_t>(i)] * em[static_cast<std::size_t>(j * 45 + i)] * u[static_cast<std::size_t>(j)];
    EXPECT_NEAR(energy, 40.0 * testing_support::wedge_volume(block, 1), 1e-12);
}

TEST(HeatWedgeElement, ConductionOfLinearFieldsAndCapacityOfConstants)
{
    const auto block = make_wedge_block(2, 1, 2, {1.0, 2.0, 1.5, 0.2, 3});
    testing_support::HeatWedges heat;
    heat.block = &block;
    heat.source = 2.0;
    heat.previous.assign(static_cast<std::size_t>(block.node_count), 4.0);
    std::vector<double> em(15 * 15), rhs(15);
    // T . M T of the element matrix for the nodal values t of a field.
    auto energy = [&](const std::vector<double>& t) {
        double sum = 0.0;
        for (std::size_t i = 0; i < 15; ++i)
            for (std::size_t j = 0; j < 15; ++j) {
                sum += t[i] * em[j * 15 + i] * t[j];
                EXPECT_EQ(em[j * 15 + i], em[i * 15 + j]);
            }
        return sum;
    };
    for (std::int32_t e = 1; e <= block.element_count; ++e) {
        const double volume = testing_support::wedge_volume(block, e);
        std::vector<double> linear(15), one(15, 1.0);
        for (int k = 0; k < 15; ++k)
            linear[static_cast<std::size_t>(k)] =
                block.coord(block.node(k + 1, e), 0) - 2.0 * block.coord(block.node(k + 1, e), 2);
        // Conduction alone: T = x - 2 z carries 3 * |grad T|^2 * volume,
        // constants nothing.
        heat.conductivity = 3.0;
        heat.capacity = 0.0;
        heat.element(e, em.data(), rhs.data(), 15);
        EXPECT_NEAR(energy(linear), 3.0 * 5.0 * volume, 1e-11);
        EXPECT_NEAR(energy(one), 0.0, 1e-12);
        // Capacity alone: the mass of a constant; the load is the source and
        // the capacity times the previous temperature.
        heat.conductivity = 0.0;
        heat.capacity = 0.5;
        heat.element(e, em.data(), rhs.data(), 15);
        EXPECT_NEAR(energy(one), 0.5 * volume, 1e-12);
        double load = 0.0;
        for (double v : rhs)
            load += v;
        EXPECT_NEAR(load, (2.0 + 0.5 * 4.0) * volume, 1e-12);
    }
}

}  // namespace
