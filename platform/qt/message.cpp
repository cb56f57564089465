#include "platform/qt/message.hpp"

#include <QApplication>
#include <QMessageBox>

namespace platform {

void message_box(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace platform
