/*
 * Stores the lower triangle of a symmetric velocity-pressure system in blocks, column by column,
 * fills it element by element and multiplies vectors with its parts. calcSmStruct lays out the
 * blocks from the vertex graph; calcGlobSM then calls the bound element routine and adds each
 * element matrix to them. calcBTStruct and fillMtrxB copy the pressure rows into a matrix of their
 * own, which mulMtrxB, mulMtrxBT and getRowB use. Everything works on one state object, so the
 * order is structure, filling, pressure copy, products, and a new filling needs a new fillMtrxB.
 */
#include "kalvix/solvers/sm_struct.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/codepage.hpp"
#include "platform/text_format.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace kalvix::solvers::modSmStruct {

namespace {

// The iFunc or jFunc value that marks a pressure unknown; 1 to 3 are the velocity components.
constexpr std::int32_t pressure_function = 4;

// Value offset of the block with row identifier `row` in column `col`
// (stifMtrx(offset + 1) is its first value), or -1 when the column holds no
// such block.
std::int32_t find_block(const SmStructState& s, std::int32_t row, std::int32_t col)
{
    assert(col >= 1 && col <= s.vrtxCount);
    // Only the start of a column's values is stored, so the offset of a block is found by adding
    // up the blocks before it. For a column that starts at 18 with two velocity blocks and one
    // pressure block, the offsets are 18, 27 and 36.
    std::int32_t offset = s.smColLen(col);
    for (std::int32_t pos = s.smCol(col); pos < s.smCol(col + 1); ++pos) {
        const std::int32_t r = s.smRow(pos);
        if (r == row)
            return offset;
        // Row identifiers above vrtxCount are pressure rows, whose blocks are 1 x 3; the others
        // are 3 x 3.
        offset += r > s.vrtxCount ? 3 : 9;
    }
    return -1;
}

// Both addSmElem and the building of the offset table end here when a block is missing, so the
// message names addSmElem in either case.
std::int32_t find_block_or_stop(const SmStructState& s, std::int32_t row, std::int32_t col)
{
    const std::int32_t offset = find_block(s, row, col);
    if (offset < 0)
        STOP_MSG(" addSmElem: .NOT.isFind");
    return offset;
}

// The block offsets of element e (SmStructState::elemBlockOffset), the
// table of every element built at the first filling of a structure.
const std::int32_t* block_offsets(SmStructState& s, std::int32_t e)
{
    const std::int32_t nv = s.feVrtxCount, np = s.fePVrtxCount;
    const auto stride = static_cast<std::size_t>(nv + np) * static_cast<std::size_t>(nv);
    // The size tells whether the table exists. It could not tell two meshes of equal size apart,
    // which is why calcSmStruct clears the table at every build.
    if (s.elemBlockOffset.size() != stride * static_cast<std::size_t>(s.feCount)) {
        s.elemBlockOffset.assign(stride * static_cast<std::size_t>(s.feCount), -1);
        for (std::int32_t el = 1; el <= s.feCount; ++el) {
            std::int32_t* offset = s.elemBlockOffset.data() + stride * static_cast<std::size_t>(el - 1);
            // The table runs over the column vertices, and for each over nv velocity rows and then
            // np pressure rows. With nv = np = 4 an element takes 32 places; addElemToSm computes
            // its index from this same order.
            for (std::int32_t kc = 1; kc <= nv; ++kc) {
                const std::int32_t col = s.vertex(kc, el);
                for (std::int32_t r = 1; r <= nv; ++r) {
                    // A row vertex below the column vertex belongs to the upper triangle and gets
                    // -1; the pair with both vertices exchanged has the stored block.
                    const std::int32_t row = s.vertex(r, el);
                    *offset++ = row >= col ? find_block_or_stop(s, row, col) : -1;
                }
                // Pressure rows are numbered behind all vertices, so they always lie in the lower
                // triangle and need no comparison.
                for (std::int32_t kp = 1; kp <= np; ++kp)
                    *offset++ = find_block_or_stop(s, s.vrtxCount + s.pVrtxMap(kp, el), col);
            }
        }
    }
    assert(e >= 1 && e <= s.feCount);
    return s.elemBlockOffset.data() + stride * static_cast<std::size_t>(e - 1);
}

}  // namespace

SmStructState& sm_struct()
{
    static SmStructState state;
    return state;
}

// The bound element routine is part of the state and is reset too, so it has to be bound again
// before the next calcGlobSM. calcSmStruct leaves the binding alone.
void SmStructState::release()
{
    *this = SmStructState{};
}

void bind_element_stiffness(ElementStiffness routine)
{
    sm_struct().elementStiffness = routine;
}

// Goes over the vertex graph twice with the same filter: the first pass counts blocks and values
// to size the arrays, the second enters the row identifiers. The values stay zero until calcGlobSM
// fills them.
void calcSmStruct(std::int32_t feVrtxCount, std::int32_t fePVrtxCount, std::int32_t feCount, std::int32_t vrtxCount,
                  const std::int32_t* feVrtxMap, std::int32_t& pVrtxCount, std::span<const std::int32_t>& pVrtxList)
{
    open_solver_log();
    SmStructState& s = sm_struct();
    // The arrays of the previous build go first.
    s.pVrtxMap.clear();
    s.pVrtxList.clear();
    s.smCol.clear();
    s.smColLen.clear();
    s.smRow.clear();
    s.stifMtrx.clear();
    s.rhsValue.clear();
    s.elemBlockOffset.clear();

    assert(feVrtxCount >= 1 && fePVrtxCount >= 0 && fePVrtxCount <= feVrtxCount && feCount >= 0 && vrtxCount >= 0);
    s.feVrtxCount = feVrtxCount;
    s.fePVrtxCount = fePVrtxCount;
    s.feCount = feCount;
    s.vrtxCount = vrtxCount;
    if (!feVrtxMap)
        STOP_MSG(".NOT.ASSOCIATED(feVrtxMap)");
    s.feVrtxMap = feVrtxMap;
    // The numbers are checked before calcPressVrtxMap uses them as array indices.
    check_vertex_numbers(s.elements(), " calcSmStruct");

    if (fePVrtxCount >= 1) {
        create_or_stop([&] { s.pVrtxMap.assign(fePVrtxCount, feCount); }, " calcSmStruct: Error ALLOCATE pVrtxMap");
        calcPressVrtxMap();
    } else {
        s.pVrtxCount = 0;
    }
    pVrtxCount = s.pVrtxCount;
    // The caller receives a view of the state's array, not a copy; it ends with the next build or
    // release().
    pVrtxList = std::span<const std::int32_t>(s.pVrtxList.data(), static_cast<std::size_t>(s.pVrtxList.size()));

    build_vertex_graph(s.elements(), VertexPressures{fePVrtxCount, s.pVrtxCount, &s.pVrtxMap}, " calcSmStruct",
                       s.vgXAdj, s.vgAdjncy);

    // Three velocity components for each vertex plus the pressures: 4 vertices that all carry
    // pressure give 16 rows and a matrix of 256 values. Both work arrays are kept from the
    // previous build when this size is unchanged.
    s.feMtrxSize = 3 * feVrtxCount + fePVrtxCount;
    if (s.feRhs.size() != s.feMtrxSize) {
        allocate_or_stop(s.feMtrx, static_cast<std::int64_t>(s.feMtrxSize) * s.feMtrxSize,
                         " calcSmStruct: Error ALLOCATE feMtrx");
        allocate_or_stop(s.feRhs, s.feMtrxSize, " calcSmStruct: Error ALLOCATE feRhs");
    }
    s.vCount = 3 * vrtxCount;
    s.pCount = s.pVrtxCount;
    s.eqCount = s.vCount + s.pCount;

    allocate_or_stop(s.smCol, static_cast<std::int64_t>(vrtxCount) + 1, " calcSmStruct: Error ALLOCATE smCol");
    allocate_or_stop(s.smColLen, static_cast<std::int64_t>(vrtxCount) + 1, " calcSmStruct: Error ALLOCATE smColLen");
    // position counts blocks from 1 and becomes the index into smRow; values counts numbers from 0
    // and becomes the offset into stifMtrx. If column 1 holds its diagonal, one vertex neighbour
    // and one pressure, then smCol(2) = 4 and smColLen(2) = 9 + 9 + 3 = 21.
    std::int32_t position = 1;
    std::int64_t values = 0;
    for (std::int32_t j = 1; j <= vrtxCount; ++j) {
        s.smCol(j) = position;
        s.smColLen(j) = static_cast<std::int32_t>(values);
        ++position;
        values += 9;
        for (std::int32_t q = s.vgXAdj(j); q < s.vgXAdj(j + 1); ++q) {
            const std::int32_t u = s.vgAdjncy(q);
            // A neighbour with a smaller number has this pair in its own column. Pressure nodes
            // are numbered above vrtxCount and are never skipped.
            if (u < j)
                continue;
            ++position;
            values += u > vrtxCount ? 3 : 9;
        }
        // Tested after each column, so the narrowing at the start of the next column and behind
        // the loop cannot overflow.
        if (values > std::numeric_limits<std::int32_t>::max())
            STOP_MSG(" calcSmStruct: smValCount beyond 32 bits");
    }
    // The extra entry closes the last column, so loops can run to smCol(j + 1) for every j.
    s.smCol(vrtxCount + 1) = position;
    s.smColLen(vrtxCount + 1) = static_cast<std::int32_t>(values);
    s.smValCount = static_cast<std::int32_t>(values);

    write_solver_log(platform::TextLine()
                         .a(platform::to_cp1251(" calcSmStruct: Число ненулевых элементов в матрице жесткости ="))
                         .i(s.smValCount, 10)
                         .str());

    allocate_or_stop(s.smRow, static_cast<std::int64_t>(position) - 1, " calcSmStruct: Error ALLOCATE smRow");
    allocate_or_stop(s.stifMtrx, s.smValCount, " calcSmStruct: Error ALLOCATE stifMtrx");
    allocate_or_stop(s.rhsValue, s.eqCount, " calcSmStruct: Error ALLOCATE rhsValue");

    std::int32_t smPtr = 1;
    for (std::int32_t j = 1; j <= vrtxCount; ++j) {
        // The diagonal block comes first in its column. The neighbours follow in the order of the
        // graph, on which other routines rely: mulMtrxA needs the pressure rows last, getRowB
        // needs them ascending.
        s.smRow(smPtr++) = j;
        for (std::int32_t q = s.vgXAdj(j); q < s.vgXAdj(j + 1); ++q) {
            const std::int32_t u = s.vgAdjncy(q);
            if (u < j)
                continue;
            // Stops before a row is written into the range of the next column, which would mean
            // that the two passes disagree.
            if (smPtr > s.smCol(j + 1) - 1)
                STOP_MSG(" calcSmStruct: smPtr.GT.smCol(j+1)-1");
            s.smRow(smPtr++) = u;
        }
    }
    s.vgXAdj.clear();
    s.vgAdjncy.clear();
}

// Works in three steps: mark the vertices that carry pressure, number them, then translate the
// element lists. If vertices 2, 5 and 7 are marked, they get the pressure numbers 1, 2 and 3,
// whatever the order of the elements.
void calcPressVrtxMap()
{
    SmStructState& s = sm_struct();
    // number(v) is 0 for a vertex without pressure, -1 once it is marked and its pressure number
    // in the end. The zero start is needed, as the first loop counts a vertex only when it finds
    // 0.
    platform::Array1<std::int32_t> number;
    allocate_or_stop(number, s.vrtxCount, " calcPressVrtxMap: Error ALLOCATE work list");
    s.pVrtxCount = 0;
    for (std::int32_t e = 1; e <= s.feCount; ++e)
        for (std::int32_t k = 1; k <= s.fePVrtxCount; ++k) {
            // The pressure vertices are the first fePVrtxCount local vertices of an element.
            const std::int32_t v = s.vertex(k, e);
            if (number(v) == 0) {
                ++s.pVrtxCount;
                number(v) = -1;
            }
        }
    allocate_or_stop(s.pVrtxList, s.pVrtxCount, " calcPressVrtxMap: Error ALLOCATE pVrtxList");
    // Pressure numbers follow the ascending order of the vertices.
    std::int32_t i = 0;
    for (std::int32_t v = 1; v <= s.vrtxCount; ++v)
        if (number(v) != 0) {
            ++i;
            s.pVrtxList(i) = v;
            number(v) = i;
        }
    if (i != s.pVrtxCount)
        STOP_MSG(" calcPressVrtxMap: i.NE.pVrtxCount");
    for (std::int32_t e = 1; e <= s.feCount; ++e)
        for (std::int32_t k = 1; k <= s.fePVrtxCount; ++k)
            s.pVrtxMap(k, e) = number(s.vertex(k, e));
}

void calcGlobSM()
{
    SmStructState& s = sm_struct();
    if (!s.elementStiffness.function)
        STOP_MSG(" calcGlobSM: no element routine bound");
    // addElemToSm only adds, so values of an earlier filling must go first. The structure and the
    // table of block offsets stay as they are.
    std::fill(s.stifMtrx.begin(), s.stifMtrx.end(), 0.0);
    std::fill(s.rhsValue.begin(), s.rhsValue.end(), 0.0);
    for (std::int32_t e = 1; e <= s.feCount; ++e) {
        // feMtrx and feRhs are shared by all elements and not cleared in between, so the routine
        // has to set every value; one left over would be added again for the next element.
        s.elementStiffness.function(s.elementStiffness.context, e, s.feMtrx.data(), s.feRhs.data(), s.feMtrxSize);
        addElemToSm(e);
    }
}

void addElemToSm(std::int32_t e)
{
    SmStructState& s = sm_struct();
    const std::int32_t nv = s.feVrtxCount, np = s.fePVrtxCount, size = s.feMtrxSize;
    // Every entry goes where addSmElem puts it; the block of each pair of
    // local nodes is looked up once per structure instead of once per entry
    // and filling (block_offsets).
    const std::int32_t* const offset = block_offsets(s, e);
    const std::int32_t rows = nv + np;
    const double* em = s.feMtrx.data();
    double* values = s.stifMtrx.data();  // stifMtrx(offset + t) is values[offset + t - 1]
    for (std::int32_t i = 1; i <= size; ++i) {
        const bool pressureRow = i > 3 * nv;
        // Local unknowns are ordered by component, then by vertex, with the pressures last. With
        // nv = 4, i = 6 is component 2 of local vertex 2, and i = 14 is the second pressure, row 6
        // of the offset table.
        const std::int32_t ci = pressureRow ? pressure_function : (i - 1) / nv + 1;
        const std::int32_t ri = pressureRow ? i - 3 * nv + nv : i - (ci - 1) * nv;  // row of the offset table
        for (std::int32_t j = 1; j <= 3 * nv; ++j) {  // pressure columns never reach the matrix
            const std::int32_t cj = (j - 1) / nv + 1;
            const std::int32_t kj = j - (cj - 1) * nv;
            const std::int32_t off = offset[(kj - 1) * rows + ri - 1];
            // The entry lies in a block of the upper triangle. Dropping it loses nothing as long
            // as the element matrix is symmetric, because its mirror entry is added when i and j
            // change places.
            if (off < 0)
                continue;
            // The element matrix is stored by columns, whereas the blocks of stifMtrx are stored
            // by rows. With offset 27, component 2 of the row and 3 of the column, the value goes
            // to values[27 + 3 + 2].
            const double v = em[static_cast<std::ptrdiff_t>(j - 1) * size + (i - 1)];
            if (pressureRow)
                values[off + cj - 1] += v;
            else
                values[off + 3 * (ci - 1) + cj - 1] += v;
        }
        // The global right-hand side is ordered by vertex, then component, with the pressures
        // behind all velocities: component 2 of vertex 5 goes to 3 * 4 + 2 = 14. No row is left
        // out here, since the triangle matters only for the matrix.
        if (pressureRow)
            s.rhsValue(s.vCount + s.pVrtxMap(i - 3 * nv, e)) += s.feRhs(i);
        else
            s.rhsValue(3 * (s.vertex(ri, e) - 1) + ci) += s.feRhs(i);
    }
}

// Adds one entry by searching its block, where addElemToSm uses the prepared table. For a pressure
// unknown the vertex argument is the pressure number, not the number of the vertex in the mesh.
void addSmElem(std::int32_t iVrtx, std::int32_t iFunc, std::int32_t jVrtx, std::int32_t jFunc, double value)
{
    SmStructState& s = sm_struct();
    if (iFunc == pressure_function && jFunc == pressure_function)
        STOP_MSG(" addSmElem: iFunc.EQ.4 .AND. jFunc.EQ.4");
    if (jFunc == pressure_function)
        return;  // held as its transpose
    if (iFunc == pressure_function) {
        s.stifMtrx(find_block_or_stop(s, s.vrtxCount + iVrtx, jVrtx) + jFunc) += value;
        return;
    }
    // A diagonal block passes this test with all nine of its entries, so both halves of it are
    // filled.
    if (iVrtx < jVrtx)
        return;  // upper triangle
    s.stifMtrx(find_block_or_stop(s, iVrtx, jVrtx) + 3 * (iFunc - 1) + jFunc) += value;
}

bool getSmElem(std::int32_t iVrtx, std::int32_t iFunc, std::int32_t jVrtx, std::int32_t jFunc, double& value)
{
    const SmStructState& s = sm_struct();
    // Set before any return, so the caller gets 0.0 for an entry that the structure does not hold.
    value = 0.0;
    std::int32_t row = 0, col = 0, place = 0;
    if (iFunc == pressure_function && jFunc == pressure_function)
        return false;
    if (iFunc != pressure_function && jFunc != pressure_function) {
        // Only the mirror entry is stored, so vertex and component have to be exchanged together.
        // Vertex 2, component 1 against vertex 7, component 3 is read from row 7 of column 2 at
        // place 3 * 2 + 1 = 7.
        if (iVrtx < jVrtx) {
            std::swap(iVrtx, jVrtx);
            std::swap(iFunc, jFunc);
        }
        row = iVrtx;
        col = jVrtx;
        place = 3 * (iFunc - 1) + jFunc;
    } else if (jFunc == pressure_function) {
        // A pressure column is stored only as a pressure row, so the velocity vertex selects the
        // column and its component the place in the block.
        row = s.vrtxCount + jVrtx;
        col = iVrtx;
        place = iFunc;
    } else {
        row = s.vrtxCount + iVrtx;
        col = jVrtx;
        place = jFunc;
    }
    const std::int32_t offset = find_block(s, row, col);
    if (offset < 0)
        return false;
    value = s.stifMtrx(offset + place);
    return true;
}

// Copies the layout of the pressure rows out of the stiffness structure, first counting them for
// each column, then entering their pressure numbers. It has to run again after every calcSmStruct,
// which does not touch these arrays; the values come from fillMtrxB.
void calcBTStruct()
{
    SmStructState& s = sm_struct();
    s.mbCol.clear();
    allocate_or_stop(s.mbCol, static_cast<std::int64_t>(s.vrtxCount) + 1, " calcBTStruct: Error ALLOCATE mbCol");
    s.mbCol(1) = 1;
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        std::int32_t blocks = 0;
        for (std::int32_t pos = s.smCol(j); pos < s.smCol(j + 1); ++pos)
            if (s.smRow(pos) > s.vrtxCount)
                ++blocks;
        // Running pointers in the manner of smCol: columns with 2, 0 and 3 pressure blocks give 1,
        // 3, 3, 6 and nzCount = 5.
        s.mbCol(j + 1) = s.mbCol(j) + blocks;
    }
    s.nzCount = s.mbCol(s.vrtxCount + 1) - 1;
    s.mbRow.clear();
    s.mtrxB.clear();
    allocate_or_stop(s.mbRow, s.nzCount, " calcBTStruct: Error ALLOCATE mbRow");
    allocate_or_stop(s.mtrxB, 3 * static_cast<std::int64_t>(s.nzCount), " calcBTStruct: Error ALLOCATE mtrxB");
    std::int32_t mbPtr = 1;
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j)
        for (std::int32_t pos = s.smCol(j); pos < s.smCol(j + 1); ++pos)
            if (s.smRow(pos) > s.vrtxCount && mbPtr <= s.nzCount)
                s.mbRow(mbPtr++) = s.smRow(pos) - s.vrtxCount;
    if (mbPtr - 1 != s.nzCount)
        STOP_MSG(" calcBTStruct: mbPtr-1.NE.nzCount");
}

void fillMtrxB()
{
    SmStructState& s = sm_struct();
    // b is not reset between columns. The blocks are passed in the order in which calcBTStruct
    // numbered them, so block q fills mtrxB(3q - 2) to mtrxB(3q).
    std::int32_t b = 0;
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        std::int32_t offset = s.smColLen(j);
        for (std::int32_t pos = s.smCol(j); pos < s.smCol(j + 1); ++pos) {
            if (s.smRow(pos) <= s.vrtxCount) {
                // Velocity blocks are stepped over with their full nine values to keep the offset
                // in line with smRow.
                offset += 9;
                continue;
            }
            for (std::int32_t c = 1; c <= 3; ++c)
                s.mtrxB(++b) = s.stifMtrx(offset + c);
            offset += 3;
        }
    }
}

// Computes y = A x for the velocity part alone, using each stored block below the diagonal twice:
// as it stands for row u and transposed for row j.
void mulMtrxA(std::span<const double> x, std::span<double> y)
{
    const SmStructState& s = sm_struct();
    assert(static_cast<std::int32_t>(x.size()) >= s.vCount && static_cast<std::int32_t>(y.size()) >= s.vCount);
    // The rows of later columns receive sums before their own turn comes, so y has to start at
    // zero. It is cleared before x is read, so the two must not overlap.
    std::fill(y.begin(), y.begin() + s.vCount, 0.0);
    const std::int32_t* smRow = s.smRow.data();
    const double* const xv = x.data();
    double* const yv = y.data();
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        const std::int32_t first = s.smCol(j), end = s.smCol(j + 1);
        // The rows of column j other than its diagonal lie below it (u > j),
        // so y_j takes nothing else while the column is added up: its sums
        // are kept in registers and stored once, each in the order of the
        // blocks as before.
        const double xj0 = xv[3 * (j - 1)], xj1 = xv[3 * (j - 1) + 1], xj2 = xv[3 * (j - 1) + 2];
        double yj0 = yv[3 * (j - 1)], yj1 = yv[3 * (j - 1) + 1], yj2 = yv[3 * (j - 1) + 2];
        const double* m = s.stifMtrx.data() + s.smColLen(j);
        // The step of 9 fits only the velocity blocks; the loop leaves at the first pressure row,
        // before a shorter block could put m out of line.
        for (std::int32_t pos = first; pos < end; ++pos, m += 9) {
            const std::int32_t u = smRow[pos - 1];
            if (u > s.vrtxCount)
                break;  // the pressure rows follow the velocity rows
            // The block's values s(1..9) are m[0..8].
            if (u == j) {
                // The lower triangle serves both places of every pair.
                yj0 += m[0] * xj0 + m[3] * xj1 + m[6] * xj2;
                // m[1], m[2] and m[5] of the diagonal block are not read, so the product stays
                // symmetric even if the two halves differ by rounding.
                yj1 += m[3] * xj0 + m[4] * xj1 + m[7] * xj2;
                yj2 += m[6] * xj0 + m[7] * xj1 + m[8] * xj2;
                continue;
            }
            const double* xu = xv + 3 * (u - 1);
            double* yu = yv + 3 * (u - 1);
            const double xu0 = xu[0], xu1 = xu[1], xu2 = xu[2];
            yu[0] = yu[0] + m[0] * xj0 + m[1] * xj1 + m[2] * xj2;
            yu[1] = yu[1] + m[3] * xj0 + m[4] * xj1 + m[5] * xj2;
            yu[2] = yu[2] + m[6] * xj0 + m[7] * xj1 + m[8] * xj2;
            // The transposed block stands for the entries of row j right of the diagonal, which
            // are not stored.
            yj0 = yj0 + m[0] * xu0 + m[3] * xu1 + m[6] * xu2;
            yj1 = yj1 + m[1] * xu0 + m[4] * xu1 + m[7] * xu2;
            yj2 = yj2 + m[2] * xu0 + m[5] * xu1 + m[8] * xu2;
        }
        yv[3 * (j - 1)] = yj0;
        yv[3 * (j - 1) + 1] = yj1;
        yv[3 * (j - 1) + 2] = yj2;
    }
}

// Computes y = B x, one value for each pressure number, from the copy made by fillMtrxB. Column j
// scatters its contributions over several rows, so y is cleared first and added to.
void mulMtrxB(std::span<const double> x, std::span<double> y)
{
    const SmStructState& s = sm_struct();
    assert(static_cast<std::int32_t>(x.size()) >= s.vCount && static_cast<std::int32_t>(y.size()) >= s.pCount);
    std::fill(y.begin(), y.begin() + s.pCount, 0.0);
    const double* b = s.mtrxB.data();
    const std::int32_t* rows = s.mbRow.data();
    const std::int32_t* cols = s.mbCol.data();
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        // x_j read once: the stores into y cannot change it.
        const double x0 = x[3 * static_cast<std::size_t>(j - 1)], x1 = x[3 * static_cast<std::size_t>(j - 1) + 1],
                     x2 = x[3 * static_cast<std::size_t>(j - 1) + 2];
        // cols[j - 1] and cols[j] are mbCol(j) and mbCol(j + 1). The pointers count from 1, hence
        // the q - 1 in the accesses below.
        for (std::int32_t q = cols[j - 1]; q < cols[j]; ++q) {
            const double* bq = b + 3 * (q - 1);
            y[static_cast<std::size_t>(rows[q - 1] - 1)] += bq[0] * x0 + bq[1] * x1 + bq[2] * x2;
        }
    }
}

// Computes z = B^T y on the same arrays as mulMtrxB, but gathers instead of scattering: a vertex
// without pressure blocks gets zeros, and z needs no clearing.
void mulMtrxBT(std::span<const double> y, std::span<double> z)
{
    const SmStructState& s = sm_struct();
    assert(static_cast<std::int32_t>(y.size()) >= s.pCount && static_cast<std::int32_t>(z.size()) >= s.vCount);
    const double* b = s.mtrxB.data();
    const std::int32_t* rows = s.mbRow.data();
    const std::int32_t* cols = s.mbCol.data();
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        // z_j is the sum of column j alone: kept in registers from 0 on, its
        // terms taken in the order of the column, and stored once; the
        // columns fill every entry of z (vCount is 3 vrtxCount).
        double z0 = 0.0, z1 = 0.0, z2 = 0.0;
        for (std::int32_t q = cols[j - 1]; q < cols[j]; ++q) {
            const double* bq = b + 3 * (q - 1);
            const double yp = y[static_cast<std::size_t>(rows[q - 1] - 1)];
            z0 += bq[0] * yp;
            z1 += bq[1] * yp;
            z2 += bq[2] * yp;
        }
        z[3 * static_cast<std::size_t>(j - 1)] = z0;
        z[3 * static_cast<std::size_t>(j - 1) + 1] = z1;
        z[3 * static_cast<std::size_t>(j - 1) + 2] = z2;
    }
}

// Writes row p of B as a full vector of vCount values. The rows are stored by columns, so every
// column is searched for p; the search of a column ends at the first larger number, which is right
// only while mbRow ascends within it.
void getRowB(std::int32_t p, std::span<double> z)
{
    const SmStructState& s = sm_struct();
    assert(static_cast<std::int32_t>(z.size()) >= s.vCount);
    std::fill(z.begin(), z.begin() + s.vCount, 0.0);
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j)
        for (std::int32_t q = s.mbCol(j); q < s.mbCol(j + 1) && s.mbRow(q) <= p; ++q)
            if (s.mbRow(q) == p)
                for (int c = 0; c < 3; ++c)
                    z[static_cast<std::size_t>(3 * (j - 1) + c)] = s.mtrxB(3 * (q - 1) + c + 1);
}

}  // namespace kalvix::solvers::modSmStruct
