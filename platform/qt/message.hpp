// Message boxes of the dialogs.
#pragma once

#include <QString>

class QWidget;

namespace platform {

// Shows `text` in a modal message box with an exclamation icon and an "OK"
// button, titled with the application's name, and waits until it is closed.
void message_box(QWidget* parent, const QString& text);

// What the user chose when asked whether to save work before it is given up.
enum class SaveChoice { save, discard, cancel };

// Shows `text` in a modal question box with the buttons "Save", "Discard" and
// "Cancel", titled with the application's name; Escape and closing the box
// are Cancel.
SaveChoice ask_to_save(QWidget* parent, const QString& text);

}  // namespace platform
