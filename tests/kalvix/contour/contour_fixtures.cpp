/*
 * Builds the inputs the contour tests share and moves point lists to and from contour files. The
 * workpiece fixture cuts its die out of the workpiece's own points, so both share exact
 * coordinates where they touch. The square fixture runs the mesher's stages in order, each working
 * on what the previous one left in the spaced contour or the work grid.
 */
#include "contour_fixtures.hpp"

#include "exchange/contour_file.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/contour/mesher.hpp"
#include "platform/binio.hpp"

#include <algorithm>

namespace contour_fixtures {

using namespace kalvix::contour;

WorkpieceOnDie workpiece_on_die()
{
    WorkpieceOnDie w;
    const std::vector<Point2> wp = workpiece176();
    w.contour = make_contour(wp);
    std::vector<Point2> die(wp.begin() + 96, wp.begin() + 161);
    // The last point is where the cone meets the entry side, at y = s; the workpiece reaches 3 s.
    const double s = die.back().y;
    w.height = 3.0 * s;
    // Corners and side middles must keep alternating: 3.0 is halfway from 2.5 to 3.5, and 2.875
    // halfway from 3.5 back to 2.25.
    for (const Point2& p : std::vector<Point2>{{3.0, s}, {3.5, s}, {3.5, 1.5 * s}, {3.5, 2 * s}, {2.875, 2 * s}})
        die.push_back(p);
    w.kinds[0] = make_contour(die);
    w.markers[0] = platform::Array1<std::int32_t>(w.kinds[0].points, 0);
    // Odd point 17 = 2 x 8 + 1 ends segment 8 and starts segment 9, hence 8009.
    w.markers[0](17) = 8009;  // where the bearing meets the cone
    w.attrs = free_attributes(w.contour.points);
    for (std::int32_t p = 97; p <= 161; ++p) {
        w.attrs.kind(p) = 1;
        w.attrs.on_kind(p) = 1;
        w.attrs.kind_at(p) = point_location(p - 96);
    }
    return w;
}

TriGrid2D meshed_square(double x0, std::int32_t divisions, bool linked)
{
    Contour2D square = make_contour({{x0, 0}, {x0 + 0.5, 0}, {x0 + 1, 0}, {x0 + 1, 0.5},
                                     {x0 + 1, 1}, {x0 + 0.5, 1}, {x0, 1}, {x0, 0.5}});
    SizeLawParams params;
    params.divisions = params.turn_divisions = divisions;
    Contour2D spaced;
    CONT_SPACING(1, square, spaced, params);
    TriWork2D work;
    CONT_TO_WORK(spaced, work, params);
    CONT_SIZE_FACTORS(spaced, work);
    TRIANGULATE_2D(work, params);
    // Sized by the spaced contour, so set after spacing, and before the marking that takes it.
    spaced.flags = platform::Array1<std::int32_t>(spaced.points, linked ? 1 : 0);
    MARK_NODES_2D(work.grid, spaced);
    SMOOTH_GR2D(work.grid);
    return std::move(work.grid);
}

void write_cont_tmp(const std::filesystem::path& file, const std::vector<Point2>& pts, const ContHeader& h)
{
    const auto n = static_cast<std::int32_t>(pts.size());
    exchange::ContourFile f;
    f.requested_tolerance = h.reals[0];
    f.angle_spacing = h.reals[1];
    f.angle_tolerance = h.reals[2];
    f.uniform_share = h.reals[3];
    f.variation_limit = h.reals[4];
    f.min_split_triangles = h.min_nodes;
    // For example, 8 points give 480, 100 give 1600 and 176 give 2600; a limit of 0 is written as
    // is.
    f.target_triangles = h.node_limit >= 0 ? h.node_limit : std::min(std::max(16 * n, 480), 2600);
    f.input_mode = h.form;
    f.point_count = n;
    f.curve_count = h.contours;
    f.curve_sizes = {n};
    for (const Point2& p : pts)
        f.points.push_back({p.x, p.y});
    exchange::write_contour_file(file.string(), f);
}

std::vector<Point2> read_cont_tmp_points(const std::filesystem::path& file)
{
    std::vector<Point2> pts;
    for (const exchange::ContourPoint& p : exchange::read_contour_file(file.string()).points)
        pts.push_back({p.x, p.y});
    return pts;
}

}  // namespace contour_fixtures
