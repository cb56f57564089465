// The mesh part of "solver.tmp", shared by the pass and the grain exchange.
//
// Both forms start with one real (the friction coefficient of a pass, the
// header value of a grain step), the node, vertex-node and element counts and
// the node and element records; they differ only in what follows.  The result
// form the solver writes back has the same start, with 140-byte node records.
#pragma once

#include "vardlen/pass_mesh.hpp"

#include "platform/binio.hpp"

#include <string>

namespace vardlen {

inline constexpr const char* kSolverFile = "solver.tmp";

// Writes the leading real, the counts, the node records with the code that
// `code_of` gives each node, and the 1-based element records.
template <class CodeOf>
void WriteSolverMesh(platform::BinaryWriter& w, double first, const PassMesh& mesh, CodeOf code_of)
{
    w.r8(first);
    w.i32(mesh.nodeCount);
    w.i32(mesh.vertexCount);
    w.i32(mesh.elementCount);
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        w.r8(n.x);
        w.r8(n.y);
        w.i32(code_of(n));
        w.r8(n.strain);
        w.r8(n.vx);
        w.r8(n.vy);
        w.r8(n.S0);
        w.r8(n.T);
        w.r8(n.h1);
        w.r8(n.h2);
        w.r8(n.h3);
        w.r8(n.h4);
        w.r8(n.H);
        w.r8(n.Ti);
    }
    for (int e = 0; e < mesh.elementCount; ++e)
        for (const int node : mesh.elements[e].nodeIndex)
            w.i32(node + 1);
}

// Reads the result form up to its two pass totals into `mesh`: the leading
// real into `first`, then, when the counts match the mesh and the file has
// exactly the length of its result (36 + 140 N bytes), every node record (the
// coordinates and codes too unless `keepPlace`).  Returns an empty text, or
// what was wrong, with nothing changed; `owner` names the mesh in messages.
std::string ReadSolverResult(platform::BinaryReader& in, PassMesh& mesh, const std::string& owner,
                             bool keepPlace, double& first);

}  // namespace vardlen
