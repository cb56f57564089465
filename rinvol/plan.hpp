// Mesh planning: from the convex polygons of the decomposition to convex
// polygons of nearly constant density, each with its spacing.
//
// MESH_REGION lays out the polygon tables (PREPARE_POLYGONS), integrates the
// density over every polygon and turns the means into triangle shares, splits
// by straight chords every polygon whose density varies more than the
// variation limit allows while it would still hold more than the least
// triangle count for a split, and grades the shares and spacings
// (GRADE_SPACING).  It makes no triangles.
//
// A polygon is examined through its star polygon: the points of its boundary
// seen from the mean of its vertex points, with points added on the edges so
// that no two neighbours lie more than about the angle spacing apart.  The
// chord either cuts off the densest sector of fan triangles (SECTOR_CHORD) or,
// when that chord meets the sides at less than the angle tolerance, crosses the
// polygon at the middle of its diameter (DIAMETER_CHORD); BEST_CHORD picks its
// ends.  A chord end on an edge becomes a new point on that edge and on the
// neighbouring polygon's side of it (SPLIT_EDGE), and the chord a diagonal
// (ADD_DIAGONAL).
#pragma once

#include "rinvol/density.hpp"
#include "rinvol/store.hpp"

#include <array>

namespace rinvol {

// The values of the mesh planning per polygon, 1..polygon capacity.
struct PolygonValues {
    Span<double> area;
    Span<double> density;  // the triangle share once planned
    Span<double> spacing;
};

// The star polygon of a polygon: c points x(1..c+1), y(1..c+1) relative to the
// centre, counterclockwise, the last repeating the first; the tag of a point is
// its vertex-use, or minus the vertex-use whose edge carries a point added on
// it.
struct StarPolygon {
    int32_t c = 0;
    Point centre;
    Span<double> x;
    Span<double> y;
    Span<int32_t> tag;

    Point at(int32_t k) const { return Point{x(k), y(k)}; }
};

// The star polygon of a polygon, seen from the mean of its vertex points: the
// points of its boundary from its head, with points added on every edge that
// the centre sees under two angle spacings or more, where the rays at even
// steps of its angle meet it.  The lists take as many points as the shortest
// of them holds (the polygon's vertex-uses plus 2 pi / angle spacing are
// enough); x, y and tags take c + 1 entries.
StarPolygon star_polygon(const Decomposition& d, int32_t polygon, double angle_spacing, Span<double> x,
                         Span<double> y, Span<int32_t> tags);

// Two points of the star polygon that end a chord; s1 = -1 when no chord is
// acceptable.
struct ChordEnds {
    int32_t s1 = -1;
    int32_t s2 = -1;
};

// Of the chords from a point of the first pair to a point of the second, the
// one whose smallest angle with the sides at its two ends is largest (the
// first pair in this order wins ties); none when that angle stays below
// the angle tolerance.
ChordEnds BEST_CHORD(double angle_tolerance, const StarPolygon& star, const Decomposition& d,
                     std::array<int32_t, 2> first_pair, std::array<int32_t, 2> second_pair);

// The chord that cuts off the sector of fan triangles around the densest one,
// grown while its neighbours are at least as dense as the mean and the sector
// holds no more than half the polygon's area.
ChordEnds SECTOR_CHORD(double angle_tolerance, const StarPolygon& star, double area, double mean,
                       Span<const double> fan_mean, const Decomposition& d);

// The chord across the polygon where the perpendicular bisector of the
// diameter of its corners meets the boundary.  `scratch` takes 2c reals.
ChordEnds DIAMETER_CHORD(double angle_tolerance, const StarPolygon& star, const Decomposition& d, RealWork scratch);

// The whole stage.  `density` is the callback of the density model that
// p.use_heuristic does not select.  Raises the point, polygon and vertex-use
// counts; leaves every polygon's graded, normalised share in v.density and its
// spacing in v.spacing.
void MESH_REGION(const RunParameters& p, DensityFunction density, Decomposition& d, PolygonValues v, IntWork iw,
                 RealWork rw);

}  // namespace rinvol
