// Pass totals: drawing stress and drawing force.
//
// From the power balance of the pass: the plastic power of the workpiece
// (Ti H over the volume) plus the friction power on the die contact (sides
// whose two corners are coded 73), divided by the exit speed times the exit
// cross-section (the largest axial speed of the exit nodes, codes 10 and 74,
// and the area between their smallest and largest radius: a disc for a wire,
// a ring for a tube).  A pass without an exit node or without a positive exit speed
// gets totals of 0; the returned text then says why (empty otherwise).
#pragma once

#include "exchange/iteration_log.hpp"

#include <string>

namespace tolvex {

int PASS_POST(std::string* failure = nullptr);

// The volume balance of the solved pass: the flux of the 6-node velocity
// field, the integral of vy 2 pi r over a section y = const, through the
// entry face (the smallest y of the mesh), the exit face (the largest) and
// cross-sections between them: 24 evenly spread over the workpiece and 12
// over the die zone (the heat data's contact start to end, cone and
// bearing), where a light pass's short cone lies.  Each section is summed
// over the elements it crosses, along each crossing with a 3-point Gauss
// rule, exact for the quadratic speed times the radius on straight-sided
// elements.  A section that would run along a side of elements moves off
// it by a millionth of the workpiece's length.
exchange::VolumeBalance VOLUME_BALANCE();

}  // namespace tolvex
