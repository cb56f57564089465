// skolvar: shows the workpiece, die and material-line grid of one drawing pass
// in 3D, from "visual.tmp" in the current directory or a viewer mesh file
// opened by the user.
#include "skolvar/skolvar_app.hpp"

#include <QApplication>

namespace {
skolvar::CSkolvarApp theApp;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("skolvar");
    if (!theApp.InitInstance(QApplication::arguments().mid(1))) {
        theApp.ExitInstance();
        return 1;
    }
    const int status = QApplication::exec();
    theApp.ExitInstance();
    return status;
}
