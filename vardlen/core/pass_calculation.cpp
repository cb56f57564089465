/*
 * Works out die lengths from angles, names the pass tables and gathers one field of every pass
 * slot into a column.
 */
#include "vardlen/core/pass_calculation.hpp"

#include <cmath>

namespace vardlen {

double ConeLength(double entryDiameter, double exitDiameter, double dieAngle)
{
    // From 10 to 8 at tan(dieAngle) = 0.1 this gives 2 / 0.2 = 10.
    return (entryDiameter - exitDiameter) / (2.0 * std::tan(dieAngle));
}

double BearingLengthL2a(double alpha, double beta, double bearing)
{
    // Equal angles make the divisor zero.
    return std::cos(beta) * std::sin(alpha) * bearing / std::sin(alpha - beta);
}

PassCalculation::PassCalculation()
{
    for (int i = 0; i < kPassSlots; ++i)
        workpieceMesh[i].tablePath = "Pass_" + std::to_string(i + 1) + ".inf";
}

PassValues PassCalculation::Column(double PassData::*field) const
{
    PassValues column;
    // Slots beyond passCount are copied too.
    for (int i = 0; i < kPassSlots; ++i)
        column[i] = passes[i].*field;
    return column;
}

PassValues PassCalculation::Column(double PassResults::*field) const
{
    PassValues column;
    for (int i = 0; i < kPassSlots; ++i)
        column[i] = results[i].*field;
    return column;
}

}  // namespace vardlen
