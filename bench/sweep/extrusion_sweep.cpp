#include "extrusion_sweep.hpp"

#include "sweep_process.hpp"
#include "sweep_random.hpp"

#include "kalvix/driver/extrusion_checks.hpp"
#include "kalvix/driver/extrusion_runs.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "platform/fatal.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <numbers>
#include <sstream>

namespace sweep {

namespace {

using kalvix::contour::Point2;
using Points = std::vector<Point2>;
using testing_support::read_bytes;

using std::numbers::pi;
constexpr double cx = 50.0, cy = 50.0;  // the centre of the whole sections

// A closed polygon of corners (counter-clockwise) as 3-point segments: every
// side in pieces of about `h`, each piece its start and its middle.
Points polygon(const Points& corners, double h = 1.0)
{
    Points p;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point2 a = corners[i], b = corners[(i + 1) % corners.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const int pieces = std::max(1, static_cast<int>(std::lround(length / h)));
        for (int j = 0; j < 2 * pieces; ++j) {
            const double t = j / (2.0 * pieces);
            p.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return p;
}

Points shifted(Points p, double dx, double dy)
{
    for (Point2& q : p)
        q = {q.x + dx, q.y + dy};
    return p;
}

// Corners moved so that their area's centroid lies at (x, y).
Points centred(const Points& corners, double x, double y)
{
    double a = 0.0, gx = 0.0, gy = 0.0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point2 p = corners[i], q = corners[(i + 1) % corners.size()];
        const double w = p.x * q.y - q.x * p.y;
        a += w;
        gx += (p.x + q.x) * w;
        gy += (p.y + q.y) * w;
    }
    return shifted(corners, x - gx / (3.0 * a), y - gy / (3.0 * a));
}

// The part of the circle of radius r about (0, y0) from angle a0 to a1
// (degrees), closed along the symmetry planes: a quarter about the origin
// (0 to 90) or a half (-90 to 90).
Points cut_disc(double r, double y0, double a0, double a1)
{
    const int segments = static_cast<int>(std::lround((a1 - a0) / 15.0));
    Points p;
    for (int k = 0; k < 2 * segments; ++k) {
        const double t = (a0 + (a1 - a0) * k / (2.0 * segments)) * pi / 180.0;
        p.push_back({k == 0 ? (a0 == 0.0 ? r : 0.0) : r * std::cos(t), k == 0 && a0 == 0.0 ? y0 : y0 + r * std::sin(t)});
    }
    const Points corners = a0 == 0.0 ? Points{{0.0, r}, {0.0, 0.0}, {r, 0.0}} : Points{{0.0, y0 + r}, {0.0, y0 - r}};
    const int pieces = std::max(2, static_cast<int>(std::lround(r / 2.5)));
    for (std::size_t c = 0; c + 1 < corners.size(); ++c)
        for (int k = 0; k < 2 * pieces; ++k) {
            const double f = static_cast<double>(k) / (2 * pieces);
            p.push_back({corners[c].x + f * (corners[c + 1].x - corners[c].x),
                         corners[c].y + f * (corners[c + 1].y - corners[c].y)});
        }
    return p;
}

// The largest distance of the points from (x, y), and the half-extents.
double reach(const Points& p, double x, double y)
{
    double r = 0.0;
    for (const Point2& q : p)
        r = std::max(r, std::hypot(q.x - x, q.y - y));
    return r;
}

double extent(const std::vector<Points>& parts)
{
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (const Points& p : parts)
        for (const Point2& q : p) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
    return std::max(x1 - x0, y1 - y0);
}

struct Profile {
    std::string family;
    std::vector<Points> parts;  // one for a profile, one per strand
    double area = 0.0;
    // The thinnest wall, as the program measures it for the lower die's
    // rounding: a leg's thickness, a rectangle's shorter side, the diameter
    // of a circle or of the circle inside a polygon.
    double thinnest = 0.0;
};

// A profile of the family drawn, about the centre, reaching at most `room`
// from it.
Profile draw_profile(CaseRandom& r, const std::string& family, double room)
{
    Profile p{family, {}, 0.0};
    const double s = room;
    if (family == "round") {
        const double radius = r.uniform(0.25, 0.75) * s;
        p.parts = {circle(cx, cy, radius)};
        p.area = pi * radius * radius;
        p.thinnest = 2.0 * radius;
    } else if (family == "off-centre round") {
        const double radius = r.uniform(0.2, 0.5) * s;
        const double off = r.uniform(0.1, 0.9) * (s - radius), angle = r.uniform(0.0, 2.0 * pi);
        p.parts = {circle(cx + off * std::cos(angle), cy + off * std::sin(angle), radius)};
        p.area = pi * radius * radius;
        p.thinnest = 2.0 * radius;
    } else if (family == "rectangle") {
        const double angle = r.uniform(0.15, 1.0) * pi / 4.0;
        const double half_diagonal = r.uniform(0.4, 0.95) * s;
        const double a = half_diagonal * std::cos(angle), b = half_diagonal * std::sin(angle);
        const Points corners = {{cx - a, cy - b}, {cx + a, cy - b}, {cx + a, cy + b}, {cx - a, cy + b}};
        p.parts = {polygon(corners)};
        p.area = shoelace(corners);
        p.thinnest = 2.0 * std::min(a, b);
    } else if (family == "polygon") {
        const int n = r.pick(std::vector<int>{3, 4, 5, 6, 8});
        const double radius = r.uniform(0.35, 0.9) * s, turn = r.uniform(0.0, 2.0 * pi / n);
        Points corners;
        for (int k = 0; k < n; ++k)
            corners.push_back({cx + radius * std::cos(turn + 2.0 * pi * k / n), cy + radius * std::sin(turn + 2.0 * pi * k / n)});
        p.parts = {polygon(corners)};
        p.area = shoelace(corners);
        p.thinnest = 2.0 * radius * std::cos(pi / n);
    } else if (family == "L" || family == "T" || family == "U") {
        // Legs A (along x) and B (along y) and the wall t, scaled to the room.
        const double A = r.uniform(0.8, 1.3), B = r.uniform(0.6, 1.1) * A, t = r.uniform(0.12, 0.25) * std::min(A, B);
        Points corners;
        if (family == "L")
            corners = {{0, 0}, {A, 0}, {A, t}, {t, t}, {t, B}, {0, B}};
        else if (family == "T")
            corners = {{A / 2 - t / 2, 0}, {A / 2 + t / 2, 0}, {A / 2 + t / 2, B - t}, {A, B - t}, {A, B},
                       {0, B},           {0, B - t},         {A / 2 - t / 2, B - t}};
        else
            corners = {{0, 0}, {A, 0}, {A, B}, {A - t, B}, {A - t, t}, {t, t}, {t, B}, {0, B}};
        corners = centred(corners, cx, cy);
        const double scale = r.uniform(0.7, 0.95) * s / reach(corners, cx, cy);
        for (Point2& q : corners)
            q = {cx + scale * (q.x - cx), cy + scale * (q.y - cy)};
        p.parts = {polygon(corners)};
        p.area = shoelace(corners);
        p.thinnest = scale * t;
    } else {  // strands
        // Separate sections are two strands or more (one makes two contours,
        // which the program refuses).
        const int n = r.integer(2, 4);
        const bool row = n < 3 || r.chance(0.5);
        double radius = (row ? r.uniform(0.3, 0.7) / n : r.uniform(0.15, 0.35)) * s;
        // Strands around the centre keep 0.5 mm apart on their ring: the
        // ring from (radius + 0.25) / sin(pi/n) to the room's edge.
        const double gap = std::sin(pi / n);
        if (!row)
            radius = std::min(radius, (s * gap - 0.25) / (1.0 + gap));
        for (int k = 0; k < n; ++k) {
            double x = cx, y = cy;
            if (n > 1 && row) {
                const double pitch = 2.0 * radius + r.uniform(0.1, 0.4) * radius + 0.5;
                x = cx + (k - 0.5 * (n - 1)) * pitch;
            } else if (n > 1) {
                const double least = (radius + 0.25) / gap, most = s - radius;
                const double ring = least + (most - least) * (r.uniform(0.5, 0.8) - 0.5) / 0.3;
                x = cx + ring * std::cos(2.0 * pi * k / n + 0.3), y = cy + ring * std::sin(2.0 * pi * k / n + 0.3);
            }
            p.parts.push_back(circle(x, y, radius, 32));
            p.area += pi * radius * radius;
            p.thinnest = 2.0 * radius;
        }
        p.family = std::to_string(n) + (n == 1 ? " strand" : row ? " strands in a row" : " strands around the centre");
    }
    return p;
}

}  // namespace

Points circle(double x, double y, double r, int n)
{
    Points p;
    for (int k = 0; k < n; ++k)
        p.push_back({x + r * std::cos(2.0 * pi * k / n), y + r * std::sin(2.0 * pi * k / n)});
    return p;
}

double shoelace(const Points& corners)
{
    double a = 0.0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point2 p = corners[i], q = corners[(i + 1) % corners.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * a;
}

double perimeter(const Points& p)
{
    double length = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k)
        length += std::hypot(p[(k + 1) % p.size()].x - p[k].x, p[(k + 1) % p.size()].y - p[k].y);
    return length;
}

ExtrusionCase draw_extrusion_case(std::uint64_t seed, int number)
{
    CaseRandom r(seed, static_cast<std::uint64_t>(number));
    ExtrusionCase c;
    c.type = r.integer(1, 9);
    const double rc = r.uniform(8.0, 15.0);
    c.speed = r.log_uniform(1.0, 100.0);
    c.friction = r.chance(0.4) ? 0.0 : r.uniform(0.0, 0.5);
    c.heat = r.chance(0.2);
    c.tool_length = r.chance(0.5) ? r.uniform(0.003, 0.006) : 0.0;
    c.edge_radius = r.chance(0.5) ? 0.0 : r.log_uniform(0.004, 1.0);
    c.section_field = r.chance(0.2) ? 1.0 : 0.0;
    const bool two_dies = c.type == 3 || c.type == 4 || c.type == 6;
    const bool strands = c.type == 7 || c.type == 9;

    // Cut models: the round bar of a die or two, by the symmetry planes.
    if ((c.type == 5 || c.type == 6) && r.chance(0.6)) {
        const bool quarter = r.chance(0.5);
        c.cut = quarter ? "quarter" : "half";
        const double share = quarter ? 0.25 : 0.5, y0 = quarter ? 0.0 : 50.0, a0 = quarter ? 0.0 : -90.0;
        const double rp = r.uniform(0.3, 0.6) * rc;
        c.family = "round";
        c.container = "round";
        c.contours.push_back({"WPIECE", cut_disc(rp, y0, a0, 90.0)});
        c.profile_area = share * pi * rp * rp;
        if (two_dies) {
            const double rm = r.uniform(rp + 0.25 * (rc - rp), rc - 0.25 * (rc - rp));
            c.contours.push_back({"TOOL1", cut_disc(rm, y0, a0, 90.0)});
            c.middle_area = share * pi * rm * rm;
            c.middle_perimeter = share * 2.0 * pi * rm;
            c.middle_length = r.uniform(2.0, 20.0);
        }
        c.contours.push_back({two_dies ? "TOOL2" : "TOOL1", cut_disc(rc, y0, a0, 90.0)});
        c.container_area = share * pi * rc * rc;
        c.container_perimeter = share * 2.0 * pi * rc;
        const double F = 2.5 * 2.0 * rp + 5.0;
        c.billet_zone = r.log_uniform(F / 8.0, 3.0 * F);
        // The program measures the piece's thinnest wall along rays from the
        // ends of its straight sides' segments: 0.31 rp for a quarter (seed
        // 5061933, case 3); a quarter of rp taken for either piece.
        if (two_dies)
            c.edge_radius = std::min(c.edge_radius, 0.3 * 0.25 * rp);
        if (two_dies || c.contours.size() < 3)
            c.section_field = 0.0;
        return c;
    }

    // The container: round, or square, or octagonal, of the "room" its
    // inscribed circle leaves the profile (1 mm off the wall).
    c.container = r.pick(std::vector<std::string>{"round", "round", "round", "square", "octagon"});
    Points wall;
    if (c.container == "round") {
        wall = circle(cx, cy, rc);
        c.container_area = pi * rc * rc;
        c.container_perimeter = 2.0 * pi * rc;
    } else {
        const int n = c.container == "square" ? 4 : 8;
        Points corners;
        const double R = rc / std::cos(pi / n);  // the inscribed circle is rc
        for (int k = 0; k < n; ++k)
            corners.push_back({cx + R * std::cos(pi / n + 2.0 * pi * k / n), cy + R * std::sin(pi / n + 2.0 * pi * k / n)});
        wall = polygon(corners);
        c.container_area = shoelace(corners);
        c.container_perimeter = 2.0 * n * R * std::sin(pi / n);
    }
    double room = rc - 1.0;

    // A middle contour between the profile and the container for two dies.
    double rm = 0.0;
    if (two_dies) {
        rm = r.uniform(0.55, 0.8) * rc;
        room = rm - 1.0;
        c.middle_length = r.uniform(2.0, 20.0);
        c.middle_area = pi * rm * rm;
        c.middle_perimeter = 2.0 * pi * rm;
    }
    const std::string family =
        strands ? "strands"
                : r.pick(std::vector<std::string>{"round", "rectangle", "polygon", "L", "T", "U", "off-centre round"});
    const Profile p = draw_profile(r, family, room);
    c.family = p.family;
    // Under two dies the program takes the lower die's edge radius up to a
    // third of the profile's thinnest wall: drawn above that, a case is
    // refused and measures nothing.
    if (two_dies)
        c.edge_radius = std::min(c.edge_radius, 0.3 * p.thinnest);
    c.profile_area = p.area;
    double outline = 0.0;
    for (const Points& part : p.parts)
        outline += perimeter(part);
    c.profile_shape = outline / (2.0 * std::sqrt(pi * p.area));
    const char* names[] = {"WPIECE", "TOOL1", "TOOL2", "TOOL3", "TOOL4", "TOOL5"};
    std::size_t next = 0;
    if (strands) {
        // Separate sections: the container is contour 3 (tool '2'), every
        // other contour a strand.
        for (std::size_t k = 0; k < p.parts.size(); ++k) {
            if (next == 2)
                c.contours.push_back({names[next++], wall});
            c.contours.push_back({names[next++], p.parts[k]});
        }
        if (next < 3)
            c.contours.push_back({names[next++], wall});
    } else {
        for (const Points& part : p.parts)
            c.contours.push_back({names[next++], part});
        if (two_dies)
            c.contours.push_back({names[next++], circle(cx, cy, rm)});
        c.contours.push_back({names[next++], wall});
    }
    // The length the model's billet zone is measured in: 2.5 times the
    // extent of the file's first contour, the profile or the first strand
    // (the program's rule), plus 5 mm.
    const double F = 2.5 * (strands ? extent({p.parts.front()}) : extent(p.parts)) + 5.0;
    // The section field shapes a single die and holds its 0 on contour 3:
    // under two dies, or with fewer contours, the program refuses it.
    if (two_dies || c.contours.size() < 3)
        c.section_field = 0.0;
    c.billet_zone = r.chance(0.8) ? r.log_uniform(F / 8.0, 2.0 * F) : r.log_uniform(2.0 * F, 8.0 * F);
    return c;
}

namespace {

struct HostOutcome {
    ProgramRun run;
    int result = -1, state = -1;
    std::string message;  // the call's last line on standard error
};

HostOutcome call_host(const Tools& tools, int state, const std::vector<std::string>& options, double limit)
{
    std::vector<std::string> argv = {tools.bin + "/extrusion_host", tools.library, std::to_string(state), "bar",
                                     "bar.crs"};
    argv.insert(argv.end(), options.begin(), options.end());
    HostOutcome o;
    o.run = run_program(argv, {"OPENBLAS_NUM_THREADS=1"}, "host.out", "host.err", limit);
    const std::string out = read_bytes("host.out");
    const std::size_t line = out.rfind("result ");
    if (line != std::string::npos)
        std::sscanf(out.c_str() + line, "result %d state %d", &o.result, &o.state);
    // The library's last line, the one the call ended with (a refusal, or
    // why the calculation stopped unfinished): notes on the way, such as a
    // pre-heating stage that runs no step, come before it.  The host's proxy
    // of the host document adds lines of its own when the plain host has
    // none.
    for (const std::string& l : testing_support::lines_of(read_bytes("host.err")))
        if (!l.empty() && l.rfind("call ", 0) != 0 && l.rfind("ulmaxa: ", 0) != 0)
            o.message = l;
    return o;
}

// The task and mesh of the store `name`, or why it cannot be read.
std::unique_ptr<driver_testing::Restored> restore(const std::string& name, std::string& why)
{
    try {
        platform::StopsThrow stops;
        return driver_testing::restore(name);
    } catch (const std::exception& e) {
        why = e.what();
        return nullptr;
    }
}

const char* const earlier_task_files[] = {"bar", "extrud.tk2", "visual.tmp", "fem.tmp", "sigma.fem"};

}  // namespace

CaseReport run_extrusion_case(const ExtrusionCase& c, const Tools& tools, bool prepare_only, double limit)
{
    CaseReport report;
    {
        std::ostringstream s;
        s << "type " << c.type << (c.cut.empty() ? "" : " " + c.cut) << ", " << c.family << ", container " << c.container
          << ", R " << fixed(c.container_area / c.profile_area, 2) << ", v " << fixed(c.speed, 2)
          << ", m " << fixed(c.friction, 3) << ", billet zone " << fixed(c.billet_zone, 1);
        if (c.middle_length > 0.0)
            s << ", middle " << fixed(c.middle_length, 1);
        s << (c.heat ? ", heat" : "") << ", tool lengths " << fixed(c.tool_length, 4) << ", edge radii "
          << fixed(c.edge_radius, 3) << (c.section_field != 0.0 ? ", section field" : "");
        report.drawn = s.str();
    }
    testing_support::CrsFile file;
    for (const auto& [name, points] : c.contours)
        file.contours.push_back(testing_support::CrsContour{name, points, {}, {}});
    std::ofstream("bar.crs", std::ios::binary) << testing_support::contour_file_bytes(file);
    for (const auto& [name, points] : c.contours) {
        std::ostringstream s;
        s << name << ":";
        for (const Point2& p : points)
            s << " " << std::setprecision(9) << p.x << "," << p.y;
        report.figures.push_back(s.str());
    }

    auto real = [](const char* name, double v) {
        std::ostringstream s;
        s << name << "=" << std::setprecision(17) << v;
        return s.str();
    };
    const std::vector<std::string> options = {
        "type=" + std::to_string(c.type), c.heat ? "heat=1" : "heat=0", real("v", c.speed),
        real("friction", c.friction),    real("top", c.billet_zone),      real("middle", c.middle_length),
        real("tool1", c.tool_length),     real("tool2", c.tool_length),    real("tool3", c.tool_length),
        real("tool4", c.tool_length),     real("r14", c.edge_radius),      real("r16", c.edge_radius),
        real("sigma", c.section_field),   real("k", c.shear_flow_stress)};

    // The prepare call, over files an earlier task left.
    for (const char* f : earlier_task_files)
        std::ofstream(f) << "left by an earlier task\n";
    const HostOutcome prepare = call_host(tools, 0, options, 600.0);
    if (!prepare.run.exited()) {
        report.breaks("ends by itself", "prepare call: " + prepare.run.how_it_ended(600.0));
        return report;
    }
    if (prepare.run.status > 1 || prepare.result < 0)
        report.breaks("the host goes on", "prepare call: host " + prepare.run.how_it_ended(600.0));
    if (prepare.result != 0 || prepare.state != 100) {
        // Every case is drawn to compute: a refusal is a finding.
        report.breaks("a case drawn to compute is taken", "prepare call refused: " + prepare.message);
        report.outcome = "prepare refused: " + prepare.message;
        if (prepare.message.empty())
            report.breaks("a refusal names its reason", "prepare call: nothing on standard error");
        for (const char* f : earlier_task_files)
            if (read_bytes(f) != "left by an earlier task\n")
                report.breaks("a refusal leaves earlier files", std::string(f) + " was changed");
        return report;
    }
    std::filesystem::copy_file("bar", "prepared");
    if (prepare_only) {
        std::string why;
        const auto prepared = restore("prepared", why);
        if (!prepared) {
            report.breaks("the store reads back", "the prepared store: " + why);
            return report;
        }
        const std::string fault = kalvix::model::grid3d_shape_fault(prepared->mesh.grid);
        if (!fault.empty())
            report.breaks("a sound model", fault);
        report.outcome = "prepared: " + std::to_string(prepared->mesh.grid.elemCount) + " wedges, " +
                         std::to_string(prepared->mesh.grid.nodeCount) + " nodes";
        return report;
    }

    // The calculate call.
    const HostOutcome calculate = call_host(tools, 100, options, limit);
    if (!calculate.run.exited()) {
        report.breaks("ends by itself", "calculate call: " + calculate.run.how_it_ended(limit));
        return report;
    }
    if (calculate.run.status > 1 || calculate.result < 0)
        report.breaks("the host goes on", "calculate call: host " + calculate.run.how_it_ended(limit));
    std::string why;
    const auto solved = restore("bar", why);
    if (!solved) {
        report.breaks("the store reads back", "after the calculate call: " + why);
        return report;
    }
    if (calculate.result != 0 || calculate.state != 1000) {
        if (report.verdict != Verdict::broken)
            report.verdict = Verdict::refused;
        report.outcome = "not finished (result " + std::to_string(calculate.result) + ", state " +
                         std::to_string(calculate.state) + ", store at level " + std::to_string(solved->task.level) +
                         "): " + calculate.message;
        if (calculate.message.empty())
            report.breaks("an unfinished call names its reason", "nothing on standard error");
        return report;
    }
    const auto prepared = restore("prepared", why);
    if (!prepared) {
        report.breaks("the store reads back", "the prepared store: " + why);
        return report;
    }
    const kalvix::model::Mesh3D& field = solved->mesh;
    const kalvix::elements::ExtrusionTask& task = prepared->task;
    if (solved->task.level != 1000)
        report.breaks("a finished call stores level 1000", "level " + std::to_string(solved->task.level));
    if (field.grid.nodeCount != prepared->mesh.grid.nodeCount)
        report.breaks("the store holds the solved mesh", "node counts differ");
    if (!driver_testing::all_finite(field))
        report.breaks("finite results", "a node value or coordinate is not finite");
    const std::string fault = kalvix::model::grid3d_shape_fault(prepared->mesh.grid);
    if (!fault.empty())
        report.breaks("a sound model", fault);

    // The sections: the container's at the ram face within 1 % of the
    // contour's.
    const double ram = task.zone_plane(task.zone_count);
    const driver_testing::PlaneFlux ram_face = driver_testing::plane_flux(field, ram);
    if (std::fabs(ram_face.area - c.container_area) > 0.01 * c.container_area)
        report.breaks("the billet section is the container's", "ram face " + fixed(ram_face.area, 3) + " mm2 of " +
                                                                   fixed(c.container_area, 3));
    const double flux = c.speed * c.container_area;

    // The flux through whole sections at 1/6, 1/2 and 5/6 of every zone, the
    // profile's zone where the model has it: a rounded edge or the section
    // field moves the profile down, and the task's 5/6 of the zone would come
    // near the die's edge or pass a strand's opening.
    std::ostringstream flows;
    double worst = 0.0;
    const std::vector<driver_testing::ZoneSpan> zones = driver_testing::zone_spans(prepared->mesh.grid, task);
    for (std::size_t zone = 0; zone < zones.size(); ++zone)
        for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
            const double z = zones[zone].lower + f * (zones[zone].upper - zones[zone].lower);
            const double deviation = (driver_testing::plane_flux(field, z).flux - flux) / flux;
            flows << " " << fixed(100.0 * deviation, 2);
            if (std::fabs(deviation) > std::fabs(worst))
                worst = deviation;
            if (std::fabs(deviation) > 0.02)
                report.breaks("flux within 2 % of v A", "zone " + std::to_string(zone + 1) + " at z " + fixed(z, 2) +
                                                            ": " + fixed(100.0 * deviation, 2) + " %");
        }
    report.figures.push_back("flux deviations, %, from the profile's end up:" + flows.str());

    // The ram pressure from the plastic power, between the ideal work and
    // the upper estimate: each die's flat-die estimate times its shape
    // factor, and the friction of the container's and the middle zone's
    // walls over the ram's face.
    const double sigma0 = std::sqrt(3.0) * c.shear_flow_stress;
    const double R = c.container_area / c.profile_area;
    const auto die = [](double reduction, double shape) {
        return (0.98 + 0.02 * std::pow(shape, 2.25)) * (0.8 + 1.5 * std::log(reduction));
    };
    const double dies = c.middle_length > 0.0 ? die(c.container_area / c.middle_area, 1.0) +
                                                    die(c.middle_area / c.profile_area, c.profile_shape)
                                              : die(R, c.profile_shape);
    // Each wall's friction power over the ram's flux: the middle zone's
    // material slides A / A_m times as fast as the ram, so its wall counts
    // over the middle zone's own area.
    const double friction =
        c.friction * c.shear_flow_stress *
        (c.billet_zone * c.container_perimeter / c.container_area +
         (c.middle_length > 0.0 ? c.middle_length * c.middle_perimeter / c.middle_area : 0.0));
    const double upper = sigma0 * dies + friction;
    const double ideal = sigma0 * std::log(R);
    const double pressure = driver_testing::plastic_power(field) / flux;
    if (pressure < ideal || pressure > upper)
        report.breaks("ram pressure within the bounds", fixed(pressure, 1) + " MPa outside " + fixed(ideal, 1) +
                                                            " .. " + fixed(upper, 1));
    std::ostringstream s;
    s << field.grid.elemCount << " wedges; flux worst " << fixed(100.0 * worst, 2) << " %; pressure "
      << fixed(pressure, 1) << " in " << fixed(ideal, 1) << " .. " << fixed(upper, 1) << "; "
      << fixed(prepare.run.seconds + calculate.run.seconds, 1) << " s";
    report.outcome = s.str();
    return report;
}

}  // namespace sweep
