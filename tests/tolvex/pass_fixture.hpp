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

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvex_fixture {

struct NodeIn {
    double x = 0.0, y = 0.0;
    std::int32_t code = 0;
    double def = 0.0, vx = 0.0, vy = 0.0, s0 = 0.0, temp = 20.0;
    std::array<double, 4> hist{};
    double h = 0.0, ti = 0.0;
};

struct MaterialIn {
    std::int32_t law = 3;
    std::array<double, 7> c{100.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::array<double, 6> d{7800.0, 460.0, 50.0, 0.0, 0.0, 0.0};  // steel-like thermal values, SI
};

struct PassFile {
    double friction = 0.0;
    std::int32_t nv = 0;
    std::vector<NodeIn> nodes;
    std::vector<std::array<std::int32_t, 6>> elems;
    std::vector<MaterialIn> materials{MaterialIn{}};
    // ALPHA_CONTACT, ALPHA_FREE, T_AMBIENT, T_SPARE, Z_CONTACT_START, Z_CONTACT_END, T_ENTRY
    std::array<double, 7> heat{};
    std::optional<double> grain_value;  // present in the grain variant only
};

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
    MaterialIn material{};
    double temperature = 20.0;
};

// Pass mesh and starting state of a solid wire.
PassFile drawing_pass(const PassGeometry& g);

// Strain measure the solver forms from the four strain components.
double strain_from_components(const std::array<double, 4>& h);

// Bytes of the input form (with GRAIN_VALUE when the file has one).
std::string input_form_bytes(const PassFile& p);
void write_input_form(const PassFile& p, const std::string& path = "solver.tmp");

// Fields of the result form.
struct NodeOut {
    double x, y;
    std::int32_t code;
    double def, vx, vy, s0, temp, ex, ey, exy, et, h, ti, sx, sy, sxy, stg;
};
struct ResultFile {
    double friction = 0.0;
    std::int32_t nn = 0, nv = 0, ne = 0;
    std::vector<NodeOut> nodes;
    double draw_stress = 0.0, draw_force = 0.0;
};

// Parses the result form; false when the bytes do not have its size.
bool parse_result_form(const std::string& bytes, ResultFile& out);

}  // namespace tolvex_fixture
