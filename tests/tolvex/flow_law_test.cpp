/*
 * Evaluates FLOW_LAW at single points, one table row per law or limit, and compares the stress
 * with a closed formula. FLOW_LAW works through its reference arguments: it may replace rate and
 * temperature by their clamped values, and returns stress and viscosity the same way, so the rows
 * also state what the arguments hold afterwards.
 */
#include "tolvex/flow_law.hpp"
#include "tolvex/module_data.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tolvex;

// Rounds to single precision and widens again. Laws 1, 200 and 201 divide by the rounded root of
// 3, laws 3 and 202 by the full one; the two differ by about 2e-8 relative, far more than the
// 1e-13 allowed below, so they cannot be swapped.
constexpr double f32(double v) { return static_cast<double>(static_cast<float>(v)); }
const double s3 = std::sqrt(3.0);
const double s3f = f32(std::sqrt(3.0));
const double floor_stress = 9.999999747378752e-06;

struct LawCase {
    const char* name;
    int law;
    std::array<double, 7> c;
    // The stress handed in matters for law 2 and unknown laws, which keep it unless it falls below
    // the floor.
    double rate, strain, temperature, stress_in;
    double stress;             // expected
    // Strain has no such entry, because its limits apply inside the law and the caller's value
    // must stay.
    double rate_after, temperature_after;
};

TEST(FlowLaw, EdgeCases)
{
    const double e_min = 0.0010000000474974513;
    // Strain 25 counts as 20, for example: (100 + 50 * 20 / 1.732) / 1.732 is about 391.07.
    const LawCase cases[] = {
        {"strain 0 counts as 0.001", 3, {100, 50, 0, 0, 0, 0, 0}, 1, 0.0, 20, 0, (100 + 50 * e_min / s3) / s3, 1, 20},
        {"strain 25 counts as 20", 3, {100, 50, 0, 0, 0, 0, 0}, 1, 25.0, 20, 0, (100 + 50 * 20 / s3) / s3, 1, 20},
        {"strain 20 stays", 3, {100, 50, 0, 0, 0, 0, 0}, 1, 20.0, 20, 0, (100 + 50 * 20 / s3) / s3, 1, 20},
        {"cubic in strain", 3, {10, 1, 2, 3, 0, 0, 0}, 1, 0.5, 20, 0,
         (10 + (0.5 / s3) + 2 * (0.5 / s3) * (0.5 / s3) + 3 * (0.5 / s3) * (0.5 / s3) * (0.5 / s3)) / s3, 1, 20},
        {"rate above 100 clamped", 3, {100, 0, 0, 0, 0, 0, 0}, 150, 0.3, 20, 0, 100 / s3, 100, 20},
        {"rate 100 kept", 3, {100, 0, 0, 0, 0, 0, 0}, 100, 0.3, 20, 0, 100 / s3, 100, 20},
        {"cold clamped to 10", 3, {100, 0, 0, 0, 0, 0, 0}, 1, 0.3, -5, 0, 100 / s3, 1, 10},
        {"hot clamped to 1600", 3, {100, 0, 0, 0, 0, 0, 0}, 1, 0.3, 2000, 0, 100 / s3, 1, 1600},
        {"negative polynomial floored", 3, {-5, 0, 0, 0, 0, 0, 0}, 1, 0.3, 20, 0, floor_stress, 1, 20},
        {"law 1", 1, {2, 3, 0.001, 1.5, 0.2, 1.1, 0.05}, 4, 0.5, 300, 0,
         2 * (3 * std::exp(-0.001 * 300)) * (1.5 * std::pow(0.5 / s3f, 0.2)) * (1.1 * std::pow(1000 * 4 / s3f, 0.05)) / s3f,
         4, 300},
        {"law 200", 200, {300, 0, 0, 2, 0.25, 0, 0}, 4, 0.5, 300, 0, 300 * std::pow(1 + 2 * 0.5 / s3f, 0.25) / s3f, 4, 300},
        {"law 200 without a positive base floored", 200, {300, 0, 0, -10, 0.25, 0, 0}, 4, 0.5, 300, 0, floor_stress, 4, 300},
        {"law 201", 201, {300, 0, 0, 50, 0.5, 0, 0}, 4, 0.5, 300, 0,
         (300 + 50 * std::pow(1 - std::exp(-0.5 / s3f), 0.5)) / s3f, 4, 300},
        {"law 202 ignores rate and constants", 202, {1, 2, 3, 4, 5, 6, 7}, 77, 0.5, 300, 0,
         f32(1775.35) * std::pow(0.5, f32(0.4001)) * std::exp(-f32(0.0007739) * 300) / s3, 77, 300},
        {"law 202 at another rate", 202, {0, 0, 0, 0, 0, 0, 0}, 0.5, 0.5, 300, 0,
         f32(1775.35) * std::pow(0.5, f32(0.4001)) * std::exp(-f32(0.0007739) * 300) / s3, 0.5, 300},
        {"law 2 keeps the stress handed in", 2, {100, 0, 0, 0, 0, 0, 0}, 2, 0.5, 300, 42.0, 42.0, 2, 300},
        {"law 2 from 0 floored", 2, {100, 0, 0, 0, 0, 0, 0}, 2, 0.5, 300, 0.0, floor_stress, 2, 300},
        {"unknown law like law 2", 17, {100, 0, 0, 0, 0, 0, 0}, 2, 0.5, 300, 7.5, 7.5, 2, 300},
    };
    for (const LawCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_data();
        // The law goes into record 2, so a lookup that ignored the material number would miss
        // these constants.
        data().mat.nmat = 2;
        data().mat(2).law = c.law;
        data().mat(2).c = c.c;
        double rate = c.rate, strain = c.strain, temperature = c.temperature, stress = c.stress_in, viscosity = 0;
        EXPECT_EQ(FLOW_LAW(rate, strain, temperature, stress, viscosity, 2), 0);
        EXPECT_NEAR(stress, c.stress, 1e-13 * std::fabs(c.stress));
        EXPECT_EQ(rate, c.rate_after);
        EXPECT_EQ(temperature, c.temperature_after);
        EXPECT_EQ(strain, c.strain);
        // The rate is the clamped one: 150 becomes 100, so a stress of 57.7 gives a viscosity of
        // 0.577.
        EXPECT_EQ(viscosity, stress / rate);
    }
}

}  // namespace
