// Result functions: initialisation rules, range tracking and lookups by name.
#include "skolvar/core/function_set.hpp"

#include <gtest/gtest.h>

namespace {

using skolvar::CFunction;
using skolvar::CFunctionSet;

// Fills CFunction and CFunctionSet through Init and the setters, then reads values, ranges and
// counts back. A range exists only once the last value has been set, so the order of filling
// matters. Reads that find nothing give 0, and calls with unusable arguments leave the object as
// it was.
TEST(CFunction, InitNeedsTwoValuesAndAName)
{
    CFunction f;
    f.Init(1, "T");
    EXPECT_FALSE(f.IsInitialised());
    f.Init(5, "");
    EXPECT_FALSE(f.IsInitialised());
    EXPECT_EQ(f.GetValue(0), 0.0f);
    EXPECT_EQ(f.GetName(), "");
    f.Init(2, "T");
    EXPECT_TRUE(f.IsInitialised());
    EXPECT_EQ(f.GetName(), "T");
}

TEST(CFunction, RangeIsComputedWhenTheLastValueArrives)
{
    CFunction f;
    f.Init(3, "T");
    f.SetValue(0, 5);
    f.SetValue(1, -2);
    EXPECT_EQ(f.GetMin(), 0.0f);  // not yet: the last value is missing
    f.SetValue(2, 7);
    EXPECT_EQ(f.GetMin(), -2.0f);
    EXPECT_EQ(f.GetMax(), 7.0f);
    f.SetValue(3, 100);  // out of range: ignored
    f.SetValue(-1, 100);
    EXPECT_EQ(f.GetMax(), 7.0f);
    EXPECT_EQ(f.GetValue(3), 0.0f);
}

TEST(CFunctionSet, LooksUpTheFirstFunctionOfAName)
{
    CFunctionSet set;
    EXPECT_EQ(set.GetCount(), -1);
    EXPECT_EQ(set.GetMaxByName("T"), 0.0f);

    const std::vector<std::string> names{"T", "S0", "T"};
    // Three functions over two vertices. Each array below holds one vertex, with its values in the
    // order of the names.
    set.Init(3, &names, 2);
    EXPECT_EQ(set.GetCount(), 2);
    const float v0[] = {10, 1, 99};
    const float v1[] = {30, -1, -99};
    set.SetVertexValues(0, v0);
    set.SetVertexValues(1, v1);
    set.SetVertexValues(2, v1);  // no such vertex
    // "T" stands at positions 0 and 2; 10 and 30 come from position 0, while the second "T" would
    // give -99 and 99.
    EXPECT_EQ(set.GetMinByName("T"), 10.0f);
    EXPECT_EQ(set.GetMaxByName("T"), 30.0f);
    EXPECT_EQ(set.GetValueByName("S0", 1), -1.0f);
    EXPECT_EQ(set.GetValueByName("S0", 2), 0.0f);
    EXPECT_EQ(set.GetValueByName("None", 0), 0.0f);
}

TEST(CFunctionSet, InitIgnoresBadArgumentsAndReplacesOnSuccess)
{
    CFunctionSet set;
    const std::vector<std::string> names{"A", "B"};
    set.Init(2, &names, 3);
    // Each of these three calls has one fault: a negative function count, a single vertex, no
    // names.
    set.Init(-1, &names, 5);
    set.Init(2, &names, 1);
    set.Init(2, nullptr, 5);
    EXPECT_EQ(set.GetCount(), 3);
    const std::vector<std::string> none;
    set.Init(0, &none, 4);
    EXPECT_EQ(set.GetCount(), 4);
    EXPECT_EQ(set.GetFunctionCount(), 0);
}

}  // namespace
