// Entry points of libkalvix.
//
// Every routine that the library exports is declared here and nowhere else:
// the definition and every caller (the drawing application, the tests, the
// host's bindings) include this header, so the compiler sees one signature on
// both sides.  Each is an `extern "C"` function under its plain upper-case
// name, every argument by reference (records included), and runs its body
// through platform::guarded_entry, so that no exception leaves it: whatever
// escapes ends the process through the fatal stop, naming the routine.
//
// The declarations stay in the namespace of the folder that defines them
// (kalvix::contour, kalvix::elements, ...); a C function has one name whatever
// the namespace, so `::RINVOLA` and `kalvix::contour::RINVOLA` are the same.
//
// A new export is declared here, in the section of its folder, with the
// comment that says what it does.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/process_geometry.hpp"  // ViewBox
#include "kalvix/elements/records.hpp"
#include "kalvix/model/contour_file.hpp"  // ContourSlots
#include "kalvix/model/mesh3d.hpp"
#include "platform/export.hpp"

#include <cstdint>

// ------------------------------------------------------------------ contour meshing

namespace kalvix::contour {

// The 6-node triangle mesher: meshes the region inside `contour`.  n1 divides
// the boundary, n2 sizes the elements inside; when either is 0 both become 32
// in the caller's variables.  The contour is oriented in place.  Returns 0.
PLATFORM_EXPORT std::int32_t GEN_GR2D(Grid2D& grid, Contour2D& contour, std::int32_t& n1, std::int32_t& n2);
// The same routine under its second name.
PLATFORM_EXPORT std::int32_t GEN_GR2DA(Grid2D& grid, Contour2D& contour, std::int32_t& n1, std::int32_t& n2);

// Reads "cont.tmp", meshes it with `count` divisions (a count below 1 becomes
// 32, also in the caller's variable) and writes "gr2d.tmp".  Returns 0.
PLATFORM_EXPORT std::int32_t RINVOLA(std::int32_t& count);
// The same, graded: every boundary point asks for elements as long as the
// segments the contour gives it (down to the base size over
// graded_largest_density), and the size grows away from the boundary by
// graded_size_growth times the distance, up to the base size.  A contour
// spaced finely in one place (the die cone of a light drawing pass) so gets a
// mesh that is fine there and coarsens gradually; spaced at the base size
// everywhere, it is meshed much as RINVOLA meshes it.  Returns 0.
PLATFORM_EXPORT std::int32_t RINVOLA_GRADED(std::int32_t& count);
inline constexpr double graded_size_growth = 0.25;
inline constexpr double graded_largest_density = 256.0;
// Re-spaces the contour of "cont.tmp" with 48 divisions and writes it back in
// place.  Returns 0.
PLATFORM_EXPORT std::int32_t GENCONTADAPT();

// Area of a marked grid from the four sub-triangles of each element, so that
// curved boundary edges count by their mid-side nodes.
PLATFORM_EXPORT void S_GRID_2D(const TriGrid2D& grid, double& area);

// Regularises the z coordinates of a swept grid of 15-node wedges in place
// (kalvix/contour/regular_3d.hpp describes the passes).  Returns 0.
PLATFORM_EXPORT std::int32_t REGULAR_3D(model::Grid3D& grid);

}  // namespace kalvix::contour

// ------------------------------------------------------------------ element library

namespace kalvix::elements {

// Sets the counts of the four element tables and the two face tables and sizes
// every array (contents zero).  Its only caller is INIELEM.
PLATFORM_EXPORT void ELEMENT_DATA_INI(ElementTypeTable& wedge, ElementTypeTable& tri7, ElementTypeTable& tri15,
                                      ElementTypeTable& tet, FaceRuleTable& tet_faces, FaceRuleTable& wedge_faces);

// Prepares the element library and puts the task record into its default state
// (kalvix/elements/task_defaults.hpp lists the fields).
PLATFORM_EXPORT void INIELEM(ElementTypeTable& wedge, ElementTypeTable& tri7, ElementTypeTable& tri15,
                             ElementTypeTable& tetra, FaceRuleTable& faces_tetra, FaceRuleTable& faces_wedge,
                             ExtrusionTask& task);

// Rebuilds `table` from "material.reo" and the built-in entries: 8 + N entries,
// entries 9 onwards in file order.
PLATFORM_EXPORT void REOLOG_DATA_INI(MaterialTable& table);

// Writes mean_flow_stress, temp_max and temp_min of the task from the mesh
// (kalvix/elements/rheology.hpp).
PLATFORM_EXPORT void REOLOG_AVER(const model::Mesh3D& mesh, ExtrusionTask& task);
// First flow stresses, viscosities and velocity field of a new mesh from the
// process geometry alone; writes visc_max and visc_min
// (kalvix/elements/rheology.hpp gives the zone models).
PLATFORM_EXPORT void REOLOG_FIRST(model::Mesh3D& mesh, ExtrusionTask& task);
// Updates the viscosity and flow stress of every node from the current
// velocities; `type` is the wedge table, tetrahedra take the process's own.
// Writes visc_max, visc_min, z_max and the extremes of the volumetric strain
// rate; change receives the relative change of the mean nodal viscosity
// (kalvix/elements/rheology.hpp gives the rules).
PLATFORM_EXPORT void REOLOG(model::Mesh3D& mesh, ExtrusionTask& task, const ElementTypeTable& type, double& change);

// True (-1) unless the code is 0 or 64: the node is a surface node (65 and the
// negative codes included); false 0.
PLATFORM_EXPORT std::int32_t KONTAKT_(const std::int8_t& code);

// From section_extent, top_zone_length, middle_zone_length, tool_length and
// process_type: profile_length = the full profile length F = 2.5
// section_extent + 5 when top_zone_length reaches it, else top_zone_length but
// at least F / 2 (elements/process_geometry.hpp); zone_base 100, zone_plane(1..3), and tool_plane(k) = zone_plane(1) -
// tool_length(k) for the tool lengths above 0.01 (single precision), else 0.
// Returns 0.
PLATFORM_EXPORT std::int32_t DATA_INPUT_CALC(ExtrusionTask& task);

// Box of the grid's nodes, widened by 0.1 of the mean extent on every side,
// then made square by CORRECT_MAX_MIN.  Returns 0.
PLATFORM_EXPORT std::int32_t MAX_MIN_XY(const contour::Grid2D& grid, double& xmax, double& xmin, double& ymax,
                                        double& ymin);

// Makes the box square: the larger extent applies to both axes, the lower
// corner stays.  Returns 0.
PLATFORM_EXPORT std::int32_t CORRECT_MAX_MIN(double& xmax, double& xmin, double& ymax, double& ymin);

// Ranges of w, v and u over the grid's nodes; the w and v ranges are made
// equal, then widened with s = w extent + v extent: v_max + s/6, v_min - s/4,
// w_max + s/4, w_min - s/6.  The u range keeps its extremes.  Returns 0.
PLATFORM_EXPORT std::int32_t MAX_MIN_XYZ(ViewBox& box, const model::Grid3D& grid);

// Services on the section grids that only the host calls.
//
// NORM_EXP scales the node values of a section grid to 0..1 for display:
// every value becomes (value - smallest) / (largest - smallest), extremes and
// range taken in 32 bits and the result rounded to 32 bits; when all values
// are equal they become 0.0.  Returns 0.
PLATFORM_EXPORT std::int32_t NORM_EXP(contour::Grid2D& grid);

// NOD_2D finds, for every node of section grid 1, the coinciding node of
// section grids 2 and 3 and of the 3D model on two cross-sectional planes, and
// records them in the task's section_node_map: (1) the model node at the plane
// zA = zone_plane(1) - host_len16 - host_len14 - tool_length(1), (2) the model
// node at the plane zB = zone_base - host_len14 - host_len16, (3) the node of
// section grid 2, (4) the node of section grid 3 (only when zone_count is 3).
// Nodes coincide when their squared distance is at most 0.05 x 0.05 (taken in
// single precision); the highest-numbered match wins, and a node without a
// match keeps its map entry.  A map shorter than section grid 1's node count
// grows to it (new entries 0).  Returns 0.
PLATFORM_EXPORT std::int32_t NOD_2D(const model::Mesh3D& mesh, ExtrusionTask& task);

// The contact velocity check after a direct workpiece step.  At every contact
// node (code 9 or 73) the solved velocity should meet the value q that the
// node's SurfaceNode holds along its unit outward normal (refNormalVel).
// DEL_NEPR measures the miss s = n . v - q of every contact node and adapts
// the node's surface value: x 1.5 when s >= 0.01 v, x 0.5 when s <= -0.01 v
// (both in turn at s = 0 when v = 0: x 0.75), v being the ram speed.  The step
// loop stores the two measures in nepr_par.  largest: the largest |s|; norm:
// sqrt(sum of s^2) / the number of contact nodes (not a root mean square);
// both 0.0 without contact nodes.  Returns 0.
PLATFORM_EXPORT std::int32_t DEL_NEPR(model::Mesh3D& mesh, double& largest, double& norm, const double& v);

// Sliding-velocity scales from the node speeds sqrt(vx^2 + vy^2 + vz^2)
// (kalvix/elements/die_zones.hpp).  Returns 0.
PLATFORM_EXPORT std::int32_t DVP_M(model::Mesh3D& mesh);

// Area factors of every contact face reached through the element lists, from
// each face's own tangent plane (kalvix/elements/contact_surface.hpp);
// elements without contact faces are not read.  Returns 0.
PLATFORM_EXPORT std::int32_t CALC_KON_EL(model::Mesh3D& mesh, const FaceRuleTable& wedge_faces,
                                         const FaceRuleTable& tet_faces);

// The number of surface nodes of the grid: those whose code is neither 0 nor
// 64.  For the host; no routine of the library calls it.
PLATFORM_EXPORT std::int32_t N_POV_NOD(const model::Grid3D& grid);

// Frames (unit outward normal, two tangents) and surface velocities of every
// point of every contact face of the wedges; tetrahedra are passed over
// (kalvix/elements/surface_frames.hpp).  Returns 0.
PLATFORM_EXPORT std::int32_t EXTRUD_PAR(model::Mesh3D& mesh, const FaceRuleTable& wedge_faces,
                                        const FaceRuleTable& tet_faces);

}  // namespace kalvix::elements

// ------------------------------------------------------------------ extrusion model

namespace kalvix::model {

// Unit outward normal and mean refNormalVel of every surface node, averaged
// over the wedge contact faces around the node (kalvix/model/surface_normals.hpp
// gives the rules).  Runs after TOPOL_3D, CALC_KON_EL and EXTRUD_PAR.
PLATFORM_EXPORT void NORM_NDS(Mesh3D& mesh, const elements::ExtrusionTask& task);

// Builds the complete model of the body whose number the caller has set from
// the task's section grids and contours: grid, element order, node codes,
// topology, surface data and normals, die shaping, the optional section field
// (writes "sigma.fem"), friction, first velocities, temperatures and velocity
// factors (kalvix/model/model_build.hpp lists the chain).  The wedge and
// tetrahedron element tables are read by no stage.  Returns 0.
PLATFORM_EXPORT std::int32_t GEN_GR3D(Mesh3D& model, elements::ExtrusionTask& task,
                                      const elements::FaceRuleTable& wedgeFaces,
                                      const elements::FaceRuleTable& tetFaces,
                                      const elements::ElementTypeTable& triElements,
                                      const elements::ElementTypeTable& wedgeElements,
                                      const elements::ElementTypeTable& tetElements);

// Interpolates NodeResult fields of the source model at every node of the
// target model: selector 1 every field but the temperature and the effective
// strain, 2 the temperature as well, 3 the temperature alone, any other
// nothing (kalvix/model/field_transfer.hpp gives the search and the
// interpolant).  A target node outside the source keeps its values.
PLATFORM_EXPORT void PERENOS_3D(const Mesh3D& source, Mesh3D& target, const std::int32_t& selector);

// Host services on a swept model and a contour with its point values
// (kalvix/model/host_services.hpp gives the rules).
//
// INTERPOL fills the lengths and angles between the given points of the
// contour, linear in arc length, one gap per pass, at most 33 passes.
PLATFORM_EXPORT void INTERPOL(const contour::Contour2D& contour, elements::ContourPointValues& values);
// AXAY gives the contour points at the contact nodes of the plane z = zref the
// nodes' normal as offset direction and length x sin(angle) as offset.
PLATFORM_EXPORT void AXAY(const Mesh3D& mesh, const contour::Contour2D& contour,
                          elements::ContourPointValues& values, const double& zref);
// UGOL_TORM_3D moves the contact nodes on the contour points below zref by
// their offsets, fading over the local length.
PLATFORM_EXPORT void UGOL_TORM_3D(Mesh3D& mesh, const contour::Contour2D& contour,
                                  const elements::ContourPointValues& values, const double& zref);
// GRD3D_COR_PJS stretches the band zstart .. zstart + nominal along z to the
// local length at the contact nodes on the contour points and re-centres the
// mid-side nodes of their wedges.
PLATFORM_EXPORT void GRD3D_COR_PJS(const contour::Contour2D& contour, const elements::ContourPointValues& values,
                                   Mesh3D& mesh, const double& zstart, const double& nominal);
// FIND_NOD_CONT: the contour point nearest to (x, y), the later one on a tie,
// 0 for an empty contour.
PLATFORM_EXPORT void FIND_NOD_CONT(const contour::Contour2D& contour, const double& x, const double& y,
                                   std::int32_t& point);

// Reads the cross-section contour file named by the first `length` characters
// of `name` (at most 60, trailing blanks dropped) into the slot table: slot 1
// the workpiece "WPIECE", slots 2 to 5 the tools by the fifth character of
// their names (kalvix/model/contour_file.hpp gives the rules).  count: the
// number of contours; layout: 1, or 2 when a tool '3' exists; tool4: 1 when a
// tool '4' exists.  Slots that no name selects keep what they held.
PLATFORM_EXPORT void R_FILE_CRS(const char* name, std::int32_t length, std::int32_t& count, std::int32_t& layout,
                                std::int32_t& tool4, ContourSlots& slots);

// Meshes the cross-sections of the task's contour file into section grids and
// writes them to "extrud.tk2" in the current directory; stores the spaced
// contours, their point-value records, the workpiece span, the section areas
// and the section counts in the task (kalvix/model/section_mesh.hpp).  The box
// is read and written by the process types 7 and 9 only.
PLATFORM_EXPORT void GEN_2D_MECH(elements::ExtrusionTask& task, double& xmin, double& xmax, double& ymin,
                                 double& ymax);

}  // namespace kalvix::model

// ------------------------------------------------------------------ task files

namespace kalvix::taskfile {

// Saves the task and its workpiece: to the result storage named by the
// trimmed task_name when host_storage is 1, else to the binary task file
// work_dir + task_name; at level 90 or more also "visual.tmp" and "fem.tmp",
// and after a binary task file "task.01" and "task.bar"
// (kalvix/taskfile/task_store.hpp).
PLATFORM_EXPORT void WRITE_TK3(elements::ExtrusionTask& task, model::Mesh3D& mesh,
                               const elements::FaceRuleTable& wedge_faces);
// Loads the task and its workpiece from the store host_storage selects; after
// a load from the result storage rebuilds the surface data of the mesh.  A
// store that cannot be opened changes nothing.
PLATFORM_EXPORT void READ_TK3(elements::ExtrusionTask& task, model::Mesh3D& mesh,
                              const elements::FaceRuleTable& wedge_faces, const elements::FaceRuleTable& tetra_faces);

// The model file "task.01" and the result file "task.bar" of the outside
// analysis program, in the task's work_dir (kalvix/taskfile/side_files.hpp).
// Of the task only work_dir is read.
PLATFORM_EXPORT void WRITE_GNOM_01(const model::Mesh3D& mesh, const elements::ExtrusionTask& task);
PLATFORM_EXPORT void WRITE_GNOM_REZ(const model::Mesh3D& mesh, const elements::ExtrusionTask& task);

// Reads "extrud.tk2" of the current directory into the task: the section
// grids, section_area(1..3) from the first three sections, and the nine
// section node maps sized to the node count of section 1
// (kalvix/taskfile/section_grid_file.hpp).  Within a prepare call of RUNCPP
// it reads the file as that call wrote it, held back until the call completes
// (kalvix/taskfile/held_files.hpp).
PLATFORM_EXPORT void READ_FILE_2D_EXP(elements::ExtrusionTask& task);

}  // namespace kalvix::taskfile

// ------------------------------------------------------------------ step solution

namespace kalvix::step {

// One direct solution of the model (mode 1: velocities and corner pressures,
// 2: velocities only, 3: temperatures) or of a section grid of the task (4, 5,
// 6: grid mode - 3; 100: the selected grid) by the frontal solver, with the
// element matrices of ELEM_MATRIX; writes the solution back with the change
// norms of the step (kalvix/step/sol_def.hpp).  Any other mode sets only z_max.
// Returns 0.
PLATFORM_EXPORT std::int32_t SOL_DEF(model::Mesh3D& model, const elements::ElementTypeTable& wedge_type,
                                     const elements::FaceRuleTable& wedge_faces,
                                     const elements::ElementTypeTable& tetra_type,
                                     const elements::FaceRuleTable& tetra_faces, const std::int32_t& mode,
                                     elements::ExtrusionTask& task);

// Normal stresses at the contact-face points of the wedges, and the contact
// force (MN) and mean pressure of the faces normal to the extrusion axis in
// axial_force and axial_pressure (kalvix/step/contact_pressure.cpp).  Returns 0.
PLATFORM_EXPORT std::int32_t PNORM(model::Mesh3D& mesh, const elements::FaceRuleTable& face_rules,
                                   elements::ExtrusionTask& task);

// The pre-heating stage of the billet on the task's pre-heating grid; the
// result goes to the selected section grid and the mesh nodes over it
// (kalvix/step/preheat.hpp).  Returns 0.
PLATFORM_EXPORT std::int32_t PRE_HEAT_MAIN(model::Mesh3D& mesh, elements::ExtrusionTask& task,
                                           const elements::ElementTypeTable& rule7,
                                           const elements::ElementTypeTable& rule15);

// One step of the workpiece by the iterative path: passes of the mixed
// velocity-pressure system (projected conjugate gradients) with the rheology
// redone after each, the task stored and the host told after every pass,
// until the residual and the speed and viscosity changes are small or the
// pass number exceeds max_steps (kalvix/step/iterative_step.hpp).
PLATFORM_EXPORT void SOLVER(model::Mesh3D& model, elements::ExtrusionTask& task,
                            const elements::ElementTypeTable& elemType, const elements::FaceRuleTable& faceRules);
// The same step in the penalty form (velocities only, Gauss-Seidel
// preconditioned conjugate gradients).
PLATFORM_EXPORT void SOLVERPEN(model::Mesh3D& model, elements::ExtrusionTask& task,
                               const elements::ElementTypeTable& elemType, const elements::FaceRuleTable& faceRules);
// The temperatures of the model by the iterative path, passes alternating
// with the rheology; stores nothing and sends nothing.
PLATFORM_EXPORT void SOLVERH(model::Mesh3D& model, elements::ExtrusionTask& task,
                             const elements::ElementTypeTable& elemType, const elements::FaceRuleTable& faceRules);

}  // namespace kalvix::step

// ------------------------------------------------------------------ calculation driver

namespace kalvix::driver {

// The calculation entry of the host (kalvix/driver/calculation_entry.hpp).
// A call with a state (argument 3) below 100 prepares the task: it meshes the
// sections of the contour file named by argument 26, builds the workpiece and
// stores the task at level 100 in the result storage named by argument 24.  A
// call with 100 or more restores that task, runs the steps and stores it at
// level 1000.  33 positions: 31 references and, right behind each of the two
// texts (24 and 26), its length by value.  Arguments 6 to 23 are the process
// data; 28 to 33 a host flow-stress table (header of seven integers, its
// length in reals, the reals, three heat constants), read only when argument
// 29 is above 0.  The result is always 0: argument 1 comes back 0 when the
// phase completed and 1 otherwise (a call refused, a store that cannot be
// read, a stop, a calculation that did not settle), and argument 3 the level
// reached (unchanged when argument 1 is 1, but 200 after a calculation whose
// last step ended on its pass or step limit unsettled: the store holds its
// last pass).  One call runs at a time in a process: a call made while
// another runs is refused.
PLATFORM_EXPORT std::int32_t RUNCPP(
    std::int32_t& result, const std::int32_t& process_type, std::int32_t& state, const void* unused,
    const std::int8_t& heat_task, const double& extrusion_velocity, const double& temp_billet,
    const double& temp_tool, const double& heat_length, const double& temp_third, const double& friction,
    const double& top_zone_length, const double& tool_length1, const double& host_len14,
    const double& middle_zone_length, const double& host_len16, const double& sigma_switch,
    const double& tool_length2, const double& tool_length3, const double& tool_length4, const double& host_len21,
    const double& host_len22, const double& host_len23, const char* task_name, std::int32_t task_name_length,
    const char* contour_file, std::int32_t contour_file_length, const std::int32_t* material_header,
    const std::int32_t& table_length, const double* material_table, const double& heat1, const double& heat3,
    const double& heat2);

// The integral results of the extruded profile: traces the free end of the
// profile with the velocities of the last step, moves its nodes, and writes
// the offset and twist of the profile sections into profile_result(1..8);
// zone_base and zone_plane(1) become the lowest z of the mesh and of its nodes
// coded 8 or 72 (kalvix/driver/profile_results.hpp).
PLATFORM_EXPORT void INT_MAIN(elements::ExtrusionTask& task, model::Mesh3D& mesh);

// Model checks for the host (kalvix/driver/volume_checks.hpp,
// kalvix/driver/solution_checks.hpp).
//
// TEST_JACOB_2D: the number of (element, integration point) pairs of the grid
// of 6-node triangles whose Jacobian determinant is at most 0.
PLATFORM_EXPORT void TEST_JACOB_2D(const contour::Grid2D& grid, std::int32_t& count,
                                   const elements::ElementTypeTable& type);
// JACOB_CONTR: (V - Vref) / Vref, V the volume of the 3D grid and Vref the
// zone lengths of the task times their section areas (not guarded against
// Vref = 0).
PLATFORM_EXPORT void JACOB_CONTR(const model::Grid3D& grid, const elements::ExtrusionTask& task,
                                 const elements::ElementTypeTable& wedge, const elements::ElementTypeTable& tetra,
                                 double& deviation);
// POTOK_CONTR: the volume flow through the contact faces of the model,
// outward positive.
PLATFORM_EXPORT void POTOK_CONTR(const model::Mesh3D& mesh, const elements::FaceRuleTable& faces, double& flow);
// SOLVE_CONTR: the largest assembled residual of the mechanical equations at
// the stored velocities and mean stresses over the largest element
// contribution (0 when every contribution is 0).
PLATFORM_EXPORT void SOLVE_CONTR(const model::Mesh3D& mesh, const elements::ElementTypeTable& type,
                                 const elements::FaceRuleTable& faces, const elements::ExtrusionTask& task,
                                 double& residual);

}  // namespace kalvix::driver
