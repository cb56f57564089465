// Measurements shared by the benchmarks: wall time, peak resident memory and
// the passes of the extrusion solver's nonlinear iteration.
#pragma once

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The passes of the nonlinear iteration of the extrusion solver that the
// solver log "Corvel.log" in the current folder holds.
inline int solver_passes()
{
    std::ifstream in("Corvel.log");
    int passes = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("solve: iter =") != std::string::npos)
            ++passes;
    return passes;
}

// Peak resident memory of what runs between start() and peak_mb().
struct PeakMemory {
    long start_kb = 0;
    static long status_kb(const char* key)
    {
        std::ifstream in("/proc/self/status");
        std::string k;
        long v = 0;
        while (in >> k)
            if (k == key && in >> v)
                return v;
        return 0;
    }
    void start()
    {
        malloc_trim(0);  // memory freed by an earlier run would hide new use
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
        start_kb = status_kb("VmRSS:");
    }
    double peak_mb() const { return (status_kb("VmHWM:") - start_kb) / 1024.0; }
};

// The block sizes of a benchmark: each argument nx,ny,nz, or the defaults
// when there are none.
struct BlockSize {
    int nx = 0, ny = 0, nz = 0;
};
inline std::vector<BlockSize> block_sizes(int argc, char** argv, std::vector<BlockSize> defaults)
{
    if (argc <= 1)
        return defaults;
    std::vector<BlockSize> sizes;
    for (int k = 1; k < argc; ++k) {
        BlockSize s;
        if (std::sscanf(argv[k], "%d,%d,%d", &s.nx, &s.ny, &s.nz) == 3)
            sizes.push_back(s);
    }
    return sizes;
}

}  // namespace bench
