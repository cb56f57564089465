// Small meshes of 6-node triangles written by hand for the pass-mesh tests, in
// the node numbering of the pass meshes (vertex nodes first; element nodes:
// corners 0..2 counter-clockwise, then the mid-side nodes of the edges 0-2, 0-1
// and 1-2), with stand-ins for the contour mesher and the pass solver.
#pragma once

#include "vardlen/core/contour.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/pass_mesh.hpp"

#include "exchange/iteration_log.hpp"
#include "exchange/solver_file.hpp"
#include "support/drawing_zone.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vardlen_test {

struct MeshFixture {
    std::vector<std::array<int, 6>> elements;  // 0-based
    std::vector<std::array<double, 2>> nodes;
    std::vector<int> kinds;                    // kind value of each node in "gr2d.tmp"
    int vertexCount = 0;

    // Writes the mesh in the layout of "gr2d.tmp" (1-based node numbers).
    void write_gr2d(const std::string& path) const;
    // Puts the mesh into `mesh` as GeneratePassMesh would.
    void load_into(vardlen::PassMesh& mesh) const;
};

// The rectangle [x0, x1] x [y0, y1] in nx by ny cells, each cut along the
// diagonal from its lower-left to its upper-right corner.
MeshFixture rectangle_mesh(double x0, double x1, double y0, double y1, int nx, int ny);

// Raw little-endian values for hand-made files.
class Bytes {
public:
    Bytes& i32(std::int32_t v) { return put(&v, 4); }
    Bytes& r8(double v) { return put(&v, 8); }
    const std::string& str() const { return s_; }
    void write(const std::string& path) const;

private:
    Bytes& put(const void* p, std::size_t n)
    {
        s_.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string s_;
};

// Values at a byte offset of a file's contents.
std::int32_t i32_at(const std::string& bytes, std::size_t offset);
double r8_at(const std::string& bytes, std::size_t offset);

// Stand-in for the contour mesher: checks that "cont.tmp" exists, records the
// division count and writes `canned_mesh` to "gr2d.tmp" (nothing when
// write_nothing is set).
struct CannedMesher {
    static inline MeshFixture canned_mesh;
    static inline std::string canned_bytes;  // written instead of canned_mesh when not empty
    static inline bool write_nothing = false;
    static inline int calls = 0;
    static inline int divisions = 0;
    static inline bool contour_was_there = false;
    static std::int32_t RINVOLA(std::int32_t& count);
};

// The input form of "solver.tmp" (a drawing pass, no grain value) as the pass
// solver reads it; throws when the file is not one.
exchange::SolverInput read_solver_input(const std::string& path);

// Stand-in for the pass solver: reads the input form, records it, and writes
// the result form with values made from each node's position, so that a
// reader that mixes up fields or nodes is caught.
struct CannedSolver {
    static inline exchange::SolverInput last_input;
    static inline int calls = 0;
    static inline int pass = -1;
    static std::int32_t TOLVEX(const std::int32_t& pass_index);
    // The result values the stand-in gives node k of the input.
    static std::array<double, 18> result_of(const exchange::SolverInputNode& n, int k);
    // The result values in use (result_of unless a test sets its own).
    static inline std::array<double, 18> (*result)(const exchange::SolverInputNode& n, int k) = &result_of;
    static constexpr double kStress = 123.25;
    static constexpr double kForce = 4567.5;
    // The iteration log it writes: one line of these measures per iteration
    // (converged ones unless a test sets others).
    static inline exchange::IterationMeasures measures{};
    static inline int iterations = 16;
    // The largest difference of the volume balance noted after the closing
    // line, % (a flow that keeps its volume unless a test sets another, or
    // not a number).
    static inline double volumeDifference = 0.05;
};

// Puts stand-ins into the calculation's library table for the life of the
// object.
class UseCannedLibraries {
public:
    UseCannedLibraries();
    ~UseCannedLibraries();

private:
    vardlen::LibraryEntries saved_;
};

// A pass of a route and its die ring, as the dialog sets them.
using testing_support::set_die;
using testing_support::set_pass;

// Signed shoelace area of the polygon through every `stride`-th point.
double polygon_area(const vardlen::ContourPointSet& c, int stride = 1);

}  // namespace vardlen_test
