// The contour mesher and the pass solver are not in their libraries yet; the
// core's tests run with stand-ins and stop here if they reach a real one.
#include "platform/fatal.hpp"

extern "C" {
int RINVOLA(int*) { platform::fatal_stop("RINVOLA is not built yet"); }
int TOLVEX(int*) { platform::fatal_stop("TOLVEX is not built yet"); }
int TOLVEXGRN(int*) { platform::fatal_stop("TOLVEXGRN is not built yet"); }
}
