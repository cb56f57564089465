// The build of a complete model (GEN_GR3D): a round bar through a flat die
// built from authored section grids, its invariants and the branches of the
// chain.
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/contour_file.hpp"
#include "kalvix/model/section_mesh.hpp"
#include "kalvix/model/topology.hpp"
#include "support/contour_file_writer.hpp"
#include "support/grid3d_checks.hpp"
#include "support/reference_elements.hpp"
#include "support/scratch_dir.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

using namespace kalvix::model;
using kalvix::elements::ExtrusionTask;

// A bar of radius 10 pushed from a container of radius 20 through a flat die
// at zone_plane(1): the profile section is the inner part of the billet
// section, node for node.  The rings start at a small angle, so that no node
// off the axis lies on the plane x = 0, where the normals of the die planes
// follow the corner rule of a symmetry plane.
// The task defaults with a process of two die zones over a 30 mm billet.
ExtrusionTask process_task(std::int32_t process_type, std::int16_t sections, double extent)
{
    ExtrusionTask task;
    kalvix::elements::set_task_defaults(task);
    task.process_type = process_type;
    task.zone_count = 2;
    task.section_count = sections;
    task.contour_count = 3;
    task.section_extent = extent;
    task.top_zone_length = 30.0;
    task.extrusion_velocity = 1.0;
    task.friction.fill(0.3);
    task.temp_billet = 450.0;
    task.temp_tool = 400.0;
    kalvix::elements::DATA_INPUT_CALC(task);
    return task;
}

ExtrusionTask round_bar_task(std::int32_t sectors = 12)
{
    const double start = 0.1;
    ExtrusionTask task = process_task(2, 0, 20.0);
    task.sections.assign(2);
    task.sections(1) = testing_support::ring_disc_grid({5.0, 10.0}, sectors, start);
    task.sections(2) = testing_support::ring_disc_grid({5.0, 10.0, 15.0, 20.0}, sectors, start);
    task.section_area(1) = testing_support::isoparametric_area(task.sections(1));
    task.section_area(2) = testing_support::isoparametric_area(task.sections(2));
    task.contours.assign(5);
    task.contours(1) = testing_support::ring_contour(10.0, sectors, start);
    task.contours(2) = testing_support::ring_contour(15.0, sectors, start);
    task.contours(3) = testing_support::ring_contour(20.0, sectors, start);
    return task;
}

Mesh3D built(ExtrusionTask& task)
{
    const auto& t = testing_support::built_element_tables();
    Mesh3D mesh;
    mesh.body = 1;
    EXPECT_EQ(GEN_GR3D(mesh, task, t.FR_WEDGE15, t.FR_TETRA10, t.ET_TRI6_7, t.ET_WEDGE15, t.ET_TETRA10), 0);
    return mesh;
}

// Codes that prescribe the axial velocity.
bool holds_vz(std::int8_t code)
{
    const int c = code >= 64 ? code - 64 : code;
    return c == 2 || c == 3 || c == 7 || c == 8 || c == 10;
}

bool near_xy(const Point3& p, const kalvix::contour::Point2& q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-9; }

// The checks every built model passes: codes of the table, surface nodes
// exactly the nodes of surface codes, contact faces on the boundary, unit
// normals pointing away from the body on flat faces.
void check_built_model(const Mesh3D& mesh, const ExtrusionTask& task)
{
    const Grid3D& g = mesh.grid;
    EXPECT_EQ(mesh3d_fault(mesh), "");
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const int code = g.nodeCode(i);
        EXPECT_TRUE((code >= 0 && code <= 12) || (code >= 64 && code <= 76)) << "node " << i << " code " << code;
        EXPECT_EQ(g.surfIndex(i) != 0, code != 0 && code != 64) << "node " << i << " code " << code;
    }
    const std::map<testing_support::CornerSet, int> uses = testing_support::face_uses(g);
    std::vector<std::vector<std::int32_t>> faces_of(static_cast<std::size_t>(g.nodeCount) + 1);
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& f = mesh.contElem(c);
        testing_support::CornerSet corners;
        for (std::int32_t slot : wedge_face_nodes(f.face))
            if (slot <= 6)
                corners.push_back(g.node(slot, f.elem));
        std::sort(corners.begin(), corners.end());
        EXPECT_EQ(uses.at(corners), 1) << "contact face " << c << " inside the body";
        for (std::int32_t slot : wedge_face_nodes(f.face))
            faces_of[static_cast<std::size_t>(g.node(slot, f.elem))].push_back(c);
    }
    std::int32_t flat = 0;
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        const SurfaceNode& sn = mesh.surfNode(s);
        const double len = std::sqrt(double(sn.nx) * sn.nx + double(sn.ny) * sn.ny + double(sn.nz) * sn.nz);
        ASSERT_NEAR(len, 1.0, 1e-6) << "surface node " << s;
        // A flat-face node: every face around it has one normal.
        const std::vector<std::int32_t>& around = faces_of[static_cast<std::size_t>(sn.node)];
        if (around.empty())
            continue;
        auto normal = [&](std::int32_t c) {
            const ContactFace& f = mesh.contElem(c);
            const std::int32_t p = f.face <= 2 ? 1 : 5;
            return std::array<double, 3>{f.ptFrame(1)(p), f.ptFrame(2)(p), f.ptFrame(3)(p)};
        };
        const auto n0 = normal(around.front());
        bool same = true;
        for (std::int32_t c : around) {
            const auto n = normal(c);
            same = same && std::fabs(n[0] - n0[0]) < 1e-6 && std::fabs(n[1] - n0[1]) < 1e-6 &&
                   std::fabs(n[2] - n0[2]) < 1e-6;
        }
        const Point3& p = g.coord(sn.node);
        const bool corner_rule = std::fabs(p.x) < 0.05 && around.size() >= 6 &&
                                 (std::fabs(p.z - task.zone_plane(1)) < 0.05 || std::fabs(p.z - task.zone_plane(2)) < 0.05);
        if (!same || corner_rule)
            continue;
        ++flat;
        const std::int32_t e = mesh.contElem(around.front()).elem;
        Point3 centre;
        for (std::int32_t k = 1; k <= 6; ++k) {
            centre.x += g.coord(g.node(k, e)).x / 6;
            centre.y += g.coord(g.node(k, e)).y / 6;
            centre.z += g.coord(g.node(k, e)).z / 6;
        }
        EXPECT_GT(sn.nx * (p.x - centre.x) + sn.ny * (p.y - centre.y) + sn.nz * (p.z - centre.z), 0.0)
            << "surface node " << s << " at " << p.x << " " << p.y << " " << p.z;
    }
    EXPECT_GT(flat, 0);
}

// Where a node of the die plane lies: in the opening, on its edge (the
// profile's contour), or on the die face.
enum class DiePlace { opening, edge, face };
DiePlace die_place(const ExtrusionTask& task, const Point3& p)
{
    const kalvix::contour::Grid2D& profile = task.sections(1);
    for (std::int32_t k = 1; k <= profile.node_count; ++k)
        if (near_xy(p, profile.xy(k)))
            return (profile.node_kind(k) & 1) != 0 ? DiePlace::edge : DiePlace::opening;
    return DiePlace::face;
}

TEST(GenGr3d, TheWorkpieceFlowsThroughTheOpeningOfAFlatDie)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = round_bar_task();
    const Mesh3D mesh = built(task);
    check_built_model(mesh, task);
    const Grid3D& g = mesh.grid;
    const double die = task.zone_plane(1);
    std::map<DiePlace, std::set<int>> codes;
    std::map<DiePlace, int> count;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const Point3& p = g.coord(i);
        if (p.z != die)
            continue;
        const DiePlace place = die_place(task, p);
        codes[place].insert(g.nodeCode(i));
        ++count[place];
        if (place != DiePlace::face) {
            EXPECT_FALSE(holds_vz(g.nodeCode(i))) << "node " << i << " code " << int(g.nodeCode(i));
        }
        if (place == DiePlace::opening) {  // the first velocities: the profile speed
            EXPECT_LT(mesh.result(i).vz, -1.0f) << "node " << i;
        }
    }
    // Inside the opening the nodes are inside the body, on its edge contact
    // nodes, on the die face the axial velocity is held, and where the die
    // face meets the container wall every component (the wall holds the
    // sideways ones: without them the material leaves through the wall).
    EXPECT_EQ(codes[DiePlace::opening], (std::set<int>{0, 64}));
    EXPECT_EQ(codes[DiePlace::edge], (std::set<int>{9, 73}));
    EXPECT_EQ(codes[DiePlace::face], (std::set<int>{7, 8, 71, 72}));
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const Point3& p = g.coord(i);
        const double r = std::hypot(p.x, p.y);
        const int plain = g.nodeCode(i) >= 64 ? g.nodeCode(i) - 64 : g.nodeCode(i);
        if (std::fabs(r - 20.0) > 1e-9)
            continue;
        if (p.z == die) {
            EXPECT_EQ(plain, 8) << "node " << i << " on the container wall at the die plane";
        } else if (p.z == task.zone_plane(2)) {
            EXPECT_EQ(plain, 10) << "node " << i << " on the container wall at the ram plane";
        } else {
            // Held sideways; on this model about the origin the one-sided
            // symmetry-plane rule turns some into 5 and 6.
            EXPECT_TRUE(plain == 4 || plain == 5 || plain == 6) << "node " << i << " on the container wall";
        }
    }
    EXPECT_GT(count[DiePlace::opening], 0);
    EXPECT_GT(count[DiePlace::face], 0);
}

// The smallest x-y distance from p to the nodes of a grid that `take`
// selects.
template <class Take>
double distance_to(const kalvix::contour::Grid2D& grid, const Point3& p, Take&& take)
{
    double d = 1e300;
    for (std::int32_t k = 1; k <= grid.node_count; ++k)
        if (take(k))
            d = std::min(d, std::hypot(p.x - grid.xy(k).x, p.y - grid.xy(k).y));
    return d;
}

TEST(GenGr3d, TheDieEdgeIsRoundedAndTheProfileMovesDownByTheRadius)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = round_bar_task();
    task.host_len14 = 3.0;
    task.edge_scale = 0.8;
    const double R = 3.0, s = 0.8;
    const ExtrusionTask before = task;
    const Mesh3D mesh = built(task);
    check_built_model(mesh, task);
    const Grid3D& g = mesh.grid;
    const double die = task.zone_plane(1);
    const kalvix::contour::Grid2D& profile = before.sections(1);
    const kalvix::contour::Grid2D& billet = before.sections(2);
    std::int32_t dropped = 0;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const Point3& p = g.coord(i);
        if (p.z > die + 1e-9 || p.z < die - s * R - 1e-9)
            continue;
        const DiePlace place = die_place(before, p);
        if (place != DiePlace::face) {
            // The opening and its edge, with the profile below them.
            if (std::fabs(p.z - (die - s * R)) < 1e-9) {
                EXPECT_EQ(place == DiePlace::edge, g.nodeCode(i) == 9 || g.nodeCode(i) == 73) << i;
            }
            continue;
        }
        // A die-face node falls on the quarter circle by its distance from the
        // nearest node of the opening's edge; the corner with the container
        // wall is no edge, and the face and the wall there stay on the plane.
        const double d = distance_to(profile, p, [&](std::int32_t k) { return (profile.node_kind(k) & 1) != 0; });
        if (distance_to(billet, p, [&](std::int32_t k) { return (billet.node_kind(k) & 1) != 0; }) == 0.0) {
            EXPECT_EQ(p.z, die) << "node " << i << " on the container wall";
            EXPECT_EQ(g.nodeCode(i) % 64, 8) << "node " << i << " on the container wall";
            continue;
        }
        const double expected = d < R ? die - s * (R - std::sqrt(R * R - (R - d) * (R - d))) : die;
        EXPECT_NEAR(p.z, expected, 1e-9) << "node " << i << " at distance " << d;
        dropped += d < R ? 1 : 0;
    }
    EXPECT_GT(dropped, 10);
}

TEST(GenGr3d, BranchesOfTheChain)
{
    testing_support::ScratchDir dir;
    // The section field runs from a depth of exactly 1.0: the profile end
    // moves by the depth and "sigma.fem" is written.
    for (const double depth : {1.0, 0.999}) {
        ExtrusionTask task = round_bar_task();
        task.sigma_switch = depth;
        std::filesystem::remove("sigma.fem");
        const Mesh3D mesh = built(task);
        const bool runs = depth >= 1.0;
        EXPECT_EQ(std::filesystem::exists("sigma.fem"), runs) << depth;
        double lowest = 1e300;
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            lowest = std::min(lowest, mesh.grid.coord(i).z);
        // The field is 1 over the profile, to the precision of the solver.
        EXPECT_NEAR(lowest, runs ? task.zone_base - depth : task.zone_base, 1e-6) << depth;
        check_built_model(mesh, task);
    }

    // Four contours with no working sections: the nodes of the fourth contour
    // in its band become contact nodes (the container corner of the die
    // plane here, 73 dropping the corner form); without the fourth contour
    // the corner is held where the die face meets the wall.
    for (const std::int32_t contours : {3, 4}) {
        ExtrusionTask task = round_bar_task();
        task.top_zone_length = 100.0;
        kalvix::elements::DATA_INPUT_CALC(task);
        task.contour_count = contours;
        task.contours(4) = testing_support::ring_contour(20.0, 12, 0.1);
        const Mesh3D mesh = built(task);
        const Grid3D& g = mesh.grid;
        std::set<int> corner_codes;
        for (std::int32_t i = 1; i <= g.cornerCount; ++i)
            if (g.coord(i).z == task.zone_plane(1) && std::fabs(std::hypot(g.coord(i).x, g.coord(i).y) - 20.0) < 1e-9)
                corner_codes.insert(g.nodeCode(i));
        EXPECT_EQ(corner_codes, (std::set<int>{contours == 4 ? 9 : 72})) << contours;
    }

    // Process types 5 and 6 set the symmetry flag; others keep it.
    for (const std::int32_t type : {2, 5, 6}) {
        for (const std::int8_t flag : {0, 1}) {
            ExtrusionTask task = round_bar_task();
            task.process_type = type;
            task.plane_codes = flag;
            built(task);
            EXPECT_EQ(task.plane_codes, type == 2 ? flag : 1) << type;
        }
    }
}

// Two square profile strands inside a rectangular billet: the builder of
// three or more working sections, the strands shifted by their own lengths.
ExtrusionTask strands_task()
{
    ExtrusionTask task = process_task(7, 3, 10.0);
    task.host_len14 = 1.0;  // shift of the section on contour 1
    task.host_len21 = 0.5;  // shift of the section on contour 2
    using kalvix::contour::Point2;
    auto square = [](double x0, double y0) {
        return testing_support::triangle_grid({{x0, y0}, {x0 + 10, y0}, {x0 + 10, y0 + 10}, {x0, y0 + 10}},
                                              {{1, 2, 3}, {1, 3, 4}});
    };
    auto square_contour = [](double x0, double y0) {
        return testing_support::contour_of({{x0, y0}, {x0 + 5, y0}, {x0 + 10, y0}, {x0 + 10, y0 + 5},
                                            {x0 + 10, y0 + 10}, {x0 + 5, y0 + 10}, {x0, y0 + 10}, {x0, y0 + 5}});
    };
    task.sections.assign(3);
    task.sections(1) = square(10, 10);
    task.sections(2) = square(30, 10);
    task.sections(3) = testing_support::rectangle_grid(5, 3, 50.0, 30.0);
    for (std::int32_t k = 1; k <= 3; ++k)
        task.section_area(k) = testing_support::isoparametric_area(task.sections(k));
    task.contours.assign(5);
    task.contours(1) = square_contour(10, 10);
    task.contours(2) = square_contour(30, 10);
    std::vector<Point2> outline;
    for (int i = 0; i < 5; ++i)
        outline.push_back({10.0 * i, 0.0});
    for (int j = 0; j < 3; ++j)
        outline.push_back({50.0, 10.0 * j});
    for (int i = 5; i > 0; --i)
        outline.push_back({10.0 * i, 30.0});
    for (int j = 3; j > 0; --j)
        outline.push_back({0.0, 10.0 * j});
    task.contours(3) = testing_support::contour_of(outline);
    return task;
}

TEST(GenGr3d, StrandsShiftedByTheirOwnLengthsOnOneFlatBottom)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = strands_task();
    const ExtrusionTask before = task;
    const Mesh3D mesh = built(task);
    check_built_model(mesh, task);
    const Grid3D& g = mesh.grid;
    const double die = task.zone_plane(1);
    double lowest = 1e300;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        lowest = std::min(lowest, g.coord(i).z);
    EXPECT_NEAR(lowest, task.zone_base - 1.0, 1e-9);
    for (std::int32_t s = 1; s <= 2; ++s) {
        const double shift = s == 1 ? 1.0 : 0.5;
        const kalvix::contour::Grid2D& strand = before.sections(s);
        for (std::int32_t k = 1; k <= strand.node_count; ++k) {
            // The strand's top, where it meets the billet: moved down by its
            // shift; inside the opening the nodes are inside the body.
            std::int32_t found = 0;
            for (std::int32_t i = 1; i <= g.nodeCount; ++i)
                if (near_xy(g.coord(i), strand.xy(k)) && std::fabs(g.coord(i).z - (die - shift)) < 1e-9)
                    found = i;
            ASSERT_NE(found, 0) << "strand " << s << " node " << k;
            const bool edge = (strand.node_kind(k) & 1) != 0;
            EXPECT_EQ(g.nodeCode(found) == 0 || g.nodeCode(found) == 64, !edge) << "strand " << s << " node " << k;
            EXPECT_FALSE(holds_vz(g.nodeCode(found))) << "strand " << s << " node " << k;
        }
    }
}

// The preparation of a task from a contour file: the section meshing, the
// section grid file read back, the process geometry, then the model build.
ExtrusionTask prepared_task(const std::string& fixture, std::int32_t process_type)
{
    ExtrusionTask task = process_task(process_type, 0, 0.0);
    task.middle_zone_length = 8.0;
    task.mesh_level = 1;
    task.contour_file = "sect.crs";
    kalvix::model::contour_file_state().reset();
    kalvix::model::section_mesh_state().reset();
    testing_support::write_contour_fixture("sect.crs", fixture);
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    GEN_2D_MECH(task, box[0], box[1], box[2], box[3]);
    kalvix::taskfile::READ_FILE_2D_EXP(task);
    kalvix::elements::DATA_INPUT_CALC(task);
    return task;
}

TEST(GenGr3d, WholeBuildsFromContourFiles)
{
    struct Case {
        const char* fixture;
        std::int32_t process_type;
    };
    for (const Case c : {Case{"square-tool1", 5}, Case{"square-tool1-tool2", 3}, Case{"hollow-square", 5},
                         Case{"container-two-squares", 7}}) {
        SCOPED_TRACE(c.fixture);
        testing_support::ScratchDir dir;
        ExtrusionTask task = prepared_task(c.fixture, c.process_type);
        const ExtrusionTask before = task;
        const Mesh3D mesh = built(task);
        check_built_model(mesh, task);
        // Process types 5 and 6 leave the symmetry flag set.
        EXPECT_EQ(task.plane_codes, c.process_type == 5 ? 1 : 0);
        // The die planes: nothing inside a section that flows on holds the
        // axial velocity, and inside it the nodes are inside the body.  The
        // edge of the upper die of two, where its face meets the middle
        // zone's wall, is held in all three directions.
        const std::int32_t planes = before.zone_count == 3 ? 2 : 1;
        const std::int32_t strands = before.section_count >= 3 ? before.section_count - 1 : 1;
        for (std::int32_t p = 1; p <= planes; ++p) {
            const double die = task.zone_plane(p);
            for (std::int32_t s = p; s < p + (p == 1 ? strands : 1); ++s) {
                const kalvix::contour::Grid2D& section = before.sections(s);
                std::int32_t inside = 0;
                for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
                    const Point3& q = mesh.grid.coord(i);
                    // The sweep places a zone's levels by adding its layer
                    // height, so a plane that a zone of many layers ends on
                    // lies within rounding of the die's.
                    if (std::fabs(q.z - die) > 1e-9)
                        continue;
                    for (std::int32_t k = 1; k <= section.node_count; ++k) {
                        if (!near_xy(q, section.xy(k)))
                            continue;
                        const bool edge = (section.node_kind(k) & 1) != 0;
                        if (p == 2 && edge) {
                            EXPECT_EQ(mesh.grid.nodeCode(i) % 64, 8) << "plane " << p << " node " << i;
                        } else {
                            EXPECT_FALSE(holds_vz(mesh.grid.nodeCode(i))) << "plane " << p << " node " << i;
                        }
                        if (!edge) {
                            EXPECT_TRUE(mesh.grid.nodeCode(i) == 0 || mesh.grid.nodeCode(i) == 64) << "node " << i;
                            ++inside;
                        }
                    }
                }
                EXPECT_GT(inside, 0) << "plane " << p << " section " << s;
            }
        }
    }
}

}  // namespace
