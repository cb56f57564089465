/*
 * Fills the pass and die geometry of a calculation object and has that object write the contour of
 * one pass, which is then read back. drawing_zone runs the chain: die, pass, fillet, the two
 * writing calls, then the reader. The reader opens the file by its bare name, so this happens
 * while the scratch folder object still lives.
 */
#include "support/drawing_zone.hpp"

#include "support/scratch_dir.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include <stdexcept>

namespace testing_support {

void set_pass(vardlen::PassCalculation& c, int i, double D0, double D1, double alf_degrees, double L2, double d0,
              double d1)
{
    c.passes[i].entryDiameter = D0;
    c.passes[i].exitDiameter = D1;
    c.passes[i].entryInnerDiameter = d0;
    c.passes[i].exitInnerDiameter = d1;
    c.passes[i].dieAngle = alf_degrees * vardlen::kDegreesToRadians;
    c.passes[i].bearingLength = L2;
    // Takes the angle already turned into radians, so the die angle has to be stored first.
    c.passes[i].coneLength = vardlen::ConeLength(D0, D1, c.passes[i].dieAngle);
    c.passes[i].entryZoneLength = 1.5 * c.passes[i].coneLength;
}

void set_die(vardlen::PassCalculation& c, double D0)
{
    c.dieOuterDiameter = 5 * D0;
    c.dieFaceDiameter = 2 * D0;
    c.dieReliefDiameter = D0;
    c.dieInletLength = D0 * 0.3333333333333333;
    c.dieReliefLength = 0.5 * D0;
}

exchange::ContourFile drawing_zone(double D0, double D1, double alf_degrees, double L2, double d0, double d1,
                                   double fillet)
{
    ScratchDir dir;
    vardlen::PassCalculation c;
    c.passCount = 1;
    set_die(c, D0);
    set_pass(c, 0, D0, D1, alf_degrees, L2, d0, d1);
    c.passes[0].filletRadius = fillet;
    // The contour is reached through the mesh only after WriteContours has returned 1, since ||
    // stops at the first failure.
    if (c.WriteContours() != 1 || c.workpieceMesh[0].contour->WriteMeshContour() != 1)
        throw std::runtime_error("the drawing application's contour cannot be written: " + c.lastError);
    return exchange::read_contour_file("cont.tmp");
}

}  // namespace testing_support
