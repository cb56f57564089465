// Fixed-format text output.
//
// The logs and text files of the system are written field by field, each field
// with a fixed width, in the manner of formatted output with edit descriptors:
//
//   fmt_i(v, w)       Iw     integer right-aligned in w columns
//   fmt_f(v, w, d)    Fw.d   fixed point with d decimals              "   12.340"
//   fmt_e(v, w, d)    Ew.d   normalised mantissa 0.ddd, exponent      " 0.1234E+02"
//   fmt_es(v, w, d)   ESw.d  scientific, one digit before the point   " 1.234E+01"
//   fmt_a(s), fmt_a(s, w)  A, Aw   text as it stands / in w columns
//   blanks(n)         nX     n blanks
//
// A value that does not fit its field fills the field with asterisks.  Reals
// are rounded to nearest on their exact binary value, an exact half to even;
// a negative value keeps its minus sign even when it rounds to zero ("-0.00").
// The leading zero of F and E fields ("0.5", "0.1E+01") is dropped when the
// field is one column too narrow for it.  An E or ES exponent beyond 99 drops
// the letter ("0.1000+100").  Width 0 (I0, F0.d) gives the shortest field.
// Infinities and NaNs are written as "Infinity", "Inf" or "NaN", right-aligned,
// or as asterisks when even those do not fit.
//
// TextLine joins fields into one line:
//
//   TextLine().a(" calcSmStruct: count =").i(n, 10).str()
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string fmt_i(std::int64_t value, int width);
std::string fmt_f(double value, int width, int decimals);
std::string fmt_e(double value, int width, int decimals);
std::string fmt_es(double value, int width, int decimals);
std::string fmt_a(std::string_view text);
// Aw: a longer text is cut to its first w characters, a shorter one is
// right-aligned with leading blanks.
std::string fmt_a(std::string_view text, int width);
std::string blanks(int count);

// Pads with blanks or cuts to exactly `length` characters (a CHARACTER*length
// variable assigned from `text`).
std::string fixed_length(std::string_view text, std::size_t length);

class TextLine {
public:
    TextLine& i(std::int64_t value, int width) { return put(fmt_i(value, width)); }
    TextLine& f(double value, int width, int decimals) { return put(fmt_f(value, width, decimals)); }
    TextLine& e(double value, int width, int decimals) { return put(fmt_e(value, width, decimals)); }
    TextLine& es(double value, int width, int decimals) { return put(fmt_es(value, width, decimals)); }
    TextLine& a(std::string_view text) { return put(text); }
    TextLine& a(std::string_view text, int width) { return put(fmt_a(text, width)); }
    TextLine& x(int count) { return put(blanks(count)); }

    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }

private:
    TextLine& put(std::string_view s)
    {
        text_.append(s);
        return *this;
    }
    std::string text_;
};

}  // namespace platform
