// The text task file as READ_TASK_TXT reads it into a task and its mesh.
#include "kalvix/taskfile/task_text.hpp"
#include "support/task_models.hpp"

#include "fuzz_support.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("task.txt", data, size);
    auto task = std::make_unique<kalvix::elements::ExtrusionTask>(testing_support::fresh_task("task.txt"));
    const auto mesh = std::make_unique<kalvix::model::Mesh3D>();
    fuzz::refusal_ends_input([&] { kalvix::taskfile::READ_TASK_TXT(*task, *mesh); });
    return 0;
}
