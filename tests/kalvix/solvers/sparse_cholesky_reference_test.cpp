// The sparse Cholesky routines against CHOLMOD, and the ordering against AMD.
#include "sparse_graphs.hpp"

#include <amd.h>
#include <cholmod.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using namespace sparse_tests;

// CHOLMOD's simplicial L L^T of the matrix of a graph, in the given
// numbering (no ordering, no postordering).
class CholmodFactor {
public:
    // Only fills the members; success is not checked here, so a caller has to ask ok() before
    // reading columns or solving.
    explicit CholmodFactor(const Graph& g) : n_(g.n)
    {
        cholmod_start(&common_);
        // With nmethods at 1 CHOLMOD tries method[0] alone, so the natural ordering is the one
        // used. Together with postorder off this keeps column j of L the column of vertex j, which
        // the entry by entry comparison needs.
        common_.nmethods = 1;
        common_.method[0].ordering = CHOLMOD_NATURAL;
        common_.postorder = false;
        // A simplicial factor keeps each column as plain row and value lists, the layout that
        // column() and diagonal() read; a supernodal one holds dense blocks instead.
        common_.supernodal = CHOLMOD_SIMPLICIAL;
        // Without this a simplicial factor is left as L D L^T with a unit diagonal, and neither
        // the diagonal nor the entries below it could be compared with L L^T.
        common_.final_ll = true;
        a_ = lower_triangle(g);
        l_ = cholmod_analyze(a_, &common_);
        cholmod_factorize(a_, l_, &common_);
    }
    ~CholmodFactor()
    {
        // The factor and the matrix are freed through common_, so cholmod_finish has to come last.
        cholmod_free_factor(&l_, &common_);
        cholmod_free_sparse(&a_, &common_);
        cholmod_finish(&common_);
    }
    // The object owns a_ and l_ as raw pointers; a copy would free them a second time.
    CholmodFactor(const CholmodFactor&) = delete;
    CholmodFactor& operator=(const CholmodFactor&) = delete;

    // On a pivot that is not positive CHOLMOD sets minor to the column where it failed, so minor
    // equal to n means that all columns were factorised.
    bool ok() const { return l_ && l_->is_ll && common_.status == CHOLMOD_OK && l_->minor == static_cast<std::size_t>(n_); }

    // Rows (1-based, ascending) and values of the strictly lower entries of
    // column j (1-based).
    std::vector<std::pair<std::int32_t, double>> column(std::int32_t j) const
    {
        const auto* p = static_cast<const int*>(l_->p);
        const auto* i = static_cast<const int*>(l_->i);
        // A column of a simplicial factor may have spare room behind its entries, so its end is
        // p[j - 1] + nz[j - 1] and not the start of the next column.
        const auto* nz = static_cast<const int*>(l_->nz);
        const auto* x = static_cast<const double*>(l_->x);
        std::vector<std::pair<std::int32_t, double>> entries;
        for (int q = p[j - 1]; q < p[j - 1] + nz[j - 1]; ++q)
            if (i[q] != j - 1)
                entries.emplace_back(i[q] + 1, x[q]);
        // Pairs sort by row first, which gives the ascending order the test walks through in step
        // with s.row().
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    double diagonal(std::int32_t j) const
    {
        const auto* p = static_cast<const int*>(l_->p);
        const auto* i = static_cast<const int*>(l_->i);
        const auto* x = static_cast<const double*>(l_->x);
        EXPECT_EQ(i[p[j - 1]], j - 1);  // the diagonal leads its column
        return x[p[j - 1]];
    }

    // Solves A x = b with both triangular factors, as CHOLMOD_A asks. It is not const because
    // CHOLMOD works in common_; the result is copied out before the dense vectors are freed.
    std::vector<double> solve(const std::vector<double>& b)
    {
        cholmod_dense* rhs = cholmod_allocate_dense(static_cast<std::size_t>(n_), 1, static_cast<std::size_t>(n_),
                                                    CHOLMOD_REAL, &common_);
        std::copy(b.begin(), b.end(), static_cast<double*>(rhs->x));
        cholmod_dense* x = cholmod_solve(CHOLMOD_A, l_, rhs, &common_);
        std::vector<double> out(static_cast<const double*>(x->x), static_cast<const double*>(x->x) + n_);
        cholmod_free_dense(&x, &common_);
        cholmod_free_dense(&rhs, &common_);
        return out;
    }

private:
    cholmod_sparse* lower_triangle(const Graph& g)
    {
        // Room for n diagonal entries and one entry per edge: an edge stands in the sets of both
        // its ends, but the test r > j below keeps it once.
        const std::size_t nnz = static_cast<std::size_t>(g.n + g.edges());
        // The two true flags promise sorted and packed columns, and the -1 says that only the
        // lower triangle of a symmetric matrix is stored.
        cholmod_sparse* a = cholmod_allocate_sparse(static_cast<std::size_t>(g.n), static_cast<std::size_t>(g.n), nnz,
                                                    true, true, -1, CHOLMOD_REAL, &common_);
        auto* p = static_cast<int*>(a->p);
        auto* i = static_cast<int*>(a->i);
        auto* x = static_cast<double*>(a->x);
        const std::vector<std::set<std::int32_t>> rows = g.sets();
        int q = 0;
        for (std::int32_t j = 1; j <= g.n; ++j) {
            p[j - 1] = q;
            // The diagonal goes first and the set then yields larger rows in ascending order, so
            // the column is sorted as promised above.
            i[q] = j - 1;
            x[q++] = sparse_tests::diagonal(g, j);
            for (const std::int32_t r : rows[static_cast<std::size_t>(j - 1)])
                if (r > j) {
                    i[q] = r - 1;
                    x[q++] = off_diagonal(r, j);
                }
        }
        // The closing pointer: the last column ends where p[n] says.
        p[g.n] = q;
        return a;
    }

    std::int32_t n_;
    cholmod_common common_{};
    cholmod_sparse* a_ = nullptr;
    cholmod_factor* l_ = nullptr;
};

std::vector<std::pair<std::string, Graph>> test_graphs()
{
    return {
        {"2D Laplacian 15 x 11", grid_graph(15, 11)},
        {"3D Laplacian 6 x 5 x 4", grid_graph(6, 5, 4)},
        {"random 300 / 900", random_graph(300, 900, 21)},
        {"random 500 / 600", random_graph(500, 600, 22)},
        {"random 120 / 1500", random_graph(120, 1500, 23)},
    };
}

TEST(SparseCholeskyReference, StructureValuesAndSolutionsOfCholmod)
{
    for (const auto& [name, g] : test_graphs()) {
        SCOPED_TRACE(name);
        // The identity order matches CHOLMOD's natural one, so column j means the same on both
        // sides.
        const Symbolic s = symbolic(g, identity(g.n));
        ASSERT_EQ(s.flag, 0);
        CholmodFactor reference(g);
        ASSERT_TRUE(reference.ok());

        Numeric f = load(g, s);
        factorise(g.n, s, f);
        ASSERT_EQ(f.iflag, 0);

        // The largest diagonal entry of L sets the scale for the tolerances on the factor, which
        // makes them relative to the size of the matrix.
        double largest = 0.0;
        for (std::int32_t j = 1; j <= g.n; ++j)
            largest = std::max(largest, std::abs(reference.diagonal(j)));
        std::int64_t entries = 0;
        for (std::int32_t j = 1; j <= g.n; ++j) {
            const auto column = reference.column(j);
            // An assertion that ends the test, since the loop below indexes CHOLMOD's column by
            // our count.
            ASSERT_EQ(s.column_count(j), static_cast<std::int32_t>(column.size())) << "column " << j;
            entries += s.column_count(j);
            for (std::int32_t t = 0; t < s.column_count(j); ++t) {
                ASSERT_EQ(s.row(j, t), column[static_cast<std::size_t>(t)].first) << "column " << j;
                // xlnz holds 1-based positions, so entry t of column j is at xlnz[j - 1] - 1 + t.
                // A start of 3 puts the first entry at index 2.
                EXPECT_NEAR(f.lnz[static_cast<std::size_t>(s.xlnz[static_cast<std::size_t>(j - 1)] - 1 + t)],
                            column[static_cast<std::size_t>(t)].second, 1e-12 * largest);
            }
            EXPECT_NEAR(f.diag[static_cast<std::size_t>(j - 1)], reference.diagonal(j), 1e-12 * largest);
        }
        EXPECT_EQ(s.lnz_count, entries);
        // The row lists share storage: fewer subscripts than entries.
        EXPECT_LT(s.max_sub, s.lnz_count);

        std::vector<double> b(static_cast<std::size_t>(g.n));
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = std::sin(1.0 + static_cast<double>(i));
        const std::vector<double> expected = reference.solve(b);
        // gsSlv overwrites b with the solution, so the reference solve above has to take the
        // right-hand side first.
        kalvix::solvers::gsSlv(g.n, s.xlnz, f.lnz, s.xnzsub, s.nzsub, f.diag, b);
        double scale = 0.0;
        for (const double v : expected)
            scale = std::max(scale, std::abs(v));
        for (std::size_t i = 0; i < b.size(); ++i)
            EXPECT_NEAR(b[i], expected[i], 1e-12 * scale) << i;
    }
}

TEST(SparseCholeskyReference, QuotientMinimumDegreeFillNearAmd)
{
    const std::vector<std::pair<std::string, Graph>> graphs = {
        {"2D Laplacian 40 x 40", grid_graph(40, 40)},
        {"3D Laplacian 10 x 10 x 10", grid_graph(10, 10, 10)},
        {"random 400 / 800", random_graph(400, 800, 31)},
        {"random 300 / 1200", random_graph(300, 1200, 32)},
    };
    for (const auto& [name, g] : graphs) {
        SCOPED_TRACE(name);
        const auto n = static_cast<std::size_t>(g.n);
        // qmdOrder gets a copy of the adjacency list as its working array; g itself is needed
        // again for the symbolic factorisations.
        std::vector<std::int32_t> perm(n), inv(n), adjncy = g.adjncy, degree(n), marker(n), reach(n), nbrhd(n),
            qsize(n), qlink(n);
        std::int32_t subscripts = 0;
        kalvix::solvers::qmdOrder(g.n, g.xadj, adjncy, perm, inv, degree, marker, reach, nbrhd, qsize, qlink,
                                  subscripts);

        // AMD on the same graph (0-based, both triangles).
        std::vector<std::int32_t> ap(n + 1, 0), ai, amd_perm(n);
        const std::vector<std::set<std::int32_t>> rows = g.sets();
        // The sets give ascending rows without duplicates. AMD would otherwise answer
        // AMD_OK_BUT_JUMBLED, which the assertion below does not accept.
        for (std::size_t v = 0; v < n; ++v) {
            for (const std::int32_t r : rows[v])
                ai.push_back(r - 1);
            ap[v + 1] = static_cast<std::int32_t>(ai.size());
        }
        double control[AMD_CONTROL], info[AMD_INFO];
        amd_defaults(control);
        ASSERT_EQ(amd_order(g.n, ap.data(), ai.data(), amd_perm.data(), control, info), AMD_OK);
        // AMD lists 0-based vertices in pivot order; adding 1 gives the numbering that symbolic()
        // takes, as in perm.
        for (std::int32_t& v : amd_perm)
            ++v;

        const Symbolic ours = symbolic(g, perm), theirs = symbolic(g, amd_perm);
        ASSERT_EQ(ours.flag, 0);
        ASSERT_EQ(theirs.flag, 0);
        // Both orderings are heuristics that break ties in their own way, so equal fill cannot be
        // expected. The bound allows 30 percent more: 13000 entries where AMD's order gives 10000.
        EXPECT_LE(ours.lnz_count, 1.3 * theirs.lnz_count) << ours.lnz_count << " against " << theirs.lnz_count;
    }
}

}  // namespace
