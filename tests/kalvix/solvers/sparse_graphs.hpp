// Graphs and symmetric positive-definite matrices for the tests of the sparse
// Cholesky routines, and the calls of those routines on them.
#pragma once

#include "kalvix/solvers/sparse_cholesky.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace sparse_tests {

// Adjacency structure with 1-based pointers and vertices.
struct Graph {
    // Vertices run from 1 to n, while every vector is indexed from 0, hence the many - 1 offsets.
    std::int32_t n = 0;
    // The neighbours of v sit at 1-based positions xadj[v-1] up to xadj[v] - 1 of adjncy. The path
    // 1-2-3 gives xadj {1, 2, 4, 5} and adjncy {2, 1, 3, 2}. The leading 1 lets the builders
    // append just the end of each row, and makes an empty graph valid.
    std::vector<std::int32_t> xadj{1};
    std::vector<std::int32_t> adjncy;

    std::int32_t degree(std::int32_t v) const { return xadj[static_cast<std::size_t>(v)] - xadj[static_cast<std::size_t>(v - 1)]; }
    // Each edge is stored in the rows of both its ends, so the entries are halved.
    std::int32_t edges() const { return static_cast<std::int32_t>(adjncy.size()) / 2; }

    // rows[v-1] holds the neighbours of v, and the lists come out ascending. Symmetry is not
    // checked; building the sets with connect provides it.
    static Graph from_sets(const std::vector<std::set<std::int32_t>>& rows)
    {
        Graph g;
        g.n = static_cast<std::int32_t>(rows.size());
        for (const auto& row : rows) {
            g.adjncy.insert(g.adjncy.end(), row.begin(), row.end());
            g.xadj.push_back(static_cast<std::int32_t>(g.adjncy.size()) + 1);
        }
        return g;
    }
    // Undoes from_sets and drops the order within a row, so shuffled graphs can be compared by
    // content.
    std::vector<std::set<std::int32_t>> sets() const
    {
        std::vector<std::set<std::int32_t>> rows(static_cast<std::size_t>(n));
        for (std::int32_t v = 1; v <= n; ++v)
            for (std::int32_t j = xadj[static_cast<std::size_t>(v - 1)]; j < xadj[static_cast<std::size_t>(v)]; ++j)
                rows[static_cast<std::size_t>(v - 1)].insert(adjncy[static_cast<std::size_t>(j - 1)]);
        return rows;
    }
};

// Repeating an edge changes nothing, as the rows are sets. Equal ends would put a vertex in its
// own row, so callers must pass a != b.
inline void connect(std::vector<std::set<std::int32_t>>& rows, std::int32_t a, std::int32_t b)
{
    rows[static_cast<std::size_t>(a - 1)].insert(b);
    rows[static_cast<std::size_t>(b - 1)].insert(a);
}

// The 5-point (2D) or 7-point (3D) Laplacian of a grid, numbered row by row.
inline Graph grid_graph(std::int32_t nx, std::int32_t ny, std::int32_t nz = 1)
{
    std::vector<std::set<std::int32_t>> rows(static_cast<std::size_t>(nx * ny * nz));
    // i runs fastest: with nx = 3 and ny = 2, id(2, 1, 0) = 1 + 2 + 3 * 1 = 6.
    auto id = [&](std::int32_t i, std::int32_t j, std::int32_t k) { return 1 + i + nx * (j + ny * k); };
    for (std::int32_t k = 0; k < nz; ++k)
        for (std::int32_t j = 0; j < ny; ++j)
            for (std::int32_t i = 0; i < nx; ++i) {
                // Linking only to the next point on each axis meets each edge once; connect adds
                // the reverse entry.
                if (i + 1 < nx)
                    connect(rows, id(i, j, k), id(i + 1, j, k));
                if (j + 1 < ny)
                    connect(rows, id(i, j, k), id(i, j + 1, k));
                if (k + 1 < nz)
                    connect(rows, id(i, j, k), id(i, j, k + 1));
            }
    return Graph::from_sets(rows);
}

// n vertices, about `edges` random edges; rows listed in a shuffled order so
// that nothing relies on sorted rows.
inline Graph random_graph(std::int32_t n, std::int32_t edges, std::uint32_t seed)
{
    // One generator draws the edges and then the shuffles, so changing the number of draws changes
    // all that follows. The distribution and std::shuffle may differ between standard libraries,
    // so a seed fixes the graph only within one of them.
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> vertex(1, n);
    std::vector<std::set<std::int32_t>> rows(static_cast<std::size_t>(n));
    for (std::int32_t e = 0; e < edges; ++e) {
        const std::int32_t a = vertex(random), b = vertex(random);
        // Self-loops are skipped and duplicates merge, so edges() can be less than requested.
        if (a != b)
            connect(rows, a, b);
    }
    Graph g;
    g.n = n;
    for (const auto& row : rows) {
        std::vector<std::int32_t> list(row.begin(), row.end());
        std::shuffle(list.begin(), list.end(), random);
        g.adjncy.insert(g.adjncy.end(), list.begin(), list.end());
        g.xadj.push_back(static_cast<std::int32_t>(g.adjncy.size()) + 1);
    }
    return g;
}

// Symmetric values on a graph: off-diagonal a(i,j) in [-1, 1] from the pair,
// diagonal the sum of the row's magnitudes plus a margin (diagonally
// dominant, so positive definite).
inline double off_diagonal(std::int32_t i, std::int32_t j)
{
    // Ordering the pair makes a(i,j) equal a(j,i) exactly, whichever end asks.
    const std::uint64_t lo = static_cast<std::uint64_t>(std::min(i, j)), hi = static_cast<std::uint64_t>(std::max(i, j));
    std::uint64_t h = lo * 0x9E3779B97F4A7C15ull ^ (hi + 0x632BE59BD9B4E019ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    // The remainder 0 to 2000 maps to steps of 0.001; 1000 gives 0.0, so an edge may carry a zero
    // value.
    return static_cast<double>(h % 2001) / 1000.0 - 1.0;
}

inline double diagonal(const Graph& g, std::int32_t i)
{
    // The margin runs from 1.0 (i = 7) to 1.6 (i = 6), so dominance is strict even for an isolated
    // vertex.
    double s = 1.0 + 0.1 * (i % 7);
    for (std::int32_t j = g.xadj[static_cast<std::size_t>(i - 1)]; j < g.xadj[static_cast<std::size_t>(i)]; ++j)
        s += std::abs(off_diagonal(i, g.adjncy[static_cast<std::size_t>(j - 1)]));
    return s;
}

inline std::vector<std::int32_t> identity(std::int32_t n)
{
    std::vector<std::int32_t> p(static_cast<std::size_t>(n));
    std::iota(p.begin(), p.end(), 1);
    return p;
}

// perm[k-1] is the vertex at position k, and the result gives the position of each vertex: {3, 1,
// 2} becomes {2, 3, 1}. perm must hold each of 1 to n once.
inline std::vector<std::int32_t> inverse_of(const std::vector<std::int32_t>& perm)
{
    std::vector<std::int32_t> inv(perm.size());
    for (std::size_t k = 0; k < perm.size(); ++k)
        inv[static_cast<std::size_t>(perm[k] - 1)] = static_cast<std::int32_t>(k) + 1;
    return inv;
}

// The outputs of smbFct.
struct Symbolic {
    // xlnz delimits the values of a column, while xnzsub gives where its row subscripts start in
    // nzsub. The two are separate so that columns can share subscripts.
    std::vector<std::int32_t> xlnz, xnzsub, nzsub;
    std::int32_t lnz_count = -1;
    std::int32_t max_sub = 0;  // subscripts in use after success
    std::int32_t flag = -1;

    std::int32_t column_count(std::int32_t j) const { return xlnz[static_cast<std::size_t>(j)] - xlnz[static_cast<std::size_t>(j - 1)]; }
    // Row of the t-th entry (from 0) of column j.
    std::int32_t row(std::int32_t j, std::int32_t t) const { return nzsub[static_cast<std::size_t>(xnzsub[static_cast<std::size_t>(j - 1)] + t - 1)]; }
    std::vector<std::int32_t> rows(std::int32_t j) const
    {
        std::vector<std::int32_t> r;
        for (std::int32_t t = 0; t < column_count(j); ++t)
            r.push_back(row(j, t));
        return r;
    }
};

inline Symbolic symbolic(const Graph& g, const std::vector<std::int32_t>& perm, std::int32_t capacity)
{
    Symbolic s;
    const auto n = static_cast<std::size_t>(g.n);
    // The extra pointer closes the last column: column_count(n) reads xlnz[n].
    s.xlnz.assign(n + 1, 0);
    s.xnzsub.assign(n + 1, 0);
    // A negative capacity gives an empty array here but still reaches smbFct unchanged through
    // max_sub.
    s.nzsub.assign(static_cast<std::size_t>(std::max(capacity, 0)), 0);
    std::vector<std::int32_t> reach(n), merge(n), marker(n);
    const std::vector<std::int32_t> inv = inverse_of(perm);
    s.max_sub = capacity;
    kalvix::solvers::smbFct(g.n, g.xadj, g.adjncy, perm, inv, s.xlnz, s.lnz_count, s.xnzsub, s.nzsub, s.max_sub,
                            reach, merge, marker, s.flag);
    return s;
}

// smbFct with room for a full factor.
inline Symbolic symbolic(const Graph& g, const std::vector<std::int32_t>& perm)
{
    // The strict lower triangle has n(n-1)/2 entries, 6 for n = 4; the minimum of 1 covers n = 1.
    return symbolic(g, perm, std::max<std::int32_t>(1, g.n * (g.n - 1) / 2));
}

// A numeric factor in the given numbering: the matrix of `g` loaded into the
// storage of `s`, then factorised.
struct Numeric {
    std::vector<double> diag, lnz;
    std::int32_t iflag = -1;
};

// Rows and columns of s are taken directly as vertices of g, with no permutation applied, so s
// must be built from g in its own order. s must also come from a successful smbFct call, as
// lnz_count sets the size here.
inline Numeric load(const Graph& g, const Symbolic& s)
{
    Numeric f;
    f.diag.resize(static_cast<std::size_t>(g.n));
    f.lnz.assign(static_cast<std::size_t>(s.lnz_count), 0.0);
    for (std::int32_t j = 1; j <= g.n; ++j) {
        f.diag[static_cast<std::size_t>(j - 1)] = diagonal(g, j);
        for (std::int32_t t = 0; t < s.column_count(j); ++t) {
            const std::int32_t i = s.row(j, t);
            const auto& row = g.adjncy;
            // A linear search, because the rows of g may be unsorted. A subscript that is not a
            // neighbour of j is fill and starts at 0.0.
            const bool edge = std::find(row.begin() + g.xadj[static_cast<std::size_t>(j - 1)] - 1,
                                        row.begin() + g.xadj[static_cast<std::size_t>(j)] - 1, i) !=
                              row.begin() + g.xadj[static_cast<std::size_t>(j)] - 1;
            f.lnz[static_cast<std::size_t>(s.xlnz[static_cast<std::size_t>(j - 1)] - 1 + t)] = edge ? off_diagonal(i, j) : 0.0;
        }
    }
    return f;
}

// f must come from load with the same s, since the positions in f.lnz are those of s.xlnz. Check
// f.iflag afterwards for the outcome.
inline void factorise(std::int32_t n, const Symbolic& s, Numeric& f)
{
    // Scratch space of one entry per column, dropped after the call.
    std::vector<std::int32_t> link(static_cast<std::size_t>(n)), first(static_cast<std::size_t>(n));
    std::vector<double> work(static_cast<std::size_t>(n));
    kalvix::solvers::gsFct(n, s.xlnz, f.lnz, s.xnzsub, s.nzsub, f.diag, link, first, work, f.iflag);
}

}  // namespace sparse_tests
