// Runs the contour mesher of the kalvix library once in the current directory,
// as the drawing application does: "cont.tmp" in, "gr2d.tmp" out.  With the
// argument "adapt" it re-spaces "cont.tmp" instead; otherwise the argument is
// the division count (72 when none is given).
#include "kalvix/exports.hpp"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "adapt")
        return kalvix::contour::GENCONTADAPT();
    std::int32_t count = argc > 1 ? std::atoi(argv[1]) : 72;
    return kalvix::contour::RINVOLA(count);
}
