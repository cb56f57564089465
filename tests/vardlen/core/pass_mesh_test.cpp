#include "vardlen/core/pass_mesh.hpp"

#include "mesh_fixture.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

using vardlen::DieCorrection;
using vardlen::MeshNode;
using vardlen::PassMesh;
using vardlen_test::Bytes;
using vardlen_test::CannedMesher;
using vardlen_test::MeshFixture;
using vardlen_test::rectangle_mesh;

namespace {

TEST(PassMesh, GenerationMeshesTheContourAndRemovesBothFiles)
{
    testing_support::ScratchDir dir;
    vardlen_test::UseCannedLibraries canned;
    CannedMesher::canned_mesh = rectangle_mesh(0.0, 2.0, 1.0, 5.0, 2, 3);
    CannedMesher::canned_mesh.kinds[7] = 65;

    PassMesh mesh;
    mesh.contour = std::make_unique<vardlen::ContourPointSet>(8);
    ASSERT_EQ(mesh.contour->WriteMeshContour(), 1);
    ASSERT_EQ(mesh.GeneratePassMesh(), 1) << mesh.lastError;

    EXPECT_EQ(CannedMesher::divisions, 72);
    EXPECT_TRUE(CannedMesher::contour_was_there);
    EXPECT_FALSE(std::filesystem::exists("cont.tmp"));
    EXPECT_FALSE(std::filesystem::exists("gr2d.tmp"));

    const MeshFixture& f = CannedMesher::canned_mesh;
    ASSERT_EQ(mesh.elementCount, 12);
    ASSERT_EQ(mesh.vertexCount, 12);
    ASSERT_EQ(mesh.nodeCount, 12 + 23);
    ASSERT_EQ(mesh.nodes.size(), 35u);
    for (int e = 0; e < mesh.elementCount; ++e)
        EXPECT_EQ(mesh.elements[e].nodeIndex, f.elements[e]) << "element " << e;  // stored 0-based
    for (int k = 0; k < mesh.nodeCount; ++k) {
        EXPECT_EQ(mesh.nodes[k].x, f.nodes[k][0]);
        EXPECT_EQ(mesh.nodes[k].y, f.nodes[k][1]);
        EXPECT_EQ(mesh.nodes[k].code, f.kinds[k]);
    }
    EXPECT_EQ(mesh.minX, 0.0);
    EXPECT_EQ(mesh.maxX, 2.0);
    EXPECT_EQ(mesh.minY, 1.0);
    EXPECT_EQ(mesh.maxY, 5.0);
}

TEST(PassMesh, MeshFilesThatDoNotFitAreRefused)
{
    testing_support::ScratchDir cases_dir;  // where the damaged files are made
    const MeshFixture square = rectangle_mesh(0, 1, 0, 1, 1, 1);  // 2 elements, 4 + 5 nodes
    const auto header = [](int ne, int nn, int nv) { return Bytes().i32(ne).i32(nn).i32(nv); };
    const auto with_node = [&square](int element, int position, int number) {
        MeshFixture m = square;
        m.elements[element][position] = number - 1;
        m.write_gr2d("x.tmp");
        return testing_support::read_bytes("x.tmp");
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no mesh written", "", "gr2d.tmp: cannot open the file"},
        {"short header", Bytes().i32(2).i32(9).str(),
         "gr2d.tmp: file ends after 8 bytes, reading the vertex count"},
        {"negative element count", header(-1, 9, 4).str(),
         "gr2d.tmp: the counts -1 elements, 9 nodes, 4 vertex nodes do not describe a mesh"},
        {"more vertex nodes than nodes", header(2, 9, 10).str(),
         "gr2d.tmp: the counts 2 elements, 9 nodes, 10 vertex nodes do not describe a mesh"},
        {"counts larger than the file", header(2000000000, 2000000000, 4).str(),
         "gr2d.tmp: 12 bytes, but 2000000000 elements and 2000000000 nodes need 88000000012"},
        {"node number 0", with_node(1, 4, 0), "gr2d.tmp: node 5 of element 2 is 0, outside 5 to 9"},
        {"node number above the node count", with_node(0, 3, 10),
         "gr2d.tmp: node 4 of element 1 is 10, outside 5 to 9"},
        {"a corner among the mid-side nodes", with_node(0, 2, 5),
         "gr2d.tmp: node 3 of element 1 is 5, outside 1 to 4"},
        {"a mid-side node among the vertex nodes", with_node(1, 5, 4),
         "gr2d.tmp: node 6 of element 2 is 4, outside 5 to 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScratchDir dir;
        vardlen_test::UseCannedLibraries canned;
        CannedMesher::write_nothing = c.bytes.empty();
        CannedMesher::canned_bytes = c.bytes;
        std::ofstream("cont.tmp") << "contour";

        PassMesh mesh;
        square.load_into(mesh);  // a mesh of an earlier calculation
        EXPECT_EQ(mesh.GeneratePassMesh(), 0);
        EXPECT_EQ(mesh.lastError, c.message);
        EXPECT_EQ(mesh.nodeCount, 0);
        EXPECT_TRUE(mesh.nodes.empty());
        EXPECT_TRUE(mesh.elements.empty());
        EXPECT_FALSE(std::filesystem::exists("cont.tmp"));
        EXPECT_FALSE(std::filesystem::exists("gr2d.tmp"));
    }
}

TEST(PassMesh, ClassificationMarksTheFreeBoundary)
{
    PassMesh mesh;
    const MeshFixture f = rectangle_mesh(0.0, 3.0, 0.0, 2.0, 3, 2);
    f.load_into(mesh);
    ASSERT_EQ(mesh.ClassifyNodes(), 1);
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        const bool boundary = n.x == 0.0 || n.x == 3.0 || n.y == 0.0 || n.y == 2.0;
        const int expected = (k < mesh.vertexCount ? 64 : 0) + (boundary ? 1 : 0);
        EXPECT_EQ(n.code, expected) << "node " << k << " at " << n.x << ", " << n.y;
    }

    // Two elements over one triangle share all their edges: nothing is free.
    PassMesh closed;
    MeshFixture twice = rectangle_mesh(0, 1, 0, 1, 1, 1);
    twice.elements[1] = twice.elements[0];
    twice.load_into(closed);
    ASSERT_EQ(closed.ClassifyNodes(), 1);
    for (int k = 0; k < closed.nodeCount; ++k)
        EXPECT_EQ(closed.nodes[k].code, k < closed.vertexCount ? 64 : 0) << "node " << k;
}

TEST(PassMesh, RelaxationMovesInteriorNodesOnlyAndCentresTheirEdges)
{
    PassMesh mesh;
    const MeshFixture f = rectangle_mesh(0.0, 4.0, 0.0, 4.0, 4, 4);
    f.load_into(mesh);
    mesh.ClassifyNodes();
    // Pull two interior vertex nodes and an interior mid-side node out of place.
    const int a = 6, b = 12, mid = mesh.elements[10].nodeIndex[3];
    mesh.nodes[a].x += 0.6;
    mesh.nodes[b].y -= 0.7;
    mesh.nodes[mid].x += 0.3;
    const std::vector<MeshNode> before = mesh.nodes;

    const int sweeps = mesh.RelaxMesh();
    EXPECT_GE(sweeps, 2);
    EXPECT_LE(sweeps, 20);
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        if (n.code == 65 || n.code == 1) {  // boundary nodes stay where they are
            EXPECT_EQ(n.x, before[k].x) << "node " << k;
            EXPECT_EQ(n.y, before[k].y) << "node " << k;
        }
    }
    // The regular grid is the rest position; the pulled nodes go back towards it.
    EXPECT_LT(std::hypot(mesh.nodes[a].x - f.nodes[a][0], mesh.nodes[a].y - f.nodes[a][1]), 0.3);
    EXPECT_LT(std::hypot(mesh.nodes[b].x - f.nodes[b][0], mesh.nodes[b].y - f.nodes[b][1]), 0.3);
    for (const auto& e : mesh.elements)
        for (int m = 3; m < 6; ++m) {
            const MeshNode& n = mesh.nodes[e.nodeIndex[m]];
            if (n.code != 0)
                continue;
            const auto c = PassMesh::EdgeCorners(m);
            EXPECT_EQ(n.x, (mesh.nodes[e.nodeIndex[c[0]]].x + mesh.nodes[e.nodeIndex[c[1]]].x) / 2);
            EXPECT_EQ(n.y, (mesh.nodes[e.nodeIndex[c[0]]].y + mesh.nodes[e.nodeIndex[c[1]]].y) / 2);
        }

    // A mesh at rest needs no sweep that moves a node by more than 0.1.
    EXPECT_EQ(mesh.RelaxMesh(), 0);
}

TEST(PassMesh, LocatingAndInterpolation)
{
    PassMesh empty;
    EXPECT_EQ(empty.FindElement(0.5, 0.5), -1);

    PassMesh mesh;
    rectangle_mesh(0.0, 2.0, 0.0, 2.0, 2, 2).load_into(mesh);
    // Fields linear in x and y are reproduced by both interpolations.
    for (MeshNode& n : mesh.nodes) {
        n.vx = 1 + 2 * n.x - n.y;
        n.vy = 3 * n.y;
        n.T = 20 + n.x;
        n.r1 = n.y;
        n.h2 = n.x * 0.5;
    }
    const double x = 1.3, y = 0.4;
    const int e = mesh.FindElement(x, y);
    ASSERT_GE(e, 0);
    const auto q = mesh.InterpolateQuadratic(e, x, y);
    EXPECT_NEAR(q.vx, 1 + 2 * x - y, 1e-13);
    EXPECT_NEAR(q.vy, 3 * y, 1e-13);
    EXPECT_NEAR(q.T, 20 + x, 1e-13);
    EXPECT_NEAR(q.r1, y, 1e-13);
    const auto l = mesh.InterpolateAtPoint(e, x, y);
    EXPECT_NEAR(l.vx, 1 + 2 * x - y, 1e-13);
    EXPECT_NEAR(l.h2, x * 0.5, 1e-13);

    // The element found contains the point; a point on an edge counts as inside.
    const auto inside = [&mesh](int el, double px, double py) {
        const auto& ix = mesh.elements[el].nodeIndex;
        const auto& c0 = mesh.nodes[ix[0]];
        const auto& c1 = mesh.nodes[ix[1]];
        const auto& c2 = mesh.nodes[ix[2]];
        return std::fabs(PassMesh::TriangleArea(c0.x, c0.y, c1.x, c1.y, px, py)) +
                   std::fabs(PassMesh::TriangleArea(c0.x, c0.y, px, py, c2.x, c2.y)) +
                   std::fabs(PassMesh::TriangleArea(px, py, c1.x, c1.y, c2.x, c2.y)) -
                   std::fabs(PassMesh::TriangleArea(c0.x, c0.y, c1.x, c1.y, c2.x, c2.y)) <=
               1e-12;
    };
    EXPECT_TRUE(inside(e, x, y));
    const int on_diagonal = mesh.FindElement(0.5, 0.5);
    EXPECT_TRUE(inside(on_diagonal, 0.5, 0.5));
    EXPECT_GE(mesh.FindElement(5.0, 5.0), 0);  // outside: the nearest candidate

    // At a node, the quadratic interpolation gives that node's own values.
    for (MeshNode& n : mesh.nodes)
        n.Ti = 100 + n.x * n.x + 3 * n.y;  // any values
    const auto& ix = mesh.elements[3].nodeIndex;
    for (int m = 0; m < 6; ++m) {
        const MeshNode& n = mesh.nodes[ix[m]];
        EXPECT_NEAR(mesh.InterpolateQuadratic(3, n.x, n.y).Ti, n.Ti, 1e-12) << "position " << m;
    }

    // Within the element, a point outside the element the locator gave (the
    // nearest candidate) takes the values at the element's edge, never a
    // quadratic extrapolated outside: a strain rate at one node only, as
    // beside the corner of die cone and bearing, stays within the element's
    // values however far out.
    for (MeshNode& n : mesh.nodes)
        n.r1 = 0.0;
    mesh.nodes[ix[4]].r1 = -1.0;  // mid-side node of edge 0-1
    const MeshNode& c0 = mesh.nodes[ix[0]];
    const MeshNode& c1 = mesh.nodes[ix[1]];
    const MeshNode& c2 = mesh.nodes[ix[2]];
    const double mx = (c0.x + c1.x) / 2.0, my = (c0.y + c1.y) / 2.0;
    for (const double out : {0.0, 0.5, 2.0, 10.0}) {
        // From the middle of edge 0-1 away from corner 2.
        const double px = mx + out * (mx - c2.x), py = my + out * (my - c2.y);
        const auto q = mesh.InterpolateQuadraticWithin(3, px, py);
        EXPECT_NEAR(q.r1, -1.0, 1e-12) << out << " beyond the edge";
    }
    const auto beside_corner = mesh.InterpolateQuadraticWithin(3, c0.x + 3.0 * (c0.x - c2.x), c0.y + 3.0 * (c0.y - c1.y));
    EXPECT_GE(beside_corner.r1, -1.0);
    EXPECT_LE(beside_corner.r1, 0.125);
}

TEST(PassMesh, ElementLocatorFindsWhatTheScanFinds)
{
    // The streamlines and material lines locate their points through grids;
    // the element must be FindElement's, inside the mesh, on element edges
    // and nodes, and outside it.
    PassMesh mesh;
    rectangle_mesh(0.0, 3.0, 0.0, 5.0, 6, 9).load_into(mesh);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> shift(-0.1, 0.1);
    for (int v = 0; v < mesh.vertexCount; ++v) {  // distorted, mid-side nodes left where they are
        mesh.nodes[v].x += shift(rng);
        mesh.nodes[v].y += shift(rng);
    }
    const PassMesh::ElementLocator locator(mesh);
    std::vector<std::pair<double, double>> points;
    for (const MeshNode& n : mesh.nodes)
        points.emplace_back(n.x, n.y);
    std::uniform_real_distribution<double> ux(-1.0, 4.0), uy(-1.0, 6.0);
    for (int k = 0; k < 5000; ++k)
        points.emplace_back(ux(rng), uy(rng));
    for (const auto& [x, y] : points)
        ASSERT_EQ(locator.Find(x, y), mesh.FindElement(x, y)) << x << " " << y;
}

TEST(PassMesh, DieCorrectionInterpolation)
{
    DieCorrection c;
    EXPECT_EQ(c.HasCorrection(), 0);
    c.correctionDR.fill(0.3);
    EXPECT_EQ(c.HasCorrection(), 0);  // equal values, not zero
    c.correctionDR[11] = 0.31;
    EXPECT_EQ(c.HasCorrection(), 1);
    EXPECT_EQ(c.correctionMax, 0.31);
    EXPECT_EQ(c.correctionMin, 0.3);

    // Through points Z = 0..11 with dR = Z^2, points 0 and 1 left out.
    for (int k = 0; k < 12; ++k) {
        c.correctionZ[k] = k;
        c.correctionDR[k] = k * k;
    }
    const double z = 4.5;
    double left_out = 0.0;  // the part of points 0 and 1 in the full interpolation
    c.EvalCorrection(z);
    left_out = c.correctionDR[1] * c.lagrangeWeights[1];
    EXPECT_NEAR(c.EvalCorrection(z) + left_out, z * z, 1e-9);
    EXPECT_NEAR(c.EvalCorrection(7.0), 49.0, 1e-9);

    for (const int n : {0, 1, 2}) {
        c.correctionCount = n;
        EXPECT_EQ(c.EvalCorrection(z), 0.0) << n << " points";
    }
}

// A rectangle x in [0, 2], y in [0, 10] with the same velocity and strain rates
// at every node.
PassMesh uniform_flow(double vx, double vy)
{
    PassMesh mesh;
    rectangle_mesh(0.0, 2.0, 0.0, 10.0, 2, 5).load_into(mesh);
    for (MeshNode& n : mesh.nodes) {
        n.vx = vx;
        n.vy = vy;
        n.r1 = 0.1;
        n.r2 = -0.2;
        n.r3 = 0.05;
        n.r4 = 0.1;
        n.limitStrain = 2.0;
        n.strain = n.y;
    }
    mesh.entryRadius = mesh.exitRadius = 2.0;
    mesh.coneStart = 3.0;
    mesh.coneEnd = 6.0;
    return mesh;
}

TEST(PassMesh, HistoryIsIntegratedBackAlongTheStreamline)
{
    PassMesh mesh = uniform_flow(0.0, 1.0);
    ASSERT_EQ(mesh.IntegrateHistory(), 1);
    const double dt = 10 * 0.002;  // (maxY - minY) 0.002 / vmax
    const double q = std::sqrt(2.0 / 3 * (0.3 * 0.3 + 0.0 + 0.3 * 0.3) + 4 * 0.05 * 0.05);
    for (int k = 0; k < mesh.vertexCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        // The walk steps back from y by dt until it has left the mesh: y / dt + 1
        // steps, give or take the rounding of the running position.
        SCOPED_TRACE("node at y = " + std::to_string(n.y));
        const double steps = n.h1 / (dt * 0.1);
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
        EXPECT_NEAR(steps, n.y / dt + 1, 1.0 + 1e-6);
        EXPECT_NEAR(n.h2, -steps * dt * 0.2, 1e-9);
        EXPECT_NEAR(n.h3, steps * dt * 0.05, 1e-9);
        EXPECT_NEAR(n.damage, steps * dt * q / 2.0, 1e-9);
    }
    for (const auto& e : mesh.elements)
        for (int m = 3; m < 6; ++m) {
            const auto c = PassMesh::EdgeCorners(m);
            const MeshNode& a = mesh.nodes[e.nodeIndex[c[0]]];
            const MeshNode& b = mesh.nodes[e.nodeIndex[c[1]]];
            const MeshNode& mid = mesh.nodes[e.nodeIndex[m]];
            EXPECT_EQ(mid.h1, (a.h1 + b.h1) / 2);
            EXPECT_EQ(mid.damage, (a.damage + b.damage) / 2);
            EXPECT_EQ(mid.strain, (a.strain + b.strain) / 2);
        }
}

TEST(PassMesh, HistoryIntegrationEndsForStalledAndUpstreamFlow)
{
    // Upstream flow never leaves the mesh at its entry: the walk is capped.
    PassMesh upstream = uniform_flow(0.0, -1.0);
    ASSERT_EQ(upstream.IntegrateHistory(), 1);
    for (int k = 0; k < upstream.vertexCount; ++k) {
        EXPECT_TRUE(std::isfinite(upstream.nodes[k].h1));
        EXPECT_LE(upstream.nodes[k].h1, PassMesh::kMaxStreamlineSteps * 0.02 * 0.1 * (1 + 1e-9));
    }

    // A mesh at rest has no time step: the corner values stay as they are.
    PassMesh rest = uniform_flow(0.0, 0.0);
    for (MeshNode& n : rest.nodes)
        n.h1 = 0.25;
    ASSERT_EQ(rest.IntegrateHistory(), 1);
    for (const MeshNode& n : rest.nodes)
        EXPECT_EQ(n.h1, 0.25);
}

}  // namespace

namespace {

// A tube's wall from the bore at r = 1 to the outer surface at r = 2 over
// y = 0 to 4, its bore the straight line of passDiameters.
PassMesh tube_wall()
{
    PassMesh mesh;
    rectangle_mesh(1.0, 2.0, 0.0, 4.0, 3, 4).load_into(mesh);
    mesh.ClassifyNodes();
    mesh.coneStart = 1.0;
    mesh.coneEnd = 3.0;
    mesh.passDiameters = {4.0, 2.0, 4.0, 2.0};
    return mesh;
}

double area_of(const PassMesh& mesh, int e)
{
    const auto& ix = mesh.elements[e].nodeIndex;
    const MeshNode &a = mesh.nodes[ix[0]], &b = mesh.nodes[ix[1]], &c = mesh.nodes[ix[2]];
    return PassMesh::TriangleArea(a.x, a.y, b.x, b.y, c.x, c.y);
}

}  // namespace

// The bore of a tube follows the flow: its nodes are found on the bore's
// line, the streamline through their velocities is integrated exactly for a
// slope that varies as a parabola along each element edge, and the wall
// moves onto it with the outer surface held.  A move that would turn an
// element over, and a flow that does not carry the bore downstream, are
// refused, the mesh left as it was.
TEST(PassMesh, BoreFollowsTheStreamlineOfTheFlow)
{
    PassMesh mesh = tube_wall();
    ASSERT_EQ(mesh.FindBoreNodes(1e-9), 9);  // 4 edges along the bore
    for (std::size_t j = 0; j < mesh.boreNodes.size(); ++j) {
        const MeshNode& n = mesh.nodes[mesh.boreNodes[j]];
        EXPECT_EQ(n.x, 1.0);
        EXPECT_DOUBLE_EQ(n.y, 0.5 * static_cast<double>(j));
    }
    PassMesh wire = tube_wall();
    wire.passDiameters = {4.0, 0.0, 4.0, 0.0};
    EXPECT_EQ(wire.FindBoreNodes(1e-9), 0);

    // dr/dy = -0.03 y^2: the bore r = 1 - 0.01 y^3.
    for (MeshNode& n : mesh.nodes) {
        n.vy = 2.0;
        n.vx = -0.03 * n.y * n.y * n.vy;
    }
    std::vector<double> radii;
    ASSERT_EQ(mesh.TraceBore(radii), 1) << mesh.lastError;
    ASSERT_EQ(radii.size(), mesh.boreNodes.size());
    for (std::size_t j = 0; j < radii.size(); ++j) {
        const double y = mesh.nodes[mesh.boreNodes[j]].y;
        EXPECT_NEAR(radii[j], 1.0 - 0.01 * y * y * y, 1e-13) << "y " << y;
    }

    std::vector<double> areas;
    for (int e = 0; e < mesh.elementCount; ++e)
        areas.push_back(area_of(mesh, e));
    const std::vector<MeshNode> before = mesh.nodes;
    ASSERT_EQ(mesh.MoveBore(radii), 1) << mesh.lastError;
    for (std::size_t j = 0; j < radii.size(); ++j)
        EXPECT_EQ(mesh.nodes[mesh.boreNodes[j]].x, radii[j]);
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& was = before[static_cast<std::size_t>(k)];
        const MeshNode& n = mesh.nodes[k];
        EXPECT_EQ(n.y, was.y) << "node " << k;
        if (was.x == 2.0)
            EXPECT_EQ(n.x, 2.0) << "the outer surface, node " << k;
        else  // its share of the bore's move
            EXPECT_NEAR(n.x, was.x + (2.0 - was.x) * (-0.01 * n.y * n.y * n.y), 1e-12) << "node " << k;
    }
    for (int e = 0; e < mesh.elementCount; ++e)
        EXPECT_GT(area_of(mesh, e) * areas[static_cast<std::size_t>(e)], 0.0) << "element " << e;
    EXPECT_NEAR(mesh.BoreRadius(4.0), 0.36, 1e-12);
    EXPECT_NEAR(mesh.BoreRadius(9.0), 0.36, 1e-12);  // level beyond the end

    // A move past the outer surface turns elements over.
    const std::vector<MeshNode> moved = mesh.nodes;
    std::vector<double> beyond(radii.size(), 2.5);
    EXPECT_EQ(mesh.MoveBore(beyond), 0);
    EXPECT_NE(mesh.lastError.find("turn element"), std::string::npos) << mesh.lastError;
    EXPECT_EQ(mesh.MoveBore({1.0}), 0);
    for (int k = 0; k < mesh.nodeCount; ++k)
        EXPECT_EQ(mesh.nodes[k].x, moved[static_cast<std::size_t>(k)].x) << "node " << k;

    // A bore node the flow does not carry downstream.
    mesh.nodes[mesh.boreNodes[4]].vy = 0.0;
    EXPECT_EQ(mesh.TraceBore(radii), 0);
    EXPECT_TRUE(radii.empty());
    EXPECT_NE(mesh.lastError.find("does not carry the bore downstream at y = 2"), std::string::npos)
        << mesh.lastError;
}
