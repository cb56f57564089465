/*
 * Holds the steps that the solver modules run alike: sizing the row storage from the entry counts,
 * creating the vectors that outlast a solve, and the solve itself. create_row_storage leaves the
 * column indices to its caller, who must enter them before the first solve. solve_sgs_cg then
 * calls the module's own assembly and copy through function pointers and runs the kernel on views
 * of the state's arrays, so residual and last step stay readable in the state afterwards.
 */
#include "kalvix/solvers/sgs_cg_module.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/text_format.hpp"

#include <cassert>
#include <limits>
#include <string>

namespace kalvix::solvers {

namespace {

template <class T>
std::span<T> all(platform::Array1<T>& a)
{
    return std::span<T>(a.data(), static_cast<std::size_t>(a.size()));
}
template <class T>
std::span<const T> all(const platform::Array1<T>& a)
{
    return std::span<const T>(a.data(), static_cast<std::size_t>(a.size()));
}

std::string line(std::string_view routine, std::string_view text)
{
    return std::string(" ").append(routine).append(": ").append(text);
}

}  // namespace

void create_row_storage(SgsCgState& m, std::int32_t vCount, const platform::Array1<std::int32_t>& count,
                        std::string_view routine)
{
    // The sum starts with the vCount diagonals and the one unused place behind them. It is kept in
    // 64 bits so that a count too large for nzCount is noticed before it is narrowed.
    std::int64_t nz = static_cast<std::int64_t>(vCount) + 1;
    for (std::int32_t i = 1; i <= vCount; ++i)
        nz += count(i);
    if (nz > std::numeric_limits<std::int32_t>::max())
        STOP_MSG(line(routine, "nzCount beyond 32 bits"));
    m.nzCount = static_cast<std::int32_t>(nz);
    allocate_or_stop(m.ALnz, m.nzCount, line(routine, "Error ALLOCATE ALnz"));
    allocate_or_stop(m.ALnzSub, m.nzCount, line(routine, "Error ALLOCATE ALnzSub"));
    // Row 1 starts behind the diagonals and the unused place. With vCount = 3 and counts 0, 1, 2
    // the pointers become 5, 5, 6, 8 and nzCount is 7, so the last pointer is nzCount + 1 and an
    // empty row has two equal pointers.
    m.ALnzSub(1) = vCount + 2;
    for (std::int32_t i = 1; i <= vCount; ++i)
        m.ALnzSub(i + 1) = m.ALnzSub(i) + count(i);
}

void create_solve_vectors(SgsCgState& m, std::int32_t vCount, std::string_view routine)
{
    allocate_or_stop(m.vectRs, vCount, line(routine, "Error ALLOCATE vectRs"));
    allocate_or_stop(m.vectDx, vCount, line(routine, "Error ALLOCATE vectDx"));
}

void solve_sgs_cg(SgsCgState& m, const SgsCgSolver& solver, std::int32_t vCount, const platform::Array1<double>& b,
                  std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr, std::int32_t& itCount)
{
    assert(x.size() >= static_cast<std::size_t>(vCount));
    write_solver_log(std::string(" ===== Entry ").append(solver.name));
    double reference = wall_seconds();
    // A timer line: the seconds since the reference time, then in minutes;
    // the reference moves on to now.
    auto timer = [&](std::string_view what) {
        const double now = wall_seconds();
        const double elapsed = now - reference;
        write_solver_log(platform::TextLine()
                             .a(line(solver.name, "Timer: "))
                             .a(what)
                             .a(": ")
                             .es(elapsed, 12, 4)
                             .es(elapsed / 60.0, 12, 4)
                             .str());
        reference = now;
    };

    // The assembly must come first: fillALnz copies the values that it leaves in the matrix.
    solver.assemble();
    timer(solver.assembly);
    solver.fillALnz();
    timer("fillALnz");

    // These three serve the kernel as q, p and z and live for this call only, while vectRs and
    // vectDx stay in the state.
    platform::Array1<double> pWork1, pWork2, pWork3;
    for (platform::Array1<double>* work : {&pWork1, &pWork2, &pWork3})
        allocate_or_stop(*work, vCount, " modSGSCG->solveIni:  Error ALLOCATE pWork1");
    write_solver_log(platform::TextLine().a(line(solver.name, "maxIt =")).i(maxIt, 5).str());
    write_solver_log(platform::TextLine().a(line(solver.name, "maxResErr =")).es(maxResErr, 12, 4).str());

    // The kernel takes the tolerance through resErr and overwrites it with the last measure.
    resErr = maxResErr;
    klsgsc(solver.variant, maxIt, vCount, all(m.ALnzSub), all(m.ALnz), x.first(static_cast<std::size_t>(vCount)),
           all(b), all(m.vectRs), all(pWork1), all(pWork2), all(pWork3), all(m.vectDx), resErr, itCount);

    write_solver_log(platform::TextLine().a(line(solver.name, "itCount =")).i(itCount, 5).str());
    write_solver_log(platform::TextLine().a(line(solver.name, "resErr  =")).es(resErr, 12, 4).str());
    timer("klsgsc");
    // With maxIt = 50 a run that never meets the tolerance returns 51 and comes back as -51; one
    // that meets it in iteration 50 comes back as -50. The log line above shows the count before
    // the sign changes.
    if (itCount >= maxIt)
        itCount = -itCount;
    write_solver_log(std::string(" ===== Exit  ").append(solver.name));
}

}  // namespace kalvix::solvers
