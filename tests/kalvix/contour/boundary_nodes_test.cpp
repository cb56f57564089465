/*
 * Checks how a closed contour of three-point segments is divided into boundary nodes.
 * CONT_RESAMPLE measures one span, has the number of parts chosen, walks the span and returns a
 * chain of 2 * parts + 1 points; CONT_NODES joins such chains around the contour. Length, count
 * and half step come back through the shared resampler_state(), so a test has to read them before
 * another call overwrites them. The later tests run orientation, densities and nodes in sequence
 * and check the result against the input contour, then the inputs that end the process.
 */
#include "contour_fixtures.hpp"
#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/size_law.hpp"
#include "platform/f32.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;
using platform::f32;

// The mesher's state lives outside the fixture and would carry over between tests in one process,
// so it is reset before each one.
class BoundaryNodes : public testing::Test {
protected:
    void SetUp() override
    {
        contour_state().reset();
    }
    // Weight 1 at each point makes the weighted length equal the plain length, so expected counts
    // can be worked out as length over base size.
    DensityTable ones() const { return DensityTable(max_contour_points, 1.0); }
};

// A straight segment from (0, 0) to (10, 0), closed by a second segment.
Contour2D straight_stretch() { return make_contour({{0, 0}, {5, 0}, {10, 0}, {5, 5}}); }
// The span runs over segment 1 from xi = -1 to xi = 1, which is its whole length.
const SpanRecord first_segment{0, {1, -1.0}, {1, 1.0}, {}, {}, {}, {}};

TEST_F(BoundaryNodes, ResamplingAStraightSegmentPlacesTheWalkPointsAndMovesTheMiddles)
{
    Contour2D chain;
    platform::Array1<SegmentLocation> locations;
    CONT_RESAMPLE(f32(0.001), 2.0, ones(), straight_stretch(), first_segment, chain, locations);
    EXPECT_NEAR(resampler_state().length, 10.0, 1e-9);
    EXPECT_EQ(resampler_state().count, 5);
    EXPECT_NEAR(resampler_state().half_step, 1.000002, 1e-9);
    // A step of 0.001 in xi is 0.005 in x here. The half step lies just above 1, so 200 steps
    // (1.0) do not reach it and 201 do: the walk places points at multiples of 1.005. The last end
    // node is set to 10 exactly, and its middle node moves from 9.045 to halfway between 8.04 and
    // 10, which is 9.02.
    const double expected[] = {0, 1.005, 2.01, 3.015, 4.02, 5.025, 6.03, 7.035, 8.04, 9.02, 10};
    ASSERT_EQ(chain.points, 11);
    ASSERT_EQ(chain.segments, 5);
    for (std::int32_t k = 1; k <= 11; ++k) {
        EXPECT_NEAR(chain.xy(k).x, expected[k - 1], 1e-6) << "point " << k;
        EXPECT_EQ(chain.xy(k).y, 0.0) << "point " << k;
    }
    EXPECT_EQ(chain.xy(11).x, 10.0);
    EXPECT_EQ(locations(3).segment, 1);
    // Point 3 is at x = 2.01, and on a segment of half length 5 that gives xi = 2.01 / 5 - 1 =
    // -0.598.
    EXPECT_NEAR(locations(3).xi, -1.0 + 0.402, 1e-6);
}

TEST_F(BoundaryNodes, DivisionCountIsTheRoundedWeightedLengthAtLeastOne)
{
    struct Case {
        double ratio;
        int count;
    } cases[] = {{0.0, 1}, {0.3, 1}, {1.49, 1}, {1.5, 2}, {2.5, 3}, {7.2, 7}};
    // The length is written into the shared state by hand, so the count is tested without a walk.
    // Ratio 2.5 must give 3, which rules out rounding halves to even.
    for (const Case& c : cases) {
        resampler_state().length = 2.0 * c.ratio;
        RESAMPLE_COUNT(2.0);
        EXPECT_EQ(resampler_state().count, c.count) << c.ratio;
    }
    // Ratio 10 / 20 = 0.5 gives one part, whose half step is (10 + 0.001) / 2 = 5.0005; the small
    // surplus uses the single-precision 1e-4.
    resampler_state().length = 10.0;
    RESAMPLE_COUNT(20.0);
    EXPECT_DOUBLE_EQ(resampler_state().half_step, (10.0 + f32(1e-4) * 10.0) / 2.0);
}

TEST_F(BoundaryNodes, StretchOfOneSegmentGetsOneMiddleNode)
{
    Contour2D chain;
    platform::Array1<SegmentLocation> locations;
    // 10 / 8 = 1.25 rounds to one part, so the chain is two end nodes and a middle.
    CONT_RESAMPLE(f32(0.001), 8.0, ones(), straight_stretch(), first_segment, chain, locations);
    ASSERT_EQ(chain.points, 3);
    EXPECT_EQ(chain.xy(1).x, 0.0);
    EXPECT_NEAR(chain.xy(2).x, 5.0, 1e-12);
    EXPECT_EQ(chain.xy(3).x, 10.0);
}

// The walk drops the increment that reaches each half step, so for many parts
// it falls short; every point must still be placed, evenly.
TEST_F(BoundaryNodes, ManyPartsAreAllPlacedEvenly)
{
    // These sizes give 25, 40 and 100 parts.
    for (double size : {0.4, 0.25, 0.1}) {
        Contour2D chain;
        platform::Array1<SegmentLocation> locations;
        CONT_RESAMPLE(f32(0.001), size, ones(), straight_stretch(), first_segment, chain, locations);
        const std::int32_t n = resampler_state().count;
        ASSERT_EQ(n, static_cast<int>(std::round(10.0 / size)));
        ASSERT_EQ(chain.points, 2 * n + 1);
        EXPECT_EQ(chain.xy(chain.points).x, 10.0);
        for (std::int32_t k = 2; k <= chain.points; ++k) {
            EXPECT_GT(chain.xy(k).x, chain.xy(k - 1).x) << "size " << size << " point " << k;
            EXPECT_EQ(chain.xy(k).y, 0.0);
        }
        // Odd points are the end nodes. Their spacing may differ from 10 / n by 0.011, a little
        // over two walk steps of 0.005.
        for (std::int32_t k = 3; k <= chain.points; k += 2)
            EXPECT_NEAR(chain.xy(k).x - chain.xy(k - 2).x, 10.0 / n, 0.011) << "size " << size << " point " << k;
    }
}

TEST_F(BoundaryNodes, StretchOfNoLengthFillsItsChainWithoutOverrun)
{
    const Contour2D c = make_contour({{1, 1}, {1, 1}, {1, 1}, {4, 4}});
    Contour2D chain;
    platform::Array1<SegmentLocation> locations;
    CONT_RESAMPLE(f32(0.001), 1.0, ones(), c, first_segment, chain, locations);
    ASSERT_EQ(chain.points, 3);
    for (std::int32_t k = 1; k <= 3; ++k) {
        EXPECT_NEAR(chain.xy(k).x, 1.0, 1e-12);
        EXPECT_NEAR(chain.xy(k).y, 1.0, 1e-12);
    }

    // Start and end coincide on segment 2, through (10, 0), (5, 5) and (0, 0). The quadratic
    // weights at xi = 0.5 are -0.125, 0.75 and 0.375, so x = -1.25 + 3.75 = 2.5 and y = 3.75.
    const SpanRecord no_steps{0, {2, 0.5}, {2, 0.5}, {}, {}, {}, {}};
    Contour2D chain2;
    CONT_RESAMPLE(f32(0.001), 1.0, ones(), straight_stretch(), no_steps, chain2, locations);
    ASSERT_EQ(chain2.points, 3);
    for (std::int32_t k = 1; k <= 3; ++k) {  // the place (2, 0.5) of the second segment
        EXPECT_NEAR(chain2.xy(k).x, 2.5, 1e-12);
        EXPECT_NEAR(chain2.xy(k).y, 3.75, 1e-12);
    }
}

TEST_F(BoundaryNodes, ShortSegmentsKeepTheirPoints)
{
    const Contour2D c = make_contour(contour_fixtures::square8());
    Contour2D nodes;
    CONT_NODES(7.0, c, nodes, ones());  // every side 10/7 = 1.43 base sizes
    ASSERT_EQ(nodes.points, 8);
    EXPECT_EQ(nodes.segments, 4);
    for (std::int32_t i = 1; i <= 8; ++i) {
        EXPECT_NEAR(nodes.xy(i).x, c.xy(i).x, 1e-12) << i;
        EXPECT_NEAR(nodes.xy(i).y, c.xy(i).y, 1e-12) << i;
    }
    // The geometric tolerance follows the base size given to CONT_NODES, so it is checked before
    // the call with 6.0.
    EXPECT_EQ(geom_tol(), 7.0 * f32(0.001));
    CONT_NODES(6.0, c, nodes, ones());  // 1.67 base sizes: two segments a side
    EXPECT_EQ(nodes.points, 16);

    Contour2D none;
    Contour2D empty_nodes;
    CONT_NODES(1.0, none, empty_nodes, ones());
    EXPECT_EQ(empty_nodes.points, 0);
    EXPECT_EQ(empty_nodes.segments, 0);
    EXPECT_EQ(empty_nodes.xy.size(), 0);
}

// The boundary spacing of the mesher: orient, densities, the law d^0.2, nodes.
struct Spaced {
    Contour2D contour;
    DensityTable density = make_density_table();
    SizeLawParams params;
    Contour2D nodes;
};

Spaced space(const std::vector<Point2>& pts, int divisions)
{
    Spaced s;
    s.contour = make_contour(pts);
    CONT_ORIENT(1, s.contour);
    s.params.divisions = s.params.turn_divisions = divisions;
    CONT_DENSITY(s.params, s.contour, s.density);
    // The power is taken in place: from here on the table holds the weights the nodes were made
    // with, and the test passes the same table on to repeat the resampling. A density of 32
    // becomes 2.
    for (double& d : s.density)
        d = std::pow(d, f32(0.2));
    CONT_NODES(s.params.base_size, s.contour, s.nodes, s.density);
    return s;
}

double distance_to_contour(const Point2& q, const Contour2D& c)
{
    ContourHit hit;
    // The huge start distance lets the coarse search accept its first candidate; the two
    // refinements then narrow that hit, since a step of 0.01 alone is too coarse for the 1e-6
    // asked of the nodes.
    hit.dist = 1e10;
    CONT_NEAREST(0.01, hit, q, c);
    double step = 0.01;
    CONT_NEAREST_REFINE(step, hit, q, c);
    CONT_NEAREST_REFINE(step, hit, q, c);
    return hit.dist;
}

TEST_F(BoundaryNodes, FixtureBoundariesKeepCornersLieOnTheContourAndAreEvenlySpaced)
{
    struct Fixture {
        const char* name;
        std::vector<Point2> pts;
    } fixtures[] = {{"circle", contour_fixtures::circle64()},
                    {"square", contour_fixtures::square8()},
                    {"L-shape", contour_fixtures::lshape12()}};
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const Spaced s = space(f.pts, 72);
        const Contour2D& c = s.contour;
        ASSERT_EQ(s.nodes.points % 2, 0);
        ASSERT_GT(s.nodes.points, c.points);
        EXPECT_EQ(s.nodes.segments * 2, s.nodes.points);

        // Every node on the contour; the nodes are the input end points followed
        // by the resampled stretch of each input segment.
        for (std::int32_t k = 1; k <= s.nodes.points; ++k)
            EXPECT_LT(distance_to_contour(s.nodes.xy(k), c), 1e-6) << "node " << k;
        std::int32_t n = 0;
        platform::Array1<SpanRecord> spans;
        platform::Array1<VertexRecord> vertices;
        SPAN_INIT(c, n, spans, vertices);
        // k is the index in the node contour where stretch i begins, so chain point j is node k +
        // j - 1. The last chain point is left out of the comparison because it is the first node
        // of the next stretch.
        std::int32_t k = 1;
        for (std::int32_t i = 1; i <= n; ++i) {
            ASSERT_EQ(s.nodes.xy(k).x, c.xy(2 * i - 1).x) << "input corner " << 2 * i - 1;
            ASSERT_EQ(s.nodes.xy(k).y, c.xy(2 * i - 1).y) << "input corner " << 2 * i - 1;
            Contour2D chain;
            platform::Array1<SegmentLocation> locations;
            CONT_RESAMPLE(f32(0.001), s.params.base_size, s.density, c, spans(i), chain, locations);
            // Length and count are copied now because CONT_LENGTH below overwrites the shared
            // length.
            const double length = resampler_state().length;
            const std::int32_t parts = resampler_state().count;
            for (std::int32_t j = 2; j < chain.points; ++j) {
                ASSERT_EQ(s.nodes.xy(k + j - 1).x, chain.xy(j).x);
                ASSERT_EQ(s.nodes.xy(k + j - 1).y, chain.xy(j).y);
            }
            // Middle nodes on the bisectors of their chords.
            for (std::int32_t j = 1; j <= parts; ++j) {
                const Point2 a = chain.xy(2 * j - 1), m = chain.xy(2 * j), b = chain.xy(2 * j + 1);
                // Dot product of the chord with the offset of the middle node from the chord's
                // midpoint: zero means the node is on the bisector, however far it bulges. The
                // tolerance scales with the squared chord.
                const double along = (m.x - (a.x + b.x) / 2) * (b.x - a.x) + (m.y - (a.y + b.y) / 2) * (b.y - a.y);
                EXPECT_NEAR(along, 0.0, 1e-9 * ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)));
            }
            // Equal weighted length between end nodes, to the walk's step.
            const double tolerance = 2.0 * parts * 3.0 * length / 2000.0;
            double before = 0.0;
            for (std::int32_t j = 3; j <= chain.points; j += 2) {
                double at = length;
                if (j < chain.points) {
                    // Cutting the span at the location of end node j makes CONT_LENGTH return the
                    // weighted length from the stretch's start to that node; the last node simply
                    // takes the full length.
                    SpanRecord upto = spans(i);
                    upto.end = locations(j);
                    CONT_LENGTH(f32(0.001), s.density, c, upto);
                    at = resampler_state().length;
                }
                // For length 10 in 5 parts the tolerance is 2 * 5 * 3 * 10 / 2000 = 0.15 against a
                // part of 2.
                EXPECT_NEAR(at - before, length / parts, tolerance) << "segment " << i << " node " << j;
                before = at;
            }
            k += chain.points - 1;
        }
        EXPECT_EQ(k, s.nodes.points + 1);
    }
}

using BoundaryNodesDeathTest = BoundaryNodes;

TEST_F(BoundaryNodesDeathTest, BoundariesBeyondTheRoomAreRefused)
{
    // EXPECT_EXIT runs each call in a child process, so the exit with code 1 does not end the test
    // program. The count 1002 is even, so the contour is refused for its size and not as open.
    const Contour2D big = make_contour(contour_fixtures::circle_points(1002, 10.0, 10.0, 10.0));
    Contour2D nodes;
    EXPECT_EXIT(CONT_NODES(1.0, big, nodes, ones()), testing::ExitedWithCode(1), "1002 points exceeds the limit");
    const Contour2D circle = make_contour(contour_fixtures::circle64());
    // The input is small enough here; the base size asks for too many nodes. Two nodes go to a
    // segment, so 8000 nodes are 4000 segments.
    EXPECT_EXIT(CONT_NODES(0.004, circle, nodes, ones()), testing::ExitedWithCode(1),
                "contour of 64 points needs more than 8000 nodes");
    // A closed contour has two points per segment, so an odd count such as 3 cannot close.
    const Contour2D open = make_contour({{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EXIT(CONT_NODES(1.0, open, nodes, ones()), testing::ExitedWithCode(1), "3 points is not closed");
}

}  // namespace
