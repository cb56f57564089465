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
// max_heat_steps_factor times its planned step count, or after
// max_heat_line_steps steps where its step has shrunk (a line that stalls
// among small elements would otherwise go on in ever smaller steps, its
// history growing by some kilobytes a step); a singular tridiagonal system
// ends it too.  The report then says why, and the node temperatures keep what
// the sweep gave them so far.
#pragma once

#include <string>

namespace tolvex {

inline constexpr int points_on_line = 50;
inline constexpr int max_heat_steps_factor = 10;
// Bounds of the planned step count n of a sweep.
inline constexpr double min_planned_heat_steps = 100.0;
inline constexpr double max_planned_heat_steps = 1000.0;
// A point of the line crosses the element it stands in in at least this many
// steps; the step never falls below 1 / finest_heat_step of the planned one.
inline constexpr double heat_steps_per_element = 2.0;
inline constexpr double finest_heat_step = 64.0;
// The most steps a sweep takes, however small: twice the planned limit of the
// longest plan.  A line that keeps moving takes its planned count and two or
// so steps for every element it crosses; the history of this many steps (its
// points' places and temperatures) stays near 130 MB.
inline constexpr int max_heat_line_steps = 2 * max_heat_steps_factor * static_cast<int>(max_planned_heat_steps);

// Units of the sweep.  The mesh is in millimetres, velocities in metres per
// second, so the solver's strain rates are per millisecond and its stresses
// in megapascals; the sweep works in metres, seconds and pascals.
inline constexpr double kMillimetresPerMetre = 1000.0;
inline constexpr double kPascalsPerMegapascal = 1e6;
inline constexpr double kStrainRateToPerSecond = 1000.0;
// Deformation power per volume, W/m^3, of Ti (MPa) times H.
inline constexpr double kHeatSourcePerTiH = kPascalsPerMegapascal * kStrainRateToPerSecond;

// Where the line runs and what surrounds it, as the mesh and "solver.tmp"
// give it (lengths in millimetres).
struct HeatLine {
    double r_in = 0.0, r_out = 0.0;                  // inner and outer radius of the entry plane
    double z_in = 0.0, z_out = 0.0;                  // axial extent of the mesh
    double z_contact_start = 0.0, z_contact_end = 0.0;  // the die contact zone
    double alpha_free = 0.0, alpha_contact = 0.0;   // heat transfer outside and inside it
    double t_entry = 0.0, t_ambient = 0.0;
};

// What a sweep did.
struct HeatReport {
    double steps_planned = 0.0;  // n of the time-step rule (100 to 1000)
    double dt = 0.0;             // time step
    int steps = 0;               // steps run
    std::string failure;         // empty when the sweep ended normally
};

// The sweep of the current pass: the line from the mesh's entry plane
// (HEAT_PROFILE) with the heat values of "solver.tmp".
HeatReport HEAT_SOLVE();

// Sweeps the line and writes the node temperatures.
HeatReport HEAT_PROFILE(const HeatLine& line);

}  // namespace tolvex
