/*
 * Writes a mesh and its task as the named streams of one storage file and reads them back. For the
 * larger mesh streams a PACK_ routine fills shared buffers in the taskfile state and works out the
 * length, and an encoder copies them into a sink of that length; the other encoders take their
 * values straight from the mesh or the task. On reading, a stream is loaded whole and decoded
 * through a bounded source. The reading order matters: the solid stream sets the counts that the
 * shell, field and status streams use, and the process data decide where the number of grids goes.
 */
#include "kalvix/taskfile/result_storage.hpp"

#include "kalvix/exports.hpp"
#include "kalvix/taskfile/task_bin.hpp"
#include "kalvix/taskfile/taskfile_state.hpp"
#include "platform/fatal.hpp"
#include "ulmaxa/exports.hpp"
#include "vembly/exports.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kalvix::taskfile {

namespace {

// A stream length must fit the 32-bit lengths of the storage.
std::int32_t stream_size(std::size_t bytes, const char* stream)
{
    // The test comes before the narrowing: a length above 2147483647 stops here and does not turn
    // into a negative number.
    if (bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        platform::fatal_stop(std::string("result storage: stream ") + stream + " would take " +
                             std::to_string(bytes) + " bytes, more than a stream holds");
    return static_cast<std::int32_t>(bytes);
}

// Byte-sized codes take four bytes in the streams. -1 goes out as the 32-bit -1, and low_byte
// masks that to 255 and turns it back into -1.
std::int32_t sign_extended(std::int8_t v) { return v; }
std::int8_t low_byte(std::int32_t v) { return static_cast<std::int8_t>(v & 0xff); }

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
void release(std::vector<double>& v) { std::vector<double>().swap(v); }
void release(std::vector<std::int32_t>& v) { std::vector<std::int32_t>().swap(v); }

void release_packs()
{
    // The encoders call this once the packs are copied into their sink. A PACK_ routine called on
    // its own leaves its packs filled for the caller.
    TaskfileState& st = taskfile_state();
    release(st.pack_reals);
    release(st.pack_ints);
    release(st.pack_node_ints);
}

// The name in its 60-character field: at most 59 characters and the NUL.
void check_storage_name(const std::string& name)
{
    if (name.size() >= storage_name_field)
        platform::fatal_stop("result storage name \"" + name + "\" has " + std::to_string(name.size()) +
                             " characters; a name takes at most " + std::to_string(storage_name_field - 1));
}

// Node field `field` of one node as the stream holds it.
double field_value(const model::NodeResult& r, std::int32_t field)
{
    // The numbering is shared with decode_node_field and with the order of the stream names, so
    // the three have to change together. Numbers outside 1 to 7 fall to the mean stress, which is
    // field 8.
    switch (field) {
    case 1: return r.temperature;
    case 2: return r.flowStress;
    case 3: return r.vx;
    case 4: return r.vy;
    case 5: return r.vz;
    case 6: return r.effStrain;
    // The one field that is derived and not held in the node: a flow stress of 120 and a divisor
    // of 40 are stored as 3, and the decoder gets the divisor back as 120 / 3 = 40.
    case 7: return static_cast<double>(r.flowStress) / static_cast<double>(r.rateDivisor);
    default: return r.meanStress;
    }
}

void write_stream(const char* path, const ByteSink& bytes)
{
    // Selecting, writing and unselecting form one unit, so no selection is left over for the next
    // stream. A growing sink hands over its written bytes without the spare room.
    SELECT_STREAM(path);
    zkfWriteStream(bytes.bytes().data(), static_cast<std::int32_t>(bytes.bytes().size()));
    zkfUnSelectStream();
}

// The whole stream, read at once.
std::vector<std::byte> read_stream(const std::string& name, const std::string& path)
{
    SELECT_STREAM(path.c_str());
    // The length was noted by the selection just made. An empty stream gives an empty vector
    // without a read, and the decoder decides whether that is acceptable.
    const std::uint32_t length = taskfile_state().stream_length;
    std::vector<std::byte> bytes(length);
    if (length > 0 && zkfReadStream(bytes.data(), length) != length)
        platform::fatal_file(name + ", stream " + path, "cannot read its " + std::to_string(length) + " bytes");
    zkfUnSelectStream();
    return bytes;
}

template <class Decode>
void read_and_decode(const std::string& name, const std::string& path, Decode decode)
{
    // The source points into this vector, so it is good only until this function returns. Bytes
    // that the decoder leaves unread are ignored, which the zero tails of the grid and material
    // streams rely on.
    const std::vector<std::byte> bytes = read_stream(name, path);
    ByteSource in(bytes.data(), bytes.size(), name + ", stream " + path);
    decode(in);
}

}  // namespace

std::string node_field_stream(std::int32_t field)
{
    // Fields count from 1 and the name table from 0: field 1 takes entry 0, field 8 entry 7.
    return std::string("step\\step0\\wpiece\\") + node_field_names[static_cast<std::size_t>(field - 1)];
}

// ------------------------------------------------------------------ stream selection

std::int32_t SELECT_STREAM(const char* path)
{
    TaskfileState& st = taskfile_state();
    st.selected = zkfSelectStream(path);
    // The length belongs to the stream selected just before and is kept in the shared state, where
    // the readers pick it up. The next selection overwrites it, so it has to be taken at once.
    st.stream_length = zkfGetStreamLen();
    return st.selected;
}

void WRITE_STAT_PRO(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    // Four 32-bit words, 16 bytes.
    ByteSink out(16);
    out.i32(a);
    out.i32(b);
    out.i32(c);
    out.i32(d);
    write_stream(stream_stat_pro, out);
}

void READ_STAT_PRO(const std::string& name, std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d)
{
    SELECT_STREAM(stream_stat_pro);
    const std::uint32_t length = taskfile_state().stream_length;
    // An empty stream leaves the four arguments as the caller set them. One that holds some bytes
    // but fewer than 16 is a fatal stop naming the word it lacks.
    if (length == 0)
        return;
    std::vector<std::byte> bytes(length);
    const std::string source = name + ", stream " + stream_stat_pro;
    if (zkfReadStream(bytes.data(), length) != length)
        platform::fatal_file(source, "cannot read its " + std::to_string(length) + " bytes");
    ByteSource in(bytes.data(), bytes.size(), source);
    a = in.i32("the level");
    b = in.i32("the second word");
    c = in.i32("the third word");
    d = in.i32("the fourth word");
}

// ------------------------------------------------------------------ packers

void PACK_SOLID(const Mesh3D& mesh, std::int32_t& n_node, std::int32_t& n_elem, std::int32_t& byte_size,
                std::int32_t& n_real, std::int32_t& n_int)
{
    const model::Grid3D& g = mesh.grid;
    TaskfileState& st = taskfile_state();
    // Negative counts are taken as 0, so the sizes below cannot wrap when converted to unsigned.
    n_node = std::max(g.nodeCount, 0);
    n_elem = std::max(g.elemCount, 0);
    const std::size_t nn = static_cast<std::size_t>(n_node), ne = static_cast<std::size_t>(n_elem);
    // 8 bytes for the two counts, 28 a node (three doubles and a surface number) and 64 an element
    // (16 integers). One wedge with 15 nodes takes 8 + 420 + 64 = 492 bytes.
    byte_size = stream_size(8 + 28 * nn + 64 * ne, stream_solid);
    n_real = static_cast<std::int32_t>(3 * nn);
    n_int = static_cast<std::int32_t>(16 * ne);
    st.pack_reals.resize(3 * nn);
    st.pack_node_ints.resize(nn);
    st.pack_ints.resize(16 * ne);
    // The mesh counts from 1 and the packs from 0, so the coordinates of node 2 lie at 3, 4 and 5.
    for (std::int32_t j = 1; j <= n_node; ++j) {
        const model::Point3& p = g.coord(j);
        double* r = &st.pack_reals[3 * static_cast<std::size_t>(j - 1)];
        r[0] = p.x;
        r[1] = p.y;
        r[2] = p.z;
        st.pack_node_ints[static_cast<std::size_t>(j - 1)] = g.surfIndex(j);
    }
    for (std::int32_t e = 1; e <= n_elem; ++e) {
        std::int32_t* v = &st.pack_ints[16 * static_cast<std::size_t>(e - 1)];
        // The entry starts with the number of nodes that follow, which makes 16 integers an
        // element; decode_solid skips this word.
        v[0] = 15;
        // The connectivity goes out as it is held, sign included; the decoder accepts a negative
        // number and checks its size without the sign.
        for (std::int32_t k = 1; k <= 15; ++k)
            v[k] = g.conn(k, e);
    }
}

// Packs the surface of the mesh: the coordinates of the surface nodes, then the contact faces,
// each as its node count and that many surface numbers. Faces differ in length, so a first pass
// adds them up and the second fills a buffer sized once.
void PACK_SHELL(const Mesh3D& mesh, std::int32_t& n_surf, std::int32_t& n_face, std::int32_t& byte_size,
                std::int32_t& n_real, std::int32_t& n_int, const FaceRuleTable& wedge_faces)
{
    const model::Grid3D& g = mesh.grid;
    TaskfileState& st = taskfile_state();
    n_surf = std::max(mesh.surfCount, 0);
    n_face = std::max(mesh.contCount, 0);
    std::size_t ints = 0;
    // Faces 1 and 2 of a wedge have 6 nodes and the others 8, with one more integer for the count.
    // Two of the first kind and three of the second give 2 x 7 + 3 x 9 = 41 integers, or 164
    // bytes. The choice has to match the one in the filling loop.
    for (std::int32_t f = 1; f <= n_face; ++f)
        ints += (mesh.contElem(f).face <= 2 ? 6 : 8) + 1;
    const std::size_t ns = static_cast<std::size_t>(n_surf);
    byte_size = stream_size(8 + 24 * ns + 4 * ints, stream_shell);
    n_real = static_cast<std::int32_t>(3 * ns);
    n_int = static_cast<std::int32_t>(ints);
    st.pack_reals.resize(3 * ns);
    st.pack_ints.resize(ints);
    for (std::int32_t s = 1; s <= n_surf; ++s) {
        const model::Point3& p = g.coord(mesh.surfNode(s).node);
        double* r = &st.pack_reals[3 * static_cast<std::size_t>(s - 1)];
        r[0] = p.x;
        r[1] = p.y;
        r[2] = p.z;
    }
    // The write position runs on from face to face, as the entries have no common length to
    // compute it from.
    std::size_t at = 0;
    for (std::int32_t f = 1; f <= n_face; ++f) {
        const model::ContactFace& face = mesh.contElem(f);
        const std::int32_t k = face.face <= 2 ? 6 : 8;
        const elements::FaceRule& rule = wedge_faces(face.face);
        st.pack_ints[at++] = k;
        // Three steps lead to the number stored: the rule gives the place of face node j within
        // the element, the element gives the mesh node, and surfIndex its surface number. The
        // faces thus refer to the coordinates packed above and not to the mesh nodes, which needs
        // surfIndex to number the nodes as surfNode lists them.
        for (std::int32_t j = 1; j <= k; ++j)
            st.pack_ints[at++] = g.surfIndex(g.node(rule.face_nodes(j), face.elem));
    }
}

void PACK_NODE_FIELD(const Mesh3D& mesh, std::int32_t& n_node, std::int32_t field, std::int32_t& byte_size,
                     std::int32_t& n_value)
{
    TaskfileState& st = taskfile_state();
    n_node = std::max(mesh.grid.nodeCount, 0);
    n_value = n_node;
    // A count and one double a node: 100 nodes take 804 bytes. The values go out as doubles
    // although the decoder narrows them to float.
    byte_size = stream_size(4 + 8 * static_cast<std::size_t>(n_node), "a node field");
    st.pack_reals.resize(static_cast<std::size_t>(n_node));
    for (std::int32_t j = 1; j <= n_node; ++j)
        st.pack_reals[static_cast<std::size_t>(j - 1)] = field_value(mesh.result(j), field);
}

// ------------------------------------------------------------------ encoders

ByteSink encode_solid(const Mesh3D& mesh)
{
    std::int32_t nn = 0, ne = 0, size = 0, nr = 0, ni = 0;
    PACK_SOLID(mesh, nn, ne, size, nr, ni);
    const TaskfileState& st = taskfile_state();
    // The writes below add up to the size PACK_SOLID worked out: 4 + 24 and 4 a node, then 4 + 64
    // an element. A change to one side alone would stop in the sink or leave zeros at the end.
    ByteSink out(static_cast<std::size_t>(size));
    out.i32(nn);
    out.raw(st.pack_reals.data(), 8 * static_cast<std::size_t>(nr));
    out.raw(st.pack_node_ints.data(), 4 * static_cast<std::size_t>(nn));
    // The element count stands between the node data and the elements, where decode_solid expects
    // it after its last surface number.
    out.i32(ne);
    out.raw(st.pack_ints.data(), 4 * static_cast<std::size_t>(ni));
    release_packs();
    return out;
}

ByteSink encode_shell(const Mesh3D& mesh, const FaceRuleTable& wedge_faces)
{
    std::int32_t ns = 0, nf = 0, size = 0, nr = 0, ni = 0;
    PACK_SHELL(mesh, ns, nf, size, nr, ni, wedge_faces);
    const TaskfileState& st = taskfile_state();
    // Same scheme as the solid stream: a count and the coordinates, then a count and the faces
    // with their own lengths.
    ByteSink out(static_cast<std::size_t>(size));
    out.i32(ns);
    out.raw(st.pack_reals.data(), 8 * static_cast<std::size_t>(nr));
    out.i32(nf);
    out.raw(st.pack_ints.data(), 4 * static_cast<std::size_t>(ni));
    release_packs();
    return out;
}

ByteSink encode_node_field(const Mesh3D& mesh, std::int32_t field)
{
    std::int32_t nn = 0, size = 0, nv = 0;
    PACK_NODE_FIELD(mesh, nn, field, size, nv);
    // Runs once for each of the eight fields; the value pack is filled anew and released each
    // time.
    ByteSink out(static_cast<std::size_t>(size));
    out.i32(nn);
    out.raw(taskfile_state().pack_reals.data(), 8 * static_cast<std::size_t>(nv));
    release_packs();
    return out;
}

ByteSink encode_status(const Mesh3D& mesh)
{
    // No count goes in front, so the reader has to know the number of nodes from the solid stream.
    const std::int32_t nn = std::max(mesh.grid.nodeCount, 0);
    ByteSink out(static_cast<std::size_t>(stream_size(4 * static_cast<std::size_t>(nn), stream_status)));
    for (std::int32_t j = 1; j <= nn; ++j)
        out.i32(sign_extended(mesh.grid.nodeCode(j)));
    return out;
}

ByteSink encode_inp(const ExtrusionTask& t)
{
    // Three integers and 18 doubles: 12 + 144 = 156 bytes.
    ByteSink out(156);
    out.i32(t.process_type);
    out.i32(t.level);
    out.i32(sign_extended(t.heat_task));
    // The place in this list is the place in the stream. decode_inp repeats the list, with the
    // first tool length apart from the other three; a change in one needs the same change in the
    // other.
    for (double v : {t.extrusion_velocity, t.temp_billet, t.temp_tool, t.heat_length, t.temp_third, t.friction(1),
                     t.tool_length(1), t.host_len14, t.host_len16, t.sigma_switch, t.tool_length(2), t.tool_length(3),
                     t.tool_length(4), t.host_len21, t.host_len22, t.host_len23, t.top_zone_length,
                     t.middle_zone_length})
        out.f64(v);
    return out;
}

ByteSink encode_str(const ExtrusionTask& t)
{
    // Two texts at their full field width with no length in front. The decoder takes the first 60
    // bytes as the task name, so the contour file name has to start right after them.
    ByteSink out(120);
    out.text(t.task_name);
    out.text(t.contour_file);
    return out;
}

namespace {

// Values of an axis of a tabulated law: the header count, 2 below 1.
std::int32_t axis_length(std::int32_t header) { return header > 0 ? header : 2; }

// Indices count from 1. A value past the end of its array goes out as 0, so a table whose arrays
// are shorter than its counts still fills the length computed for it.
double value_or_zero(const platform::Array1<double>& a, std::ptrdiff_t i) { return i <= a.size() ? a(i) : 0.0; }

}  // namespace

ByteSink encode_mat(const ExtrusionTask& t)
{
    const elements::MaterialLaw& m = t.law;
    const bool table = m.law_model == 2;
    // 60 bytes of name, 4 of model code, 14 doubles (112) and 16 reserved bytes make 192. A law
    // without a table ends there.
    std::size_t size = 192;
    const std::size_t points = static_cast<std::size_t>(std::max(m.law_node_count, 0));
    const std::size_t cells = static_cast<std::size_t>(std::max(m.law_cell_count, 0));
    std::size_t axes = 0;
    if (table) {
        for (int h = 5; h <= 7; ++h)
            axes += static_cast<std::size_t>(axis_length(m.law_header(h)));
        // The table adds nine integers, 192 + 36 = 228, then 32 bytes a point (four doubles), 8 an
        // axis value and 32 a cell (eight integers). With 10 points, axis headers 3, 0 and 4 and 5
        // cells, the axes count 3 + 2 + 4 = 9 and the stream takes 228 + 320 + 72 + 160 = 780
        // bytes.
        size = 228 + 32 * points + 8 * axes + 32 * cells;
    }
    ByteSink out(static_cast<std::size_t>(stream_size(size, stream_mat)));
    // Copied into a field of 60 characters first, so the name takes the same space whatever the
    // width of its own type.
    out.text(platform::FixedText<60>(m.law_name.view()));
    out.i32(sign_extended(m.law_model));
    // The thermal pairs go out in the order 1, 3, 2, and decode_mat takes them so; sorting one
    // side alone would exchange the pairs 2 and 3.
    for (double v : {m.law_A, m.law_KT, m.law_beta, m.law_Keps, m.law_n, m.law_Krate, m.law_m, m.law_therm(1),
                     m.law_therm_aux(1), m.law_therm(3), m.law_therm_aux(3), m.law_therm(2), m.law_therm_aux(2),
                     m.law_temp_limit})
        out.f64(v);
    if (table) {
        for (int h = 1; h <= 7; ++h)
            out.i32(m.law_header(h));
        // The cell count stands before the points, the cells themselves after the axes, so the
        // reader meets the count long before the data it describes.
        out.i32(m.law_cell_count);
        out.i32(m.law_node_count);
        for (std::size_t i = 1; i <= points; ++i) {
            const auto p = static_cast<std::ptrdiff_t>(i);
            out.f64(value_or_zero(m.law_tab_values, p));
            out.f64(value_or_zero(m.law_node_aux(1), p));
            out.f64(value_or_zero(m.law_node_aux(2), p));
            out.f64(value_or_zero(m.law_node_aux(3), p));
        }
        // Header words 5, 6 and 7 hold the lengths of these axes in this order. A header of 0
        // still writes two values, taken from the array where it has them.
        const platform::Array1<double>* axis[3] = {&m.law_axis_eps, &m.law_axis_rate, &m.law_axis_temp};
        for (int a = 0; a < 3; ++a)
            for (std::int32_t i = 1; i <= axis_length(m.law_header(5 + a)); ++i)
                out.f64(value_or_zero(*axis[a], i));
        // A cell beyond the columns held goes out as eight zeros, as the missing points do.
        for (std::size_t c = 1; c <= cells; ++c)
            for (int r = 1; r <= 8; ++r)
                out.i32(static_cast<std::ptrdiff_t>(c) <= m.law_cells.cols() ? m.law_cells(r, static_cast<std::ptrdiff_t>(c)) : 0);
    }
    // The 16 reserved bytes stay zero.
    return out;
}

ByteSink encode_grids(ExtrusionTask& t)
{
    const std::int32_t nsec = stored_grid_count(t);
    contour::Grid2D empty;
    // Two sizes are summed. `data` is what gets written: 4, then 20 a grid, 20 a node and 24 an
    // element. `layout` is the length the stream is given, with 28 a grid and 28 a node but
    // without the leading count.
    std::size_t layout = 0, data = 4;
    for (std::int32_t k = 1; k <= nsec; ++k) {
        const contour::Grid2D& g = grid_or_empty(t, k, empty);
        const std::size_t nn = static_cast<std::size_t>(std::max(g.node_count, 0));
        const std::size_t ne = static_cast<std::size_t>(std::max(g.element_count, 0));
        layout += 28 + 28 * nn + 24 * ne;
        data += 20 + 20 * nn + 24 * ne;
    }
    // With one grid of 6 nodes and 1 element the layout is 28 + 168 + 24 = 220 bytes and the data
    // 4 + 20 + 120 + 24 = 168, so 52 zero bytes follow. The data are the larger only when there
    // are no grids: 4 bytes against 0.
    ByteSink out(static_cast<std::size_t>(stream_size(std::max(layout, data), stream_grids)));
    out.i32(nsec);
    for (std::int32_t k = 1; k <= nsec; ++k) {
        contour::Grid2D& g = grid_or_empty(t, k, empty);
        // This changes the grid being encoded, not just the stream: both numbers are fixed for the
        // format, and decode_grids sets the same two without reading them.
        g.nodes_per_element = 6;
        g.vertices_per_element = 3;
        out.i32(g.element_count);
        out.i32(g.node_count);
        out.i32(g.vertex_count);
        for (std::int32_t j = 1; j <= g.node_count; ++j) {
            out.f64(g.xy(j).x);
            out.f64(g.xy(j).y);
            // A kind above 127 goes out negative: 200 is stored as -56, and the casts in
            // decode_grids bring back 200.
            out.i32(sign_extended(static_cast<std::int8_t>(g.node_kind(j))));
        }
        for (std::int32_t e = 1; e <= g.element_count; ++e)
            for (std::int32_t k6 = 1; k6 <= 6; ++k6)
                out.i32(g.connectivity(k6, e));
        out.f64(g.area);
    }
    return out;
}

ByteSink encode_integral(const ExtrusionTask& t)
{
    // Eight results and two temperatures, ten doubles. The even results go before the odd ones,
    // and decode_integral follows the same order.
    ByteSink out(80);
    for (int k : {2, 4, 6, 8, 1, 3, 5, 7})
        out.f64(t.profile_result(k));
    out.f64(t.temp_max);
    out.f64(t.temp_min);
    return out;
}

ByteSink encode_sect(ExtrusionTask& t)
{
    // A growing sink, since the length of the contour block is not worked out beforehand. The same
    // contour_block runs on a reading channel in decode_sect, so that part of the layout is
    // described once for both directions.
    ByteSink out;
    out.f64(t.section_extent);
    out.i32(t.section_count);
    for (std::int8_t c : t.contour_used)
        out.i32(sign_extended(c));
    BinaryWriteChannel io(out);
    contour_block(io, t);
    return out;
}

// ------------------------------------------------------------------ decoders

void decode_solid(ByteSource& in, Mesh3D& mesh)
{
    model::Grid3D& g = mesh.grid;
    // 28 bytes is what a node takes, so a false count stops before the arrays are sized: with 1000
    // bytes left, at most 35 nodes pass.
    const std::int32_t nn = in.count(28, "node");
    g.nodeCount = nn;
    g.elemNodes = 15;
    g.elemCorners = 6;
    g.coord.assign(nn);
    g.surfIndex.assign(nn);
    g.nodeCode.assign(nn);
    // The node fields are decoded into this array later, so it has to have its size by then.
    mesh.result.assign(nn);
    for (std::int32_t j = 1; j <= nn; ++j) {
        model::Point3& p = g.coord(j);
        p.x = in.f64("a coordinate");
        p.y = in.f64("a coordinate");
        p.z = in.f64("a coordinate");
    }
    for (std::int32_t j = 1; j <= nn; ++j)
        g.surfIndex(j) = in.i32("a surface number");
    const std::int32_t ne = in.count(64, "element");
    g.elemCount = ne;
    g.conn.assign(15, ne);
    g.elemShape.assign(ne, model::shape_wedge);
    std::int32_t corners = 0;
    for (std::int32_t e = 1; e <= ne; ++e) {
        // The word is the node count that PACK_SOLID sets to 15; the layout here is fixed at 15
        // and does not look at it.
        in.skip(4, "an element header");
        for (std::int32_t k = 1; k <= 15; ++k) {
            const std::int32_t v = in.i32("a node number");
            // The sign is kept in the connectivity, and the number without it has to name a node.
            // With 100 nodes, -7 passes, while 0 and 101 stop the run.
            const std::int32_t n = std::abs(v);
            if (n < 1 || n > nn)
                in.fail("element " + std::to_string(e) + ": node " + std::to_string(k) + " is " + std::to_string(v) +
                        ", outside 1.." + std::to_string(nn));
            g.conn(k, e) = v;
            // The first six places are the corners. The highest number among them becomes the
            // corner count, which takes the corner nodes to be numbered before the middle ones.
            if (k <= 6)
                corners = std::max(corners, n);
        }
    }
    g.cornerCount = corners;
    // A code of 64 marks a corner and 1 a surface node: a corner on the surface gets 65, a middle
    // node inside 0. When a store is loaded, decode_status then puts the stored codes in their
    // place.
    for (std::int32_t j = 1; j <= nn; ++j)
        g.nodeCode(j) = static_cast<std::int8_t>((j <= corners ? 64 : 0) + (g.surfIndex(j) > 0 ? 1 : 0));
}

void decode_shell(ByteSource& in, Mesh3D& mesh)
{
    // Only the two counts are used. The coordinates are skipped, since the solid stream has given
    // them, and reading ends at the face count; 4 bytes a face is the least a face entry can take.
    const std::int32_t ns = in.count(24, "surface node");
    in.skip(24 * static_cast<std::size_t>(ns), "the surface node coordinates");
    const std::int32_t nf = in.count(4, "contact face");
    mesh.surfCount = ns;
    mesh.contCount = nf;
    mesh.contElem = platform::Array1<model::ContactFace>(nf);
    // Sized by the element count, so the solid stream has to be decoded first. The three arrays
    // are new, and nothing of an earlier mesh stays in them.
    mesh.elemFaces = platform::Array1<model::ElementContactList>(std::max(mesh.grid.elemCount, 0));
    mesh.surfNode = platform::Array1<model::SurfaceNode>(ns);
}

void decode_node_field(ByteSource& in, Mesh3D& mesh, std::int32_t field)
{
    const std::int32_t n = in.count(8, "value");
    // The values carry no node numbers and are matched by position, so a field of another length
    // cannot belong to this mesh.
    if (n != mesh.grid.nodeCount)
        in.fail("holds " + std::to_string(n) + " values, the mesh has " + std::to_string(mesh.grid.nodeCount) +
                " nodes");
    for (std::int32_t j = 1; j <= n; ++j) {
        const double v = in.f64("a node value");
        model::NodeResult& r = mesh.result(j);
        switch (field) {
        case 1: r.temperature = static_cast<float>(v); break;
        case 2: r.flowStress = static_cast<float>(v); break;
        case 3: r.vx = static_cast<float>(v); break;
        case 4: r.vy = static_cast<float>(v); break;
        case 5: r.vz = static_cast<float>(v); break;
        case 6: r.effStrain = static_cast<float>(v); break;
        // Turns the stored quotient back into the divisor. It uses the flow stress of the same
        // node, so field 2 has to be decoded before field 7.
        case 7:
            // The rate of a node without flow stress says nothing of its
            // divisor: it gets the builders' 1.
            r.rateDivisor = r.flowStress == 0.0f && v == 0.0 ? 1.0f
                                                              : static_cast<float>(static_cast<double>(r.flowStress) / v);
            break;
        default: r.meanStress = static_cast<float>(v); break;
        }
    }
}

void decode_status(ByteSource& in, Mesh3D& mesh)
{
    // The number of codes comes from the mesh; a stream too short for it stops at the first code
    // it lacks.
    for (std::int32_t j = 1; j <= mesh.grid.nodeCount; ++j)
        mesh.grid.nodeCode(j) = low_byte(in.i32("a node code"));
}

void decode_inp(ByteSource& in, ExtrusionTask& t)
{
    t.process_type = in.i32("the process type");
    t.level = in.i32("the level");
    t.heat_task = low_byte(in.i32("the heat task flag"));
    // Pointers in the order in which encode_inp writes the values.
    for (double* v : {&t.extrusion_velocity, &t.temp_billet, &t.temp_tool, &t.heat_length, &t.temp_third,
                      &t.friction(1), &t.tool_length(1), &t.host_len14, &t.host_len16, &t.sigma_switch,
                      &t.tool_length(2), &t.tool_length(3), &t.tool_length(4), &t.host_len21, &t.host_len22,
                      &t.host_len23, &t.top_zone_length, &t.middle_zone_length})
        *v = in.f64("the process data");
}

void decode_str(ByteSource& in, ExtrusionTask& t)
{
    // The stored name is the one the store was written under, a title: the
    // task keeps the name this store was found by, which names its next
    // store, wherever the store has been copied to since.
    platform::FixedText<60> written_under;
    // Read to bring the cursor to the contour file name; the text itself is dropped.
    in.text(written_under, "the task name");
    in.text(t.contour_file, "the contour file name");
}

void decode_mat(ByteSource& in, ExtrusionTask& t)
{
    elements::MaterialLaw& m = t.law;
    platform::FixedText<60> name;
    in.text(name, "the material name");
    // The stored field is wider than or as wide as what is kept: the name is cut to the length of
    // the task's own type.
    m.law_name = name.view().substr(0, elements::MaterialName::length);
    m.law_model = low_byte(in.i32("the model code"));
    for (double* v : {&m.law_A, &m.law_KT, &m.law_beta, &m.law_Keps, &m.law_n, &m.law_Krate, &m.law_m,
                      &m.law_therm(1), &m.law_therm_aux(1), &m.law_therm(3), &m.law_therm_aux(3), &m.law_therm(2),
                      &m.law_therm_aux(2), &m.law_temp_limit})
        *v = in.f64("the material constants");
    // Another model has no table: the reserved bytes stay unread and the table fields of the task
    // keep what they held.
    if (m.law_model != 2)
        return;
    for (int h = 1; h <= 7; ++h)
        m.law_header(h) = in.i32("the table header");
    // A size of 0 refuses just a negative count here. The cells come after the points and the
    // axes, so whether they fit is tested further down, when the cursor has reached them.
    const std::int32_t cells = in.count(0, "table cell");
    const std::int32_t points = in.count(32, "table point");
    m.law_cell_count = cells;
    m.law_node_count = points;
    m.law_tab_values.assign(points);
    for (auto& aux : m.law_node_aux)
        aux.assign(points);
    for (std::int32_t i = 1; i <= points; ++i) {
        m.law_tab_values(i) = in.f64("a table point");
        for (int a = 1; a <= 3; ++a)
            m.law_node_aux(a)(i) = in.f64("a table point");
    }
    platform::Array1<double>* axis[3] = {&m.law_axis_eps, &m.law_axis_rate, &m.law_axis_temp};
    for (int a = 0; a < 3; ++a) {
        // Same rule as the encoder: a header of 0 stands for two values. The header words were
        // read without a check, so the length is tested before the axis is sized.
        const std::int32_t n = in.room(axis_length(m.law_header(5 + a)), 8, "table axis value");
        axis[a]->assign(n);
        for (std::int32_t i = 1; i <= n; ++i)
            (*axis[a])(i) = in.f64("a table axis value");
    }
    // Called for its stop alone, ahead of sizing the array. The bytes left are now those of the
    // cells and the reserved tail.
    in.room(cells, 32, "table cell");
    m.law_cells.assign(8, cells);
    for (std::int32_t c = 1; c <= cells; ++c)
        for (int r = 1; r <= 8; ++r)
            m.law_cells(r, c) = in.i32("a table cell");
}

void decode_grids(ByteSource& in, ExtrusionTask& t)
{
    // An empty stream means no grids. Otherwise a grid takes at least 20 bytes, three integers and
    // its area, even with no nodes.
    const std::int32_t nsec = in.size() == 0 ? 0 : in.count(20, "section grid");
    // For these two process types the number of grids is the section count and the zones are set
    // to 2; for the others it is the zone count. The process type has to be decoded before this
    // stream.
    if (t.process_type == 7 || t.process_type == 9) {
        t.section_count = static_cast<std::int16_t>(nsec);
        t.zone_count = 2;
    } else {
        t.zone_count = static_cast<std::int16_t>(nsec);
    }
    t.sections = platform::Array1<contour::Grid2D>(nsec);
    for (std::int32_t k = 1; k <= nsec; ++k) {
        contour::Grid2D& g = t.sections(k);
        const std::int32_t ne = in.i32("the element count");
        const std::int32_t nn = in.i32("the node count");
        g.vertex_count = in.i32("the corner count");
        g.element_count = ne;
        g.node_count = nn;
        g.nodes_per_element = 6;
        g.vertices_per_element = 3;
        // Tested before room(), which turns a count below 1 into 0 and would let a negative one
        // pass.
        if (ne < 0 || nn < 0)
            in.fail("section grid " + std::to_string(k) + " has " + std::to_string(ne) + " elements and " +
                    std::to_string(nn) + " nodes");
        in.room(nn, 20, "section grid node");
        g.xy.assign(nn);
        g.node_kind.assign(nn);
        for (std::int32_t j = 1; j <= nn; ++j) {
            g.xy(j).x = in.f64("a grid node");
            g.xy(j).y = in.f64("a grid node");
            g.node_kind(j) = static_cast<std::uint8_t>(low_byte(in.i32("a node kind")));
        }
        // Tested after the nodes are read, so that the elements are measured against the bytes
        // they can really use.
        in.room(ne, 24, "section grid element");
        g.connectivity.assign(6, ne);
        for (std::int32_t e = 1; e <= ne; ++e)
            for (std::int32_t k6 = 1; k6 <= 6; ++k6)
                g.connectivity(k6, e) = in.i32("a grid element");
        g.area = in.f64("the grid area");
        // The areas of the section grids, as the binary task file gives them
        // back: the calculation works with them (velocity ratios, sliding
        // scales, reference volumes), and a load in a fresh process must not
        // leave them at what the process held before.
        if (k <= 5)
            t.section_area(k) = g.area;
    }
}

void decode_integral(ByteSource& in, ExtrusionTask& t)
{
    // A stream of another length, an empty one included, leaves the results in the task unchanged.
    if (in.size() != 80)
        return;
    for (int k : {2, 4, 6, 8, 1, 3, 5, 7})
        t.profile_result(k) = in.f64("an integral result");
    t.temp_max = in.f64("an integral result");
    t.temp_min = in.f64("an integral result");
}

void decode_sect(ByteSource& in, ExtrusionTask& t)
{
    t.section_extent = in.f64("the section extent");
    // Replaces the section count that decode_grids may have set for process types 7 and 9.
    t.section_count = static_cast<std::int16_t>(in.i32("the section count"));
    // The number of entries is that of the task's own array; the stream does not state it.
    for (std::int8_t& c : t.contour_used)
        c = low_byte(in.i32("the contour order"));
    BinaryReadChannel io(in);
    contour_block(io, t);
}

// ------------------------------------------------------------------ the store

std::int32_t WRITE_RESULT_STORAGE(const std::string& name, Mesh3D& mesh, ExtrusionTask& task,
                                  const FaceRuleTable& wedge_faces)
{
    check_storage_name(name);
    const model::Grid3D& g = mesh.grid;
    // The whole mesh is checked before the file is created, so a mesh that is refused leaves an
    // existing store as it was.
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        if (g.elemNodes != 15 || !g.is_wedge(e))
            platform::fatal_stop("result storage " + name + ": element " + std::to_string(e) +
                                 " is not a 15-node wedge; the result storage holds wedges only");

    zkfInit(name.c_str());
    zkfCreateFile(name.c_str());
    // On failure the storage is closed down before the fatal stop; the commit below does the same.
    if (!zkfConnect()) {
        zkfDeinit();
        platform::fatal_file(name, "cannot create the result storage");
    }
    WRITE_STAT_PRO(task.level, 0, 1, 0);

    {
        // Written by hand and not through write_stream, because the length is asked for while the
        // stream is still selected. The bytes given to the viewer belong to `solid` and end with
        // this block.
        const ByteSink solid = encode_solid(mesh);
        SELECT_STREAM(stream_solid);
        zkfWriteStream(solid.bytes().data(), static_cast<std::int32_t>(solid.bytes().size()));
        // The length as the storage holds it (a write ends the stream after
        // its last byte), and the bytes to the host's viewer when asked.
        std::int32_t length = static_cast<std::int32_t>(zkfGetStreamLen());
        if (task.viewer_handover == 1) {
            CalcSetViewerDataId(&viewer_id_first, &viewer_id_second);
            CalcSetViewerData(solid.bytes().data(), &length);
        }
        zkfUnSelectStream();
    }
    write_stream(stream_shell, encode_shell(mesh, wedge_faces));
    for (std::int32_t f = 1; f <= 8; ++f)
        write_stream(node_field_stream(f).c_str(), encode_node_field(mesh, f));
    write_stream(stream_status, encode_status(mesh));
    write_stream(stream_inp, encode_inp(task));
    write_stream(stream_str, encode_str(task));
    write_stream(stream_mat, encode_mat(task));
    write_stream(stream_grids, encode_grids(task));
    write_stream(stream_integral, encode_integral(task));
    write_stream(stream_sect, encode_sect(task));

    // The streams count as stored only after this succeeds; a failure is fatal and not a return
    // value, so the function returns 0 or not at all.
    if (!zkfCommit()) {
        zkfDeinit();
        platform::fatal_file(name, "cannot write the result storage");
    }
    zkfDeinit();
    return 0;
}

bool READ_RESULT_STORAGE(const std::string& name, Mesh3D& mesh, ExtrusionTask& task, const FaceRuleTable& wedge_faces)
{
    (void)wedge_faces;  // the face lists are rebuilt, not read
    check_storage_name(name);
    zkfInit(name.c_str());
    // A storage that cannot be opened is the one case that returns false, with mesh and task
    // untouched. Once it is open, contents that cannot be decoded are a fatal stop.
    if (!zkfConnect()) {
        zkfDeinit();
        return false;
    }
    std::int32_t word2 = 0, word3 = 0, word4 = 0;
    // The level is set a second time by decode_inp, whose value stands; the other three words are
    // read and dropped.
    READ_STAT_PRO(name, task.level, word2, word3, word4);
    read_and_decode(name, stream_solid, [&](ByteSource& in) { decode_solid(in, mesh); });
    read_and_decode(name, stream_shell, [&](ByteSource& in) { decode_shell(in, mesh); });
    // Ascending order, so the flow stress of field 2 is in place when field 7 is turned back into
    // a divisor.
    for (std::int32_t f = 1; f <= 8; ++f)
        read_and_decode(name, node_field_stream(f), [&](ByteSource& in) { decode_node_field(in, mesh, f); });
    read_and_decode(name, stream_status, [&](ByteSource& in) { decode_status(in, mesh); });
    read_and_decode(name, stream_inp, [&](ByteSource& in) { decode_inp(in, task); });
    read_and_decode(name, stream_str, [&](ByteSource& in) { decode_str(in, task); });
    read_and_decode(name, stream_mat, [&](ByteSource& in) { decode_mat(in, task); });
    read_and_decode(name, stream_grids, [&](ByteSource& in) { decode_grids(in, task); });
    read_and_decode(name, stream_integral, [&](ByteSource& in) { decode_integral(in, task); });
    // A store may hold no section data: an empty stream is passed over and the task keeps its
    // section fields.
    read_and_decode(name, stream_sect, [&](ByteSource& in) {
        if (in.size() > 0)
            decode_sect(in, task);
    });
    // Streams the selections made are dropped: a load leaves the file as it was.
    zkfRevert();
    zkfDeinit();
    // Runs last, when the task holds what the streams gave it and the storage is closed.
    elements::DATA_INPUT_CALC(task);
    return true;
}

}  // namespace kalvix::taskfile
