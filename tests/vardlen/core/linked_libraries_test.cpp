// The calculation core with the real contour mesher of libkalvix and the real
// pass solver of libtolvex.
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

using testing_support::read_bytes;
using vardlen::ContourPointSet;
using vardlen::MeshNode;
using vardlen::PassCalculation;
using vardlen::PassMesh;
using vardlen_test::polygon_area;
using vardlen_test::set_die;
using vardlen_test::set_pass;

namespace {

// A pass with the flow and heat values a calculation would carry.
void set_solved_pass(PassCalculation& c, int i, double D0, double D1, double alf_degrees, double L2,
                     double d0 = 0.0, double d1 = 0.0)
{
    // d0 and d1 stay 0 unless the caller gives a tube wall, as only the third pass of the mesher
    // test does.
    set_pass(c, i, D0, D1, alf_degrees, L2, d0, d1);
    c.passes[i].friction = 0.03;
    // The solver test compares the largest axial velocity with this speed, so the 1.0 expected
    // there has to change with it.
    c.passes[i].drawingSpeed = 1.0;
    c.passes[i].wireTemperature = 20.0;
    c.passes[i].heatParameterA = 100.0;
    c.passes[i].heatParameterB = 30.0;
}

// The mesh steps of a calculation for one mesh of a pass.
int mesh_pass(PassMesh& mesh, std::vector<MeshNode>& before_relaxing)
{
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // int cannot do. A failed step is recorded and the steps after it still run.
    EXPECT_EQ(mesh.contour->WriteMeshContour(), 1);
    EXPECT_EQ(mesh.GeneratePassMesh(), 1) << mesh.lastError;
    mesh.ClassifyNodes();
    // The copy is taken after the classification and before relaxing, so comparing it with the
    // final nodes shows only what relaxing moved.
    before_relaxing = mesh.nodes;
    const int sweeps = mesh.RelaxMesh();
    // Extents and nearest nodes are worked out last because relaxing changes the node positions
    // they depend on.
    mesh.UpdateMeshExtents();
    mesh.MapContourToNodes();
    return sweeps;
}

TEST(LinkedMesher, EveryPassMeshIsAProperMeshOfItsContour)
{
    testing_support::ScratchDir dir;
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 3;
    set_die(*c, 10.0);
    // Each pass starts at the diameter the one before ends at: 10 to 9, 9 to 8.2, 8.2 to 7.6.
    set_solved_pass(*c, 0, 10.0, 9.0, 6.0, 1.0);
    set_solved_pass(*c, 1, 9.0, 8.2, 8.0, 0.8);
    set_solved_pass(*c, 2, 8.2, 7.6, 12.0, 0.5, 3.0, 2.6);  // a tube wall
    c->passes[1].filletRadius = 1.0;
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;

    for (int i = 0; i < c->passCount; ++i)
        for (PassMesh* mesh : {&c->workpieceMesh[i], &c->dieMesh[i]}) {
            SCOPED_TRACE("pass " + std::to_string(i + 1) +
                         (mesh == &c->workpieceMesh[i] ? ", workpiece" : ", die"));
            std::vector<MeshNode> before;
            mesh_pass(*mesh, before);
            // These file names are the same for all six meshes, so a file left behind by one could
            // be mistaken for that of the next.
            EXPECT_FALSE(std::filesystem::exists("cont.tmp"));
            EXPECT_FALSE(std::filesystem::exists("gr2d.tmp"));
            ASSERT_GT(mesh->elementCount, 10);

            // Corners first: every corner below the vertex count, mid-side nodes after.
            for (const auto& e : mesh->elements)
                for (int m = 0; m < 6; ++m)
                    EXPECT_EQ(e.nodeIndex[m] < mesh->vertexCount, m < 3);

            // All elements turn the same way and cover the contour.
            double sum = 0.0;
            // The areas are signed, so an element turned the other way would be subtracted from
            // the sum. Either none or all may be positive; then a gap makes the sum too small and
            // an overlap too large. An element without area counts as not positive.
            int positive = 0;
            for (const auto& e : mesh->elements) {
                const MeshNode& a = mesh->nodes[e.nodeIndex[0]];
                const MeshNode& b = mesh->nodes[e.nodeIndex[1]];
                const MeshNode& d = mesh->nodes[e.nodeIndex[2]];
                const double area = PassMesh::TriangleArea(a.x, a.y, b.x, b.y, d.x, d.y);
                positive += area > 0.0;
                sum += area;
            }
            EXPECT_TRUE(positive == 0 || positive == mesh->elementCount)
                << positive << " of " << mesh->elementCount << " elements turn the other way";
            // The contour may run either way round, so only magnitudes are compared; a contour
            // area of 60 allows a difference of 0.3.
            const double contour = std::fabs(polygon_area(*mesh->contour));
            EXPECT_NEAR(std::fabs(sum), contour, 0.005 * contour);

            // Codes only of the classification; boundary nodes do not move.
            for (int k = 0; k < mesh->nodeCount; ++k) {
                // Node k must be the same node in both lists. The boundary coordinates are
                // compared exactly, as relaxing has to leave them untouched and not merely close.
                const MeshNode& n = mesh->nodes[k];
                EXPECT_TRUE(std::set<int>({0, 1, 64, 65}).count(n.code)) << "code " << n.code;
                if (n.code == 1 || n.code == 65) {
                    EXPECT_EQ(n.x, before[k].x) << "boundary node " << k;
                    EXPECT_EQ(n.y, before[k].y) << "boundary node " << k;
                }
            }
            for (const int nearest : mesh->contour->nearestNode)
                EXPECT_TRUE(nearest >= 0 && nearest < mesh->nodeCount);
        }
}

TEST(LinkedSolver, FixturePassIsSolvedThroughTheExchangeFile)
{
    testing_support::ScratchDir dir;
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 1;
    set_die(*c, 10.0);
    set_solved_pass(*c, 0, 10.0, 9.0, 6.0, 1.0);
    // The path has to be set before the read, which then takes the first record of the bundled
    // database.
    c->currentMaterial.filePath = EXAMPLES_DIR "/material.reo";
    ASSERT_EQ(c->currentMaterial.ReadMaterialRecord(1), 1) << c->currentMaterial.lastError;
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;

    PassMesh& mesh = c->workpieceMesh[0];
    std::vector<MeshNode> before;
    mesh_pass(mesh, before);
    // These are half the diameters 10 and 9 of the pass. The force check below repeats 4.5, so the
    // two have to change together.
    mesh.entryRadius = 5.0;
    mesh.exitRadius = 4.5;
    mesh.coneStart = 1.0 + c->passes[0].coneLength;
    mesh.coneEnd = 1.0 + 2 * c->passes[0].coneLength;
    // The wire enters at the wire temperature of the pass, with no strain or history from earlier
    // drawing.
    for (MeshNode& n : mesh.nodes) {
        n.T = 20.0;
        n.strain = n.h1 = n.h2 = n.h3 = n.h4 = 0.0;
    }
    ASSERT_EQ(c->AssignBoundaryCodes(), 1);

    ASSERT_EQ(c->WriteSolverInput(0), 1);
    // The size follows from the counts: 100 nodes and 40 elements would give 188 + 10800 + 960 =
    // 11948 bytes.
    EXPECT_EQ(read_bytes("solver.tmp").size(), 188u + 108u * mesh.nodeCount + 24u * mesh.elementCount);
    // The solver is called directly so that the file can be measured before and after. It replaces
    // its input with the result under the same name, whose size has no element part: 100 nodes
    // would give 14036 bytes. Pass index 0 belongs to the log numbered 1.
    vardlen::library_entries().solver(0);
    EXPECT_EQ(read_bytes("solver.tmp").size(), 36u + 140u * mesh.nodeCount);
    EXPECT_TRUE(std::filesystem::exists("solver_1.log"));

    ASSERT_EQ(c->ReadSolverOutput(0), 1) << c->lastError;
    const double Sy = c->results[0].drawingStress;
    // An infinite stress would pass the comparison with 0, hence the separate check.
    EXPECT_TRUE(std::isfinite(Sy));
    EXPECT_GT(Sy, 0.0);
    // The force is the stress over the exit section.
    EXPECT_NEAR(c->results[0].drawingForce, 3.141592502593994 * 4.5 * 4.5 * Sy, 1e-6 * c->results[0].drawingForce);
    // Starting from 0 leaves the maximum at 0 if no node flows forward, and the comparison below
    // then fails.
    double vmax = 0.0;
    for (const MeshNode& n : mesh.nodes)
        vmax = std::max(vmax, n.vy);
    EXPECT_NEAR(vmax, 1.0, 0.05);  // the wire leaves the die at the drawing speed
}

}  // namespace
