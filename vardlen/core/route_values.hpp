// The values of a route, checked before Calc meshes anything.
//
// A route document may hold any number in any field, and the dialog checks
// only a few of its fields; a speed of 0 or a friction that is not a number
// would reach the pass solver and fail it, or give results that mean
// nothing.  RouteValueProblems names every value of the route that a
// calculation cannot use, with its pass and field: "pass 2: speed V1 = 0,
// must be > 0".  The ranges are those of the dialog's own checks where it
// has them (D0 0 to 100, T0 and d0 0 to 1000, grain diameter 0 to 1, Ftr 0
// to 1, Alf of rows 3 and 4 up to 20, the tool parameters' Beta 0 to 10 and
// fillet radius 0 to 15) and otherwise what the quantity allows: speeds,
// lengths and diameters above 0, die angles between 0 and 90 degrees, a
// bearing angle Beta below the die angle of its pass, a
// heat-transfer coefficient of at least 0, a die temperature within T0's
// range, numbers everywhere, and exit diameters D1 of at least 0.01 mm in
// every row with a D1 (0 leaves a row empty).  A grain (with "Micro scale") must also be
// smaller than a fifth of the wall, D0/5 or (D0 - d0)/5: it is placed two
// diameters below the surface and must not reach the axis or the bore.
#pragma once

#include "vardlen/core/drawing_dialog_data.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include <string>
#include <vector>

namespace vardlen {

// The problems of the route that the dialog values `d` and the tool
// parameters and die corrections of `calc` make up, in the order of the
// dialog: the route header, then pass by pass.  The passes are the first as
// many rows as have a D1 of at least 0.01, as the take-over counts them, and
// every value of theirs is checked; a row after them must be empty (D1 0),
// and a D1 of any other value there (negative, below 0.01, not a number) is
// refused with its pass.  The grain diameter counts with "Micro scale" only.
// Empty when every value can be used.
std::vector<std::string> RouteValueProblems(const PassCalculation& calc, const DrawingDialogData& d);

// Why the material index a route holds (0-based, the order of
// "material.reo") names no material of a file of `count` records: "the
// route's material index is -1, but material.reo holds 2 materials, index 0
// to 1".  Empty when it names one.
std::string MaterialIndexProblem(int index, int count);

}  // namespace vardlen
