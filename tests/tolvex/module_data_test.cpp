/*
 * Loads a small drawing pass into the shared solver data and tests two routines on it: the release
 * of the work arrays, after which the rules are built again, and the mesh check, run on the sound
 * mesh and then on a damaged one.
 */
#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/module_data.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tolvex;

TEST(ModuleData, FreeAllReleasesTheArraysAndKeepsTheScalars)
{
    testing_support::ScratchDir dir;
    tolvex_fixture::PassGeometry g;
    g.nr = 2;
    ModuleData& d = tolvex_fixture::load_pass(tolvex_fixture::drawing_pass(g));
    d.totals = {12.0, 34.0};
    // A copy taken before the release, so the rebuilt rule has something to be compared with.
    const std::vector<double> weights = d.rule.weight.vec();
    FREE_ALL();
    EXPECT_TRUE(d.f.xy.vec().empty());
    EXPECT_TRUE(d.f.def.empty());
    EXPECT_TRUE(d.rule.N.vec().empty());
    EXPECT_TRUE(d.side_rule(2).weight.empty());
    EXPECT_EQ(d.totals.draw_stress, 12.0);
    EXPECT_EQ(d.sizes.nn, static_cast<int>(tolvex_fixture::drawing_pass(g).nodes.size()));

    INI_WORK(d.rule, d.side_rules);  // the next call builds the same rules
    EXPECT_EQ(d.rule.weight.vec(), weights);
}

TEST(ModuleData, MeshCheckCountsFaults)
{
    testing_support::ScratchDir dir;
    tolvex_fixture::PassGeometry g;
    g.nr = 2;
    ModuleData& d = tolvex_fixture::load_pass(tolvex_fixture::drawing_pass(g));
    EXPECT_EQ(MESH_CHECK(), 0);

    // One unknown code (a fault, and the classes no longer add up) and one
    // clockwise element.
    d.f.node_code(1) = 7;
    // Swapping two corners reverses the winding without moving a node.
    std::swap(d.f.elem_conn(2, 1), d.f.elem_conn(3, 1));
    EXPECT_EQ(MESH_CHECK(), 3);
}

}  // namespace
