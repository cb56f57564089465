// The pictures of the drawing application, drawn here as vector sketches: the
// program icon, the help sketch of one drawing pass and the sketch of the die
// half-section in the tool parameters dialog.
#pragma once

#include <QPixmap>
#include <QSize>

namespace vardlen {

// The program icon (a wire drawn through a die), size x size pixels.
QPixmap ProgramIcon(int size);

// One drawing pass in the r-z half-plane: the workpiece contour with the
// points A to F, the die cone length L1, the bearing length L2, the die angle
// alpha, the diameters D0 before and D1 after the pass, and the axes r and z.
QPixmap PassSketch(const QSize& size);

// The die half-section of the tool parameters: D1 at the top, D0 at the
// bottom, Z from 0 at the die exit towards the entry, the bearing L2 with its
// angle beta and length L2a, the cone L1 with its angle alpha and the rest
// L1a, the correction dR against the cone, and the entry length L0.
QPixmap DieSketch(const QSize& size);

}  // namespace vardlen
