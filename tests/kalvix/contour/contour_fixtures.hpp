// Contours shared by the contour-meshing tests: a circle, a square, an L-shape
// and the workpiece contour of a drawing pass (also on its die as kind
// contour), a meshed unit square, and a writer of "cont.tmp".
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/contour_spans.hpp"
#include "kalvix/contour/grid2d.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <vector>

namespace contour_fixtures {

using kalvix::contour::Contour2D;
using kalvix::contour::Point2;
using kalvix::contour::PointAttributes;

inline Contour2D make_contour(const std::vector<Point2>& pts)
{
    Contour2D c;
    c.points = static_cast<std::int32_t>(pts.size());
    c.segments = c.points / 2;
    c.xy = platform::Array1<Point2>(c.points);
    for (std::int32_t i = 1; i <= c.points; ++i)
        c.xy(i) = pts[static_cast<std::size_t>(i - 1)];
    return c;
}

// The closed polygon through v with the middle of every side inserted after
// its first point: one straight segment per side.
inline std::vector<Point2> with_midpoints(const std::vector<Point2>& v)
{
    std::vector<Point2> q;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const Point2& a = v[k];
        const Point2& b = v[(k + 1) % v.size()];
        q.push_back(a);
        q.push_back({(a.x + b.x) / 2.0, (a.y + b.y) / 2.0});
    }
    return q;
}

// Point attributes of n points on no kind contour.
inline PointAttributes free_attributes(std::int32_t n)
{
    PointAttributes a;
    a.count = n;
    a.kind = platform::Array1<std::int32_t>(n, 0);
    a.on_kind = platform::Array1<std::int32_t>(n, 0);
    a.source_point = platform::Array1<std::int32_t>(n, 0);
    a.kind_at = platform::Array1<kalvix::contour::SegmentLocation>(n);
    a.normal = platform::Array1<Point2>(n);
    return a;
}

// n points counter-clockwise on a circle, starting at angle 0.
inline std::vector<Point2> circle_points(int n, double r, double cx, double cy)
{
    std::vector<Point2> pts;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * std::numbers::pi * k / n;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

// Circle of radius 10 by 64 points, right of the axis x = 0 (which every
// oriented contour keeps clear of negative x).
inline std::vector<Point2> circle64() { return circle_points(64, 10.0, 10.0, 10.0); }

// Square of side 10: corners and edge midpoints, counter-clockwise.
inline std::vector<Point2> square8()
{
    return {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}};
}

// L-shape 10 x 10 with a 6 x 6 notch, corners and edge midpoints, counter-clockwise.
inline std::vector<Point2> lshape12()
{
    return {{0, 0}, {5, 0}, {10, 0}, {10, 2}, {10, 4}, {7, 4}, {4, 4}, {4, 7}, {4, 10}, {2, 10}, {0, 10}, {0, 5}};
}

// The workpiece contour of one drawing pass of solid wire, built as the drawing
// application builds it: 44 points through the entry face, the axis, the exit
// face, the bearing and the cone, doubled twice to 176 points (the polygon
// through the 44), in the half-plane x = radius, y = axial position.  Die angle
// in degrees, bearing length L2 in mm; no die correction and no fillet.
inline std::vector<Point2> drawing_workpiece(double d0_outer, double d1_outer, double angle_deg, double bearing)
{
    const double alpha = angle_deg * 0.017453292222222222;  // the application's degrees-to-radians
    const double c = (d0_outer - d1_outer) / (2.0 * std::tan(alpha));  // cone length
    const double e = bearing;
    const double s = e + c;
    const double delta = 0.0;
    std::vector<Point2> p(44);
    p[0] = {0.0, 0.0};
    p[1] = {0.0, s / 2.0};
    p[2] = {0.0, s};
    for (int h = 1; h <= 16; ++h)
        p[static_cast<std::size_t>(2 + h)] = {0.0, s + h * c / 16.0};
    p[19] = {0.0, 2.0 * s};
    p[20] = {0.0, 3.0 * s};
    p[21] = {d1_outer / 4.0, 3.0 * s};
    p[22] = {d1_outer / 2.0, 3.0 * s};
    p[23] = {d1_outer / 2.0, 2.5 * s};
    p[24] = {d1_outer / 2.0, 2.0 * s};
    p[25] = {d1_outer / 2.0 + delta / 4.0, s + c + 0.75 * e};
    p[26] = {d1_outer / 2.0 + delta / 2.0, s + c + 0.5 * e};
    p[27] = {d1_outer / 2.0 + 0.75 * delta, s + c + 0.25 * e};
    p[28] = {d1_outer / 2.0 + delta, s + c};
    for (int j = 1; j <= 11; ++j)
        p[static_cast<std::size_t>(28 + j)] = {d1_outer / 2.0 + delta + j * (d0_outer - d1_outer - 2.0 * delta) / 24.0,
                                               s + c - j * c / 12.0};
    p[40] = {d0_outer / 2.0, s};
    p[41] = {d0_outer / 2.0, s / 2.0};
    p[42] = {d0_outer / 2.0, 0.0};
    p[43] = {d0_outer / 4.0, 0.0};
    for (int pass = 0; pass < 2; ++pass)
        p = with_midpoints(p);
    return p;
}

// A wire pass's workpiece: D0 = 5 mm drawn to D1 = 4.5 mm through a die of
// 8 degrees with the default bearing length 1 mm (176 contour points).
inline std::vector<Point2> workpiece176() { return drawing_workpiece(5.0, 4.5, 8.0, 1.0); }

// The drawing workpiece with its die as kind contour 1: the die holds the
// workpiece's points 97 to 161 (bearing and cone) in the workpiece's order and
// closes outside it; the point where the bearing meets the cone is marked.  The
// workpiece's points on the die have kind 1 and their place on it.
struct WorkpieceOnDie {
    Contour2D contour;
    PointAttributes attrs;
    kalvix::contour::KindContours kinds;
    kalvix::contour::KindMarkers markers;
    double height = 0.0;  // of the workpiece contour
};
WorkpieceOnDie workpiece_on_die();

// The unit square [x0, x0+1] x [0, 1] meshed by the mesher's stages and marked
// against its spaced boundary, every contour point linked (node codes = point
// numbers) or none (codes -1).
kalvix::contour::TriGrid2D meshed_square(double x0, std::int32_t divisions, bool linked);

// Writes "cont.tmp" in the single-contour form, with the header values the
// drawing application writes (or those given).
struct ContHeader {
    double reals[5] = {1e-7, 30.0, 10.0, 0.01, 0.01};
    std::int32_t min_nodes = 480;
    std::int32_t node_limit = -1;  // -1: 16 x n within 480..2600, as the application computes it
    std::int32_t form = 1;
    std::int32_t contours = 1;
};

void write_cont_tmp(const std::filesystem::path& file, const std::vector<Point2>& pts, const ContHeader& h = {});
std::vector<Point2> read_cont_tmp_points(const std::filesystem::path& file);

}  // namespace contour_fixtures
