// Recorded view files (*.svf) of the viewer.
#include "skolvar/core/view_recording.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("view.svf", data, size);
    skolvar::read_recorded_view("view.svf");
    return 0;
}
