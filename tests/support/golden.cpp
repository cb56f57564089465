/*
 * Compares a byte string with a recorded file, or writes that file when RECORD_GOLDEN is set, in
 * which case nothing is compared. A mismatch is reported with both sizes and the place of the
 * first difference.
 */
#include "support/golden.hpp"

#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testing_support {

void expect_golden_bytes(const std::string& bytes, const std::string& name)
{
    const std::filesystem::path golden = data_file(name);
    if (std::getenv("RECORD_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    const std::string recorded = read_bytes(golden);
    if (bytes == recorded)
        return;
    // When one string is the start of the other, the place is the shorter length: "abc" against
    // "abcd" reports byte 3.
    std::size_t at = 0;
    while (at < bytes.size() && at < recorded.size() && bytes[at] == recorded[at])
        ++at;
    ADD_FAILURE() << name << ": " << bytes.size() << " bytes, the golden file " << recorded.size()
                  << "; the first difference at byte " << at;
}

}  // namespace testing_support
