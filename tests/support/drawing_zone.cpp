#include "support/drawing_zone.hpp"

#include "support/scratch_dir.hpp"
#include "vardlen/pass_calculation.hpp"

#include <stdexcept>

namespace testing_support {

exchange::ContourFile drawing_zone(double d0_outer, double d1_outer, double angle_degrees, double bearing,
                                   double d0_inner, double d1_inner, double fillet)
{
    ScratchDir dir;
    vardlen::PassCalculation c;
    c.passCount = 1;
    c.dieOuterDiameter = 5 * d0_outer;
    c.dieFaceDiameter = 2 * d0_outer;
    c.dieReliefDiameter = d0_outer;
    c.dieInletLength = d0_outer / 3;
    c.dieReliefLength = 0.5 * d0_outer;
    c.entryDiameter[0] = d0_outer;
    c.exitDiameter[0] = d1_outer;
    c.entryInnerDiameter[0] = d0_inner;
    c.exitInnerDiameter[0] = d1_inner;
    c.dieAngle[0] = angle_degrees * vardlen::kDegreesToRadians;
    c.bearingLength[0] = bearing;
    c.coneLength[0] = vardlen::ConeLength(d0_outer, d1_outer, c.dieAngle[0]);
    c.entryZoneLength[0] = 1.5 * c.coneLength[0];
    c.filletRadius[0] = fillet;
    if (c.WriteContours() != 1 || c.workpieceMesh[0].contour->WriteMeshContour() != 1)
        throw std::runtime_error("the drawing application's contour cannot be written: " + c.lastError);
    return exchange::read_contour_file("cont.tmp");
}

}  // namespace testing_support
