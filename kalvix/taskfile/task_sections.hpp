// The sections of the task file, described once for writing and reading.
//
// Each section is a function template over a channel `Io`: a call
// io.record(a, b, ...) is one record of the file (the group of items that one
// write emits and one read takes back), its items in file order.  A writing
// channel puts the items, a reading channel fills them; what only the reader
// does (sizing arrays from the counts just read) stands under
// `if constexpr (Io::reading)`.  The binary task file (task_bin.hpp) and the
// text task file (task_text.hpp) have one channel of each kind.
//
// Two calls matter to the text form only, and the binary channels pass them
// by: io.header(text) is the title line that opens a section, and
// io.fixed(layout, a, b, ...) a record that the text form writes in the fixed
// columns of `layout` (text_layout below) rather than as a list.
//
// Items are the record's fields themselves (8, 16, 32-bit integers, 32 and
// 64-bit reals, texts of 25 and 60 characters, the 8-bit node kind of a
// section grid) and these adaptors:
//   AsF32       a 64-bit real held as a 32-bit real (node coordinates) in the
//               binary file; the text file holds the 64-bit real
//   WedgeFlag   an element's shape flag as 1 (wedge) or 0
//   Index       the running loop counter; the reader compares it with the
//               position only where a stop text is given
//   AbsOnRead   a node number of a section grid that the reader takes by its
//               absolute value, refused outside 1..node count
//   NodeList    the node numbers of one element, refused when their absolute
//               value exceeds the node count (0 marks an unused slot)
//   Ref         the number of an item of a list read before (a node, an
//               element, a contact face), refused outside 1..count
//   PathName    a name that later saves join into a path (task_name,
//               work_dir): the reader refuses one that could lead elsewhere
//               (stored_name_fault)
//
// Every count that sizes an array passes io.room(count, bytes, what, lines)
// before the array is sized: the binary reader checks it against the bytes
// left, the text reader against the lines left (each item takes at least
// `lines` records) and refuses a negative count.
//
// Section contents and field names, by threshold level:
//   10   title, task_name
//   20   process_type
//   30   contour_file, zone_count, section_count, contour_count and the contours
//        with the first two point values (length, angle) of every point
//   40   the process dimensions and the axial positions (D1 to D16)
//   50   material_source and the law without its table and law_temp_limit
//   60   friction(1..3);  70 heat_task, temp_billet, temp_tool, temp_third
//   80   extrusion_velocity
//   90   the section grids (count: section_count, or zone_count when it is 0)
//        and, for process types 7 and 9, contour_used(1..5)
//   100  the workpiece: nodes with their results, contact faces with their
//        point data, surface nodes, element face lists, connectivity
//   1000 axial_force, axial_pressure, profile_result(1..8)
//   settings (every level, last): mesh_level, grid3d_mode, max_steps,
//        surface_value, plane_codes, band_stats, the four change values,
//        nepr_par, integrate_flag, work_dir, host_storage
//
// Stops of the reader: "error in read_tk3 #1" (a node record whose index is
// not its position), "error 101" (a contact face of other than 7 or 9
// points), "error 102" (a surface-node record whose index is not its
// position); each is followed by a line naming the file and the record.
// Refusals (io.refuse) of values that do not fit the counts read before:
// node numbers, element and contact face numbers, surface-node numbers of
// the nodes, nodes per element above 15.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/taskfile/byte_codec.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kalvix::taskfile {

using elements::ExtrusionTask;
using model::Mesh3D;

struct AsF32 {
    double& v;
};
struct WedgeFlag {
    std::int32_t& shape;
};
struct Index {
    std::int32_t j;
    const char* stop = nullptr;
};
struct AbsOnRead {
    std::int32_t& v;
    std::int32_t node_count;
};
// The first `count` node numbers of element e (its column of the connectivity).
struct NodeList {
    platform::Matrix1<std::int32_t>& conn;
    std::int32_t e;
    std::int32_t count;
    std::int32_t node_count;
};
struct Ref {
    std::int32_t& v;
    std::int32_t count;
    const char* what;
};
struct PathName {
    platform::FixedText<60>& name;
};

// What is wrong with a number read for one of the adaptors above; empty when
// it fits.
std::string ref_fault(std::int64_t read, std::int32_t count, std::string_view what);
std::string node_number_fault(std::int64_t read, std::int32_t node_count, bool zero_allowed);

// What is wrong with a name read from a file for a field that later saves use
// as a path; empty when it may be taken.  A name equal to the one the task
// held (the name by which the file was found) is always taken; any other must
// be relative (no leading '/' or '\\', no drive letter), without a ".."
// component and without control characters.
std::string stored_name_fault(std::string_view read, std::string_view held);

// What the writers of a task file would read past: an array of the task or
// the mesh shorter than the count it is written by (the sections that
// `level` reaches).  Empty when every array holds its count.
std::string task_record_fault(const ExtrusionTask& task, const Mesh3D& mesh);

// ------------------------------------------------------------------ text layouts

// The fixed columns of a formatted record of the text form: a sequence of
// edits, each an integer field (width), a fixed-point field (width, decimals)
// or one blank.  A record of more values than the layout has fields goes on
// on a new line from the layout's start; a value too wide for its field is
// written at its shortest width instead of a field of asterisks (the reader
// takes the values as a list, whatever their columns).
struct TextEdit {
    enum Kind : std::int8_t { integer, real, blank };
    Kind kind = blank;
    std::int8_t width = 0;
    std::int8_t decimals = 0;
};

struct TextLayout {
    std::array<TextEdit, 10> edits{};
    std::int8_t count = 0;
    constexpr TextLayout(std::initializer_list<TextEdit> list)
    {
        for (const TextEdit& e : list)
            edits[static_cast<std::size_t>(count++)] = e;
    }
};

namespace text_layout {
constexpr TextEdit I(int width) { return {TextEdit::integer, static_cast<std::int8_t>(width), 0}; }
constexpr TextEdit F(int width, int decimals)
{
    return {TextEdit::real, static_cast<std::int8_t>(width), static_cast<std::int8_t>(decimals)};
}
inline constexpr TextEdit X{TextEdit::blank, 1, 0};

inline constexpr TextLayout contour_point{I(4), X, F(9, 2), X, F(9, 2), X, F(9, 3), X, F(9, 3)};
inline constexpr TextLayout grid_node{I(4), X, F(9, 2), X, F(9, 2), X, I(3)};
inline constexpr TextLayout f9_2{F(9, 2)};
inline constexpr TextLayout pair_f9_2{X, F(9, 2), X, F(9, 2)};
inline constexpr TextLayout triple_f9_5{F(9, 5), X, F(9, 5), X, F(9, 5), X};
inline constexpr TextLayout f10_5{F(10, 5)};
}  // namespace text_layout

// The twelve counts of band_stats in file order (mechanical sizes, then heat).
inline std::array<std::int32_t*, 12> band_stat_fields(elements::BandStats& s)
{
    return {&s.mech.equations, &s.mech.threshold,   &s.mech.front,  &s.mech.int_buffer,
            &s.mech.real_buffer, &s.mech.spills,   &s.heat.equations, &s.heat.threshold,
            &s.heat.front,     &s.heat.int_buffer, &s.heat.real_buffer, &s.heat.spills};
}

// Number of section grids a store holds: section_count, or zone_count when
// section_count is 0.
inline std::int32_t stored_grid_count(const ExtrusionTask& t)
{
    return t.section_count != 0 ? t.section_count : t.zone_count;
}

// Grid k of the task, or an empty grid when the task holds fewer grids than
// its count names (stored as a grid without nodes and elements).
inline contour::Grid2D& grid_or_empty(ExtrusionTask& t, std::int32_t k, contour::Grid2D& empty)
{
    return k <= t.sections.size() ? t.sections(k) : empty;
}

// ------------------------------------------------------------------ sections

template <class Io>
void section_10(Io& io, ExtrusionTask& t)
{
    io.record(t.title);                // A1
    io.record(PathName{t.task_name});  // A2
}

template <class Io>
void section_20(Io& io, ExtrusionTask& t)
{
    io.record(t.process_type);  // B1
}

// The contours with the first two values of their points: records C3 to C5.
// Also the contour block of the result storage's section stream.
template <class Io>
void contour_block(Io& io, ExtrusionTask& t)
{
    io.record(t.contour_count);  // C3
    const std::int32_t n = t.contour_count;
    if constexpr (Io::reading) {
        io.room(n, 8, "contour");
        t.contours = platform::Array1<contour::Contour2D>(extent(n));
        t.contour_aux = platform::Array1<elements::ContourPointValues>(extent(n));
    }
    contour::Contour2D empty;
    elements::ContourPointValues no_values;
    for (std::int32_t k = 1; k <= n; ++k) {
        contour::Contour2D& c = k <= t.contours.size() ? t.contours(k) : empty;
        elements::ContourPointValues& v = k <= t.contour_aux.size() ? t.contour_aux(k) : no_values;
        io.record(c.points, c.segments);  // C4
        const std::int32_t np = c.points;
        if constexpr (Io::reading) {
            const std::ptrdiff_t m = io.room(np, 36, "contour point");
            c.xy.assign(m);
            c.flags.assign(m, 0);
            for (auto* a : {&v.length, &v.angle, &v.dir_x, &v.dir_y, &v.offset})
                a->assign(m, 0.0);
            v.given_mark.assign(m, 0);
        }
        for (std::int32_t j = 1; j <= np; ++j) {
            double v1 = j <= v.length.size() ? v.length(j) : 0.0;
            double v2 = j <= v.angle.size() ? v.angle(j) : 0.0;
            io.fixed(text_layout::contour_point, Index{j}, c.xy(j).x, c.xy(j).y, v1, v2);  // C5
            if constexpr (Io::reading) {
                v.length(j) = v1;
                v.angle(j) = v2;
            }
        }
    }
}

template <class Io>
void section_30(Io& io, ExtrusionTask& t)
{
    io.header("Conturs of sections");
    io.record(t.contour_file);                   // C1
    io.record(t.zone_count, t.section_count);    // C2
    contour_block(io, t);                        // C3 to C5
}

template <class Io>
void section_40(Io& io, ExtrusionTask& t)
{
    using text_layout::f9_2;
    using text_layout::pair_f9_2;
    io.header("Geometrical dim");
    io.fixed(f9_2, t.top_zone_length, t.heat_length);            // D1 (two lines of text)
    io.fixed(f9_2, t.middle_zone_length);                        // D2
    io.fixed(f9_2, t.sigma_switch);                              // D3
    io.fixed(pair_f9_2, t.tool_length(1), t.tool_length(2));     // D4
    io.fixed(pair_f9_2, t.tool_length(3), t.tool_length(4));     // D5
    io.fixed(pair_f9_2, t.host_len14, t.host_len21);             // D6
    io.fixed(pair_f9_2, t.host_len22, t.host_len23);             // D7
    io.fixed(f9_2, t.host_len16);                                // D8
    io.fixed(f9_2, t.profile_length);                            // D9
    io.fixed(f9_2, t.section_factor);                            // D10
    io.fixed(f9_2, t.section_option);                            // D11
    io.fixed(pair_f9_2, t.zone_base, t.zone_plane(1));           // D12
    io.fixed(pair_f9_2, t.zone_plane(2), t.zone_plane(3));       // D13
    io.fixed(pair_f9_2, t.tool_plane(1), t.tool_plane(2));       // D14
    io.fixed(pair_f9_2, t.tool_plane(3), t.tool_plane(4));       // D15
    io.fixed(f9_2, t.section_extent);                            // D16
}

template <class Io>
void section_50(Io& io, ExtrusionTask& t)
{
    elements::MaterialLaw& m = t.law;
    io.header("Reology of materials");
    io.record(t.material_source);                                        // E1
    io.record(m.law_name);                                               // E2
    io.record(m.law_model);                                              // E3
    io.record(m.law_A);                                                  // E4
    io.record(m.law_KT, m.law_beta);                                     // E5
    io.record(m.law_Keps, m.law_n);                                      // E6
    io.record(m.law_Krate, m.law_m);                                     // E7
    io.record(m.law_therm(1), m.law_therm(2), m.law_therm(3));           // E8
    io.record(m.law_therm_aux(1), m.law_therm_aux(2), m.law_therm_aux(3));  // E9
}

template <class Io>
void section_60(Io& io, ExtrusionTask& t)
{
    io.header("Friction coefficients");
    io.fixed(text_layout::f9_2, t.friction(1));  // F1
    io.fixed(text_layout::f9_2, t.friction(2));  // F2
    io.fixed(text_layout::f9_2, t.friction(3));  // F3
}

template <class Io>
void section_70(Io& io, ExtrusionTask& t)
{
    io.header("Data for Temperature task ");
    io.record(t.heat_task);                           // G1
    io.fixed(text_layout::f9_2, t.temp_billet);       // G2
    io.fixed(text_layout::f9_2, t.temp_tool);         // G3
    io.fixed(text_layout::f9_2, t.temp_third);        // G4
}

template <class Io>
void section_80(Io& io, ExtrusionTask& t)
{
    io.header("Velocity of extrusion");
    io.fixed(text_layout::f9_2, t.extrusion_velocity);  // K1
}

template <class Io>
void section_90(Io& io, ExtrusionTask& t)
{
    io.header(" data of 2d grids ");
    std::int32_t nsec = Io::reading ? 0 : stored_grid_count(t);
    io.record(nsec);  // L1
    if constexpr (Io::reading) {
        io.room(nsec, 24, "section grid", 2);
        t.sections = platform::Array1<contour::Grid2D>(extent(nsec));
    }
    contour::Grid2D empty;
    for (std::int32_t k = 1; k <= nsec; ++k) {
        contour::Grid2D& g = grid_or_empty(t, k, empty);
        io.record(g.element_count, g.area);     // L2
        io.record(g.vertex_count, g.node_count);  // L3
        if constexpr (Io::reading) {
            g.nodes_per_element = 6;
            g.vertices_per_element = 3;
            if (k <= 5)
                t.section_area(k) = g.area;
            const std::ptrdiff_t nn = io.room(g.node_count, 21, "section grid node");
            const std::ptrdiff_t ne = io.room(g.element_count, 24, "section grid element");
            g.xy.assign(nn);
            g.node_kind.assign(nn);
            g.value.assign(nn);
            g.connectivity.assign(6, ne);
        }
        for (std::int32_t j = 1; j <= g.node_count; ++j)
            io.fixed(text_layout::grid_node, Index{j}, g.xy(j).x, g.xy(j).y, g.node_kind(j));  // L4
        const std::int32_t nn = g.node_count;
        for (std::int32_t e = 1; e <= g.element_count; ++e)
            io.record(AbsOnRead{g.connectivity(1, e), nn}, AbsOnRead{g.connectivity(2, e), nn},
                      AbsOnRead{g.connectivity(3, e), nn}, AbsOnRead{g.connectivity(4, e), nn},
                      AbsOnRead{g.connectivity(5, e), nn}, AbsOnRead{g.connectivity(6, e), nn});  // L5
    }
    if (t.process_type == 7 || t.process_type == 9)
        io.record(t.contour_used(1), t.contour_used(2), t.contour_used(3), t.contour_used(4),
                  t.contour_used(5));  // L6
    if constexpr (Io::reading) {
        // The node maps over section grid 1; none without that grid.
        const std::ptrdiff_t n = nsec >= 1 ? extent(t.sections(1).node_count) : 0;
        for (auto& map : t.section_node_map)
            map.assign(n, 0);
    }
}

// The most node slots an element of the 3D grid has (a 15-node wedge).
inline constexpr std::int32_t max_element_nodes = 15;

template <class Io>
void section_100(Io& io, Mesh3D& mesh)
{
    using text_layout::f9_2;
    using text_layout::triple_f9_5;
    model::Grid3D& g = mesh.grid;
    io.header("***** DATA OF 3d MECH *****");
    io.record(g.elemCount, g.elemNodes, g.elemCorners);  // M1
    io.record(g.nodeCount, g.cornerCount);               // M2
    if constexpr (Io::reading) {
        if (g.elemNodes < 0 || g.elemNodes > max_element_nodes)
            io.refuse("nodes per element " + std::to_string(g.elemNodes) + ": an element holds 0 to " +
                      std::to_string(max_element_nodes));
        const std::ptrdiff_t nn = io.room(g.nodeCount, 53, "node");
        const std::ptrdiff_t ne = io.room(g.elemCount, 9 + 4 * static_cast<std::size_t>(g.elemNodes), "element", 2);
        g.coord.assign(nn);
        g.nodeCode.assign(nn);
        g.surfIndex.assign(nn);
        mesh.result.assign(nn);
        g.conn.assign(g.elemNodes, ne);
    }
    for (std::int32_t j = 1; j <= g.nodeCount; ++j) {
        model::Point3& p = g.coord(j);
        model::NodeResult& r = mesh.result(j);
        io.record(Index{j, "error in read_tk3 #1"}, AsF32{p.x}, AsF32{p.y}, AsF32{p.z}, r.vx, r.vy, r.vz,
                  r.temperature, r.effStrain, r.rateDivisor, r.flowStress, r.meanStress, g.nodeCode(j),
                  g.surfIndex(j));  // M3
    }

    io.header(" data of contact surfases ");
    io.record(mesh.contCount);  // M4
    if constexpr (Io::reading)
        mesh.contElem = platform::Array1<model::ContactFace>(io.room(mesh.contCount, 10, "contact face", 37));
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        model::ContactFace& f = mesh.contElem(c);
        io.record(Index{c}, Ref{f.elem, g.elemCount, "element"});  // M5
        io.record(f.pointCount, f.face);                           // M6
        if constexpr (Io::reading) {
            if (f.pointCount != 7 && f.pointCount != 9)
                io.stop("error 101", "contact face " + std::to_string(c) + " has " + std::to_string(f.pointCount) +
                                         " points, not 7 or 9");
            f.size_points(f.pointCount);
        }
        for (std::int32_t i = 1; i <= f.pointCount; ++i) {
            io.fixed(triple_f9_5, f.ptVel(1)(i), f.ptVel(2)(i), f.ptVel(3)(i));        // M7
            io.fixed(triple_f9_5, f.ptFrame(1)(i), f.ptFrame(2)(i), f.ptFrame(3)(i));  // M8
            io.fixed(triple_f9_5, f.ptFrame(4)(i), f.ptFrame(5)(i), f.ptFrame(6)(i));  // M9
            io.fixed(triple_f9_5, f.ptFrame(7)(i), f.ptFrame(8)(i), f.ptFrame(9)(i));  // M10
            io.fixed(text_layout::f10_5, f.ptMeasure(i));                              // M11
        }
    }

    io.header(" data of surfase nodes ");
    io.record(mesh.surfCount);  // M12
    if constexpr (Io::reading) {
        mesh.surfNode = platform::Array1<model::SurfaceNode>(io.room(mesh.surfCount, 36, "surface node", 6));
        for (std::int32_t j = 1; j <= g.nodeCount; ++j)
            if (g.surfIndex(j) < 0 || g.surfIndex(j) > mesh.surfCount)
                io.refuse("node " + std::to_string(j) + " names surface node " + std::to_string(g.surfIndex(j)) +
                          ", outside 0.." + std::to_string(mesh.surfCount));
    }
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        model::SurfaceNode& n = mesh.surfNode(s);
        io.record(Index{s, "error 102"}, Ref{n.node, g.nodeCount, "node"});  // M13
        io.fixed(f9_2, n.friction);                                         // M14
        io.fixed(triple_f9_5, n.nx, n.ny, n.nz);                            // M15
        io.fixed(f9_2, n.refNormalVel);                                     // M16
        io.fixed(f9_2, n.dvp);                                              // M17
        io.record(n.normalStress);                                          // M18
    }

    io.header(" data of contact surfases in elements ");
    if constexpr (Io::reading)
        mesh.elemFaces = platform::Array1<model::ElementContactList>(extent(g.elemCount));
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        model::ElementContactList& l = mesh.elemFaces(e);
        io.record(l.faceCount);  // M19
        if constexpr (Io::reading) {
            if (io.room(l.faceCount, 9, "element face") > 0) {
                l.faceContElem.assign(l.faceCount);
                l.faceLocal.assign(l.faceCount);
            }
        }
        for (std::int32_t i = 1; i <= l.faceCount; ++i)
            io.record(Index{i}, Ref{l.faceContElem(i), mesh.contCount, "contact face"}, l.faceLocal(i));  // M20
    }

    io.header(" nodes per elements ");
    if constexpr (Io::reading)
        g.elemShape.assign(extent(g.elemCount));
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        io.record(Index{e}, WedgeFlag{g.elemShape(e)}, NodeList{g.conn, e, g.elemNodes, g.nodeCount});  // M21
}

template <class Io>
void section_1000(Io& io, ExtrusionTask& t)
{
    io.header(" Output integral parameters ");
    io.record(t.axial_force, t.axial_pressure);                // N1
    io.record(t.profile_result(1), t.profile_result(2));      // N2
    io.record(t.profile_result(3), t.profile_result(4));      // N3
    io.record(t.profile_result(5), t.profile_result(6));      // N4
    io.record(t.profile_result(7), t.profile_result(8));      // N5
}

template <class Io>
void settings_block(Io& io, ExtrusionTask& t)
{
    using text_layout::f10_5;
    io.header(" Options and system information ");
    io.record(t.mesh_level, t.grid3d_mode);  // S1
    io.record(t.max_steps);                  // S2
    io.record(t.surface_value);              // S3
    io.record(t.plane_codes);                // S4
    const auto bands = band_stat_fields(t.band_stats);
    for (std::size_t m = 0; m < 4; ++m)
        io.record(*bands[3 * m], *bands[3 * m + 1], *bands[3 * m + 2]);  // S5 to S8
    io.fixed(f10_5, t.speed_change);    // S9
    io.fixed(f10_5, t.stress_change);   // S10
    io.fixed(f10_5, t.temp_change);     // S11
    io.fixed(f10_5, t.visc_change);     // S12
    io.fixed(f10_5, t.nepr_par(1));     // S13
    io.fixed(f10_5, t.nepr_par(2));     // S14
    io.record(t.integrate_flag);        // S15
    io.record(PathName{t.work_dir});    // S16
    io.record(t.host_storage);          // S17
}

// The whole file: the level, the sections the level reaches, the settings.
// The reader tests the thresholds against the level it has just read.
template <class Io>
void task_file(Io& io, ExtrusionTask& t, Mesh3D& mesh)
{
    io.record(t.level);  // H1
    const std::int32_t level = t.level;
    if (level >= 10) section_10(io, t);
    if (level >= 20) section_20(io, t);
    if (level >= 30) section_30(io, t);
    if (level >= 40) section_40(io, t);
    if (level >= 50) section_50(io, t);
    if (level >= 60) section_60(io, t);
    if (level >= 70) section_70(io, t);
    if (level >= 80) section_80(io, t);
    if (level >= 90) section_90(io, t);
    if (level >= 100) section_100(io, mesh);
    if (level >= 1000) section_1000(io, t);
    settings_block(io, t);
}

}  // namespace kalvix::taskfile
