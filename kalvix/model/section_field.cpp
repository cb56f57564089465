// The section field and the deck "sigma.fem".
#include "kalvix/model/section_field.hpp"

#include "kalvix/exports.hpp"
#include "kalvix/model/point_index.hpp"
#include "kalvix/taskfile/held_files.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"
#include "platform/text_format.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace kalvix::model {

using elements::ExtrusionTask;
using platform::f32;

namespace {

// Corner kinds are this value plus the kind of constraint, so a corner held at 1 is 64 + 2 = 66
// while a mid-side node held at 1 is plain 2.
constexpr std::uint8_t kind_free_corner = 64;
constexpr std::uint8_t kind_zero = 1;   // phi = 0 prescribed
constexpr std::uint8_t kind_one = 2;    // phi = 1 prescribed

double xy_distance(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Points in the x-y plane with their index.
struct PointSet {
    // Parallel arrays: point number i, counted from 1, sits at position i - 1 in both.
    std::vector<double> x, y;

    void add(double px, double py)
    {
        x.push_back(px);
        y.push_back(py);
    }
    // The first point within `reach` of (px, py), 0 for none.
    std::int32_t first_within(const PointIndex2D& index, double px, double py, double reach) const
    {
        // The index must be built from this set's own x and y, because the predicate looks
        // candidate i up in them for the exact distance test.
        return index.first(px, py, reach, [&](std::int32_t i) {
            return xy_distance(px, py, x[static_cast<std::size_t>(i - 1)], y[static_cast<std::size_t>(i - 1)]) <= reach;
        });
    }
};

// Kinds and prescribed values of the field grid's nodes.
void mark_field_grid(contour::Grid2D& grid, const ExtrusionTask& task, std::int32_t w, double t)
{
    PointSet sections;
    // Grid w itself stays out of the set; otherwise each of its nodes would match itself and be
    // held at 1. With w = 1 the set is empty.
    for (std::int32_t s = 1; s < w; ++s)
        for (std::int32_t k = 1; k <= task.sections(s).node_count; ++k)
            sections.add(task.sections(s).xy(k).x, task.sections(s).xy(k).y);
    PointSet contour3;
    if (task.contours.size() >= 3)
        for (std::int32_t j = 1; j <= task.contours(3).points; ++j)
            contour3.add(task.contours(3).xy(j).x, task.contours(3).xy(j).y);
    const PointIndex2D section_index(sections.x, sections.y), contour_index(contour3.x, contour3.y);

    // The arrays only grow here; the loop below overwrites entries 1 to node_count, so earlier
    // contents do not matter.
    if (grid.value.size() < grid.node_count)
        grid.value.resize(grid.node_count, 0.0);
    if (grid.node_kind.size() < grid.node_count)
        grid.node_kind.resize(grid.node_count, 0);
    for (std::int32_t k = 1; k <= grid.node_count; ++k) {
        // Corner nodes are numbered before the mid-side nodes, so the number alone tells them
        // apart.
        const bool corner = k <= grid.vertex_count;
        const double x = grid.xy(k).x, y = grid.xy(k).y;
        grid.value(k) = 0.0;
        grid.node_kind(k) = corner ? kind_free_corner : 0;
        if (sections.first_within(section_index, x, y, t) != 0) {
            grid.node_kind(k) = static_cast<std::uint8_t>(corner ? 64 + kind_one : kind_one);
            grid.value(k) = 1.0;
        }
        // A node already held at 1 keeps that value where contour 3 touches an earlier section;
        // 0.5 merely separates the two possible values 0 and 1.
        if (grid.value(k) <= 0.5 && contour3.first_within(contour_index, x, y, t) != 0) {
            grid.node_kind(k) = static_cast<std::uint8_t>(corner ? 64 + kind_zero : kind_zero);
            grid.value(k) = 0.0;
        }
    }
}

// Moves the model's nodes below z2 along the axis by the field.
void displace(Mesh3D& model, const contour::Grid2D& grid, const ExtrusionTask& task, double t)
{
    const double zp1 = task.zone_plane(1);
    const double z2 = task.zone_plane(3) >= task.zone_plane(2) ? task.zone_plane(3) : task.zone_plane(2);
    const double depth = task.sigma_switch;
    PointSet nodes;
    // Nodes are added in grid order, so the number a search returns is directly the grid's node
    // number.
    for (std::int32_t k = 1; k <= grid.node_count; ++k)
        nodes.add(grid.xy(k).x, grid.xy(k).y);
    const PointIndex2D index(nodes.x, nodes.y);
    Grid3D& g = model.grid;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        Point3& p = g.coord(i);
        // Nodes at z2 or within t below it stay put, and the negated form also skips a z that is
        // not a number.
        if (!(p.z <= z2 - t))
            continue;
        const std::int32_t q = nodes.first_within(index, p.x, p.y, t);
        if (q == 0)
            continue;
        double shift = grid.value(q) * depth;
        const std::int8_t code = g.nodeCode(i);
        // The factor is 1 at zp1, matching the full shift below that plane, and falls linearly
        // towards z2. With zp1 = 0, z2 = 10, z = 4, phi = 0.5 and depth 2, the shift of 1 becomes
        // 0.6 and z becomes 3.4. The divisor cannot be zero: zp1 <= z <= z2 - t holds here.
        if (p.z >= zp1 && (code == 0 || code == 64))
            shift = shift * (z2 - p.z) / (z2 - zp1);
        // The move is made in place, so running this twice on one model would shift its nodes
        // again.
        p.z = p.z - shift;
    }
}

}  // namespace

void SIGMA_DECK(const contour::Grid2D& grid, const std::string& path)
{
    std::string text = " " + std::to_string(grid.element_count) + "\n " + std::to_string(grid.vertex_count) + "\n";
    // Mid-side nodes are left out; the corners' numbers run from 1 without gaps, so the element
    // records can refer to them unchanged.
    for (std::int32_t k = 1; k <= grid.vertex_count; ++k) {
        const double v = grid.value(k);
        text += platform::TextLine()
                    .x(1)
                    .f(grid.xy(k).x, 8, 2)
                    .x(1)
                    .f(grid.xy(k).y, 8, 2)
                    .a(" O ")
                    .f(v, 10, 7)
                    .x(1)
                    .f(v, 10, 7)
                    .x(1)
                    .a("  20.0 1 1 ")
                    .str() +
                '\n';
    }
    // Corner numbers are written with whatever sign they carry, so a caller has to make the
    // connectivity positive first.
    for (std::int32_t e = 1; e <= grid.element_count; ++e)
        text += platform::TextLine()
                    .i(grid.connectivity(1, e), 6)
                    .i(grid.connectivity(2, e), 6)
                    .i(grid.connectivity(3, e), 6)
                    .a(" 1 0 1 M ")
                    .str() +
                '\n';
    taskfile::write_call_file(path, text);
}

std::int32_t SIGMA_INIT(Mesh3D& model, ExtrusionTask& task, const elements::ElementTypeTable& triElements,
                        const elements::FaceRuleTable& wedgeFaces)
{
    const double t = f32(0.001);
    // Separate sections set section_count to their contour count, at least 3; nested ones leave it
    // 0 and so use zone_count.
    const std::int32_t w = task.section_count >= 3 ? task.section_count : task.zone_count;
    // This has to come before the grid is taken by reference, since w indexes the task's sections.
    if (w < 1 || w > task.sections.size())
        platform::fatal_stop("SIGMA_INIT: section grid " + std::to_string(w) + " is missing, the task holds " +
                             std::to_string(task.sections.size()));
    contour::Grid2D& grid = task.sections(w);
    // The grid is a reference into the task, so the solver, which is handed the task, finds these
    // kinds and values there.
    mark_field_grid(grid, task, w, t);

    const std::int32_t mode = 100;
    step::SOL_DEF(model, triElements, wedgeFaces, triElements, wedgeFaces, mode, task);

    for (std::int32_t& n : grid.connectivity.vec())
        n = std::abs(n);
    // Both the displacement and the deck read the solved values, so they must run before the loop
    // below clears them.
    displace(model, grid, task, t);
    SIGMA_DECK(grid, "sigma.fem");

    // Only the marks for value 1 are undone, 2 to 0 and 66 to 64; a node on contour 3 matches
    // neither test and keeps its 1 or 65.
    for (std::int32_t k = 1; k <= grid.node_count; ++k) {
        if (grid.node_kind(k) == kind_one)
            grid.node_kind(k) = 0;
        if (grid.node_kind(k) == 64 + kind_one)
            grid.node_kind(k) = kind_free_corner;
        grid.value(k) = 0.0;
    }
    return 0;
}

}  // namespace kalvix::model
