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

#include <string>

namespace tolvex {

int PASS_POST(std::string* failure = nullptr);

}  // namespace tolvex
