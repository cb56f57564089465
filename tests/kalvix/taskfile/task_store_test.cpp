// The task store: which store and side files a save writes, the rebuild after
// a load from the result storage, the outcome of a load, and the exports.
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/taskfile/task_store.hpp"
#include "support/scratch_dir.hpp"
#include "support/task_models.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kalvix::taskfile;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using testing_support::read_bytes;
using testing_support::sample_task;
using testing_support::task_element_tables;
using testing_support::two_wedge_model;

// Saves tasks through the task store and checks which files appear, what a load brings back and in
// which order it rebuilds the mesh. The task's host_storage picks the store on both sides, so a
// load must be given the same value as the save. Value 1 selects the result storage, recognised by
// these four leading bytes of a compound file; 0 and 2 give a file without them. The outcome of a
// load and the rebuild hooks live in one shared state, which tests reset so that nothing carries
// over.
const std::string compound_signature = "\xD0\xCF\x11\xE0";

void write_task_store(ExtrusionTask& task, Mesh3D& mesh) { WRITE_TK3(task, mesh, task_element_tables().FR_WEDGE15); }
// A load takes the tetrahedron table as well as the wedge table, because the rebuild hands both to
// its face steps.
void read_task_store(ExtrusionTask& task, Mesh3D& mesh)
{
    READ_TK3(task, mesh, task_element_tables().FR_WEDGE15, task_element_tables().FR_TETRA10);
}

TEST(TaskStore, TheFlagChoosesTheStoreAndTheLevelTheSideFiles)
{
    // Levels 89 and 90 stand on either side of the threshold for side files. From there on, every
    // row writes the two .tmp files, and the rows without the compound signature add task.01 and
    // task.bar.
    const struct {
        std::int8_t storage;
        std::int32_t level;
        bool compound;
        std::vector<std::string> side_files;
    } cases[] = {
        {1, 100, true, {"visual.tmp", "fem.tmp"}},
        {0, 90, false, {"task.01", "task.bar", "visual.tmp", "fem.tmp"}},
        {2, 1000, false, {"task.01", "task.bar", "visual.tmp", "fem.tmp"}},
        {1, 89, true, {}},
        {0, 80, false, {}},
    };
    for (const auto& c : cases) {
        // The cast to int matters: an 8-bit integer would be printed as a character.
        SCOPED_TRACE(testing::Message() << "storage " << int{c.storage} << ", level " << c.level);
        testing_support::ScratchDir dir;
        ExtrusionTask task = sample_task(5, c.level);
        task.host_storage = c.storage;
        task.task_name = "task.sto";
        Mesh3D mesh = two_wedge_model();
        write_task_store(task, mesh);
        EXPECT_EQ(read_bytes("task.sto").substr(0, 4) == compound_signature, c.compound);
        std::vector<std::string> present;
        // The names are tried in the order the table lists them, since the vectors are compared
        // element by element.
        for (const char* f : {"task.01", "task.bar", "visual.tmp", "fem.tmp"})
            if (std::filesystem::exists(f))
                present.push_back(f);
        EXPECT_EQ(present, c.side_files);

        // The target starts with another type and level, so the values checked below must come
        // from the file.
        ExtrusionTask back = sample_task(7, 5);
        back.host_storage = c.storage;
        back.task_name = "task.sto";
        Mesh3D m;
        // Five entries do not match the two elements of the model, which makes a resize visible.
        m.elemRatio.assign(5, 1.0);
        read_task_store(back, m);
        EXPECT_EQ(last_task_load(), TaskLoad::loaded);
        EXPECT_EQ(back.level, c.level);
        EXPECT_EQ(back.process_type, 5);
        // The condition groups as (compound or level >= 100). The result storage returns the mesh
        // even at level 89, the other store only from level 100.
        EXPECT_EQ(m.grid.nodeCount, c.compound || c.level >= 100 ? 27 : 0);
        // Only the result storage sizes the per-element arrays anew.
        EXPECT_EQ(m.elemRatio.size(), c.compound ? 2 : 5);
    }
}

TEST(TaskStore, ALoadFromTheResultStorageRebuildsInOrder)
{
    testing_support::ScratchDir dir;
    // Storage kind and name stay as sample_task sets them, here and for the load, so both use the
    // same file.
    ExtrusionTask task = sample_task(5, 100);
    Mesh3D mesh = two_wedge_model();
    write_task_store(task, mesh);

    // Static, so that the lambdas can reach it without a capture. It outlives the test, hence the
    // clear before a repeated run.
    static std::vector<std::string> calls;
    calls.clear();
    TaskfileState& state = taskfile_state();
    // Each hook records a value that shows what is ready when it runs, so the list proves the
    // preparation as well as the order.
    state.rebuild.topology = [](Mesh3D& m) { calls.push_back("topology " + std::to_string(m.contElem.size())); };
    state.rebuild.face_areas = [](Mesh3D& m, const kalvix::elements::FaceRuleTable& w,
                                  const kalvix::elements::FaceRuleTable& t) {
        calls.push_back("areas " + std::to_string(m.elemRatio.size()) + " " + std::to_string(w.node_count) + " " +
                        std::to_string(t.node_count));
    };
    state.rebuild.face_frames = [](Mesh3D& m, const kalvix::elements::FaceRuleTable&,
                                   const kalvix::elements::FaceRuleTable&) {
        calls.push_back("frames " + std::to_string(m.elemAspect.size()));
    };
    // Level 100 in the record shows that the loaded task is passed, as the target started at level
    // 5.
    state.rebuild.normals = [](Mesh3D&, ExtrusionTask& t) { calls.push_back("normals " + std::to_string(t.level)); };
    state.rebuild.surface_values = [](Mesh3D&, const ExtrusionTask& t) {
        calls.push_back("surface values " + std::to_string(t.zone_count));
    };
    ExtrusionTask back = sample_task(5, 5);
    Mesh3D m;
    read_task_store(back, m);
    // Drops the hooks before the check, so they are gone for later tests even if it fails.
    state.reset();
    // The shell stream sizes the contact faces (10) before the topology runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"topology 10", "areas 2 15 10", "frames 2", "normals 100",
                                               "surface values 2"}));
}

TEST(TaskStore, ALoadThatFindsNoStoreSaysSo)
{
    testing_support::ScratchDir dir;
    // Clears the outcome an earlier test may have left; otherwise the check for none would depend
    // on the test order.
    taskfile_state().reset();
    EXPECT_EQ(last_task_load(), TaskLoad::none);
    for (const std::int8_t storage : {1, 0}) {
        ExtrusionTask task = sample_task(5, 100);
        task.host_storage = storage;
        Mesh3D mesh;
        read_task_store(task, mesh);
        // The outcome is the only sign of a missing store, because the load returns nothing and
        // leaves task and mesh as they were.
        EXPECT_EQ(last_task_load(), TaskLoad::no_store) << int{storage};
        EXPECT_EQ(task.level, 100);
        EXPECT_EQ(mesh.grid.nodeCount, 0);
    }
}

// A result storage whose grid does not hold together (the fixture is
// two_wedge.res as the fuzz target of the task store changed it: its element
// list names nodes the grid cannot have) stops the load, naming the storage,
// before the rebuild walks the grid by those numbers.
TEST(TaskStoreDeathTest, AStoredGridThatDoesNotHoldTogetherIsRefused)
{
    testing_support::ScratchDir dir;
    std::filesystem::copy_file(testing_support::data_file("kalvix/taskfile/two_wedge_damaged_grid.res"), "task.sto");
    ExtrusionTask task = sample_task(7, 5);
    // Selects the result storage, the kind of file the fixture is.
    task.host_storage = 1;
    task.task_name = "task.sto";
    Mesh3D mesh;
    EXPECT_EXIT(read_task_store(task, mesh), testing::ExitedWithCode(1),
                "^task.sto: the stored grid does not hold together: .*\n$");
}

TEST(TaskStore, ExportsAreFoundByNameInTheLibrary)
{
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not at
    // some later call.
    void* lib = dlopen(KALVIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Lookup by plain name succeeds only for functions exported without C++ name mangling, and a
    // host program depends on these names.
    for (const char* name : {"READ_TK3", "WRITE_TK3", "WRITE_GNOM_01", "WRITE_GNOM_REZ"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char* name : {"READ_TASK_BIN", "WRITE_TASK_BIN", "READ_RESULT_STORAGE", "WRITE_RESULT_STORAGE",
                             "PACK_SOLID", "SELECT_STREAM", "HOST_EXIT", "POST_CONTOURS", "WRITE_VISUAL_TMP",
                             "WRITE_FEM_TMP"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
