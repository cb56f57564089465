// 3D mesh services for the host.
#include "kalvix/model/host_services.hpp"

#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace kalvix::model {

using elements::ContourPointValues;
using platform::f32;

namespace {

double xy_distance(double x, double y, const contour::Point2& p)
{
    // Only x and y count, so nodes stacked at different heights over one contour point all match
    // it; callers that care about height test z themselves.
    return std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y));
}

// The first contour point within `reach` of (x, y), 0 when there is none.
std::int32_t first_point_within(const contour::Contour2D& contour, double x, double y, double reach)
{
    // The lowest-numbered point in reach wins, even when a later one is nearer. Points count from
    // 1, which leaves 0 free to mean no match.
    for (std::int32_t j = 1; j <= contour.points; ++j)
        if (xy_distance(x, y, contour.xy(j)) <= reach)
            return j;
    return 0;
}

// The point values must cover every point of the contour.
void check_values(const char* routine, const contour::Contour2D& contour, const ContourPointValues& v)
{
    const std::ptrdiff_t n = contour.points;
    const std::ptrdiff_t sizes[] = {contour.xy.size(), v.length.size(), v.angle.size(), v.dir_x.size(),
                                    v.dir_y.size(),    v.offset.size(), v.given_mark.size()};
    // Arrays longer than the contour pass; only a shorter one stops the call, before the loops
    // index it by point number.
    for (std::ptrdiff_t size : sizes)
        if (size < n)
            platform::fatal_stop(std::string(routine) + ": the contour has " + std::to_string(n) +
                                 " points but its point values hold " + std::to_string(size));
}

// 73 is 9 plus the 64 that marks a vertex node, so corner and mid-side nodes both count as contact
// nodes.
bool contact_code(std::int8_t code) { return code == 9 || code == 73; }

// In C++ -1 % 2 is -1, so the test against 0 also accepts the mark -1 of a filled point. That lets
// the next pass walk over a filled gap and reach the one after it.
bool given(std::int32_t mark) { return mark % 2 != 0; }

// One pass of INTERPOL: fills the first gap and tells whether there was one.
bool fill_first_gap(const contour::Contour2D& contour, ContourPointValues& v)
{
    const std::int32_t n = contour.points;
    std::int32_t a = 0, b = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!given(v.given_mark(i)))
            continue;
        if (a == 0) {
            a = i;
            continue;
        }
        // Neighbouring given points leave nothing to fill, so the search moves on from the later
        // one. With only points 1 and n given, the pair is not taken as a gap either. For given
        // points 1, 2 and 5 of 6, a advances to 2 and b becomes 5, so 3 and 4 are filled.
        if (i == a + 1 || (a == 1 && i == n)) {
            a = i;
            continue;
        }
        b = i;
        break;
    }
    if (b == 0)
        return false;
    auto step = [&](std::int32_t k) {
        const contour::Point2 p = contour.xy(k), q = contour.xy(k + 1);
        return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
    };
    double total = 0.0;
    for (std::int32_t k = a; k < b; ++k)
        total += step(k);
    const double length_a = v.length(a), length_b = v.length(b);
    const double angle_a = v.angle(a), angle_b = v.angle(b);
    double s = 0.0;
    // The last round writes point b itself: s has then reached total, so b keeps its values up to
    // rounding, but its mark becomes -1. With steps of 1, 1 and 2 and lengths 3 at a and 7 at b,
    // the points after a get 4, 5 and 7.
    for (std::int32_t k = a; k < b; ++k) {
        s += step(k);
        v.length(k + 1) = length_a + (length_b - length_a) * s / total;
        v.angle(k + 1) = angle_a + (angle_b - angle_a) * s / total;
        v.given_mark(k + 1) = -1;
    }
    return true;
}

// Node -> the elements that hold it among their first `nodes` entries.
std::vector<std::vector<std::int32_t>> elements_of_nodes(const Grid3D& g)
{
    std::vector<std::vector<std::int32_t>> of(static_cast<std::size_t>(g.nodeCount) + 1);
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        // A wedge has 15 nodes and any other element 10, so the entries of a tetrahedron beyond
        // its tenth are not read.
        const std::int32_t nodes = g.is_wedge(e) ? 15 : 10;
        for (std::int32_t k = 1; k <= nodes; ++k)
            of[static_cast<std::size_t>(g.node(k, e))].push_back(e);
    }
    return of;
}

// The corner pair of each mid-side node 7..15 of the wedge.
constexpr std::int32_t wedge_edges[9][2] = {{1, 3}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 6}, {4, 5}, {5, 6}};

// Row m of wedge_edges belongs to local node m + 7. Corners are only read, so the result does not
// depend on the order of the edges.
void centre_mid_nodes(Grid3D& g, std::int32_t e)
{
    for (std::int32_t m = 0; m < 9; ++m) {
        const Point3 a = g.coord(g.node(wedge_edges[m][0], e));
        const Point3 b = g.coord(g.node(wedge_edges[m][1], e));
        g.coord(g.node(m + 7, e)) = {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
    }
}

}  // namespace

void INTERPOL(const contour::Contour2D& contour, ContourPointValues& values)
{
    platform::guarded_entry("INTERPOL", [&] {
        check_values("INTERPOL", contour, values);
        // A pass closes one whole gap, however many points it spans, and the loop ends at the
        // first pass that finds none.
        for (int pass = 1; pass <= 33; ++pass)
            if (!fill_first_gap(contour, values))
                break;
    });
}

// Reads length and angle, so gaps in them have to be filled by INTERPOL first. The direction and
// offset it writes are what UGOL_TORM_3D moves nodes by; a contour point that no contact node
// meets keeps its earlier ones.
void AXAY(const Mesh3D& mesh, const contour::Contour2D& contour, ContourPointValues& values, const double& zref)
{
    platform::guarded_entry("AXAY", [&] {
        check_values("AXAY", contour, values);
        const Grid3D& g = mesh.grid;
        const double reach = f32(0.001);
        const double pi = f32(3.1416);
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            const Point3 p = g.coord(i);
            if (!contact_code(g.nodeCode(i)) || std::fabs(p.z - zref) > reach)
                continue;
            const std::int32_t j = first_point_within(contour, p.x, p.y, reach);
            if (j == 0)
                continue;
            const std::int32_t s = g.surfIndex(i);
            // During the build surfIndex holds a node mark of 0, 1 or 2, which could pass as a
            // record number. Requiring the record to name node i back catches such a leftover
            // mark.
            if (s < 1 || s > mesh.surfCount || mesh.surfNode(s).node != i)
                platform::fatal_stop("AXAY: contact node " + std::to_string(i) +
                                     " has no surface node record (the model's topology is not built)");
            values.dir_x(j) = mesh.surfNode(s).nx;
            values.dir_y(j) = mesh.surfNode(s).ny;
            // The angle is in degrees: length 10 at 30 degrees gives an offset of about 5.
            values.offset(j) = values.length(j) * std::sin(values.angle(j) * pi / 180.0);
        }
    });
}

void UGOL_TORM_3D(Mesh3D& mesh, const contour::Contour2D& contour, const ContourPointValues& values,
                  const double& zref)
{
    platform::guarded_entry("UGOL_TORM_3D", [&] {
        check_values("UGOL_TORM_3D", contour, values);
        Grid3D& g = mesh.grid;
        const double tol = f32(0.01);
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            const std::int8_t code = g.nodeCode(i);
            if (code != 7 && code != 9 && code != 71 && code != 73)
                continue;
            Point3& p = g.coord(i);
            const std::int32_t j = first_point_within(contour, p.x, p.y, tol);
            if (j == 0)
                continue;
            const double length = values.length(j);
            // A length of zero or less makes the two limits meet or cross, so every node is
            // skipped and the division by length below is never reached.
            if (p.z <= tol + (zref - length) || p.z > zref + tol)
                continue;
            // With zref 50 and length 10, a node at z 45 gets f = 0.5 and moves by half the
            // offset.
            double f = std::fabs(1.0 - (zref - p.z) / length);
            if (f <= tol)
                f = 0.0;
            p.x += values.dir_x(j) * values.offset(j) * f;
            p.y += values.dir_y(j) * values.offset(j) * f;
        }
    });
}

// Nodes are matched by their current x and y, so one that UGOL_TORM_3D has already shifted more
// than 0.001 off its contour point is no longer found at that point. The nominal length divides
// and must not be zero.
void GRD3D_COR_PJS(const contour::Contour2D& contour, const ContourPointValues& values, Mesh3D& mesh,
                   const double& zstart, const double& nominal)
{
    platform::guarded_entry("GRD3D_COR_PJS", [&] {
        check_values("GRD3D_COR_PJS", contour, values);
        Grid3D& g = mesh.grid;
        const std::vector<std::vector<std::int32_t>> elements = elements_of_nodes(g);
        const double reach = f32(0.001);
        const double end = zstart + nominal;
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            if (!contact_code(g.nodeCode(i)))
                continue;
            Point3& p = g.coord(i);
            const std::int32_t j = first_point_within(contour, p.x, p.y, reach);
            // The shift fades linearly to nothing at the end plane. With zstart 20, nominal 10 and
            // local length 8, a node at z 20 goes to 22, one at 25 to 26, and one at 30 stays,
            // leaving a band 8 long.
            if (j != 0)
                p.z = p.z + ((end - p.z) / nominal) * (nominal - values.length(j));
            // This runs for contact nodes without a contour point too. A mid-side node of a wedge
            // loses its own shift here and takes the middle of its edge, so its final height
            // follows from the corners.
            for (std::int32_t e : elements[static_cast<std::size_t>(i)])
                if (g.is_wedge(e))
                    centre_mid_nodes(g, e);
        }
    });
}

void FIND_NOD_CONT(const contour::Contour2D& contour, const double& x, const double& y, std::int32_t& point)
{
    platform::guarded_entry("FIND_NOD_CONT", [&] {
        if (contour.xy.size() < contour.points)
            platform::fatal_stop("FIND_NOD_CONT: the contour has " + std::to_string(contour.points) +
                                 " points but holds " + std::to_string(contour.xy.size()));
        point = 0;
        // The start value is also a limit: a point farther away than this is not chosen. Using <=
        // below is what gives a tie to the later point, the opposite of first_point_within.
        double best = 1.0e10;
        for (std::int32_t j = 1; j <= contour.points; ++j) {
            const double d = xy_distance(x, y, contour.xy(j));
            if (d <= best) {
                point = j;
                best = d;
            }
        }
    });
}

}  // namespace kalvix::model
