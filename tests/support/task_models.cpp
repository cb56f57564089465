/*
 * Builds workpiece meshes and extrusion tasks filled with known values, for tests to store, read
 * back or compute on. A mesh is made as points and wedges first, then gets node codes, then
 * synthetic node results, and last the surface data, which library_surface derives from the codes.
 * The built model differs in that the library's grid builder makes its mesh from a task and the
 * codes are recomputed here from face sharing. Sample tasks start from the library defaults,
 * overwrite them field by field and finish with the library's derivation step, so later
 * assignments win. Node, element and array numbers passed to the library containers count from 1.
 */
#include "support/task_models.hpp"

#include "kalvix/elements/material.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/elem_order.hpp"
#include "kalvix/model/grid_builder.hpp"
#include "kalvix/model/topology.hpp"
#include "kalvix/taskfile/task_sections.hpp"
#include "support/mesh_block.hpp"
#include "support/section_grids.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace testing_support {

namespace {

using kalvix::model::Grid3D;
using kalvix::model::Point3;

// Codes of the nodes of the faces that only one element uses (1, plus 64 on
// corner nodes), 0 and 64 elsewhere.
void code_boundary(Grid3D& g)
{
    // Counts how many elements use each face. The key is the sorted corner numbers, so two wedges
    // that list a shared face in different orders still meet in one entry: 5, 2, 9 and 9, 5, 2
    // both become 2, 5, 9.
    std::map<std::vector<std::int32_t>, int> uses;
    // Local nodes 1 to 6 of a wedge are its corners and 7 to 15 its mid-side nodes, so the filter
    // leaves three or four numbers, enough to identify a face.
    const auto corners_of = [&](std::int32_t e, std::int32_t k) {
        std::vector<std::int32_t> corners;
        for (std::int32_t j : kalvix::model::wedge_face_nodes(k))
            if (j <= 6)
                corners.push_back(g.node(j, e));
        std::sort(corners.begin(), corners.end());
        return corners;
    };
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (std::int32_t k = 1; k <= 5; ++k)
            ++uses[corners_of(e, k)];
    // One extra entry lets the 1-based node numbers index directly; entry 0 stays unused.
    std::vector<bool> boundary(static_cast<std::size_t>(g.nodeCount) + 1, false);
    // Needs the finished counts, hence a second pass. It marks the mid-side nodes of an outer face
    // as well as its corners.
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (std::int32_t k = 1; k <= 5; ++k)
            if (uses[corners_of(e, k)] == 1)
                for (std::int32_t j : kalvix::model::wedge_face_nodes(k))
                    boundary[static_cast<std::size_t>(g.node(j, e))] = true;
    // Overwrites whatever codes the grid had: 65 for a boundary corner, 64 for an inner corner, 1
    // for a boundary mid-side node and 0 for an inner one. The test on cornerCount relies on
    // corners being numbered first.
    for (std::int32_t n = 1; n <= g.nodeCount; ++n)
        g.nodeCode(n) = static_cast<std::int8_t>((n <= g.cornerCount ? 64 : 0) +
                                                 (boundary[static_cast<std::size_t>(n)] ? 1 : 0));
}

}  // namespace

const kalvix::elements::ElementTables& task_element_tables()
{
    // Filled on the first call and shared by later ones; the returned reference stays valid until
    // the program ends.
    static const kalvix::elements::ElementTables tables = [] {
        kalvix::elements::ElementTables t;
        kalvix::elements::build_element_tables(t);
        return t;
    }();
    return tables;
}

void library_surface(Mesh3D& mesh, const ExtrusionTask& task)
{
    const auto& t = task_element_tables();
    // TOPOL_3D has to come first, because the calls after it work on the contact faces and surface
    // nodes it makes from the node codes. The codes must therefore be final before this function
    // is called.
    kalvix::model::TOPOL_3D(mesh);
    kalvix::elements::CALC_KON_EL(mesh, t.FR_WEDGE15, t.FR_TETRA10);
    kalvix::elements::EXTRUD_PAR(mesh, t.FR_WEDGE15, t.FR_TETRA10);
    kalvix::model::NORM_NDS(mesh, task);
}

// Each value is a simple function of the node number, so a misplaced node shows up as a wrong
// value. Mean stress changes sign between nodes 14 (-0.5) and 15 (3.75); vx and vy are both zero
// at node 12.
void set_node_results(Mesh3D& mesh)
{
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        kalvix::model::NodeResult& r = mesh.result(n);
        const float k = static_cast<float>(n);
        r.vx = 0.25f * k - 3.0f;
        r.vy = 1.5f - 0.125f * k;
        r.vz = -(10.0f + 0.5f * k);
        r.meanStress = -60.0f + 4.25f * k;
        r.temperature = 420.0f + 1.5f * k;
        r.effStrain = 0.0625f * k;
        // Cycles through 2, 4, 8, 1 for nodes 1 to 4. Dividing by a power of two and multiplying
        // back loses no bits in floating point.
        r.rateDivisor = static_cast<float>(1 << (n % 4));
        r.flowStress = 80.0f + 2.5f * k;
    }
}

Mesh3D two_wedge_model()
{
    // Corners: the shared axial edge (1 below, 4 above), then the other
    // corners of each wedge below and above.
    const std::vector<Point3> corners = {{0, 0, 100},  {4, 0, 100},  {4, 3, 100}, {0, 0, 104}, {4, 0, 104},
                                         {4, 3, 104},  {-2, 4, 100}, {-4, 1, 100}, {-2, 4, 104}, {-4, 1, 104}};
    const std::int32_t wedges[2][6] = {{1, 2, 3, 4, 5, 6}, {1, 7, 8, 4, 9, 10}};
    // Corner pairs, as local numbers, whose middles become local nodes 7 to 15: three edges of the
    // lower triangle, three axial ones, three of the upper triangle.
    static constexpr std::int32_t edges[9][2] = {{1, 3}, {1, 2}, {2, 3}, {1, 4}, {2, 5},
                                                 {3, 6}, {4, 6}, {4, 5}, {5, 6}};
    std::vector<Point3> points = corners;
    // Keyed by the smaller and then the larger corner number, so the edge 1-4 that both wedges use
    // gets one middle node. That leaves 17 middles from 18 edges, and 27 nodes with the 10
    // corners.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> middles;
    std::vector<SolidNodes> elements;
    for (const auto& w : wedges) {
        SolidNodes nodes{};
        for (int k = 0; k < 6; ++k)
            nodes[static_cast<std::size_t>(k)] = w[k];
        for (int m = 0; m < 9; ++m) {
            const std::int32_t a = w[edges[m][0] - 1], b = w[edges[m][1] - 1];
            // The 0 is a placeholder, replaced below when the edge is new. The first edge, 1-3,
            // puts its middle (2, 1.5, 100) at the end of the list and becomes node 11.
            auto [it, added] = middles.try_emplace({std::min(a, b), std::max(a, b)}, 0);
            if (added) {
                const Point3 &pa = points[static_cast<std::size_t>(a - 1)], &pb = points[static_cast<std::size_t>(b - 1)];
                // The new point is computed before push_back can move the storage, so pa and pb
                // are still valid when read.
                points.push_back({(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2});
                it->second = static_cast<std::int32_t>(points.size());
            }
            nodes[static_cast<std::size_t>(6 + m)] = it->second;
        }
        elements.push_back(nodes);
    }
    Mesh3D mesh = mesh_of_solids(points, 10, elements);
    set_node_results(mesh);
    library_surface(mesh, ExtrusionTask{});
    return mesh;
}

Mesh3D box_model(std::int32_t nx, std::int32_t ny, std::int32_t nz)
{
    WedgeBlockShape shape;
    // Side lengths equal to the cell counts make every cell a unit cube.
    shape.lx = nx;
    shape.ly = ny;
    shape.lz = nz;
    Mesh3D mesh = mesh_of_block(make_wedge_block(nx, ny, nz, shape), {0.0, 0.0, 100.0});
    set_node_results(mesh);
    library_surface(mesh, ExtrusionTask{});
    return mesh;
}

Mesh3D built_model() { return built_model(square_section()); }

Mesh3D built_model(const kalvix::contour::Grid2D& section)
{
    ExtrusionTask task;
    kalvix::elements::set_task_defaults(task);
    task.zone_base = 100.0;
    task.zone_plane(1) = 110.0;
    task.zone_plane(2) = 115.0;
    task.zone_plane(3) = 120.0;
    task.top_zone_length = 20.0;
    task.zone_count = 2;
    task.sections.assign(2, section);
    Mesh3D mesh;
    mesh.body = 1;
    kalvix::model::BUILD_GR3D_A(mesh, task);
    std::int32_t lo = 0, hi = 0;
    // Called for the element order it gives the grid; lo and hi only receive its outputs and are
    // not used further.
    kalvix::model::ELEM_NEIGHBOURS(mesh.grid, lo, hi);
    code_boundary(mesh.grid);
    set_node_results(mesh);
    // Passes the same task that built the grid, so the surface normals are made with the zone
    // planes set above.
    library_surface(mesh, task);
    return mesh;
}

MaterialLaw plain_law()
{
    MaterialLaw m;
    m.law_A = 1.25;
    m.law_KT = 310.5;
    m.law_beta = 0.0031;
    m.law_Keps = 1.02;
    m.law_n = 0.18;
    m.law_Krate = 0.97;
    m.law_m = 0.125;
    m.law_model = 1;
    m.law_name = "AlMgSi0.5 test";
    m.law_therm(1) = 900.0;
    m.law_therm(2) = 2.7e-6;
    m.law_therm(3) = 0.21;
    m.law_therm_aux(1) = 0.46;
    m.law_therm_aux(2) = -1.0e-10;
    m.law_therm_aux(3) = 1.5e-5;
    m.law_temp_limit = 1200.0;
    return m;
}

MaterialLaw tabulated_law()
{
    // Copies the analytic law first, so fields that the table setup does not touch keep those
    // values.
    MaterialLaw m = plain_law();
    m.law_name = "Brevola material db";
    // The three 2s are the table sizes. The table holds 2 + 2 + 2 grid values followed by 2 x 2 x
    // 2 = 8 entries, 14 numbers in all.
    const std::int32_t header[7] = {1, 0, 0, 0, 2, 2, 2};
    const double table[14] = {0.0, 1.0,  0.1, 10.0, 300.0, 500.0,
                              60.0, 40.0, 90.0, 70.0, 80.0, 55.0, 120.0, 95.0};
    const std::int32_t length = 14;
    kalvix::elements::REOLOG_TABLE_INI(m, header, length, table);
    m.law_model = 2;
    return m;
}

ExtrusionTask sample_task(std::int32_t process_type, std::int32_t level)
{
    ExtrusionTask t;
    kalvix::elements::set_task_defaults(t);
    t.level = level;
    t.process_type = process_type;
    t.title = "Profile 4711, two wedges";
    t.task_name = "task.res";
    t.contour_file = "profile.crs";
    t.work_dir = "";
    t.host_len14 = 1.5;
    t.host_len21 = 2.25;
    t.host_len22 = 3.125;
    t.host_len23 = 4.0625;
    t.host_len16 = 0.75;
    t.section_factor = 0.5;
    t.section_option = 0.002;
    t.sigma_switch = 0.0;
    t.top_zone_length = 24.0;
    t.middle_zone_length = 6.5;
    t.heat_length = 180.0;
    t.builder_value = 10.0;
    t.tool_length(1) = 3.5;
    t.tool_length(2) = 0.005;
    t.tool_length(3) = 2.0;
    t.tool_length(4) = 0.0;
    t.section_extent = 5.8;
    t.material_source = 1;
    t.law = process_type == 5 ? plain_law() : tabulated_law();
    t.friction(1) = 0.3;
    t.friction(2) = 0.31;
    t.friction(3) = 0.32;
    t.heat_task = 1;
    t.temp_billet = 450.0;
    t.temp_tool = 420.0;
    t.temp_third = 0.012;
    t.extrusion_velocity = 2.5;

    // Two contours with point values, two section grids.
    t.contour_count = 2;
    t.contours.assign(2);
    t.contour_aux.assign(2);
    t.contours(1) = square_contour(3.0);
    t.contours(2) = circle_contour(1.0, 1.5, 1.5, 8);
    for (std::int32_t k = 1; k <= 2; ++k) {
        const std::int32_t n = t.contours(k).points;
        auto& v = t.contour_aux(k);
        // All arrays get the contour's own point count; dir_x, dir_y, offset and the marks stay
        // zero.
        for (auto* a : {&v.length, &v.angle, &v.dir_x, &v.dir_y, &v.offset})
            a->assign(n, 0.0);
        v.given_mark.assign(n, 0);
        for (std::int32_t j = 1; j <= n; ++j) {
            // The contour number is part of the length, so swapped contours are noticed: point 3
            // has 2.5 in the first contour and 3.5 in the second.
            v.length(j) = 0.5 * j + k;
            v.angle(j) = -0.25 * j;
        }
    }
    t.zone_count = 2;
    // The count is 2 for types 7 and 9 only, yet both grids are filled for every type.
    t.section_count = process_type == 7 || process_type == 9 ? 2 : 0;
    t.sections.assign(2);
    t.sections(1) = two_triangle_grid();
    t.sections(2) = triangle_grid({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 3}}, {{1, 2, 3}, {1, 3, 4}, {4, 3, 5}});
    // Only the sign changes, so the absolute value is still the node number, here the middle of
    // the edge between corners 4 and 1.
    t.sections(2).connectivity(4, 2) = -t.sections(2).connectivity(4, 2);  // a marked node number
    for (std::int32_t k = 1; k <= 2; ++k)
        t.section_area(k) = t.sections(k).area;
    if (process_type == 7 || process_type == 9) {
        t.contour_used(1) = 3;
        t.contour_used(2) = 1;
        t.contour_used(3) = 2;
    }

    t.mesh_level = 4;
    t.grid3d_mode = 2;
    t.plane_codes = 1;
    t.max_steps = 25;
    t.surface_value = 55.5;
    std::int32_t k = 0;
    // Numbers the fields in the order band_stat_fields lists them: 107, 207, 307 and so on, so two
    // exchanged fields differ.
    for (std::int32_t* v : kalvix::taskfile::band_stat_fields(t.band_stats))
        *v = 100 * ++k + 7;
    t.speed_change = 0.031;
    t.stress_change = 0.042;
    t.temp_change = 1.75;
    t.visc_change = 0.0123;
    t.nepr_par(1) = 0.0045;
    t.nepr_par(2) = 0.0017;
    t.integrate_flag = 1;
    t.host_storage = 1;

    t.axial_force = 1.234;
    t.axial_pressure = -56.5;
    // Gives 0.1, -0.02, 0.3, -0.04 and so on, with both signs and no repeated value.
    for (std::int32_t i = 1; i <= 8; ++i)
        t.profile_result(i) = i % 2 ? 0.1 * i : -0.01 * i;
    t.temp_max = 471.5;
    t.temp_min = 433.25;
    // Runs last so that it derives its results from the final field values; a field changed
    // afterwards would not be reflected in them.
    kalvix::elements::DATA_INPUT_CALC(t);
    return t;
}

ExtrusionTask fresh_task(const std::string& task_name)
{
    ExtrusionTask t;
    kalvix::elements::set_task_defaults(t);
    t.task_name = task_name;
    return t;
}

}  // namespace testing_support
