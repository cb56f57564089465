// Density tables and size gradation: a second family of size controls beside
// CONT_DENSITY, for contours that run along other contours.
//
// SEG_DENSITY gives every segment a density from its curvature (convex free
// segments graded as if 1.4 times more curved) and from the width of the region
// across it.  A GaussDensityTable holds densities at the five Gauss points of
// every segment; the raising routines let denser table points within reach
// raise a point (never lower it), DENS_TABLE_MEAN takes the arc-length mean,
// DENS_TABLE_REMAP carries a table over to another size law and DENS_TO_WORK
// gives the nodes and boundary points of a triangulation work record their
// densities.  SIZE_GRADATION marks the characteristic points of a contour (runs
// of strongly curved segments, short arcs between straight segments, short
// straight segments between arcs, inflections, corners) and gives every point a
// design curvature.
//
// Every routine works with the current size law (CONT_DENSITY on the contour
// sets it).  Densities are dimensionless: 1 means elements of the base size.
// Tables that do not match their contour are refused with a message.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/size_law.hpp"
#include "kalvix/contour/triangulator.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace kalvix::contour {

// Per segment of a contour: the on-kind code of its three points (c1 + 4 c2 +
// 9 c3, 0 when none lies on another contour) and its density.
struct SegDensity {
    platform::Array1<std::int32_t> code;
    platform::Array1<double> density;
};

// Densities at the Gauss points of every segment: values(k, i) is (value, x, y)
// at Gauss point k (1..points_per_segment, the 5-point rule) of segment i; point
// 3 is the middle of the segment.
struct GaussDensityTable {
    std::int32_t segments = 0;
    std::int32_t points_per_segment = 5;
    platform::Matrix1<ValuedPoint> values;
};

void SEG_DENSITY(const Contour2D& contour, const PointAttributes& attributes, SegDensity& seg_density);
void SEG_DENSITY_FREE(SegDensity& seg_density);

// The table of the segment densities, each point raised by the tables `sets`
// (the other contours) unless its segment lies on the axis (all three x = 0).
void DENS_TABLE_SEG(const Contour2D& contour, const SegDensity& seg_density, GaussDensityTable& table,
                    std::span<const GaussDensityTable> sets);
void DENS_TABLES_FREE(std::span<GaussDensityTable> tables);
// One pass of DENS_RAISE_IN_TABLE over every point, from the old values.
void DENS_TABLE_SMOOTH(GaussDensityTable& table);

// Raise point.v by the denser table points within reach: only points of
// segments whose Gauss point 3 lies within 3 h of the point in x and in y, and
// within q of it, count, each by (w - v) / q^e (q - d)^e; the largest wins.
//   BY_TABLES: q = 2 h, e = 7, all tables, candidates in single precision;
//   IN_TABLE:  q = 2.8 h, e = max(7 - |r - i|, 3) for a point of segment r,
//              the point being of segment i, candidates in single precision;
//   BY_TABLE:  q = 4 h, e = 5, candidates in double precision.
void DENS_RAISE_BY_TABLES(double h, std::span<const GaussDensityTable> sets, ValuedPoint& point);
void DENS_RAISE_IN_TABLE(double h, const GaussDensityTable& table, std::int32_t i, ValuedPoint& point);
void DENS_RAISE_BY_TABLE(double h, const GaussDensityTable& table, ValuedPoint& point);

// Arc-length mean of the values over the contour.
void DENS_TABLE_MEAN(const GaussDensityTable& table, const Contour2D& contour, double& mean);
// Every value made under ref turned into the density under the current law;
// SIZE_REF_SLOPES(ref) must have run.
void DENS_TABLE_REMAP(const SizeLawParams& ref, GaussDensityTable& table);
// Node values: 0.9 raised by the table (DENS_RAISE_BY_TABLE); boundary point
// densities: the value of the point's node (points without a node keep theirs).
void DENS_TO_WORK(double h, TriWork2D& work, const GaussDensityTable& table);
// The table of densities 1 / SIZE_FUNC of the curvature interpolated along each
// segment from one curvature per point.
void DENS_TABLE_CURV(const Contour2D& contour, const platform::Array1<double>& curvature, GaussDensityTable& table);

// Point codes (0 ordinary; s at the middle point of segment s; a 1000 + b at the
// end point between segments a and b; negative at a sharp re-entrant corner)
// and design curvatures, one per point.
void SIZE_GRADATION(const Contour2D& contour, platform::Array1<std::int32_t>& codes,
                    platform::Array1<double>& curvature);
// SIZE_GRADATION and DENS_TABLE_CURV of every contour.
void SIZE_GRADATION_ALL(std::span<const Contour2D> contours, std::vector<GaussDensityTable>& tables,
                        std::vector<platform::Array1<std::int32_t>>& codes);

}  // namespace kalvix::contour
