// The whole mesher, end to end: each case in a fresh folder, its fatal stops
// caught, its "gr2d.tmp" checked from the file layout alone.
#include "decomposition_checks.hpp"
#include "mesh_checks.hpp"

#include "support/contour_regions.hpp"
#include "support/drawing_zone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace rinvol_checks;
using rinvol::Build;
using testing_support::drawing_zone;
using testing_support::reversed;

struct Region {
    std::string name;
    exchange::ContourFile file;
    int holes = 0;
};

// Meshes the file with the first build and checks the mesh, the text file
// and the folder; returns the run.
MesherRun expect_mesh(const exchange::ContourFile& f, int holes)
{
    const MesherRun run = run_mesher(f, Build::first);
    EXPECT_EQ(run.status, 0) << run.error;
    if (run.status != 0)
        return run;
    EXPECT_TRUE(mesh_problems(run.mesh, expectation_of(f, holes)).empty())
        << listed(mesh_problems(run.mesh, expectation_of(f, holes)));
    EXPECT_TRUE(text_mesh_problems(run.text, run.mesh).empty()) << listed(text_mesh_problems(run.text, run.mesh));
    EXPECT_TRUE(run.other_files.empty()) << run.other_files.front();
    return run;
}

// The decomposition fixtures with the holes they enclose (a hole attached to
// the boundary at one point still encloses its area), and the workpiece of
// drawing passes as the drawing application writes it, turned counterclockwise.
std::vector<Region> regions()
{
    std::vector<Region> r;
    const std::vector<int> holes{0, 0, 1, 0, 0, 0, 1, 1};
    const auto fixtures = testing_support::region_fixtures();
    for (std::size_t k = 0; k < fixtures.size(); ++k)
        r.push_back({fixtures[k].name, fixtures[k].file, holes[k]});
    r.push_back({"wire pass 10 -> 9 mm, 6 degrees", reversed(drawing_zone(10, 9, 6, 1)), 0});
    r.push_back({"wire pass 5 -> 4.5 mm, 8 degrees, bearing 0.3 mm", reversed(drawing_zone(5, 4.5, 8, 0.3)), 0});
    r.push_back({"wire pass with a fillet of 1 mm", reversed(drawing_zone(10, 9, 6, 1, 0, 0, 1.0)), 0});
    r.push_back({"tube pass 20/16 -> 18/14.6 mm, 10 degrees", reversed(drawing_zone(20, 18, 10, 2, 16, 14.6)), 0});
    return r;
}

// Every fixture, at the two ends of the drawing application's triangle counts
// and in both density models.
TEST(RinvolMesh, EveryFixtureGivesAConformingMeshOfItsRegion)
{
    for (const Region& c : regions()) {
        for (const int target : {480, 2600}) {
            for (const double share : {0.01, -1.0}) {
                SCOPED_TRACE(c.name + ", " + std::to_string(target) + " triangles, share " + std::to_string(share));
                exchange::ContourFile f = c.file;
                f.target_triangles = target;
                f.uniform_share = share;
                const MesherRun run = expect_mesh(f, c.holes);
                // The triangle count follows the target.
                const auto triangles = run.mesh.size() >= 4 ? *reinterpret_cast<const std::int32_t*>(run.mesh.data()) : 0;
                EXPECT_GT(triangles, target / 2);
                EXPECT_LT(triangles, target * 2);
            }
        }
    }
}

// Random stars of 5 to 84 vertices, with and without a square hole, at triangle
// counts from 30 to 40000, in both density models and with other split
// parameters.  The decomposition refuses a few of them (two visible points
// within the tolerance of one line through a reflex vertex), as before the
// filling stages existed.
TEST(RinvolMesh, RandomStarsGiveConformingMeshes)
{
    const int targets[] = {30, 100, 480, 2600, 10000, 40000};
    int refused = 0;
    int cases = 0;
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        for (const bool hole : {false, true}) {
            SCOPED_TRACE("star " + std::to_string(seed) + (hole ? " with a hole" : ""));
            auto f = testing_support::random_star(seed, 5 + static_cast<int>(seed % 80), hole);
            f.target_triangles = targets[seed % 6];
            if (seed % 5 == 0)
                f.uniform_share = -1;
            if (seed % 7 == 0)
                f.min_split_triangles = 20;
            if (seed % 11 == 0)
                f.variation_limit = 0.5;
            ++cases;
            const MesherRun run = run_mesher(f, Build::first);
            if (run.status == 1 && run.error.find("lie on one line") != std::string::npos) {
                ++refused;
                EXPECT_FALSE(run.mesh_written);
                continue;
            }
            ASSERT_EQ(run.status, 0) << run.error;
            EXPECT_TRUE(mesh_problems(run.mesh, expectation_of(f, hole ? 1 : 0)).empty())
                << listed(mesh_problems(run.mesh, expectation_of(f, hole ? 1 : 0)));
        }
    }
    EXPECT_LE(refused, cases / 20);
}

// Squares with grids of skewed quadrilateral holes: the bridges of the holes
// cross the earlier ones, and every point the decomposition adds ends in a
// triangle.
TEST(RinvolMesh, SquaresWithManyHolesGiveConformingMeshes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int c = 0; c < 24; ++c) {
        const int per_side = 1 + c % 6;
        const double side = 2.0 * per_side + 1;
        std::vector<testing_support::Outline> curves{{{0, 0}, {side, 0}, {side, side}, {0, side}}};
        for (int i = 0; i < per_side; ++i)
            for (int j = 0; j < per_side; ++j) {
                const double x = 1 + 2 * i + 0.3 * (unit(random) - 0.5);
                const double y = 1 + 2 * j + 0.3 * (unit(random) - 0.5);
                const double w = 0.5 + 0.4 * unit(random);
                const double h = 0.5 + 0.4 * unit(random);
                const double s = 0.3 * (unit(random) - 0.5);
                curves.push_back({{x, y}, {x + w, y + s}, {x + w + s, y + h}, {x - s * 0.5, y + h - s}});
            }
        auto f = testing_support::region_file(curves);
        const int targets[] = {100, 480, 2600, 10000};
        f.target_triangles = targets[c % 4];
        if (c % 3 == 0)
            f.uniform_share = -1;
        SCOPED_TRACE(std::to_string(per_side * per_side) + " holes, " + std::to_string(f.target_triangles));
        expect_mesh(f, per_side * per_side);
    }
}

// The 4 x 4 square at a target of 32 triangles has the spacing 1 in both
// density models: 16 boundary nodes, rows of 1, 3, 3 and 1 nodes, 30
// triangles and 24 points, 12 + 12 x 30 + 16 x 24 = 756 bytes.
TEST(RinvolMesh, TheFourByFourSquareIsMeshedIn756Bytes)
{
    std::string first;
    for (const double share : {0.01, -1.0}) {
        for (const Build build : {Build::first, Build::second}) {
            auto f = testing_support::square_4x4();
            f.target_triangles = 32;
            f.uniform_share = share;
            const MesherRun run = run_mesher(f, build);
            ASSERT_EQ(run.status, 0) << run.error;
            std::vector<std::string> found;
            const MeshBytes m = parse_mesh(run.mesh, found);
            EXPECT_EQ(run.mesh.size(), 756u);
            EXPECT_EQ(m.elements, 30);
            EXPECT_EQ(m.vertex_points, 4);
            EXPECT_EQ(m.points, 24);
            EXPECT_TRUE(mesh_problems(run.mesh, expectation_of(f, 0)).empty());
            if (first.empty())
                first = run.mesh;
            EXPECT_EQ(run.mesh, first);
        }
    }
}

// On a counterclockwise single curve the two builds write the same bytes; the
// second build turns the drawing application's clockwise contour itself.
TEST(RinvolMesh, BothBuildsGiveTheSameBytesOnACounterclockwiseCurve)
{
    const auto zone = drawing_zone(10, 9, 6, 1);
    for (const auto& [name, file] : std::vector<std::pair<std::string, exchange::ContourFile>>{
             {"L-hexagon", testing_support::l_hexagon()},
             {"comb", testing_support::comb()},
             {"star", testing_support::random_star(3, 30, false)},
             {"drawing pass", reversed(zone)}}) {
        SCOPED_TRACE(name);
        const MesherRun first = run_mesher(file, Build::first);
        const MesherRun second = run_mesher(file, Build::second);
        ASSERT_EQ(first.status, 0) << first.error;
        ASSERT_EQ(second.status, 0) << second.error;
        EXPECT_EQ(first.mesh, second.mesh);
        EXPECT_TRUE(first.text_written);
        EXPECT_FALSE(second.text_written);
    }
    const MesherRun turned = run_mesher(zone, Build::second);
    ASSERT_EQ(turned.status, 0) << turned.error;
    EXPECT_EQ(turned.mesh, run_mesher(reversed(zone), Build::first).mesh);
}

// A run that a limit of a filling stage stops writes no mesh file at all.
TEST(RinvolMesh, AStoppedRunLeavesNoMeshFile)
{
    auto too_many = testing_support::square_4x4();
    too_many.target_triangles = 200000;
    // A rectangle of 1000 x 1: one polygon of about 10000 boundary nodes.
    auto long_strip = testing_support::region_file({{{0, 0}, {1000, 0}, {1000, 1}, {0, 1}}});
    long_strip.target_triangles = 50000;
    for (const auto& [file, message] : std::vector<std::pair<exchange::ContourFile, std::string>>{
             {too_many, "rinvol: the triangle table is full (80000 triangles)"},
             {long_strip, "rinvol: the boundary node list of polygon 1 needs"}}) {
        SCOPED_TRACE(message);
        const MesherRun run = run_mesher(file, Build::first);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.error.find(message), std::string::npos) << run.error;
        EXPECT_FALSE(run.mesh_written);
        EXPECT_FALSE(run.text_written);
        EXPECT_TRUE(run.other_files.empty());
    }
}

// Corners nearly repeated (the next point a little above the corner, down to
// rounding): each run either gives a sound mesh of its region or stops
// without a mesh file; none writes a triangle of no or negative area.  (A
// corner repeated exactly is refused at the entry.)
TEST(RinvolMesh, NearlyRepeatedCornersGiveASoundMeshOrNone)
{
    for (const double eps : {1e-2, 1e-4, 1e-6, 1e-10, 1e-14}) {
        const std::pair<const char*, exchange::ContourFile> cases[] = {
            {"square", testing_support::region_file({{{0, 0}, {4, 0}, {4, eps}, {4, 4}, {0, 4}}})},
            {"quadrilateral",
             testing_support::region_file({{{1, 0}, {5, 1}, {5, 1 + eps}, {4, 4}, {4, 4 + eps}, {0, 3}, {0, 3 + eps}}})},
        };
        for (const auto& [name, file] : cases) {
            SCOPED_TRACE(testing::Message() << name << ", " << eps);
            const MesherRun run = run_mesher(file, Build::first);
            if (run.status == 0) {
                EXPECT_TRUE(mesh_problems(run.mesh, expectation_of(file, 0)).empty())
                    << listed(mesh_problems(run.mesh, expectation_of(file, 0)));
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.error.rfind("rinvol: ", 0), 0u) << run.error;
                EXPECT_FALSE(run.mesh_written || run.text_written);
            }
        }
    }
}

}  // namespace

namespace {

// The checker itself finds what it is there to find.
TEST(RinvolMeshChecks, TheCheckerFindsBrokenMeshes)
{
    const auto bytes = [](const std::vector<std::array<std::int32_t, 3>>& triangles, const std::vector<Xy>& points) {
        std::string b;
        const auto put = [&](const auto v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
        put(static_cast<std::int32_t>(triangles.size()));
        put(std::int32_t{4});
        put(static_cast<std::int32_t>(points.size()));
        for (const auto& t : triangles)
            for (std::int32_t p : t)
                put(p);
        for (const Xy& p : points) {
            put(p.x);
            put(p.y);
        }
        return b;
    };
    const auto square = testing_support::region_file({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    const RegionExpectation e = expectation_of(square, 0);
    const std::vector<Xy> corners{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_TRUE(mesh_problems(bytes({{1, 2, 3}, {1, 3, 4}}, corners), e).empty());

    struct Case {
        const char* what;
        std::string mesh;
        const char* found;
    };
    std::vector<Xy> moved = corners;
    moved[1].x = 1.5;
    std::vector<Xy> with_middle = corners;
    with_middle.push_back({0.5, 0.5});
    const std::vector<Case> cases{
        {"clockwise triangle", bytes({{1, 3, 2}, {1, 3, 4}}, corners), "not counterclockwise"},
        {"missing triangle", bytes({{1, 2, 3}}, corners), "lies on no edge of the region"},
        {"moved input point", bytes({{1, 2, 3}, {1, 3, 4}}, moved), "point 2 is (1.5, 0), not the input (1, 0)"},
        {"overlapping triangles", bytes({{1, 2, 3}, {1, 3, 4}, {1, 2, 4}}, corners), "run the same way by 2 triangles"},
        {"hanging node", bytes({{1, 2, 5}, {2, 3, 5}, {1, 3, 4}}, with_middle), "lies on no edge of the region"},
        {"unused point", bytes({{1, 2, 3}, {1, 3, 4}}, with_middle), "point 5 at (0.5, 0.5) is in no triangle"},
        {"short file", bytes({{1, 2, 3}, {1, 3, 4}}, corners).substr(0, 60), "the file holds 60 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = mesh_problems(c.mesh, e);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const std::string& p) { return p.find(c.found) != std::string::npos; }))
            << listed(found);
    }

    // The text file: a digit off in the fourth place, a line short of its tail.
    const std::string mesh = bytes({{1, 2, 3}, {1, 3, 4}}, corners);
    std::string text = " 2\n 4 4\n";
    const std::string tail = " G  0.00000E+0000 -1.00000E+0000    22.0 1 2 \n";
    for (const char* xy : {"  0.0000E+00   0.0000E+00", "  0.1000E+01   0.0000E+00", "  0.1000E+01   0.1000E+01",
                           "  0.0000E+00   0.1000E+01"})
        text += xy + tail;
    text += " 1 2 3 1 0 1 M \n 1 3 4 1 0 1 M \n";
    EXPECT_TRUE(text_mesh_problems(text, mesh).empty()) << listed(text_mesh_problems(text, mesh));
    std::string off = text;
    off.replace(off.find("0.1000E+01"), 10, "0.1001E+01");
    EXPECT_FALSE(text_mesh_problems(off, mesh).empty());
    std::string cut = text;
    cut.erase(cut.find(" 1 2 \n"), 5);
    EXPECT_FALSE(text_mesh_problems(cut, mesh).empty());
}

}  // namespace
