// Text files written beside every store of a task at level 90 or more.
//
// Mesh side files, in the current directory:
//   "visual.tmp"  the workpiece surface as triangles for a viewer: lines " 1",
//                 " 1 0 0", " S T" (surface nodes, triangles); one line per
//                 surface node (96 characters: x, y, z less the mean over all
//                 nodes and divided by the x extent of the mesh, F9.6 each;
//                 vx, vy, vz F10.3; flowStress, temperature F9.2; meanStress
//                 F12.2; a blank after every field); then per triangle " 3"
//                 and its three vertices (surface numbers), a line each.
//                 Every contact face of a wedge gives 4 triangles (end faces
//                 1, 2) or 6 (side faces), T = 4 t + 6 q; a mesh without x
//                 extent is not scaled.
//   "fem.tmp"     the elements with at least three corners whose code is
//                 above 64: lines " 1", " E", " N N"; the selected corner
//                 nodes renumbered by first appearance (128 characters: x, y,
//                 z F10.6; vx, vy, vz F10.4; temperature F10.2, effStrain
//                 F10.3, rateDivisor F12.3, flowStress F10.2, meanStress
//                 F12.2, a blank after each; the node code I3); the elements'
//                 six corners in the new numbers (6 x I5 and a blank, 36
//                 characters).
//
// Export files of the outside analysis program, in the task's work_dir (the
// trimmed work_dir followed by the file name):
//   "task.01"     the model: keyword lines, the nodes two to a line (87
//                 characters; an odd last node alone, 42), the material row,
//                 two lines per 15-node element (78 and 66 characters), "ENDE".
//                 Cyrillic texts in code page 866.
//   "task.bar"    the results: four header lines, one line per node (82
//                 characters: vx, vy, vz, temperature, flowStress, meanStress
//                 in E11.4), three closing lines of 83 characters.
//
// Values that do not fit their field are written as asterisks.  Node numbers
// of the connectivity are taken by their absolute value.  Tetrahedra have no
// place in these layouts: their contact faces are left out of "visual.tmp"
// and they are never selected for "fem.tmp"; "task.01" and "task.bar" write
// 15-node elements (a tetrahedron's entries 11 to 15 are 0).
//
// Fatal stops, naming the file: a file that cannot be written; a joined
// export name longer than its field (60 characters for "task.01", 67 for
// "task.bar").
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kalvix::taskfile {

void WRITE_VISUAL_TMP(const model::Mesh3D& mesh, const elements::FaceRuleTable& wedge_faces);
void WRITE_FEM_TMP(const model::Mesh3D& mesh);

// The contents of the four files (what the writers write).
std::string visual_tmp_text(const model::Mesh3D& mesh);
std::string fem_tmp_text(const model::Mesh3D& mesh);
std::string task_01_text(const model::Mesh3D& mesh);
std::string task_bar_text(const model::Mesh3D& mesh);

// trim(work_dir) followed by `file`; longer than `limit` is a fatal stop.
std::string work_dir_path(const elements::ExtrusionTask& task, const char* file, std::size_t limit);

// The triangles of wedge face k (1..5): local node numbers, three per
// triangle, 4 triangles on the end faces, 6 on the sides.
std::span<const std::array<std::int32_t, 3>> wedge_face_triangles(std::int32_t k);

}  // namespace kalvix::taskfile
