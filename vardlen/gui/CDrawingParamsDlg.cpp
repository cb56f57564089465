#include "vardlen/gui/CDrawingParamsDlg.hpp"

#include "platform/qt/file_dialog.hpp"
#include "platform/qt/message.hpp"
#include "platform/qt/numbers.hpp"
#include "platform/qt/process.hpp"
#include "platform/qt/report_list.hpp"
#include "vardlen/gui/CAboutDlg.hpp"
#include "vardlen/gui/CToolParamsDlg.hpp"
#include "vardlen/gui/ColumnChart.hpp"
#include "vardlen/core/route_commands.hpp"
#include "vardlen/gui/DrawingPictures.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vardlen {

using platform::DluRect;

const PassRowIds CDrawingParamsDlg::kRows[kPassSlots] = {
    {1000, 1001, 1003, 1006, 1010, 1170, 1004, 1020, 1103, 1014, 1116},
    {1021, 1022, 1024, 1026, 1059, 1171, 1025, 1027, 1104, 1061, 1117},
    {1028, 1029, 1031, 1033, 1065, 1172, 1032, 1034, 1105, 1067, 1118},
    {1035, 1036, 1038, 1040, 1071, 1173, 1039, 1041, 1106, 1073, 1119},
    {1042, 1043, 1045, 1047, 1077, 1177, 1046, 1048, 1107, 1079, 1120},
    {1049, 1050, 1052, 1054, 1083, 1185, 1053, 1055, 1108, 1085, 1121},
    {1051, 1086, 1087, 1093, 1100, 1186, 1092, 1094, 1133, 1099, 1135},
    {1101, 1102, 1136, 1138, 1145, 1187, 1137, 1139, 1146, 1144, 1148},
    {1149, 1150, 1151, 1153, 1160, 1188, 1152, 1154, 1161, 1159, 1163},
    {1164, 1165, 1166, 1168, 1175, 1192, 1167, 1169, 1176, 1174, 1178},
    {1179, 1180, 1181, 1183, 1190, 1200, 1182, 1184, 1191, 1189, 1193},
    {1194, 1195, 1196, 1198, 1205, 1201, 1197, 1199, 1206, 1204, 1208},
    {1209, 1210, 1211, 1213, 1220, 1202, 1212, 1214, 1221, 1219, 1223},
    {1224, 1225, 1226, 1228, 1235, 1203, 1227, 1229, 1236, 1234, 1238},
    {1239, 1240, 1241, 1243, 1250, 1207, 1242, 1244, 1251, 1249, 1253},
    {1245, 1247, 1254, 1256, 1261, 1215, 1255, 1257, 1252, 1260, 1264},
    {1265, 1266, 1267, 1269, 1274, 1216, 1268, 1270, 1258, 1273, 1277},
    {1271, 1272, 1275, 1278, 1280, 1217, 1276, 1279, 1259, 1295, 1296},
    {1281, 1282, 1283, 1285, 1287, 1218, 1284, 1286, 1262, 1297, 1298},
    {1288, 1289, 1290, 1292, 1294, 1222, 1291, 1293, 1263, 1299, 1300},
};

namespace {

// Layout of the dialog, in dialog units.
constexpr int kWidth = 642;
constexpr int kHeight = 360;

// Pass table: columns and rows.
struct Column {
    int x, w;
};
constexpr Column kColD1{10, 30}, kColL2{42, 26}, kColAlf{70, 24}, kColV1{96, 24},
    kColFtr{122, 24}, kColTool{148, 18}, kColBW{169, 10}, kColANL{183, 10}, kColEL{197, 45},
    kColViewer{244, 24}, kColBar{271, 82};
constexpr int kTableTop = 58;
constexpr int kFirstRowY = 86;
constexpr int kRowPitch = 12;
constexpr int kRowHeight = 11;
constexpr int kTableRight = kColBar.x + kColBar.w + 5;
constexpr int kTableBottom = kFirstRowY + kPassSlots * kRowPitch + 3;

// Right-hand side: chart buttons over the results list.
constexpr int kListX = kTableRight + 5;
constexpr int kListW = kWidth - 4 - kListX;

const char* const kAboutMenuText = "&About vardlen...";

QString row_field(const char* what, int row)
{
    return QStringLiteral("%1 of pass %2").arg(QString::fromLatin1(what)).arg(row);
}

}  // namespace

CDrawingParamsDlg::CDrawingParamsDlg(PassCalculation& calc, QWidget* parent)
    : platform::Dialog(parent, QStringLiteral("Calculation of drawing parameters"), kWidth,
                       kHeight, kStyleMinMax),
      calc_(calc)
{
    build_header();
    build_pass_table();
    build_results();
    calc_button_ = add_button(kIdCalc, QStringLiteral("Calc"), DluRect{10, 338, 60, 14});
    add_button(kIdAbout, QStringLiteral("ABOUT"), DluRect{kWidth - 128, 338, 56, 14});
    add_button(kIdHelp, QStringLiteral("Help"), DluRect{kWidth - 66, 338, 56, 14});
    connect_handlers();
}

CDrawingParamsDlg::~CDrawingParamsDlg() = default;

void CDrawingParamsDlg::build_header()
{
    add_group(QStringLiteral("Drawing data"), DluRect{4, 2, kWidth - 8, 52});
    // First line: the diameters, the route tools and the material.
    add_label(QStringLiteral("External diameter D0, mm"), DluRect{10, 14, 88, 12});
    add_edit(kIdD0, DluRect{100, 14, 40, 12}, QStringLiteral("D0"));
    add_label(QStringLiteral("Inner diameter d0, mm"), DluRect{150, 14, 80, 12});
    add_edit(kIdInnerD0, DluRect{232, 14, 40, 12}, QStringLiteral("d0"));
    add_button(kIdOptimiseD1, QStringLiteral("Optimisation D1"), DluRect{284, 13, 66, 14});
    add_check(kIdMicroScale, QStringLiteral("Micro scale"), DluRect{360, 14, 56, 12});
    add_label(QStringLiteral("Material"), DluRect{424, 14, 32, 12});
    material_combo_ = add_combo(kIdMaterial, DluRect{458, 13, kWidth - 10 - 458, 90}, true);
    material_combo_->setMaxVisibleItems(12);
    // Second line: T0, the grain and the route document.
    add_label(QStringLiteral("T0, C"), DluRect{10, 34, 88, 12});
    add_edit(kIdT0, DluRect{100, 34, 40, 12}, QStringLiteral("T0"));
    add_label(QStringLiteral("Grain diameter, mm"), DluRect{150, 34, 80, 12});
    add_edit(kIdGrainDiameter, DluRect{232, 34, 40, 12}, QStringLiteral("Grain diameter"));
    add_edit(kIdPath, DluRect{284, 34, 180, 12}, QStringLiteral("Document path"));
    add_button(kIdOpen, QStringLiteral("Open"), DluRect{472, 33, 50, 14});
    add_button(kIdSave, QStringLiteral("Save"), DluRect{526, 33, 50, 14});
    add_button(kIdSaveAs, QStringLiteral("Save as"), DluRect{580, 33, kWidth - 10 - 580, 14});
}

void CDrawingParamsDlg::build_pass_table()
{
    add_group(QStringLiteral("Passes data"),
              DluRect{4, kTableTop, kTableRight - 4, kTableBottom - kTableTop});
    // Column heads of the header line, each over its column.
    const int head_y = kFirstRowY - 11;
    const struct {
        Column column;
        const char* text;
    } heads[] = {{kColD1, "D1,mm"},  {kColL2, "L2,mm"}, {kColAlf, "Alf,gr"}, {kColV1, "V1,m/s"},
                 {kColFtr, "Ftr"},   {kColBW, "BW"},    {kColANL, "ANL"}};
    for (const auto& head : heads) {
        // The two narrow box columns get one unit more on either side.
        const int more = head.column.w < 14 ? 2 : 1;
        add_label(QString::fromLatin1(head.text),
                  DluRect{head.column.x - more, head_y, head.column.w + 2 * more, 10},
                  Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // Scale of the chart above the bars: the minimum at the left end and the
    // maximum at the right end of the header line, the middle above them.
    const int half = kColBar.w / 2;
    add_edit(kIdScaleLeft, DluRect{kColBar.x, head_y, half, 10}, QStringLiteral("Scale minimum"),
             kEditReadOnly | kEditNoBorder)
        ->setAlignment(Qt::AlignLeft);
    add_edit(kIdScaleMiddle, DluRect{kColBar.x, head_y - 10, kColBar.w, 10},
             QStringLiteral("Scale middle"), kEditReadOnly | kEditNoBorder)
        ->setAlignment(Qt::AlignHCenter);
    add_edit(kIdScaleRight, DluRect{kColBar.x + half, head_y, kColBar.w - half, 10},
             QStringLiteral("Scale maximum"), kEditReadOnly | kEditNoBorder)
        ->setAlignment(Qt::AlignRight);

    for (int r = 1; r <= kPassSlots; ++r) {
        const PassRowIds& ids = kRows[r - 1];
        const int y = kFirstRowY + (r - 1) * kRowPitch;
        add_edit(ids.d1, DluRect{kColD1.x, y, kColD1.w, kRowHeight}, row_field("D1", r));
        add_edit(ids.l2, DluRect{kColL2.x, y, kColL2.w, kRowHeight}, row_field("L2", r));
        add_edit(ids.alf, DluRect{kColAlf.x, y, kColAlf.w, kRowHeight}, row_field("Alf", r));
        add_edit(ids.v1, DluRect{kColV1.x, y, kColV1.w, kRowHeight}, row_field("V1", r));
        add_edit(ids.ftr, DluRect{kColFtr.x, y, kColFtr.w, kRowHeight}, row_field("Ftr", r));
        add_button(ids.tool, QStringLiteral("T%1").arg(r),
                   DluRect{kColTool.x, y, kColTool.w, kRowHeight});
        add_check(ids.bw, QString(), DluRect{kColBW.x, y, kColBW.w, kRowHeight})
            ->setAccessibleName(row_field("BW", r));
        add_check(ids.anl, QString(), DluRect{kColANL.x, y, kColANL.w, kRowHeight})
            ->setAccessibleName(row_field("ANL", r));
        add_edit(ids.el, DluRect{kColEL.x, y, kColEL.w, kRowHeight}, row_field("EL", r),
                 kEditReadOnly);
        add_button(ids.viewer, QStringLiteral("3D %1").arg(r),
                   DluRect{kColViewer.x, y, kColViewer.w, kRowHeight});
        add_bar(ids.bar, DluRect{kColBar.x, y + 1, kColBar.w, kRowHeight - 2});
    }
}

void CDrawingParamsDlg::build_results()
{
    // Chart buttons in two lines over the results list.
    const struct {
        int id;
        const char* text;
    } buttons[] = {{kIdChartD1, "D1, mm"}, {kIdChartEL, "EL"},         {kIdChartPx, "Px, N"},
                   {kIdChartSx, "Sx,MPa"}, {kIdChartPy, "Py, N"},      {kIdChartSy, "Sy,MPa"},
                   {kIdChartRm, "Rm,MPa"}, {kIdChartTsr, "Tsr"}};
    const int per_line = 4;
    const int gap = 4;
    const int w = (kListW - (per_line - 1) * gap) / per_line;
    for (int k = 0; k < 8; ++k) {
        const int x = kListX + (k % per_line) * (w + gap);
        const int y = kTableTop + 2 + (k / per_line) * 16;
        add_button(buttons[k].id, QString::fromLatin1(buttons[k].text), DluRect{x, y, w, 14});
    }
    const int list_y = kTableTop + 36;
    results_list_ = add_report_list(kIdResults, DluRect{kListX, list_y, kListW, kTableBottom - list_y});
}

void CDrawingParamsDlg::connect_handlers()
{
    // Every edit of a value the passes are calculated from takes their
    // results away (route_changed): D0 and the material those of every pass,
    // T0 and d0 as well (though no document holds them), a value of a row
    // those of its pass and of the passes after it.
    on_edit_change(kIdD0, [this] {
        OnChangeD0();
        route_changed(0, true);
    });
    on_focus_lost(kIdD0, [this] { RefreshPassResults(); });
    on_edit_change(kIdInnerD0, [this] { route_changed(0, false); });
    on_edit_change(kIdT0, [this] { route_changed(0, false); });
    for (int r = 1; r <= kPassSlots; ++r) {
        const PassRowIds& ids = kRows[r - 1];
        on_edit_change(ids.d1, [this, r] {
            OnChangeD1(r);
            route_changed(r - 1, true);
        });
        for (const int id : {ids.l2, ids.alf})
            on_edit_change(id, [this, r] {
                OnChangeL2OrAlf();
                route_changed(r - 1, true);
            });
        for (const int id : {ids.v1, ids.ftr})
            on_edit_change(id, [this, r] { route_changed(r - 1, true); });
        for (const int id : {ids.bw, ids.anl})
            on_click(id, [this, r] { route_changed(r - 1, true); });
        on_focus_lost(ids.d1, [this] { RefreshPassResults(); });
        on_click(ids.tool, [this, r] { RunToolParams(r - 1); });
        on_click(ids.viewer, [this, r] { LaunchViewer(r - 1); });
    }
    on_focus_lost(kRows[6].alf, [this] { RefreshPassResults(); });
    on_click(kIdMicroScale, [this] { OnMicroScale(); });

    const struct {
        int id;
        std::function<PassValues()> column;
        ChartKind kind;
    } charts[] = {{kIdChartPx, [this] { return calc_.Column(&PassResults::radialForce); }, ChartKind::quantity},
                  {kIdChartPy, [this] { return calc_.Column(&PassResults::drawingForce); }, ChartKind::quantity},
                  {kIdChartSx, [this] { return calc_.Column(&PassResults::contactStress); }, ChartKind::quantity},
                  {kIdChartSy, [this] { return calc_.Column(&PassResults::drawingStress); }, ChartKind::quantity},
                  {kIdChartRm, [this] { return calc_.Column(&PassResults::strength); }, ChartKind::quantity},
                  {kIdChartTsr, [this] { return calc_.Column(&PassResults::meanExitTemperature); }, ChartKind::quantity},
                  {kIdChartD1, [this] { return calc_.Column(&PassData::exitDiameter); }, ChartKind::table},
                  {kIdChartEL, [this] { return calc_.Column(&PassData::elongation); }, ChartKind::elongation}};
    for (const auto& chart : charts) {
        const auto column = chart.column;
        const ChartKind kind = chart.kind;
        on_click(chart.id, [this, column, kind] { ShowColumnChart(column, kind); });
    }
    on_select(kIdMaterial, [this] {
        OnSelectMaterial();
        route_changed(0, true);
    });
    results_list_->set_label_edit_end([](int, const QString&) { return false; });

    on_click(kIdOpen, [this] { OnOpenDocument(); });
    on_click(kIdSave, [this] { OnSaveDocument(); });
    on_click(kIdSaveAs, [this] { OnSaveDocumentAs(); });
    on_click(kIdAbout, [this] { OnAbout(); });
    on_click(kIdHelp, [this] { OnHelp(); });
    on_click(kIdCalc, [this] { OnCalc(); });
    on_click(kIdOptimiseD1, [this] { OnOptimiseD1(); });
}

// ---------------------------------------------------------------------------
// Values

void CDrawingParamsDlg::DoDataExchange(platform::DataExchange& dx)
{
    for (int i = 0; i < kPassSlots; ++i)
        dx.text(kRows[i].d1, passD1[i]);
    for (int i = 0; i < kPassSlots; ++i)
        dx.text(kRows[i].l2, passL2[i]);
    for (int i = 0; i < kPassSlots; ++i) {
        if (i == 2 || i == 3)
            dx.text(kRows[i].alf, passAlf[i], 0.0, 20.0);
        else
            dx.text(kRows[i].alf, passAlf[i]);
    }
    for (int i = 0; i < kPassSlots; ++i)
        dx.text(kRows[i].v1, passV1[i]);
    for (int i = 0; i < kPassSlots; ++i) {
        if (i <= 2 || i == 4 || i == 5)
            dx.text(kRows[i].ftr, passFtr[i], 0.0, 1.0);
        else
            dx.text(kRows[i].ftr, passFtr[i]);
    }
    for (int i = 0; i < kPassSlots; ++i)
        dx.check(kRows[i].bw, passBW[i]);
    for (int i = 0; i < kPassSlots; ++i)
        dx.check(kRows[i].anl, passANL[i]);
    for (int i = 0; i < kPassSlots; ++i)
        dx.text(kRows[i].el, passEL[i]);
    dx.text(kIdD0, valueD0, 0.0, 100.0);
    dx.text(kIdT0, valueT0, 0.0, 1000.0);
    dx.text(kIdInnerD0, valued0, 0.0, 1000.0);
    dx.text(kIdGrainDiameter, grainDiameter, 0.0, 1.0);
    dx.check(kIdMicroScale, microScale);
    dx.text(kIdPath, pathText);
    dx.text(kIdScaleLeft, chartLabels[0]);
    dx.text(kIdScaleMiddle, chartLabels[1]);
    dx.text(kIdScaleRight, chartLabels[2]);
}

bool CDrawingParamsDlg::UpdateData(bool saving) { return platform::Dialog::UpdateData(saving); }

bool CDrawingParamsDlg::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    for (auto& column : resultColumns)
        column.fill(0.0);

    append_system_menu_separator();
    append_system_menu_item(kIdmAboutBox, QString::fromLatin1(kAboutMenuText));
    set_icon(ProgramIcon(32), ProgramIcon(16));

    // The materials of "material.reo"; a missing or damaged file leaves the
    // list empty.
    PassCalculation& calc = calc_;
    MaterialRecord& first = calc.materials.records[0];
    const bool read = calc.materials.ReadMaterialFile() == 1 && first.ReadMaterialNames() == 1;
    const int names =
        read ? std::min<int>(first.fileRecordCount, static_cast<int>(first.nameList.size())) : 0;
    for (int k = 0; k < names; ++k)
        material_combo_->addItem(QString::fromStdString(first.nameList[k]));
    material_combo_->setCurrentIndex(names > 0 ? 0 : -1);

    // The rows open as the route is typed in or a document is opened.
    for (int r = 1; r <= kPassSlots; ++r) {
        enable_row(r, false, false, false);
        enable(kRows[r - 1].viewer, false);
    }

    columnCount = kResultColumnCount;
    const int width = results_list_->string_width(QStringLiteral("Length, mm")) + 1;
    for (int c = 0; c < columnCount; ++c)
        results_list_->insert_column(c, QString::fromLatin1(ResultListTitles()[c]), width);
    listedPassCount = calc.passCount;
    return true;
}

void CDrawingParamsDlg::OnOK()
{
    // Enter never closes the program, which would lose the route: like Tab,
    // it takes the field's value (a refused value keeps the focus with its
    // message) and moves on to the next field.
    if (UpdateData(true))
        focusNextChild();
}

void CDrawingParamsDlg::OnCancel()
{
    if (may_give_up_route(QStringLiteral("the program ends")))
        platform::Dialog::OnCancel();
}

bool CDrawingParamsDlg::may_give_up_route(const QString& what)
{
    if (!unsaved_)
        return true;
    // The document as its field names it now.
    const QString path = text(kIdPath);
    const QString where = path.isEmpty() ? QStringLiteral(".") : QStringLiteral(" in %1.").arg(path);
    const QString question =
        QStringLiteral("The route has changes that are not saved%1\nSave them before %2?").arg(where, what);
    switch (platform::ask_to_save(this, question)) {
    case platform::SaveChoice::cancel:
        return false;
    case platform::SaveChoice::save:
        // The document's own path, or a name chosen for it; a save that
        // failed or was cancelled keeps the route.
        return save_document() || (pathText.empty() && save_document_as());
    case platform::SaveChoice::discard:
        break;
    }
    return true;
}

void CDrawingParamsDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape is easily pressed in a field: it ends the program only when
    // that loses nothing.  With unsaved changes it does nothing; closing the
    // window asks.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && unsaved_) {
        event->accept();
        return;
    }
    platform::Dialog::keyPressEvent(event);
}

void CDrawingParamsDlg::OnSysCommand(int command)
{
    if ((command & 0xFFF0) == kIdmAboutBox)
        OnAbout();
    else
        platform::Dialog::OnSysCommand(command);
}

// ---------------------------------------------------------------------------
// Window services of the route commands

void CDrawingParamsDlg::SetWindowText(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
    // The title is the progress display of a calculation that holds the
    // event loop: let it reach the screen, but take no input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CDrawingParamsDlg::ShowMinimised() { show_minimised(); }

void CDrawingParamsDlg::ShowMaximised() { show_maximised(); }

void CDrawingParamsDlg::EnableViewerButtons(int first, int last, bool on)
{
    for (int i = std::max(first, 0); i <= std::min(last, kPassSlots - 1); ++i)
        enable(kRows[i].viewer, on);
}

int CDrawingParamsDlg::FillResultList()
{
    fill_result_list(calc_.passCount);
    return 1;
}

void CDrawingParamsDlg::fill_result_list(int passes)
{
    const int n = std::clamp(passes, 0, kPassSlots);
    listedPassCount = n;
    for (int i = 0; i < n; ++i) {
        const auto texts = ResultListRow(*this, i);
        for (int c = 0; c < columnCount; ++c) {
            if (c == 0)
                results_list_->insert_item(i, QString::fromStdString(texts[c]));
            else
                results_list_->set_item_text(i, c, QString::fromStdString(texts[c]));
        }
    }
}

void CDrawingParamsDlg::route_changed(int first, bool documentValue)
{
    ForgetResults(calc_, *this, first);
    EnableViewerButtons(first, kPassSlots - 1, false);
    show_current_results();
    if (documentValue)
        unsaved_ = true;
}

void CDrawingParamsDlg::show_current_results()
{
    // The lines of the last filling are on top, pass 1 first.
    const int listed = std::min(listedPassCount, results_list_->item_count());
    for (int i = 0; i < listed; ++i) {
        const auto texts = ResultListRow(*this, i);
        for (int c = 0; c < columnCount; ++c)
            results_list_->set_item_text(i, c, QString::fromStdString(texts[c]));
    }
    // A chart of the pass table's values shows no result.
    if (!chart_ || chart_->kind != ChartKind::quantity)
        return;
    const PassValues source = chart_->column();
    std::copy(source.begin(), source.end(), passEL.begin());
    draw_chart(source, ChartKind::quantity);
    for (int k = 0; k < kPassSlots; ++k)
        show_value(kRows[k].el, passEL[k]);
    show_value(kIdScaleLeft, chartLabels[0]);
    show_value(kIdScaleMiddle, chartLabels[1]);
    show_value(kIdScaleRight, chartLabels[2]);
}

// ---------------------------------------------------------------------------
// Pass-table editing

void CDrawingParamsDlg::enable_row(int row, bool d1, bool values, bool boxes)
{
    const PassRowIds& ids = kRows[row - 1];
    enable(ids.d1, d1);
    for (int id : {ids.l2, ids.alf, ids.v1, ids.ftr})
        enable(id, values);
    enable(ids.bw, boxes);
    enable(ids.anl, boxes);
}

void CDrawingParamsDlg::OnChangeD0() { enable(kRows[0].d1, true); }

void CDrawingParamsDlg::OnChangeD1(int row)
{
    // Editing only ever opens controls: this row's values (and its boxes from
    // row 2 on) and D1 of the next row.
    const PassRowIds& ids = kRows[row - 1];
    for (int id : {ids.l2, ids.alf, ids.v1, ids.ftr})
        enable(id, true);
    if (row >= 2) {
        enable(ids.bw, true);
        enable(ids.anl, true);
    }
    if (row < kPassSlots)
        enable(kRows[row].d1, true);
    UpdateData(true);
    PassCalculation& calc = calc_;
    calc.passes[row - 1].entryDiameter = row == 1 ? valueD0 : passD1[row - 2];
    calc.passes[row - 1].exitDiameter = passD1[row - 1];
}

void CDrawingParamsDlg::OnChangeL2OrAlf() { UpdateData(true); }

void CDrawingParamsDlg::OnMicroScale()
{
    microScale = microScale == 0 ? 1 : 0;
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Results display

void CDrawingParamsDlg::ShowColumnChart(const std::function<PassValues()>& column, ChartKind kind)
{
    if (kind != ChartKind::quantity) {
        TransferDialogData();
        UpdateData(true);
        if (kind == ChartKind::elongation)
            RefreshPassResults();
    }
    const PassValues source = column();
    if (kind == ChartKind::quantity) {
        UpdateData(true);
        std::copy(source.begin(), source.end(), passEL.begin());
    }
    chart_ = Chart{column, kind};
    draw_chart(source, kind);
    UpdateData(false);
}

void CDrawingParamsDlg::draw_chart(const PassValues& source, ChartKind kind)
{
    // The passes of the route have bars, except those that failed in the
    // last calculation, and in a chart of a result those not calculated
    // since their values changed: they have no results.
    PassMask charted{};
    for (int k = 0; k < kPassSlots; ++k)
        charted[k] = IsPass(passD1[k]) && passMarks[k] != kFailedPassMark &&
                     (kind != ChartKind::quantity || PassHasResults(*this, k));
    const ColumnChart chart = ScaleColumnChart(source, charted);
    chartLabels = {chart.minimum, chart.middle, chart.maximum};
    for (int k = 0; k < kPassSlots; ++k) {
        set_bar_range(kRows[k].bar, 0, kBarRange);
        set_bar_pos(kRows[k].bar, chart.positions[k]);
    }
}

void CDrawingParamsDlg::OnSelectMaterial()
{
    const int selected = material_combo_->currentIndex();
    if (selected < 0)
        return;
    PassCalculation& calc = calc_;
    calc.materialIndex = selected;
    calc.materialName = material_combo_->itemText(selected).toStdString();
}

// ---------------------------------------------------------------------------
// Dialog commands

namespace {

platform::FileDialogOptions document_dialog(bool open)
{
    platform::FileDialogOptions options;
    options.open = open;
    options.filter = QStringLiteral("Drawing Files (*.mvp)|*.mvp|All Files (*.*)|*.*||");
    options.default_extension = QStringLiteral("mvp");
    options.initial_name = QStringLiteral("*.mvp");
    options.confirm_overwrite = true;  // "Save as" asks before it replaces a file
    options.file_must_exist = false;
    return options;
}

}  // namespace

void CDrawingParamsDlg::OnOpenDocument()
{
    // The route on screen is asked for first: a document read replaces it.
    // Cancelled here or in the file dialog, or refused as no route document,
    // the route stays as it is, its unsaved changes with it.
    if (!may_give_up_route(QStringLiteral("another route is opened")))
        return;
    const auto chosen = platform::run_file_dialog(this, document_dialog(true));
    if (!chosen)
        return;
    UpdateData(true);
    PassCalculation& calc = calc_;
    if (!OpenRouteDocument(calc, chosen->toStdString())) {
        // Nothing was read: the path, rows and values stay as they were, so
        // that "Save" still writes the route's own document.
        platform::message_box(this, QString::fromStdString(calc.lastError));
        UpdateData(false);
        return;
    }
    pathText = calc.documentPath;
    int passes = 0;
    for (int r = 1; r <= kPassSlots; ++r) {
        // A row with a stored D1 opens: a pass, or a value Calc refuses
        // (below the least pass diameter), which can then be mended.
        if (calc.passes[r - 1].exitDiameter != 0.0)
            enable_row(r, true, true, true);
        passes += IsPass(calc.passes[r - 1].exitDiameter) ? 1 : 0;
    }
    // The results are the document's, its passes without any marked.
    TakeDocumentValues(calc_, *this);
    material_combo_->setCurrentIndex(calc.materialIndex < material_combo_->count()
                                         ? calc.materialIndex
                                         : -1);
    EnableViewerButtons(0, 0, true);
    EnableViewerButtons(1, kPassSlots - 1, false);
    UpdateData(false);
    // The list and the chart show the document's results, not those of the
    // route before.
    fill_result_list(passes);
    show_current_results();
    unsaved_ = false;
}

void CDrawingParamsDlg::OnSaveDocument() { save_document(); }

void CDrawingParamsDlg::OnSaveDocumentAs() { save_document_as(); }

bool CDrawingParamsDlg::save_document()
{
    UpdateData(true);
    TransferDialogData();
    PassCalculation& calc = calc_;
    calc.documentPath = pathText;
    const bool written = !calc.documentPath.empty() && write_document();
    UpdateData(false);
    return written;
}

bool CDrawingParamsDlg::save_document_as()
{
    UpdateData(true);
    TransferDialogData();
    const auto chosen = platform::run_file_dialog(this, document_dialog(false));
    if (!chosen)
        return false;
    PassCalculation& calc = calc_;
    pathText = chosen->toStdString();
    calc.documentPath = pathText;
    const bool written = write_document();
    UpdateData(false);
    return written;
}

bool CDrawingParamsDlg::write_document()
{
    PassCalculation& calc = calc_;
    if (!calc.WriteDocument()) {
        platform::message_box(this, QString::fromStdString(calc.lastError));
        return false;
    }
    unsaved_ = false;
    const std::vector<std::string> dropped = ToolParametersNotInDocument(calc);
    if (!dropped.empty()) {
        QString text = QStringLiteral(
            "The route was saved, but a route document does not hold the bearing angle Beta and the "
            "fillet radius of the tool parameters; opened again, or run with --calc, these passes are "
            "calculated without them:");
        for (const std::string& line : dropped)
            text += QStringLiteral("\n") + QString::fromStdString(line);
        platform::message_box(this, text);
    }
    return true;
}

void CDrawingParamsDlg::OnAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

void CDrawingParamsDlg::OnHelp()
{
    CHelpDlg help(this);
    help.DoModal();
}

int CDrawingParamsDlg::RunToolParams(int pass)
{
    PassCalculation& calc = calc_;
    const int i = pass;
    PassData& p = calc.passes[i];
    // The die angle and bearing length as the pass table last read them.
    const double a = passAlf[i] * kDegreesToRadians;
    const double b = p.bearingAngle;
    const double l2 = passL2[i];
    // The cone length divides by tan(Alf) and L2a by sin(Alf - Beta): a pass
    // without a die angle, or with Beta equal to it, has no tool geometry.
    if (std::tan(a) == 0.0 || CToolParamsDlg::AnglesCoincide(a, b)) {
        platform::message_box(
            this, QStringLiteral("Pass %1: the die angle Alf must be above 0 and differ from "
                                 "the bearing angle Beta (%2).")
                      .arg(pass + 1)
                      .arg(QString::fromStdString(
                          platform::format_real(b * kRadiansToDegrees))));
        return 1;
    }
    const double h = (p.entryDiameter - p.exitDiameter) / (2.0 * std::tan(a));
    const double g = CToolParamsDlg::BearingLengthL2a(a, b, l2);

    // The dialog shows the correction with its bearing point at L2a and the
    // last point at the die entry, L1 + L2.
    DieCorrection& correction = calc.workpieceMesh[i].correction;
    CToolParamsDlg dialog(this);
    dialog.passNumber = i + 1;
    dialog.correctionCount = std::clamp(correction.correctionCount, 1, CToolParamsDlg::kPoints);
    dialog.filletRadius = p.filletRadius;
    for (int k = 0; k < CToolParamsDlg::kPoints; ++k) {
        dialog.correctionZ[k] = correction.correctionZ[k];
        dialog.correctionDR[k] = correction.correctionDR[k];
    }
    dialog.correctionZ[1] = g;
    dialog.correctionDR[1] = g * std::tan(b);
    dialog.correctionZ[CToolParamsDlg::kPoints - 1] = l2 + h;
    dialog.dieAngleDegrees = a * kRadiansToDegrees;
    dialog.beta = b * kRadiansToDegrees;
    dialog.coneLength = h;
    dialog.bearingLength = l2;
    dialog.toolConeLength = l2 + h - g;
    dialog.toolBearingLength = g;
    dialog.heatTransferCoefficient = p.heatTransferCoefficient;
    dialog.dieTemperature = p.dieTemperature;

    // Cancel (or Escape, or closing the window) leaves the pass as it was.
    if (dialog.DoModal() != platform::kIdOk)
        return 1;

    for (int k = 0; k < kPassSlots; ++k) {
        calc.passes[k].dieAngle = passAlf[k] * kDegreesToRadians;
        calc.passes[k].bearingLength = passL2[k];
    }
    p.heatTransferCoefficient = dialog.heatTransferCoefficient;
    p.dieTemperature = dialog.dieTemperature;
    p.bearingAngle = dialog.beta * kDegreesToRadians;
    p.toolConeLength = dialog.toolConeLength;
    p.toolBearingLength = dialog.toolBearingLength;
    p.filletRadius = dialog.filletRadius;
    for (int k = 0; k < CToolParamsDlg::kPoints; ++k) {
        correction.correctionZ[k] = dialog.correctionZ[k];
        correction.correctionDR[k] = dialog.correctionDR[k];
    }
    correction.correctionCount = dialog.correctionCount;
    route_changed(i, true);
    return 1;
}

}  // namespace vardlen
