#include "vardlen/gui/CDrawingApp.hpp"

#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/gui/CDrawingParamsDlg.hpp"

#include <QApplication>

#include <clocale>

namespace vardlen {

PassCalculation& the_calculation()
{
    static PassCalculation calculation;
    return calculation;
}

bool CDrawingApp::InitInstance()
{
    QApplication::setApplicationName(QStringLiteral("vardlen"));
    // Qt takes the user's locale at start; the text files of the calculation
    // and the dialog's numbers are written with a decimal point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    CDrawingParamsDlg dialog(the_calculation());
    dialog.DoModal();
    return false;
}

}  // namespace vardlen
