// "solver.tmp", the exchange file between the drawing application and tolvex.
//
// Raw little-endian values, no markers: 32-bit integers and 64-bit reals.
//
// Input form (written by the caller):
//   FRICTION r8, NN i4, NV i4, NE i4,
//   NN node records of 108 bytes: x, y r8; code i4; Def, Vx, Vy, S0, Temp,
//     Hist1..Hist4, H, Ti r8,
//   NE element records: 6 node numbers i4 (corners, then mid-sides 3-1, 1-2, 2-3),
//   NMAT i4 (1 or 2), NMAT material records of 108 bytes: LAW i4, C1..C7, D1..D6 r8,
//   7 heat values r8 (ALPHA_CONTACT, ALPHA_FREE, T_AMBIENT, T_SPARE,
//     Z_CONTACT_START, Z_CONTACT_END, T_ENTRY),
//   and, for the grain variant only, GRAIN_VALUE r8.
//
// Result form (written by tolvex over the same file):
//   FRICTION, NN, NV, NE, NN node records of 140 bytes: x, y r8; code i4;
//   Def, Vx, Vy, S0, Temp, Ex, Ey, Exy, Et, H, Ti, Sx, Sy, Sxy, Stg r8,
//   then DRAW_STRESS, DRAW_FORCE r8.
#pragma once

#include <cstddef>

namespace tolvex {

inline constexpr const char* exchange_file_name = "solver.tmp";

inline constexpr std::size_t input_node_bytes = 108;
inline constexpr std::size_t result_node_bytes = 140;
inline constexpr std::size_t element_bytes = 24;
inline constexpr std::size_t material_bytes = 108;

// Reads the input form into the module data.  A missing, short or
// inconsistent file stops the process with a message naming the file.
void READ_SOLVER_TMP();

// Writes the result form from the module data.
void WRITE_SOLVER_TMP();

}  // namespace tolvex
