// INIELEM: the element tables and the task defaults.
#include "kalvix/elements/integration_rules.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kalvix::elements::ElementTables;
using kalvix::elements::ElementTypeTable;
using kalvix::elements::ExtrusionTask;
using kalvix::elements::FaceRule;

void run_inielem(ElementTables& t, ExtrusionTask& task)
{
    // The ET_ tables share one type, so two of them swapped here would still compile.
    kalvix::elements::INIELEM(t.ET_WEDGE15, t.ET_TRI6_7, t.ET_TRI6_15, t.ET_TETRA10, t.FR_TETRA10, t.FR_WEDGE15, task);
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b)
{
    // Bytes are compared rather than values: 0.0 and -0.0 count as different, and a NaN equals its
    // own copy. The empty case is settled first because data() may then be null, which memcmp must
    // not be given even for a length of 0.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every array of a table: its storage and its bits.
std::vector<const void*> storage(const ElementTypeTable& e)
{
    return {e.dshape_1.data(), e.dshape_2.data(), e.dshape_3.data(), e.shape.data(),           e.points.data(),
            e.node_points.data(), e.weights.data(), e.vertex_shape.data(), e.vertex_dshape_1.data()};
}
std::vector<const void*> storage(const FaceRule& f)
{
    return {f.points.data(), f.weights.data(), f.dshape_1.data(), f.shape.data(), f.face_nodes.data()};
}

std::vector<std::vector<const void*>> storage(const ElementTables& t)
{
    // The order of tables and arrays is fixed, so == on two results compares address by address
    // and fails if one of the listed arrays has moved.
    std::vector<std::vector<const void*>> all;
    for (const ElementTypeTable* e : {&t.ET_WEDGE15, &t.ET_TETRA10, &t.ET_TRI6_7, &t.ET_TRI6_15})
        all.push_back(storage(*e));
    for (int f = 1; f <= 5; ++f) {
        all.push_back(storage(t.FR_WEDGE15(f)));
        all.push_back(storage(t.FR_TETRA10(f)));
    }
    return all;
}

void expect_same_bits(const ElementTypeTable& a, const ElementTypeTable& b)
{
    EXPECT_EQ(a.node_count, b.node_count);
    EXPECT_EQ(a.point_count, b.point_count);
    // The list can hold only members of one type. A failed EXPECT does not stop the function, so
    // one run reports each array that differs.
    for (const auto m : {&ElementTypeTable::dshape_1, &ElementTypeTable::dshape_2, &ElementTypeTable::dshape_3,
                         &ElementTypeTable::shape, &ElementTypeTable::vertex_shape, &ElementTypeTable::vertex_dshape_1,
                         &ElementTypeTable::vertex_dshape_2, &ElementTypeTable::vertex_dshape_3})
        EXPECT_TRUE(same_bits((a.*m).vec(), (b.*m).vec()));
    EXPECT_TRUE(same_bits(a.weights.vec(), b.weights.vec()));
    EXPECT_TRUE(same_bits(a.points.vec(), b.points.vec()));
    EXPECT_TRUE(same_bits(a.node_points.vec(), b.node_points.vec()));
}

void expect_same_bits(const FaceRule& a, const FaceRule& b)
{
    EXPECT_EQ(a.point_count, b.point_count);
    for (const auto m : {&FaceRule::dshape_1, &FaceRule::dshape_2, &FaceRule::dshape_3, &FaceRule::shape})
        EXPECT_TRUE(same_bits((a.*m).vec(), (b.*m).vec()));
    EXPECT_TRUE(same_bits(a.weights.vec(), b.weights.vec()));
    EXPECT_TRUE(same_bits(a.points.vec(), b.points.vec()));
    EXPECT_TRUE(same_bits(a.face_nodes.vec(), b.face_nodes.vec()));
}

// A task in which every field that INIELEM sets holds something else, and a
// few it must leave alone hold markers.
ExtrusionTask busy_task()
{
    // The fields to be set start away from their defaults, such as 99 steps against 30, so one
    // that INIELEM skips still shows its old value in the test.
    ExtrusionTask t;
    t.grid3d_mode = 2;
    t.mesh_level = 2;
    t.section_option = 3.5;
    t.section_factor = 4.5;
    t.tool_length.fill(7.0);
    // The fill reaches past the first entry because INIELEM clears that one alone and the second
    // must survive.
    t.tool_plane.fill(8.0);
    t.host_len14 = t.host_len21 = t.host_len22 = t.host_len23 = 9.0;
    // A marker apart from the 9.0 of its neighbours: it has to come back as 11.
    t.host_len16 = 11.0;
    t.grid3d_option = 3;
    t.max_steps = 99;
    t.surface_value = 1.0;
    t.step = 17;
    // These flags start at the opposite of their defaults: this one and host_storage go from 0 to
    // 1, plane_codes from 1 to 0.
    t.integrate_flag = 0;
    t.plane_codes = 1;
    t.host_storage = 0;
    t.band_scale = 3.0;
    t.band_memory = 5;
    t.temp_max = 800.0;
    t.temp_min = 20.0;
    t.law.law_temp_limit = 10.0;
    // Sits in the same law as the temperature limit, which becomes 1200; this guards against a
    // reset of the whole law.
    t.law.law_A = 123.0;
    t.temp_change = 5.0;
    t.solver_type = 1;
    t.edge_scale = 0.25;
    t.level = 200;
    t.zone_base = 100.0;
    return t;
}

TEST(Inielem, SetsTheDefaultsAndLeavesTheRestOfTheTask)
{
    ElementTables tables;
    ExtrusionTask task = busy_task();
    run_inielem(tables, task);
    EXPECT_EQ(task.grid3d_mode, 1);
    EXPECT_EQ(task.mesh_level, 5);
    EXPECT_EQ(task.section_option, 0.0);
    EXPECT_EQ(task.section_factor, 0.0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(task.tool_length(k), 0.0);
    EXPECT_EQ(task.tool_plane(1), 0.0);
    EXPECT_EQ(task.tool_plane(2), 8.0);  // only the first is cleared
    EXPECT_EQ(task.host_len14, 0.0);
    EXPECT_EQ(task.host_len21, 0.0);
    EXPECT_EQ(task.host_len22, 0.0);
    EXPECT_EQ(task.host_len23, 0.0);
    EXPECT_EQ(task.host_len16, 11.0);
    EXPECT_EQ(task.grid3d_option, 0);
    EXPECT_EQ(task.max_steps, 30);
    EXPECT_EQ(task.surface_value, 50.0);
    EXPECT_EQ(task.step, 1);
    EXPECT_EQ(task.integrate_flag, 1);
    EXPECT_EQ(task.plane_codes, 0);
    EXPECT_EQ(task.host_storage, 1);
    EXPECT_EQ(task.band_scale, 1.0);
    EXPECT_EQ(task.band_memory, 512000000);
    EXPECT_EQ(task.temp_max, 0.0);
    EXPECT_EQ(task.temp_min, 0.0);
    EXPECT_EQ(task.law.law_temp_limit, 1200.0);
    EXPECT_EQ(task.temp_change, 0.0);
    EXPECT_EQ(task.solver_type, 2);
    EXPECT_EQ(task.edge_scale, 1.0);
    // Not defaults: the level, the geometry and the rest of the law.
    EXPECT_EQ(task.level, 200);
    EXPECT_EQ(task.zone_base, 100.0);
    EXPECT_EQ(task.law.law_A, 123.0);
    // One look at the tables: the call that sets the task fills them as well.
    EXPECT_EQ(tables.ET_WEDGE15.point_count, 42);
}

TEST(Inielem, TwiceGivesTheSameBitsInTheSameStorage)
{
    ElementTables& tables = kalvix::elements::element_tables();
    ExtrusionTask task = busy_task();
    run_inielem(tables, task);
    // A copy with arrays of its own, because the second run writes into the same storage; through
    // a reference the tables would be compared with themselves.
    const ElementTables first = tables;
    // Taken from the live tables, not from the copy, whose arrays have other addresses. The first
    // run comes before this, so the growth of arrays that were still empty does not count.
    const auto before = storage(tables);
    // Puts max_steps back to 99, so that the 30 at the end is proof of the second run.
    task = busy_task();
    run_inielem(tables, task);
    EXPECT_EQ(storage(tables), before);  // the arrays are reused, not grown

    expect_same_bits(first.ET_WEDGE15, tables.ET_WEDGE15);
    expect_same_bits(first.ET_TETRA10, tables.ET_TETRA10);
    expect_same_bits(first.ET_TRI6_7, tables.ET_TRI6_7);
    expect_same_bits(first.ET_TRI6_15, tables.ET_TRI6_15);
    for (int f = 1; f <= 5; ++f) {
        expect_same_bits(first.FR_WEDGE15(f), tables.FR_WEDGE15(f));
        expect_same_bits(first.FR_TETRA10(f), tables.FR_TETRA10(f));
    }
    EXPECT_EQ(task.max_steps, 30);
}

}  // namespace
