// Area factors of the contact faces, and the count of surface nodes.
#include "kalvix/elements/contact_surface.hpp"

#include "kalvix/elements/node_codes.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <array>
#include <cmath>
#include <string>

namespace kalvix::elements {

namespace {

using V3 = std::array<double, 3>;

V3 cross(const V3& u, const V3& v)
{
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
V3 minus(const V3& u, const V3& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
V3 twice(const V3& u) { return {2.0 * u[0], 2.0 * u[1], 2.0 * u[2]}; }

// The normal of the face's tangent plane, scaled to the area per unit of the
// face rule's parameters.
V3 area_vector(bool wedge, std::int32_t face, const V3& a, const V3& b, const V3& c)
{
    if (wedge) {
        switch (face) {
        case 1: case 2: return cross(a, b);
        case 3: return cross(minus(a, b), twice(c));
        case 4: return cross(a, twice(c));
        default: return cross(b, twice(c));
        }
    }
    switch (face) {
    case 1: return cross(minus(a, c), minus(b, c));
    case 2: return cross(a, b);
    case 3: return cross(a, c);
    default: return cross(b, c);
    }
}

}  // namespace

ListedFace listed_face(model::Mesh3D& mesh, std::int32_t e, std::int32_t j, const char* routine, int first, int last)
{
    const model::ElementContactList& list = mesh.elemFaces(e);
    ListedFace listed;
    listed.number = list.faceContElem(j);
    listed.type = list.faceLocal(j);
    const std::string where = std::string(routine) + ": ";
    const std::string name = "contact face " + std::to_string(listed.number) + " of element " + std::to_string(e);
    if (listed.number < 1 || listed.number > mesh.contCount)
        platform::fatal_stop(where + "element " + std::to_string(e) + " names contact face " +
                             std::to_string(listed.number) + ", outside 1.." + std::to_string(mesh.contCount));
    const bool wedge = mesh.grid.is_wedge(e);
    if (listed.type < 1 || listed.type > (wedge ? 5 : 4))
        platform::fatal_stop(where + name + " has the face type " + std::to_string(listed.type) + ", outside 1.." +
                             (wedge ? "5 of a wedge" : "4 of a tetrahedron"));
    listed.points = wedge && listed.type > 2 ? 9 : 7;
    listed.face = &mesh.contElem(listed.number);
    for (int k = first; k <= last; ++k)
        if (listed.face->point_array(k).size() < listed.points)
            platform::fatal_stop(where + name + " holds " + std::to_string(listed.face->point_array(k).size()) +
                                 " points, its face type " + std::to_string(listed.type) + " has " +
                                 std::to_string(listed.points));
    return listed;
}

std::int32_t CALC_KON_EL(model::Mesh3D& mesh, const FaceRuleTable& wedge_faces, const FaceRuleTable& tet_faces)
{
    return platform::guarded_entry("CALC_KON_EL", [&] {
        const model::Grid3D& grid = mesh.grid;
        const double floor = platform::f32(1.0e-5);
        double x[15], y[15], z[15];
        for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
            const model::ElementContactList& list = mesh.elemFaces(e);
            if (list.faceCount < 1)
                continue;
            const bool wedge = grid.is_wedge(e);
            const std::int32_t n = wedge ? 15 : 10;
            for (std::int32_t k = 1; k <= n; ++k) {
                const model::Point3& p = grid.coord(grid.node(k, e));
                x[k - 1] = p.x;
                y[k - 1] = p.y;
                z[k - 1] = p.z;
            }
            for (std::int32_t j = 1; j <= list.faceCount; ++j) {
                const ListedFace listed = listed_face(mesh, e, j, "CALC_KON_EL", 13, 13);
                const std::int32_t f = listed.type, count = listed.points;
                model::ContactFace& face = *listed.face;
                const FaceRule& rule = (wedge ? wedge_faces : tet_faces).integration_rule(f);
                for (std::int32_t p = 1; p <= count; ++p) {
                    V3 a{}, b{}, c{};
                    for (std::int32_t k = 1; k <= n; ++k) {
                        const double d1 = rule.dshape_1(k, p), d2 = rule.dshape_2(k, p), d3 = rule.dshape_3(k, p);
                        const double xk[3] = {x[k - 1], y[k - 1], z[k - 1]};
                        for (int m = 0; m < 3; ++m) {
                            a[m] += d1 * xk[m];
                            b[m] += d2 * xk[m];
                            c[m] += d3 * xk[m];
                        }
                    }
                    const V3 v = area_vector(wedge, f, a, b, c);
                    face.ptMeasure(p) = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + floor));
                }
            }
        }
        return std::int32_t{0};
    });
}

std::int32_t N_POV_NOD(const model::Grid3D& grid)
{
    return platform::guarded_entry("N_POV_NOD", [&] {
        std::int32_t count = 0;
        for (std::int32_t i = 1; i <= grid.nodeCount; ++i)
            if (KONTAKT_(grid.nodeCode(i)) & 1)
                ++count;
        return count;
    });
}

}  // namespace kalvix::elements
