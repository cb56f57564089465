// Flow stress of the workpiece material.
//
// FLOW_LAW turns the shear strain-rate intensity, the accumulated strain and the
// temperature at a point into the shear yield stress (flow stress over sqrt 3)
// of material record 1 or 2, by the law code of the record:
//   1    C1 (C2 exp(-C3 T)) (C4 v^C5) (C6 (1000 H / s3)^C7) / s3
//   3    (C1 + C2 v + C3 v^2 + C4 v^3) / s3
//   200  C1 (1 + C4 v)^C5 / s3
//   201  (C1 + C4 (1 - exp(-v))^C5) / s3
//   202  1775.35 e^0.4001 exp(-0.0007739 T) / s3
//   2 and any other code: no formula, the stress handed in is kept.
// with e the strain clamped to [0.001, 20], v = e / s3, H the rate clamped to at
// most 100 and T the temperature clamped to [10, 1600]; the rate and the
// temperature are clamped in the caller's variables.  The stress is floored at
// 1e-5 and the viscosity is stress / rate.
#pragma once

namespace tolvex {

// The largest strain a law is evaluated at; the strain history carried
// through a route is kept within it as well.
inline constexpr double kLargestStrain = 20.0;

int FLOW_LAW(double& rate, const double& strain, double& temperature, double& stress,
             double& viscosity, int material);

}  // namespace tolvex
