// The workpiece contour of one drawing pass as the drawing application writes
// it into "cont.tmp" for the contour meshers, with its mesher parameters: made
// by the application's own calculation object, in a scratch folder of its own.
#pragma once

#include "exchange/contour_file.hpp"

namespace testing_support {

// Entry and exit diameters of the workpiece, die angle (degrees), bearing
// length, inner diameters of a tube (0 for a wire) and the fillet radius where
// the bearing meets the cone.  The application runs the contour clockwise in
// the (radius, axial position) plane.
exchange::ContourFile drawing_zone(double d0_outer, double d1_outer, double angle_degrees, double bearing,
                                   double d0_inner = 0.0, double d1_inner = 0.0, double fillet = 0.0);

}  // namespace testing_support
