// The heat matrix structure (module modHmStruct).
//
// The global heat (conductivity) matrix of a 3D body in sparse form: one
// temperature per vertex (mesh node), so one value per stored entry, no
// pressure and no coupling.  calcHmStruct builds the storage from the element
// connectivity (the vertex graph of the stiffness structure, without
// pressure entries), calcGlobHM fills it element by element through the bound
// element routine, and the heat solver reads it back.
//
// Storage, one column per vertex j, lower triangle only (all 1-based):
//   hmCol(j) .. hmCol(j+1)-1   positions of column j: the diagonal (row j)
//                              first, then the rows u > j that share an
//                              element with j, ascending;
//   hmRow(q), heatMtrx(q)      row and value of position q;
//   rhsValue(v)                the right-hand side by vertex.
// A vertex that belongs to no element keeps only its diagonal, which stays
// 0.0 after assembly.
//
// The element routine (the step solution's element heat matrix) is bound by
// the caller with bind_element_heat: it clears and fills the element matrix
// (order x order, column by column, rows and columns by local node) and the
// element right-hand side.
//
// calcHmStruct opens the solver log "Corvel.log" and writes five lines there
// (element count, nodes per element, a block size of 0, node count, number
// of stored values; Cyrillic texts in code page 1251).  Fatal stops
// (STOP_MSG): ".NOT.ASSOCIATED(feVrtxMap)", " calcHmStruct: feVrtxMap(k,e)
// outside 1..vrtxCount, e =" with the element, the graph's messages
// (" createVrtxGraph: ..."), " calcHmStruct: hmPtr.GT.hmCol(j+1)-1",
// " addHmElem: .NOT.isFind", " calcGlobHM: no element routine bound", and for
// every array that cannot be created a line naming it (" calcHmStruct: Error
// ALLOCATE hmCol").
//
// The module holds one structure at a time (state in hm_struct(); release()
// returns to the empty state); nothing releases it at the end of a heat step.
// Not re-entrant.
#pragma once

#include "kalvix/solvers/vertex_graph.hpp"
#include "platform/array1.hpp"

#include <cstdint>
#include <span>

namespace kalvix::solvers::modHmStruct {

struct HmStructState {
    std::int32_t feVrtxCount = 0;  // vertices per element
    std::int32_t feCount = 0;
    std::int32_t vrtxCount = 0;
    std::int32_t vCount = 0;      // = vrtxCount: one temperature per vertex
    std::int32_t feMtrxSize = 0;  // = feVrtxCount
    std::int32_t hmValCount = 0;  // number of stored values

    // The caller's element-vertex map (feVrtxCount x feCount), not copied.
    ElementVertexMap elements;

    platform::Array1<std::int32_t> hmCol, hmRow;
    platform::Array1<double> heatMtrx, rhsValue;
    platform::Array1<double> feMtrx, feRhs;

    SparseElementRoutine elementHeat;

    // Releases everything: the state before the first build.
    void release();
};

HmStructState& hm_struct();

void bind_element_heat(SparseElementRoutine routine);

// Builds the structure.  feVrtxMap: feVrtxCount x feCount vertex numbers
// (local node by element, from 1), kept as a view while the structure is used.
void calcHmStruct(std::int32_t feVrtxCount, std::int32_t feCount, std::int32_t vrtxCount,
                  const std::int32_t* feVrtxMap);

// Assembly: clears heatMtrx and rhsValue, then adds every element in order.
void calcGlobHM();
void addElemToHm(std::int32_t e);
// Adds value to the entry (row, col) when row >= col; nothing above the
// diagonal.
void addHmElem(std::int32_t row, std::int32_t col, double value);
// Entry (i, j) of the symmetric matrix; false (value 0.0) when not stored.
bool getHmElem(std::int32_t i, std::int32_t j, double& value);
// y := H x (vCount values each).
void mulMtrxH(std::span<const double> x, std::span<double> y);

}  // namespace kalvix::solvers::modHmStruct
