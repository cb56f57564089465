// Advancing-front triangulation.
//
// The front is a closed counter-clockwise polygon, first the boundary corners.
// Each step selects the front vertex of least interior angle and either cuts it
// off with one triangle or places a new node in front of it (two triangles, the
// node takes the vertex's place).  Failed placements block vertices; when too
// many fail the cut-off angle is relaxed and finally a cut-off is forced; small
// fronts that keep failing are closed by a fan around their centroid.
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/triangulator.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>
#include <numbers>
#include <string>

namespace kalvix::contour {

using platform::round32;

namespace {

constexpr double pi = std::numbers::pi;

TriangulatorState& st() { return triangulator_state(); }

std::string boundary_text()
{
    return " (boundary of " + std::to_string(st().point_count) + " points)";
}

double distance(const Point2& a, const Point2& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

void release_front()
{
    TriangulatorState& s = st();
    s.front_xy.clear();
    s.front_node.clear();
    s.front_density.clear();
    s.front_angle.clear();
    s.front_blocked.clear();
}

}  // namespace

// Makes sure that one more node fits after count nodes. GROW_NODES sizes and copies by node_count,
// so count stands in for it during the call. The code and value arrays then follow the new length,
// because they share the node index.
void ROOM_FOR_NODE(TriGrid2D& grid, std::int32_t count)
{
    if (count < grid.xy.size())
        return;
    const std::int32_t kept = grid.node_count;
    grid.node_count = count;
    GROW_NODES(grid);
    grid.node_count = kept;
    grid.node_code.resize(grid.xy.size(), 0);
    grid.value.resize(grid.xy.size(), 0.0);
}

// Also leaves the new point in q[2], the centre of the window, so q no longer mirrors the front
// until the next FRONT_WINDOW.
void ADD_NODE(TriGrid2D& grid, double x, double y)
{
    ROOM_FOR_NODE(grid, grid.node_count);
    ++grid.node_count;
    grid.xy(grid.node_count) = Point2{x, y};
    st().q[2] = Point2{x, y};
}

// Writes only the three corner rows; any further rows of the element are left as they are.
void ADD_TRIANGLE(TriGrid2D& grid, std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (grid.element_count >= grid.connectivity.cols())
        GROW_ELEMENTS(grid);
    ++grid.element_count;
    grid.connectivity(1, grid.element_count) = a;
    grid.connectivity(2, grid.element_count) = b;
    grid.connectivity(3, grid.element_count) = c;
}

// The row count comes from nodes_per_element, which therefore has to be set before the first
// triangle is added. A full table of 800 elements grows to 1600.
void GROW_ELEMENTS(TriGrid2D& grid)
{
    const std::int32_t rows = grid.nodes_per_element;
    platform::Matrix1<std::int32_t> grown(rows, grid.element_count == 0 ? 800 : grid.element_count + 800);
    for (std::int32_t e = 1; e <= grid.element_count; ++e)
        for (std::int32_t r = 1; r <= rows; ++r)
            grown(r, e) = grid.connectivity(r, e);
    grid.connectivity = std::move(grown);
}

void GROW_NODES(TriGrid2D& grid)
{
    platform::Array1<Point2> grown(grid.node_count == 0 ? tri_capacity : grid.node_count + tri_capacity);
    for (std::int32_t i = 1; i <= grid.node_count; ++i)
        grown(i) = grid.xy(i);
    grid.xy = std::move(grown);
}

// Gives the counter-clockwise angle at point 0 from the ray towards point 1 to the ray towards
// point 2. The second ray is rotated so that the first lies on the x axis, and a negative result
// is moved up by a full turn. Rays to (1,0) and (0,-1) from the origin give 3 pi / 2.
double VEC_ANGLE(double x1, double y1, double x0, double y0, double x2, double y2)
{
    const double a1 = std::atan2(y1 - y0, x1 - x0);
    const double dx = x2 - x0;
    const double dy = y2 - y0;
    const double ca = std::cos(a1);
    const double sa = std::sin(a1);
    const double u = dx * ca + dy * sa;
    const double v = dy * ca - dx * sa;
    double angle = std::atan2(v, u);
    if (v < 0.0)
        angle += 2.0 * pi;
    return angle;
}

// Loads five consecutive front vertices centred on i, with wrap-around, as indices in w and as
// copied points in q. In a front of 4 the outer two coincide: for i = 1, w is 3, 4, 1, 2, 3. The
// window goes stale as soon as the front changes.
void FRONT_WINDOW(std::int32_t i)
{
    TriangulatorState& s = st();
    const std::int32_t k = s.front_size;
    s.w[2] = i;
    s.w[1] = i == 1 ? k : i - 1;
    s.w[3] = i == k ? 1 : i + 1;
    s.w[0] = s.w[1] == 1 ? k : s.w[1] - 1;
    s.w[4] = s.w[3] == k ? 1 : s.w[3] + 1;
    for (int m = 0; m < 5; ++m)
        s.q[static_cast<std::size_t>(m)] = s.front_xy(s.w[static_cast<std::size_t>(m)]);
}

// Clears the failure state after an accepted node. cut_limit is left alone, so a relaxation lasts
// until the end of the run.
void FRONT_RESET()
{
    TriangulatorState& s = st();
    s.fail_count = 0;
    s.insert_forced = false;
    s.cut_forced = false;
    for (std::int32_t i = 1; i <= s.front_size; ++i)
        s.front_blocked(i) = 0;
}

// Returns the least angle among unblocked vertices and leaves the window on that vertex. If all
// are blocked it returns 1000 and selected keeps its earlier value. Each refusal blocks one more
// vertex, so the loop ends.
double FRONT_SELECT()
{
    TriangulatorState& s = st();
    for (;;) {
        double theta = 1000.0;
        for (std::int32_t i = 1; i <= s.front_size; ++i) {
            if (s.front_angle(i) < theta && s.front_blocked(i) != 1) {
                theta = s.front_angle(i);
                s.selected = i;
            }
        }
        FRONT_WINDOW(s.selected);
        if (s.front_size <= 6 || s.cut_forced)
            return theta;
        // A refined reflex vertex close to the chord that a cut would create
        // keeps the vertex from being chosen.
        const Point2 m{(s.q[1].x + s.q[3].x) / 2.0, (s.q[1].y + s.q[3].y) / 2.0};
        bool refused = false;
        for (std::int32_t j = 1; j <= s.front_size && !refused; ++j) {
            bool in_window = false;
            for (std::int32_t wi : s.w)
                in_window = in_window || wi == j;
            if (in_window)
                continue;
            // The angle bound lies just above pi. With base size 1 and density 2 the vertex must
            // be within 0.3 of the chord's midpoint. The test on theta prevents an endless loop
            // once no unblocked vertex remains.
            if (s.front_density(j) >= 2.0 && s.front_angle(j) >= 3.200000047683716 &&
                round32(distance(m, s.front_xy(j))) <= 0.6 * s.base_size / s.front_density(j) && theta != 1000.0) {
                s.front_blocked(s.selected) = 1;
                refused = true;
            }
        }
        if (!refused)
            return theta;
    }
}

// Finds the smaller of the two angles that the cut-off triangle would have at the neighbours; the
// third is the front angle itself.
double CUT_MIN_ANGLE()
{
    const TriangulatorState& s = st();
    const Point2 &q2 = s.q[1], &q3 = s.q[2], &q4 = s.q[3];
    const double at_q4 = VEC_ANGLE(q2.x, q2.y, q4.x, q4.y, q3.x, q3.y);
    const double at_q2 = VEC_ANGLE(q3.x, q3.y, q2.x, q2.y, q4.x, q4.y);
    return at_q2 <= at_q4 ? at_q2 : at_q4;
}

// Codes 0, 1 and 4 lead to a cut, the others to an insertion. The order of the tests sets the
// priority: a forced cut beats a forced insertion, and both beat the angle limits.
std::int32_t FRONT_CLASSIFY(double theta)
{
    TriangulatorState& s = st();
    if (s.cut_forced)
        return 1;
    if (s.insert_forced)
        return 2;
    if (theta > s.wide_limit)
        return 3;
    if (theta < s.narrow_limit)
        return 4;
    // Nodes up to corner_count are boundary corners, so a cut here would join two of them by an
    // inner edge. The raised density also divides this vertex's INSERT_COST by 1.2, and it is
    // raised again each time this case is reached.
    if (s.front_size >= 7 && s.front_node(s.w[1]) <= s.corner_count && s.front_node(s.w[3]) <= s.corner_count) {
        s.front_density(s.selected) *= 1.2000000476837158;
        return 5;
    }
    if (CUT_MIN_ANGLE() < s.cut_limit)
        return 6;
    return 0;
}

void FRONT_CUT(TriGrid2D& grid)
{
    TriangulatorState& s = st();
    const Point2 &q1 = s.q[0], &q2 = s.q[1], &q4 = s.q[3], &q5 = s.q[4];
    ADD_TRIANGLE(grid, s.front_node(s.w[2]), s.front_node(s.w[3]), s.front_node(s.w[1]));
    // Front angles are taken from the next vertex to the previous one. They must be updated before
    // the arrays close up, because w holds indices from before the removal.
    s.front_angle(s.w[1]) = VEC_ANGLE(q4.x, q4.y, q2.x, q2.y, q1.x, q1.y);
    s.front_angle(s.w[3]) = VEC_ANGLE(q5.x, q5.y, q4.x, q4.y, q2.x, q2.y);
    const std::int32_t removed = s.selected;
    const bool was_last = removed == s.front_size;
    --s.front_size;
    for (std::int32_t i = removed; i <= s.front_size; ++i) {
        s.front_xy(i) = s.front_xy(i + 1);
        s.front_node(i) = s.front_node(i + 1);
        s.front_density(i) = s.front_density(i + 1);
        s.front_angle(i) = s.front_angle(i + 1);
        s.front_blocked(i) = s.front_blocked(i + 1);
    }
    // Both neighbours have new angles and get another chance. After the shift the next vertex sits
    // at the removed index, or at 1 if the last was removed.
    s.front_blocked(was_last ? 1 : removed) = 0;
    s.front_blocked(removed == 1 ? s.front_size : removed - 1) = 0;
    s.cut_forced = false;
}

// Lower is better: an angle near 0.55 pi, edges of similar length and a high density. An angle of
// pi / 2 with edges 2 and 1 at density 1 costs 0.05 pi * 2, about 0.31. The edge lengths come from
// q, so the window must already be centred on i.
double INSERT_COST(std::int32_t i)
{
    const TriangulatorState& s = st();
    double r = distance(s.q[2], s.q[3]) / distance(s.q[2], s.q[1]);
    if (r < 1.0)
        r = 1.0 / r;
    return std::fabs(0.550000011920929 * pi - s.front_angle(i)) * r / s.front_density(i);
}

// The vertex chosen by FRONT_SELECT is only a starting point; any unblocked vertex that is not
// reflex and costs no more replaces it, a later one winning a tie.
void FRONT_SELECT_INSERT()
{
    TriangulatorState& s = st();
    double best = INSERT_COST(s.selected);
    for (std::int32_t i = 1; i <= s.front_size; ++i) {
        if (s.front_blocked(i) == 1 || s.front_angle(i) > pi)
            continue;
        FRONT_WINDOW(i);
        const double cost = INSERT_COST(i);
        if (cost <= best) {
            s.selected = i;
            best = cost;
        }
    }
    // The search moved the window, and both the placement and FRONT_INSERT need it on the chosen
    // vertex.
    FRONT_WINDOW(s.selected);
}

// Fills the corner with two triangles and puts the new node in the vertex's slot, so the front
// keeps its length. The old node number is used for the triangles before it is overwritten; the
// caller sets the density.
void FRONT_INSERT(TriGrid2D& grid, double x, double y)
{
    TriangulatorState& s = st();
    const Point2 q1 = s.q[0], q2 = s.q[1], q4 = s.q[3], q5 = s.q[4];
    ADD_NODE(grid, x, y);
    const std::int32_t n = grid.node_count;
    ADD_TRIANGLE(grid, s.front_node(s.w[1]), s.front_node(s.w[2]), n);
    ADD_TRIANGLE(grid, s.front_node(s.w[2]), s.front_node(s.w[3]), n);
    s.front_angle(s.w[1]) = VEC_ANGLE(x, y, q2.x, q2.y, q1.x, q1.y);
    s.front_angle(s.w[3]) = VEC_ANGLE(q5.x, q5.y, q4.x, q4.y, x, y);
    s.front_angle(s.w[2]) = VEC_ANGLE(q4.x, q4.y, x, y, q2.x, q2.y);
    s.front_node(s.w[2]) = n;
    s.front_xy(s.w[2]) = Point2{x, y};
}

void FRONT_CLOSE_CHECK(const TriWork2D& work)
{
    TriangulatorState& s = st();
    std::int32_t on_boundary = 0;
    platform::Array1<std::int32_t> remembered(s.front_size, 1);
    for (std::int32_t i = 1; i <= s.front_size; ++i) {
        const Point2& p = s.front_xy(i);
        for (std::int32_t j = 1; j <= work.point_count; ++j) {
            // Exact comparison works because front corners are copies of boundary points.
            if (work.boundary_xy(j).x == p.x && work.boundary_xy(j).y == p.y) {
                ++on_boundary;
                remembered(i) = 0;
                break;
            }
        }
    }
    if (on_boundary == 4 || on_boundary == 5)
        s.insert_forced = true;
    // With a single inner vertex left, only that one is blocked and the boundary vertices become
    // free, whatever earlier failures had set.
    if (on_boundary == s.front_size - 1)
        for (std::int32_t i = 1; i <= s.front_size; ++i)
            s.front_blocked(i) = remembered(i);
}

void FRONT_FAN_CLOSE(TriGrid2D& grid)
{
    TriangulatorState& s = st();
    double sx = 0.0, sy = 0.0;
    for (std::int32_t i = 1; i <= s.front_size; ++i) {
        sx += s.front_xy(i).x;
        sy += s.front_xy(i).y;
    }
    ADD_NODE(grid, sx / s.front_size, sy / s.front_size);
    const std::int32_t n = grid.node_count;
    for (std::int32_t i = 1; i <= s.front_size; ++i)
        ADD_TRIANGLE(grid, s.front_node(i), s.front_node(i == s.front_size ? 1 : i + 1), n);
}

void TRI_FRONT(std::int32_t orientation, double base_size, TriWork2D& work)
{
    TriangulatorState& s = st();
    TriGrid2D& grid = work.grid;
    const std::int32_t n = work.corner_count;
    const std::int32_t p = work.point_count;
    s.corner_count = n;
    s.point_count = p;
    if (n < 3)
        platform::fatal_stop("Contour meshing: a boundary of " + std::to_string(n) +
                             " corners cannot be triangulated" + boundary_text());
    s.narrow_limit = 1.2217304972019767;
    s.wide_limit = 1.5533429885018721;
    s.cut_limit = 0.5235987912027583;
    s.base_size = base_size;
    SET_GEOM_TOL(base_size);

    s.front_xy = platform::Array1<Point2>(n);
    s.front_node = platform::Array1<std::int32_t>(n);
    s.front_density = platform::Array1<double>(n);
    s.front_angle = platform::Array1<double>(n);
    s.front_blocked = platform::Array1<std::int32_t>(n);
    for (std::int32_t i = 1; i <= n; ++i) {
        // Only odd boundary points, the corners, enter the front, and both directions end at point
        // 1. With 8 points, orientation 0 takes 3, 5, 7, 1 and any other value 7, 5, 3, 1.
        std::int32_t j = p + 1 - 2 * i;
        if (orientation == 0)
            j = 2 * i + 1 > p ? 1 : 2 * i + 1;
        s.front_xy(i) = work.boundary_xy(j);
        s.front_density(i) = work.point_density(j);
        s.front_node(i) = i;
    }
    grid.node_count = 0;
    grid.element_count = 0;
    grid.nodes_per_element = 6;
    // Corners become nodes 1 to n in front order, which front_node already assumes and
    // FRONT_CLASSIFY relies on.
    for (std::int32_t i = 1; i <= n; ++i)
        ADD_NODE(grid, s.front_xy(i).x, s.front_xy(i).y);
    s.front_size = n;
    s.selected = 1;
    FRONT_RESET();
    for (std::int32_t i = 1; i <= n; ++i) {
        FRONT_WINDOW(i);
        s.front_angle(i) = VEC_ANGLE(s.q[3].x, s.q[3].y, s.q[2].x, s.q[2].y, s.q[1].x, s.q[1].y);
    }

    // Cuts, insertions and failed placements all count as steps.
    for (std::int64_t steps = 0;; ++steps) {
        if (steps == s.step_limit)
            platform::fatal_stop("Contour meshing: the advancing front did not close after " +
                                 std::to_string(s.step_limit) + " steps" + boundary_text());
        if (s.front_size <= 3) {
            ADD_TRIANGLE(grid, s.front_node(1), s.front_node(2), s.front_node(3));
            break;
        }
        if (s.front_size == 4 || s.front_size == 5)
            FRONT_CLOSE_CHECK(work);
        const double theta = FRONT_SELECT();
        const std::int32_t code = FRONT_CLASSIFY(theta);
        if (code == 0 || code == 1 || code == 4) {
            FRONT_CUT(grid);
            continue;
        }
        FRONT_SELECT_INSERT();
        double rho = 0.0, x = 0.0, y = 0.0;
        FRONT_NEW_POINT(work, rho, x, y);
        // A rho of zero means that no node could be placed; otherwise it is the density of the new
        // node.
        if (rho != 0.0) {
            FRONT_INSERT(grid, x, y);
            s.front_density(s.selected) = rho;
            FRONT_RESET();
            continue;
        }
        ++s.fail_count;
        if (s.front_size <= 6) {
            if (s.fail_count >= 10) {
                FRONT_FAN_CLOSE(grid);
                break;
            }
            s.front_blocked(s.selected) = 1;
        } else if (s.fail_count < s.front_size / 2) {
            s.front_blocked(s.selected) = 1;
        } else {
            // Relax: lower the cut-off limit once, then force a cut-off.
            if (s.cut_limit > 0.4363323338045284) {
                s.cut_limit -= 0.10000000149011612;
                s.fail_count = 0;
            } else {
                s.cut_forced = true;
            }
            for (std::int32_t i = 1; i <= s.front_size; ++i)
                s.front_blocked(i) = 0;
        }
    }
    release_front();
}

}  // namespace kalvix::contour
