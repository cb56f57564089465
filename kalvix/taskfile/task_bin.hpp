// The binary task file: one whole task between calls, the store of a task
// whose host_storage is not 1.
//
// The file is the task's work_dir joined with its task_name (both trimmed),
// a plain sequence of little-endian values without magic, version, record
// marks or padding: the level, the sections the level reaches and the
// settings block (task_sections.hpp lists them).  A task below level 10 takes
// 175 bytes; the fixed sections take 120 (10), 4 (20), 200 (40), 134 (50),
// 24 (60), 25 (70), 8 (80) and 80 (1000) bytes, the settings 171.  Node
// coordinates travel as 32-bit reals.
//
// WRITE_TASK_BIN replaces the file whole.  READ_TASK_BIN fills the task and
// the mesh from it; a file that cannot be opened changes nothing and gives
// false.  Every field the file holds comes back (work_dir and task_name
// included, so the next save goes where the file says); every other field
// keeps its value.  The reader sizes the arrays of the task and the mesh from
// the counts it reads, each count checked first against the bytes left.
//
// Fatal stops: a joined name of more than 60 characters (for writing and
// reading: a name cut to its field would name another file), a task or mesh
// whose arrays are shorter than their counts, a file that cannot be written,
// a file that ends early or whose count the rest of the file cannot hold, a
// number or name that does not fit (task_sections.hpp: node numbers beyond
// the node count, a task_name or work_dir leading elsewhere), and the three
// stops of the records ("error in read_tk3 #1", "error 101", "error 102");
// each names the file.
#pragma once

#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/taskfile/byte_codec.hpp"
#include "kalvix/taskfile/task_sections.hpp"

#include <cstdint>
#include <string>

namespace kalvix::taskfile {

// The longest name of the task file, and of the export files of the work
// directory.
inline constexpr std::size_t task_path_limit = 60;

// trim(work_dir) followed by trim(task_name); longer than 60 characters is a
// fatal stop naming both parts.
std::string task_file_path(const ExtrusionTask& task);

// Opening and closing of both forms of the task file.  The path to write the
// task to: task_file_path, once the arrays of the task and the mesh are found
// to hold their counts (a fatal stop naming the first that does not).
std::string task_path_for_writing(const ExtrusionTask& task, const Mesh3D& mesh);
// Replaces the file at `path` with `contents`; a fatal stop when it cannot.
void write_task_file(const std::string& path, std::string_view contents);
// The whole file of the task into `contents` and its path into `path`; false
// when it cannot be opened, a fatal stop when it cannot be read.
bool read_task_file(const ExtrusionTask& task, std::string& path, std::string& contents);

void WRITE_TASK_BIN(ExtrusionTask& task, Mesh3D& mesh);
// False, with nothing changed, when the file cannot be opened.
bool READ_TASK_BIN(ExtrusionTask& task, Mesh3D& mesh);

// The channels of the sections over raw bytes.
class BinaryWriteChannel {
public:
    static constexpr bool reading = false;
    explicit BinaryWriteChannel(ByteSink& sink) : out_(sink) {}

    template <class... Items>
    void record(Items&&... items)
    {
        (put(items), ...);
    }
    // The text form's section titles and columns are not in the binary file.
    void header(std::string_view) {}
    template <class... Items>
    void fixed(const TextLayout&, Items&&... items)
    {
        record(items...);
    }

private:
    void put(std::int8_t v) { out_.i8(v); }
    void put(std::uint8_t v) { out_.i8(static_cast<std::int8_t>(v)); }
    void put(std::int16_t v) { out_.i16(v); }
    void put(std::int32_t v) { out_.i32(v); }
    void put(float v) { out_.f32(v); }
    void put(double v) { out_.f64(v); }
    template <std::size_t N>
    void put(const platform::FixedText<N>& t) { out_.text(t); }
    void put(const AsF32& a) { out_.f32(static_cast<float>(a.v)); }
    void put(const WedgeFlag& w) { out_.i32(model::is_wedge_shape(w.shape) ? 1 : 0); }
    void put(const Index& i) { out_.i32(i.j); }
    void put(const AbsOnRead& a) { out_.i32(a.v); }
    void put(const NodeList& l)
    {
        for (std::int32_t k = 1; k <= l.count; ++k)
            out_.i32(l.conn(k, l.e));
    }
    void put(const Ref& r) { out_.i32(r.v); }
    void put(const PathName& p) { out_.text(p.name); }

    ByteSink& out_;
};

class BinaryReadChannel {
public:
    static constexpr bool reading = true;
    explicit BinaryReadChannel(ByteSource& source) : in_(source) {}

    template <class... Items>
    void record(Items&&... items)
    {
        (get(items), ...);
    }
    void header(std::string_view) {}
    template <class... Items>
    void fixed(const TextLayout&, Items&&... items)
    {
        record(items...);
    }
    // `lines` is the text form's measure; the bytes are this file's.
    std::int32_t room(std::int32_t count, std::size_t bytes_each, std::string_view what, std::size_t lines = 1)
    {
        (void)lines;
        return in_.room(count, bytes_each, what);
    }
    // One of the system's stop texts, then the file and the record.
    [[noreturn]] void stop(std::string_view text, const std::string& detail) const;
    // A value that does not fit what the file said before: a stop naming the
    // file.
    [[noreturn]] void refuse(const std::string& detail) const { in_.fail(detail); }

private:
    void get(std::int8_t& v) { v = in_.i8("an 8-bit value"); }
    void get(std::uint8_t& v) { v = static_cast<std::uint8_t>(in_.i8("a node kind")); }
    void get(std::int16_t& v) { v = in_.i16("a 16-bit value"); }
    void get(std::int32_t& v) { v = in_.i32("a 32-bit value"); }
    void get(float& v) { v = in_.f32("a 32-bit real"); }
    void get(double& v) { v = in_.f64("a 64-bit real"); }
    template <std::size_t N>
    void get(platform::FixedText<N>& t) { in_.text(t, "a text"); }
    void get(const AsF32& a) { a.v = static_cast<double>(in_.f32("a coordinate")); }
    void get(const WedgeFlag& w) { w.shape = in_.i32("a wedge flag") == 1 ? model::shape_wedge : model::shape_tetrahedron; }
    void get(const Index& i);
    void get(const AbsOnRead& a);
    void get(const NodeList& l);
    void get(const Ref& r);
    void get(const PathName& p);

    ByteSource& in_;
};

}  // namespace kalvix::taskfile
