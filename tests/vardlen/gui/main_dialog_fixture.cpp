/*
 * Builds a new main dialog for each test in a scratch folder and works it with simulated keys and
 * clicks. The dialog is constructed on the calculation object, so it is made after that object and
 * dropped before it. Typing needs the dialog shown and active, which its creation waits for.
 * Routes are written through a separate calculation object and leave the one on screen alone.
 */
#include "main_dialog_fixture.hpp"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>

void MainDialog::SetUp()
{
    // Comes first, because the copy below uses a relative name and has to land in the scratch
    // folder.
    scratch = std::make_unique<testing_support::ScratchDir>();
    ASSERT_TRUE(QFile::copy(QStringLiteral(EXAMPLES_DIR "/material.reo"), "material.reo"));
    calculation = std::make_unique<vardlen::PassCalculation>();
    recreate_dialog();
}

void MainDialog::TearDown()
{
    dialog.reset();
    calculation.reset();
    scratch.reset();
}

void MainDialog::recreate_dialog()
{
    // The old dialog goes first; otherwise both would exist while the new one is constructed.
    dialog.reset();
    dialog = std::make_unique<vardlen::CDrawingParamsDlg>(*calculation);
    dialog->create();
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
}

void MainDialog::reset_calculation()
{
    // No dialog exists after this, so recreate_dialog() must run before text(), click() or type()
    // is used.
    dialog.reset();
    calculation = std::make_unique<vardlen::PassCalculation>();
}

void MainDialog::type(int id, const QString& value)
{
    auto* edit = dialog->item_as<QLineEdit>(id);
    ASSERT_NE(edit, nullptr) << id;
    ASSERT_TRUE(edit->isEnabled()) << id;
    edit->setFocus(Qt::TabFocusReason);
    // With everything selected, the first key replaces the old text. An empty value sends no key,
    // hence the Delete.
    edit->selectAll();
    if (value.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, value);
}

void MainDialog::click(int id)
{
    QWidget* w = dialog->item(id);
    ASSERT_NE(w, nullptr) << id;
    QTest::mouseClick(w, Qt::LeftButton);
}

int MainDialog::bar(int row) const
{
    // Rows count from 1: row 1 is kRows[0].
    return dialog->item_as<QProgressBar>(vardlen::CDrawingParamsDlg::kRows[row - 1].bar)->value();
}

void MainDialog::open_rows(double d0, std::initializer_list<double> d1)
{
    type(vardlen::CDrawingParamsDlg::kIdD0, QString::number(d0));
    int row = 0;
    // Goes from the top down, since type() fails on a field that is disabled when its turn comes.
    // QString::number keeps six significant digits.
    for (double d : d1)
        type(vardlen::CDrawingParamsDlg::kRows[row++].d1, QString::number(d));
}

void MainDialog::write_route(const char* path, std::initializer_list<double> d1)
{
    auto calc = std::make_unique<vardlen::PassCalculation>();
    int i = 0;
    for (double d : d1)
        calc->passes[i++].exitDiameter = d;
    for (int k = 0; k < 20; ++k) {
        calc->passes[k].friction = 0.01 * (k + 1);
        calc->passes[k].drawingSpeed = 1.0;
        calc->passes[k].bearingLength = 1.0;
    }
    calc->passes[1].dieAngle = 6.0 * vardlen::kDegreesToRadians;
    calc->passes[2].dieAngle = 12.0 * vardlen::kDegreesToRadians;
    calc->initialDiameter = 11.0;
    calc->materialIndex = 1;
    calc->passes[0].elongation = 1.21;
    calc->results[3].drawingForce = 400.0;
    calc->documentPath = path;
    ASSERT_EQ(calc->WriteDocument(), 1);
}

void MainDialog::choose_file(QWidget* w, const QString& name)
{
    auto* files = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(files, nullptr);
    auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    files->setDirectory(QDir::currentPath());
    edit->setText(name);
    static_cast<QDialog*>(files)->accept();
}

int MainDialog::click_discarding(int id, const QString& file, QStringList* messages)
{
    int questions = 0;
    // Must be in place before the click, which may not return until the windows it opens are
    // closed.
    gui_test::ModalHandler user([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // Only the question about saving is expected to have a Discard button; other boxes are
            // messages and are closed with Ok.
            if (QAbstractButton* discard = box->button(QMessageBox::Discard)) {
                ++questions;
                return discard->click();
            }
            if (messages)
                *messages << box->text();
            return box->button(QMessageBox::Ok)->click();
        }
        choose_file(w, file);
    });
    click(id);
    return questions;
}
