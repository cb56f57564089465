// "solver.tmp", the pass solver's exchange file, as the drawing application
// and the pass solver read it: the input form (plain and grain) and the result
// form, by the one codec of exchange/.
#include "exchange/solver_file.hpp"
#include "platform/binio.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = fuzz::bytes_of(data, size);
    for (const bool grain : {false, true}) {
        auto in = platform::BinaryReader::over_bytes(exchange::solver_file_name, bytes, platform::OnError::flag);
        exchange::SolverInput input;
        exchange::read_solver_input(in, grain, input);
    }
    auto in = platform::BinaryReader::over_bytes(exchange::solver_file_name, bytes, platform::OnError::flag);
    exchange::SolverResult result;
    exchange::read_solver_result(in, result);
    return 0;
}
