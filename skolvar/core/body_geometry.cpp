/*
 * Places vertices in place relative to the centre of their bounding box, which both entry points
 * take from one helper. An empty list returns early, because the helper reads the first vertex.
 */
#include "skolvar/core/body_geometry.hpp"

#include <algorithm>

namespace skolvar {

using platform::scene::Vec3;

namespace {
struct Box {
    Vec3 centre;
    Vec3 extent;
};

Box bounding_box(const std::vector<Vec3>& v)
{
    Vec3 lo = v.front(), hi = v.front();
    for (const Vec3& p : v) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec3 extent = hi - lo;
    return {{lo.x + 0.5f * extent.x, lo.y + 0.5f * extent.y, lo.z + 0.5f * extent.z}, extent};
}
}  // namespace

void NormalizeWorkpiece(std::vector<Vec3>& vertices)
{
    if (vertices.empty())
        return;
    const Box box = bounding_box(vertices);
    const float longest = std::max({box.extent.x, box.extent.y, box.extent.z});
    // One divisor for the three axes keeps the proportions: extents 4, 2, 1 are divided by 2 and
    // end in ±1, ±0.5, ±0.25.
    for (Vec3& p : vertices) {
        const Vec3 d = p - box.centre;
        p = longest > 0 ? Vec3{d.x / (longest * 0.5f), d.y / (longest * 0.5f), d.z / (longest * 0.5f)} : Vec3{};
    }
}

void ScaleAboutCenter(std::vector<Vec3>& vertices, float factor)
{
    if (vertices.empty())
        return;
    const Vec3 c = bounding_box(vertices).centre;
    for (Vec3& p : vertices)
        p = (p - c) * factor + c;
}

}  // namespace skolvar
