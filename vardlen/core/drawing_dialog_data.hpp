// The values of the main dialog "Calculation of drawing parameters", without any
// window.
//
// The dialog keeps one value per control in the units the user types (angles in
// degrees, as the pass table shows them); the route commands (take-over into the
// calculation object, the elongation column, the equal-elongation route, Calc)
// work on these values and on the few window services of DrawingDialogWindow.
// The dialog class (CDrawingParamsDlg) derives from both and implements the
// window services on its controls, so the route commands can be written once,
// as plain functions of (DrawingDialogData&, DrawingDialogWindow&), and serve
// the dialog and a batch run that implements the window services without a
// display.
#pragma once

#include "vardlen/core/pass_slots.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace vardlen {


// The seven result columns of the dialog, in this order.
enum ResultColumn : int {
    kColumnElongation = 0,
    kColumnSx = 1,   // mean radial contact stress, MPa
    kColumnPx = 2,   // radial die force, N
    kColumnPy = 3,   // drawing force, N
    kColumnSy = 4,   // drawing stress, MPa
    kColumnRm = 5,   // strength after the pass, MPa
    kColumnTsr = 6,  // mean exit temperature, deg C
    kResultColumnCount = 7
};

struct DrawingDialogData {
    // Pass table, one entry per row.
    PassValues passD1{};                 // exit diameter D1, mm
    PassValues passL2 = filled(1.0);     // bearing length L2, mm
    PassValues passAlf = filled(6.0);    // die half-angle Alf, degrees
    PassValues passV1 = filled(1.0);     // drawing speed V1
    PassValues passFtr = filled(0.03);   // friction coefficient Ftr
    PassFlags passBW{};                  // BW box: drawn the other way round
    PassFlags passANL{};                 // ANL box: history cleared before the pass
    PassValues passEL{};                 // read-only elongation column (or the charted quantity)

    // Route header.
    double valueD0 = 0.0;                // D0, mm
    double valued0 = 0.0;                // d0, mm (0 for solid wire)
    double valueT0 = 20.0;               // T0, deg C
    double grainDiameter = 0.05;         // grain diameter, mm
    int microScale = 0;                  // "Micro scale" box
    std::string pathText = "default.mvp";
    std::array<double, 3> chartLabels{}; // chart scale: left (minimum), middle, right (maximum)

    // Values that no control shows.
    double lastD1 = 0.0;                 // last D1 of a pass when the passes were last counted
    std::array<PassValues, kResultColumnCount> resultColumns{};
    int columnCount = 0;                 // columns of the results list
    int listedPassCount = 0;             // passes at the last filling of the results list
    // A word after the number of a pass in the results list: why its row
    // holds no proper results (kFailedPassMark); empty for a pass with results.
    std::array<std::string, kPassSlots> passMarks{};

    static constexpr PassValues filled(double v)
    {
        PassValues a{};
        a.fill(v);
        return a;
    }
};

// What the route commands need of the main window besides its values.
class DrawingDialogWindow {
public:
    virtual ~DrawingDialogWindow() = default;

    // Exchanges every value with its control: true reads the controls into the
    // values with their checks (stopping at the first refused field, whose
    // message has then been shown), false writes the values to the controls.
    // Returns false when a check failed.
    virtual bool UpdateData(bool saveAndValidate) = 0;

    // Progress of a calculation: the title of the main window.
    virtual void SetWindowText(const std::string& title) = 0;

    virtual void ShowMinimised() = 0;
    virtual void ShowMaximised() = 0;

    // Enables or disables the viewer buttons "3D 1" to "3D 20" of the 0-based
    // passes first to last, both included.
    virtual void EnableViewerButtons(int first, int last, bool enable) = 0;

    // Adds one line per pass of the calculation to the results list, from
    // resultColumns (see ResultListRow); returns 1.
    virtual int FillResultList() = 0;
};

// The mark of a pass that has no results: not meshed, not solved, or not
// chained to a solved pass before it.
inline constexpr const char* kFailedPassMark = "failed";
// The mark of a pass whose solver iteration ended with a convergence measure
// above its limit: it has results, those of the last iteration.
inline constexpr const char* kNotConvergedPassMark = "not converged";
// The mark of a pass whose values (or those of a pass before it) changed
// after its last calculation, or that a route document holds no results of:
// it has no results until the next calculation.
inline constexpr const char* kNotCalculatedPassMark = "not calculated";

// Whether the 0-based pass has results to show: it was calculated, and
// nothing it was calculated from has changed since.
inline bool PassHasResults(const DrawingDialogData& d, int pass)
{
    return d.passMarks[pass] != kFailedPassMark && d.passMarks[pass] != kNotCalculatedPassMark;
}

// The mark of a pass whose die contact held the wire in tension more than it
// pressed it: its Px and Sx are, as in every pass, those of the contact that
// presses.
inline constexpr const char* kTensileContactPassMark = "tensile contact";

// The mark of a pass whose flow does not keep its volume: the flux through
// its entry face or a cross-section differs from that through its exit face
// by more than kVolumeBalanceLimit.
inline constexpr const char* kVolumeNotKeptPassMark = "volume not kept";

// The mark of a tube pass whose bore did not settle on its flow, but whose
// flow still keeps the volume (it would fail otherwise).
inline constexpr const char* kBoreNotSettledPassMark = "bore not settled";

// The mark of a pass whose volume balance is not known: the solver's log
// gives none, or gives one that is not a number (no flux through the exit
// face).  Nothing shows that its flow keeps the volume.
inline constexpr const char* kVolumeNotKnownPassMark = "volume not known";

// Column titles of the results list.
inline const std::array<const char*, kResultColumnCount>& ResultListTitles()
{
    static const std::array<const char*, kResultColumnCount> titles = {
        "No", "EL", "Px,N", "Tsr,C", "Py,N", "Sy,MPa", "Rm,MPa"};
    return titles;
}

// A force in newtons as the results list shows it: "%5.1lf", but below 10 N
// with three significant digits, so that the pull on a fine wire (0.0096 N at
// 0.05 mm) is not shown as 0.0.
inline std::string ForceText(double newtons)
{
    char text[320];  // room for any double in %5.1lf
    const double size = std::fabs(newtons);
    if (size > 0.0 && size < 10.0) {
        const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(size))), 1, 12);
        std::snprintf(text, sizeof text, "%5.*lf", decimals, newtons);
    } else {
        std::snprintf(text, sizeof text, "%5.1lf", newtons);
    }
    return text;
}

// The texts of one line of the results list for the 0-based pass: its number
// with its mark, if any ("2 failed"), and, in the order of the titles, EL, Px,
// Tsr, Py, Sy and Rm with "%5.1lf" (the forces Px and Py by ForceText), "-"
// for a figure the pass has none of (not
// a number: a pass whose solver never updated its temperature and strain has
// no Tsr and no Rm).  A failed pass has no results: its row holds the
// elongation of its dies and no other figure.  A pass not calculated since
// its values changed holds no figure at all: the elongation it was listed
// with may be an old one too.
inline std::array<std::string, kResultColumnCount> ResultListRow(const DrawingDialogData& d,
                                                                 int pass)
{
    static constexpr ResultColumn order[kResultColumnCount - 1] = {
        kColumnElongation, kColumnPx, kColumnTsr, kColumnPy, kColumnSy, kColumnRm};
    std::array<std::string, kResultColumnCount> row;
    char text[320];  // room for any double in %5.1lf
    std::snprintf(text, sizeof text, "%d", pass + 1);
    row[0] = text;
    if (!d.passMarks[pass].empty())
        row[0] += " " + d.passMarks[pass];
    const bool failed = d.passMarks[pass] == kFailedPassMark;
    const bool stale = d.passMarks[pass] == kNotCalculatedPassMark;
    for (int c = 1; c < kResultColumnCount; ++c) {
        if (stale || (failed && order[c - 1] != kColumnElongation))
            continue;
        const double value = d.resultColumns[order[c - 1]][pass];
        if (std::isnan(value)) {
            row[c] = "-";
            continue;
        }
        if (order[c - 1] == kColumnPx || order[c - 1] == kColumnPy) {
            row[c] = ForceText(value);
            continue;
        }
        std::snprintf(text, sizeof text, "%5.1lf", value);
        row[c] = text;
    }
    return row;
}

}  // namespace vardlen
