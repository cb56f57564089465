// Takes a picture of the viewer for the documentation: it starts the viewer in
// the current directory (which holds "visual.tmp"), colours the workpiece by a
// function, opens the legend, and saves the whole screen.
//
//   skolvar_screenshot <picture.png> [function] [keys...]
//
// The keys are key codes of the viewer (for example 52 hides the lower tool),
// pressed in order before the picture is taken.
#include "skolvar/key_codes.hpp"
#include "skolvar/main_frame.hpp"
#include "skolvar/skolvar_app.hpp"
#include "skolvar/skolvar_view.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: skolvar_screenshot <picture.png> [function] [key codes...]\n");
        return 2;
    }
    skolvar::CSkolvarApp viewer;
    if (!viewer.InitInstance({}))
        return 1;
    settle(1500);
    skolvar::CMainFrame* frame = viewer.MainFrame();
    for (int i = 3; i < args.size(); ++i) {
        const auto [key, modifiers] = skolvar::qt_key(args[i].toInt());
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(viewer.View(), &press);
    }
    if (args.size() > 2) {
        QComboBox* list = frame->FunctionList();
        const int position = list->findText(args[2]);
        if (position < 0) {
            std::fprintf(stderr, "skolvar_screenshot: no function %s\n", qPrintable(args[2]));
            return 1;
        }
        list->setCurrentIndex(position);
        emit list->activated(position);
        frame->findChild<QCheckBox*>(QString::number(1002))->click();
    }
    settle(1500);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!picture.save(args[1])) {
        std::fprintf(stderr, "skolvar_screenshot: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    viewer.ExitInstance();
    return 0;
}
