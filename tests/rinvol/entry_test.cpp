#include "decomposition_checks.hpp"
#include "mesh_checks.hpp"
#include "exchange/contour_file.hpp"
#include "exchange/triangle_mesh_file.hpp"
#include "rinvol/exports.hpp"
#include "rinvol/run.hpp"
#include "support/contour_regions.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace rinvol;
using testing_support::read_bytes;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

TEST(RinvolEntry, ParametersOfTheContourFile)
{
    ScratchDir dir;
    struct Case {
        double requested;
        double share;
        double tolerance;
        bool heuristic;
    };
    for (const Case& c : {Case{1e-7, 0.0, 9.5367431640625e-05, true}, Case{0.001, 1.0, 0.001, true},
                          Case{1e-7, -0.01, 9.5367431640625e-05, false}, Case{1e-7, 1.01, 9.5367431640625e-05, false}}) {
        auto f = testing_support::square_4x4();
        f.requested_tolerance = c.requested;
        f.uniform_share = c.share;
        rinvol_checks::load(f, Build::first, false);
        const RunParameters& p = state().store.parameters;
        EXPECT_EQ(tolerance(), c.tolerance);
        EXPECT_EQ(p.use_heuristic, c.heuristic) << c.share;
        EXPECT_EQ(p.angle_spacing, std::numbers::pi * 30.0 / 180.0);
        EXPECT_EQ(p.angle_tolerance, std::numbers::pi * 10.0 / 180.0);
        EXPECT_EQ(p.min_split_triangles, 480);
        EXPECT_EQ(p.target_triangles, 2600);
    }
}

TEST(RinvolEntry, EdgeHashSizeFollowsTheInterfaceMarks)
{
    ScratchDir dir;
    struct Case {
        int marks;
        int32_t capacity;
        int32_t buckets;
    };
    for (const Case& c : {Case{0, 0, 17}, Case{2, 1, 17}, Case{3000, 1500, 751}}) {
        // One region curve of 3000 points, the first `marks` entries marked.
        testing_support::Outline points;
        std::vector<int32_t> entries;
        for (int i = 1; i <= 3000; ++i) {
            const double a = 2 * std::numbers::pi * i / 3000;
            points.push_back({std::cos(a), std::sin(a)});
            entries.push_back(i <= c.marks ? -i : i);
        }
        rinvol_checks::load(testing_support::curve_set_file(points, {{0, entries}}), Build::first, false);
        const EdgeHash hash = edge_hash_for(Build::first);
        EXPECT_EQ(hash.capacity, c.capacity);
        EXPECT_EQ(hash.buckets, c.buckets);
    }
}

TEST(RinvolEntry, OrientContourTurnsAClockwiseListAsOnePolygon)
{
    struct Case {
        std::vector<Point> in;
        std::vector<Point> out;
    };
    for (const Case& c : {Case{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
                          Case{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                          Case{{{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}}}}) {
        platform::Array1<Point> xy(static_cast<std::ptrdiff_t>(c.in.size()));
        for (std::size_t i = 0; i < c.in.size(); ++i)
            xy(static_cast<std::ptrdiff_t>(i) + 1) = c.in[i];
        ORIENT_CONTOUR(static_cast<int32_t>(c.in.size()), xy);
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(xy(static_cast<std::ptrdiff_t>(i) + 1).x, c.out[i].x) << i;
            EXPECT_EQ(xy(static_cast<std::ptrdiff_t>(i) + 1).y, c.out[i].y) << i;
        }
    }
}

TEST(RinvolEntry, TheSecondBuildReadsSimpleInAndTurnsItsPoints)
{
    ScratchDir dir;
    Decomposition& d =
        rinvol_checks::load(testing_support::region_file({{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}), Build::second);
    EXPECT_TRUE(fs::exists("simple.in"));
    EXPECT_EQ(d.xy(1).x, 1.0);
    EXPECT_EQ(d.xy(1).y, 0.0);
    EXPECT_EQ(d.xy(4).x, 0.0);
    EXPECT_TRUE(rinvol_checks::problems(d, true).empty());
}

// A second run in the same process, without a reset, gives what a fresh one
// gives: every count the stages read is set anew.
TEST(RinvolEntry, ASecondRunStartsFromItsOwnFile)
{
    ScratchDir dir;
    const auto run_once = [](const exchange::ContourFile& f) {
        exchange::write_contour_file("cont.tmp", f);
        read_contour_input(Build::first);
        set_up_decomposition(Build::first);
        decompose();
        const Decomposition& d = state().store.dec;
        std::vector<double> values{double(d.point_count), double(d.poly_count), double(d.use_count)};
        for (int32_t v = 1; v <= d.use_count; ++v)
            values.insert(values.end(), {double(d.use(v).point), double(d.use(v).successor), d.use_angle(v)});
        return values;
    };
    state().reset();
    const auto fresh = run_once(testing_support::l_hexagon());
    state().reset();
    run_once(testing_support::square_with_island());
    EXPECT_EQ(run_once(testing_support::l_hexagon()), fresh);
}

TEST(RinvolEntry, MeshFilesMatchTheirGoldenFiles)
{
    ScratchDir dir;
    state().reset();
    WorkingStore& store = state().store;
    const std::vector<Point> points{{0, 0}, {1.5, 0}, {1.5, 1}, {-0.00025, 1}};
    for (std::size_t i = 0; i < points.size(); ++i)
        store.dec.xy(static_cast<int32_t>(i) + 1) = points[i];
    store.dec.point_count = 4;
    store.elements(1) = {1, 2, 3};
    store.elements(2) = {1, 3, 4};
    store.element_count = 2;

    write_mesh_files(Build::first, 4);
    EXPECT_EQ(fs::file_size("gr2d.tmp"), 12u + 24u + 64u);
    EXPECT_EQ(read_bytes("gr2d.tmp"), read_bytes(testing_support::data_file("rinvol/gr2d.tmp")));
    EXPECT_EQ(read_bytes("gr2d.fem"), read_bytes(testing_support::data_file("rinvol/gr2d.fem")));
    const exchange::TriangleMesh mesh = exchange::read_triangle_mesh("gr2d.tmp");
    EXPECT_EQ(mesh.vertex_point_count, 4);
    ASSERT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.triangles[1][2], 4);
    EXPECT_EQ(mesh.points[3].x, -0.00025);

    fs::remove("gr2d.tmp");
    fs::remove("gr2d.fem");
    write_mesh_files(Build::second, 4);
    EXPECT_TRUE(fs::exists("gr2d.tmp"));
    EXPECT_FALSE(fs::exists("gr2d.fem"));
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

using RinvolEntryDeathTest = testing::Test;

TEST(RinvolEntryDeathTest, AMeshFileThatCannotBeWrittenLeavesNone)
{
    ScratchDir dir;
    state().reset();
    state().store.dec.point_count = 3;
    state().store.element_count = 1;
    state().store.elements(1) = {1, 2, 3};
    fs::create_directory("gr2d.fem.part");  // in the way of the text file
    EXPECT_EXIT(write_mesh_files(Build::first, 3), testing::ExitedWithCode(1), "gr2d.fem.part: cannot write");
    EXPECT_FALSE(fs::exists("gr2d.tmp"));
    EXPECT_FALSE(fs::exists("gr2d.tmp.part"));
}

// Files the mesher refuses: each ends the run with status 1 and a message
// naming the file, before anything is stored, and leaves no mesh file.
TEST(RinvolEntryDeathTest, RefusedContourFiles)
{
    ScratchDir dir;
    using Change = std::function<void(exchange::ContourFile&)>;
    struct Case {
        const char* what;
        exchange::ContourFile file;
        Change change;
        const char* message;
        Build build = Build::first;
    };
    const auto square = testing_support::square_4x4();
    const auto two = testing_support::two_squares_sharing_an_edge();
    const auto hole = testing_support::square_with_hole();
    const std::vector<Case> cases{
        {"mode 3", square, [](auto& f) { f.input_mode = 3; }, "cont.tmp: input mode 3 is neither 1"},
        {"mode 0", square, [](auto& f) { f.input_mode = 0; }, "cont.tmp: input mode 0 is neither 1"},
        {"50001 points", square, [](auto& f) { f.point_count = 50001; },
         "cont.tmp: point count 50001 exceeds the limit of 50000 points"},
        {"negative point count", square, [](auto& f) { f.point_count = -1; }, "cont.tmp: point count -1 is negative"},
        {"301 curves", square, [](auto& f) { f.curve_count = 301; },
         "cont.tmp: curve count 301 exceeds the limit of 300 curves"},
        {"no curve", square, [](auto& f) { f.curve_count = 0; }, "cont.tmp: curve count 0: at least one curve"},
        {"angle spacing 0", square, [](auto& f) { f.angle_spacing = 0; },
         "cont.tmp: angle spacing 0.000000 degrees: a positive spacing is needed"},
        {"negative angle spacing", square, [](auto& f) { f.angle_spacing = -30; }, "a positive spacing is needed"},
        {"no triangles", square, [](auto& f) { f.target_triangles = 0; },
         "cont.tmp: desired triangle count 0: a positive count is needed"},
        {"curve of 2 points", hole, [](auto& f) { f.curve_sizes = {6, 2}; },
         "cont.tmp: curve 2 has 2 points; a curve needs at least 3"},
        {"negative size", hole, [](auto& f) { f.curve_sizes = {-4, 12}; }, "cont.tmp: curve 1 has -4 points"},
        {"curves beyond the points", hole, [](auto& f) { f.curve_sizes = {4, 5}; },
         "cont.tmp: the curves hold 9 points, more than the 8 points of the file"},
        {"4001 curve points", two,
         [](auto& f) {
             f.curve_sizes = {4, 3997};
             f.curve_points.resize(4001, 1);
         },
         "cont.tmp: the curves hold 4001 point numbers, more than the limit of 4000"},
        {"point number 0", two, [](auto& f) { f.curve_points[1] = 0; },
         "cont.tmp: point number 0 of curve 1 \\(its entry 2\\) names no point of the 1..6"},
        {"point number 7", two, [](auto& f) { f.curve_points[4] = 7; }, "point number 7 of curve 2 \\(its entry 1\\)"},
        {"marked point 7", two, [](auto& f) { f.curve_points[4] = 100007; }, "point number 100007 of curve 2"},
        {"negative point on an island", testing_support::square_with_island(),
         [](auto& f) { f.curve_points[5] = -6; }, "point number -6 of curve 2"},
        {"code naming no curve", testing_support::square_with_island(), [](auto& f) { f.curve_codes[1] = -3; },
         "cont.tmp: curve 2 has code -3, which names no region curve or island curve other than itself"},
        {"code naming itself", testing_support::square_with_island(), [](auto& f) { f.curve_codes[1] = 2; },
         "curve 2 has code 2"},
        {"code naming a hole", testing_support::square_with_island(),
         [](auto& f) {
             f.curve_codes = {2, 1};
         },
         "curve 1 has code 2"},
        {"short file", square, [](auto& f) { f.points.pop_back(); }, "cont.tmp: file ends before the 4 points"},
        {"clockwise outer boundary", square, [](auto& f) { std::reverse(f.points.begin(), f.points.end()); },
         "cont.tmp: curve 1 runs clockwise; every curve is given counterclockwise"},
        {"clockwise hole", hole, [](auto& f) { std::reverse(f.points.begin() + 4, f.points.end()); },
         "cont.tmp: curve 2 runs clockwise"},
        {"flat curve", square, [](auto& f) { f.points[2] = {2, 0}; f.points[3] = {1, 0}; },
         "cont.tmp: curve 1 encloses no area"},
        {"clockwise region curve", two, [](auto& f) { f.curve_points = {4, 3, -2, 1, 2, 5, 6, -3}; },
         "cont.tmp: curve 1 runs clockwise"},
        // A curve that comes back to the point it left: the edge between has no
        // length, and the triangles on it no area.
        {"a corner of the square twice", testing_support::region_file({{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}}),
         [](auto&) {}, "cont.tmp: curve 1 comes back to its point 2 at \\(4, 0\\) with its next point 3;"},
        {"a corner of the square twice, second build",
         testing_support::region_file({{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}}), [](auto&) {},
         "simple.in: curve 1 comes back to its point 2 at \\(4, 0\\) with its next point 3", Build::second},
        {"three corners of a quadrilateral twice",
         testing_support::region_file({{{1, 0}, {5, 1}, {5, 1}, {4, 4}, {4, 4}, {0, 3}, {0, 3}}}), [](auto&) {},
         "cont.tmp: curve 1 comes back to its point 2 at \\(5, 1\\) with its next point 3"},
        // Clockwise, as the second build takes a list it turns: named as the
        // file numbers the points.
        {"three corners of a quadrilateral twice, clockwise, second build",
         testing_support::region_file({{{1, 0}, {0, 3}, {0, 3}, {4, 4}, {4, 4}, {5, 1}, {5, 1}}}), [](auto&) {},
         "simple.in: curve 1 comes back to its point 7 at \\(5, 1\\) with its next point 6;", Build::second},
        {"the last point on the first", testing_support::region_file({{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}),
         [](auto&) {}, "cont.tmp: curve 1 comes back to its point 5 at \\(0, 0\\) with its next point 1"},
        {"a hole's corner twice", hole,
         [](auto& f) {
             const auto corner = f.points[4];
             f.points.insert(f.points.begin() + 5, corner);
             f.point_count = 9;
             f.curve_sizes[1] = 5;
         },
         "cont.tmp: curve 2 comes back to its point 5 at \\(1, 1.5\\) with its next point 6"},
        {"a point number twice in a curve set", two,
         [](auto& f) {
             f.curve_points = {1, -2, 3, 3, 4, 2, 5, 6, -3};
             f.curve_sizes = {5, 4};
         },
         "cont.tmp: curve 1 comes back to its point 3 at \\(1, 1\\) with its next point 3"},
        {"two curves in the second build", hole, [](auto&) {},
         "simple.in: holds 2 curves; this build turns the point list counterclockwise as one polygon", Build::second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exchange::ContourFile f = c.file;
        c.change(f);
        exchange::write_contour_file(input_file_name(c.build), f);
        EXPECT_EXIT(run(c.build), testing::ExitedWithCode(1), c.message);
        EXPECT_FALSE(fs::exists("gr2d.tmp"));
        fs::remove(input_file_name(c.build));
    }
    EXPECT_EXIT(run(Build::first), testing::ExitedWithCode(1), "cont.tmp: cannot open the file");
    EXPECT_FALSE(fs::exists("gr2d.tmp"));
}

// The largest files the entry takes pass its checks; what stops them, if
// anything, is a limit of a later stage.
TEST(RinvolEntry, FilesAtTheLimitsPassTheEntry)
{
    // 50000 points, of which a square uses four.
    testing_support::Outline points(50000, {0.5, 0.5});
    points[0] = {0, 0};
    points[1] = {1, 0};
    points[2] = {1, 1};
    points[3] = {0, 1};
    const auto square = testing_support::curve_set_file(points, {{0, {1, 2, 3, 4}}});
    auto uniform = square;
    uniform.uniform_share = -1.0;
    // One curve of 50000 points.
    testing_support::Outline circle;
    for (int i = 0; i < 50000; ++i)
        circle.push_back({std::cos(2 * std::numbers::pi * i / 50000), std::sin(2 * std::numbers::pi * i / 50000)});
    // 300 curves: separate unit squares.
    testing_support::Outline corners;
    std::vector<testing_support::Curve> squares;
    for (int k = 0; k < 300; ++k) {
        const double x = 2.0 * k;
        corners.insert(corners.end(), {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}});
        squares.push_back({0, {4 * k + 1, 4 * k + 2, 4 * k + 3, 4 * k + 4}});
    }
    // 4000 curve points: one regular polygon, whose every angle is straight
    // within the tolerance.
    testing_support::Outline polygon;
    std::vector<int32_t> entries;
    for (int i = 0; i < 4000; ++i) {
        polygon.push_back({std::cos(2 * std::numbers::pi * i / 4000), std::sin(2 * std::numbers::pi * i / 4000)});
        entries.push_back(i + 1);
    }
    struct Case {
        const char* what;
        exchange::ContourFile file;
        const char* message;  // nullptr: meshed
    };
    const std::vector<Case> cases{
        {"50000 points, heuristic density", square,
         "rinvol: the sizes of 1 polygons, 4 edges and 50000 points needs 50005 real work entries, more than the 15000"},
        {"50000 points, uniform density", uniform, "rinvol: the point table is full \\(50000 points\\)"},
        {"one curve of 50000 points", testing_support::region_file({circle}),
         "rinvol: 50000 vertex-uses exceed the room for 20000"},
        {"300 curves", testing_support::curve_set_file(corners, squares), nullptr},
        {"4000 curve points", testing_support::curve_set_file(polygon, {{0, entries}}),
         "rinvol: polygon 1 from \\(1, 0\\) has 0 corners"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const rinvol_checks::MesherRun r = rinvol_checks::run_mesher(c.file, Build::first);
        if (c.message == nullptr) {
            EXPECT_EQ(r.status, 0) << r.error;
            EXPECT_TRUE(r.mesh_written);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(testing::internal::RE::PartialMatch(r.error, testing::internal::RE(c.message))) << r.error;
            EXPECT_FALSE(r.mesh_written || r.text_written);
        }
    }
}

// Both libraries export RINVOL alone, under its plain name, and mesh: the
// first build writes both mesh files, the second (which turns its clockwise
// point list) "gr2d.tmp" alone.
TEST(RinvolEntryDeathTest, BothLibrariesExportRinvol)
{
    ScratchDir dir;
    struct Case {
        const char* library;
        const char* input;
        exchange::ContourFile file;
        bool text;
    };
    for (const Case& c : {Case{RINVOL_LIBRARY, "cont.tmp", testing_support::square_with_hole(), true},
                          Case{RINVOL2_LIBRARY, "simple.in",
                               testing_support::region_file({{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}}),
                               false}}) {
        SCOPED_TRACE(c.library);
        void* lib = dlopen(c.library, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        const auto entry = reinterpret_cast<std::int32_t (*)()>(dlsym(lib, "RINVOL"));
        ASSERT_NE(entry, nullptr);
        for (const char* hidden : {"SETUP_HOLED_REGION", "RESOLVE_REFLEX", "VERTEX_ANGLE", "MESH_REGION", "RINVOLA"})
            EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
        EXPECT_EXIT(entry(), testing::ExitedWithCode(1), std::string(c.input) + ": cannot open the file");
        exchange::write_contour_file(c.input, c.file);
        EXPECT_EXIT(std::exit(entry() == 0 && fs::exists("gr2d.tmp") && fs::exists("gr2d.fem") == c.text ? 0 : 2),
                    testing::ExitedWithCode(0), "");
        for (const char* name : {c.input, "gr2d.tmp", "gr2d.fem"})
            fs::remove(name);
        dlclose(lib);
    }
}

}  // namespace
