// State the viewer keeps for the whole process rather than per view: whether
// the scene was built, the axis triad's fixed size, the navigation toggles, the
// popup menu's last item, the record toggle with the latest recorded event, and
// whether the legend was placed.  Tests reset it between cases.
#pragma once

#include "skolvar/core/view_recording.hpp"

namespace skolvar {

struct ViewerState {
    bool first_activation_done = false;

    bool triad_first_drawing = true;
    int triad_length = 0;  // pixels, fixed by the first drawing

    bool fill = false;       // wire-frame device quality
    bool tool_wire = false;  // wire-frame copies on the tools
    int transparency = 10;   // 0 .. 10, index into the tool alphas
    int latest_popup_item = 0;

    bool record_toggle = false;
    LatestEvent latest_event;

    bool legend_placed = false;

    void reset() { *this = ViewerState(); }
};

ViewerState& viewer_state();

}  // namespace skolvar
