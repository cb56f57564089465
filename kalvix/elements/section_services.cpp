// Section grid services for the host.
#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/exports.hpp"

#include "platform/fatal.hpp"

#include <string>

namespace kalvix::elements {

namespace {

using contour::Grid2D;

// Squared match distance 0.05 x 0.05, multiplied in single precision.
const double match_squared = static_cast<double>(0.05f * 0.05f);

// Returns a reference into the task, so writes through it are the stored result. The map only ever
// grows: entries beyond node_count in a longer map are left as they are.
Array1<std::int32_t>& node_map(ExtrusionTask& task, int which, std::int32_t node_count)
{
    Array1<std::int32_t>& map = task.section_node_map(which);
    if (map.size() < node_count)
        map.resize(node_count, 0);
    return map;
}

// Section grids count from 1. The size is checked before the index is used, so an absent grid ends
// in a stop that names its number.
const Grid2D& section_grid(const ExtrusionTask& task, std::int32_t number)
{
    if (task.sections.size() < number)
        platform::fatal_stop("NOD_2D: the task holds no section grid " + std::to_string(number));
    return task.sections(number);
}

// map(i) := the last node j of `other` within the match distance of node i of
// `first`.
void match_grids(const Grid2D& first, const Grid2D& other, Array1<std::int32_t>& map)
{
    for (std::int32_t i = 1; i <= first.node_count; ++i) {
        const contour::Point2& a = first.xy(i);
        for (std::int32_t j = 1; j <= other.node_count; ++j) {
            const contour::Point2& b = other.xy(j);
            if ((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) <= match_squared)
                map(i) = j;
        }
    }
}

}  // namespace

// Works in two passes, since the scaling needs the final extremes: values 2, 5, 8 give smallest 2
// and range 6, and become 0, 0.5, 1. The values are overwritten in place. An empty grid passes
// through both loops untouched.
std::int32_t NORM_EXP(Grid2D& grid)
{
    // The start values lie outside the expected data, so the first node replaces both; this relies
    // on node values between -1e20 and 1e20.
    float largest = -1.0e20f;
    float smallest = 1.0e20f;
    for (std::int32_t n = 1; n <= grid.node_count; ++n) {
        const auto v = static_cast<float>(grid.value(n));
        if (v > largest)
            largest = v;
        if (v < smallest)
            smallest = v;
    }
    const float range = largest - smallest;
    for (std::int32_t n = 1; n <= grid.node_count; ++n) {
        // Guards the division below. The range is also zero when values differ only beyond single
        // precision, as 1.0 and 1.00000001 do, because both round to the same float.
        if (range == 0.0f) {
            grid.value(n) = 0.0;
            continue;
        }
        // The node value enters unrounded and the quotient is formed in long double, so the result
        // is rounded to 32 bits only once, at the end.
        const long double scaled = (static_cast<long double>(grid.value(n)) - smallest) / range;
        grid.value(n) = static_cast<double>(static_cast<float>(scaled));
    }
    return 0;
}

// Grid 1 drives every search, so all the maps are indexed by its node numbers. Map 4 is neither
// resized nor written unless there are three zones.
std::int32_t NOD_2D(const model::Mesh3D& mesh, ExtrusionTask& task)
{
    return platform::guarded_entry("NOD_2D", [&] {
        const Grid2D& first = section_grid(task, 1);
        const std::int32_t n1 = first.node_count;
        match_grids(first, section_grid(task, 2), node_map(task, 3, n1));
        if (task.zone_count == 3)
            match_grids(first, section_grid(task, 3), node_map(task, 4, n1));

        const double za = task.zone_plane(1) - task.host_len16 - task.host_len14 - tool_length_or_none(task, 1);
        const double zb = task.zone_base - task.host_len14 - task.host_len16;
        Array1<std::int32_t>& map_a = node_map(task, 1, n1);
        Array1<std::int32_t>& map_b = node_map(task, 2, n1);
        for (std::int32_t i = 1; i <= n1; ++i) {
            const contour::Point2& s = first.xy(i);
            // The scan must not stop at the first hit: a later match replaces an earlier one, and
            // a break would change which node is recorded.
            for (std::int32_t j = 1; j <= mesh.grid.nodeCount; ++j) {
                const model::Point3& p = mesh.grid.coord(j);
                const double dx2 = (p.x - s.x) * (p.x - s.x);
                const double dy2 = (p.y - s.y) * (p.y - s.y);
                // The distance is taken in space, so offsets in the plane and along z share one
                // tolerance: 0.03 in x with 0.03 in z gives 0.0018 and matches 0.0025, while 0.04
                // with 0.04 gives 0.0032 and does not. The two tests are independent, so one model
                // node may enter both maps.
                if ((p.z - za) * (p.z - za) + dy2 + dx2 <= match_squared)
                    map_a(i) = j;
                if (dy2 + dx2 + (p.z - zb) * (p.z - zb) <= match_squared)
                    map_b(i) = j;
            }
        }
        return std::int32_t{0};
    });
}

}  // namespace kalvix::elements
