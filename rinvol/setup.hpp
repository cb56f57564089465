// Polygon decomposition set-up: from the curves of the contour file to the
// loops of vertex-use records on which every later stage works.
//
// Mode 1 (SETUP_HOLED_REGION): curve 1 is the outer boundary, the others are
// holes, each taking the next points of the point list.  Mode 2
// (SETUP_CURVE_SET): a general set of curves given by signed point numbers:
// region boundaries (code 0), island regions inside curve k (code -k) and
// holes in curve k (code +k); a point number <= 0 on a region curve marks the
// edge to the next point as shared with another region curve, and one above
// `attach_offset` marks a point of a hole attached to the region boundary.
//
// Both leave one loop per polygon, then the hole loops (reversed, so that every
// loop has its region on the left), the interior angle at every record, twins
// across the interface edges, and the hole vertex list at the head of the
// integer work: the top records of the holes by decreasing (y, x), the bottom
// records by increasing (y, x), then the attached-hole records.
#pragma once

#include "rinvol/store.hpp"

#include <string_view>

namespace rinvol {

// The curves of a mode-2 contour file.
struct CurveSet {
    int32_t curve_count = 0;
    Span<const int32_t> sizes;   // 1..curve_count
    Span<const int32_t> codes;   // 1..curve_count
    Span<const int32_t> points;  // the signed point numbers, curve after curve
    Span<int32_t> map;           // scratch: polygon of each curve
};

// The edge hash table of the interface edges: `buckets` heads, an entry pool
// of which at most `capacity` entries are taken, a free list of returned
// entries and the count of entries ever taken.
struct EdgeHash {
    int32_t buckets = 0;
    int32_t capacity = 0;
    int32_t free_head = 0;
    int32_t taken = 0;
    Span<int32_t> head;
    Span<EdgeHashEntry> pool;
    std::string_view source;  // the file of the edges, for messages
};

// Mode 1.  d.hole_count comes in as the curve count less one and the points
// are in d.xy; sets the point count to the sum of the curve sizes, and the
// polygon, record and attached counts.
void SETUP_HOLED_REGION(Decomposition& d, Span<const int32_t> curve_sizes, IntWork iw);

// Mode 2.  d.point_count is only read.  Input faults found here (an interface
// edge without its partner, a region whose every point is marked for an
// attached hole) stop the run with a message naming `source`.
void SETUP_CURVE_SET(Decomposition& d, int32_t attach_offset, const CurveSet& curves, IntWork iw, EdgeHash& hash,
                     std::string_view source);

// The first call with an unordered pair of points stores `value` and returns
// 0; the second call with the same pair returns the stored value and frees the
// entry.  n is the multiplier of the hash (the point count).
int32_t PAIR_EDGE(int32_t p, int32_t q, int32_t value, int32_t n, EdgeHash& hash);

// The top and bottom records of every hole loop into iw(1..2 hole_count),
// sorted.
void HOLE_EXTREMES(Decomposition& d, IntWork iw);

// The interior angle at every record of the loop through `head`.
void set_loop_angles(Decomposition& d, int32_t head);

}  // namespace rinvol
