// The batch run comes with the route calculation of the calculation core;
// until then "--calc" ends with a message and a failure status.
#include "vardlen/BatchRun.hpp"

#include <cstdio>

namespace vardlen {

int RunBatchCalculation(int, char**)
{
    std::fputs("vardlen: the batch calculation (--calc) is not built yet\n", stderr);
    return 1;
}

}  // namespace vardlen
