/*
 * Runs one direct solution of the flow, velocity, heat or section problem and stores its result.
 * SOL_DEF picks the element routine; sol_def_with derives the problem's counts from the mode,
 * marks each node's last occurrence in the element lists and sizes the front from the marked
 * lists. SOL_DEF_BAND then solves, writes the unknowns back to the mesh or section grid and clears
 * the marks in the mesh's lists. The largest changes against the previous values are left in the
 * task.
 */
#include "kalvix/step/sol_def.hpp"

#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/node_codes.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/step/nodal_stress.hpp"
#include "platform/fatal.hpp"
#include "platform/record_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kalvix::step {

using elements::kind_flow;
using elements::kind_heat;
using elements::kind_section_selected;
using elements::kind_velocity_only;

namespace {

// Modes that solve on a 2D section grid of the task instead of the 3D mesh.
bool section_mode(std::int32_t mode) { return (mode >= 4 && mode <= 6) || mode == kind_section_selected; }

// The section grid that a section mode solves, checked.
contour::Grid2D& section_grid(std::int32_t mode, elements::ExtrusionTask& task)
{
    // Modes 4, 5 and 6 mean section grids 1, 2 and 3. The selected-section mode uses section_count
    // from 3 upwards, otherwise zone_count.
    std::int32_t k = mode - 3;
    if (mode == kind_section_selected)
        k = task.section_count >= 3 ? task.section_count : task.zone_count;
    if (k < 1 || k > task.sections.size())
        platform::fatal_stop("SOL_DEF: mode " + std::to_string(mode) + " solves section grid " + std::to_string(k) +
                             ", the task holds " + std::to_string(task.sections.size()) + " section grids");
    contour::Grid2D& grid = task.sections(k);
    if (grid.element_count < 1)
        platform::fatal_stop("SOL_DEF: mode " + std::to_string(mode) + " solves section grid " + std::to_string(k) +
                             ", which holds no element");
    return grid;
}

// The mid-side nodes of a wedge and the corners of their edges, in the order
// in which they are set.
struct MidSide {
    int node, a, b;
};
// Nodes 7 to 15 each appear once, and both ends are corners from 1 to 6, so no entry depends on
// another one having been set before.
constexpr MidSide wedge_mid_sides[] = {{10, 1, 4}, {11, 2, 5}, {12, 6, 3}, {14, 5, 4}, {13, 4, 6},
                                       {15, 6, 5}, {8, 1, 2},  {7, 1, 3},  {9, 3, 2}};

void write_section_values(contour::Grid2D& grid, const std::vector<double>& u)
{
    if (grid.value.size() < grid.node_count)
        grid.value.resize(grid.node_count);
    for (std::int32_t i = 1; i <= grid.node_count; ++i)
        grid.value(i) = u[static_cast<std::size_t>(i - 1)];
}

// Stores the solved temperatures within limits, from the lower of tool and billet temperature up
// to the billet temperature plus 400. The change is taken from the solved value before limiting:
// with a billet at 480, a stored 870 and a solved 900 give a change of 30, and 880 is stored.
void write_temperatures(model::Mesh3D& model, elements::ExtrusionTask& task, const std::vector<double>& u)
{
    const float high = static_cast<float>(task.temp_billet + 400.0);
    const float low = static_cast<float>(std::min(task.temp_tool, task.temp_billet));
    task.temp_change = 0.0;
    for (std::int32_t i = 1; i <= model.grid.nodeCount; ++i) {
        const double solved = u[static_cast<std::size_t>(i - 1)];
        float& t = model.result(i).temperature;
        task.temp_change = std::max(task.temp_change, std::abs(static_cast<double>(t) - solved));
        t = static_cast<float>(solved);
        if (t >= high)
            t = high;
        if (t <= low)
            t = low;
    }
}

// The solution holds all x velocities first, then all y, then all z, so the components of one node
// lie nn entries apart.
void write_velocities(model::Mesh3D& model, elements::ExtrusionTask& task, const std::vector<double>& u)
{
    const std::int32_t nn = model.grid.nodeCount;
    const double ram = std::abs(task.extrusion_velocity);
    task.speed_change = 0.0;
    for (std::int32_t i = 1; i <= nn; ++i) {
        const double v[3] = {u[static_cast<std::size_t>(i - 1)], u[static_cast<std::size_t>(nn + i - 1)],
                             u[static_cast<std::size_t>(2 * nn + i - 1)]};
        double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The change is relative to the node's speed, but at least to the ram speed, so that
        // nearly resting nodes do not dominate. With a ram speed of 5, a slow node that changes by
        // 0.1 counts as 0.02.
        if (ram >= s)
            s = ram;
        model::NodeResult& r = model.result(i);
        float* stored[3] = {&r.vx, &r.vy, &r.vz};
        for (int c = 0; c < 3; ++c) {
            const double change = std::abs(static_cast<double>(*stored[c]) - v[c]) / s;
            if (change > task.speed_change)
                task.speed_change = change;
            *stored[c] = static_cast<float>(v[c]);
        }
    }
    // Reset here for both velocity modes. write_mean_stresses only raises the value, so it has to
    // run after this method.
    task.stress_change = 0.0;
}

// The mean stresses follow the three velocity blocks in the solution, one for each corner node.
// They land on nodes 1 to cornerCount, which requires that the mesh numbers its corner nodes
// first.
void write_mean_stresses(model::Mesh3D& model, elements::ExtrusionTask& task, const std::vector<double>& u)
{
    const model::Grid3D& grid = model.grid;
    const std::int32_t nn = grid.nodeCount;
    for (std::int32_t i = 1; i <= grid.cornerCount; ++i) {
        const double p = u[static_cast<std::size_t>(3 * nn + i - 1)];
        model::NodeResult& r = model.result(i);
        double s = std::abs(p);
        // The flow stress is the lower limit of the reference value, so a mean stress near 0 does
        // not inflate the relative change.
        if (s <= r.flowStress)
            s = r.flowStress;
        const double change = std::abs(static_cast<double>(r.meanStress) - p) / s;
        if (change > task.stress_change)
            task.stress_change = change;
        r.meanStress = static_cast<float>(task.band_scale >= 1.0 ? p / task.band_scale : p);
    }
    // Mid-side nodes have no mean stress among the unknowns; in wedges they get the average of the
    // two corners of their edge. The corner values must be complete before this loop.
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        if (!grid.is_wedge(e))
            continue;
        for (const MidSide& m : wedge_mid_sides)
            model.result(grid.node(m.node, e)).meanStress =
                (model.result(grid.node(m.a, e)).meanStress + model.result(grid.node(m.b, e)).meanStress) / 2.0f;
    }
}

}  // namespace

// Three velocities per node plus one mean stress per corner node: 1000 nodes with 200 corners give
// 3200 equations, and a wedge with 15 nodes and 6 corners has 3 * 15 + 6 = 51 unknowns.
ProblemCounts UNPACK_DIMS_UVWP(const GridCounts& g)
{
    return {g.elements, g.nodes, g.fourth, 3 * g.nodes + g.fourth, 3 * g.nodes_per_element + g.fifth};
}
// The same without mean stresses, so the corner counts do not enter the number of unknowns.
ProblemCounts UNPACK_DIMS_UVW(const GridCounts& g)
{
    return {g.elements, g.nodes, g.fourth, 3 * g.nodes, 3 * g.nodes_per_element};
}
// One unknown per node, the temperature.
ProblemCounts UNPACK_DIMS_T(const GridCounts& g) {
    return {g.elements, g.nodes, g.fourth, g.nodes, g.nodes_per_element};
}
ProblemCounts UNPACK_DIMS(const GridCounts& g) { return {g.elements, g.nodes, g.fourth, g.nodes, g.nodes_per_element}; }

// Walks the elements backwards, so the first time a node is met is its last occurrence in element
// order. A node 7 in elements 2 and 5 becomes -7 in element 5 only. In a frontal solution this
// tells when a node's equations are complete and can be eliminated.
std::int32_t MARK_LAST_NODES(std::int32_t* lists, std::int32_t nodes_per_element, std::int32_t node_count,
                             std::int32_t element_count)
{
    std::vector<char> seen(static_cast<std::size_t>(node_count) + 1, 0);
    for (std::int32_t e = element_count; e >= 1; --e) {
        std::int32_t* list = lists + static_cast<std::size_t>(e - 1) * static_cast<std::size_t>(nodes_per_element);
        for (std::int32_t k = 0; k < nodes_per_element; ++k) {
            const std::int32_t n = list[k];
            // Entries of 0 or below name no node to mark and are passed over; above node_count the
            // index would leave the array, hence the stop below.
            if (n < 1)
                continue;
            if (n > node_count)
                platform::fatal_stop("SOL_DEF: element " + std::to_string(e) + " names node " + std::to_string(n) +
                                     ", outside 1.." + std::to_string(node_count));
            if (!seen[static_cast<std::size_t>(n)]) {
                seen[static_cast<std::size_t>(n)] = 1;
                list[k] = -n;
            }
        }
    }
    return 0;
}

// Needs the sizes from FRONT_SIZE for the same marked lists, since the front and buffers are laid
// out from them before the elimination starts.
std::int32_t SOL_DEF_BAND(const FrontSizing& sizes, std::int32_t equations, std::int32_t ncn, std::int32_t mode,
                          model::Mesh3D& model, const elements::ElementTypeTable& wedge_type,
                          const elements::ElementTypeTable& tetra_type, elements::ExtrusionTask& task,
                          std::int32_t element_count, solvers::ElementRoutine element_routine,
                          DirectSolveReport* report)
{
    // The eliminated equations go to a scratch file only when the buffers
    // must spill; the file lives as long as this call.
    std::unique_ptr<platform::ScratchRecordFile> scratch;
    if (sizes.spills != 0)
        scratch = std::make_unique<platform::ScratchRecordFile>(
            solvers::front_record_length(sizes.int_buffer, sizes.real_buffer));

    std::vector<double> u;
    try {
        u.assign(static_cast<std::size_t>(equations), 0.0);
    } catch (const std::bad_alloc&) {
        platform::fatal_stop("error in allocate r1");
    }
    solvers::FrontSolveStats stats;
    // Without a spill the scratch pointer is null. The solution comes back in u, whose layout
    // depends on the mode and is taken apart by the write methods below.
    solvers::FRONT_SOLVE(equations, ncn, sizes.threshold, sizes.front, sizes.int_buffer, sizes.real_buffer,
                         element_routine, u, element_count, scratch.get(), &stats);
    if (report) {
        report->solve = stats;
        report->scratch_file = scratch != nullptr;
    }

    if (section_mode(mode)) {
        write_section_values(section_grid(mode, task), u);
    } else if (mode == kind_heat) {
        write_temperatures(model, task, u);
    } else {
        // The order is fixed: write_velocities resets stress_change, write_mean_stresses raises
        // it, and ELEM_STRESS needs the velocities and mean stresses of this solution.
        write_velocities(model, task, u);
        if (mode == kind_flow) {
            write_mean_stresses(model, task, u);
            ELEM_STRESS(model, wedge_type, tetra_type, task);
        }
    }
    u = {};
    scratch.reset();

    // Removes the minus marks of MARK_LAST_NODES, so that later readers of the mesh's element
    // lists find plain node numbers.
    for (std::int32_t& v : model.grid.conn.vec())
        v = std::abs(v);
    return 0;
}

std::int32_t sol_def_with(model::Mesh3D& model, const elements::ElementTypeTable& wedge_type,
                          const elements::ElementTypeTable& tetra_type, std::int32_t mode,
                          elements::ExtrusionTask& task, solvers::ElementRoutine element_routine,
                          DirectSolveReport* report)
{
    // Set before the mode is checked, so z_max is refreshed even when an unknown mode returns 0
    // without solving anything.
    task.z_max = elements::MAX_NOD_VAL(model);
    const bool section = section_mode(mode);
    if (!section && mode != kind_flow && mode != kind_velocity_only && mode != kind_heat)
        return 0;

    // The problem: its counts and the element lists it marks.
    const model::Grid3D& grid = model.grid;
    contour::Grid2D* sg = section ? &section_grid(mode, task) : nullptr;
    // Brings the mesh and the section grid into one form, so that the steps below need no
    // distinction. The last two entries are the corner count and the corners per element.
    const GridCounts header =
        sg ? GridCounts{sg->element_count, sg->node_count, sg->nodes_per_element, sg->vertex_count,
                        sg->vertices_per_element}
           : GridCounts{grid.elemCount, grid.nodeCount, grid.elemNodes, grid.cornerCount, grid.elemCorners};
    if (header.elements < 1)
        platform::fatal_stop("SOL_DEF: mode " + std::to_string(mode) + ": the model holds no element");
    const ProblemCounts counts = mode == kind_flow            ? UNPACK_DIMS_UVWP(header)
                                 : mode == kind_velocity_only ? UNPACK_DIMS_UVW(header)
                                 : mode == kind_heat          ? UNPACK_DIMS_T(header)
                                                              : UNPACK_DIMS(header);
    // The flow and velocity-only modes share the mech record, so the later run replaces the sizes
    // of the earlier one. Section modes keep no sizes in the task.
    elements::FrontSizes* kept = section ? nullptr : mode == kind_heat ? &task.band_stats.heat : &task.band_stats.mech;
    if (kept)
        kept->equations = counts.equations;

    platform::Matrix1<std::int32_t>& lists = sg ? sg->connectivity : model.grid.conn;
    // Must come before FRONT_SIZE, whose callback below reads the node lists with their marks.
    MARK_LAST_NODES(lists.data(), header.nodes_per_element, counts.nodes, counts.elements);

    const FrontSizing sizes =
        FRONT_SIZE(counts.equations, counts.ncn, counts.elements, task.band_memory,
                   [&](std::int32_t e, std::int32_t* list) {
                       elements::ELEM_NODES(list, lists, counts.nodes, header.nodes_per_element, header.fifth,
                                            counts.elements, e, counts.ncn, mode);
                   });
    // The sizes are handed out before the two stops below, so the report and the task hold them
    // even when the solution is refused.
    if (report)
        report->sizing = sizes;
    if (kept) {
        kept->threshold = sizes.threshold;
        kept->front = sizes.front;
        kept->int_buffer = sizes.int_buffer;
        kept->real_buffer = sizes.real_buffer;
        kept->spills = sizes.spills;
    }
    if (!sizes.fits || sizes.front == 0)
        platform::fatal_stop("Out of memory in progon");
    // A threshold below 1 means the elements split into groups without a common node, so the front
    // would run empty in the middle of the model.
    if (sizes.threshold < 1)
        platform::fatal_stop("SOL_DEF: mode " + std::to_string(mode) + ": the model falls apart after element " +
                             std::to_string(sizes.split_element) + ": no node of elements 1.." +
                             std::to_string(sizes.split_element) + " occurs in a later element");

    return SOL_DEF_BAND(sizes, counts.equations, counts.ncn, mode, model, wedge_type, tetra_type, task,
                        counts.elements, element_routine, report);
}

std::int32_t SOL_DEF(model::Mesh3D& model, const elements::ElementTypeTable& wedge_type,
                     const elements::FaceRuleTable& wedge_faces, const elements::ElementTypeTable& tetra_type,
                     const elements::FaceRuleTable& tetra_faces, const std::int32_t& mode,
                     elements::ExtrusionTask& task)
{
    (void)tetra_faces;  // handed on by the system's callers; the element routine takes the process's own
    return platform::guarded_entry("SOL_DEF", [&] {
        // Binds the mode, mesh, tables and task, so that the solver needs to pass only the element
        // number and its arrays.
        const elements::ElementMatrixRoutine matrix{mode, model, wedge_type, wedge_faces, task};
        if (mode != kind_velocity_only)
            return sol_def_with(model, wedge_type, tetra_type, mode, task, matrix);
        // ELEM_MATRIX leaves the equation list of the velocity-only kind as
        // it finds it: the numbering is filled in first.
        const auto velocity_only = [&](std::int32_t ncn, std::int32_t e, std::int32_t* list, double* est, double* r) {
            // Uses the same arguments as the sizing callback in sol_def_with, so the numbering in
            // the solution agrees with the one the front was sized for.
            elements::ELEM_NODES(list, model.grid.conn, model.grid.nodeCount, model.grid.elemNodes,
                                 model.grid.elemCorners, model.grid.elemCount, e, ncn, mode);
            matrix(ncn, e, list, est, r);
        };
        return sol_def_with(model, wedge_type, tetra_type, mode, task, velocity_only);
    });
}

}  // namespace kalvix::step
