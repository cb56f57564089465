// Strip triangulation of the band between two node sequences, and Lawson's
// diagonal swapping inside it.
//
// Closed form: two closed rings, ring b inside ring a, both counterclockwise
// (a(na) = a(0), b(nb) = b(0); nb may be 0, b(0) then being a single node): the
// ring of na + nb triangles between them.  Open form: two chains from a common
// first node a(0) to a common last node a(na) = b(nb) (b(0) is not read): the
// na + nb - 2 triangles that cover the polygon they bound.
//
// ZIP_CHAINS walks both sequences at once and closes one triangle per step on
// the front edge a(i) - b(j), moving the front one node along a or along b.
// Each strip triangle carries three edge labels (edge 1-2, 2-3, 3-1): label k
// names the edge triangle k shares with triangle k + 1 (triangle T shares
// label T with triangle 1 in the closed form), and the outside label
// na + nb + 1 an edge on one of the sequences.  SWAP_DIAGONALS then takes the
// inner labels in increasing order and swaps the diagonal of the quadrilateral
// of two triangles whenever SWAP_TEST prefers the other one, examining the
// processed labels around a swap again (a stack threaded through `marks`)
// until none swaps.  Triangles outside the strip are never touched.
#pragma once

#include "rinvol/store.hpp"

namespace rinvol {

// Label p (1..3) of strip triangle t: labels(3 (t - 1) + p).
inline int32_t& edge_label(Span<int32_t> labels, int32_t t, int32_t p)
{
    return labels(3 * (t - 1) + p);
}

// Triangle k + 1 = (v1, v2, v3); its labels (k+1, k, outside) when `odd`,
// (k+1, outside, k) otherwise.  Raises k.
void ADD_STRIP_TRIANGLE(bool odd, int32_t v1, int32_t v2, int32_t v3, int32_t outside, int32_t& k,
                        Span<Triangle> triangles, Span<int32_t> labels);

// Writes the strip into triangles(1..T) and labels(1..3T) and returns T.  In
// the closed form a triangle of the last run along ring b that is not
// strictly counterclockwise stops the run, naming `polygon`.
int32_t ZIP_CHAINS(bool closed, int32_t na, int32_t nb, Span<const int32_t> a, Span<const int32_t> b,
                   const platform::Array1<Point>& xy, Span<Triangle> triangles, Span<int32_t> labels,
                   int32_t polygon);

// The two strip triangles of a label and the positions of the label in them.
struct EdgeTriangles {
    int32_t t1 = 0;
    int32_t p1 = 0;
    int32_t t2 = 0;
    int32_t p2 = 0;
};

// Scans triangles n, n-1, ..., 1 for the label: the first hit is t1; then the
// downward mode goes on below t1, the closing mode scans 1 .. t1 - 1 upwards.
// A label found fewer than twice stops the run.
EdgeTriangles FIND_EDGE_TRIANGLES(int32_t label, int32_t n, bool downward, Span<const int32_t> labels);

// Takes the label of t1 at p1 off the stack; when SWAP_TEST prefers the other
// diagonal of the quadrilateral of t1 and t2, swaps it (the diagonal keeps its
// label) and pushes the four outer labels that are at most `limit` and not on
// the stack.  Returns whether it swapped.
bool SWAP_EDGE(const EdgeTriangles& e, int32_t limit, int32_t& top, const platform::Array1<Point>& xy,
               Span<Triangle> triangles, Span<int32_t> labels, Span<int32_t> marks);

// Lawson's optimisation of the strip triangles(1..T); marks(1..T).
void SWAP_DIAGONALS(bool closed, int32_t strip_triangles, const platform::Array1<Point>& xy, Span<Triangle> triangles,
                    Span<int32_t> labels, Span<int32_t> marks, int32_t polygon);

}  // namespace rinvol
