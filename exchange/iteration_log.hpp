// The iteration log of a drawing pass: "solver_1.log" to "solver_20.log" for
// pass index 0 to 19, "solver.log" for any other index.  The pass solver
// writes one line per iteration with its four convergence measures; the
// drawing application reads the last of them to tell the user about a pass
// whose iteration ended with a measure above its limit.
//
//    iter       Krit_Gs        Krit_V        Krit_Def       Krit_t
//       1  0.12345E+00  0.10000E+01  0.10000E+01  0.10000E+01
//    solve >> *****************************************************
//    no convergence within 121 iterations; ...
//
// Text in the "C" conventions.  The header (with a blank at each end) and the
// closing line are 63 characters.  An iteration line is a blank, the
// iteration number right-aligned in 5 characters and the four measures, each
// after a blank, 12 characters wide in the form 0.ddddde+xx.  Notes on what did
// not go as planned follow the closing line, one a line, each after a blank.
#pragma once

#include "platform/f32.hpp"

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace exchange {

// The convergence measures of one iteration.
struct IterationMeasures {
    double gs = 0.0;   // Krit_Gs: relative change of the mean viscosity of the nodes
    double v = 0.0;    // Krit_V: largest relative change of a node's speed
    double def = 0.0;  // Krit_Def: relative change of the largest strain over the last strain update
    double t = 0.0;    // Krit_t: relative change of the largest temperature over the last heat sweep
};

enum class Measure { gs, v, def, t };
inline constexpr std::array<Measure, 4> all_measures = {Measure::gs, Measure::v, Measure::def, Measure::t};

// A measure below its limit is met.  The limits are single-precision values:
// 0.001, and 0.0005 for the speed measure.
inline constexpr double measure_limit = platform::f32(0.001);
inline constexpr double speed_measure_limit = platform::f32(0.0005);

double limit_of(Measure m);
double value_of(const IterationMeasures& measures, Measure m);
// "Krit_Gs", "Krit_V", "Krit_Def", "Krit_t".
const char* name_of(Measure m);
// What it measures, for messages: "viscosity", "velocity", "strain",
// "temperature".
const char* meaning_of(Measure m);

// The measures at or above their limits, in the order of the header; a measure
// that is not a number is never met.
std::vector<Measure> open_measures(const IterationMeasures& measures);

std::string iteration_log_name(int pass_index);
std::string iteration_log_header();
std::string iteration_log_line(int iteration, const IterationMeasures& measures);
std::string iteration_log_closing();
// The note of a drawing pass whose strain and temperature updates never ran:
// in no iteration from the first one they may run in did every node move at
// a quarter of the speed scale, so the pass's strain and temperature are
// those it was given.
std::string iteration_log_no_update_note();

// The volume balance of a solved drawing pass: the volume flux (cm^3/s, mm
// times m/s) through its entry face, through its cross-sections and through
// its exit face, and the largest difference of the entry face's or a
// section's flux from the exit face's, in % of the exit face's.  A flow that
// keeps its volume carries the same flux through them all.
struct VolumeBalance {
    double entry = 0.0;
    double exit = 0.0;
    double sectionLeast = 0.0, sectionMost = 0.0;  // over the cross-sections
    int sections = 0;
    double largestDifference = 0.0;  // %
};

// The note of that balance, after the closing line:
//   "volume balance: flux through the entry face 1.23457e+00 cm^3/s, through
//   31 cross-sections 1.23401e+00 to 1.23462e+00, through the exit face
//   1.23400e+00; largest difference from the exit face 0.0462 %"
// (one line).
std::string iteration_log_volume_note(const VolumeBalance& balance);

// How the iteration of a log ended.
struct IterationLogEnd {
    int iterations = 0;          // the number of the last iteration line
    IterationMeasures last;      // the measures of that line
    bool closed = false;         // the closing line follows it
    std::vector<std::string> notes;  // the lines after the closing line, without their leading blank
    // The strain and temperature updates ran: false when a note is
    // iteration_log_no_update_note().
    bool updated = true;
    // The largest difference of the volume balance's note, %; not a number
    // when the log has no such note (or its figure is none).
    double volumeDifference = std::numeric_limits<double>::quiet_NaN();
};

// Reads the log at `path`.  Returns true; false with `error` naming the file
// when it cannot be read, does not start with the header or has no
// iteration line.
bool read_iteration_log(const std::string& path, IterationLogEnd& end, std::string& error);

}  // namespace exchange
