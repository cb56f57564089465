/*
 * Shows modal warning and save-question boxes, each blocking in exec() until it is closed. The
 * question's answer is translated into SaveChoice, so callers handle no Qt button codes.
 */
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

SaveChoice ask_to_save(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // Whatever is not an explicit Save or Discard counts as cancel.
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::save;
    case QMessageBox::Discard: return SaveChoice::discard;
    default: return SaveChoice::cancel;
    }
}

}  // namespace platform
