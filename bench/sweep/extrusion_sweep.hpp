// The extrusion road of the sweep: cross-sections and processes drawn at
// random from the valid input of the extrusion entry, prepared and
// calculated by a plain C host in fresh processes as a host makes the calls,
// and the stored flow held to physics (README.md).
#pragma once

#include "sweep_case.hpp"

#include "kalvix/contour/contour2d.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

struct ExtrusionCase {
    std::string family;       // of the profile: "round", "rectangle", "L", ...
    std::string container;    // "round", "square", "octagon"
    int type = 2;             // process type, argument 2
    std::string cut;          // "", "quarter", "half"
    // The contours in the order the file holds them, with their names, and
    // the true areas of the profile (all strands) and of the container.
    std::vector<std::pair<std::string, std::vector<kalvix::contour::Point2>>> contours;
    double profile_area = 0.0, middle_area = 0.0, container_area = 0.0;
    double container_perimeter = 0.0;  // of the wall that takes friction
    double middle_perimeter = 0.0;     // of the middle zone's wall (two dies)
    // The profile's perimeter over that of a circle of its area (all
    // strands together; 1 for a round bar and its cut models).
    double profile_shape = 1.0;
    double speed = 10.0, friction = 0.0, billet_zone = 30.0, middle_length = 0.0;
    bool heat = false;
    double tool_length = 0.0;  // arguments 13 and 18 to 20
    double edge_radius = 0.0;  // arguments 14 and 16, the dies' edge radii
    double section_field = 0.0;  // argument 17, a switch
    double shear_flow_stress = 57.735;
};

// Closed polygons of the cases' contours, counter-clockwise: n points of the
// circle of radius r about (x, y); the signed area; the length round.
std::vector<kalvix::contour::Point2> circle(double x, double y, double r, int n = 48);
double shoelace(const std::vector<kalvix::contour::Point2>& corners);
double perimeter(const std::vector<kalvix::contour::Point2>& corners);

ExtrusionCase draw_extrusion_case(std::uint64_t seed, int number);

// With `prepare_only`, the case stops after the prepare call and the model
// check, and keeps the prepared store ("prepared") in its folder.  A
// calculate call still running after `limit` seconds is killed: it did not
// end by itself.
inline constexpr double calculate_limit = 3600.0;
CaseReport run_extrusion_case(const ExtrusionCase& c, const Tools& tools, bool prepare_only = false,
                              double limit = calculate_limit);

}  // namespace sweep
