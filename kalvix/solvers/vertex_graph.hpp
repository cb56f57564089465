// The element side of the sparse matrix structures: the caller's element-
// vertex map, the element routine that fills one element matrix, and the
// vertex graph (which vertices share an element) from which the stiffness
// structure (modSmStruct) and the heat structure (modHmStruct) build their
// columns.
//
// The graph is built in two steps, as both structures build it:
//   calcVrtxElemList   element chains: per vertex the elements that hold it,
//                      highest-numbered first (vrtxElemHead(v), then from
//                      element e, where v is local node k, vrtxElemNext(k, e));
//   createVrtxGraph    per vertex v the other vertices of its elements and, in
//                      the mixed problem, vrtxCount + p for their pressure
//                      vertices, each once, ascending: vgAdjncy(vgXAdj(v) ..
//                      vgXAdj(v+1)-1).
// Fatal stops (STOP_MSG): " createVrtxGraph: ALLOCATE  adjncy",
// " createVrtxGraph: ALLOCATE  vgAdjncy", " createVrtxGraph:
// vgXAdj(nVrtx+1).NE.vgXAdj(nVrtx)+eCount", and from check_vertex_numbers the
// caller's " calcSmStruct: feVrtxMap(k,e) outside 1..vrtxCount, e =".
#pragma once

#include "platform/array1.hpp"

#include <cstdint>
#include <string_view>

namespace kalvix::solvers {

// An element routine: function(context, element, em, rhs, order) clears and
// fills em (order x order, column by column) and rhs (order) for element
// `element` (from 1) in the structure's element-local numbering.
struct SparseElementRoutine {
    using Function = void (*)(void* context, std::int32_t element, double* em, double* rhs, std::int32_t order);
    Function function = nullptr;
    void* context = nullptr;
};

// The caller's map (feVrtxCount x feCount, local node by element, vertices
// from 1), seen, not copied.
struct ElementVertexMap {
    std::int32_t feVrtxCount = 0;
    std::int32_t feCount = 0;
    std::int32_t vrtxCount = 0;
    const std::int32_t* feVrtxMap = nullptr;

    std::int32_t vertex(std::int32_t k, std::int32_t e) const
    {
        return feVrtxMap[static_cast<std::ptrdiff_t>(e - 1) * feVrtxCount + (k - 1)];
    }
};

// The pressure vertices of the mixed problem: local nodes 1..fePVrtxCount of
// every element, numbered 1..pVrtxCount by pVrtxMap.  The default, none,
// gives the graph of the velocity or temperature vertices alone.
struct VertexPressures {
    std::int32_t fePVrtxCount = 0;
    std::int32_t pVrtxCount = 0;
    const platform::Matrix1<std::int32_t>* pVrtxMap = nullptr;
};

// The map indexes every vertex array of a build: a number outside the mesh
// would write outside them.  Stops with " <routine>: feVrtxMap(k,e) outside
// 1..vrtxCount, e =" naming the element and the local node.
void check_vertex_numbers(const ElementVertexMap& map, std::string_view routine);

void calcVrtxElemList(const ElementVertexMap& map, platform::Array1<std::int32_t>& vrtxElemHead,
                      platform::Matrix1<std::int32_t>& vrtxElemNext);
void createVrtxGraph(const ElementVertexMap& map, const VertexPressures& pressures,
                     const platform::Array1<std::int32_t>& vrtxElemHead,
                     const platform::Matrix1<std::int32_t>& vrtxElemNext, platform::Array1<std::int32_t>& vgXAdj,
                     platform::Array1<std::int32_t>& vgAdjncy);
void sortIntList(std::int32_t* list, std::int32_t n);

// Both steps, the chains created and released here (" <routine>: Error
// ALLOCATE vrtxElemHead" and the like when they cannot be).
void build_vertex_graph(const ElementVertexMap& map, const VertexPressures& pressures, std::string_view routine,
                        platform::Array1<std::int32_t>& vgXAdj, platform::Array1<std::int32_t>& vgAdjncy);

}  // namespace kalvix::solvers
