/*
 * Builds two fixed dialogs wholly in their constructors: positions are given in dialog units, and
 * pixel sizes are worked out only where a picture has to be drawn to fit.
 */
#include "vardlen/gui/CAboutDlg.hpp"

#include "vardlen/gui/DrawingPictures.hpp"

namespace vardlen {

using platform::DluRect;

CAboutDlg::CAboutDlg(QWidget* parent)
    : platform::Dialog(parent, QStringLiteral("About Morvane"), 235, 55)
{
    const QRect icon = units().rect(DluRect{11, 17, 20, 20});
    // Dialog units can scale differently across and down, so 20 by 20 units need not be square in
    // pixels; the shorter side keeps the square icon inside its rectangle.
    const int side = std::min(icon.width(), icon.height());
    add_picture(ProgramIcon(side), DluRect{11, 17, 20, 20});
    add_label(QStringLiteral("Morvane Version 2.0"), DluRect{40, 10, 119, 12});
    add_button(platform::kIdOk, QStringLiteral("OK"), DluRect{178, 7, 50, 14});
    on_click(platform::kIdOk, [this] { OnOK(); });
}

CHelpDlg::CHelpDlg(QWidget* parent)
    : platform::Dialog(parent, QStringLiteral("Help"), 325, 330)
{
    const DluRect sketch{7, 7, 311, 226};
    add_picture(PassSketch(units().rect(sketch).size()), sketch);
    const char* lines[] = {"D0 - initial diameter before 1 pass, mm",
                           "D1 - diameter after pass, mm", "a - angle of a die, grd",
                           "L2 - bear lenght, mm", "Ftr - friction coefficient"};
    int y = 238;
    for (const char* line : lines) {
        add_label(QString::fromLatin1(line), DluRect{14, y, 240, 11});
        y += 12;
    }
    add_button(platform::kIdOk, QStringLiteral("OK"), DluRect{210, 309, 50, 14});
    add_button(platform::kIdCancel, QStringLiteral("Cancel"), DluRect{268, 309, 50, 14});
    on_click(platform::kIdOk, [this] { OnOK(); });
    on_click(platform::kIdCancel, [this] { OnCancel(); });
}

}  // namespace vardlen
