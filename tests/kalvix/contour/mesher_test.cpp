/*
 * Runs the contour mesher from end to end and checks what it writes. In most tests a fixture
 * contour goes into "cont.tmp" in a scratch directory, RINVOLA turns it into "gr2d.tmp", and that
 * file is read back as a grid or compared byte for byte; others call GEN_GR2D directly on contours
 * in memory. The grids are checked for structure, area, element shape, repeatability and, for the
 * graded mesher, element size. All stages share one contour state, which is reset before each
 * fixture test. Input that the mesher refuses ends the process, so those cases run as death tests.
 */
#include "contour_fixtures.hpp"
#include "grid_checks.hpp"
#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/contour/mesher.hpp"
#include "kalvix/contour/regular_3d.hpp"
#include "kalvix/exports.hpp"

#include "exchange/mesh_file.hpp"
#include "platform/binio.hpp"
#include "support/golden.hpp"
#include "support/scratch_dir.hpp"
#include "support/shared_library.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;
using testing_support::read_bytes;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

// The stages keep their working values in one state that outlives a call, so a test without this
// reset would start from whatever the previous test in the process had left.
class Mesher : public testing::Test {
protected:
    void SetUp() override
    {
        contour_state().reset();
    }
};

struct Fixture {
    const char* name;
    std::vector<Point2> pts;
};

// The order is part of the contract: the table of measured shapes is matched to this list by
// position, and the fresh-process test picks entries 0 and 3.
std::vector<Fixture> fixtures()
{
    return {{"circle", contour_fixtures::circle64()},
            {"square", contour_fixtures::square8()},
            {"L-shape", contour_fixtures::lshape12()},
            {"drawing workpiece", contour_fixtures::workpiece176()}};
}

// "gr2d.tmp" read back into a Grid2D (node kinds widened to 32 bits in the file).
struct MeshFile {
    Grid2D grid;
    std::vector<std::int32_t> kinds;
    std::size_t bytes = 0;
};

// Fills just the counts, the connectivity and the coordinates of the grid; area, values and node
// kinds inside it keep their defaults, and the kinds are returned beside it. A failed read is
// reported with EXPECT, since ASSERT cannot be used in a function that returns a value.
MeshFile read_mesh(const fs::path& file)
{
    MeshFile m;
    platform::BinaryReader in(file.string());
    m.bytes = in.size();
    exchange::MeshFile read;
    EXPECT_TRUE(exchange::read_mesh_file(in, exchange::MeshLayout::mesher, read));
    Grid2D& g = m.grid;
    g.element_count = static_cast<std::int32_t>(read.elements.size());
    g.node_count = static_cast<std::int32_t>(read.nodes.size());
    g.vertex_count = read.vertex_count;
    g.connectivity = platform::Matrix1<std::int32_t>(6, g.element_count);
    // The reader numbers elements and nodes from 0 and the grid from 1, so both subscripts go down
    // by one and the stored node number goes up by one.
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        for (int r = 1; r <= 6; ++r)
            g.connectivity(r, e) = read.elements[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(r - 1)] + 1;
    g.xy = platform::Array1<Point2>(g.node_count);
    for (std::int32_t i = 1; i <= g.node_count; ++i) {
        const exchange::MeshFileNode& n = read.nodes[static_cast<std::size_t>(i - 1)];
        g.xy(i) = {n.x, n.y};
        m.kinds.push_back(n.kind);
    }
    return m;
}

// Searches the contour coarsely first and then refines twice around the place found; the same hit
// is handed through all three calls. The starting distance of 1e10 lies far above any distance on
// the fixtures.
double distance_to_contour(const Point2& q, const Contour2D& c)
{
    ContourHit hit;
    hit.dist = 1e10;
    CONT_NEAREST(0.01, hit, q, c);
    double step = 0.01;
    CONT_NEAREST_REFINE(step, hit, q, c);
    CONT_NEAREST_REFINE(step, hit, q, c);
    return hit.dist;
}

struct Shape {
    double quality;
    double min_angle;
    double max_angle;
};

// Measures the straight triangles through the three corner nodes; the mid-side nodes play no part
// in the angles. The angle limits start at 180 and 0, so the first angle computed replaces both.
Shape shape_of(const Grid2D& g)
{
    Shape s{0.0, 180.0, 0.0};
    QUALITY_GR2D(g, s.quality);
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        for (int k = 0; k < 3; ++k) {
            // The three corners are taken in turn as the vertex of the angle, with the other two
            // found cyclically: k = 2 gives corners 3, 1 and 2.
            const Point2& a = g.xy(g.connectivity(k + 1, e));
            const Point2& b = g.xy(g.connectivity((k + 1) % 3 + 1, e));
            const Point2& c = g.xy(g.connectivity((k + 2) % 3 + 1, e));
            const double cosine = ((b.x - a.x) * (c.x - a.x) + (b.y - a.y) * (c.y - a.y)) /
                                  (std::hypot(b.x - a.x, b.y - a.y) * std::hypot(c.x - a.x, c.y - a.y));
            const double angle = std::acos(cosine) * 180.0 / std::numbers::pi;
            s.min_angle = std::min(s.min_angle, angle);
            s.max_angle = std::max(s.max_angle, angle);
        }
    return s;
}

// The count is taken by value because RINVOLA wants a variable it may write to. The files have
// bare names, so the caller must hold a ScratchDir while this runs.
MeshFile mesh_fixture(const std::vector<Point2>& pts, std::int32_t count = 72)
{
    contour_fixtures::write_cont_tmp("cont.tmp", pts);
    EXPECT_EQ(RINVOLA(count), 0);
    return read_mesh("gr2d.tmp");
}

TEST_F(Mesher, FixtureMeshesKeepEveryPropertyOfTheMeshFile)
{
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        const MeshFile m = mesh_fixture(f.pts);
        const Grid2D& g = m.grid;
        const std::int32_t ne = g.element_count, nn = g.node_count, nv = g.vertex_count;
        ASSERT_GT(ne, 0);
        // The three terms are a 12-byte header, six 32-bit node numbers for an element (24 bytes),
        // and two doubles with a 32-bit kind for a node (20 bytes). An exact match also rules out
        // trailing bytes.
        EXPECT_EQ(m.bytes, 12u + 24u * static_cast<std::size_t>(ne) + 20u * static_cast<std::size_t>(nn));

        // The contour as the mesher saw it, and its spaced boundary.
        Contour2D input = make_contour(f.pts);
        SizeLawParams params;
        params.divisions = params.turn_divisions = 72;
        Contour2D spaced;
        CONT_SPACING(1, input, spaced, params);

        std::int32_t boundary_corners = 0;
        for (std::int32_t i = 1; i <= nn; ++i) {
            const std::int32_t kind = m.kinds[static_cast<std::size_t>(i - 1)];
            // The kind is a pair of flags: 0x40 marks a corner node and 1 a node on the boundary.
            // An interior mid-side node is therefore 0, a boundary mid-side node 1, an interior
            // corner 0x40 and a boundary corner 0x41.
            ASSERT_TRUE(kind == 0 || kind == 1 || kind == 0x40 || kind == 0x41) << "node " << i << " kind " << kind;
            // Corner nodes come first in the numbering, so the flag must agree with the node's
            // position: set up to nv, clear after it.
            EXPECT_EQ((kind & 0x40) != 0, i <= nv) << "node " << i;
            boundary_corners += kind == 0x41;
        }
        const grid_checks::EdgeMap edges = grid_checks::check_grid_structure(g);
        // The checks below index nodes through the connectivity and the edge map, which means
        // little once the structure is broken. The return leaves the whole test, so later fixtures
        // are skipped too.
        if (HasFailure())
            return;
        double corner_area = 0.0;
        for (std::int32_t e = 1; e <= ne; ++e) {
            const Point2 &a = g.xy(g.connectivity(1, e)), &b = g.xy(g.connectivity(2, e)), &c = g.xy(g.connectivity(3, e));
            double part = 0.0;
            HERON_AREA(a.x, a.y, b.x, b.y, c.x, c.y, part);
            corner_area += part;
        }
        const std::int32_t interior_corners = nv - boundary_corners;
        // Euler's formula for a triangulated region without holes. A square with 4 boundary
        // corners and 1 interior corner, for example, has 2 * 1 + 4 - 2 = 4 triangles. A hole or a
        // doubled element would upset the count.
        EXPECT_EQ(ne, 2 * interior_corners + boundary_corners - 2);
        EXPECT_EQ(boundary_corners, grid_checks::boundary_corner_count(edges));

        std::int32_t boundary_edges = 0;
        for (const auto& [ends, edge] : edges) {
            const Point2 &p = g.xy(ends.first), &q = g.xy(ends.second), &mid = g.xy(edge.mid);
            const std::int32_t kind = m.kinds[static_cast<std::size_t>(edge.mid - 1)];
            // An edge used by one element lies on the boundary, and its mid-side node must sit on
            // the curved contour instead of halfway along the chord. An edge between two elements
            // is straight.
            if (edge.uses == 1) {
                ++boundary_edges;
                EXPECT_EQ(kind, 1);
                EXPECT_LT(distance_to_contour(mid, input), 1e-6) << "boundary mid-side node " << edge.mid;
            } else {
                EXPECT_EQ(kind, 0);
                // Compared exactly, which works because halving the sum gives the same double
                // whichever end of the edge comes first.
                EXPECT_EQ(mid.x, (p.x + q.x) / 2) << "mid-side node " << edge.mid;
                EXPECT_EQ(mid.y, (p.y + q.y) / 2) << "mid-side node " << edge.mid;
            }
        }
        EXPECT_EQ(boundary_edges, boundary_corners);
        // The spaced contour alternates corner and middle points, so a boundary edge accounts for
        // two of its points.
        EXPECT_EQ(2 * boundary_edges, spaced.points);

        // Areas: the 6-node elements fill the polygon through the spaced contour,
        // the corner triangles the polygon through its corner points.
        Contour2D corners_only;
        std::vector<Point2> odd;
        // Corner points hold the odd places when counting from 1, so a step of two leaves out the
        // middle points.
        for (std::int32_t i = 1; i <= spaced.points; i += 2)
            odd.push_back(spaced.xy(i));
        const double spaced_area = std::fabs(CONT_AREA(spaced));
        double grid_area = 0.0;
        S_GRID_2D(g, grid_area);
        EXPECT_NEAR(grid_area, spaced_area, 1e-11 * spaced_area);
        // The corner polygon: every corner point followed by its own copy.
        std::vector<Point2> doubled;
        // The doubling keeps the corner and middle pairing of a contour, and the sides of zero
        // length it creates add nothing to the area of the polygon.
        for (const Point2& p : odd) {
            doubled.push_back(p);
            doubled.push_back(p);
        }
        const double corner_polygon = std::fabs(CONT_AREA(make_contour(doubled)));
        EXPECT_NEAR(corner_area, corner_polygon, 1e-11 * corner_polygon);
    }
}

// Shape of each fixture mesh at the drawing application's 72 divisions, as
// first measured; a mesh that gets worse fails.  The quality measure gives 1000
// for the drawing workpiece because its boundary holds triangles smaller than
// the measure's absolute threshold (sides below about 0.093 mm).
TEST_F(Mesher, FixtureMeshShapeHoldsItsMeasuredValues)
{
    struct Expected {
        const char* name;
        double quality, min_angle, max_angle;
    } expected[] = {
        {"circle", 1.575919479459, 38.567671614, 88.041553008},
        {"square", 1.604111302589, 38.540897743, 89.857231594},
        {"L-shape", 1.469574302877, 41.375605909, 78.512616419},
        {"drawing workpiece", 1000.0, 21.242041270, 119.847400921},
    };
    const auto fx = fixtures();
    for (std::size_t k = 0; k < fx.size(); ++k) {
        ScratchDir dir;
        const Shape s = shape_of(mesh_fixture(fx[k].pts).grid);
        std::printf("%-18s quality %.12f  smallest angle %.9f  largest angle %.9f\n", fx[k].name, s.quality,
                    s.min_angle, s.max_angle);
        // Taken by position in the fixture list. The three limits are one-sided: a mesh with a
        // lower quality figure, a larger smallest angle or a smaller largest angle still passes.
        const Expected& e = expected[k];
        EXPECT_LE(s.quality, e.quality + 1e-9) << fx[k].name;
        EXPECT_GE(s.min_angle, e.min_angle - 1e-6) << fx[k].name;
        EXPECT_LE(s.max_angle, e.max_angle + 1e-6) << fx[k].name;
    }
}

// The count is passed by reference and corrected in place, so 0 and -5 both come back as 32 and
// give the same file as an explicit 32. The closing run with 72 shows that the count does
// influence the file, without which the equal files would prove nothing.
TEST_F(Mesher, DivisionCountBelowOneBecomesThirtyTwoInTheCallersVariable)
{
    ScratchDir dir;
    contour_fixtures::write_cont_tmp("cont.tmp", contour_fixtures::lshape12());
    std::int32_t count = 32;
    RINVOLA(count);
    const std::string with_32 = read_bytes("gr2d.tmp");
    for (std::int32_t given : {0, -5}) {
        count = given;
        RINVOLA(count);
        EXPECT_EQ(count, 32);
        EXPECT_EQ(read_bytes("gr2d.tmp"), with_32) << given;
    }
    count = 72;
    RINVOLA(count);
    EXPECT_EQ(count, 72);
    EXPECT_NE(read_bytes("gr2d.tmp"), with_32);
}

TEST_F(Mesher, HeaderValuesOtherThanThePointCountDoNotMatter)
{
    ScratchDir dir;
    contour_fixtures::write_cont_tmp("cont.tmp", contour_fixtures::circle64());
    std::int32_t count = 72;
    RINVOLA(count);
    const std::string plain = read_bytes("gr2d.tmp");
    // The altered header keeps the true point count. Form 0 is accepted here, whereas form 2 is
    // refused in a death test further down.
    contour_fixtures::ContHeader odd;
    odd.reals[0] = -3.5;
    odd.reals[4] = 1e300;
    odd.min_nodes = 7;
    odd.node_limit = 0;
    odd.form = 0;
    odd.contours = 9;
    contour_fixtures::write_cont_tmp("cont.tmp", contour_fixtures::circle64(), odd);
    RINVOLA(count);
    EXPECT_EQ(read_bytes("gr2d.tmp"), plain);
}

// Compares exactly, without tolerance, so a NaN in an area, value or coordinate makes two grids
// differ. The counts go first as a cheap way out; the four-iterator std::equal also compares the
// lengths of the coordinate arrays.
bool same_grid(const Grid2D& a, const Grid2D& b)
{
    if (a.element_count != b.element_count || a.node_count != b.node_count || a.vertex_count != b.vertex_count ||
        a.nodes_per_element != b.nodes_per_element || a.vertices_per_element != b.vertices_per_element ||
        a.area != b.area)
        return false;
    return a.connectivity.vec() == b.connectivity.vec() && a.node_kind.vec() == b.node_kind.vec() &&
           a.value.vec() == b.value.vec() &&
           std::equal(a.xy.begin(), a.xy.end(), b.xy.begin(), b.xy.end(),
                      [](const Point2& p, const Point2& q) { return p.x == q.x && p.y == q.y; });
}

TEST_F(Mesher, BothNamesAndTheDefaultCountsGiveTheSameGrid)
{
    Contour2D c1 = make_contour(contour_fixtures::square8());
    // Copied before the first call, because meshing reorients the contour it is given; both names
    // must start from the same points. The counts are separate variables for the same reason.
    Contour2D c2 = c1;
    Grid2D g1, g2;
    std::int32_t a = 48, b = 48, c = 48, d = 48;
    GEN_GR2D(g1, c1, a, b);
    GEN_GR2DA(g2, c2, c, d);
    EXPECT_TRUE(same_grid(g1, g2));
    EXPECT_EQ(g1.nodes_per_element, 6);
    EXPECT_EQ(g1.vertices_per_element, 3);
    EXPECT_EQ(g1.connectivity.vec().size(), 6u * static_cast<std::size_t>(g1.element_count));
    EXPECT_EQ(g1.xy.size(), g1.node_count);
    EXPECT_EQ(g1.node_kind.size(), g1.node_count);
    for (double v : g1.value)
        ASSERT_EQ(v, 0.0);
    // The sum runs in element order because the comparison below is exact, and adding the same
    // areas in another order could change the last bits.
    double heron = 0.0;
    for (std::int32_t e = 1; e <= g1.element_count; ++e) {
        double part = 0.0;
        const Point2 &p = g1.xy(g1.connectivity(1, e)), &q = g1.xy(g1.connectivity(2, e)),
                     &r = g1.xy(g1.connectivity(3, e));
        HERON_AREA(p.x, p.y, q.x, q.y, r.x, r.y, part);
        heron += part;
    }
    EXPECT_EQ(g1.area, heron);

    Grid2D reference;
    Contour2D cr = make_contour(contour_fixtures::square8());
    std::int32_t n32 = 32, m32 = 32;
    GEN_GR2D(reference, cr, n32, m32);
    struct Case {
        std::int32_t n1, n2;
    } defaults[] = {{0, 48}, {48, 0}, {0, 0}};
    // A zero in either count sets both to 32: given 0 and 48, the 48 is replaced as well. The grid
    // must then equal the one from an explicit pair of 32s.
    for (const Case& k : defaults) {
        Contour2D cc = make_contour(contour_fixtures::square8());
        Grid2D g;
        std::int32_t n1 = k.n1, n2 = k.n2;
        GEN_GR2D(g, cc, n1, n2);
        EXPECT_EQ(n1, 32);
        EXPECT_EQ(n2, 32);
        EXPECT_TRUE(same_grid(g, reference)) << k.n1 << ", " << k.n2;
    }
    Contour2D cc = make_contour(contour_fixtures::square8());
    Grid2D g;
    std::int32_t three = 3, also_three = 3;
    GEN_GR2D(g, cc, three, also_three);  // the size law takes 28 divisions, 30 per turn
    // Unlike a count below one, a small positive count is adjusted inside the size law alone, and
    // the caller's variables keep their 3.
    EXPECT_EQ(three, 3);
    EXPECT_EQ(also_three, 3);
    EXPECT_GT(g.element_count, 0);
}

TEST_F(Mesher, TheCallersContourComesBackOriented)
{
    std::vector<Point2> pts = contour_fixtures::lshape12();
    // A shift by four points moves the start of the contour by two whole corner and middle pairs,
    // so the corners stay at the odd places.
    std::rotate(pts.begin(), pts.begin() + 4, pts.end());
    Contour2D c = make_contour(pts);
    Grid2D g;
    std::int32_t n1 = 32, n2 = 32;
    GEN_GR2D(g, c, n1, n2);
    // A negative signed area is the orientation that meshing leaves behind, and the first point
    // must be exactly (0, 10) even though the input was started elsewhere.
    EXPECT_LT(CONT_AREA(c), 0.0);
    EXPECT_EQ(c.xy(1).x, 0.0);
    EXPECT_EQ(c.xy(1).y, 10.0);
}

// GENCONTADAPT takes no division count; its result must equal that of CONT_SPACING at 48
// divisions. The second run starts from the points the first one wrote, which shows that its
// output is valid input.
TEST_F(Mesher, RespacingRewritesTheContourFileInPlaceAndCanRunAgain)
{
    ScratchDir dir;
    const auto pts = contour_fixtures::circle64();
    contour_fixtures::write_cont_tmp("cont.tmp", pts);
    const std::string before = read_bytes("cont.tmp");
    std::vector<Point2> current = pts;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Contour2D c = make_contour(current);
        SizeLawParams params;
        params.divisions = params.turn_divisions = 48;
        Contour2D expected;
        CONT_SPACING(1, c, expected, params);
        ASSERT_EQ(GENCONTADAPT(), 0);
        const std::string after = read_bytes("cont.tmp");
        const std::size_t m = static_cast<std::size_t>(expected.points);
        // The file is a 64-byte header and 16 bytes a point. The exact size shows that nothing of
        // a longer earlier contour remains after the new points.
        ASSERT_EQ(after.size(), 64u + 16u * m);
        // Five 8-byte reals and three 4-byte integers make 52 bytes. The point count follows at
        // 52, the contour count at 56 and a second copy of the point count at 60; the two copies
        // are the part of the header that changes.
        EXPECT_EQ(after.substr(0, 52), before.substr(0, 52));  // five reals, integers 1 to 3
        EXPECT_EQ(after.substr(56, 4), before.substr(56, 4));  // contour count
        current = contour_fixtures::read_cont_tmp_points("cont.tmp");
        ASSERT_EQ(current.size(), m);
        std::int32_t counts[2];
        // Copied bytewise because the characters of a string carry no alignment guarantee for a
        // 32-bit integer.
        std::memcpy(&counts[0], after.data() + 52, 4);
        std::memcpy(&counts[1], after.data() + 60, 4);
        EXPECT_EQ(counts[0], expected.points);
        EXPECT_EQ(counts[1], expected.points);
        for (std::size_t i = 0; i < m; ++i) {
            EXPECT_EQ(current[i].x, expected.xy(static_cast<std::int32_t>(i) + 1).x);
            EXPECT_EQ(current[i].y, expected.xy(static_cast<std::int32_t>(i) + 1).y);
        }
    }
}

// Runs the mesher program in a child shell, so the change of directory does not touch this
// process. The quotes keep a path with spaces in one piece, and && turns a failed cd into a
// non-zero status instead of a run in the wrong place.
std::string run_in(const fs::path& dir, const std::string& args)
{
    const std::string command = "cd '" + dir.string() + "' && '" CONTOUR_MESH_RUN "' " + args;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_bytes(dir / "gr2d.tmp");
}

// Two new processes and this one must agree byte for byte, so the result may not depend on memory
// contents or on earlier work. The second fixture is meshed here right after the first with no
// reset between them, so leftover state that matters could show up as well.
TEST_F(Mesher, MeshingInFreshProcessesGivesIdenticalFiles)
{
    ScratchDir dir;
    for (const Fixture& f : {fixtures()[0], fixtures()[3]}) {
        std::string files[2];
        for (int run = 0; run < 2; ++run) {
            const fs::path sub = dir.path() / (std::string("run") + std::to_string(run));
            fs::create_directory(sub);
            contour_fixtures::write_cont_tmp(sub / "cont.tmp", f.pts);
            files[run] = run_in(sub, "72");
        }
        // Two empty files would compare equal, so the first must hold something before the
        // comparison counts.
        ASSERT_FALSE(files[0].empty()) << f.name;
        EXPECT_EQ(files[0], files[1]) << f.name;
        // The same bytes as meshing in this process.
        contour_fixtures::write_cont_tmp("cont.tmp", f.pts);
        std::int32_t count = 72;
        RINVOLA(count);
        EXPECT_EQ(read_bytes("gr2d.tmp"), files[0]) << f.name;
    }
}

// The mesh file of every fixture at the drawing application's 72 divisions,
// byte for byte as recorded in tests/data/kalvix/contour/.
TEST_F(Mesher, FixtureMeshFilesKeepTheirRecordedBytes)
{
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        ScratchDir dir;
        contour_fixtures::write_cont_tmp("cont.tmp", f.pts);
        std::int32_t count = 72;
        ASSERT_EQ(RINVOLA(count), 0);
        std::string name = f.name;
        // Golden file names hold no spaces: "drawing workpiece" is looked up as
        // gr2d-drawing-workpiece.tmp.
        std::replace(name.begin(), name.end(), ' ', '-');
        testing_support::expect_golden_bytes(read_bytes("gr2d.tmp"), "kalvix/contour/gr2d-" + name + ".tmp");
    }
}

// Meshing leaves values in every stage's part of the contour state; one reset
// clears them all.
TEST_F(Mesher, OneResetClearsTheStateOfEveryStage)
{
    Contour2D c = make_contour(contour_fixtures::lshape12());
    Grid2D g;
    std::int32_t n1 = 32, n2 = 32;
    GEN_GR2D(g, c, n1, n2);
    // Set by hand so that the reset has something to clear in this stage too.
    regular_3d_state().passes = 3;
    // These must be non-zero before the reset; otherwise the zeros checked afterwards would hold
    // even if the reset did nothing.
    ASSERT_GT(geom_tol(), 0.0);
    ASSERT_GT(size_law_state().current.base_size, 0.0);
    ASSERT_GT(resampler_state().count, 0);
    ASSERT_GT(triangulator_state().corner_count, 0);

    contour_state().reset();
    EXPECT_EQ(geom_tol(), 0.0);
    EXPECT_EQ(size_law_state().current.base_size, 0.0);
    EXPECT_EQ(resampler_state().count, 0);
    EXPECT_EQ(triangulator_state().corner_count, 0);
    EXPECT_TRUE(triangulator_state().front_xy.empty());
    EXPECT_EQ(regular_3d_state().passes, 0);
}

// A strip 2 x 20 spaced finely around one spot of its long side (a die cone
// shorter than the base size on a drawn wire): the spacing grows away from
// the spot by a quarter of the distance, from a fiftieth of the base size up
// to the base size.  The graded mesher follows it: no element is twice as
// long as the spacing asked for at its place, those at the spot are about a
// fiftieth of the base size, all well shaped, and the mesh holds few more
// elements than the plain one, whose elements at the spot are four times as
// long and elsewhere up to three times the spacing asked for.
TEST_F(Mesher, GradedMeshFollowsTheSpacingOfItsContour)
{
    // The strip has area 40, and 2 * sqrt(pi * 40) is the circumference of the circle of that
    // area, about 22.42. Divided by 72 it gives a base size near 0.311, and the fine size is near
    // 0.0062. With a growth of a quarter the two meet about 1.22 from the spot.
    const double base = 2.0 * std::sqrt(std::numbers::pi * 40.0) / 72.0;
    const double fine = base / 50.0, growth = graded_size_growth;
    const Point2 spot{2.0, 10.0};
    const auto asked = [&](const Point2& p) {
        return std::min(base, fine + growth * std::hypot(p.x - spot.x, p.y - spot.y));
    };
    // The sides counter-clockwise, each spaced by the size asked for along it.
    const Point2 corners[] = {{0.0, 0.0}, {2.0, 0.0}, {2.0, 10.0}, {2.0, 20.0}, {0.0, 20.0}};
    std::vector<Point2> vertices;
    for (std::size_t k = 0; k < std::size(corners); ++k) {
        const Point2 a = corners[k], b = corners[(k + 1) % std::size(corners)];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // Built with the midpoint rule over 20000 steps, the running integral counts how many
        // elements of the wanted size fit up to a place. The bottom side is far from the spot, so
        // its total is 2 / 0.311 = 6.42, which rounds to 6 parts.
        std::vector<double> reach{0.0};  // the integral of ds / size
        const int steps = 20000;
        for (int i = 1; i <= steps; ++i) {
            const double t = (i - 0.5) / steps;
            reach.push_back(reach.back() + length / steps / asked({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
        }
        const int parts = std::max(1, static_cast<int>(std::lround(reach.back())));
        // Not reset between parts, since the targets rise with j. The target stays below the last
        // entry of reach because j is less than parts, so the search ends inside the table.
        std::size_t i = 0;
        for (int j = 0; j < parts; ++j) {
            while (reach[i] < reach.back() * j / parts)
                ++i;
            const double t = static_cast<double>(i) / steps;
            // Pushes the start of a part and not the end of the side, which is the start of the
            // next side; no vertex appears twice. For j = 0 the fraction t is 0, so the spot
            // becomes a vertex with exactly its own coordinates.
            vertices.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    const std::vector<Point2> pts = contour_fixtures::with_midpoints(vertices);
    // The mesher ends the process when a contour exceeds 1000 points, so the test stops here
    // before that can happen.
    ASSERT_LT(pts.size(), 1000u);

    struct Mesh {
        Grid2D grid;
        double at_spot = 0.0;      // the longest edge of the elements with a corner at the spot
        double worst_ratio = 0.0;  // the largest of longest edge / size asked for at the centroid
    };
    // Takes the mesher as a function pointer so that both run on identical input. The scratch
    // directory lives for one call, so neither run can pick up the other's files, and the grid is
    // read before it goes away.
    const auto mesh_with = [&](std::int32_t (*mesher)(std::int32_t&)) {
        ScratchDir dir;
        contour_fixtures::write_cont_tmp("cont.tmp", pts);
        std::int32_t count = 72;
        EXPECT_EQ(mesher(count), 0);
        Mesh m;
        m.grid = read_mesh("gr2d.tmp").grid;
        const Grid2D& g = m.grid;
        for (std::int32_t e = 1; e <= g.element_count; ++e) {
            double longest = 0.0;
            Point2 centroid{0.0, 0.0};
            bool at_spot = false;
            for (int k = 1; k <= 3; ++k) {
                const Point2& a = g.xy(g.connectivity(k, e));
                const Point2& b = g.xy(g.connectivity(k % 3 + 1, e));
                longest = std::max(longest, std::hypot(b.x - a.x, b.y - a.y));
                centroid = {centroid.x + a.x / 3.0, centroid.y + a.y / 3.0};
                // Exact comparison is enough because the spot was placed on the contour without
                // rounding and is expected to come back unchanged as a corner.
                at_spot = at_spot || (a.x == spot.x && a.y == spot.y);
            }
            if (at_spot)
                m.at_spot = std::max(m.at_spot, longest);
            m.worst_ratio = std::max(m.worst_ratio, longest / asked(centroid));
        }
        return m;
    };
    const Mesh graded = mesh_with(&RINVOLA_GRADED);
    const Mesh plain = mesh_with(&RINVOLA);
    const Shape shape = shape_of(graded.grid);
    std::printf("graded: %d elements, at the spot %.4f (asked %.4f), worst %.3f, angles %.2f to %.2f; "
                "plain: %d elements, at the spot %.4f, worst %.3f\n",
                graded.grid.element_count, graded.at_spot, fine, graded.worst_ratio, shape.min_angle,
                shape.max_angle, plain.grid.element_count, plain.at_spot, plain.worst_ratio);
    grid_checks::check_grid_structure(graded.grid);
    // A value of zero would mean that no element has a corner at the spot, and the upper limit
    // below would then pass for nothing.
    EXPECT_GT(graded.at_spot, 0.0);
    EXPECT_LT(graded.at_spot, 2.5 * fine);
    EXPECT_LT(graded.worst_ratio, 2.0);
    EXPECT_GT(shape.min_angle, 25.0);
    EXPECT_LT(shape.max_angle, 120.0);
    EXPECT_LT(graded.grid.element_count, 1.5 * plain.grid.element_count);
    // The last two limits concern the plain mesh: they confirm that this contour is demanding
    // enough for the graded result to mean something.
    EXPECT_GT(plain.at_spot, 4.0 * fine);
    EXPECT_GT(plain.worst_ratio, 3.0);
}

// Opens the built library at run time and looks the names up as callers outside C++ would, without
// mangling. CONT_NODES stands for the internal functions, which must not be visible.
TEST(KalvixExports, ContourMeshingEntryPointsAreExportedUnderTheirPlainNames)
{
    void* lib = testing_support::open_library(KALVIX_LIBRARY);
    // Must hold before any lookup: with glibc a null handle makes dlsym search the running program
    // instead of the library.
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"RINVOLA", "RINVOLA_GRADED", "GENCONTADAPT", "GEN_GR2D", "GEN_GR2DA", "S_GRID_2D"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "CONT_NODES"), nullptr);
    dlclose(lib);
}

using MesherDeathTest = Mesher;

// EXPECT_EXIT runs its statement in a child process and checks the exit code and the error text,
// so the test goes on after a refusal. The child works in the same directory, which is why a file
// written by it would be seen here.
TEST_F(MesherDeathTest, ContourFilesTheMesherCannotTakeAreRefused)
{
    ScratchDir dir;
    std::int32_t count = 72;
    EXPECT_EXIT(RINVOLA(count), testing::ExitedWithCode(1), "cont.tmp");  // missing

    contour_fixtures::ContHeader several;
    several.form = 2;
    contour_fixtures::write_cont_tmp("cont.tmp", contour_fixtures::square8(), several);
    EXPECT_EXIT(RINVOLA(count), testing::ExitedWithCode(1), "cont.tmp: .*several contours \\(form 2\\)");
    EXPECT_EXIT(GENCONTADAPT(), testing::ExitedWithCode(1), "cont.tmp: .*several contours");

    auto pts = contour_fixtures::square8();
    // Middle points pair with corners, so a closed contour needs an even number of points; 7 is
    // odd, and the empty contour after it covers zero.
    pts.pop_back();
    contour_fixtures::write_cont_tmp("cont.tmp", pts);
    EXPECT_EXIT(RINVOLA(count), testing::ExitedWithCode(1), "cont.tmp: point count 7 does not make a closed contour");
    contour_fixtures::write_cont_tmp("cont.tmp", {});
    EXPECT_EXIT(RINVOLA(count), testing::ExitedWithCode(1), "cont.tmp: point count 0 does not make a closed contour");

    contour_fixtures::write_cont_tmp("cont.tmp", contour_fixtures::square8());
    // Cuts off one 8-byte coordinate, so the header still announces 8 points but the data falls
    // short of them.
    fs::resize_file("cont.tmp", fs::file_size("cont.tmp") - 8);
    EXPECT_EXIT(RINVOLA(count), testing::ExitedWithCode(1), "cont.tmp: .*8 points");
    // None of the refused runs may leave a mesh file behind.
    EXPECT_FALSE(fs::exists("gr2d.tmp"));
}

TEST_F(MesherDeathTest, ContoursBeyondTheirLimitAreRefused)
{
    ScratchDir dir;
    contour_fixtures::write_cont_tmp("cont.tmp", contour_fixtures::circle_points(1200, 10.0, 10.0, 10.0));
    std::int32_t count = 72;
    EXPECT_EXIT(RINVOLA(count), testing::ExitedWithCode(1), "1200 points exceeds the limit of 1000 points");
}

}  // namespace
