// The exchange of one drawing pass with the pass solver through "solver.tmp".
//
// Input form (written here): the friction coefficient, the node, vertex-node and
// element counts, 108-byte node records, 1-based element records, one material
// and seven heat values; 188 + 108 N + 24 NE bytes.  Result form (written by
// the solver over it): the friction coefficient, the three counts, 140-byte
// node records and the stress and force totals of the pass; 36 + 140 N bytes.
#include "vardlen/pass_calculation.hpp"
#include "vardlen/solver_file.hpp"

#include <cassert>

namespace vardlen {

std::string ReadSolverResult(platform::BinaryReader& in, PassMesh& mesh, const std::string& owner,
                             bool keepPlace, double& first)
{
    const double read_first = in.r8("the first value");
    const std::int32_t nn = in.i32("the node count");
    const std::int32_t nv = in.i32("the vertex count");
    const std::int32_t ne = in.i32("the element count");
    if (!in.ok())
        return in.error();
    // The result belongs to the mesh; a file of another length is not a result
    // (for instance the input form, left by a solver that stopped).
    if (nn != mesh.nodeCount || nv != mesh.vertexCount || ne != mesh.elementCount)
        return std::string(kSolverFile) + ": the result has " + std::to_string(nn) + " nodes, " +
               std::to_string(nv) + " vertex nodes and " + std::to_string(ne) + " elements, " + owner +
               " " + std::to_string(mesh.nodeCount) + ", " + std::to_string(mesh.vertexCount) + " and " +
               std::to_string(mesh.elementCount);
    const std::uint64_t expected = 36ull + 140ull * static_cast<std::uint64_t>(nn);
    if (in.size() != expected)
        return std::string(kSolverFile) + ": " + std::to_string(in.size()) +
               " bytes, but the result of " + std::to_string(nn) + " nodes has " + std::to_string(expected);

    first = read_first;
    for (int k = 0; k < nn; ++k) {
        MeshNode& n = mesh.nodes[k];
        if (keepPlace) {
            in.skip(20);
        } else {
            n.x = in.r8();
            n.y = in.r8();
            n.code = in.i32();
        }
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
    assert(in.ok());
    return {};
}

int PassCalculation::WriteSolverInput(int i)
{
    assert(i >= 0 && i < kPassSlots);
    const PassMesh& mesh = workpieceMesh[i];
    platform::BinaryWriter w(kSolverFile, platform::OnError::flag);
    WriteSolverMesh(w, friction[i], mesh, [](const MeshNode& n) { return n.code; });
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
    lastError = ReadSolverResult(in, mesh, "the mesh of pass " + std::to_string(i + 1), false, friction[i]);
    if (!lastError.empty())
        return 0;
    drawingStress[i] = in.r8();
    drawingForce[i] = in.r8();
    assert(in.ok() && in.at_end());
    lastError.clear();
    return 1;
}

}  // namespace vardlen
