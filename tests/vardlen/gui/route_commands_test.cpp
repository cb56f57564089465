// The dialog's route commands on the real route calculation: Calc with its
// progress titles, the results list and the eight charts after it, Save and
// Save as, Enter, and "Optimisation D1".
#include "main_dialog_fixture.hpp"

#include "vardlen/gui/ColumnChart.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <cmath>

using gui_test::MessageRecorder;
using gui_test::ModalHandler;
using vardlen::CDrawingParamsDlg;
using vardlen::PassCalculation;

namespace {

const QStringList kProgress = {"Run begin...",       "Pass 1",
                               "Pass 2",             "Solve OK",
                               "GenLineLagrange OK", "GetIntegralParameters OK",
                               "WriteAllPass OK"};

QStringList files_here()
{
    return QDir::current().entryList(QDir::Files, QDir::Name);
}

}  // namespace

TEST_F(MainDialog, CalcRunsTheRouteThroughItsTitlesAndFillsTheListAndCharts)
{
    open_rows(5.0, {4.5, 4.05});
    QStringList titles;
    QObject::connect(dialog.get(), &QWidget::windowTitleChanged,
                     [&](const QString& title) { titles << title; });
    {
        MessageRecorder recorder;  // a failed pass would be reported here
        click(CDrawingParamsDlg::kIdCalc);
        EXPECT_TRUE(recorder.messages().isEmpty()) << recorder.messages().join("\n").toStdString();
    }
    EXPECT_EQ(titles, kProgress);
    EXPECT_EQ(dialog->windowTitle(), "WriteAllPass OK");
    EXPECT_TRUE(dialog->isMaximized());
    for (const char* file : {"Pass_1.inf", "Pass_2.inf", "visual_1.tmp", "visual_2.tmp"})
        EXPECT_TRUE(QFile::exists(file)) << file;
    EXPECT_FALSE(QFile::exists("visual_3.tmp"));

    // One line per pass, the viewer buttons of the route.
    PassCalculation& calc = this->calc();
    auto* list = dialog->resultsList();
    ASSERT_EQ(list->item_count(), 2);
    EXPECT_EQ(list->item_text(0, 0), "1");
    EXPECT_EQ(list->item_text(1, 0), "2");
    EXPECT_EQ(list->item_text(1, 1), QString::asprintf("%5.1f", calc.passes[1].elongation));
    EXPECT_EQ(list->item_text(0, 4), QString::asprintf("%5.1f", calc.results[0].drawingForce));
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(dialog->is_enabled(CDrawingParamsDlg::kRows[r - 1].viewer), r <= 2) << r;
    EXPECT_GT(calc.results[0].drawingForce, 0.0);
    EXPECT_DOUBLE_EQ(calc.passes[0].elongation, (5.0 / 4.5) * (5.0 / 4.5));

    // Every chart button scales its quantity over the 20 rows.
    using vardlen::PassData;
    using vardlen::PassResults;
    const struct {
        int id;
        std::function<vardlen::PassValues()> source;
        bool elongation;
    } charts[] = {{CDrawingParamsDlg::kIdChartPx, [&] { return calc.Column(&PassResults::radialForce); }, false},
                  {CDrawingParamsDlg::kIdChartPy, [&] { return calc.Column(&PassResults::drawingForce); }, false},
                  {CDrawingParamsDlg::kIdChartSx, [&] { return calc.Column(&PassResults::contactStress); }, false},
                  {CDrawingParamsDlg::kIdChartSy, [&] { return calc.Column(&PassResults::drawingStress); }, false},
                  {CDrawingParamsDlg::kIdChartRm, [&] { return calc.Column(&PassResults::strength); }, false},
                  {CDrawingParamsDlg::kIdChartTsr, [&] { return calc.Column(&PassResults::meanExitTemperature); }, false},
                  {CDrawingParamsDlg::kIdChartD1, [&] { return calc.Column(&PassData::exitDiameter); }, false},
                  {CDrawingParamsDlg::kIdChartEL, [&] { return calc.Column(&PassData::elongation); }, true}};
    for (const auto& chart : charts) {
        click(chart.id);
        const vardlen::PassValues v = chart.source();
        // The bars of the two passes in proportion to their magnitudes, the
        // larger one full; none beyond the route.
        const double extreme = std::abs(v[0]) > std::abs(v[1]) ? v[0] : v[1];
        const std::string name = dialog->text(chart.id).toStdString();
        EXPECT_EQ(dialog->chartLabels[0], 0.0) << name;
        EXPECT_EQ(dialog->chartLabels[2], vardlen::ScaleLabel(extreme)) << name;
        EXPECT_EQ(dialog->chartLabels[1], vardlen::ScaleLabel(extreme / 2)) << name;
        for (int r = 1; r <= 20; ++r) {
            const int expected = r <= 2 ? static_cast<int>(std::abs(v[r - 1] / extreme) * 50 + 0.5) : 0;
            EXPECT_EQ(bar(r), expected) << name << " row " << r;
        }
        EXPECT_EQ(std::max(bar(1), bar(2)), 50) << name;
        // Quantities take the elongation cells; the two table charts bring
        // the elongations back.
        const bool quantity = chart.id != CDrawingParamsDlg::kIdChartD1 && !chart.elongation;
        EXPECT_EQ(dialog->passEL[1], quantity ? v[1] : calc.passes[1].elongation) << name;
    }
    EXPECT_EQ(bar(1), 50);  // the first pass elongates most
}

TEST_F(MainDialog, CalcNamesAPassThatDidNotConvergeAndMarksItInTheList)
{
    // A pass of the test material, whose flow stress is constant, of 19 %
    // through 60 deg (20 -> 18 mm): a node on the axis comes nearly to rest,
    // and its iteration ends with the strain measure above its limit.
    QComboBox* material = dialog->materialCombo();
    material->setFocus();
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(material, Qt::Key_Down);  // the test material
    ASSERT_EQ(calc().materialIndex, 4);
    open_rows(20.0, {18.0});
    const auto& row = CDrawingParamsDlg::kRows[0];
    type(row.l2, "0.9");
    type(row.alf, "60");
    type(row.v1, "1");
    type(row.ftr, "0.03");
    {
        MessageRecorder recorder;
        click(CDrawingParamsDlg::kIdCalc);
        ASSERT_EQ(recorder.messages().size(), 1);
        const std::string message = recorder.messages()[0].toStdString();
        EXPECT_EQ(message.rfind("The iteration of these passes did not converge:\nPass 1 did not converge in ", 0), 0u)
            << message;
        EXPECT_NE(message.find("the strain measure Krit_Def ended at "), std::string::npos) << message;
        EXPECT_NE(message.find("; its results are those of the last iteration (solver_1.log)"), std::string::npos)
            << message;
    }
    EXPECT_EQ(dialog->resultsList()->item_text(0, 0), "1 not converged");
    EXPECT_GT(calc().results[0].drawingForce, 0.0);
    EXPECT_TRUE(QFile::exists("Pass_1.inf"));
}

// A grain model that fails is said on its own: the passes are calculated.
TEST_F(MainDialog, CalcNamesAFailedGrainModelAndKeepsThePasses)
{
    open_rows(5.0, {4.5});
    click(CDrawingParamsDlg::kIdMicroScale);  // and no "gr2d.grd" here
    ASSERT_EQ(dialog->microScale, 1);
    {
        MessageRecorder recorder;
        click(CDrawingParamsDlg::kIdCalc);
        ASSERT_EQ(recorder.messages().size(), 1);
        EXPECT_EQ(recorder.messages()[0], "The grain model: gr2d.grd: cannot open the file");
    }
    EXPECT_EQ(dialog->resultsList()->item_text(0, 0), "1");
    EXPECT_TRUE(QFile::exists("Pass_1.inf"));
}

TEST_F(MainDialog, SaveWithoutAPathWritesNothingButTakesTheValuesOver)
{
    open_rows(10.0, {9.0, 8.0});
    type(CDrawingParamsDlg::kRows[1].alf, "8");
    type(CDrawingParamsDlg::kIdPath, "");
    const QStringList before = files_here();
    click(CDrawingParamsDlg::kIdSave);
    EXPECT_EQ(files_here(), before);
    PassCalculation& calc = this->calc();
    EXPECT_EQ(calc.passCount, 2);
    EXPECT_DOUBLE_EQ(calc.passes[1].dieAngle, 8.0 * vardlen::kDegreesToRadians);
    EXPECT_EQ(calc.documentPath, "");

    type(CDrawingParamsDlg::kIdPath, "kept.mvp");
    click(CDrawingParamsDlg::kIdSave);
    EXPECT_EQ(QFileInfo("kept.mvp").size(), 8010);
}

TEST_F(MainDialog, SaveAsWritesTheChosenNameAndCancelChangesNothing)
{
    open_rows(10.0, {9.0});
    const QStringList before = files_here();
    {
        ModalHandler cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        click(CDrawingParamsDlg::kIdSaveAs);
        EXPECT_EQ(cancel.handled(), 1);
    }
    EXPECT_EQ(files_here(), before);
    EXPECT_EQ(text(CDrawingParamsDlg::kIdPath), "default.mvp");

    {
        ModalHandler chooser([](QWidget* w) { choose_file(w, "copy"); });
        click(CDrawingParamsDlg::kIdSaveAs);
    }
    EXPECT_EQ(QFileInfo("copy.mvp").size(), 8010);  // the default extension added
    EXPECT_EQ(text(CDrawingParamsDlg::kIdPath), QDir::current().absoluteFilePath("copy.mvp"));

    // The saved route opens again.
    reset_calculation();
    recreate_dialog();
    {
        ModalHandler chooser([](QWidget* w) { choose_file(w, "copy.mvp"); });
        click(CDrawingParamsDlg::kIdOpen);
    }
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[0].d1), "9");
    EXPECT_EQ(text(CDrawingParamsDlg::kIdD0), "10");
}

TEST_F(MainDialog, EnterTakesTheFieldAndMovesOnButNeverEndsTheProgram)
{
    // The dialog run as the program runs it, until the user closes it.
    const auto& rows = CDrawingParamsDlg::kRows;
    bool running_after_enter = false;
    QStringList messages;
    ModalHandler user([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages << box->text();
            // The question whether to save the route on closing, or a message.
            QAbstractButton* discard = box->button(QMessageBox::Discard);
            (discard ? discard : box->button(QMessageBox::Ok))->click();
            return;
        }
        ASSERT_EQ(w, dialog.get());
        // Shown again by the modal run, the window is active as the user's is.
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(dialog->isActiveWindow());
        open_rows(10.0, {9.0, 8.0, 7.0});
        type(rows[1].d1, "8.5");
        QTest::keyClick(dialog->item(rows[1].d1), Qt::Key_Return);
        running_after_enter = dialog->isVisible();
        // The value is in the pass table and its elongation in the row; the
        // focus has moved on to L2.
        EXPECT_EQ(dialog->passD1[1], 8.5);
        EXPECT_EQ(calc().passes[1].exitDiameter, 8.5);
        EXPECT_DOUBLE_EQ(dialog->passEL[1], (9.0 / 8.5) * (9.0 / 8.5));
        EXPECT_EQ(dialog->focusWidget(), dialog->item(rows[1].l2));

        // A refused value keeps the focus with its message.
        type(rows[2].alf, "30");  // rows 3 and 4 take 0 to 20
        const int refusals = messages.size();
        QTest::keyClick(dialog->item(rows[2].alf), Qt::Key_Return);
        EXPECT_EQ(messages.size(), refusals + 1);
        EXPECT_EQ(dialog->focusWidget(), dialog->item(rows[2].alf));
        running_after_enter = running_after_enter && dialog->isVisible();
        type(rows[2].alf, "10");
        dialog->close();  // the typed route is not saved: asked, and discarded
    });
    dialog->hide();
    EXPECT_EQ(dialog->DoModal(), platform::kIdCancel);  // closed only by closing the window
    EXPECT_EQ(user.handled(), 1 + static_cast<int>(messages.size()));
    EXPECT_TRUE(running_after_enter);
    EXPECT_FALSE(messages.isEmpty());
}

TEST_F(MainDialog, OptimisationGivesAnEqualElongationRoute)
{
    open_rows(10.0, {9.0, 8.0, 7.0, 5.0});
    // The D1 typed are given up to the division.
    EXPECT_EQ(click_discarding(CDrawingParamsDlg::kIdOptimiseD1), 1);
    EXPECT_DOUBLE_EQ(dialog->passD1[0], 8.408964152537147);
    EXPECT_DOUBLE_EQ(dialog->passD1[1], 7.071067811865476);
    EXPECT_DOUBLE_EQ(dialog->passD1[2], 5.946035575013607);
    EXPECT_DOUBLE_EQ(dialog->passD1[3], 5.0);
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[0].d1), "8.40896415253715");
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[3].d1), "5");
}

// A pass table with an empty row before a pass: Optimisation D1 would fill
// the empty row and leave the last pass drawn from nearly its own diameter.
// It says which row is empty and changes nothing; Calc refuses the route.
TEST_F(MainDialog, OptimisationOverAnEmptyRowIsRefusedAndChangesNothing)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    open_rows(5.0, {4.5, 4.0, 3.5});
    type(rows[1].d1, "");
    {
        MessageRecorder recorder;
        click(CDrawingParamsDlg::kIdOptimiseD1);
        ASSERT_EQ(recorder.messages().size(), 1);
        EXPECT_TRUE(recorder.messages()[0].startsWith("Optimisation D1: row 2 has no D1, but a row after it has one;"))
            << recorder.messages()[0].toStdString();
    }
    EXPECT_EQ(text(rows[0].d1), "4.5");
    EXPECT_EQ(text(rows[2].d1), "3.5");
    EXPECT_EQ(dialog->passD1[0], 4.5);
    EXPECT_EQ(dialog->passD1[1], 0.0);
    EXPECT_EQ(dialog->passD1[2], 3.5);
    {
        MessageRecorder recorder;
        click(CDrawingParamsDlg::kIdCalc);
        ASSERT_EQ(recorder.messages().size(), 1);
        EXPECT_EQ(recorder.messages()[0],
                  "The route was not calculated:\npass 2: exit diameter D1 = 0, must be at least 0.01");
    }
    EXPECT_FALSE(QFile::exists("conturs.txt"));

    // Filled in, the route divides as any other.
    type(rows[1].d1, "4");
    EXPECT_EQ(click_discarding(CDrawingParamsDlg::kIdOptimiseD1), 1);
    const double q = std::pow(5.0 / 3.5, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(dialog->passD1[0], 5.0 / q);
    EXPECT_DOUBLE_EQ(dialog->passD1[2], 3.5);
}

// A D1 below the least pass diameter (0.01 mm) is refused in every row, the
// last one too, where it is no pass the take-over would count; a row left
// empty (0) after the passes is no pass.
TEST_F(MainDialog, CalcRefusesABadD1InAnyRow)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    open_rows(5.0, {4.5});
    // A lone "-" is no number yet, and the dialog would say so: the sign is
    // typed last, before the digits.
    const auto type_number = [&](int id, const QString& value) {
        const bool negative = value.startsWith('-');
        type(id, negative ? value.mid(1) : value);
        if (negative) {
            QTest::keyClick(dialog->item(id), Qt::Key_Home);
            QTest::keyClick(dialog->item(id), Qt::Key_Minus);
        }
        EXPECT_EQ(text(id), value);
    };
    struct Case {
        const char* d1_2;
        const char* d1_3;
        QString message;  // empty: calculated
    };
    const Case cases[] = {
        {"-4", "", "pass 2: exit diameter D1 = -4, must be at least 0.01"},
        {"-4", "4", "pass 2: exit diameter D1 = -4, must be at least 0.01"},
        {"0.005", "", "pass 2: exit diameter D1 = 0.005, must be at least 0.01"},
        {"4.05", "-0.5", "pass 3: exit diameter D1 = -0.5, must be at least 0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.d1_2) + ", " + c.d1_3);
        type_number(rows[1].d1, c.d1_2);
        type_number(rows[2].d1, c.d1_3);
        MessageRecorder recorder;
        click(CDrawingParamsDlg::kIdCalc);
        ASSERT_EQ(recorder.messages().size(), 1);
        EXPECT_EQ(recorder.messages()[0], "The route was not calculated:\n" + c.message);
        EXPECT_FALSE(QFile::exists("conturs.txt"));
    }

    // A document with such a D1 opens its row in a new dialog, where it can
    // be mended.
    write_route("negative.mvp", {4.5, -4.0});
    reset_calculation();
    recreate_dialog();
    click_discarding(CDrawingParamsDlg::kIdOpen, "negative.mvp");
    EXPECT_EQ(text(rows[1].d1), "-4");
    EXPECT_TRUE(dialog->is_enabled(rows[1].d1));
    EXPECT_FALSE(dialog->is_enabled(rows[2].d1));
    {
        MessageRecorder recorder;
        click(CDrawingParamsDlg::kIdCalc);
        ASSERT_EQ(recorder.messages().size(), 1);
        EXPECT_TRUE(recorder.messages()[0].contains("\npass 2: exit diameter D1 = -4, must be at least 0.01"))
            << recorder.messages()[0].toStdString();
    }
}
