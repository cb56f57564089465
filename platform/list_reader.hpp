// Free-format ("list-directed") text input.
//
// Several text files of the system are read as lists of values: blanks, tabs,
// a comma, or the end of a line separate the values; one read statement starts
// on a new line, takes its values across as many lines as it needs and passes
// over the rest of its last line.  Integers are plain decimal numbers; reals
// may be written 1, 1., .5, 1.5E3, 1.5D3, 1.5d-3 or 1.5+3; a text is either a
// plain word or is written between apostrophes or quotation marks (a doubled
// quote inside stands for one, and a quoted text may go on over a line end).
// "r*value" repeats the value r times.  An empty value (two commas in a row)
// and the slash terminator are not accepted, unless the reader takes the full
// forms (ListForms::full):
// - a null value (an empty place between two commas, a comma that opens a
//   statement, or "r*" without a value for r of them) leaves its variable as
//   it was;
// - a slash outside quotes ends the statement: the variables it has not reached
//   keep their values (an unquoted value ends at a slash as at a blank);
// - reals may also be NaN, Inf or Infinity (any case, with a sign).
//
//   ListReader in("material.reo");
//   std::int32_t count;  double a;  std::string name;
//   in.read(count);           // one statement: one value, rest of the line ignored
//   in.read(name, a);         // the next statement starts on the next line
//
// A missing file or a value that is absent or malformed is handled as in
// BinaryReader: OnError::stop ends the process with a message naming the file,
// the line and what was being read; OnError::flag records the first error and
// makes every later read return zero or an empty text.
#pragma once

#include "platform/binio.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ListForms { values, full };

class ListReader {
public:
    explicit ListReader(std::string path, OnError on_error = OnError::stop, ListForms forms = ListForms::values);
    // A reader over text already in memory; `name` stands for the file in
    // messages.
    static ListReader over_text(std::string name, std::string text, OnError on_error = OnError::stop,
                                ListForms forms = ListForms::values);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // One whole read statement into the given variables (std::int32_t,
    // std::int64_t, double, float, std::string).  Returns ok().
    template <class... T>
    bool read(T&... values)
    {
        (get(values), ...);
        end_statement();
        return ok();
    }

    // Single values of the current statement; `what` names the value for the
    // message on failure.  A null value (full forms) gives 0 or an empty text
    // and sets was_null().
    std::int32_t i32(std::string_view what = "an integer");
    std::int64_t i64(std::string_view what = "an integer");
    double r8(std::string_view what = "a real");
    float r4(std::string_view what = "a real");
    std::string text(std::string_view what = "a text");

    // True when the value taken last was a null value, or the statement had
    // ended at a slash: its variable keeps what it held.
    bool was_null() const { return null_; }

    // Ends the current statement: the next value is taken from the next line.
    void end_statement();

    // The next line as it stands (a statement of its own), without its line end.
    std::string line(std::string_view what = "a line");

    // True when nothing but separators is left from the current position on.
    bool at_end();

    // 1-based number of the line the reader stands on.
    std::size_t line_number() const { return line_ + 1; }

    // Lines on which statements still to come can start: every statement
    // takes at least one of them.
    std::size_t lines_left() const;

    // Records a failure of the file's contents (a count out of range, say),
    // naming the file and the current line.
    void fail(std::string_view what);

private:
    ListReader(std::string name, OnError on_error, ListForms forms, std::string text);
    void split_lines(const std::string& text);

    template <class T, class Get>
    void keep_unless_null(T& v, Get get)
    {
        T x = get();
        if (!null_)
            v = std::move(x);
    }
    void get(std::int32_t& v) { keep_unless_null(v, [this] { return i32(); }); }
    void get(std::int64_t& v) { keep_unless_null(v, [this] { return i64(); }); }
    void get(double& v) { keep_unless_null(v, [this] { return r8(); }); }
    void get(float& v) { keep_unless_null(v, [this] { return r4(); }); }
    void get(std::string& v) { keep_unless_null(v, [this] { return text(); }); }

    // Next value of the statement as written (quotes removed for a quoted
    // text); false when the file ends first, the value is empty (a null
    // value sets null_ instead with the full forms), or after a failure.
    bool next_value(std::string& value, bool& quoted, std::string_view what);
    enum class Next { value, null, end };
    Next skip_separators(std::string_view what);
    bool ends_value(char c) const;
    template <class Real>
    bool special_real(const std::string& v, Real& result) const;
    template <class Real>
    Real real(std::string_view what);
    void fail_at(std::size_t line, std::string_view what);
    void fail_file(std::string_view what);

    std::string path_;
    OnError on_error_;
    ListForms forms_ = ListForms::values;
    std::vector<std::string> lines_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    bool new_statement_ = false;  // the next value starts on a new line
    bool after_value_ = false;    // a comma may follow as separator
    int repeat_left_ = 0;         // pending repetitions of repeat_value_
    std::string repeat_value_;
    bool repeat_quoted_ = false;
    bool repeat_null_ = false;    // the pending repetitions are null values
    bool slashed_ = false;        // a slash has ended the current statement
    bool null_ = false;           // the value taken last was a null value
    std::string error_;
};

}  // namespace platform
