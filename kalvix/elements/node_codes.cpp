// Node code tests and scans over the corner nodes.
#include "kalvix/elements/node_codes.hpp"
#include "kalvix/exports.hpp"

#include "platform/f32.hpp"

namespace kalvix::elements {

namespace {

std::int32_t logical(bool value) { return value ? logical_true : logical_false; }

}  // namespace

// Negative codes count as contact too, since just 0 and 64 are excluded.
std::int32_t KONTAKT_(const std::int8_t& code) { return logical(code != 0 && code != 64); }

std::int32_t KONTAKT_T(const std::int8_t& code)
{
    // The second row is the first plus 64, for example 3 + 64 = 67.
    switch (code) {
    case 3: case 4: case 7: case 8: case 9: case 10:
    case 67: case 68: case 71: case 72: case 73: case 74:
        return logical_true;
    default:
        return logical_false;
    }
}

float MAX_NOD_VAL(const model::Mesh3D& mesh)
{
    // Starting from 0 means that a mesh lying wholly below z = 0 gives 0, not its highest corner.
    float largest = 0.0f;
    for (std::int32_t n = 1; n <= mesh.grid.cornerCount; ++n) {
        const double z = mesh.grid.coord(n).z;
        if (z >= largest)
            largest = static_cast<float>(z);
    }
    return largest;
}

float MIN_NOD_VAL(const model::Mesh3D& mesh)
{
    // This start value is returned when there are no corner nodes.
    float smallest = 1.0e10f;
    for (std::int32_t n = 1; n <= mesh.grid.cornerCount; ++n) {
        const double z = mesh.grid.coord(n).z;
        if (z <= smallest)
            smallest = static_cast<float>(z);
    }
    return smallest;
}

std::int32_t NODE_ON_ZONE_PLANE(const std::int32_t& node, const model::Mesh3D& mesh, const ExtrusionTask& task)
{
    if (task.zone_count < 1 || task.zone_count > 3)
        return logical_false;
    const double e = platform::f32(0.001);
    // Tests the last zone's plane alone; the range check above keeps the index within 1 to 3.
    const double p = task.zone_plane(task.zone_count);
    const double z = mesh.grid.coord(node).z;
    // For a plane at 50, z = 50.0005 passes and z = 50.002 does not.
    return logical(z + e >= p && z - e <= p);
}

}  // namespace kalvix::elements
