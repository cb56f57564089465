/*
 * Interpolates a tabulated die correction, and builds, smooths and queries a mesh of six-node
 * triangles that carries flow values. A mesh enters through a file written by an external mesher,
 * and LoadMeshFile copies it into nodes and elements, which the other mesh methods share. Vertex
 * nodes come first, below vertexCount, and mid-side nodes follow. ClassifyNodes writes the codes
 * that RelaxMesh reads to decide which nodes may move. IntegrateHistory combines the rest: it
 * locates elements, interpolates rates in them and sums these back along streamlines. Anything
 * that moves nodes has to come before the extents and locators built from them.
 */
#include "vardlen/core/pass_mesh.hpp"

#include "vardlen/core/library_entries.hpp"

#include "exchange/mesh_file.hpp"
#include "platform/binio.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace vardlen {

// ---------------------------------------------------------------- DieCorrection

double DieCorrection::EvalCorrection(double z)
{
    // Builds the Lagrange polynomial through the tabulated points. The correctionZ values in use
    // must differ from one another, since their differences are divisors.
    const int n = std::min(correctionCount, kPoints);
    for (int j = 0; j < n; ++j) {
        double w = 1.0;
        for (int k = 0; k < n; ++k)
            if (k != j)
                w *= (z - correctionZ[k]) / (correctionZ[j] - correctionZ[k]);
        // Each weight is 1 at its own point and 0 at the others, so for n above 3 a z equal to
        // correctionZ[3] returns exactly correctionDR[3].
        lagrangeWeights[j] = w;
    }
    double sum = 0.0;
    for (int k = 2; k < n; ++k)
        sum += correctionDR[k] * lagrangeWeights[k];
    return sum;
}

int DieCorrection::HasCorrection()
{
    // The test is on spread, not size: a table filled with 0.5 throughout has a spread of 0 and
    // reports no correction. The whole array is scanned, whatever correctionCount says.
    correctionMax = -1e8;
    correctionMin = 1e8;
    for (const double dr : correctionDR) {
        if (dr > correctionMax)
            correctionMax = dr;
        if (dr < correctionMin)
            correctionMin = dr;
    }
    const double spread = correctionMax - correctionMin;
    // Squared, the limit 1e-12 means a spread above 1e-6.
    return spread * spread > 1e-12 ? 1 : 0;
}

// ---------------------------------------------------------------- PassMesh

std::array<int, 2> PassMesh::EdgeCorners(int m)
{
    // Mid-side node 3 lies between corners 0 and 2, node 4 between 0 and 1, node 5 between 1 and
    // 2. The order of the shape functions in Quadratic depends on this same numbering.
    switch (m) {
    case 3: return {0, 2};
    case 4: return {0, 1};
    default: assert(m == 5); return {1, 2};
    }
}

double PassMesh::TriangleArea(double xa, double ya, double xb, double yb, double xc, double yc)
{
    // The area is signed: corners (0,0), (1,0), (0,1) give 0.5, and swapping two of them gives
    // -0.5. Callers that need a size take the absolute value.
    return 0.5 * (xa * yb + ya * xc + xb * yc - ya * xb - yb * xc - xa * yc);
}

void PassMesh::ClearMesh()
{
    nodes.clear();
    elements.clear();
    nodeCount = vertexCount = elementCount = 0;
}

int PassMesh::ReadMeshFile(const std::string& path)
{
    // The reader flags errors instead of stopping, so a failed read returns 0 with the reason in
    // lastError and leaves the present mesh untouched.
    platform::BinaryReader in(path, platform::OnError::flag);
    exchange::MeshFile file;
    if (!exchange::read_mesh_file(in, exchange::MeshLayout::mesher, file)) {
        lastError = in.error();
        return 0;
    }
    LoadMeshFile(file);
    lastError.clear();
    return 1;
}

void PassMesh::LoadMeshFile(const exchange::MeshFile& file)
{
    // Starting from fresh MeshNode values drops the velocities and history of an earlier mesh;
    // only position and code come from the file.
    nodes.assign(file.nodes.size(), MeshNode{});
    for (std::size_t k = 0; k < file.nodes.size(); ++k) {
        nodes[k].x = file.nodes[k].x;
        nodes[k].y = file.nodes[k].y;
        nodes[k].code = file.nodes[k].kind;
    }
    elements.assign(file.elements.size(), MeshElement{});
    for (std::size_t e = 0; e < file.elements.size(); ++e)
        elements[e].nodeIndex = file.elements[e];
    elementCount = static_cast<int>(elements.size());
    nodeCount = static_cast<int>(nodes.size());
    vertexCount = file.vertex_count;
    UpdateMeshExtents();
}

int PassMesh::GeneratePassMesh()
{
    std::int32_t divisions = MeshDivisions();
    // An empty string means the mesher ran through; otherwise the text says why it stopped and the
    // mesh file is not read.
    const std::string stop = call_library("the mesher", [&] {
        if (graded)
            library_entries().gradedMesher(divisions);
        else
            library_entries().mesher(divisions);
    });
    const int read = stop.empty() ? ReadMeshFile(fileName) : 0;
    // ReadMeshFile sets lastError itself, so it is replaced here only when the mesher stopped and
    // no read took place.
    if (!stop.empty())
        lastError = stop;
    // After a failure no older mesh stays behind that could be taken for the result of this pass.
    if (!read)
        ClearMesh();
    // The exchange files go after success and failure alike, so this has to follow the read.
    std::remove(fileName.c_str());
    std::remove(contour ? contour->fileName.c_str() : "cont.tmp");
    // ClearMesh leaves the extents alone; this call sets them to 0 after a failure.
    UpdateMeshExtents();
    return read;
}

int PassMesh::ClassifyNodes()
{
    // Codes loaded from the mesh file are discarded. The result is 0 for an inner mid-side node, 1
    // for one on a free edge, 64 for an inner vertex and 65 for a vertex on a free edge.
    for (MeshNode& node : nodes)
        node.code = 0;
    // A mid-side node used by one element only lies on a free edge.
    std::vector<int> uses(nodes.size(), 0);
    for (const MeshElement& e : elements)
        for (int m = 3; m < 6; ++m)
            ++uses[e.nodeIndex[m]];
    for (const MeshElement& e : elements)
        for (int m = 3; m < 6; ++m) {
            const int v = e.nodeIndex[m];
            if (v < vertexCount || uses[v] != 1)
                continue;
            const auto corners = EdgeCorners(m);
            nodes[v].code = 1;
            nodes[e.nodeIndex[corners[0]]].code = 1;
            nodes[e.nodeIndex[corners[1]]].code = 1;
        }
    // Added last, because the edge pass assigns 1 outright and would wipe out the 64.
    for (int v = 0; v < vertexCount; ++v)
        nodes[v].code += 64;
    return 1;
}

int PassMesh::RelaxMesh()
{
    // The elements around each vertex node, in element order.
    std::vector<int> first(static_cast<std::size_t>(vertexCount) + 1, 0);
    // Counts go one slot late so that the running sum turns them into start offsets. Elements
    // (0,1,2) and (1,2,3) give counts 0,1,2,2,1 and offsets 0,1,3,5,6, so vertex 1 owns slots 1
    // and 2 of around. Corner indices must be below vertexCount.
    for (const MeshElement& e : elements)
        for (int c = 0; c < 3; ++c)
            ++first[e.nodeIndex[c] + 1];
    for (int v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<int> around(static_cast<std::size_t>(first[vertexCount]));
    // A copy of the offsets serves as write cursors, leaving first intact for the sweeps.
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int e = 0; e < elementCount; ++e)
        for (int c = 0; c < 3; ++c)
            around[fill[elements[e].nodeIndex[c]]++] = e;

    // Moves each free vertex to the mean of its neighbours and returns the largest move. Positions
    // change in place, so later vertices already see the new places of earlier ones and the result
    // depends on node order.
    const auto sweep = [&] {
        double largest = 0.0;
        for (int v = 0; v < vertexCount; ++v) {
            MeshNode& node = nodes[v];
            // After ClassifyNodes, vertices on a free edge hold 65 and stay put, which preserves
            // the outline.
            if (node.code != 64 && node.code != 67)
                continue;
            double sx = 0.0, sy = 0.0;
            int count = 0;
            for (int a = first[v]; a < first[v + 1]; ++a)
                for (int c = 0; c < 3; ++c) {
                    const int other = elements[around[a]].nodeIndex[c];
                    if (other == v)
                        continue;
                    // A neighbour shared by two elements is added twice. Around an inner vertex
                    // this happens to each neighbour, so the mean stays even.
                    sx += nodes[other].x;
                    sy += nodes[other].y;
                    ++count;
                }
            if (count == 0)
                continue;
            const double x = sx / count;
            const double y = sy / count;
            const double move = std::sqrt((x - node.x) * (x - node.x) + (y - node.y) * (y - node.y));
            largest = std::max(largest, move);
            node.x = x;
            node.y = y;
        }
        return largest;
    };
    int sweeps = 0;
    // At most 20 sweeps run. A sweep whose largest move is 0.1 or less ends the loop uncounted,
    // though its moves remain, so a mesh that settles at once returns 0.
    while (sweeps < 20 && sweep() > 0.1)
        ++sweeps;

    // The corners have moved, so inner mid-side nodes are put back at the middle of their edges.
    // Those with code 1 keep their place on the outline, which may be curved.
    for (const MeshElement& e : elements)
        for (int m = 3; m < 6; ++m) {
            MeshNode& mid = nodes[e.nodeIndex[m]];
            if (mid.code != 0 && mid.code != 3)
                continue;
            const auto corners = EdgeCorners(m);
            const MeshNode& a = nodes[e.nodeIndex[corners[0]]];
            const MeshNode& b = nodes[e.nodeIndex[corners[1]]];
            mid.x = (a.x + b.x) / 2.0;
            mid.y = (a.y + b.y) / 2.0;
        }
    return sweeps;
}

int PassMesh::InvertedElements() const
{
    int inverted = 0;
    double orientation = 0.0;
    for (const MeshElement& e : elements) {
        const MeshNode& a = nodes[e.nodeIndex[0]];
        const MeshNode& b = nodes[e.nodeIndex[1]];
        const MeshNode& c = nodes[e.nodeIndex[2]];
        const double twice = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        // The first element with a nonzero area sets the sense against which the others are
        // judged.
        if (orientation == 0.0)
            orientation = twice;
        // The negated test also counts flat elements and NaN coordinates. Doubled areas of 2, 3,
        // -1 and 0 give a count of 2.
        if (!(twice * orientation > 0.0))
            ++inverted;
    }
    return inverted;
}

int PassMesh::UpdateMeshExtents()
{
    // Without this branch an empty mesh would keep the start values of 1e10 as its extents.
    if (nodes.empty()) {
        minX = maxX = minY = maxY = 0.0;
        return 1;
    }
    minX = minY = 1e10;
    maxX = maxY = -1e10;
    for (const MeshNode& n : nodes) {
        minX = std::min(minX, n.x);
        maxX = std::max(maxX, n.x);
        minY = std::min(minY, n.y);
        maxY = std::max(maxY, n.y);
    }
    return 1;
}

int PassMesh::MapContourToNodes()
{
    // Having no contour counts as success, with nothing to map.
    if (!contour)
        return 1;
    ContourPointSet& c = *contour;
    c.nearestNode.assign(static_cast<std::size_t>(c.pointCount), -1);
    for (int p = 0; p < c.pointCount; ++p) {
        // Distances are compared squared, so a point keeps -1 if no node lies within 1e5 of it. On
        // a tie the lower node index wins.
        double best = 1e10;
        for (int k = 0; k < nodeCount; ++k) {
            const double dx = nodes[k].x - c.radialCoords[p];
            const double dy = nodes[k].y - c.axialCoords[p];
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                c.nearestNode[p] = k;
            }
        }
    }
    return 1;
}

bool PassMesh::ContainsPoint(int element, double x, double y) const
{
    const MeshNode& c0 = nodes[elements[element].nodeIndex[0]];
    const MeshNode& c1 = nodes[elements[element].nodeIndex[1]];
    const MeshNode& c2 = nodes[elements[element].nodeIndex[2]];
    // A point inside splits the corner triangle into three parts that add up to its area; outside
    // they add up to more. For corners (0,0), (1,0), (0,1) the point (1,1) gives 1.5 - 0.5 = 1.
    // Mid-side nodes play no part, so a curved edge is treated as straight.
    const double excess = std::fabs(TriangleArea(c0.x, c0.y, c1.x, c1.y, x, y)) +
                          std::fabs(TriangleArea(c0.x, c0.y, x, y, c2.x, c2.y)) +
                          std::fabs(TriangleArea(x, y, c1.x, c1.y, c2.x, c2.y)) -
                          std::fabs(TriangleArea(c0.x, c0.y, c1.x, c1.y, c2.x, c2.y));
    return excess <= kInsideTolerance;
}

int PassMesh::FindElement(double x, double y) const
{
    int candidate = -1;
    double bound = kScanStartBound;
    for (int e = 0; e < elementCount; ++e) {
        const MeshNode& c0 = nodes[elements[e].nodeIndex[0]];
        const MeshNode& c1 = nodes[elements[e].nodeIndex[1]];
        const MeshNode& c2 = nodes[elements[e].nodeIndex[2]];
        const double cx = (c0.x + c1.x + c2.x) / 3.0;
        const double cy = (c0.y + c1.y + c2.y) / 3.0;
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // Only an element whose centroid is at least as near as the nearest so far is tested, so
        // the answer depends on element order. The negated form also skips a NaN distance.
        if (!(d <= bound))
            continue;
        candidate = e;
        bound = d;
        if (ContainsPoint(e, x, y))
            return e;
    }
    // With no hit this is the element with the nearest centroid, or -1 if none came within the
    // start bound. A result of 0 or more therefore does not prove that the point is inside.
    return candidate;
}

namespace {

std::vector<platform::ScanLocator::Element> locator_elements(const PassMesh& mesh)
{
    // Corner positions are read once, here, so a locator should be built only after the nodes have
    // reached their final places.
    std::vector<platform::ScanLocator::Element> out(static_cast<std::size_t>(mesh.elementCount));
    for (int e = 0; e < mesh.elementCount; ++e) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            const MeshNode& c = mesh.nodes[mesh.elements[e].nodeIndex[k]];
            x[k] = c.x;
            y[k] = c.y;
        }
        out[static_cast<std::size_t>(e)] = platform::ScanLocator::triangle(x, y, PassMesh::kInsideTolerance);
    }
    return out;
}

}  // namespace

PassMesh::ElementLocator::ElementLocator(const PassMesh& mesh)
    : mesh_(mesh),
      locator_(locator_elements(mesh), platform::CentroidMeasure::squared_distance, kScanStartBound)
{
}

int PassMesh::ElementLocator::Find(double x, double y) const
{
    // The hit test is ContainsPoint itself, so the locator and FindElement share one rule for what
    // is inside.
    return locator_.find(x, y, [this](int e, double px, double py) { return mesh_.ContainsPoint(e, px, py); })
        .element;
}

namespace {

// Area coordinates of (x, y) in the corner triangle of an element.
std::array<double, 3> area_coordinates(const MeshNode& c0, const MeshNode& c1, const MeshNode& c2,
                                       double x, double y)
{
    // Dividing by the signed area makes the result independent of the corner order. The three
    // values add up to 1, and one turns negative when the point lies beyond the opposite edge. The
    // corners must not lie on one line.
    const double a = PassMesh::TriangleArea(c0.x, c0.y, c1.x, c1.y, c2.x, c2.y);
    return {PassMesh::TriangleArea(x, y, c1.x, c1.y, c2.x, c2.y) / a,
            PassMesh::TriangleArea(c0.x, c0.y, x, y, c2.x, c2.y) / a,
            PassMesh::TriangleArea(c0.x, c0.y, c1.x, c1.y, x, y) / a};
}

}  // namespace

PointValues PassMesh::InterpolateAtPoint(int element, double x, double y) const
{
    PointValues p;
    // A locator result of -1 must be filtered out by the caller.
    assert(element >= 0 && element < elementCount);
    const auto& ix = elements[element].nodeIndex;
    const MeshNode* c[3] = {&nodes[ix[0]], &nodes[ix[1]], &nodes[ix[2]]};
    const auto L = area_coordinates(*c[0], *c[1], *c[2], x, y);
    // Linear in the corner values only. This fills h1 to h4 and leaves r1 to r4 alone, while
    // Quadratic does the reverse. A point outside is extrapolated.
    for (int k = 0; k < 3; ++k) {
        const MeshNode& n = *c[k];
        const double w = L[k];
        p.vx += w * n.vx;
        p.vy += w * n.vy;
        p.H += w * n.H;
        p.h1 += w * n.h1;
        p.h2 += w * n.h2;
        p.h3 += w * n.h3;
        p.h4 += w * n.h4;
        p.S0 += w * n.S0;
        p.Sx += w * n.Sx;
        p.Sy += w * n.Sy;
        p.damage += w * n.damage;
        p.limitStrain += w * n.limitStrain;
        p.T += w * n.T;
        p.Ti += w * n.Ti;
    }
    return p;
}

PointValues PassMesh::InterpolateQuadratic(int element, double x, double y) const
{
    return Quadratic(element, x, y, false);
}

PointValues PassMesh::InterpolateQuadraticWithin(int element, double x, double y) const
{
    return Quadratic(element, x, y, true);
}

PointValues PassMesh::Quadratic(int element, double x, double y, bool within) const
{
    PointValues p;
    assert(element >= 0 && element < elementCount);
    const auto& ix = elements[element].nodeIndex;
    auto L = area_coordinates(nodes[ix[0]], nodes[ix[1]], nodes[ix[2]], x, y);
    // Within the element: a point outside takes the values at the element's
    // edge, where its negative area coordinates are clamped to 0.
    if (within && std::min({L[0], L[1], L[2]}) < 0.0) {
        for (double& l : L)
            l = std::max(l, 0.0);
        // Raising negatives to 0 can only increase a sum that was 1, so the divisor is never below
        // 1. For example (0.6, 0.6, -0.2) becomes (0.5, 0.5, 0), a point on the edge between
        // corners 0 and 1.
        const double sum = L[0] + L[1] + L[2];
        for (double& l : L)
            l /= sum;
    }
    // Each function is 1 at its own node and 0 at the other five: halfway between corners 0 and 2,
    // L is (0.5, 0, 0.5), so N[3] is 1 and the rest vanish.
    const double N[6] = {L[0] * (2.0 * L[0] - 1.0), L[1] * (2.0 * L[1] - 1.0),
                         L[2] * (2.0 * L[2] - 1.0), 4.0 * L[0] * L[2],
                         4.0 * L[0] * L[1],         4.0 * L[1] * L[2]};
    for (int k = 0; k < 6; ++k) {
        const MeshNode& n = nodes[ix[k]];
        const double w = N[k];
        p.vx += w * n.vx;
        p.vy += w * n.vy;
        p.H += w * n.H;
        p.r1 += w * n.r1;
        p.r2 += w * n.r2;
        p.r3 += w * n.r3;
        p.r4 += w * n.r4;
        p.S0 += w * n.S0;
        p.Sx += w * n.Sx;
        p.Sy += w * n.Sy;
        p.damage += w * n.damage;
        p.limitStrain += w * n.limitStrain;
        p.T += w * n.T;
        p.Ti += w * n.Ti;
    }
    return p;
}

int PassMesh::IntegrateHistory()
{
    // The time step and the end of each trace both rest on minY and maxY, so they are refreshed
    // first.
    UpdateMeshExtents();
    double vmax = 0.0;
    for (int v = 0; v < vertexCount; ++v)
        vmax = std::max(vmax, std::sqrt(nodes[v].vx * nodes[v].vx + nodes[v].vy * nodes[v].vy));
    // The fastest vertex covers 0.002 of the mesh height per step. With a height of 10 and a top
    // speed of 5, dt is 0.004 and that step is 0.02 long.
    const double dt = (maxY - minY) * 0.002 / vmax;

    const bool tube = passDiameters[1] > 0.0;
    const std::function<double(double)> bore = BoreRule();

    // A mesh at rest has no streamlines: the history stays as it is.
    if (vmax > 0.0 && std::isfinite(dt)) {
        // No node moves during the traces, so one locator serves them all.
        const ElementLocator locator(*this);
        for (int v = 0; v < vertexCount; ++v) {
            MeshNode& node = nodes[v];
            double x = node.x, y = node.y;
            // The sums start from what the node already holds, so a second call adds a second
            // contribution.
            double damage = node.damage;
            double h1 = node.h1, h2 = node.h2, h3 = node.h3, h4 = node.h4;
            // Steps run against the velocity until the point drops below minY, leaves the
            // locator's reach or uses up the step limit.
            for (int step = 0; y >= minY && step < kMaxStreamlineSteps; ++step) {
                const int k = locator.Find(x, y);
                if (k < 0)
                    break;
                // A point a step has carried off the element the locator
                // gives (beyond a surface the mesh follows in straight pieces,
                // or beside the corner of cone and bearing, where a streamline
                // held to the die's straight profile lies outside the curved
                // element) takes the values at that element's edge: the
                // quadratic extrapolated outside grows with the square of the
                // distance, and summed over a trace it gave a wire's surface a
                // strain of several units in a single step and a tube's bore
                // strains in the hundreds.
                const PointValues p = InterpolateQuadraticWithin(k, x, y);
                x -= dt * p.vx;
                y -= dt * p.vy;

                // The streamline stays inside the die profile, and outside a
                // tube's bore.
                x = std::min(x, WallRadius(y, coneStart, coneEnd, entryRadius, exitRadius));
                if (tube)
                    x = std::max(x, bore(y));

                // The limit strain stays within that of element nodes 3, 0 and 1.
                const auto& ix = elements[k].nodeIndex;
                // Quadratic weights can be negative, so the interpolated value may overshoot the
                // nodal ones. It divides the damage step below: with nodal values 0.2, 0.3 and
                // 0.4, an interpolated 0.1 is raised to 0.2.
                const double u3 = nodes[ix[3]].limitStrain;
                const double u0 = nodes[ix[0]].limitStrain;
                const double u1 = nodes[ix[1]].limitStrain;
                double u = p.limitStrain;
                u = std::max(u, std::min({u3, u0, u1}));
                u = std::min(u, std::max({u3, u0, u1}));

                h1 += dt * p.r1;
                h2 += dt * p.r2;
                h3 += dt * p.r3;
                h4 += dt * p.r4;
                // Only differences of r1, r2 and r4 count, so an equal rate in all three adds no
                // damage. Rates of -0.5, 1 and -0.5 with r3 at 0 give sqrt(2/3 * 4.5), about
                // 1.732.
                const double q = std::sqrt(2.0 / 3.0 *
                                               ((p.r2 - p.r4) * (p.r2 - p.r4) + (p.r4 - p.r1) * (p.r4 - p.r1) +
                                                (p.r1 - p.r2) * (p.r1 - p.r2)) +
                                           4.0 * p.r3 * p.r3);
                damage += dt * q / u;
                if (damage >= 10000.0)
                    damage = 10000.0;
                // Written as a negation so that NaN also becomes 0 and cannot spread through the
                // remaining steps.
                if (!(damage > 0.0))
                    damage = 0.0;
            }
            // Writing back now does not disturb later traces, which use only velocities, rates and
            // limit strain from the interpolated values.
            node.damage = damage;
            node.h1 = h1;
            node.h2 = h2;
            node.h3 = h3;
            node.h4 = h4;
        }
    }

    // Only vertices are traced, so mid-side nodes take the mean of their edge's corners once all
    // traces are done. This also runs for a mesh at rest.
    for (const MeshElement& e : elements)
        for (int m = 3; m < 6; ++m) {
            const auto corners = EdgeCorners(m);
            const MeshNode& a = nodes[e.nodeIndex[corners[0]]];
            const MeshNode& b = nodes[e.nodeIndex[corners[1]]];
            MeshNode& mid = nodes[e.nodeIndex[m]];
            mid.strain = (a.strain + b.strain) / 2.0;
            mid.damage = (a.damage + b.damage) / 2.0;
            mid.h1 = (a.h1 + b.h1) / 2.0;
            mid.h2 = (a.h2 + b.h2) / 2.0;
            mid.h3 = (a.h3 + b.h3) / 2.0;
            mid.h4 = (a.h4 + b.h4) / 2.0;
        }
    return 1;
}

}  // namespace vardlen
