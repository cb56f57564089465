/*
 * Runs the symbolic factorisation, the numeric factorisation and the triangular solve on tiny
 * matrices with known factors, then tests the minimum degree ordering on larger graphs. The
 * fixtures pass through the three stages in turn, each using the structure the one before it
 * produced. The ordering is judged without a stored answer: its permutation is replayed on an
 * explicit elimination graph and the degrees found there must explain the subscript count it
 * returns. Vertices, rows and positions are 1-based throughout, hence the many subtractions of 1
 * in the indexing.
 */
#include "sparse_graphs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sparse_tests;
using I = std::vector<std::int32_t>;
using D = std::vector<double>;

// The index arrays hold 1-based positions. xlnz has n + 1 entries, the last one closing the final
// column, and l_lnz lists the entries below the diagonal column by column.
struct FixtureCase {
    std::string name;
    Graph graph;
    D dense;  // n x n, row by row
    // Expected structure.
    I xlnz, xnzsub, nzsub;
    std::int32_t lnz_count;
    // Expected factor and a solve.
    D l_diag, l_lnz, b, x;
};

// An edge for each nonzero off the diagonal. The matrix has to be symmetric for the graph to be
// so.
Graph graph_of(const D& dense, std::int32_t n)
{
    std::vector<std::set<std::int32_t>> rows(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j)
            if (i != j && dense[static_cast<std::size_t>((i - 1) * n + j - 1)] != 0.0)
                rows[static_cast<std::size_t>(i - 1)].insert(j);
    return Graph::from_sets(rows);
}

std::vector<FixtureCase> fixtures()
{
    std::vector<FixtureCase> cases;
    // Column 1 has rows {2, 3} and column 2 has {3}, the tail of the same list, so xnzsub sends
    // column 2 to position 2 and three entries need only two subscripts.
    const D full = {4, 2, 2, 2, 5, 3, 2, 3, 6};  // L = [2; 1 2; 1 1 2]
    cases.push_back({"full 3 x 3", graph_of(full, 3), full, {1, 3, 4, 4}, {1, 2, 2, 2}, {2, 3}, 3,  //
                     {2, 2, 2}, {1, 1, 1}, {14, 21, 26}, {1, 2, 3}});
    // No row list is the tail of another except the empty last one, so here the three entries take
    // three subscripts.
    const D tri = {1, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2};  // L: ones on two diagonals
    cases.push_back({"tridiagonal 4", graph_of(tri, 4), tri, {1, 2, 3, 4, 4}, {1, 2, 3, 3, 3}, {2, 3, 4}, 3,  //
                     {1, 1, 1, 1}, {1, 1, 1}, {2, 4, 4, 3}, {1, 1, 1, 1}});
    // Nothing lies below the diagonal: no subscripts are needed, and the test skips its check with
    // one too few.
    const D diag = {4, 0, 0, 0, 9, 0, 0, 0, 16};
    cases.push_back({"diagonal", graph_of(diag, 3), diag, {1, 1, 1, 1}, {0, 0, 0, 0}, {}, 0,  //
                     {2, 3, 4}, {}, {8, 9, 16}, {2, 1, 1}});
    return cases;
}

TEST(SparseCholesky, HandCheckedFactorsAndSolves)
{
    for (const FixtureCase& c : fixtures()) {
        SCOPED_TRACE(c.name);
        const std::int32_t n = c.graph.n;
        const std::int32_t needed = static_cast<std::int32_t>(c.nzsub.size());

        // One subscript short of the need: flag 1; the exact number: done.
        if (needed > 0) {
            EXPECT_EQ(symbolic(c.graph, identity(n), needed - 1).flag, 1);
        }
        Symbolic s = symbolic(c.graph, identity(n), needed);
        ASSERT_EQ(s.flag, 0);
        EXPECT_EQ(s.xlnz, c.xlnz);
        EXPECT_EQ(s.xnzsub, c.xnzsub);
        EXPECT_EQ(I(s.nzsub.begin(), s.nzsub.begin() + needed), c.nzsub);
        EXPECT_EQ(s.lnz_count, c.lnz_count);
        EXPECT_EQ(s.max_sub, needed);

        Numeric f;
        f.diag.resize(static_cast<std::size_t>(n));
        // Starting from zero matters for fill: the positions come from the structure of L, and the
        // loop below copies a zero wherever the matrix has no entry.
        f.lnz.assign(static_cast<std::size_t>(s.lnz_count), 0.0);
        for (std::int32_t j = 1; j <= n; ++j) {
            f.diag[static_cast<std::size_t>(j - 1)] = c.dense[static_cast<std::size_t>((j - 1) * n + j - 1)];
            for (std::int32_t t = 0; t < s.column_count(j); ++t)
                f.lnz[static_cast<std::size_t>(s.xlnz[static_cast<std::size_t>(j - 1)] - 1 + t)] =
                    c.dense[static_cast<std::size_t>((s.row(j, t) - 1) * n + j - 1)];
        }
        factorise(n, s, f);
        EXPECT_EQ(f.iflag, 0);
        // Exact comparison is possible because the roots, products and quotients in these fixtures
        // are small whole numbers, which doubles hold without rounding.
        EXPECT_EQ(f.diag, c.l_diag);
        EXPECT_EQ(f.lnz, c.l_lnz);
        D x = c.b;
        kalvix::solvers::gsSlv(n, s.xlnz, f.lnz, s.xnzsub, s.nzsub, f.diag, x);
        EXPECT_EQ(x, c.x);
    }
}

TEST(SparseCholesky, NonPositivePivotStopsAfterTheColumnsBeforeIt)
{
    const D singular = {1, 1, 1, 1};
    const Graph g = graph_of(singular, 2);
    Symbolic s = symbolic(g, identity(2), 1);
    ASSERT_EQ(s.flag, 0);
    // After column 1 the second pivot is second - 1 * 1, that is 0, -0.5 and NaN. NaN fails every
    // ordered comparison, so a test for pivot <= 0 alone would let it through.
    for (const double second : {1.0, 0.5, std::nan("")}) {
        // The flag starts at -1, so the 1 expected below must have been written by factorise.
        Numeric f{{1.0, second}, {1.0}, -1};
        factorise(2, s, f);
        EXPECT_EQ(f.iflag, 1) << second;
        EXPECT_EQ(f.diag[0], 1.0);  // column 1 is done
        EXPECT_EQ(f.lnz[0], 1.0);
    }
}

TEST(SparseCholesky, EmptyGraphAndSingleVertex)
{
    Symbolic none = symbolic(Graph{}, {}, 0);
    EXPECT_EQ(none.flag, 0);
    EXPECT_EQ(none.lnz_count, 0);
    // Even without columns the closing entry of xlnz is there.
    EXPECT_EQ(none.xlnz, I{1});

    std::vector<std::set<std::int32_t>> one(1);
    Symbolic s = symbolic(Graph::from_sets(one), {1}, 0);
    EXPECT_EQ(s.flag, 0);
    EXPECT_EQ(s.xlnz, (I{1, 1}));
    EXPECT_EQ(s.max_sub, 0);
}

// ---------------------------------------------------------------------------
// The ordering.

// Degree of every vertex when it is eliminated in the order perm, on the
// explicit elimination graph.
I elimination_degrees(const Graph& g, const I& perm)
{
    // Works on a copy. Eliminating a vertex joins its neighbours to each other: on the path 1-2-3
    // the order 2, 1, 3 gives degrees 2, 1, 0, as removing 2 connects 1 and 3.
    std::vector<std::set<std::int32_t>> adj = g.sets();
    I degrees;
    for (const std::int32_t v : perm) {
        std::set<std::int32_t>& nv = adj[static_cast<std::size_t>(v - 1)];
        degrees.push_back(static_cast<std::int32_t>(nv.size()));
        for (const std::int32_t a : nv) {
            std::set<std::int32_t>& na = adj[static_cast<std::size_t>(a - 1)];
            // Neighbour a differs from v, so na is another set and nv stays unchanged while it is
            // being walked.
            na.erase(v);
            for (const std::int32_t b : nv)
                if (b != a)
                    na.insert(b);
        }
        nv.clear();
    }
    return degrees;
}

struct Ordering {
    I perm, inv, qlink;
    std::int32_t subscripts = -1;
};

Ordering qmd(const Graph& g)
{
    const auto n = static_cast<std::size_t>(g.n);
    Ordering o;
    o.perm.assign(n, 0);
    o.inv.assign(n, 0);
    o.qlink.assign(n, 0);
    // The list is copied because qmdOrder gets it as a working array, while the caller replays the
    // order on the intact graph.
    I adjncy = g.adjncy, degree(n), marker(n), reach(n), nbrhd(n), qsize(n);
    kalvix::solvers::qmdOrder(g.n, g.xadj, adjncy, o.perm, o.inv, degree, marker, reach, nbrhd, qsize, o.qlink,
                              o.subscripts);
    return o;
}

std::vector<std::set<std::int32_t>> star_of_cliques()
{
    // Three cliques of 5 joined at one hub, plus two isolated vertices.
    std::vector<std::set<std::int32_t>> rows(18);
    // The cliques take vertices 1 to 15, the hub is 16, and 17 and 18 stay without edges.
    for (int c = 0; c < 3; ++c)
        for (int a = 1; a <= 5; ++a) {
            connect(rows, 16, 5 * c + a);
            for (int b = a + 1; b <= 5; ++b)
                connect(rows, 5 * c + a, 5 * c + b);
        }
    return rows;
}

TEST(QuotientMinimumDegree, PermutationAndSubscriptCountOnTypicalGraphs)
{
    const std::vector<std::pair<std::string, Graph>> graphs = {
        {"2D grid 12 x 9", grid_graph(12, 9)},
        {"3D grid 5 x 4 x 6", grid_graph(5, 4, 6)},
        {"random 150 / 300", random_graph(150, 300, 3)},
        {"random 200 / 900", random_graph(200, 900, 4)},
        {"cliques at a hub, isolated vertices", Graph::from_sets(star_of_cliques())},
    };
    for (const auto& [name, g] : graphs) {
        SCOPED_TRACE(name);
        const Ordering o = qmd(g);
        I sorted = o.perm;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, identity(g.n));
        EXPECT_EQ(o.inv, inverse_of(o.perm));

        // The count sums the degree of the vertex chosen at each step; the
        // vertices numbered with it follow it in its qLink chain, and each of
        // them is eliminated with one neighbour fewer.
        const I degrees = elimination_degrees(g, o.perm);
        // A triangle numbered as one group has degrees 2, 1, 0 but adds only 2, the length of the
        // one row list its columns share.
        std::int64_t expected = 0;
        std::int32_t groups = 0;
        for (std::size_t k = 0; k < o.perm.size(); ++k) {
            // qLink is indexed by vertex, so the entry of the vertex before must name this one for
            // both to belong to one group.
            const bool follows = k > 0 && o.qlink[static_cast<std::size_t>(o.perm[k - 1] - 1)] == o.perm[k];
            if (follows) {
                EXPECT_EQ(degrees[k], degrees[k - 1] - 1) << "position " << k + 1;
            } else {
                expected += degrees[k];
                ++groups;
            }
        }
        EXPECT_EQ(o.subscripts, expected);
        // Of the graphs above only the 12 x 9 grid has 108 vertices.
        if (g.n == 108) {
            EXPECT_LT(groups, g.n);  // the grid merges indistinguishable vertices
        }
    }
}

TEST(QuotientMinimumDegree, FillFarBelowTheIdentityOnAGrid)
{
    const Graph g = grid_graph(30, 30);
    const Ordering o = qmd(g);
    // Both orders get the same limit of 40 subscripts per vertex, 36000 in all; too small a limit
    // would show as flag 1 in the assertions below.
    const Symbolic ordered = symbolic(g, o.perm, g.n * 40);
    const Symbolic natural = symbolic(g, identity(g.n), g.n * 40);
    ASSERT_EQ(ordered.flag, 0);
    ASSERT_EQ(natural.flag, 0);
    EXPECT_LT(ordered.lnz_count, natural.lnz_count / 2);
}

}  // namespace
