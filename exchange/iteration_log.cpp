/*
 * Formats the lines of a pass's iteration log and reads a finished log back into an
 * IterationLogEnd. The formatting functions return text without a line end. The reader compares
 * what it finds with the strings these same functions build, so changing the header, closing line
 * or a note's wording also changes which logs are recognised. Reading runs in a fixed order:
 * header, iteration lines, closing line, notes. Numbers are formatted and parsed with C-library
 * calls that follow the numeric locale, so the two public functions that use them hold a
 * CNumericLocale.
 */
#include "exchange/iteration_log.hpp"

#include "platform/c_text.hpp"
#include "platform/text_format.hpp"
#include "platform/whole_file.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace exchange {

double limit_of(Measure m) { return m == Measure::v ? speed_measure_limit : measure_limit; }

double value_of(const IterationMeasures& measures, Measure m)
{
    switch (m) {
    case Measure::gs: return measures.gs;
    case Measure::v: return measures.v;
    case Measure::def: return measures.def;
    // Temperature leaves the switch and is handled by the final return, so a value outside the
    // enumerators gets a result too.
    case Measure::t: break;
    }
    return measures.t;
}

const char* name_of(Measure m)
{
    switch (m) {
    case Measure::gs: return "Krit_Gs";
    case Measure::v: return "Krit_V";
    case Measure::def: return "Krit_Def";
    case Measure::t: break;
    }
    return "Krit_t";
}

const char* meaning_of(Measure m)
{
    switch (m) {
    case Measure::gs: return "viscosity";
    case Measure::v: return "velocity";
    case Measure::def: return "strain";
    case Measure::t: break;
    }
    return "temperature";
}

std::vector<Measure> open_measures(const IterationMeasures& measures)
{
    std::vector<Measure> open;
    // The test is a negated "less than" because a NaN compares false either way: written as ">=",
    // it would let a NaN pass as met. A measure equal to its limit stays open too.
    for (const Measure m : all_measures)
        if (!(value_of(measures, m) < limit_of(m)))
            open.push_back(m);
    return open;
}

std::string iteration_log_name(int pass_index)
{
    if (pass_index >= 0 && pass_index <= 19)
        return "solver_" + std::to_string(pass_index + 1) + ".log";
    return "solver.log";
}

// The reader compares the whole first line with this text, so the blanks at both ends count.
std::string iteration_log_header() { return " iter       Krit_Gs        Krit_V        Krit_Def       Krit_t "; }

std::string iteration_log_line(int iteration, const IterationMeasures& measures)
{
    platform::TextLine l;
    l.x(1).i(iteration, 5);
    // The blank before each measure is what separates the fields for parse_iteration_line, which
    // splits at white space and not by column.
    for (const Measure m : all_measures)
        l.x(1).e(value_of(measures, m), 12, 5);
    return l.str();
}

std::string iteration_log_closing() { return " solve >> " + std::string(53, '*'); }

std::string iteration_log_no_update_note()
{
    return "no strain or temperature update ran: in no iteration did every node move at a quarter of the speed "
           "scale; the strain and temperature are those the pass was given";
}

namespace {

constexpr const char* kVolumeNoteStart = "volume balance: ";
constexpr const char* kVolumeDifference = "; largest difference from the exit face ";

// Follows the current numeric locale, so the caller has to hold the "C" one. The longest result,
// such as -1.23457e+308, fits the buffer easily.
std::string e_number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.5e", v);
    return text;
}

}  // namespace

std::string iteration_log_volume_note(const VolumeBalance& b)
{
    // Has to live until the return expression is built, since e_number formats inside it.
    const platform::CNumericLocale c_locale;
    char difference[40];
    std::snprintf(difference, sizeof difference, "%.4f", b.largestDifference);
    return std::string(kVolumeNoteStart) + "flux through the entry face " + e_number(b.entry) + " cm^3/s, through " +
           std::to_string(b.sections) + " cross-sections " + e_number(b.sectionLeast) + " to " +
           e_number(b.sectionMost) + ", through the exit face " + e_number(b.exit) + kVolumeDifference + difference +
           " %";
}

namespace {

// The largest difference a volume balance note gives; not a number for
// another line.
double volume_difference_of(const std::string& note)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (note.rfind(kVolumeNoteStart, 0) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t at = note.rfind(kVolumeDifference);
    if (at == std::string::npos)
        return std::numeric_limits<double>::quiet_NaN();
    // Points into the note's own buffer, at the first character of the figure.
    const char* start = note.c_str() + at + std::string(kVolumeDifference).size();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // The figure must be followed by exactly " %". For "0.0462 %" strtod stops at the blank and
    // 0.0462 is returned; with no digits, or with further text after the sign, the result is NaN.
    return end != start && std::string(end) == " %" ? v : std::numeric_limits<double>::quiet_NaN();
}

// An iteration line: its number and four measures, and nothing else (in the
// "C" locale).
bool parse_iteration_line(const std::string& line, int& iteration, IterationMeasures& measures)
{
    std::istringstream items(line);
    std::string number;
    std::array<std::string, 4> values;
    std::string extra;
    // The items are taken as strings first so that each can be checked to its last character; a
    // sixth item makes the line invalid.
    if (!(items >> number >> values[0] >> values[1] >> values[2] >> values[3]) || (items >> extra))
        return false;
    char* end = nullptr;
    const long k = std::strtol(number.c_str(), &end, 10);
    // The lower bound lets read_iteration_log use 0 for "no iteration yet". The upper bound keeps
    // the cast to int in range and also catches the LONG_MAX that strtol returns on overflow.
    if (*end != '\0' || k < 1 || k > 1000000)
        return false;
    double v[4];
    for (std::size_t j = 0; j < values.size(); ++j) {
        v[j] = std::strtod(values[j].c_str(), &end);
        if (end == values[j].c_str() || *end != '\0')
            return false;
    }
    // The outputs are set only once the whole line has passed, in the order gs, v, def, t.
    iteration = static_cast<int>(k);
    measures = {v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace

bool read_iteration_log(const std::string& path, IterationLogEnd& end, std::string& error)
{
    std::string text;
    if (platform::read_whole_file(path, text) != platform::WholeFile::read) {
        error = path + ": cannot open the file";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != iteration_log_header()) {
        error = path + ": not an iteration log (its first line is not the header)";
        return false;
    }
    const platform::CNumericLocale c_locale;  // the measures are written with a point
    // Results collect here and reach the caller's `end` only on success.
    IterationLogEnd found;
    bool notes = false;
    while (std::getline(lines, line)) {
        if (notes) {
            // The empty case is kept apart because substr(1) on an empty string throws.
            found.notes.push_back(line.empty() ? line : line.substr(1));
            if (found.notes.back() == iteration_log_no_update_note())
                found.updated = false;
            const double difference = volume_difference_of(found.notes.back());
            // Other notes give NaN and leave the figure alone; if several volume notes occur, the
            // last one counts.
            if (!std::isnan(difference))
                found.volumeDifference = difference;
        } else if (line == iteration_log_closing()) {
            // From here on each line is a note, even one shaped like an iteration line. A log that
            // ends before this point is still accepted, with `closed` left false.
            found.closed = true;
            notes = true;
        } else if (!parse_iteration_line(line, found.iterations, found.last)) {
            error = path + ": line \"" + line + "\" is no iteration line";
            return false;
        }
    }
    if (found.iterations == 0) {
        error = path + ": the log holds no iteration";
        return false;
    }
    end = found;
    return true;
}

}  // namespace exchange
