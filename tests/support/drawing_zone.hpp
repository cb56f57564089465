// Drawing passes set up as the drawing application's dialog sets them, and the
// workpiece contour of one pass as the application writes it into "cont.tmp"
// for the contour meshers, with its mesher parameters.
#pragma once

#include "exchange/contour_file.hpp"

namespace vardlen {
class PassCalculation;
}

namespace testing_support {

// Pass i of a route as the take-over of the dialog values sets up its
// geometry (angle in degrees; d0 and d1 the inner diameters of a tube).
void set_pass(vardlen::PassCalculation& c, int i, double D0, double D1, double alf_degrees, double L2,
              double d0 = 0.0, double d1 = 0.0);

// The die ring of a route whose wire starts at D0.
void set_die(vardlen::PassCalculation& c, double D0);

// The workpiece contour of a one-pass route (the die of its entry diameter),
// made by the application's own calculation object in a scratch folder of its
// own, with the fillet radius where the bearing meets the cone.  The
// application runs the contour clockwise in the (radius, axial position)
// plane.
exchange::ContourFile drawing_zone(double D0, double D1, double alf_degrees, double L2, double d0 = 0.0,
                                   double d1 = 0.0, double fillet = 0.0);

}  // namespace testing_support
