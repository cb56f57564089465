/*
 * Checks the symmetric sparse matrix that hm builds from a mesh of 15-node wedges: its column
 * structure, its assembled values and right-hand side, its product with a vector and the messages
 * it stops with. The matrix is global state behind hm_struct(), which the fixture empties around
 * each test. A test builds the structure from a mesh, binds an element routine and assembles, in
 * that order, then compares the result with a separate assembly of the same elements or with a
 * second build.
 */
#include "mixed_fixtures.hpp"
#include "sgs_fixtures.hpp"

#include "kalvix/solvers/hm_struct.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "platform/codepage.hpp"
#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace hm = kalvix::solvers::modHmStruct;
using kalvix::solvers::solver_support;
using mixed_tests::bind;
using mixed_tests::Mesh;
using testing_support::HeatWedges;
using testing_support::make_wedge_block;

// The matrix state and the solver support outlive a single test, so both are cleared before and
// after each one; a mesh or routine left by one test must not decide the outcome of the next.
class HmStructure : public testing::Test {
protected:
    void SetUp() override
    {
        solver_support().reset();
        hm::hm_struct().release();
    }
    void TearDown() override
    {
        hm::hm_struct().release();
        solver_support().reset();
    }
    static const hm::HmStructState& s() { return hm::hm_struct(); }
    static void build(const Mesh& m) { hm::calcHmStruct(m.fe_vrtx, m.elements, m.vertices, m.map.data()); }
    std::vector<std::string> log_lines()
    {
        std::vector<std::string> lines;
        std::string all = testing_support::read_bytes(dir.path() / "Corvel.log");
        // Cuts at each newline and leaves it out. Text after the last newline is dropped, so an
        // unfinished line shows up as a missing one.
        for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(all.substr(start, end - start));
        return lines;
    }

    testing_support::ScratchDir dir;  // calcHmStruct opens "Corvel.log" here
};

TEST_F(HmStructure, SingleElementColumnsAndLogLines)
{
    Mesh m;
    m.elements = 1;
    m.vertices = 15;
    for (std::int32_t k = 1; k <= 15; ++k)
        m.map.push_back(16 - k);  // any order of the local nodes
    build(m);
    // One element couples all 15 vertices, so the lower triangle is full: 15 x 16 / 2 = 120
    // entries. Column 1 holds 15 of them, column 15 its diagonal alone.
    EXPECT_EQ(s().hmValCount, 120);
    for (std::int32_t j = 1; j <= 15; ++j) {
        ASSERT_EQ(s().hmCol(j + 1) - s().hmCol(j), 16 - j);
        for (std::int32_t q = s().hmCol(j); q < s().hmCol(j + 1); ++q)
            EXPECT_EQ(s().hmRow(q), j + q - s().hmCol(j));  // the diagonal, then the rows below, ascending
    }
    using platform::to_cp1251;
    // The log is in code page 1251, so the expected text is converted before it is compared.
    // ElementsAre also rejects extra lines and a different order.
    EXPECT_THAT(log_lines(),
                testing::ElementsAre(to_cp1251(" calcHmStruct: Число конечных элементов        =         1"),
                                     to_cp1251(" calcHmStruct: Число узлов в конечном элементе =        15"),
                                     to_cp1251(" calcHmStruct: Размер блока матрицы жесткости  =         0"),
                                     to_cp1251(" calcHmStruct: Полное число узлов              =        15"),
                                     to_cp1251(" calcHmStruct: Число ненулевых элементов в матрице жесткости =       120")));
}

TEST_F(HmStructure, AssembledMatrixEntriesAndProduct)
{
    // A distorted block and one vertex that no element holds.
    const auto block = make_wedge_block(3, 2, 2, {1.0, 1.5, 2.0, 0.15, 5});
    const Mesh m = mixed_tests::mesh_of(block, 0, 1);
    HeatWedges heat;
    heat.block = &block;
    heat.conductivity = 2.0;
    heat.capacity = 3.0;
    heat.source = 1.0;
    build(m);
    hm::bind_element_heat(bind(heat));
    hm::calcGlobHM();
    hm::calcGlobHM();  // cleared before every assembly, not doubled

    std::vector<double> b;
    // The reference sums the same element matrices without the sparse structure under test. The
    // lambda swaps its arguments, since m.vertex takes the local node before the element.
    const sgs_tests::SymMatrix a = sgs_tests::assemble(
        m.vertices, m.elements, 15, heat, [&](std::int32_t e, std::int32_t i) { return m.vertex(i, e); }, b);
    const double size = mixed_tests::max_abs(a.diag);
    for (std::int32_t v = 1; v <= m.vertices; ++v)
        EXPECT_NEAR(s().rhsValue(v), b[static_cast<std::size_t>(v - 1)], 1e-13);
    // Every stored entry, both ways round; the spare vertex holds its zero
    // diagonal alone.
    for (std::int32_t j = 1; j <= m.vertices; ++j)
        for (std::int32_t q = s().hmCol(j); q < s().hmCol(j + 1); ++q) {
            const std::int32_t i = s().hmRow(q);
            // Two different start values: if getHmElem reported success without writing them, the
            // equality below would fail.
            double lower = -1.0, upper = -2.0;
            ASSERT_TRUE(hm::getHmElem(i, j, lower));
            ASSERT_TRUE(hm::getHmElem(j, i, upper));
            EXPECT_EQ(lower, upper);
            EXPECT_NEAR(lower, a.entry(i, j), 1e-13 * size);
        }
    const std::int32_t spare = m.vertices;
    EXPECT_EQ(s().hmCol(spare + 1) - s().hmCol(spare), 1);
    double value = -1.0;
    EXPECT_TRUE(hm::getHmElem(spare, spare, value));
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(hm::getHmElem(spare, 1, value));
    EXPECT_EQ(value, 0.0);

    const std::vector<double> x = sgs_tests::random_vector(m.vertices, 3);
    const std::vector<double> expected = a.times(x);
    // The 7.0 would show in the result if mulMtrxH added to y instead of overwriting it. Only the
    // lower triangle is stored, so each entry off the diagonal has to act in two rows of the
    // product.
    std::vector<double> y(x.size(), 7.0);
    hm::mulMtrxH(x, y);
    for (std::size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR(y[i], expected[i], 1e-12 * size);
}

TEST_F(HmStructure, AddsOnlyTheLowerTriangle)
{
    const auto block = make_wedge_block(1, 1, 1);
    const Mesh m = mixed_tests::mesh_of(block);
    build(m);
    // Zeroed by hand because nothing is assembled here: what is read below comes from the
    // addHmElem calls alone.
    std::fill(hm::hm_struct().heatMtrx.begin(), hm::hm_struct().heatMtrx.end(), 0.0);
    // Two nodes of element 1, so the structure has a place for the pair; i > j puts (i, j) below
    // the diagonal.
    const std::int32_t i = block.node(5, 1), j = block.node(1, 1);
    ASSERT_GT(i, j);
    double value = 0.0;
    hm::addHmElem(j, i, 2.5);  // above the diagonal: nothing
    hm::getHmElem(i, j, value);
    EXPECT_EQ(value, 0.0);
    hm::addHmElem(i, j, 2.5);
    hm::getHmElem(j, i, value);
    EXPECT_EQ(value, 2.5);
}

TEST_F(HmStructure, SecondBuildWithAnotherMeshReplacesEverything)
{
    const auto small = make_wedge_block(1, 1, 1);
    const auto large = make_wedge_block(2, 3, 2);
    const Mesh first = mixed_tests::mesh_of(small), second = mixed_tests::mesh_of(large);
    HeatWedges heat;
    heat.block = &large;
    heat.capacity = 1.0;
    build(first);
    build(second);
    hm::bind_element_heat(bind(heat));
    hm::calcGlobHM();
    // A copy, not a reference: the release and the second build that follow change the state s()
    // refers to.
    const hm::HmStructState rebuilt = s();
    hm::hm_struct().release();
    build(second);
    hm::bind_element_heat(bind(heat));
    hm::calcGlobHM();
    // The arrays are compared exactly: a build over an old mesh must leave the same bits as a
    // build from an empty state.
    EXPECT_EQ(rebuilt.vrtxCount, large.node_count);
    EXPECT_EQ(rebuilt.hmCol.vec(), s().hmCol.vec());
    EXPECT_EQ(rebuilt.hmRow.vec(), s().hmRow.vec());
    EXPECT_EQ(rebuilt.heatMtrx.vec(), s().heatMtrx.vec());
    EXPECT_EQ(rebuilt.rhsValue.vec(), s().rhsValue.vec());
}

using HmStructureDeath = HmStructure;

TEST_F(HmStructureDeath, StopsNameTheirCause)
{
    EXPECT_DEATH(hm::calcHmStruct(15, 1, 15, nullptr), "\\.NOT\\.ASSOCIATED\\(feVrtxMap\\)");
    Mesh bad = mixed_tests::mesh_of(make_wedge_block(1, 1, 1));
    // The map holds 15 nodes per element, so index 20 = 15 x 1 + 5 is the sixth node of the second
    // element, the e = 2, k = 6 of the message. The value is one past the largest valid vertex.
    bad.map[20] = bad.vertices + 1;
    EXPECT_DEATH(build(bad), " calcHmStruct: feVrtxMap\\(k,e\\) outside 1..vrtxCount, e =         2, k =  6");
    const auto block = make_wedge_block(2, 1, 1);
    // Built in this process, outside EXPECT_DEATH, whose statement runs in a child process, so
    // that both checks below find the structure in place. The higher corner goes first, as the
    // row: an entry above the diagonal is ignored and would not reach the stop.
    build(mixed_tests::mesh_of(block));
    // Two corners that share no element.
    EXPECT_DEATH(hm::addHmElem(block.corner(2, 1, 1), block.corner(0, 0, 0), 1.0), " addHmElem: \\.NOT\\.isFind");
    // The structure exists but this test binds no element routine, so the assembly has nothing to
    // call.
    EXPECT_DEATH(hm::calcGlobHM(), " calcGlobHM: no element routine bound");
}

}  // namespace
