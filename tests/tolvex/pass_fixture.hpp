// Test fixtures of the drawing-pass solver: structured pass meshes and the
// input form of "solver.tmp".
//
// drawing_pass() meshes the deformation zone of a solid round wire: an entry
// length at the entry radius, the die cone, the bearing and an exit length,
// with x the radius and y the axial coordinate along the drawing direction.
// The mesh is a structured grid of quadrilaterals, each split into two 6-node
// triangles (corners counter-clockwise, then the mid-side nodes of the edges
// 3-1, 1-2 and 2-3), corner nodes numbered first.  Node codes are those the
// drawing application gives: axis 5, die contact 9, exit 10, free boundary 1,
// each plus 64 on corner nodes; interior corner nodes 64, interior mid-side
// nodes 0.  The starting velocities follow the die profile at constant volume
// flux, with the exit speed at the exit.
#pragma once

#include "exchange/solver_file.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvex_fixture {

using exchange::SolverInput;
using exchange::SolverInputNode;
using exchange::SolverMaterial;
using exchange::SolverResult;
using exchange::SolverResultNode;

// The material of the fixtures: law 3, 100 MPa whatever the strain, with
// steel-like thermal values (SI).
SolverMaterial test_material();

struct PassGeometry {
    double d0 = 5.0;            // entry diameter, mm
    double d1 = 4.5;            // exit diameter, mm
    double die_angle_deg = 6.0; // die semi-angle
    double bearing = 1.0;       // bearing length, mm
    double entry_length = 1.0;  // free length before the die, mm
    double exit_length = 1.0;   // free length after the bearing, mm
    double y_start = 0.0;       // axial coordinate of the entry section
    int nr = 4;                 // element rows across the radius
    double h = 0.5;             // axial element length (at most), mm
    double v_exit = 1000.0;     // exit speed, mm/s
    double friction = 0.0;
    SolverMaterial material = test_material();
    double temperature = 20.0;
    // The surface before and after the die held to no radial speed (code
    // 8), as the drawing application holds it; else free (code 1).
    bool held_cylinders = false;
};

// Pass mesh and starting state of a solid wire.
SolverInput drawing_pass(const PassGeometry& g);

// Strain measure the solver forms from the four strain components.
double strain_from_components(const std::array<double, 4>& h);

// Bytes of the input form (with GRAIN_VALUE when the input has one).
std::string input_form_bytes(const SolverInput& p);
void write_input_form(const SolverInput& p, const std::string& path = "solver.tmp");

// Parses the result form; false when the bytes do not have its size.
bool parse_result_form(const std::string& bytes, SolverResult& out);

}  // namespace tolvex_fixture
