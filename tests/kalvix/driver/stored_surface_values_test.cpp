// What the model set-up writes into the workpiece comes back from the result
// storage: the round bar prepared in this process (RUNCPP, friction 0.4)
// against the same model restored from its store by READ_TK3.  The store
// holds the node values; the load rebuilds the surface data and gives the
// surface nodes their zone friction and first sliding scales again, which a
// calculation from the store would otherwise lack.
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/elements/die_zones.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"

#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using driver_testing::ram_speed;
using kalvix::model::Mesh3D;

// Kept in single precision like the stored surface values, because the comparisons are exact: a
// double 0.4 would differ from it.
constexpr float friction = 0.4f;

// Selects which numbering a case runs over, and with it the count that bounds the loop.
enum class Item { surface_node, node, contact_face };

// One group of values to compare. `of` reads item k from the loaded mesh, `expected` gives what it
// should be, and `applies` picks the items the case covers. Everything goes through vectors of
// double, so that scalars, triples and whole arrays share one comparison.
struct Case {
    const char* value;  // and the routine of the set-up that writes it
    Item item;
    std::function<bool(std::int32_t)> applies;
    std::function<std::vector<double>(const Mesh3D&, std::int32_t)> of;
    std::function<std::vector<double>(std::int32_t)> expected;
};

// Every float has an exact double, so widening adds no error and the vectors can be compared for
// equality.
std::vector<double> floats(const platform::Array1<float>& a) { return {a.vec().begin(), a.vec().end()}; }

// Runs the set-up, keeps a copy of its model, clears the driver state, loads the stored model and
// compares the two item by item without a tolerance. Two groups are compared with a rebuilt copy,
// and the ram end has expected values of its own, because the load differs from the set-up there.
TEST(StoredSurfaceValues, ALoadGivesBackWhatTheSetUpWrote)
{
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", "contour WPIECE\ncircle 50 50 5 48\n"
                                                   "contour TOOL1\ncircle 50 50 10 48\n");
    kalvix::driver::driver_state().reset();
    driver_testing::HostCall call = driver_testing::host_table_call(57.735);
    call.real[6] = ram_speed;
    call.real[11] = friction;
    call.real[12] = 30.0;
    call.run();
    // Level 100 means that the model is prepared and no step has run. Without it there is nothing
    // to compare, so the test stops here.
    ASSERT_EQ(call.state, 100);
    // Mesh and task are copied by value before the reset below, which would otherwise take them
    // away.
    const Mesh3D set_up = kalvix::driver::driver_state().workpiece;
    const kalvix::elements::ExtrusionTask task = kalvix::driver::driver_state().task();
    // Clearing the state before the restore makes sure that the loaded values come from the store
    // and not from what the set-up left in memory.
    kalvix::driver::driver_state().reset();
    const auto loaded = driver_testing::restore("bar");
    const Mesh3D& back = loaded->mesh;
    // The loops run over the loaded mesh's counts and index the set-up's mesh with the same
    // numbers, so unequal counts have to end the test.
    ASSERT_EQ(back.grid.nodeCount, set_up.grid.nodeCount);
    ASSERT_EQ(back.surfCount, set_up.surfCount);
    ASSERT_EQ(back.contCount, set_up.contCount);
    ASSERT_EQ(task.zone_count, 2);

    // The set-up builds the surface velocities before DIE_PLANE_GAP moves the
    // ram end and REGULAR_3D the mid-side nodes: the load builds them on the
    // model as the set-up left it.
    const auto& t = kalvix::elements::element_tables();
    // Works on a copy so that set_up keeps the values the set-up wrote. EXTRUD_PAR goes first and
    // NORM_NDS second. The reference normal velocity and the surface velocities of the contact
    // faces are compared with this copy.
    Mesh3D rebuilt = set_up;
    kalvix::elements::EXTRUD_PAR(rebuilt, t.FR_WEDGE15, t.FR_TETRA10);
    kalvix::model::NORM_NDS(rebuilt, loaded->task);

    // DIE_PLANE_GAP's ram end, which the set-up gives the friction factor 1.
    const double ram_end_start = kalvix::elements::ram_end_start(task);
    // Goes from the surface number to the node number and then to its height. Only nodes strictly
    // above the start height belong to the ram end. `away` is the exact opposite, so each surface
    // node falls into one of the two friction cases and one of the two sliding-scale cases.
    auto ram_end = [&](std::int32_t s) { return set_up.grid.coord(set_up.surfNode(s).node).z > ram_end_start; };
    auto away = [&](std::int32_t s) { return !ram_end(s); };
    auto every = [](std::int32_t) { return true; };
    // dVp0 at the top zone's friction and speed.
    const double slip = 1.0 - static_cast<double>(friction);
    // With friction 0.4 the slip is 0.6, so the scale is (0.36 + 0.1) = 0.46 times the ram speed.
    // The 0.1 and the final result are taken in single precision, because the stored scale has to
    // match to the last bit.
    const double top_scale = static_cast<float>(slip * slip * ram_speed + platform::f32(0.1) * ram_speed);

    const auto& S = set_up;
    // The functions refer to the local meshes and constants above, so the table cannot outlive
    // this test. At the ram end the set-up has friction 1 and the load gives the zone's 0.4, which
    // is why friction and sliding scale are each split into two cases.
    const Case cases[] = {
        {"surface node numbers (TOPOL_3D)", Item::surface_node, every,
         [](const Mesh3D& m, std::int32_t s) { return std::vector<double>{double(m.surfNode(s).node)}; },
         [&](std::int32_t s) { return std::vector<double>{double(S.surfNode(s).node)}; }},
        {"normals (NORM_NDS)", Item::surface_node, every,
         [](const Mesh3D& m, std::int32_t s) {
             const auto& n = m.surfNode(s);
             return std::vector<double>{n.nx, n.ny, n.nz};
         },
         [&](std::int32_t s) {
             const auto& n = S.surfNode(s);
             return std::vector<double>{n.nx, n.ny, n.nz};
         }},
        {"reference normal velocity (NORM_NDS, on the final velocities)", Item::surface_node, every,
         [](const Mesh3D& m, std::int32_t s) { return std::vector<double>{m.surfNode(s).refNormalVel}; },
         [&](std::int32_t s) { return std::vector<double>{rebuilt.surfNode(s).refNormalVel}; }},
        {"friction factor of the zone (ZONE_BOUND_VAL)", Item::surface_node, away,
         [](const Mesh3D& m, std::int32_t s) { return std::vector<double>{m.surfNode(s).friction}; },
         [&](std::int32_t s) { return std::vector<double>{S.surfNode(s).friction}; }},
        {"friction factor at the ram end: the zone's, not DIE_PLANE_GAP's 1", Item::surface_node, ram_end,
         [](const Mesh3D& m, std::int32_t s) { return std::vector<double>{m.surfNode(s).friction}; },
         [&](std::int32_t) { return std::vector<double>{friction}; }},
        {"sliding scale (dVp0)", Item::surface_node, away,
         [](const Mesh3D& m, std::int32_t s) { return std::vector<double>{m.surfNode(s).dvp}; },
         [&](std::int32_t s) { return std::vector<double>{S.surfNode(s).dvp}; }},
        {"sliding scale at the ram end: dVp0 of the zone's friction", Item::surface_node, ram_end,
         [](const Mesh3D& m, std::int32_t s) { return std::vector<double>{m.surfNode(s).dvp}; },
         [&](std::int32_t) { return std::vector<double>{top_scale}; }},
        {"normal stress and surface value (none before the steps)", Item::surface_node, every,
         [](const Mesh3D& m, std::int32_t s) {
             return std::vector<double>{m.surfNode(s).normalStress, m.surfNode(s).surfValue};
         },
         [&](std::int32_t s) {
             return std::vector<double>{S.surfNode(s).normalStress, S.surfNode(s).surfValue};
         }},
        {"coordinates (sweep, die shaping, REGULAR_3D)", Item::node, every,
         [](const Mesh3D& m, std::int32_t i) {
             const auto& p = m.grid.coord(i);
             return std::vector<double>{p.x, p.y, p.z};
         },
         [&](std::int32_t i) {
             const auto& p = S.grid.coord(i);
             return std::vector<double>{p.x, p.y, p.z};
         }},
        {"node codes (zone, plane and die-face codes) and surface numbers", Item::node, every,
         [](const Mesh3D& m, std::int32_t i) {
             // Integers need the explicit double() inside a braced list, where that conversion
             // counts as narrowing. The floating-point values in the other cases do not.
             return std::vector<double>{double(m.grid.nodeCode(i)), double(m.grid.surfIndex(i))};
         },
         [&](std::int32_t i) { return std::vector<double>{double(S.grid.nodeCode(i)), double(S.grid.surfIndex(i))}; }},
        {"velocities (INIT_VELOCITY_3D, DIE_PLANE_GAP)", Item::node, every,
         [](const Mesh3D& m, std::int32_t i) {
             const auto& r = m.result(i);
             return std::vector<double>{r.vx, r.vy, r.vz};
         },
         [&](std::int32_t i) {
             const auto& r = S.result(i);
             return std::vector<double>{r.vx, r.vy, r.vz};
         }},
        {"mean stress, temperature and strain (INIT_VELOCITY_3D, SET_NODE_TEMP)", Item::node, every,
         [](const Mesh3D& m, std::int32_t i) {
             const auto& r = m.result(i);
             return std::vector<double>{r.meanStress, r.temperature, r.effStrain};
         },
         [&](std::int32_t i) {
             const auto& r = S.result(i);
             return std::vector<double>{r.meanStress, r.temperature, r.effStrain};
         }},
        {"flow stress and viscosity (REOLOG_FIRST)", Item::node, every,
         [](const Mesh3D& m, std::int32_t i) {
             return std::vector<double>{m.result(i).flowStress, m.result(i).rateDivisor};
         },
         [&](std::int32_t i) { return std::vector<double>{S.result(i).flowStress, S.result(i).rateDivisor}; }},
        {"contact faces and their area factors (TOPOL_3D, CALC_KON_EL)", Item::contact_face, every,
         [](const Mesh3D& m, std::int32_t c) {
             const auto& f = m.contElem(c);
             // Element and face number go in front of the area factors. Vector equality also
             // compares length, so a face with a different number of factors counts as different.
             std::vector<double> v{double(f.elem), double(f.face)};
             const auto a = floats(f.ptMeasure);
             v.insert(v.end(), a.begin(), a.end());
             return v;
         },
         [&](std::int32_t c) {
             const auto& f = S.contElem(c);
             std::vector<double> v{double(f.elem), double(f.face)};
             const auto a = floats(f.ptMeasure);
             v.insert(v.end(), a.begin(), a.end());
             return v;
         }},
        {"frames of the contact faces (EXTRUD_PAR)", Item::contact_face, every,
         [](const Mesh3D& m, std::int32_t c) {
             std::vector<double> v;
             // Nine point arrays are joined into one vector in a fixed order, and the expected
             // side joins them the same way, so a difference in any of them marks the face.
             for (int k = 4; k <= 12; ++k) {
                 const auto a = floats(m.contElem(c).point_array(k));
                 v.insert(v.end(), a.begin(), a.end());
             }
             return v;
         },
         [&](std::int32_t c) {
             std::vector<double> v;
             for (int k = 4; k <= 12; ++k) {
                 const auto a = floats(S.contElem(c).point_array(k));
                 v.insert(v.end(), a.begin(), a.end());
             }
             return v;
         }},
        {"surface velocities of the contact faces (EXTRUD_PAR, on the final velocities)", Item::contact_face, every,
         [](const Mesh3D& m, std::int32_t c) { return floats(m.contElem(c).ptVel(1)); },
         [&](std::int32_t c) { return floats(rebuilt.contElem(c).ptVel(1)); }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The loaded mesh gives the count; it was checked above to be equal to the set-up's.
        const std::int32_t count = c.item == Item::surface_node ? back.surfCount
                                   : c.item == Item::node       ? back.grid.nodeCount
                                                                : back.contCount;
        // `compared` guards against a filter that matches nothing: such a case would show no
        // differences and pass without having tested anything.
        int compared = 0, differing = 0;
        for (std::int32_t k = 1; k <= count; ++k) {
            if (!c.applies(k))
                continue;
            ++compared;
            // `differing` is raised only when the values are unequal, and only the first three are
            // reported by number. With 10 differing nodes there are three item lines, and the
            // check after the loop gives the total of 10. A value that is not a number counts as
            // differing, since it is unequal even to itself.
            if (c.of(back, k) != c.expected(k) && ++differing <= 3)
                ADD_FAILURE() << "item " << k;
        }
        EXPECT_GT(compared, 0);
        EXPECT_EQ(differing, 0);
    }
    // The set-up's own factor at the ram end, which the load leaves out.
    for (std::int32_t s = 1; s <= S.surfCount; ++s) {
        if (ram_end(s)) {
            ASSERT_EQ(S.surfNode(s).friction, 1.0f) << s;
        }
    }
}

}  // namespace
