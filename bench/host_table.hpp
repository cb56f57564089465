// The material a benchmark's RUNCPP call passes as the host's table: a
// constant shear flow stress k over two points of each axis (strain 0 to
// 100, rate 1e-4 to 1e5 s^-1, temperature 0 to 2000), and the heat constants
// of the built-in materials, so that no "material.reo" is read.
#pragma once

#include <cstdint>

namespace bench {

struct HostTable {
    std::int32_t header[7] = {0, 0, 0, 0, 2, 2, 2};  // the axis counts in items 5 to 7
    std::int32_t length = 14;
    double values[14] = {0.0, 100.0, 1.0e-4, 1.0e5, 0.0, 2000.0};
    double heat1 = 896.0, heat3 = 75.0, heat2 = 2000.0;

    explicit HostTable(double k = 57.735)
    {
        for (int i = 6; i < 14; ++i)
            values[i] = k;
    }
};

}  // namespace bench
