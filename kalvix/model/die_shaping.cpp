// Shaping of the die region of a built model along the axis.
#include "kalvix/model/die_shaping.hpp"

#include "kalvix/model/point_index.hpp"
#include "kalvix/model/topology.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kalvix::model {

using elements::ExtrusionTask;
using platform::f32;

namespace {

bool inside_code(std::int8_t code) { return code == 0 || code == 64; }

// The drop of a node at distance d from an edge of radius R (scale s).
double rounding(double R, double d, double s) { return s * (R - std::sqrt(R * R - (R - d) * (R - d))); }

// The smallest x-y distance from (x, y) to the points of the contour (1e10
// for none).
double nearest_point_distance(const contour::Contour2D& c, double x, double y)
{
    double d = 1.0e10;
    for (std::int32_t j = 1; j <= c.points; ++j) {
        const double dx = x - c.xy(j).x, dy = y - c.xy(j).y;
        d = std::min(d, std::sqrt(dx * dx + dy * dy));
    }
    return d;
}

double xy_distance(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// The smallest z of all nodes (from 1e10, smaller or equal replaces).
double lowest_z(const Grid3D& g)
{
    double zmin = 1.0e10;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        if (g.coord(i).z <= zmin)
            zmin = g.coord(i).z;
    return zmin;
}

// The nodes of the elements whose corners all lie at or below z = top.
std::vector<bool> opening_nodes(const Grid3D& g, double top)
{
    std::vector<bool> below(static_cast<std::size_t>(g.nodeCount) + 1, false);
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        bool under = true;
        for (std::int32_t k = 1; k <= g.corners_of(e) && under; ++k)
            under = g.coord(g.node(k, e)).z <= top;
        if (!under)
            continue;
        for (std::int32_t k = 1; k <= (g.is_wedge(e) ? 15 : 10); ++k)
            below[static_cast<std::size_t>(g.node(k, e))] = true;
    }
    return below;
}

// The middle nodes of the wedges' vertical edges (local nodes 10, 11, 12 on
// the edges 1-4, 2-5, 3-6) that the moves of their ends have left outside the
// middle half of their edge go back to its middle.  A vertical edge is the
// quadratic z(t) = a (t^2 - t)/2 + b (t^2 + t)/2 + m (1 - t^2), t in [-1, 1],
// which turns back before an end, and folds its wedge there, once its middle
// lies past a quarter of the edge from the other end.  A die plane whose
// nodes drop by s R under a layer lower than that leaves the layer's middles
// above their upper quarter: the middle zone's first layer on the lower die,
// kept to 0.4 of the opening's thinnest wall, was 0.39 mm under an edge
// radius of 0.545 mm.  `before` holds every node's z before the moves; only
// edges with an end that moved are looked at.
void centre_folded_middles(Grid3D& g, const std::vector<double>& before)
{
    const auto moved = [&](std::int32_t n) { return g.coord(n).z != before[static_cast<std::size_t>(n)]; };
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        for (std::int32_t k = 1; k <= 3; ++k) {
            const std::int32_t lower = g.node(k, e), upper = g.node(k + 3, e), middle = g.node(k + 9, e);
            if ((!moved(lower) && !moved(upper)) || middle == lower || middle == upper)
                continue;
            const double a = g.coord(lower).z, b = g.coord(upper).z;
            const double share = (g.coord(middle).z - a) / (b - a);
            if (share <= 0.25 || share >= 0.75)
                g.coord(middle).z = (a + b) / 2.0;
        }
    }
}

}  // namespace

std::int32_t MARK_PLANE_NODES(Mesh3D& mesh, const ExtrusionTask& task, std::int32_t flag)
{
    Grid3D& g = mesh.grid;
    const double t = f32(0.001);
    const double R = flag == 1 ? task.host_len16 : task.host_len14;
    const double zp = flag == 1 ? task.zone_plane(2) : task.zone_plane(1);
    const double s = task.edge_scale;
    if (R <= t)
        return 0;
    auto on_plane = [&](std::int32_t i) { return std::fabs(g.coord(i).z - zp) <= t; };

    // The die's edge runs round the opening, the material that passes the
    // plane: the nodes of the elements that lie on or below it.  The corner
    // where the die face meets the container wall is a contact node on the
    // plane too, but no edge: moved down with the opening, it would cut a
    // groove round the container and, off the plane, lose the code that
    // holds it (the die face's codes are set by the plane).
    const std::vector<bool> opening = opening_nodes(g, zp + t);
    std::vector<bool> edge(static_cast<std::size_t>(g.nodeCount) + 1, false);
    std::vector<std::int32_t> edges;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const std::int8_t code = g.nodeCode(i);
        const std::int32_t surface = g.surfIndex(i);
        if (!on_plane(i) || !opening[static_cast<std::size_t>(i)] || (code != 9 && code != 73) || surface < 1 ||
            surface > mesh.surfCount)
            continue;
        if (std::fabs(static_cast<double>(mesh.surfNode(surface).nz) + 1.0) > t) {
            edge[static_cast<std::size_t>(i)] = true;
            edges.push_back(i);
        }
    }
    std::vector<double> before(static_cast<std::size_t>(g.nodeCount) + 1, 0.0);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        before[static_cast<std::size_t>(i)] = g.coord(i).z;
    std::vector<bool> marked(static_cast<std::size_t>(g.nodeCount) + 1, false);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        marked[static_cast<std::size_t>(i)] = g.coord(i).z < zp - t || (on_plane(i) && inside_code(g.nodeCode(i))) ||
                                              edge[static_cast<std::size_t>(i)];

    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        if (!on_plane(i) || edge[static_cast<std::size_t>(i)])
            continue;
        const Point3 p = g.coord(i);
        double dmin = 1.0e10;
        for (std::int32_t k : edges) {
            const Point3& q = g.coord(k);
            const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
            if (d <= dmin)
                dmin = d;
        }
        if (dmin < R && !inside_code(g.nodeCode(i)))
            g.coord(i).z -= rounding(R, dmin, s);
    }
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        if (marked[static_cast<std::size_t>(i)])
            g.coord(i).z -= s * R;
    centre_folded_middles(g, before);
    return 0;
}

std::int32_t SHIFT_SECTION_NODES(Mesh3D& mesh, const ExtrusionTask& task)
{
    Grid3D& g = mesh.grid;
    const double t = f32(0.001);
    const std::int32_t n = task.section_count;
    const double zp = task.zone_plane(1);
    const double s = task.edge_scale;
    if (n - 1 > task.sections.size())
        platform::fatal_stop("SHIFT_SECTION_NODES: " + std::to_string(n) + " sections but " +
                             std::to_string(task.sections.size()) + " section grids");
    const double slot_shift[5] = {task.host_len14, task.host_len21, 0.0, task.host_len22, task.host_len23};

    // The contour, hence the shift, of each section.  The meshing takes the
    // strands in its own order (from the container the nearest first), so
    // section i need not be the strand of contour i.
    std::vector<double> shift(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<std::int32_t> contour_of_section(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        const contour::Grid2D& section = task.sections(i);
        std::int32_t found = 0;
        for (std::int32_t k = 1; k <= section.node_count && found == 0; ++k) {
            for (std::int32_t j = 1; j <= std::min<std::int32_t>(n, static_cast<std::int32_t>(task.contours.size())); ++j) {
                const contour::Contour2D& c = task.contours(j);
                if (c.points >= 1 && xy_distance(section.xy(k).x, section.xy(k).y, c.xy(1).x, c.xy(1).y) <= t) {
                    found = j;
                    break;
                }
            }
        }
        if (found == 0 || found > 5)
            platform::fatal_stop("SHIFT_SECTION_NODES: section " + std::to_string(i) +
                                 " shares no node with the first point of a contour");
        shift[static_cast<std::size_t>(i)] = slot_shift[found - 1];
        contour_of_section[static_cast<std::size_t>(i)] = found;
    }

    // The bottom plane, listed before anything moves.
    std::vector<std::int32_t> bottom;
    const double zmin = lowest_z(g);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        if (g.coord(i).z - t <= zmin)
            bottom.push_back(i);

    for (std::int32_t i = 1; i <= n - 1; ++i) {
        const contour::Grid2D& section = task.sections(i);
        std::vector<double> sx, sy;
        for (std::int32_t k = 1; k <= section.node_count; ++k) {
            sx.push_back(section.xy(k).x);
            sy.push_back(section.xy(k).y);
        }
        const PointIndex2D index(sx, sy);
        const double limit = zp + f32(0.01);
        for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
            Point3& p = g.coord(k);
            if (p.z > limit)
                continue;
            const std::int32_t q = index.first(p.x, p.y, t, [&](std::int32_t m) {
                return xy_distance(p.x, p.y, sx[static_cast<std::size_t>(m - 1)], sy[static_cast<std::size_t>(m - 1)]) <= t;
            });
            if (q != 0)
                p.z -= shift[static_cast<std::size_t>(i)];
        }
    }

    // Each strand's edge is rounded round its own contour, by its own shift:
    // the strand that moved down by R makes room for the rounding of its die
    // face.  The rounding of another strand's contour would drop that
    // strand's rim, which did not move, below the layer under it and fold
    // its last layer over.
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        const double R = shift[static_cast<std::size_t>(i)];
        const contour::Contour2D& c = task.contours(contour_of_section[static_cast<std::size_t>(i)]);
        for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
            Point3& p = g.coord(k);
            if (std::fabs(p.z - zp) > t || inside_code(g.nodeCode(k)))
                continue;
            const double dmin = nearest_point_distance(c, p.x, p.y);
            if (dmin <= R)
                p.z -= rounding(R, dmin, s);
        }
    }

    const double new_min = lowest_z(g);
    for (std::int32_t k : bottom)
        g.coord(k).z = new_min;
    return 0;
}

std::vector<double> die_face_planes(const ExtrusionTask& task)
{
    if (task.zone_count == 2)
        return {task.zone_plane(1)};
    if (task.zone_count == 3)
        return {task.zone_plane(2), task.zone_plane(1) - task.host_len16 * task.edge_scale};
    return {};
}

std::vector<bool> tilted_face_nodes(const Mesh3D& mesh)
{
    const Grid3D& g = mesh.grid;
    const double t = f32(0.001);
    std::vector<bool> tilted(static_cast<std::size_t>(g.nodeCount) + 1, false);
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& face = mesh.contElem(c);
        if (face.face > 2 || !g.is_wedge(face.elem))
            continue;
        double lo = 1.0e10, hi = -1.0e10;
        for (const std::int32_t slot : wedge_face_nodes(face.face)) {
            lo = std::min(lo, g.coord(g.node(slot, face.elem)).z);
            hi = std::max(hi, g.coord(g.node(slot, face.elem)).z);
        }
        if (hi - lo <= t)
            continue;
        for (const std::int32_t slot : wedge_face_nodes(face.face))
            tilted[static_cast<std::size_t>(g.node(slot, face.elem))] = true;
    }
    return tilted;
}

std::vector<double> unresolved_rounding_blend(const Mesh3D& mesh, const ExtrusionTask& task)
{
    const Grid3D& g = mesh.grid;
    const double t = f32(0.001);
    // The die faces: the planes ZONE_PLANE_CODES codes.
    const std::vector<double> planes = die_face_planes(task);
    const auto on_die_face = [&](double z) {
        return std::any_of(planes.begin(), planes.end(), [&](double p) { return std::fabs(z - p) <= t; });
    };
    std::vector<double> blend(static_cast<std::size_t>(g.nodeCount) + 1, 1.0);
    // The lowest top of the elements round each node: a node lies in the
    // opening of a plane through z, below the die, when one of its elements
    // lies wholly at or below z + t.
    std::vector<double> lowest_top(static_cast<std::size_t>(g.nodeCount) + 1, 1.0e10);
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        double top = -1.0e10;
        for (std::int32_t k = 1; k <= g.corners_of(e); ++k)
            top = std::max(top, g.coord(g.node(k, e)).z);
        for (std::int32_t k = 1; k <= (g.is_wedge(e) ? 15 : 10); ++k) {
            double& low = lowest_top[static_cast<std::size_t>(g.node(k, e))];
            low = std::min(low, top);
        }
    }
    const auto in_opening_below = [&](std::int32_t m, double z) {
        return g.coord(m).z < z - t && lowest_top[static_cast<std::size_t>(m)] <= z + t;
    };
    // The steepest face from each node down to the opening.
    std::vector<double> slope(static_cast<std::size_t>(g.nodeCount) + 1, -1.0);
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& face = mesh.contElem(c);
        if (face.face > 2 || !g.is_wedge(face.elem))
            continue;
        const auto slots = wedge_face_nodes(face.face);
        double lo = 1.0e10, hi = -1.0e10;
        for (const std::int32_t a : slots) {
            lo = std::min(lo, g.coord(g.node(a, face.elem)).z);
            hi = std::max(hi, g.coord(g.node(a, face.elem)).z);
        }
        if (hi - lo <= t)
            continue;
        for (const std::int32_t a : slots) {
            const std::int32_t k = g.node(a, face.elem);
            const Point3& p = g.coord(k);
            if (!on_die_face(p.z) || lowest_top[static_cast<std::size_t>(k)] <= p.z + t)
                continue;
            for (const std::int32_t b : slots) {
                const std::int32_t m = g.node(b, face.elem);
                if (!in_opening_below(m, p.z))
                    continue;
                const Point3& q = g.coord(m);
                const double d = xy_distance(p.x, p.y, q.x, q.y);
                double& most = slope[static_cast<std::size_t>(k)];
                most = std::max(most, d > 0.0 ? (p.z - q.z) / d : resolved_rounding_slope);
            }
        }
    }
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        const double s = slope[static_cast<std::size_t>(k)];
        if (s >= 0.0 && s < resolved_rounding_slope)
            blend[static_cast<std::size_t>(k)] = (s / resolved_rounding_slope) * (s / resolved_rounding_slope);
    }
    return blend;
}

std::int32_t RAISE_PLANE_NODES(Mesh3D& mesh, const ExtrusionTask& task, const contour::Contour2D& contour)
{
    Grid3D& g = mesh.grid;
    const double t = f32(0.001);
    // The third radius: the field after the two edge radii in the task record.
    const double R = task.section_factor;
    const double zp = task.zone_plane(1);
    const double s = task.edge_scale;
    if (R < f32(1.0e-5))
        return 0;
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        Point3& p = g.coord(k);
        if (std::fabs(p.z - zp) > t || inside_code(g.nodeCode(k)))
            continue;
        const double dmin = nearest_point_distance(contour, p.x, p.y);
        if (dmin > R)
            continue;
        p.z += rounding(R, dmin, s);
        if (g.nodeCode(k) == 8 || g.nodeCode(k) == 72)
            g.nodeCode(k) = static_cast<std::int8_t>(g.nodeCode(k) - 4);
    }
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        bool touches = false;
        for (std::int32_t k = 1; k <= 15 && !touches; ++k) {
            const Point3& p = g.coord(g.node(k, e));
            touches = p.z >= zp && nearest_point_distance(contour, p.x, p.y) <= t;
        }
        if (!touches)
            continue;
        for (std::int32_t k = 0; k < 3; ++k) {
            const double lower = g.coord(g.node(k + 1, e)).z, upper = g.coord(g.node(k + 4, e)).z;
            g.coord(g.node(k + 10, e)).z = (lower + upper) / 2.0;
        }
    }
    return 0;
}

}  // namespace kalvix::model
