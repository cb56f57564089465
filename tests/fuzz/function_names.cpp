// "funcname.dat", the names of the viewer's result functions.
#include "skolvar/core/function_names.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("funcname.dat", data, size);
    skolvar::read_function_names("funcname.dat");
    return 0;
}
