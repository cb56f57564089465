// The viewer files of the passes: "visual_1.tmp" to "visual_20.tmp" after a
// calculation, "visual.tmp" for the pass the viewer is started on.
//
// The viewer shows three bodies made from the axisymmetric pass: the
// workpiece and the die ring as half a revolution of their section meshes
// (the section at angle 0, its mirror image at the sweep angle and the surface
// of revolution of the contour between them), and the material-line grid in
// the section plane.  The file (exchange/viewer_file.hpp) centres the
// coordinates on the workpiece's X and Y range, (X - cx)/s, (Y - cy)/s,
// (Z - cx)/s with s the extent of its X range; its workpiece vertices carry 15
// result values, die and grid vertices 6.
#include "vardlen/core/pass_calculation.hpp"

#include "exchange/viewer_file.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace vardlen {

namespace {

void clear_body(PassCurveSet& b)
{
    for (std::vector<double>* a :
         {&b.X, &b.Y, &b.Z, &b.vx, &b.vy, &b.S0, &b.T, &b.h1, &b.h2, &b.h3, &b.limitStrain, &b.Sx, &b.Sy,
          &b.Sxy, &b.Stg, &b.H, &b.Ti, &b.strain, &b.triaxiality, &b.damage})
        a->clear();
    b.faces.clear();
    b.vertexCount = b.faceCount = 0;
}

void add_vertex(PassCurveSet& b, double X, double Y, double Z, const MeshNode& n)
{
    b.X.push_back(X);
    b.Y.push_back(Y);
    b.Z.push_back(Z);
    b.vx.push_back(n.vx);
    b.vy.push_back(n.vy);
    b.S0.push_back(n.S0);
    b.T.push_back(n.T);
    b.h1.push_back(n.h1);
    b.h2.push_back(n.h2);
    b.h3.push_back(n.h3);
    b.limitStrain.push_back(n.limitStrain);
    b.Sx.push_back(n.Sx);
    b.Sy.push_back(n.Sy);
    b.Sxy.push_back(n.Sxy);
    b.Stg.push_back(n.Stg);
    b.H.push_back(n.H);
    b.Ti.push_back(n.Ti);
    b.strain.push_back(n.strain);
    b.triaxiality.push_back(n.triaxiality);
    b.damage.push_back(n.damage);
    ++b.vertexCount;
}

void add_face(PassCurveSet& b, std::initializer_list<int> corners)
{
    b.faces.insert(b.faces.end(), corners);
    ++b.faceCount;
}

// The section mesh, its mirror image and the surface of revolution between
// them: 2 V + 4 steps N vertices and 2 E + 2 steps N faces for V vertex
// nodes, E elements and N contour points.
void build_mesh_body(PassCurveSet& b, const PassMesh& m)
{
    clear_body(b);
    const int V = m.vertexCount;
    const ContourPointSet* c = m.contour.get();
    // The surface needs the contour mapped onto the mesh.
    int N = c ? c->pointCount : 0;
    if (c && (static_cast<int>(c->nearestNode.size()) < N ||
              std::any_of(c->nearestNode.begin(), c->nearestNode.begin() + N,
                          [&](int k) { return k < 0 || k >= m.nodeCount; })))
        N = 0;
    const std::size_t vertices = 2 * static_cast<std::size_t>(V) + 4 * static_cast<std::size_t>(b.angularSteps) * N;
    for (std::vector<double>* a :
         {&b.X, &b.Y, &b.Z, &b.vx, &b.vy, &b.S0, &b.T, &b.h1, &b.h2, &b.h3, &b.limitStrain, &b.Sx, &b.Sy,
          &b.Sxy, &b.Stg, &b.H, &b.Ti, &b.strain, &b.triaxiality, &b.damage})
        a->reserve(vertices);

    for (int k = 0; k < V; ++k)
        add_vertex(b, m.nodes[k].x, m.nodes[k].y, 0.0, m.nodes[k]);
    for (int e = 0; e < m.elementCount; ++e) {
        const auto& ix = m.elements[e].nodeIndex;
        add_face(b, {ix[2], ix[1], ix[0]});
    }
    for (int k = 0; k < V; ++k)
        add_vertex(b, -m.nodes[k].x, m.nodes[k].y, 0.0, m.nodes[k]);
    for (int e = 0; e < m.elementCount; ++e) {
        const auto& ix = m.elements[e].nodeIndex;
        add_face(b, {ix[0] + V, ix[1] + V, ix[2] + V});
    }

    const double d = b.sweepAngle / b.angularSteps;
    for (int j = 0; j < N; ++j) {
        const int next = j + 1 < N ? j + 1 : 0;
        const MeshNode& na = m.nodes[c->nearestNode[j]];
        const MeshNode& nb = m.nodes[c->nearestNode[next]];
        const double ra = c->radialCoords[j], za = c->axialCoords[j];
        const double rb = c->radialCoords[next], zb = c->axialCoords[next];
        for (int t = 0; t < b.angularSteps; ++t) {
            const double theta = t * d;
            const int p0 = b.vertexCount;
            add_vertex(b, ra * std::cos(theta), za, ra * std::sin(theta), na);
            add_vertex(b, rb * std::cos(theta), zb, rb * std::sin(theta), nb);
            add_vertex(b, ra * std::cos(theta + d), za, ra * std::sin(theta + d), na);
            add_vertex(b, rb * std::cos(theta + d), zb, rb * std::sin(theta + d), nb);
            add_face(b, {p0 + 1, p0 + 2, p0 + 3});
            add_face(b, {p0, p0 + 2, p0 + 1});
        }
    }
}

// The material-line grid, just in front of the section plane.
void build_grid_body(PassCurveSet& b, const MaterialLineSet& L)
{
    clear_body(b);
    const int points = std::min(L.gridPointCount, static_cast<int>(L.gridPoints.size()));
    for (int k = 0; k < points; ++k)
        add_vertex(b, L.gridPoints[k].x, L.gridPoints[k].y, -0.01, L.gridPoints[k]);
    const int quads = std::min(L.gridQuadCount, static_cast<int>(L.gridQuads.size()));
    for (int q = 0; q < quads; ++q) {
        const auto& ix = L.gridQuads[q].nodeIndex;
        add_face(b, {ix[3], ix[2], ix[1], ix[0]});
    }
}

}  // namespace

std::string PassCalculation::ViewerFileName(int k)
{
    return k >= 1 && k <= kPassSlots ? "visual_" + std::to_string(k) + ".tmp" : "visual.tmp";
}

int PassCalculation::BuildViewerBody(int i)
{
    build_mesh_body(viewerBodies[0], workpieceMesh[i]);
    build_mesh_body(viewerBodies[1], dieMesh[i]);
    build_grid_body(viewerBodies[2], workpieceMesh[i].materialLines);
    return 1;
}

int PassCalculation::WriteViewerFile(int k)
{
    const std::string name = ViewerFileName(k);

    // Centre and scale from the workpiece's own vertices.
    const PassCurveSet& work = viewerBodies[0];
    double cx = 0.0, cy = 0.0, s = 1.0;
    if (work.vertexCount > 0) {
        double minX = 1e15, maxX = -1e10, minY = 1e10, maxY = -1e10;
        for (int v = 0; v < work.vertexCount; ++v) {
            minX = std::min(minX, work.X[v]);
            maxX = std::max(maxX, work.X[v]);
            minY = std::min(minY, work.Y[v]);
            maxY = std::max(maxY, work.Y[v]);
        }
        cx = (minX + maxX) / 2.0;
        cy = (minY + maxY) / 2.0;
        s = maxX - minX;
        if (!(s > 0.0))
            s = 1.0;
    }

    exchange::ViewerFileWriter out(name);
    if (!out.ok()) {
        lastError = name + ": cannot create the file";
        return 0;
    }
    out.header(cx, cy, cx, s, {1, 1, 1});
    for (int b = 0; b < 3; ++b) {
        const PassCurveSet& body = viewerBodies[b];
        out.body(body.vertexCount, body.faceCount);
        for (int v = 0; v < body.vertexCount; ++v) {
            const double X = (body.X[v] - cx) / s;
            const double Y = (body.Y[v] - cy) / s;
            const double Z = (body.Z[v] - cx) / s;
            if (b == 0)
                out.vertex({X, Y, Z, 1000.0 * body.vx[v], 1000.0 * body.vy[v], body.damage[v], 1.7321 * body.Ti[v],
                            body.T[v], 0.5773338721782807 * body.strain[v], body.h1[v], body.h2[v], body.h3[v],
                            0.5773338721782807 * body.limitStrain[v], body.S0[v], body.Sx[v], body.Sy[v],
                            body.triaxiality[v], 577.3338721782807 * body.H[v]});
            else
                out.vertex({X, Y, Z, 1000.0 * body.vx[v], 1000.0 * body.vy[v], 1000.0 * body.vy[v],
                            1.7321 * body.Ti[v], body.T[v], 0.5773338721782807 * body.strain[v]});
        }
        const std::size_t corners = b == 2 ? 4 : 3;
        for (int q = 0; q < body.faceCount; ++q)
            out.face(std::span<const int>(body.faces).subspan(static_cast<std::size_t>(q) * corners, corners));
    }
    if (!out.close()) {
        lastError = name + ": cannot write the file";
        return 0;
    }
    return 1;
}

int PassCalculation::WriteAllViewerFiles(const PassMask& which, PassMask& unwritten)
{
    int status = 1;
    for (int k = 1; k <= kPassSlots; ++k) {
        if (passCount < k || !which[k - 1])
            continue;
        BuildViewerBody(k - 1);
        if (!WriteViewerFile(k)) {
            unwritten[k - 1] = true;
            status = 0;
        }
    }
    return status;
}

}  // namespace vardlen
