// The main dialog "Calculation of drawing parameters", driven as a user
// would: its start state, the exchange and its range checks, the pass-table
// enabling chain, the results list and charts, the document commands, the
// About and help boxes and the tool parameters of a pass.
#include "main_dialog_fixture.hpp"

#include "vardlen/gui/CAboutDlg.hpp"
#include "vardlen/gui/CToolParamsDlg.hpp"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QTest>

#include <cmath>

using gui_test::MessageRecorder;
using gui_test::ModalHandler;
using vardlen::CDrawingParamsDlg;
using vardlen::CToolParamsDlg;
using vardlen::PassCalculation;

namespace {

using vardlen::kDegreesToRadians;

}  // namespace

// Reads the dialog as the fixture hands it over, before any input. kRows is indexed from 0 while
// the rows on screen and in messages count from 1, hence the r - 1 throughout these tests.
TEST_F(MainDialog, StartsWithClosedRowsAnEmptyListAndTheFirstMaterial)
{
    EXPECT_EQ(dialog->windowTitle(), "Calculation of drawing parameters");
    for (int r = 1; r <= 20; ++r) {
        const auto& ids = CDrawingParamsDlg::kRows[r - 1];
        for (int id : {ids.d1, ids.l2, ids.alf, ids.v1, ids.ftr, ids.bw, ids.anl, ids.viewer})
            EXPECT_FALSE(dialog->is_enabled(id)) << "row " << r << " control " << id;
        // These three controls are open even in rows that have no diameter yet, so they say
        // nothing about how far the route has been entered.
        for (int id : {ids.tool, ids.el, ids.bar})
            EXPECT_TRUE(dialog->is_enabled(id)) << "row " << r << " control " << id;
    }
    // Every value shows its default.
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[4].l2), "1");
    // Row 5 stands for the closed rows: a closed field already holds its default, so opening a row
    // later needs no filling in.
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[4].alf), "6");
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[4].ftr), "0.03");
    EXPECT_EQ(text(CDrawingParamsDlg::kIdT0), "20");
    EXPECT_EQ(text(CDrawingParamsDlg::kIdGrainDiameter), "0.05");
    EXPECT_EQ(text(CDrawingParamsDlg::kIdPath), "default.mvp");

    auto* list = dialog->resultsList();
    ASSERT_EQ(list->column_count(), 7);
    const char* titles[] = {"No", "EL", "Px,N", "Tsr,C", "Py,N", "Sy,MPa", "Rm,MPa"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(list->headerItem()->text(c), titles[c]);
    EXPECT_EQ(list->item_count(), 0);
    // The expected width comes from the text "Length, mm" plus one pixel, not from the title
    // "Tsr,C" that the column carries.
    EXPECT_EQ(list->columnWidth(3), list->string_width("Length, mm") + 1);

    QComboBox* combo = dialog->materialCombo();
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(combo->currentText().startsWith("Pb, 99.999%"));
    // The count starts at 20 although the list is empty. FillResultList sets it to the
    // calculation's pass count, as the results list test shows with 3.
    EXPECT_EQ(dialog->listedPassCount, 20);

    const QList<QAction*> menu = dialog->system_menu()->actions();
    ASSERT_FALSE(menu.isEmpty());
    // The About entry has to stay last: the About test triggers whatever action is at the back of
    // this menu.
    EXPECT_EQ(menu.back()->text(), "&About vardlen...");
    EXPECT_FALSE(dialog->windowIcon().isNull());
}

TEST_F(MainDialog, WithoutAMaterialFileTheListIsEmpty)
{
    // The file goes first, then the calculation and the dialog are made anew, so that neither
    // keeps materials from the fixture's start. An empty QComboBox reports -1 as its current
    // index.
    QFile::remove("material.reo");
    reset_calculation();
    recreate_dialog();
    EXPECT_EQ(dialog->materialCombo()->count(), 0);
    EXPECT_EQ(dialog->materialCombo()->currentIndex(), -1);
}

TEST_F(MainDialog, DieAngleAboveTwentyIsRefusedInRowsThreeAndFourOnly)
{
    // Four diameters open rows 1 to 4, so the Alf fields on both sides of the limit can be typed
    // into: row 2 takes 25, row 3 does not.
    open_rows(10.0, {9.0, 8.0, 7.0, 6.0});
    MessageRecorder recorder;
    type(CDrawingParamsDlg::kRows[1].alf, "25");
    EXPECT_TRUE(recorder.messages().isEmpty());
    EXPECT_EQ(dialog->passAlf[1], 25.0);

    // The text arrives key by key and each key causes a reading: "2" is in range and gets stored,
    // "25" is refused. Two keys therefore give one message, and the stored value is the last
    // accepted one.
    type(CDrawingParamsDlg::kRows[2].alf, "25");
    ASSERT_EQ(recorder.messages().size(), 1);
    EXPECT_EQ(recorder.messages()[0], "Alf of pass 3: enter a number between 0 and 20.");
    EXPECT_EQ(dialog->passAlf[2], 2.0);  // the "2" typed first
    EXPECT_EQ(dialog->focusWidget(), dialog->item(CDrawingParamsDlg::kRows[2].alf));

    // While the field holds the refused text every reading stops there.
    type(CDrawingParamsDlg::kRows[3].l2, "3");
    // The 3 typed into L2 of row 4 is valid in itself; the second message is about Alf of row 3,
    // which still holds 25. One key, one reading, one more message.
    EXPECT_EQ(recorder.messages().size(), 2);
    // The limit itself is accepted: 20 passes, 20.5 does not. Row 3 has to be put right before row
    // 4 is typed, or the reading would stop at row 3 again.
    type(CDrawingParamsDlg::kRows[2].alf, "20");
    type(CDrawingParamsDlg::kRows[3].alf, "20.5");
    EXPECT_EQ(recorder.messages().back(), "Alf of pass 4: enter a number between 0 and 20.");
    EXPECT_EQ(dialog->passAlf[2], 20.0);
}

TEST_F(MainDialog, RangeChecksOfTheHeaderAndOfFriction)
{
    // Seven diameters open the rows up to 7, the highest row used in the table of cases.
    open_rows(10.0, {9.0, 8.0, 7.0, 6.0, 5.0, 4.0, 3.0});
    // The friction limit depends on the row: 1.5 is refused in row 1 but accepted in row 4, and
    // row 7 takes even 7. The last case is text that is no number, which gets a message without a
    // range.
    const struct {
        int id;
        const char* value;
        const char* message;  // empty: accepted
    } cases[] = {
        {CDrawingParamsDlg::kRows[0].ftr, "1.5", "Ftr of pass 1: enter a number between 0 and 1."},
        {CDrawingParamsDlg::kRows[3].ftr, "1.5", ""},
        {CDrawingParamsDlg::kRows[5].ftr, "-0.1", "Ftr of pass 6: enter a number between 0 and 1."},
        {CDrawingParamsDlg::kRows[6].ftr, "7", ""},
        {CDrawingParamsDlg::kIdD0, "101", "D0: enter a number between 0 and 100."},
        {CDrawingParamsDlg::kIdT0, "1001", "T0: enter a number between 0 and 1000."},
        {CDrawingParamsDlg::kIdInnerD0, "-1", "d0: enter a number between 0 and 1000."},
        {CDrawingParamsDlg::kIdGrainDiameter, "2", "Grain diameter: enter a number between 0 and 1."},
        {CDrawingParamsDlg::kRows[0].v1, "fast", "V1 of pass 1: enter a number."},
    };
    for (const auto& c : cases) {
        // The old text is kept because a refused value left in its field would stop the reading of
        // the cases that follow.
        const QString before = text(c.id);
        dialog->set_text(c.id, c.value);
        // A new recorder for each case starts the message count at zero, so the one message found
        // belongs to this reading.
        MessageRecorder recorder;
        const bool read = dialog->UpdateData(true);
        // An empty expected message begins with the terminating zero, so the comparison yields
        // true exactly for the cases that should be accepted.
        EXPECT_EQ(read, *c.message == 0) << c.value;
        if (*c.message) {
            ASSERT_EQ(recorder.messages().size(), 1) << c.value;
            EXPECT_EQ(recorder.messages()[0], c.message);
        }
        dialog->set_text(c.id, before);
    }
}

TEST_F(MainDialog, RowsOpenAsTheRouteIsTyped)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    // D0 opens just the D1 of row 1. From there each D1 opens the values of its own row and the D1
    // of the next, so a route is entered from top to bottom.
    type(CDrawingParamsDlg::kIdD0, "10");
    EXPECT_TRUE(dialog->is_enabled(rows[0].d1));
    EXPECT_FALSE(dialog->is_enabled(rows[0].l2));

    type(rows[0].d1, "9");
    for (int id : {rows[0].l2, rows[0].alf, rows[0].v1, rows[0].ftr, rows[1].d1})
        EXPECT_TRUE(dialog->is_enabled(id)) << id;
    EXPECT_FALSE(dialog->is_enabled(rows[0].bw));  // the boxes of row 1 stay closed
    EXPECT_FALSE(dialog->is_enabled(rows[0].anl));
    EXPECT_FALSE(dialog->is_enabled(rows[1].l2));
    PassCalculation& calc = this->calc();
    // A pass has no entry diameter field of its own: pass 1 enters with D0, a later pass with the
    // D1 of the row above.
    EXPECT_EQ(calc.passes[0].entryDiameter, 10.0);
    EXPECT_EQ(calc.passes[0].exitDiameter, 9.0);

    // A D1 larger than the one before it (10 after 9) is taken without complaint and becomes the
    // entry diameter of pass 3, as checked below.
    type(rows[1].d1, "10");
    type(rows[2].d1, "8.5");
    EXPECT_TRUE(dialog->is_enabled(rows[2].bw));
    EXPECT_TRUE(dialog->is_enabled(rows[2].anl));
    EXPECT_TRUE(dialog->is_enabled(rows[3].d1));
    EXPECT_EQ(calc.passes[2].entryDiameter, 10.0);
    EXPECT_EQ(calc.passes[2].exitDiameter, 8.5);

    // Clearing a D1 closes nothing.
    type(rows[3].d1, "7");
    type(rows[4].d1, "6");
    type(rows[4].d1, "");
    // An empty field is read as 0, and that 0 goes on to the exit diameter of the pass.
    EXPECT_EQ(dialog->passD1[4], 0.0);
    EXPECT_TRUE(dialog->is_enabled(rows[4].l2));
    EXPECT_TRUE(dialog->is_enabled(rows[5].d1));
    EXPECT_EQ(calc.passes[4].exitDiameter, 0.0);
}

TEST_F(MainDialog, BoxesReachTheirValuesAtTheNextReadingAndMicroScaleWritesBack)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    open_rows(10.0, {9.0, 8.0, 7.0});
    QTest::mouseClick(dialog->item(rows[2].bw), Qt::LeftButton);
    EXPECT_EQ(dialog->check(rows[2].bw), 1);
    // The click changes the box on screen but not the dialog's variable. Typing L2 in another row
    // causes the reading that brings passBW up to date.
    EXPECT_EQ(dialog->passBW[2], 0);
    type(rows[1].l2, "2");
    EXPECT_EQ(dialog->passBW[2], 1);
    // That reading stops at the dialog's variables as far as this flag goes: the pass of the
    // calculation still holds 0.
    EXPECT_EQ(calc().passes[2].reverseFlag, 0);

    // V1 typed but not read yet goes back to its value when Micro scale
    // writes all values.
    type(rows[0].v1, "3");
    // Unlike a key in L2 or Alf, a key in V1 causes no reading, so the variable keeps 1 while the
    // field shows 3.
    EXPECT_EQ(dialog->passV1[0], 1.0);
    QTest::mouseClick(dialog->item(CDrawingParamsDlg::kIdMicroScale), Qt::LeftButton);
    EXPECT_EQ(dialog->microScale, 1);
    EXPECT_EQ(dialog->check(CDrawingParamsDlg::kIdMicroScale), 1);
    EXPECT_EQ(text(rows[0].v1), "1");
    QTest::mouseClick(dialog->item(CDrawingParamsDlg::kIdMicroScale), Qt::LeftButton);
    EXPECT_EQ(dialog->microScale, 0);
    EXPECT_EQ(dialog->check(CDrawingParamsDlg::kIdMicroScale), 0);
}

TEST_F(MainDialog, ChosenMaterialGoesToTheCalculation)
{
    QComboBox* combo = dialog->materialCombo();
    // The list needs the focus to take the keys. Two steps down from index 0 select index 2, and
    // both the index and the name must reach the calculation.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 2);
    PassCalculation& calc = this->calc();
    EXPECT_EQ(calc.materialIndex, 2);
    EXPECT_EQ(QString::fromStdString(calc.materialName), combo->itemText(2));
}

TEST_F(MainDialog, ChartsOfAFivePassRouteReadByMagnitude)
{
    // A five-pass route whose document carries the results of a longer route
    // in passes 6 to 20, larger than any of its own.
    {
        // A separate calculation, used just to write the document; the dialog gets the values by
        // opening the file as a user would.
        PassCalculation calc;
        const double d1[] = {9.0, 8.0, 7.0, 6.0, 5.0};
        const double px[] = {-1226.2, -8539.3, -4269.65, -3000.0, -100.0};
        for (int i = 0; i < 20; ++i) {
            // A diameter of 0 ends the route. Passes 6 to 20 still carry a force of -20000, so a
            // chart that scaled over all 20 passes would shrink the five real bars and show a
            // wrong maximum.
            calc.passes[i].exitDiameter = i < 5 ? d1[i] : 0.0;
            // The calculation holds angles in radians, the dialog shows degrees.
            calc.passes[i].dieAngle = 6.0 * kDegreesToRadians;
            calc.results[i].radialForce = i < 5 ? px[i] : -20000.0;
            calc.results[i].strength = 250.0;
        }
        calc.initialDiameter = 10.0;
        calc.documentPath = "five.mvp";
        ASSERT_EQ(calc.WriteDocument(), 1);
    }
    {
        ModalHandler chooser([](QWidget* w) { choose_file(w, "five.mvp"); });
        click(CDrawingParamsDlg::kIdOpen);
    }

    // The largest force fills its bar, the others in proportion; passes 6 to
    // 20 have no bar.
    click(CDrawingParamsDlg::kIdChartPx);
    // A full bar is 50 and the lengths are rounded to the nearest whole number: 1226.2 gives 7.18
    // and so 7, 3000 gives 17.57 and so 18, 100 gives 0.59 and so 1.
    const int px_bars[] = {7, 50, 25, 18, 1};  // |Px| / 8539.3 x 50
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(bar(r), r <= 5 ? px_bars[r - 1] : 0) << r;
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleLeft), "0");
    // The scale keeps the sign of the values although the bars go by magnitude. The middle is half
    // the largest: -8539.3 / 2 = -4269.65, shown as -4270.
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleMiddle), "-4270");
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleRight), "-8539");
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[1].el), "-8539.3");  // the elongation cells show Px
    EXPECT_EQ(dialog->passEL[0], -1226.2);

    // A pass that failed in the last calculation has no bar either.
    dialog->passMarks[1] = vardlen::kFailedPassMark;
    click(CDrawingParamsDlg::kIdChartPx);
    // With pass 2 left out, pass 3 has the largest force, 4269.65. It now fills its bar and sets
    // the right end of the scale.
    EXPECT_EQ(bar(2), 0);
    EXPECT_EQ(bar(3), 50);
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleRight), "-4270");
    // The mark has to go before the next charts, which expect bars in all five passes.
    dialog->passMarks[1].clear();

    // Equal values fill every bar of the route.
    click(CDrawingParamsDlg::kIdChartRm);
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(bar(r), r <= 5 ? 50 : 0) << r;
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleMiddle), "125");
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleRight), "250");

    // The diameters of the pass table, and the elongations back in their cells.
    click(CDrawingParamsDlg::kIdChartD1);
    // The same rounding as for the forces: 8 / 9 x 50 = 44.4 gives 44, 7 / 9 x 50 = 38.9 gives 39.
    const int d1_bars[] = {50, 44, 39, 33, 28};  // D1 / 9 x 50
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(bar(r), r <= 5 ? d1_bars[r - 1] : 0) << r;
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleRight), "9");
    // The elongation is the squared ratio of entry to exit diameter, here 1.265625 for 9 to 8 mm.
    // It replaces the chart values that passEL held in the meantime.
    EXPECT_DOUBLE_EQ(dialog->passEL[1], (9.0 / 8.0) * (9.0 / 8.0));
}

TEST_F(MainDialog, ResultListGetsTheNewestLinesOnTopAndKeepsItsLabels)
{
    PassCalculation& calc = this->calc();
    // FillResultList adds one line per pass up to this count, so three passes listed twice make
    // the six lines expected below.
    calc.passCount = 3;
    for (int i = 0; i < 3; ++i) {
        dialog->resultColumns[vardlen::kColumnElongation][i] = 1.2 + i;
        dialog->resultColumns[vardlen::kColumnPx][i] = 1000.25 * (i + 1);
        dialog->resultColumns[vardlen::kColumnTsr][i] = 20.0 + i;
        dialog->resultColumns[vardlen::kColumnPy][i] = 500.0;
        dialog->resultColumns[vardlen::kColumnSy][i] = 123.456;
        dialog->resultColumns[vardlen::kColumnRm][i] = 7.0;
    }
    EXPECT_EQ(dialog->FillResultList(), 1);
    // Another elongation marks the second run, so the lines of the two runs can be told apart by
    // column 1.
    for (int i = 0; i < 3; ++i)
        dialog->resultColumns[vardlen::kColumnElongation][i] = 9.0;
    dialog->FillResultList();
    auto* list = dialog->resultsList();
    ASSERT_EQ(list->item_count(), 6);
    EXPECT_EQ(dialog->listedPassCount, 3);
    // Values have one decimal and are padded on the left to five characters; longer ones keep
    // their length. 1000.25 is exact in binary and lies halfway, so it rounds to the even digit,
    // 1000.2.
    const char* second_run[] = {"1", "  9.0", "1000.2", " 20.0", "500.0", "123.5", "  7.0"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(list->item_text(0, c), second_run[c]) << c;
    EXPECT_EQ(list->item_text(3, 0), "1");
    EXPECT_EQ(list->item_text(3, 1), "  1.2");
    EXPECT_EQ(list->item_text(5, 1), "  3.2");

    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0), 0);
    list->editItem(list->topLevelItem(0), 0);
    auto* editor = list->findChild<QLineEdit*>();
    // The editor does open on a label. What is tested is that the text entered with Return is not
    // kept.
    ASSERT_NE(editor, nullptr);
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    gui_test::settle();
    EXPECT_EQ(list->item_text(0, 0), "1");
}

TEST_F(MainDialog, OpeningARouteOpensItsRowsAndShowsDegrees)
{
    // The list holds the D1 of passes 1 to 4; D0 comes out as 11 in the checks below.
    write_route("route.mvp", {10.0, 9.0, 8.0, 7.0});
    {
        ModalHandler chooser([](QWidget* w) { choose_file(w, "route.mvp"); });
        click(CDrawingParamsDlg::kIdOpen);
        EXPECT_EQ(chooser.handled(), 1);
    }
    const auto& rows = CDrawingParamsDlg::kRows;
    // Opening a document also opens the two boxes of row 1, which stay closed when its D1 is typed
    // by hand.
    for (int r = 1; r <= 20; ++r) {
        for (int id : {rows[r - 1].d1, rows[r - 1].l2, rows[r - 1].alf, rows[r - 1].v1,
                       rows[r - 1].ftr, rows[r - 1].bw, rows[r - 1].anl})
            EXPECT_EQ(dialog->is_enabled(id), r <= 4) << "row " << r << " control " << id;
        EXPECT_EQ(dialog->is_enabled(rows[r - 1].viewer), r == 1) << "row " << r;
        // All 20 passes are compared, so closed rows take their values from the document too.
        EXPECT_EQ(dialog->passFtr[r - 1], 0.01 * r) << r;  // each row its own pass
    }
    EXPECT_EQ(text(rows[0].d1), "10");
    EXPECT_EQ(text(rows[3].d1), "7");
    EXPECT_EQ(text(rows[1].alf), "6");  // radians shown in degrees
    EXPECT_EQ(text(rows[2].alf), "12");
    EXPECT_EQ(text(CDrawingParamsDlg::kIdD0), "11");
    EXPECT_TRUE(text(CDrawingParamsDlg::kIdPath).endsWith("route.mvp"));
    EXPECT_EQ(dialog->materialCombo()->currentIndex(), 1);
    EXPECT_EQ(dialog->resultColumns[vardlen::kColumnPy][3], 400.0);
    EXPECT_EQ(dialog->resultColumns[vardlen::kColumnElongation][0], 1.21);
    EXPECT_EQ(text(rows[0].el), "1.21");
}

TEST_F(MainDialog, CancelledOrFailedOpenChangesNothing)
{
    write_route("route.mvp", {10.0, 9.0});
    {
        ModalHandler cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        click(CDrawingParamsDlg::kIdOpen);
        EXPECT_EQ(cancel.handled(), 1);
    }
    EXPECT_EQ(text(CDrawingParamsDlg::kIdPath), "default.mvp");
    EXPECT_FALSE(dialog->is_enabled(CDrawingParamsDlg::kRows[0].d1));

    // A file that is no route document: a message, and the dialog as it was.
    QFile junk("junk.mvp");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a route");
    junk.close();
    // The recorder collects the message boxes, while the function given to it serves the other
    // window that appears, the file chooser.
    MessageRecorder recorder([](QWidget* w) { choose_file(w, "junk.mvp"); });
    click(CDrawingParamsDlg::kIdOpen);
    EXPECT_EQ(recorder.messages().size(), 1);
    EXPECT_FALSE(dialog->is_enabled(CDrawingParamsDlg::kRows[0].d1));
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[0].d1), "0");
}

TEST_F(MainDialog, AboutAndHelpBoxes)
{
    QStringList titles;
    // One handler closes all three boxes, the third with Cancel and the others with OK, so both
    // buttons are seen to end a box. An ASSERT in here leaves just this function, not the test.
    ModalHandler closer([&](QWidget* w) {
        titles << w->windowTitle();
        auto* box = dynamic_cast<platform::Dialog*>(w);
        ASSERT_NE(box, nullptr);
        if (titles.size() == 3)
            QTest::mouseClick(box->item(platform::kIdCancel), Qt::LeftButton);
        else
            QTest::mouseClick(box->item(platform::kIdOk), Qt::LeftButton);
    });
    click(CDrawingParamsDlg::kIdAbout);
    dialog->system_menu()->actions().back()->trigger();
    click(CDrawingParamsDlg::kIdHelp);
    EXPECT_EQ(titles, QStringList({"About Morvane", "About Morvane", "Help"}));

    vardlen::CHelpDlg help;
    // The labels are there as soon as the box is constructed; it need not be shown.
    const auto labels = help.findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains("L2 - bear lenght, mm"));
    EXPECT_TRUE(texts.contains("Ftr - friction coefficient"));
}

TEST_F(MainDialog, ToolParametersShowTheBearingPointAndCancelChangesNothing)
{
    open_rows(10.0, {9.0});
    PassCalculation& calc = this->calc();
    // The bearing angle is set directly in the calculation, as the pass table has no field for it.
    calc.passes[0].bearingAngle = 2.0 * kDegreesToRadians;
    // The focus leaves D1 first: its handler refreshes the elongations.
    dialog->item(CDrawingParamsDlg::kRows[0].tool)->setFocus();
    const auto passes_before = calc.passes;
    // A copy of the values before the dialog runs, while the correction used in the checks further
    // down is a reference and so shows what OK has stored.
    const vardlen::DieCorrection correction_before = calc.workpieceMesh[0].correction;
    const double a = 6.0 * kDegreesToRadians, b = 2.0 * kDegreesToRadians;
    // The cone takes the diameter from 10 to 9 mm: L1 = (10 - 9) / (2 tan 6°), about 4.757 mm. The
    // tilted bearing meets the cone at L2a, about 1.498 mm instead of the 1 mm of L2.
    const double l1 = 1.0 / (2.0 * std::tan(a));
    const double l2a = std::sin(a) * std::cos(b) * 1.0 / std::sin(a - b);

    const auto run = [&](bool ok) {
        QStringList shown;
        ModalHandler user([&](QWidget* w) {
            auto* tools = dynamic_cast<CToolParamsDlg*>(w);
            ASSERT_NE(tools, nullptr);
            for (int id : {CToolParamsDlg::kIdPassNumber, CToolParamsDlg::kIdBeta, CToolParamsDlg::kIdHeatTransfer,
                           CToolParamsDlg::kIdFirstZ + 1, CToolParamsDlg::kIdFirstZ + 11})
                shown << tools->text(id);
            // The die temperature is changed in both runs, so Cancel has an edit to drop and OK
            // has one to store.
            tools->set_text(CToolParamsDlg::kIdDieTemperature, "180");
            QTest::mouseClick(tools->item(ok ? CToolParamsDlg::kIdOk : CToolParamsDlg::kIdCancel),
                              Qt::LeftButton);
        });
        click(CDrawingParamsDlg::kRows[0].tool);
        EXPECT_EQ(user.handled(), 1);
        return shown;
    };
    // The dialog shows the bearing point at L2a and the last point at L1 + L2;
    // Cancel keeps all of it from the pass.
    const QStringList shown = run(false);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 3), QStringList({"1", "2", "4000"}));
    // The fields show 15 digits.
    EXPECT_NEAR(shown[3].toDouble(), l2a, 1e-13);
    EXPECT_NEAR(shown[4].toDouble(), l1 + 1.0, 1e-13);
    const vardlen::DieCorrection& correction = calc.workpieceMesh[0].correction;
    EXPECT_EQ(correction.correctionZ, correction_before.correctionZ);
    EXPECT_EQ(correction.correctionDR, correction_before.correctionDR);
    EXPECT_EQ(correction.correctionCount, correction_before.correctionCount);
    // Every pass is compared, not just the one whose tool parameters were opened.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(calc.passes[k], passes_before[k]) << k;

    // OK stores them.
    run(true);
    EXPECT_NEAR(correction.correctionZ[1], l2a, 1e-13);
    EXPECT_NEAR(correction.correctionDR[1], l2a * std::tan(b), 1e-13);
    EXPECT_NEAR(correction.correctionZ[11], l1 + 1.0, 1e-13);
    EXPECT_DOUBLE_EQ(calc.passes[0].toolBearingLength, l2a);
    // The two tool lengths together still make up L1 + L2: about 1.498 mm of bearing and 4.260 mm
    // of cone give 5.757 mm.
    EXPECT_DOUBLE_EQ(calc.passes[0].toolConeLength, l1 + 1.0 - l2a);
    EXPECT_DOUBLE_EQ(calc.passes[0].bearingAngle, 2.0 * kDegreesToRadians);
    EXPECT_EQ(calc.passes[0].dieTemperature, 180.0);
    EXPECT_EQ(calc.passes[0].heatTransferCoefficient, 4000.0);
}

TEST_F(MainDialog, ToolParametersOkStoresTheDialogValues)
{
    open_rows(10.0, {9.0, 8.0});
    PassCalculation& calc = this->calc();
    ModalHandler fill([&](QWidget* w) {
        auto* tools = dynamic_cast<CToolParamsDlg*>(w);
        ASSERT_NE(tools, nullptr);
        // Beta 0: the plain die of the pass table, L2a = L2.
        EXPECT_EQ(tools->text(CToolParamsDlg::kIdFirstZ + 1), "1");
        tools->set_text(CToolParamsDlg::kIdPointCount, "5");
        tools->set_text(CToolParamsDlg::kIdDieTemperature, "200");
        tools->set_text(CToolParamsDlg::kIdFirstDR + 2, "0.01");
        QTest::mouseClick(tools->item(CToolParamsDlg::kIdOk), Qt::LeftButton);
    });
    click(CDrawingParamsDlg::kRows[1].tool);
    ASSERT_EQ(fill.handled(), 1);
    // The button of row 2 must write to the mesh and the pass at index 1.
    const vardlen::DieCorrection& correction = calc.workpieceMesh[1].correction;
    EXPECT_EQ(correction.correctionCount, 5);
    EXPECT_DOUBLE_EQ(correction.correctionZ[1], 1.0);
    EXPECT_EQ(correction.correctionDR[1], 0.0);
    // The value typed for point 2 is stored as it is, while point 1 keeps the 0 that a bearing
    // without tilt gives.
    EXPECT_EQ(correction.correctionDR[2], 0.01);
    EXPECT_EQ(calc.passes[1].dieTemperature, 200.0);
    EXPECT_DOUBLE_EQ(calc.passes[1].dieAngle, 6.0 * kDegreesToRadians);
}

TEST_F(MainDialog, ToolParametersRefuseABearingAsSteepAsTheCone)
{
    open_rows(10.0, {9.0});
    PassCalculation& calc = this->calc();
    // With both angles at 6 degrees the sine of their difference is 0, and L2a, which divides by
    // it, has no value. The bearing and the cone do not meet in a point.
    calc.passes[0].bearingAngle = 6.0 * kDegreesToRadians;
    // No dialog may open here. If one does, the test fails and the window is rejected, so that the
    // run does not hang on it.
    MessageRecorder recorder([](QWidget* w) {
        ADD_FAILURE() << "unexpected window " << w->windowTitle().toStdString();
        static_cast<QDialog*>(w)->reject();
    });
    click(CDrawingParamsDlg::kRows[0].tool);
    ASSERT_EQ(recorder.messages().size(), 1);
    EXPECT_TRUE(recorder.messages()[0].startsWith("Pass 1: "));
    // The refusal comes before anything is stored: the bearing point is still 0.
    EXPECT_EQ(calc.workpieceMesh[0].correction.correctionZ[1], 0.0);
}
