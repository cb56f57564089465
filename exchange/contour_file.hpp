// "cont.tmp", the contour file that the drawing application writes for the
// contour meshers (the stand-alone mesher reads the same layout as "simple.in").
//
// Raw little-endian values, no markers, magic or version:
//   five 64-bit reals: requested tolerance, angle spacing (degrees), angle
//     tolerance (degrees), uniform share of the mesh density, variation limit;
//   two 32-bit integers: least triangle count of a polygon for a further
//     split, desired triangle count of the mesh;
//   three 32-bit integers: input mode (1: one outer boundary and its holes;
//     2: a general set of curves), point count n, curve count m;
//   m 32-bit integers: the number of points of each curve;
//   mode 2 only: m 32-bit integers, the role code of each curve;
//   n pairs of 64-bit reals, x then y (mode 1: curve after curve);
//   mode 2 only: as many 32-bit integers as the curve sizes add up to, the
//     signed point numbers of the curves, curve after curve.
// A count below zero reads as zero items; bytes after the last item are not
// read.  What the curves, codes and signed point numbers mean is the business
// of each mesher.
#pragma once

#include "platform/binio.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace exchange {

inline constexpr const char* contour_file_name = "cont.tmp";

struct ContourPoint {
    double x = 0.0;
    double y = 0.0;
};

struct ContourFile {
    double requested_tolerance = 0.0;
    double angle_spacing = 0.0;    // degrees
    double angle_tolerance = 0.0;  // degrees
    double uniform_share = 0.0;
    double variation_limit = 0.0;
    std::int32_t min_split_triangles = 0;
    std::int32_t target_triangles = 0;
    std::int32_t input_mode = 1;
    // The counts as the file gives them.  The reader sizes the lists from them;
    // the writer writes counts and lists as they stand, so that a fixture can
    // write a file whose counts and lists disagree.
    std::int32_t point_count = 0;
    std::int32_t curve_count = 0;
    std::vector<std::int32_t> curve_sizes;
    std::vector<std::int32_t> curve_codes;   // mode 2
    std::vector<ContourPoint> points;
    std::vector<std::int32_t> curve_points;  // mode 2
};

// The mesher parameters the drawing application writes into every contour
// file: tolerance 1e-7, angle spacing 30 and angle tolerance 10 degrees,
// uniform share and variation limit 0.01, with the two triangle counts.
void set_drawing_parameters(ContourFile& file, std::int32_t min_split_triangles, std::int32_t target_triangles);

// Reads the whole file.  A missing or short file stops the process with a
// message naming the file (OnError::stop) or is flagged on `in` (OnError::flag).
ContourFile read_contour_file(const std::string& path, platform::OnError on_error = platform::OnError::stop);

// The same in two steps, for a reader that checks the counts before it reads
// the lists: the parameters and the three counts, then the lists.
void read_contour_head(platform::BinaryReader& in, ContourFile& file);
void read_contour_lists(platform::BinaryReader& in, ContourFile& file);

// The number of signed point numbers of a mode-2 file: the sum of the curve
// sizes (a negative size lowers it; a negative sum reads as none), in 64 bits.
std::int64_t curve_point_total(const ContourFile& file);

// Writes the file anew.  Returns true, or false (OnError::flag) with the
// reason in `error` when the file cannot be written.
bool write_contour_file(const std::string& path, const ContourFile& file,
                        platform::OnError on_error = platform::OnError::stop, std::string* error = nullptr);

}  // namespace exchange
