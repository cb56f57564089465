#include "kalvix/solvers/sparse_cholesky.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/array1.hpp"
#include "platform/fatal.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace kalvix::solvers {

using platform::View1;

namespace {

// The rows of a stretch of `count` subscripts from nzsub(sub) on (ascending,
// as every column's are) when they follow each other without a gap: the
// first row, else 0.  The dense trailing columns of a factor keep their rows
// in such runs, and there the loops below index the work vector directly, so
// that the entries go through two at a time in vector registers; every
// entry still takes the same operations in the same order, which gives the
// same bits.
std::int32_t run_start(const View1<const std::int32_t>& nzsub, std::int32_t sub, std::int32_t count)
{
    const std::int32_t first = nzsub(sub);
    return nzsub(sub + count - 1) - first == count - 1 ? first : 0;
}

// Two 64-bit reals, each lane rounded as the scalar operation rounds it.
using Pair = double __attribute__((vector_size(16)));

Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, const Pair& v) { std::memcpy(p, &v, sizeof v); }

// y[i] -= x[i] * a for i < count.
void subtract_scaled(double* y, const double* x, double a, std::int32_t count)
{
    const Pair av = {a, a};
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2)
        store(y + i, load(y + i) - load(x + i) * av);
    for (; i < count; ++i)
        y[i] -= x[i] * a;
}

// y[i] += x[i] * a for i < count.
void add_scaled(double* y, const double* x, double a, std::int32_t count)
{
    const Pair av = {a, a};
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2)
        store(y + i, load(y + i) + load(x + i) * av);
    for (; i < count; ++i)
        y[i] += x[i] * a;
}

// x[i] = (x[i] - t[i]) / pivot and t[i] = 0 for i < count.
void finish_column(double* x, double* t, double pivot, std::int32_t count)
{
    const Pair pv = {pivot, pivot};
    const Pair zero = {0.0, 0.0};
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        store(x + i, (load(x + i) - load(t + i)) / pv);
        store(t + i, zero);
    }
    for (; i < count; ++i) {
        x[i] = (x[i] - t[i]) / pivot;
        t[i] = 0.0;
    }
}

}  // namespace

void smbFct(std::int32_t n, std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy,
            std::span<const std::int32_t> perm, std::span<const std::int32_t> invPerm, std::span<std::int32_t> xLnz,
            std::int32_t& lnzCount, std::span<std::int32_t> xNzSub, std::span<std::int32_t> nzSub,
            std::int32_t& maxSub, std::span<std::int32_t> reachLink, std::span<std::int32_t> mergeLink,
            std::span<std::int32_t> marker, std::int32_t& flag)
{
    const View1 xadj(xAdj);
    const View1 adj(adjncy);
    const View1 order(perm);
    const View1 inverse(invPerm);
    const View1 xlnz(xLnz);
    const View1 xnzsub(xNzSub);
    const View1 nzsub(nzSub);
    const View1 reach(reachLink);
    const View1 merge(mergeLink);
    const View1 mark(marker);

    xlnz(1) = 1;
    if (n < 1) {
        lnzCount = 0;
        maxSub = 0;
        xnzsub(1) = 0;
        flag = 0;
        return;
    }
    // The subscripts stored last are nzSub(nzBegin .. nzEnd).
    std::int32_t nzBegin = 1, nzEnd = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        merge(k) = 0;
        mark(k) = 0;
    }
    const std::int32_t endMark = n + 1;

    for (std::int32_t k = 1; k <= n; ++k) {
        // The rows of column k are gathered as an ascending list linked through
        // reach(), from reach(k) to the end mark n + 1.
        std::int32_t knz = 0;
        const std::int32_t mrgk = merge(k);
        bool markFlag = false;
        mark(k) = mrgk != 0 ? mark(mrgk) : k;
        xnzsub(k) = nzEnd;
        const std::int32_t node = order(k);
        const std::int32_t first = xadj(node), last = xadj(node + 1) - 1;
        if (first <= last) {
            reach(k) = endMark;
            for (std::int32_t j = first; j <= last; ++j) {
                const std::int32_t nb = inverse(adj(j));
                if (nb <= k)
                    continue;
                std::int32_t m = k, next = reach(k);
                while (next <= nb) {
                    m = next;
                    next = reach(m);
                }
                ++knz;
                reach(m) = nb;
                reach(nb) = next;
                if (mark(nb) != mark(k))
                    markFlag = true;
            }

            bool stored = true;  // the column's rows stand in nzSub from xNzSub(k) on
            if (!markFlag && mrgk != 0 && merge(mrgk) == 0) {
                // Mass elimination: column k is column mrgk without its first row.
                xnzsub(k) = xnzsub(mrgk) + 1;
                knz = xlnz(mrgk + 1) - (xlnz(mrgk) + 1);
            } else {
                // Merge the structure of every earlier column that feeds k.
                std::int32_t lMax = 0;
                for (std::int32_t i = merge(k); i != 0; i = merge(i)) {
                    const std::int32_t inz = xlnz(i + 1) - (xlnz(i) + 1);
                    const std::int32_t from = xnzsub(i) + 1, to = xnzsub(i) + inz;
                    if (inz > lMax) {
                        lMax = inz;
                        xnzsub(k) = from;
                    }
                    std::int32_t next = k;
                    for (std::int32_t j = from; j <= to; ++j) {
                        const std::int32_t nb = nzsub(j);
                        std::int32_t m;
                        do {
                            m = next;
                            next = reach(m);
                        } while (next < nb);
                        if (next == nb)
                            continue;
                        ++knz;
                        reach(m) = nb;
                        reach(nb) = next;
                        next = nb;
                    }
                }
                // The rows are exactly those of the longest feeding column, or
                // the head of the list equals the tail of the subscripts stored
                // last: nothing new to store.
                stored = knz == lMax;
                if (!stored && nzBegin <= nzEnd) {
                    std::int32_t row = reach(k);
                    std::int32_t s = nzBegin;
                    while (s <= nzEnd && nzsub(s) < row)
                        ++s;
                    if (s <= nzEnd && nzsub(s) == row) {
                        xnzsub(k) = s;
                        std::int32_t j = s;
                        for (; j <= nzEnd; ++j) {
                            if (nzsub(j) != row)
                                break;
                            row = reach(row);
                            if (row > n) {
                                stored = true;
                                break;
                            }
                        }
                        if (!stored && j > nzEnd)
                            nzEnd = s - 1;  // the list goes on: store it whole from s
                    }
                }
                if (!stored) {
                    nzBegin = nzEnd + 1;
                    nzEnd += knz;
                    if (nzEnd > maxSub) {
                        flag = 1;
                        return;
                    }
                    std::int32_t row = k;
                    for (std::int32_t j = nzBegin; j <= nzEnd; ++j) {
                        row = reach(row);
                        if (row < 1 || row > n)
                            platform::fatal_stop("");
                        nzsub(j) = row;
                        mark(row) = k;
                    }
                    xnzsub(k) = nzBegin;
                    mark(k) = k;
                }
            }
            // Column k feeds the column of its first row.
            if (knz > 1) {
                const std::int32_t i = nzsub(xnzsub(k));
                merge(k) = merge(i);
                merge(i) = k;
            }
        }
        const std::int64_t end = static_cast<std::int64_t>(xlnz(k)) + knz;
        if (end > std::numeric_limits<std::int32_t>::max())
            STOP_MSG(" smbFct: more than 2147483647 entries in the factor");
        xlnz(k + 1) = static_cast<std::int32_t>(end);
    }
    lnzCount = xlnz(n) - 1;
    maxSub = xnzsub(n);
    xnzsub(n + 1) = xnzsub(n);
    flag = 0;
}

void gsFct(std::int32_t n, std::span<const std::int32_t> xLnz, std::span<double> lnz,
           std::span<const std::int32_t> xNzSub, std::span<const std::int32_t> nzSub, std::span<double> diag,
           std::span<std::int32_t> colLink, std::span<std::int32_t> colFirst, std::span<double> work,
           std::int32_t& iFlag)
{
    const View1 xlnz(xLnz);
    const View1 xnzsub(xNzSub);
    const View1 nzsub(nzSub);
    const View1 l(lnz);
    const View1 d(diag);
    const View1 link(colLink);
    const View1 firstOf(colFirst);
    const View1 temp(work);

    for (std::int32_t i = 1; i <= n; ++i) {
        link(i) = 0;
        temp(i) = 0.0;
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        // link(j) chains the earlier columns k with L(j,k) != 0 that have not
        // yet modified column j; firstOf(k) is the place of L(j,k) in lnz.
        double s = 0.0;
        std::int32_t nextK = link(j);
        while (nextK != 0) {
            const std::int32_t k = nextK;
            nextK = link(k);
            const std::int32_t kFirst = firstOf(k);
            const double ljk = l(kFirst);
            s += ljk * ljk;
            const std::int32_t from = kFirst + 1, to = xlnz(k + 1) - 1;
            if (to < from)
                continue;
            firstOf(k) = from;
            std::int32_t sub = xnzsub(k) + (kFirst - xlnz(k)) + 1;
            const std::int32_t row = nzsub(sub);
            link(k) = link(row);
            link(row) = k;
            const std::int32_t count = to - from + 1;
            if (run_start(nzsub, sub, count) != 0) {
                add_scaled(&temp(row), &l(from), ljk, count);
                continue;
            }
            for (std::int32_t ii = from; ii <= to; ++ii, ++sub)
                temp(nzsub(sub)) += l(ii) * ljk;
        }
        double pivot = d(j) - s;
        if (!(pivot > 0.0)) {
            iFlag = 1;
            return;
        }
        pivot = std::sqrt(pivot);
        d(j) = pivot;
        const std::int32_t from = xlnz(j), to = xlnz(j + 1) - 1;
        if (to < from)
            continue;
        firstOf(j) = from;
        std::int32_t sub = xnzsub(j);
        const std::int32_t row = nzsub(sub);
        link(j) = link(row);
        link(row) = j;
        const std::int32_t count = to - from + 1;
        if (run_start(nzsub, sub, count) != 0) {
            finish_column(&l(from), &temp(row), pivot, count);
            continue;
        }
        for (std::int32_t ii = from; ii <= to; ++ii, ++sub) {
            const std::int32_t r = nzsub(sub);
            l(ii) = (l(ii) - temp(r)) / pivot;
            temp(r) = 0.0;
        }
    }
    iFlag = 0;
}

void gsSlv(std::int32_t n, std::span<const std::int32_t> xLnz, std::span<const double> lnz,
           std::span<const std::int32_t> xNzSub, std::span<const std::int32_t> nzSub, std::span<const double> diag,
           std::span<double> rhs)
{
    const View1 xlnz(xLnz);
    const View1 xnzsub(xNzSub);
    const View1 nzsub(nzSub);
    const View1 l(lnz);
    const View1 d(diag);
    const View1 b(rhs);
    for (std::int32_t j = 1; j <= n; ++j) {
        const double t = b(j) / d(j);
        b(j) = t;
        std::int32_t sub = xnzsub(j);
        const std::int32_t count = xlnz(j + 1) - xlnz(j);
        if (count > 0 && run_start(nzsub, sub, count) != 0) {
            subtract_scaled(&b(nzsub(sub)), &l(xlnz(j)), t, count);
            continue;
        }
        for (std::int32_t ii = xlnz(j); ii < xlnz(j + 1); ++ii, ++sub)
            b(nzsub(sub)) -= l(ii) * t;
    }
    for (std::int32_t j = n; j >= 1; --j) {
        double s = b(j);
        std::int32_t sub = xnzsub(j);
        const std::int32_t count = xlnz(j + 1) - xlnz(j);
        if (count > 0 && run_start(nzsub, sub, count) != 0) {
            // A sum, in the order of the rows: kept one entry at a time.
            const double* const bj = &b(nzsub(sub));
            const double* const lj = &l(xlnz(j));
            for (std::int32_t i = 0; i < count; ++i)
                s -= lj[i] * bj[i];
        } else {
            for (std::int32_t ii = xlnz(j); ii < xlnz(j + 1); ++ii, ++sub)
                s -= l(ii) * b(nzsub(sub));
        }
        b(j) = s / d(j);
    }
}

// ---------------------------------------------------------------------------
// Quotient minimum-degree ordering.
//
// The elimination graph is held implicitly as a quotient graph in adjncy: an
// eliminated vertex stands for the supernode of the vertices eliminated into
// it, and its list names the uneliminated vertices it reaches.  A list that is
// too short continues in the storage of an absorbed supernode: an entry -v
// links to the list of v, and 0 ends a list.  degree(v) < 0 marks an
// eliminated vertex; marker(v) < 0 a vertex merged into another supernode (or
// absorbed), so that the search passes it by.

namespace {

// Visits the vertices in the list of the eliminated supernode `root`,
// following its links to the lists of the supernodes it absorbed.
template <class Visit>
void for_each_reached(const View1<const std::int32_t>& xadj, const View1<const std::int32_t>& adj, std::int32_t root,
                      Visit&& visit)
{
    std::int32_t list = root;
    for (std::int32_t j = xadj(list); j < xadj(list + 1);) {
        const std::int32_t v = adj(j);
        if (v < 0) {
            list = -v;
            j = xadj(list);
            continue;
        }
        if (v == 0)
            return;
        visit(v);
        ++j;
    }
}

}  // namespace

void qmdReach(std::int32_t root, std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy,
              std::span<const std::int32_t> degree, std::span<std::int32_t> marker, std::int32_t& reachSize,
              std::span<std::int32_t> reachSet, std::int32_t& neighbourhoodSize,
              std::span<std::int32_t> neighbourhood)
{
    const View1 xadj(xAdj);
    const View1 adj(adjncy);
    const View1 deg(degree);
    const View1 mark(marker);
    const View1 reach(reachSet);
    const View1 nbrhd(neighbourhood);
    neighbourhoodSize = 0;
    reachSize = 0;
    for (std::int32_t i = xadj(root); i < xadj(root + 1); ++i) {
        const std::int32_t nb = adj(i);
        if (nb == 0)
            return;
        if (mark(nb) != 0)
            continue;
        if (deg(nb) >= 0) {
            reach(++reachSize) = nb;
            mark(nb) = 1;
            continue;
        }
        // An eliminated supernode: what it reaches.
        mark(nb) = -1;
        nbrhd(++neighbourhoodSize) = nb;
        for_each_reached(xadj, adj, nb, [&](std::int32_t v) {
            if (mark(v) == 0) {
                reach(++reachSize) = v;
                mark(v) = 1;
            }
        });
    }
}

void qmdQuotient(std::int32_t root, std::span<const std::int32_t> xAdj, std::span<std::int32_t> adjncy,
                 std::span<const std::int32_t> marker, std::int32_t reachSize, std::span<const std::int32_t> reachSet,
                 std::span<const std::int32_t> neighbourhood)
{
    const View1 xadj(xAdj);
    const View1 adj(adjncy);
    const View1 mark(marker);
    const View1 reach(reachSet);
    const View1 nbrhd(neighbourhood);
    // Write the reach set into root's list, all but the last place of each
    // list holding vertices and the last linking to the next list: root's
    // own, then those of the absorbed supernodes.
    std::int32_t placed = 0, absorbed = 0, node = root, end = 0;
    while (end == 0) {
        const std::int32_t first = xadj(node), last = xadj(node + 1) - 2;
        for (std::int32_t j = first; j <= last; ++j) {
            adj(j) = reach(++placed);
            if (placed >= reachSize) {
                end = j + 1;
                break;
            }
        }
        if (end != 0)
            break;
        const std::int32_t link = adj(last + 1);
        if (link < 0) {
            node = -link;
        } else {
            node = nbrhd(++absorbed);
            adj(last + 1) = -node;
        }
    }
    adj(end) = 0;
    // Every vertex of the reach set gets root in place of its first absorbed
    // neighbour.
    for (std::int32_t i = 1; i <= reachSize; ++i) {
        const std::int32_t v = reach(i);
        if (mark(v) < 0)
            continue;
        for (std::int32_t j = xadj(v); j < xadj(v + 1); ++j)
            if (mark(adj(j)) < 0) {
                adj(j) = root;
                break;
            }
    }
}

void qmdMerge(std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy,
              std::span<std::int32_t> degree, std::span<std::int32_t> qSize, std::span<std::int32_t> qLink,
              std::span<std::int32_t> marker, std::int32_t deg0, std::int32_t neighbourhoodSize,
              std::span<const std::int32_t> neighbourhood, std::span<std::int32_t> reachSet,
              std::span<std::int32_t> overlap)
{
    const View1 xadj(xAdj);
    const View1 adj(adjncy);
    const View1 deg(degree);
    const View1 size(qSize);
    const View1 link(qLink);
    const View1 mark(marker);
    const View1 nbrhd(neighbourhood);
    const View1 reach(reachSet);
    const View1 ovrlp(overlap);
    const auto n = static_cast<std::int32_t>(marker.size());
    if (neighbourhoodSize <= 0)
        return;
    for (std::int32_t i = 1; i <= neighbourhoodSize; ++i)
        mark(nbrhd(i)) = 0;
    // The vertices of the given set have marker 1.
    for (std::int32_t inhd = 1; inhd <= neighbourhoodSize; ++inhd) {
        const std::int32_t root = nbrhd(inhd);
        mark(root) = -1;
        std::int32_t reachSize = 0, overlapSize = 0, deg1 = 0;
        // The reach set of this eliminated supernode and its intersection
        // with the given set.
        for_each_reached(xadj, adj, root, [&](std::int32_t v) {
            const std::int32_t m = mark(v);
            if (m == 0) {
                reach(++reachSize) = v;
                deg1 += size(v);
                mark(v) = 1;
            } else if (m == 1) {
                ovrlp(++overlapSize) = v;
                mark(v) = 2;
            }
        });
        // Vertices of the overlap with no neighbour outside the two sets are
        // indistinguishable: they merge into one supernode.
        std::int32_t head = 0, mergedSize = 0;
        for (std::int32_t iov = 1; iov <= overlapSize; ++iov) {
            const std::int32_t v = ovrlp(iov);
            bool outside = false;
            for (std::int32_t j = xadj(v); j < xadj(v + 1); ++j)
                if (mark(adj(j)) == 0) {
                    outside = true;
                    break;
                }
            if (outside) {
                mark(v) = 1;
                continue;
            }
            mergedSize += size(v);
            mark(v) = -1;
            std::int32_t last = v;
            for (std::int32_t steps = 0; link(last) > 0; ++steps) {
                if (steps > n)
                    platform::fatal_stop("");  // a chain of supernodes that closes on itself
                last = link(last);
            }
            link(last) = head;
            head = v;
        }
        if (head > 0) {
            size(head) = mergedSize;
            deg(head) = deg0 + deg1 - 1;
            mark(head) = 2;
        }
        mark(root) = 0;
        for (std::int32_t i = 1; i <= reachSize; ++i)
            mark(reach(i)) = 0;
    }
}

void qmdUpdate(std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy, std::int32_t nList,
               std::span<const std::int32_t> list, std::span<std::int32_t> degree, std::span<std::int32_t> qSize,
               std::span<std::int32_t> qLink, std::span<std::int32_t> marker, std::span<std::int32_t> reachSet,
               std::span<std::int32_t> neighbourhood)
{
    const View1 xadj(xAdj);
    const View1 adj(adjncy);
    const View1 lst(list);
    const View1 deg(degree);
    const View1 size(qSize);
    const View1 mark(marker);
    const View1 nbrhd(neighbourhood);
    if (nList <= 0)
        return;
    // The eliminated supernodes next to the list; deg0 counts the list.
    std::int32_t deg0 = 0, nhdSize = 0;
    for (std::int32_t il = 1; il <= nList; ++il) {
        const std::int32_t v = lst(il);
        deg0 += size(v);
        for (std::int32_t j = xadj(v); j < xadj(v + 1); ++j) {
            const std::int32_t nb = adj(j);
            if (mark(nb) != 0 || deg(nb) >= 0)
                continue;
            mark(nb) = -1;
            nbrhd(++nhdSize) = nb;
        }
    }
    if (nhdSize > 0)
        qmdMerge(xAdj, adjncy, degree, qSize, qLink, marker, deg0, nhdSize, neighbourhood, reachSet,
                 neighbourhood.subspan(static_cast<std::size_t>(nhdSize)));
    // New degrees of the vertices that were not merged.
    for (std::int32_t il = 1; il <= nList; ++il) {
        const std::int32_t v = lst(il);
        const std::int32_t m = mark(v);
        if (m > 1 || m < 0)
            continue;
        mark(v) = 2;
        std::int32_t reachSize = 0, nbrSize = 0;
        qmdReach(v, xAdj, adjncy, degree, marker, reachSize, reachSet, nbrSize, neighbourhood);
        const View1 reach(reachSet);
        std::int32_t deg1 = deg0;
        for (std::int32_t i = 1; i <= reachSize; ++i) {
            deg1 += size(reach(i));
            mark(reach(i)) = 0;
        }
        deg(v) = deg1 - 1;
        for (std::int32_t i = 1; i <= nbrSize; ++i)
            mark(nbrhd(i)) = 0;
    }
}

void qmdOrder(std::int32_t n, std::span<const std::int32_t> xAdj, std::span<std::int32_t> adjncy,
              std::span<std::int32_t> perm, std::span<std::int32_t> invPerm, std::span<std::int32_t> degree,
              std::span<std::int32_t> marker, std::span<std::int32_t> reachSet,
              std::span<std::int32_t> neighbourhood, std::span<std::int32_t> qSize, std::span<std::int32_t> qLink,
              std::int32_t& subscriptCount)
{
    const View1 xadj(xAdj);
    const View1 order(perm);
    const View1 inverse(invPerm);
    const View1 deg(degree);
    const View1 mark(marker);
    const View1 reach(reachSet);
    const View1 size(qSize);
    const View1 link(qLink);
    std::int32_t minDeg = n;
    subscriptCount = 0;
    for (std::int32_t v = 1; v <= n; ++v) {
        order(v) = v;
        inverse(v) = v;
        mark(v) = 0;
        size(v) = 1;
        link(v) = 0;
        deg(v) = xadj(v + 1) - xadj(v);
        if (deg(v) < minDeg)
            minDeg = deg(v);
    }
    std::int32_t num = 0;
    std::int32_t search = 1, threshold = minDeg;
    minDeg = n;
    while (num < n) {
        // Threshold search: the first vertex in the current order, from
        // `search` on, whose degree does not exceed the threshold; when there
        // is none, the threshold rises to the smallest degree met.
        if (num + 1 > search)
            search = num + 1;
        std::int32_t node = 0, j = search;
        for (; j <= n; ++j) {
            const std::int32_t v = order(j);
            if (mark(v) < 0)
                continue;
            if (deg(v) <= threshold) {
                node = v;
                break;
            }
            if (deg(v) < minDeg)
                minDeg = deg(v);
        }
        if (node == 0) {
            search = 1;
            threshold = minDeg;
            minDeg = n;
            continue;
        }
        search = j;
        subscriptCount += deg(node);
        mark(node) = 1;
        std::int32_t reachSize = 0, nbrSize = 0;
        qmdReach(node, xAdj, adjncy, degree, marker, reachSize, reachSet, nbrSize, neighbourhood);
        // Number node and the vertices indistinguishable from it.
        for (std::int32_t v = node; v > 0; v = link(v)) {
            ++num;
            const std::int32_t place = inverse(v), displaced = order(num);
            order(place) = displaced;
            inverse(displaced) = place;
            order(num) = v;
            inverse(v) = num;
            deg(v) = -1;
        }
        if (reachSize <= 0)
            continue;
        qmdUpdate(xAdj, adjncy, reachSize, reachSet, degree, qSize, qLink, marker,
                  reachSet.subspan(static_cast<std::size_t>(reachSize)),
                  neighbourhood.subspan(static_cast<std::size_t>(nbrSize)));
        // Reset the marks of the reach set and lower the threshold to a
        // smaller degree found there, searching again from that vertex.
        mark(node) = 0;
        for (std::int32_t i = 1; i <= reachSize; ++i) {
            const std::int32_t v = reach(i);
            if (mark(v) < 0)
                continue;
            mark(v) = 0;
            if (deg(v) < minDeg)
                minDeg = deg(v);
            if (deg(v) > threshold)
                continue;
            minDeg = threshold;
            threshold = deg(v);
            search = inverse(v);
        }
        if (nbrSize > 0)
            qmdQuotient(node, xAdj, adjncy, marker, reachSize, reachSet, neighbourhood);
    }
}

}  // namespace kalvix::solvers
