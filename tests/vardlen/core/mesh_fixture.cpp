/*
 * Builds small triangle meshes for tests and replaces the contour mesher and pass solver with
 * functions that write prepared results. A UseCannedLibraries object points the library table at
 * RINVOLA and TOLVEX, which answer through files in the working directory. The settings and
 * recordings of both are static, so they outlast a test; the constructor resets many of them, and
 * a test must therefore change those settings after creating the object.
 */
#include "mesh_fixture.hpp"

#include "exchange/mesh_file.hpp"
#include "platform/binio.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace vardlen_test {

void MeshFixture::write_gr2d(const std::string& path) const
{
    exchange::MeshFile file;
    file.vertex_count = vertexCount;
    for (std::size_t k = 0; k < nodes.size(); ++k)
        file.nodes.push_back({nodes[k][0], nodes[k][1], kinds[k]});
    for (const auto& e : elements)
        file.elements.push_back(e);
    platform::BinaryWriter w(path);
    exchange::write_mesh_file(w, exchange::MeshLayout::mesher, file);
    w.close();
}

void MeshFixture::load_into(vardlen::PassMesh& mesh) const
{
    // Clearing comes first because the elements and nodes below are appended to the mesh's own
    // lists.
    mesh.ClearMesh();
    mesh.elementCount = static_cast<int>(elements.size());
    mesh.nodeCount = static_cast<int>(nodes.size());
    mesh.vertexCount = vertexCount;
    for (const auto& e : elements) {
        vardlen::MeshElement m;
        m.nodeIndex = e;
        mesh.elements.push_back(m);
    }
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        vardlen::MeshNode n;
        n.x = nodes[k][0];
        n.y = nodes[k][1];
        n.code = kinds[k];
        mesh.nodes.push_back(n);
    }
    // Comes last, when the node coordinates and counts are in place.
    mesh.UpdateMeshExtents();
}

// Needs nx and ny of at least 1, since both divide. For one cell the vertices are 0 to 3 and the
// elements {0, 1, 3, 4, 5, 6} and {0, 3, 2, 7, 4, 8}; both use node 4, the middle of the diagonal.
MeshFixture rectangle_mesh(double x0, double x1, double y0, double y1, int nx, int ny)
{
    MeshFixture m;
    const auto vertex = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            m.nodes.push_back({x0 + (x1 - x0) * i / nx, y0 + (y1 - y0) * j / ny});
    // Counted before any mid-side node is appended, which keeps the vertices first in the
    // numbering.
    m.vertexCount = static_cast<int>(m.nodes.size());
    m.kinds.assign(m.nodes.size(), 64);

    std::map<std::pair<int, int>, int> mids;
    const auto mid = [&](int a, int b) {
        // Ordering the ends makes edge a-b and edge b-a one key, so neighbouring triangles share a
        // mid-side node instead of each getting its own.
        const auto key = std::minmax(a, b);
        const auto found = mids.find(key);
        if (found != mids.end())
            return found->second;
        const int id = static_cast<int>(m.nodes.size());
        m.nodes.push_back({(m.nodes[a][0] + m.nodes[b][0]) / 2, (m.nodes[a][1] + m.nodes[b][1]) / 2});
        m.kinds.push_back(0);
        mids.emplace(key, id);
        return id;
    };
    const auto triangle = [&](int c0, int c1, int c2) {
        // Braced values are evaluated left to right, so new mid-side nodes are numbered in the
        // order 0-2, 0-1, 1-2.
        m.elements.push_back({c0, c1, c2, mid(c0, c2), mid(c0, c1), mid(c1, c2)});
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            triangle(a, b, c);
            triangle(a, c, d);
        }
    return m;
}

void Bytes::write(const std::string& path) const
{
    std::ofstream(path, std::ios::binary).write(s_.data(), static_cast<std::streamsize>(s_.size()));
}

std::int32_t i32_at(const std::string& bytes, std::size_t offset)
{
    std::int32_t v;
    // Copying the bytes allows an offset that is not aligned; four bytes must remain from there
    // on.
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

double r8_at(const std::string& bytes, std::size_t offset)
{
    double v;
    std::memcpy(&v, bytes.data() + offset, 8);
    return v;
}

std::int32_t CannedMesher::RINVOLA(std::int32_t& count)
{
    ++calls;
    divisions = count;
    contour_was_there = std::filesystem::exists("cont.tmp");
    // Checked after the call is recorded, so a run that leaves no mesh still counts; the return
    // value is 0 either way.
    if (write_nothing)
        return 0;
    if (!canned_bytes.empty())
        std::ofstream("gr2d.tmp", std::ios::binary).write(canned_bytes.data(),
                                                         static_cast<std::streamsize>(canned_bytes.size()));
    else
        canned_mesh.write_gr2d("gr2d.tmp");
    return 0;
}

exchange::SolverInput read_solver_input(const std::string& path)
{
    platform::BinaryReader in(path, platform::OnError::flag);
    exchange::SolverInput input;
    if (!exchange::read_solver_input(in, false, input))
        throw std::runtime_error(in.error());
    // Leftover bytes mean that the file has another layout, even if every field could be read.
    if (!in.at_end())
        throw std::runtime_error(path + ": bytes left after the heat values");
    return input;
}

std::array<double, 18> CannedSolver::result_of(const exchange::SolverInputNode& n, int k)
{
    // Starting at 1 keeps the scaled values of node 0 from being zero; node 2 has s = 3 and gets
    // 6, 9 and -30 in places 4 to 6.
    const double s = 1.0 + k;
    return {n.x, n.y, static_cast<double>(n.code), n.def + 0.5, 2.0 * s, 3.0 * s, -10.0 * s, n.temp + 1.0,
            0.1 * s, -0.2 * s, 0.05 * s, 0.1 * s, 0.3 * s, 50.0 + s, -20.0 * s, 30.0 * s, 5.0 * s, -7.0 * s};
}

std::int32_t CannedSolver::TOLVEX(const std::int32_t& pass_index)
{
    ++calls;
    pass = pass_index;
    // The input must be read before the writer below opens the same file name for the result.
    last_input = read_solver_input(exchange::solver_file_name);
    exchange::SolverResult r;
    r.friction = last_input.friction;
    r.vertex_count = last_input.vertex_count;
    r.element_count = static_cast<std::int32_t>(last_input.elements.size());
    for (std::size_t k = 0; k < last_input.nodes.size(); ++k) {
        const auto v = result(last_input.nodes[k], static_cast<int>(k));
        r.nodes.push_back({v[0], v[1], static_cast<std::int32_t>(v[2]), v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                           v[11], v[12], v[13], v[14], v[15], v[16], v[17]});
    }
    r.draw_stress = kStress;
    r.draw_force = kForce;
    platform::BinaryWriter w(exchange::solver_file_name);
    exchange::write_solver_result(w, r);
    w.close();

    std::ofstream log(exchange::iteration_log_name(pass_index));
    log << exchange::iteration_log_header() << "\n";
    for (int k = 1; k <= iterations; ++k)
        log << exchange::iteration_log_line(k, measures) << "\n";
    log << exchange::iteration_log_closing() << "\n";
    exchange::VolumeBalance balance;
    balance.largestDifference = volumeDifference;
    log << " " << exchange::iteration_log_volume_note(balance) << "\n";
    return 0;
}

// The table is copied before the body overwrites it, so the destructor can put back every entry.
UseCannedLibraries::UseCannedLibraries() : saved_(vardlen::library_entries())
{
    vardlen::library_entries().mesher = &CannedMesher::RINVOLA;
    vardlen::library_entries().gradedMesher = &CannedMesher::RINVOLA;
    vardlen::library_entries().solver = &CannedSolver::TOLVEX;
    vardlen::library_entries().inChildProcess = false;  // the stand-ins count their calls
    CannedMesher::calls = 0;
    CannedMesher::write_nothing = false;
    CannedMesher::canned_bytes.clear();
    CannedSolver::calls = 0;
    CannedSolver::result = &CannedSolver::result_of;
    CannedSolver::measures = {};
    CannedSolver::iterations = 16;
    CannedSolver::volumeDifference = 0.05;
}

UseCannedLibraries::~UseCannedLibraries() { vardlen::library_entries() = saved_; }

// The stride must divide the point count for the polygon to close: 8 points at stride 2 give 0, 2,
// 4, 6 and back to 0. The area is positive when the points run counter-clockwise with the radius
// to the right and the axis upward, and 0 for no points.
double polygon_area(const vardlen::ContourPointSet& c, int stride)
{
    double twice = 0.0;
    for (int k = 0; k < c.pointCount; k += stride) {
        const int next = (k + stride) % c.pointCount;
        twice += c.radialCoords[k] * c.axialCoords[next] - c.radialCoords[next] * c.axialCoords[k];
    }
    return 0.5 * twice;
}

}  // namespace vardlen_test
