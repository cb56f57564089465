// The task store as READ_TK3 loads it: the binary task file, and the result
// storage (a compound file through libvembly) with the rebuild of the mesh
// that follows a load from it.  The first byte of an input chooses the store.
#include "kalvix/exports.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/taskfile/taskfile_state.hpp"
#include "support/task_models.hpp"

#include "fuzz_support.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::enter_scratch_folder();
    fuzz::write_input("task.sto", data + 1, size - 1);
    auto task = std::make_unique<kalvix::elements::ExtrusionTask>(testing_support::fresh_task("task.sto"));
    task->host_storage = data[0] % 2;
    const auto mesh = std::make_unique<kalvix::model::Mesh3D>();
    const auto& tables = testing_support::task_element_tables();
    kalvix::taskfile::taskfile_state().reset();
    fuzz::refusal_ends_input([&] { kalvix::taskfile::READ_TK3(*task, *mesh, tables.FR_WEDGE15, tables.FR_TETRA10); });
    return 0;
}
