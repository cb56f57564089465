// The random draws of the sweep: one generator per case, seeded from the
// sweep's seed and the case number, so that any case can be drawn again
// alone and every machine draws the same case (xoshiro256** seeded by
// splitmix64; the standard library's distributions differ between
// implementations, so the draws are made here).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace sweep {

class CaseRandom {
public:
    CaseRandom(std::uint64_t seed, std::uint64_t case_number)
    {
        std::uint64_t x = seed ^ (0x9e3779b97f4a7c15ULL * (case_number + 1));
        for (std::uint64_t& s : state_)
            s = splitmix(x);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform in [a, b).
    double uniform(double a, double b) { return a + (b - a) * unit(); }
    // Uniform in the logarithm, between a and b (both > 0).
    double log_uniform(double a, double b) { return a * std::exp(std::log(b / a) * unit()); }
    // An integer in [a, b].
    int integer(int a, int b) { return a + static_cast<int>(next() % static_cast<std::uint64_t>(b - a + 1)); }
    bool chance(double p) { return unit() < p; }
    template <class T>
    const T& pick(const std::vector<T>& items)
    {
        return items[static_cast<std::size_t>(next() % items.size())];
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static std::uint64_t splitmix(std::uint64_t& x)
    {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_[4]{};
};

}  // namespace sweep
