// The meshes of the drawing application in "solver.tmp" (exchange/solver_file.hpp
// holds the file's forms): the mesh part of the input form, shared by the pass
// and the grain exchange, and reading the result form back into a mesh.
#pragma once

#include "vardlen/core/pass_mesh.hpp"

#include "exchange/solver_file.hpp"

#include <functional>
#include <string>

namespace vardlen {

// The leading real, the node records with the code that `code_of` gives each
// node, and the elements of `mesh`, for the input form; materials, heat values
// and the grain value are the caller's.
exchange::SolverInput SolverInputOf(double first, const PassMesh& mesh,
                                    const std::function<int(const MeshNode&)>& code_of);

// Reads the result form of "solver.tmp" into `mesh` when its counts match the
// mesh: every node record (the coordinates and codes too unless `keepPlace`);
// the leading real and the totals stay in `result`.  Returns an empty text, or
// what was wrong, with the mesh unchanged; `owner` names the mesh in messages.
std::string ReadSolverResult(PassMesh& mesh, const std::string& owner, bool keepPlace,
                             exchange::SolverResult& result);

}  // namespace vardlen
