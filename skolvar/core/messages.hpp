// Messages of the viewer's plain parts to the user.  The program routes them
// to its message boxes; until it does, they go to standard error.
#pragma once

#include <functional>
#include <string>

namespace skolvar {

using MessageHandler = std::function<void(const std::string&)>;

// Installs the handler and returns the previous one.
MessageHandler set_message_handler(MessageHandler handler);
void show_message(const std::string& text);

}  // namespace skolvar
