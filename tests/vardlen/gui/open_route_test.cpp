// Routes opened one after another in the dialog, as a user clicks them, on the
// real route calculation: "Calc" gives the batch run's table of the route the
// dialog shows, whatever was opened before and whatever the tool parameters
// of the route before were left at; a document that cannot be read leaves the
// route, its path and the title as they were, and "Save" still writes the
// route's own document.
#include "main_dialog_fixture.hpp"

#include "vardlen/core/route_commands.hpp"
#include "vardlen/gui/CToolParamsDlg.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <memory>

using gui_test::MessageRecorder;
using gui_test::ModalHandler;
using vardlen::CDrawingParamsDlg;
using vardlen::CToolParamsDlg;

namespace {

// The die of every pass of a route as the pass table gives it.
struct Dies {
    double alf = 6.0;  // degrees
    double l2 = 1.0;   // mm
    double v1 = 1.0;
    double ftr = 0.05;
};

// A copper wire of 5 mm drawn to the diameters `d1` through `dies`, saved as
// "Save" does.  Route B is drawn to 4.3968 and 3.8664 mm: two passes, so that
// the tool parameters of pass 2 that route A leaves behind would reach a pass
// of B.
void save_route(const char* path, std::initializer_list<double> d1, const Dies& dies = {})
{
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    vardlen::DrawingDialogData d;
    d.valueD0 = 5.0;
    int i = 0;
    for (const double v : d1) {
        d.passD1[i] = v;
        d.passAlf[i] = dies.alf;
        d.passL2[i] = dies.l2;
        d.passV1[i] = dies.v1;
        d.passFtr[i++] = dies.ftr;
    }
    calc->materialIndex = 1;
    vardlen::HeadlessWindow window;
    vardlen::TransferDialogData(*calc, d, window);
    ASSERT_TRUE(calc->currentMaterial.lastError.empty()) << calc->currentMaterial.lastError;
    calc->documentPath = path;
    ASSERT_EQ(calc->WriteDocument(), 1) << calc->lastError;
}

// The rows of the table that `vardlen ROUTE --calc` prints, run in a folder of
// its own beside the test's: per pass its number (with a mark, if any) and
// EL, Px, Tsr, Py, Sy and Rm as printed.
std::vector<QStringList> batch_table(const QString& route)
{
    QDir here = QDir::current();
    here.mkdir("batch");
    QFile::copy("material.reo", "batch/material.reo");
    QFile::copy(route, "batch/" + route);
    QProcess run;
    run.setWorkingDirectory(here.filePath("batch"));
    run.start(QStringLiteral(VARDLEN_PROGRAM), {route, "--calc"});
    EXPECT_TRUE(run.waitForFinished(600000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    std::vector<QStringList> rows;
    bool in_table = false;
    for (const QString& line : QString::fromUtf8(run.readAllStandardOutput()).split('\n')) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (in_table && words.size() < 7)
            break;
        if (in_table) {
            // The six values end the row; the words before them name the pass.
            QStringList row{words.mid(0, words.size() - 6).join(' ')};
            row << words.mid(words.size() - 6);
            rows.push_back(row);
        }
        in_table = in_table || (!words.isEmpty() && words[0] == "No" && words.contains("Px,N"));
    }
    return rows;
}

// The lines of the last calculation in the dialog's results list (the
// newest on top) are the rows of the batch run's table.
void expect_listed_as_in_the_batch(const CDrawingParamsDlg& dialog, const std::vector<QStringList>& batch)
{
    auto* list = dialog.resultsList();
    ASSERT_GE(list->item_count(), static_cast<int>(batch.size()));
    for (int i = 0; i < static_cast<int>(batch.size()); ++i) {
        // The batch prints EL with four decimals.
        EXPECT_EQ(list->item_text(i, 0).toStdString(), batch[i][0].toStdString()) << "pass " << i + 1;
        EXPECT_EQ(QString::asprintf("%.4f", dialog.resultColumns[vardlen::kColumnElongation][i]).toStdString(),
                  batch[i][1].toStdString())
            << "pass " << i + 1;
        for (int c = 2; c < 7; ++c)
            EXPECT_EQ(list->item_text(i, c).trimmed().toStdString(), batch[i][c].toStdString())
                << "pass " << i + 1 << " column " << c;
    }
}

}  // namespace

TEST_F(MainDialog, CalcAfterOpenGivesTheBatchRunsTableWhateverCameBefore)
{
    // Route A (die angle 6 degrees, L2 1 mm, V1 1, friction 0.05) and route B
    // differ in every value of the pass table that Calc takes, so that one
    // of A's left in the dialog changes B's figures.
    ASSERT_TRUE(QFile::copy(QStringLiteral(EXAMPLES_DIR "/wire-5-pass.mvp"), "a.mvp"));
    save_route("b.mvp", {4.3968, 3.8664}, {.alf = 7.0, .l2 = 0.8, .v1 = 1.5, .ftr = 0.08});
    const std::vector<QStringList> batch = batch_table("b.mvp");
    ASSERT_EQ(batch.size(), 2u);

    // The route before, calculated or with new tool parameters, is given up.
    const auto open = [&](const QString& name) { click_discarding(CDrawingParamsDlg::kIdOpen, name); };
    // The tool parameters of pass 2, left with Cancel or with OK after a new
    // die temperature and a bearing angle, which no document holds.
    const auto tool_parameters_of_pass_2 = [&](bool ok) {
        ModalHandler tools([&](QWidget* w) {
            auto* dialog = dynamic_cast<CToolParamsDlg*>(w);
            ASSERT_NE(dialog, nullptr);
            if (ok) {
                dialog->set_text(CToolParamsDlg::kIdDieTemperature, "200");
                dialog->set_text(CToolParamsDlg::kIdBeta, "2");
            }
            QTest::mouseClick(dialog->item(ok ? CToolParamsDlg::kIdOk : CToolParamsDlg::kIdCancel),
                              Qt::LeftButton);
        });
        click(CDrawingParamsDlg::kRows[1].tool);
        ASSERT_EQ(tools.handled(), 1);
    };
    const auto calc_gives_the_batch_table = [&](const char* what) {
        SCOPED_TRACE(what);
        MessageRecorder recorder;  // a pass that did not converge is reported here
        click(CDrawingParamsDlg::kIdCalc);
        expect_listed_as_in_the_batch(*dialog, batch);
        // The batch run takes the document's values through the same path as
        // Open: that B's own dies were computed is seen here, not in the table.
        for (int i = 0; i < 2; ++i) {
            const vardlen::PassData& p = calc().passes[i];
            EXPECT_DOUBLE_EQ(p.dieAngle * vardlen::kRadiansToDegrees, 7.0) << "pass " << i + 1;
            EXPECT_EQ(p.bearingLength, 0.8) << "pass " << i + 1;
            EXPECT_EQ(p.drawingSpeed, 1.5) << "pass " << i + 1;
            EXPECT_EQ(p.friction, 0.08) << "pass " << i + 1;
        }
    };

    open("a.mvp");
    tool_parameters_of_pass_2(false);
    open("b.mvp");
    calc_gives_the_batch_table("A, T 2 cancelled, B");

    open("a.mvp");
    tool_parameters_of_pass_2(true);
    EXPECT_EQ(calc().passes[1].dieTemperature, 200.0);
    EXPECT_NE(calc().passes[1].bearingAngle, 0.0);
    open("b.mvp");
    calc_gives_the_batch_table("A, T 2 with a new die temperature and Beta, B");

    // A document cut short is refused: the path, the title, the pass table
    // and the results stay B's ...
    std::filesystem::copy_file("b.mvp", "cut.mvp");
    std::filesystem::resize_file("cut.mvp", 4000);
    const QString path = text(CDrawingParamsDlg::kIdPath);
    const QString title = dialog->windowTitle();
    const QString last_d1 = text(CDrawingParamsDlg::kRows[1].d1);
    const QString px = dialog->resultsList()->item_text(1, 2);
    {
        QStringList messages;
        click_discarding(CDrawingParamsDlg::kIdOpen, "cut.mvp", &messages);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("cut.mvp")) << messages[0].toStdString();
    }
    EXPECT_TRUE(path.endsWith("b.mvp")) << path.toStdString();
    EXPECT_EQ(text(CDrawingParamsDlg::kIdPath), path);
    EXPECT_EQ(QString::fromStdString(calc().documentPath), path);
    EXPECT_EQ(dialog->windowTitle(), title);
    EXPECT_EQ(text(CDrawingParamsDlg::kRows[1].d1), last_d1);
    EXPECT_EQ(dialog->resultsList()->item_text(1, 2), px);

    // ... and "Save" writes B's document, not the damaged one.
    ASSERT_TRUE(QFile::remove("b.mvp"));
    click(CDrawingParamsDlg::kIdSave);
    EXPECT_EQ(QFileInfo("b.mvp").size(), 8010);
    EXPECT_EQ(QFileInfo("cut.mvp").size(), 4000);
    vardlen::PassCalculation saved;
    ASSERT_EQ(vardlen::OpenRouteDocument(saved, "b.mvp"), 1);
    EXPECT_EQ(saved.passes[1].exitDiameter, 3.8664);
    EXPECT_EQ(saved.passes[2].exitDiameter, 0.0);
}

// "T1" and "T2" closed with OK store the tool parameters' L1a and L2a of the
// passes as they stand; then Alf of pass 1 and D1 of pass 2 change.  "Calc"
// computes the dies as they now are, so the figures it shows are those of
// the batch run of the route saved after it.  An edit after the calculation
// takes the results of its pass and of the passes after it away, from the
// list and from the document saved then.
TEST_F(MainDialog, ToolParametersThenAnEditGiveTheBatchRunsFiguresOfTheSavedRoute)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    save_route("two.mvp", {4.5, 4.05});
    {
        ModalHandler chooser([](QWidget* w) { choose_file(w, "two.mvp"); });
        click(CDrawingParamsDlg::kIdOpen);
    }
    for (int pass = 0; pass < 2; ++pass) {
        ModalHandler ok([](QWidget* w) {
            auto* tools = dynamic_cast<CToolParamsDlg*>(w);
            ASSERT_NE(tools, nullptr);
            QTest::mouseClick(tools->item(CToolParamsDlg::kIdOk), Qt::LeftButton);
        });
        click(rows[pass].tool);
        ASSERT_EQ(ok.handled(), 1);
    }
    type(rows[0].alf, "10");
    type(rows[1].d1, "4.2");
    {
        MessageRecorder recorder;  // a pass that did not converge is reported here
        click(CDrawingParamsDlg::kIdCalc);
    }
    {
        ModalHandler chooser([](QWidget* w) { choose_file(w, "saved.mvp"); });
        click(CDrawingParamsDlg::kIdSaveAs);
    }
    const std::vector<QStringList> batch = batch_table("saved.mvp");
    ASSERT_EQ(batch.size(), 2u);
    expect_listed_as_in_the_batch(*dialog, batch);
    const vardlen::PassResults first = calc().results[0];
    EXPECT_GT(first.drawingForce, 0.0);

    // L2 of pass 2 changed: its line keeps no figure, and Save keeps none.
    type(rows[1].l2, "1.5");
    auto* list = dialog->resultsList();
    EXPECT_EQ(list->item_text(0, 4).trimmed().toStdString(), batch[0][4].toStdString());
    EXPECT_EQ(list->item_text(1, 0), "2 not calculated");
    for (int c = 1; c < 7; ++c)
        EXPECT_EQ(list->item_text(1, c), "") << c;
    EXPECT_FALSE(dialog->is_enabled(rows[1].viewer));
    click(CDrawingParamsDlg::kIdSave);
    const auto saved = std::make_unique<vardlen::PassCalculation>();
    ASSERT_EQ(vardlen::OpenRouteDocument(*saved, "saved.mvp"), 1);
    EXPECT_EQ(saved->passes[1].bearingLength, 1.5);
    EXPECT_EQ(saved->results[0].drawingForce, first.drawingForce);
    EXPECT_EQ(saved->results[0].radialForce, first.radialForce);
    for (const double v : {saved->results[1].radialForce, saved->results[1].contactStress,
                           saved->results[1].drawingForce, saved->results[1].drawingStress,
                           saved->results[1].strength, saved->results[1].meanExitTemperature})
        EXPECT_EQ(v, 0.0);
}
