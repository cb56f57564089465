// Heat task of a drawing pass.
//
// A radial line of 50 material points starts at the entry plane with the entry
// temperature and moves with the flow to the exit.  On it, step by step in
// time, the transient radial heat conduction of the axisymmetric workpiece is
// solved with linear line elements: the deformation power as heat source, heat
// exchange with the surroundings at the surface (one coefficient inside the
// die contact zone, another outside) and friction heat at the surface in the
// contact zone.  Every node takes the temperature of the point that came
// nearest to it during the sweep.  Lengths are metres inside the sweep.
//
// The sweep cannot run without a positive speed scale, a radial extent at the
// entry plane and a positive time step, and it stops after
// max_heat_steps_factor times its planned step count; a singular tridiagonal
// system ends it too.  HEAT_SOLVE then says why, and the node temperatures keep
// what the sweep gave them so far.
#pragma once

#include <string>

namespace tolvex {

inline constexpr int points_on_line = 50;
inline constexpr int max_heat_steps_factor = 10;

struct HeatReport {
    double steps_planned = 0.0;  // n of the time-step rule (100 to 1000)
    double dt = 0.0;             // time step
    int steps = 0;               // steps run
    std::string failure;         // empty when the sweep ended normally
};

// Returns 0; `report`, when given, describes the sweep.
int HEAT_SOLVE(HeatReport* report = nullptr);

int HEAT_PROFILE(double& r_in, double& r_out, double& z_start, double& z_end, double& z_in, double& z_out,
                 double& alpha_free, double& alpha_contact, double& t_entry, double& t_ambient, double& t_spare,
                 HeatReport* report = nullptr);

}  // namespace tolvex
