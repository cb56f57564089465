// The stand-alone mesher end to end (reading the contour file, decomposition,
// planning, filling, writing "gr2d.tmp" and "gr2d.fem") against gmsh on the
// same contours at growing triangle counts, up to the triangle capacity: the 4
// x 4 square, the square with a hole and the workpiece of a drawing pass.
//
// rinvol's spacing h is the leg of a right isosceles triangle (a triangle of
// area h^2 / 2), so gmsh, whose size is the edge length of a near-equilateral
// triangle, meshes at 1.075 h (about the same triangle area:
// sqrt(2 / sqrt 3) = 1.0746), h = sqrt(2 x area / target).  gmsh runs as a
// program of its own ("gmsh" on the path, MSH 2 output); its time is the one
// it reports for meshing 2D, without its start and its files.  Quality: the
// smallest angle and the 1st, 5th and 50th percentiles of the radius ratio
// 2 r / R (1 for an equilateral triangle, 0.414 for a right isosceles one).
//
//   rinvol_mesh_bench [repeats]
#include "exchange/triangle_mesh_file.hpp"
#include "rinvol/run.hpp"
#include "support/contour_regions.hpp"
#include "support/drawing_zone.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. run_program hands it to posix_spawnp, so that the
// child runs with the same environment as the bench.
extern char** environ;

namespace {

struct Xy {
    double x = 0.0;
    double y = 0.0;
};

// Without triangles the ratios stay 0 and the smallest angle keeps its start value of 180.
struct Quality {
    std::size_t triangles = 0;
    double smallest_angle = 0.0;  // degrees
    double ratio_p1 = 0.0;
    double ratio_p5 = 0.0;
    double ratio_p50 = 0.0;
};

// The indices in triangles count from 0. Both mesh files count their nodes otherwise, so
// run_rinvol and run_gmsh convert them before they call this, and the two meshers are judged by
// the same formula.
Quality quality(const std::vector<Xy>& points, const std::vector<std::array<int, 3>>& triangles)
{
    Quality q;
    q.triangles = triangles.size();
    q.smallest_angle = 180.0;
    std::vector<double> ratios;
    for (const auto& t : triangles) {
        const Xy& a = points[static_cast<std::size_t>(t[0])];
        const Xy& b = points[static_cast<std::size_t>(t[1])];
        const Xy& c = points[static_cast<std::size_t>(t[2])];
        const double la = std::hypot(b.x - c.x, b.y - c.y);
        const double lb = std::hypot(c.x - a.x, c.y - a.y);
        const double lc = std::hypot(a.x - b.x, a.y - b.y);
        // 2 r / R = (b + c - a)(c + a - b)(a + b - c) / (a b c)
        ratios.push_back((lb + lc - la) * (lc + la - lb) * (la + lb - lc) / (la * lb * lc));
        // Each triple puts the side opposite the angle first and the two sides that enclose it
        // after, as the law of cosines needs them.
        for (const auto [opposite, s1, s2] : {std::array{la, lb, lc}, std::array{lb, lc, la}, std::array{lc, la, lb}}) {
            // Rounding in a very flat triangle can push the quotient just past 1 or -1, where acos
            // would return NaN; the clamp prevents that.
            const double cosine = std::clamp((s1 * s1 + s2 * s2 - opposite * opposite) / (2 * s1 * s2), -1.0, 1.0);
            q.smallest_angle = std::min(q.smallest_angle, std::acos(cosine) * 180.0 / std::numbers::pi);
        }
    }
    // The percentiles are read by position, so the ratios must be in ascending order first.
    std::sort(ratios.begin(), ratios.end());
    // The position is cut down to a whole index, without interpolation: for 200 ratios p = 1 gives
    // 1.99, so index 1, the second smallest. With 100 triangles or fewer the 1st percentile is
    // simply the worst one.
    const auto percentile = [&](double p) {
        return ratios.empty() ? 0.0 : ratios[static_cast<std::size_t>(p / 100.0 * static_cast<double>(ratios.size() - 1))];
    };
    q.ratio_p1 = percentile(1);
    q.ratio_p5 = percentile(5);
    q.ratio_p50 = percentile(50);
    return q;
}

struct Result {
    double ms = 0.0;  // best time per mesh
    Quality quality;
};

// The curves of a mode-1 contour file: the outer boundary, then the holes.
std::vector<std::vector<Xy>> curves_of(const exchange::ContourFile& f)
{
    std::vector<std::vector<Xy>> curves;
    // Runs on from curve to curve, since the file keeps the points of all curves one after
    // another: sizes 4 and 4 take points 0 to 3, then 4 to 7.
    std::size_t k = 0;
    for (std::int32_t size : f.curve_sizes) {
        std::vector<Xy> c;
        for (std::int32_t j = 0; j < size; ++j, ++k)
            c.push_back({f.points[k].x, f.points[k].y});
        curves.push_back(c);
    }
    return curves;
}

// Hands the contour over through "cont.tmp" and takes the mesh back from "gr2d.tmp", both in the
// current directory. A value is always returned; the optional only matches the type that print
// takes for both meshers.
std::optional<Result> run_rinvol(const exchange::ContourFile& file, int repeats)
{
    exchange::write_contour_file("cont.tmp", file);
    Result r;
    r.ms = 1e30;
    for (int k = 0; k < repeats; ++k) {
        // The mesher keeps its state in one shared object, so it is reset before each repeat,
        // ahead of the clock so that the reset is not timed.
        rinvol::state().reset();
        const auto start = std::chrono::steady_clock::now();
        rinvol::run(rinvol::Build::first);
        r.ms = std::min(r.ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Read after the loop, outside the timing; the quality is therefore that of the last repeat.
    const exchange::TriangleMesh mesh = exchange::read_triangle_mesh("gr2d.tmp");
    std::vector<Xy> points;
    for (const auto& p : mesh.points)
        points.push_back({p.x, p.y});
    std::vector<std::array<int, 3>> triangles;
    for (const auto& t : mesh.triangles)
        triangles.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
    r.quality = quality(points, triangles);
    return r;
}

// Runs a program and returns its standard output, or nothing when it cannot
// be started or fails.
std::optional<std::string> run_program(const std::vector<std::string>& args)
{
    // The pointers borrow the strings of args, which outlive the call. The cast is needed because
    // posix_spawnp takes pointers to non-const char, and the list must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With a file instead of a pipe the parent can simply wait for the exit, with no risk that the
    // child blocks on a full pipe. Truncating drops the output of the previous run.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "program.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Returns an error number rather than setting errno. A program that is not found may also show
    // up only as a child that exits with a non-zero status, which the check after waitpid covers.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::ifstream in("program.out");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the contour as "region.geo", has gmsh mesh it once per repeat and reads the last
// "region.msh". Gives nothing as soon as one run fails or its output lacks the timing line.
std::optional<Result> run_gmsh(const std::vector<std::vector<Xy>>& curves, double size, int repeats)
{
    {
        // The enclosing block closes the stream, so the file is complete on disk before gmsh opens
        // it.
        std::ofstream geo("region.geo");
        // 17 significant digits bring a double back unchanged, so both meshers get the same
        // contour.
        geo.precision(17);
        // Point and line numbers start at 1 and run on over all curves, since gmsh needs them
        // unique within the model.
        int point = 0;
        int line = 0;
        std::vector<int> loops;
        for (const auto& c : curves) {
            const int first_point = point + 1;
            const int first_line = line + 1;
            for (const Xy& p : c)
                geo << "Point(" << ++point << ") = {" << p.x << ", " << p.y << ", 0, " << size << "};\n";
            for (std::size_t k = 0; k < c.size(); ++k) {
                const int from = first_point + static_cast<int>(k);
                // The last line returns to the first point of its own curve: a second curve with
                // points 5 to 8 gets 5-6, 6-7, 7-8 and 8-5.
                const int to = k + 1 == c.size() ? first_point : from + 1;
                geo << "Line(" << ++line << ") = {" << from << ", " << to << "};\n";
            }
            geo << "Curve Loop(" << loops.size() + 1 << ") = {";
            for (int l = first_line; l <= line; ++l)
                geo << (l > first_line ? ", " : "") << l;
            geo << "};\n";
            loops.push_back(static_cast<int>(loops.size()) + 1);
        }
        // gmsh takes the first loop as the outer boundary and the others as holes, which is the
        // order curves_of delivers.
        geo << "Plane Surface(1) = {";
        for (std::size_t k = 0; k < loops.size(); ++k)
            geo << (k > 0 ? ", " : "") << loops[k];
        geo << "};\n";
    }
    Result r;
    r.ms = 1e30;
    for (int k = 0; k < repeats; ++k) {
        const auto out = run_program({"gmsh", "region.geo", "-2", "-format", "msh2", "-o", "region.msh"});
        if (!out)
            return std::nullopt;
        // "Info    : Done meshing 2D (Wall 0.0123s, CPU 0.01s)"
        const auto at = out->find("Done meshing 2D (Wall ");
        if (at == std::string::npos)
            return std::nullopt;
        // 22 is the length of the text searched for, so atof starts at the number and stops at the
        // "s": 0.0123 s becomes 12.3 ms.
        r.ms = std::min(r.ms, 1000.0 * std::atof(out->c_str() + at + 22));
    }
    std::ifstream in("region.msh");
    std::string word;
    std::vector<Xy> points;
    std::vector<std::array<int, 3>> triangles;
    // Position in points for each node number of gmsh, -1 where a number does not occur; it grows
    // as larger numbers turn up, so gaps in the numbering do no harm.
    std::vector<int> index;
    while (in >> word) {
        if (word == "$Nodes") {
            int n = 0;
            in >> n;
            for (int k = 0; k < n; ++k) {
                int id = 0;
                double x = 0, y = 0, z = 0;
                in >> id >> x >> y >> z;
                if (static_cast<int>(index.size()) <= id)
                    index.resize(static_cast<std::size_t>(id) + 1, -1);
                index[static_cast<std::size_t>(id)] = static_cast<int>(points.size());
                points.push_back({x, y});
            }
        } else if (word == "$Elements") {
            int n = 0;
            in >> n;
            std::string line;
            // Consumes the rest of the line with the count; otherwise the first getline in the
            // loop would return that empty rest and the last element would be missed.
            std::getline(in, line);
            for (int k = 0; k < n; ++k) {
                std::getline(in, line);
                std::istringstream s(line);
                int id = 0, type = 0, tags = 0;
                s >> id >> type >> tags;
                // The tags vary in number and stand before the nodes; id serves as a dump for
                // them. In "12 2 2 1 1 5 6 7" two tags are skipped and the nodes are 5, 6 and 7.
                for (int t = 0; t < tags; ++t)
                    s >> id;
                // Type 2 is the three-node triangle; the file can also list points and boundary
                // lines, which are not part of the comparison.
                if (type != 2)
                    continue;
                std::array<int, 3> tri{};
                for (int& v : tri) {
                    s >> v;
                    // Relies on $Nodes standing before $Elements in the file, so that index is
                    // already filled.
                    v = index[static_cast<std::size_t>(v)];
                }
                triangles.push_back(tri);
            }
        }
    }
    r.quality = quality(points, triangles);
    return r;
}

void print(const std::string& region, int target, const std::optional<Result>& rinvol_result,
           const std::optional<Result>& gmsh_result)
{
    // Both formats use the same widths, so a row of dashes for a missing result stays aligned with
    // the headings.
    const auto columns = [](const std::optional<Result>& r) {
        char text[128];
        if (!r)
            std::snprintf(text, sizeof text, "%9s %8s %6s %5s %5s %5s", "-", "-", "-", "-", "-", "-");
        else
            std::snprintf(text, sizeof text, "%9.2f %8zu %6.1f %5.3f %5.3f %5.3f", r->ms, r->quality.triangles,
                          r->quality.smallest_angle, r->quality.ratio_p1, r->quality.ratio_p5, r->quality.ratio_p50);
        return std::string(text);
    };
    std::printf("%-16s %7d | %s | %s\n", region.c_str(), target, columns(rinvol_result).c_str(),
                columns(gmsh_result).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number; at least one repeat is forced, as the best times
    // start at 1e30 and the meshes are read after the loops.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // All files of both meshers have relative names, so the bench works inside a directory of its
    // own.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rinvol-mesh-bench";
    std::filesystem::create_directories(dir);
    const exchange::ContourFile zone = testing_support::reversed(testing_support::drawing_zone(10, 9, 6, 1));
    std::filesystem::current_path(dir);

    std::printf("rinvol (the whole run) against gmsh (meshing 2D) at the size 1.075 h, h = sqrt(2 area / target);\n");
    std::printf("best of %d; angle in degrees, radius ratio 2r/R at the 1st, 5th and 50th percentiles\n", repeats);
    std::printf("%-16s %7s | %9s %8s %6s %5s %5s %5s | %9s %8s %6s %5s %5s %5s\n", "region", "target", "rinvol ms",
                "tri", "min", "p1", "p5", "p50", "gmsh ms", "tri", "min", "p1", "p5", "p50");
    const std::vector<std::pair<std::string, exchange::ContourFile>> regions{
        {"square 4x4", testing_support::square_4x4()},
        {"square, hole", testing_support::square_with_hole()},
        {"drawing pass", zone},
    };
    bool gmsh_found = true;
    for (const auto& [name, file] : regions) {
        // The halves turn doubled outline areas into areas. All points behind the first curve are
        // taken as a single outline, so a region added to the list may have one hole at most.
        const double area = 0.5 * std::abs(testing_support::outline_area2(
                                       testing_support::Outline(file.points.begin(),
                                                                file.points.begin() + file.curve_sizes[0]))) -
                            (file.curve_sizes.size() > 1
                                 ? 0.5 * testing_support::outline_area2(testing_support::Outline(
                                             file.points.begin() + file.curve_sizes[0], file.points.end()))
                                 : 0.0);
        // Each fourfold target halves the spacing h; the last step is only threefold.
        for (const int target : {100, 400, 1600, 6400, 25600, 76800}) {
            exchange::ContourFile f = file;
            f.target_triangles = target;
            const auto ours = run_rinvol(f, repeats);
            std::optional<Result> theirs;
            if (gmsh_found) {
                // For the 4 x 4 square and a target of 100, h = sqrt(0.32) = 0.566 and gmsh gets
                // 0.608.
                theirs = run_gmsh(curves_of(f), 1.075 * std::sqrt(2.0 * area / target), repeats);
                // After the first failure gmsh is not tried again, and the remaining rows show
                // dashes in its columns.
                gmsh_found = theirs.has_value();
            }
            print(name, target, ours, theirs);
        }
    }
    if (!gmsh_found)
        std::printf("gmsh could not be run (scripts/bootstrap installs it)\n");
    // Steps out to the parent first, so that the directory being deleted is no longer the current
    // one.
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
}
