/*
 * Runs the setup stage on small contour regions and compares the tables it fills with values
 * worked out by hand: the successor links, twins, angles and loop heads, and the hole vertex list
 * at the front of int_work. Most tests go through load, which fills the shared state and, unless
 * told otherwise, runs the setup as well. The reference it returns stays in use after a second
 * load in the same test, so both loads must fill the same object. The edge hash and the capacity
 * checks are driven directly, on stores of a few entries.
 */
#include "angles.hpp"
#include "decomposition_checks.hpp"
#include "rinvol/setup.hpp"
#include "support/contour_regions.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace rinvol;
using rinvol_checks::load;
using testing_support::curve_set_file;
using testing_support::region_file;
using testing_support::ScratchDir;
using rinvol_checks::pi_value;

// Entry k of the result, counted from 0, is the successor of vertex-use k + 1, so 2, 3, 4, 1 is
// one closed loop through four uses.
std::vector<int32_t> successors(const Decomposition& d)
{
    std::vector<int32_t> s;
    for (int32_t v = 1; v <= d.use_count; ++v)
        s.push_back(d.next(v));
    return s;
}

TEST(RinvolSetup, OneCurveInModeOneIsOnePolygon)
{
    ScratchDir dir;
    Decomposition& d = load(region_file({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), Build::first, false);
    // The false above leaves the setup to this test, so that a marker can be placed first. It
    // survives only if the setup writes no hole list.
    state().store.int_work(1) = -9;
    set_up_decomposition(Build::first);
    EXPECT_EQ(d.poly_count, 1);
    EXPECT_EQ(d.use_count, 4);
    EXPECT_EQ(d.hole_count, 0);
    EXPECT_EQ(successors(d), (std::vector<int32_t>{2, 3, 4, 1}));
    for (int32_t v = 1; v <= 4; ++v) {
        EXPECT_EQ(d.use(v).twin, 0);
        EXPECT_EQ(d.use(v).point, v);
        EXPECT_DOUBLE_EQ(d.use_angle(v), pi_value / 2);
    }
    EXPECT_EQ(state().store.int_work(1), -9);  // no hole list
}

TEST(RinvolSetup, HolesRunTheOtherWayAndAreListedByTheirExtremes)
{
    ScratchDir dir;
    Decomposition& d = load(region_file({{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                         {{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}}}));
    EXPECT_EQ(d.hole_count, 1);
    // Heads of hole loops follow those of the polygons: with one polygon, entry 2 is the first
    // hole.
    EXPECT_EQ(d.poly_head(2), 5);
    EXPECT_EQ(rinvol_checks::loop_points(d, 5).size(), 4u);
    // The hole keeps its uses in file order, 5 to 8, but is linked backwards, 5 to 8 to 7 to 6,
    // which keeps the region on the left. Its corners therefore measure 270 degrees.
    EXPECT_EQ(successors(d), (std::vector<int32_t>{2, 3, 4, 1, 8, 5, 6, 7}));
    for (int32_t v = 5; v <= 8; ++v)
        EXPECT_DOUBLE_EQ(d.use_angle(v), 3 * pi_value / 2);
    // Level points are told apart by x: the top is (0.6, 0.6) rather than (0.4, 0.6), the bottom
    // (0.4, 0.4) rather than (0.6, 0.4).
    EXPECT_EQ(state().store.int_work(1), 7);  // top
    EXPECT_EQ(state().store.int_work(2), 5);  // bottom

    // Two holes whose tops are level: the one further right comes first; the
    // bottoms by increasing (y, x).
    load(region_file({{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                      {{1, 1}, {2, 1}, {2, 5}, {1, 5}},
                      {{6, 2}, {7, 2}, {7, 5}, {6, 5}}}));
    // All tops come before all bottoms, so two holes fill entries 1 and 2, then 3 and 4.
    const IntWork list(state().store.int_work);
    EXPECT_EQ(d.at(list(1)).x, 7.0);
    EXPECT_EQ(d.at(list(2)).x, 2.0);
    EXPECT_EQ(d.at(list(3)).y, 1.0);
    EXPECT_EQ(d.at(list(4)).y, 2.0);
}

TEST(RinvolSetup, InterfaceEdgesOfTwoRegionsBecomeTwins)
{
    ScratchDir dir;
    Decomposition& d = load(testing_support::two_squares_sharing_an_edge());
    EXPECT_EQ(d.poly_count, 2);
    EXPECT_EQ(d.use_count, 8);
    EXPECT_EQ(d.hole_count, 0);
    EXPECT_EQ(d.use(2).twin, 8);
    EXPECT_EQ(d.use(8).twin, 2);
    EXPECT_EQ(d.poly_region(1), 1);
    EXPECT_EQ(d.poly_region(2), 2);
    EXPECT_EQ(d.use(2).point, 2);  // the mark is gone
    EXPECT_TRUE(rinvol_checks::problems(d, true).empty());
}

TEST(RinvolSetup, AnIslandIsAPolygonAndAHoleOfItsParent)
{
    ScratchDir dir;
    Decomposition& d = load(testing_support::square_with_island());
    EXPECT_EQ(d.poly_count, 2);
    EXPECT_EQ(d.hole_count, 1);
    // Each of the four island edges takes two records, one for the island and one for the hole
    // side of its parent: 4 + 8 = 12.
    EXPECT_EQ(d.use_count, 4 + 2 * 4);
    EXPECT_EQ(d.poly_region(2), 2);
    EXPECT_EQ(d.poly_head(2), 5);  // a1
    EXPECT_EQ(d.poly_head(3), 6);  // b1, the hole side
    for (int32_t v = 5; v <= 12; ++v) {
        const int32_t t = d.use(v).twin;
        ASSERT_GT(t, 0) << v;
        EXPECT_NE(v % 2, t % 2) << "an a record pairs with a b record";
        EXPECT_EQ(d.use(t).twin, v);
    }
    for (int32_t j = 0; j < 4; ++j) {
        const int32_t a = 5 + 2 * j;
        EXPECT_EQ(d.use(a).polygon, 2);
        EXPECT_EQ(d.use(a + 1).polygon, 1);
        // Both records see the same corner, one from inside the island and one from outside, so
        // their angles fill a full turn.
        EXPECT_DOUBLE_EQ(d.use_angle(a) + d.use_angle(a + 1), 2 * pi_value);
    }
}

TEST(RinvolSetup, AnAttachedHoleIsListedAtItsHighestPointWhenItsAttachPointIsItsLowest)
{
    ScratchDir dir;
    Decomposition& d = load(testing_support::square_with_attached_hole());
    // An attached hole runs as part of the outer loop, so it is not counted among the hole loops.
    EXPECT_EQ(d.attached_count, 1);
    EXPECT_EQ(d.hole_count, 0);
    const int32_t listed = state().store.int_work(1);
    EXPECT_EQ(listed, 4);  // (3, 2): the hole's points (1, 2) and (3, 2) tie in y, the larger x wins
    for (int32_t v = 1; v <= d.use_count; ++v)
        EXPECT_LE(d.use(v).point, d.point_count) << "mark left on " << v;

    // The same hole attached at its highest point: its lowest point is listed.
    constexpr int32_t mark = 100000;
    // Point 4 occurs twice: the curve leaves the outer boundary there, passes 5 and 6 and returns.
    // Points 5 and 6 tie in y, and for a lowest point the smaller x wins, giving (1, 2).
    load(curve_set_file({{0, 0}, {4, 0}, {4, 4}, {2, 4}, {3, 2}, {1, 2}, {0, 4}},
                        {{0, {1, 2, 3, 4 + mark, 5 + mark, 6 + mark, 4, 7}}}));
    EXPECT_EQ(d.at(state().store.int_work(1)).y, 2.0);
    EXPECT_EQ(d.at(state().store.int_work(1)).x, 1.0);
}

TEST(RinvolSetup, PairEdgeStoresThenReturnsAndFrees)
{
    std::vector<int32_t> heads(17, 0);
    std::vector<EdgeHashEntry> pool(4);
    EdgeHash hash;
    hash.buckets = 17;
    hash.capacity = 4;
    hash.head = Span<int32_t>(heads.data(), 1, 17);
    hash.pool = Span<EdgeHashEntry>(pool.data(), 1, 4);
    EXPECT_EQ(PAIR_EDGE(3, 7, 11, 10, hash), 0);
    // The order of the end points does not matter. A match returns the use stored earlier and puts
    // its entry on the free list.
    EXPECT_EQ(PAIR_EDGE(7, 3, 12, 10, hash), 11);
    EXPECT_EQ(hash.free_head, 1);
    EXPECT_EQ(PAIR_EDGE(3, 7, 13, 10, hash), 0);  // stored again, in the freed entry
    EXPECT_EQ(hash.taken, 1);
    // (1, 27) shares the bucket of (3, 7) (1 x 10 + 27 = 3 x 10 + 7) and goes
    // ahead of it: the keys of a bucket stay sorted.
    EXPECT_EQ(PAIR_EDGE(1, 27, 14, 10, hash), 0);
    // 37 mod 17 is 3, and buckets count from 1, hence bucket 4. Its head is pool entry 2, since
    // entry 1 still holds (3, 7).
    EXPECT_EQ(hash.head(4), 2);
    EXPECT_EQ(PAIR_EDGE(27, 1, 0, 10, hash), 14);
    EXPECT_EQ(PAIR_EDGE(7, 3, 0, 10, hash), 13);
    EXPECT_EQ(hash.head(4), 0);
}

using RinvolSetupDeathTest = testing::Test;

TEST(RinvolSetupDeathTest, BreachesStopWithAMessage)
{
    ScratchDir dir;
    // An interface mark without its partner on the other curve.
    auto f = testing_support::two_squares_sharing_an_edge();
    // The eighth curve entry becomes a plain point number, while the edge from point 2 keeps its
    // mark.
    f.curve_points[7] = 3;
    EXPECT_EXIT(load(f), testing::ExitedWithCode(1),
                "cont.tmp: the interface edge from point 2 to point 3 has no region curve running along it");

    // More loops, records or hole-list entries than a store holds.
    // A square with two triangular holes: 3 loops, 10 vertex-uses, 4 entries
    // of the hole vertex list, set up in stores one short of each.
    struct Room {
        int32_t polygons;
        int32_t uses;
        int32_t work;
        const char* message;
    };
    std::vector<int32_t> sizes{4, 3, 3};
    // Only one limit is short in each row, so the expected message cannot be displaced by another
    // check.
    for (const Room& r : {Room{2, 100, 10, "rinvol: 3 polygon and hole loops exceed the room for 2"},
                          Room{10, 9, 10, "rinvol: 10 vertex-uses exceed the room for 9"},
                          Room{10, 100, 3, "rinvol: 4 entries of the hole vertex list exceed the room for 3"}}) {
        Capacities c;
        c.polygons = r.polygons;
        c.uses = r.uses;
        EXPECT_EXIT(
            {
                Decomposition d(c);
                d.hole_count = 2;
                std::vector<int32_t> work(static_cast<std::size_t>(r.work));
                SETUP_HOLED_REGION(d, Span<const int32_t>(sizes.data(), 1, 3), IntWork(work.data(), 1, r.work));
            },
            testing::ExitedWithCode(1), r.message);
    }
}

}  // namespace
