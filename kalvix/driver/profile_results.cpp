#include "kalvix/driver/profile_results.hpp"

#include "kalvix/elements/solid_point.hpp"
#include "kalvix/exports.hpp"
#include "platform/export.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace kalvix::driver {

namespace {

using model::Mesh3D;
using model::Point3;

constexpr double search_start = 1e10;

bool is_free_code(std::int8_t c) { return c == 1 || c == 65; }
bool is_die_code(std::int8_t c) { return c == 7 || c == 9 || c == 71 || c == 73; }

double xy_distance(double ax, double ay, double bx, double by)
{
    const double dx = ax - bx;
    const double dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

double speed(const model::NodeResult& r)
{
    const double vx = r.vx, vy = r.vy, vz = r.vz;
    return std::sqrt(vx * vx + vy * vy + vz * vz);
}

// One band node of a boundary point, as collected for the trace.
struct TracedNode {
    double z;
    double vx, vy, vz;
    std::int32_t node;
};

// One evaluation of a section grid; offset and twist of the section.
void evaluate_section(Mesh3D& mesh, const contour::Grid2D& grid, double& z_end, double length, double& offset,
                      double& twist)
{
    twist = section_twist(mesh, {&grid}, 0);
    PartnerMap partner;
    END_PROF(mesh, grid, partner, z_end);
    PROF_TRACE_END(mesh, grid);
    PROF_MIN_DIST(mesh, grid, partner, offset, length);
}

bool trace_end(Mesh3D& mesh, const contour::Grid2D& grid);

// The sections 1 .. count of a model with several profiles, each evaluated
// on the mesh as given: the trace of one profile and the mid-side nodes put
// on their edges after it must not move the end of the next before its
// partners are found (a curved wall's mid-side nodes would leave their grid
// nodes).  The mesh then gets every section's traced nodes, and the mid-side
// nodes are put back on their edges once.
void evaluate_sections(elements::ExtrusionTask& task, Mesh3D& mesh, std::int32_t count, double length,
                       const std::function<const contour::Grid2D&(std::int32_t)>& grid)
{
    if (count <= 0)
        return;
    std::vector<const contour::Grid2D*> grids;
    for (std::int32_t s = 1; s <= count; ++s)
        grids.push_back(&grid(s));
    const platform::Array1<Point3> given = mesh.grid.coord;
    Mesh3D work = mesh;
    double z_end = search_start;
    bool traced = false;
    for (std::int32_t s = 1; s <= count; ++s) {
        work.grid.coord = given;
        PartnerMap partner;
        END_PROF(work, grid(s), partner, z_end);
        if (trace_end(work, grid(s))) {
            for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
                const Point3& p = work.grid.coord(n);
                const Point3& q = given(n);
                if (p.x != q.x || p.y != q.y || p.z != q.z)
                    mesh.grid.coord(n) = p;
            }
            MIDNODES_WEDGE(work);
            traced = true;
        }
        const double twist = section_twist(mesh, grids, static_cast<std::size_t>(s - 1));
        double offset = 0.0;
        PROF_MIN_DIST(work, grid(s), partner, offset, length);
        if (s <= 4) {
            task.profile_result(2 * s - 1) = offset;
            task.profile_result(2 * s) = twist;
        }
    }
    if (traced)
        MIDNODES_WEDGE(mesh);
}

}  // namespace

void PROF_Z_RANGE(const Mesh3D& mesh, double& z_lowest, double& z_fixed)
{
    z_lowest = search_start;
    z_fixed = search_start;
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        const double z = mesh.grid.coord(n).z;
        if (z < z_lowest)
            z_lowest = z;
        const std::int8_t code = mesh.grid.nodeCode(n);
        if ((code == 8 || code == 72) && z < z_fixed)
            z_fixed = z;
    }
}

void END_PROF(const Mesh3D& mesh, const contour::Grid2D& grid, PartnerMap& partner, double& z_end)
{
    partner.assign(grid.node_count, 0);
    if (z_end >= 1e5) {
        z_end = search_start;
        for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
            if (mesh.grid.coord(n).z < z_end)
                z_end = mesh.grid.coord(n).z;
    }
    const double h = platform::f32(0.01);
    // The mesh nodes at the end, in node order.
    std::vector<std::int32_t> end_nodes;
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        if (mesh.grid.coord(n).z <= z_end + 5.0 * h)
            end_nodes.push_back(n);
    for (std::int32_t j = 1; j <= grid.node_count; ++j) {
        const contour::Point2& p = grid.xy(j);
        for (const std::int32_t n : end_nodes) {
            const Point3& q = mesh.grid.coord(n);
            if (xy_distance(q.x, q.y, p.x, p.y) <= 2.0 * h)
                partner(j) = n;
        }
    }
    for (std::int32_t j = 1; j <= grid.node_count; ++j)
        if (partner(j) == 0)
            std::fputs(end_prof_line, stdout);
}

void PROF_TRACE_END(Mesh3D& mesh, const contour::Grid2D& grid)
{
    if (trace_end(mesh, grid))
        MIDNODES_WEDGE(mesh);
}

namespace {

// PROF_TRACE_END but for the mid-side nodes; false, with no node moved, when
// nothing flows near the grid's boundary.
bool trace_end(Mesh3D& mesh, const contour::Grid2D& grid)
{
    model::Grid3D& g = mesh.grid;
    const double r = platform::f32(0.01);

    double vz_min = search_start, z_low = search_start, z_high = 0.0, z_die = search_start;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const std::int8_t code = g.nodeCode(n);
        const double z = g.coord(n).z;
        if (is_free_code(code)) {
            const double vz = std::abs(static_cast<double>(mesh.result(n).vz));
            if (vz < vz_min)
                vz_min = vz;
            if (z < z_low)
                z_low = z;
            if (z > z_high)
                z_high = z;
        } else if (is_die_code(code)) {
            if (z < z_die)
                z_die = z;
            if (z_die <= z_high)
                z_die = z_high;
        }
    }
    const auto in_band = [&](std::int32_t n) {
        const double z = g.coord(n).z;
        return z_low - r <= z && z < z_high - r;
    };
    const auto near = [&](std::int32_t n, const contour::Point2& p) {
        return xy_distance(g.coord(n).x, g.coord(n).y, p.x, p.y) <= r;
    };

    const std::int32_t boundary = std::min(grid.vertex_count, grid.node_count);
    double s_max = 0.0;
    for (std::int32_t k = 1; k <= boundary; ++k)
        for (std::int32_t n = 1; n <= g.nodeCount; ++n)
            if (in_band(n) && near(n, grid.xy(k)) && speed(mesh.result(n)) > s_max)
                s_max = speed(mesh.result(n));
    if (s_max == 0.0)
        return false;  // nothing flows near the boundary: no node moves

    std::vector<TracedNode> column;
    for (std::int32_t k = 1; k <= boundary; ++k) {
        column.clear();
        for (std::int32_t n = 1; n <= g.nodeCount; ++n)
            if (in_band(n) && near(n, grid.xy(k))) {
                const model::NodeResult& v = mesh.result(n);
                column.push_back({g.coord(n).z, v.vx, v.vy, v.vz, n});
            }
        const std::size_t count = column.size();
        for (std::size_t pass = 0; pass < count; ++pass)
            for (std::size_t j = 0; j + 1 < count; ++j)
                if (!(column[j].z > column[j + 1].z))
                    std::swap(column[j], column[j + 1]);

        double dx = 0.0, dy = 0.0, dz = 0.0;
        for (std::size_t j = 0; j < count; ++j) {
            const TracedNode& t = column[j];
            const double dt = (j == 0 ? std::abs(t.z - z_die) : std::abs(t.z - column[j - 1].z)) / s_max;
            dx += t.vx * dt;
            dy += t.vy * dt;
            dz += (std::abs(t.vz) - vz_min) * dt;
            Point3& p = g.coord(t.node);
            p.z -= dz;
            p.x += dx;
            p.y += dy;
        }
    }
    return true;
}

}  // namespace

void MIDNODES_WEDGE(Mesh3D& mesh)
{
    model::Grid3D& g = mesh.grid;
    static constexpr std::int32_t pairs[6][3] = {{14, 5, 4}, {13, 4, 6}, {15, 6, 5}, {8, 1, 2}, {7, 1, 3}, {9, 3, 2}};
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        for (const auto& m : pairs) {
            const Point3 a = g.coord(g.node(m[1], e));
            const Point3 b = g.coord(g.node(m[2], e));
            g.coord(g.node(m[0], e)) = {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
        }
    }
}

void PROF_MIN_DIST(const Mesh3D& mesh, const contour::Grid2D& grid, PartnerMap& partner, double& offset,
                   double length)
{
    offset = 0.0;
    const auto release = [&] { partner.clear(); };
    if (length <= 0.0) {
        std::fputs(no_length_line, stdout);
        return release();
    }
    const auto traced = [&](std::int32_t j) { return mesh.grid.coord(partner(j)); };

    std::int32_t anchor = 0;
    double nearest = search_start;
    for (std::int32_t j = 1; j <= grid.node_count; ++j) {
        if (partner(j) == 0)
            continue;
        const double d = xy_distance(grid.xy(j).x, grid.xy(j).y, traced(j).x, traced(j).y);
        if (d <= nearest) {
            nearest = d;
            anchor = j;
        }
    }
    if (anchor == 0)
        return release();  // no grid node has a partner
    offset = nearest * 1000.0 / length;
    release();
}

namespace {

// The spin of one level of a strand about the extrusion axis, over its axial
// speed: the rotation rate (dv_y/dx - dv_x/dy) / 2 of the affine field of
// lateral velocities closest (least squares) to the nodes', which a squeeze
// or a stretch of the section does not change, over the level's mean |vz|.
// False for fewer than three nodes, nodes on a line or a level at rest.
bool level_spin(const Mesh3D& mesh, const std::vector<std::int32_t>& nodes, double& spin)
{
    if (nodes.size() < 3)
        return false;
    const double n = static_cast<double>(nodes.size());
    double rx = 0.0, ry = 0.0, ux = 0.0, uy = 0.0, uz = 0.0;
    for (const std::int32_t i : nodes) {
        const Point3& p = mesh.grid.coord(i);
        const model::NodeResult& v = mesh.result(i);
        rx += p.x;
        ry += p.y;
        ux += v.vx;
        uy += v.vy;
        uz += std::abs(static_cast<double>(v.vz));
    }
    rx /= n;
    ry /= n;
    ux /= n;
    uy /= n;
    uz /= n;
    double sxx = 0.0, sxy = 0.0, syy = 0.0, txx = 0.0, txy = 0.0, tyx = 0.0, tyy = 0.0;
    for (const std::int32_t i : nodes) {
        const Point3& p = mesh.grid.coord(i);
        const model::NodeResult& v = mesh.result(i);
        const double x = p.x - rx, y = p.y - ry, u = v.vx - ux, w = v.vy - uy;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        txx += u * x;
        txy += u * y;
        tyx += w * x;
        tyy += w * y;
    }
    const double det = sxx * syy - sxy * sxy;
    if (!(det > 1e-12 * (sxx + syy) * (sxx + syy)) || !(uz > 0.0))
        return false;
    // The velocity gradient G = T S^-1, S^-1 = [syy -sxy; -sxy sxx] / det.
    const double g12 = (txy * sxx - txx * sxy) / det, g21 = (tyx * syy - tyy * sxy) / det;
    spin = 0.5 * (g21 - g12) / uz;
    return true;
}

double squared_distance_to_grid(const contour::Grid2D& grid, double x, double y)
{
    double d = search_start;
    for (std::int32_t j = 1; j <= grid.node_count; ++j) {
        const double dx = grid.xy(j).x - x, dy = grid.xy(j).y - y;
        d = std::min(d, dx * dx + dy * dy);
    }
    return d;
}

}  // namespace

double section_twist(const Mesh3D& mesh, const std::vector<const contour::Grid2D*>& grids, std::size_t own)
{
    const model::Grid3D& g = mesh.grid;
    if (own >= grids.size() || g.nodeCount <= 0)
        return 0.0;
    // The free profile: from its end (z_low) up to the die (z_high).
    double z_low = search_start, z_high = -search_start;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const Point3& p = g.coord(n);
        if (is_free_code(g.nodeCode(n))) {
            z_low = std::min(z_low, p.z);
            z_high = std::max(z_high, p.z);
        }
    }
    if (!(z_high > z_low))
        return 0.0;
    const double tol = model::grid_tolerance(g);
    const double z_settled = z_low + settled_share * (z_high - z_low);

    // The strand's nodes of the settled zone: those nearer to its grid than
    // to any other section's, by z.
    std::vector<std::pair<double, std::int32_t>> nodes;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const Point3& p = g.coord(n);
        if (p.z > z_settled + tol)
            continue;
        const double d = squared_distance_to_grid(*grids[own], p.x, p.y);
        bool nearest = true;
        for (std::size_t s = 0; s < grids.size() && nearest; ++s)
            if (s != own && squared_distance_to_grid(*grids[s], p.x, p.y) < d)
                nearest = false;
        if (nearest)
            nodes.emplace_back(p.z, n);
    }
    std::sort(nodes.begin(), nodes.end());

    // The levels, each weighted by the length it stands for (half the
    // spacing to either neighbour, within the zone).
    std::vector<std::pair<double, std::vector<std::int32_t>>> levels;
    for (const auto& [z, n] : nodes) {
        if (levels.empty() || z > levels.back().first + tol)
            levels.push_back({z, {}});
        levels.back().second.push_back(n);
    }
    double sum = 0.0, length = 0.0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const double z = levels[k].first;
        const double below = k == 0 ? z : 0.5 * (levels[k - 1].first + z);
        const double above = k + 1 == levels.size() ? z : 0.5 * (z + levels[k + 1].first);
        double spin = 0.0;
        if (!level_spin(mesh, levels[k].second, spin))
            continue;
        sum += spin * (above - below);
        length += above - below;
    }
    return length > 0.0 ? sum / length * 1000.0 * 180.0 / std::numbers::pi : 0.0;
}

void INT_MAIN(elements::ExtrusionTask& task, Mesh3D& mesh)
{
    platform::guarded_entry("INT_MAIN", [&] {
        double z_end = search_start;
        PROF_Z_RANGE(mesh, task.zone_base, task.zone_plane(1));
        const double length = task.zone_plane(1) - task.zone_base;

        const auto grid = [&](std::int32_t s) -> const contour::Grid2D& {
            if (s > task.sections.size())
                platform::fatal_stop("INT_MAIN: section grid " + std::to_string(s) +
                                     " is not in the task, which holds " + std::to_string(task.sections.size()) +
                                     " section grids");
            return task.sections(s);
        };
        if (task.section_count == 0) {
            evaluate_section(mesh, grid(1), z_end, length, task.profile_result(1), task.profile_result(2));
            return;
        }
        evaluate_sections(task, mesh, task.section_count - 1, length, grid);
    });
}

}  // namespace kalvix::driver
