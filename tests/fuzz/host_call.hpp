// The extrusion entry called as a host calls it: the host's table of a
// constant shear flow stress (k = 57.735 MPa, sigma0 = 100 MPa), no heat
// task, and the host's real arguments 7 to 24 as `real[6]` to `real[23]`.
#pragma once

#include "kalvix/exports.hpp"

#include <cstdint>
#include <cstring>

namespace fuzz {

inline void call_runcpp(std::int32_t& result, std::int32_t process_type, std::int32_t& state, const double (&real)[24],
                        const char* task, const char* contour)
{
    std::int32_t unused = 0, heat = 0;
    std::int32_t header[7] = {0, 0, 0, 0, 2, 2, 2};
    const std::int32_t table_length = 14;
    const double k = 57.735;
    const double table[14] = {0.0, 100.0, 1.0e-4, 1.0e5, 0.0, 2000.0, k, k, k, k, k, k, k, k};
    const double heat1 = 896.0, heat3 = 75.0, heat2 = 2000.0;
    kalvix::driver::RUNCPP(result, process_type, state, &unused, *reinterpret_cast<const std::int8_t*>(&heat),
                           real[6], real[7], real[8], real[9], real[10], real[11], real[12], real[13], real[14],
                           real[15], real[16], real[17], real[18], real[19], real[20], real[21], real[22], real[23],
                           task, static_cast<std::int32_t>(std::strlen(task)), contour,
                           static_cast<std::int32_t>(std::strlen(contour)), header, table_length, table, heat1, heat3,
                           heat2);
}

}  // namespace fuzz
