/*
 * Wraps one FrontSolver run in a plain call and gives the byte length of its spill records.
 */
#include "kalvix/solvers/front_solve.hpp"

#include "kalvix/solvers/front_solver.hpp"

namespace kalvix::solvers {

std::size_t front_record_length(std::int32_t istor_size, std::int32_t astor_size)
{
    // Widened before multiplying, so large buffers do not overflow 32 bits; 10 integers and 7
    // reals give 40 + 56 + 8 = 104.
    return 4 * static_cast<std::size_t>(istor_size) + 8 * static_cast<std::size_t>(astor_size) + 8;
}

std::int32_t FRONT_SOLVE(std::int32_t n, std::int32_t ncn, std::int32_t threshold, std::int32_t nfront,
                         std::int32_t istor_size, std::int32_t astor_size, ElementRoutine element_routine,
                         std::span<double> x, std::int32_t element_count, platform::ScratchRecordFile* scratch,
                         FrontSolveStats* stats, FrontWorkspace* workspace)
{
    // The destructor moves the large arrays back into the workspace when this function returns.
    FrontSolver solver({n, ncn, threshold, nfront, istor_size, astor_size, element_count}, x, scratch, workspace);
    solver.solve(element_routine);
    if (stats)
        *stats = solver.state().stats;
    return 0;
}

}  // namespace kalvix::solvers
