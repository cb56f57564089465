// The section meshing: the grids it writes for each kind of set-up, what it
// leaves in the task, its retry rules, and the set-ups it refuses.
#include "kalvix/exports.hpp"
#include "kalvix/model/section_mesh.hpp"

#include "kalvix/model/contour_file.hpp"
#include "kalvix/model/curved_triangles.hpp"
#include "kalvix/model/section_check.hpp"
#include "kalvix/taskfile/section_grid_file.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"
#include "support/contour_file_writer.hpp"
#include "support/golden.hpp"
#include "support/section_grids.hpp"
#include "support/scratch_dir.hpp"

#include "grid_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using kalvix::contour::Contour2D;
using kalvix::contour::Grid2D;
using kalvix::contour::Point2;
using kalvix::elements::ExtrusionTask;
using kalvix::model::GEN_2D_MECH;
using kalvix::model::MeshAttempt;
using kalvix::model::section_mesh_state;
using testing_support::ScratchDir;

using platform::f32;

double shoelace(const std::vector<Point2>& p)
{
    double a = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point2& u = p[i];
        const Point2& v = p[(i + 1) % p.size()];
        a += static_cast<double>(static_cast<float>(u.x)) * static_cast<float>(v.y) -
             static_cast<double>(static_cast<float>(v.x)) * static_cast<float>(u.y);
    }
    return std::fabs(a) / 2.0;
}

// The polygon areas of the contours of a fixture, by file order.
std::vector<double> fixture_areas(const std::string& fixture)
{
    const auto text = testing_support::read_bytes(testing_support::data_file("kalvix/sections/" + fixture + ".txt"));
    std::vector<double> areas;
    for (const auto& c : testing_support::parse_contour_file_text(text).contours)
        areas.push_back(shoelace(c.points));
    return areas;
}

struct MeshRun {
    std::unique_ptr<ExtrusionTask> task = std::make_unique<ExtrusionTask>();
    std::vector<MeshAttempt> attempts;
    double box[4] = {0.0, 0.0, 0.0, 0.0};
};

// GEN_2D_MECH on a fixture in the current directory; `quality` may replace
// the quality of every meshing step.
MeshRun mesh_fixture(const std::string& fixture, std::int32_t process_type, std::int32_t level,
                 std::function<void(const MeshAttempt&, double&)> quality = {})
{
    kalvix::model::contour_file_state().reset();
    testing_support::write_contour_fixture("sect.crs", fixture);
    MeshRun run;
    run.task->contour_file = "sect.crs";
    run.task->process_type = process_type;
    run.task->mesh_level = static_cast<std::int8_t>(level);
    section_mesh_state().reset();
    section_mesh_state().quality_hook = [&](const MeshAttempt& a, double& q) {
        run.attempts.push_back(a);
        if (quality)
            quality(a, q);
    };
    GEN_2D_MECH(*run.task, run.box[0], run.box[1], run.box[2], run.box[3]);
    section_mesh_state().reset();
    return run;
}

bool has_node(const Grid2D& g, const Point2& p)
{
    for (std::int32_t i = 1; i <= g.node_count; ++i)
        if (std::hypot(g.xy(i).x - p.x, g.xy(i).y - p.y) < 1e-9)
            return true;
    return false;
}

TEST(SectionMesh, GridsOfEachKindOfSetUp)
{
    struct Case {
        const char* fixture;
        std::int32_t process_type;
        std::int32_t sections;
        // Per section: the contour (file order, from 0) around it and those of its holes.
        std::vector<std::pair<int, std::vector<int>>> bounds;
        std::int16_t section_count;  // working sections
        std::int32_t layout;
    };
    const Case cases[] = {
        {"square-tool1", 5, 2, {{0, {}}, {1, {}}}, 0, 1},
        {"square-tool1-tool2", 3, 3, {{0, {}}, {1, {}}, {2, {}}}, 0, 1},
        {"square-four-tools", 3, 3, {{0, {}}, {2, {}}, {3, {}}}, 0, 1},
        {"hollow-square", 5, 2, {{0, {3}}, {2, {3}}}, 0, 2},
        {"hollow-four-tools", 4, 3, {{0, {3}}, {2, {3}}, {4, {3}}}, 0, 2},
        {"container-two-squares", 7, 3, {{0, {}}, {1, {}}, {2, {}}}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScratchDir dir;
        const MeshRun run = mesh_fixture(c.fixture, c.process_type, 5);
        const ExtrusionTask& task = *run.task;
        const auto file = kalvix::taskfile::read_section_grid_file("extrud.tk2");
        ASSERT_EQ(static_cast<std::int32_t>(file.sections.size()), c.sections);

        // Read back and written again, the file is the same to the byte.
        kalvix::taskfile::SectionGridWriter again("again.tk2", c.sections);
        for (const Grid2D& g : file.sections)
            again.section(g, g.area);
        again.close();
        EXPECT_EQ(testing_support::read_bytes("again.tk2"), testing_support::read_bytes("extrud.tk2"));

        const std::vector<double> polygon = fixture_areas(c.fixture);
        const Grid2D& last = file.sections.back();
        for (std::int32_t k = 0; k < c.sections; ++k) {
            SCOPED_TRACE("section " + std::to_string(k + 1));
            const Grid2D& g = file.sections[static_cast<std::size_t>(k)];
            grid_checks::check_grid_structure(g);
            for (std::int32_t i = 1; i <= g.node_count; ++i)
                ASSERT_EQ(g.node_kind(i) >= 64, i <= g.vertex_count) << "node " << i;
            double expected = polygon[static_cast<std::size_t>(c.bounds[static_cast<std::size_t>(k)].first)];
            for (int hole : c.bounds[static_cast<std::size_t>(k)].second)
                expected -= polygon[static_cast<std::size_t>(hole)];
            EXPECT_NEAR(g.area, expected, 0.005 * expected);
            if (k < 3) {
                EXPECT_EQ(task.section_area(k + 1), g.area);
            }
            for (std::int32_t i = 1; i <= g.node_count; ++i)
                ASSERT_TRUE(has_node(last, g.xy(i))) << "node " << i << " not in the last section";
        }
        EXPECT_EQ(task.contour_first, c.layout);
        EXPECT_EQ(task.section_count, c.section_count);
        EXPECT_EQ(task.zone_count, c.process_type == 3 || c.process_type == 4 ? 3 : 2);
        EXPECT_EQ(task.plane_codes, 0);
        for (std::int32_t i = 1; i <= task.contour_count; ++i) {
            EXPECT_GT(task.contours(i).points, 0);
            EXPECT_EQ(task.contour_aux(i).length.size(), task.contours(i).points);
        }
    }
}

// MeshRun of a contour file given as text.
MeshRun mesh_text(const std::string& text, std::int32_t process_type)
{
    kalvix::model::contour_file_state().reset();
    testing_support::write_contour_file("sect.crs", text);
    MeshRun run;
    run.task->contour_file = "sect.crs";
    run.task->process_type = process_type;
    run.task->mesh_level = 5;
    GEN_2D_MECH(*run.task, run.box[0], run.box[1], run.box[2], run.box[3]);
    return run;
}

// A model cut by its symmetry planes: the contours run along the planes, and
// the region between two of them is one piece.  Every section has the area
// of its outer contour, holds the sections inside it node for node, and keeps
// every node on the planes on its boundary (where the symmetry conditions of
// the 3D model take them).
TEST(SectionMesh, ModelsCutByTheirSymmetryPlanesKeepTheAreasOfTheirSections)
{
    const struct {
        const char* name;
        const char* text;
        std::int32_t process_type;
        std::vector<double> areas;
    } cases[] = {
        {"quarter, three sections",
         "contour WPIECE\nsquare 0 0 5 5\ncontour TOOL1\nsquare 0 0 8 8\ncontour TOOL2\nsquare 0 0 12 12\n", 3,
         {25.0, 64.0, 144.0}},
        {"half, two sections",
         "contour WPIECE\nsquare 0 40 5 60\ncontour TOOL1\nsquare 0 30 15 70\ncontour TOOL2\nsquare 0 20 25 80\n", 5,
         {100.0, 1500.0}},
        {"quarter, a workpiece off the plane y = 0",
         "contour WPIECE\nsquare 0 3 4 7\ncontour TOOL1\nsquare 0 0 10 10\n", 5, {16.0, 100.0}},
        {"half of a tube: a bore (tool 3) on the plane",
         "contour WPIECE\nsquare 0 40 10 60\ncontour TOOL1\nsquare 0 30 15 70\ncontour TOOL2\nsquare 0 20 25 80\n"
         "contour TOOL3\nsquare 0 45 4 55\n",
         5, {160.0, 1460.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const MeshRun run = mesh_text(c.text, c.process_type);
        EXPECT_EQ(run.task->plane_codes, 1);
        const auto file = kalvix::taskfile::read_section_grid_file("extrud.tk2");
        ASSERT_EQ(file.sections.size(), c.areas.size());
        const Grid2D& last = file.sections.back();
        for (std::size_t k = 0; k < c.areas.size(); ++k) {
            SCOPED_TRACE("section " + std::to_string(k + 1));
            const Grid2D& g = file.sections[k];
            grid_checks::check_grid_structure(g);
            for (std::int32_t i = 1; i <= g.node_count; ++i) {
                ASSERT_EQ(g.node_kind(i) >= 64, i <= g.vertex_count) << "node " << i;
                if (g.xy(i).x == 0.0 || g.xy(i).y == 0.0) {
                    EXPECT_TRUE(g.node_kind(i) & kalvix::contour::kind_boundary) << "node " << i;
                }
                ASSERT_TRUE(has_node(last, g.xy(i))) << "node " << i << " not in the last section";
            }
            EXPECT_NEAR(g.area, c.areas[k], 1e-9 * c.areas[k]);
        }
    }
}

TEST(SectionMesh, TaskValuesOfTheSeparateSections)
{
    ScratchDir dir;
    MeshRun run = mesh_fixture("container-two-squares", 7, 5);
    const ExtrusionTask& task = *run.task;
    // From the container to the nearer square, then to the other (both lie
    // 10 away; the layout is meshed turned by a half turn, the workpiece on
    // the side x > 100, and there its spaced square comes nearer).
    EXPECT_EQ(task.contour_used(1), 3);
    EXPECT_EQ(task.contour_used(2), 1);
    EXPECT_EQ(task.contour_used(3), 2);
    EXPECT_EQ(task.contour_used(4), 0);
    EXPECT_EQ(task.contour_count, 3);
    EXPECT_NEAR(task.section_extent, std::hypot(20.0, 20.0), 1e-12);
    // Level 5 still meshes the holes with the divisions of level 2; the
    // squares lie on the layout's mirror line y = 100, and each is meshed as
    // its half above it, with the divisions that give half its area the
    // same elements (18 / sqrt 2).
    for (const MeshAttempt& a : run.attempts)
        if (a.region == 5) {
            EXPECT_EQ(a.divisions, a.half == 0 ? 18 : 13);
        }
    // The box of contour 3 and the box passed in (all 0), widened by a tenth.
    double xmax = 0.0, ymax = 0.0;
    for (std::int32_t k = 1; k <= task.contours(3).points; ++k) {
        xmax = std::max(xmax, task.contours(3).xy(k).x);
        ymax = std::max(ymax, task.contours(3).xy(k).y);
    }
    EXPECT_NEAR(xmax, 150.0, 0.5);
    EXPECT_EQ(run.box[0], -f32(0.1) * xmax);
    EXPECT_EQ(run.box[1], xmax + f32(0.1) * xmax);
    EXPECT_EQ(run.box[2], -f32(0.1) * ymax);
    EXPECT_EQ(run.box[3], ymax + f32(0.1) * ymax);
}

// Every curved triangle of every section grid has a positive Jacobian
// throughout (tri6_least_jacobian, on the grid's corners as they are).
void expect_no_folded_triangle(const std::vector<Grid2D>& sections)
{
    for (std::size_t k = 0; k < sections.size(); ++k) {
        Grid2D g = sections[k];
        for (std::int32_t e = 1; e <= g.element_count; ++e)
            for (std::int32_t j = 1; j <= 6; ++j)
                g.connectivity(j, e) = std::abs(g.connectivity(j, e));
        for (std::int32_t e = 1; e <= g.element_count; ++e)
            ASSERT_GT(kalvix::model::tri6_least_jacobian(g, e), 0.0) << "section " << k + 1 << " element " << e;
    }
}

// Three and four strands, in a row or around the centre, in a container of
// radius 10 mm (gaps of 1 mm or more between the strands and to the
// wall): each strand's section and the container's keep their areas (within
// 1 % and 1.5 %, as their polygons do), and no triangle folds over (the
// Jacobian of every curved triangle positive at its corners, its edge
// middles and the wedges' integration points), also where the chain of
// bridges turns back.
TEST(SectionMesh, ThreeAndFourStrandsInARowOrAroundTheCentre)
{
    struct Layout {
        const char* what;
        double radius;
        std::vector<std::pair<double, double>> strands;  // centres
    };
    const Layout layouts[] = {
        {"three in a row", 2.5, {{43.5, 50}, {50, 50}, {56.5, 50}}},
        {"three around the centre", 2.5, {{50, 54.5}, {46.1029, 47.75}, {53.8971, 47.75}}},
        {"four around the centre", 2.5,
         {{53.8891, 53.8891}, {46.1109, 53.8891}, {46.1109, 46.1109}, {53.8891, 46.1109}}},
        {"four in a row", 1.5, {{43, 50}, {47.6667, 50}, {52.3333, 50}, {57, 50}}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        ScratchDir dir;
        const char* names[] = {"WPIECE", "TOOL1", "TOOL3", "TOOL4"};
        std::string text;
        for (std::size_t k = 0; k < l.strands.size(); ++k) {
            text += std::string("contour ") + names[k] + "\ncircle " + std::to_string(l.strands[k].first) + " " +
                    std::to_string(l.strands[k].second) + " " + std::to_string(l.radius) + " 32\n";
            if (k == 1)
                text += "contour TOOL2\ncircle 50 50 10 48\n";
        }
        testing_support::write_contour_file("sect.crs", text);
        kalvix::model::contour_file_state().reset();
        ASSERT_EQ(kalvix::model::section_file_fault("sect.crs", 7), "");
        const MeshRun run = mesh_text(text, 7);
        const auto file = kalvix::taskfile::read_section_grid_file("extrud.tk2");
        const std::size_t count = l.strands.size();
        ASSERT_EQ(file.sections.size(), count + 1);
        EXPECT_EQ(run.task->section_count, static_cast<std::int32_t>(count + 1));
        for (std::size_t k = 0; k < count; ++k) {
            const double r = l.radius;
            EXPECT_NEAR(file.sections[k].area, std::numbers::pi * r * r, 0.01 * std::numbers::pi * r * r)
                << "strand " << k + 1;
        }
        const double container = 100.0 * std::numbers::pi;
        EXPECT_NEAR(file.sections.back().area, container, 0.015 * container);
        expect_no_folded_triangle(file.sections);
    }
}

// Two dies: a profile inside a round middle contour inside a round
// container, all of 7.5-degree points.  The ring between the middle contour
// and the container keeps the middle nodes of its edges on the middle
// contour's circle; thin triangles along it folded over where such an edge
// bulged into them, and where the container's points were thinned to
// 30-degree segments round 7.5-degree ones the triangulator laid triangles
// across the middle contour that turned the other way round from their
// neighbours.  Every section of these is sound, and the billet's keeps the
// container's area (within 1.5 %, as its polygon does).
TEST(SectionMesh, RingsRoundAMiddleContourHaveNoFoldedTriangle)
{
    const struct {
        const char* what;
        std::int32_t process_type;
        double container;  // its radius
        const char* text;
    } cases[] = {
        {"a thin triangle on the middle contour", 3, 12.2420497,
         "contour WPIECE\ncircle 50 50 3.81148 48\n"
         "contour TOOL1\ncircle 50 50 8.6169259 48\n"
         "contour TOOL2\ncircle 50 50 12.2420497 48\n"},
        {"triangles across the middle contour", 4, 13.2654525,
         "contour WPIECE\ncircle 49.2134604 46.7418273 2.9544798 48\n"
         "contour TOOL1\ncircle 50 50 8.6459671 48\n"
         "contour TOOL2\ncircle 50 50 13.2654525 48\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        mesh_text(c.text, c.process_type);
        const auto file = kalvix::taskfile::read_section_grid_file("extrud.tk2");
        ASSERT_EQ(file.sections.size(), 3u);
        const double whole = std::numbers::pi * c.container * c.container;
        EXPECT_NEAR(file.sections.back().area, whole, 0.015 * whole);
        expect_no_folded_triangle(file.sections);
    }
}

TEST(SectionMesh, RetriesWithFewerDivisions)
{
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    const Pairs level1_region1 = {{20, 20}, {18, 18}, {16, 16}, {14, 14}, {12, 12}, {10, 10},
                                  {8, 8},   {6, 6},   {28, 30}, {26, 28}, {24, 26}, {22, 24}};
    struct Case {
        const char* fixture;
        std::int32_t process_type;
        std::int32_t region;  // whose quality is replaced
        double quality;
        std::size_t attempts;  // meshing steps of one half (of the whole region 1)
    };
    const Case cases[] = {
        {"square-tool1", 5, 1, 1000.0, 12},
        {"square-tool1", 5, 1, 50.0, 12},          // exactly 50.0 is too high
        {"square-tool1", 5, 1, 49.999, 1},
        {"square-tool1", 5, 2, 50.0, 12},          // a sum of exactly 100.0 is too high
        {"square-tool1-tool2", 3, 3, 1000.0, 4},
        {"square-four-tools", 3, 4, 1000.0, 1},
        {"hollow-square", 5, 1, 50.0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " region " + std::to_string(c.region) + " q " +
                     std::to_string(c.quality));
        ScratchDir dir;
        const MeshRun run = mesh_fixture(c.fixture, c.process_type, 1, [&](const MeshAttempt& a, double& q) {
            if (a.region == c.region)
                q = c.quality;
        });
        Pairs seen;
        for (const MeshAttempt& a : run.attempts)
            if (a.region == c.region && a.half <= 1)
                seen.emplace_back(a.divisions, a.turn_divisions);
        ASSERT_EQ(seen.size(), c.attempts);
        if (c.region <= 2 && c.fixture == std::string("square-tool1") && c.attempts == 12) {
            EXPECT_EQ(seen, level1_region1);
        }
    }
}

TEST(SectionMesh, DivisionCountsOfTheLevels)
{
    const std::int32_t expected[][3] = {{1, 16, 8}, {2, 18, 12}, {3, 20, 12}, {4, 22, 12},
                                        {5, 28, 12}, {0, 32, 12}, {6, 32, 12}};
    for (const auto& e : expected) {
        std::int32_t n = 0, m = 0;
        kalvix::model::SECT_DIVISIONS(e[0], n, m);
        EXPECT_EQ(n, e[1]) << e[0];
        EXPECT_EQ(m, e[2]) << e[0];
    }
}

// The channel 12 x 8 mm about (50, 50) with walls of thickness t, as the
// points of a contour file's workpiece, in a container of radius 11 mm.
std::string channel_file(double t)
{
    const std::vector<Point2> corners = {{44, 46},     {56, 46},         {56, 54},     {56 - t, 54},
                                         {56 - t, 46 + t}, {44 + t, 46 + t}, {44 + t, 54}, {44, 54}};
    std::string text = "contour WPIECE\n";
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Point2& a = corners[k];
        const Point2& b = corners[(k + 1) % corners.size()];
        text += "point " + std::to_string(a.x) + " " + std::to_string(a.y) + "\n";
        text += "point " + std::to_string((a.x + b.x) / 2) + " " + std::to_string((a.y + b.y) / 2) + "\n";
    }
    return text + "contour TOOL1\ncircle 50 50 11 48\n";
}

// The divisions of a profile follow its thinnest wall: the level's n (28 at
// the entry's level) for the bars, and for the angle and the channels whose
// walls hold 1.3 base sizes of it; more for a channel of 0.5 mm walls, whose
// contour the meshing then spaces finer; the most (36) for walls of 0.3 mm,
// which they do not resolve, nor a tube of 0.3 mm.
TEST(SectionMesh, TheDivisionsOfAProfileFollowItsThinnestWall)
{
    using kalvix::model::wall_divisions;
    const Contour2D tube_hole = testing_support::contour_of(testing_support::crs_circle(50, 50, 4.7, 64));
    struct Case {
        const char* what;
        std::string text;
        const Contour2D* hole;
        double wall;
        std::int32_t divisions;
        bool resolved;
    } cases[] = {
        {"round bar", "contour WPIECE\ncircle 50 50 5 48\n", nullptr, 10.0, 28, true},
        {"square bar", "contour WPIECE\nsquare 46 46 54 54\n", nullptr, 8.0, 28, true},
        {"angle 12 x 12 x 2",
         "contour WPIECE\npoint 44 44\npoint 50 44\npoint 56 44\npoint 56 45\npoint 56 46\npoint 51 46\n"
         "point 46 46\npoint 46 51\npoint 46 56\npoint 45 56\npoint 44 56\npoint 44 50\n",
         nullptr, 2.0, 28, true},
        {"channel of 1.5 mm", channel_file(1.5), nullptr, 1.5, 28, true},
        {"channel of 0.75 mm", channel_file(0.75), nullptr, 0.75, 28, true},
        {"channel of 0.5 mm", channel_file(0.5), nullptr, 0.5, 34, true},
        {"channel of 0.3 mm", channel_file(0.3), nullptr, 0.3, 36, false},
        {"tube of 0.3 mm", "contour WPIECE\ncircle 50 50 5 64\n", &tube_hole, 0.3, 36, false},
    };
    std::int32_t n = 0, m = 0;
    kalvix::model::SECT_DIVISIONS(kalvix::model::entry_mesh_level, n, m);
    ASSERT_EQ(n, 28);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = testing_support::parse_contour_file_text(c.text);
        const Contour2D raw = testing_support::contour_of(file.contours[0].points);
        const kalvix::model::WallDivisions d = wall_divisions(raw, c.hole, n);
        EXPECT_NEAR(d.wall.thickness, c.wall, 0.03 * c.wall);  // the tube's circles are polygons
        EXPECT_EQ(d.divisions, c.divisions);
        EXPECT_EQ(d.resolved, c.resolved);
        // The least wall resolved: 1.3 base sizes of the most divisions.
        const double base = 2.0 * std::sqrt(std::numbers::pi * d.area) / 36.0;
        EXPECT_NEAR(d.least, 1.3 * base, 1e-12);
        EXPECT_EQ(d.resolved, d.wall.thickness >= d.least);
    }
    // The meshing spaces the channel of 0.5 mm by its 34 divisions, finer
    // than by the level's 28, and the bar by the level's.
    ScratchDir dir;
    for (const auto& [text, finer] : {std::pair{channel_file(0.5), true},
                                      std::pair{std::string("contour WPIECE\ncircle 50 50 5 48\n"
                                                            "contour TOOL1\ncircle 50 50 10 48\n"),
                                                false}}) {
        kalvix::model::contour_file_state().reset();
        testing_support::write_contour_file("sect.crs", text);
        ExtrusionTask task;
        task.contour_file = "sect.crs";
        task.process_type = 2;
        task.mesh_level = kalvix::model::entry_mesh_level;
        double box[4] = {};
        GEN_2D_MECH(task, box[0], box[1], box[2], box[3]);
        Contour2D raw = testing_support::contour_of(testing_support::parse_contour_file_text(text).contours[0].points);
        kalvix::model::coarsen_section_contour(raw);
        Contour2D at_level;
        kalvix::contour::SizeLawParams p;
        p.divisions = p.turn_divisions = n;
        kalvix::model::SECT_SPACING(1, raw, at_level, p);
        if (finer)
            EXPECT_GT(task.contours(1).points, at_level.points);
        else
            EXPECT_EQ(task.contours(1).points, at_level.points);
    }
}

TEST(SectionMesh, ToolLengthsFillThePointValues)
{
    ScratchDir dir;
    kalvix::model::contour_file_state().reset();
    testing_support::write_contour_fixture("sect.crs", "square-tool1");
    auto task = std::make_unique<ExtrusionTask>();
    task->contour_file = "sect.crs";
    task->process_type = 5;
    task->mesh_level = 5;
    task->tool_length(1) = 0.0099999;
    task->tool_length(2) = 0.01;  // above the single-precision 0.01
    task->tool_length(3) = 7.0;  // record 4: no such contour
    double box[4] = {};
    GEN_2D_MECH(*task, box[0], box[1], box[2], box[3]);
    for (double l : task->contour_aux(1).length)
        EXPECT_EQ(l, 0.0);
    ASSERT_GT(task->contour_aux(2).length.size(), 0);
    for (double l : task->contour_aux(2).length)
        EXPECT_EQ(l, 0.01);
    EXPECT_TRUE(task->contour_aux(4).length.empty());
    EXPECT_EQ(task->contour_aux(2).given_mark.size(), task->contours(2).points);
}

TEST(SectionMesh, CircleMidnodesBelowTheAxis)
{
    // A coarse circle about (10, -50): the middle points go on the circle of
    // radius half the largest distance from point 1, about the box middle.
    std::vector<Point2> pts = testing_support::crs_circle(10, -50, 5, 16);
    for (std::size_t k = 1; k < pts.size(); k += 2)
        pts[k] = {10.0 + 0.5 * (pts[k].x - 10.0), -50.0 + 0.5 * (pts[k].y + 50.0)};  // pulled inward
    Contour2D c;
    c.points = 16;
    c.segments = 8;
    c.xy = platform::Array1<Point2>(16);
    for (std::int32_t i = 1; i <= 16; ++i)
        c.xy(i) = pts[static_cast<std::size_t>(i - 1)];
    kalvix::model::CIRCLE_MIDNODES(c);
    for (std::int32_t k = 2; k <= 16; k += 2)
        EXPECT_NEAR(std::hypot(c.xy(k).x - 10.0, c.xy(k).y + 50.0), 5.0, 1e-9) << k;
    EXPECT_EQ(c.xy(1).x, pts[0].x);
}

// The container of a three-zone die and of separate sections keeps the shape
// the host gave: a round one has its middle points put on its circle, a
// polygon keeps its sides, so that the billet's section has the contour's
// area (a square with its side middles on the circumcircle had a third more).
TEST(SectionMesh, ContainersKeepTheirSides)
{
    // An octagon of inradius 10 about (50, 50), corners and side middles.
    std::string octagon;
    const double corner = 10.0 / std::cos(std::numbers::pi / 8);
    for (int k = 0; k < 8; ++k) {
        const double a = std::numbers::pi / 8 * (2 * k + 1), b = a + std::numbers::pi / 4;
        const Point2 p{50.0 + corner * std::cos(a), 50.0 + corner * std::sin(a)};
        const Point2 q{50.0 + corner * std::cos(b), 50.0 + corner * std::sin(b)};
        octagon += "point " + std::to_string(p.x) + " " + std::to_string(p.y) + "\npoint " +
                   std::to_string(0.5 * (p.x + q.x)) + " " + std::to_string(0.5 * (p.y + q.y)) + "\n";
    }
    const std::string die = "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 7.5 48\ncontour TOOL2\n";
    const std::string strands = "contour WPIECE\ncircle 45 50 2.5 32\ncontour TOOL1\ncircle 55 50 2.5 32\ncontour TOOL2\n";
    const double circle = 100.0 * std::numbers::pi, square = 400.0, eight = 800.0 * std::tan(std::numbers::pi / 8);
    const struct {
        const char* name;
        std::string text;
        std::int32_t process_type;
        double area;       // of the container's contour
        double tolerance;  // of the billet's section, relative
        bool round;
    } cases[] = {
        {"three zones, round", die + "circle 50 50 10 48\n", 3, circle, 5e-3, true},
        {"three zones, square", die + "square 40 40 60 60\n", 3, square, 1e-9, false},
        {"three zones, octagon", die + octagon, 3, eight, 1e-6, false},
        {"separate sections, round", strands + "circle 50 50 10 48\n", 7, circle, 2e-2, true},
        {"separate sections, square", strands + "square 40 40 60 60\n", 7, square, 1e-9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const MeshRun run = mesh_text(c.text, c.process_type);
        const auto file = kalvix::taskfile::read_section_grid_file("extrud.tk2");
        ASSERT_EQ(file.sections.size(), 3u);
        const Grid2D& billet = file.sections.back();
        grid_checks::check_grid_structure(billet);
        // The grid's own area, of straight-sided triangles: a round
        // container's falls short by the segments of its chords (0.3 %, 1 % on the
        // coarser boundary of separate sections), a polygon's is exact.
        EXPECT_NEAR(billet.area, c.area, c.tolerance * c.area);
        EXPECT_EQ(kalvix::model::is_round_contour(run.task->contours(3)), c.round);
    }
}

// Whether a contour lies on its circle: a circle sampled finely enough that
// even the chords' middles stay within 1 % of the radius, but no polygon.
TEST(SectionMesh, RoundContoursLieOnTheirCircle)
{
    const auto contour_of = [](const std::vector<Point2>& p) {
        Contour2D c;
        c.points = static_cast<std::int32_t>(p.size());
        c.segments = c.points / 2;
        c.xy = platform::Array1<Point2>(c.points);
        for (std::int32_t i = 1; i <= c.points; ++i)
            c.xy(i) = p[static_cast<std::size_t>(i - 1)];
        return c;
    };
    // Segment ends on the circle, middles on the chords.
    const auto chords = [](int segments) {
        std::vector<Point2> p = testing_support::crs_circle(50, 50, 10, 2 * segments);
        for (std::size_t k = 1; k < p.size(); k += 2) {
            const Point2& a = p[k - 1];
            const Point2& b = p[(k + 1) % p.size()];
            p[k] = {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
        }
        return p;
    };
    using kalvix::model::is_round_contour;
    EXPECT_TRUE(is_round_contour(contour_of(testing_support::crs_circle(50, 50, 10, 48))));
    EXPECT_TRUE(is_round_contour(contour_of(testing_support::crs_circle(10, -50, 0.5, 8))));
    EXPECT_TRUE(is_round_contour(contour_of(chords(24))));   // 15 degrees: 0.86 %
    EXPECT_FALSE(is_round_contour(contour_of(chords(16))));  // 22.5 degrees: 1.9 %
    EXPECT_FALSE(is_round_contour(contour_of(testing_support::crs_square(40, 40, 60, 60))));
    EXPECT_FALSE(is_round_contour(contour_of({{0, 0}, {1, 0}, {2, 0}, {2, 1}})));
}

// The index of the node of g at p of the given sort (corner or middle), 0 for
// none.
std::int32_t node_at(const Grid2D& g, const Point2& p, bool corner, double within = 1e-9)
{
    for (std::int32_t i = 1; i <= g.node_count; ++i)
        if ((i <= g.vertex_count) == corner && std::hypot(g.xy(i).x - p.x, g.xy(i).y - p.y) < within)
            return i;
    return 0;
}

// Whether `b` is the image of `a` (a mirror image or a turn), node for node
// and element for element: every node of a, mapped, is a node of b of its
// sort, and every triangle of a, mapped, a triangle of b with the same middle
// nodes.  The first node or element that is not, as a message; empty when b
// is the image.  Nodes coincide within `within`.
std::string image_fault(const Grid2D& a, const Grid2D& b, const std::function<Point2(const Point2&)>& image,
                        double within = 1e-9)
{
    if (a.node_count != b.node_count || a.vertex_count != b.vertex_count || a.element_count != b.element_count)
        return "counts " + std::to_string(a.node_count) + "/" + std::to_string(a.element_count) + " against " +
               std::to_string(b.node_count) + "/" + std::to_string(b.element_count);
    std::vector<std::int32_t> to(static_cast<std::size_t>(a.node_count) + 1, 0);
    for (std::int32_t i = 1; i <= a.node_count; ++i) {
        to[static_cast<std::size_t>(i)] = node_at(b, image(a.xy(i)), i <= a.vertex_count, within);
        if (to[static_cast<std::size_t>(i)] == 0) {
            double nearest = HUGE_VAL;
            const Point2 q = image(a.xy(i));
            for (std::int32_t j = 1; j <= b.node_count; ++j)
                nearest = std::min(nearest, std::hypot(b.xy(j).x - q.x, b.xy(j).y - q.y));
            return "node " + std::to_string(i) + " at (" + std::to_string(a.xy(i).x) + ", " +
                   std::to_string(a.xy(i).y) + ") has no image (the nearest node lies " + std::to_string(nearest) +
                   " away)";
        }
    }
    std::set<std::vector<std::int32_t>> triangles;
    for (std::int32_t e = 1; e <= b.element_count; ++e) {
        std::vector<std::int32_t> t;
        for (std::int32_t k = 1; k <= 6; ++k)
            t.push_back(std::abs(b.connectivity(k, e)));
        std::sort(t.begin(), t.begin() + 3);
        std::sort(t.begin() + 3, t.end());
        triangles.insert(t);
    }
    for (std::int32_t e = 1; e <= a.element_count; ++e) {
        std::vector<std::int32_t> t;
        for (std::int32_t k = 1; k <= 6; ++k)
            t.push_back(to[static_cast<std::size_t>(std::abs(a.connectivity(k, e)))]);
        std::sort(t.begin(), t.begin() + 3);
        std::sort(t.begin() + 3, t.end());
        if (triangles.count(t) == 0)
            return "element " + std::to_string(e) + " has no image";
    }
    return "";
}

// The reflection about the line through (50, 50) at `degrees` from x, and
// the turn about that point by `degrees`.
Point2 reflected(const Point2& p, double degrees)
{
    const double a = 2.0 * degrees * std::numbers::pi / 180.0, x = p.x - 50.0, y = p.y - 50.0;
    return {50.0 + std::cos(a) * x + std::sin(a) * y, 50.0 + std::sin(a) * x - std::cos(a) * y};
}
Point2 turned(const Point2& p, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0, x = p.x - 50.0, y = p.y - 50.0;
    return {50.0 + std::cos(a) * x - std::sin(a) * y, 50.0 + std::sin(a) * x + std::cos(a) * y};
}

// The contour file text of round strands (slots WPIECE, TOOL1, TOOL3, TOOL4)
// in the container of radius 10 about (50, 50).
std::string strand_text(const std::vector<Point2>& centres, const std::vector<double>& radii, int points)
{
    const char* names[] = {"WPIECE", "TOOL1", "TOOL3", "TOOL4"};
    std::string text;
    char line[200];
    for (std::size_t k = 0; k < centres.size(); ++k) {
        std::snprintf(line, sizeof line, "contour %s\ncircle %.9f %.9f %.9f %d\n", names[k], centres[k].x,
                      centres[k].y, radii[k], points);
        text += line;
        if (k == 1)
            text += "contour TOOL2\ncircle 50 50 10 48\n";
    }
    return text;
}

// The section of the strand about (x, y): the grid whose middle is nearest.
const Grid2D& section_about(const std::vector<Grid2D>& sections, std::size_t count, const Point2& p)
{
    std::size_t best = 0;
    double nearest = HUGE_VAL;
    for (std::size_t k = 0; k < count; ++k) {
        const Grid2D& g = sections[k];
        double mx = 0.0, my = 0.0;
        for (std::int32_t i = 1; i <= g.node_count; ++i) {
            mx += g.xy(i).x / g.node_count;
            my += g.xy(i).y / g.node_count;
        }
        if (std::hypot(mx - p.x, my - p.y) < nearest) {
            nearest = std::hypot(mx - p.x, my - p.y);
            best = k;
        }
    }
    return sections[best];
}

// A layout of separate sections that is its own mirror image about a line
// through the container's middle, at any angle, is meshed on one side and
// reflected: every section grid is the exact mirror image, node for node, of
// the grid of the image of its contour (itself, or the mirror strand's),
// about each line, and so is the container's section.  Lines in degrees from
// x through (50, 50).
TEST(SectionMesh, MirrorImageLayoutsGetMirrorImageGrids)
{
    struct Layout {
        const char* what;
        std::vector<Point2> centres;
        std::vector<double> radii;
        int points;
        std::vector<double> lines;
        bool rectangles = false;  // 3 x 2 mm instead of circles
        // Nodes coincide within: a layout turned by an odd angle is given in
        // the contour file's single precision, and its mirror line lies
        // within some 1e-6 of the line it was turned to.
        double within = 1e-9;
    };
    const auto turn = [](std::vector<Point2> c, double degrees) {
        for (Point2& p : c)
            p = turned(p, degrees);
        return c;
    };
    const std::vector<Point2> row{{43.5, 50}, {50, 50}, {56.5, 50}};
    const std::vector<Point2> ring{turned({55, 50}, 90.0), turned({55, 50}, 210.0), turned({55, 50}, 330.0)};
    const Layout layouts[] = {
        {"two on y = 50", {{45.5, 50}, {54.5, 50}}, {2.5, 2.5}, 32, {90.0, 0.0}},
        {"two on y = 50, 48 points", {{45.5, 50}, {54.5, 50}}, {2.5, 2.5}, 48, {90.0, 0.0}},
        {"r 2 and r 3 on y = 50", {{45.5, 50}, {54.5, 50}}, {2.0, 3.0}, 32, {0.0}},
        {"two off the plane", {{45.5, 52.5}, {54.5, 52.5}}, {2.5, 2.5}, 32, {90.0}},
        {"three in a row", row, {2.5, 2.5, 2.5}, 32, {90.0, 0.0}},
        {"three in a row turned by 37 degrees", turn(row, 37.0), {2.5, 2.5, 2.5}, 32, {127.0, 37.0}, false, 1e-4},
        {"two off the plane turned by 101 degrees", turn({{45.5, 52.5}, {54.5, 52.5}}, 101.0), {2.5, 2.5}, 32,
         {191.0}, false, 1e-4},
        {"four around the centre on its diagonals",
         {{53.8891, 53.8891}, {46.1109, 53.8891}, {46.1109, 46.1109}, {53.8891, 46.1109}},
         {2.5, 2.5, 2.5, 2.5}, 32, {45.0, 135.0}},
        {"three rectangles in a row", {{45.5, 50}, {50, 50}, {54.5, 50}}, {}, 0, {90.0, 0.0}, true},
        // Turns of one strand by 120 degrees: the sector between two strands
        // is meshed once; every line through a strand is a mirror line.
        {"three around the centre at 120 degrees", ring, {2.0, 2.0, 2.0}, 48, {90.0, 210.0, 330.0}},
        {"the three turned by 37 degrees", turn(ring, 37.0), {2.0, 2.0, 2.0}, 32, {127.0, 247.0, 7.0}, false, 1e-4},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        ScratchDir dir;
        std::string text;
        if (l.rectangles) {
            const char* names[] = {"WPIECE", "TOOL1", "TOOL3"};
            for (std::size_t k = 0; k < l.centres.size(); ++k) {
                const double x = l.centres[k].x, y = l.centres[k].y;
                text += std::string("contour ") + names[k] + "\nsquare " + std::to_string(x - 1.5) + " " +
                        std::to_string(y - 1.0) + " " + std::to_string(x + 1.5) + " " + std::to_string(y + 1.0) +
                        "\n";
                if (k == 1)
                    text += "contour TOOL2\ncircle 50 50 10 48\n";
            }
        } else {
            text = strand_text(l.centres, l.radii, l.points);
        }
        const MeshRun run = mesh_text(text, 7);
        const auto file = kalvix::taskfile::read_section_grid_file("extrud.tk2");
        const std::size_t count = l.centres.size();
        ASSERT_EQ(file.sections.size(), count + 1);
        expect_no_folded_triangle(file.sections);
        for (std::size_t k = 0; k < count; ++k) {
            const double area = l.rectangles ? 6.0 : std::numbers::pi * l.radii[k] * l.radii[k];
            const Grid2D& g = section_about(file.sections, count, l.centres[k]);
            grid_checks::check_grid_structure(g);
            EXPECT_NEAR(g.area, area, 0.015 * area) << "strand " << k + 1;
            for (const double line : l.lines) {
                const Grid2D& image = section_about(file.sections, count, reflected(l.centres[k], line));
                EXPECT_EQ(image_fault(g, image, [&](const Point2& p) { return reflected(p, line); }, l.within), "")
                    << "strand " << k + 1 << ", line " << line;
            }
        }
        const Grid2D& billet = file.sections.back();
        grid_checks::check_grid_structure(billet);
        EXPECT_NEAR(billet.area, 100.0 * std::numbers::pi, 0.02 * 100.0 * std::numbers::pi);
        for (const double line : l.lines)
            EXPECT_EQ(image_fault(billet, billet, [&](const Point2& p) { return reflected(p, line); }, l.within), "")
                << "the container's section, line " << line;
    }
}

// A layout turned about the container's axis gets the grids of the layout
// turned, and its mirror image the mirror images of them, node for node, in
// the same count of elements: strands of two sizes off every line of
// symmetry (no mirror line to mesh about), turned by an odd angle, and
// reflected about a line at an odd angle.
TEST(SectionMesh, TurnedAndMirroredLayoutsGetTurnedAndMirroredGrids)
{
    const std::vector<Point2> centres{{45.5, 51.0}, {54.0, 49.0}};
    const std::vector<double> radii{2.0, 2.5};
    const auto sections = [&](const std::function<Point2(const Point2&)>& map) {
        std::vector<Point2> c;
        for (const Point2& p : centres)
            c.push_back(map(p));
        ScratchDir dir;
        mesh_text(strand_text(c, radii, 32), 7);
        return kalvix::taskfile::read_section_grid_file("extrud.tk2").sections;
    };
    // The contour file keeps single-precision coordinates: a turned layout's
    // points lie within some 1e-5 mm of the turned points.
    const double within = 1e-4;
    const auto layout = sections([](const Point2& p) { return p; });
    ASSERT_EQ(layout.size(), 3u);
    const struct {
        const char* what;
        std::function<Point2(const Point2&)> map;
    } cases[] = {
        {"turned by 37 degrees", [](const Point2& p) { return turned(p, 37.0); }},
        {"turned by 200 degrees", [](const Point2& p) { return turned(p, 200.0); }},
        {"mirrored about a line at 23 degrees", [](const Point2& p) { return reflected(p, 23.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto other = sections(c.map);
        ASSERT_EQ(other.size(), 3u);
        for (std::size_t k = 0; k < centres.size(); ++k)
            EXPECT_EQ(image_fault(section_about(layout, 2, centres[k]), section_about(other, 2, c.map(centres[k])),
                                  c.map, within),
                      "")
                << "strand " << k + 1;
        EXPECT_EQ(image_fault(layout.back(), other.back(), c.map, within), "") << "the container's section";
    }
}

// Two 3 mm squares, mirror images of each other about the line through the
// axis at 20 degrees, 0.9 to 1.2 mm from the container at their nearest:
// taken as given and turned about the axis by 65 degrees, their sections
// mirror images of each other about the line (turned with it), no triangle
// folded over.  Each was taken as given and refused turned ("an element
// near (43.9163, 53.3919) folds over"): in the first a half of the pair's
// mirror meshing folded over and the layout was meshed as any other; in the
// second the turned layout's squares came some 1e-6 mm off the given ones'
// in the frame, and the meshing of one folded over.
TEST(SectionMesh, MirrorPairsOfSquaresNearTheContainerAreTakenHoweverTurned)
{
    const double line = 20.0;
    const struct {
        double from_axis, off_line, tilt;  // mm, degrees from the line, degrees
    } pairs[] = {{7.0, 50.0, 30.0}, {6.5, 50.0, 40.0}};
    for (const auto& pair : pairs) {
        const Point2 centre = turned({50.0 + pair.from_axis, 50.0}, line + pair.off_line);
        std::vector<Point2> square, image;
        for (int k = 0; k < 4; ++k) {
            const double a = (pair.tilt + 45.0 + 90.0 * k) * std::numbers::pi / 180.0;
            square.push_back(
                {centre.x + 1.5 * std::sqrt(2.0) * std::cos(a), centre.y + 1.5 * std::sqrt(2.0) * std::sin(a)});
        }
        for (int k = 3; k >= 0; --k)
            image.push_back(reflected(square[static_cast<std::size_t>(k)], line));
        const auto points = [](const std::vector<Point2>& corners, double turn) {
            std::string text;
            char row[100];
            for (std::size_t k = 0; k < 4; ++k) {
                const Point2 a = turned(corners[k], turn), b = turned(corners[(k + 1) % 4], turn);
                std::snprintf(row, sizeof row, "point %.9f %.9f\npoint %.9f %.9f\n", a.x, a.y, 0.5 * (a.x + b.x),
                              0.5 * (a.y + b.y));
                text += row;
            }
            return text;
        };
        for (const double turn : {0.0, 65.0}) {
            SCOPED_TRACE(std::to_string(pair.from_axis) + " mm from the axis, turned by " + std::to_string(turn));
            ScratchDir dir;
            const std::string text = "contour WPIECE\n" + points(square, turn) + "contour TOOL1\n" +
                                     points(image, turn) + "contour TOOL2\ncircle 50 50 10 48\n";
            platform::StopsThrow stops;
            try {
                mesh_text(text, 7);
            } catch (const platform::FatalStop& stop) {
                ADD_FAILURE() << stop.what();
                continue;
            }
            const auto sections = kalvix::taskfile::read_section_grid_file("extrud.tk2").sections;
            ASSERT_EQ(sections.size(), 3u);
            expect_no_folded_triangle(sections);
            const Grid2D& a = section_about(sections, 2, turned(centre, turn));
            const Grid2D& b = section_about(sections, 2, turned(reflected(centre, line), turn));
            EXPECT_EQ(image_fault(a, b, [&](const Point2& p) { return reflected(p, line + turn); }, 1e-4), "");
        }
    }
}

// The container's section of a mirror-image layout, meshed on one side and
// reflected, is as fine next to the strands (within a tenth; meshed with the
// size factors of the other pieces, its triangles there were twice as large)
// as the grid of one hand that the layout gets with one strand 0.01 mm off
// the mirror image of the other, off every line, in no more triangles on the
// whole: an edge radius of the strands' die acts on the first ring of
// elements round a strand, and the split of the flow with it.  Two strands
// r 2.5 on y = 50, and off it at y = 52.5: the mean area of the container's
// triangles with a corner on a strand, and the count of the container's
// triangles.
TEST(SectionMesh, MirroredContainerSectionsAreAsFineRoundTheStrandsAsGridsOfOneHand)
{
    struct Ring {
        double next_to_strands = 0.0;
        std::int32_t triangles = 0;
    };
    const auto ring = [](double y, double off) {
        ScratchDir dir;
        const std::vector<std::pair<double, double>> centres = {{45.5, y}, {54.5 + off, y + off}};
        const std::string text = "contour WPIECE\ncircle 45.5 " + std::to_string(y) + " 2.5 32\ncontour TOOL1\ncircle " +
                                 std::to_string(54.5 + off) + " " + std::to_string(y + off) +
                                 " 2.5 32\ncontour TOOL2\ncircle 50 50 10 48\n";
        mesh_text(text, 7);
        const auto file = kalvix::taskfile::read_section_grid_file("extrud.tk2");
        const Grid2D& billet = file.sections.back();
        const auto distance_to_strand = [&](const Point2& p) {
            double d = HUGE_VAL;
            for (const auto& [cx, cy] : centres)
                d = std::min(d, std::hypot(p.x - cx, p.y - cy));
            return d;
        };
        Ring r;
        double sum = 0.0;
        std::int32_t next = 0;
        for (std::int32_t e = 1; e <= billet.element_count; ++e) {
            Point2 v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = billet.xy(std::abs(billet.connectivity(k + 1, e)));
            const Point2 mid{(v[0].x + v[1].x + v[2].x) / 3.0, (v[0].y + v[1].y + v[2].y) / 3.0};
            if (distance_to_strand(mid) < 2.5)
                continue;  // inside a strand
            ++r.triangles;
            if (std::none_of(v, v + 3, [&](const Point2& p) { return std::fabs(distance_to_strand(p) - 2.5) < 1e-3; }))
                continue;
            sum += 0.5 * std::fabs((v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y));
            ++next;
        }
        r.next_to_strands = sum / std::max(next, 1);
        return r;
    };
    for (const double y : {50.0, 52.5}) {
        SCOPED_TRACE("strands at y = " + std::to_string(y));
        const Ring mirrored = ring(y, 0.0);
        const Ring one_hand = ring(y, 0.01);
        std::printf("  y %.1f: next to the strands %.3f mm2 (one hand %.3f), %d triangles (one hand %d)\n", y,
                    mirrored.next_to_strands, one_hand.next_to_strands, mirrored.triangles, one_hand.triangles);
        EXPECT_LE(mirrored.next_to_strands, 1.1 * one_hand.next_to_strands);
        EXPECT_LE(mirrored.triangles, one_hand.triangles);
    }
}

// A layout that is not its own mirror image keeps its section grids: those
// of the golden files, to the byte (recorded when layouts came to be meshed
// in their own frame, turned about the container's axis).
// Strands of two sizes off both middle lines, and two strands of one size
// 0.01 mm off their mirror images about x = 50 (5e-4 of the container's
// size, beyond the 1e-4 within which points coincide).
TEST(SectionMesh, LayoutsThatAreNoMirrorImagesKeepTheirGrids)
{
    const struct {
        const char* golden;
        const char* text;
    } cases[] = {
        {"kalvix/sections/strands-no-mirror.tk2",
         "contour WPIECE\ncircle 45.5 51 2 32\ncontour TOOL1\ncircle 54 49 2.5 32\ncontour TOOL2\n"
         "circle 50 50 10 48\n"},
        {"kalvix/sections/strands-near-mirror.tk2",
         "contour WPIECE\ncircle 45.5 52.5 2.5 32\ncontour TOOL1\ncircle 54.51 52.5 2.5 32\ncontour TOOL2\n"
         "circle 50 50 10 48\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        ScratchDir dir;
        mesh_text(c.text, 7);
        testing_support::expect_golden_bytes(testing_support::read_bytes("extrud.tk2"), c.golden);
    }
}

TEST(SectionMesh, TwoFreshProcessesWriteTheSameFile)
{
    std::string first;
    for (int run = 0; run < 2; ++run) {
        ScratchDir dir;
        testing_support::write_contour_fixture("sect.crs", "container-two-squares");
        const std::string command = "'" SECTION_MESH_RUN "' sect.crs 7 5";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string bytes = testing_support::read_bytes("extrud.tk2");
        ASSERT_FALSE(bytes.empty());
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
}

TEST(SectionMeshDeath, SetUpsThatCannotBeMeshed)
{
    struct Case {
        const char* fixture;
        std::int32_t process_type;
        const char* message;
    };
    const Case cases[] = {
        {"missing-tool1", 5, "sect.crs: holds 2 contours, but none of them is tool 1"},
        {"no-names", 5, "sect.crs: holds 2 contours, but none of them is the workpiece"},
        {"square-tool1", 3, "sect.crs: 2 contours with layout code 1 make 2 regions, which do not give the 3 sections"},
        {"square-tool1", 7, "sect.crs: separate sections \\(process type 7\\) need at least three contours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScratchDir dir;
        EXPECT_EXIT(mesh_fixture(c.fixture, c.process_type, 5), testing::ExitedWithCode(1), c.message);
        EXPECT_TRUE(testing_support::read_bytes("extrud.tk2").empty());
    }
}

// A strand closer to the container than the meshing can fill with sound
// elements (two strands 0.3 mm from the wall) is refused, naming the strand,
// the width of the gap and where it lies (beside y = 50, on either side of
// that mirror line of the layout), and the least width the model needs; two
// 0.5 mm from it are meshed without a folded triangle.
TEST(SectionMeshDeath, AStrandTooCloseToTheContainerIsRefusedWithTheWidthItNeeds)
{
    ScratchDir dir;
    const std::string container = "contour TOOL2\ncircle 50 50 10 48\n";
    EXPECT_EXIT(mesh_text("contour WPIECE\ncircle 42.8 50 2.5 32\ncontour TOOL1\ncircle 57.2 50 2.5 32\n" + container,
                          9),
                testing::ExitedWithCode(1),
                "sect.crs: the workpiece .* lies 0\\.[23][0-9]* mm from tool 2 .*, the container, at \\(40\\.[0-9]*, "
                "(49\\.9|50)[.0-9]*\\); the section meshing fills the gap between a strand and the container "
                "with sound elements from 0\\.4[0-9]* mm");
    EXPECT_TRUE(testing_support::read_bytes("extrud.tk2").empty());
    mesh_text("contour WPIECE\ncircle 43 50 2.5 32\ncontour TOOL1\ncircle 57 50 2.5 32\n" + container, 9);
    expect_no_folded_triangle(kalvix::taskfile::read_section_grid_file("extrud.tk2").sections);
}

}  // namespace
