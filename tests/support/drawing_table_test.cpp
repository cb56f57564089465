// The homogeneous strain of a drawn ring, which the drawing tests and the
// sweep hold the strength of a tube to.
#include "support/drawing_table.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each figure by hand from the hoop strain of the mean diameter, the strain
// across the wall and the axial strain ln(A0/A1).
TEST(RingStrain, IsTheSectionsStrainForAWireAndMoreForASunkTube)
{
    struct Case {
        const char* what;
        double D0, d0, D1, d1;
        double strain, section;  // the ring's equivalent strain, ln(A0/A1)
    };
    const Case cases[] = {
        // 2 ln(10/8) either way.
        {"wire 10 -> 8", 10.0, 0.0, 8.0, 0.0, 0.4462871, 0.4462871},
        // Scaled to half: hoop = wall = ln 0.5, axial ln 4.
        {"tube 10/8 -> 5/4", 10.0, 8.0, 5.0, 4.0, 1.3862944, 1.3862944},
        // Sunk, the wall thickening: hoop ln(13.6/18) = -0.28030, wall
        // ln(2.4/2) = 0.18232, axial 0.09798; sqrt(2/3 (0.078569 + 0.033241 +
        // 0.009600)) = 0.28450.
        {"tube 10/8 sunk to 8/5.6", 10.0, 8.0, 8.0, 5.6, 0.2845001, 0.0979804},
        // Sunk at a constant section (bore sqrt(45)): no axial strain, the
        // hoop strain ln(15.7082/18) = -0.13619 and the wall's opposite one,
        // 2/sqrt(3) times 0.13619.
        {"tube 10/8 sunk to 9 at its section", 10.0, 8.0, 9.0, std::sqrt(45.0), 0.1572571, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double section = std::log((c.D0 * c.D0 - c.d0 * c.d0) / (c.D1 * c.D1 - c.d1 * c.d1));
        EXPECT_NEAR(section, c.section, 1e-7);
        EXPECT_NEAR(testing_support::ring_strain(c.D0, c.d0, c.D1, c.d1), c.strain, 1e-7);
    }
}

// Two passes strain at least as much as one pass that makes the same change
// (the equivalent strain of the sum is at most the sum of the equivalent
// strains); as much when both passes are alike.
TEST(RingStrain, TwoPassesStrainAtLeastAsMuchAsOneToTheSameSection)
{
    using testing_support::ring_strain;
    const double alike = ring_strain(10.0, 8.0, 9.0, 7.2) + ring_strain(9.0, 7.2, 8.1, 6.48);
    EXPECT_NEAR(alike, ring_strain(10.0, 8.0, 8.1, 6.48), 1e-12);
    const double sunk_then_drawn = ring_strain(10.0, 8.0, 8.0, 5.6) + ring_strain(8.0, 5.6, 6.0, 4.2);
    EXPECT_GT(sunk_then_drawn, ring_strain(10.0, 8.0, 6.0, 4.2) + 0.05);
}

}  // namespace
