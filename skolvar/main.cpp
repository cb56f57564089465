// skolvar: shows the workpiece, die and material-line grid of one drawing pass
// in 3D, from "visual.tmp" in the current directory or a viewer mesh file
// opened by the user.
#include "skolvar/skolvar_app.hpp"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {
skolvar::CSkolvarApp theApp;

constexpr const char* kHelp =
    "usage: skolvar [DOCUMENT]\n"
    "       skolvar --help    this text\n"
    "\n"
    "Shows one drawing pass in 3D, in a window: the workpiece, the die and the\n"
    "material-line grid, the workpiece coloured by a result function.\n"
    "Reads   \"visual.tmp\" from the current folder at start (vardlen writes it for\n"
    "        \"3D k\"), any other viewer file (\"visual_1.tmp\" onwards,\n"
    "        \"vis_gr_50.tmp\" .. \"vis_gr_175.tmp\") through File > Open, the\n"
    "        function names from \"funcname.dat\" in the current folder when there,\n"
    "        recorded views (*.svf) from the macro bar.\n"
    "Writes  recorded views (*.svf) from the macro bar.\n"
    "DOCUMENT, when given, must be a file that can be opened; it names the window.\n";

// Whether the command line asks for the usage; answered without a display.
bool help_requested(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0)
            return true;
    return false;
}
}  // namespace

int main(int argc, char** argv)
{
    if (help_requested(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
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
