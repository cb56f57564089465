// The element dispatcher by problem kind and the numbering of unknowns.
#include "kalvix/elements/element_matrix.hpp"

#include "kalvix/elements/heat_element.hpp"
#include "kalvix/elements/mechanical_element.hpp"
#include "kalvix/elements/section_element.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

namespace kalvix::elements {

namespace {

constexpr std::int32_t wedge_nodes = 15;
constexpr std::int32_t tetra_nodes = 10;
constexpr std::int32_t tetra_corners = 4;

// The sign of a stored node number (never 0 for a node of the element).
std::int32_t sign_of(std::int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The section grid of a section problem: sections(kind - 3) for kinds 4 to 6,
// for kind 100 section_count when that is 3 or more, else zone_count.
const contour::Grid2D& section_grid(std::int32_t kind, const ExtrusionTask& task)
{
    // Kind 5, for example, reads section grid 2; for kind 100 the value 97 that this gives is
    // replaced below.
    std::int32_t s = kind - 3;
    if (kind == kind_section_selected)
        s = task.section_count >= 3 ? task.section_count : task.zone_count;
    // The task decides how many section grids exist, so the number is checked before sections(s)
    // is indexed; for kind 100 a section_count below 3 together with a zone_count of 0 stops here
    // too.
    if (s < 1 || s > task.sections.size())
        platform::fatal_stop("ELEM_MATRIX: the section problem " + std::to_string(kind) + " needs section grid " +
                             std::to_string(s) + ", the task holds " + std::to_string(task.sections.size()));
    return task.sections(s);
}

}  // namespace

// Tests the row count first, because a connectivity with fewer than 15 rows has no position 15 to
// read. Only 0 there means a tetrahedron: a node stored as -k still counts as present, so marking
// last occurrences does not change the element's size.
std::int32_t solid_node_count(const platform::Matrix1<std::int32_t>& connectivity, std::int32_t nodes_per_element,
                              std::int32_t element)
{
    // A grid of fewer than 15 nodes per element holds tetrahedra only.
    if (nodes_per_element < wedge_nodes || connectivity(wedge_nodes, element) == 0)
        return tetra_nodes;
    return nodes_per_element;
}

std::int32_t ELEM_NODES(std::int32_t* equations, const platform::Matrix1<std::int32_t>& connectivity,
                        std::int32_t node_count, std::int32_t nodes_per_element, std::int32_t corners_per_element,
                        std::int32_t element_count, std::int32_t element, std::int32_t n, std::int32_t kind)
{
    assert(element >= 1 && element <= element_count);
    (void)element_count;
    // Clearing first gives unused positions a defined value: a tetrahedron in a 51-entry flow list
    // fills 34 entries and leaves the last 17 at 0.
    std::fill(equations, equations + n, 0);
    const std::int32_t N = node_count;
    const auto v = [&](std::int32_t i) { return connectivity(i, element); };
    // The velocity blocks of m nodes, and the pressures of the first c.
    const auto velocities = [&](std::int32_t m) {
        assert(3 * m <= n);
        for (std::int32_t i = 1; i <= m; ++i) {
            const std::int32_t vi = v(i);
            equations[i - 1] = vi;
            // The offset takes the sign of the node, so that the magnitude becomes N + k. With N =
            // 100 and a stored -7 the three blocks receive -7, -107 and -207; adding a plain +100
            // would give 93, the number of another equation. An empty position stays 0 in all
            // three blocks.
            equations[m + i - 1] = N * sign_of(vi) + vi;
            equations[2 * m + i - 1] = 2 * N * sign_of(vi) + vi;
        }
    };

    switch (kind) {
    case kind_flow: {
        const std::int32_t m = solid_node_count(connectivity, nodes_per_element, element);
        const std::int32_t c = m == tetra_nodes ? tetra_corners : corners_per_element;
        assert(3 * m + c <= n);
        velocities(m);
        // Pressures follow the 3m velocities directly, so the first one is local unknown 46 in a
        // wedge and 31 in a tetrahedron.
        for (std::int32_t i = 1; i <= c; ++i)
            equations[3 * m + i - 1] = 3 * N * sign_of(v(i)) + v(i);
        break;
    }
    case kind_velocity_only:
        // Every position of the grid; an empty position of a tetrahedron
        // gives 0, an unused equation.
        velocities(nodes_per_element);
        break;
    case kind_heat: {
        const std::int32_t m = solid_node_count(connectivity, nodes_per_element, element);
        assert(m <= n);
        for (std::int32_t i = 1; i <= m; ++i)
            equations[i - 1] = v(i);
        break;
    }
    case 4:
    case 5:
    case 6:
    case kind_section_selected:
        assert(nodes_per_element <= n);
        for (std::int32_t i = 1; i <= nodes_per_element; ++i)
            equations[i - 1] = v(i);
        break;
    // An unknown kind leaves the cleared list, all zeros. ELEM_MATRIX does not call this function
    // for such a kind, so there the caller's list survives.
    default:
        break;
    }
    return 0;
}

std::int32_t ELEM_MATRIX(std::int32_t n, std::int32_t element, std::int32_t* equations, std::int32_t kind,
                         const model::Mesh3D& mesh, double* matrix, double* rhs, const ElementTypeTable& element_types,
                         const FaceRuleTable& face_rules, const ExtrusionTask& task)
{
    // Both are cleared before the kind is looked at, so a kind without terms hands back a zero
    // system and not the previous element's values.
    std::fill(rhs, rhs + n, 0.0);
    std::fill(matrix, matrix + static_cast<std::ptrdiff_t>(n) * n, 0.0);
    const model::Grid3D& grid = mesh.grid;

    // The tables of a 3D element: those handed in for a wedge, the process's
    // tetrahedron tables for a tetrahedron.
    const auto solid_tables = [&]() -> std::pair<const ElementTypeTable&, const FaceRuleTable&> {
        // Only the 3D kinds may call this, because it looks the element up in the mesh
        // connectivity, while a section element's number belongs to a Grid2D. It returns
        // references, so no table is copied per element.
        if (solid_node_count(grid.conn, grid.elemNodes, element) != tetra_nodes)
            return {element_types, face_rules};
        const ElementTables& tables = element_tables();
        // The tetrahedron tables start out empty, with point_count 0, so INIELEM must have run
        // before the first tetrahedron is formed.
        assert(tables.ET_TETRA10.point_count > 0);
        return {tables.ET_TETRA10, tables.FR_TETRA10};
    };

    switch (kind) {
    case kind_flow: {
        ELEM_NODES(equations, grid.conn, grid.nodeCount, grid.elemNodes, grid.elemCorners, grid.elemCount, element,
                   n, kind);
        const auto [types, faces] = solid_tables();
        ELEM_INTEGRATE(element, n, types, mesh, matrix, task);
        if (mesh.elemFaces(element).faceCount != 0) {
            ELEM_FRICTION(element, n, mesh, faces, matrix, task);
            if (grid.is_wedge(element))
                ELEM_CONTACT(element, n, mesh, matrix, task.zone_base,
                             single_die_wall_top(task.process_type, task.zone_plane(1)));
        }
        // Prescribed velocities go in after every other term: fixing an unknown clears its
        // couplings and builds the right-hand side from the diagonal, so a term added later would
        // bring couplings back and no longer match that diagonal.
        ELEM_APPLY_BC(element, n, mesh, matrix, rhs);
        break;
    }
    case kind_heat: {
        ELEM_NODES(equations, grid.conn, grid.nodeCount, grid.elemNodes, grid.elemCorners, grid.elemCount, element,
                   n, kind);
        const auto [types, faces] = solid_tables();
        ELEM_HEAT(element, n, types, mesh, matrix, rhs, task);
        // Unlike friction in the flow case, this call does not depend on faceCount.
        ELEM_HEAT_FACE(element, n, mesh, faces, matrix, rhs, task);
        ELEM_HEAT_BC(element, n, mesh, matrix, rhs, task);
        break;
    }
    case 4:
    case 5:
    case 6:
    case kind_section_selected: {
        const contour::Grid2D& grid2d = section_grid(kind, task);
        ELEM_NODES(equations, grid2d.connectivity, grid2d.node_count, grid2d.nodes_per_element,
                   grid2d.vertices_per_element, grid2d.element_count, element, n, kind);
        const double source = kind == kind_section_selected ? task.section_factor : 1.0;
        ELEM_2D(element, n, element_types, matrix, rhs, grid2d, source);
        ELEM_2D_BC(element, n, grid2d, matrix, rhs);
        break;
    }
    default:  // kind 2 and unknown kinds: the cleared system, the list untouched
        break;
    }
    return 0;
}

}  // namespace kalvix::elements
