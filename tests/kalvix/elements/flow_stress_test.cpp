// Flow stress of the analytic and tabulated laws, and the tables built from
// the host's data.
#include "kalvix/elements/material.hpp"
#include "platform/f32.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using kalvix::elements::FLOW_STRESS;
using kalvix::elements::MaterialLaw;
using kalvix::elements::REOLOG_TABLE_INI;

using platform::f32;

// Selects the analytic law with law_model 1. Fields not set here, such as law_temp_limit, keep
// what MaterialLaw gives them by default.
MaterialLaw analytic_law(double A, double KT, double beta, double Keps, double n, double Krate, double m)
{
    MaterialLaw law;
    law.law_model = 1;
    law.law_A = A;
    law.law_KT = KT;
    law.law_beta = beta;
    law.law_Keps = Keps;
    law.law_n = n;
    law.law_Krate = Krate;
    law.law_m = m;
    return law;
}

// A host table of the given axes and a flow stress per node (temperature
// fastest, strain slowest).
struct HostTable {
    // Seven entries: four leading numbers that are only carried along, then the counts of strain,
    // rate and temperature values, in that order.
    std::vector<std::int32_t> header;
    // The three axes one after another, then the stresses. Counts 2, 2, 2 give 2 + 2 + 2 + 8 = 14
    // values.
    std::vector<double> values;
};

// Stress is called as stress(strain, rate, temperature). That is not the argument order of
// FLOW_STRESS, which takes the rate first.
template <class Stress>
HostTable host_table(const std::vector<double>& eps, const std::vector<double>& rate, const std::vector<double>& temp,
                     Stress stress)
{
    HostTable t;
    t.header = {1, 2, 3, 4, static_cast<std::int32_t>(eps.size()), static_cast<std::int32_t>(rate.size()),
                static_cast<std::int32_t>(temp.size())};
    // The axes must be appended in the order of their counts in the header, because nothing in the
    // values marks where one axis ends and the next begins.
    t.values.insert(t.values.end(), eps.begin(), eps.end());
    t.values.insert(t.values.end(), rate.begin(), rate.end());
    t.values.insert(t.values.end(), temp.begin(), temp.end());
    for (double e : eps)
        for (double r : rate)
            for (double T : temp)
                t.values.push_back(stress(e, r, T));
    return t;
}

// Builds the law through REOLOG_TABLE_INI, which also sets law_model to 2. The length passed is
// the real size of the values, so a test that changes only the header leaves the length as it was.
MaterialLaw tabulated(const HostTable& t)
{
    MaterialLaw law;
    const auto length = static_cast<std::int32_t>(t.values.size());
    REOLOG_TABLE_INI(law, t.header.data(), length, t.values.data());
    return law;
}

// Axes with exact binary values, so that a point on a node has the local
// coordinates +-1 exactly and takes the node's value exactly.
const std::vector<double> eps_axis{0.0, 1.0, 2.0};
const std::vector<double> rate_axis{0.5, 1.0, 2.0};
const std::vector<double> temp_axis{100.0, 200.0, 300.0};

// With the same stress at each node, interpolation returns that stress at any point, so a case can
// choose sigma directly and, at rate 1, mu as well.
MaterialLaw constant_table(double stress)
{
    return tabulated(host_table(eps_axis, rate_axis, temp_axis, [stress](double, double, double) { return stress; }));
}

// Members are in the argument order of FLOW_STRESS, so {1.0, 0.0, 400.0} means rate 1, strain 0,
// temperature 400.
struct Point {
    double rate, strain, temperature;
};

// One call of FLOW_STRESS with the values expected in its five in-out variables afterwards.
struct Case {
    const char* what;
    MaterialLaw law;
    Point in;
    Point out;      // the caller's variables after the call
    double sigma;   // expected; the caller's sigma starts at -7.0
    double mu;
};

// Flow stress of law `law` at an inside point, where nothing is clamped.
double inside_sigma(const MaterialLaw& law, Point p)
{
    // The point is a copy, so whatever the call writes back to rate, strain or temperature is lost
    // here. Expected values for clamped inputs are obtained by evaluating the same law at the
    // limit itself.
    double sigma = 0.0, mu = 0.0;
    FLOW_STRESS(p.rate, p.strain, p.temperature, sigma, mu, law);
    return sigma;
}

// Covers the limits on the inputs, which of them are written back to the caller, and the limits on
// mu = sigma / rate. The analytic law clamps the strain for its own use only, while the table also
// moves the caller's strain.
TEST(FlowStress, EdgeCases)
{
    const MaterialLaw al = analytic_law(43.0, 4.876, 0.00396, 1.49, 0.173, 0.775, 0.111);
    // Zero exponents remove the influence of strain, rate and temperature, so sigma stays at 4.5 /
    // sqrt(3), about 2.598, and a clamped rate shows up in mu alone.
    const MaterialLaw flat = analytic_law(3.0, 2.0, 0.0, 1.5, 0.0, 0.5, 0.0);
    const double flat_sigma = 3.0 * 2.0 * 1.5 * 0.5 / std::sqrt(3.0);
    // The stress is linear along each axis, so interpolation reproduces it and expected values can
    // be written by hand: strain 1, rate 1, temperature 200 give 100 + 10 + 2 = 112.
    const MaterialLaw steps =
        tabulated(host_table(eps_axis, rate_axis, temp_axis, [](double e, double r, double T) { return 100.0 * e + 10.0 * r + T / 100.0; }));
    const MaterialLaw negative = constant_table(-5.0);
    MaterialLaw other = al;
    // A model number that is neither the analytic law (1) nor the table (2).
    other.law_model = 3;

    // Limits go through f32 where the written-back value is compared exactly. Mu is held between
    // 1e-4 and 1e10 without touching sigma: a table of 5e-5 at rate 1 keeps sigma 5e-5 but gives
    // mu 1e-4. Beyond the upper ends, strain and rate become 2 - 1e-4 and temperature 300 - 1e-4,
    // so sigma is about 199.99 + 19.999 + 3.0 = 222.989.
    const Case cases[] = {
        {"strain 0 is evaluated as 0.001, the caller's strain kept", al, {1.0, 0.0, 400.0}, {1.0, 0.0, 400.0},
         inside_sigma(al, {1.0, f32(0.001), 400.0}), inside_sigma(al, {1.0, f32(0.001), 400.0})},
        {"strain 5 is evaluated as 2", al, {1.0, 5.0, 400.0}, {1.0, 5.0, 400.0}, inside_sigma(al, {1.0, 2.0, 400.0}),
         inside_sigma(al, {1.0, 2.0, 400.0})},
        {"rate 0 becomes 0.001", flat, {0.0, 1.0, 400.0}, {f32(0.001), 1.0, 400.0}, flat_sigma,
         flat_sigma / f32(0.001)},
        {"rate 20000 becomes 10000", flat, {20000.0, 1.0, 400.0}, {10000.0, 1.0, 400.0}, flat_sigma,
         flat_sigma / 10000.0},
        {"temperature 1500 becomes 1200", al, {1.0, 1.0, 1500.0}, {1.0, 1.0, 1200.0},
         inside_sigma(al, {1.0, 1.0, 1200.0}), inside_sigma(al, {1.0, 1.0, 1200.0})},
        {"temperature -20 becomes 10", al, {1.0, 1.0, -20.0}, {1.0, 1.0, 10.0}, inside_sigma(al, {1.0, 1.0, 10.0}),
         inside_sigma(al, {1.0, 1.0, 10.0})},
        {"n = m = beta = 0 gives a constant flow stress", flat, {4.0, 0.3, 700.0}, {4.0, 0.3, 700.0}, flat_sigma,
         flat_sigma / 4.0},
        {"table: on the last strain value, moved 1e-4 inside", steps, {1.0, 2.0, 200.0}, {1.0, 2.0 - f32(1e-4), 200.0},
         100.0 * (2.0 - f32(1e-4)) + 10.0 + 2.0, (100.0 * (2.0 - f32(1e-4)) + 10.0 + 2.0) / 1.0},
        {"table: on the first strain value, moved 1e-4 inside", steps, {1.0, 0.0, 200.0}, {1.0, f32(1e-4), 200.0},
         100.0 * f32(1e-4) + 10.0 + 2.0, 100.0 * f32(1e-4) + 10.0 + 2.0},
        {"table: on an inner node, the node's value", steps, {1.0, 1.0, 200.0}, {1.0, 1.0, 200.0}, 112.0, 112.0},
        {"table: beyond the upper end of every axis", steps, {5.0, 3.0, 1100.0}, {2.0 - f32(1e-4), 2.0 - f32(1e-4), 300.0 - f32(1e-4)},
         100.0 * (2.0 - f32(1e-4)) + 10.0 * (2.0 - f32(1e-4)) + (300.0 - f32(1e-4)) / 100.0,
         (100.0 * (2.0 - f32(1e-4)) + 10.0 * (2.0 - f32(1e-4)) + (300.0 - f32(1e-4)) / 100.0) / (2.0 - f32(1e-4))},
        {"table: all flow stresses <= 0 give 1", negative, {1.0, 1.0, 200.0}, {1.0, 1.0, 200.0}, 1.0, 1.0},
        {"model 3: mu 1, sigma untouched", other, {1.0, 1.0, 400.0}, {1.0, 1.0, 400.0}, -7.0, 1.0},
        {"mu exactly 1e-4 stays", constant_table(f32(1e-4)), {1.0, 1.0, 200.0}, {1.0, 1.0, 200.0}, f32(1e-4), f32(1e-4)},
        {"mu below 1e-4 is raised", constant_table(5e-5), {1.0, 1.0, 200.0}, {1.0, 1.0, 200.0}, 5e-5, f32(1e-4)},
        {"mu 1e12 becomes 1e10", constant_table(1e12), {1.0, 1.0, 200.0}, {1.0, 1.0, 200.0}, 1e12, 1e10},
        {"mu exactly 1e10 stays", constant_table(1e10), {1.0, 1.0, 200.0}, {1.0, 1.0, 200.0}, 1e10, 1e10},
        {"analytic flow stress never below 1e-6", analytic_law(1e-9, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0), {1.0, 1.0, 20.0},
         {1.0, 1.0, 20.0}, f32(1e-6), f32(1e-4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point p = c.in;
        // Starting at -7.0 makes an output that the call leaves alone recognisable; the model 3
        // case relies on it for sigma.
        double sigma = -7.0, mu = -7.0;
        FLOW_STRESS(p.rate, p.strain, p.temperature, sigma, mu, c.law);
        // Inputs are compared exactly, because a value inside its range must come back unchanged
        // and a clamped one must equal its limit.
        EXPECT_EQ(p.rate, c.out.rate);
        EXPECT_EQ(p.strain, c.out.strain);
        EXPECT_EQ(p.temperature, c.out.temperature);
        // The tolerance is relative and uses the absolute value because the untouched sigma of
        // -7.0 would otherwise give a negative tolerance.
        EXPECT_NEAR(sigma, c.sigma, 1e-12 * std::abs(c.sigma));
        EXPECT_NEAR(mu, c.mu, 1e-12 * std::abs(c.mu));
    }
}

TEST(FlowStress, AnalyticLawAgainstItsFormula)
{
    // A x K_T e^(-beta T) x K_eps e^n x K_rate r^m / sqrt(3) at 450 C, strain
    // 0.5, rate 2 for the first built-in aluminium.
    const MaterialLaw al = analytic_law(43.0, 4.876, 0.00396, 1.49, 0.173, 0.775, 0.111);
    // Works out to about 22.5 for sigma, and half of that for mu at rate 2. Nothing is clamped at
    // this point, so the formula applies as it stands.
    const double expected = 43.0 * 4.876 * std::exp(-0.00396 * 450.0) * 1.49 * std::pow(0.5, 0.173) * 0.775 *
                            std::pow(2.0, 0.111) / std::sqrt(3.0);
    double rate = 2.0, strain = 0.5, temperature = 450.0, sigma = 0.0, mu = 0.0;
    FLOW_STRESS(rate, strain, temperature, sigma, mu, al);
    EXPECT_NEAR(sigma, expected, 1e-12 * expected);
    EXPECT_NEAR(mu, expected / 2.0, 1e-12 * expected);
}

TEST(FlowStress, InnerAxisValueBelongsToTheLowerCellAndAgreesWithTheUpper)
{
    // On the inner strain value 1.0 the point lies in cell 1 with local
    // coordinate +1; the interpolation must equal that of cell 2 at -1, which
    // a nudge into cell 2 approaches.
    const MaterialLaw law = tabulated(host_table(eps_axis, rate_axis, temp_axis, [](double e, double r, double T) {
        // The square of the strain gives the two cells different slopes, so using the wrong cell's
        // values would show. At rate 0.75 and temperature 150 the strain slope is 7 + 1.5 = 8.5 in
        // cell 1 and 21 + 1.5 = 22.5 in cell 2.
        return 50.0 + 7.0 * e * e + 3.0 * r + 0.01 * T * e;
    }));
    double rate = 0.75, strain = 1.0, temperature = 150.0, sigma = 0.0, mu = 0.0;
    FLOW_STRESS(rate, strain, temperature, sigma, mu, law);
    // Fresh variables, since the first call may have changed its own. The shift of 1e-12 alters
    // sigma by only about 2.25e-11, well under the tolerance of 1e-9.
    double rate2 = 0.75, strain2 = 1.0 + 1e-12, temperature2 = 150.0, sigma2 = 0.0, mu2 = 0.0;
    FLOW_STRESS(rate2, strain2, temperature2, sigma2, mu2, law);
    EXPECT_NEAR(sigma, sigma2, 1e-9);
}

// A function with products of different variables but no powers is exactly what trilinear
// interpolation can represent, so differences beyond rounding point to wrong corners, weights or
// axis order.
TEST(FlowStress, TableOfATrilinearFunctionIsReproducedAtInnerPoints)
{
    // Uneven spacing and different lengths keep the axes from being interchangeable, so a swapped
    // axis cannot pass by symmetry.
    const std::vector<double> eps{0.05, 0.3, 0.9, 2.5};
    const std::vector<double> rate{0.01, 1.0, 40.0};
    const std::vector<double> temp{250.0, 380.0, 520.0};
    const auto f = [](double e, double r, double T) {
        return 20.0 + 30.0 * e + 0.5 * r - 0.02 * T + 4.0 * e * r - 0.01 * e * T + 0.003 * r * T + 0.001 * e * r * T;
    };
    const MaterialLaw law = tabulated(host_table(eps, rate, temp, f));
    // 4 x 3 x 3 nodes and 3 x 2 x 2 cells.
    ASSERT_EQ(law.law_node_count, 36);
    ASSERT_EQ(law.law_cell_count, 12);

    // The fixed seed repeats the same generator sequence in each run, so a failure can be
    // reproduced.
    std::mt19937_64 random(16);
    // The margin of 1e-3 is wider than the 1e-4 by which points at the ends are moved, so no
    // sampled point is shifted.
    std::uniform_real_distribution<double> e_at(eps.front() + 1e-3, eps.back() - 1e-3);
    std::uniform_real_distribution<double> r_at(rate.front() + 1e-3, rate.back() - 1e-3);
    std::uniform_real_distribution<double> t_at(temp.front() + 1e-3, temp.back() - 1e-3);
    for (int k = 0; k < 200; ++k) {
        double e = e_at(random), r = r_at(random), T = t_at(random);
        // Taken before the call, because FLOW_STRESS receives e, r and T as variables it may
        // overwrite.
        const double expected = f(e, r, T);
        double sigma = 0.0, mu = 0.0;
        FLOW_STRESS(r, e, T, sigma, mu, law);
        ASSERT_NEAR(sigma, expected, 1e-12 * std::abs(expected)) << e << " " << r << " " << T;
        ASSERT_NEAR(mu, expected / r, 1e-12 * std::abs(expected / r));
    }
}

// Nodes are numbered from 1 with temperature fastest: node = (strain - 1) x rates x temperatures +
// (rate - 1) x temperatures + temperature, using positions on the axes.
TEST(HostTable, NodesAndCornersOfTheCells)
{
    // Counts 2, 2, 2: one cell.
    const MaterialLaw small = tabulated(host_table({0.1, 1.0}, {0.01, 10.0}, {300.0, 500.0},
                                                   [](double, double, double) { return 1.0; }));
    EXPECT_EQ(small.law_model, 2);
    EXPECT_EQ(small.law_node_count, 8);
    EXPECT_EQ(small.law_cell_count, 1);
    // Corners 1 to 4 lie at the upper temperature and 5 to 8 at the lower, each group going round
    // the strain-rate rectangle. With two values per axis, corner 2 is (strain 2, rate 1,
    // temperature 2): 4 + 0 + 2 = 6. The interpolation depends on this order.
    const std::int32_t one[8] = {2, 6, 8, 4, 1, 5, 7, 3};
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(small.law_cells(r, 1), one[r - 1]) << r;

    // Counts 3, 2, 2: two cells along the strain.
    const MaterialLaw wide = tabulated(host_table({0.1, 1.0, 2.0}, {0.01, 10.0}, {300.0, 500.0},
                                                  [](double e, double r, double T) { return e + r + T; }));
    EXPECT_EQ(wide.law_node_count, 12);
    EXPECT_EQ(wide.law_cell_count, 2);
    // One step along the strain adds rates x temperatures = 4 to each corner of the first cell.
    const std::int32_t two[8] = {6, 10, 12, 8, 5, 9, 11, 7};
    for (int r = 1; r <= 8; ++r) {
        EXPECT_EQ(wide.law_cells(r, 1), one[r - 1]) << r;
        EXPECT_EQ(wide.law_cells(r, 2), two[r - 1]) << r;
    }
    // Node 7 is (strain 2, rate 1, temperature 1): temperature fastest.
    EXPECT_EQ(wide.law_node_aux(1)(7), 1.0);
    // Node 7 = 4 + 2 + 1 takes the second strain, the second rate and the first temperature, hence
    // 1.0, 10.0 and 300.0.
    EXPECT_EQ(wide.law_node_aux(2)(7), 10.0);
    EXPECT_EQ(wide.law_node_aux(3)(7), 300.0);
    EXPECT_EQ(wide.law_tab_values(7), 1.0 + 10.0 + 300.0);
    EXPECT_EQ(wide.law_axis_eps(3), 2.0);
    // The four leading header numbers must pass through unchanged.
    for (int h = 1; h <= 4; ++h)
        EXPECT_EQ(wide.law_header(h), h);
}

TEST(HostTable, ACountOfZeroWorksAsTwoWhileTheHeaderKeepsIt)
{
    HostTable t = host_table({0.1, 1.0}, {0.01, 10.0}, {300.0, 500.0},
                             [](double e, double r, double T) { return 100.0 + 10.0 * e + r + T / 100.0; });
    // Index 5 here is law_header(6) in the law, the count of the rates. The values still hold two
    // rates, so the length stays at the 14 that counts 2, 2, 2 require.
    t.header[5] = 0;
    const MaterialLaw law = tabulated(t);
    EXPECT_EQ(law.law_header(6), 0);
    EXPECT_EQ(law.law_axis_rate.size(), 2);
    EXPECT_EQ(law.law_axis_rate(2), 10.0);
    // The last node, at strain 1, rate 10 and temperature 500, gives 125. A wrong working count
    // would shift where the stresses start and change this value.
    EXPECT_EQ(law.law_tab_values(8), 100.0 + 10.0 + 10.0 + 5.0);
    // The flow stress takes its counts from the axes.
    double rate = 5.0, strain = 0.5, temperature = 400.0, sigma = 0.0, mu = 0.0;
    FLOW_STRESS(rate, strain, temperature, sigma, mu, law);
    // The stress is linear along each axis, so the interpolated value is exactly 100 + 5 + 5 + 4 =
    // 114 up to rounding.
    EXPECT_NEAR(sigma, 100.0 + 5.0 + 5.0 + 4.0, 1e-12);
}

// The first table has 12 nodes and 2 cells, more than the second, so leftover entries would show
// in the sizes.
TEST(HostTable, ASecondTableReplacesTheFirst)
{
    MaterialLaw law = tabulated(host_table({0.1, 1.0, 2.0}, {0.01, 10.0}, {300.0, 500.0},
                                           [](double, double, double) { return 1.0; }));
    // Set between the two loads to check that loading a table leaves the fields of the analytic
    // law and the temperature limit alone.
    law.law_A = 43.0;
    law.law_temp_limit = 1200.0;
    const HostTable t = host_table({0.1, 1.0}, {0.01, 10.0}, {300.0, 500.0}, [](double, double, double) { return 2.0; });
    const auto length = static_cast<std::int32_t>(t.values.size());
    REOLOG_TABLE_INI(law, t.header.data(), length, t.values.data());
    EXPECT_EQ(law.law_node_count, 8);
    EXPECT_EQ(law.law_tab_values.size(), 8);
    EXPECT_EQ(law.law_node_aux(1).size(), 8);
    EXPECT_EQ(law.law_cells.cols(), 1);
    EXPECT_EQ(law.law_axis_eps.size(), 2);
    EXPECT_EQ(law.law_A, 43.0);
    EXPECT_EQ(law.law_temp_limit, 1200.0);
}

// EXPECT_EXIT runs the call in a child process and checks its exit code and what it wrote to
// stderr, so the law in the parent is not altered by it.
TEST(HostTable, UnusableTablesStop)
{
    const HostTable good = host_table({0.1, 1.0}, {0.01, 10.0}, {300.0, 500.0}, [](double, double, double) { return 1.0; });
    {
        MaterialLaw law;
        // One short of the 14 values that counts 2, 2, 2 require.
        const std::int32_t length = 13;
        EXPECT_EXIT(REOLOG_TABLE_INI(law, good.header.data(), length, good.values.data()), testing::ExitedWithCode(1),
                    testing::HasSubstr("REOLOG_TABLE_INI: the host's flow-stress table holds 13 values"));
    }
    {
        // The length of 9 agrees with the counts 1, 2, 2 (5 axis values and 4 stresses), so the
        // single strain value alone is the reason to stop. Unlike a count of 0, a count of 1 is
        // not taken as 2.
        const HostTable t = host_table({0.1}, {0.01, 10.0}, {300.0, 500.0}, [](double, double, double) { return 1.0; });
        MaterialLaw law;
        const auto length = static_cast<std::int32_t>(t.values.size());
        EXPECT_EXIT(REOLOG_TABLE_INI(law, t.header.data(), length, t.values.data()), testing::ExitedWithCode(1),
                    testing::HasSubstr("strain axis of the host's table has 1 value"));
    }
    {
        // Equal neighbours are refused too: the axis must strictly increase, and the message names
        // the second value of the pair, counted from 1.
        const HostTable t = host_table({0.1, 1.0}, {0.01, 10.0}, {500.0, 500.0}, [](double, double, double) { return 1.0; });
        MaterialLaw law;
        const auto length = static_cast<std::int32_t>(t.values.size());
        EXPECT_EXIT(REOLOG_TABLE_INI(law, t.header.data(), length, t.values.data()), testing::ExitedWithCode(1),
                    testing::HasSubstr("temperature axis of the host's table does not increase at value 2"));
    }
}

}  // namespace
