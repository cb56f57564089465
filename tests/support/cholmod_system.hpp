// A symmetric positive-definite system solved by CHOLMOD, the reference of
// the sparse solvers' tests and benchmarks.
//
// The matrix comes as its lower triangle in compressed columns (0-based row
// indices, column pointers, the diagonal among the entries).  CHOLMOD runs
// with its defaults (fill-reducing ordering by AMD, supernodal factor when it
// pays), in its three phases, so that a benchmark can time each.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace testing_support {

struct LowerCsc {
    std::int32_t n = 0;
    std::vector<std::int32_t> colPtr;  // n + 1
    std::vector<std::int32_t> rowIdx;  // rows >= the column, ascending
    std::vector<double> values;
};

class CholmodSystem {
public:
    explicit CholmodSystem(const LowerCsc& a);
    ~CholmodSystem();
    CholmodSystem(const CholmodSystem&) = delete;
    CholmodSystem& operator=(const CholmodSystem&) = delete;

    void analyse();
    // false when the matrix is not positive definite.
    bool factorise();
    std::vector<double> solve(const std::vector<double>& b);
    // Entries of the factor (diagonal included) and whether it is supernodal,
    // after factorise().
    double factor_entries() const;
    bool supernodal() const;

    // analyse, factorise and solve at once; throws when the factor fails.
    static std::vector<double> solution(const LowerCsc& a, const std::vector<double>& b);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace testing_support
