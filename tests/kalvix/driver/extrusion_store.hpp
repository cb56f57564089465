// The finished store of a whole extrusion calculation, for the end-to-end
// tests: the mesh it holds against the mesh of the prepared store, and a
// second calculate call on it in a fresh process.
//
// The velocities of the finished store were solved on the prepared mesh, so a
// host that measures them on the stored mesh needs that mesh, and a second
// calculate call on it must give the first call's result: the same nodes, the
// same node values, and every node of the profile's end found again by the
// integral results.
#pragma once

#include "extrusion_runs.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <string>

namespace driver_testing {

// Every node of `finished` lies where it lies in `prepared`, within 1e-6 mm.
// Printed with the radii about (cx, cy) of the stored nodes of the container
// wall (the prepared nodes on `billet` radius) and of the profile wall (on
// `profile` radius, below `die_plane`); both walls must have nodes.
void expect_the_prepared_mesh(const kalvix::model::Mesh3D& prepared, const kalvix::model::Mesh3D& finished,
                              double cx, double cy, double billet, double profile, double die_plane);

// A calculate call of the C host in a fresh process on a copy of the finished
// store `finished` (in the current directory, taken as task "bar"; "bar" and
// the solver log are overwritten).  It starts from the prepared model's node
// values, as the first call did, so it repeats the first call bit for bit: it
// ends at level 1000 after as many passes as `first_log` (the first call's
// solver log) counts, with the same last speed change, without a line of the
// profile's end ("error in sub END_PROF"), and its store holds the node
// coordinates, every node value and the integral results of `finished`.
// Printed: the passes, the nodes moved and the node values that differ, the
// largest change of the velocity (also over `profile_speed`), and the offset
// and twist of both stores.
void expect_a_second_call_to_repeat_the_first(const std::string& finished, const std::string& options,
                                              const std::string& first_log, double profile_speed);

}  // namespace driver_testing
