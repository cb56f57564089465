// The micro-scale grain model: one grain followed through the passes.
#include "vardlen/core/grain_model.hpp"

#include "platform/c_text.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/solver_file.hpp"

#include "exchange/iteration_log.hpp"
#include "exchange/mesh_file.hpp"
#include "exchange/viewer_file.hpp"
#include "platform/binio.hpp"

#include <algorithm>
#include <iterator>
#include <cassert>
#include <cmath>

namespace vardlen {

namespace {

constexpr const char* kGrainLog = "GrainPar.txt";

// The two materials and the heat values of the grain solution.
struct GrainMaterial {
    int law;
    double values[13];
};
constexpr GrainMaterial kGrainMaterials[2] = {
    {1, {430.0, 1.0, 0.0, 1.0, 0.03, 1.0, 0.0, 500.0, 7600.0, 60.0, 0.0, 0.0, 0.0}},
    {1, {3200.0, 1.0, 0.0, 1.0, 0.02, 1.0, 0.0, 500.0, 7600.0, 60.0, 0.0, 0.0, 0.0}},
};
constexpr double kGrainHeat[7] = {1000.0, 100.0, 20.0, 20.0, 0.0, 0.0, 0.0};

}  // namespace

int GrainModel::ReadGrainMesh()
{
    platform::BinaryReader in(meshPath, platform::OnError::flag);
    exchange::MeshFile file;
    if (!exchange::read_mesh_file(in, exchange::MeshLayout::grain, file)) {
        lastError = in.error();
        return 0;
    }
    grainMesh.LoadMeshFile(file);
    lastError.clear();
    return 1;
}

int GrainModel::MapSamplesToNodes()
{
    for (int j = 0; j < std::min(sampleCount, kMaxSamples); ++j) {
        double best = 1e10;
        sampleNode[j] = 0;
        for (int k = 0; k < grainMesh.nodeCount; ++k) {
            const double dx = grainMesh.nodes[k].x - sampleX[j];
            const double dy = grainMesh.nodes[k].y - sampleY[j];
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                sampleNode[j] = k;
            }
        }
    }
    return 1;
}

int GrainModel::UpdateGrainBox()
{
    boxMinX = boxMinY = 1e10;
    boxMaxX = boxMaxY = -1e10;
    for (int k = 0; k < grainMesh.nodeCount; ++k) {
        const MeshNode& n = grainMesh.nodes[k];
        boxMinX = std::min(boxMinX, n.x);
        boxMaxX = std::max(boxMaxX, n.x);
        boxMinY = std::min(boxMinY, n.y);
        boxMaxY = std::max(boxMaxY, n.y);
    }
    centreX = (boxMinX + boxMaxX) / 2.0;
    centreY = (boxMinY + boxMaxY) / 2.0;
    return 1;
}

int GrainModel::PlaceGrainMesh()
{
    UpdateGrainBox();
    const double w = boxMaxX - boxMinX;
    const double h = boxMaxY - boxMinY;
    if (!(w > 0.0) || !(h > 0.0)) {
        lastError = meshPath + ": the grain has no width or no height";
        return 0;
    }
    const double cx = (boxMinX + boxMaxX) / 2.0;
    const double cy = (boxMinY + boxMaxY) / 2.0;
    for (MeshNode& n : grainMesh.nodes) {
        n.x = targetX + grainSize * (n.x - cx) / w;
        n.y = targetY + grainSize * (n.y - cy) / h;
    }
    return 1;
}

int GrainModel::MeanGrainVelocity()
{
    double sx = 0.0, sy = 0.0;
    for (const MeshNode& n : grainMesh.nodes) {
        sx += n.vx;
        sy += n.vy;
    }
    const int count = std::max(grainMesh.nodeCount, 1);
    meanVx = sx / count;
    meanVy = sy / count;
    return 1;
}

int GrainModel::WriteGrainSolverInput()
{
    exchange::SolverInput input = SolverInputOf(headerValue, grainMesh, [](const MeshNode& n) { return n.code; });
    for (int k = 0; k < grainMesh.nodeCount; ++k)
        input.nodes[k].code = GrainSolverCode(grainMesh.nodes[k].code, k < grainMesh.vertexCount);
    for (const GrainMaterial& material : kGrainMaterials) {
        exchange::SolverMaterial m;
        m.law = material.law;
        std::copy(material.values, material.values + 7, m.c.begin());
        std::copy(material.values + 7, material.values + 13, m.d.begin());
        input.materials.push_back(m);
    }
    std::copy(std::begin(kGrainHeat), std::end(kGrainHeat), input.heat.begin());
    input.grain_value = timeStep;
    platform::BinaryWriter w(exchange::solver_file_name, platform::OnError::flag);
    exchange::write_solver_input(w, input);
    if (!w.close()) {
        lastError = w.error();
        return 0;
    }
    return 1;
}

int GrainModel::ReadGrainSolverOutput()
{
    // The grain keeps its place and its own strain, only its values change;
    // the two totals after the nodes are not used.
    std::vector<double> strain(grainMesh.nodes.size());
    for (std::size_t k = 0; k < strain.size(); ++k)
        strain[k] = grainMesh.nodes[k].strain;
    exchange::SolverResult result;
    lastError = ReadSolverResult(grainMesh, "the grain", true, result);
    if (!lastError.empty())
        return 0;
    for (std::size_t k = 0; k < strain.size(); ++k)
        grainMesh.nodes[k].strain = strain[k];
    headerValue = result.friction;
    return 1;
}

int GrainModel::GrainSolverCode(int code, bool vertex)
{
    if ((code & ~64) != 1)
        return code;
    return vertex ? 74 : 8;
}

std::string GrainModel::GrainViewerFileName(int k)
{
    switch (k) {
    case 50: case 75: case 100: case 125: case 150: case 175:
        return "vis_gr_" + std::to_string(k) + ".tmp";
    default:
        return "visual.tmp";
    }
}

int GrainModel::WriteGrainViewerFile(int k)
{
    const std::string name = GrainViewerFileName(k);
    const PassMesh& m = grainMesh;
    double s = boxMaxX - boxMinX;
    if (!(s > 0.0))
        s = 1.0;
    exchange::ViewerFileWriter out(name);
    if (!out.ok()) {
        lastError = name + ": cannot create the file";
        return 0;
    }
    // The grain for the viewer, then the same grain with the values of a tool
    // (not marked present: the viewer shows the grain alone).
    out.header(centreX, centreY, centreX, s, {1, 0, 0});
    const auto faces = [&] {
        for (int e = 0; e < m.elementCount; ++e) {
            const auto& ix = m.elements[e].nodeIndex;
            out.face({ix[0], ix[2], ix[1]});
        }
    };
    out.body(m.vertexCount, m.elementCount);
    for (int v = 0; v < m.vertexCount; ++v) {
        const MeshNode& n = m.nodes[v];
        const double triaxiality = n.Ti != 0.0 ? n.S0 / n.Ti : 0.0;
        out.vertex({(n.x - centreX) / s, (n.y - centreY) / s, 0.0, 1000.0 * n.vx, 1000.0 * n.vy,
                    n.Ti / (1000.0 * n.H + 1e-6), 1.7321 * n.Ti, n.T, 0.5773338721782807 * n.strain, n.h1, n.h2,
                    n.h3, n.h4, n.S0, n.Sx, n.Sy, triaxiality, 577.3338721782807 * n.H});
    }
    faces();
    out.body(m.vertexCount, m.elementCount);
    for (int v = 0; v < m.vertexCount; ++v) {
        const MeshNode& n = m.nodes[v];
        out.vertex({(n.x - centreX) / s, (n.y - centreY) / s, 0.0, 1000.0 * n.vx, 1000.0 * n.vy, 0.0,
                    1.7321 * n.Ti, n.T, 0.5773338721782807 * n.strain});
    }
    faces();
    if (!out.close()) {
        lastError = name + ": cannot write the file";
        return 0;
    }
    return 1;
}

int GrainModel::StartGrainLog()
{
    platform::CFile log = platform::open_text_for_writing(kGrainLog);
    if (!log || !platform::close_text(log)) {
        lastError = std::string(kGrainLog) + ": cannot create the file";
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- the grain steps of a pass

namespace {

// Why the grain solver stopped: its own text, or that it left none; and, when
// its log ("solver_1.log", written anew by every call) ends without its
// closing line, the iteration in which it stopped.
std::string grain_solver_stop(const std::string& stop)
{
    // call_library puts the child's text after ": ", and leaves no ": " when
    // there is none ("the grain solver ended with status 1").
    std::string why = stop;
    if (stop.find(": ") == std::string::npos)
        why += " without a message";
    const std::string log = exchange::iteration_log_name(0);
    exchange::IterationLogEnd end;
    std::string unread;
    if (exchange::read_iteration_log(log, end, unread) && !end.closed)
        why += " in its iteration " + std::to_string(end.iterations + 1) + " (" + log + ")";
    return why;
}

// The pass element that holds (x, y).  The scan of the locator stops at the
// nearest element by centroid that it finds, which need not hold the point
// although another does; then the first element that holds it.  A point
// outside the pass takes the scan's element.
int element_holding(const PassMesh& M, const PassMesh::ElementLocator& locator, double x, double y)
{
    const int e = locator.Find(x, y);
    if (e < 0 || M.ContainsPoint(e, x, y))
        return e;
    for (int k = 0; k < M.elementCount; ++k)
        if (M.ContainsPoint(k, x, y))
            return k;
    return e;
}

}  // namespace

int PassCalculation::RunGrainStep(int a)
{
    GrainModel& g = grainModel;
    PassMesh& M = workpieceMesh[a];
    const std::string pass = "Pass " + std::to_string(a + 1) + ": the grain model: ";

    double low = 10000.0, high = -10000.0;
    for (int v = 0; v < M.vertexCount; ++v) {
        low = std::min(low, M.nodes[v].y);
        high = std::max(high, M.nodes[v].y);
    }
    g.timeStep = (high - low) * 0.02 / passes[a].drawingSpeed;

    if (M.elementCount == 0 || !std::isfinite(g.timeStep) || !(g.timeStep > 0.0)) {
        lastError = pass + "the pass has no mesh or no drawing speed";
        return 0;
    }
    // A pass the grain does not reach keeps the record of the one it went through.
    if (!(g.centreY <= high))
        return 1;

    platform::CNumericLocale c_numbers;
    platform::CFile log = platform::open_text_for_writing(kGrainLog);
    if (!log) {
        lastError = pass + kGrainLog + ": cannot create the file";
        return 0;
    }

    const PassMesh::ElementLocator locator(M);
    int status = 1;
    for (int k = 1; g.centreY <= high; ++k) {
        // A failed step names itself and where the grain stood.
        const auto fail = [&](const std::string& why) {
            lastError = pass + "step " + std::to_string(k) + ", the grain centred at r " +
                        platform::c_number(g.centreX) + " mm, z " + platform::c_number(g.centreY) + " mm: " + why;
            status = 0;
        };
        if (k > GrainModel::kMaxSteps) {
            fail("the grain is still in the pass after " + std::to_string(GrainModel::kMaxSteps) + " steps");
            break;
        }
        // The pass solution at every grain node, from the pass element that
        // holds the node (or the nearest one): a grain may span several
        // elements of the pass.
        bool inside = true;
        for (MeshNode& n : g.grainMesh.nodes) {
            const int e = element_holding(M, locator, n.x, n.y);
            if (e < 0) {
                inside = false;
                break;
            }
            const PointValues p = M.InterpolateQuadratic(e, n.x, n.y);
            n.vx = p.vx;
            n.vy = p.vy;
            n.T = p.T;
            n.Ti = p.Ti;
            n.S0 = p.S0;
            n.H = p.H;
        }
        if (!inside) {
            fail("the grain has left the velocity field of the pass");
            break;
        }
        g.MeanGrainVelocity();
        if (!g.WriteGrainSolverInput()) {
            fail(g.lastError);
            break;
        }
        const std::int32_t step = k;
        if (const std::string stop = call_library("the grain solver", [&] { library_entries().grainSolver(step); });
            !stop.empty()) {
            fail(grain_solver_stop(stop));
            break;
        }
        if (!g.ReadGrainSolverOutput()) {
            fail(g.lastError);
            break;
        }

        // The grain moves on with its solved velocities and adds the step's
        // strain rates, all four, to its history.
        for (MeshNode& n : g.grainMesh.nodes) {
            n.x += g.timeStep * n.vx;
            n.y += g.timeStep * n.vy;
            n.h1 += g.timeStep * n.r1;
            n.h2 += g.timeStep * n.r2;
            n.h3 += g.timeStep * n.r3;
            n.h4 += g.timeStep * n.r4;
            n.strain += g.timeStep * n.H;
        }
        g.UpdateGrainBox();
        const int sweeps = g.grainMesh.RelaxMesh();

        std::fprintf(log.get(), "%f %f ", g.centreX, g.centreY);
        std::fprintf(log.get(), "%d ", sweeps);
        for (int j = 0; j < std::min(g.sampleCount, GrainModel::kMaxSamples); ++j) {
            const MeshNode& n = g.grainMesh.nodes[g.sampleNode[j]];
            g.sampleH[j] = n.H;
            g.sampleS0[j] = n.S0;
            g.sampleStrain[j] = n.strain;
            std::fprintf(log.get(), "%f %f %f ", g.sampleH[j], g.sampleS0[j], g.sampleStrain[j]);
        }
        std::fprintf(log.get(), "%f\n", g.timeStep);

        if (!g.WriteGrainViewerFile(k)) {
            fail(g.lastError);
            break;
        }
    }
    if (!platform::close_text(log) && status) {
        lastError = pass + kGrainLog + ": cannot write the file";
        status = 0;
    }
    return status;
}

}  // namespace vardlen
