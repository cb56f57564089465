/*
 * Sends library calls through one shared table that chooses between a direct call and a child
 * process, and turns a child's failure into a message.
 */
#include "vardlen/core/library_entries.hpp"

#include "platform/child_process.hpp"

#include <cstdio>

namespace vardlen {

LibraryEntries linked_library_entries()
{
    // inChildProcess is not listed, so it keeps its default of true.
    return LibraryEntries{&kalvix::contour::RINVOLA, &kalvix::contour::RINVOLA_GRADED, &::TOLVEX, &::TOLVEXGRN};
}

LibraryEntries& library_entries()
{
    static LibraryEntries entries = linked_library_entries();
    return entries;
}

std::string call_library(const std::string& routine, const std::function<void()>& call)
{
    if (!library_entries().inChildProcess) {
        call();
        return {};
    }
    const platform::ChildOutcome child = platform::run_in_child_process(call);
    if (child.ok()) {
        std::fputs(child.error.c_str(), stderr);
        return {};
    }
    std::string text = child.error;
    // A text of nothing but blanks and line breaks ends up empty and counts as no text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (child.started && child.signal == 0 && !text.empty())
        return routine + " stopped: " + text;
    return routine + " " + child.how_it_ended() + (text.empty() ? "" : ": " + text);
}

}  // namespace vardlen
