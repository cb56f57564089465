// Text files in the "C" numeric conventions.
//
// The text files of the system ("material.reo", "conturs.txt", the pass tables
// and the viewer files) use a decimal point whatever the user's locale;
// a GUI toolkit sets the user's locale at start, which would otherwise turn the
// point of printf's "%f" into a comma and make strtod stop at the point.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <locale.h>

namespace platform {

// While it lives, the calling thread formats and parses numbers in the "C"
// locale (printf, scanf, strtod and friends).
class CNumericLocale {
public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t previous_;
};

// Plain conversions of a line of text, as atof and atoi do it: leading blanks
// are skipped, the longest number at the start is taken, text that is no
// number gives 0.  Always in the "C" locale.
double c_atof(const std::string& text);
int c_atoi(const std::string& text);

// A number as printf's "%g" writes it, in the "C" locale: for messages.
std::string c_number(double v);

// A C stream that closes itself.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using CFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for writing as text.  Null when it cannot be created.
CFile open_text_for_writing(const std::string& path);

// Closes a text file written through open_text_for_writing; false when any
// write or the close failed.
bool close_text(CFile& file);

}  // namespace platform
