// Golden files: the bytes a writer must keep, under tests/data/.
//
// expect_golden_bytes compares what a test wrote with its golden file.  With
// RECORD_GOLDEN set in the environment it records the bytes instead (after a
// change that is meant to alter them: review the difference before
// committing it).
#pragma once

#include <string>

namespace testing_support {

void expect_golden_bytes(const std::string& bytes, const std::string& name);

}  // namespace testing_support
