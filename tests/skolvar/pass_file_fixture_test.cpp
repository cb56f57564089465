// The viewer's pass file of the tests, tests/data/skolvar/visual.tmp: one
// drawing pass of a 2 mm wire drawn to 1.7 mm, laid out as the drawing
// application writes its viewer files (workpiece, die and material-line grid),
// on coarse meshes so that the file stays small.  The file is what the writer
// of the form makes of this pass; RECORD_GOLDEN=1 writes it again.
#include "exchange/viewer_file.hpp"

#include "support/golden.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Builds a wire, a die and a flat grid from closed formulas and compares the file written from
// them with the stored one byte for byte. The profile functions give the radii, from which
// grid_mesh makes a flat section; the value functions supply the numbers for each node, and
// revolve turns section and values into a body. write_pass_file scales the three bodies by the
// wire's extent and hands them to the writer. Any change to a constant, a formula or the order of
// nodes can change the bytes.
constexpr double R0 = 1.0, R1 = 0.85;  // wire radius in and out, mm
constexpr double Y0 = -3.0, Y1 = 3.0;  // axial extent of the deformation zone, mm
constexpr double DIE_Y0 = -1.6, DIE_Y1 = 1.0, DIE_R = 2.0;
constexpr int STEPS = 12;
// A half turn to seven decimals. The swept coordinates depend on these digits, so std::numbers::pi
// is not a neutral replacement.
constexpr double SWEEP = 3.1415926;

// Constant up to y = -1, then a straight cone to R1 at y = 0.5: at y = -0.25 the radius is 1 -
// 0.15 * 0.75 / 1.5 = 0.925.
double wire_radius(double y)
{
    if (y <= -1.0)
        return R0;
    if (y >= 0.5)
        return R1;
    return R0 + (R1 - R0) * (y + 1.0) / 1.5;
}

// Follows the wire surface from y = -1 onwards and widens ahead of it: at y = -1.6 the radius is 1
// + 0.4 * 0.6 = 1.24.
double die_inner(double y) { return y >= -1.0 ? wire_radius(y) : R0 + 0.4 * (-1.0 - y); }

// Share of the reduction already done, held between 0 and 1: 0.5 at y = -0.25.
double progress(double y) { return std::min(1.0, std::max(0.0, (y + 1.0) / 1.5)); }

// The 15 workpiece values in file order at the fraction `frac` of the radius.
std::vector<double> wire_values(double frac, double y)
{
    const double pi = std::numbers::pi;
    const double r = wire_radius(y);
    const double p = progress(y);
    // Keeps the volume flow constant: speed times radius squared stays 500, so the wire leaves at
    // 500 / 0.85² = 692.04.
    const double vy = 500.0 * std::pow(R0 / r, 2);
    // The bounds must match those of wire_radius; outside the cone the radius does not change and
    // the radial speed is 0.
    const double slope = y <= -1.0 || y >= 0.5 ? 0.0 : (R1 - R0) / 1.5;
    const double vx = vy * slope * frac;
    const double strain = 2.0 * std::log(R0 / r) * (1.0 + 0.3 * frac * frac);
    const double ti = 300.0 + 200.0 * strain;
    const double t = 20.0 + 80.0 * p + 20.0 * p * frac * frac;
    // The strict bounds give an exact 0 outside the cone, where sin(pi) in floating point would
    // leave a tiny remainder.
    const double h = 0.0 < p && p < 1.0 ? 4.0 * std::sin(pi * p) * (1.0 + frac) : 0.0;
    const double s0 = -150.0 * std::sin(pi * p) + 100.0 * p * frac;
    const double lim = 1.5 - 0.3 * frac;
    // The order is fixed by the file, and write_pass_file also picks values for the grid by their
    // index. Dividing by ti is possible everywhere because the strain is never negative here,
    // which keeps ti at 300 or more.
    return {vx,     vy,          0.1 * strain,   1.7321 * ti, t,          0.5773338721782807 * strain,
            0.3 * strain * frac, strain, -0.1 * strain * frac, 0.5773338721782807 * lim,
            s0,     s0 - 50.0 * frac, s0 + 80.0, s0 / ti, 577.3338721782807 * h};
}

std::vector<double> die_values(double x, double y)
{
    // Highest on the inner face and falling off exponentially with the distance from it; on that
    // face the value rises from 20 to 80 along the cone.
    const double t = 20.0 + 60.0 * std::exp(-2.0 * (x - die_inner(y))) * progress(y);
    return {0.0, 0.0, 0.0, 1.7321, t, 0.0};
}

struct Vertex {
    double x, y, z;
    std::vector<double> values;
};

struct Body {
    std::vector<Vertex> vertices;
    std::vector<std::vector<int>> faces;  // 0-based
};

// A flat mesh in (radius, y). The entry of ij at an index gives the column and row of the node at
// the same index, and contour lists the boundary nodes once around, without repeating the first.
struct Section {
    std::vector<std::array<double, 2>> nodes;
    std::vector<std::array<int, 2>> ij;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> contour;
};

// The nodes and counter-clockwise triangles of a structured section.
template <class Inner, class Outer>
Section grid_mesh(int nr, int ny, double y0, double y1, Inner inner, Outer outer)
{
    Section s;
    for (int j = 0; j <= ny; ++j) {
        const double y = y0 + (y1 - y0) * j / ny;
        for (int i = 0; i <= nr; ++i) {
            const double a = inner(y), b = outer(y);
            s.nodes.push_back({a + (b - a) * i / nr, y});
            s.ij.push_back({i, j});
        }
    }
    // Must agree with the order in which the nodes were pushed, row by row: with nr = 3, column 1
    // of row 2 is node 2 * 4 + 1 = 9.
    const auto idx = [nr](int i, int j) { return j * (nr + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nr; ++i) {
            const int n00 = idx(i, j), n10 = idx(i + 1, j), n01 = idx(i, j + 1), n11 = idx(i + 1, j + 1);
            s.triangles.push_back({n00, n10, n11});
            s.triangles.push_back({n00, n11, n01});
        }
    // Runs around the section: first row, outer side, last row backwards, inner side back. Each
    // loop skips the corners already listed, so nr = 3 and ny = 10 give 4 + 10 + 3 + 9 = 26 nodes.
    for (int i = 0; i <= nr; ++i)
        s.contour.push_back(idx(i, 0));
    for (int j = 1; j <= ny; ++j)
        s.contour.push_back(idx(nr, j));
    for (int i = nr - 1; i >= 0; --i)
        s.contour.push_back(idx(i, ny));
    for (int j = ny - 1; j >= 1; --j)
        s.contour.push_back(idx(0, j));
    return s;
}

// The section, its mirror image and the half surface of revolution between
// them, as the drawing application builds its bodies.
Body revolve(const Section& s, const std::vector<std::vector<double>>& values)
{
    Body b;
    const int v = static_cast<int>(s.nodes.size());
    for (int k = 0; k < v; ++k)
        b.vertices.push_back({s.nodes[k][0], s.nodes[k][1], 0.0, values[k]});
    for (int k = 0; k < v; ++k)
        b.vertices.push_back({-s.nodes[k][0], s.nodes[k][1], 0.0, values[k]});
    // Mirroring reverses the sense of a triangle, so only the unmirrored copy swaps its corners.
    // Both halves then face -z, away from the swept surface.
    for (const auto& t : s.triangles)
        b.faces.push_back({t[2], t[1], t[0]});
    for (const auto& t : s.triangles)
        b.faces.push_back({t[0] + v, t[1] + v, t[2] + v});
    const double d = SWEEP / STEPS;
    const int n = static_cast<int>(s.contour.size());
    for (int j = 0; j < n; ++j) {
        const int a = s.contour[j], c = s.contour[(j + 1) % n];
        const double ra = s.nodes[a][0], za = s.nodes[a][1], rb = s.nodes[c][0], zb = s.nodes[c][1];
        for (int t = 0; t < STEPS; ++t) {
            const double th = t * d;
            // Taken before the four pushes, since the faces below count from it. Each strip has
            // its own vertices, so the wire's 44 nodes and 26 contour edges make 2 * 44 + 26 * 12
            // * 4 = 1336 vertices.
            const int base = static_cast<int>(b.vertices.size());
            b.vertices.push_back({ra * std::cos(th), za, ra * std::sin(th), values[a]});
            b.vertices.push_back({rb * std::cos(th), zb, rb * std::sin(th), values[c]});
            b.vertices.push_back({ra * std::cos(th + d), za, ra * std::sin(th + d), values[a]});
            b.vertices.push_back({rb * std::cos(th + d), zb, rb * std::sin(th + d), values[c]});
            b.faces.push_back({base + 1, base + 2, base + 3});
            b.faces.push_back({base, base + 2, base + 1});
        }
    }
    return b;
}

void write_pass_file(const std::string& path)
{
    const Section wn = grid_mesh(3, 10, Y0, Y1, [](double) { return 0.0; }, wire_radius);
    std::vector<std::vector<double>> wvals;
    // The divisor is the nr passed to grid_mesh above; the two must change together to keep the
    // fraction between 0 and 1.
    for (std::size_t k = 0; k < wn.nodes.size(); ++k)
        wvals.push_back(wire_values(wn.ij[k][0] / 3.0, wn.nodes[k][1]));
    const Body work = revolve(wn, wvals);

    const Section dn = grid_mesh(2, 6, DIE_Y0, DIE_Y1, die_inner, [](double) { return DIE_R; });
    std::vector<std::vector<double>> dvals;
    for (const auto& p : dn.nodes)
        dvals.push_back(die_values(p[0], p[1]));
    const Body die = revolve(dn, dvals);

    const int lines = 4, stations = 8;
    Body grid;
    for (int j = 0; j <= stations; ++j) {
        const double y = Y0 + (Y1 - Y0) * j / stations;
        for (int i = 0; i <= lines; ++i) {
            const std::vector<double> w = wire_values(static_cast<double>(i) / lines, y);
            // The grid lies slightly in front of the section at z = 0, on the side away from the
            // swept surface.
            grid.vertices.push_back({wire_radius(y) * i / lines, y, -0.01, {w[0], w[1], w[1], w[3], w[4], w[5]}});
        }
    }
    const auto gidx = [lines](int i, int j) { return j * (lines + 1) + i; };
    for (int j = 0; j < stations; ++j)
        for (int i = 0; i < lines; ++i)
            grid.faces.push_back({gidx(i, j + 1), gidx(i + 1, j + 1), gidx(i + 1, j), gidx(i, j)});

    // Only the wire sets centre and scale, and die and grid use the same ones so that the bodies
    // keep their relative places. Here the centre is 0 and the scale 2.
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const Vertex& p : work.vertices) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2, s = xmax - xmin;

    exchange::ViewerFileWriter out(path);
    out.header(cx, cy, cx, s, {1, 1, 1});
    // The order of this list is the order of the bodies in the file. The cast gives all three
    // pointers one type, without which the list's type could not be deduced.
    for (const Body* b : {&work, &die, static_cast<const Body*>(&grid)}) {
        out.body(static_cast<int>(b->vertices.size()), static_cast<int>(b->faces.size()));
        for (const Vertex& p : b->vertices) {
            std::vector<double> line = {(p.x - cx) / s, (p.y - cy) / s, (p.z - cx) / s};
            line.insert(line.end(), p.values.begin(), p.values.end());
            out.vertex(line);
        }
        for (const auto& f : b->faces)
            out.face(f);
    }
    out.close();
}

TEST(PassFileFixture, TheDataFileIsWhatTheWriterOfTheFormMakesOfThePass)
{
    testing_support::ScratchDir dir;
    write_pass_file("visual.tmp");
    testing_support::expect_golden_bytes(testing_support::read_bytes("visual.tmp"), "skolvar/visual.tmp");
}

}  // namespace
