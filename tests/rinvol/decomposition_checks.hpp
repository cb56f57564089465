// Checks of a polygon decomposition of the mesher, and the set-up of a region
// from a contour file written in the current directory.
#pragma once

#include "exchange/contour_file.hpp"
#include "rinvol/run.hpp"
#include "rinvol/store.hpp"

#include <string>
#include <vector>

namespace rinvol_checks {

// Writes `file` under the build's input name, resets the mesher and reads it
// into the store; with `set_up`, also sets up the decomposition.
rinvol::Decomposition& load(const exchange::ContourFile& file, rinvol::Build build = rinvol::Build::first,
                            bool set_up = true);

// The two halves of `load`, for a test that reads the file with its fatal
// stops caught: the file written and the mesher reset; the file read and the
// decomposition set up (with `set_up`).
void write_input(const exchange::ContourFile& file, rinvol::Build build = rinvol::Build::first);
rinvol::Decomposition& read_input(rinvol::Build build = rinvol::Build::first, bool set_up = true);

// What is wrong with the decomposition of polygons 1..poly_count, empty when
// nothing: every loop closed, counterclockwise and of its own polygon number,
// every record in use on exactly one loop, every angle the interior angle of
// its loop there and (with `convex`) at most pi + tolerance, twins paired on
// the same segment run the other way.
std::vector<std::string> problems(const rinvol::Decomposition& d, bool convex);

// Twice the area of polygons 1..poly_count.
double total_area2(const rinvol::Decomposition& d);

// Twice the area of the region the file describes: region curves less holes
// (islands are their own polygons and holes of their parents).
double region_area2(const exchange::ContourFile& file);

// The points of the records of a loop, from `first`.
std::vector<rinvol::Point> loop_points(const rinvol::Decomposition& d, std::int32_t first);

// Problems found, for a failure message: the first twelve, a line each, and
// how many more.
std::string listed(const std::vector<std::string>& problems);

}  // namespace rinvol_checks
