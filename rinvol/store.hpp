// The working store of the stand-alone mesher.
//
// Every datum of a run lives in arrays of fixed capacity, allocated once and
// kept between runs: the points, the vertex-use records of the polygon
// decomposition, the per-polygon values of the mesh planning, the triangles,
// the curves read from the contour file, the edge hash table and two work
// arrays that every stage uses as scratch.  Indices count from 1 and 0 means
// "none".  The capacities are those of the mesher's file limits and stop
// rules; tests build smaller stores to reach the stops.
//
// The two constants that every geometric test reads, `pi` and `tolerance`,
// are set by INIT_TOLERANCE at the start of every run.
#pragma once

#include "platform/array1.hpp"

#include <array>
#include <cassert>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace rinvol {

using std::int32_t;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// One use of a point by the boundary loop of a polygon or hole.  The edge of
// a record runs from its point to the point of its successor; the twin is the
// record that runs along the same segment the other way in the neighbouring
// polygon (or the other side of a diagonal), 0 on the region boundary.
struct VertexUse {
    int32_t point = 0;
    int32_t polygon = 0;
    int32_t successor = 0;
    int32_t twin = 0;
};

// An entry of the edge hash table: the two point numbers of an edge, smaller
// first, the value stored with it and the next entry of its bucket.
struct EdgeHashEntry {
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t value = 0;
    int32_t next = 0;
};

using Triangle = std::array<int32_t, 3>;

struct Capacities {
    int32_t points = 50000;
    int32_t polygons = 3500;    // polygons and hole loops
    int32_t uses = 20000;       // vertex-use records
    int32_t int_work = 9000;
    int32_t real_work = 15000;
    int32_t triangles = 80000;
    int32_t curves = 300;
    int32_t curve_points = 4000;
    int32_t edge_hash = 12010;
};

// The polygon decomposition: closed loops of vertex-use records, one per
// polygon (`poly_head` 1..poly_count) followed by the hole loops
// (poly_count+1..poly_count+hole_count) until the holes are joined; every loop
// runs with its region on the left.  `use_angle` is the interior angle of the
// region at each record.  Set up from the curves, then changed only by
// ADD_DIAGONAL and SPLIT_EDGE.
struct Decomposition {
    explicit Decomposition(const Capacities& c);

    int32_t point_capacity;
    int32_t polygon_capacity;
    int32_t use_capacity;

    int32_t point_count = 0;
    int32_t poly_count = 0;
    int32_t use_count = 0;
    int32_t hole_count = 0;
    int32_t attached_count = 0;

    platform::Array1<Point> xy;
    platform::Array1<VertexUse> use;
    platform::Array1<double> use_angle;
    platform::Array1<int32_t> poly_head;
    platform::Array1<int32_t> poly_region;

    const Point& at(int32_t v) const { return xy(use(v).point); }
    int32_t next(int32_t v) const { return use(v).successor; }

    // Calls f(v) for every record of the loop through `first`, from `first`
    // along the successors.  A loop that does not close within the records in
    // use stops the run.
    template <class F>
    void for_each_in_loop(int32_t first, F&& f) const
    {
        int32_t v = first;
        for (int32_t steps = 0; steps <= use_count; ++steps) {
            f(v);
            v = next(v);
            if (v == first)
                return;
        }
        open_loop(first);
    }
    // The number of records in the loop through `first`.
    int32_t loop_size(int32_t first) const
    {
        int32_t n = 0;
        for_each_in_loop(first, [&](int32_t) { ++n; });
        return n;
    }

    [[noreturn]] void open_loop(int32_t first) const;
};

// The values read from the contour file, angles in radians once the entry has
// converted them, and the choice of density model they make.
struct RunParameters {
    double requested_tolerance = 0.0;
    double angle_spacing = 0.0;
    double angle_tolerance = 0.0;
    double uniform_share = 0.0;
    bool use_heuristic = false;  // 0 <= uniform_share <= 1: the density drawn from the boundary
    double variation_limit = 0.0;
    int32_t min_split_triangles = 0;
    int32_t target_triangles = 0;
    int32_t input_mode = 0;
    int32_t curve_count = 0;
};

struct WorkingStore {
    explicit WorkingStore(const Capacities& c = {});

    Capacities capacity;
    RunParameters parameters;
    Decomposition dec;

    // Mesh planning and filling.
    platform::Array1<double> poly_area;
    platform::Array1<double> poly_density;
    platform::Array1<double> poly_spacing;
    platform::Array1<int32_t> edge_first_node;
    platform::Array1<int32_t> edge_node_count;
    platform::Array1<Triangle> elements;
    int32_t element_count = 0;

    platform::Array1<int32_t> int_work;
    platform::Array1<double> real_work;

    // The curves of the contour file and the scratch of their set-up.
    platform::Array1<int32_t> curve_sizes;
    platform::Array1<int32_t> curve_codes;
    platform::Array1<int32_t> curve_points;
    platform::Array1<int32_t> curve_map;
    platform::Array1<int32_t> edge_hash_head;
    platform::Array1<EdgeHashEntry> edge_hash_pool;
};

// The mesher's process-wide state: the two geometric constants and the store.
// One run at a time per process.
struct MesherState {
    double pi = 0.0;
    double tolerance = 0.0;
    WorkingStore store;

    // Back to the state of a freshly loaded library (tests).
    void reset();
};

MesherState& state();

inline double pi() { return state().pi; }
inline double tolerance() { return state().tolerance; }

// Ends the run: writes "rinvol: <what>" to standard error and exits non-zero.
[[noreturn]] void stop(std::string_view what);

// Sets `pi` (the arccosine of -1) and `tolerance`: 100 times the first power of
// 1/2 at which 1 + e no longer exceeds the single-precision value of 1.000001
// (that is 100 x 2^-20), or the requested tolerance when that is larger.
void INIT_TOLERANCE(double requested);

// The smallest entry of the mesher's table of 150 primes (17 .. 14011) that is
// at least k, clamped to the first and last entries.
int32_t NEXT_PRIME(int32_t k);

// A window of a work array, indexed from `first` to `last`.  Stages hand their
// callees the rest of a work array with its remaining length as capacity.
template <class T>
class Span {
public:
    Span() = default;
    Span(T* data, int32_t first, int32_t last) : data_(data), first_(first), last_(last) {}
    explicit Span(platform::Array1<T>& a) : data_(a.data()), first_(1), last_(static_cast<int32_t>(a.size())) {}
    // A read-only view of a writable window.
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<const U, T>)
    Span(const Span<U>& o) : data_(o.data()), first_(o.first()), last_(o.last())
    {
    }

    T& operator()(int32_t i) const
    {
        assert(i >= first_ && i <= last_);
        return data_[i - first_];
    }
    int32_t first() const { return first_; }
    int32_t last() const { return last_; }
    int32_t capacity() const { return last_ - first_ + 1; }
    T* data() const { return data_; }

    // The window from entry i to the end, renumbered so that entry i becomes
    // entry `first` (1 for a work array handed on, 0 for a list).
    Span from(int32_t i, int32_t first) const
    {
        assert(i >= first_ && i <= last_ + 1);
        return Span(data_ + (i - first_), first, first + (last_ - i));
    }
    // The `count` entries from entry i, renumbered from `first`.
    Span part(int32_t i, int32_t count, int32_t first) const
    {
        assert(i >= first_ && count >= 0 && i + count - 1 <= last_);
        return Span(data_ + (i - first_), first, first + count - 1);
    }

private:
    T* data_ = nullptr;
    int32_t first_ = 1;
    int32_t last_ = 0;
};

using IntWork = Span<int32_t>;
using RealWork = Span<double>;

}  // namespace rinvol
