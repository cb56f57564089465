/*
 * Carries a case's result from the process that ran it to the parent, as text with one "key value"
 * entry per line. The writer turns line breaks inside a value into blanks, so an entry cannot
 * spill into a second line, and the reader splits each line at its first blank. Keys and verdict
 * words therefore have to stay the same on both sides.
 */
#include "sweep_case.hpp"

#include <fstream>
#include <iomanip>
#include <sstream>

namespace sweep {

namespace {

const char* verdict_name(Verdict v)
{
    return v == Verdict::sound ? "sound" : v == Verdict::failed ? "failed" : v == Verdict::refused ? "refused" : "broken";
}

// One line of text: line breaks in it become blanks.
std::string one_line(std::string text)
{
    for (char& ch : text)
        if (ch == '\n' || ch == '\r')
            ch = ' ';
    return text;
}

}  // namespace

void write_report(const CaseReport& report)
{
    std::ofstream out("report.txt");
    out << "drawn " << one_line(report.drawn) << "\nverdict " << verdict_name(report.verdict) << "\noutcome "
        << one_line(report.outcome) << "\n";
    for (const std::string& f : report.figures)
        out << "figure " << one_line(f) << "\n";
    for (const std::string& b : report.broken)
        out << "broken " << one_line(b) << "\n";
}

// Adds figures and broken invariants to those `report` already holds, so it wants a fresh one.
// Returns false when the file cannot be opened or is empty.
bool read_report(const std::string& file, CaseReport& report)
{
    std::ifstream in(file);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        any = true;
        // Lines with other keys are passed over, and a verdict word it does not know counts as
        // broken.
        if (key == "drawn")
            report.drawn = value;
        else if (key == "verdict")
            report.verdict = value == "sound"     ? Verdict::sound
                             : value == "failed"  ? Verdict::failed
                             : value == "refused" ? Verdict::refused
                                                  : Verdict::broken;
        else if (key == "outcome")
            report.outcome = value;
        else if (key == "figure")
            report.figures.push_back(value);
        else if (key == "broken")
            report.broken.push_back(value);
    }
    return any;
}

std::string fixed(double v, int digits)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << v;
    return s.str();
}

}  // namespace sweep
