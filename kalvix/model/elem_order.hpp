// Element order of a 3D grid: breadth-first levels from the narrowest root.
//
// Two elements are neighbours when they share at least one corner node (6
// corners of a wedge, 4 of a tetrahedron); the element graph lists the
// neighbours of every element in ascending number, without the element itself.
// LEVEL_STRUCT numbers the elements breadth-first from a start element,
// visiting the neighbours of each element of a level in list order, and
// measures the width: the most elements one level adds (the start's own level
// not counted).  ELEM_NEIGHBOURS takes as root the first element whose width
// is smallest and renumbers the grid in breadth-first order from it, so the
// root becomes element 1.  Elements that the root does not reach (a grid of
// several pieces) follow, the numbering going on breadth-first from the
// lowest element not yet numbered.
//
// ELEM_NEIGHBOURS finds the neighbours through the elements around each corner
// node, and walks the roots 64 at a time, each word of a bit per root, stopping
// a level structure at the end of the level in which its width reaches the
// smallest width of the batches before (such a root can no longer win).
// Lists, root and order are those of the all-pairs search over every root.
#pragma once

#include "kalvix/model/mesh3d.hpp"
#include "platform/array1.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace kalvix::model {

struct ElementGraph {
    std::int32_t elemCount = 0;
    std::vector<std::int32_t> first;  // neighbours of e: adj[first[e] .. first[e + 1] - 1]
    std::vector<std::int32_t> adj;

    std::int32_t count(std::int32_t e) const
    {
        return first[static_cast<std::size_t>(e) + 1] - first[static_cast<std::size_t>(e)];
    }
    std::span<const std::int32_t> neighbours(std::int32_t e) const
    {
        return {adj.data() + first[static_cast<std::size_t>(e)], static_cast<std::size_t>(count(e))};
    }
};

// The element graph of a grid.
ElementGraph element_graph(const Grid3D& grid);

// Numbers the n elements breadth-first from `start` into `number` (written
// over its whole length, 0 for an element not reached) and sets `width`.
void LEVEL_STRUCT(std::int32_t start, const ElementGraph& graph, platform::Array1<std::int32_t>& number,
                  std::int32_t n, std::int32_t& width);

// Moves element e of the grid (its conn column and elemShape entry) to place
// number(e); `number` must be a permutation of 1..elemCount.
void ELEM_RENUMBER(Grid3D& grid, const platform::Array1<std::int32_t>& number);

// Renumbers the elements of the grid breadth-first from the narrowest root;
// minWidth is the root's width, maxWidth the largest width met in the search
// (a root whose structure stopped early counts with the width it reached, so
// this is the largest width over all roots only where no structure stopped).
void ELEM_NEIGHBOURS(Grid3D& grid, std::int32_t& minWidth, std::int32_t& maxWidth);

}  // namespace kalvix::model
