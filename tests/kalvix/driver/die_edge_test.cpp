// The die's edge radius (argument 14), the die of separate sections and the
// section-field depth (argument 17) on prepared models: the C host prepares
// each in a fresh process and the test restores the store and cuts the model
// by planes across the axis (plane_flux) or integrates the flow out of a
// velocity field on it (outflow), no calculation.
//
// An edge radius R rounds the edge where the die face meets the opening: the
// opening and the grid below it go down by s R (s the edge scale, 1 here) and
// the die face falls towards the edge.  The opening keeps its area below the
// rounding, the billet keeps the container's whole section above the die
// plane (but for the rise of the face edges that span the rounding, at most
// s R / 8), and the container wall stays where it was: a rounding that also
// took the container's corner for an edge cut a groove round the container.
#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include "kalvix/model/topology.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::ScratchDir;

std::string rectangle_contours(double width, double height, double container)
{
    char text[200];
    std::snprintf(text, sizeof text, "contour WPIECE\nsquare %.4f %.4f %.4f %.4f\ncontour TOOL1\ncircle 50 50 %g 48\n",
                  50.0 - width / 2, 50.0 - height / 2, 50.0 + width / 2, 50.0 + height / 2, container);
    return text;
}

// The round bar through two dies, the middle zone r 7.5 mm.
const std::string two_dies_contours =
    "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 7.5 48\ncontour TOOL2\ncircle 50 50 10 48\n";

struct EdgeCase {
    const char* name;
    std::string contours;
    double container;  // radius, about (50, 50)
    std::string options;
};

// The case prepared by the host in a fresh process in a scratch folder, and
// its store restored; null (with the host's message as a failure) when the
// prepare call did not finish.
std::unique_ptr<driver_testing::Restored> prepare(const EdgeCase& c)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", c.contours);
    const driver_testing::HostRun run = driver_testing::run_host(0, c.options);
    if (run.state != 100) {
        ADD_FAILURE() << "prepare call at state " << run.state << ": " << testing_support::read_bytes("host.err");
        return nullptr;
    }
    return driver_testing::restore("bar");
}

TEST(DieEdgeRadius, KeepsTheOpeningBelowTheRoundingAndTheBilletAndContainerAboveIt)
{
    const std::vector<EdgeCase> cases = {
        {"round bar, R 0.1", driver_testing::round_bar_contours, 10.0, "type=2 v=10 top=30 r14=0.1"},
        {"square bar, R 1", rectangle_contours(8, 8, 10), 10.0, "type=2 v=10 top=30 r14=1"},
        {"rectangle 6.876 x 6.124, R 0.004", rectangle_contours(6.876, 6.124, 10.769), 10.769,
         "type=2 v=3.527 friction=0.169 top=37.28 r14=0.004"},
        {"rectangle 5.987 x 7.574, type 5, R 1", rectangle_contours(5.987, 7.574, 12.255), 12.255,
         "type=5 v=1.77 friction=0.366 top=22.2 r14=1"},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = prepare(c);
        ASSERT_TRUE(prepared);
        const auto& task = prepared->task;
        const auto& mesh = prepared->mesh;
        const double die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
        const double foot = die - task.edge_scale * task.host_len14;
        auto area = [&](double z) { return driver_testing::plane_flux(mesh, z).area; };
        const double profile = area(0.5 * (task.zone_base + die)), billet = area(0.5 * (die + ram));
        std::printf("%s: opening %.3f mm2 below the rounding, %.3f half-way up it; billet %.3f\n", c.name,
                    area(foot - 1e-3), area(0.5 * (foot + die)), billet);
        EXPECT_NEAR(area(foot - 1e-3), profile, 1e-5 * profile) << "the opening below the rounding";
        EXPECT_GT(area(0.5 * (foot + die)), profile) << "the rounding widens the opening";
        EXPECT_NEAR(area(die + task.edge_scale * task.host_len14 / 8.0 + 1e-4), billet, 1e-5 * billet)
            << "the billet just above the die plane";
        double lowest_on_wall = HUGE_VAL;
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const auto& p = mesh.grid.coord(i);
            if (std::hypot(p.x - 50.0, p.y - 50.0) > c.container - 1e-3)
                lowest_on_wall = std::min(lowest_on_wall, p.z);
        }
        EXPECT_GE(lowest_on_wall, die - 1e-6) << "the container wall";
    }
}

// The flow out of the prepared model of a velocity field that the model's
// codes allow at the surface of its tools and of the extruded profile, drawn
// from a fixed sequence: 0 at every node but those of the die faces and the
// tools' walls (codes 4, 7, 8, 9 below the ram face) and of the profile's
// wall above its end (code 1, whose normal velocity the normal penalty
// holds), and there what the node's code leaves free (7 only sideways, 4
// only along the axis, 8 none, 9 and 1 normal to the node's normal).  Nodes
// of a face that the ram face or the profile's end shares keep 0, whatever
// the material does there.  The flow out is the integral of div v over the
// wedges; it must vanish but for the rounding of the node normals, which are
// stored in single precision.  The models take the shortest billet zone (5
// mm, two layers) and two dies the shortest middle zone (4 mm): the die faces,
// roundings and strands that the codes hold are the same as under longer
// zones, and the prepare call's time grows with the square of the wedges.
void expect_the_allowed_velocities_to_carry_no_flow_out(const EdgeCase& c)
{
    SCOPED_TRACE(c.name);
    const auto prepared = prepare(c);
    ASSERT_TRUE(prepared);
    const auto& mesh = prepared->mesh;
    const auto& g = mesh.grid;
    const double ram = prepared->task.zone_plane(prepared->task.zone_count);
    double end = HUGE_VAL;
    for (std::int32_t k = 1; k <= g.cornerCount; ++k)
        end = std::min(end, g.coord(k).z);
    auto family = [&](std::int32_t k) { return g.nodeCode(k) >= 64 ? g.nodeCode(k) - 64 : g.nodeCode(k); };
    auto held = [&](std::int32_t k) {
        const int f = family(k);
        const double z = g.coord(k).z;
        return ((f == 4 || f == 7 || f == 8 || f == 9) && z < ram - 1e-3) || (f == 1 && z > end + 1e-3);
    };
    std::vector<bool> moves(static_cast<std::size_t>(g.nodeCount) + 1, false);
    for (std::int32_t k = 1; k <= g.nodeCount; ++k)
        moves[static_cast<std::size_t>(k)] = g.surfIndex(k) > 0 && held(k);
    for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
        const auto& face = mesh.contElem(f);
        const auto slots = kalvix::model::wedge_face_nodes(face.face);
        const bool all_held =
            std::all_of(slots.begin(), slots.end(), [&](std::int32_t s) { return held(g.node(s, face.elem)); });
        if (!all_held)
            for (const std::int32_t s : slots)
                moves[static_cast<std::size_t>(g.node(s, face.elem))] = false;
    }
    std::vector<std::array<double, 3>> v(static_cast<std::size_t>(g.nodeCount) + 1, {0.0, 0.0, 0.0});
    std::int32_t moving = 0;
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        if (!moves[static_cast<std::size_t>(k)])
            continue;
        ++moving;
        std::array<double, 3>& u = v[static_cast<std::size_t>(k)];
        u = {std::sin(1.3 * k), std::cos(2.1 * k), std::sin(0.7 * k + 1.0)};
        const auto& s = mesh.surfNode(g.surfIndex(k));
        const std::array<double, 3> n = {s.nx, s.ny, s.nz};
        switch (family(k)) {
        case 4: u[0] = u[1] = 0.0; break;
        case 7: u[2] = 0.0; break;
        case 8: u = {0.0, 0.0, 0.0}; break;
        default: {
            const double along = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
            for (std::size_t i = 0; i < 3; ++i)
                u[i] -= along * n[i];
        }
        }
    }
    ASSERT_GT(moving, 100);
    const driver_testing::Outflow out = driver_testing::outflow(g, v);
    std::printf("%s: %d nodes move, outflow %.3e of its scale %.3e\n", c.name, moving, out.flow, out.scale);
    EXPECT_LT(std::fabs(out.flow), 1e-6 * out.scale);
}

// The velocities a rounded die allows carry no flow out through it.  Before,
// the die face's nodes around the rounding were held along the axis only,
// and normal to a mean of the face normals: the rounding let the flow out,
// and two dies lost up to 4 % of the ram's flux through it.
TEST(DieEdgeRadius, TheVelocitiesTheRoundedDieAllowsCarryNoFlowOutThroughIt)
{
    const EdgeCase cases[] = {
        {"square bar, R 1", rectangle_contours(8, 8, 10), 10.0, "type=2 v=10 top=5 r14=1"},
        {"rectangle 6.876 x 6.124, R 1", rectangle_contours(6.876, 6.124, 10.769), 10.769,
         "type=2 v=3.527 top=5 r14=1"},
        {"two dies, R 0.3", two_dies_contours, 10.0, "type=3 v=10 top=5 middle=4 r14=0.3 r16=0.3"},
        {"two dies, R 0.55", two_dies_contours, 10.0, "type=3 v=10 top=5 middle=4 r14=0.55 r16=0.55"},
        {"two dies, R 1", two_dies_contours, 10.0, "type=3 v=10 top=5 middle=4 r14=1 r16=1"},
    };
    for (const EdgeCase& c : cases)
        expect_the_allowed_velocities_to_carry_no_flow_out(c);
}

// The velocities that separate sections allow at the die face, at the rim of
// every strand's opening and on the strands' walls carry no flow out of the
// body.  The strands' rims and walls were held normal to the mean of their
// face normals, and a rim node's flow went out through the die face's
// triangles next to it, whose middle nodes on the rim carry a third of each
// triangle: two strands r 2.5 in a container r 10 at a billet zone of 10 mm
// carried 1.3 % less than the ram (5.6 % less where their contours had 48
// points), four r 1.8 in a square 0.8 % less, their shares 0.7 % apart.
// Strands of round and of straight sides, two to four of them, both process
// types of separate sections, with the host's tool lengths (taken as none).
TEST(SeparateSections, TheVelocitiesTheStrandsAllowCarryNoFlowOutThroughTheDieOrTheirWalls)
{
    const std::string tools = " tool1=0.003 tool2=0.004 tool3=0.005 tool4=0.006";
    const EdgeCase cases[] = {
        {"two strands r 2.5, 32 points",
         "contour WPIECE\ncircle 45.5 50 2.5 32\ncontour TOOL1\ncircle 54.5 50 2.5 32\n"
         "contour TOOL2\ncircle 50 50 10 48\n",
         10.0, "type=7 v=10 top=5" + tools},
        {"two strands r 2.5, 48 points",
         "contour WPIECE\ncircle 45.5 50 2.5 48\ncontour TOOL1\ncircle 54.5 50 2.5 48\n"
         "contour TOOL2\ncircle 50 50 10 48\n",
         10.0, "type=7 v=10 top=5" + tools},
        {"three strands 3 x 2 mm in a row",
         "contour WPIECE\nsquare 44 49 47 51\ncontour TOOL1\nsquare 48.5 49 51.5 51\n"
         "contour TOOL2\ncircle 50 50 12 48\ncontour TOOL3\nsquare 53 49 56 51\n",
         12.0, "type=9 v=10 top=5" + tools},
        {"four strands r 1.8 in a square",
         "contour WPIECE\ncircle 53 53 1.8 32\ncontour TOOL1\ncircle 47 53 1.8 32\n"
         "contour TOOL2\ncircle 50 50 10 48\ncontour TOOL3\ncircle 47 47 1.8 32\n"
         "contour TOOL4\ncircle 53 47 1.8 32\n",
         10.0, "type=7 v=10 top=5" + tools},
    };
    for (const EdgeCase& c : cases)
        expect_the_allowed_velocities_to_carry_no_flow_out(c);
}

// Under two dies the lower die's rounding holds the profile's flow up to a
// third of the profile's thinnest wall: a U channel of 1.5 mm walls through
// two dies lost 1.14 % of the flux through the profile with an edge radius
// (argument 14) of 1 mm, 0.97 % at 0.55 mm.  A radius above a third of the
// wall is refused naming the argument and the most the model takes; a third
// is taken, and so is any radius under a single die, whose rounded rim keeps
// thin walls within 1 %.
TEST(DieEdgeRadius, UnderTwoDiesTheLowerDiesRadiusIsHeldToAThirdOfTheProfilesWall)
{
    ScratchDir dir;
    testing_support::write_contour_file("u.crs", R"(contour WPIECE
point 44 46
point 50 46
point 56 46
point 56 50
point 56 54
point 55.25 54
point 54.5 54
point 54.5 50.75
point 54.5 47.5
point 50 47.5
point 45.5 47.5
point 45.5 50.75
point 45.5 54
point 44.75 54
point 44 54
point 44 50
contour TOOL1
circle 50 50 9 48
contour TOOL2
circle 50 50 12 48
)");
    const driver_testing::HostCalls run = driver_testing::run_host_calls(
        "0 bar u.crs type=3 top=5 middle=6 r14=1 -- 0 bar u.crs type=6 top=5 middle=6 r14=0.51 -- "
        "0 bar u.crs type=3 top=5 middle=6 r14=0.5 r16=1 -- 0 bar u.crs type=2 top=5 r14=1");
    const std::vector<std::pair<int, int>> outcomes = {{1, 0}, {1, 0}, {0, 100}, {0, 100}};
    EXPECT_EQ(run.outcomes, outcomes) << testing_support::read_bytes("host.err");
    ASSERT_EQ(run.errors.size(), 4u);
    EXPECT_NE(run.errors[0].find("RUNCPP refuses the call: argument 14, first edge radius = 1, must be from 0 to 0.5 "
                                 "for this profile under two dies (process type 3): the lower die's rounding holds "
                                 "the profile's flow up to a third of its thinnest wall, 1.5 mm"),
              std::string::npos)
        << run.errors[0];
    EXPECT_NE(run.errors[1].find("argument 14, first edge radius = 0.51, must be from 0 to 0.5"), std::string::npos)
        << run.errors[1];
}

// The section field holds its 0 on contour 3: a depth that switches it on
// (1 or more) is refused on a file of two contours, naming the argument, and
// taken on one of three.
TEST(SectionFieldDepth, IsRefusedWithoutAThirdContourAndTakenWithOne)
{
    ScratchDir dir;
    testing_support::write_contour_file("two.crs", driver_testing::round_bar_contours);
    testing_support::write_contour_file("three.crs", R"(contour WPIECE
circle 50 50 5 48
contour TOOL1
circle 50 50 7.5 48
contour TOOL2
circle 50 50 10 48
)");
    const driver_testing::HostCalls run =
        driver_testing::run_host_calls("0 bar two.crs sigma=1 -- 0 bar two.crs sigma=0.99 -- 0 bar three.crs sigma=1");
    const std::vector<std::pair<int, int>> outcomes = {{1, 0}, {0, 100}, {0, 100}};
    EXPECT_EQ(run.outcomes, outcomes) << testing_support::read_bytes("host.err");
    ASSERT_EQ(run.errors.size(), 3u);
    EXPECT_NE(run.errors[0].find("RUNCPP refuses the call: argument 17, section-field depth = 1: a depth of 1 or "
                                 "more switches the section field on, which needs a contour 3 to hold its 0, and "
                                 "the contour file \"two.crs\" holds 2"),
              std::string::npos)
        << run.errors[0];
}

}  // namespace
