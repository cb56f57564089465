// The stiffness matrix structure of the mechanical problem (module modSmStruct).
//
// The global matrix of one calculation step, in a sparse block form built
// from the element connectivity before the step is solved, filled element by
// element at every nonlinear iteration, and multiplied with vectors by the
// solver modules (the mixed solver modICOVCG, the penalty solver).
//
// Vertices are the mesh nodes; a pressure vertex is a node at one of the
// first fePVrtxCount local positions of some element (the corners of the
// 15-node wedge), numbered in ascending node order.  Unknowns: velocity
// component c of vertex v is 3(v-1)+c, pressure number p is vCount+p.  In
// block form the matrix is K = [A B^T; B 0]: velocity block A (symmetric),
// pressure coupling B, no pressure-pressure block.
//
// Storage, one block column per vertex j, lower block triangle only:
//   smCol(j) .. smCol(j+1)-1   positions of the blocks of column j in smRow:
//                              the diagonal block first, then the velocity
//                              rows u > j ascending, then the pressure rows
//                              (identifier vrtxCount+p) ascending;
//   smColLen(j)                values stored before column j;
//   stifMtrx                   9 values per velocity block (row by row:
//                              K(3(u-1)+a, 3(j-1)+b) at 3(a-1)+b; the diagonal
//                              block holds both triangles), 3 per pressure
//                              block (K(vCount+p, 3(j-1)+b) at b);
//   rhsValue                   the right-hand side in the global numbering.
// B is also held by itself, block column by block column: mbCol, mbRow
// (pressure numbers), mtrxB (3 values per block), nzCount blocks.
//
// Element-local numbering of the element matrix (column by column, leading
// dimension feMtrxSize = 3 feVrtxCount + fePVrtxCount): unknown
// (c-1) feVrtxCount + k is component c of local node k, 3 feVrtxCount + k the
// pressure of local node k.  Only the lower block triangle, the full
// diagonal blocks and the pressure rows of the coupling reach stifMtrx; the
// velocity-row, pressure-column entries of an element are not read.
//
// The element routine (the step solution's element stiffness) is bound by the
// caller with bind_element_stiffness; calcGlobSM calls it once per element.
//
// Progress goes to the solver log "Corvel.log", which calcSmStruct opens.
// Fatal stops (STOP_MSG): ".NOT.ASSOCIATED(feVrtxMap)", " calcPressVrtxMap:
// i.NE.pVrtxCount", " createVrtxGraph: vgXAdj(nVrtx+1).NE.vgXAdj(nVrtx)+eCount",
// " calcSmStruct: smPtr.GT.smCol(j+1)-1", " addSmElem: iFunc.EQ.4 .AND.
// jFunc.EQ.4", " addSmElem: .NOT.isFind", " calcBTStruct: mbPtr-1.NE.nzCount",
// " calcSmStruct: feVrtxMap(k,e) outside 1..vrtxCount, e =" with the element,
// " calcSmStruct: smValCount beyond 32 bits", " calcGlobSM: no element
// routine bound", and for every array that cannot be created a line naming
// it (" calcSmStruct: Error ALLOCATE smCol").
//
// The module holds one structure at a time (state in sm_struct(); release()
// returns to the empty state).  Not re-entrant.
#pragma once

#include "kalvix/solvers/vertex_graph.hpp"
#include "platform/array1.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace kalvix::solvers::modSmStruct {

// The element stiffness routine (vertex_graph.hpp), in the element-local
// numbering above.
using ElementStiffness = SparseElementRoutine;

struct SmStructState {
    // Counts of the current structure.
    std::int32_t feVrtxCount = 0;   // vertices per element
    std::int32_t fePVrtxCount = 0;  // pressure vertices per element
    std::int32_t feCount = 0;
    std::int32_t vrtxCount = 0;
    std::int32_t pVrtxCount = 0;
    std::int32_t pCount = 0;  // = pVrtxCount, for the solver modules
    std::int32_t vCount = 0;  // 3 vrtxCount
    std::int32_t eqCount = 0;
    std::int32_t feMtrxSize = 0;
    std::int32_t smValCount = 0;

    // The caller's element-vertex map (feVrtxCount x feCount), not copied.
    const std::int32_t* feVrtxMap = nullptr;
    ElementVertexMap elements() const { return {feVrtxCount, feCount, vrtxCount, feVrtxMap}; }
    std::int32_t vertex(std::int32_t k, std::int32_t e) const { return elements().vertex(k, e); }

    platform::Matrix1<std::int32_t> pVrtxMap;  // fePVrtxCount x feCount: pressure number
    platform::Array1<std::int32_t> pVrtxList;  // pressure number -> vertex

    platform::Array1<std::int32_t> smCol, smRow, smColLen;
    platform::Array1<double> stifMtrx, rhsValue;
    platform::Array1<double> feMtrx, feRhs;
    // The place in stifMtrx of every block an element adds to, found once per
    // structure (cleared by calcSmStruct) for all the fillings of its step:
    // (feVrtxCount + fePVrtxCount) x feVrtxCount offsets per element, row r
    // (local node, or feVrtxCount + local pressure vertex) in the column of
    // local node kc at (e-1) stride + (kc-1) rows + (r-1); -1 above the
    // diagonal.
    std::vector<std::int32_t> elemBlockOffset;

    platform::Array1<std::int32_t> mbCol, mbRow;
    platform::Array1<double> mtrxB;
    std::int32_t nzCount = 0;

    // Temporary data of a build.
    platform::Array1<std::int32_t> vgXAdj, vgAdjncy;

    ElementStiffness elementStiffness;

    // Releases everything: the state before the first build.
    void release();
};

SmStructState& sm_struct();

void bind_element_stiffness(ElementStiffness routine);

// Builds the structure for the given mesh.  feVrtxMap is the caller's
// feVrtxCount x feCount connectivity (local node by element, nodes from 1);
// it must stay valid while the structure is used.  pVrtxCount receives the
// number of pressure vertices, pVrtxList a view of their ascending list.
void calcSmStruct(std::int32_t feVrtxCount, std::int32_t fePVrtxCount, std::int32_t feCount, std::int32_t vrtxCount,
                  const std::int32_t* feVrtxMap, std::int32_t& pVrtxCount, std::span<const std::int32_t>& pVrtxList);

// The steps of calcSmStruct, on the module state.
void calcPressVrtxMap();

// Assembly: clears stifMtrx and rhsValue, then adds every element in order.
void calcGlobSM();
void addElemToSm(std::int32_t e);
// Adds value to the entry (row vertex, function; column vertex, function)
// when it lies in the stored part.  Function 1..3 velocity, 4 pressure (the
// vertex argument is then the pressure number).
void addSmElem(std::int32_t iVrtx, std::int32_t iFunc, std::int32_t jVrtx, std::int32_t jFunc, double value);
// Entry of the symmetric K; false (value 0.0) when not stored.
bool getSmElem(std::int32_t iVrtx, std::int32_t iFunc, std::int32_t jVrtx, std::int32_t jFunc, double& value);

// The coupling B by itself.
void calcBTStruct();
void fillMtrxB();

// Products: y := A x (vCount), y := B x (pCount), z := B^T y (vCount), and
// z := row p of B.
void mulMtrxA(std::span<const double> x, std::span<double> y);
void mulMtrxB(std::span<const double> x, std::span<double> y);
void mulMtrxBT(std::span<const double> y, std::span<double> z);
void getRowB(std::int32_t p, std::span<double> z);

}  // namespace kalvix::solvers::modSmStruct
