// "extrud.tk2", the section grid file, as READ_FILE_2D_EXP reads it into a
// task.
#include "kalvix/exports.hpp"

#include "fuzz_support.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("extrud.tk2", data, size);
    const auto task = std::make_unique<kalvix::elements::ExtrusionTask>();
    fuzz::refusal_ends_input([&] { kalvix::taskfile::READ_FILE_2D_EXP(*task); });
    return 0;
}
