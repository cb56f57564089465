// The route commands of the main dialog, on the route calculation of the
// calculation core (route_commands.hpp): the take-over of the dialog values,
// the elongation column, the equal-elongation route, Calc, and the viewer of
// one pass.  The dialog is both the values and the window of the commands.
#include "vardlen/gui/CDrawingParamsDlg.hpp"

#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "platform/qt/message.hpp"
#include "platform/qt/numbers.hpp"
#include "platform/qt/process.hpp"

#include <algorithm>

namespace vardlen {

int CDrawingParamsDlg::TransferDialogData() { return vardlen::TransferDialogData(calc_, *this, *this); }

int CDrawingParamsDlg::RefreshPassResults() { return vardlen::RefreshPassResults(calc_, *this, *this); }

void CDrawingParamsDlg::OnOptimiseD1()
{
    // The division gives up the D1 typed into the rows it rewrites: with
    // unsaved changes, the user is asked first whenever a D1 shown would
    // change.  (What is shown is what the next exchange reads.)
    UpdateData(true);
    const EqualElongationRoute divided = EqualElongationD1(calc_, *this);
    bool rewrites = false;
    for (int i = 0; i < kPassSlots; ++i)
        rewrites = rewrites || platform::format_real(divided.D1[i]) != platform::format_real(passD1[i]);
    if (divided.refused.empty() && rewrites &&
        !may_give_up_route(QStringLiteral("Optimisation D1 rewrites the exit diameters D1")))
        return;
    const std::string refused = vardlen::OnOptimiseD1(calc_, *this, *this);
    if (!refused.empty()) {
        platform::message_box(this, QString::fromStdString(refused));
        return;
    }
    // New diameters: the results of the route go.
    if (rewrites)
        route_changed(0, true);
}

void CDrawingParamsDlg::OnCalc()
{
    const CalcOutcome outcome = vardlen::OnCalc(calc_, *this, *this);
    // The new results (none for a refused route) are not in any document yet.
    if (!outcome.refused) {
        unsaved_ = true;
        show_current_results();
    }
    // The titles have run their course: what failed and what to heed is
    // said once.
    if (const std::string report = CalcReport(outcome); !report.empty())
        platform::message_box(this, QString::fromStdString(report));
}

int CDrawingParamsDlg::LaunchViewer(int pass)
{
    // A pass that no calculation has meshed yet (a route just opened) has
    // nothing to show.
    if (calc_.workpieceMesh[std::clamp(pass, 0, kPassSlots - 1)].nodeCount == 0) {
        platform::message_box(
            this, QStringLiteral("Pass %1 has not been calculated yet: press Calc first.")
                      .arg(pass + 1));
        return 1;
    }
    // The viewer opens "visual.tmp" in the current directory; a viewer that
    // cannot be started is no error.
    if (!WritePassViewerFile(calc_, pass))
        platform::message_box(this, QString::fromStdString(calc_.lastError));
    else
        platform::start_companion_program(QStringLiteral("skolvar"));
    return 1;
}

}  // namespace vardlen
