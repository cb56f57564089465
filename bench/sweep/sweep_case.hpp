// What one case of the sweep reports: a line that says what was drawn, the
// figures it gave and every invariant it broke, each named.
#pragma once

#include <string>
#include <vector>

namespace sweep {

// sound: every invariant held and every pass has results; failed: every
// invariant held, but the program failed a pass of valid input (a pass row
// "failed", named with its reason); refused: the program refused the case,
// naming its reason; broken: an invariant broke.
enum class Verdict { sound, failed, refused, broken };

struct CaseReport {
    std::string drawn;                  // what the case is, in one line
    Verdict verdict = Verdict::sound;
    std::string outcome;                // the figures, or the refusal's reason, in one line
    std::vector<std::string> figures;   // further lines of figures (--verbose)
    std::vector<std::string> broken;    // "invariant: what broke it"

    void breaks(const std::string& invariant, const std::string& what)
    {
        verdict = Verdict::broken;
        broken.push_back(invariant + ": " + what);
    }
};

// The project's programs and files a case needs.
struct Tools {
    std::string bin;       // the built programs (vardlen, extrusion_host)
    std::string library;   // libkalvix.so
    std::string examples;  // the project's examples/ (the material database)
};

// Writes the report into "report.txt" of the current directory, and reads
// it back (for the parent of the case's process).
void write_report(const CaseReport& report);
bool read_report(const std::string& file, CaseReport& report);

// A figure of a report: `v` with `digits` digits after the point.
std::string fixed(double v, int digits);

}  // namespace sweep
