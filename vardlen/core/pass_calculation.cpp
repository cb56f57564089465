#include "vardlen/core/pass_calculation.hpp"

#include <cmath>

namespace vardlen {

double ConeLength(double entryDiameter, double exitDiameter, double dieAngle)
{
    return (entryDiameter - exitDiameter) / (2.0 * std::tan(dieAngle));
}

PassCalculation::PassCalculation()
{
    heatTransferCoefficient.fill(4000.0);
    dieTemperature.fill(150.0);
    for (int i = 0; i < kPassSlots; ++i)
        workpieceMesh[i].tablePath = "Pass_" + std::to_string(i + 1) + ".inf";
}

PassCalculation& the_calculation()
{
    static PassCalculation calculation;
    return calculation;
}

void reset_the_calculation() { the_calculation() = PassCalculation(); }

}  // namespace vardlen
