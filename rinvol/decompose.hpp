// Convex decomposition of the region.
//
// JOIN_HOLES splices every hole loop into the loop of its polygon by a bridge
// from the hole's top vertex (BRIDGE_HOLE), then resolves the reflex bottom
// vertices of the holes and the attached-hole vertices; CONVEX_SPLIT then
// resolves every reflex vertex-use that is left, so that no interior angle
// exceeds pi + tolerance.
//
// To resolve a reflex vertex-use (RESOLVE_REFLEX) is to cut its polygon by one
// or two separators from its point to points of the boundary it can see.  The
// candidate ends are the visible points (vertices, and points inserted on the
// visible edges at steps of the angle spacing); the chosen end makes the
// smallest angle at either end of the separator as large as possible
// (CHOOSE_SEPARATOR), and a pair of separators is taken when no single one
// reaches twice the angle tolerance and a pair does better.
//
// ADD_DIAGONAL and SPLIT_EDGE are the two changes of the decomposition; the
// mesh planning uses them too.  Every stage checks the capacities it may fill
// and stops the run with a message naming the table or the vertex.
#pragma once

#include "rinvol/store.hpp"

namespace rinvol {

// The ends of the separators of one reflex vertex-use: vertex-uses whose
// points end them; `second` is 0 when one separator suffices.
struct SeparatorEnds {
    int32_t first = 0;
    int32_t second = 0;
};

// The visible list of a reflex vertex-use as RESOLVE_REFLEX lays it out in its
// work arrays: entries 0..nv by polar angle from the direction of the
// successor; a code is a vertex-use (the entry is its point) or minus a
// vertex-use (the entry lies inside its edge).  phi(nv) is the interior angle.
struct VisibleList {
    Point eye;
    int32_t loop_size = 0;  // the other vertex-uses of the loop
    int32_t room = 0;       // K: loop size plus the angle steps of the interior angle
    int32_t max_entries = 0;  // MAXN: the highest index the lists may reach
    int32_t nv = 0;
    Span<double> x;
    Span<double> y;
    Span<int32_t> code;
    Span<double> phi;
};

// The steps of RESOLVE_REFLEX up to the visible list with vertex-use codes.
VisibleList visible_points(int32_t v, double angle_spacing, const Decomposition& d, IntWork iw, RealWork rw);

SeparatorEnds RESOLVE_REFLEX(int32_t v, double angle_spacing, double angle_tolerance, Decomposition& d,
                             IntWork iw, RealWork rw);

// Cuts the polygon of e and f along the segment between their points: the
// old number keeps e -> (f's former edge onwards) -> ... -> e, the new
// polygon poly_count takes the part from e's former edge to f.  e and f
// become the two sides of the diagonal.
void ADD_DIAGONAL(int32_t e, int32_t f, Decomposition& d);

// A new point inside the edge of e (and of its twin), with straight angles;
// returns the new vertex-use that follows e.
int32_t SPLIT_EDGE(const Point& p, int32_t e, Decomposition& d);

// Splices the hole whose top vertex-use is h into its polygon.
void BRIDGE_HOLE(int32_t h, double angle_spacing, double angle_tolerance, Decomposition& d, IntWork iw,
                 RealWork rw);

// `int_work` is the whole integer work array with the hole vertex list at its
// head; the resolutions use the part behind it.
void JOIN_HOLES(double angle_spacing, double angle_tolerance, Decomposition& d, IntWork int_work, RealWork rw);

void CONVEX_SPLIT(double angle_spacing, double angle_tolerance, Decomposition& d, IntWork iw, RealWork rw);

struct SeparatorChoice {
    double angle = 0.0;  // the smallest angle the choice makes
    int32_t i1 = -1;     // visible-list positions; i1 = -1: no end found
    int32_t i2 = -1;     // -1 for a single separator
};

// Chooses among the candidates (positions candidates(0..m) of the visible
// list) the separator, or pair of separators, of largest smallest angle;
// `accept` is the smallest angle at which a single separator is taken at once.
// `scratch` holds m + 1 reals.
SeparatorChoice CHOOSE_SEPARATOR(double accept, const VisibleList& list, int32_t m,
                                 Span<const int32_t> candidates, const Decomposition& d, RealWork scratch);

// The smallest of the four angles that a separator from the eye to `end`
// (code and polar angle phi in the visible list) makes at its two ends;
// theta is the interior angle at the eye.
double MIN_SEPARATOR_ANGLE(const Point& eye, const Point& end, int32_t code, double phi, double theta,
                           const Decomposition& d);

}  // namespace rinvol
