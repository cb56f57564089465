// The diagnostic trace of the host-side libraries.
//
// The storage and proxy libraries report what a caller cannot see from their
// results (a file that cannot be opened, a call made in the wrong state, a
// call without a host document) as trace lines.  Every such text goes to the
// one sink here, the standard error stream, as one line: a text that does not
// end in a line feed gets one.  Tests capture the stream.
#pragma once

#include <string_view>

namespace platform {

void trace(std::string_view text);

}  // namespace platform
