// vardlen: the drawing route application.
//
//   vardlen                    the dialog "Calculation of drawing parameters"
//   vardlen ROUTE.mvp --calc   the batch run of a route, without a window
//   vardlen --help             the usage, without a window
//
// Both work in the current directory: "material.reo" is read from there and
// the calculation writes its files there.
#include "vardlen/core/batch_run.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/gui/CDrawingApp.hpp"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    if (vardlen::IsHelpRequest(argc, argv)) {
        vardlen::PrintHelp();
        return 0;
    }
    if (vardlen::IsBatchRun(argc, argv)) {
        const auto calculation = std::make_unique<vardlen::PassCalculation>();
        return vardlen::RunBatchCalculation(*calculation, argc, argv);
    }
    QApplication application(argc, argv);
    vardlen::CDrawingApp app;
    app.InitInstance();
    return 0;
}
