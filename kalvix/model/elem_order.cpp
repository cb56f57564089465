// Element order of a 3D grid: breadth-first levels from the narrowest root.
#include "kalvix/model/elem_order.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>

namespace kalvix::model {

namespace {

constexpr std::int32_t no_limit = std::numeric_limits<std::int32_t>::max();

// Breadth-first numbering with its lists kept between runs: the queue holds
// the levels one after the other, and only the entries a run numbered are
// cleared after it, so that a run costs what it visits.
class LevelWalk {
public:
    explicit LevelWalk(std::int32_t n) : number_(static_cast<std::size_t>(n) + 1, 0)
    {
        queue_.reserve(static_cast<std::size_t>(n));
    }

    // Numbers from `start` on, the first number being `next`; returns the
    // width.  Stops at the end of the level in which the width reaches `limit`.
    std::int32_t run(const ElementGraph& graph, std::int32_t start, std::int32_t& next, std::int32_t limit)
    {
        std::size_t level_begin = queue_.size();
        queue_.push_back(start);
        number_[static_cast<std::size_t>(start)] = next++;
        std::int32_t width = 0;
        while (true) {
            const std::size_t level_end = queue_.size();
            for (std::size_t q = level_begin; q < level_end; ++q)
                for (std::int32_t u : graph.neighbours(queue_[q]))
                    if (number_[static_cast<std::size_t>(u)] == 0) {
                        number_[static_cast<std::size_t>(u)] = next++;
                        queue_.push_back(u);
                    }
            const auto added = static_cast<std::int32_t>(queue_.size() - level_end);
            if (added == 0)
                break;
            width = std::max(width, added);
            if (width >= limit)
                break;
            level_begin = level_end;
        }
        return width;
    }

    // Clears what the runs since the last clear numbered.
    void clear()
    {
        for (std::int32_t e : queue_)
            number_[static_cast<std::size_t>(e)] = 0;
        queue_.clear();
    }

    std::int32_t number(std::int32_t e) const { return number_[static_cast<std::size_t>(e)]; }

private:
    std::vector<std::int32_t> number_;
    std::vector<std::int32_t> queue_;
};

}  // namespace

ElementGraph element_graph(const Grid3D& g)
{
    const std::int32_t ne = g.elemCount;
    // Elements around each corner node.
    std::vector<std::int32_t> around_first(static_cast<std::size_t>(g.nodeCount) + 2, 0);
    for (std::int32_t e = 1; e <= ne; ++e)
        for (std::int32_t r = 1; r <= g.corners_of(e); ++r)
            ++around_first[static_cast<std::size_t>(g.node(r, e)) + 1];
    for (std::size_t i = 1; i < around_first.size(); ++i)
        around_first[i] += around_first[i - 1];
    std::vector<std::int32_t> around(static_cast<std::size_t>(around_first.back()));
    std::vector<std::int32_t> fill(around_first.begin(), around_first.end() - 1);
    for (std::int32_t e = 1; e <= ne; ++e)
        for (std::int32_t r = 1; r <= g.corners_of(e); ++r)
            around[static_cast<std::size_t>(fill[static_cast<std::size_t>(g.node(r, e))]++)] = e;

    ElementGraph graph;
    graph.elemCount = ne;
    graph.first.assign(static_cast<std::size_t>(ne) + 2, 0);
    std::vector<std::int32_t> seen(static_cast<std::size_t>(ne) + 1, 0);
    for (std::int32_t e = 1; e <= ne; ++e) {
        graph.first[static_cast<std::size_t>(e)] = static_cast<std::int32_t>(graph.adj.size());
        for (std::int32_t r = 1; r <= g.corners_of(e); ++r) {
            const auto node = static_cast<std::size_t>(g.node(r, e));
            for (std::int32_t k = around_first[node]; k < around_first[node + 1]; ++k) {
                const std::int32_t other = around[static_cast<std::size_t>(k)];
                if (other != e && seen[static_cast<std::size_t>(other)] != e) {
                    seen[static_cast<std::size_t>(other)] = e;
                    graph.adj.push_back(other);
                }
            }
        }
        std::sort(graph.adj.begin() + graph.first[static_cast<std::size_t>(e)], graph.adj.end());
    }
    graph.first[static_cast<std::size_t>(ne) + 1] = static_cast<std::int32_t>(graph.adj.size());
    return graph;
}

void LEVEL_STRUCT(std::int32_t start, const ElementGraph& graph, platform::Array1<std::int32_t>& number,
                  std::int32_t n, std::int32_t& width)
{
    LevelWalk walk(n);
    std::int32_t next = 1;
    width = walk.run(graph, start, next, no_limit);
    for (std::int32_t e = 1; e <= number.size(); ++e)
        number(e) = e <= n ? walk.number(e) : 0;
}

void ELEM_RENUMBER(Grid3D& g, const platform::Array1<std::int32_t>& number)
{
    platform::Matrix1<std::int32_t> conn(g.elemNodes, g.elemCount, 0);
    platform::Array1<std::int32_t> shape(g.elemCount, 0);
    std::vector<bool> taken(static_cast<std::size_t>(g.elemCount) + 1, false);
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const std::int32_t to = number(e);
        assert(to >= 1 && to <= g.elemCount && !taken[static_cast<std::size_t>(to)]);
        taken[static_cast<std::size_t>(to)] = true;
        for (std::int32_t r = 1; r <= g.elemNodes; ++r)
            conn(r, to) = g.conn(r, e);
        shape(to) = g.elemShape(e);
    }
    g.conn = std::move(conn);
    g.elemShape = std::move(shape);
}

void ELEM_NEIGHBOURS(Grid3D& g, std::int32_t& minWidth, std::int32_t& maxWidth)
{
    const std::int32_t ne = g.elemCount;
    minWidth = 0;
    maxWidth = 0;
    if (ne < 1)
        return;
    const ElementGraph graph = element_graph(g);
    LevelWalk walk(ne);
    std::int32_t best = 10000000;
    std::int32_t root = 1;
    for (std::int32_t r = 1; r <= ne; ++r) {
        std::int32_t next = 1;
        const std::int32_t w = walk.run(graph, r, next, best);
        walk.clear();
        if (w < best) {
            best = w;
            root = r;
        }
        maxWidth = std::max(maxWidth, w);
    }
    minWidth = best;

    // The order from the root, then from the lowest element of every piece the
    // root does not reach.
    std::int32_t next = 1;
    walk.run(graph, root, next, no_limit);
    for (std::int32_t e = 1; e <= ne && next <= ne; ++e)
        if (walk.number(e) == 0)
            walk.run(graph, e, next, no_limit);
    platform::Array1<std::int32_t> number(ne, 0);
    for (std::int32_t e = 1; e <= ne; ++e)
        number(e) = walk.number(e);
    ELEM_RENUMBER(g, number);
}

}  // namespace kalvix::model
