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
    PartnerMap partner;
    END_PROF(mesh, grid, partner, z_end);
    PROF_TRACE_END(mesh, grid);
    PROF_MIN_DIST(mesh, grid, partner, offset, twist, length);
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
        double offset = 0.0, twist = 0.0;
        PROF_MIN_DIST(work, grid(s), partner, offset, twist, length);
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

namespace {

// The turn of a section's end, in radians: the rotation of the affine map
// that carries the grid nodes with partners closest (least squares) to their
// traced places.  With r the grid nodes and q their traced places, each less
// its mean, the map is F = (sum q r^T) (sum r r^T)^-1, and its rotation, that
// of the orthogonal factor of F, is atan2(F21 - F12, F11 + F22): a rigid turn
// gives its angle, a stretch or a squeeze of the section along any direction
// none.  0 when the nodes do not span the plane.
double end_turn(const Mesh3D& mesh, const contour::Grid2D& grid, const PartnerMap& partner)
{
    double n = 0.0, rx = 0.0, ry = 0.0, qx = 0.0, qy = 0.0;
    for (std::int32_t j = 1; j <= grid.node_count; ++j) {
        if (partner(j) == 0)
            continue;
        const Point3& q = mesh.grid.coord(partner(j));
        n += 1.0;
        rx += grid.xy(j).x;
        ry += grid.xy(j).y;
        qx += q.x;
        qy += q.y;
    }
    if (n < 3.0)
        return 0.0;
    rx /= n;
    ry /= n;
    qx /= n;
    qy /= n;
    double sxx = 0.0, sxy = 0.0, syy = 0.0;  // sum r r^T
    double txx = 0.0, txy = 0.0, tyx = 0.0, tyy = 0.0;  // sum q r^T
    for (std::int32_t j = 1; j <= grid.node_count; ++j) {
        if (partner(j) == 0)
            continue;
        const Point3& q = mesh.grid.coord(partner(j));
        const double x = grid.xy(j).x - rx, y = grid.xy(j).y - ry;
        const double u = q.x - qx, v = q.y - qy;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        txx += u * x;
        txy += u * y;
        tyx += v * x;
        tyy += v * y;
    }
    const double det = sxx * syy - sxy * sxy;
    if (!(det > 1e-12 * (sxx + syy) * (sxx + syy)))
        return 0.0;
    // F = T S^-1, S^-1 = [syy -sxy; -sxy sxx] / det.
    const double f11 = (txx * syy - txy * sxy) / det, f12 = (txy * sxx - txx * sxy) / det;
    const double f21 = (tyx * syy - tyy * sxy) / det, f22 = (tyy * sxx - tyx * sxy) / det;
    return std::atan2(f21 - f12, f11 + f22);
}

// The reach of the symmetry planes x = 0 and y = 0, as the model's codes
// take it (AXIS_PLANE_CODES).
const double plane_reach = platform::f32(0.01);

// Whether the section lies on a symmetry plane of the model: two or more of
// its grid nodes on the plane x = 0 (y = 0), and a node of the mesh on it
// that the plane's code holds across it (families 3 and 5 hold x, 2 and 6
// hold y).  The plane then holds the whole flow mirror-symmetric about it.
bool on_symmetry_plane(const Mesh3D& mesh, const contour::Grid2D& grid)
{
    for (const bool across_x : {true, false}) {
        const auto on = [&](double x, double y) { return std::abs(across_x ? x : y) <= plane_reach; };
        std::int32_t section_nodes = 0;
        for (std::int32_t j = 1; j <= grid.node_count; ++j)
            section_nodes += on(grid.xy(j).x, grid.xy(j).y) ? 1 : 0;
        if (section_nodes < 2)
            continue;
        for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
            const int family = elements::code_family(mesh.grid.nodeCode(n));
            const bool held = across_x ? family == 3 || family == 5 : family == 2 || family == 6;
            if (held && on(mesh.grid.coord(n).x, mesh.grid.coord(n).y))
                return true;
        }
    }
    return false;
}

}  // namespace

void PROF_MIN_DIST(const Mesh3D& mesh, const contour::Grid2D& grid, PartnerMap& partner, double& offset,
                   double& twist, double length)
{
    offset = 0.0;
    twist = 0.0;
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

    // A mirror-symmetric flow turns the section about no axis that lies in
    // its plane of symmetry, the extrusion axis among them: the whole section
    // that a section on a symmetry plane stands for cannot twist.  Fitted to
    // its part alone, the map would take the part's share of the whole's
    // mirror-symmetric bend for a turn (2.70 on the half of a U channel
    // through two dies, whose whole gives -0.18).
    if (!on_symmetry_plane(mesh, grid))
        twist = end_turn(mesh, grid, partner) / length * 1000.0 * 180.0 / 3.1415926;
    release();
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
