// The viewer files of a pass, read back with the reader of the form.
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"
#include "exchange/viewer_file.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using testing_support::read_bytes;
using vardlen::ContourPointSet;
using vardlen::MeshNode;
using vardlen::PassCalculation;
using vardlen::PassMesh;
using vardlen_test::rectangle_mesh;

namespace {

// A mesh of the rectangle with a contour of `points` points around it.
void mesh_with_contour(PassMesh& mesh, double x0, double x1, double y0, double y1, int nx, int ny, int points)
{
    rectangle_mesh(x0, x1, y0, y1, nx, ny).load_into(mesh);
    auto c = std::make_unique<ContourPointSet>(points);
    for (int k = 0; k < points; ++k) {
        // Around the rectangle, a quarter of the points on each side.
        const int side = 4 * k / points;
        const double t = (4.0 * k / points) - side;
        const double xs[5] = {x0, x1, x1, x0, x0};
        const double ys[5] = {y0, y0, y1, y1, y0};
        c->radialCoords[k] = xs[side] + t * (xs[side + 1] - xs[side]);
        c->axialCoords[k] = ys[side] + t * (ys[side + 1] - ys[side]);
    }
    mesh.contour = std::move(c);
    mesh.MapContourToNodes();
    for (MeshNode& n : mesh.nodes) {
        n.T = 20.0 + n.y;
        n.Ti = 100.0;
    }
}

TEST(ViewerFile, BodiesOfAPassAsTheViewerReadsThem)
{
    testing_support::ScratchDir dir;
    auto c = std::make_unique<PassCalculation>();
    PassMesh& work = c->workpieceMesh[1];
    mesh_with_contour(work, 0.0, 2.0, 0.0, 3.0, 2, 3, 8);  // V 12, E 12, N 8
    // The die ring is wider and has more vertices than the workpiece.
    mesh_with_contour(c->dieMesh[1], 3.0, 8.0, 1.0, 2.0, 6, 6, 12);  // V 49, E 72, N 12
    auto& lines = work.materialLines;
    for (int row = 0; row < 3; ++row)
        for (int j = 0; j < 4; ++j) {
            MeshNode g;
            g.x = 0.5 * j;
            g.y = row;
            lines.gridPoints.push_back(g);
        }
    lines.gridPointCount = 12;
    for (int j = 0; j < 3; ++j) {
        vardlen::MeshElement q;
        q.nodeIndex = {j, j + 1, j + 5, j + 4, 0, 0};
        lines.gridQuads.push_back(q);
    }
    lines.gridQuadCount = 3;

    ASSERT_EQ(c->BuildViewerBody(1), 1);
    EXPECT_EQ(c->viewerBodies[0].vertexCount, 2 * 12 + 96 * 8);
    EXPECT_EQ(c->viewerBodies[0].faceCount, 2 * 12 + 48 * 8);
    EXPECT_EQ(c->viewerBodies[1].vertexCount, 2 * 49 + 96 * 12);
    EXPECT_EQ(c->viewerBodies[1].faceCount, 2 * 72 + 48 * 12);
    ASSERT_EQ(c->WriteViewerFile(2), 1);

    const auto read = exchange::read_viewer_file("visual_2.tmp", 15);
    ASSERT_TRUE(read.opened);
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.warnings.empty()) << read.warnings.front();
    const exchange::ViewerFile& f = read.file;
    // Centre and scale of the workpiece alone: X from -2 to 2, Y from 0 to 3.
    EXPECT_EQ(f.x_offset, 0.0f);
    EXPECT_EQ(f.y_offset, 1.5f);
    EXPECT_EQ(f.z_offset, 0.0f);
    EXPECT_EQ(f.scale, 4.0f);
    const int counts[3][2] = {{2 * 12 + 96 * 8, 2 * 12 + 48 * 8}, {2 * 49 + 96 * 12, 2 * 72 + 48 * 12}, {12, 3}};
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE("body " + std::to_string(b));
        const exchange::ViewerBody& body = f.bodies[b];
        EXPECT_TRUE(f.present[b]);
        EXPECT_EQ(static_cast<int>(body.vertices.size()), counts[b][0]);
        ASSERT_EQ(static_cast<int>(body.corner_counts.size()), counts[b][1]);
        for (const int corners : body.corner_counts)
            EXPECT_EQ(corners, b == 2 ? 4 : 3);
        // Vertex 1 of the file is the body's first vertex.
        EXPECT_EQ(*std::min_element(body.corners.begin(), body.corners.end()), 0);
    }
    // The grid faces run the other way round than its quads.
    EXPECT_EQ(std::vector<int>(f.bodies[2].corners.begin(), f.bodies[2].corners.begin() + 4),
              (std::vector<int>{4, 5, 1, 0}));
    // The section lies at Z = 0; the workpiece's first vertex is node 0 at (0, 0).
    EXPECT_EQ(f.bodies[0].vertices[0].x, 0.0f);
    EXPECT_EQ(f.bodies[0].vertices[0].y, -0.375f);
}

TEST(ViewerFile, PassWithoutMeshesWritesEmptyBodiesToTheViewersFile)
{
    testing_support::ScratchDir dir;
    auto c = std::make_unique<PassCalculation>();
    ASSERT_EQ(c->BuildViewerBody(4), 1);
    for (const int k : {0, 21}) {
        std::remove("visual.tmp");
        ASSERT_EQ(c->WriteViewerFile(k), 1);
        EXPECT_EQ(read_bytes("visual.tmp"), "0.000000 0.000000 0.000000 1.000000\n1\n1 1 1\n0 0\n 0 0\n 0 0\n ");
    }
    EXPECT_EQ(PassCalculation::ViewerFileName(20), "visual_20.tmp");
}

}  // namespace
