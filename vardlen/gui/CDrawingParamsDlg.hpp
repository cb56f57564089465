// The main dialog "Calculation of drawing parameters".
//
// The route header (D0, d0, material, T0, grain diameter, document path) at the
// top; the pass table of 20 rows below it, each row with D1, L2, Alf, V1, Ftr,
// its tool-parameters button "T r", the boxes BW and ANL, the elongation cell,
// its viewer button "3D r" and its bar of the chart; on the right the results
// list and the chart buttons; "Calc", "ABOUT" and "Help" at the bottom.
//
// Rows open as the route is typed: D0 opens D1 of row 1, a D1 opens the rest
// of its row and D1 of the next row; an opened document opens its rows.  The
// dialog keeps its values in DrawingDialogData and gives the route commands
// the window services of DrawingDialogWindow.
#pragma once

#include "platform/qt/dialog.hpp"
#include "vardlen/core/drawing_dialog_data.hpp"

#include <functional>
#include <optional>

class QComboBox;
class QKeyEvent;
class QPushButton;

namespace platform {
class ReportList;
}

namespace vardlen {

class PassCalculation;

// Control identifiers of one row of the pass table.
struct PassRowIds {
    int d1, l2, alf, v1, ftr, tool, bw, anl, el, viewer, bar;
};

class CDrawingParamsDlg : public platform::Dialog,
                          public DrawingDialogData,
                          public DrawingDialogWindow {
public:
    // Header and commands.
    static constexpr int kIdD0 = 1088;
    static constexpr int kIdInnerD0 = 1301;
    static constexpr int kIdOptimiseD1 = 1110;
    static constexpr int kIdMicroScale = 1248;
    static constexpr int kIdMaterial = 1016;
    static constexpr int kIdT0 = 1090;
    static constexpr int kIdGrainDiameter = 1302;
    static constexpr int kIdPath = 1017;
    static constexpr int kIdOpen = 1018;
    static constexpr int kIdSave = 1089;
    static constexpr int kIdSaveAs = 1132;
    static constexpr int kIdResults = 1157;
    static constexpr int kIdScaleLeft = 1124;
    static constexpr int kIdScaleMiddle = 1123;
    static constexpr int kIdScaleRight = 1122;
    static constexpr int kIdChartD1 = 1130;
    static constexpr int kIdChartEL = 1131;
    static constexpr int kIdChartPx = 1125;
    static constexpr int kIdChartSx = 1127;
    static constexpr int kIdChartPy = 1126;
    static constexpr int kIdChartSy = 1128;
    static constexpr int kIdChartRm = 1129;
    static constexpr int kIdChartTsr = 1230;
    static constexpr int kIdCalc = 1005;
    static constexpr int kIdAbout = 1013;
    static constexpr int kIdHelp = 1091;
    // Window-menu command of the About box.
    static constexpr int kIdmAboutBox = 0x0010;

    static const PassRowIds kRows[kPassSlots];

    // The dialog works on `calc` for its whole life.
    explicit CDrawingParamsDlg(PassCalculation& calc, QWidget* parent = nullptr);
    ~CDrawingParamsDlg() override;

    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;
    // Ends the program (closing the window, or Escape); with unsaved changes
    // of the route it first asks whether to save them (may_give_up_route), and
    // stays open on Cancel or when the save failed.
    void OnCancel() override;
    void OnSysCommand(int command) override;

    // Whether the route holds changes that no route document has: a value a
    // document holds edited, the tool parameters of a pass set, the route
    // divided anew or calculated, since the last Open, Save or Save as.
    bool HasUnsavedChanges() const { return unsaved_; }

    // DrawingDialogWindow.
    bool UpdateData(bool saving = true) override;
    void SetWindowText(const std::string& title) override;
    void ShowMinimised() override;
    void ShowMaximised() override;
    void EnableViewerButtons(int first, int last, bool enable) override;
    int FillResultList() override;

    // Pass-table editing (rows 1-based).
    void OnChangeD0();
    void OnChangeD1(int row);
    void OnChangeL2OrAlf();
    void OnMicroScale();

    // Results display.
    enum class ChartKind { quantity, table, elongation };
    // Shows the chart of one value of every pass, read from the calculation
    // after the take-over that the chart kind asks for: each pass of the route
    // that has results gets a bar as long as its value's magnitude
    // (ColumnChart.hpp).  The elongation cells show the charted quantity.
    void ShowColumnChart(const std::function<PassValues()>& column, ChartKind kind);
    void OnSelectMaterial();

    // Dialog commands.  "Open" first asks whether to save the route's unsaved
    // changes (may_give_up_route), before its file dialog; a document that
    // cannot be read leaves the route as it was.  "Save" and "Save as" write
    // the route document whole
    // or not at all (PassCalculation::WriteDocument); "Save as" asks before
    // it replaces a file.  Both say which tool parameters the document does
    // not hold (ToolParametersNotInDocument).
    int LaunchViewer(int pass);
    void OnOpenDocument();
    void OnSaveDocument();
    void OnSaveDocumentAs();
    void OnAbout();
    void OnHelp();
    int RunToolParams(int pass);

    // Route commands on the calculation core.  "Optimisation D1" asks, like
    // "Open", before it rewrites a D1 the route's unsaved changes hold.
    int TransferDialogData();
    int RefreshPassResults();
    void OnOptimiseD1();
    void OnCalc();

    PassCalculation& calculation() const { return calc_; }
    platform::ReportList* resultsList() const { return results_list_; }
    QComboBox* materialCombo() const { return material_combo_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Before a command gives up the route on screen (the program ends,
    // "Open" reads another route, "Optimisation D1" rewrites the D1 typed):
    // with unsaved changes, asks whether to save them first (Save, Discard,
    // Cancel), the question ending "Save them before <what>?".  True when
    // the command may go on: nothing unsaved, the route saved (to its
    // document, or to one chosen when it has no path) or its changes
    // discarded; false on Cancel, or when the save failed or was cancelled,
    // and the route stays as it is.
    bool may_give_up_route(const QString& what);
    // A value the results of the passes from the 0-based `first` on were
    // computed from has changed: their results go (ForgetResults) and the
    // list, the chart and the viewer buttons show it at once;
    // `documentValue` when a route document holds the value.
    void route_changed(int first, bool documentValue);
    // The lines of the last filling of the results list and the chart of a
    // result, as the passes' results now stand, written straight into their
    // controls: no field is read or written back, so a text being typed
    // stays as it is.
    void show_current_results();
    void fill_result_list(int passes);
    // The bars and scale of `source` for the chart kind.
    void draw_chart(const PassValues& source, ChartKind kind);
    // Save and Save as; true when the document was written.
    bool save_document();
    bool save_document_as();
    bool write_document();

    void build_header();
    void build_pass_table();
    void build_results();
    void connect_handlers();
    void enable_row(int row, bool d1, bool values, bool boxes);

    PassCalculation& calc_;
    platform::ReportList* results_list_ = nullptr;
    QComboBox* material_combo_ = nullptr;
    QPushButton* calc_button_ = nullptr;
    // The chart last shown, drawn anew when the results change.
    struct Chart {
        std::function<PassValues()> column;
        ChartKind kind;
    };
    std::optional<Chart> chart_;
    bool unsaved_ = false;
};

}  // namespace vardlen
