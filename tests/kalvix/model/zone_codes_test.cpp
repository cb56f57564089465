// The node-coding stages of the model build, each on a table of loose nodes.
#include "coded_nodes.hpp"
#include "kalvix/model/zone_codes.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kalvix::model;
using kalvix::contour::Contour2D;
using kalvix::elements::ExtrusionTask;
using model_tests::CodedNode;

const double t3 = static_cast<double>(0.001f);
const double t4 = static_cast<double>(1.0e-4f);
const double t2 = static_cast<double>(0.01f);

// One node of a table: where it lies, its code and mark on entry, the code it
// should leave with.
struct Row {
    const char* what;
    CodedNode node;
    std::int8_t expected;
};

// Corner rows first, then the mid-side rows; runs the stage and compares.
template <class Stage>
void check_table(const std::vector<Row>& corners, const std::vector<Row>& mids, const ExtrusionTask& task,
                 Stage&& stage, const std::string& context = "")
{
    std::vector<CodedNode> nodes;
    for (const Row& r : corners)
        nodes.push_back(r.node);
    for (const Row& r : mids)
        nodes.push_back(r.node);
    Mesh3D mesh = model_tests::marked_nodes(nodes, static_cast<std::int32_t>(corners.size()));
    stage(mesh, task);
    std::size_t i = 0;
    for (const auto* rows : {&corners, &mids})
        for (const Row& r : *rows)
            EXPECT_EQ(static_cast<int>(mesh.grid.nodeCode(static_cast<std::int32_t>(++i))), r.expected)
                << context << r.what;
}

void set_contour(ExtrusionTask& task, std::int32_t k, const std::vector<kalvix::contour::Point2>& points)
{
    if (task.contours.size() < k)
        task.contours.resize(k);
    task.contours(k) = testing_support::contour_of(points);
}

TEST(MarkZones3dA, EndZoneTopPlaneAndContourCodes)
{
    ExtrusionTask task;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    task.zone_plane(3) = 30.0;
    set_contour(task, 3, {{3.0, 3.0}});
    const std::vector<Row> corners = {
        {"inside node", {{1, 1, 15}, 64, 0}, 64},
        {"mark 3 outside the zones", {{1, 1, 5}, 64, 3}, 72},
        {"mark 3 in a zone", {{1, 1, 15}, 64, 3}, 68},
        {"contour node ahead of the die", {{1, 1, 5}, 65, 0}, 65},
        {"contour node on the die plane", {{1, 1, 10}, 65, 0}, 73},
        {"at the die plane plus t", {{1, 1, 10 + t3}, 65, 0}, 73},
        {"top plane on a contour-3 point", {{3, 3, 40}, 64, 1}, 74},
        {"top plane elsewhere", {{1, 1, 40}, 64, 1}, 71},
        {"second inner zone", {{1, 1, 25}, 66, 0}, 68},
        {"end-plane node in a zone", {{1, 1, 15}, 64, 2}, 68},
    };
    const std::vector<Row> mids = {
        {"inside mid-side node", {{1, 1, 15}, 0, 0}, 0},
        {"contour node ahead of the die", {{1, 1, 5}, 1, 0}, 1},
        {"end-plane node in a zone", {{1, 1, 15}, 0, 1}, 4},
        {"mark 3 above the zones", {{1, 1, 35}, 0, 3}, 8},
        {"top plane on a contour-3 point", {{3, 3, 40}, 0, 1}, 10},
        {"top plane elsewhere", {{1, 1, 40}, 0, 1}, 7},
    };
    check_table(corners, mids, task, MARK_ZONES_3D_A);

    // A first tool start releases only ahead of it; no third die plane
    // leaves the second inner zone empty.
    task.zone_plane(3) = 0.0;
    task.tool_plane(1) = 5.0;
    task.contours.clear();
    check_table({{"ahead of the tool", {{1, 1, 5 - 1.1 * t3}, 65, 0}, 65},
                 {"between tool and die", {{1, 1, 7}, 65, 0}, 73},
                 {"above the second plane", {{1, 1, 25}, 65, 0}, 73},
                 {"first inner zone", {{1, 1, 15}, 65, 0}, 68},
                 {"top plane without contour 3 points", {{3, 3, 40}, 64, 1}, 71}},
                {}, task, MARK_ZONES_3D_A, "tool start: ");

    // A tool longer than the profile holds its wall to the end, but not the
    // free end itself.
    task.tool_plane(1) = 1.5;
    check_table({{"wall at the end", {{1, 1, 2.5}, 65, 0}, 73},
                 {"free end", {{1, 1, 2}, 64, 1}, 65},
                 {"top plane", {{3, 3, 40}, 64, 1}, 71}},
                {{"free end, mid-side", {{1, 1, 2}, 0, 1}, 1}}, task, MARK_ZONES_3D_A, "long tool: ");
}

TEST(MarkZones3d, ReleaseLimitsContoursAndTopPlane)
{
    ExtrusionTask task;
    task.section_count = 3;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    task.zone_plane(3) = 30.0;
    task.tool_length(1) = 0.0;  // limit zone_plane(1) - 1e-4
    task.tool_length(2) = 6.0;  // tool_plane(2) 4: limit 3.9
    task.tool_plane(2) = 4.0;
    set_contour(task, 1, {{2.0, 0.0}, {2.0, 2.0}});
    set_contour(task, 2, {{4.0, 0.0}});
    set_contour(task, 3, {{3.0, 3.0}});
    const std::vector<Row> corners = {
        {"on a contour-1 point below the limit", {{2, 0, 5}, 65, 0}, 65},
        {"on no point", {{1, 1, 5}, 65, 0}, 73},
        {"on the bottom plane", {{1, 1, 0}, 65, 0}, 65},
        {"just above the limit", {{2, 0, 10 - 0.5 * t4}, 65, 0}, 73},
        {"just below the limit", {{2, 0, 10 - 2.0 * t4}, 65, 0}, 65},
        {"on a contour-2 point along its tool", {{4, 0, 5}, 65, 0}, 73},
        {"on a contour-2 point below its tool", {{4, 0, 3.8}, 65, 0}, 65},
        {"top plane on a contour-3 point", {{3, 3, 40}, 64, 1}, 74},
        {"top plane elsewhere", {{1, 1, 40}, 64, 1}, 71},
        {"mark 3 in a zone", {{1, 1, 15}, 64, 3}, 68},
    };
    const std::vector<Row> mids = {
        {"on a contour-1 point", {{2, 2, 5}, 1, 0}, 1},
        {"top plane", {{1, 1, 40}, 0, 1}, 7},
        {"in a zone", {{1, 1, 25}, 0, 1}, 4},
    };
    check_table(corners, mids, task, MARK_ZONES_3D);
}

// A host that has no tool at a strand passes a length of a few thousandths:
// every length up to 0.01 is no tool, and the strand's wall below the die is
// released as with 0 (tool_plane stays 0, as DATA_INPUT_CALC leaves it).  The
// free end of every strand is released whatever the tools, also under tools
// longer than the profile (tool planes below its end), which hold the walls.
TEST(MarkZones3d, NoToolBelowAHundredthAndTheFreeEndsAlwaysReleased)
{
    struct Tools {
        const char* what;
        double length1, length2;
        std::int8_t wall1, wall2;  // codes of a wall node of each strand below the die
    };
    const Tools cases[] = {
        {"none", 0.0, 0.0, 65, 65},
        {"lengths a host passes for none", 0.003, 0.006, 65, 65},
        {"just short of a hundredth", 0.0099, 1e-5, 65, 65},
        {"tools longer than the profile", 12.0, 15.0, 73, 73},
        {"one tool", 0.004, 12.0, 65, 73},
    };
    for (const Tools& c : cases) {
        ExtrusionTask task;
        task.section_count = 3;
        task.zone_plane(1) = 10.0;
        task.zone_plane(2) = 20.0;
        task.tool_length(1) = c.length1;
        task.tool_length(2) = c.length2;
        for (int k = 1; k <= 2; ++k)
            if (task.tool_length(k) > t2)
                task.tool_plane(k) = task.zone_plane(1) - task.tool_length(k);
        set_contour(task, 1, {{2.0, 0.0}});
        set_contour(task, 2, {{4.0, 0.0}});
        check_table({{"strand 1 wall", {{2, 0, 5}, 65, 0}, c.wall1},
                     {"strand 2 wall", {{4, 0, 5}, 65, 0}, c.wall2},
                     {"strand 1 end", {{2, 0, 0}, 65, 0}, 65},
                     {"strand 2 end", {{4, 0, 0}, 64, 2}, 65},
                     {"end inside a strand", {{3, 0, 0}, 64, 1}, 65},
                     {"die face", {{6, 0, 10}, 64, 1}, 73},
                     {"top plane", {{6, 0, 40}, 64, 1}, 71}},
                    {{"strand 2 end, mid-side", {{4, 1, 0}, 0, 1}, 1},
                     {"strand 1 wall, mid-side", {{2, 0, 5}, 1, 0}, static_cast<std::int8_t>(c.wall1 - 64)}},
                    task, MARK_ZONES_3D, std::string(c.what) + ": ");
    }
}

TEST(Cont4ContactCodes, NodesOnTheFourthContourInTheBand)
{
    ExtrusionTask task;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    task.host_len14 = 1.0;
    task.edge_scale = 1.0;
    // zHi = 0.4 (10 + 20) + 1e-5, zLo = 10 - 1e-5 - 1.
    const std::vector<Row> corners = {
        {"65 on a point", {{1, 1, 11}, 65, 0}, 9},
        {"68 on a point", {{1, 1, 11}, 68, 0}, 73},
        {"73 on a point", {{1, 1, 9}, 73, 0}, 9},
        {"64 on a point", {{1, 1, 11}, 64, 0}, 64},
    };
    const std::vector<Row> mids = {
        {"4 on a point", {{1, 1, 11}, 4, 0}, 9},
        {"above the band", {{1, 1, 12.1}, 7, 0}, 7},
        {"below the band", {{1, 1, 8.9}, 1, 0}, 1},
        {"beyond the reach", {{1.004, 1, 11}, 1, 0}, 1},
    };
    for (std::int32_t points : {1, 2, 499, 500}) {
        std::vector<kalvix::contour::Point2> contour = {{1.0, 1.0}};
        for (std::int32_t k = 2; k <= points; ++k)
            contour.push_back({100.0 + k, 100.0});
        set_contour(task, 4, contour);
        const bool coded = points > 1 && points < 500;
        std::vector<Row> c = corners, m = mids;
        if (!coded) {
            for (Row& r : c)
                r.expected = r.node.code;
            for (Row& r : m)
                r.expected = r.node.code;
        }
        check_table(c, m, task, CONT4_CONTACT_CODES, std::to_string(points) + " points: ");
    }
}

TEST(AxisPlaneCodes, SymmetryPlanesOfAModelInTheFirstQuadrant)
{
    ExtrusionTask task;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    const std::vector<Row> corners = {
        {"box corner", {{10, 10, 0}, 64, 0}, 64},
        {"on the axis line", {{0, 0, 5}, 68, 0}, 68},
        {"on y = 0", {{5, 0, 5}, 68, 0}, 70},
        {"on x = 0", {{0, 5, 5}, 68, 0}, 69},
        {"at the largest x", {{10, 0, 5}, 68, 0}, 68},
        {"die plane on y = 0", {{5, 0, 10}, 72, 0}, 66},
        {"die plane on x = 0", {{0, 5, 10}, 72, 0}, 67},
        {"die plane at the largest x", {{10 - t2, 0, 10}, 72, 0}, 66},
        {"off the die plane", {{5, 0, 10.02}, 72, 0}, 72},
        {"contact node", {{5, 0, 5}, 73, 0}, 73},
    };
    const std::vector<Row> mids = {
        {"on y = 0", {{5, 0, 5}, 4, 0}, 6},
        {"die plane on x = 0", {{0, 5, 10}, 8, 0}, 3},
    };
    check_table(corners, mids, task, AXIS_PLANE_CODES);
    // A second run changes nothing.
    check_table(corners, mids, task, [](Mesh3D& mesh, const ExtrusionTask& t) {
        AXIS_PLANE_CODES(mesh, t);
        AXIS_PLANE_CODES(mesh, t);
    });
}

TEST(AxisPlaneCodes, OneSidedPlanesTiesAndModelsAwayFromTheAxes)
{
    ExtrusionTask task;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    const double t = t2;
    // Negative coordinates: every node with y <= t meets the y condition, a
    // node at x = y = t on the die plane meets both die tests.
    check_table({{"box corner", {{-1, -1, 0}, 64, 0}, 64},
                 {"box corner", {{10, 10, 0}, 64, 0}, 64},
                 {"below y = 0", {{5, -0.5, 5}, 68, 0}, 70},
                 {"both die tests", {{t, t, 10}, 72, 0}, 67}},
                {}, task, AXIS_PLANE_CODES, "negative: ");
    // Smallest corner x and y at exactly t: the narrowed minima sit at 2t,
    // neither side test counts; the die tests do.  (The nodes tested are
    // mid-side nodes: only the corners make the box.)
    check_table({{"box corner", {{t, t, 0}, 64, 0}, 64}, {"box corner", {{10, 10, 0}, 64, 0}, 64}},
                {{"near x = 0", {{0.005, 5, 5}, 68, 0}, 68},
                 {"near y = 0", {{5, 0.005, 5}, 68, 0}, 68},
                 {"die plane near x = 0", {{0.005, 5, 10}, 72, 0}, 3}},
                task, AXIS_PLANE_CODES, "tie at 2t: ");
    // Only the plane x = 0 reached: side x counts, side y does not.
    check_table({{"box corner", {{0, 1, 0}, 64, 0}, 64}, {"box corner", {{10, 10, 0}, 64, 0}, 64}},
                {{"on x = 0", {{0, 5, 5}, 68, 0}, 5}, {"near y = 0", {{5, 0.005, 5}, 68, 0}, 68}}, task,
                AXIS_PLANE_CODES, "x plane only: ");
}

// A cut model of two dies: the wall of the middle zone (a tool's wall, held
// sideways by 4) meets the symmetry plane y = 0.  Its nodes there keep the
// wall's hold, which holds the plane's normal velocity as well: with the
// plane's code 6 the wall's own normal velocity was free along that line, and
// the middle zone lost 4 % of the flux.  One wedge whose vertical faces are
// such walls: node 1 and its vertical edge lie on y = 0, the others off it.
// The wall's ring on a die plane keeps the die's 8 (72) likewise.
TEST(AxisPlaneCodes, TheWallOfADieKeepsItsHoldOnASymmetryPlane)
{
    ExtrusionTask task;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    task.zone_plane(3) = 40.0;
    task.host_len16 = 2.0;
    task.edge_scale = 0.5;
    // The wedge's lower face on the upper die plane, on the lower one as
    // shaped or not, and in the inner zone.
    for (const double bottom : {20.0, 10.0, 9.0, 15.0}) {
        SCOPED_TRACE("wedge from z " + std::to_string(bottom));
        Mesh3D mesh;
        mesh.grid = testing_support::swept_grid(
            testing_support::triangle_grid({{5, 0}, {7, 2}, {3, 2}}, {{1, 2, 3}}), 1, bottom, bottom + 5.0);
        Grid3D& g = mesh.grid;
        const auto node = [&](int k) { return g.node(k, 1); };
        const auto code = [&](std::int32_t i, int c) { return static_cast<std::int8_t>(i <= g.cornerCount ? c + 64 : c); };
        // The corner on y = 0 (local 1, 2 or 3), its top and its vertical
        // mid-side node.
        int on_plane = 1;
        while (g.coord(node(on_plane)).y != 0.0)
            ++on_plane;
        const std::vector<int> line = {on_plane, on_plane + 3, on_plane + 9};
        for (std::int32_t i = 1; i <= g.nodeCount; ++i)
            g.nodeCode(i) = code(i, 4);
        const bool die = bottom != 15.0;
        for (int k : {1, 2, 3, 7, 8, 9})
            g.nodeCode(node(k)) = code(node(k), die ? 8 : 4);
        // The same wedge with its other vertical edges inside the body: its
        // faces through the line are no longer held.
        Mesh3D unheld = mesh;
        for (int k : {10, 11, 12})
            if (k != on_plane + 9)
                unheld.grid.nodeCode(node(k)) = 0;
        AXIS_PLANE_CODES(mesh, task);
        AXIS_PLANE_CODES(unheld, task);
        for (int k : line) {
            const bool die_face = k == on_plane && die;
            EXPECT_EQ(g.nodeCode(node(k)), code(node(k), die_face ? 8 : 4)) << "wall node " << k << " on the plane";
            EXPECT_EQ(unheld.grid.nodeCode(node(k)), code(node(k), die_face ? 2 : 6))
                << "node " << k << " of faces no longer held";
        }
        const int off = on_plane == 1 ? 2 : 1;
        EXPECT_EQ(g.nodeCode(node(off)), code(node(off), die ? 8 : 4)) << "wall node off the plane";
    }
}

TEST(ZonePlaneCodes, ContactNodesOnTheDieFaceGetTheAxialPrescription)
{
    ExtrusionTask task;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    task.host_len16 = 2.0;
    task.edge_scale = 1.5;
    const std::vector<Row> corners = {
        {"73 on plane A", {{1, 1, 10}, 73, 0}, 71},
        {"73 beyond the tolerance", {{1, 1, 10.0001}, 73, 0}, 73},
        {"73 on plane B", {{1, 1, 20}, 73, 0}, 73},
        {"9 on a corner", {{1, 1, 10}, 9, 0}, 9},
        {"72 on plane A", {{1, 1, 10}, 72, 0}, 72},
    };
    const std::vector<Row> mids = {
        {"9 on plane A", {{1, 1, 10 - 0.5 * t4}, 9, 0}, 7},
        {"73 on a mid-side node", {{1, 1, 10}, 73, 0}, 73},
    };
    task.zone_count = 2;
    check_table(corners, mids, task, ZONE_PLANE_CODES, "two sections: ");
    // Three sections: plane B and plane A less host_len16 edge_scale.
    task.zone_count = 3;
    check_table({{"73 on shifted plane A", {{1, 1, 7}, 73, 0}, 71},
                 {"73 on plane B", {{1, 1, 20}, 73, 0}, 71},
                 {"73 on the unshifted plane", {{1, 1, 10}, 73, 0}, 73}},
                {{"9 on plane B", {{1, 1, 20}, 9, 0}, 7}}, task, ZONE_PLANE_CODES, "three sections: ");
    task.zone_count = 1;
    check_table({{"73 on plane A", {{1, 1, 10}, 73, 0}, 73}}, {}, task, ZONE_PLANE_CODES, "one section: ");
}

TEST(ZonePlaneCodes, TheOpeningOfTheDieKeepsItsContactNodes)
{
    // One wedge from z = 0 to 10, every node a contact node: on the plane
    // z = 10 it lies below the plane (an opening), on z = 0 above it (a die
    // face).
    ExtrusionTask task;
    task.zone_count = 2;
    for (const double plane : {0.0, 10.0}) {
        Mesh3D mesh;
        mesh.grid = testing_support::swept_grid(testing_support::one_triangle_grid(), 1, 0.0, 10.0);
        Grid3D& g = mesh.grid;
        for (std::int32_t i = 1; i <= g.nodeCount; ++i)
            g.nodeCode(i) = static_cast<std::int8_t>(i <= g.cornerCount ? 73 : 9);
        task.zone_plane(1) = plane;
        ZONE_PLANE_CODES(mesh, task);
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            const bool on_plane = g.coord(i).z == plane;
            const int contact = i <= g.cornerCount ? 73 : 9;
            EXPECT_EQ(g.nodeCode(i), on_plane && plane == 0.0 ? contact - 2 : contact) << plane << " " << i;
        }
    }
}

// Where a wall between the planes meets the die plane or the ram plane, the
// ring is held sideways too: one wedge from z = 0 to 10 whose quadrilateral
// face 1-2-4-5 is a wall (its vertical mid-side nodes 10 and 11 held
// sideways by the zone rule), the rest of its surface not.
TEST(ZoneCodes, TheRingsOfAWallAreHeldSideways)
{
    auto wedge = [] {
        Mesh3D mesh;
        mesh.grid = testing_support::swept_grid(testing_support::one_triangle_grid(), 1, 0.0, 10.0);
        return mesh;
    };
    // Local node k of the one wedge is node `at(k)` of the grid.
    auto at = [](const Mesh3D& m, int k) { return m.grid.node(k, 1); };
    auto code = [](const Mesh3D& m, std::int32_t i, int c) {
        return static_cast<std::int8_t>(i <= m.grid.cornerCount ? c + 64 : c);
    };
    const std::vector<int> wall = {1, 2, 8};    // on the lower plane
    const std::vector<int> other = {3, 7, 9};   // lower plane, off the wall
    const std::vector<int> top_wall = {4, 5, 14};
    const std::vector<int> top_other = {6, 13, 15};

    // The die face at z = 0: contact nodes become 7 (71), those of the wall
    // ring 8 (72).
    {
        ExtrusionTask task;
        task.zone_count = 2;
        task.zone_plane(1) = 0.0;
        Mesh3D mesh = wedge();
        Grid3D& g = mesh.grid;
        for (std::int32_t i = 1; i <= g.nodeCount; ++i)
            g.nodeCode(i) = code(mesh, i, 9);
        for (int k : {10, 11})
            g.nodeCode(at(mesh, k)) = 4;
        ZONE_PLANE_CODES(mesh, task);
        for (int k : wall)
            EXPECT_EQ(g.nodeCode(at(mesh, k)), code(mesh, at(mesh, k), 8)) << "wall node " << k;
        for (int k : other)
            EXPECT_EQ(g.nodeCode(at(mesh, k)), code(mesh, at(mesh, k), 7)) << "die-face node " << k;
    }
    // The opening of a die at z = 10 (the wedge lies below the plane) whose
    // edge leads down into the wall, as the upper die of two leads into the
    // middle zone: the edge lies on the die face and on the wall and is held
    // in all three directions, 8 (72), so that the die face lets nothing
    // through; the rest of the opening keeps its contact code.  Where the
    // face held sideways lies in a symmetry plane (here y = 0), the edge is
    // held sideways only, 4 (68), for AXIS_PLANE_CODES to give it the plane's
    // code.
    for (const double shift : {10.0, 0.0}) {
        SCOPED_TRACE(shift == 0.0 ? "the face in the plane y = 0" : "the face off the symmetry planes");
        ExtrusionTask task;
        task.zone_count = 2;
        task.zone_plane(1) = 10.0;
        Mesh3D mesh = wedge();
        Grid3D& g = mesh.grid;
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            g.coord(i).x += shift;
            g.coord(i).y += shift;
            g.nodeCode(i) = code(mesh, i, 9);
        }
        for (int k : {10, 11})
            g.nodeCode(at(mesh, k)) = 4;
        ZONE_PLANE_CODES(mesh, task);
        for (int k : top_wall)
            EXPECT_EQ(g.nodeCode(at(mesh, k)), code(mesh, at(mesh, k), shift == 0.0 ? 4 : 8)) << "edge node " << k;
        for (int k : top_other)
            EXPECT_EQ(g.nodeCode(at(mesh, k)), code(mesh, at(mesh, k), 9)) << "opening node " << k;
    }
    // A mandrel's wall above the die plane at z = 10, along which the
    // material passes the die: two wedges, the wall on the upper one's face
    // 1-2-4-5 only; the ring of the opening on it is held sideways, 4 (68).
    {
        ExtrusionTask task;
        task.zone_count = 2;
        task.zone_plane(1) = 10.0;
        Mesh3D mesh;
        mesh.grid = testing_support::swept_grid(testing_support::one_triangle_grid(), 2, 0.0, 20.0);
        Grid3D& g = mesh.grid;
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            g.coord(i).x += 10.0;
            g.coord(i).y += 10.0;
            g.nodeCode(i) = code(mesh, i, 9);
        }
        const std::int32_t upper = g.coord(g.node(1, 1)).z < 5.0 ? 2 : 1;
        for (int k : {10, 11})
            g.nodeCode(g.node(k, upper)) = 4;
        ZONE_PLANE_CODES(mesh, task);
        for (int k : {1, 2, 8})
            EXPECT_EQ(g.nodeCode(g.node(k, upper)), code(mesh, g.node(k, upper), 4)) << "ring node " << k;
    }
    // The ram plane at z = 10, the top of the zone -5 .. 10 (the surface
    // nodes marked as end-plane nodes): 7 (71), and 10 (74) on the wall ring.
    {
        ExtrusionTask task;
        task.zone_plane(1) = -5.0;
        task.zone_plane(2) = 10.0;
        Mesh3D mesh = wedge();
        Grid3D& g = mesh.grid;
        for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
            g.surfIndex(i) = 1;
            g.nodeCode(i) = code(mesh, i, 1);
        }
        // The third vertical edge lies inside the body, off the wall.
        g.surfIndex(at(mesh, 12)) = 0;
        g.nodeCode(at(mesh, 12)) = 0;
        MARK_ZONES_3D_A(mesh, task);
        for (int k : top_wall)
            EXPECT_EQ(g.nodeCode(at(mesh, k)), code(mesh, at(mesh, k), 10)) << "wall node " << k;
        for (int k : top_other)
            EXPECT_EQ(g.nodeCode(at(mesh, k)), code(mesh, at(mesh, k), 7)) << "ram node " << k;
    }
}

}  // namespace
