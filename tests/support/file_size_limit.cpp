/*
 * Lowers the process's file size limit with SIGXFSZ ignored beforehand, and undoes both in the
 * opposite order, so that the signal stays ignored as long as the lower limit holds.
 */
#include "support/file_size_limit.hpp"

namespace testing_support {

FileSizeLimit::FileSizeLimit(std::size_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &signal_before_);
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limited = before_;
    // The hard limit stays as it was, so an unprivileged process can raise the soft one again.
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &before_);
    sigaction(SIGXFSZ, &signal_before_, nullptr);
}

}  // namespace testing_support
