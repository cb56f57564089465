// One call of RUNCPP as a host makes it: every argument in a variable of its
// own, passed by address in the order of the 33 positions.
#pragma once

#include "kalvix/exports.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace driver_testing {

struct HostCall {
    std::int32_t result = 7;
    std::int32_t process_type = 2;
    std::int32_t state = 0;
    std::int32_t unused = 0;
    std::int32_t heat = 0;  // a 32-bit logical: RUNCPP reads its first byte
    double real[24] = {};   // real[6] .. real[23]: arguments 6 to 23
    std::string task_name = "bar";
    std::string contour_file = "bar.crs";
    std::int32_t header[7] = {};
    std::int32_t table_length = 0;
    std::vector<double> table;
    double heat1 = 0.0;  // argument 31
    double heat3 = 0.0;  // argument 32
    double heat2 = 0.0;  // argument 33
    bool null_header = false;  // argument 28 a null address; an empty table is one in 30

    // A call that the entry's check takes: a ram speed and a process length.
    HostCall()
    {
        real[6] = 10.0;
        real[12] = 30.0;
    }

    std::int32_t run()
    {
        return kalvix::driver::RUNCPP(
            result, process_type, state, &unused, *reinterpret_cast<const std::int8_t*>(&heat), real[6], real[7],
            real[8], real[9], real[10], real[11], real[12], real[13], real[14], real[15], real[16], real[17],
            real[18], real[19], real[20], real[21], real[22], real[23], task_name.data(),
            static_cast<std::int32_t>(task_name.size()), contour_file.data(),
            static_cast<std::int32_t>(contour_file.size()), null_header ? nullptr : header, table_length,
            table.empty() ? nullptr : table.data(), heat1, heat3, heat2);
    }
};

}  // namespace driver_testing
