// Small 3D models for the tests of the solid element routines, from the mesh
// fixtures: one element (its nodes numbered 1..m in local order), a wedge with
// a tetrahedron on its top face; contact faces with constant point values,
// surface nodes.
#pragma once

#include "kalvix/model/mesh3d.hpp"
#include "support/element_problems.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"

#include <cstdint>
#include <vector>

namespace solid_fixtures {

using kalvix::model::Mesh3D;
using testing_support::ElementNodes;

// Relative accuracy of the integration rules, which hold seven digits.
inline constexpr double rule_digits = 2e-7;

// The model as the element routines of these tests see it: the mesh
// fixture's grid and node results, but every node code 0 and no surface data,
// so that each test adds the codes and contact faces it studies.
inline Mesh3D bare(Mesh3D mesh)
{
    for (auto& code : mesh.grid.nodeCode)
        code = 0;
    for (auto& s : mesh.grid.surfIndex)
        s = 0;
    mesh.surfNode.clear();
    mesh.surfCount = 0;
    mesh.contElem.clear();
    mesh.contCount = 0;
    for (auto& list : mesh.elemFaces)
        list = {};
    return mesh;
}

// One element, wedge (15 nodes) or tetrahedron (10), node k at local position k.
inline Mesh3D single_element(const ElementNodes& n) { return bare(testing_support::single_element_mesh(n)); }

// The wedge with a tetrahedron on its top face of the mesh fixtures, bare.
inline Mesh3D wedge_and_tetrahedron() { return bare(testing_support::wedge_and_tetrahedron()); }

// Sets the velocities of every node from a field v(x, y, z).
template <class Field>
void set_velocities(Mesh3D& mesh, Field v)
{
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k) {
        const auto& p = mesh.grid.coord(k);
        const auto [vx, vy, vz] = v(p.x, p.y, p.z);
        mesh.result(k).vx = static_cast<float>(vx);
        mesh.result(k).vy = static_cast<float>(vy);
        mesh.result(k).vz = static_cast<float>(vz);
    }
}

// Makes node k a surface node with the given record (node number filled in).
inline kalvix::model::SurfaceNode& make_surface_node(Mesh3D& mesh, std::int32_t k)
{
    if (mesh.grid.surfIndex(k) == 0) {
        mesh.surfNode.resize(mesh.surfNode.size() + 1);
        mesh.surfCount = static_cast<std::int32_t>(mesh.surfNode.size());
        mesh.grid.surfIndex(k) = mesh.surfCount;
        mesh.surfNode(mesh.surfCount).node = k;
    }
    return mesh.surfNode(mesh.grid.surfIndex(k));
}

// Constant values at every point of a contact face.
struct FacePoints {
    float area_factor = 1.0f;
    float normal_z = 0.0f;
    float normal_stress = 0.0f;
};

// Adds a contact face of the given type to element e.
inline void add_contact_face(Mesh3D& mesh, std::int32_t e, std::int8_t type, std::int8_t points,
                             const FacePoints& values)
{
    kalvix::model::ContactFace face;
    face.elem = e;
    face.face = type;
    face.size_points(points);
    for (std::int32_t q = 1; q <= points; ++q) {
        face.ptMeasure(q) = values.area_factor;
        face.ptFrame(3)(q) = values.normal_z;
        face.ptWork(q) = values.normal_stress;
    }
    mesh.contElem.vec().push_back(face);
    mesh.contCount = static_cast<std::int32_t>(mesh.contElem.size());
    auto& list = mesh.elemFaces(e);
    list.faceCount = static_cast<std::int8_t>(list.faceCount + 1);
    list.faceContElem.vec().push_back(mesh.contCount);
    list.faceLocal.vec().push_back(type);
}

using testing_support::mises_task;

}  // namespace solid_fixtures
