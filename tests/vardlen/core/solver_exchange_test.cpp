/*
 * Checks the round trip of a pass through solver.tmp: the pass is written as the solver's input
 * form, a canned solver replaces that file with a result form, and the result is read back into
 * the mesh and the pass totals. Both forms share one file name, so the write must come before the
 * solver call and the read after it. Results that do not fit the mesh must be refused with an
 * exact message. A last test checks the boundary codes and prescribed speeds given to the nodes of
 * a pass.
 */
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using testing_support::read_bytes;
using vardlen::MeshNode;
using vardlen::PassCalculation;
using vardlen_test::CannedSolver;

namespace {

// Pass 3 of a route with a meshed, classified workpiece and node values that
// differ from node to node and field to field.
std::unique_ptr<PassCalculation> meshed_pass(int pass)
{
    auto c = std::make_unique<PassCalculation>();
    vardlen::PassMesh& mesh = c->workpieceMesh[pass];
    // Three by six cells of two triangles each give 36 six-node elements, 28 vertex nodes and,
    // with the mid-side nodes, 91 nodes in total. The byte counts and messages expected further
    // down rest on these numbers.
    vardlen_test::rectangle_mesh(0.0, 4.5, 0.0, 12.0, 3, 6).load_into(mesh);
    mesh.ClassifyNodes();
    // Each field has its own slope or offset, so a swapped field or a shifted node shows up in the
    // comparisons.
    for (int k = 0; k < mesh.nodeCount; ++k) {
        MeshNode& n = mesh.nodes[k];
        n.strain = 0.01 * k;
        n.vx = 0.5 + k;
        n.vy = 2.0 + k;
        n.S0 = -3.0 * k;
        n.T = 20.0 + k;
        n.h1 = 0.1 * k;
        n.h2 = 0.2 * k;
        n.h3 = -0.3 * k;
        n.h4 = 0.4 * k;
        n.H = 7.0 * k;
        n.Ti = 1.0 + k;
    }
    c->passes[pass].friction = 0.07;
    c->currentMaterial.lawCode = 3;
    c->currentMaterial.lawConstants = {100, 2, 3, 4, 5, 6, 7};
    c->currentMaterial.materialValues = {460, 7850, 52, 0.3, 0.01};
    c->currentMaterial.lastValue = 0.02;
    c->passes[pass].heatTransferCoefficient = 3500.0;
    c->passes[pass].heatParameterA = 100.0;
    c->passes[pass].dieTemperature = 140.0;
    c->passes[pass].heatParameterB = 30.0;
    c->passes[pass].dieZoneStart = 5.5;
    c->passes[pass].dieZoneEnd = 11.0;
    c->passes[pass].wireTemperature = 25.0;
    return c;
}

// The file is read back with a separate reader rather than with PassCalculation, so an error in
// the writer cannot be hidden by the same error in its own reader.
TEST(SolverExchange, InputFormCarriesThePassAsTheSolverReadsIt)
{
    testing_support::ScratchDir dir;
    auto c = meshed_pass(2);
    const vardlen::PassMesh& mesh = c->workpieceMesh[2];
    ASSERT_EQ(c->WriteSolverInput(2), 1);

    // A node takes 108 bytes, thirteen doubles and a 4-byte code, and an element six 4-byte
    // indices. With 91 nodes and 36 elements that is 188 + 9828 + 864 = 10880 bytes, the size
    // quoted in the refusal test.
    EXPECT_EQ(read_bytes("solver.tmp").size(), 188u + 108u * mesh.nodeCount + 24u * mesh.elementCount);
    const exchange::SolverInput f = vardlen_test::read_solver_input("solver.tmp");
    EXPECT_EQ(f.friction, 0.07);
    EXPECT_EQ(static_cast<int>(f.nodes.size()), mesh.nodeCount);
    EXPECT_EQ(f.vertex_count, mesh.vertexCount);
    EXPECT_EQ(static_cast<int>(f.elements.size()), mesh.elementCount);
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        const exchange::SolverInputNode& r = f.nodes[k];
        EXPECT_EQ(r.x, n.x);
        EXPECT_EQ(r.y, n.y);
        EXPECT_EQ(r.code, n.code);
        EXPECT_EQ(r.def, n.strain);
        EXPECT_EQ(r.vx, n.vx);
        EXPECT_EQ(r.vy, n.vy);
        EXPECT_EQ(r.s0, n.S0);
        EXPECT_EQ(r.temp, n.T);
        EXPECT_EQ(r.hist, (std::array<double, 4>{n.h1, n.h2, n.h3, n.h4}));
        EXPECT_EQ(r.h, n.H);
        EXPECT_EQ(r.ti, n.Ti);
    }
    for (int e = 0; e < mesh.elementCount; ++e)
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ(f.elements[e][m], mesh.elements[e].nodeIndex[m] + 1);  // 1-based
    EXPECT_EQ(f.elements[0][0], 1);  // node 0 is written as 1

    ASSERT_EQ(f.materials.size(), 1u);
    EXPECT_EQ(f.materials[0].law, 3);
    EXPECT_EQ(f.materials[0].c, (std::array<double, 7>{100, 2, 3, 4, 5, 6, 7}));
    // The sixth value, 0.02, comes from lastValue, which the calculation holds apart from the five
    // materialValues.
    EXPECT_EQ(f.materials[0].d, (std::array<double, 6>{460, 7850, 52, 0.3, 0.01, 0.02}));
    EXPECT_EQ(f.heat, (std::array<double, 7>{3500.0, 100.0, 140.0, 30.0, 5.5, 11.0, 25.0}));
}

TEST(SolverExchange, ResultFormIsReadBackIntoTheMeshAndThePassTotals)
{
    testing_support::ScratchDir dir;
    vardlen_test::UseCannedLibraries canned;
    auto c = meshed_pass(4);
    ASSERT_EQ(c->WriteSolverInput(4), 1);
    vardlen::library_entries().solver(4);
    const vardlen::PassMesh& mesh = c->workpieceMesh[4];
    // A result node takes 140 bytes: seventeen doubles and the 4-byte code. For 91 nodes the file
    // has 36 + 12740 = 12776 bytes.
    ASSERT_EQ(read_bytes("solver.tmp").size(), 36u + 140u * mesh.nodeCount);

    // Spoils the value in memory after the input was written, so that 0.07 can come back only from
    // the file.
    c->passes[4].friction = 0.5;
    ASSERT_EQ(c->ReadSolverOutput(4), 1) << c->lastError;
    EXPECT_EQ(c->passes[4].friction, 0.07);
    EXPECT_EQ(c->results[4].drawingStress, CannedSolver::kStress);
    EXPECT_EQ(c->results[4].drawingForce, CannedSolver::kForce);
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        // The expected values are worked out from the input the canned solver last received and
        // the node's index, so the check also depends on the input having reached the solver.
        const auto v = CannedSolver::result_of(CannedSolver::last_input.nodes[k], k);
        // The order is that of the result form. The code is widened to double to fit the array,
        // and r1 to r4 stand where the input form has h1 to h4.
        const double read[18] = {n.x,  n.y,  static_cast<double>(n.code), n.strain, n.vx, n.vy,
                                 n.S0, n.T,  n.r1, n.r2, n.r3, n.r4, n.H, n.Ti, n.Sx, n.Sy, n.Sxy, n.Stg};
        for (int f = 0; f < 18; ++f)
            EXPECT_EQ(read[f], v[f]) << "node " << k << " field " << f;
        EXPECT_EQ(n.h1, 0.1 * k);  // the history is not part of the result
    }
}

TEST(SolverExchange, ResultThatDoesNotBelongToTheMeshIsRefused)
{
    // Each make function leaves solver.tmp in the state under test. It is a plain function
    // pointer, so the lambdas cannot capture and get the calculation as an argument.
    struct Case {
        const char* what;
        void (*make)(PassCalculation&);
        std::string message;
    };
    const Case cases[] = {
        {"no file", [](PassCalculation&) {}, "solver.tmp: cannot open the file"},
        {"the input form left over, solver did not run",
         [](PassCalculation& c) { c.WriteSolverInput(1); },
         "solver.tmp: 10880 bytes, but the result of 91 nodes has 12776"},
        {"the result of another mesh",
         [](PassCalculation& c) {
             // The file comes from a second calculation with a single cell: 4 vertices, 9 nodes, 2
             // elements. Its length is wrong for 91 nodes too, yet the expected message names the
             // counts, so a mismatch in counts has to be reported ahead of the length.
             PassCalculation other;
             vardlen_test::rectangle_mesh(0, 1, 0, 1, 1, 1).load_into(other.workpieceMesh[1]);
             other.WriteSolverInput(1);
             CannedSolver::TOLVEX(1);
             (void)c;
         },
         "solver.tmp: the result has 9 nodes, 4 vertex nodes and 2 elements, the mesh of pass 2 "
         "91, 28 and 36"},
        {"a result cut short",
         [](PassCalculation& c) {
             c.WriteSolverInput(1);
             CannedSolver::TOLVEX(1);
             const std::string all = read_bytes("solver.tmp");
             // The temporary stream closes at the end of the statement, so the shortened file is
             // complete before it is read. Dropping 8 bytes turns 12776 into 12768.
             std::ofstream("solver.tmp", std::ios::binary) << all.substr(0, all.size() - 8);
         },
         "solver.tmp: 12768 bytes, but the result of 91 nodes has 12776"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new directory for each case keeps the solver.tmp of one case from being found by the
        // next.
        testing_support::ScratchDir dir;
        auto c = meshed_pass(1);
        k.make(*c);
        // Copied after make has run, so the comparison below covers the read alone.
        const std::vector<MeshNode> before = c->workpieceMesh[1].nodes;
        EXPECT_EQ(c->ReadSolverOutput(1), 0);
        EXPECT_EQ(c->lastError, k.message);
        EXPECT_EQ(c->passes[1].friction, 0.07);
        EXPECT_EQ(c->results[1].drawingStress, 0.0);
        for (std::size_t n = 0; n < before.size(); ++n)
            EXPECT_EQ(c->workpieceMesh[1].nodes[n].vx, before[n].vx);
    }
}

}  // namespace

namespace {

TEST(SolverExchange, BoundaryCodesMarkAxisExitAndDieContact)
{
    // A wire of radius 4.5 from y = 0 to 12; the die contact lies between
    // s = L1 + L2 = 5 and 2 s = 10, both ends included; the cylinders
    // before and after it are held to no radial speed.
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 2;
    c->passes[1].coneLength = 4.0;
    c->passes[1].bearingLength = 1.0;
    c->passes[1].entryDiameter = 9.0;
    c->passes[1].exitDiameter = 9.0;
    c->passes[1].drawingSpeed = 1.5;
    vardlen::PassMesh& mesh = c->workpieceMesh[1];
    vardlen_test::rectangle_mesh(0.0, 4.5, 0.0, 12.0, 3, 6).load_into(mesh);
    mesh.ClassifyNodes();
    // Neither speed equals a prescribed one (0 or 1.5), so a component that should be left alone
    // can be told from one that was set.
    for (MeshNode& n : mesh.nodes) {
        n.vx = 0.25;
        n.vy = 0.5;
    }
    ASSERT_EQ(c->AssignBoundaryCodes(), 1);

    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        // Vertex nodes come first in the node list and carry 64 on top of the boundary code: an
        // axis vertex has 5 + 64 = 69.
        const int vertex = k < mesh.vertexCount ? 64 : 0;
        int code = n.x == 0.0 || n.x == 4.5 || n.y == 0.0 || n.y == 12.0 ? 1 : 0;
        double vx = 0.25, vy = 0.5;
        if (code == 1 && n.x == 0.0) {
            code = 5;
            vx = 0.0;
        }
        if (code == 1 && n.x == 4.5 && (n.y < 5.0 || n.y > 10.0)) {
            code = 8;
            vx = 0.0;
        }
        // Comes after the axis and cylinder rules because the exit wins at the corners: the node
        // at (0, 12) first gets 5, then 10 with the drawing speed as vy.
        if (code != 0 && n.y == 12.0) {
            code = 10;
            vx = 0.0;
            vy = 1.5;
        }
        // Nodes lie 1 apart along y, so some fall exactly on 5 and 10 and test both ends. Contact
        // nodes keep their speeds of 0.25 and 0.5.
        if (code != 0 && n.x == 4.5 && n.y >= 5.0 && n.y <= 10.0)
            code = 9;
        SCOPED_TRACE("node at " + std::to_string(n.x) + ", " + std::to_string(n.y));
        EXPECT_EQ(n.code, code + vertex);
        EXPECT_EQ(n.vx, vx);
        EXPECT_EQ(n.vy, vy);
    }
    // Passes beyond the route are not touched.
    vardlen_test::rectangle_mesh(0.0, 1.0, 0.0, 1.0, 1, 1).load_into(c->workpieceMesh[2]);
    c->workpieceMesh[2].ClassifyNodes();
    // With passCount at 2 the route ends at index 1, so the mesh at index 2 must keep the codes
    // from ClassifyNodes.
    const std::vector<MeshNode> beyond = c->workpieceMesh[2].nodes;
    c->AssignBoundaryCodes();
    for (std::size_t k = 0; k < beyond.size(); ++k)
        EXPECT_EQ(c->workpieceMesh[2].nodes[k].code, beyond[k].code);
}

}  // namespace
