/*
 * Turns a task and its mesh into text and back, running the shared task_file template over a
 * channel in both directions. The writing channel appends records to one string, which is handed
 * to write_task_file only when complete; the reading channel takes values as a list from text
 * loaded whole beforehand. A value the text leaves out (a null) keeps what the field held, so the
 * getters ask was_null() right after the read it refers to. Counts and references are checked as
 * they arrive, since later records size and index arrays by them, and a failed check goes to
 * refuse or stop, which name the path and line.
 */
#include "kalvix/taskfile/task_text.hpp"

#include "kalvix/taskfile/task_bin.hpp"
#include "platform/fatal.hpp"
#include "platform/text_format.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kalvix::taskfile {

namespace {

// The shortest text that reads back to `v`, with a point or an exponent so
// that it reads as a real.
template <class Real>
std::string real_text(Real v)
{
    // NaN and infinities are handled first: to_chars would give "nan" or "inf", and the step below
    // would add ".0" to them.
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, result.ptr);
    // 5.0 comes out of to_chars as "5" and becomes "5.0"; 0.25 and 1e+20 already read as reals and
    // stay.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

bool all_asterisks(const std::string& field)
{
    return !field.empty() && field.find_first_not_of('*') == std::string::npos;
}

}  // namespace

// ------------------------------------------------------------------ writing

void TextWriteChannel::header(std::string_view text)
{
    out_ += ' ';
    out_ += text;
    out_ += '\n';
}

void TextWriteChannel::put(std::int64_t v)
{
    out_ += ' ';
    out_ += std::to_string(v);
}

// Floats have their own overload because the shortest text depends on the type: 0.1f gives "0.1",
// but widened to double first it would give "0.10000000149011612".
void TextWriteChannel::put(float v)
{
    out_ += ' ';
    out_ += real_text(v);
}

void TextWriteChannel::put(double v)
{
    out_ += ' ';
    out_ += real_text(v);
}

void TextWriteChannel::put_text(std::string_view trimmed)
{
    out_ += " '";
    for (const char c : trimmed) {
        out_ += c;
        // A quote inside the text is doubled so that it does not end the string: it's is written
        // as 'it''s'.
        if (c == '\'')
            out_ += c;
    }
    out_ += '\'';
}

// Advances to the next value field, emitting blanks on the way. The wrap happens only when a
// further value asks for a field, so two values under f9_2 give two lines and a full line gets no
// empty one after it. The layout needs at least one value field, or the loop would not end.
const TextEdit& TextWriteChannel::FixedLine::next_field()
{
    for (;;) {
        if (at == layout.count) {
            out += '\n';
            at = 0;
        }
        const TextEdit& e = layout.edits[static_cast<std::size_t>(at++)];
        if (e.kind != TextEdit::blank)
            return e;
        out.append(static_cast<std::size_t>(e.width), ' ');
    }
}

void TextWriteChannel::FixedLine::append(std::string field)
{
    // A widened field keeps a blank between itself and the value before it.
    if (!out.empty() && out.back() != ' ' && out.back() != '\n' && field.front() != ' ')
        out += ' ';
    out += field;
}

void TextWriteChannel::FixedLine::put(std::int64_t v)
{
    const TextEdit& e = next_field();
    // The items of an io.fixed call must match the layout's field kinds in order: grid_node takes
    // integer, real, real, integer.
    assert(e.kind == TextEdit::integer);
    std::string field = platform::fmt_i(v, e.width);
    if (all_asterisks(field))
        field = platform::fmt_i(v, 0);
    append(std::move(field));
}

void TextWriteChannel::FixedLine::put(double v)
{
    const TextEdit& e = next_field();
    assert(e.kind == TextEdit::real);
    std::string field = platform::fmt_f(v, e.width, e.decimals);
    // Under F(9, 2) the value 1234567.89 needs ten characters and comes back as asterisks; width 0
    // then writes it in full with the same two decimals.
    if (all_asterisks(field))
        field = platform::fmt_f(v, 0, e.decimals);
    append(std::move(field));
}

void TextWriteChannel::FixedLine::end()
{
    // Only blanks directly after the last value are written, such as the closing X of triple_f9_5;
    // value fields left unused add nothing.
    while (at < layout.count && layout.edits[static_cast<std::size_t>(at)].kind == TextEdit::blank)
        out.append(static_cast<std::size_t>(layout.edits[static_cast<std::size_t>(at++)].width), ' ');
    out += '\n';
}

// ------------------------------------------------------------------ reading

std::string TextReadChannel::where() const
{
    return "line " + std::to_string(in_.line_number()) + ": ";
}

void TextReadChannel::refuse(const std::string& detail) const
{
    platform::fatal_file(in_.path(), where() + detail);
}

void TextReadChannel::stop(std::string_view text, const std::string& detail) const
{
    platform::fatal_stop(std::string(text) + "\n" + in_.path() + ": " + where() + detail);
}

std::int32_t TextReadChannel::room(std::int32_t count, std::size_t bytes_each, std::string_view what,
                                   std::size_t lines)
{
    (void)bytes_each;
    // This test must precede the cast below, where a negative count would turn into a huge
    // unsigned one.
    if (count < 0)
        refuse(std::string(what) + " count " + std::to_string(count) + " is negative");
    const std::size_t left = in_.lines_left();
    // Dividing the lines left avoids overflow in count * lines. With 100 lines left and 37 per
    // contact face, 100 / 37 is 2, so a count of 3 is refused as needing 111. The caller must pass
    // lines above 0.
    if (count > 0 && static_cast<std::size_t>(count) > left / lines)
        refuse(std::string(what) + " count " + std::to_string(count) + " needs at least " +
               std::to_string(static_cast<unsigned long long>(count) * lines) + " lines, " + std::to_string(left) +
               " are left");
    return count;
}

std::int64_t TextReadChannel::integer(std::int64_t low, std::int64_t high, std::string_view what)
{
    const std::int64_t v = in_.i64(what);
    // The range is not applied to a null, whose returned number means nothing; callers test
    // was_null() again before storing.
    if (!in_.was_null() && (v < low || v > high))
        refuse(std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(low) + ".." +
               std::to_string(high));
    return v;
}

void TextReadChannel::get(std::int8_t& v)
{
    const std::int64_t read = integer(INT8_MIN, INT8_MAX, "an 8-bit integer");
    if (!in_.was_null())
        v = static_cast<std::int8_t>(read);
}

void TextReadChannel::get(std::uint8_t& v)
{
    const std::int64_t read = integer(0, UINT8_MAX, "a node kind");
    if (!in_.was_null())
        v = static_cast<std::uint8_t>(read);
}

void TextReadChannel::get(std::int16_t& v)
{
    const std::int64_t read = integer(INT16_MIN, INT16_MAX, "a 16-bit integer");
    if (!in_.was_null())
        v = static_cast<std::int16_t>(read);
}

void TextReadChannel::get(std::int32_t& v)
{
    const std::int64_t read = integer(INT32_MIN, INT32_MAX, "an integer");
    if (!in_.was_null())
        v = static_cast<std::int32_t>(read);
}

void TextReadChannel::get(float& v)
{
    const float read = in_.r4("a real");
    if (!in_.was_null())
        v = read;
}

void TextReadChannel::get(double& v)
{
    const double read = in_.r8("a real");
    if (!in_.was_null())
        v = read;
}

void TextReadChannel::get(const WedgeFlag& w)
{
    const std::int32_t read = in_.i32("a wedge flag");
    // Any number other than 1 counts as a tetrahedron.
    if (!in_.was_null())
        w.shape = read == 1 ? model::shape_wedge : model::shape_tetrahedron;
}

void TextReadChannel::get(const Index& i)
{
    const std::int32_t read = in_.i32("a record number");
    // Without a stop text the number is read merely to move past it. With one, a null is as wrong
    // as a different number, because the record's position is then unconfirmed.
    if (i.stop && (in_.was_null() || read != i.j))
        stop(i.stop, "record " + std::to_string(i.j) + " holds the index " +
                         (in_.was_null() ? std::string("none") : std::to_string(read)));
}

// The bounded numbers are checked as they stand after the read, so that a
// null value cannot keep a number that names nothing.
void TextReadChannel::get(const AbsOnRead& a)
{
    get(a.v);
    if (const std::string fault = node_number_fault(a.v, a.node_count, false); !fault.empty())
        refuse("section grid " + fault);
    // The sign is dropped after the check, which has by then refused the lowest 32-bit integer,
    // whose absolute value does not fit the type.
    a.v = std::abs(a.v);
}

void TextReadChannel::get(const NodeList& l)
{
    for (std::int32_t k = 1; k <= l.count; ++k) {
        std::int32_t& v = l.conn(k, l.e);
        get(v);
        // Zero passes here as an unused slot, and a negative number keeps its sign, unlike in a
        // section grid.
        if (const std::string fault = node_number_fault(v, l.node_count, true); !fault.empty())
            refuse("element " + std::to_string(l.e) + ": " + fault);
    }
}

void TextReadChannel::get(const Ref& r)
{
    get(r.v);
    if (const std::string fault = ref_fault(r.v, r.count, r.what); !fault.empty())
        refuse(fault);
}

void TextReadChannel::get(const PathName& p)
{
    const std::string read = in_.text("a name");
    if (in_.was_null())
        return;
    // The name held so far is compared before it is overwritten below, since the check accepts a
    // name equal to it.
    if (const std::string fault = stored_name_fault(read, p.name.view()); !fault.empty())
        refuse(fault);
    p.name = read;
}

// ------------------------------------------------------------------ the file

std::string task_text(ExtrusionTask& task, Mesh3D& mesh)
{
    TextWriteChannel io;
    task_file(io, task, mesh);
    return io.text();
}

void WRITE_TASK_TXT(ExtrusionTask& task, Mesh3D& mesh)
{
    const std::string path = task_path_for_writing(task, mesh);
    write_task_file(path, task_text(task, mesh));
}

bool READ_TASK_TXT(ExtrusionTask& task, Mesh3D& mesh)
{
    std::string path;
    std::string text;
    if (!read_task_file(task, path, text))
        return false;
    // The text is moved into the reader, so it must not be used after this call.
    platform::ListReader in =
        platform::ListReader::over_text(path, std::move(text), platform::OnError::stop, platform::ListForms::full);
    TextReadChannel io(in);
    task_file(io, task, mesh);
    return true;
}

}  // namespace kalvix::taskfile
