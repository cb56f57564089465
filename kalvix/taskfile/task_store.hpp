// The task store: WRITE_TK3 saves a task with its workpiece, READ_TK3 loads
// both back (entry points, declared in kalvix/exports.hpp).
//
// host_storage 1 selects the result storage (result_storage.hpp), named by
// the trimmed task_name; any other value the binary task file (task_bin.hpp)
// in work_dir.  A save at level 90 or more also writes the side files
// (side_files.hpp): "visual.tmp" and "fem.tmp" before either store, so that
// one that cannot be written leaves the store as it was (within a call of
// RUNCPP they are held back and replace their targets once the store has
// committed: held_files.hpp), and "task.01" and "task.bar" after a binary task
// file.
//
// A load from the result storage gives the one friction it holds (friction(1),
// the host's argument 11) to all three zones, as a call of the host does, and
// rebuilds what that store does not hold, in this order: the topology lists
// (TOPOL_3D), the per-element arrays elemRatio and elemAspect sized to the
// element count (zero), the area factors and the frames of the contact faces
// (CALC_KON_EL, EXTRUD_PAR), the normals of the surface nodes (NORM_NDS), and
// the friction factors and sliding-velocity scales that the model set-up gave
// the surface nodes from the task's die zones (restore_surface_values,
// die_zones.hpp): without them a calculation from this store would run
// frictionless whatever friction the task holds.  The routines are those of
// the module state's TaskRebuild (taskfile_state.hpp).  A load from the
// binary task file is complete as read.
//
// A load that finds no store changes nothing; last_task_load() then says
// TaskLoad::no_store.
#pragma once

#include "kalvix/exports.hpp"
#include "kalvix/taskfile/taskfile_state.hpp"
