// The About box and the help box of the drawing application.
#pragma once

#include "platform/qt/dialog.hpp"

namespace vardlen {

// "About Morvane": the program icon, the version line and "OK".
class CAboutDlg : public platform::Dialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// "Help": the sketch of one drawing pass with the meaning of the pass-table
// symbols; "OK" and "Cancel" both close it.
class CHelpDlg : public platform::Dialog {
public:
    explicit CHelpDlg(QWidget* parent = nullptr);
};

}  // namespace vardlen
