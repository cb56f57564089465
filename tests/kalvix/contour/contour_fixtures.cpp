#include "contour_fixtures.hpp"

#include "platform/binio.hpp"

#include <algorithm>

namespace contour_fixtures {

void write_cont_tmp(const std::filesystem::path& file, const std::vector<Point2>& pts, const ContHeader& h)
{
    const auto n = static_cast<std::int32_t>(pts.size());
    platform::BinaryWriter w(file.string());
    for (double r : h.reals)
        w.r8(r);
    w.i32(h.min_nodes);
    w.i32(h.node_limit >= 0 ? h.node_limit : std::min(std::max(16 * n, 480), 2600));
    w.i32(h.form);
    w.i32(n);
    w.i32(h.contours);
    w.i32(n);
    for (const Point2& p : pts) {
        w.r8(p.x);
        w.r8(p.y);
    }
    w.close();
}

std::vector<Point2> read_cont_tmp_points(const std::filesystem::path& file)
{
    platform::BinaryReader r(file.string());
    r.skip(5 * 8 + 3 * 4);
    const std::int32_t n = r.i32();
    r.skip(2 * 4);
    std::vector<Point2> pts;
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = r.r8();
        const double y = r.r8();
        pts.push_back({x, y});
    }
    return pts;
}

}  // namespace contour_fixtures
