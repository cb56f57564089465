// The contours of the passes of a route: the workpiece (the wire, or the tube
// wall, on its way through the die) and the die ring, in the (r, z) half-plane
// with the material moving towards larger z.  The workpiece runs from the
// entry face along the inner surface (the axis for a wire) to the exit face and
// back along the outer surface through bearing and cone; the die ring touches
// it along the die mouth and the bearing.
#include "vardlen/core/pass_calculation.hpp"

#include "kalvix/exports.hpp"

#include "platform/c_text.hpp"
#include "platform/whole_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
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

// The area of reduction of a pass from D0 to D1, in %.
double area_reduction(double D0, double D1) { return 100.0 * (1.0 - (D1 / D0) * (D1 / D0)); }

// The area the contour encloses.
double enclosed_area(const ContourPointSet& c)
{
    double twice = 0.0;
    for (int k = 0; k < c.pointCount; ++k) {
        const int n = (k + 1) % c.pointCount;
        twice += c.axialCoords[k] * c.radialCoords[n] - c.axialCoords[n] * c.radialCoords[k];
    }
    return std::fabs(twice) / 2.0;
}

// A cone shorter than this many base sizes makes a pass light: its contour is
// graded toward the cone.  Longer cones hold enough elements of the plain
// mesh (within 2 % of the graded mesh's drawing stress at 2.5 base sizes).
constexpr double kLightConeBaseSizes = 4.0;

// The element size, in base sizes, at the two corners of the die's contact
// (where the wire meets the cone and where the cone meets the bearing) of a
// pass with a longer cone.  The flow turns there: the nodes of those corners
// move along the chord of their two sides, and the elements beside them lose
// and gain volume within them.  On elements of the base size a section across
// them carried up to 0.4 % less or more than the exit face in heavy passes;
// an eighth of it keeps every section within 0.1 % or so.
constexpr double kDieCornerBaseSizes = 1.0 / 8.0;

// A tube's wall is graded as though it were this share of its thickness
// thin: across the wall, the radial distance from the die counts this share.
// Graded by the plain distance, the bore's side of a wall a few base sizes
// thick kept elements of the base size beside the fine ones at the die,
// where the flow turns through the whole wall: within those coarse elements
// the flux through a section waved by up to 0.9 % of the exit face's along
// a short steep cone, and by 0.5 % at the cone's entry of a heavy pass
// graded at its corners.  At a tenth every section of those passes keeps
// the flux within 0.2 %, on up to a fifth more elements.  Fine through the
// whole wall (a share of 0) they took four times the time, for a front as
// wide as the wall's fine elements.
constexpr double kWallRadialShare = 0.1;

}  // namespace

PassLayout PassCalculation::Layout(int i) const
{
    PassLayout l;
    ContourLengths(i, l.bearing, l.cone);
    const double rigid = std::max(l.bearing + l.cone, passes[i].entryDiameter / 2.0);
    l.coneStart = rigid;
    l.exitZone = rigid;
    return l;
}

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
    const PassData& p = passes[i];
    const double reduction = area_reduction(p.entryDiameter, p.exitDiameter);
    if (reduction < kLeastAreaReduction * (1.0 - 1e-9)) {
        const double least = p.entryDiameter * std::sqrt(1.0 - kLeastAreaReduction / 100.0);
        lastError = pass + "an area reduction of " + three_digits(reduction) + " % (D1 " +
                    three_digits(p.exitDiameter) + " mm from D0 " + three_digits(p.entryDiameter) +
                    " mm) is lighter than the model takes: a pass must reduce the area by " +
                    three_digits(kLeastAreaReduction) + " % or more (here D1 of " + three_digits(least) +
                    " mm or less)";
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

    // The contours of every pass, then the meshes' contours and the list: a
    // route refused for its geometry changes nothing.
    std::vector<std::unique_ptr<ContourPointSet>> works(static_cast<std::size_t>(route));
    std::vector<std::unique_ptr<ContourPointSet>> dies(static_cast<std::size_t>(route));
    std::vector<std::unique_ptr<ContourPointSet>> plains(static_cast<std::size_t>(route));
    std::vector<bool> graded(static_cast<std::size_t>(route), false);
    std::vector<bool> cornerLater(static_cast<std::size_t>(route), false);
    std::vector<int> counts(static_cast<std::size_t>(route), 0);
    for (int i = 0; i < route; ++i) {
        std::unique_ptr<ContourPointSet>& work = works[static_cast<std::size_t>(i)];
        BuildPassContours(i, work, dies[static_cast<std::size_t>(i)]);
        const double area = enclosed_area(*work);
        int count = workpieceMesh[i].divisions;
        const double base = PassMesh::BaseElementSize(area, count);
        const bool light = Layout(i).cone < kLightConeBaseSizes * base;
        const bool tube = passes[i].entryInnerDiameter > 0.0;
        cornerLater[static_cast<std::size_t>(i)] = tube && !light;
        // The contour as built, for the plain mesher: where the graded mesher
        // turns an element over, the pass is meshed from it instead.
        auto plain = std::make_unique<ContourPointSet>(*work);
        GradeTowardCone(i, *work, base);
        if (!light && (tube || work->pointCount > kalvix::contour::max_contour_points)) {
            // A tube's heavy pass is meshed plainly first (CornerContour).
            // Finer corners on a coarser mesh buy nothing: a wire's pass with
            // a long cone whose graded contour has more points than the
            // mesher takes keeps the plain contour at the full count.
            work = std::move(plain);
        } else {
            // A light pass's graded contour is the mesh's boundary as it
            // stands: spaced with fewer divisions while it has more points
            // than the mesher takes.
            FewerDivisionsToFit(i, *plain, area, *work, count);
            plains[static_cast<std::size_t>(i)] = std::move(plain);
            graded[static_cast<std::size_t>(i)] = true;
        }
        counts[static_cast<std::size_t>(i)] = count;
    }

    for (int i = 0; i < route; ++i) {
        PassData& p = passes[i];
        const PassLayout l = Layout(i);
        p.dieZoneStart = l.coneStart;
        p.dieZoneEnd = l.bearingEnd();
        workpieceMesh[i].contour = std::move(works[static_cast<std::size_t>(i)]);
        workpieceMesh[i].graded = graded[static_cast<std::size_t>(i)];
        workpieceMesh[i].cornersOnRetry = cornerLater[static_cast<std::size_t>(i)];
        workpieceMesh[i].plainContour = std::move(plains[static_cast<std::size_t>(i)]);
        workpieceMesh[i].meshDivisions = counts[static_cast<std::size_t>(i)];
        dieMesh[i].meshDivisions = 0;
        dieMesh[i].contour = std::move(dies[static_cast<std::size_t>(i)]);
    }
    return WriteContourList();
}

std::unique_ptr<ContourPointSet> PassCalculation::CornerContour(int i, int& count)
{
    std::unique_ptr<ContourPointSet> work, die;
    BuildPassContours(i, work, die);
    const double area = enclosed_area(*work);
    count = workpieceMesh[i].divisions;
    if (Layout(i).cone < kLightConeBaseSizes * PassMesh::BaseElementSize(area, count))
        return nullptr;  // a light pass's contour is graded already
    const ContourPointSet plain = *work;
    GradeTowardCone(i, *work, PassMesh::BaseElementSize(area, count));
    FewerDivisionsToFit(i, plain, area, *work, count);
    if (work->pointCount > kalvix::contour::max_contour_points)
        return nullptr;
    return work;
}

void PassCalculation::FewerDivisionsToFit(int i, const ContourPointSet& plain, double area, ContourPointSet& work,
                                          int& count) const
{
    for (int fewer = workpieceMesh[i].FewerDivisions(count);
         work.pointCount > kalvix::contour::max_contour_points && fewer > 0;
         fewer = workpieceMesh[i].FewerDivisions(count)) {
        count = fewer;
        work = plain;
        GradeTowardCone(i, work, PassMesh::BaseElementSize(area, count));
    }
}

int PassCalculation::WriteContourList()
{
    const int route = RoutePasses();
    platform::CNumericLocale c_numbers;
    std::string text;
    char line[960];  // room for an int and two doubles in %f
    const auto add = [&](int length) { text.append(line, static_cast<std::size_t>(std::max(length, 0))); };
    add(std::snprintf(line, sizeof line, "%d\n", passCount));
    for (int i = 0; i < route; ++i) {
        add(std::snprintf(line, sizeof line, "%d \n", i));
        const ContourPointSet* work = workpieceMesh[i].contour.get();
        for (int k = 0; work && k < work->pointCount; ++k)
            add(std::snprintf(line, sizeof line, "%d\t%f\t%f \n", k, work->axialCoords[k], work->radialCoords[k]));
    }
    // Written whole beside the list and renamed over it: a write that fails
    // leaves the list as it was.
    std::string why;
    const std::filesystem::path written = platform::write_file_beside("conturs.txt", text, why);
    if (written.empty()) {
        lastError = "conturs.txt: " + why;
        return 0;
    }
    std::error_code renamed;
    std::filesystem::rename(written, "conturs.txt", renamed);
    if (renamed) {
        std::error_code gone;
        std::filesystem::remove(written, gone);
        lastError = "conturs.txt: cannot replace the file: " + renamed.message();
        return 0;
    }
    lastError.clear();
    return 1;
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
    const PassLayout l = Layout(i);
    const double e = l.bearing, c = l.cone;
    const double A = l.coneStart;     // the cone starts
    const double B = l.bearingEnd();  // the die ends
    const double Z = l.exitEnd();     // the exit section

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
    set(1, d0 / 2.0, A / 2.0);
    set(2, d0 / 2.0, A);
    for (int h = 1; h <= 16; ++h)
        set(2 + h, WallRadius(A + h * c / 16.0, A, A + c, d0 / 2.0, d1 / 2.0), A + h * c / 16.0);
    set(19, d1 / 2.0, B);
    set(20, d1 / 2.0, Z);
    // Exit face, then the outer surface back through bearing and cone.
    set(21, (D1 + d1) / 4.0, Z);
    set(22, D1 / 2.0, Z);
    set(23, D1 / 2.0, B + l.exitZone / 2.0);
    set(24, D1 / 2.0, B);
    set(25, D1 / 2.0 + delta / 4.0, A + c + 0.75 * e);
    set(26, D1 / 2.0 + delta / 2.0, A + c + 0.5 * e);
    set(27, D1 / 2.0 + 0.75 * delta, A + c + 0.25 * e);
    set(28, D1 / 2.0 + delta, A + c);
    for (int j = 1; j <= 11; ++j) {
        const double k = corrected ? correction.EvalCorrection(e + j * c / 12.0) : 0.0;
        const double zj = A + c - j * c / 12.0;
        set(28 + j, WallRadius(zj, A, A + c, D0 / 2.0, D1 / 2.0 + delta) + k, zj);
    }
    // Entry surface and entry face.
    set(40, D0 / 2.0, A);
    set(41, D0 / 2.0, A / 2.0);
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
    die_point(3, (D1 + Drel) / 4.0, B + Lrel / 2.0);
    die_point(4, Drel / 2.0, B + Lrel);
    die_point(5, (Dout + Drel) / 4.0, B + Lrel);
    die_point(6, Dout / 2.0, B + Lrel);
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

namespace vardlen {

namespace {

// The workpiece point where the bearing ends (point 24 of the 44 before the
// contour is refined twice): the die contact ends there.
constexpr int kBearingEndPoint = 96;

struct Point {
    double r, z;
};

}  // namespace

void PassCalculation::GradeTowardCone(int i, ContourPointSet& work, double baseSize) const
{
    const PassData& p = passes[i];
    const PassLayout l = Layout(i);
    // The cone as a straight line, from its entry to the start of the bearing.
    const Point c0{p.entryDiameter / 2.0, l.coneStart};
    const Point c1{p.exitDiameter / 2.0 + workpieceMesh[i].correction.correctionDR[1], l.coneEnd()};
    const double growth = kalvix::contour::graded_size_growth;
    const bool light = l.cone < kLightConeBaseSizes * baseSize;
    const double finest = light ? std::clamp(l.cone / 6.0, baseSize / 128.0, baseSize / 8.0)
                                : kDieCornerBaseSizes * baseSize;
    // The distance of a point from the die, with the radial part across a
    // tube's wall counted at kWallRadialShare.
    const double radial = p.entryInnerDiameter > 0.0 ? kWallRadialShare : 1.0;
    const auto apart = [radial](double dr, double dz) { return std::hypot(radial * dr, dz); };
    const auto size_at = [&](const Point& q) {
        if (!light)  // fine at the die's two corners only
            return std::min(baseSize, finest + growth * std::min(apart(q.r - c0.r, q.z - c0.z),
                                                                 apart(q.r - c1.r, q.z - c1.z)));
        // The nearest point of the cone in that measure.
        const double ur = c1.r - c0.r, uz = c1.z - c0.z;
        const double t = std::clamp(((radial * (q.r - c0.r)) * (radial * ur) + (q.z - c0.z) * uz) /
                                        ((radial * ur) * (radial * ur) + uz * uz),
                                    0.0, 1.0);
        return std::min(baseSize, finest + growth * apart(q.r - (c0.r + t * ur), q.z - (c0.z + t * uz)));
    };

    // The points that stay: where the contour turns, and the end of the
    // bearing.  Between two of them the contour runs straight.
    const int n = work.pointCount;
    const auto at = [&work](int k) { return Point{work.radialCoords[k], work.axialCoords[k]}; };
    std::vector<int> kept;
    for (int k = 0; k < n; ++k) {
        const Point a = at((k + n - 1) % n), q = at(k), b = at((k + 1) % n);
        const double ar = q.r - a.r, az = q.z - a.z, br = b.r - q.r, bz = b.z - q.z;
        const bool turns = std::fabs(ar * bz - az * br) > 1e-9 * std::hypot(ar, az) * std::hypot(br, bz);
        if (turns || k == kBearingEndPoint)
            kept.push_back(k);
    }

    // Each straight stretch divided into as many parts as the sizes along it
    // ask for, at equal shares of its length over the size.
    std::vector<Point> corners;
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const Point a = at(kept[j]), b = at(kept[(j + 1) % kept.size()]);
        const double length = std::hypot(b.r - a.r, b.z - a.z);
        const auto along = [&](double s) { return Point{a.r + (b.r - a.r) * s / length, a.z + (b.z - a.z) * s / length}; };
        std::vector<std::pair<double, double>> share{{0.0, 0.0}};  // (arc length, its length over the size)
        for (double s = 0.0; s < length;) {
            const double ds = std::min(size_at(along(s)) / 8.0, length - s);
            share.emplace_back(s + ds, share.back().second + ds / size_at(along(s + ds / 2.0)));
            s += ds;
        }
        const int parts = std::max(1, static_cast<int>(std::lround(share.back().second)));
        corners.push_back(a);
        std::size_t m = 0;
        for (int k = 1; k < parts; ++k) {
            const double wanted = share.back().second * k / parts;
            while (share[m + 1].second < wanted)
                ++m;
            const double f = (wanted - share[m].second) / (share[m + 1].second - share[m].second);
            corners.push_back(along(share[m].first + f * (share[m + 1].first - share[m].first)));
        }
    }

    // The corners with the middles of their segments between them.
    const int v = static_cast<int>(corners.size());
    work.pointCount = 2 * v;
    work.segmentCount = v;
    work.radialCoords.assign(static_cast<std::size_t>(2 * v), 0.0);
    work.axialCoords.assign(static_cast<std::size_t>(2 * v), 0.0);
    for (int k = 0; k < v; ++k) {
        const Point& a = corners[static_cast<std::size_t>(k)];
        const Point& b = corners[static_cast<std::size_t>((k + 1) % v)];
        work.radialCoords[2 * k] = a.r;
        work.axialCoords[2 * k] = a.z;
        work.radialCoords[2 * k + 1] = (a.r + b.r) / 2.0;
        work.axialCoords[2 * k + 1] = (a.z + b.z) / 2.0;
    }
    work.nearestNode.assign(static_cast<std::size_t>(2 * v), -1);
    work.pointMarks.assign(static_cast<std::size_t>(2 * v), 0);
}

}  // namespace vardlen
