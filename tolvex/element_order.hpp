// Element order of the frontal solution.
//
// The frontal solver assembles the elements in the order of the connectivity,
// so that order decides the width of the front.  ELEM_ORDER renumbers the
// elements breadth-first over the corner-sharing neighbourhood, starting from
// the element whose search gives the narrowest largest level (the lowest element
// number on equal widths).  Only the rows of the connectivity move; their node
// numbers come out positive.
#pragma once

#include "platform/array1.hpp"

#include <cstdint>
#include <vector>

namespace tolvex {

// For every element the elements that share at least one corner node with it,
// in ascending element number.
using Neighbours = std::vector<std::vector<std::int32_t>>;  // index 0 unused

Neighbours corner_neighbours();

// Breadth-first numbering from element `start`: order(e) is the new number of
// element e (0 where the search does not get to), level_width the size of the
// largest level after the start.
int ORDER_FROM(int start, const Neighbours& neighbours, platform::Array1<std::int32_t>& order,
               int& level_width);

// Moves every element e to row order(e), storing absolute node numbers.
int APPLY_ORDER(const platform::Array1<std::int32_t>& order);

// Renumbers the elements of the pass.  A mesh that is not connected through
// element corners stops the process with a message.
void ELEM_ORDER();

}  // namespace tolvex
