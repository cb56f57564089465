// "solver.tmp" as the pass solver meets it: the input form read and the whole
// pass solved, its result and log written.  A refused file ends in the
// solver's fatal stop; the module data is cleared before every input.
#include "exchange/solver_file.hpp"
#include "tolvex/entry.hpp"
#include "tolvex/module_data.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input(exchange::solver_file_name, data, size);
    tolvex::reset_data();
    fuzz::refusal_ends_input([] { tolvex::drawing_pass(0); });
    return 0;
}
