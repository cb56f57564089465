// Message boxes of the dialogs.
#pragma once

#include <QString>

class QWidget;

namespace platform {

// Shows `text` in a modal message box with an exclamation icon and an "OK"
// button, titled with the application's name, and waits until it is closed.
void message_box(QWidget* parent, const QString& text);

}  // namespace platform
