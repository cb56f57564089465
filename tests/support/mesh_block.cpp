/*
 * Builds small meshes of 15-node wedges and 10-node tetrahedra together with their surface data.
 * The makers gather points and node lists, mesh_of_solids fills the grid, and build_surface
 * derives contact faces, node codes and surface normals from it. channel_mesh then replaces the
 * codes and velocities. Corner nodes must take the lowest numbers, because a node is taken for a
 * corner by comparing its number with the corner count.
 */
#include "support/mesh_block.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace testing_support {

namespace {

using kalvix::model::ContactFace;
using kalvix::model::ElementContactList;
using kalvix::model::SurfaceNode;

// Is local node k on face `type`?  Wedge: 1 z = -1, 2 z = +1, 3 L3 = 0,
// 4 L2 = 0, 5 L1 = 0; tetrahedron: L(5 - type) = 0.
bool on_face(bool wedge, int type, int k)
{
    static const std::vector<LocalPoint> wedge_nodes = wedge15_node_points(), tetra_nodes = tetra10_node_points();
    const LocalPoint& p = (wedge ? wedge_nodes : tetra_nodes)[static_cast<std::size_t>(k - 1)];
    // The comparisons are exact, so the node tables must hold the face coordinates as exact 0, -1
    // and 1. Types 1 to 4 test L4 down to L1 here.
    if (!wedge)
        return p(5 - type) == 0.0;
    switch (type) {
    case 1: return p(4) == -1.0;
    case 2: return p(4) == 1.0;
    default: return p(6 - type) == 0.0;
    }
}

std::array<double, 3> minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<double, 3> unit(std::array<double, 3> v)
{
    const double len = std::sqrt(dot(v, v));
    // Reached by a face whose first three corners lie on one line, and also when the normals
    // gathered at a node cancel out.
    if (len == 0.0)
        throw std::invalid_argument("mesh fixture: a face without area");
    for (double& c : v)
        c /= len;
    return v;
}

Point3 centroid(const kalvix::model::Grid3D& grid, const std::vector<std::int32_t>& nodes)
{
    Point3 c;
    for (std::int32_t n : nodes) {
        c.x += grid.coord(n).x;
        c.y += grid.coord(n).y;
        c.z += grid.coord(n).z;
    }
    const double count = static_cast<double>(nodes.size());
    return {c.x / count, c.y / count, c.z / count};
}

// A face as the first element that has it sees it: a second element meeting it adds no entry, so
// the type, the node order and the outward side belong to elem.
struct BoundaryFace {
    std::int32_t elem = 0;
    std::int8_t type = 0;
    std::vector<std::int32_t> nodes;  // every node of the face
    std::array<double, 3> normal{};   // unit, outward, from three corners
};

}  // namespace

Mesh3D mesh_of_solids(const std::vector<Point3>& points, std::int32_t corner_count,
                      const std::vector<SolidNodes>& elements)
{
    Mesh3D mesh;
    mesh.body = 1;
    auto& g = mesh.grid;
    g.nodeCount = static_cast<std::int32_t>(points.size());
    g.elemCount = static_cast<std::int32_t>(elements.size());
    g.elemNodes = 15;
    g.elemCorners = 6;
    g.cornerCount = corner_count;
    g.coord.assign(g.nodeCount);
    for (std::int32_t n = 1; n <= g.nodeCount; ++n)
        g.coord(n) = points[static_cast<std::size_t>(n - 1)];
    g.conn.assign(15, g.elemCount);
    g.elemShape.assign(g.elemCount);
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const SolidNodes& nodes = elements[static_cast<std::size_t>(e - 1)];
        for (int k = 1; k <= 15; ++k)
            g.conn(k, e) = nodes[static_cast<std::size_t>(k - 1)];
        // A tetrahedron leaves places 11 to 15 at 0, so a node in the last place marks a wedge.
        g.elemShape(e) = nodes[14] != 0 ? -1 : 0;
    }
    kalvix::model::NodeResult rest;
    rest.temperature = 20.0f;
    rest.rateDivisor = 1.0f;
    rest.flowStress = 1.0f;
    mesh.result.assign(g.nodeCount, rest);
    mesh.elemRatio.assign(g.elemCount);
    mesh.elemAspect.assign(g.elemCount);
    // Comes last, as it reads the coordinates, connectivity and shapes set above.
    build_surface(mesh);
    return mesh;
}

Mesh3D mesh_of_block(const WedgeBlock& block, const Point3& origin)
{
    std::vector<Point3> points;
    for (std::int32_t n = 1; n <= block.node_count; ++n)
        points.push_back({origin.x + block.coord(n, 0), origin.y + block.coord(n, 1), origin.z + block.coord(n, 2)});
    std::vector<SolidNodes> elements(static_cast<std::size_t>(block.element_count));
    for (std::int32_t e = 1; e <= block.element_count; ++e)
        for (int k = 1; k <= wedge15_nodes; ++k)
            elements[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(k - 1)] = block.node(k, e);
    return mesh_of_solids(points, block.corner_count, elements);
}

Mesh3D single_element_mesh(const ElementNodes& nodes)
{
    const bool wedge = nodes.size() == wedge15_nodes;
    if (!wedge && nodes.size() != 10)
        throw std::invalid_argument("single_element_mesh: an element of 15 or 10 nodes");
    std::vector<Point3> points;
    // The zeros matter for a tetrahedron: mesh_of_solids tells its shape by the empty last place.
    SolidNodes element{};
    for (int k = 1; k <= static_cast<int>(nodes.size()); ++k) {
        const Vec3 p = nodes.node(k);
        points.push_back({p.x, p.y, p.z});
        element[static_cast<std::size_t>(k - 1)] = k;
    }
    return mesh_of_solids(points, wedge ? wedge15_corners : 4, {element});
}

// Contact faces are numbered by element, then by face type, since faces holds them in the order
// first met. The lists and node codes are assigned anew, so codes that a caller set earlier are
// lost.
void build_surface(Mesh3D& mesh)
{
    auto& g = mesh.grid;

    // Every face of every element, keyed by its sorted corners; the faces met
    // once lie on the surface.
    std::vector<BoundaryFace> faces;
    std::vector<bool> once;                               // per entry of faces: met only once so far
    std::map<std::vector<std::int32_t>, std::size_t> seen;  // sorted corners -> index in faces
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const bool wedge = g.is_wedge(e);
        const int nodes = wedge ? wedge15_nodes : 10, corners = wedge ? wedge15_corners : 4;
        std::vector<std::int32_t> all;
        for (int k = 1; k <= corners; ++k)
            all.push_back(g.node(k, e));
        const Point3 middle = centroid(g, all);
        for (int type = 1; type <= (wedge ? 5 : 4); ++type) {
            BoundaryFace face;
            face.elem = e;
            face.type = static_cast<std::int8_t>(type);
            std::vector<std::int32_t> key;
            for (int k = 1; k <= nodes; ++k)
                if (on_face(wedge, type, k)) {
                    face.nodes.push_back(g.node(k, e));
                    if (k <= corners)
                        key.push_back(g.node(k, e));
                }
            // Any three corners of a flat face span it.
            const Point3 &p1 = g.coord(key[0]), &p2 = g.coord(key[1]), &p3 = g.coord(key[2]);
            face.normal = unit(cross(minus(p2, p1), minus(p3, p1)));
            // The vector from the element's middle to the face's points outward, so a normal
            // against it is turned round. For a bottom face one unit below the middle it is (0, 0,
            // -1); a normal (0, 0, 1) gives -1 and becomes (0, 0, -1).
            if (dot(face.normal, minus(centroid(g, key), middle)) < 0.0)
                for (double& c : face.normal)
                    c = -c;
            std::sort(key.begin(), key.end());
            // The index stored is the place that the push_back below fills. A second element with
            // the same corners clears the flag. A quadrilateral lying against two triangles has
            // other corners than they have, so both sides stay on the surface.
            auto [it, added] = seen.try_emplace(key, faces.size());
            if (added) {
                faces.push_back(face);
                once.push_back(true);
            } else {
                once[it->second] = false;
            }
        }
    }
    std::vector<BoundaryFace> boundary;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (once[i])
            boundary.push_back(faces[i]);
    // Contact faces and the lists of every element.
    mesh.contCount = static_cast<std::int32_t>(boundary.size());
    mesh.contElem.assign(mesh.contCount);
    mesh.elemFaces.assign(g.elemCount);
    std::vector<std::vector<std::array<double, 3>>> node_normals(static_cast<std::size_t>(g.nodeCount) + 1);
    for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
        const BoundaryFace& face = boundary[static_cast<std::size_t>(f - 1)];
        ContactFace& cf = mesh.contElem(f);
        cf.elem = face.elem;
        cf.face = face.type;
        // Types 3 to 5 of a wedge are its quadrilaterals, sized for 9 points; triangles get 7.
        cf.size_points(g.is_wedge(face.elem) && face.type > 2 ? 9 : 7);
        ElementContactList& list = mesh.elemFaces(face.elem);
        ++list.faceCount;
        list.faceContElem.vec().push_back(f);
        list.faceLocal.vec().push_back(face.type);
        for (std::int32_t n : face.nodes) {
            auto& normals = node_normals[static_cast<std::size_t>(n)];
            // Faces in one plane count once at a node, however many meet there. Otherwise two
            // triangles facing x and one facing y would give the direction (2, 1) instead of the
            // even (1, 1). The tolerance takes normals within about 4.5e-5 radians as the same.
            const bool known = std::any_of(normals.begin(), normals.end(),
                                           [&](const auto& m) { return dot(m, face.normal) > 1.0 - 1.0e-9; });
            if (!known)
                normals.push_back(face.normal);
        }
    }

    // Node codes and surface nodes.
    g.nodeCode.assign(g.nodeCount);
    g.surfIndex.assign(g.nodeCount);
    mesh.surfNode.clear();
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const auto& normals = node_normals[static_cast<std::size_t>(n)];
        const bool surface = !normals.empty();
        // The code is 65 for a surface corner, 1 for another surface node, 64 for an inner corner
        // and 0 for the rest.
        g.nodeCode(n) = static_cast<std::int8_t>((surface ? 1 : 0) + (n <= g.cornerCount ? 64 : 0));
        if (!surface)
            continue;
        std::array<double, 3> sum{};
        for (const auto& m : normals)
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += m[c];
        const std::array<double, 3> normal = unit(sum);
        SurfaceNode s;
        s.node = n;
        s.nx = static_cast<float>(normal[0]);
        s.ny = static_cast<float>(normal[1]);
        s.nz = static_cast<float>(normal[2]);
        mesh.surfNode.vec().push_back(s);
        // The size after the push is the 1-based place of the node just added; inner nodes skip
        // this and keep the value assigned at the start.
        g.surfIndex(n) = static_cast<std::int32_t>(mesh.surfNode.size());
    }
    mesh.surfCount = static_cast<std::int32_t>(mesh.surfNode.size());
}

Mesh3D channel_mesh(std::int32_t nx, std::int32_t ny, std::int32_t nz, const WedgeBlockShape& shape)
{
    Mesh3D mesh = mesh_of_block(make_wedge_block(nx, ny, nz, shape));
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k) {
        const Point3& p = mesh.grid.coord(k);
        std::int8_t code = 0;
        if (near(p.z, 0.0))
            code = 1;
        // The later tests overrule the earlier ones: a node where a side meets z = 0 gets 4 rather
        // than 1, and one where a side meets z = lz gets 10. Inner nodes keep 0, which also clears
        // what build_surface gave them.
        if (near(p.x, 0.0) || near(p.x, shape.lx) || near(p.y, 0.0) || near(p.y, shape.ly))
            code = 4;
        if (near(p.z, shape.lz))
            code = 10;
        mesh.grid.nodeCode(k) = static_cast<std::int8_t>(code + (k <= mesh.grid.cornerCount ? 64 : 0));
        auto& r = mesh.result(k);
        r.vx = r.vy = 0.0f;
        // Runs from -1 at x = y = 0 to -1.5 at the far corner, the same at each height.
        r.vz = static_cast<float>(-(1.0 + 0.3 * p.x / shape.lx + 0.2 * p.y / shape.ly));
        // Cycles through 200 to 1000 with the node number, so neighbouring numbers differ: node 4
        // gets 1000, node 5 gets 200.
        r.rateDivisor = static_cast<float>(200 * (1 + k % 5));
    }
    return mesh;
}

// Sets a tetrahedron on the top triangle of the wedge. Both elements name corners 4, 5 and 6, so
// build_surface drops that face from each and 5 + 4 - 2 = 7 contact faces remain.
Mesh3D wedge_and_tetrahedron()
{
    const ElementNodes w = reference_wedge();
    std::vector<Point3> points;
    for (int k = 1; k <= 6; ++k)
        points.push_back({w.node(k).x, w.node(k).y, w.node(k).z});
    // The apex goes in as node 7, ahead of the wedge's mid-side nodes, to keep the corners first;
    // wedge nodes 7 to 15 thereby become 8 to 16.
    points.push_back({0.0, 0.0, 2.0});
    for (int k = 7; k <= 15; ++k)
        points.push_back({w.node(k).x, w.node(k).y, w.node(k).z});
    // Midpoints between the top corners and the apex, added as nodes 17, 18 and 19 for corners 4,
    // 5 and 6. The tetrahedron lists them as 18, 17, 19 because it starts from corner 5.
    for (int k = 4; k <= 6; ++k)
        points.push_back({w.node(k).x / 2, w.node(k).y / 2, (w.node(k).z + 2.0) / 2});
    // Tetrahedron 5, 4, 6, apex: 5: 5-4 (wedge 14), 6: 4-6 (wedge 13), 7: 5-6
    // (wedge 15), 8: 5-apex, 9: 4-apex, 10: 6-apex.
    return mesh_of_solids(points, 7,
                          {{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {5, 4, 6, 7, 15, 14, 16, 18, 17, 19}});
}

}  // namespace testing_support
