// A file size limit for the test process, to stand for a full disk.
//
// While a FileSizeLimit lives, no file of the process can grow beyond
// `bytes`: a write past it fails (EFBIG), as a write to a full disk fails,
// instead of raising the signal that would end the process.  The limit and
// the signal's handling are restored when it goes.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace testing_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    struct sigaction signal_before_{};
};

}  // namespace testing_support
