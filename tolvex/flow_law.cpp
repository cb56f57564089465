#include "tolvex/flow_law.hpp"

#include "tolvex/module_data.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace tolvex {

using platform::f32;

namespace {

// x^y of a positive base; a base at or below zero (law 200 with 1 + C4 v <= 0)
// gives 0, so that such a point falls to the stress floor instead of carrying a
// NaN into the viscosity.
double real_power(double x, double y)
{
    return x > 0.0 ? std::pow(x, y) : 0.0;
}

}  // namespace

int FLOW_LAW(double& rate, const double& strain, double& temperature, double& stress,
             double& viscosity, int material)
{
    assert(material >= 1 && material <= max_materials);
    const Material& m = data().mat(material);

    double e = std::min(strain, kLargestStrain);
    if (e < f32(0.001))
        e = f32(0.001);
    if (rate > 100.0)
        rate = 100.0;
    if (temperature < 10.0)
        temperature = 10.0;
    if (temperature > 1600.0)
        temperature = 1600.0;

    const double s3_single = f32(std::sqrt(3.0));
    const double s3_full = std::sqrt(3.0);
    const double H = rate;
    const double T = temperature;

    switch (m.law) {
    case 1: {
        const double v = e / s3_single;
        stress = m.C(1) * (m.C(2) * std::exp(-m.C(3) * T)) * (m.C(4) * real_power(v, m.C(5))) *
                 (m.C(6) * real_power(1000.0 * H / s3_single, m.C(7))) / s3_single;
        break;
    }
    case 3: {
        const double v = e / s3_full;
        stress = (m.C(1) + m.C(2) * v + m.C(3) * v * v + m.C(4) * v * v * v) / s3_full;
        break;
    }
    case 200: {
        const double v = e / s3_single;
        stress = m.C(1) * real_power(1.0 + m.C(4) * v, m.C(5)) / s3_single;
        break;
    }
    case 201: {
        const double v = e / s3_single;
        stress = (m.C(1) + m.C(4) * real_power(1.0 - std::exp(-v), m.C(5))) / s3_single;
        break;
    }
    case 202:
        stress = f32(1775.35) * real_power(e, f32(0.4001)) * std::exp(-f32(0.0007739) * T) / s3_full;
        break;
    default:
        // Law 2 and unknown codes compute nothing: the stress handed in stays.
        break;
    }

    if (stress < f32(1e-5))
        stress = f32(1e-5);
    viscosity = stress / rate;
    return 0;
}

}  // namespace tolvex
