/*
 * Writes and reads the two forms of the solver exchange file: the input of a pass and its result.
 * Neither form carries a tag or field names, so meaning rests on position alone, and each writer
 * and its reader must list the fields in the same order. Both readers check the counts against the
 * file's size before allocating by them. The input reader fills the caller's object as it goes,
 * whereas the result reader builds a separate one and hands it over at the end.
 */
#include "exchange/solver_file.hpp"

#include <string>

namespace exchange {

using platform::BinaryReader;
using platform::BinaryWriter;

// The node, element and material counts come from the vector sizes, while vertex_count is written
// as given. Nothing is checked here: an input with no materials, for instance, is written but
// refused by read_solver_input.
void write_solver_input(BinaryWriter& out, const SolverInput& input)
{
    out.r8(input.friction);
    out.i32(static_cast<std::int32_t>(input.nodes.size()));
    out.i32(input.vertex_count);
    out.i32(static_cast<std::int32_t>(input.elements.size()));
    for (const SolverInputNode& n : input.nodes) {
        out.r8(n.x);
        out.r8(n.y);
        out.i32(n.code);
        // These 11 reals follow 20 bytes of coordinates and code, giving the 108 of
        // solver_input_node_bytes. A field added here must also go into the reader and that
        // constant.
        for (const double v : {n.def, n.vx, n.vy, n.s0, n.temp, n.hist[0], n.hist[1], n.hist[2], n.hist[3], n.h, n.ti})
            out.r8(v);
    }
    for (const auto& element : input.elements)
        for (const std::int32_t node : element)
            out.i32(node);
    out.i32(static_cast<std::int32_t>(input.materials.size()));
    for (const SolverMaterial& m : input.materials) {
        out.i32(m.law);
        for (const double c : m.c)
            out.r8(c);
        for (const double d : m.d)
            out.r8(d);
    }
    for (const double h : input.heat)
        out.r8(h);
    // Nothing in the file marks this value's presence, so the reader has to be told through
    // `grain_variant`.
    if (input.grain_value)
        out.r8(*input.grain_value);
}

bool read_solver_input(BinaryReader& in, bool grain_variant, SolverInput& input)
{
    input.friction = in.r8("FRICTION");
    const std::int32_t nn = in.i32("NN");
    input.vertex_count = in.i32("NV");
    const std::int32_t ne = in.i32("NE");
    const std::int32_t nv = input.vertex_count;
    // Tested before the counts are judged, so that a failed read is reported as such and not as
    // bad counts.
    if (!in.ok())
        return false;
    if (nn < 1 || nv < 1 || nv > nn || ne < 1) {
        in.fail("bad mesh counts NN = " + std::to_string(nn) + ", NV = " + std::to_string(nv) +
                ", NE = " + std::to_string(ne));
        return false;
    }
    // Refuse counts that the file cannot hold before sizing anything by them.
    const unsigned long long needed = static_cast<unsigned long long>(nn) * solver_input_node_bytes +
                                      static_cast<unsigned long long>(ne) * solver_element_bytes + 4;
    if (in.remaining() < needed) {
        in.fail("file ends after " + std::to_string(in.size()) + " bytes, too short for " + std::to_string(nn) +
                " nodes and " + std::to_string(ne) + " elements");
        return false;
    }

    input.nodes.assign(static_cast<std::size_t>(nn), SolverInputNode{});
    for (SolverInputNode& n : input.nodes) {
        n.x = in.r8("node x");
        n.y = in.r8("node y");
        n.code = in.i32("node code");
        n.def = in.r8("node Def");
        n.vx = in.r8("node Vx");
        n.vy = in.r8("node Vy");
        n.s0 = in.r8("node S0");
        n.temp = in.r8("node Temp");
        n.hist[0] = in.r8("node Hist1");
        n.hist[1] = in.r8("node Hist2");
        n.hist[2] = in.r8("node Hist3");
        n.hist[3] = in.r8("node Hist4");
        n.h = in.r8("node H");
        n.ti = in.r8("node Ti");
    }
    input.elements.assign(static_cast<std::size_t>(ne), {});
    for (auto& element : input.elements)
        for (std::int32_t& node : element)
            node = in.i32("element node numbers");

    const std::int32_t nmat = in.i32("NMAT");
    if (!in.ok())
        return false;
    // Bounds the count before the vector is sized by it.
    if (nmat < 1 || nmat > solver_max_materials) {
        in.fail("NMAT = " + std::to_string(nmat) + ", the file may hold 1 or 2 material records");
        return false;
    }
    input.materials.assign(static_cast<std::size_t>(nmat), SolverMaterial{});
    for (SolverMaterial& m : input.materials) {
        m.law = in.i32("material LAW");
        for (double& c : m.c)
            c = in.r8("material constants C1..C7");
        for (double& d : m.d)
            d = in.r8("material values D1..D6");
    }

    // In the order of the `heat` array, so that a failed read names the value it was at.
    static const char* const heat_names[7] = {"ALPHA_CONTACT",   "ALPHA_FREE",    "T_AMBIENT", "T_SPARE",
                                              "Z_CONTACT_START", "Z_CONTACT_END", "T_ENTRY"};
    for (int k = 0; k < 7; ++k)
        input.heat[static_cast<std::size_t>(k)] = in.r8(heat_names[k]);
    // Clears a value left from an earlier use of the same object when the plain variant is read.
    input.grain_value.reset();
    if (grain_variant)
        input.grain_value = in.r8("GRAIN_VALUE");
    // Reports failures from the material, heat and grain reads, which are not tested one by one.
    return in.ok();
}

void write_solver_result(BinaryWriter& out, const SolverResult& result)
{
    out.r8(result.friction);
    out.i32(static_cast<std::int32_t>(result.nodes.size()));
    out.i32(result.vertex_count);
    out.i32(result.element_count);
    for (const SolverResultNode& n : result.nodes) {
        out.r8(n.x);
        out.r8(n.y);
        out.i32(n.code);
        // Fifteen reals after the 20 bytes of coordinates and code make the 140 of
        // solver_result_node_bytes. The pointer list in read_solver_result mirrors this order.
        for (const double v : {n.def, n.vx, n.vy, n.s0, n.temp, n.ex, n.ey, n.exy, n.et, n.h, n.ti, n.sx, n.sy,
                               n.sxy, n.stg})
            out.r8(v);
    }
    out.r8(result.draw_stress);
    out.r8(result.draw_force);
}

bool read_solver_result(BinaryReader& in, SolverResult& result)
{
    SolverResult r;
    r.friction = in.r8("FRICTION");
    const std::int32_t nn = in.i32("NN");
    r.vertex_count = in.i32("NV");
    r.element_count = in.i32("NE");
    if (!in.ok())
        return false;
    // A negative count has to go before the cast to unsigned below, which would turn it into a
    // huge number.
    if (nn < 0) {
        in.fail("the result has " + std::to_string(nn) + " nodes");
        return false;
    }
    // The 36 bytes are friction (8), three counts (12) and the two closing reals (16); 10 nodes
    // make 1436. The comparison is with the whole file size, not with what remains after the
    // counts.
    const std::uint64_t expected = 36ull + solver_result_node_bytes * static_cast<std::uint64_t>(nn);
    if (in.size() != expected) {
        in.fail(std::to_string(in.size()) + " bytes, but the result of " + std::to_string(nn) + " nodes has " +
                std::to_string(expected));
        return false;
    }
    r.nodes.resize(static_cast<std::size_t>(nn));
    // The reads carry no field names, since the exact length check has already shown that the
    // bytes for each value exist.
    for (SolverResultNode& n : r.nodes) {
        n.x = in.r8();
        n.y = in.r8();
        n.code = in.i32();
        for (double* v : {&n.def, &n.vx, &n.vy, &n.s0, &n.temp, &n.ex, &n.ey, &n.exy, &n.et, &n.h, &n.ti, &n.sx,
                          &n.sy, &n.sxy, &n.stg})
            *v = in.r8();
    }
    r.draw_stress = in.r8();
    r.draw_force = in.r8();
    result = std::move(r);
    return true;
}

}  // namespace exchange
