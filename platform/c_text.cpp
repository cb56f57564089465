/*
 * Converts between text and numbers through one shared "C" locale object, and closes C streams so
 * that failed writes are reported.
 */
#include "platform/c_text.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

namespace {

locale_t c_locale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

CNumericLocale::CNumericLocale() : previous_(uselocale(c_locale())) {}

CNumericLocale::~CNumericLocale() { uselocale(previous_); }

double c_atof(const std::string& text)
{
    return strtod_l(text.c_str(), nullptr, c_locale());
}

int c_atoi(const std::string& text)
{
    // strtol_l saturates at the limits of long; where long is wider than int, 3000000000 comes
    // back whole and is cut to INT_MAX below.
    const long v = strtol_l(text.c_str(), nullptr, 10, c_locale());
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

std::string c_number(double v)
{
    const CNumericLocale c_numbers;
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

CFile open_text_for_writing(const std::string& path)
{
    return CFile(std::fopen(path.c_str(), "w"));
}

bool close_text(CFile& file)
{
    if (!file)
        return false;
    const bool written = std::ferror(file.get()) == 0;
    // release() gives up ownership first, so the deleter cannot close the stream a second time.
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed;
}

}  // namespace platform
