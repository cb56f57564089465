// The results table of a batch run of the drawing application, read back,
// and the upper bound of the drawing stress that its figures are held to.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// One row of the printed results table: the pass's mark ("failed", "not
// converged" or none) and its figures EL, Px, Tsr, Py, Sy, Rm (only EL for a
// failed pass; NaN for a figure the pass has none of, printed "-").
struct BatchRow {
    int pass = 0;
    std::string mark;
    std::vector<double> figures;
    bool failed() const { return figures.size() < 6; }
    double EL() const { return figures.at(0); }
    double Px() const { return figures.at(1); }
    double Tsr() const { return figures.at(2); }
    double Py() const { return figures.at(3); }
    double Sy() const { return figures.at(4); }
    double Rm() const { return figures.at(5); }
};

// The rows of the table in the standard output `out` of `vardlen ROUTE.mvp
// --calc`: the lines after its header ("No ...") up to the first empty line.
// None when the run printed no table.
std::vector<BatchRow> batch_result_table(const std::string& out);

// The equivalent homogeneous strain of a ring drawn from the outer and bore
// diameters D0, d0 to D1, d1 (a wire with d0 = d1 = 0): the hoop strain of
// its mean diameter, the strain across its wall and the axial strain that
// keeps the volume, ln(A0/A1), combined as von Mises' equivalent strain
// sqrt(2/3 (hoop^2 + wall^2 + axial^2)).  It is ln(A0/A1) for a wire, and
// above it for a tube sunk without a mandrel, whose wall does not thin with
// its diameter: 10/8 mm sunk to 8/5.6 mm strains 0.285 for an area change of
// 0.098.  No flow that makes the change strains less.
double ring_strain(double D0, double d0, double D1, double d1);

// The redundant strain of the shear at the entry and exit of a conical die
// of half-angle a (radians), in Avitzur's upper bound:
// 2/sqrt(3) (a / sin^2 a - cot a).
double die_redundant_strain(double a);

// Avitzur's upper bound of the drawing stress of a rigid, perfectly plastic
// wire of flow stress Y drawn from diameter D0 to D1 through a conical die
// of half-angle a (radians) with a bearing of length L, under a shear
// friction factor m.
double avitzur_upper_bound(double Y, double D0, double D1, double a, double m, double L);

}  // namespace testing_support
