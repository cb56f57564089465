/*
 * Sets up and fills the row storage of a velocity-only stiffness matrix and passes it to the
 * shared solver solve_sgs_cg. The set-up reads the block columns of modSmStruct and keeps the
 * diagonal and the strict lower triangle, row by row; the fill then fetches the values for those
 * places. The storage lives in one module state, so solveIni must follow each new structure and
 * precede solvSmEq, and solveEnd drops both the state and the structure.
 */
#include "kalvix/solvers/sgs_cg.hpp"

#include "kalvix/solvers/sm_struct.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "platform/text_format.hpp"

#include <algorithm>

namespace kalvix::solvers::modSGSCG {

namespace {

// Vertex and velocity component of unknown i.
struct Unknown {
    std::int32_t vrtx, func;
};
// Unknowns count from 1, three per vertex: i = 6 gives v = 5 / 3 + 1 = 2 and component 6 - 6 + 3 =
// 3.
Unknown unknown(std::int32_t i)
{
    const std::int32_t v = (i - 1) / 3 + 1;
    return {v, i - 3 * v + 3};
}

}  // namespace

SgsCgState& sgs_cg()
{
    // Built on the first call and shared by all functions here, so a second system cannot be held
    // beside the first.
    static SgsCgState state;
    return state;
}

void solveIni()
{
    const modSmStruct::SmStructState& s = modSmStruct::sm_struct();
    SgsCgState& m = sgs_cg();
    const std::int32_t vrtxCount = s.vrtxCount;
    write_solver_log(" ===== Entry solveIni");
    platform::Array1<std::int32_t> count;
    allocate_or_stop(count, s.vCount, " modSGSCG->solveIni: Error ALLOCATE count");
    write_solver_log(platform::TextLine().a(" solveIni: vrtxCount =").i(vrtxCount, 8).str());
    // First pass: counts the entries left of the diagonal in each row, so that the storage can be
    // sized before it is filled.
    for (std::int32_t c = 1; c <= vrtxCount; ++c)
        for (std::int32_t q = s.smCol(c); q < s.smCol(c + 1); ++q) {
            const std::int32_t r = s.smRow(q);
            if (r == c) {
                // The lower triangle of the diagonal block.
                count(3 * r - 1) += 1;
                // The first row of a diagonal block has nothing left of the diagonal, the second
                // one entry, the third two.
                count(3 * r) += 2;
            } else if (r > c && r <= vrtxCount) {
                for (std::int32_t a = 1; a <= 3; ++a)
                    count(3 * r - 3 + a) += 3;
            }
        }
    create_row_storage(m, s.vCount, count, "modSGSCG->solveIni");
    write_solver_log(platform::TextLine().a(" solveIni: nzCount =").i(m.nzCount, 8).str());
    write_solver_log(platform::TextLine().a(" solveIni: vCount =").i(s.vCount, 8).str());

    // The counts are used up by now; the array starts again as the number of entries already
    // placed in each row.
    std::fill(count.begin(), count.end(), 0);
    auto append = [&](std::int32_t t, std::int32_t j) {
        m.ALnzSub(m.ALnzSub(t) + count(t)) = j;
        ++count(t);
    };
    // Second pass, under the same conditions as the first, or rows would overrun their places.
    // Columns ascend within a row: with vertices 1 and 2 coupled, row 6 receives 1, 2, 3 from c =
    // 1, then 4, 5 from c = 2.
    for (std::int32_t c = 1; c <= vrtxCount; ++c)
        for (std::int32_t q = s.smCol(c); q < s.smCol(c + 1); ++q) {
            const std::int32_t r = s.smRow(q);
            if (r == c) {
                append(3 * c - 1, 3 * c - 2);
                append(3 * c, 3 * c - 2);
                append(3 * c, 3 * c - 1);
            } else if (r > c && r <= vrtxCount) {
                for (std::int32_t a = 1; a <= 3; ++a)
                    for (std::int32_t b = 1; b <= 3; ++b)
                        append(3 * r - 3 + a, 3 * c - 3 + b);
            }
        }
    count.clear();
    // The storage has no place for pressure rows, which both passes skip.
    if (s.pCount != 0)
        STOP_MSG(" modSGSCG->solveIni: pCount.NE.0");
    create_solve_vectors(m, s.vCount, "modSGSCG->solveIni");
    write_solver_log(" ===== Exit  solveIni");
}

void fillALnz()
{
    SgsCgState& m = sgs_cg();
    const std::int32_t vCount = modSmStruct::sm_struct().vCount;
    std::fill(m.ALnz.begin(), m.ALnz.end(), 0.0);
    // Places 1 to vCount of ALnz hold the diagonal; the off-diagonal values lie at the same index
    // k as their column number in ALnzSub.
    for (std::int32_t i = 1; i <= vCount; ++i) {
        const Unknown u = unknown(i);
        modSmStruct::getSmElem(u.vrtx, u.func, u.vrtx, u.func, m.ALnz(i));
    }
    m.ALnz(vCount + 1) = 0.0;
    for (std::int32_t i = 1; i <= vCount; ++i) {
        const Unknown ui = unknown(i);
        for (std::int32_t k = m.ALnzSub(i); k < m.ALnzSub(i + 1); ++k) {
            const std::int32_t j = m.ALnzSub(k);
            const Unknown uj = unknown(j);
            // An entry of the row storage that the stiffness structure lacks means the two no
            // longer match, which is fatal.
            if (!modSmStruct::getSmElem(ui.vrtx, ui.func, uj.vrtx, uj.func, m.ALnz(k)))
                STOP_MSG(platform::TextLine()
                             .a(" solveIni: i, j, iVrtx, iFunc, jVrtx, jFunc=")
                             .i(i, 8)
                             .i(j, 8)
                             .i(ui.vrtx, 8)
                             .i(ui.func, 8)
                             .i(uj.vrtx, 8)
                             .i(uj.func, 8)
                             .str());
        }
    }
}

void solvSmEq(std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr, std::int32_t& itCount)
{
    // Assembly and fill are handed over as functions.
    static const SgsCgSolver solver{"solvSmEq", "calcGlobSM", modSmStruct::calcGlobSM, fillALnz,
                                    SgsCgStop::relative_step};
    const modSmStruct::SmStructState& s = modSmStruct::sm_struct();
    solve_sgs_cg(sgs_cg(), solver, s.vCount, s.rhsValue, x, maxResErr, maxIt, resErr, itCount);
}

void solveEnd()
{
    modSmStruct::SmStructState& s = modSmStruct::sm_struct();
    s.pVrtxMap.clear();
    s.pVrtxList.clear();
    s.feMtrx.clear();
    s.feRhs.clear();
    s.smCol.clear();
    s.smColLen.clear();
    s.smRow.clear();
    s.stifMtrx.clear();
    s.rhsValue.clear();
    sgs_cg().release();
}

}  // namespace kalvix::solvers::modSGSCG
