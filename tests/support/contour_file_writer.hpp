// Writer of cross-section contour files, for tests.
//
// A contour file is binary (see kalvix/model/contour_file.hpp); the tests
// describe one as text and turn the text into the bytes here.  The text form,
// one directive a line, '#' starts a comment:
//
//   count -2                  the leading contour count K (default: minus the
//                             number of contours, so that the names follow)
//   contour WPIECE            a new contour and its name (blank-padded to 6;
//                             no name: six blanks)
//   square 45 45 55 55        its points: the corners of [x0, x1] x [y0, y1]
//                             and the middles of the sides, 8 points,
//                             counter-clockwise from (x0, y0)
//   circle 50 50 20 48        its points: 48 points counter-clockwise on the
//                             circle about (50, 50) of radius 20, from angle 0
//   point 1.5 2.5             one more point
//   segments 3                the segment count written (default: points / 2)
//   points 7                  the point count written (default: the points)
//   nonames                   K written as given, but no name list
//   truncate 100              the file cut after its first 100 bytes
//
// Points are written as 32-bit reals, all x values of a contour, then all y.
#pragma once

#include "kalvix/contour/contour2d.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct CrsContour {
    std::string name;
    std::vector<kalvix::contour::Point2> points;
    std::optional<std::int16_t> segments;     // default: points / 2
    std::optional<std::int16_t> point_count;  // default: the number of points
};

struct CrsFile {
    std::optional<std::int16_t> count;  // default: -(number of contours)
    std::vector<CrsContour> contours;
    bool names = true;                  // write the name list (when K < 0)
    std::optional<std::size_t> truncate;
};

std::vector<kalvix::contour::Point2> crs_square(double x0, double y0, double x1, double y1);
std::vector<kalvix::contour::Point2> crs_circle(double cx, double cy, double r, int n);

std::string contour_file_bytes(const CrsFile& file);
// The text form above; a line it does not understand fails the test run.
CrsFile parse_contour_file_text(std::string_view text);
std::string contour_file_bytes(std::string_view text);

// Writes the bytes of the text form to `file`.
void write_contour_file(const std::filesystem::path& file, std::string_view text);
// Writes the fixture tests/data/kalvix/sections/NAME.txt as the contour file
// `file`.
void write_contour_fixture(const std::filesystem::path& file, const std::string& name);

}  // namespace testing_support
