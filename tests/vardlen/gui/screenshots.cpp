// Pictures of the drawing application for the documentation.
//
//   vardlen_screenshots OUTPUT_DIR EXAMPLES_DIR
//
// Works in a fresh temporary folder with the example material database and
// route: opens the route through "Open" (or types a five-pass route when there
// is no example route), runs "Calc", shows the chart of the radial die force
// Px, and takes a picture of the main dialog ("vardlen-main.png") with the
// document field naming the route within the working folder, so that no
// folder of the machine that took the picture shows, and one of the pass
// table with the chart ("vardlen-px-chart.png"); then opens the tool
// parameters of pass 2 and takes a picture of that dialog
// ("vardlen-tool-parameters.png").  Runs on any Qt platform; scripts/screenshots
// runs it under Xvfb.
#include "qt_support.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/gui/CDrawingParamsDlg.hpp"
#include "vardlen/gui/CToolParamsDlg.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <memory>

namespace {

// The rows of the pass table in the picture of the chart: the five passes of
// the route and a few empty rows after them.
constexpr int kPassRowsShown = 8;

bool save(QWidget* window, const QString& file, const QRect& part = QRect(QPoint(0, 0), QSize(-1, -1)))
{
    gui_test::settle();
    const QPixmap picture = window->grab(part);
    if (!picture.save(file)) {
        std::fprintf(stderr, "vardlen_screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s (%d x %d)\n", qPrintable(file), picture.width(), picture.height());
    return true;
}

void type(vardlen::CDrawingParamsDlg& dialog, int id, const char* text)
{
    auto* edit = dialog.item_as<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vardlen"));
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 3) {
        std::fputs("usage: vardlen_screenshots OUTPUT_DIR EXAMPLES_DIR\n", stderr);
        return 2;
    }
    const QDir output(QDir(argv[1]).absolutePath());
    const QDir examples(QDir(argv[2]).absolutePath());
    QTemporaryDir work;
    const QDir scratch(work.path());
    if (!work.isValid() || !QDir::setCurrent(scratch.path()) ||
        !QFile::copy(examples.filePath("material.reo"), "material.reo")) {
        std::fputs("vardlen_screenshots: cannot set up the working folder\n", stderr);
        return 1;
    }
    const QString route = scratch.filePath("wire-5-pass.mvp");
    QFile::copy(examples.filePath("wire-5-pass.mvp"), route);

    const auto calculation = std::make_unique<vardlen::PassCalculation>();
    vardlen::CDrawingParamsDlg dialog(*calculation);
    dialog.create();
    dialog.show();
    gui_test::settle();
    {
        gui_test::ModalHandler open([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                std::fprintf(stderr, "vardlen_screenshots: %s\n", qPrintable(box->text()));
                box->accept();
                return;
            }
            auto* files = qobject_cast<QFileDialog*>(w);
            if (!files)
                return;
            files->findChild<QLineEdit*>("fileNameEdit")->setText(route);
            static_cast<QDialog*>(files)->accept();
        });
        if (QFile::exists(route)) {
            dialog.item_as<QPushButton>(vardlen::CDrawingParamsDlg::kIdOpen)->click();
        } else {
            // No example route: a five-pass wire route typed in.
            type(dialog, vardlen::CDrawingParamsDlg::kIdD0, "5");
            const char* d1[] = {"4.5", "4.05", "3.65", "3.3", "3"};
            for (int r = 0; r < 5; ++r)
                type(dialog, vardlen::CDrawingParamsDlg::kRows[r].d1, d1[r]);
        }
        dialog.item_as<QPushButton>(vardlen::CDrawingParamsDlg::kIdCalc)->click();
        // The document as it is named within the working folder.
        dialog.item_as<QLineEdit>(vardlen::CDrawingParamsDlg::kIdPath)->setText(QFileInfo(route).fileName());
        dialog.showNormal();
        dialog.item_as<QPushButton>(vardlen::CDrawingParamsDlg::kIdChartPx)->click();
    }
    bool ok = save(&dialog, output.filePath("vardlen-main.png"));
    // The pass table from its column heads and scale down to the last row.
    using Dlg = vardlen::CDrawingParamsDlg;
    const QRect table = dialog.item(Dlg::kIdScaleMiddle)->geometry()
                            .united(dialog.item(Dlg::kRows[0].d1)->geometry())
                            .united(dialog.item(Dlg::kRows[kPassRowsShown - 1].bar)->geometry())
                            .adjusted(-8, -18, 6, 2);
    ok = save(&dialog, output.filePath("vardlen-px-chart.png"), table) && ok;

    gui_test::ModalHandler tool([&](QWidget* w) {
        auto* tools = dynamic_cast<vardlen::CToolParamsDlg*>(w);
        if (!tools)
            return;
        ok = save(tools, output.filePath("vardlen-tool-parameters.png")) && ok;
        tools->OnCancel();
    });
    dialog.item_as<QPushButton>(vardlen::CDrawingParamsDlg::kRows[1].tool)->click();

    QDir::setCurrent(QDir::tempPath());
    return ok ? 0 : 1;
}
