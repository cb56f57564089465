// The prepare and calculate calls of the models that several test entries
// measure (extrusion_runs.hpp), made once each for all of them.  CTest runs
// each entry here before the entries that need its model and runs them only
// when it passed: the calls must complete.
#include "extrusion_runs.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace driver_testing {

// The test list names the model by its options, not by its bytes.
void PrintTo(const SharedModel& model, std::ostream* out) { *out << model.options; }

}  // namespace driver_testing

namespace {

using driver_testing::SharedModel;

class ModelRun : public testing::TestWithParam<SharedModel> {};

TEST_P(ModelRun, PreparedAndCalculated)
{
    EXPECT_FALSE(driver_testing::make_shared_run(GetParam()).empty())
        << "the calls of the model " << GetParam().name << " did not complete or were not recorded";
}

INSTANTIATE_TEST_SUITE_P(SharedRuns, ModelRun, testing::ValuesIn(driver_testing::shared_models),
                         [](const testing::TestParamInfo<SharedModel>& info) { return std::string(info.param.name); });

}  // namespace
