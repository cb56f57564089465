/*
 * Turns the curvature along a closed contour into an element density for each boundary point.
 * CONT_DENSITY drives the run: it copies the caller's record into process-wide state, derives base
 * size, curvature limits, factors and slopes there, and copies the result back. Middle points take
 * the reciprocal of their segment's size factor, end points a mean, and SIZE_LAW then spreads high
 * values outwards. The other functions work on the same state, so they act on whichever law was
 * stored last.
 */
#include "kalvix/contour/size_law.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace kalvix::contour {

using platform::f32;

namespace {

constexpr double pi = std::numbers::pi;

SizeLawParams& cur() { return size_law_state().current; }

double pow4(double x)
{
    const double x2 = x * x;
    return x2 * x2;
}

// Evaluates two falling straight pieces that meet at knee_curv. Clamping kappa first keeps the
// factor between min_factor and 1, as long as the slopes match the record. With factors 0.1 and
// 0.4 the knee gives 0.4 and mid_curv gives 0.3.
double size_factor(double& kappa, double upper)
{
    const SizeLawState& s = size_law_state();
    kappa = std::max(kappa, s.current.flat_curv);
    kappa = std::min(kappa, upper);
    if (kappa > s.current.knee_curv)
        return (s.current.max_curv - kappa) * s.slope_high + s.current.min_factor;
    return (s.current.knee_curv - kappa) * s.slope_low + s.current.knee_factor;
}

// The law needs a closed contour that fits the density table and encloses an
// area; anything else would divide by a zero base size or run past the table.
void check_contour(const Contour2D& contour)
{
    const std::string n = std::to_string(contour.points);
    if (contour.points <= 0)
        platform::fatal_stop("Contour meshing: the contour has no points");
    if (contour.points % 2 != 0)
        platform::fatal_stop("Contour meshing: a contour of " + n +
                             " points is not closed (a closed contour has an even point count)");
    if (contour.points > max_boundary_nodes)
        platform::fatal_stop("Contour meshing: a contour of " + n + " points exceeds the limit of " +
                             std::to_string(max_boundary_nodes) + " points");
}

}  // namespace

void CONT_DENSITY(SizeLawParams& params, const Contour2D& contour, DensityTable& density)
{
    check_contour(contour);
    // Both counts are replaced together, so a caller asking for 5 or more divisions must set
    // turn_divisions too.
    if (params.divisions < 5) {
        params.divisions = 28;
        params.turn_divisions = 30;
    }
    params.area = std::fabs(CONT_AREA(contour));
    // The negated comparison also stops a NaN area.
    if (!(params.area > 0.0))
        platform::fatal_stop("Contour meshing: the contour of " + std::to_string(contour.points) +
                             " points encloses no area");
    // The order matters: the setup reads the area and counts, and the slopes read both the
    // curvatures and the factors.
    SIZE_PAR_SAVE(params);
    SIZE_PAR_SETUP();
    SIZE_PRESET();
    SIZE_SLOPES();
    SIZE_PAR_RESTORE(params);

    if (density.size() < max_boundary_nodes)
        density.resize(max_boundary_nodes);
    std::fill(density.begin(), density.end(), 0.0);
    // Middle points carry the density of their segment ...
    for (std::int32_t i = 1; i <= contour.segments; ++i) {
        Segment seg;
        CONT_SEG(i, contour, seg);
        double kappa = 0.0;
        std::int32_t sign = 0;
        SEG_CURV_SIZE(seg, kappa, sign);
        density(2 * i) = 1.0 / SIZE_FUNC(kappa);
    }
    // ... end points the mean of their two neighbours.
    for (std::int32_t j = 1; j <= contour.points; j += 2) {
        // Point 1 closes the loop: with 8 points it averages points 8 and 2.
        const std::int32_t before = j == 1 ? contour.points : j - 1;
        const std::int32_t after = j + 1 > contour.points ? 1 : j + 1;
        density(j) = (density(before) + density(after)) / 2.0;
    }
    SIZE_LAW(params.base_size, contour, density);
}

// Each point takes the largest single lift from the denser points within q, fading with the fourth
// power of the distance: at half of q a rise of 1 lifts by 1/16. Results go to a separate array,
// so the order of the points has no influence.
void SIZE_LAW(double h, const Contour2D& contour, DensityTable& density)
{
    const double q = 3.5 * h;
    const double q4 = pow4(q);
    const std::int32_t n = contour.points;
    platform::Array1<double> raised(n);
    for (std::int32_t i = 1; i <= n; ++i) {
        double m = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) {
            if (j == i)
                continue;
            const Point2& a = contour.xy(i);
            const Point2& b = contour.xy(j);
            const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
            const double rise = density(j) - density(i);
            // Without the range test the even power would grow again beyond q.
            if (rise >= 0.0 && q - d >= 0.0)
                m = std::max(m, rise / q4 * pow4(q - d));
        }
        raised(i) = density(i) + m;
    }
    for (std::int32_t i = 1; i <= n; ++i)
        density(i) = raised(i);
}

void SIZE_PAR_SAVE(const SizeLawParams& params) { cur() = params; }
void SIZE_PAR_RESTORE(SizeLawParams& params) { params = cur(); }

void SIZE_PAR_SETUP()
{
    SizeLawParams& p = cur();
    p.base_size = 2.0 * std::sqrt(pi * p.area) / p.divisions;
    p.flat_curv = (2.0 * pi / p.turn_divisions) / p.base_size;
    p.knee_curv = (pi / 2.0) / p.base_size;
    p.max_curv = (10.0 * pi / 3.0) / p.base_size;
    p.mid_curv = (2.0 * p.knee_curv + p.max_curv) / 3.0;
}

void SIZE_PRESET()
{
    cur().min_factor = f32(0.1);
    cur().knee_factor = 4.0 * cur().min_factor;
}

void SIZE_PRESET_FINE()
{
    cur().min_factor = f32(0.08);
    cur().knee_factor = 4.0 * cur().min_factor;
}

void SIZE_SLOPES()
{
    SizeLawState& s = size_law_state();
    const SizeLawParams& p = s.current;
    s.slope_low = (1.0 - p.knee_factor) / (p.knee_curv - p.flat_curv);
    s.slope_high = (p.knee_factor - p.min_factor) / (p.max_curv - p.knee_curv);
}

// Must run with the same ref before SIZE_REMAP, which reads these slopes from the state.
void SIZE_REF_SLOPES(const SizeLawParams& ref)
{
    SizeLawState& s = size_law_state();
    s.ref_slope_low = (1.0 - ref.knee_factor) / (ref.knee_curv - ref.flat_curv);
    s.ref_slope_high = (ref.knee_factor - ref.min_factor) / (ref.max_curv - ref.knee_curv);
}

double SIZE_FUNC(double& kappa) { return size_factor(kappa, cur().knee_curv); }
double SIZE_FUNC_FULL(double& kappa) { return size_factor(kappa, cur().max_curv); }
double SIZE_FUNC_MID(double& kappa) { return size_factor(kappa, cur().mid_curv); }

// Inverts the ref law to recover the curvature behind d, which must not be zero, then evaluates
// the current law there without clamping. The ref knee alone chooses the piece.
double SIZE_REMAP(const SizeLawParams& ref, double& d)
{
    const SizeLawState& s = size_law_state();
    const SizeLawParams& p = s.current;
    const double f = 1.0 / d;
    double factor = 0.0;
    if (f < ref.knee_factor) {
        const double kappa = ref.max_curv - (f - ref.min_factor) / s.ref_slope_high;
        factor = (p.max_curv - kappa) * s.slope_high + p.min_factor;
    } else {
        const double kappa = ref.knee_curv - (f - ref.knee_factor) / s.ref_slope_low;
        factor = (p.knee_curv - kappa) * s.slope_low + p.knee_factor;
    }
    d = factor;
    return 1.0 / factor;
}

double SIZE_BASE() { return cur().base_size; }
double SIZE_KNEE_CURV() { return cur().knee_curv; }
double SIZE_MAX_CURV() { return cur().max_curv; }
double SIZE_FLAT_CURV() { return cur().flat_curv; }

void SIZE_CAP(double& d, double q) { d = std::min(d, q / cur().min_factor); }

void SIZE_MIN_BLEND(double x) { cur().min_factor = (f32(0.1) * x + cur().min_factor) / 2.0; }

void SIZE_KNEE_UPDATE(double x, double& change)
{
    SizeLawParams& p = cur();
    const double t = 12.0 * p.min_factor * p.min_factor * x;
    // The change is measured before the clamp: with min_factor 0.1, knee_factor 0.4 and x = 3, t
    // is 0.36 and the change 0.04. The clamp keeps slope_high from turning negative.
    change = std::fabs(p.knee_factor - t);
    p.knee_factor = std::max(t, p.min_factor);
}

}  // namespace kalvix::contour
