// "visual.tmp", the viewer's pass file, as the viewer reads it with its
// built-in result functions.
#include "exchange/viewer_file.hpp"
#include "skolvar/core/function_names.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("visual.tmp", data, size);
    exchange::read_viewer_file("visual.tmp", static_cast<int>(skolvar::builtin_function_names().size()));
    return 0;
}
