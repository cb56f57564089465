/*
 * Turns the column-wise heat structure into the kernel's row storage and solves the heat system on
 * it. solveIni counts and places the off-diagonal entries, fillALnz later fetches a value for each
 * of these places, and solvHmEq hands both steps to the shared solve routine. All of them work on
 * one state object, so solveIni has to come after the heat structure is built and before the first
 * solve, and again when that structure changes.
 */
#include "kalvix/solvers/sgs_cg_heat.hpp"

#include "kalvix/solvers/hm_struct.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "platform/text_format.hpp"

#include <algorithm>
#include <cstdio>

namespace kalvix::solvers::modSGSCGHeat {

namespace {

// A set-up line: to the solver log, then to the standard output.
void say(std::string_view line)
{
    write_solver_log(line);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

SgsCgState& sgs_cg_heat()
{
    static SgsCgState state;
    return state;
}

void solveIni()
{
    const modHmStruct::HmStructState& h = modHmStruct::hm_struct();
    SgsCgState& m = sgs_cg_heat();
    say(" ===== Entry solveIni");
    platform::Array1<std::int32_t> count;
    allocate_or_stop(count, h.vCount, " modSGSCGHeat->solveIni: Error ALLOCATE count");
    say(platform::TextLine().a(" solveIni: vrtxCount =").i(h.vrtxCount, 8).str());
    // An entry of column c in row r adds one to the count of row r. The diagonal is skipped
    // because it has its own place in ALnz(1..vCount).
    for (std::int32_t c = 1; c <= h.vrtxCount; ++c)
        for (std::int32_t q = h.hmCol(c); q < h.hmCol(c + 1); ++q)
            if (h.hmRow(q) != c)
                ++count(h.hmRow(q));
    create_row_storage(m, h.vCount, count, "modSGSCGHeat->solveIni");
    say(platform::TextLine().a(" solveIni: nzCount =").i(m.nzCount, 8).str());
    say(platform::TextLine().a(" solveIni: vCount =").i(h.vCount, 8).str());
    // Columns in ascending order: every row lists its columns ascending.
    std::fill(count.begin(), count.end(), 0);
    for (std::int32_t c = 1; c <= h.vrtxCount; ++c)
        for (std::int32_t q = h.hmCol(c); q < h.hmCol(c + 1); ++q) {
            const std::int32_t r = h.hmRow(q);
            if (r == c)
                continue;
            // count(r) now holds how many columns row r has received, so the sum is its next free
            // position: with ALnzSub(r) = 9 and two columns placed, c goes to position 11.
            m.ALnzSub(m.ALnzSub(r) + count(r)) = c;
            ++count(r);
        }
    count.clear();
    create_solve_vectors(m, h.vCount, "modSGSCGHeat->solveIni");
    say(" ===== Exit  solveIni");
}

void fillALnz()
{
    SgsCgState& m = sgs_cg_heat();
    const std::int32_t vCount = modHmStruct::hm_struct().vCount;
    std::fill(m.ALnz.begin(), m.ALnz.end(), 0.0);
    for (std::int32_t i = 1; i <= vCount; ++i)
        modHmStruct::getHmElem(i, i, m.ALnz(i));
    m.ALnz(vCount + 1) = 0.0;
    // The positions fixed by solveIni drive the copy, so a structure rebuilt since then shows up
    // here as an entry that is not found.
    for (std::int32_t i = 1; i <= vCount; ++i)
        for (std::int32_t k = m.ALnzSub(i); k < m.ALnzSub(i + 1); ++k)
            if (!modHmStruct::getHmElem(i, m.ALnzSub(k), m.ALnz(k)))
                STOP_MSG(" fillALnz: .NOT.isFind");
}

void solvHmEq(std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr, std::int32_t& itCount)
{
    static const SgsCgSolver solver{"solvHmEq", "calcGlobHM", modHmStruct::calcGlobHM, fillALnz, SgsCgStop::residual};
    const modHmStruct::HmStructState& h = modHmStruct::hm_struct();
    // h.rhsValue is passed by reference before calcGlobHM has run; the kernel reads it only after
    // the assembly has filled it.
    solve_sgs_cg(sgs_cg_heat(), solver, h.vCount, h.rhsValue, x, maxResErr, maxIt, resErr, itCount);
}

}  // namespace kalvix::solvers::modSGSCGHeat
