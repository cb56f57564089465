#include "kalvix/elements/fixed_dof.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kalvix::elements::APPLY_FIXED_DOF;

// Column-major 3 x 3 from rows.
std::vector<double> by_columns(std::initializer_list<std::initializer_list<double>> rows)
{
    std::vector<double> m(9);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double v : row)
            m[static_cast<std::size_t>(j++ * 3 + i)] = v;
        ++i;
    }
    return m;
}

TEST(ApplyFixedDof, MovesTheKnownColumnAndKeepsTheDiagonal)
{
    std::vector<double> K = by_columns({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
    std::vector<double> F = {7, 0, 0};  // F(1) is replaced, not added to
    EXPECT_EQ(APPLY_FIXED_DOF(1, 5.0, 3, K.data(), F.data()), 0);
    EXPECT_EQ(K, by_columns({{2, 0, 0}, {0, 3, 1}, {0, 1, 4}}));  // still symmetric
    EXPECT_EQ(F, (std::vector<double>{10, -5, 0}));

    // The same value again changes nothing.
    EXPECT_EQ(APPLY_FIXED_DOF(1, 5.0, 3, K.data(), F.data()), 0);
    EXPECT_EQ(K, by_columns({{2, 0, 0}, {0, 3, 1}, {0, 1, 4}}));
    EXPECT_EQ(F, (std::vector<double>{10, -5, 0}));

    // An unsymmetric matrix, last unknown: row 3 keeps its diagonal only,
    // column 3 goes to the right-hand side.
    K = by_columns({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    F = {1, 1, 1};
    APPLY_FIXED_DOF(3, -1.0, 3, K.data(), F.data());
    EXPECT_EQ(K, by_columns({{1, 2, 0}, {4, 5, 0}, {0, 0, 9}}));
    EXPECT_EQ(F, (std::vector<double>{4, 7, -9}));
}

}  // namespace
