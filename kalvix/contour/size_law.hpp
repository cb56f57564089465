// Mesh-size control along a contour.
//
// The size law takes one base element size from the enclosed area and a
// division count (the perimeter of the circle of equal area over the count) and
// turns the curvature of every segment into a size factor between 1 and a lower
// bound.  The density of a point is the reciprocal of its factor: density 1
// means elements of the base size, density d elements of base size / d.
// CONT_DENSITY fills the caller's SizeLawParams and a density table and makes
// that law the current one, which the triangulator then reads.
#pragma once

#include "kalvix/contour/contour2d.hpp"

#include <cstdint>

namespace kalvix::contour {

struct SizeLawParams {
    std::int32_t divisions = 0;       // elements along the perimeter of the equal-area circle
    std::int32_t turn_divisions = 0;  // elements per full turn of a curve
    double area = 0.0;
    double base_size = 0.0;
    double min_factor = 0.0;
    double knee_factor = 0.0;
    double flat_curv = 0.0;
    double max_curv = 0.0;
    double knee_curv = 0.0;
    double mid_curv = 0.0;
};

// Process-wide state of the size law: the current record and its slopes (part
// of contour_state()).
struct SizeLawState {
    SizeLawParams current;
    double slope_low = 0.0;
    double slope_high = 0.0;
    double ref_slope_low = 0.0;
    double ref_slope_high = 0.0;
};
SizeLawState& size_law_state();

// Fills params (all but the two counts) and the density table of the contour
// (entries 1..points; the rest 0).  Stops the process for a contour that is
// empty, open, larger than the density table or of no area.
void CONT_DENSITY(SizeLawParams& params, const Contour2D& contour, DensityTable& density);
// One smoothing pass: denser points raise their neighbours within 3.5 h.
void SIZE_LAW(double h, const Contour2D& contour, DensityTable& density);

void SIZE_PAR_SAVE(const SizeLawParams& params);
void SIZE_PAR_RESTORE(SizeLawParams& params);
void SIZE_PAR_SETUP();
void SIZE_PRESET();
void SIZE_PRESET_FINE();
void SIZE_SLOPES();
void SIZE_REF_SLOPES(const SizeLawParams& ref);

// Size factor of a curvature; kappa is clamped in place.  The variants differ
// in the upper clamp: knee_curv, max_curv, mid_curv.
double SIZE_FUNC(double& kappa);
double SIZE_FUNC_FULL(double& kappa);
double SIZE_FUNC_MID(double& kappa);
// Density made under ref turned into the density under the current law; d
// returns the new size factor.
double SIZE_REMAP(const SizeLawParams& ref, double& d);

double SIZE_BASE();
double SIZE_KNEE_CURV();
double SIZE_MAX_CURV();
double SIZE_FLAT_CURV();
void SIZE_CAP(double& d, double q);
void SIZE_MIN_BLEND(double x);
void SIZE_KNEE_UPDATE(double x, double& change);

}  // namespace kalvix::contour
