#include "kalvix/taskfile/task_store.hpp"

#include "kalvix/elements/die_zones.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/model/topology.hpp"
#include "platform/fatal.hpp"
#include "kalvix/taskfile/held_files.hpp"
#include "kalvix/taskfile/result_storage.hpp"
#include "kalvix/taskfile/side_files.hpp"
#include "kalvix/taskfile/task_bin.hpp"

namespace kalvix::taskfile {

TaskRebuild library_rebuild()
{
    TaskRebuild r;
    r.topology = [](model::Mesh3D& mesh) { model::TOPOL_3D(mesh); };
    r.face_areas = [](model::Mesh3D& mesh, const elements::FaceRuleTable& wedge, const elements::FaceRuleTable& tetra) {
        elements::CALC_KON_EL(mesh, wedge, tetra);
    };
    r.face_frames = [](model::Mesh3D& mesh, const elements::FaceRuleTable& wedge,
                       const elements::FaceRuleTable& tetra) { elements::EXTRUD_PAR(mesh, wedge, tetra); };
    r.normals = [](model::Mesh3D& mesh, elements::ExtrusionTask& task) { model::NORM_NDS(mesh, task); };
    r.surface_values = elements::restore_surface_values;
    return r;
}

TaskfileState& taskfile_state()
{
    static TaskfileState state;
    return state;
}

namespace {

void rebuild_after_load(model::Mesh3D& mesh, elements::ExtrusionTask& task, const elements::FaceRuleTable& wedge,
                        const elements::FaceRuleTable& tetra)
{
    const TaskRebuild& r = taskfile_state().rebuild;
    if (r.topology)
        r.topology(mesh);
    const std::ptrdiff_t ne = mesh.grid.elemCount > 0 ? mesh.grid.elemCount : 0;
    mesh.elemRatio.assign(ne, 0.0);
    mesh.elemAspect.assign(ne, 0.0);
    if (r.face_areas)
        r.face_areas(mesh, wedge, tetra);
    if (r.face_frames)
        r.face_frames(mesh, wedge, tetra);
    if (r.normals)
        r.normals(mesh, task);
    if (r.surface_values)
        r.surface_values(mesh, task);
}

}  // namespace

void READ_TK3(elements::ExtrusionTask& task, model::Mesh3D& mesh, const elements::FaceRuleTable& wedge_faces,
              const elements::FaceRuleTable& tetra_faces)
{
    platform::guarded_entry("READ_TK3", [&] {
        bool found = false;
        if (task.host_storage == 1) {
            const std::string name(task.task_name.trimmed());
            found = READ_RESULT_STORAGE(name, mesh, task, wedge_faces);
            // The rebuild walks the grid by its own numbers: a damaged grid
            // stops here, named, instead of leading it astray.
            if (found) {
                if (const std::string fault = model::grid3d_fault(mesh.grid); !fault.empty())
                    platform::fatal_file(name, "the stored grid does not hold together: " + fault);
                // The storage holds one friction, the host's argument 11,
                // which is that of every zone.
                task.friction(2) = task.friction(3) = task.friction(1);
                rebuild_after_load(mesh, task, wedge_faces, tetra_faces);
            }
        } else {
            found = READ_TASK_BIN(task, mesh);
        }
        taskfile_state().last_load = found ? TaskLoad::loaded : TaskLoad::no_store;
    });
}

void WRITE_TK3(elements::ExtrusionTask& task, model::Mesh3D& mesh, const elements::FaceRuleTable& wedge_faces)
{
    platform::guarded_entry("WRITE_TK3", [&] {
        // The side files first: within a call of RUNCPP they are held until
        // the store has committed, and one that cannot be written leaves the
        // earlier store and its side files as they were.
        if (task.level >= 90) {
            WRITE_VISUAL_TMP(mesh, wedge_faces);
            WRITE_FEM_TMP(mesh);
        }
        if (task.host_storage == 1) {
            WRITE_RESULT_STORAGE(std::string(task.task_name.trimmed()), mesh, task, wedge_faces);
        } else {
            WRITE_TASK_BIN(task, mesh);
            if (task.level >= 90) {
                WRITE_GNOM_01(mesh, task);
                WRITE_GNOM_REZ(mesh, task);
            }
        }
        store_committed();
    });
}

}  // namespace kalvix::taskfile
