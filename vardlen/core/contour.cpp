/*
 * Keeps a closed outline as parallel lists of radial and axial coordinates, changes it in place
 * and hands it to the mesher as a file. Refining and rounding work on the same lists that the
 * writer later reads, so both must come before the write to show up in the mesh. Refining
 * renumbers the points: a corner at index 3 is at index 6 afterwards.
 */
#include "vardlen/core/contour.hpp"

#include "exchange/contour_file.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vardlen {

ContourPointSet::ContourPointSet(int points)
    : nearestNode(static_cast<std::size_t>(points), -1),
      pointCount(points),
      radialCoords(static_cast<std::size_t>(points), 0.0),
      axialCoords(static_cast<std::size_t>(points), 0.0),
      pointMarks(static_cast<std::size_t>(points), 0)
{
}

int ContourPointSet::NodeCountValue() const
{
    // Sixteen nodes per point, so 50 points ask for 800 before the limits apply. The upper limit
    // is tested last and wins if the two ever conflict.
    int value = 16 * pointCount;
    if (value < minNodeCount)
        value = minNodeCount;
    if (value > maxNodeCount)
        value = maxNodeCount;
    return value;
}

int ContourPointSet::WriteMeshContour()
{
    const int n = pointCount;
    assert(static_cast<int>(radialCoords.size()) >= n && static_cast<int>(axialCoords.size()) >= n);

    int marked = 0;
    if (contourMode == 2) {
        if (subContourCount < 1 || subContourCount > kMaxSubContours) {
            lastError = fileName + ": " + std::to_string(subContourCount) +
                        " sub-contours, outside 1 to " + std::to_string(kMaxSubContours);
            return 0;
        }
        for (int s = 0; s < subContourCount; ++s)
            marked += subContourSizes[s];
        // The sum is checked here because the marks are later copied by iterator up to this count,
        // which must not run past the list.
        if (marked < 0 || marked > static_cast<int>(pointMarks.size())) {
            lastError = fileName + ": the sub-contours hold " + std::to_string(marked) +
                        " marks, more than the contour has";
            return 0;
        }
    }

    // The parameters of the mesher, then the counts and lists; in mode 2 the
    // points go x = axial, y = radial.
    exchange::ContourFile f;
    exchange::set_drawing_parameters(f, minNodeCount, NodeCountValue());
    f.input_mode = contourMode;
    f.point_count = n;
    f.curve_count = subContourCount;
    if (contourMode == 2) {
        f.curve_sizes.assign(subContourSizes.begin(), subContourSizes.begin() + subContourCount);
        f.curve_codes.assign(subContourTags.begin(), subContourTags.begin() + subContourCount);
        for (int k = 0; k < n; ++k)
            f.points.push_back({axialCoords[k], radialCoords[k]});
        f.curve_points.assign(pointMarks.begin(), pointMarks.begin() + marked);
    } else {
        f.curve_sizes = {n};
        for (int k = 0; k < n; ++k)
            f.points.push_back({radialCoords[k], axialCoords[k]});
    }
    if (!exchange::write_contour_file(fileName, f, platform::OnError::flag, &lastError))
        return 0;
    // Clears the message of an earlier failed write, so that a success leaves no stale error.
    lastError.clear();
    return 1;
}

int ContourPointSet::RefineContour()
{
    const int n = pointCount;
    std::vector<double> r(2 * static_cast<std::size_t>(n));
    std::vector<double> z(2 * static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The last point pairs with point 0, so the closing side is halved too: 4 points become 8,
        // with index 7 midway between old points 3 and 0.
        const int next = k + 1 < n ? k + 1 : 0;
        r[2 * k] = radialCoords[k];
        z[2 * k] = axialCoords[k];
        r[2 * k + 1] = (radialCoords[k] + radialCoords[next]) / 2.0;
        z[2 * k + 1] = (axialCoords[k] + axialCoords[next]) / 2.0;
    }
    radialCoords = std::move(r);
    axialCoords = std::move(z);
    segmentCount = n;
    pointCount = 2 * n;
    // The indices have shifted, so earlier node matches no longer hold and go back to -1.
    nearestNode.assign(static_cast<std::size_t>(pointCount), -1);
    pointMarks.resize(static_cast<std::size_t>(pointCount), 0);
    return 1;
}

int ContourPointSet::RoundCorner(int index, double radius)
{
    const int n = pointCount;
    if (n < 3)
        return 1;
    // The contour is closed: neighbours beyond either end wrap around.
    const auto at = [n](int k) { return ((k % n) + n) % n; };
    const int k = at(index);
    const double rk = radialCoords[k];
    const double zk = axialCoords[k];
    const int before = at(k - 1);
    const int after = at(k + 1);

    const double s1 = (rk - radialCoords[before]) / (zk - axialCoords[before]);
    const double s2 = (radialCoords[after] - rk) / (axialCoords[after] - zk);
    // Angle between the two sides, from the tangent of a difference of slopes; the formula yields
    // at most a right angle.
    const double phi = std::fabs(std::atan((s1 - s2) / (s2 * s1 + 1.0)));
    const double half = (piValue - phi) / 2.0;
    // Distance from the corner to where an arc of this radius touches the sides. With phi 60
    // degrees and radius 3, half is 60 degrees, reach 1.732 and shift, the gap from corner to arc,
    // 0.464. For phi 0 the reach vanishes and nothing moves.
    const double reach = radius * std::tan(piValue / 2.0 - half);
    const double shift = radius / std::sin(half) - radius;
    const double theta = std::fabs(half + std::atan(std::fabs(s2)) - piValue / 2.0);

    const auto move = [&](int j) {
        const int p = at(j);
        const double dr = radialCoords[p] - rk;
        const double dz = axialCoords[p] - zk;
        const double m = std::sqrt(dr * dr + dz * dz);
        if (m < reach) {
            // The displacement is the full shift at the corner and falls linearly to zero at the
            // reach. Distances are taken from the saved rk and zk, since the corner itself moves
            // first.
            const double d = (reach - m) * shift / reach;
            radialCoords[p] += std::cos(theta) * d;
            axialCoords[p] += std::sin(theta) * d;
        }
    };
    for (int j = 0; j <= 14; ++j)
        move(k - j);
    // Starts at 1 because the first loop has already moved the corner.
    for (int j = 1; j <= 14; ++j)
        move(k + j);
    return 1;
}

}  // namespace vardlen
