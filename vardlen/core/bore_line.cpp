// A tube's bore through the die.  Drawn without a mandrel, the bore is a free
// surface: where it lies follows from the flow, not from the die.  A mesh
// whose bore runs along a line the flow does not follow lets material out
// through it (4 % of the volume in the first pass of the three-pass tube
// example).  The pass is therefore solved, its bore moved onto the streamline
// of the solved flow, and solved again, until the bore stays where it is
// (pass_solve.cpp); the functions here find the bore on the mesh, trace
// the streamline and move the wall onto it.
#include "vardlen/core/pass_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vardlen {

namespace {

// A line r(y) through points sorted by y, level beyond its ends.
class Polyline {
public:
    void add(double y, double r)
    {
        y_.push_back(y);
        r_.push_back(r);
    }
    bool empty() const { return y_.empty(); }

    double at(double y) const
    {
        if (y <= y_.front())
            return r_.front();
        if (y >= y_.back())
            return r_.back();
        const auto k = static_cast<std::size_t>(std::upper_bound(y_.begin(), y_.end(), y) - y_.begin());
        const double y0 = y_[k - 1], y1 = y_[k];
        if (!(y1 > y0))
            return r_[k];
        return r_[k - 1] + (r_[k] - r_[k - 1]) * (y - y0) / (y1 - y0);
    }

private:
    std::vector<double> y_, r_;
};

bool on_boundary(const MeshNode& n) { return n.code % 64 != 0; }

}  // namespace

int PassMesh::FindBoreNodes(double across)
{
    boreNodes.clear();
    if (!(passDiameters[1] > 0.0))
        return 0;
    for (int k = 0; k < nodeCount; ++k) {
        const MeshNode& n = nodes[k];
        const double rule = WallRadius(n.y, coneStart, coneEnd, passDiameters[1] / 2.0, passDiameters[3] / 2.0);
        if (on_boundary(n) && std::fabs(n.x - rule) < across)
            boreNodes.push_back(k);
    }
    std::stable_sort(boreNodes.begin(), boreNodes.end(), [this](int a, int b) { return nodes[a].y < nodes[b].y; });
    return static_cast<int>(boreNodes.size());
}

std::function<double(double)> PassMesh::BoreRule() const
{
    if (boreNodes.empty()) {
        const double cs = coneStart, ce = coneEnd, r0 = passDiameters[1] / 2.0, r1 = passDiameters[3] / 2.0;
        return [=](double y) { return WallRadius(y, cs, ce, r0, r1); };
    }
    Polyline bore;
    for (const int k : boreNodes)
        bore.add(nodes[k].y, nodes[k].x);
    return [bore = std::move(bore)](double y) { return bore.at(y); };
}

double PassMesh::BoreRadius(double y) const { return BoreRule()(y); }

int PassMesh::TraceBore(std::vector<double>& radii)
{
    radii.clear();
    const auto slope = [this](int k) { return nodes[k].vx / nodes[k].vy; };
    for (const int k : boreNodes)
        if (!(nodes[k].vy > 0.0) || !std::isfinite(slope(k))) {
            lastError = "the flow does not carry the bore downstream at y = " + std::to_string(nodes[k].y) + " mm";
            return 0;
        }
    if (boreNodes.empty())
        return 1;
    // Along an element's edge (corner, mid-side node, corner) the slope is
    // taken as the parabola through its three values, integrated exactly
    // (Simpson's rule to the far corner, its share to the mid-side node):
    // the trapezoid rule's error has one sign all along a bore that curves
    // one way, and let 0.05 % of the volume through it.  Nodes that are no
    // such edge take the trapezoid rule.
    radii.assign(boreNodes.size(), 0.0);
    radii[0] = nodes[boreNodes.front()].x;
    std::size_t j = 0;
    while (j + 1 < boreNodes.size()) {
        const int a = boreNodes[j], m = boreNodes[j + 1];
        const int b = j + 2 < boreNodes.size() ? boreNodes[j + 2] : -1;
        const bool edge = b >= 0 && a < vertexCount && m >= vertexCount && b < vertexCount &&
                          nodes[a].y < nodes[m].y && nodes[m].y < nodes[b].y;
        if (!edge) {
            radii[j + 1] = radii[j] + (nodes[m].y - nodes[a].y) * (slope(a) + slope(m)) / 2.0;
            j += 1;
            continue;
        }
        const double h = nodes[b].y - nodes[a].y;
        const double t = (nodes[m].y - nodes[a].y) / h;  // where the mid-side node lies, 0 < t < 1
        // The parabola through the slopes at 0, t and 1 of the edge,
        // integrated from 0 to t and from 0 to 1.
        const double sa = slope(a), sm = slope(m), sb = slope(b);
        const auto integral = [&](double u) {
            // Lagrange weights integrated from 0 to u.
            const double la = u - u * u * (1.0 + t) / (2.0 * t) + u * u * u / (3.0 * t);
            const double lm = (u * u / 2.0 - u * u * u / 3.0) / (t * (1.0 - t));
            const double lb = (u * u * u / 3.0 - t * u * u / 2.0) / (1.0 - t);
            return h * (la * sa + lm * sm + lb * sb);
        };
        radii[j + 1] = radii[j] + integral(t);
        radii[j + 2] = radii[j] + integral(1.0);
        j += 2;
    }
    return 1;
}

int PassMesh::MoveBore(const std::vector<double>& radii)
{
    if (radii.size() != boreNodes.size()) {
        lastError = "the bore has " + std::to_string(boreNodes.size()) + " nodes, the move " +
                    std::to_string(radii.size());
        return 0;
    }
    if (boreNodes.empty())
        return 1;
    UpdateMeshExtents();
    // The outer surface: the boundary nodes off the bore and off the entry
    // and exit faces, and the outer corners of the faces.
    const double face = 1e-9 * (maxY - minY);
    std::vector<char> bore(static_cast<std::size_t>(nodeCount), 0);
    for (const int k : boreNodes)
        bore[static_cast<std::size_t>(k)] = 1;
    std::vector<int> outer;
    int entryCorner = -1, exitCorner = -1;
    for (int k = 0; k < nodeCount; ++k) {
        const MeshNode& n = nodes[k];
        if (!on_boundary(n) || bore[static_cast<std::size_t>(k)])
            continue;
        if (n.y < minY + face) {
            if (entryCorner < 0 || n.x > nodes[entryCorner].x)
                entryCorner = k;
        } else if (n.y > maxY - face) {
            if (exitCorner < 0 || n.x > nodes[exitCorner].x)
                exitCorner = k;
        } else {
            outer.push_back(k);
        }
    }
    for (const int corner : {entryCorner, exitCorner})
        if (corner >= 0)
            outer.push_back(corner);
    std::stable_sort(outer.begin(), outer.end(), [this](int a, int b) { return nodes[a].y < nodes[b].y; });
    Polyline outside, inside, move;
    for (const int k : outer)
        outside.add(nodes[k].y, nodes[k].x);
    for (std::size_t j = 0; j < boreNodes.size(); ++j) {
        const MeshNode& n = nodes[boreNodes[j]];
        if (!std::isfinite(radii[j])) {
            lastError = "the bore's radius at y = " + std::to_string(n.y) + " mm is not a number";
            return 0;
        }
        inside.add(n.y, n.x);
        move.add(n.y, radii[j] - n.x);
    }
    if (outside.empty()) {
        lastError = "the wall has no outer surface";
        return 0;
    }

    std::vector<double> moved(static_cast<std::size_t>(nodeCount));
    for (int k = 0; k < nodeCount; ++k) {
        const MeshNode& n = nodes[k];
        double share = 1.0;
        if (!bore[static_cast<std::size_t>(k)]) {
            const double ro = outside.at(n.y), ri = inside.at(n.y);
            share = ro > ri ? std::clamp((ro - n.x) / (ro - ri), 0.0, 1.0) : 0.0;
        }
        moved[static_cast<std::size_t>(k)] = n.x + share * move.at(n.y);
    }
    for (std::size_t j = 0; j < boreNodes.size(); ++j)
        moved[static_cast<std::size_t>(boreNodes[j])] = radii[j];

    // No element may turn over: every corner triangle keeps the sign of its
    // area.
    const auto area = [&](const MeshElement& e, const auto& x) {
        const auto& ix = e.nodeIndex;
        return TriangleArea(x(ix[0]), nodes[ix[0]].y, x(ix[1]), nodes[ix[1]].y, x(ix[2]), nodes[ix[2]].y);
    };
    for (int e = 0; e < elementCount; ++e) {
        const double before = area(elements[e], [&](int k) { return nodes[k].x; });
        const double after = area(elements[e], [&](int k) { return moved[static_cast<std::size_t>(k)]; });
        if (!(before * after > 0.0)) {
            lastError = "moving the bore would turn element " + std::to_string(e + 1) + " over";
            return 0;
        }
    }
    for (int k = 0; k < nodeCount; ++k)
        nodes[k].x = moved[static_cast<std::size_t>(k)];
    UpdateMeshExtents();
    return 1;
}

int PassMesh::MoveContourBore(double r0, double r1)
{
    if (!contour) {
        lastError = "the pass has no contour";
        return 0;
    }
    const double old0 = passDiameters[1] / 2.0, old1 = passDiameters[3] / 2.0;
    const double R0 = passDiameters[0] / 2.0, R1 = passDiameters[2] / 2.0;
    if (!(r0 >= 0.0 && r1 >= 0.0 && r0 < R0 && r1 < R1)) {
        lastError = "a bore of " + std::to_string(2.0 * r0) + " to " + std::to_string(2.0 * r1) +
                    " mm does not lie inside the outer surface";
        return 0;
    }
    // The contours' bore points lie on the straight rule (the contours are
    // built from it); the faces run straight from the bore to the outer
    // surface at the entry and exit ends.
    const double across = 1e-6 * passDiameters[0];
    const auto moved = [&](const ContourPointSet& c, ContourPointSet& out) {
        double z0 = 1e300, z1 = -1e300;
        for (int k = 0; k < c.pointCount; ++k) {
            z0 = std::min(z0, c.axialCoords[k]);
            z1 = std::max(z1, c.axialCoords[k]);
        }
        const double face = 1e-9 * (z1 - z0);
        out = c;
        for (int k = 0; k < c.pointCount; ++k) {
            const double z = c.axialCoords[k], r = c.radialCoords[k];
            const double from = WallRadius(z, coneStart, coneEnd, old0, old1);
            const double to = WallRadius(z, coneStart, coneEnd, r0, r1);
            if (std::fabs(r - from) < across) {
                out.radialCoords[k] = to;
            } else if (z < z0 + face || z > z1 - face) {
                const double outer = z < z0 + face ? R0 : R1;
                if (outer > from)
                    out.radialCoords[k] = to + (r - from) * (outer - to) / (outer - from);
            }
        }
    };
    ContourPointSet work, plain;
    moved(*contour, work);
    if (plainContour)
        moved(*plainContour, plain);
    *contour = std::move(work);
    if (plainContour)
        *plainContour = std::move(plain);
    passDiameters[1] = 2.0 * r0;
    passDiameters[3] = 2.0 * r1;
    return 1;
}

}  // namespace vardlen
