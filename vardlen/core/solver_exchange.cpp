// The exchange of one drawing pass with the pass solver through "solver.tmp":
// the input form written from the workpiece mesh, the material and the heat
// values of the pass; the result form read back into the mesh and the pass
// totals.
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/solver_file.hpp"

#include <algorithm>
#include <cassert>

namespace vardlen {

// Carries one pass out to the solver and back through a single file name, so the solver has to run
// between WriteSolverInput and ReadSolverOutput. Going out, the mesh becomes node and element
// records, to which the pass adds its material and heat values. Coming back, the result goes into
// the same mesh, whose counts must not have changed meanwhile, and its totals go into the pass.
// ReadIterationLog takes the iteration figures from a separate log. The members return 1, or 0
// with the reason in lastError.
exchange::SolverInput SolverInputOf(double first, const PassMesh& mesh,
                                    const std::function<int(const MeshNode&)>& code_of)
{
    exchange::SolverInput input;
    input.friction = first;
    input.vertex_count = mesh.vertexCount;
    input.nodes.reserve(static_cast<std::size_t>(mesh.nodeCount));
    for (int k = 0; k < mesh.nodeCount; ++k) {
        const MeshNode& n = mesh.nodes[k];
        input.nodes.push_back({n.x, n.y, code_of(n), n.strain, n.vx, n.vy, n.S0, n.T, {n.h1, n.h2, n.h3, n.h4}, n.H,
                               n.Ti});
    }
    input.elements.reserve(static_cast<std::size_t>(mesh.elementCount));
    for (int e = 0; e < mesh.elementCount; ++e) {
        std::array<std::int32_t, 6> numbers;
        // The mesh counts nodes from 0 and the file from 1: indices 0, 4, 9 go out as 1, 5, 10.
        for (int m = 0; m < 6; ++m)
            numbers[m] = mesh.elements[e].nodeIndex[m] + 1;
        input.elements.push_back(numbers);
    }
    return input;
}

// Everything is read and compared before the first assignment, so a failure leaves both `mesh` and
// `result` as they were.
std::string ReadSolverResult(PassMesh& mesh, const std::string& owner, bool keepPlace,
                             exchange::SolverResult& result)
{
    platform::BinaryReader in(exchange::solver_file_name, platform::OnError::flag);
    exchange::SolverResult read;
    if (!exchange::read_solver_result(in, read))
        return in.error();
    // The result belongs to the mesh.
    const auto nn = static_cast<int>(read.nodes.size());
    // Equal node counts also keep the copy loop below within mesh.nodes. Only the number of
    // elements is compared; the mesh keeps its own connectivity.
    if (nn != mesh.nodeCount || read.vertex_count != mesh.vertexCount || read.element_count != mesh.elementCount)
        return std::string(exchange::solver_file_name) + ": the result has " + std::to_string(nn) + " nodes, " +
               std::to_string(read.vertex_count) + " vertex nodes and " + std::to_string(read.element_count) +
               " elements, " + owner + " " + std::to_string(mesh.nodeCount) + ", " +
               std::to_string(mesh.vertexCount) + " and " + std::to_string(mesh.elementCount);

    for (int k = 0; k < nn; ++k) {
        const exchange::SolverResultNode& r = read.nodes[k];
        MeshNode& n = mesh.nodes[k];
        if (!keepPlace) {
            n.x = r.x;
            n.y = r.y;
            n.code = r.code;
        }
        n.strain = r.def;
        n.vx = r.vx;
        n.vy = r.vy;
        n.S0 = r.s0;
        n.T = r.temp;
        // These four go to r1 to r4; h1 to h4, which the input form sent, keep their values.
        n.r1 = r.ex;
        n.r2 = r.ey;
        n.r3 = r.exy;
        n.r4 = r.et;
        n.H = r.h;
        n.Ti = r.ti;
        n.Sx = r.sx;
        n.Sy = r.sy;
        n.Sxy = r.sxy;
        n.Stg = r.stg;
    }
    result = std::move(read);
    return {};
}

int PassCalculation::WriteSolverInput(int i)
{
    assert(i >= 0 && i < kPassSlots);
    const PassData& p = passes[i];
    exchange::SolverInput input = SolverInputOf(p.friction, workpieceMesh[i], [](const MeshNode& n) { return n.code; });
    exchange::SolverMaterial material;
    material.law = currentMaterial.lawCode;
    material.c = currentMaterial.lawConstants;
    // The five material values fill d[0] to d[4], and lastValue takes d[5].
    std::copy(currentMaterial.materialValues.begin(), currentMaterial.materialValues.end(), material.d.begin());
    material.d[5] = currentMaterial.lastValue;
    input.materials = {material};
    // The list is positional: the order of these seven values must stay as it is.
    input.heat = {p.heatTransferCoefficient, p.heatParameterA, p.dieTemperature, p.heatParameterB,
                  p.dieZoneStart,            p.dieZoneEnd,     p.wireTemperature};

    platform::BinaryWriter w(exchange::solver_file_name, platform::OnError::flag);
    exchange::write_solver_input(w, input);
    // The writer only flags errors, so this one check covers the whole output.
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
    exchange::SolverResult result;
    // An empty text means success, so this assignment also clears an earlier error.
    lastError = ReadSolverResult(workpieceMesh[i], "the mesh of pass " + std::to_string(i + 1), false, result);
    if (!lastError.empty())
        return 0;
    // The solver's friction replaces the one sent, so the next WriteSolverInput for this pass
    // starts from it.
    passes[i].friction = result.friction;
    results[i].drawingStress = result.draw_stress;
    results[i].drawingForce = result.draw_force;
    return 1;
}

int PassCalculation::ReadIterationLog(int i)
{
    assert(i >= 0 && i < kPassSlots);
    PassResults& r = results[i];
    // Reset before reading, so that a log that cannot be read leaves no figures of an earlier run.
    r.iterations = 0;
    r.lastMeasures = {};
    r.openMeasures.clear();
    r.updated = true;
    r.volumeDifference = kNoFigure;
    exchange::IterationLogEnd end;
    if (!exchange::read_iteration_log(exchange::iteration_log_name(i), end, lastError))
        return 0;
    r.iterations = end.iterations;
    r.lastMeasures = end.last;
    r.openMeasures = exchange::open_measures(end.last);
    r.updated = end.updated;
    r.volumeDifference = end.volumeDifference;
    lastError.clear();
    return 1;
}

}  // namespace vardlen
