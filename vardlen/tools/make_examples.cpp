// Writes the example files of the drawing application into EXAMPLES_DIR:
//
//   vardlen_make_examples EXAMPLES_DIR
//
//   wire-5-pass.mvp  a copper wire drawn from 5 mm to 3 mm in five passes
//   wire-20-pass.mvp the same wire drawn from 5 mm to 1.743 mm in twenty
//                    passes of 10 % area reduction each
//   tube-3-pass.mvp  an aluminium tube 20 x 16 mm drawn to 15 mm in three
//                    passes (its inner diameter, 16 mm, goes with --d0)
//   gr2d.grd         the grain mesh of the micro-scale model: the square
//                    0..100 x 0..100 meshed by the contour mesher, 0-based
//
// The routes are typed into the dialog's values and saved as "Save" does
// (take-over, then the route document), with EXAMPLES_DIR/material.reo as the
// material database.  Works in a scratch directory of its own.
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "exchange/mesh_file.hpp"
#include "platform/binio.hpp"

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace vardlen;

namespace {

constexpr int kGrainDivisions = 24;

struct Route {
    const char* file;
    int material;  // 0-based, order of material.reo
    double D0;
    double d0;
    std::initializer_list<double> D1;
    double L2, alf, V1, ftr;
};

bool save_route(const Route& r, const fs::path& examples)
{
    const auto calculation = std::make_unique<PassCalculation>();
    PassCalculation& calc = *calculation;
    DrawingDialogData d;
    d.valueD0 = r.D0;
    d.valued0 = r.d0;
    int row = 0;
    for (const double D1 : r.D1) {
        d.passD1[row] = D1;
        d.passL2[row] = r.L2;
        d.passAlf[row] = r.alf;
        d.passV1[row] = r.V1;
        d.passFtr[row] = r.ftr;
        ++row;
    }
    calc.materialIndex = r.material;
    HeadlessWindow window;
    TransferDialogData(calc, d, window);
    if (!calc.currentMaterial.lastError.empty()) {
        std::fprintf(stderr, "vardlen_make_examples: %s\n", calc.currentMaterial.lastError.c_str());
        return false;
    }
    calc.materialName = calc.currentMaterial.name;
    calc.documentPath = (examples / r.file).string();
    if (!calc.WriteDocument()) {
        std::fprintf(stderr, "vardlen_make_examples: %s\n", calc.lastError.c_str());
        return false;
    }
    std::printf("%s: %d passes, %s\n", calc.documentPath.c_str(), calc.passCount, calc.currentMaterial.name.c_str());
    return true;
}

// The square 0..100 x 0..100, counter-clockwise, each side in `segments`
// quadratic segments.
ContourPointSet square_contour(int segments)
{
    const int per_side = 2 * segments;
    ContourPointSet c(4 * per_side);
    c.segmentCount = 2 * segments;
    const double corner[5][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    int k = 0;
    for (int side = 0; side < 4; ++side)
        for (int j = 0; j < per_side; ++j) {
            const double t = static_cast<double>(j) / per_side;
            c.radialCoords[k] = corner[side][0] + t * (corner[side + 1][0] - corner[side][0]);
            c.axialCoords[k] = corner[side][1] + t * (corner[side + 1][1] - corner[side][1]);
            ++k;
        }
    return c;
}

bool write_grain_mesh(const fs::path& file)
{
    ContourPointSet square = square_contour(2);
    if (!square.WriteMeshContour()) {
        std::fprintf(stderr, "vardlen_make_examples: %s\n", square.lastError.c_str());
        return false;
    }
    // A coarser division than that of the passes: a grain of a few hundred
    // nodes.
    std::int32_t divisions = kGrainDivisions;
    library_entries().mesher(divisions);
    PassMesh mesh;
    const int read = mesh.ReadMeshFile("gr2d.tmp");
    fs::remove("gr2d.tmp");
    fs::remove("cont.tmp");
    if (!read) {
        std::fprintf(stderr, "vardlen_make_examples: %s\n", mesh.lastError.c_str());
        return false;
    }
    mesh.ClassifyNodes();

    exchange::MeshFile grain;
    grain.vertex_count = mesh.vertexCount;
    for (const MeshNode& n : mesh.nodes)
        grain.nodes.push_back({n.x, n.y, n.code});
    for (const MeshElement& e : mesh.elements)
        grain.elements.push_back(e.nodeIndex);
    platform::BinaryWriter w(file.string(), platform::OnError::flag);
    exchange::write_mesh_file(w, exchange::MeshLayout::grain, grain);
    if (!w.close()) {
        std::fprintf(stderr, "vardlen_make_examples: %s\n", w.error().c_str());
        return false;
    }
    std::printf("%s: %d elements, %d nodes, %d vertex nodes\n", file.string().c_str(), mesh.elementCount,
                mesh.nodeCount, mesh.vertexCount);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: vardlen_make_examples EXAMPLES_DIR\n", stderr);
        return 2;
    }
    const fs::path examples = fs::absolute(argv[1]);
    const fs::path scratch = fs::temp_directory_path() / ("vardlen-examples-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    fs::copy_file(examples / "material.reo", scratch / "material.reo");
    fs::current_path(scratch);

    const Route wire{"wire-5-pass.mvp", 1, 5.0, 0.0, {4.5, 4.05, 3.65, 3.3, 3.0}, 1.0, 6.0, 1.0, 0.05};
    // Each pass takes 10 % of the cross-section: D1 = 5 x 0.9^(k/2), in
    // micrometres.
    const Route wire20{"wire-20-pass.mvp", 1, 5.0, 0.0,
                       {4.743, 4.5, 4.269, 4.05, 3.842, 3.645, 3.458, 3.281, 3.112, 2.952,
                        2.801, 2.657, 2.521, 2.391, 2.269, 2.152, 2.042, 1.937, 1.838, 1.743},
                       1.0, 6.0, 1.0, 0.05};
    const Route tube{"tube-3-pass.mvp", 2, 20.0, 16.0, {18.0, 16.5, 15.0}, 2.0, 8.0, 1.0, 0.05};
    const bool ok = save_route(wire, examples) && save_route(wire20, examples) && save_route(tube, examples) &&
                    write_grain_mesh(examples / "gr2d.grd");

    fs::current_path(examples);
    fs::remove_all(scratch);
    return ok ? 0 : 1;
}
