/*
 * Solves the coupled velocity and pressure system by a preconditioned conjugate gradient iteration
 * that keeps the velocity on the constraint B u = g. solveIni does the work that depends on the
 * pattern alone: the graph of BTB, an elimination order and the factor's structure. solvSmEq then
 * assembles through prepare(), which inverts the 3 x 3 diagonal blocks of A and factorises BTB and
 * BHat, projects the starting velocity with scProdHB and iterates. Matrix, B blocks and right-hand
 * side come from sm_struct(), while factors and vectors stay in icovcg(). solveIni must therefore
 * precede the first solvSmEq, and projNullB needs the factor of BTB that prepare() leaves.
 */
#include "kalvix/solvers/icovcg.hpp"

#include "kalvix/solvers/sm_struct.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "kalvix/solvers/sparse_cholesky.hpp"
#include "platform/text_format.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kalvix::solvers::modICOVCG {

namespace {

using modSmStruct::sm_struct;
using platform::TextLine;

// Indexed by TimerSection: solveIni registers name t into timer[t], the handle start() and stop()
// use, so the order here must follow the enumeration.
constexpr const char* timer_names[timer_section_count] = {
    "modICOVCG: solve total", "modICOVCG: find press",  "modICOVCG: calcHMtrx",   "modICOVCG: factHMtrx",
    "modICOVCG: calcGlobSM",  "modICOVCG: fillMtrxA",   "modICOVCG: fillMtrxBTB", "modICOVCG: fillMtrxBHat"};

void start(TimerSection t)
{
    TIMER_START(icovcg().timer[t]);
}

void stop(TimerSection t)
{
    TIMER_STOP(icovcg().timer[t]);
}

// A view of the whole array without a copy: element k of the 1-based array is element k-1 of the
// span. Clearing or reallocating the array invalidates it.
template <class T>
std::span<T> all(platform::Array1<T>& a)
{
    return {a.data(), static_cast<std::size_t>(a.size())};
}

template <class T>
std::span<const T> all(const platform::Array1<T>& a)
{
    return {a.data(), static_cast<std::size_t>(a.size())};
}

// b_k: the three values of B block k.
const double* b_values(std::int32_t k)
{
    return sm_struct().mtrxB.data() + 3 * static_cast<std::ptrdiff_t>(k - 1);
}

// Position in lnz of row q of factor column p, searched forward from
// (lnzPtr, sub); stops with `message` when the column runs out.
void find_in_column(std::int32_t p, std::int32_t q, std::int32_t& lnzPtr, std::int32_t& sub, const char* message)
{
    // lnzPtr and sub advance together, one through the values and the other through the
    // subscripts, which have their own start per column in mbXNzSub. Only lnzPtr can tell the end
    // of the column. On success both stay on the match, so a caller that asks for ascending rows
    // walks the column once in total; a smaller row than the last would run into the stop.
    const IcovcgState& m = icovcg();
    while (true) {
        if (lnzPtr >= m.mbXLnz(p + 1))
            STOP_MSG(message);
        if (m.mbNzSub(sub) == q)
            return;
        ++lnzPtr;
        ++sub;
    }
}

// Factorises one pressure matrix in place; iFlag as gsFct.
std::int32_t factorise(platform::Array1<double>& lnz, platform::Array1<double>& diag, platform::Array1<std::int32_t>& link,
                       platform::Array1<std::int32_t>& first, platform::Array1<double>& work)
{
    // BTB and BHat couple the same pairs of pressures, those that share a vertex, so one symbolic
    // structure serves both; only lnz and diag differ. They hold the matrix on entry and its
    // factor afterwards, and must be filled again before another factorisation.
    IcovcgState& m = icovcg();
    std::int32_t iFlag = 0;
    gsFct(sm_struct().pCount, all(m.mbXLnz), all(lnz), all(m.mbXNzSub), all(m.mbNzSub), all(diag), all(link),
          all(first), all(work), iFlag);
    return iFlag;
}

void solve_with(const platform::Array1<double>& lnz, const platform::Array1<double>& diag, std::span<double> rhs)
{
    // The factor is in the order of places, the right-hand side in that of pressure numbers. With
    // mbPerm = (3,1,2) the work vector becomes (rhs3, rhs1, rhs2), and after the solve its first
    // value goes back to rhs3. The solution replaces rhs. mbWork is shared by all solves, so rhs
    // must not be mbWork itself.
    IcovcgState& m = icovcg();
    const std::int32_t pCount = sm_struct().pCount;
    double* t = m.mbWork.data();
    for (std::int32_t k = 1; k <= pCount; ++k)
        t[k - 1] = rhs[static_cast<std::size_t>(m.mbPerm(k) - 1)];
    gsSlv(pCount, all(m.mbXLnz), all(lnz), all(m.mbXNzSub), all(m.mbNzSub), all(diag), all(m.mbWork));
    for (std::int32_t k = 1; k <= pCount; ++k)
        rhs[static_cast<std::size_t>(m.mbPerm(k) - 1)] = t[k - 1];
}

// The B blocks of vertex j in the order of their pressures' places in the
// factor: (place, block) pairs in `entries`, ascending by place.
void ordered_column(std::int32_t j, std::vector<std::pair<std::int32_t, std::int32_t>>& entries)
{
    const IcovcgState& m = icovcg();
    const auto& s = sm_struct();
    entries.clear();
    // The rows of a B column ascend by pressure number, but their places in the factor need not,
    // hence the sort. find_in_column depends on this ascending order.
    for (std::int32_t k = s.mbCol(j); k < s.mbCol(j + 1); ++k)
        entries.emplace_back(m.mbInvPerm(s.mbRow(k)), k);
    std::sort(entries.begin(), entries.end());
}

}  // namespace

IcovcgState& icovcg()
{
    static IcovcgState state;
    return state;
}

void IcovcgState::release()
{
    *this = IcovcgState{};
}

// ---------------------------------------------------------------------------
// Set-up.

std::int32_t next_subscript_capacity(std::int32_t capacity, std::int32_t pCount)
{
    // A full factor needs pCount (pCount - 1) / 2 subscripts at most.
    const std::int64_t full = static_cast<std::int64_t>(pCount) * (pCount - 1) / 2;
    // Reaching this with room for a full factor means that more space cannot help, so the doubling
    // ends here instead of looping.
    if (capacity >= full)
        STOP_MSG(" solveIni: smbFct needs more subscripts than a full factor");
    // Doubled in 64 bits so that the product cannot overflow, then capped at the full factor. For
    // pCount = 10 the full factor has 45 subscripts, and the capacities tried are 10, 20, 40 and
    // 45.
    const std::int64_t next = std::min<std::int64_t>(2 * static_cast<std::int64_t>(capacity), full);
    if (next > std::numeric_limits<std::int32_t>::max())
        STOP_MSG(TextLine().a(" solveIni: mbMaxSub =").i(next, 20).a(" beyond 32 bits").str());
    return static_cast<std::int32_t>(next);
}

// Prepares everything that depends on the pattern and not on the values. It builds the graph of
// BTB, computes a minimum-degree order, runs the symbolic factorisation for both candidate orders
// and leaves the structure of the chosen one in the state. It must run again whenever the mesh or
// the pressure numbering changes, because later solutions reuse the order and structure unchecked.
std::int32_t solveIni()
{
    IcovcgState& m = icovcg();
    const auto& s = sm_struct();
    // A handle of 0 marks a timer not yet registered, so repeated set-ups keep the timers they
    // have.
    for (std::size_t t = 0; t < timer_section_count; ++t)
        if (m.timer[t] == 0)
            TIMER_REGISTER(timer_names[t], m.timer[t]);
    const std::int32_t pCount = s.pCount;
    if (pCount == 0)
        STOP_MSG(" : pCount.EQ.0");
    m.maDiag.clear();
    // Emptying the copy of B makes the next prepare() factorise BTB afresh. The kept factor
    // belongs to the previous order and structure, even if the values of B turn out equal.
    m.mbFactoredB.clear();
    allocate_or_stop(m.maDiag, 9 * static_cast<std::int64_t>(s.vrtxCount), " modICOVCG, initICOVCG: Error ALLOCATE maDiag");
    modSmStruct::calcBTStruct();
    write_solver_log(TextLine().a(" solveIni: pCount =").i(pCount, 10).str());
    createBTBGraph();

    // The places of the pressures in the factor: the minimum-degree order of
    // the graph of BTB or the mesh's own numbering, whichever factor holds
    // fewer entries (the factorisations of every solution and the solve of
    // every iteration follow them).  On the round bar the minimum-degree
    // order's factor holds 0.75 million entries against 2.0; on the quarter
    // of a bar through two dies, whose numbering runs along its length, the
    // mesh's numbering's 3.8 million against 5.1.
    m.mbPerm.clear();
    m.mbInvPerm.clear();
    m.mbWork.clear();
    allocate_or_stop(m.mbPerm, pCount, " solveIni: Error ALLOCATE perm");
    allocate_or_stop(m.mbInvPerm, pCount, " solveIni: Error ALLOCATE invPerm");
    allocate_or_stop(m.mbWork, pCount, " solveIni: Error ALLOCATE mbWork");
    platform::Array1<std::int32_t> minimumDegree, minimumDegreeInv;
    allocate_or_stop(minimumDegree, pCount, " solveIni: Error ALLOCATE perm");
    allocate_or_stop(minimumDegreeInv, pCount, " solveIni: Error ALLOCATE invPerm");
    {
        platform::Array1<std::int32_t> quotient, degree, mark, reach, neighbours, qSize, qLink;
        // The ordering gets its own copy of the adjacency, since smbFct still needs the original
        // below. The enclosing block frees the copy and the work arrays before the factor's
        // structure is allocated.
        allocate_or_stop(quotient, m.mbAdjncy.size(), " solveIni: Error ALLOCATE quotient");
        std::copy(m.mbAdjncy.begin(), m.mbAdjncy.end(), quotient.begin());
        for (platform::Array1<std::int32_t>* a : {&degree, &mark, &reach, &neighbours, &qSize, &qLink})
            allocate_or_stop(*a, pCount, " solveIni: Error ALLOCATE qmdOrder work");
        std::int32_t subscripts = 0;
        qmdOrder(pCount, all(m.mbXAdj), all(quotient), all(minimumDegree), all(minimumDegreeInv), all(degree),
                 all(mark), all(reach), all(neighbours), all(qSize), all(qLink), subscripts);
    }
    platform::Array1<std::int32_t> reachLink, mergeLink, marker;
    allocate_or_stop(reachLink, pCount, " solveIni: Error ALLOCATE reachLink");
    allocate_or_stop(mergeLink, pCount, " solveIni: Error ALLOCATE mergeLink");
    allocate_or_stop(marker, pCount, " solveIni: Error ALLOCATE marker");
    m.mbXLnz.clear();
    m.mbXNzSub.clear();
    allocate_or_stop(m.mbXLnz, static_cast<std::int64_t>(pCount) + 1, " solveIni: Error ALLOCATE mbXLnz");
    allocate_or_stop(m.mbXNzSub, static_cast<std::int64_t>(pCount) + 1, " solveIni: Error ALLOCATE mbXNzSub");

    // The factor's structure in the order of mbPerm; the subscripts pCount
    // places at first, doubled until they fit.  Returns its entries.
    const auto symbolic = [&]() {
        // Each call overwrites mbXLnz, mbXNzSub, mbNzSub and mbMaxSub, so the state describes the
        // order of the last call. A nonzero flag is taken as too little room: the subscripts are
        // dropped, enlarged and the whole step repeated.
        m.mbNzSub.clear();
        m.mbMaxSub = pCount;
        while (true) {
            allocate_or_stop(m.mbNzSub, m.mbMaxSub, " solveIni: ALLOCATE mbNzSub");
            write_solver_log(TextLine().a(" solveIni: CALL smbFct, mbMaxSub =").i(m.mbMaxSub, 10).str());
            std::int32_t flag = 0;
            smbFct(pCount, all(m.mbXAdj), all(m.mbAdjncy), all(m.mbPerm), all(m.mbInvPerm), all(m.mbXLnz),
                   m.mbMaxLnz, all(m.mbXNzSub), all(m.mbNzSub), m.mbMaxSub, all(reachLink), all(mergeLink),
                   all(marker), flag);
            if (flag == 0)
                return m.mbMaxLnz;
            m.mbNzSub.clear();
            m.mbMaxSub = next_subscript_capacity(m.mbMaxSub, pCount);
        }
    };
    const auto identity = [&]() {
        for (std::int32_t i = 1; i <= pCount; ++i)
            m.mbPerm(i) = m.mbInvPerm(i) = i;
    };
    // The mesh numbering is tried first and its entry count remembered, then the minimum-degree
    // order is put in its place.
    identity();
    const std::int32_t numbered = symbolic();
    std::copy(minimumDegree.begin(), minimumDegree.end(), m.mbPerm.begin());
    std::copy(minimumDegreeInv.begin(), minimumDegreeInv.end(), m.mbInvPerm.begin());
    // A tie goes to the mesh numbering. With the counts above, 0.75 against 2.0 million keeps the
    // minimum-degree structure just built; 5.1 against 3.8 million restores the identity, and
    // symbolic() must run a third time because the second run overwrote the structure.
    if (symbolic() >= numbered) {
        identity();
        symbolic();
    }
    write_solver_log(TextLine().a(" solveIni: pCount, mbMaxSub =").i(pCount, 10).i(m.mbMaxSub, 10).str());
    // The graph has served its purpose once the structure stands; createBTBGraph builds it again
    // at the next set-up.
    m.mbXAdj.clear();
    m.mbAdjncy.clear();
    write_solver_log(" ----- Exit  solveIni");
    return 0;
}

// Builds the adjacency of the pressures, where two are neighbours when some vertex carries a B
// block of both. B is first turned from columns into rows, then the neighbours are visited twice,
// once to count them for mbXAdj and once to store them in mbAdjncy. A pressure is not listed as
// its own neighbour.
std::int32_t createBTBGraph()
{
    IcovcgState& m = icovcg();
    const auto& s = sm_struct();
    const std::int32_t pCount = s.pCount;
    write_solver_log(" ===== createBTBGraph: on Entry");
    // The vertices of every pressure number (B by rows), ascending: the
    // neighbours of p are the pressure numbers of those vertices' columns.
    // Work and memory follow the B blocks, not pCount^2.
    platform::Array1<std::int32_t> rowStart, rowVrtx, seen;
    allocate_or_stop(rowStart, static_cast<std::int64_t>(pCount) + 2, " createBTBGraph: Error ALLOCATE rowStart");
    allocate_or_stop(rowVrtx, s.nzCount, " createBTBGraph: Error ALLOCATE rowVrtx");
    allocate_or_stop(seen, pCount, " createBTBGraph: Error ALLOCATE seen");
    // Counts are stored two places ahead, so that after the summation rowStart(p+1) is the start
    // of p and can serve as its write cursor. With mbRow = 1,2 for vertex 1 and 2 for vertex 2,
    // the sums give 1,1,2,4; the filling moves the cursors to 1,2,4,4, which are the final starts.
    // The counting relies on the new array being zero.
    for (std::int32_t k = 1; k <= s.nzCount; ++k)
        ++rowStart(s.mbRow(k) + 2);
    rowStart(1) = 1;
    rowStart(2) = 1;
    for (std::int32_t p = 1; p <= pCount; ++p)
        rowStart(p + 2) += rowStart(p + 1);
    // Taking the vertices in ascending order makes each row's list ascending without a sort.
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j)
        for (std::int32_t k = s.mbCol(j); k < s.mbCol(j + 1); ++k)
            rowVrtx(rowStart(s.mbRow(k) + 1)++) = j;
    // Now the vertices of p stand at rowStart(p) .. rowStart(p+1)-1.

    auto for_each_neighbour = [&](std::int32_t p, auto&& visit) {
        for (std::int32_t r = rowStart(p); r < rowStart(p + 1); ++r) {
            const std::int32_t j = rowVrtx(r);
            for (std::int32_t k = s.mbCol(j); k < s.mbCol(j + 1); ++k) {
                const std::int32_t q = s.mbRow(k);
                // seen(q) holds the last p that reached q, so a pressure met through several
                // shared vertices is visited once, and no clearing is needed between values of p.
                // Zero is free as the initial mark because p starts at 1.
                if (q != p && seen(q) != p) {
                    seen(q) = p;
                    visit(q);
                }
            }
        }
    };
    m.mbXAdj.clear();
    allocate_or_stop(m.mbXAdj, static_cast<std::int64_t>(pCount) + 1, " initICOVCG: Error ALLOCATE mbXAdj");
    m.mbXAdj(1) = 1;
    for (std::int32_t p = 1; p <= pCount; ++p) {
        std::int32_t count = 0;
        for_each_neighbour(p, [&](std::int32_t) { ++count; });
        m.mbXAdj(p + 1) = m.mbXAdj(p) + count;
    }
    m.mbAdjncy.clear();
    allocate_or_stop(m.mbAdjncy, static_cast<std::int64_t>(m.mbXAdj(pCount + 1)) - 1,
                     " initICOVCG: Error ALLOCATE mbAdjncy");
    // The counting pass leaves its marks behind. A q whose one neighbour is p would still carry p
    // and be skipped in the storing pass.
    std::fill(seen.begin(), seen.end(), 0);
    std::int32_t mbPtr = 1;
    for (std::int32_t p = 1; p <= pCount; ++p) {
        const std::int32_t first = mbPtr;
        // The write is bounded by the range counted for p, but mbPtr advances regardless, so a
        // disagreement between the passes shows in the total below instead of overwriting memory.
        for_each_neighbour(p, [&](std::int32_t q) {
            if (mbPtr < m.mbXAdj(p + 1))
                m.mbAdjncy(mbPtr) = q;
            ++mbPtr;
        });
        std::sort(m.mbAdjncy.data() + (first - 1), m.mbAdjncy.data() + (std::min(mbPtr, m.mbXAdj(p + 1)) - 1));
    }
    if (mbPtr - 1 != m.mbXAdj(pCount + 1) - 1)
        STOP_MSG(" initICOVCG: mbPtr.NE.mbXAdj(pCount+1)-1");
    write_solver_log(" ----- createBTBGraph: on Exit");
    return 0;
}

// Marks in `column` the vertices that carry a B block of pressure p: 0xFF where there is one, 0
// elsewhere, with vertex j at index j-1. The inner loop ends at the first row above p, which
// relies on the rows of each B column ascending. Bytes beyond vrtxCount are left as they were.
void fillLMtrxBCol(std::int32_t p, std::span<std::uint8_t> column)
{
    const auto& s = sm_struct();
    assert(static_cast<std::int32_t>(column.size()) >= s.vrtxCount);
    std::fill(column.begin(), column.begin() + s.vrtxCount, std::uint8_t{0});
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j)
        for (std::int32_t k = s.mbCol(j); k < s.mbCol(j + 1) && s.mbRow(k) <= p; ++k)
            if (s.mbRow(k) == p)
                column[static_cast<std::size_t>(j - 1)] = 0xFF;
}

// ---------------------------------------------------------------------------
// Block preconditioner and pressure matrices.

std::int32_t ocFillDiag()
{
    // The lower triangle of each vertex's 3 x 3 block goes into nine row-by-row slots, with a=3,
    // b=2 of vertex 1 landing in slot 8. The three slots above the diagonal stay 0 until
    // invrtADiag fills them, and that routine reads just the six set here.
    IcovcgState& m = icovcg();
    std::fill(m.maDiag.begin(), m.maDiag.end(), 0.0);
    for (std::int32_t j = 1; j <= sm_struct().vrtxCount; ++j)
        for (std::int32_t a = 1; a <= 3; ++a)
            for (std::int32_t b = 1; b <= a; ++b) {
                double value = 0.0;
                if (!modSmStruct::getSmElem(j, a, j, b, value))
                    STOP_MSG(" ocFillDiag: .NOT.isFind");
                m.maDiag(9 * (j - 1) + 3 * (a - 1) + b) = value;
            }
    return 0;
}

std::int32_t invrtADiag()
{
    // Replaces each block by its inverse in place, so it belongs directly after ocFillDiag: a
    // second call in a row would bring back the blocks, up to rounding.
    IcovcgState& m = icovcg();
    write_solver_log(" ===== invrtADiag: on Entry");
    for (std::int32_t j = 1; j <= sm_struct().vrtxCount; ++j) {
        double* v = m.maDiag.data() + 9 * static_cast<std::ptrdiff_t>(j - 1);  // m1 .. m9 are v[0] .. v[8]
        const double m1 = v[0], m4 = v[3], m5 = v[4], m7 = v[6], m8 = v[7], m9 = v[8];
        if (m1 == 0.0 && m4 == 0.0 && m5 == 0.0 && m7 == 0.0 && m8 == 0.0 && m9 == 0.0)
            continue;  // a vertex in no element: its zero inverse leaves the velocity as it is
        // The determinant of the symmetric block with rows (m1,m4,m7), (m4,m5,m8), (m7,m8,m9).
        const double det = ((2.0 * m4 * m7 * m8 + m1 * m5 * m9) - m7 * m7 * m5 - m8 * m8 * m1) - m4 * m4 * m9;
        // Written as a negated comparison so that a NaN also stops the run; an infinite
        // determinant is caught by the second test.
        if (!(det > 0.0) || !std::isfinite(det))
            STOP_MSG(TextLine().a(" invrtADiag: det.LE.0 or not finite, vertex =").i(j, 10).a(", det =").es(det, 12, 4).str());
        // The inverse is the matrix of cofactors over det. c12 and c23 are plain minors and get
        // their minus sign below. For m1=4, m4=2, m5=3, m9=1 and the rest 0, det is 8, and the
        // inverse has 0.375, 0.5 and 1 on the diagonal and -0.25 beside it.
        const double c11 = m5 * m9 - m8 * m8, c22 = m1 * m9 - m7 * m7, c33 = m1 * m5 - m4 * m4;
        const double c12 = m4 * m9 - m7 * m8, c13 = m4 * m8 - m5 * m7, c23 = m1 * m8 - m4 * m7;
        v[0] = c11 / det;
        v[1] = -c12 / det;
        v[2] = c13 / det;
        v[3] = v[1];
        v[4] = c22 / det;
        v[5] = -c23 / det;
        v[6] = v[2];
        v[7] = v[5];
        v[8] = c33 / det;
    }
    write_solver_log(" ----- invrtADiag: on Exit");
    return 0;
}

void mulInvADiag(std::span<const double> x, std::span<double> y)
{
    const IcovcgState& m = icovcg();
    const std::int32_t vrtxCount = sm_struct().vrtxCount;
    assert(static_cast<std::int32_t>(x.size()) >= 3 * vrtxCount && static_cast<std::int32_t>(y.size()) >= 3 * vrtxCount);
    // y is cleared before x is read, so the two must be different vectors.
    std::fill(y.begin(), y.begin() + 3 * vrtxCount, 0.0);
    for (std::int32_t j = 1; j <= vrtxCount; ++j) {
        const double* d = m.maDiag.data() + 9 * static_cast<std::ptrdiff_t>(j - 1);
        const double* xj = x.data() + 3 * (j - 1);
        double* yj = y.data() + 3 * (j - 1);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                yj[a] = yj[a] + d[3 * a + b] * xj[b];
    }
}

std::int32_t fillBTBDiag()
{
    // The diagonal of BTB: for each pressure the squared lengths of its B blocks, summed over its
    // vertices and stored at its place in the factor. The factorisation overwrites mbDiag, hence
    // the clearing and refilling even when the size is unchanged.
    IcovcgState& m = icovcg();
    const auto& s = sm_struct();
    if (m.mbDiag.size() != s.pCount)
        allocate_or_stop(m.mbDiag, s.pCount, " fillBTBDiag: Error ALLOCATE mbDiag");
    std::fill(m.mbDiag.begin(), m.mbDiag.end(), 0.0);
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j)
        for (std::int32_t k = s.mbCol(j); k < s.mbCol(j + 1); ++k) {
            const double* b = b_values(k);
            m.mbDiag(m.mbInvPerm(s.mbRow(k))) += b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
        }
    return 0;
}

std::int32_t fillBTBLnz()
{
    // Sums the entries of BTB below the diagonal into the value array of the factor. A vertex
    // contributes the dot product of its blocks to every pair of its pressures. Positions that
    // exist only because the elimination fills them in stay 0 until the factorisation.
    IcovcgState& m = icovcg();
    const auto& s = sm_struct();
    const std::int32_t nzCount = m.mbXLnz(s.pCount + 1) - 1;
    if (m.mbLnz.size() != nzCount)
        allocate_or_stop(m.mbLnz, nzCount, " fillBTBLnz: Error ALLOCATE mbLnz");
    std::fill(m.mbLnz.begin(), m.mbLnz.end(), 0.0);
    std::vector<std::pair<std::int32_t, std::int32_t>> col;
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        ordered_column(j, col);
        // Written as a + 1 < size because size - 1 would wrap around for a vertex without B
        // blocks.
        for (std::size_t a = 0; a + 1 < col.size(); ++a) {
            const std::int32_t p = col[a].first;
            const double* bk = b_values(col[a].second);
            // The search starts at the head of column p and is carried through the inner loop,
            // whose rows ascend.
            std::int32_t lnzPtr = m.mbXLnz(p), sub = m.mbXNzSub(p);
            for (std::size_t b = a + 1; b < col.size(); ++b) {
                find_in_column(p, col[b].first, lnzPtr, sub, " fillBTBLnz: lnzPtr.GE.mbXLnz(j+1)");
                const double* bk2 = b_values(col[b].second);
                m.mbLnz(lnzPtr) += bk[0] * bk2[0] + bk[1] * bk2[1] + bk[2] * bk2[2];
            }
        }
    }
    return 0;
}

std::int32_t fillBHatDLnz()
{
    // Builds BHat, the sum over the vertices of b D^-1 b^T, in the same structure as BTB. maDiag
    // must already hold the inverses, so invrtADiag has to come first. Unlike fillBTBLnz, this
    // routine fills the diagonal in the same sweep.
    IcovcgState& m = icovcg();
    const auto& s = sm_struct();
    write_solver_log(" ===== Entry fillBHatDLnz");
    if (m.mbhDiag.size() != s.pCount)
        allocate_or_stop(m.mbhDiag, s.pCount, " fillBHatDLnz: Error ALLOCATE mbhDiag");
    std::fill(m.mbhDiag.begin(), m.mbhDiag.end(), 0.0);
    const std::int32_t nzCount = m.mbXLnz(s.pCount + 1) - 1;
    write_solver_log(TextLine().a(" fillBHatDLnz: nzCount =").i(nzCount, 8).str());
    if (m.mbhLnz.size() != nzCount)
        allocate_or_stop(m.mbhLnz, nzCount, " fillBHatDLnz: Error ALLOCATE mbLnz");
    std::fill(m.mbhLnz.begin(), m.mbhLnz.end(), 0.0);
    std::vector<std::pair<std::int32_t, std::int32_t>> col;
    for (std::int32_t j = 1; j <= s.vrtxCount; ++j) {
        const double* inv = m.maDiag.data() + 9 * static_cast<std::ptrdiff_t>(j - 1);
        ordered_column(j, col);
        for (std::size_t a = 0; a < col.size(); ++a) {
            const std::int32_t p = col[a].first;
            const double* bk = b_values(col[a].second);
            // w = D^-1 b_k is formed once per block and reused for the diagonal and all pairs.
            // Since D^-1 is symmetric, b_k D^-1 b_k2 equals w times b_k2, and one triangle is
            // enough. A vertex in no element has a zero inverse and adds nothing.
            double w[3];
            for (int r = 0; r < 3; ++r)
                w[r] = inv[3 * r] * bk[0] + inv[3 * r + 1] * bk[1] + inv[3 * r + 2] * bk[2];
            m.mbhDiag(p) += w[0] * bk[0] + w[1] * bk[1] + w[2] * bk[2];
            std::int32_t lnzPtr = m.mbXLnz(p), sub = m.mbXNzSub(p);
            for (std::size_t b = a + 1; b < col.size(); ++b) {
                const double* bk2 = b_values(col[b].second);
                find_in_column(p, col[b].first, lnzPtr, sub, " fillBHatDLnz: lnzPtr.GE.mbXLnz(j+1)");
                m.mbhLnz(lnzPtr) += w[0] * bk2[0] + w[1] * bk2[1] + w[2] * bk2[2];
            }
        }
    }
    write_solver_log(" ===== Exit  fillBHatDLnz");
    return 0;
}

// ---------------------------------------------------------------------------
// Solution.

namespace {

// Assembly and the preparation of D^-1 and of the factors of BTB and BHat.
void prepare()
{
    // The order matters: the assembled matrix feeds the diagonal blocks, their inverses feed BHat,
    // and B must be filled before either pressure matrix. The three work arrays serve both
    // factorisations.
    IcovcgState& m = icovcg();
    const std::int32_t pCount = sm_struct().pCount;
    start(calc_glob_sm);
    modSmStruct::calcGlobSM();
    stop(calc_glob_sm);

    start(fill_mtrx_a);
    ocFillDiag();
    invrtADiag();
    stop(fill_mtrx_a);

    start(fill_mtrx_btb);
    modSmStruct::fillMtrxB();
    platform::Array1<std::int32_t> colLink, colFirst;
    platform::Array1<double> work;
    allocate_or_stop(colLink, pCount, " solvSmEq: Error ALLOCATE colLink");
    allocate_or_stop(colFirst, pCount, " solvSmEq: Error ALLOCATE colFirst");
    allocate_or_stop(work, pCount, " solvSmEq: Error ALLOCATE work");
    std::int32_t iFlag = 0;
    // B holds the geometry alone, the same in every solution of a step: the
    // factor of BTB is kept while B keeps every bit.
    const platform::Array1<double>& b = sm_struct().mtrxB;
    // The sizes are compared first, since std::equal walks the copy over the length of B. An
    // emptied copy, as solveIni leaves it, therefore forces a new factorisation.
    if (m.mbFactoredB.size() == b.size() && std::equal(b.begin(), b.end(), m.mbFactoredB.begin())) {
        write_solver_log(" solvSmEq: B as before, the factor of BTB kept");
    } else {
        m.mbFactoredB.clear();
        fillBTBDiag();
        write_solver_log(" solvSmEq: before fillBTBLnz");
        fillBTBLnz();
        write_solver_log(" solvSmEq: before gsFct");
        iFlag = factorise(m.mbLnz, m.mbDiag, colLink, colFirst, work);
        write_solver_log(TextLine().a(" solvSmEq: after gsFct(pCount, rc =").i(iFlag, 3).str());
        if (iFlag != 0)
            STOP_MSG(" solvSmEq: Cholesky factorization, iFlag.NE.0");
        // The copy of B is taken only after the factorisation succeeded, so its presence means
        // that mbLnz and mbDiag hold a matching factor.
        allocate_or_stop(m.mbFactoredB, b.size(), " solvSmEq: Error ALLOCATE mbFactoredB");
        std::copy(b.begin(), b.end(), m.mbFactoredB.begin());
    }
    stop(fill_mtrx_btb);

    start(fill_mtrx_bhat);
    write_solver_log(" solvSmEq: before fillBHatDLnz");
    fillBHatDLnz();
    write_solver_log(" solvSmEq: after  fillBHatDLnz");
    // BHat depends on the values of A through D^-1, so it is factorised in every solution.
    iFlag = factorise(m.mbhLnz, m.mbhDiag, colLink, colFirst, work);
    write_solver_log(TextLine().a(" solvSmEq: after gsFct, rc =").i(iFlag, 5).str());
    if (iFlag != 0)
        STOP_MSG(" solvICOVCG: Cholesky factorization, iFlag.NE.0");
    stop(fill_mtrx_bhat);
}

void release_vectors(IcovcgState& m)
{
    for (platform::Array1<double>* v : {&m.vectG, &m.vectPs, &m.vectPsp, &m.vectPsm, &m.vectRs, &m.vectQ, &m.vectWs,
                                        &m.vectWv, &m.vectAR, &m.vectAPs, &m.vectAPsm})
        v->clear();
}

}  // namespace

// x holds the starting velocity in its first vCount values and receives the solution, with the
// pressures in the pCount values behind them; the pressures passed in are not read. The iteration
// is a three-term conjugate gradient recurrence preconditioned by D^-1. Its directions satisfy B w
// = 0, so the constraint set up by the first projection holds throughout, and the pressures come
// out of the projection of each residual.
std::int32_t solvSmEq(std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr,
                      std::int32_t& itCount)
{
    IcovcgState& m = icovcg();
    const auto& s = sm_struct();
    const std::int32_t vCount = s.vCount, pCount = s.pCount;
    assert(static_cast<std::int32_t>(x.size()) >= vCount + pCount);
    write_solver_log(" ===== Entry solvSmEq (modICOVCG)");
    start(solve_total);
    prepare();

    allocate_or_stop(m.vectG, pCount, " solvCG: Error ALLOCATE vectG");
    allocate_or_stop(m.vectPs, vCount, " slvCG: Error ALLOCATE vectPs");
    allocate_or_stop(m.vectPsp, vCount, " slvCG: Error ALLOCATE vectPsp");
    allocate_or_stop(m.vectPsm, vCount, " slvCG: Error ALLOCATE vectPsm");
    allocate_or_stop(m.vectRs, vCount, " slvCG: Error ALLOCATE vectRs");
    allocate_or_stop(m.vectQ, pCount, " slvCG: Error ALLOCATE vectPs");
    allocate_or_stop(m.vectWs, vCount, " slvGLGSCG: Error ALLOCATE vectWs");
    allocate_or_stop(m.vectWv, vCount, " slvGLGSCG: Error ALLOCATE vectWv");
    allocate_or_stop(m.vectAR, vCount, " slvCG: Error ALLOCATE vectAR");
    allocate_or_stop(m.vectAPs, vCount, " slvCG: Error ALLOCATE vectAPs");
    allocate_or_stop(m.vectAPsm, vCount, " slvCG: Error ALLOCATE vectAPsm");

    std::copy(x.begin(), x.begin() + vCount, m.vectPs.begin());
    std::copy(s.rhsValue.begin() + vCount, s.rhsValue.begin() + vCount + pCount, m.vectG.begin());
    write_solver_log(" solvSmEq: before CALL scProdHB");
    // Moves the starting velocity onto B u = g. The later steps do not change B u, so a starting
    // velocity off the constraint would stay off it.
    scProdHB(all(m.vectG), all(m.vectPs));
    write_solver_log(" solvSmEq: after  CALL scProdHB");

    const double* f = s.rhsValue.data();
    double* ps = m.vectPs.data();
    double* psp = m.vectPsp.data();
    double* psm = m.vectPsm.data();
    double* rs = m.vectRs.data();
    double* ws = m.vectWs.data();
    double* ar = m.vectAR.data();
    // A ps and A psm: the product of the iterate follows the three-term
    // recurrence of the iterates themselves, from A ws, so that an iteration
    // multiplies by A once.  The product is formed anew wherever the residual
    // it gives would end the iteration, so that the iteration ends on the
    // residual of the velocity it returns.
    double* aps = m.vectAPs.data();
    double* apsm = m.vectAPsm.data();
    modSmStruct::mulMtrxA(all(m.vectPs), all(m.vectAPs));
    bool fresh = true;
    m.k = 1;
    for (std::int32_t pass = 1; pass <= maxIt; ++pass) {
        // The residual A u + B^T p - f with the pressure that makes it
        // D^-1-orthogonal to the rows of B.
        for (std::int32_t i = 0; i < vCount; ++i)
            rs[i] = aps[i] - f[i];
        // With r = A u - f, this solves BHat q = B D^-1 r and subtracts B^T q from r. The
        // preconditioned residual w = D^-1 (r - B^T q) then has B w = B D^-1 r - BHat q = 0.
        mulInvADiag(all(m.vectRs), all(m.vectWv));
        modSmStruct::mulMtrxB(all(m.vectWv), all(m.vectQ));
        start(find_press);
        solve_with(m.mbhLnz, m.mbhDiag, all(m.vectQ));
        stop(find_press);
        // The residual is r - B^T q, so the pressure in A u + B^T p - f is -q. It is written in
        // each pass, and the values of the last one are returned.
        for (std::int32_t p = 1; p <= pCount; ++p)
            x[static_cast<std::size_t>(vCount + p - 1)] = -m.vectQ(p);
        // vectWv is free again after the product with B and now takes B^T q.
        modSmStruct::mulMtrxBT(all(m.vectQ), all(m.vectWv));
        for (std::int32_t i = 0; i < vCount; ++i)
            rs[i] = rs[i] - m.vectWv.data()[i];

        m.resNorm = reference_dnrm2(vCount, rs);
        // Checked before the comparison below, because a NaN would fail it and the loop would run
        // on to maxIt.
        if (!std::isfinite(m.resNorm))
            STOP_MSG(TextLine().a(" solvSmEq: residual norm not finite, iteration =").i(m.k, 10).str());
        if (m.resNorm <= maxResErr) {
            if (fresh)
                break;
            // The same iteration again on the product formed anew.
            modSmStruct::mulMtrxA(all(m.vectPs), all(m.vectAPs));
            fresh = true;
            // Cancels the loop's increment, so the repeated pass does not count against maxIt. It
            // cannot repeat forever: with fresh set, the next pass either ends the loop or takes a
            // step.
            --pass;
            continue;
        }

        mulInvADiag(all(m.vectRs), all(m.vectWs));
        // rho is the squared residual in the D^-1 norm, and alpha = rho / (w, A w) the step length
        // along w. m.vectAR keeps A w for the update of aps below.
        m.rho = reference_ddot(vCount, ws, rs);
        modSmStruct::mulMtrxA(all(m.vectWs), all(m.vectAR));
        m.alpha = m.rho / reference_ddot(vCount, ar, ws);
        // The first step has no predecessor, so omega = 1 reduces the recurrence to a plain step
        // along w.
        if (m.k == 1) {
            m.omega = 1.0;
            for (std::int32_t i = 0; i < vCount; ++i) {
                psp[i] = ps[i] - m.alpha * ws[i];
                apsm[i] = aps[i];
                aps[i] = aps[i] - m.alpha * ar[i];
            }
        } else {
            // Weighs the new step against the iterate before last. With alpha = alphaPrev = 0.5,
            // rho = 1, rhoPrev = 4 and omegaPrev = 1, the quotient is 0.25 and omega = 1/0.75,
            // about 1.333; the older iterate then gets weight -0.333 and the current one 1.333.
            m.omega = 1.0 / (1.0 - (m.alpha * (m.rho / m.rhoPrev)) / (m.omegaPrev * m.alphaPrev));
            for (std::int32_t i = 0; i < vCount; ++i) {
                psp[i] = (1.0 - m.omega) * psm[i] + (m.omega * ps[i] - m.alpha * m.omega * ws[i]);
                // The same combination as for psp, applied to the products, gives A psp because A
                // is linear. The result goes through `next` since aps must first move to apsm, and
                // apsm is read before that.
                const double next = (1.0 - m.omega) * apsm[i] + (m.omega * aps[i] - m.alpha * m.omega * ar[i]);
                apsm[i] = aps[i];
                aps[i] = next;
            }
        }
        // From here on aps comes from the recurrence and gathers rounding error, so a small
        // residual has to be confirmed on a new product.
        fresh = false;
        m.alphaPrev = m.alpha;
        m.omegaPrev = m.omega;
        m.rhoPrev = m.rho;
        // The current iterate must reach psm before ps is overwritten by the new one.
        std::copy(ps, ps + vCount, psm);
        std::copy(psp, psp + vCount, ps);
        ++m.k;
    }
    std::copy(ps, ps + vCount, x.begin());
    release_vectors(m);
    stop(solve_total);

    itCount = m.k;
    resErr = m.resNorm;
    // The count is returned negative once it reaches maxIt. With maxIt = 100, ending in iteration
    // 99 returns 99, while taking all 100 steps leaves m.k at 101 and returns -101.
    if (maxIt <= m.k)
        itCount = -m.k;
    return 0;
}

// Corrects u to u - B^T (BTB)^-1 (B u - g), the smallest change that gives B u = g. For the single
// row B = (1,1,0), u = (3,1,5) and g = 2, B u - g is 2, the solve with BTB = 2 gives 1, and u
// becomes (2,0,5). It needs the factor of BTB from prepare().
std::int32_t scProdHB(std::span<const double> g, std::span<double> u)
{
    const auto& s = sm_struct();
    platform::Array1<double> t, w;
    allocate_or_stop(t, s.pCount, " scProdHB: Error ALLOCATE t");
    allocate_or_stop(w, s.vCount, " scProdHB: Error ALLOCATE w");
    modSmStruct::mulMtrxB(u, all(t));
    for (std::int32_t p = 1; p <= s.pCount; ++p)
        t(p) = t(p) - g[static_cast<std::size_t>(p - 1)];
    solve_with(icovcg().mbLnz, icovcg().mbDiag, all(t));
    modSmStruct::mulMtrxBT(all(t), all(w));
    for (std::int32_t i = 1; i <= s.vCount; ++i)
        u[static_cast<std::size_t>(i - 1)] -= w(i);
    return 0;
}

// The projection of scProdHB with g = 0: u loses its part in the range of B^T, so that B u = 0.
// The multipliers (BTB)^-1 B u stay in q, which must have room for pCount values.
std::int32_t projNullB(std::span<double> u, std::span<double> q)
{
    const auto& s = sm_struct();
    platform::Array1<double> w;
    allocate_or_stop(w, s.vCount, " projNullB: Error ALLOCATE w");
    modSmStruct::mulMtrxB(u, q);
    solve_with(icovcg().mbLnz, icovcg().mbDiag, q);
    modSmStruct::mulMtrxBT(q, all(w));
    for (std::int32_t i = 1; i <= s.vCount; ++i)
        u[static_cast<std::size_t>(i - 1)] -= w(i);
    return 0;
}

double vectNorm2(std::int32_t n, const double* x, std::int32_t incx)
{
    double sum = 0.0;
    // n is the extent covered in x, not the number of terms: n = 7 with incx = 3 takes the 3
    // entries at 0, 3 and 6. incx must be positive.
    const std::int32_t count = (n + incx - 1) / incx;
    for (std::int32_t i = 0; i < count; ++i)
        sum += x[static_cast<std::ptrdiff_t>(i) * incx] * x[static_cast<std::ptrdiff_t>(i) * incx];
    return std::sqrt(sum);
}

double vectDot(std::int32_t n, const double* x, std::int32_t, const double* y, std::int32_t)
{
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
        sum += x[i] * y[i];
    return sum;
}

double reference_dnrm2(std::int32_t n, const double* x)
{
    if (n < 1)
        return 0.0;
    if (n == 1)
        return std::abs(x[0]);
    // Keeps scale^2 * ssq equal to the sum of squares so far, with scale the largest magnitude
    // met, so that squares of very large or small entries neither overflow nor vanish. For (3,4):
    // scale = 3 and ssq = 1, then r = 0.75, ssq = 1.5625 and scale = 4, giving 4 * 1.25 = 5. Zeros
    // are skipped, which also avoids 0/0 while scale is 0. A NaN entry ends up in ssq and so
    // reaches the finiteness check in solvSmEq.
    double scale = 0.0, ssq = 1.0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (x[i] == 0.0)
            continue;
        const double absxi = std::abs(x[i]);
        if (scale < absxi) {
            const double r = scale / absxi;
            ssq = 1.0 + ssq * (r * r);
            scale = absxi;
        } else {
            const double r = absxi / scale;
            ssq = ssq + r * r;
        }
    }
    return scale * std::sqrt(ssq);
}

double reference_ddot(std::int32_t n, const double* x, const double* y)
{
    // The terms are added one by one in index order. Another order would round differently and
    // shift alpha, omega and with them the course of the iteration.
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
        sum = sum + x[i] * y[i];
    return sum;
}

}  // namespace kalvix::solvers::modICOVCG
