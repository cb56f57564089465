/*
 * Holds the single ViewerState of the process, built on first use.
 */
#include "skolvar/viewer_state.hpp"

namespace skolvar {

ViewerState& viewer_state()
{
    static ViewerState state;
    return state;
}

}  // namespace skolvar
