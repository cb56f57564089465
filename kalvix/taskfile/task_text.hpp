// The text task file: the task and its workpiece as readable text.
//
// The same staged sections as the binary task file (task_sections.hpp), one
// line per record, at the same path (trim(work_dir) followed by
// trim(task_name), at most 60 characters), so that the two forms of a task
// replace each other.  A section from level 30 on opens with a title line
// (" Conturs of sections", "  data of 2d grids ", ...), and section 100 has
// four more inside; the reader skips each title line whatever it holds.
//
// Records are lists of values separated by blanks and open with one blank:
// integers in decimal; reals in the shortest form that reads back to the same
// value (NaN, Infinity and -Infinity for the values that are no numbers);
// names in apostrophes, trimmed, an apostrophe inside doubled, so that a
// blank name or one with blanks, commas or slashes reads back whole.  The
// formatted records (contour points, section grid nodes, the geometry,
// friction, heat and velocity values, the contact face points, the surface
// node values and the change values) stand in fixed columns with 2, 3 or 5
// decimals (text_layout in task_sections.hpp); those values come back
// rounded so.  A value too wide for its columns is written at its own width.
//
// The reader takes every record as a list (ListReader, full forms): a record
// may run over lines, values may be separated by blanks or a comma, "r*v"
// repeats, a null value or a slash leaves a field as it was.  It sizes arrays
// from the counts it reads, each count checked first against the lines left
// and refused when negative.  It refuses a name for task_name or work_dir
// that could lead elsewhere than a relative place (stored_name_fault).
//
// WRITE_TASK_TXT replaces the file whole; it refuses a task or mesh whose
// arrays are shorter than their counts.  READ_TASK_TXT returns false, with
// nothing changed, when the file cannot be opened.
//
// Fatal stops, each naming the file: a path over 60 characters, a file that
// cannot be written, a value that is not of its field's kind or range, an
// end of file within a record, a refused count, number or name (naming the
// line), and the three stops of the records ("error in read_tk3 #1", "error
// 101", "error 102", each followed by a line naming the file and the line).
//
// No entry point of the library calls these routines: they serve the tests
// and a later caller that wants a task it can read and edit.
#pragma once

#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/taskfile/task_sections.hpp"
#include "platform/list_reader.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvix::taskfile {

void WRITE_TASK_TXT(ExtrusionTask& task, Mesh3D& mesh);
// False, with nothing changed, when the file cannot be opened.
bool READ_TASK_TXT(ExtrusionTask& task, Mesh3D& mesh);

// The whole text of a task file (what WRITE_TASK_TXT writes); the arrays of
// the task and the mesh must hold their counts (task_record_fault).
std::string task_text(ExtrusionTask& task, Mesh3D& mesh);

// The channels of the sections over text.
class TextWriteChannel {
public:
    static constexpr bool reading = false;

    template <class... Items>
    void record(Items&&... items)
    {
        (put(items), ...);
        out_ += '\n';
    }
    void header(std::string_view text);
    template <class... Items>
    void fixed(const TextLayout& layout, Items&&... items)
    {
        FixedLine line{layout, out_};
        (line.put(number(items)), ...);
        line.end();
    }

    const std::string& text() const { return out_; }

private:
    // One formatted record: the layout's edits in turn, from its start again
    // on a new line when the values outlast its fields.
    struct FixedLine {
        const TextLayout& layout;
        std::string& out;
        std::int8_t at = 0;
        void put(std::int64_t v);
        void put(double v);
        void end();
        const TextEdit& next_field();
        void append(std::string field);
    };
    static std::int64_t number(const Index& i) { return i.j; }
    static std::int64_t number(std::uint8_t v) { return v; }
    static double number(double v) { return v; }
    static double number(float v) { return v; }

    void put(std::int64_t v);
    void put(std::int8_t v) { put(std::int64_t{v}); }
    void put(std::uint8_t v) { put(std::int64_t{v}); }
    void put(std::int16_t v) { put(std::int64_t{v}); }
    void put(std::int32_t v) { put(std::int64_t{v}); }
    void put(float v);
    void put(double v);
    void put_text(std::string_view trimmed);
    template <std::size_t N>
    void put(const platform::FixedText<N>& t) { put_text(t.trimmed()); }
    void put(const AsF32& a) { put(a.v); }
    void put(const WedgeFlag& w) { put(std::int64_t{model::is_wedge_shape(w.shape) ? 1 : 0}); }
    void put(const Index& i) { put(std::int64_t{i.j}); }
    void put(const AbsOnRead& a) { put(std::int64_t{a.v}); }
    void put(const NodeList& l)
    {
        for (std::int32_t k = 1; k <= l.count; ++k)
            put(std::int64_t{l.conn(k, l.e)});
    }
    void put(const Ref& r) { put(std::int64_t{r.v}); }
    void put(const PathName& p) { put(p.name); }

    std::string out_;
};

class TextReadChannel {
public:
    static constexpr bool reading = true;
    explicit TextReadChannel(platform::ListReader& in) : in_(in) {}

    template <class... Items>
    void record(Items&&... items)
    {
        (get(items), ...);
        in_.end_statement();
    }
    // A title line is skipped whole, whatever it holds.
    void header(std::string_view) { in_.line("a section title"); }
    template <class... Items>
    void fixed(const TextLayout&, Items&&... items)
    {
        record(items...);
    }
    // Refuses a negative count and one whose items (at least `lines` records
    // each) the rest of the file cannot hold; the bytes are the binary
    // file's measure.
    std::int32_t room(std::int32_t count, std::size_t bytes_each, std::string_view what, std::size_t lines = 1);
    [[noreturn]] void stop(std::string_view text, const std::string& detail) const;
    [[noreturn]] void refuse(const std::string& detail) const;

private:
    std::int64_t integer(std::int64_t low, std::int64_t high, std::string_view what);
    void get(std::int8_t& v);
    void get(std::uint8_t& v);
    void get(std::int16_t& v);
    void get(std::int32_t& v);
    void get(float& v);
    void get(double& v);
    template <std::size_t N>
    void get(platform::FixedText<N>& t)
    {
        std::string read = in_.text("a name");
        if (!in_.was_null())
            t.assign(read);
    }
    void get(const AsF32& a) { get(a.v); }
    void get(const WedgeFlag& w);
    void get(const Index& i);
    void get(const AbsOnRead& a);
    void get(const NodeList& l);
    void get(const Ref& r);
    void get(const PathName& p);
    // The line the reader stands on, for messages.
    std::string where() const;

    platform::ListReader& in_;
};

}  // namespace kalvix::taskfile
