// "solver.tmp", the exchange file of one drawing pass between the drawing
// application and the pass solver.
//
// Raw little-endian values without markers, header or padding: 32-bit
// integers (i4) and 64-bit reals (r8).  Node and element numbers are 1-based;
// x is the radius, y the axial position.
//
// Input form (written by the application, read by the solver):
//   FRICTION r8, NN i4, NV i4, NE i4,
//   NN node records of 108 bytes: x, y r8; code i4; Def, Vx, Vy, S0, Temp,
//     Hist1..Hist4, H, Ti r8,
//   NE element records: 6 node numbers i4 (corners, then the mid-sides of the
//     edges 3-1, 1-2, 2-3),
//   NMAT i4 (1 or 2), NMAT material records of 108 bytes: LAW i4, C1..C7,
//     D1..D6 r8,
//   7 heat values r8 (ALPHA_CONTACT, ALPHA_FREE, T_AMBIENT, T_SPARE,
//     Z_CONTACT_START, Z_CONTACT_END, T_ENTRY),
//   and, in the grain variant only, GRAIN_VALUE r8.
//   188 + 108 NN + 24 NE bytes (with one material record), 8 more for a grain.
//
// Result form (written by the solver over the same file):
//   FRICTION, NN, NV, NE, NN node records of 140 bytes: x, y r8; code i4;
//   Def, Vx, Vy, S0, Temp, Ex, Ey, Exy, Et, H, Ti, Sx, Sy, Sxy, Stg r8,
//   then DRAW_STRESS, DRAW_FORCE r8.  36 + 140 NN bytes.
//
// The readers check the form, not the mesh: counts that a file of its length
// can hold, 1 or 2 material records, a result of exactly its length.  What
// goes wrong goes through the reader's error mode (a fatal stop naming the
// file and the field, or a flag the caller tests).
#pragma once

#include "platform/binio.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace exchange {

inline constexpr const char* solver_file_name = "solver.tmp";

inline constexpr std::size_t solver_input_node_bytes = 108;
inline constexpr std::size_t solver_result_node_bytes = 140;
inline constexpr std::size_t solver_element_bytes = 24;
inline constexpr std::size_t solver_material_bytes = 108;
inline constexpr int solver_max_materials = 2;

struct SolverInputNode {
    double x = 0.0, y = 0.0;
    std::int32_t code = 0;
    double def = 0.0;             // accumulated strain
    double vx = 0.0, vy = 0.0;    // starting velocities
    double s0 = 0.0;              // mean stress
    double temp = 0.0;            // temperature
    std::array<double, 4> hist{}; // incoming strain components: radial, axial, shear, hoop
    double h = 0.0;               // shear strain-rate intensity
    double ti = 0.0;              // shear stress intensity
};

struct SolverMaterial {
    std::int32_t law = 0;
    std::array<double, 7> c{};  // C1..C7, the flow-law constants
    std::array<double, 6> d{};  // D1..D6, D1..D3 the thermal constants
};

struct SolverInput {
    double friction = 0.0;
    std::int32_t vertex_count = 0;                     // NV
    std::vector<SolverInputNode> nodes;                // NN
    std::vector<std::array<std::int32_t, 6>> elements; // NE
    std::vector<SolverMaterial> materials;             // NMAT
    // ALPHA_CONTACT, ALPHA_FREE, T_AMBIENT, T_SPARE, Z_CONTACT_START,
    // Z_CONTACT_END, T_ENTRY
    std::array<double, 7> heat{};
    std::optional<double> grain_value;                 // the grain variant only
};

struct SolverResultNode {
    double x = 0.0, y = 0.0;
    std::int32_t code = 0;
    double def = 0.0, vx = 0.0, vy = 0.0, s0 = 0.0, temp = 0.0;
    double ex = 0.0, ey = 0.0, exy = 0.0, et = 0.0;  // strain rates
    double h = 0.0, ti = 0.0;
    double sx = 0.0, sy = 0.0, sxy = 0.0, stg = 0.0; // stresses
};

struct SolverResult {
    double friction = 0.0;
    std::int32_t vertex_count = 0;  // NV
    std::int32_t element_count = 0; // NE
    std::vector<SolverResultNode> nodes;  // NN
    double draw_stress = 0.0;
    double draw_force = 0.0;
};

// The input form; the grain value is written when the input has one.
void write_solver_input(platform::BinaryWriter& out, const SolverInput& input);

// Reads the input form, with the grain value when `grain_variant`.  Refuses
// counts below 1 or NV above NN, counts the file is too short for (before
// sizing anything by them), and NMAT outside 1..2.  Returns true; false with
// the reader's error set (flag mode) and `input` partly filled.
bool read_solver_input(platform::BinaryReader& in, bool grain_variant, SolverInput& input);

void write_solver_result(platform::BinaryWriter& out, const SolverResult& result);

// Reads the result form; a file of other than 36 + 140 NN bytes (the input
// form left by a solver that stopped, a result cut short) is refused.
// Returns true; false with the reader's error set and `result` unchanged.
bool read_solver_result(platform::BinaryReader& in, SolverResult& result);

}  // namespace exchange
