/*
 * Builds the mesher's working store and holds the one process-wide state that the stages share.
 * INIT_TOLERANCE fills in the two constants of that state, and reset clears them together with the
 * store. The rest serves other stages: stop is the common exit for failures, and NEXT_PRIME looks
 * up a table by binary search.
 */
#include "rinvol/store.hpp"

#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>
#include <string>

namespace rinvol {

Decomposition::Decomposition(const Capacities& c)
    : point_capacity(c.points),
      polygon_capacity(c.polygons),
      use_capacity(c.uses),
      xy(c.points),
      use(c.uses),
      use_angle(c.uses, 0.0),
      poly_head(c.polygons, 0),
      poly_region(c.polygons, 0)
{
}

WorkingStore::WorkingStore(const Capacities& c)
    : capacity(c),
      dec(c),
      poly_area(c.polygons, 0.0),
      poly_density(c.polygons, 0.0),
      poly_spacing(c.polygons, 0.0),
      edge_first_node(c.uses, 0),
      edge_node_count(c.uses, 0),
      elements(c.triangles, Triangle{}),
      int_work(c.int_work, 0),
      real_work(c.real_work, 0.0),
      curve_sizes(c.curves, 0),
      curve_codes(c.curves, 0),
      curve_points(c.curve_points, 0),
      curve_map(c.curves, 0),
      edge_hash_head(c.edge_hash, 0),
      edge_hash_pool(c.edge_hash)
{
}

// Reached when a walk has taken use_count + 1 steps without returning to its first record, which a
// properly closed loop cannot do.
void Decomposition::open_loop(int32_t first) const
{
    stop("the boundary loop through vertex-use " + std::to_string(first) + " does not close");
}

void MesherState::reset()
{
    // Copied over from one empty store kept for the purpose: the arrays keep
    // their memory, so that a reset writes the pages the store already has
    // instead of allocating and filling a second store of the same size.
    static const WorkingStore empty;
    // With both constants back at zero, INIT_TOLERANCE has to run again before a geometric test.
    // The assignment also brings the capacity figures back to their defaults.
    pi = 0.0;
    tolerance = 0.0;
    store = empty;
}

MesherState& state()
{
    // Constructed on the first call, so the large arrays are not allocated before something asks
    // for the state.
    static MesherState s;
    return s;
}

void stop(std::string_view what)
{
    platform::fatal_stop("rinvol: " + std::string(what));
}

void INIT_TOLERANCE(double requested)
{
    MesherState& s = state();
    s.pi = std::acos(-1.0);
    // 1.000001 in single precision is exactly 1 + 2^-20.
    const double limit = platform::f32(1.000001);
    // At e = 2^-19 the sum still exceeds the limit; at 2^-20 it equals it and the loop ends,
    // giving a tolerance of about 9.54e-5.
    double e = 1.0;
    do {
        e = e / 2.0;
    } while (1.0 + e > limit);
    s.tolerance = 100.0 * e;
    // A request can only raise the tolerance: 1e-3 is taken, while 1e-6, zero or a negative value
    // leaves the computed one.
    if (requested > s.tolerance)
        s.tolerance = requested;
}

namespace {

// The entries must stay in ascending order for the binary search, and NEXT_PRIME relies on there
// being 150.
constexpr std::array<int32_t, 150> primes = {
    17,    31,    47,    61,    79,    97,    113,   127,   149,   163,   179,   193,   211,   227,   241,
    257,   271,   293,   307,   331,   353,   379,   401,   431,   457,   479,   503,   541,   563,   587,
    613,   641,   673,   701,   727,   751,   773,   797,   821,   853,   877,   907,   929,   953,   977,
    1009,  1049,  1087,  1123,  1163,  1201,  1237,  1277,  1319,  1361,  1399,  1433,  1471,  1511,  1543,
    1579,  1613,  1657,  1699,  1741,  1783,  1831,  1873,  1931,  1973,  2017,  2069,  2129,  2203,  2267,
    2333,  2389,  2441,  2503,  2557,  2609,  2663,  2719,  2789,  2851,  2917,  2999,  3061,  3137,  3209,
    3299,  3371,  3449,  3527,  3613,  3697,  3779,  3863,  3947,  4049,  4211,  4421,  4621,  4813,  5011,
    5227,  5413,  5623,  5813,  6011,  6211,  6421,  6619,  6823,  7013,  7211,  7411,  7621,  7817,  8011,
    8219,  8419,  8623,  8819,  9011,  9221,  9413,  9613,  9811,  10037, 10211, 10427, 10613, 10831, 11027,
    11213, 11411, 11617, 11813, 12011, 12211, 12413, 12611, 12821, 13033, 13217, 13411, 13613, 13829, 14011,
};

}  // namespace

int32_t NEXT_PRIME(int32_t k)
{
    const auto entry = [](int32_t position) { return primes[static_cast<std::size_t>(position - 1)]; };
    if (k <= entry(1))
        return entry(1);
    // A k above the last entry gets a result smaller than itself.
    if (k >= entry(150))
        return entry(150);
    int32_t low = 1;
    int32_t high = 150;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        if (entry(middle) == k)
            return k;
        if (entry(middle) < k)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // The search ends with high at the last entry below k, so the next one is the answer: for 50,
    // high stops at 3 (47) and entry 4 is 61. The two clamps above keep high + 1 within the table.
    return entry(high + 1);
}

}  // namespace rinvol
