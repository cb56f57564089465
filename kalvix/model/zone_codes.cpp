// Node codes of a freshly built grid by axial zone, contour and plane.
#include "kalvix/model/zone_codes.hpp"

#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/model/die_shaping.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvix::model {

using elements::ExtrusionTask;
using platform::f32;

namespace {

// Code c on a mid-side node, c + 64 on a corner node.
std::int8_t code_for(const Grid3D& g, std::int32_t i, int c)
{
    return static_cast<std::int8_t>(i <= g.cornerCount ? c + 64 : c);
}

// The plain code of a node: its code less 64 on a corner node.
int plain_code(const Grid3D& g, std::int32_t i) { return i <= g.cornerCount ? g.nodeCode(i) - 64 : g.nodeCode(i); }

// Contour k of the task, or none when the task has fewer.
const contour::Contour2D* task_contour(const ExtrusionTask& task, std::int32_t k)
{
    return k >= 1 && k <= task.contours.size() ? &task.contours(k) : nullptr;
}

std::int32_t point_count(const contour::Contour2D* c) { return c == nullptr ? 0 : c->points; }

// Whether (x, y) lies within `reach` (x-y distance) of a point of the contour.
bool on_contour_point(const contour::Contour2D* c, double x, double y, double reach)
{
    for (std::int32_t j = 1; j <= point_count(c); ++j) {
        const double dx = x - c->xy(j).x, dy = y - c->xy(j).y;
        if (std::sqrt(dx * dx + dy * dy) <= reach)
            return true;
    }
    return false;
}

// The same with the squared distance against a squared reach.
bool near_contour_point(const contour::Contour2D* c, double x, double y, double squared_reach)
{
    for (std::int32_t j = 1; j <= point_count(c); ++j) {
        const double dx = c->xy(j).x - x, dy = c->xy(j).y - y;
        if (dx * dx + dy * dy <= squared_reach)
            return true;
    }
    return false;
}

// The largest corner z (from -1e10, strictly larger replaces) and the
// smallest (from 1e10, smaller or equal replaces).
struct ZRange {
    double top = -1.0e10;
    double bottom = 1.0e10;
};
ZRange corner_z_range(const Grid3D& g)
{
    ZRange r;
    for (std::int32_t i = 1; i <= g.cornerCount; ++i) {
        const double z = g.coord(i).z;
        if (z > r.top)
            r.top = z;
        if (z <= r.bottom)
            r.bottom = z;
    }
    return r;
}

// Whether z lies in one of the inner zones between the die planes.
bool in_inner_zone(const ExtrusionTask& task, double z, double t)
{
    const double p1 = task.zone_plane(1), p2 = task.zone_plane(2), p3 = task.zone_plane(3);
    return (p1 + t < z && z < p2 - t) || (p2 + t < z && z < p3 - t);
}

// The contact form of the end-plane and contour nodes: a node with an
// end-plane mark or of code 1 (65) becomes 9 (73).
void contact_on_marks(Grid3D& g, std::int32_t i)
{
    if (g.surfIndex(i) != 0 || plain_code(g, i) == 1)
        g.nodeCode(i) = code_for(g, i, 9);
}

// The zone codes of both markings: in an inner zone a node of a code above 0
// (64) ends with 4 (68), one of end-plane mark 3 with 8 (72) elsewhere.
void inner_zone_codes(Grid3D& g, const ExtrusionTask& task, double t)
{
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const bool zone = plain_code(g, i) > 0 && in_inner_zone(task, g.coord(i).z, t);
        if (g.surfIndex(i) == 3)
            g.nodeCode(i) = code_for(g, i, 8);
        if (zone)
            g.nodeCode(i) = code_for(g, i, 4);
    }
}

// The top-plane nodes on a point of contour 3 get the full prescription back:
// 7 becomes 10, 71 becomes 74.
void full_prescription_on_contour_3(Grid3D& g, const ExtrusionTask& task, std::int32_t i, double t)
{
    if (g.nodeCode(i) != 7 && g.nodeCode(i) != 71)
        return;
    if (on_contour_point(task_contour(task, 3), g.coord(i).x, g.coord(i).y, t))
        g.nodeCode(i) = static_cast<std::int8_t>(g.nodeCode(i) + 3);
}

// The nodes of the walls between the planes: every node of a quadrilateral
// face of a wedge whose two vertical mid-side nodes the inner-zone rule holds
// sideways (4, 68; on a symmetry plane 5, 6, 69, 70).  Where a wall meets a
// die plane or the ram plane, its nodes must be held sideways too, or the
// material leaves the body through the wall along that ring.
std::vector<bool> wall_nodes(const Grid3D& g)
{
    static constexpr std::int32_t faces[3][8] = {
        {1, 2, 4, 5, 8, 10, 11, 14}, {1, 3, 4, 6, 7, 10, 12, 13}, {2, 3, 5, 6, 9, 11, 12, 15}};
    static constexpr std::int32_t vertical[3][2] = {{10, 11}, {10, 12}, {11, 12}};
    std::vector<bool> wall(static_cast<std::size_t>(g.nodeCount) + 1, false);
    auto held_sideways = [&](std::int32_t node) {
        const int c = plain_code(g, node);
        return c == 4 || c == 5 || c == 6;
    };
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        for (int f = 0; f < 3; ++f) {
            if (!held_sideways(g.node(vertical[f][0], e)) || !held_sideways(g.node(vertical[f][1], e)))
                continue;
            for (std::int32_t k : faces[f])
                wall[static_cast<std::size_t>(g.node(k, e))] = true;
        }
    }
    return wall;
}

// The tolerance of the symmetry planes x = 0 and y = 0 (AXIS_PLANE_CODES).
double symmetry_plane_tolerance() { return f32(0.01); }

// The nodes of the walls off the symmetry planes: every node of a
// quadrilateral wedge face whose two vertical mid-side nodes the inner-zone
// rule holds sideways (4, 68) and which does not lie in the plane x = 0 or
// y = 0 (within the planes' tolerance); of the elements marked in `elements`
// when it is given (indexed from 1).  A cut model's symmetry planes carry the
// hold of the inner zones as well, but where a die's wall (the middle zone's
// of two dies) meets such a plane, its nodes must keep the wall's hold: the
// plane's code would leave the wall's normal velocity free along that line.
std::vector<bool> wall_nodes_off_planes(const Grid3D& g, const std::vector<bool>& elements = {})
{
    const double t = symmetry_plane_tolerance();
    static constexpr std::int32_t faces[3][8] = {
        {1, 2, 4, 5, 8, 10, 11, 14}, {1, 3, 4, 6, 7, 10, 12, 13}, {2, 3, 5, 6, 9, 11, 12, 15}};
    static constexpr std::int32_t vertical[3][2] = {{10, 11}, {10, 12}, {11, 12}};
    std::vector<bool> wall(static_cast<std::size_t>(g.nodeCount) + 1, false);
    auto held_sideways = [&](std::int32_t node) { return plain_code(g, node) == 4; };
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e) || (!elements.empty() && !elements[static_cast<std::size_t>(e)]))
            continue;
        for (int f = 0; f < 3; ++f) {
            if (!held_sideways(g.node(vertical[f][0], e)) || !held_sideways(g.node(vertical[f][1], e)))
                continue;
            bool in_x_plane = true, in_y_plane = true;
            for (std::int32_t k : faces[f]) {
                const Point3& p = g.coord(g.node(k, e));
                in_x_plane = in_x_plane && p.x <= t;
                in_y_plane = in_y_plane && p.y <= t;
            }
            if (in_x_plane || in_y_plane)
                continue;
            for (std::int32_t k : faces[f])
                wall[static_cast<std::size_t>(g.node(k, e))] = true;
        }
    }
    return wall;
}

// A top-plane node of code 7 (71) on a wall takes the full prescription 10
// (74): the ram's speed along z, no sideways motion.
void full_prescription_on_wall(Grid3D& g, const std::vector<bool>& wall, std::int32_t i)
{
    if ((g.nodeCode(i) == 7 || g.nodeCode(i) == 71) && wall[static_cast<std::size_t>(i)])
        g.nodeCode(i) = static_cast<std::int8_t>(g.nodeCode(i) + 3);
}

}  // namespace

std::int32_t MARK_ZONES_3D_A(Mesh3D& mesh, const ExtrusionTask& task)
{
    Grid3D& g = mesh.grid;
    const double t = f32(0.001);
    const ZRange range = corner_z_range(g);
    const double top = range.top;
    const double release = task.tool_plane(1);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        contact_on_marks(g, i);
        if (plain_code(g, i) == 0)
            continue;
        const double z = g.coord(i).z;
        if (z + t < release)
            g.nodeCode(i) = code_for(g, i, 1);
        if (release <= t && z + t < task.zone_plane(1))
            g.nodeCode(i) = code_for(g, i, 1);
        // The profile's free end, also under a tool longer than the profile.
        if (z - t <= range.bottom)
            g.nodeCode(i) = code_for(g, i, 1);
        if (z + t > top)
            g.nodeCode(i) = code_for(g, i, 7);
    }
    inner_zone_codes(g, task, t);
    const std::vector<bool> wall = wall_nodes(g);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        if (g.coord(i).z + t > top) {
            full_prescription_on_contour_3(g, task, i, t);
            full_prescription_on_wall(g, wall, i);
        }
    return 0;
}

std::int32_t MARK_ZONES_3D(Mesh3D& mesh, const ExtrusionTask& task)
{
    Grid3D& g = mesh.grid;
    const double t = f32(1.0e-4);
    const ZRange range = corner_z_range(g);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        contact_on_marks(g, i);
        if (plain_code(g, i) != 0 && g.coord(i).z + t > range.top)
            g.nodeCode(i) = code_for(g, i, 10);
    }
    inner_zone_codes(g, task, t);

    // Release of the contact nodes of each strand's wall below the start of
    // its tool (tool slot s is contour 1, 2, 4, 5), or below the die plane
    // where it has none (elements::has_tool: a length of at most 0.01 is
    // none, as DATA_INPUT_CALC takes it).  The free end of every strand, the
    // bottom plane, is released whatever the tools: held there, the profile
    // would be held at its end.
    const double near = f32(1.0e-6);
    const double bottom_tol = f32(1.0e-5);
    constexpr std::int32_t slots[4] = {1, 2, 4, 5};
    const std::int32_t sections = std::min<std::int32_t>(task.section_count - 1, 4);
    const auto contact = [&](std::int32_t i) { return g.nodeCode(i) == 9 || g.nodeCode(i) == 73; };
    for (std::int32_t s = 1; s <= sections; ++s) {
        const double limit = elements::has_tool(task, s) ? task.tool_plane(s) - f32(0.1) : task.zone_plane(1) - t;
        const contour::Contour2D* c = task_contour(task, slots[s - 1]);
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            const Point3& p = g.coord(i);
            if (contact(i) && p.z < limit && near_contour_point(c, p.x, p.y, near))
                g.nodeCode(i) = code_for(g, i, 1);
        }
    }
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        if (contact(i) && g.coord(i).z - bottom_tol <= range.bottom)
            g.nodeCode(i) = code_for(g, i, 1);

    const std::vector<bool> wall = wall_nodes(g);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        if (std::fabs(g.coord(i).z - range.top) > t)
            continue;
        if (g.nodeCode(i) == 10 || g.nodeCode(i) == 74)
            g.nodeCode(i) = static_cast<std::int8_t>(g.nodeCode(i) - 3);
        full_prescription_on_contour_3(g, task, i, t);
        full_prescription_on_wall(g, wall, i);
    }
    return 0;
}

std::int32_t CONT4_CONTACT_CODES(Mesh3D& mesh, const ExtrusionTask& task)
{
    Grid3D& g = mesh.grid;
    const double t = f32(1.0e-5);
    const double z_mid = task.zone_plane(3) > t ? (task.zone_plane(1) + task.zone_plane(3)) * f32(0.4)
                                                : (task.zone_plane(1) + task.zone_plane(2)) * f32(0.4);
    const double z_hi = z_mid + t;
    const double z_lo = task.tool_plane(1) > t ? task.tool_plane(1) - t
                                               : task.zone_plane(1) - t - task.host_len14 * task.edge_scale;
    const contour::Contour2D* c = task_contour(task, 4);
    const std::int32_t n = point_count(c);
    if (n <= 1 || n >= 500)
        return 0;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const std::int8_t code = g.nodeCode(i);
        const int plain = code >= 64 ? code - 64 : code;
        if (plain != 1 && plain != 7 && plain != 4 && plain != 9)
            continue;
        const Point3& p = g.coord(i);
        if (!(z_lo <= p.z && p.z <= z_hi))
            continue;
        if (near_contour_point(c, p.x, p.y, t))
            g.nodeCode(i) = static_cast<std::int8_t>(code == 68 ? 73 : 9);
    }
    return 0;
}

std::int32_t AXIS_PLANE_CODES(Mesh3D& mesh, const ExtrusionTask& task)
{
    Grid3D& g = mesh.grid;
    const double t = symmetry_plane_tolerance();
    // The die planes: of one die, or of both of two, the lower one where the
    // die shaping has put it (its edge radius below zone_plane(1)) or has
    // yet to.
    std::vector<double> planes{task.zone_plane(1)};
    if (task.zone_plane(3) >= t)
        planes = {task.zone_plane(2), task.zone_plane(1), task.zone_plane(1) - task.host_len16 * task.edge_scale};
    const auto on_die_plane = [&](double z) {
        return std::any_of(planes.begin(), planes.end(), [&](double plane) { return plane - t <= z && z <= plane + t; });
    };
    double x_max = 0.0, y_max = 0.0, x_min = 1.0e10, y_min = 1.0e10;
    for (std::int32_t i = 1; i <= g.cornerCount; ++i) {
        const Point3& p = g.coord(i);
        if (p.x > x_max)
            x_max = p.x;
        if (p.y > y_max)
            y_max = p.y;
        if (p.x < x_min)
            x_min = p.x;
        if (p.y < y_min)
            y_min = p.y;
    }
    x_max -= t;
    y_max -= t;
    x_min += t;
    y_min += t;
    const double two_t = 2.0 * t;
    const bool side_y_counts = y_min < two_t && (x_min < two_t || x_min > two_t);
    const bool side_x_counts = x_min < two_t && (y_min < two_t || y_min > two_t);
    const std::vector<bool> wall = wall_nodes_off_planes(g);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const Point3& p = g.coord(i);
        const std::int8_t c = g.nodeCode(i);
        const bool off_wall = !wall[static_cast<std::size_t>(i)];
        const bool side = (c == 4 || c == 68) && off_wall;
        const bool die = (c == 8 || c == 72) && off_wall;
        const bool on_plane = on_die_plane(p.z);
        const bool side_y = side_y_counts && side && p.y <= t && t <= p.x && p.x < x_max && p.x > x_min;
        const bool side_x = side_x_counts && side && p.x <= t && t <= p.y && p.y < y_max && p.y > y_min;
        const bool die_y = die && on_plane && p.y <= t && t <= p.x && p.x <= x_max && p.x > x_min;
        const bool die_x = die && on_plane && p.x <= t && t <= p.y && p.y <= y_max && p.y > y_min;
        int code = -1;
        if (side_y)
            code = 6;
        if (side_x)
            code = 5;
        if (die_y)
            code = 2;
        if (die_x)
            code = 3;
        if (code > 0)
            g.nodeCode(i) = code_for(g, i, code);
    }
    return 0;
}

std::int32_t ZONE_PLANE_CODES(Mesh3D& mesh, const ExtrusionTask& task)
{
    Grid3D& g = mesh.grid;
    const double t = f32(1.0e-4);
    const std::vector<double> planes = die_face_planes(task);
    if (planes.empty())
        return 0;

    // The nodes of the elements that lie on or below each plane: the opening
    // of the die, which the material passes; and the nodes of the tool walls
    // (off the symmetry planes) of those elements, which the opening leads
    // into.
    std::vector<std::vector<bool>> opening(planes.size(), std::vector<bool>(static_cast<std::size_t>(g.nodeCount) + 1));
    std::vector<std::vector<bool>> below(planes.size(), std::vector<bool>(static_cast<std::size_t>(g.elemCount) + 1));
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const std::int32_t corners = g.corners_of(e);
        double top = -1.0e10;
        for (std::int32_t k = 1; k <= corners; ++k)
            top = std::max(top, g.coord(g.node(k, e)).z);
        const std::int32_t nodes = g.is_wedge(e) ? 15 : 10;
        for (std::size_t p = 0; p < planes.size(); ++p)
            if (top <= planes[p] + t) {
                below[p][static_cast<std::size_t>(e)] = true;
                for (std::int32_t k = 1; k <= nodes; ++k)
                    opening[p][static_cast<std::size_t>(g.node(k, e))] = true;
            }
    }
    const std::vector<bool> wall = wall_nodes(g);
    const std::vector<bool> tilted = tilted_face_nodes(mesh);
    std::vector<std::vector<bool>> tool_wall;
    for (std::size_t p = 0; p < planes.size(); ++p)
        tool_wall.push_back(wall_nodes_off_planes(g, below[p]));
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        if (plain_code(g, i) != 9 || g.nodeCode(i) != code_for(g, i, 9))
            continue;
        for (std::size_t p = 0; p < planes.size(); ++p) {
            if (std::fabs(g.coord(i).z - planes[p]) > t)
                continue;
            // A node of the die face on the plane that also bounds a face
            // tilted by the rounding of the edge keeps its contact code: its
            // velocity is held normal to its flux weight, which the tilted
            // faces turn off the axis; held only along the axis it slid
            // sideways out through them (an L through a single die at R
            // 0.629 lost 3.9 % of the flux there, 1.0 % with code 9).
            if (!opening[p][static_cast<std::size_t>(i)]) {
                if (!wall[static_cast<std::size_t>(i)] && tilted[static_cast<std::size_t>(i)])
                    break;
                g.nodeCode(i) = code_for(g, i, wall[static_cast<std::size_t>(i)] ? 8 : 7);
                break;
            }
            // The edge of an opening that leads down into a tool's wall (the
            // upper die of two, above the middle zone) lies on the die face
            // and on the wall: held in all three directions, as no velocity
            // about a round opening is tangent to both.  Held only
            // sideways, like the wall below it, the edge moved down with the
            // wall, and the ring of die-face triangles next to it let 1.5 %
            // of the flow out of the body.  An edge on a wall above the plane
            // (a mandrel's, along which the material passes the die) and
            // the nodes of a symmetry plane through an opening are held
            // sideways; the latter take the plane's code (AXIS_PLANE_CODES).
            if (wall[static_cast<std::size_t>(i)]) {
                g.nodeCode(i) = code_for(g, i, tool_wall[p][static_cast<std::size_t>(i)] ? 8 : 4);
                break;
            }
        }
    }
    return 0;
}

}  // namespace kalvix::model
