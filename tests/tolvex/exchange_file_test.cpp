/*
 * Checks the solver's binary exchange file, solver.tmp, in both directions. A small pass is built
 * as a SolverInput, turned into bytes by input_form_bytes and read by load_pass into the module
 * data, which from_module_data turns back into a SolverInput for comparison. The result form goes
 * the other way: values set in the module data are written by WRITE_SOLVER_TMP and parsed again.
 * The death tests feed READ_SOLVER_TMP spoiled or absent files. The file name is relative, so a
 * ScratchDir has to exist before the file is touched.
 */
#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/exchange_file.hpp"
#include "tolvex/module_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace tolvex_fixture;
using testing_support::read_bytes;
using testing_support::ScratchDir;

// The tests index into this mesh directly, up to nodes[7] and elements[2], so a coarser one must
// still have eight nodes and three elements.
SolverInput small_pass()
{
    PassGeometry g;
    g.nr = 2;
    g.h = 1.0;
    return drawing_pass(g);
}

// Gives every field of every node a value of its own, so that a field read
// from or written to the wrong offset shows.
SolverInput distinct_pass()
{
    SolverInput p = small_pass();
    p.friction = 0.0625;
    // The running value only grows: the first node gets vx 1.125, vy 1.375, s0 1.875 and temp
    // 2.875, and the next node carries on from its ti. The strain components are divided by 1000,
    // the first being 0.002885.
    double v = 1.0;
    for (SolverInputNode& n : p.nodes) {
        n.vx = (v += 0.125);
        n.vy = (v += 0.25);
        n.s0 = (v += 0.5);
        n.temp = (v += 1.0);
        for (double& h : n.hist)
            h = (v += 0.01) / 1000.0;
        // The reader rebuilds def from the components, so any other value here would come back
        // changed and break the byte comparison.
        n.def = strain_from_components(n.hist);
        n.h = (v += 2.0);
        n.ti = (v += 4.0);
    }
    // The constants count on from record to record, so a value tells its place: 14 is the first
    // constant of the second record.
    p.materials = {SolverMaterial{201, {1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13}},
                   SolverMaterial{1, {14, 15, 16, 17, 18, 19, 20}, {21, 22, 23, 24, 25, 26}}};
    p.heat = {31, 32, 33, 34, 35, 36, 37};
    return p;
}

// The input form as the module data hold it, for writing it back.
SolverInput from_module_data(const tolvex::ModuleData& d)
{
    // The accessors of the module data count nodes, elements and positions from 1, the vectors of
    // SolverInput from 0.
    const tolvex::SolverFields& f = d.f;
    SolverInput p;
    p.friction = d.friction;
    p.vertex_count = d.sizes.nv;
    for (int i = 1; i <= d.sizes.nn; ++i) {
        SolverInputNode n;
        n.x = f.xy(1, i);
        n.y = f.xy(2, i);
        n.code = f.node_code(i);
        n.def = f.def(i);
        n.vx = f.v(1, i);
        n.vy = f.v(2, i);
        n.s0 = f.s0(i);
        n.temp = f.temp(i);
        n.hist = {f.hist1(i), f.hist2(i), f.hist3(i), f.hist4(i)};
        n.h = f.h(i);
        n.ti = f.ti(i);
        p.nodes.push_back(n);
    }
    for (int e = 1; e <= d.sizes.ne; ++e) {
        std::array<std::int32_t, 6> c;
        for (int k = 1; k <= 6; ++k)
            c[static_cast<std::size_t>(k - 1)] = f.elem_conn(k, e);
        p.elements.push_back(c);
    }
    // Records are appended below, so the list must start empty whatever a new SolverInput holds.
    p.materials.clear();
    for (int m = 1; m <= d.mat.nmat; ++m)
        p.materials.push_back(SolverMaterial{d.mat(m).law, d.mat(m).c, d.mat(m).d});
    const tolvex::HeatParams& h = d.heat;
    p.heat = {h.alpha_contact, h.alpha_free, h.t_ambient, h.t_spare, h.z_contact_start, h.z_contact_end, h.t_entry};
    // The grain value takes 8 bytes more in the file, so it is set only for a grain step; setting
    // it in a drawing pass would lengthen the form.
    if (d.run_mode.update_on == 0)
        p.grain_value = d.grain_value;
    return p;
}

TEST(SolverExchangeFile, InputFormRoundTripsByteForByte)
{
    ScratchDir dir;
    for (const bool grain : {false, true}) {
        SCOPED_TRACE(grain ? "grain variant" : "drawing pass");
        SolverInput p = distinct_pass();
        // The fixed 188 bytes of the size below include exactly one material record.
        p.materials.resize(1);
        if (grain)
            p.grain_value = 0.75;
        const std::string bytes = input_form_bytes(p);
        // A node takes 108 bytes, 13 doubles and a 4-byte code; an element takes 24, six 4-byte
        // node numbers.
        EXPECT_EQ(bytes.size(), 188 + 108 * p.nodes.size() + 24 * p.elements.size() + (grain ? 8 : 0));

        const tolvex::ModuleData& d = load_pass(p, grain ? 0 : 1);
        EXPECT_EQ(input_form_bytes(from_module_data(d)), bytes);
        // Two velocity components per node and one pressure per corner node.
        EXPECT_EQ(d.sizes.neq, 2 * d.sizes.nn + d.sizes.nv);
        EXPECT_EQ(d.grain_value, grain ? 0.75 : 0.0);
    }
}

TEST(SolverExchangeFile, TwoMaterialRecordsLandInOrder)
{
    ScratchDir dir;
    const SolverInput p = distinct_pass();
    const tolvex::ModuleData& d = load_pass(p);
    ASSERT_EQ(d.mat.nmat, 2);
    EXPECT_EQ(d.mat(1).law, 201);
    EXPECT_EQ(d.mat(1).C(7), 7.0);
    EXPECT_EQ(d.mat(1).D(1), 8.0);
    EXPECT_EQ(d.mat(2).law, 1);
    EXPECT_EQ(d.mat(2).C(1), 14.0);
    EXPECT_EQ(d.mat(2).D(6), 26.0);
    EXPECT_EQ(d.heat.alpha_contact, 31.0);
    EXPECT_EQ(d.heat.t_entry, 37.0);
    EXPECT_EQ(input_form_bytes(from_module_data(d)), input_form_bytes(p));
}

TEST(SolverExchangeFile, StrainIsRebuiltFromTheIncomingComponents)
{
    ScratchDir dir;
    SolverInput p = small_pass();
    // The stored strains are wrong on purpose, 99 or 0, so a reader that kept them would fail.
    p.nodes[0].def = 99.0;                          // all components 0
    p.nodes[1].def = 99.0;
    p.nodes[1].hist = {0.0, 0.0, 0.1, 0.0};         // pure shear
    p.nodes[2].def = 0.0;
    p.nodes[2].hist = {-0.05, 0.1, 0.0, -0.05};     // axial extension
    const tolvex::ModuleData& d = load_pass(p);
    EXPECT_EQ(d.f.def(1), 0.0);
    // The third component is the shear and counts twice: 0.1 gives 0.2.
    EXPECT_DOUBLE_EQ(d.f.def(2), 0.2);
    // (2/3 in single precision) * (0.15^2 + 0.15^2) under the root.
    EXPECT_DOUBLE_EQ(d.f.def(3), std::sqrt(0.6666666865348816 * (0.15 * 0.15 + 0.15 * 0.15 + 0.0)));
}

TEST(SolverExchangeFile, LargestInputSpeedIsTheSpeedScale)
{
    ScratchDir dir;
    SolverInput p = small_pass();
    for (SolverInputNode& n : p.nodes)
        n.vx = n.vy = 0.0;
    // With every node at rest the scale is exactly 0, with no floor put under it.
    EXPECT_EQ(load_pass(p).vmax_in, 0.0);

    // Both nodes move at sqrt(9 + 16) = 5 while no component exceeds 4, so a scale taken from
    // single components would give 4.
    p.nodes[3].vx = 3.0, p.nodes[3].vy = 4.0;
    p.nodes[7].vx = -4.0, p.nodes[7].vy = 3.0;
    EXPECT_EQ(load_pass(p).vmax_in, 5.0);
}

TEST(SolverExchangeFile, ResultFormHoldsTheSolutionFields)
{
    ScratchDir dir;
    tolvex::ModuleData& d = load_pass(small_pass());
    tolvex::SolverFields& f = d.f;
    // Node 1 gets 1.5 to 15.5 over its 15 fields and node 2 starts at 16.5. Halves are exact in
    // binary, so the comparisons below can ask for equality.
    double v = 0.5;
    for (int i = 1; i <= d.sizes.nn; ++i)
        for (double* x : {&f.def(i), &f.v(1, i), &f.v(2, i), &f.s0(i), &f.temp(i), &f.ex(i), &f.ey(i), &f.exy(i),
                          &f.et(i), &f.h(i), &f.ti(i), &f.sx(i), &f.sy(i), &f.sxy(i), &f.stg(i)})
            *x = (v += 1.0);
    d.totals = {123.5, 456.25};
    tolvex::WRITE_SOLVER_TMP();

    const std::string bytes = read_bytes("solver.tmp");
    // A node takes 17 doubles and a 4-byte code, 140 bytes; friction, the two totals and three
    // 4-byte counts make up the 36.
    EXPECT_EQ(bytes.size(), 36u + 140u * static_cast<unsigned>(d.sizes.nn));
    SolverResult r;
    ASSERT_TRUE(parse_result_form(bytes, r));
    EXPECT_EQ(r.friction, d.friction);
    EXPECT_EQ(static_cast<int>(r.nodes.size()), d.sizes.nn);
    EXPECT_EQ(r.vertex_count, d.sizes.nv);
    EXPECT_EQ(r.element_count, d.sizes.ne);
    for (int i = 1; i <= d.sizes.nn; ++i) {
        const SolverResultNode& n = r.nodes[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(n.x, f.xy(1, i));
        EXPECT_EQ(n.y, f.xy(2, i));
        EXPECT_EQ(n.code, f.node_code(i));
        // Both lists must keep the same order, since they are compared by index; the field number
        // in a failure message counts from 0.
        const double got[] = {n.def, n.vx, n.vy, n.s0, n.temp, n.ex, n.ey, n.exy, n.et, n.h, n.ti, n.sx, n.sy, n.sxy, n.stg};
        const double want[] = {f.def(i), f.v(1, i), f.v(2, i), f.s0(i), f.temp(i), f.ex(i), f.ey(i), f.exy(i),
                               f.et(i), f.h(i), f.ti(i), f.sx(i), f.sy(i), f.sxy(i), f.stg(i)};
        for (int k = 0; k < 15; ++k)
            EXPECT_EQ(got[k], want[k]) << "node " << i << " field " << k;
    }
    EXPECT_EQ(r.draw_stress, 123.5);
    EXPECT_EQ(r.draw_force, 456.25);
}

// Files the solver must refuse, each with the text that names what is wrong.
// A case spoils either the pass before it is written or the bytes after.
struct BadFile {
    const char* name;
    // Plain function pointers: the lambdas in the table convert to them only as long as they
    // capture nothing.
    void (*spoil_pass)(SolverInput&);
    void (*spoil_bytes)(std::string&);
    // A regular expression matched against the error output of the child process. The leading ^
    // allows no text before the message, and a closing \n$ allows none after it.
    const char* message;
};

// Stand for the stage a case leaves alone, so the loop can call both functions without a null
// check.
void keep_pass(SolverInput&) {}
void keep_bytes(std::string&) {}

TEST(SolverExchangeFileDeathTest, RefusesFilesThatDoNotDescribeAPass)
{
    // The spoilers count from 0 and the messages from 1: elements[2][4] is reported as element 3,
    // position 5. Cutting the last 8 bytes removes T_ENTRY, the final double of the file. The
    // unused node is a copy of the last one, which no element names.
    const BadFile cases[] = {
        {"short file", keep_pass, [](std::string& b) { b.resize(b.size() - 8); },
         "^solver.tmp: file ends after [0-9]+ bytes, reading T_ENTRY\n$"},
        {"cut in the node records", keep_pass, [](std::string& b) { b.resize(300); },
         "^solver.tmp: file ends after 300 bytes, too short for"},
        {"three materials", [](SolverInput& p) { p.materials.resize(3); }, keep_bytes,
         "^solver.tmp: NMAT = 3, the file may hold 1 or 2 material records\n$"},
        {"no material", [](SolverInput& p) { p.materials.clear(); }, keep_bytes, "^solver.tmp: NMAT = 0"},
        {"node number past NN", [](SolverInput& p) { p.elements[2][4] = static_cast<int>(p.nodes.size()) + 1; }, keep_bytes,
         "^solver.tmp: element 3 names node [0-9]+ at position 5 \\(nodes are 1\\.\\.[0-9]+\\)\n$"},
        {"node number 0", [](SolverInput& p) { p.elements[0][0] = 0; }, keep_bytes,
         "^solver.tmp: element 1 names node 0 at position 1"},
        {"corner past NV", [](SolverInput& p) { p.elements[1][2] = p.vertex_count + 1; }, keep_bytes,
         "^solver.tmp: element 2 names node [0-9]+ at position 3 \\(corner nodes are 1\\.\\.[0-9]+\\)"},
        {"negative counts", [](SolverInput& p) { p.vertex_count = -1; }, keep_bytes, "^solver.tmp: bad mesh counts"},
        {"node off the plane", [](SolverInput& p) { p.nodes[4].x = std::nan(""); }, keep_bytes,
         "^solver.tmp: node 5 lies at \\(nan, [-0-9.e]+\\), not at a point of the plane\n$"},
        {"unused node", [](SolverInput& p) { p.nodes.push_back(p.nodes.back()); }, keep_bytes,
         "^solver.tmp: node [0-9]+ belongs to no element\n$"},
        {"material 2 missing",
         [](SolverInput& p) {
             // All three corners get code 2, which makes the element one of material 2; the node
             // numbers count from 1, hence the - 1.
             for (int k = 0; k < 3; ++k)
                 p.nodes[static_cast<std::size_t>(p.elements[0][static_cast<std::size_t>(k)] - 1)].code = 2;
         },
         keep_bytes, "^solver.tmp: element 1 is of material 2, but the file holds one material record\n$"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        SolverInput p = small_pass();
        c.spoil_pass(p);
        std::string bytes = input_form_bytes(p);
        c.spoil_bytes(bytes);
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the child process reads them.
        std::ofstream("solver.tmp", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The statement runs in a child process, so the exit with code 1 does not end the test run
        // and the reset leaves this process's module data as they were.
        EXPECT_EXIT(
            {
                tolvex::reset_data();
                tolvex::READ_SOLVER_TMP();
            },
            testing::ExitedWithCode(1), c.message);
    }
}

TEST(SolverExchangeFileDeathTest, MissingFileIsNamed)
{
    // The new directory holds no solver.tmp, so opening it must fail.
    ScratchDir dir;
    EXPECT_EXIT(tolvex::READ_SOLVER_TMP(), testing::ExitedWithCode(1), "^solver.tmp: cannot open the file\n$");
}

}  // namespace
