// The exchange of one drawing pass with the pass solver through "solver.tmp".
//
// Input form (written here): the friction coefficient, the node, vertex-node and
// element counts, 108-byte node records, 1-based element records, one material
// and seven heat values; 188 + 108 N + 24 NE bytes.  Result form (written by
// the solver over it): the friction coefficient, the three counts, 140-byte
// node records and the stress and force totals of the pass; 36 + 140 N bytes.
#include "vardlen/pass_calculation.hpp"

#include "platform/binio.hpp"

#include <cassert>

namespace vardlen {

namespace {

constexpr const char* kSolverFile = "solver.tmp";

}  // namespace

int PassCalculation::WriteSolverInput(int i)
{
    assert(i >= 0 && i < kPassSlots);
    const PassMesh& mesh = workpieceMesh[i];
    platform::BinaryWriter w(kSolverFile, platform::OnError::flag);
    w.r8(friction[i]);
    w.i32(mesh.nodeCount);
    w.i32(mesh.vertexCount);
    w.i32(mesh.elementCount);
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        w.r8(n.x);
        w.r8(n.y);
        w.i32(n.code);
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
    w.i32(1);  // one material
    w.i32(currentMaterial.lawCode);
    for (const double v : currentMaterial.lawConstants)
        w.r8(v);
    for (const double v : currentMaterial.materialValues)
        w.r8(v);
    w.r8(currentMaterial.lastValue);
    w.r8(heatTransferCoefficient[i]);
    w.r8(heatParameterA[i]);
    w.r8(dieTemperature[i]);
    w.r8(heatParameterB[i]);
    w.r8(dieZoneStart[i]);
    w.r8(dieZoneEnd[i]);
    w.r8(wireTemperature[i]);
    if (!w.close()) {
        lastError = w.error();
        return 0;
    }
    lastError.clear();
    return 1;
}

int PassCalculation::ReadSolverOutput(int i)
{
    assert(i >= 0 && i < kPassSlots);
    PassMesh& mesh = workpieceMesh[i];
    platform::BinaryReader in(kSolverFile, platform::OnError::flag);
    const double read_friction = in.r8("the friction coefficient");
    const std::int32_t nn = in.i32("the node count");
    const std::int32_t nv = in.i32("the vertex count");
    const std::int32_t ne = in.i32("the element count");
    if (!in.ok()) {
        lastError = in.error();
        return 0;
    }
    // The result belongs to the mesh of the pass; a file of another length is
    // not a result (for instance the input form, left by a solver that stopped).
    if (nn != mesh.nodeCount || nv != mesh.vertexCount || ne != mesh.elementCount) {
        lastError = std::string(kSolverFile) + ": the result has " + std::to_string(nn) + " nodes, " +
                    std::to_string(nv) + " vertex nodes and " + std::to_string(ne) +
                    " elements, the mesh of pass " + std::to_string(i + 1) + " " +
                    std::to_string(mesh.nodeCount) + ", " + std::to_string(mesh.vertexCount) +
                    " and " + std::to_string(mesh.elementCount);
        return 0;
    }
    const std::uint64_t expected = 36ull + 140ull * static_cast<std::uint64_t>(nn);
    if (in.size() != expected) {
        lastError = std::string(kSolverFile) + ": " + std::to_string(in.size()) +
                    " bytes, but the result of " + std::to_string(nn) + " nodes has " +
                    std::to_string(expected);
        return 0;
    }

    friction[i] = read_friction;
    for (int k = 0; k < nn; ++k) {
        MeshNode& n = mesh.nodes[k];
        n.x = in.r8();
        n.y = in.r8();
        n.code = in.i32();
        n.strain = in.r8();
        n.vx = in.r8();
        n.vy = in.r8();
        n.S0 = in.r8();
        n.T = in.r8();
        n.r1 = in.r8();
        n.r2 = in.r8();
        n.r3 = in.r8();
        n.r4 = in.r8();
        n.H = in.r8();
        n.Ti = in.r8();
        n.Sx = in.r8();
        n.Sy = in.r8();
        n.Sxy = in.r8();
        n.Stg = in.r8();
    }
    drawingStress[i] = in.r8();
    drawingForce[i] = in.r8();
    assert(in.ok() && in.at_end());
    lastError.clear();
    return 1;
}

}  // namespace vardlen
