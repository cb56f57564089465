// The drawing application: a dialog application whose only main window is the
// dialog "Calculation of drawing parameters".
#pragma once

namespace vardlen {

class PassCalculation;

// The one calculation object of the program, which the main dialog works on.
PassCalculation& the_calculation();

class CDrawingApp {
public:
    // Sets up the application (name, dialog font, numbers in the C locale),
    // runs the main dialog modally and returns when it is closed: the program
    // then ends.  Needs the QApplication of the program.
    bool InitInstance();
};

}  // namespace vardlen
