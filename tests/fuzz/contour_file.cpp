// "cont.tmp", the contour file of the meshers: the codec of exchange/ in both
// of its input modes, and the contour mesher's own reading of it (one
// contour, checked for the mesher).
#include "exchange/contour_file.hpp"
#include "kalvix/contour/mesher.hpp"

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input(exchange::contour_file_name, data, size);
    exchange::read_contour_file(exchange::contour_file_name, platform::OnError::flag);
    fuzz::refusal_ends_input([] { kalvix::contour::read_single_contour(exchange::contour_file_name); });
    return 0;
}
