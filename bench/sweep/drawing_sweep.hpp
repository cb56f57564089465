// The drawing road of the sweep: routes drawn at random from the valid input
// of the drawing application, run by its batch run, and their results held
// to physics (README.md).
#pragma once

#include "sweep_case.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

struct DrawnPass {
    double D1 = 0.0, L2 = 0.0, angle = 0.0, friction = 0.0, speed = 0.0;  // mm, mm, deg, m, m/s
};

struct DrawingCase {
    int material = 0;   // 0-based record of the sweep's "material.reo"
    double D0 = 0.0;    // mm
    double d0 = 0.0;    // bore, mm (0: wire)
    std::vector<DrawnPass> passes;
};

// Case `number` of `seed`; the drawing limit of its passes is estimated from
// the laws of the database the case's run reads (written into the current
// directory).
DrawingCase draw_drawing_case(std::uint64_t seed, int number, const Tools& tools);

// Runs the case in the current directory (an empty one) and checks it.
CaseReport run_drawing_case(const DrawingCase& c, const Tools& tools);

}  // namespace sweep
