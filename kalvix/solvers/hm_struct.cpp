/*
 * Stores a symmetric sparse matrix by the lower triangles of its columns, sums element matrices
 * into it and multiplies with it. calcHmStruct fixes the pattern from the vertex graph in two
 * passes, counting and then filling, and sizes the value arrays to match. calcGlobHM then clears
 * the values and passes the bound routine's output through addElemToHm and addHmElem, which find
 * their place with find_entry. Everything lives in the one state behind hm_struct(), so the
 * structure must be built and a routine bound before assembly; getHmElem and mulMtrxH read the
 * result.
 */
#include "kalvix/solvers/hm_struct.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/codepage.hpp"
#include "platform/text_format.hpp"

#include <algorithm>
#include <cassert>

namespace kalvix::solvers::modHmStruct {

namespace {

// The position of row `row` in column `col`, 0 when the column holds none.
std::int32_t find_entry(const HmStructState& s, std::int32_t row, std::int32_t col)
{
    // hmCol(col + 1) ends the scan, so col may be at most vrtxCount; the extra last entry of hmCol
    // serves the last column.
    assert(col >= 1 && col <= s.vrtxCount);
    for (std::int32_t q = s.hmCol(col); q < s.hmCol(col + 1); ++q)
        if (s.hmRow(q) == row)
            return q;
    // Positions count from 1, which leaves 0 free to mean that the entry is not stored.
    return 0;
}

void log_count(std::string_view text, std::int64_t count)
{
    write_solver_log(platform::TextLine().a(platform::to_cp1251(text)).i(count, 10).str());
}

}  // namespace

HmStructState& hm_struct()
{
    static HmStructState state;
    return state;
}

void HmStructState::release()
{
    *this = HmStructState{};
}

void bind_element_heat(SparseElementRoutine routine)
{
    hm_struct().elementHeat = routine;
}

void calcHmStruct(std::int32_t feVrtxCount, std::int32_t feCount, std::int32_t vrtxCount,
                  const std::int32_t* feVrtxMap)
{
    open_solver_log();
    HmStructState& s = hm_struct();
    assert(feVrtxCount >= 1 && feCount >= 0 && vrtxCount >= 0);
    s.feVrtxCount = feVrtxCount;
    s.feCount = feCount;
    s.vrtxCount = vrtxCount;
    if (!feVrtxMap)
        STOP_MSG(".NOT.ASSOCIATED(feVrtxMap)");
    // The map keeps the caller's pointer, and addElemToHm reads through it at every assembly, so
    // the caller's array must outlive the structure.
    s.elements = ElementVertexMap{feVrtxCount, feCount, vrtxCount, feVrtxMap};

    log_count(" calcHmStruct: Число конечных элементов        =", feCount);
    log_count(" calcHmStruct: Число узлов в конечном элементе =", feVrtxCount);
    // The structure is scalar: it keeps no block size.
    log_count(" calcHmStruct: Размер блока матрицы жесткости  =", 0);
    log_count(" calcHmStruct: Полное число узлов              =", vrtxCount);

    // The vertex numbers become array indices from here on, so they are checked before the graph
    // is built from them.
    check_vertex_numbers(s.elements, " calcHmStruct");
    platform::Array1<std::int32_t> vgXAdj, vgAdjncy;
    build_vertex_graph(s.elements, VertexPressures{}, " calcHmStruct", vgXAdj, vgAdjncy);

    s.feMtrxSize = feVrtxCount;
    allocate_or_stop(s.feMtrx, static_cast<std::int64_t>(s.feMtrxSize) * s.feMtrxSize,
                     " calcHmStruct: Error ALLOCATE feMtrx");
    allocate_or_stop(s.feRhs, s.feMtrxSize, " calcHmStruct: Error ALLOCATE feRhs");
    s.vCount = vrtxCount;

    allocate_or_stop(s.hmCol, static_cast<std::int64_t>(vrtxCount) + 1, " calcHmStruct: Error ALLOCATE hmCol");
    // Counting pass: a column takes one place for its diagonal and one for each neighbour numbered
    // j or higher. One element with vertices 1 to 4 gives columns of 4, 3, 2 and 1 entries, so
    // hmCol becomes 1, 5, 8, 10, 11 and hmValCount 10.
    std::int32_t position = 1;
    for (std::int32_t j = 1; j <= vrtxCount; ++j) {
        s.hmCol(j) = position;
        ++position;
        for (std::int32_t q = vgXAdj(j); q < vgXAdj(j + 1); ++q)
            if (vgAdjncy(q) >= j)
                ++position;
    }
    s.hmCol(vrtxCount + 1) = position;
    s.hmValCount = position - 1;
    log_count(" calcHmStruct: Число ненулевых элементов в матрице жесткости =", s.hmValCount);

    allocate_or_stop(s.hmRow, s.hmValCount, " calcHmStruct: Error ALLOCATE hmRow");
    allocate_or_stop(s.heatMtrx, s.hmValCount, " calcHmStruct: Error ALLOCATE heatMtrx");
    allocate_or_stop(s.rhsValue, vrtxCount, " calcHmStruct: Error ALLOCATE rhsValue");
    // Filling pass: it must select neighbours by the same test as the counting pass, since hmPtr
    // runs on from column to column without being reset to hmCol(j).
    std::int32_t hmPtr = 1;
    for (std::int32_t j = 1; j <= vrtxCount; ++j) {
        s.hmRow(hmPtr++) = j;
        for (std::int32_t q = vgXAdj(j); q < vgXAdj(j + 1); ++q) {
            const std::int32_t u = vgAdjncy(q);
            if (u < j)
                continue;
            // Checked before the write, so that a column with more neighbours than were counted
            // stops the run instead of spilling into the next column.
            if (hmPtr > s.hmCol(j + 1) - 1)
                STOP_MSG(" calcHmStruct: hmPtr.GT.hmCol(j+1)-1");
            s.hmRow(hmPtr++) = u;
        }
    }
}

void calcGlobHM()
{
    HmStructState& s = hm_struct();
    if (!s.elementHeat.function)
        STOP_MSG(" calcGlobHM: no element routine bound");
    // addHmElem and addElemToHm only add, so without this clearing a second assembly would pile up
    // on the first.
    std::fill(s.heatMtrx.begin(), s.heatMtrx.end(), 0.0);
    std::fill(s.rhsValue.begin(), s.rhsValue.end(), 0.0);
    for (std::int32_t e = 1; e <= s.feCount; ++e) {
        s.elementHeat.function(s.elementHeat.context, e, s.feMtrx.data(), s.feRhs.data(), s.feMtrxSize);
        addElemToHm(e);
    }
}

void addElemToHm(std::int32_t e)
{
    HmStructState& s = hm_struct();
    const std::int32_t size = s.feMtrxSize;
    // All pairs of local nodes are offered and addHmElem drops those above the global diagonal.
    // With vertices 7 and 3 at local nodes 1 and 2, element entry (1,2) goes to (7,3) while (2,1),
    // meant for (3,7), is dropped, so a symmetric pair is counted once.
    for (std::int32_t i = 1; i <= size; ++i)
        for (std::int32_t j = 1; j <= size; ++j)
            addHmElem(s.elements.vertex(i, e), s.elements.vertex(j, e),
                      s.feMtrx(static_cast<std::ptrdiff_t>(j - 1) * size + i));
    for (std::int32_t i = 1; i <= size; ++i)
        s.rhsValue(s.elements.vertex(i, e)) += s.feRhs(i);
}

void addHmElem(std::int32_t row, std::int32_t col, double value)
{
    if (row < col)
        return;
    HmStructState& s = hm_struct();
    const std::int32_t q = find_entry(s, row, col);
    if (q == 0)
        STOP_MSG(" addHmElem: .NOT.isFind");
    s.heatMtrx(q) += value;
}

bool getHmElem(std::int32_t i, std::int32_t j, double& value)
{
    const HmStructState& s = hm_struct();
    value = 0.0;
    // Ordering the indices turns a request above the diagonal into its stored mirror entry: (3,7)
    // is looked up as row 7 of column 3.
    const std::int32_t q = find_entry(s, std::max(i, j), std::min(i, j));
    if (q == 0)
        return false;
    value = s.heatMtrx(q);
    return true;
}

void mulMtrxH(std::span<const double> x_, std::span<double> y_)
{
    const HmStructState& s = hm_struct();
    const platform::View1<const double> x(x_);
    const platform::View1<double> y(y_);
    // y is cleared before x is read, so the two must not overlap.
    for (std::int32_t j = 1; j <= s.vCount; ++j)
        y(j) = 0.0;
    for (std::int32_t j = 1; j <= s.vCount; ++j)
        for (std::int32_t q = s.hmCol(j); q < s.hmCol(j + 1); ++q) {
            const std::int32_t i = s.hmRow(q);
            const double h = s.heatMtrx(q);
            // An off-diagonal value stands for two matrix entries and is applied twice, the
            // diagonal once. For rows (2,1) and (1,3) and x = (1,2), column 1 gives y = (4,1) and
            // column 2 adds 6 to y(2), giving (4,7).
            if (i == j) {
                y(j) += h * x(j);
            } else {
                y(i) += h * x(j);
                y(j) += h * x(i);
            }
        }
}

}  // namespace kalvix::solvers::modHmStruct
