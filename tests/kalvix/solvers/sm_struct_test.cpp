/*
 * Checks the block-sparse stiffness structure of a mixed velocity-pressure problem: its columns,
 * its numbering of pressures, the assembled values, the products with the A and B parts, and the
 * messages of its stops. The expected results come from small hand-worked meshes or from sets and
 * dense matrices that the tests form themselves. The solver keeps its state in one global object,
 * sm_struct(), so the fixture releases it around each test. A mesh is built first; assembly then
 * needs a bound element routine, and the B structure is set up before its values are filled and
 * used.
 */
#include "mixed_fixtures.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/codepage.hpp"
#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace mixed_tests;
using kalvix::solvers::solver_support;
using testing_support::make_wedge_block;
using testing_support::RandomWedgeElements;

// The scratch directory is a member, so it exists before SetUp runs and outlives TearDown; the
// resets on both sides keep a test from seeing the structure or support state of the one before.
class SmStructure : public testing::Test {
protected:
    void SetUp() override
    {
        solver_support().reset();
        sm::sm_struct().release();
    }
    void TearDown() override
    {
        sm::sm_struct().release();
        solver_support().reset();
    }
    static const sm::SmStructState& s() { return sm::sm_struct(); }

    // Rows of column j as stored.
    static std::vector<std::int32_t> rows(std::int32_t j)
    {
        std::vector<std::int32_t> r;
        // Column j occupies positions smCol(j) to smCol(j + 1) - 1, so smCol needs one entry more
        // than there are columns.
        for (std::int32_t pos = s().smCol(j); pos < s().smCol(j + 1); ++pos)
            r.push_back(s().smRow(pos));
        return r;
    }

    testing_support::ScratchDir dir;  // calcSmStruct opens "Corvel.log" here
};

// One element whose local node k is vertex k. The node counts stay at the defaults of Mesh, which
// the figures in the first test show to be 15 nodes, 6 of them with pressure.
Mesh single_wedge()
{
    Mesh m;
    m.elements = 1;
    m.vertices = 15;
    for (std::int32_t k = 1; k <= 15; ++k)
        m.map.push_back(k);
    return m;
}

TEST_F(SmStructure, SingleWedgeColumnsCountsAndLogLine)
{
    build(single_wedge());
    // One triangle of the 15 x 15 vertex pairs with its diagonal has 15 * 16 / 2 = 120 blocks of 3
    // x 3 values. Each of the 6 pressures couples to 15 vertices with 3 values, so 1080 + 270 =
    // 1350.
    EXPECT_EQ(s().smValCount, 9 * 120 + 3 * 6 * 15);
    EXPECT_EQ(s().smValCount, 1350);
    EXPECT_EQ(s().pCount, 6);
    EXPECT_EQ(s().vCount, 45);
    EXPECT_EQ(s().eqCount, 51);
    EXPECT_EQ(s().feMtrxSize, 51);
    for (std::int32_t j = 1; j <= 15; ++j) {
        std::vector<std::int32_t> expected;
        for (std::int32_t u = j; u <= 15; ++u)
            expected.push_back(u);
        // Pressure p is stored as row vrtxCount + p, after all vertex rows, so the column stays
        // ascending.
        for (std::int32_t p = 1; p <= 6; ++p)
            expected.push_back(15 + p);
        EXPECT_EQ(rows(j), expected) << "column " << j;
        // Column j has 16 - j vertex blocks of 9 values and 6 pressure blocks of 3: 153 values for
        // column 1 and 27 for column 15.
        EXPECT_EQ(s().smColLen(j + 1) - s().smColLen(j), 9 * (16 - j) + 18);
    }
    EXPECT_EQ(rows(15), (std::vector<std::int32_t>{15, 16, 17, 18, 19, 20, 21}));
    // The log is compared as bytes, so the expected text is converted to code page 1251; the count
    // is right-aligned in ten places.
    EXPECT_EQ(testing_support::read_bytes(kalvix::solvers::solver_log_name),
              platform::to_cp1251(" calcSmStruct: Число ненулевых элементов в матрице жесткости =") + "      1350\n");
}

TEST_F(SmStructure, PressureNumbersFollowTheVertexOrder)
{
    // Pressure vertices 7, 3 and 12, met in that order.
    Mesh m;
    m.fe_vrtx = 4;
    m.fe_pvrtx = 1;
    m.elements = 3;
    m.vertices = 12;
    // Four nodes per element, the first one carrying the pressure: {7, 1, 2, 4}, {3, 5, 6, 8} and
    // {12, 9, 10, 11}.
    m.map = {7, 1, 2, 4, 3, 5, 6, 8, 12, 9, 10, 11};
    std::int32_t count = 0;
    std::span<const std::int32_t> list;
    sm::calcSmStruct(m.fe_vrtx, m.fe_pvrtx, m.elements, m.vertices, m.map.data(), count, list);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.end()), (std::vector<std::int32_t>{3, 7, 12}));
    // pVrtxMap(k, e) gives a position in the sorted list, not a vertex: element 1 has vertex 7,
    // which is second in {3, 7, 12}.
    EXPECT_EQ(s().pVrtxMap(1, 1), 2);
    EXPECT_EQ(s().pVrtxMap(1, 2), 1);
    EXPECT_EQ(s().pVrtxMap(1, 3), 3);
    // Three velocity components at 4 nodes and one pressure: 3 * 4 + 1 = 13.
    EXPECT_EQ(s().feMtrxSize, 13);
    // Vertex 7 meets its own pressure number 2 and the vertices of its element.
    EXPECT_EQ(rows(7), (std::vector<std::int32_t>{7, 12 + 2}));
    // Vertices 2, 4 and 7 come from the element of vertex 1; the pressure of vertex 7 has number 2
    // and so lies in row 12 + 2 = 14.
    EXPECT_EQ(rows(1), (std::vector<std::int32_t>{1, 2, 4, 7, 12 + 2}));
}

// Every column holds the diagonal, the vertices u > j of the elements of j
// and the pressure numbers of those elements, ascending, each once.
TEST_F(SmStructure, ColumnsHoldTheNeighboursOfEveryVertex)
{
    const auto block = make_wedge_block(2, 1, 2);
    // The arguments after the block are the element count (0 for the whole block), the spare
    // vertices and the pressure nodes per element, so the cases cover part meshes, vertices
    // without an element and the form without pressure.
    const std::vector<Mesh> meshes = {mesh_of(block, 1), mesh_of(block, 2, 1), mesh_of(block, 0, 2),
                                      mesh_of(block, 0, 0, 0)};
    for (const Mesh& m : meshes) {
        SCOPED_TRACE(testing::Message() << m.elements << " elements, " << m.fe_pvrtx << " pressure vertices");
        build(m);
        std::vector<std::set<std::int32_t>> expected(static_cast<std::size_t>(m.vertices));
        // A spare vertex belongs to no element, so its diagonal has to be entered here or its
        // expected column would be empty.
        for (std::int32_t j = 1; j <= m.vertices; ++j)
            expected[static_cast<std::size_t>(j - 1)].insert(j);
        // Vertices are collected first and numbered afterwards: the map runs in ascending order,
        // which gives the required numbering whatever order the elements meet them in.
        std::map<std::int32_t, std::int32_t> pressure;
        for (std::int32_t e = 1; e <= m.elements; ++e)
            for (std::int32_t k = 1; k <= m.fe_pvrtx; ++k)
                pressure[m.vertex(k, e)] = 0;
        std::int32_t p = 0;
        for (auto& [v, number] : pressure)
            number = ++p;
        for (std::int32_t e = 1; e <= m.elements; ++e)
            for (std::int32_t k = 1; k <= 15; ++k) {
                const std::int32_t j = m.vertex(k, e);
                for (std::int32_t l = 1; l <= 15; ++l) {
                    const std::int32_t u = m.vertex(l, e);
                    // Vertex rows are kept only from the diagonal down, but pressure rows are
                    // entered for every vertex of the element. The set removes the repeats that
                    // come from neighbouring elements.
                    if (u >= j)
                        expected[static_cast<std::size_t>(j - 1)].insert(u);
                    if (l <= m.fe_pvrtx)
                        expected[static_cast<std::size_t>(j - 1)].insert(m.vertices + pressure[u]);
                }
            }
        std::int64_t values = 0;
        for (std::int32_t j = 1; j <= m.vertices; ++j) {
            const auto& e = expected[static_cast<std::size_t>(j - 1)];
            EXPECT_EQ(rows(j), std::vector<std::int32_t>(e.begin(), e.end())) << "column " << j;
            // smColLen(j) is the number of values stored before column j, starting at 0, so it is
            // compared before this column's own values are added.
            EXPECT_EQ(s().smColLen(j), values);
            for (const std::int32_t r : e)
                values += r > m.vertices ? 3 : 9;
        }
        EXPECT_EQ(s().smValCount, values);
        EXPECT_EQ(s().pCount, p);
        EXPECT_EQ(s().eqCount, 3 * m.vertices + p);
        EXPECT_EQ(s().feMtrxSize, 45 + m.fe_pvrtx);
    }
}

// With no pressure nodes the B part is empty, and its routines must still accept empty vectors.
TEST_F(SmStructure, PenaltyFormHasNoCoupling)
{
    const auto block = make_wedge_block(1, 1, 1);
    const std::span<const std::int32_t> list = build(mesh_of(block, 0, 0, 0));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(s().pCount, 0);
    sm::calcBTStruct();
    EXPECT_EQ(s().nzCount, 0);
    EXPECT_EQ(s().mbRow.size(), 0);
    EXPECT_EQ(s().mtrxB.size(), 0);
    // z starts at 7.0 to show that mulMtrxBT overwrites its result with zeros and does not leave
    // it as it was.
    std::vector<double> x(static_cast<std::size_t>(s().vCount), 1.0), z(x.size(), 7.0), none;
    sm::mulMtrxB(x, none);
    sm::mulMtrxBT(none, z);
    EXPECT_EQ(z, std::vector<double>(x.size(), 0.0));
}

// Assembly, single entries and products against the dense system the test
// assembles itself, on 1, 2, 4 and 8 wedges (one spare vertex each).
TEST_F(SmStructure, AssemblyEntriesAndProductsMatchADenseSystem)
{
    // A block has two wedges per cell, so the first case takes one wedge of a two-wedge block and
    // the others take the whole block.
    struct Case {
        std::int32_t nx, ny, nz, elements;
    };
    for (const Case c : {Case{1, 1, 1, 1}, Case{1, 1, 1, 2}, Case{2, 1, 1, 4}, Case{2, 2, 1, 8}}) {
        SCOPED_TRACE(testing::Message() << c.elements << " wedges");
        const auto block = make_wedge_block(c.nx, c.ny, c.nz, {1, 1, 1, 0.0, 1});
        const Mesh m = mesh_of(block, c.elements, 1);
        const RandomWedgeElements random{static_cast<std::uint32_t>(c.elements)};
        build(m);
        // The order matters: calcGlobSM stops if no routine is bound, and fillMtrxB needs the
        // structure that calcBTStruct lays out.
        sm::bind_element_stiffness(bind(random));
        sm::calcGlobSM();
        sm::calcBTStruct();
        sm::fillMtrxB();
        Dense d = assemble(m, random);
        // An ASSERT, because the vectors below are sized by d.np and a different pressure count
        // would make the products meaningless.
        ASSERT_EQ(d.np, s().pCount);

        // Which vertices share an element.
        std::set<std::pair<std::int32_t, std::int32_t>> share;
        // Pairs are entered in both orders, so later lookups need not sort them. A spare vertex
        // has no pair, not even with itself, hence the separate test for vi == vj.
        for (std::int32_t e = 1; e <= m.elements; ++e)
            for (std::int32_t k = 1; k <= 15; ++k)
                for (std::int32_t l = 1; l <= 15; ++l)
                    share.emplace(m.vertex(k, e), m.vertex(l, e));

        for (std::int32_t vi = 1; vi <= m.vertices; ++vi)
            for (std::int32_t vj = 1; vj <= m.vertices; ++vj) {
                const bool stored = vi == vj || share.count({vi, vj});
                for (std::int32_t a = 1; a <= 3; ++a)
                    for (std::int32_t b = 1; b <= 3; ++b) {
                        // The preset -1.0 shows that getSmElem writes 0.0 when an entry is not
                        // stored.
                        double v = -1.0;
                        // Asked for both orders of vi and vj although only one triangle is stored,
                        // so the mirrored lookup is covered as well.
                        ASSERT_EQ(sm::getSmElem(vi, a, vj, b, v), stored) << vi << " " << vj;
                        // Exact equality: a change in the order in which calcGlobSM adds up the
                        // elements could fail here by rounding alone.
                        ASSERT_EQ(v, d.A(3 * (vi - 1) + a, 3 * (vj - 1) + b)) << vi << "," << a << " " << vj << "," << b;
                    }
            }
        for (const auto& [vertex, p] : d.pressure)
            for (std::int32_t j = 1; j <= m.vertices; ++j) {
                const bool stored = share.count({vertex, j}) > 0;
                for (std::int32_t b = 1; b <= 3; ++b) {
                    double row = -1.0, column = -1.0;
                    // Function 4 stands for the pressure, and the index before it is then a
                    // pressure number, not a vertex.
                    EXPECT_EQ(sm::getSmElem(p, 4, j, b, row), stored);
                    EXPECT_EQ(sm::getSmElem(j, b, p, 4, column), stored);
                    // Only the pressure rows of the elements reach the matrix.
                    EXPECT_EQ(row, d.B(p, 3 * (j - 1) + b));
                    EXPECT_EQ(column, row);
                }
            }
        double v = -1.0;
        // Two pressures have no entry between them: the lookup reports false and sets the value to
        // zero.
        EXPECT_FALSE(sm::getSmElem(1, 4, 2, 4, v));
        EXPECT_EQ(v, 0.0);
        // The spare vertex: a zero diagonal block, found.
        EXPECT_TRUE(sm::getSmElem(m.vertices, 2, m.vertices, 2, v));
        EXPECT_EQ(v, 0.0);

        // rhsValue holds the velocity part first and the pressure part behind it.
        std::vector<double> rhs(s().rhsValue.begin(), s().rhsValue.end()), expected = d.f;
        expected.insert(expected.end(), d.g.begin(), d.g.end());
        EXPECT_EQ(rhs, expected);

        // Products.
        std::vector<double> x(static_cast<std::size_t>(d.nv)), y(static_cast<std::size_t>(d.np));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = std::cos(0.7 * static_cast<double>(i));
        // The offset 0.2 keeps the first entry from being sin(0) = 0, which would hide the first
        // row of B.
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = std::sin(1.3 * static_cast<double>(i) + 0.2);
        std::vector<double> ax(x.size()), bx(y.size()), bty(x.size()), ax_ref(x.size(), 0.0), bx_ref(y.size(), 0.0),
            bty_ref(x.size(), 0.0);
        for (std::int32_t i = 1; i <= d.nv; ++i)
            for (std::int32_t j = 1; j <= d.nv; ++j)
                ax_ref[static_cast<std::size_t>(i - 1)] += d.A(i, j) * x[static_cast<std::size_t>(j - 1)];
        for (std::int32_t p = 1; p <= d.np; ++p)
            for (std::int32_t j = 1; j <= d.nv; ++j) {
                bx_ref[static_cast<std::size_t>(p - 1)] += d.B(p, j) * x[static_cast<std::size_t>(j - 1)];
                bty_ref[static_cast<std::size_t>(j - 1)] += d.B(p, j) * y[static_cast<std::size_t>(p - 1)];
            }
        sm::mulMtrxA(x, ax);
        sm::mulMtrxB(x, bx);
        sm::mulMtrxBT(y, bty);
        // The margin is relative to the largest reference entry, since entries that nearly cancel
        // keep no relative accuracy of their own; the sums may also be formed in another order
        // than in the dense loops.
        const auto near = [](const std::vector<double>& got, const std::vector<double>& ref) {
            const double scale = max_abs(ref);
            for (std::size_t i = 0; i < ref.size(); ++i)
                EXPECT_NEAR(got[i], ref[i], 1e-13 * scale) << i;
        };
        near(ax, ax_ref);
        near(bx, bx_ref);
        near(bty, bty_ref);
        for (std::int32_t p = 1; p <= d.np; ++p) {
            // Preset to 9.0, so the comparison also shows that getRowB writes the zeros of the
            // row.
            std::vector<double> row(x.size(), 9.0);
            sm::getRowB(p, row);
            for (std::int32_t j = 1; j <= d.nv; ++j)
                EXPECT_EQ(row[static_cast<std::size_t>(j - 1)], d.B(p, j));
        }

        // A second assembly clears first: the same values, not twice them.
        const std::vector<double> first(s().stifMtrx.begin(), s().stifMtrx.end());
        sm::calcGlobSM();
        EXPECT_EQ(std::vector<double>(s().stifMtrx.begin(), s().stifMtrx.end()), first);
    }
}

TEST_F(SmStructure, ASecondBuildReplacesTheFirst)
{
    // The second mesh is the smaller one, so entries left over from the first would show up in the
    // array lengths or values.
    const auto big = make_wedge_block(2, 2, 1), small = make_wedge_block(1, 1, 1);
    const Mesh first = mesh_of(big), second = mesh_of(small, 0, 1);
    const RandomWedgeElements random{3};
    build(first);
    sm::bind_element_stiffness(bind(random));
    sm::calcGlobSM();
    // The routine is not bound again: the binding has to survive a new build.
    build(second);
    sm::calcGlobSM();
    // A copy, not a reference, because s() refers to the global object that is released and
    // rebuilt below.
    const sm::SmStructState replaced = s();

    sm::sm_struct().release();
    build(second);
    sm::bind_element_stiffness(bind(random));
    sm::calcGlobSM();
    EXPECT_EQ(replaced.smCol.vec(), s().smCol.vec());
    EXPECT_EQ(replaced.smRow.vec(), s().smRow.vec());
    EXPECT_EQ(replaced.smColLen.vec(), s().smColLen.vec());
    EXPECT_EQ(replaced.pVrtxList.vec(), s().pVrtxList.vec());
    EXPECT_EQ(replaced.pVrtxMap.vec(), s().pVrtxMap.vec());
    EXPECT_EQ(replaced.stifMtrx.vec(), s().stifMtrx.vec());
    EXPECT_EQ(replaced.rhsValue.vec(), s().rhsValue.vec());
    EXPECT_EQ(replaced.vgAdjncy.size(), 0);  // the build's temporaries are gone
}

// With the fast style the child is forked from the running test, so it sees the structure already
// built, and what it changes in memory is lost to the parent.
class SmStructureStops : public SmStructure {
protected:
    void SetUp() override
    {
        SmStructure::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the working directory
    }
};

TEST_F(SmStructureStops, BadMapsAndEntriesStopWithTheirMessages)
{
    std::int32_t count = 0;
    std::span<const std::int32_t> list;
    // StrEq compares the whole error output, so any extra line from the stop would fail the test.
    EXPECT_EXIT(sm::calcSmStruct(15, 6, 1, 15, nullptr, count, list), testing::ExitedWithCode(1),
                testing::StrEq(".NOT.ASSOCIATED(feVrtxMap)\n"));
    Mesh m = single_wedge();
    // The smallest number out of range, as the mesh has 15 vertices.
    m.map[7] = 16;  // local node 8 of element 1 outside the mesh
    EXPECT_EXIT(build(m), testing::ExitedWithCode(1),
                testing::StrEq(" calcSmStruct: feVrtxMap(k,e) outside 1..vrtxCount, e =         1, k =  8\n"));

    const auto block = make_wedge_block(2, 1, 1);
    build(mesh_of(block));
    EXPECT_EXIT(sm::calcGlobSM(), testing::ExitedWithCode(1), testing::StrEq(" calcGlobSM: no element routine bound\n"));
    EXPECT_EXIT(sm::addSmElem(1, 4, 2, 4, 1.0), testing::ExitedWithCode(1),
                testing::StrEq(" addSmElem: iFunc.EQ.4 .AND. jFunc.EQ.4\n"));
    // Corner (0,0,0) and corner (2,1,1) share no element.
    EXPECT_EXIT(sm::addSmElem(block.corner(2, 1, 1), 1, 1, 1, 1.0), testing::ExitedWithCode(1),
                testing::StrEq(" addSmElem: .NOT.isFind\n"));
    // Entries outside the stored part are dropped without a search.
    sm::addSmElem(1, 1, block.corner(2, 1, 1), 1, 1.0);
    // A velocity row in a pressure column: the coupling is stored only with the pressure as the
    // row.
    sm::addSmElem(1, 1, 1, 4, 1.0);
    // The stop is the last line of the log.
    const std::string log = testing_support::read_bytes(kalvix::solvers::solver_log_name);
    // The line was written by a child process into the shared directory. That it is still the last
    // one shows that the two dropped entries logged nothing.
    EXPECT_TRUE(log.ends_with("\n addSmElem: .NOT.isFind\n")) << log;
}

}  // namespace
