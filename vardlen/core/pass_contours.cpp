// The contours of the passes of a route: the workpiece (the wire, or the tube
// wall, on its way through the die) and the die ring, in the (r, z) half-plane
// with the material moving towards larger z.  The workpiece runs from the
// entry face along the inner surface (the axis for a wire) to the exit face and
// back along the outer surface through bearing and cone; the die ring touches
// it along the die mouth and the bearing.
#include "vardlen/core/pass_calculation.hpp"

#include "platform/c_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace vardlen {

namespace {

constexpr int kWorkpiecePoints = 44;
constexpr int kDiePoints = 14;
// After two doublings, point 28 of the workpiece (cone meets bearing) is point
// 112; there the fillet rounds the corner.
constexpr int kFilletPoint = 112;

std::unique_ptr<ContourPointSet> new_contour(int points)
{
    auto c = std::make_unique<ContourPointSet>(points);
    c->segmentCount = points / 2;
    c->subContourCount = 1;
    return c;
}

// A value for a message, to three significant digits, in the "C" locale.
std::string three_digits(double v)
{
    const platform::CNumericLocale c_numbers;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

}  // namespace

void PassCalculation::ContourLengths(int i, double& e, double& c) const
{
    // The tool parameters replace the plain bearing and cone when they give a
    // bearing at least as long as the plain one.
    const PassData& p = passes[i];
    if (p.toolBearingLength >= p.bearingLength) {
        e = p.toolBearingLength;
        c = p.toolConeLength;
    } else {
        e = p.bearingLength;
        c = p.coneLength;
    }
}

bool PassCalculation::CheckContourGeometry(int i)
{
    const std::string pass = "Pass " + std::to_string(i + 1) + ": ";
    double e, c;
    ContourLengths(i, e, c);
    if (!(std::isfinite(c) && c > 0.0)) {
        lastError = pass + "the die cone has no length (cone length " + std::to_string(c) +
                    " mm); the die angle must lie above 0 and D1 below the entry diameter";
        return false;
    }
    if (!std::isfinite(e) || !std::isfinite(passes[i].entryZoneLength)) {
        lastError = pass + "the bearing or entry length is not a number";
        return false;
    }
    DieCorrection& dc = workpieceMesh[i].correction;
    if (dc.HasCorrection()) {
        const int n = std::min(dc.correctionCount, DieCorrection::kPoints);
        for (int j = 0; n >= 3 && j < n; ++j)
            for (int k = j + 1; k < n; ++k)
                if (dc.correctionZ[j] == dc.correctionZ[k]) {
                    lastError = pass + "die correction points " + std::to_string(j + 1) + " and " +
                                std::to_string(k + 1) + " share Z = " +
                                std::to_string(dc.correctionZ[j]) + " mm";
                    return false;
                }
    }
    return true;
}

int PassCalculation::WriteContours()
{
    const int route = RoutePasses();
    for (int i = 0; i < route; ++i)
        if (!CheckContourGeometry(i))
            return 0;

    // The contours of every pass, then the check that each die cone is long
    // enough for the mesh of its pass, then the list and the meshes' contours:
    // a refused route changes nothing.
    std::vector<std::unique_ptr<ContourPointSet>> works(static_cast<std::size_t>(route));
    std::vector<std::unique_ptr<ContourPointSet>> dies(static_cast<std::size_t>(route));
    for (int i = 0; i < route; ++i)
        BuildPassContours(i, works[static_cast<std::size_t>(i)], dies[static_cast<std::size_t>(i)]);
    for (int i = 0; i < route; ++i)
        if (!CheckConeResolution(i, *works[static_cast<std::size_t>(i)]))
            return 0;

    platform::CNumericLocale c_numbers;
    platform::CFile list = platform::open_text_for_writing("conturs.txt");
    if (!list) {
        lastError = "conturs.txt: cannot create the file";
        return 0;
    }
    std::fprintf(list.get(), "%d\n", passCount);
    for (int i = 0; i < route; ++i) {
        PassData& p = passes[i];
        double e, c;
        ContourLengths(i, e, c);
        p.dieZoneStart = e + c;
        p.dieZoneEnd = 2.0 * (e + c);
        std::unique_ptr<ContourPointSet>& work = works[static_cast<std::size_t>(i)];
        std::fprintf(list.get(), "%d \n", i);
        for (int k = 0; k < work->pointCount; ++k)
            std::fprintf(list.get(), "%d\t%f\t%f \n", k, work->axialCoords[k], work->radialCoords[k]);
        workpieceMesh[i].contour = std::move(work);
        dieMesh[i].contour = std::move(dies[static_cast<std::size_t>(i)]);
    }

    if (!platform::close_text(list)) {
        lastError = "conturs.txt: cannot write the file";
        return 0;
    }
    lastError.clear();
    return 1;
}

bool PassCalculation::CheckConeResolution(int i, const ContourPointSet& work)
{
    // The area the workpiece contour encloses.
    double twice = 0.0;
    for (int k = 0; k < work.pointCount; ++k) {
        const int n = (k + 1) % work.pointCount;
        twice += work.axialCoords[k] * work.radialCoords[n] - work.axialCoords[n] * work.radialCoords[k];
    }
    const double size = PassMesh::BaseElementSize(std::fabs(twice) / 2.0, workpieceMesh[i].divisions);
    double e, c;
    ContourLengths(i, e, c);
    if (c >= size)
        return true;
    const PassData& p = passes[i];
    const auto reduction = [&p](double D1) {
        return 100.0 * (1.0 - (D1 / p.entryDiameter) * (D1 / p.entryDiameter));
    };
    // The exit diameter of a cone as long as the elements through this die;
    // the elements grow a little with the cone, so the least reduction is
    // about that.
    const double least = p.entryDiameter - 2.0 * size * std::tan(p.dieAngle);
    lastError = "Pass " + std::to_string(i + 1) + ": the die cone, " + three_digits(c) +
                " mm long (an area reduction of " + three_digits(reduction(p.exitDiameter)) + " % through a die of " +
                three_digits(p.dieAngle * kRadiansToDegrees) + " deg), is shorter than the elements of the pass's mesh, " +
                three_digits(size) + " mm: the model takes a cone at least as long as they are, here an area " +
                "reduction of about " + three_digits(reduction(least)) + " % or more (D1 of " + three_digits(least) +
                " mm or less)";
    return false;
}

void PassCalculation::BuildPassContours(int i, std::unique_ptr<ContourPointSet>& workContour,
                                        std::unique_ptr<ContourPointSet>& dieContour)
{
    const PassData& p = passes[i];
    const double D0 = p.entryDiameter;
    const double d0 = p.entryInnerDiameter;
    const double D1 = p.exitDiameter;
    const double d1 = p.exitInnerDiameter;
    const double alpha = p.dieAngle;
    const double Le = p.entryZoneLength;
    const double R = p.filletRadius;
    double e, c;
    ContourLengths(i, e, c);
    const double S = e + c;

    DieCorrection& correction = workpieceMesh[i].correction;
    const double delta = correction.correctionDR[1];  // radius correction at the bearing entry
    const double Dx = D1 + 2.0 * Le * std::tan(alpha);  // diameter of the die mouth
    const bool corrected = correction.HasCorrection() == 1;

    auto work = new_contour(kWorkpiecePoints);
    auto die = new_contour(kDiePoints);
    std::vector<double>& r = work->radialCoords;
    std::vector<double>& z = work->axialCoords;
    const auto set = [&](int k, double rk, double zk) {
        r[k] = rk;
        z[k] = zk;
    };

    // Inner surface: entry face to exit face.
    set(0, d0 / 2.0, 0.0);
    set(1, d0 / 2.0, S / 2.0);
    set(2, d0 / 2.0, S);
    for (int h = 1; h <= 16; ++h)
        set(2 + h, d0 / 2.0 - h * (d0 - d1) / 32.0, S + h * c / 16.0);
    set(19, d1 / 2.0, 2.0 * S);
    set(20, d1 / 2.0, 3.0 * S);
    // Exit face, then the outer surface back through bearing and cone.
    set(21, (D1 + d1) / 4.0, 3.0 * S);
    set(22, D1 / 2.0, 3.0 * S);
    set(23, D1 / 2.0, 2.5 * S);
    set(24, D1 / 2.0, 2.0 * S);
    set(25, D1 / 2.0 + delta / 4.0, S + c + 0.75 * e);
    set(26, D1 / 2.0 + delta / 2.0, S + c + 0.5 * e);
    set(27, D1 / 2.0 + 0.75 * delta, S + c + 0.25 * e);
    set(28, D1 / 2.0 + delta, S + c);
    for (int j = 1; j <= 11; ++j) {
        const double k = corrected ? correction.EvalCorrection(e + j * c / 12.0) : 0.0;
        set(28 + j, D1 / 2.0 + delta + j * (D0 - D1 - 2.0 * delta) / 24.0 + k, S + c - j * c / 12.0);
    }
    // Entry surface and entry face.
    set(40, D0 / 2.0, S);
    set(41, D0 / 2.0, S / 2.0);
    set(42, D0 / 2.0, 0.0);
    set(43, (D0 + d0) / 4.0, 0.0);

    const double Dout = dieOuterDiameter;
    const double Dface = dieFaceDiameter;
    const double Drel = dieReliefDiameter;
    const double Lin = dieInletLength;
    const double Lrel = dieReliefLength;
    const double z8 = z[26] - Le - Lin;
    std::vector<double>& dr = die->radialCoords;
    std::vector<double>& dz = die->axialCoords;
    const auto die_point = [&](int k, double rk, double zk) {
        dr[k] = rk;
        dz[k] = zk;
    };
    die_point(0, r[26], z[26]);
    die_point(1, r[25], z[25]);
    die_point(2, r[24], z[24]);
    die_point(3, (D1 + Drel) / 4.0, 2.0 * S + Lrel / 2.0);
    die_point(4, Drel / 2.0, 2.0 * S + Lrel);
    die_point(5, (Dout + Drel) / 4.0, 2.0 * S + Lrel);
    die_point(6, Dout / 2.0, 2.0 * S + Lrel);
    die_point(7, Dout / 2.0, z[27]);
    die_point(8, Dout / 2.0, z8);
    die_point(9, (Dout + Dface) / 4.0, z8);
    die_point(10, Dface / 2.0, z8);
    die_point(11, (Dx + Dface) / 4.0, z8 + Lin / 2.0);
    die_point(12, Dx / 2.0, z8 + Lin);
    die_point(13, r[27], z[27]);

    work->RefineContour();
    work->RefineContour();
    die->RefineContour();
    work->RoundCorner(kFilletPoint, R);
    workContour = std::move(work);
    dieContour = std::move(die);
}

}  // namespace vardlen
