// "solver.tmp": both forms against their golden files, and the files the
// readers refuse.
#include "exchange/solver_file.hpp"

#include "support/golden.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace exchange;
using platform::BinaryReader;
using platform::BinaryWriter;
using platform::OnError;

// One element of six nodes, every field of every record a value of its own.
SolverInput one_element()
{
    SolverInput in;
    in.friction = 0.0625;
    in.vertex_count = 3;
    // A running sum gives the fields different values, so two fields written in the wrong order
    // change the bytes. The first node gets x 0.75, y 1.25, def 1.375 and so on up to ti 18.625;
    // the next starts at 18.875. The steps are exact in binary.
    double v = 0.5;
    for (int k = 0; k < 6; ++k) {
        SolverInputNode n;
        n.x = (v += 0.25);
        n.y = (v += 0.5);
        n.code = 64 + k;
        n.def = (v += 0.125);
        n.vx = (v += 1.0);
        n.vy = (v += 2.0);
        n.s0 = -(v += 4.0);
        n.temp = (v += 8.0);
        n.hist = {0.01 * k, -0.02 * k, 0.03 * k, -0.04 * k};
        n.h = (v += 0.75);
        n.ti = (v += 1.5);
        in.nodes.push_back(n);
    }
    // Node numbers count from 1 in memory here, unlike those of MeshFile, which count from 0.
    in.elements = {{1, 2, 3, 4, 5, 6}};
    in.materials = {SolverMaterial{3, {100, 2, 3, 4, 5, 6, 7}, {460, 7850, 52, 0.3, 0.01, 0.02}}};
    in.heat = {4000.0, 100.0, 150.0, 30.0, 1.5, 4.25, 20.0};
    return in;
}

SolverInput grain_of(SolverInput in)
{
    // A grain input differs from a pass by this second material record and the value after it: 108
    // and 8 bytes more.
    in.materials.push_back(SolverMaterial{1, {430, 1, 0, 1, 0.03, 1, 0}, {500, 7600, 60, 0, 0, 0}});
    in.grain_value = 0.004;
    return in;
}

SolverResult result_of(const SolverInput& in)
{
    SolverResult r;
    r.friction = in.friction;
    r.vertex_count = in.vertex_count;
    r.element_count = static_cast<std::int32_t>(in.elements.size());
    double v = 1.0;
    // Friction, counts, coordinates and codes are taken from the input; the other fifteen values
    // of a node are a running sum, starting 1.5, 2.5, 4.5. The braces matter: their entries are
    // evaluated from left to right, so the repeated changes to v have a fixed order.
    for (const SolverInputNode& n : in.nodes)
        r.nodes.push_back({n.x, n.y, n.code, v += 0.5, v += 1, v += 2, v += 3, v += 4, v += 5, v += 6, v += 7, v += 8,
                           v += 9, v += 10, v += 11, v += 12, v += 13, v += 14});
    r.draw_stress = 123.5;
    r.draw_force = 4567.25;
    return r;
}

std::string input_bytes(const SolverInput& in)
{
    BinaryWriter w;
    write_solver_input(w, in);
    return w.contents();
}

std::string result_bytes(const SolverResult& r)
{
    BinaryWriter w;
    write_solver_result(w, r);
    return w.contents();
}

TEST(SolverFile, BothFormsKeepTheirGoldenBytesAndReadBackWhole)
{
    const SolverInput pass = one_element();
    const SolverInput grain = grain_of(pass);
    const std::string pass_bytes = input_bytes(pass);
    const std::string grain_bytes = input_bytes(grain);
    // 188 bytes besides the mesh, 108 for each of the six nodes and 24 for the element: 860. A
    // node is 13 doubles and a 4-byte code.
    EXPECT_EQ(pass_bytes.size(), 188u + 108u * 6 + 24u);
    EXPECT_EQ(grain_bytes.size(), pass_bytes.size() + 108u + 8u);
    testing_support::expect_golden_bytes(pass_bytes, "exchange/solver-input.tmp");
    testing_support::expect_golden_bytes(grain_bytes, "exchange/solver-input-grain.tmp");

    for (const bool is_grain : {false, true}) {
        SCOPED_TRACE(is_grain ? "grain" : "pass");
        BinaryReader in = BinaryReader::over_bytes("solver.tmp", is_grain ? grain_bytes : pass_bytes);
        SolverInput read;
        // The caller says which form it expects; the flag passed here matches the bytes chosen
        // above.
        ASSERT_TRUE(read_solver_input(in, is_grain, read));
        // Nothing may be left over, or part of the form would have gone unread.
        EXPECT_TRUE(in.at_end());
        EXPECT_EQ(read.grain_value.has_value(), is_grain);
        EXPECT_EQ(input_bytes(read), is_grain ? grain_bytes : pass_bytes);
    }

    const SolverResult result = result_of(pass);
    const std::string bytes = result_bytes(result);
    // 876 bytes: a node takes 140, that is 17 doubles and a 4-byte code.
    EXPECT_EQ(bytes.size(), 36u + 140u * 6);
    testing_support::expect_golden_bytes(bytes, "exchange/solver-result.tmp");
    BinaryReader in = BinaryReader::over_bytes("solver.tmp", bytes);
    SolverResult read;
    ASSERT_TRUE(read_solver_result(in, read));
    EXPECT_EQ(result_bytes(read), bytes);
    EXPECT_EQ(read.draw_force, 4567.25);
}

TEST(SolverFile, FilesThatAreNoFormAreRefusedWithTheirFault)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool result_form;
        std::string message;
    };
    const std::string pass = input_bytes(one_element());
    SolverInput no_vertex = one_element();
    // One more than the six nodes; vertex nodes are a part of the nodes, so the reader refuses the
    // counts.
    no_vertex.vertex_count = 7;
    SolverInput three = one_element();
    // The writer takes three records without complaint, so the refusal tested is the reader's.
    three.materials.resize(3, three.materials[0]);
    const std::string result = result_bytes(result_of(one_element()));
    // The cuts fall in different parts: 14 bytes end inside NV, 300 end among the nodes, which
    // alone need 648, and four bytes off the end halve the last double, T_ENTRY. The result form
    // is checked by its length: for six nodes it has 876 bytes, so an input of 860 is refused, and
    // so is a result that lost its last 8.
    const Case cases[] = {
        {"header cut", pass.substr(0, 14), false, "solver.tmp: file ends after 14 bytes, reading NV"},
        {"NV above NN", input_bytes(no_vertex), false, "solver.tmp: bad mesh counts NN = 6, NV = 7, NE = 1"},
        {"nodes cut", pass.substr(0, 300), false,
         "solver.tmp: file ends after 300 bytes, too short for 6 nodes and 1 elements"},
        {"three materials", input_bytes(three), false,
         "solver.tmp: NMAT = 3, the file may hold 1 or 2 material records"},
        {"heat cut", pass.substr(0, pass.size() - 4), false,
         "solver.tmp: file ends after " + std::to_string(pass.size() - 4) + " bytes, reading T_ENTRY"},
        {"the input form as a result", pass, true,
         "solver.tmp: " + std::to_string(pass.size()) + " bytes, but the result of 6 nodes has 876"},
        {"result cut", result.substr(0, result.size() - 8), true,
         "solver.tmp: 868 bytes, but the result of 6 nodes has 876"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinaryReader in = BinaryReader::over_bytes("solver.tmp", c.bytes, OnError::flag);
        if (c.result_form) {
            SolverResult r;
            // A marker: a refused result must leave the caller's object as it was.
            r.draw_stress = 9.0;
            EXPECT_FALSE(read_solver_result(in, r));
            EXPECT_EQ(r.draw_stress, 9.0);  // unchanged
        } else {
            SolverInput i;
            // The cases of the input form are all made from the pass form, hence false for grain.
            EXPECT_FALSE(read_solver_input(in, false, i));
        }
        // Compared for both forms, so each fault must name its own place and numbers.
        EXPECT_EQ(in.error(), c.message);
    }
}

}  // namespace
