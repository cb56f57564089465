// The route commands of the main dialog, on the route calculation of the
// calculation core (route_commands.hpp): the take-over of the dialog values,
// the elongation column, the equal-elongation route, Calc, and the viewer of
// one pass.  The dialog is both the values and the window of the commands.
#include "vardlen/gui/CDrawingParamsDlg.hpp"

#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "platform/qt/message.hpp"
#include "platform/qt/process.hpp"

#include <algorithm>

namespace vardlen {

int CDrawingParamsDlg::TransferDialogData() { return vardlen::TransferDialogData(calc_, *this, *this); }

int CDrawingParamsDlg::RefreshPassResults() { return vardlen::RefreshPassResults(calc_, *this, *this); }

void CDrawingParamsDlg::OnOptimiseD1()
{
    const PassValues before = passD1;
    const std::string refused = vardlen::OnOptimiseD1(calc_, *this, *this);
    if (!refused.empty()) {
        platform::message_box(this, QString::fromStdString(refused));
        return;
    }
    // New diameters: the results of the route go.
    if (passD1 != before)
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
    if (outcome.ok() && outcome.warnings.empty() && outcome.lineWarnings.empty() && outcome.grainFailure.empty())
        return;
    // The titles have run their course; what failed on the way, a grain
    // model that failed, the passes that did not converge and those whose
    // material line ends inside the pass are said once.
    QString text;
    if (!outcome.ok()) {
        text = outcome.refused ? QStringLiteral("The route was not calculated:")
                               : QStringLiteral("The route was not calculated in full:");
        for (const std::string& problem : outcome.problems)
            text += QStringLiteral("\n") + QString::fromStdString(problem);
    }
    if (!outcome.grainFailure.empty()) {  // it names the grain model itself
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QString::fromStdString(outcome.grainFailure);
    }
    if (!outcome.warnings.empty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("The iteration of these passes did not converge:");
        for (const std::string& warning : outcome.warnings)
            text += QStringLiteral("\n") + QString::fromStdString(warning);
    }
    if (!outcome.lineWarnings.empty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("The material line of these passes ends inside the pass:");
        for (const std::string& warning : outcome.lineWarnings)
            text += QStringLiteral("\n") + QString::fromStdString(warning);
    }
    platform::message_box(this, text);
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
