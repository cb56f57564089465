// The pass solver is not in its library yet; the core's tests run with a
// stand-in and stop here if they reach the real one.
#include "platform/fatal.hpp"

extern "C" {
int TOLVEX(int*) { platform::fatal_stop("TOLVEX is not built yet"); }
int TOLVEXGRN(int*) { platform::fatal_stop("TOLVEXGRN is not built yet"); }
}
