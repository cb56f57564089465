// Element order of a 3D grid: breadth-first levels from the narrowest root.
#include "kalvix/model/elem_order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <span>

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


// The level structures of up to 64 roots at once, one bit of a word per root:
// an element's word holds the roots that reached it, so a level's neighbour
// lists are read once for all the roots whose structures pass through it.
// Each root's width and stop are those of its own walk (LevelWalk::run): the
// level that adds no element ends it, and it stops at the end of the level in
// which its width reaches its limit.
class RootSearch {
public:
    static constexpr std::size_t batch = 64;
    struct Root {
        std::int32_t element = 0;
        std::int32_t limit = 0;
        std::int32_t width = 0;
    };

    explicit RootSearch(std::int32_t n)
        : reached_(static_cast<std::size_t>(n) + 1, 0), level_(static_cast<std::size_t>(n) + 1, 0),
          adding_(static_cast<std::size_t>(n) + 1, 0)
    {
    }

    void run(const ElementGraph& graph, std::span<Root> roots)
    {
        assert(roots.size() <= batch);
        std::uint64_t active = roots.size() == batch ? ~std::uint64_t{0} : (std::uint64_t{1} << roots.size()) - 1;
        level_list_.clear();
        for (std::size_t b = 0; b < roots.size(); ++b) {
            const std::int32_t e = roots[b].element;
            const auto ei = static_cast<std::size_t>(e);
            if (reached_[ei] == 0) {
                touched_.push_back(e);
                level_list_.push_back(e);
            }
            reached_[ei] |= std::uint64_t{1} << b;
            level_[ei] |= std::uint64_t{1} << b;
            roots[b].width = 0;
        }
        while (active != 0) {
            adding_list_.clear();
            for (std::int32_t e : level_list_) {
                const std::uint64_t from = level_[static_cast<std::size_t>(e)] & active;
                level_[static_cast<std::size_t>(e)] = 0;
                if (from == 0)
                    continue;
                for (std::int32_t u : graph.neighbours(e)) {
                    const auto ui = static_cast<std::size_t>(u);
                    const std::uint64_t fresh = from & ~reached_[ui] & ~adding_[ui];
                    if (fresh == 0)
                        continue;
                    if (adding_[ui] == 0)
                        adding_list_.push_back(u);
                    adding_[ui] |= fresh;
                }
            }
            std::array<std::int32_t, batch> added{};
            for (std::int32_t u : adding_list_) {
                const auto ui = static_cast<std::size_t>(u);
                if (reached_[ui] == 0)
                    touched_.push_back(u);
                reached_[ui] |= adding_[ui];
                level_[ui] = adding_[ui];
                for (std::uint64_t bits = adding_[ui]; bits != 0; bits &= bits - 1)
                    ++added[static_cast<std::size_t>(std::countr_zero(bits))];
                adding_[ui] = 0;
            }
            for (std::uint64_t bits = active; bits != 0; bits &= bits - 1) {
                const auto b = static_cast<std::size_t>(std::countr_zero(bits));
                Root& root = roots[b];
                root.width = std::max(root.width, added[b]);
                if (added[b] == 0 || root.width >= root.limit)
                    active &= ~(std::uint64_t{1} << b);
            }
            level_list_.swap(adding_list_);
        }
        for (std::int32_t e : level_list_)
            level_[static_cast<std::size_t>(e)] = 0;
        for (std::int32_t e : touched_)
            reached_[static_cast<std::size_t>(e)] = 0;
        touched_.clear();
    }

private:
    std::vector<std::uint64_t> reached_;  // roots whose structure numbered the element
    std::vector<std::uint64_t> level_;    // roots whose current level holds it
    std::vector<std::uint64_t> adding_;   // roots whose next level takes it
    std::vector<std::int32_t> level_list_, adding_list_, touched_;
};

// The narrowest root, the first of equal widths.  The roots go in number
// order, 64 at a time, each stopping when its width reaches the best width of
// the batches before: the root, its width and the order are those of walking
// every root in turn (the widest level met may be larger, a root of a batch
// stopping against an older bound).  Neighbouring numbers lie close together,
// so a batch's levels overlap, and the long walks from the grid's far ends,
// which no bound stops, share most of their lists.
std::int32_t narrowest_root(const ElementGraph& graph, std::int32_t& width, std::int32_t& widest)
{
    RootSearch search(graph.elemCount);
    std::int32_t best_width = no_limit;
    std::int32_t best_root = 1;
    widest = 0;
    std::array<RootSearch::Root, RootSearch::batch> roots;
    for (std::int32_t first = 1; first <= graph.elemCount; first += static_cast<std::int32_t>(RootSearch::batch)) {
        const auto count = std::min(RootSearch::batch, static_cast<std::size_t>(graph.elemCount - first + 1));
        for (std::size_t b = 0; b < count; ++b) {
            roots[b].element = first + static_cast<std::int32_t>(b);
            // An earlier root wins a tie: a width equal to the best stops.
            roots[b].limit = best_width;
        }
        search.run(graph, std::span(roots.data(), count));
        for (std::size_t b = 0; b < count; ++b) {
            widest = std::max(widest, roots[b].width);
            if (roots[b].width < best_width) {
                best_width = roots[b].width;
                best_root = roots[b].element;
            }
        }
    }
    width = best_width;
    return best_root;
}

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
    const std::int32_t root = narrowest_root(graph, minWidth, maxWidth);

    // The order from the root, then from the lowest element of every piece the
    // root does not reach.
    LevelWalk walk(ne);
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
