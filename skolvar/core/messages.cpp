/*
 * Keeps one handler for the whole program in a function-local static, so it exists by the first
 * message; installing an empty handler silences messages.
 */
#include "skolvar/core/messages.hpp"

#include <cstdio>

namespace skolvar {

namespace {
MessageHandler& handler()
{
    static MessageHandler h = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    return h;
}
}  // namespace

MessageHandler set_message_handler(MessageHandler h)
{
    MessageHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

void show_message(const std::string& text)
{
    if (handler())
        handler()(text);
}

}  // namespace skolvar
