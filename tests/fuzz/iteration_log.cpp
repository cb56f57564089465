// "solver_k.log", the pass solver's iteration log, as the drawing
// application reads how a pass ended.
#include "exchange/iteration_log.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("solver_1.log", data, size);
    exchange::IterationLogEnd end;
    std::string error;
    exchange::read_iteration_log("solver_1.log", end, error);
    return 0;
}
