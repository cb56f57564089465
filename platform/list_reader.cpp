/*
 * Splits a text into lines up front and hands out its values one by one from a cursor made of
 * line_ and column_. The typed reads fetch their text through next_value, which serves pending
 * repetitions first, lets skip_separators find the next value otherwise, and cuts that value out
 * for conversion. end_statement leaves the cursor where it is and sets a flag; the step to the
 * next line is made by the next read. The first failure is kept in error_, after which ok() is
 * false and later reads return without touching the cursor.
 */
#include "platform/list_reader.hpp"

#include "platform/fatal.hpp"
#include "platform/whole_file.hpp"

#include <charconv>
#include <limits>
#include <sstream>

namespace platform {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string quoted_for_message(std::string_view s)
{
    return "'" + std::string(s) + "'";
}

// A real as written in a text file, in the form std::from_chars takes
// ("1.5D3" -> "1.5e3", "1.5+3" -> "1.5e+3", leading '+' dropped); empty when
// the text is not a real.
std::string normalised_real(std::string_view s)
{
    std::string out;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            out.push_back('-');
        ++i;
    }
    std::size_t mantissa_digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        out.push_back(s[i++]);
        ++mantissa_digits;
    }
    if (i < s.size() && s[i] == '.') {
        out.push_back(s[i++]);
        while (i < s.size() && is_digit(s[i])) {
            out.push_back(s[i++]);
            ++mantissa_digits;
        }
    }
    // One digit on either side of the point is enough: "1." and ".5" pass, while "." and "-" are
    // refused here.
    if (mantissa_digits == 0)
        return {};
    if (i == s.size())
        return out;
    // An exponent opens with a letter or directly with its sign. A bare sign is not stepped over,
    // so that it is copied after the added 'e': "1.5+3" becomes "1.5e+3".
    const char c = s[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q')
        ++i;
    else if (c != '+' && c != '-')
        return {};
    out.push_back('e');
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        out.push_back(s[i++]);
    // An exponent needs a digit, so "1.5e" and "1.5e-" are not reals.
    if (i == s.size() || !is_digit(s[i]))
        return {};
    while (i < s.size() && is_digit(s[i]))
        out.push_back(s[i++]);
    return i == s.size() ? out : std::string{};
}

}  // namespace

ListReader::ListReader(std::string path, OnError on_error, ListForms forms)
    : path_(std::move(path)), on_error_(on_error), forms_(forms)
{
    std::string text;
    const WholeFile read = read_whole_file(path_, text);
    // With OnError::flag the reader stays usable but has no lines, and ok() is false from the
    // start.
    if (read != WholeFile::read) {
        error_ = path_ + (read == WholeFile::cannot_open ? ": cannot open the file" : ": cannot read the file");
        if (on_error_ == OnError::stop)
            fatal_stop(error_);
        return;
    }
    split_lines(text);
}

ListReader::ListReader(std::string name, OnError on_error, ListForms forms, std::string text)
    : path_(std::move(name)), on_error_(on_error), forms_(forms)
{
    split_lines(text);
}

ListReader ListReader::over_text(std::string name, std::string text, OnError on_error, ListForms forms)
{
    return ListReader(std::move(name), on_error, forms, std::move(text));
}

void ListReader::split_lines(const std::string& text)
{
    // A line end closes a line and does not open another: "a\nb\n" gives two lines, and so does
    // "a\nb". An empty text gives none.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines_.push_back(std::move(l));
        start = end + 1;
    }
}

std::size_t ListReader::lines_left() const
{
    // After end_statement the cursor still stands on the last line used, which no new statement
    // can start on. With five lines and one single-line statement read, line_ is 0, next is 1 and
    // four lines are left.
    const std::size_t next = new_statement_ ? line_ + 1 : line_;
    return next < lines_.size() ? lines_.size() - next : 0;
}

void ListReader::fail_at(std::size_t line, std::string_view what)
{
    // A later failure is mostly a consequence of the first, so the first message is kept.
    if (!error_.empty())
        return;
    error_ = path_ + ": line " + std::to_string(line + 1) + ": " + std::string(what);
    if (on_error_ == OnError::stop)
        fatal_stop(error_);
}

void ListReader::fail_file(std::string_view what)
{
    if (!error_.empty())
        return;
    error_ = path_ + ": " + std::string(what);
    if (on_error_ == OnError::stop)
        fatal_stop(error_);
}

void ListReader::fail(std::string_view what)
{
    fail_at(std::min(line_, lines_.empty() ? 0 : lines_.size() - 1), what);
}

void ListReader::end_statement()
{
    // Pending repetitions go with the statement: after "5*1" has served two variables, the other
    // three values do not reach the next statement.
    new_statement_ = true;
    after_value_ = false;
    repeat_left_ = 0;
    slashed_ = false;
}

bool ListReader::ends_value(char c) const
{
    // With ListForms::values a slash is an ordinary character, so an unquoted a/b stays one word.
    return is_blank(c) || c == ',' || (c == '/' && forms_ == ListForms::full);
}

// Moves to the first character of the next value (Next::value); Next::null
// for a null value (full forms: a comma without a value before it, or a
// slash, which ends the statement); Next::end at the end of the file or after
// a failure.
ListReader::Next ListReader::skip_separators(std::string_view what)
{
    if (new_statement_) {
        new_statement_ = false;
        ++line_;
        column_ = 0;
    }
    while (line_ < lines_.size()) {
        const std::string& l = lines_[line_];
        while (column_ < l.size() && is_blank(l[column_]))
            ++column_;
        // The line end separates values but does not clear after_value_, so a comma that opens the
        // next line still belongs to the value before it.
        if (column_ == l.size()) {
            ++line_;
            column_ = 0;
            continue;
        }
        // The cursor stays on the slash; slashed_ makes the remaining reads of the statement null
        // until end_statement clears it.
        if (forms_ == ListForms::full && l[column_] == '/') {
            slashed_ = true;
            return Next::null;
        }
        if (l[column_] != ',')
            return Next::value;
        // The first comma after a value is its separator, a further one marks an empty place. In
        // "1,,2" with the full forms, the first comma clears after_value_, the second returns
        // Next::null, and the next call finds the 2.
        ++column_;
        if (!after_value_) {
            if (forms_ == ListForms::full)
                return Next::null;
            fail_at(line_, "empty value where " + std::string(what) + " was expected");
            return Next::end;
        }
        after_value_ = false;
    }
    return Next::end;
}

bool ListReader::next_value(std::string& value, bool& quoted, std::string_view what)
{
    value.clear();
    quoted = false;
    null_ = false;
    if (!ok())
        return false;
    if (slashed_) {
        null_ = true;
        return false;
    }
    // Repetitions are served from the stored copy without moving the cursor, so this has to come
    // before the search for separators.
    if (repeat_left_ > 0) {
        --repeat_left_;
        value = repeat_value_;
        quoted = repeat_quoted_;
        null_ = repeat_null_;
        return !null_;
    }
    switch (skip_separators(what)) {
    case Next::value:
        break;
    case Next::null:
        null_ = true;
        return false;
    case Next::end:
        // skip_separators has already reported an empty value itself; the plain end of the file is
        // still without a message here.
        if (ok())
            fail_file("file ends while reading " + std::string(what));
        return false;
    }
    // Kept for the message below: when the closing quote is absent, line_ has run past the last
    // line, and the line that opened the text is the useful one.
    const std::size_t start_line = line_;
    const std::string* l = &lines_[line_];
    const char first = (*l)[column_];
    if (first == '\'' || first == '"') {
        quoted = true;
        ++column_;
        for (;;) {
            if (column_ == l->size()) {
                // A quoted text goes on over the line end.
                if (++line_ == lines_.size()) {
                    fail_at(start_line, "unterminated quoted text, reading " + std::string(what));
                    return false;
                }
                // Nothing is added for the line end: 'ab at the end of one line and cd' at the
                // start of the next give abcd.
                l = &lines_[line_];
                column_ = 0;
                continue;
            }
            const char c = (*l)[column_++];
            if (c != first) {
                value.push_back(c);
                continue;
            }
            // Two quotes in a row count as one character only within a line, so 'it''s' gives
            // it's; a quote that is last on its line closes the text.
            if (column_ < l->size() && (*l)[column_] == first) {
                value.push_back(first);
                ++column_;
                continue;
            }
            break;
        }
        if (column_ < l->size() && !ends_value((*l)[column_])) {
            fail_at(line_, "text after a closing quote, reading " + std::string(what));
            return false;
        }
    } else {
        const std::size_t begin = column_;
        while (column_ < l->size() && !ends_value((*l)[column_]))
            ++column_;
        value = l->substr(begin, column_ - begin);
        // r*value: a repeat count.
        const std::size_t star = value.find('*');
        // The test holds when the characters before the first star are digits, at least one.
        // "3*1.5" returns 1.5 now and leaves two repetitions, while "a*b" and "*5" remain plain
        // words.
        if (star != std::string::npos && star > 0 &&
            value.find_first_not_of("0123456789") == star) {
            int count = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + star, count);
            std::string repeated = value.substr(star + 1);
            const bool nulls = repeated.empty() && forms_ == ListForms::full;
            // A count of zero or one too large for an int is refused, as is "3*" without the full
            // forms.
            if (ec != std::errc{} || end != value.data() + star || count < 1 || (repeated.empty() && !nulls)) {
                fail_at(line_, "empty value where " + std::string(what) + " was expected");
                return false;
            }
            bool repeated_quoted = false;
            if (repeated.size() >= 2 && (repeated[0] == '\'' || repeated[0] == '"') &&
                repeated.back() == repeated[0]) {
                repeated = repeated.substr(1, repeated.size() - 2);
                repeated_quoted = true;
            }
            repeat_value_ = repeated;
            repeat_quoted_ = repeated_quoted;
            repeat_null_ = nulls;
            repeat_left_ = count - 1;
            value = repeated;
            quoted = repeated_quoted;
            if (nulls) {
                // Marks the "r*" as a value taken, so that the comma after it separates and does
                // not count as one more null value.
                after_value_ = true;
                null_ = true;
                return false;
            }
        }
    }
    after_value_ = true;
    return true;
}

// NaN, Inf and Infinity with an optional sign, in any case (full forms).
template <class Real>
bool ListReader::special_real(const std::string& v, Real& result) const
{
    if (forms_ != ListForms::full)
        return false;
    std::string_view s = v;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        s.remove_prefix(1);
    std::string lower;
    for (const char c : s)
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower == "nan")
        result = std::numeric_limits<Real>::quiet_NaN();
    else if (lower == "inf" || lower == "infinity")
        result = negative ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity();
    else
        return false;
    return true;
}

std::int64_t ListReader::i64(std::string_view what)
{
    std::string v;
    bool quoted = false;
    if (!next_value(v, quoted, what))
        return 0;
    // std::from_chars takes a minus sign but no plus sign.
    std::string_view digits = v;
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    std::int64_t result = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (quoted || digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
        fail_at(line_, "expected an integer for " + std::string(what) + ", found " + quoted_for_message(v));
        return 0;
    }
    return result;
}

std::int32_t ListReader::i32(std::string_view what)
{
    // Reading at 64 bits first lets a number such as 3000000000 be reported as out of range
    // instead of as no integer. A failed read gives 0, which passes the range test.
    const std::int64_t v = i64(what);
    if (null_)
        return 0;
    if (v < INT32_MIN || v > INT32_MAX) {
        fail_at(line_, std::string(what) + " " + std::to_string(v) +
                           " is out of the range of a 32-bit integer");
        return 0;
    }
    return static_cast<std::int32_t>(v);
}

// A real read straight to the width of the variable that receives it: a
// float is not a double rounded afterwards.
template <class Real>
Real ListReader::real(std::string_view what)
{
    std::string v;
    bool quoted = false;
    if (!next_value(v, quoted, what))
        return Real{};
    Real result{};
    if (!quoted && special_real(v, result))
        return result;
    // A quoted number becomes an empty text here and is refused below, as is a number outside the
    // range of Real, such as 1e39 for a float.
    const std::string s = quoted ? std::string{} : normalised_real(v);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), result);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) {
        fail_at(line_, "expected a real for " + std::string(what) + ", found " + quoted_for_message(v));
        return Real{};
    }
    return result;
}

double ListReader::r8(std::string_view what) { return real<double>(what); }

float ListReader::r4(std::string_view what) { return real<float>(what); }

std::string ListReader::text(std::string_view what)
{
    std::string v;
    bool quoted = false;
    next_value(v, quoted, what);
    return v;
}

std::string ListReader::line(std::string_view what)
{
    if (!ok())
        return {};
    // Stays on the current line only when nothing has been taken from it, as in a fresh reader;
    // otherwise the rest of the line is given up.
    if (new_statement_ || column_ > 0 || repeat_left_ > 0 || slashed_)
        ++line_;
    new_statement_ = false;
    repeat_left_ = 0;
    null_ = false;
    column_ = 0;
    if (line_ >= lines_.size()) {
        fail_file("file ends while reading " + std::string(what));
        return {};
    }
    std::string l = lines_[line_];
    end_statement();
    return l;
}

bool ListReader::at_end()
{
    // A failed reader counts as finished, so a loop that reads until at_end() comes to its end.
    if (!ok())
        return true;
    if (repeat_left_ > 0)
        return false;
    // The search runs on copies, so asking does not move the reader. Commas are passed over like
    // blanks, while a slash counts as something left.
    std::size_t line = line_;
    std::size_t column = column_;
    if (new_statement_) {
        ++line;
        column = 0;
    }
    for (; line < lines_.size(); ++line, column = 0) {
        const std::string& l = lines_[line];
        for (; column < l.size(); ++column)
            if (!is_blank(l[column]) && l[column] != ',')
                return false;
    }
    return true;
}

}  // namespace platform
