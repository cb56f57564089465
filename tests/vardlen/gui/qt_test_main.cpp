// Test main of the dialog tests: one QApplication on Qt's offscreen platform
// (no display is ever needed), numbers in the C locale.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vardlen"));
    std::setlocale(LC_NUMERIC, "C");
    // A modal window that nothing closes would hang the test: after ten
    // seconds it is closed and the test fails, naming it.
    QPointer<QWidget> open;
    int polls = 0;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != open) {
            open = modal;
            polls = 0;
            return;
        }
        if (!modal || ++polls < 200)
            return;
        const auto* box = qobject_cast<QMessageBox*>(modal);
        ADD_FAILURE() << "a modal window stayed open: " << modal->windowTitle().toStdString()
                      << (box ? " - " + box->text().toStdString() : std::string());
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    watchdog.start(50);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
