/*
 * Turns the printed results table of a batch run into rows, and gives closed-form strains and a
 * stress bound to hold the figures against. The parser and the formulas share no state. The bound
 * calls the redundant strain for its shear term; the diameters need one common unit.
 */
#include "drawing_table.hpp"

#include "scratch_dir.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace testing_support {

std::vector<BatchRow> batch_result_table(const std::string& out)
{
    std::vector<BatchRow> rows;
    const auto lines = lines_of(out);
    auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        const auto first = l.find_first_not_of(' ');
        return first != std::string::npos && l.compare(first, 3, "No ") == 0;
    });
    if (line == lines.end())
        return rows;
    for (++line; line != lines.end() && !line->empty(); ++line) {
        std::istringstream in(*line);
        BatchRow row;
        in >> row.pass;
        std::string word;
        while (in >> word) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            // A lone "-" is tested first because strtod converts nothing from it, which would send
            // it to the mark; words that do not convert whole, such as "not" and "converged", are
            // joined there by blanks.
            if (word == "-")
                row.figures.push_back(std::nan(""));
            else if (*end == '\0')
                row.figures.push_back(v);
            else
                row.mark += (row.mark.empty() ? "" : " ") + word;
        }
        rows.push_back(row);
    }
    return rows;
}

double ring_strain(double D0, double d0, double D1, double d1)
{
    const double hoop = std::log((D1 + d1) / (D0 + d0));
    const double wall = std::log((D1 - d1) / (D0 - d0));
    // The section is pi/4 (D + d)(D - d), so the two logarithms add up to ln(A1/A0) and their
    // negative is the axial strain.
    const double axial = -hoop - wall;
    return std::sqrt(2.0 / 3.0 * (hoop * hoop + wall * wall + axial * axial));
}

double die_redundant_strain(double a)
{
    const double s = std::sin(a);
    return 2.0 / std::sqrt(3.0) * (a / (s * s) - 1.0 / std::tan(a));
}

double avitzur_upper_bound(double Y, double D0, double D1, double a, double m, double L)
{
    const double s = std::sin(a), k = std::sqrt(11.0 / 12.0);
    // The factor f tends to 1 for small angles, 23/24 from the first part and 1/24 from the
    // logarithm; the angle itself must not be 0, since sin^2 a divides.
    const double f = (1.0 - std::cos(a) * std::sqrt(1.0 - k * k * s * s) +
                      std::log((1.0 + k) / (k * std::cos(a) + std::sqrt(1.0 - k * k * s * s))) / std::sqrt(132.0)) /
                     (s * s);
    const double lr = std::log(D0 / D1);
    return Y * (2.0 * f * lr + die_redundant_strain(a) + 2.0 * m / std::sqrt(3.0) * (lr / std::tan(a) + 2.0 * L / D1));
}

}  // namespace testing_support
