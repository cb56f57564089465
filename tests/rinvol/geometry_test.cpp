#include "angles.hpp"
#include "rinvol/geometry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace rinvol;
using rinvol_checks::pi_value;

class RinvolGeometry : public testing::Test {
protected:
    void SetUp() override { INIT_TOLERANCE(1e-7); }
};

TEST_F(RinvolGeometry, VertexAngleIsTheInteriorAngleOfACounterclockwiseLoop)
{
    struct Case {
        Point before, at, after;
        double angle;
    };
    for (const Case& c : {
             Case{{0, 1}, {0, 0}, {1, 0}, pi_value / 2},      // corners of the unit square
             Case{{0, 0}, {1, 0}, {1, 1}, pi_value / 2},
             Case{{2, 1}, {1, 1}, {1, 2}, 3 * pi_value / 2},  // inner corner of the L-hexagon
             Case{{0, 0}, {1, 0}, {2, 0}, pi_value},          // straight: the cosine -1 is clamped
             Case{{0, 0}, {1, 1e-5}, {2, 0}, pi_value},       // within the tolerance of straight
             Case{{1, 0}, {1, 0}, {2, 3}, pi_value / 2},      // a side of zero length
             Case{{2, 0}, {0, 0}, {1, 0}, 0.0},               // a spike
         })
        EXPECT_DOUBLE_EQ(VERTEX_ANGLE(c.before, c.at, c.after), c.angle)
            << c.at.x << "," << c.at.y;
    // Collinear in order gives pi exactly.
    EXPECT_EQ(VERTEX_ANGLE({0, 0}, {1, 0}, {2, 0}), pi_value);
}

TEST_F(RinvolGeometry, AreasAreTwiceTheSignedArea)
{
    std::vector<double> x{0, 1, 1, 0};
    std::vector<double> y{0, 0, 1, 1};
    EXPECT_EQ(POLYGON_AREA2(4, Span<const double>(x.data(), 1, 4), Span<const double>(y.data(), 1, 4)), 2.0);
    std::vector<double> xr{0, 0, 1, 1};
    std::vector<double> yr{0, 1, 1, 0};
    EXPECT_EQ(POLYGON_AREA2(4, Span<const double>(xr.data(), 1, 4), Span<const double>(yr.data(), 1, 4)), -2.0);
    EXPECT_EQ(TRIANGLE_AREA2({0, 0}, {2, 0}, {0, 3}), 6.0);
    EXPECT_EQ(TRIANGLE_AREA2({0, 0}, {0, 3}, {2, 0}), -6.0);
}

TEST_F(RinvolGeometry, SwapTestPrefersTheDelaunayDiagonal)
{
    // Square: cocircular, either diagonal.
    EXPECT_EQ(SWAP_TEST({0, 0}, {1, 0}, {1, 1}, {0, 1}), 0);
    // Rhombus long along P1-P3: acute angles at P1 and P3, take P2-P4.
    EXPECT_EQ(SWAP_TEST({-2, 0}, {0, -1}, {2, 0}, {0, 1}), -1);
    // Rhombus long along P2-P4: obtuse at P1 and P3, take P1-P3.
    EXPECT_EQ(SWAP_TEST({-1, 0}, {0, -2}, {1, 0}, {0, 2}), 1);
    // A right angle at one end: the sine of the sum of the two angles decides.
    EXPECT_EQ(SWAP_TEST({0, 0}, {2, -1}, {3, 0}, {2, 1}), -1);   // 53 + 90 degrees
    EXPECT_EQ(SWAP_TEST({0, 0}, {1, -1}, {1.5, 0}, {1, 1}), 1);  // 90 + 127 degrees
}

TEST_F(RinvolGeometry, PointLineSideWithAShiftedLine)
{
    const Point a{0, 0};
    const Point b{1, 0};
    EXPECT_EQ(POINT_LINE_SIDE({0, -1}, a, b, 0.0), 1);
    EXPECT_EQ(POINT_LINE_SIDE({0, -1}, a, b, -1.0), 0);
    EXPECT_EQ(POINT_LINE_SIDE({0, -1}, a, b, -2.0), -1);
    EXPECT_EQ(POINT_LINE_SIDE({5, 1}, a, b, 0.0), -1);
    EXPECT_EQ(POINT_LINE_SIDE({5, 1e-5}, a, b, 0.0), 0);  // within 5 x tolerance of the line
    EXPECT_EQ(POINT_LINE_SIDE({5, 1e-3}, a, b, 0.0), -1);
}

TEST_F(RinvolGeometry, SegmentIntersectWritesTheCrossingOnTheSecondSegment)
{
    Point x{-7, -7};
    // Segments meeting at a shared end point.
    EXPECT_TRUE(SEGMENT_INTERSECT(false, {0, 0}, {1, 1}, {1, 1}, {2, 0}, x));
    EXPECT_DOUBLE_EQ(x.x, 1.0);
    EXPECT_DOUBLE_EQ(x.y, 1.0);
    // Parallel segments: no hit, x unchanged.
    x = Point{-7, -7};
    EXPECT_FALSE(SEGMENT_INTERSECT(false, {0, 0}, {1, 0}, {0, 1}, {1, 1}, x));
    EXPECT_EQ(x.x, -7.0);
    // A crossing beyond P2: written, a hit only for the ray.
    EXPECT_FALSE(SEGMENT_INTERSECT(false, {0, 0}, {1, 0}, {3, -1}, {3, 1}, x));
    EXPECT_DOUBLE_EQ(x.x, 3.0);
    EXPECT_TRUE(SEGMENT_INTERSECT(true, {0, 0}, {1, 0}, {3, -1}, {3, 1}, x));
    // Behind P1: no hit, even for the ray.
    EXPECT_FALSE(SEGMENT_INTERSECT(true, {0, 0}, {1, 0}, {-3, -1}, {-3, 1}, x));
    // Off the second segment: nothing written.
    x = Point{-7, -7};
    EXPECT_FALSE(SEGMENT_INTERSECT(true, {0, 0}, {1, 0}, {3, 1}, {3, 2}, x));
    EXPECT_EQ(x.x, -7.0);
}

TEST_F(RinvolGeometry, LineIntersectOfShiftedLines)
{
    Point x{-7, -7};
    EXPECT_EQ(LINE_INTERSECT({0, 0}, {1, 0}, {0, 5}, {1, 5}, 0.0, 0.0, x), -1);
    EXPECT_EQ(x.x, -7.0);
    EXPECT_EQ(LINE_INTERSECT({0, 0}, {1, 0}, {0, 0}, {0, 1}, 1.0, 1.0, x), 0);
    EXPECT_DOUBLE_EQ(x.x, -1.0);
    EXPECT_DOUBLE_EQ(x.y, 1.0);
}

}  // namespace
