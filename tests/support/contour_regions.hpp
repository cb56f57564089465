// Regions for the stand-alone mesher as contour files ("cont.tmp" or
// "simple.in"), written through the one codec of the file.
//
// Mode 1 (region_file): the outer boundary, counterclockwise, then the holes,
// each counterclockwise as the file gives them.  Mode 2 (curve_set_file): a
// point list and curves of signed point numbers with their role codes.
// Every file carries the parameters the drawing application writes (1e-7,
// 30 and 10 degrees, 0.01, 0.01, 480, 2600) unless changed afterwards.
#pragma once

#include "exchange/contour_file.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Outline = std::vector<exchange::ContourPoint>;

struct Curve {
    std::int32_t code = 0;               // 0 region, -k island in curve k, +k hole in curve k
    std::vector<std::int32_t> entries;  // signed point numbers
};

exchange::ContourFile region_file(const std::vector<Outline>& curves);
exchange::ContourFile curve_set_file(const Outline& points, const std::vector<Curve>& curves);

struct RegionFixture {
    std::string name;
    exchange::ContourFile file;
};

// The 4 x 4 square, the L-hexagon (0,0), (2,0), (2,1), (1,1), (1,2), (0,2), a
// square with a square hole, a rectilinear comb with points on its straight
// sides (mode 1); two squares sharing an edge, a square with an island, a
// square with a hole attached to its bottom side, a square with a hole at the
// end of a cut from its bottom side (mode 2).
std::vector<RegionFixture> region_fixtures();
exchange::ContourFile square_4x4();
exchange::ContourFile l_hexagon();
exchange::ContourFile square_with_hole();
exchange::ContourFile comb();
exchange::ContourFile two_squares_sharing_an_edge();
exchange::ContourFile square_with_island();
exchange::ContourFile square_with_attached_hole();
exchange::ContourFile square_with_hole_on_a_cut();

// A star-shaped polygon about the origin of n vertices at random angles and
// radii in [0.5, 1.5], with a square hole of half-side 0.2 at the origin when
// asked.
exchange::ContourFile random_star(std::uint32_t seed, int n, bool with_hole);

// The file with its point list in the opposite order.
exchange::ContourFile reversed(exchange::ContourFile file);

// Twice the signed area of a closed outline.
double outline_area2(const Outline& o);

}  // namespace testing_support
