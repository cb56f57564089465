// Nodal fields between the solves, and the strain history of the pass.
//
// NODE_FIELDS runs before every solve: from the current velocities it forms the
// strain rates of every element, averages them (weighted by element area) to
// the nodes, evaluates the flow law there and sets the nodal viscosity of the
// next element matrices, the shear stress intensity, the stresses, the mean
// viscosity and the change measure Krit_Gs.
//
// STRAIN_UPDATE recomputes the accumulated strain of every node by tracing the
// flow line through each corner node upstream to the entry of the deformation
// zone and integrating the strain rates along it, starting from the strain
// components that the pass brought in.  A trace that leaves through the entry
// face adds the stretch its flow line took upstream of the face, where the
// wire moves rigidly at the face's mean speed: ln(vy / mean) along the axis,
// half of it off across the radius and the hoop.
#pragma once

#include "platform/scan_locator.hpp"

#include "tolvex/triangle_rule.hpp"

#include <cstdint>
#include <vector>

namespace tolvex {

// Longest trace of STRAIN_UPDATE, in steps.  A point moving at the largest
// axial speed crosses the zone in 500 steps; a trace that has not left the zone
// after this many steps (a point held at rest or moving against the flow) ends
// with the strain gathered so far.
inline constexpr int max_trace_steps = 20000;

int NODE_FIELDS(int nn);

// Strain rates of one element from its six nodes (local order): radial, axial,
// shear (tensor component) and hoop rate, and the shear strain-rate intensity.
void ELEM_RATES(const Six& x, const Six& y, const Six& vx, const Six& vy, double& He, double& er,
                double& ez, double& erz, double& et);

int STRAIN_UPDATE();

// The simpler strain trace over the nearest nodes (kept with the library; the
// iteration uses STRAIN_UPDATE).
int STRAIN_TRACE_NEAREST();

// Point location: the first element, in element order, that contains (x, y)
// among those whose corner centroid is at least as close as every earlier one
// (outside = 0), else the element with the nearest centroid (outside = -1).
void FIND_ELEM_TRI(double x, double y, int& element, int& outside);

// Linear interpolation from the three corners of an element at (x, y)
// (extrapolation outside it).
void INTERP_CORNERS(int element, double x, double y, double& vx, double& vy, double& h, double& ex,
                    double& ey, double& exy, double& et, double& ti);

// FIND_ELEM_TRI for the many look-ups of one strain update or heat sweep, on a
// mesh that does not move meanwhile: the element centroids and bounding boxes
// go into uniform grids once, so that a look-up visits only the elements near
// the point; the element found is the one of the scan in element order
// (platform/scan_locator.hpp).  A point near no element (only a point or a
// mesh that is not a number is) is a fatal stop: nothing can be interpolated
// there.
class PointLocator {
public:
    PointLocator();
    void find(double x, double y, int& element, int& outside) const;
    // The plain scan over all elements in order (FIND_ELEM_TRI).
    void find_by_scan(double x, double y, int& element, int& outside) const;

private:
    // The inside test of element e (from 1): the areas of the point with the
    // element's edges (TRI_AREA) add up to its own area within its tolerance
    // (1e-7, at most a ten-thousandth of the element's area).  The
    // element's corners, edge lengths and area are kept, and each distance of
    // the point to a corner is taken once: the same values as three calls of
    // TRI_AREA.
    bool contains(int e, double x, double y) const;

    struct Corners {
        double x1, y1, x2, y2, x3, y3;
        double e12, e23, e13;  // edge lengths
        double area;           // TRI_AREA of the corners
        double tolerance;      // of the inside test
    };
    std::vector<Corners> corners_;  // by element from 1, entry 0 unused
    platform::ScanLocator locator_;
};

}  // namespace tolvex
