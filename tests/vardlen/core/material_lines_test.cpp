// Material lines through a solved pass and the pass tables.
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using testing_support::read_bytes;
using vardlen::MaterialLineSet;
using vardlen::MeshNode;
using vardlen::PassCalculation;
using vardlen::PassMesh;
using vardlen_test::rectangle_mesh;

namespace {

// A wire of radius 2 from y = 0 to 10 flowing at (vx, vy) everywhere, with
// the die wall from radius 2 at y = 3 down to 1.5 at y = 6; its material
// line started across the entry.
void uniform_flow(PassMesh& mesh, double vx, double vy)
{
    rectangle_mesh(0.0, 2.0, 0.0, 10.0, 4, 10).load_into(mesh);
    for (MeshNode& n : mesh.nodes) {
        n.vx = vx;
        n.vy = vy;
        n.H = 0.5;
        n.r1 = 0.1;
        n.r2 = 0.2;
        n.r3 = 0.3;
        n.r4 = 0.4;
        n.T = 35.0;
    }
    mesh.entryRadius = 2.0;
    mesh.exitRadius = 1.5;
    mesh.coneStart = 3.0;
    mesh.coneEnd = 6.0;
    mesh.passDiameters = {4.0, 0.0, 3.0, 0.0};
    mesh.materialLines.cumulativeElongation = 1.0;
    ASSERT_EQ(mesh.StartMaterialLine(), 1);
}

TEST(MaterialLine, CrossesTheZoneRowByRowAndBuildsItsGrid)
{
    auto mesh = std::make_unique<PassMesh>();
    uniform_flow(*mesh, 0.2, 1.0);
    const MaterialLineSet& L = mesh->materialLines;
    const int n = 24;
    const double dt = (2.0 / 23.0) * 1.0 / std::sqrt(0.2 * 0.2 + 1.0);
    ASSERT_EQ(mesh->TraceLagrangeLines(), 1) << mesh->lastError;
    EXPECT_TRUE(L.throughThePass);

    // Rows until 0.95 times the last row's y has passed the exit.
    int rows = 1;
    while (!(0.95 * rows * dt > 10.0))
        ++rows;
    EXPECT_EQ(L.rowCount, rows);
    ASSERT_EQ(L.gridPointCount, (rows + 1) * n);
    ASSERT_EQ(L.gridQuadCount, (rows - 1) * (n - 1));

    for (int k = 0; k < L.gridPointCount; ++k) {
        const MeshNode& g = L.gridPoints[k];
        const double wall = g.y <= 3.0 ? 2.0 : g.y >= 6.0 ? 1.5 : 1.5 + 0.5 * (6.0 - g.y) / 3.0;
        EXPECT_LE(g.x, wall + 1e-12) << "grid point " << k;
        EXPECT_LE(g.y, 10.0);  // recorded within the mesh
        EXPECT_NEAR(g.T, 35.0, 1e-9);
    }
    // Strain and history of the last row: every row has added one time step.
    const MeshNode& last = L.gridPoints[L.gridPointCount - 1];
    EXPECT_NEAR(last.strain, (rows + 1) * dt * 0.5, 1e-9);
    EXPECT_NEAR(last.h3, (rows + 1) * dt * 0.3, 1e-9);
    // Quads join neighbouring points of neighbouring rows.
    for (int q = 0; q < L.gridQuadCount; ++q) {
        const auto& ix = L.gridQuads[q].nodeIndex;
        EXPECT_EQ(ix[1], ix[0] + 1);
        EXPECT_EQ(ix[2], ix[1] + n);
        EXPECT_EQ(ix[3], ix[0] + n);
        EXPECT_LT(ix[2], L.gridPointCount - n);  // the last row is not joined
    }
}

// A line that cannot leave the pass stops: at once in a field at rest, after
// the rows that show its pace when it moves backwards or so slowly that even
// twice the elongation of the pass (16 / 9) cannot carry it out within the
// 2000 rows, and at the 2000 rows when it could have been out at a speed the
// pass allows.
TEST(MaterialLine, ALineThatCannotLeaveThePassStops)
{
    struct Case {
        const char* what;
        double vx, vy;
        double exit_vy;  // of the exit section's nodes
        int rows;
        const char* message;
    };
    const Case cases[] = {
        {"at rest", 0.0, 0.0, 0.0, 0, "the pass has no velocities to carry its material line"},
        {"flowing upstream", 0.0, -1.0, -1.0, MaterialLineSet::kPaceRows,
         "the material line cannot leave the pass: after 10 rows its rear has come 0 mm of 10 mm"},
        {"all but at rest behind the exit", 0.0, 1e-4, 1.0, MaterialLineSet::kPaceRows,
         "the material line cannot leave the pass: after 10 rows its rear has come 8.69565e-05 mm of 10 mm"},
        {"slow, outward to the wall", 1.0, 0.03, 0.03, MaterialLineSet::kMaxRows,
         "the material line has not left the pass after 2000 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mesh = std::make_unique<PassMesh>();
        uniform_flow(*mesh, c.vx, c.vy);
        for (MeshNode& node : mesh->nodes)
            if (node.y == 10.0)
                node.vy = c.exit_vy;
        EXPECT_EQ(mesh->TraceLagrangeLines(), 0);
        EXPECT_EQ(mesh->lastError, c.message);
        EXPECT_EQ(mesh->materialLines.rowCount, c.rows);
        EXPECT_FALSE(mesh->materialLines.throughThePass);
    }
}

// A line point that leaves the velocity field ends the line there, the
// whole rows made so far kept: a point so far upstream that no element lies
// within reach of the point locator (a line carried on from passes that
// stretched it far beyond the length of the mesh), and a point at the exit
// that a field quickening along the pass (axial speed 1 + y^2 / 2, carried on
// beyond the exit by the exit elements) sends beyond the locator's reach
// before the rear of the line gets out.
TEST(MaterialLine, ALineThatLeavesTheVelocityFieldEndsThereWithItsWholeRows)
{
    struct Case {
        const char* what;
        double y;           // where the line's point 5 starts
        double quickening;  // the axial speed is 1 + quickening * y^2
    };
    const Case cases[] = {
        {"a point 200 m upstream", -2.0e5, 0.0},
        {"a point that the field sends away", 10.0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mesh = std::make_unique<PassMesh>();
        uniform_flow(*mesh, 0.0, 1.0);
        for (MeshNode& node : mesh->nodes)
            node.vy = 1.0 + c.quickening * node.y * node.y;
        MaterialLineSet& L = mesh->materialLines;
        L.linePoints[5].y = c.y;
        EXPECT_EQ(mesh->TraceLagrangeLines(), 0);
        EXPECT_EQ(mesh->lastError, "the material line has left the velocity field of the pass");
        EXPECT_FALSE(L.throughThePass);
        EXPECT_EQ(L.gridPointCount, static_cast<int>(L.gridPoints.size()));
        EXPECT_EQ(L.gridPointCount, c.quickening > 0.0 ? (L.rowCount + 1) * 24 : 0);
        if (c.quickening > 0.0)
            EXPECT_GT(L.rowCount, MaterialLineSet::kPaceRows);
        for (const MeshNode& g : L.gridPoints)
            EXPECT_TRUE(std::isfinite(g.y) && std::isfinite(g.vy) && std::isfinite(g.strain));
    }
}

// The line of pass 1, through its pass with the surface 2.3 mm behind the
// axis (`lag`), after passes of a cumulative elongation of 3; pass 2 (an
// elongation of 1.5) meshed from y = 0 to 8.
std::unique_ptr<PassCalculation> line_through_pass_one(double lag, bool through)
{
    auto c = std::make_unique<PassCalculation>();
    MaterialLineSet& before = c->workpieceMesh[0].materialLines;
    before.linePoints.assign(24, MeshNode());
    for (int k = 0; k < 24; ++k) {
        before.linePoints[k].x = k * 1.4 / 23;
        before.linePoints[k].y = 10.0 + lag * k / 23;  // the surface ran ahead
        before.linePoints[k].strain = 0.01 * k;
        before.linePoints[k].h3 = -0.02 * k;
    }
    before.cumulativeElongation = 3.0;
    before.throughThePass = through;
    c->passes[0].elongation = 1.5;
    rectangle_mesh(0.0, 1.5, 0.0, 8.0, 3, 8).load_into(c->workpieceMesh[1]);
    c->workpieceMesh[1].passDiameters = {3.0, 0.0, 2.5, 0.0};
    return c;
}

TEST(MaterialLine, NextPassContinuesTheLineAcrossItsEntryMirroredForReverseDrawing)
{
    for (const int mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        auto c = line_through_pass_one(2.3, true);
        ASSERT_EQ(c->SeedMaterialLines(mode, 1), 1);

        const MaterialLineSet& line = c->workpieceMesh[1].materialLines;
        ASSERT_EQ(line.linePointCount, 24);
        EXPECT_DOUBLE_EQ(line.lineSpacing, 1.5 / 23);
        EXPECT_EQ(line.cumulativeElongation, 4.5);
        for (int k = 0; k < 24; ++k) {
            const MeshNode& p = line.linePoints[k];
            EXPECT_NEAR(p.x, k * 1.5 / 23, 1e-12);  // stretched across the entry
            // The most advanced point at the entry; mirrored about the mean.
            const double shifted = 0.1 * k - 2.3;
            EXPECT_NEAR(p.y, mode == 1 ? shifted : 2 * (1.15 - 2.3) - shifted, 1e-12);
            EXPECT_EQ(p.strain, 0.01 * k);
            EXPECT_EQ(p.h3, -0.02 * k);
        }
    }
}

// A line that did not get through its pass, or that has grown longer along
// the axis than the mesh of the next pass, is not carried on: it starts anew
// straight across the entry of the next pass, as the first pass's line does,
// its rows as close as a first line's, and each point keeps its strain and
// history.
TEST(MaterialLine, LineThatCannotBeCarriedOnStartsAnewAcrossTheEntry)
{
    struct Case {
        const char* what;
        double lag;
        bool through;
        bool anew;
    };
    const Case cases[] = {
        {"through, 8 mm long", 8.0, true, false},
        {"through, 8.5 mm long", 8.5, true, true},
        {"not through", 2.3, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = line_through_pass_one(k.lag, k.through);
        ASSERT_EQ(c->SeedMaterialLines(1, 1), 1) << c->lastError;
        const MaterialLineSet& line = c->workpieceMesh[1].materialLines;
        ASSERT_EQ(line.linePointCount, 24);
        ASSERT_EQ(line.linePoints.size(), 24u);
        EXPECT_EQ(line.cumulativeElongation, k.anew ? 1.0 : 4.5);
        const double rear = std::min_element(line.linePoints.begin(), line.linePoints.end(),
                                             [](const MeshNode& a, const MeshNode& b) { return a.y < b.y; })
                                ->y;
        EXPECT_NEAR(rear, k.anew ? 0.0 : -k.lag, 1e-12);
        for (int p = 0; p < 24; ++p) {
            EXPECT_EQ(line.linePoints[p].strain, 0.01 * p);
            EXPECT_EQ(line.linePoints[p].h3, -0.02 * p);
            if (k.anew)
                EXPECT_NEAR(line.linePoints[p].x, p * 1.5 / 23, 1e-12);
        }
    }
}

TEST(PassTable, ListsTheAxisAndTheContactNodes)
{
    testing_support::ScratchDir dir;
    PassMesh mesh;
    mesh.tablePath = "Pass_3.inf";
    const int codes[] = {69, 64, 73, 5, 9, 1};
    for (int k = 0; k < 6; ++k) {
        MeshNode n;
        n.code = codes[k];
        n.y = k;
        n.x = 0.5 * k;
        n.vy = 1.0;
        n.vx = -0.25;
        n.S0 = -10.0 * k;
        n.H = 0.125;
        n.Sx = 1.5;
        n.Sy = 2.5;
        n.Sxy = -3.5;
        n.Stg = 4.5;
        n.Ti = 100.0 + k;
        n.T = 20.0 + k;
        mesh.nodes.push_back(n);
    }
    mesh.nodeCount = 6;
    ASSERT_EQ(mesh.WritePassTable(), 1);
    const std::string head =
        "y,mm      x,mm      Vy,m/s    Vx,m/s    S0,MPa   H,1/s   Sx,MPa   Sy,MPa   Sxy,MPa   Stg,MPa   "
        "Ti,MPa  Temp,C\n";
    EXPECT_EQ(read_bytes("Pass_3.inf"),
              "***************************************symmerty***********************************\n" + head +
                  "0.000000 0.000000 1.000000 -0.250000 -0.000000 0.125000 1.500000 2.500000 -3.500000 "
                  "4.500000 100.000000 20.000000\n"
                  "3.000000 1.500000 1.000000 -0.250000 -30.000000 0.125000 1.500000 2.500000 -3.500000 "
                  "4.500000 103.000000 23.000000\n"
                  "                            \n"
                  "***********************************contact****************************************\n" +
                  head +
                  "2.000000 1.000000 1.000000 -0.250000 -20.000000 0.125000 1.500000 2.500000 -3.500000 "
                  "4.500000 102.000000 22.000000\n"
                  "4.000000 2.000000 1.000000 -0.250000 -40.000000 0.125000 1.500000 2.500000 -3.500000 "
                  "4.500000 104.000000 24.000000\n"
                  "**********************************************************************************\n");

    // A mesh without such nodes writes the head lines alone.
    PassMesh empty;
    empty.tablePath = "Pass_4.inf";
    ASSERT_EQ(empty.WritePassTable(), 1);
    const std::string table = read_bytes("Pass_4.inf");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6);

    // A table that cannot be created is reported.
    empty.tablePath = "no-such-dir/Pass_5.inf";
    EXPECT_EQ(empty.WritePassTable(), 0);
    EXPECT_EQ(empty.lastError, "no-such-dir/Pass_5.inf: cannot create the file");
}

}  // namespace
