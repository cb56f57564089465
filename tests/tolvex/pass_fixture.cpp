/*
 * Builds structured triangle meshes of a drawing pass for the tests and turns solver input and
 * results into and out of their stored form. The geometry first becomes a profile of axial
 * stations and radii; rows of corner nodes are laid on it, then each cell is split into two
 * triangles, which create their mid-side nodes on demand. Corner nodes therefore precede all
 * mid-side nodes, and a node's number is its position in the list, counted from 1.
 */
#include "pass_fixture.hpp"

#include "platform/binio.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace tolvex_fixture {

namespace {

enum class Zone { entry, die, exit };

// y and r run in parallel, one entry per corner row; a piece of zero length adds no station, so no
// two rows coincide.
struct Profile {
    std::vector<double> y;   // axial stations of the corner rows
    std::vector<double> r;   // outer radius at each station
    double die_start = 0.0;  // contact from the cone start ...
    double die_end = 0.0;    // ... to the end of the bearing
};

Profile make_profile(const PassGeometry& g)
{
    const double r0 = g.d0 / 2.0, r1 = g.d1 / 2.0;
    const double slope = std::tan(g.die_angle_deg * std::numbers::pi / 180.0);
    // A zero angle or no reduction gives no cone and avoids the division by zero. Radii 2 and 1
    // with slope 0.5 give a cone 2 long.
    const double cone = (slope > 0.0 && r0 > r1) ? (r0 - r1) / slope : 0.0;
    struct Piece {
        double length, r_from, r_to;
    };
    const Piece pieces[4] = {{g.entry_length, r0, r0}, {cone, r0, r1}, {g.bearing, r1, r1}, {g.exit_length, r1, r1}};

    Profile p;
    double y = g.y_start;
    p.y.push_back(y);
    p.r.push_back(r0);
    for (int k = 0; k < 4; ++k) {
        const Piece& piece = pieces[k];
        // Both die limits are set outside the length test, so they hold even when the cone or the
        // bearing has no length.
        if (k == 1)
            p.die_start = y;
        if (piece.length > 0.0) {
            // Rounds up so that a step does not exceed h; the 1e-9 keeps rounding noise from
            // adding one. Length 3 with h = 0.5 gives 6 steps, 3.2 gives 7.
            const int n = std::max(1, static_cast<int>(std::ceil(piece.length / g.h - 1e-9)));
            for (int i = 1; i <= n; ++i) {
                const double t = static_cast<double>(i) / n;
                p.y.push_back(y + piece.length * t);
                p.r.push_back(piece.r_from + (piece.r_to - piece.r_from) * t);
            }
            y += piece.length;
        }
        if (k == 2)
            p.die_end = y;
    }
    return p;
}

}  // namespace

// The shear is h[2]; the other three enter by their differences. {-0.5, 1, 0, -0.5} gives sqrt(2/3
// * 4.5), about sqrt(3).
double strain_from_components(const std::array<double, 4>& h)
{
    // Rounded to single precision on purpose: the tests compare to 1e-12, finer than the gap to
    // the double 2/3.
    const double c = static_cast<double>(static_cast<float>(2.0 / 3.0));
    return std::sqrt(c * ((h[0] - h[1]) * (h[0] - h[1]) + (h[1] - h[3]) * (h[1] - h[3]) +
                          (h[3] - h[0]) * (h[3] - h[0])) +
                     4.0 * h[2] * h[2]);
}

SolverMaterial test_material()
{
    SolverMaterial m;
    m.law = 3;
    m.c = {100.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    m.d = {7800.0, 460.0, 50.0, 0.0, 0.0, 0.0};
    return m;
}

SolverInput drawing_pass(const PassGeometry& g)
{
    const Profile prof = make_profile(g);
    const int nr = g.nr;
    const int ny = static_cast<int>(prof.y.size()) - 1;
    const double r1 = g.d1 / 2.0;

    SolverInput p;
    p.friction = g.friction;
    p.materials = {g.material};
    p.heat = {5000.0, 20.0, 20.0, 0.0, prof.die_start, prof.die_end, g.temperature};

    // Slope of the outer radius in the axial interval that starts at station j.
    auto slope_at = [&](int j) {
        // The last row has no interval ahead of it and uses the one before.
        const int k = std::min(j, ny - 1);
        return (prof.r[static_cast<std::size_t>(k) + 1] - prof.r[static_cast<std::size_t>(k)]) /
               (prof.y[static_cast<std::size_t>(k) + 1] - prof.y[static_cast<std::size_t>(k)]);
    };

    // Node code from the position on the doubled grid (I = 0..2nr, J = 0..2ny).
    auto code_at = [&](int I, int J, double y, bool corner) {
        // The order of the tests decides where boundaries meet: exit before axis, axis before
        // outer surface, outer surface before entry.
        int code = 0;
        if (J == 2 * ny)
            code = 10;
        else if (I == 0)
            code = 5;
        else if (I == 2 * nr)
            code = (y >= prof.die_start - 1e-12 && y <= prof.die_end + 1e-12) ? 9 : g.held_cylinders ? 8 : 1;
        else if (J == 0)
            code = 1;
        // A corner at the exit gets 74, an interior corner 64.
        return corner ? code + 64 : code;
    };

    // Keeps the volume flux equal in all sections: at R = 2 and r1 = 1, vy is a quarter of v_exit.
    // vx is zero on the axis and follows the surface slope at x = R. Needs n.x set beforehand.
    auto starting_state = [&](SolverInputNode& n, double R, double slope) {
        n.vy = g.v_exit * (r1 / R) * (r1 / R);
        n.vx = (n.x / R) * slope * n.vy;
        n.temp = g.temperature;
    };

    // Corner nodes, row by row from the entry.
    auto corner_id = [&](int i, int j) { return j * (nr + 1) + i + 1; };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nr; ++i) {
            SolverInputNode n;
            const double R = prof.r[static_cast<std::size_t>(j)];
            n.x = R * i / nr;
            n.y = prof.y[static_cast<std::size_t>(j)];
            n.code = code_at(2 * i, 2 * j, n.y, true);
            starting_state(n, R, slope_at(j));
            p.nodes.push_back(n);
        }
    // Taken while the list still holds corners only.
    p.vertex_count = static_cast<std::int32_t>(p.nodes.size());

    // Mid-side nodes at the middle of their edges, numbered as they are met.
    std::map<std::pair<int, int>, int> edge_node;
    // The key ignores direction, because neighbouring triangles run along their common edge in
    // opposite senses and must share one node.
    auto mid = [&](int a, int b, int ia, int ja, int ib, int jb) {
        const auto key = std::minmax(a, b);
        const auto it = edge_node.find(key);
        if (it != edge_node.end())
            return it->second;
        const SolverInputNode& na = p.nodes[static_cast<std::size_t>(a - 1)];
        const SolverInputNode& nb = p.nodes[static_cast<std::size_t>(b - 1)];
        SolverInputNode n;
        n.x = (na.x + nb.x) / 2.0;
        n.y = (na.y + nb.y) / 2.0;
        // On the doubled grid the midpoint of 2ia and 2ib is ia + ib.
        n.code = code_at(ia + ib, ja + jb, n.y, false);
        // An edge in the last row has ja = jb = ny; j is then ny - 1 and t is 1.
        const int j = std::min(std::min(ja, jb), ny - 1);
        const double t = (n.y - prof.y[static_cast<std::size_t>(j)]) /
                         (prof.y[static_cast<std::size_t>(j) + 1] - prof.y[static_cast<std::size_t>(j)]);
        const double R = prof.r[static_cast<std::size_t>(j)] +
                         t * (prof.r[static_cast<std::size_t>(j) + 1] - prof.r[static_cast<std::size_t>(j)]);
        starting_state(n, R, slope_at(j));
        // The push may move the list, so na and nb must not be used after it.
        p.nodes.push_back(n);
        const int id = static_cast<int>(p.nodes.size());
        edge_node.emplace(key, id);
        return id;
    };

    struct Corner {
        int i, j;
    };
    auto add_triangle = [&](Corner c1, Corner c2, Corner c3) {
        const int n1 = corner_id(c1.i, c1.j), n2 = corner_id(c2.i, c2.j), n3 = corner_id(c3.i, c3.j);
        // Local node 4 lies on edge 3-1, 5 on 1-2 and 6 on 2-3.
        const int n4 = mid(n3, n1, c3.i, c3.j, c1.i, c1.j);
        const int n5 = mid(n1, n2, c1.i, c1.j, c2.i, c2.j);
        const int n6 = mid(n2, n3, c2.i, c2.j, c3.i, c3.j);
        p.elements.push_back({n1, n2, n3, n4, n5, n6});
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nr; ++i) {
            const Corner a{i, j}, b{i + 1, j}, c{i + 1, j + 1}, d{i, j + 1};
            // The diagonal alternates from cell to cell; both splits list their corners
            // counterclockwise.
            if ((i + j) % 2 == 0) {
                add_triangle(a, b, c);
                add_triangle(a, c, d);
            } else {
                add_triangle(a, b, d);
                add_triangle(b, c, d);
            }
        }
    return p;
}

std::string input_form_bytes(const SolverInput& p)
{
    platform::BinaryWriter w;
    exchange::write_solver_input(w, p);
    return w.contents();
}

void write_input_form(const SolverInput& p, const std::string& path)
{
    platform::BinaryWriter w(path);
    exchange::write_solver_input(w, p);
    w.close();
}

bool parse_result_form(const std::string& bytes, SolverResult& out)
{
    platform::BinaryReader in = platform::BinaryReader::over_bytes("solver.tmp", bytes, platform::OnError::flag);
    return exchange::read_solver_result(in, out);
}

}  // namespace tolvex_fixture
