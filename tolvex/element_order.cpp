/*
 * Renumbers the elements of the pass in place so that breadth-first levels over shared corners
 * stay narrow. The corner neighbour lists are built once, a search is tried from each element, and
 * the winning search is repeated to fill the numbering that moves the connectivity rows. The
 * searches share one order array, which is both the result and the visited mark, so it holds only
 * the latest search.
 */
#include "tolvex/element_order.hpp"

#include "tolvex/exchange_file.hpp"
#include "tolvex/module_data.hpp"

#include "exchange/solver_file.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tolvex {

namespace {

// Breadth-first numbering as ORDER_FROM does it; gives up as soon as a level
// reaches `give_up` elements (such a start cannot win).  Returns the width.
int numbering(int start, const Neighbours& nb, platform::Array1<std::int32_t>& order,
              std::vector<std::int32_t>& current, std::vector<std::int32_t>& next, int give_up)
{
    // Zero marks an element as not yet reached, so marks of an earlier search must go first.
    std::fill(order.begin(), order.end(), 0);
    int width = 0;
    order(start) = 1;
    int number = 1;
    current.assign(1, start);
    for (;;) {
        next.clear();
        for (const std::int32_t e : current)
            for (const std::int32_t n : nb[static_cast<std::size_t>(e)])
                if (order(n) == 0) {
                    // Numbering at discovery keeps an element with several neighbours in the
                    // current level from being queued twice.
                    order(n) = ++number;
                    next.push_back(n);
                }
        width = std::max(width, static_cast<int>(next.size()));
        // The start itself is not counted: in a chain 1-2-3, starting at 1 gives levels {2}, {3}
        // and width 1, starting at 2 gives {1, 3} and width 2. After an early stop the order is
        // incomplete and only the width is of use.
        if (next.empty() || width >= give_up)
            return width;
        current.swap(next);
    }
}

}  // namespace

Neighbours corner_neighbours()
{
    const ModuleData& d = data();
    const int ne = d.sizes.ne;
    const int nn = d.sizes.nn;
    const auto& conn = d.f.elem_conn;

    // Elements at each corner node; two elements are neighbours when one of
    // them lists a corner of the other.
    std::vector<std::vector<std::int32_t>> at_node(static_cast<std::size_t>(nn) + 1);
    for (int e = 1; e <= ne; ++e)
        for (int k = 1; k <= 3; ++k)
            at_node[static_cast<std::size_t>(std::abs(conn(k, e)))].push_back(e);

    Neighbours nb(static_cast<std::size_t>(ne) + 1);
    for (int e = 1; e <= ne; ++e) {
        auto& list = nb[static_cast<std::size_t>(e)];
        for (int k = 1; k <= 3; ++k)
            for (const std::int32_t f : at_node[static_cast<std::size_t>(std::abs(conn(k, e)))])
                if (f != e)
                    list.push_back(f);
        // Two elements with a common edge meet at two corners and so list each other twice;
        // sorting brings the copies together for removal.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return nb;
}

int ORDER_FROM(int start, const Neighbours& neighbours, platform::Array1<std::int32_t>& order,
               int& level_width)
{
    std::vector<std::int32_t> current, next;
    // The largest int as limit keeps the search from stopping early, so every reachable element
    // gets its number.
    level_width = numbering(start, neighbours, order, current, next, 0x7fffffff);
    return 0;
}

int APPLY_ORDER(const platform::Array1<std::int32_t>& order)
{
    auto& conn = data().f.elem_conn;
    const int ne = static_cast<int>(conn.cols());
    // The rows go to a second matrix, since writing in place would overwrite rows not yet moved.
    // The order must be a permutation of 1..ne; a 0 left in it would index outside the matrix.
    platform::Matrix1<std::int32_t> moved(6, ne, 0);
    for (int e = 1; e <= ne; ++e)
        for (int k = 1; k <= 6; ++k)
            moved(k, order(e)) = std::abs(conn(k, e));
    conn = std::move(moved);
    return 0;
}

void ELEM_ORDER()
{
    const int ne = data().sizes.ne;
    const Neighbours nb = corner_neighbours();
    platform::Array1<std::int32_t> order(ne, 0);
    std::vector<std::int32_t> current, next;

    int best = 10000000;
    int best_start = 1;
    for (int s = 1; s <= ne; ++s) {
        // A search whose width reaches the best so far cannot be taken (ties go
        // to the lower start), so it may stop there.
        const int width = numbering(s, nb, order, current, next, best);
        if (width < best) {
            best = width;
            best_start = s;
        }
    }

    int width = 0;
    // The array still holds the last trial, perhaps cut short, so the best start is searched again
    // in full.
    ORDER_FROM(best_start, nb, order, width);
    // A detached part can win with a small width, a lone element even with 0, so reachability is
    // tested before any row moves.
    for (int e = 1; e <= ne; ++e)
        if (order(e) == 0)
            platform::fatal_file(exchange::solver_file_name,
                                 "the mesh is not connected through element corners (element " +
                                     std::to_string(e) + " cannot be reached from element " +
                                     std::to_string(best_start) + ")");
    APPLY_ORDER(order);
}

}  // namespace tolvex
