// The user's route is never lost, and never shown or saved with results that
// do not belong to it: on the real main dialog, without calculating (the
// results come from a document).  An edit takes the results of its pass and
// of the passes after it away; Escape keeps a route with unsaved changes;
// closing the window, "Open" and "Optimisation D1" ask before they give it
// up; "Save as" asks before it replaces a file; a Save that fails leaves the
// earlier document whole.
#include "main_dialog_fixture.hpp"

#include "support/file_size_limit.hpp"
#include "vardlen/core/route_commands.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using gui_test::MessageRecorder;
using gui_test::ModalHandler;
using testing_support::read_bytes;
using vardlen::CDrawingParamsDlg;
using vardlen::PassCalculation;

namespace {

std::vector<std::string> files_here()
{
    std::vector<std::string> names;
    for (const QString& name : QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

// A calculated route: D0 10 drawn to 9, 8 and 7 mm with the results of pass
// k (1-based) Px = -1000 k, Py = 500 k.
void write_calculated_route(const char* path)
{
    const auto calc = std::make_unique<PassCalculation>();
    calc->initialDiameter = 10.0;
    for (int i = 0; i < 3; ++i) {
        vardlen::PassData& p = calc->passes[i];
        p.entryDiameter = 10.0 - i;
        p.exitDiameter = 9.0 - i;
        p.elongation = (p.entryDiameter / p.exitDiameter) * (p.entryDiameter / p.exitDiameter);
        p.dieAngle = 6.0 * vardlen::kDegreesToRadians;
        p.bearingLength = p.drawingSpeed = 1.0;
        p.friction = 0.05;
        vardlen::PassResults& r = calc->results[i];
        r.radialForce = -1000.0 * (i + 1);
        r.contactStress = -100.0;
        r.drawingForce = 500.0 * (i + 1);
        r.drawingStress = 10.0 * (i + 1);
        r.strength = 300.0;
        r.meanExitTemperature = 60.0;
    }
    calc->documentPath = path;
    ASSERT_EQ(calc->WriteDocument(), 1);
}

std::unique_ptr<PassCalculation> read_route(const char* path)
{
    auto calc = std::make_unique<PassCalculation>();
    EXPECT_EQ(vardlen::OpenRouteDocument(*calc, path), 1) << calc->lastError;
    return calc;
}

}  // namespace

// The main dialog with a user who presses a button and answers what comes:
// the question whether to save the route with `answer`, a message with OK, a
// file dialog with `file` (cancelled when empty).  What was shown is kept.
class UnsavedRoute : public MainDialog {
protected:
    void press(int id, QMessageBox::StandardButton answer, const QString& file = {})
    {
        ModalHandler user([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                const bool question = box->button(QMessageBox::Discard) != nullptr;
                (question ? questions : messages) << box->text();
                box->button(question ? answer : QMessageBox::Ok)->click();
                return;
            }
            ASSERT_NE(qobject_cast<QFileDialog*>(w), nullptr);
            ++fileDialogs;
            if (file.isEmpty())
                static_cast<QDialog*>(w)->reject();
            else
                choose_file(w, file);
        });
        click(id);
    }

    QStringList questions, messages;
    int fileDialogs = 0;
};

TEST_F(MainDialog, AnEditTakesTheResultsOfItsPassAndThoseAfterItAway)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    write_calculated_route("route.mvp");
    {
        ModalHandler chooser([](QWidget* w) { choose_file(w, "route.mvp"); });
        click(CDrawingParamsDlg::kIdOpen);
    }
    // The list shows the document's results, not those of the route before.
    auto* list = dialog->resultsList();
    ASSERT_EQ(list->item_count(), 3);
    EXPECT_EQ(list->item_text(1, 0), "2");
    EXPECT_EQ(list->item_text(1, 2), "-2000.0");
    EXPECT_FALSE(dialog->HasUnsavedChanges());
    click(CDrawingParamsDlg::kIdChartPx);
    EXPECT_EQ(bar(3), 50);
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleRight), "-3000");

    // The speed of pass 2 typed: passes 2 and 3 have no results until the
    // next Calc, in the list, the chart and its cells.  The text being typed
    // is not touched.
    type(rows[1].v1, "2.5");
    EXPECT_EQ(text(rows[1].v1), "2.5");
    EXPECT_TRUE(dialog->HasUnsavedChanges());
    EXPECT_EQ(list->item_text(0, 0), "1");
    EXPECT_EQ(list->item_text(0, 2), "-1000.0");
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(list->item_text(i, 0), QStringLiteral("%1 not calculated").arg(i + 1));
        for (int c = 1; c < 7; ++c)
            EXPECT_EQ(list->item_text(i, c), "") << "pass " << i + 1 << " column " << c;
        EXPECT_EQ(bar(i + 1), 0) << "pass " << i + 1;
        EXPECT_EQ(text(rows[i].el), "0") << "pass " << i + 1;
    }
    EXPECT_EQ(bar(1), 50);
    EXPECT_EQ(text(CDrawingParamsDlg::kIdScaleRight), "-1000");
    EXPECT_EQ(text(rows[0].el), "-1000");

    // Saved now, the document holds the new speed and no result of passes 2
    // and 3.
    click(CDrawingParamsDlg::kIdSave);
    EXPECT_FALSE(dialog->HasUnsavedChanges());
    const auto saved = read_route("route.mvp");
    EXPECT_EQ(saved->passes[1].drawingSpeed, 2.5);
    EXPECT_EQ(saved->results[0].radialForce, -1000.0);
    EXPECT_EQ(saved->results[0].drawingForce, 500.0);
    for (int i = 1; i < 3; ++i)
        for (const double v : {saved->results[i].radialForce, saved->results[i].contactStress,
                               saved->results[i].drawingForce, saved->results[i].drawingStress,
                               saved->results[i].strength, saved->results[i].meanExitTemperature})
            EXPECT_EQ(v, 0.0) << "pass " << i + 1;
}

TEST_F(MainDialog, SaveAsAsksBeforeItReplacesAFile)
{
    write_calculated_route("other.mvp");
    const std::string before = read_bytes("other.mvp");
    open_rows(5.0, {4.5});
    QStringList questions;
    const auto save_as_onto_other = [&](QMessageBox::StandardButton answer) {
        ModalHandler user([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                questions << box->text();
                box->button(answer)->click();
                return;
            }
            choose_file(w, "other.mvp");
            // Told not to replace the file, the file dialog waits for another
            // name: the user gives up.
            if (w->isVisible())
                static_cast<QDialog*>(w)->reject();
        });
        click(CDrawingParamsDlg::kIdSaveAs);
    };

    save_as_onto_other(QMessageBox::No);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("other.mvp already exists.")) << questions[0].toStdString();
    EXPECT_EQ(read_bytes("other.mvp"), before);
    EXPECT_EQ(text(CDrawingParamsDlg::kIdPath), "default.mvp");
    EXPECT_TRUE(dialog->HasUnsavedChanges());

    save_as_onto_other(QMessageBox::Yes);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(read_route("other.mvp")->passes[0].exitDiameter, 4.5);
    EXPECT_TRUE(text(CDrawingParamsDlg::kIdPath).endsWith("other.mvp"));
    EXPECT_FALSE(dialog->HasUnsavedChanges());
}

// The dialog run as the program runs it.
TEST_F(MainDialog, EscapeKeepsAnUnsavedRouteAndClosingAsks)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    QStringList questions;
    auto answer = QMessageBox::Cancel;
    // Runs the dialog until it ends, `user` acting in it; the question on
    // closing gets `answer`.
    const auto run = [&](const std::function<void()>& user) {
        ModalHandler handler([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                questions << box->text();
                box->button(answer)->click();
                return;
            }
            ASSERT_EQ(w, dialog.get());
            QApplication::setActiveWindow(dialog.get());
            user();
        });
        return dialog->DoModal();
    };
    dialog->hide();

    bool kept_after_escape = false;
    bool kept_after_cancel = false;
    EXPECT_EQ(run([&] {
                  open_rows(5.0, {4.5});
                  QTest::keyClick(dialog->item(rows[0].d1), Qt::Key_Escape);
                  kept_after_escape = dialog->isVisible();
                  dialog->close();  // answered Cancel
                  kept_after_cancel = dialog->isVisible();
                  answer = QMessageBox::Save;
                  dialog->close();
              }),
              platform::kIdCancel);
    EXPECT_TRUE(kept_after_escape);
    EXPECT_TRUE(kept_after_cancel);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], "The route has changes that are not saved in default.mvp.\n"
                            "Save them before the program ends?");
    EXPECT_EQ(read_route("default.mvp")->passes[0].exitDiameter, 4.5);

    // Nothing unsaved: Escape ends the program, as ever.
    EXPECT_EQ(run([&] { QTest::keyClick(dialog->item(rows[0].d1), Qt::Key_Escape); }), platform::kIdCancel);
    EXPECT_EQ(questions.size(), 2);

    // A change discarded: the document stays as saved.
    const std::string saved = read_bytes("default.mvp");
    answer = QMessageBox::Discard;
    EXPECT_EQ(run([&] {
                  type(rows[0].l2, "2");
                  dialog->close();
              }),
              platform::kIdCancel);
    EXPECT_EQ(questions.size(), 3);
    EXPECT_EQ(read_bytes("default.mvp"), saved);
}

TEST_F(MainDialog, FailedSaveKeepsTheEarlierDocumentWhole)
{
    open_rows(5.0, {4.5});
    type(CDrawingParamsDlg::kIdPath, "route.mvp");
    click(CDrawingParamsDlg::kIdSave);
    const std::string before = read_bytes("route.mvp");
    ASSERT_EQ(before.size(), 8010u);

    // The disk full: the earlier document stays whole, nothing is left
    // beside it, and the route is still unsaved.
    type(CDrawingParamsDlg::kRows[0].d1, "4.2");
    {
        MessageRecorder recorder;
        testing_support::FileSizeLimit full_disk(4000);
        click(CDrawingParamsDlg::kIdSave);
        ASSERT_EQ(recorder.messages().size(), 1);
        EXPECT_EQ(recorder.messages()[0], "route.mvp: cannot write the file: File too large");
    }
    EXPECT_EQ(read_bytes("route.mvp"), before);
    EXPECT_EQ(files_here(), (std::vector<std::string>{"material.reo", "route.mvp"}));
    EXPECT_TRUE(dialog->HasUnsavedChanges());

    click(CDrawingParamsDlg::kIdSave);
    EXPECT_EQ(read_route("route.mvp")->passes[0].exitDiameter, 4.2);
    EXPECT_FALSE(dialog->HasUnsavedChanges());
}

// "Open" replaces the route on screen: with unsaved changes it asks first,
// before its file dialog.  Cancel keeps the route; Discard goes on, and a
// file dialog cancelled or a document that cannot be read still leave the
// route, unsaved; Save saves first, and a save that fails or is cancelled
// keeps the route and opens nothing.
TEST_F(UnsavedRoute, OpenAsksBeforeItReplacesAnUnsavedRoute)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    write_calculated_route("other.mvp");
    std::filesystem::copy_file("other.mvp", "cut.mvp");
    std::filesystem::resize_file("cut.mvp", 4000);
    open_rows(5.0, {4.5, 4.05});
    const auto typed_route_kept = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(text(CDrawingParamsDlg::kIdD0), "5");
        EXPECT_EQ(text(rows[0].d1), "4.5");
        EXPECT_EQ(text(rows[1].d1), "4.05");
        EXPECT_EQ(calc().passes[1].exitDiameter, 4.05);
        EXPECT_TRUE(dialog->HasUnsavedChanges());
    };

    press(CDrawingParamsDlg::kIdOpen, QMessageBox::Cancel, "other.mvp");
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], "The route has changes that are not saved in default.mvp.\n"
                            "Save them before another route is opened?");
    EXPECT_EQ(fileDialogs, 0);
    typed_route_kept("Cancel");

    press(CDrawingParamsDlg::kIdOpen, QMessageBox::Discard, "");
    EXPECT_EQ(fileDialogs, 1);
    typed_route_kept("Discard, the file dialog cancelled");

    press(CDrawingParamsDlg::kIdOpen, QMessageBox::Discard, "cut.mvp");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("cut.mvp")) << messages[0].toStdString();
    typed_route_kept("Discard, a document cut short");

    {
        testing_support::FileSizeLimit full_disk(4000);
        press(CDrawingParamsDlg::kIdOpen, QMessageBox::Save, "other.mvp");
    }
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], "default.mvp: cannot write the file: File too large");
    EXPECT_EQ(fileDialogs, 2);
    typed_route_kept("Save on a full disk");

    // Without a path, Save asks for a name: cancelled, nothing opens.
    type(CDrawingParamsDlg::kIdPath, "");
    press(CDrawingParamsDlg::kIdOpen, QMessageBox::Save, "");
    EXPECT_EQ(questions.last(), "The route has changes that are not saved.\nSave them before another route is opened?");
    EXPECT_EQ(fileDialogs, 3);
    typed_route_kept("Save as cancelled");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"cut.mvp", "material.reo", "other.mvp"}));

    // Saved, then opened.
    type(CDrawingParamsDlg::kIdPath, "typed.mvp");
    press(CDrawingParamsDlg::kIdOpen, QMessageBox::Save, "other.mvp");
    EXPECT_EQ(questions.size(), 6);
    EXPECT_EQ(read_route("typed.mvp")->passes[1].exitDiameter, 4.05);
    EXPECT_EQ(text(rows[0].d1), "9");
    EXPECT_TRUE(text(CDrawingParamsDlg::kIdPath).endsWith("other.mvp"));
    EXPECT_FALSE(dialog->HasUnsavedChanges());

    // Nothing unsaved: no question.
    press(CDrawingParamsDlg::kIdOpen, QMessageBox::Cancel, "typed.mvp");
    EXPECT_EQ(questions.size(), 6);
    EXPECT_EQ(text(rows[1].d1), "4.05");
}

// "Optimisation D1" rewrites the D1 of the route's rows: with unsaved
// changes it asks first, when a D1 shown would change.
TEST_F(UnsavedRoute, OptimisationAsksBeforeItRewritesAnUnsavedRoute)
{
    const auto& rows = CDrawingParamsDlg::kRows;
    open_rows(5.0, {4.6, 4.05});
    press(CDrawingParamsDlg::kIdOptimiseD1, QMessageBox::Cancel);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], "The route has changes that are not saved in default.mvp.\n"
                            "Save them before Optimisation D1 rewrites the exit diameters D1?");
    EXPECT_EQ(text(rows[0].d1), "4.6");
    EXPECT_FALSE(QFile::exists("default.mvp"));

    press(CDrawingParamsDlg::kIdOptimiseD1, QMessageBox::Save);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(read_route("default.mvp")->passes[0].exitDiameter, 4.6);
    EXPECT_EQ(text(rows[0].d1), "4.5");  // sqrt(5 x 4.05)
    EXPECT_EQ(text(rows[1].d1), "4.05");
    EXPECT_TRUE(dialog->HasUnsavedChanges());

    // Divided again, no D1 changes: nothing to ask.
    press(CDrawingParamsDlg::kIdOptimiseD1, QMessageBox::Cancel);
    EXPECT_EQ(questions.size(), 2);

    // Saved, nothing is lost: nothing to ask.
    type(rows[0].d1, "4.7");
    click(CDrawingParamsDlg::kIdSave);
    press(CDrawingParamsDlg::kIdOptimiseD1, QMessageBox::Cancel);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(text(rows[0].d1), "4.5");
}
