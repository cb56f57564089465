// The route commands of the main dialog, on the route calculation of the
// calculation core: the take-over of the dialog values, the elongation
// column, the equal-elongation route, Calc, and the viewer of one pass.
//
// The route calculation (take-over, elongation column, equal-elongation
// route, Calc, viewer files) is not in the calculation core yet: until it is,
// these commands say so instead of working on a route they cannot compute.
#include "vardlen/CDrawingParamsDlg.hpp"

#include "platform/qt/message.hpp"
#include "platform/qt/process.hpp"

namespace vardlen {

namespace {

void not_built(QWidget* parent, const char* what)
{
    platform::message_box(parent, QStringLiteral("%1 needs the route calculation, which is not "
                                                 "built yet.")
                                      .arg(QString::fromLatin1(what)));
}

}  // namespace

int CDrawingParamsDlg::TransferDialogData()
{
    not_built(this, "Taking the values over");
    return 0;
}

int CDrawingParamsDlg::RefreshPassResults()
{
    return UpdateData(true) ? 1 : 0;
}

void CDrawingParamsDlg::OnOptimiseD1() { not_built(this, "Optimisation D1"); }

void CDrawingParamsDlg::OnCalc() { not_built(this, "Calc"); }

int CDrawingParamsDlg::LaunchViewer(int pass)
{
    (void)pass;
    not_built(this, "The viewer of a pass");
    return 1;
}

}  // namespace vardlen
