// Process geometry and the box routines.
#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/exports.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>

namespace kalvix::elements {

using platform::f32;

double full_profile_length(double section_extent) { return 2.5 * section_extent + 5.0; }
double full_profile_length(const ExtrusionTask& task) { return full_profile_length(task.section_extent); }

bool has_tool(const ExtrusionTask& task, int k) { return task.tool_length(k) > f32(0.01); }

double tool_length_or_none(const ExtrusionTask& task, int k) { return has_tool(task, k) ? task.tool_length(k) : 0.0; }

// The steps build on one another: profile length, zone_plane(1), the planes above it, then the
// tool planes. With a section extent of 20 the full length is 55; a top zone of 40 cuts it to 40,
// one of 10 only to 27.5, half of the full length.
std::int32_t DATA_INPUT_CALC(ExtrusionTask& task)
{
    const double full = full_profile_length(task);
    task.profile_length = full;
    if (task.profile_length > task.top_zone_length)
        task.profile_length = std::max(task.top_zone_length, shortest_profile_share * full);
    task.zone_base = 100.0;
    task.zone_plane(1) = task.zone_base + task.profile_length;
    const std::int32_t type = task.process_type;
    if (type == 3 || type == 4 || type == 6) {
        task.zone_plane(2) = task.zone_plane(1) + task.middle_zone_length;
        task.zone_plane(3) = task.zone_plane(2) + task.top_zone_length;
    } else {
        // Without a middle zone the top zone sits directly on the profile. The 0.0 stored in
        // zone_plane(3) is also a signal: FirstEstimate uses its three-zone formulas only when
        // plane 3 lies above plane 2.
        task.zone_plane(2) = task.zone_plane(1) + task.top_zone_length;
        task.zone_plane(3) = 0.0;
    }
    // Cleared first because the record outlives a call: a contour that no longer has a tool would
    // otherwise keep its old plane.
    task.tool_plane.fill(0.0);
    for (int k = 1; k <= 4; ++k)
        if (has_tool(task, k))
            task.tool_plane(k) = task.zone_plane(1) - task.tool_length(k);
    return 0;
}

std::int32_t MAX_MIN_XY(const contour::Grid2D& grid, double& xmax, double& xmin, double& ymax, double& ymin)
{
    xmax = ymax = f32(-1.0e20);
    xmin = ymin = f32(1.0e20);
    for (std::int32_t n = 1; n <= grid.node_count; ++n) {
        const contour::Point2& p = grid.xy(n);
        if (p.x > xmax)
            xmax = p.x;
        if (p.x < xmin)
            xmin = p.x;
        if (p.y > ymax)
            ymax = p.y;
        if (p.y < ymin)
            ymin = p.y;
    }
    // The margin is a tenth of the mean side, fixed before any limit moves. A 30 by 10 section has
    // m = 20 and a margin of 2, giving 34 by 14, which CORRECT_MAX_MIN extends to 34 by 34.
    const double m = ((xmax - xmin) + (ymax - ymin)) / 2.0;
    const double margin = f32(0.1) * m;
    xmax += margin;
    xmin -= margin;
    ymax += margin;
    ymin -= margin;
    return CORRECT_MAX_MIN(xmax, xmin, ymax, ymin);
}

std::int32_t CORRECT_MAX_MIN(double& xmax, double& xmin, double& ymax, double& ymin)
{
    // The lower limits stay fixed and the shorter side grows at its upper end, so the contents are
    // not centred.
    const double d = std::max(xmax - xmin, ymax - ymin);
    ymax = ymin + d;
    xmax = xmin + d;
    return 0;
}

std::int32_t MAX_MIN_XYZ(ViewBox& box, const model::Grid3D& grid)
{
    box.tail1 = box.tail2 = 0.0;
    box.w_min = box.v_min = box.u_min = f32(1.0e20);
    box.w_max = box.v_max = box.u_max = f32(-1.0e20);
    const double ca = std::cos(box.alpha);
    const double sa = std::sin(box.alpha);
    const double cb = std::cos(box.beta);
    const double sb = std::sin(box.beta);
    for (std::int32_t n = 1; n <= grid.nodeCount; ++n) {
        const model::Point3& p = grid.coord(n);
        // u must come before v, which is built from it.
        const double u = cb * p.z - sb * p.x;
        const double w = cb * p.x + sb * p.z;
        const double v = ca * p.y - sa * u;
        box.w_max = std::max(box.w_max, w);
        box.w_min = std::min(box.w_min, w);
        box.v_max = std::max(box.v_max, v);
        box.v_min = std::min(box.v_min, v);
        box.u_max = std::max(box.u_max, u);
        box.u_min = std::min(box.u_min, u);
    }
    const double w_extent = box.w_max - box.w_min;
    const double v_extent = box.v_max - box.v_min;
    if (w_extent > v_extent)
        box.v_max = box.v_min + w_extent;
    else
        box.w_max = box.w_min + v_extent;
    // Taken after the box is square, so both sides grow alike although the margins are uneven.
    // With side 12, s is 24: v gains 4 above and 6 below, w gains 6 above and 4 below, and both
    // become 22.
    const double s = (box.w_max - box.w_min) + (box.v_max - box.v_min);
    box.v_max += s / 6.0;
    box.v_min -= s / 4.0;
    box.w_max += s / 4.0;
    box.w_min -= s / 6.0;
    return 0;
}

}  // namespace kalvix::elements
