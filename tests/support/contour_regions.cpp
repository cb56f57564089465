/*
 * Builds contour files in memory as test input: a set of fixed shapes and random stars.
 * region_file gives each outline its own points and sets input mode 1. curve_set_file takes one
 * shared point list, which the curves refer to by numbers counted from 1, and sets input mode 2.
 * Both start from the same drawing parameters.
 */
#include "support/contour_regions.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace testing_support {

namespace {

exchange::ContourFile with_parameters()
{
    exchange::ContourFile f;
    exchange::set_drawing_parameters(f, 480, 2600);
    return f;
}

}  // namespace

// The points of all outlines lie one after another, and curve_sizes tells how many belong to each:
// square_with_hole gives sizes 4 and 4 over eight points.
exchange::ContourFile region_file(const std::vector<Outline>& curves)
{
    exchange::ContourFile f = with_parameters();
    f.input_mode = 1;
    for (const Outline& c : curves) {
        f.curve_sizes.push_back(static_cast<std::int32_t>(c.size()));
        f.points.insert(f.points.end(), c.begin(), c.end());
    }
    f.point_count = static_cast<std::int32_t>(f.points.size());
    f.curve_count = static_cast<std::int32_t>(curves.size());
    return f;
}

// Here point_count is the number of shared points, not of curve entries:
// two_squares_sharing_an_edge has 6 points but 8 entries.
exchange::ContourFile curve_set_file(const Outline& points, const std::vector<Curve>& curves)
{
    exchange::ContourFile f = with_parameters();
    f.input_mode = 2;
    f.points = points;
    f.point_count = static_cast<std::int32_t>(points.size());
    f.curve_count = static_cast<std::int32_t>(curves.size());
    for (const Curve& c : curves) {
        f.curve_sizes.push_back(static_cast<std::int32_t>(c.entries.size()));
        f.curve_codes.push_back(c.code);
        f.curve_points.insert(f.curve_points.end(), c.entries.begin(), c.entries.end());
    }
    return f;
}

exchange::ContourFile square_4x4()
{
    return region_file({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});
}

exchange::ContourFile l_hexagon()
{
    return region_file({{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}});
}

exchange::ContourFile square_with_hole()
{
    // The hole runs counter-clockwise like the outer square, so its direction does not tell it
    // apart.
    return region_file({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1.5}, {2.5, 1.5}, {2.5, 2.5}, {1, 2.5}}});
}

exchange::ContourFile comb()
{
    // Three teeth, 1 wide and 2 high, stand on a 5 by 1 base, which makes an area of 11. The
    // points (2.5,0), (1,2) and (0,1.5) lie within straight sides.
    return region_file({{{0, 0},
                         {2.5, 0},
                         {5, 0},
                         {5, 3},
                         {4, 3},
                         {4, 1},
                         {3, 1},
                         {3, 3},
                         {2, 3},
                         {2, 1},
                         {1, 1},
                         {1, 2},
                         {1, 3},
                         {0, 3},
                         {0, 1.5}}});
}

exchange::ContourFile two_squares_sharing_an_edge()
{
    // The squares share the edge between points 2 and 3. The minus sign stands at the point where
    // a curve enters that edge: -2 in the first square, which runs up it, and -3 in the second,
    // which closes by running down it.
    return curve_set_file({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}}, {{0, {1, -2, 3, 4}}, {0, {2, 5, 6, -3}}});
}

exchange::ContourFile square_with_island()
{
    return curve_set_file({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}},
                          {{0, {1, 2, 3, 4}}, {-1, {5, 6, 7, 8}}});
}

exchange::ContourFile square_with_attached_hole()
{
    // The boundary runs from the bottom side around the hole (2,0), (1,2),
    // (3,2) and back to (2,0); the points of the run carry the attach mark.
    constexpr std::int32_t mark = 100000;
    // Point 2 comes twice, first marked as 100002 and then plain, so the hole is closed before the
    // boundary goes on to point 5 at (4,0).
    return curve_set_file({{0, 0}, {2, 0}, {1, 2}, {3, 2}, {4, 0}, {4, 4}, {0, 4}},
                          {{0, {1, 2 + mark, 3 + mark, 4 + mark, 2, 5, 6, 7}}});
}

exchange::ContourFile square_with_hole_on_a_cut()
{
    // The boundary runs up the cut from (2,0) to (2,1) (an interface edge
    // with itself, both ways), around the hole (2,1), (1,2), (3,2) and back
    // down the cut.
    constexpr std::int32_t mark = 100000;
    // The entry -2 starts the way up the cut and -3 the way back down. Point 3 therefore comes
    // twice, as 100003 where the hole begins and as -3 where it ends.
    return curve_set_file({{0, 0}, {2, 0}, {2, 1}, {1, 2}, {3, 2}, {4, 0}, {4, 4}, {0, 4}},
                          {{0, {1, -2, 3 + mark, 4 + mark, 5 + mark, -3, 2, 6, 7, 8}}});
}

std::vector<RegionFixture> region_fixtures()
{
    return {{"square 4x4", square_4x4()},
            {"L-hexagon", l_hexagon()},
            {"square with a hole", square_with_hole()},
            {"comb", comb()},
            {"two squares sharing an edge", two_squares_sharing_an_edge()},
            {"square with an island", square_with_island()},
            {"square with an attached hole", square_with_attached_hole()},
            {"square with a hole on a cut", square_with_hole_on_a_cut()}};
}

exchange::ContourFile random_star(std::uint32_t seed, int n, bool with_hole)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Angles at least a little apart, so that no two vertices nearly meet.
    std::vector<double> angles;
    // Each vertex stays between 0.1 and 0.9 of its own step, so neighbours are at least 0.2 steps
    // apart and the angles ascend. With n = 10 a step is 36 degrees and the smallest gap 7.2.
    const double step = 2.0 * std::numbers::pi / n;
    for (int i = 0; i < n; ++i)
        angles.push_back(step * (i + 0.1 + 0.8 * unit(random)));
    Outline outer;
    for (double a : angles) {
        // Radii run from 0.5 to 1.5, while the hole's corners lie about 0.28 from the centre. With
        // six or more vertices the widest gap is 108 degrees, and an edge across it still passes
        // at least 0.29 from the centre, so the hole stays inside.
        const double r = 0.5 + unit(random);
        outer.push_back({r * std::cos(a), r * std::sin(a)});
    }
    if (!with_hole)
        return region_file({outer});
    return region_file({outer, {{-0.2, -0.2}, {0.2, -0.2}, {0.2, 0.2}, {-0.2, 0.2}}});
}

// Turns the whole point list round but leaves curve_sizes alone. The sizes must therefore read the
// same backwards, as with a single outline or the 4 and 4 of square_with_hole, whose outlines also
// change places.
exchange::ContourFile reversed(exchange::ContourFile file)
{
    std::reverse(file.points.begin(), file.points.end());
    return file;
}

// Twice the signed area, positive for a counter-clockwise outline: the 4 by 4 square sums 0 + 16 +
// 16 + 0 = 32. An empty outline gives 0.
double outline_area2(const Outline& o)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const auto& p = o[i];
        // The remainder joins the last point to the first, since outlines do not repeat their
        // starting point.
        const auto& q = o[(i + 1) % o.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

}  // namespace testing_support
