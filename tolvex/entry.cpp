/*
 * Runs a drawing pass or a grain sample as a fixed sequence of steps that hand their results on
 * through the shared module data. The run mode comes first because the reader depends on it, and
 * the elements are renumbered before the boundary records, which refer to elements, are built. The
 * result is written before the arrays are released.
 */
#include "tolvex/entry.hpp"

#include "tolvex/boundary.hpp"
#include "tolvex/element_order.hpp"
#include "tolvex/exchange_file.hpp"
#include "tolvex/iterate.hpp"
#include "tolvex/module_data.hpp"
#include "tolvex/pass_post.hpp"

#include "platform/f32.hpp"

#include <string>

namespace tolvex {

// Needs the frames from BOUND_NODES. A node velocity (3, 4) with normal (0, 1) and tangent (1, 0)
// gives v_normal 4 and v_tangent 3.
void grain_boundary()
{
    ModuleData& d = data();
    for (int n = 1; n <= d.sizes.nn; ++n) {
        const int m = d.bnd.map(n);
        if (m <= 0)
            continue;
        BndNode& b = d.bnd.node(m);
        b.node = n;
        b.friction = platform::f32(0.2);
        b.penalty = 4000.0;
        // Leaves the node to CONTACT_PENALTY; HOLD_CONTACT skips it.
        b.held = false;
        const double vx = platform::round32(d.f.v(1, n));
        const double vy = platform::round32(d.f.v(2, n));
        b.v_normal = vx * b.normal[0] + vy * b.normal[1];
        b.v_tangent = vx * b.tangent[0] + vy * b.tangent[1];
    }
}

int drawing_pass(int pass_index)
{
    ModuleData& d = data();
    d.run_mode = RunMode{1, 2, 1, pass_index};
    // The reader sets this only when the file gives a value, so one from an earlier call is
    // cleared here.
    d.grain_value = 0.0;
    INI_WORK(d.rule, d.side_rules);
    READ_SOLVER_TMP();
    ELEM_ORDER();
    BOUND_NODES();
    ITERATE();
    std::string why;
    PASS_POST(&why);
    if (!why.empty())
        log_note("drawing stress and force set to 0: " + why);
    else  // a pass with an exit face: how far its flow keeps the volume
        log_note(exchange::iteration_log_volume_note(VOLUME_BALANCE()));
    WRITE_SOLVER_TMP();
    FREE_ALL();
    return 0;
}

int grain_sample()
{
    ModuleData& d = data();
    d.run_mode = RunMode{1, 2, 0, 0};
    INI_WORK(d.rule, d.side_rules);
    READ_SOLVER_TMP();
    ELEM_ORDER();
    BOUND_NODES();
    grain_boundary();
    ITERATE();
    WRITE_SOLVER_TMP();
    FREE_ALL();
    return 0;
}

}  // namespace tolvex
