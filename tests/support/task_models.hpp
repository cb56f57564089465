// Tasks and workpiece models for the tests and benchmarks of the task files,
// the result storage and the calculation driver.
//
// The models are complete as the model builder leaves a workpiece: 15-node
// wedges with the corner nodes first, node codes on their boundary (1 on the
// surface, 0 inside, plus 64 on the corner nodes), node results, and the
// surface data the library makes of the codes (TOPOL_3D, then the area factors
// and frames of the contact faces, CALC_KON_EL and EXTRUD_PAR, and the normals
// of the surface nodes, NORM_NDS, with the die planes of the model's task: 0 for
// the first two models, 110 and 115 for the built one).  The linking
// test provides the kalvix objects (elements, model, contour).
//
//   two_wedge_model()  two wedges standing on the z axis, sharing their axial
//                      edge and nothing else: 10 corners, 27 nodes, every node
//                      on the surface, all ten faces contact faces; z from
//                      100 to 104
//   box_model(nx, ny, nz)  the wedge block of nx x ny x nz cells (2 wedges per
//                      cell) over [0, nx] x [0, ny] x [100, 100 + nz]
//   built_model()      the workpiece that the first grid builder makes of two
//                      10 x 10 square section grids (zones 100 to 110, 115,
//                      120), in the element order of ELEM_NEIGHBOURS, coded on
//                      the faces that only one element uses
//   built_model(section)  the same of two copies of another section grid
//
// Node results differ from node to node (negative velocities and mean
// stresses included), with divisors that a flow stress / rate round trip
// restores exactly.
//
// sample_task(process_type, level) holds a distinct value in every field a
// store keeps: names, process data, a plain law (process type 5) or a
// 2 x 2 x 2 tabulated one (other types), two contours with point values, two
// section grids, the contour order (types 7, 9), the run settings and the
// integral results; its zone positions are those DATA_INPUT_CALC derives.
// fresh_task(name) holds the task defaults only.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <string>

namespace testing_support {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::MaterialLaw;
using kalvix::model::Mesh3D;

// The element tables of the library (built once).
const kalvix::elements::ElementTables& task_element_tables();

// TOPOL_3D, CALC_KON_EL, EXTRUD_PAR and NORM_NDS on the mesh's codes.
void library_surface(Mesh3D& mesh, const ExtrusionTask& task);
// Distinct results at every node.
void set_node_results(Mesh3D& mesh);

Mesh3D two_wedge_model();
Mesh3D box_model(std::int32_t nx, std::int32_t ny, std::int32_t nz);
Mesh3D built_model();
Mesh3D built_model(const kalvix::contour::Grid2D& section);

// The analytic law of a first material, and a law tabulated over two strain,
// two rate and two temperature values.
MaterialLaw plain_law();
MaterialLaw tabulated_law();

ExtrusionTask sample_task(std::int32_t process_type, std::int32_t level);

// A task that holds nothing of the sample: the defaults of a fresh call, with
// the given task name (the file a reader is to find).
ExtrusionTask fresh_task(const std::string& task_name);

}  // namespace testing_support
