// Node code tests and the scans over the corner nodes of a 3D model.
#include "kalvix/elements/node_codes.hpp"
#include "kalvix/exports.hpp"

#include "grid_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kalvix::elements::KONTAKT_;
using kalvix::elements::KONTAKT_T;
using kalvix::model::Mesh3D;

// Checks node-code predicates and z queries on a mesh against tables of expected values. The code
// scan needs no mesh; the other tests build one with model_with_z, and the plane test also reads
// the zone data of a task. The predicates answer -1 for true and 0 for false, so the booleans in
// the tables are mapped before comparing.
TEST(NodeCodes, SurfaceAndToolContactTestsOverAllCodes)
{
    // The code table: surface node, tool-contact group, for the codes 0 to 12;
    // c + 64 acts as c; every other code is a surface node outside the group.
    const struct {
        int code;
        bool surface, tool_contact;
    } table[] = {
        {0, false, false}, {1, true, false},  {2, true, false}, {3, true, true},  {4, true, true},
        {5, true, false},  {6, true, false},  {7, true, true},  {8, true, true},  {9, true, true},
        {10, true, true},  {11, true, false}, {12, true, false},
    };
    for (int byte = 0; byte < 256; ++byte) {
        bool surface = true, tool_contact = false;
        // The defaults above stand for a byte that matches no row, such as 13. The ranges 0 to 12
        // and 64 to 76 do not overlap, so at most one row applies: 67 takes the row of 3.
        for (const auto& row : table)
            if (byte == row.code || byte == row.code + 64) {
                surface = row.surface;
                tool_contact = row.tool_contact;
            }
        // Bytes from 128 up become negative codes, 200 for example turning into -56, so the loop
        // covers the whole signed range.
        const auto code = static_cast<std::int8_t>(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(KONTAKT_(code), surface ? -1 : 0) << byte;
        EXPECT_EQ(KONTAKT_T(code), tool_contact ? -1 : 0) << byte;
    }
}

// A model of nodes at the given z; the first `corners` are the corner nodes.
Mesh3D model_with_z(const std::vector<double>& z, std::int32_t corners)
{
    std::vector<kalvix::model::Point3> points;
    for (double each : z)
        points.push_back({1.0, 2.0, each});
    Mesh3D mesh;
    mesh.grid = grid_fixtures::grid3d_of(points, corners);
    return mesh;
}

TEST(NodeCodes, LargestAndSmallestCornerZ)
{
    const struct {
        const char* what;
        std::vector<double> z;
        std::int32_t corners;
        // Without a corner above 0 the largest is 0, and without one below 1e10 the smallest is
        // 1e10.
        float largest, smallest;
    } cases[] = {
        {"corner nodes only; mid-side nodes are not looked at", {130.1, 100.0, 250.0, 500.0, -3.0}, 3, 250.0f, 100.0f},
        {"results are 32-bit reals", {0.1, 0.3}, 2, 0.3f, 0.1f},
        {"all below 0 gives 0", {-5.0, -1.0}, 2, 0.0f, -5.0f},
        {"all above 1e10 gives 1e10", {2e10, 3e10}, 2, 3e10f, 1.0e10f},
        {"no corner nodes", {4.0}, 0, 0.0f, 1.0e10f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Mesh3D mesh = model_with_z(c.z, c.corners);
        EXPECT_EQ(kalvix::elements::MAX_NOD_VAL(mesh), c.largest);
        EXPECT_EQ(kalvix::elements::MIN_NOD_VAL(mesh), c.smallest);
    }
}

TEST(NodeCodes, NodeOnTheZonePlaneOfTheZoneCount)
{
    // Nodes 1 and 2 lie 0.001 either side of plane 1 and count as on it; node 3, 0.0011 above,
    // does not.
    const Mesh3D mesh = model_with_z({130.001, 129.999, 130.0011, 150.0, 250.0}, 5);
    kalvix::elements::ExtrusionTask task;
    task.zone_plane(1) = 130.0;
    task.zone_plane(2) = 150.0;
    task.zone_plane(3) = 250.0;
    const struct {
        std::int16_t zone_count;
        std::int32_t node;
        bool on;
    } cases[] = {
        {1, 1, true}, {1, 2, true}, {1, 3, false}, {1, 4, false},
        {2, 4, true}, {2, 1, false}, {3, 5, true}, {3, 4, false},
        {0, 1, false}, {4, 5, false},
    };
    for (const auto& c : cases) {
        // The zone count picks the one plane compared: node 4 at z 150 is on for count 2, off for
        // 1 and 3. Counts 0 and 4 match no plane.
        task.zone_count = c.zone_count;
        EXPECT_EQ(kalvix::elements::NODE_ON_ZONE_PLANE(c.node, mesh, task), c.on ? -1 : 0)
            << "zone count " << c.zone_count << ", node " << c.node;
    }
}

}  // namespace
