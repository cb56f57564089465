// The result storage: the default store of a task, one structured-storage
// file (through libvembly) that the host keeps and kalvix restarts from.
//
// The file is named by the task's task_name, trimmed, without a directory.
// Every store rewrites eighteen streams of raw little-endian values (int32,
// float64; an 8-bit field of a record is an int32 holding the byte
// sign-extended, read back from its low byte):
//
//   stream                           content                       bytes
//   stat_pro.sta                     level, 0, 1, 0                16
//   step\step0\wpiece\solid.sd3      nodes and 15-node wedges      8 + 28 N + 64 E
//   step\step0\wpiece\shell.sh3      surface nodes and faces       8 + 24 S + 4 sum(k + 1)
//   step\step0\wpiece\<field>.fg3    one node field (8 streams)    4 + 8 N
//   extrusion\status_nod.ex3         node codes                    4 N
//   extrusion\inp_dat.ex3            process data                  156
//   extrusion\str_dat.ex3            task and contour file names   120
//   extrusion\mat_dat.ex3            the current law               192, or more with a table
//   extrusion\grids_2d.ex3           the section grids             sum(28 + 28 n + 24 e), at least 4
//   extrusion\integral.ex3           the integral results          80
//   extrusion\sect_dat.ex3           section data and contours     36 + sum(8 + 36 p)
//
// solid.sd3: N; x, y, z of every node; the surface-node number of every node;
//   E; per element the int32 15 and its 15 node numbers.
// shell.sh3: S; x, y, z of every surface node; F (contact faces); per face k
//   (6 on the end faces 1, 2 of the wedge, 8 on the sides) and the surface
//   numbers of its k nodes in the order of the wedge face rule.
// <field>.fg3: N and one float64 per node; the fields in order temperature,
//   flow_stress, velocity_x, velocity_y, velocity_z, eff_strain, eff_str_rate
//   (flowStress / rateDivisor), m_stress.
// inp_dat.ex3: process_type, level, heat_task (int32), then the float64
//   extrusion_velocity, temp_billet, temp_tool, heat_length, temp_third,
//   friction(1), tool_length(1), host_len14, host_len16, sigma_switch,
//   tool_length(2..4), host_len21..23, top_zone_length, middle_zone_length.
// str_dat.ex3: task_name, contour_file (60 characters each).  The task name
//   is the name the store was written under; a load keeps the task's own
//   (the name it found the store by), so that the next store of the task goes
//   where its host said.
// mat_dat.ex3: the name in 60 characters, the model code (int32), law_A ..
//   law_m, the thermal values in the order therm(1), aux(1), therm(3), aux(3),
//   therm(2), aux(2), law_temp_limit; for a tabulated law (model 2) the table
//   block: law_header(1..7), the cell count, the node count, per node its
//   flow stress, strain, rate and temperature, the three axes, per cell its
//   eight corner nodes; then 16 zero bytes.  An axis holds law_header(5..7)
//   values, 2 for a header count below 1 (the rule by which the law was made).
// grids_2d.ex3: the grid count (section_count, or zone_count when it is 0);
//   per grid its element count, node count and corner count (vertex_count),
//   per node x, y and kind, per element six node numbers, its area; a zero
//   tail fills the stream to its stated length.
// integral.ex3: profile_result(2, 4, 6, 8, 1, 3, 5, 7), temp_max, temp_min.
// sect_dat.ex3 (the section data that the other streams lack, so that a
//   calculation in a fresh process rebuilds the same zone planes):
//   float64 section_extent; int32 section_count; 5 int32 contour_used; then
//   the contours as the binary task file holds them: int32 contour_count;
//   per contour int32 points, int32 segments; per point int32 index, float64
//   x, y, length, angle.  A file without this stream reads as before.
//
// A load reads every stream whole and decodes it within its length: a stream
// shorter than its layout, or a count the rest of it cannot hold, is a fatal
// stop naming the file and the stream.  Guarded as the layout allows: an
// empty stat_pro.sta leaves the level to inp_dat.ex3, an integral.ex3 of
// other than 80 bytes leaves the integral results, a missing sect_dat.ex3
// leaves the section data, an empty grids_2d.ex3 holds no grid.  Then the
// load derives the axial positions (DATA_INPUT_CALC); the caller rebuilds the
// mesh's surface data (task_store.hpp).
//
// Mesh fields a load sets: the counts (15 nodes, 6 corners per element;
// cornerCount the largest corner node number), coordinates, surface numbers,
// connectivity, every element a wedge, the node results (rateDivisor =
// flowStress / the stored rate, in single precision; 1 when both are 0), the
// node codes; the surface lists sized and left to the rebuild.  Task fields:
// level, those of inp_dat, the contour file of str_dat, the law, the section
// grids (their count to section_count with zone_count 2 for process types 7
// and 9, else to zone_count) with section_area(k) := the area of grid k for
// k <= 5, the integral results and the section data.
//
// Fatal stops of a store: a name of 60 characters or more, a mesh with other
// than 15-node wedges, a file that cannot be created or written.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/taskfile/byte_codec.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace kalvix::taskfile {

using elements::ExtrusionTask;
using elements::FaceRuleTable;
using model::Mesh3D;

// Names handed to vembly sit in a 60-character field with their NUL.
inline constexpr std::size_t storage_name_field = 60;

inline constexpr const char* stream_stat_pro = "stat_pro.sta";
inline constexpr const char* stream_solid = "step\\step0\\wpiece\\solid.sd3";
inline constexpr const char* stream_shell = "step\\step0\\wpiece\\shell.sh3";
inline constexpr const char* stream_status = "extrusion\\status_nod.ex3";
inline constexpr const char* stream_inp = "extrusion\\inp_dat.ex3";
inline constexpr const char* stream_str = "extrusion\\str_dat.ex3";
inline constexpr const char* stream_mat = "extrusion\\mat_dat.ex3";
inline constexpr const char* stream_grids = "extrusion\\grids_2d.ex3";
inline constexpr const char* stream_integral = "extrusion\\integral.ex3";
inline constexpr const char* stream_sect = "extrusion\\sect_dat.ex3";
// The stream path of node field 1..8.
std::string node_field_stream(std::int32_t field);
inline constexpr std::array<const char*, 8> node_field_names = {
    "temperature.fg3", "flow_stress.fg3", "velocity_x.fg3", "velocity_y.fg3",
    "velocity_z.fg3",  "eff_strain.fg3",  "eff_str_rate.fg3", "m_stress.fg3"};

// The viewer ids of the solid mesh handed to the host.
inline constexpr std::int32_t viewer_id_first = 5;
inline constexpr std::int32_t viewer_id_second = 151;

// Writes the whole result storage `name`.  Returns 0.
std::int32_t WRITE_RESULT_STORAGE(const std::string& name, Mesh3D& mesh, ExtrusionTask& task,
                                  const FaceRuleTable& wedge_faces);
// Restores the task and the mesh from `name`; false, with nothing changed,
// when the file cannot be opened.
bool READ_RESULT_STORAGE(const std::string& name, Mesh3D& mesh, ExtrusionTask& task,
                         const FaceRuleTable& wedge_faces);

// The root stream: written and released; read from a non-empty stream, which
// stays selected.  `name` names the file in messages.
void WRITE_STAT_PRO(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
void READ_STAT_PRO(const std::string& name, std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d);
// zkfSelectStream, then zkfGetStreamLen; both kept in the module state.
// Returns the selection's result.
std::int32_t SELECT_STREAM(const char* path);

// The packers fill the module state's working arrays (taskfile_state.hpp).
// PACK_SOLID: reals x, y, z per node; node ints the surface numbers; ints 15
// and the 15 nodes per element.
void PACK_SOLID(const Mesh3D& mesh, std::int32_t& n_node, std::int32_t& n_elem, std::int32_t& byte_size,
                std::int32_t& n_real, std::int32_t& n_int);
// PACK_SHELL: reals x, y, z per surface node; ints k and k surface numbers
// per contact face.
void PACK_SHELL(const Mesh3D& mesh, std::int32_t& n_surf, std::int32_t& n_face, std::int32_t& byte_size,
                std::int32_t& n_real, std::int32_t& n_int, const FaceRuleTable& wedge_faces);
// PACK_NODE_FIELD: reals the field `field` (1..8) of every node.
void PACK_NODE_FIELD(const Mesh3D& mesh, std::int32_t& n_node, std::int32_t field, std::int32_t& byte_size,
                     std::int32_t& n_value);

// The stream codecs, one per stream: the encoder gives the stream's bytes,
// the decoder reads them into the records.
ByteSink encode_solid(const Mesh3D& mesh);
ByteSink encode_shell(const Mesh3D& mesh, const FaceRuleTable& wedge_faces);
ByteSink encode_node_field(const Mesh3D& mesh, std::int32_t field);
ByteSink encode_status(const Mesh3D& mesh);
ByteSink encode_inp(const ExtrusionTask& task);
ByteSink encode_str(const ExtrusionTask& task);
ByteSink encode_mat(const ExtrusionTask& task);
ByteSink encode_grids(ExtrusionTask& task);  // sets the grids' element sizes 6 and 3
ByteSink encode_integral(const ExtrusionTask& task);
ByteSink encode_sect(ExtrusionTask& task);

void decode_solid(ByteSource& in, Mesh3D& mesh);
void decode_shell(ByteSource& in, Mesh3D& mesh);
void decode_node_field(ByteSource& in, Mesh3D& mesh, std::int32_t field);
void decode_status(ByteSource& in, Mesh3D& mesh);
void decode_inp(ByteSource& in, ExtrusionTask& task);
void decode_str(ByteSource& in, ExtrusionTask& task);
void decode_mat(ByteSource& in, ExtrusionTask& task);
void decode_grids(ByteSource& in, ExtrusionTask& task);
void decode_integral(ByteSource& in, ExtrusionTask& task);
void decode_sect(ByteSource& in, ExtrusionTask& task);

}  // namespace kalvix::taskfile
