// The module state of the task files and the result storage.
//
// One store or load runs at a time per process.  The state holds what the
// stores keep between their steps (the last stream selection, the packers'
// working arrays), the outcome of the last load, and the routines the load
// from the result storage rebuilds the mesh with (the seam below).  reset()
// returns to the state at library load; tests use it.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <vector>

namespace kalvix::taskfile {

// What the last READ_TK3 found.
enum class TaskLoad {
    none,      // no load in this process yet
    loaded,    // the task and the mesh hold the store
    no_store,  // the store could not be opened: task and mesh are as they were
};

// The routines with which a load from the result storage rebuilds what that
// store does not hold, called in this order: the topology lists, the area
// factors and the frames of the contact faces, the normals of the surface
// nodes, the surface nodes' friction factors and sliding-velocity scales.  A
// null routine is passed over.
struct TaskRebuild {
    void (*topology)(model::Mesh3D& mesh) = nullptr;
    void (*face_areas)(model::Mesh3D& mesh, const elements::FaceRuleTable& wedge,
                       const elements::FaceRuleTable& tetra) = nullptr;
    void (*face_frames)(model::Mesh3D& mesh, const elements::FaceRuleTable& wedge,
                        const elements::FaceRuleTable& tetra) = nullptr;
    void (*normals)(model::Mesh3D& mesh, elements::ExtrusionTask& task) = nullptr;
    void (*surface_values)(model::Mesh3D& mesh, const elements::ExtrusionTask& task) = nullptr;
};

// The library's own routines: TOPOL_3D, CALC_KON_EL, EXTRUD_PAR, NORM_NDS,
// restore_surface_values.
TaskRebuild library_rebuild();

struct TaskfileState {
    // SELECT_STREAM: the result of the last selection and the stream's length.
    std::int32_t selected = 0;
    std::uint32_t stream_length = 0;
    // The packers' working arrays: 64-bit reals, 32-bit integers and one
    // 32-bit integer per node.
    std::vector<double> pack_reals;
    std::vector<std::int32_t> pack_ints;
    std::vector<std::int32_t> pack_node_ints;

    TaskLoad last_load = TaskLoad::none;
    TaskRebuild rebuild = library_rebuild();

    void reset() { *this = TaskfileState{}; }
};

TaskfileState& taskfile_state();

// The outcome of the last READ_TK3, for the calculation driver: a calculate
// call must not run on a task that no store filled.
inline TaskLoad last_task_load() { return taskfile_state().last_load; }

}  // namespace kalvix::taskfile
