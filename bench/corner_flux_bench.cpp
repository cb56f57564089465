// The flow through a profile with sharp corners: an isosceles triangle of
// legs 12 mm whose tip is ANGLE degrees (its other two corners (180 - ANGLE)
// / 2), or with --star a five-pointed star of tips at radius 6 mm whose
// points are ANGLE degrees, or with --polygon a regular polygon of ANGLE
// sides about a circle of radius 5 mm (a round bar of straight sides for 48,
// to compare with), each side cut into N segments (--segments, 1),
// about (50, 50) in a round
// container of radius 10 mm through one die (process type 2), or of radius 11
// mm with a middle contour of radius 8 mm and a middle zone of 10 mm through
// two dies (type 3); friction 0, ram speed 10 mm/s, a billet zone of 20 mm,
// the host's table of a constant shear flow stress (sigma0 = 100 MPa).  A
// plain C host prepares and calculates the case in fresh processes in a
// scratch folder and the sweep's rules (sweep/README.md) measure the stored
// flow: the flux through whole sections at 1/6, 1/2 and 5/6 of every zone
// against the ram's v A, the ram pressure from the plastic power against its
// bounds, the model's soundness; or the prepare call's refusal.
//
//   corner_flux_bench [--library PATH] [--star|--polygon] [--type T] [--segments N] [--radius R] ANGLE...
//
// --library takes a libkalvix.so (with its libvembly.so and libulmaxa.so
// beside it) other than this build's, --radius the lower die's edge radius
// (argument 14, 0).  One line per angle: the verdict and the figures.
#include "sweep/extrusion_sweep.hpp"

#include "support/scratch_dir.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kalvix::contour::Point2;
using Points = std::vector<Point2>;
constexpr double pi = std::numbers::pi;
using sweep::perimeter;
using sweep::shoelace;

Points circle(double r, int n = 48) { return sweep::circle(50.0, 50.0, r, n); }

Points sides(const Points& corners, int segments)
{
    Points p;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point2 a = corners[i], b = corners[(i + 1) % corners.size()];
        for (int j = 0; j < 2 * segments; ++j) {
            const double t = j / (2.0 * segments);
            p.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return p;
}

enum class Shape { wedge, star, polygon };

Points corners_of(double angle, Shape shape)
{
    const double half = angle * pi / 360.0;
    if (shape == Shape::polygon) {
        Points corners;
        const int n = static_cast<int>(angle);
        for (int k = 0; k < n; ++k)
            corners.push_back({50.0 + 5.0 * std::cos(2.0 * pi * k / n), 50.0 + 5.0 * std::sin(2.0 * pi * k / n)});
        return corners;
    }
    if (shape == Shape::star) {
        // The notches at r: the point's angle is 2 atan(r sin 36 / (6 - r cos 36)).
        const double t = std::tan(half), r = 6.0 * t / (std::sin(pi / 5.0) + std::cos(pi / 5.0) * t);
        Points corners;
        for (int k = 0; k < 10; ++k) {
            const double a = pi / 2.0 + k * pi / 5.0, radius = k % 2 == 0 ? 6.0 : r;
            corners.push_back({50.0 + radius * std::cos(a), 50.0 + radius * std::sin(a)});
        }
        return corners;
    }
    // The tip on the left, the centroid at (50, 50).
    const double legs = 12.0, depth = legs * std::cos(half), width = legs * std::sin(half);
    const double x0 = 50.0 - 2.0 * depth / 3.0;
    return {{x0, 50.0}, {x0 + depth, 50.0 - width}, {x0 + depth, 50.0 + width}};
}

const char* shape_name(Shape shape)
{
    return shape == Shape::star ? "star" : shape == Shape::polygon ? "polygon" : "corner";
}

sweep::ExtrusionCase corner_case(double angle, Shape shape, int segments, int type, double radius)
{
    const Points corners = corners_of(angle, shape);
    sweep::ExtrusionCase c;
    c.family = std::string(shape_name(shape)) + " " + std::to_string(angle);
    c.container = "round";
    c.type = type;
    c.contours.push_back({"WPIECE", sides(corners, segments)});
    c.profile_area = shoelace(corners);
    c.profile_shape = perimeter(corners) / (2.0 * std::sqrt(pi * c.profile_area));
    const bool two_dies = type == 3;
    const double container = two_dies ? 11.0 : 10.0;
    if (two_dies) {
        c.contours.push_back({"TOOL1", circle(8.0)});
        c.middle_area = pi * 64.0;
        c.middle_perimeter = 2.0 * pi * 8.0;
        c.middle_length = 10.0;
    }
    c.contours.push_back({two_dies ? "TOOL2" : "TOOL1", circle(container)});
    c.container_area = pi * container * container;
    c.container_perimeter = 2.0 * pi * container;
    c.billet_zone = 20.0;
    c.edge_radius = radius;
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    sweep::Tools tools;
    tools.bin = std::filesystem::path(argv[0]).parent_path().string();
    tools.library = tools.bin + "/libkalvix.so";
    int type = 2, segments = 1;
    Shape shape = Shape::wedge;
    double radius = 0.0;
    std::vector<double> angles;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--library" && k + 1 < argc)
            tools.library = std::filesystem::absolute(argv[++k]).string();
        else if (arg == "--star")
            shape = Shape::star;
        else if (arg == "--polygon")
            shape = Shape::polygon;
        else if (arg == "--type" && k + 1 < argc)
            type = std::atoi(argv[++k]);
        else if (arg == "--segments" && k + 1 < argc)
            segments = std::atoi(argv[++k]);
        else if (arg == "--radius" && k + 1 < argc)
            radius = std::atof(argv[++k]);
        else
            angles.push_back(std::atof(arg.c_str()));
    }
    if (angles.empty() || (type != 2 && type != 3) || segments < 1) {
        std::fprintf(stderr, "usage: corner_flux_bench [--library PATH] [--star|--polygon] [--type 2|3] [--segments N] [--radius R] "
                             "ANGLE...\n");
        return 2;
    }
    for (const double angle : angles) {
        testing_support::ScratchDir dir;
        const sweep::CaseReport r = sweep::run_extrusion_case(corner_case(angle, shape, segments, type, radius), tools);
        const char* verdict = r.verdict == sweep::Verdict::sound     ? "sound"
                              : r.verdict == sweep::Verdict::refused ? "refused"
                                                                     : "BROKEN";
        std::printf("%s %g, type %d, %d segments a side, edge radius %g: %s: %s\n", shape_name(shape), angle, type, segments, radius,
                    verdict, r.outcome.c_str());
        for (const std::string& f : r.figures)
            if (f.rfind("flux", 0) == 0)
                std::printf("    %s\n", f.c_str());
        for (const std::string& b : r.broken)
            std::printf("    broken: %s\n", b.c_str());
        std::fflush(stdout);
    }
    return 0;
}
