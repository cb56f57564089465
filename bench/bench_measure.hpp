// Measurements shared by the benchmarks: wall time and peak resident memory.
#pragma once

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

}  // namespace bench
