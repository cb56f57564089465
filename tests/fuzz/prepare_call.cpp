// The prepare call of RUNCPP, made in this process as a host makes it, on a
// damaged cross-section contour file.  The first byte of an input picks the
// process type (1 + byte mod 9), the rest is the contour file "bar.crs"; the
// other arguments are those of a good call (ram speed 10, a constant host
// table, a process length of the full profile length of the file's workpiece,
// which the entry takes whatever its extent).  The call either refuses at its
// entry, with argument 1 at 1 and argument 3 as passed, or prepares the task
// (argument 3 then 100).  A fatal stop inside the call would end a host's process: it is
// a fault, unless it is one of the deep stops below, which the entry cannot
// foresee without meshing (kalvix/driver/README.md lists them).
#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/section_check.hpp"

#include "fuzz_support.hpp"
#include "support/recording_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The stops that a contour file the entry takes may still reach: the
// contour meshing of a contour it cannot mesh (a spike far out of a contour
// needs more boundary nodes than the meshing holds), the join of the
// swept section grids of the 3D build where their nodes lie too close, and
// the check of the built model, which keeps one with a wedge of no height or
// two nodes in one place from being stored.
constexpr std::string_view deep_stops[] = {
    "GEN_2D_MECH: Contour meshing: ",
    "GEN_GR3D: JOIN_GR3D: ",
    "GEN_GR3D: the model of process type ",
};

bool listed(std::string_view text)
{
    for (std::string_view stop : deep_stops)
        if (text.find(stop) != std::string_view::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz::enter_scratch_folder();
    fuzz::write_input("bar.crs", data + 1, size - 1);
    // The host's document takes the refusal's message.
    static testing_support::RecordingHost host;
    CalcProxySetDocument(&host);

    std::int32_t result = 7, state = 5, unused = 0, heat = 0;
    const std::int32_t process_type = 1 + data[0] % 9;
    double real[24] = {};
    real[6] = 10.0;
    real[7] = real[8] = 20.0;
    real[12] = kalvix::elements::full_profile_length(kalvix::model::section_file_extent("bar.crs"));
    real[15] = 10.0;
    std::int32_t header[7] = {0, 0, 0, 0, 2, 2, 2};
    const std::int32_t table_length = 14;
    const double k = 57.735;
    const double table[14] = {0.0, 100.0, 1.0e-4, 1.0e5, 0.0, 2000.0, k, k, k, k, k, k, k, k};
    const double heat1 = 896.0, heat3 = 75.0, heat2 = 2000.0;
    const char task[] = "bar";
    const char contour[] = "bar.crs";
    try {
        kalvix::driver::RUNCPP(result, process_type, state, &unused, *reinterpret_cast<const std::int8_t*>(&heat),
                               real[6], real[7], real[8], real[9], real[10], real[11], real[12], real[13], real[14],
                               real[15], real[16], real[17], real[18], real[19], real[20], real[21], real[22],
                               real[23], task, 3, contour, 7, header, table_length, table, heat1, heat3, heat2);
    } catch (const platform::FatalStop& stop) {
        if (listed(stop.what()))
            return 0;
        std::fprintf(stderr, "prepare_call: a fatal stop ends the call (process type %d): %s\n",
                     static_cast<int>(process_type), stop.what());
        std::abort();
    }
    if (!((result == 1 && state == 5) || (result == 0 && state == 100))) {
        std::fprintf(stderr, "prepare_call: the call returned argument 1 = %d, argument 3 = %d\n",
                     static_cast<int>(result), static_cast<int>(state));
        std::abort();
    }
    return 0;
}
