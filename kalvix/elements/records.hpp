// The shared records of the extrusion solver.
//
// ExtrusionTask is the one task and options record: names of the task and its
// files, the task level, the host switches, the process geometry, temperatures,
// friction and speed, the section grids and contours, the current MaterialLaw,
// the step counter, the solver choice, the change values of the last step and
// the integral results.  MaterialLaw is one material; MaterialTable the eight
// built-in materials followed by those of "material.reo".  The element type and
// face tables and the 3D model record (kalvix/model/mesh3d.hpp) complete the
// set; every folder of kalvix includes this header, none copies a record.
//
// Units: millimetres, seconds, degrees Celsius, megapascals.  Fixed arrays and
// growable arrays count from 1 (FixedArray1, Array1).  Texts are blank-padded
// fixed fields, compared and joined trimmed.
//
// The task record's life: all fields zero (texts blank) when the library is
// loaded; at every call of the calculation entry point the task defaults, then
// the entry point's arguments and the current law; then either the preparation
// fills geometry, sections and contours, or a task reader restores the stored
// part.  Fields no stage sets keep their value from one call to the next.
//
// Other names by which these fields are known in the step solution, the heat
// task and the host services:
//   axialMax = z_max                 sectionKind = zone_count
//   sectionCount = section_count     sectionGrids = sections
//   sectionSource = section_factor   frontMemoryCap = band_memory
//   pressureScale = band_scale       mechFront, heatFront = band_stats.mech, .heat
//   workpieceTemperature = temp_billet, toolTemperature = temp_tool
//   heat-transfer coefficient = temp_third (not a temperature)
//   contactForce, contactPressure = axial_force, axial_pressure
//   maxSpeedChange, maxStressChange, maxTempChange = speed_change, stress_change, temp_change
//   contactMissLargest, contactMissNorm = nepr_par(1), nepr_par(2)
//   die-plane position = zone_plane(1); first zone length = profile_length
//   axial geometry values one and two = zone_base, zone_plane(1)
//   sectionNodeMapA, B, 2, 3 = section_node_map(1..4)
//   section count (model builder) = zone_count; working section count = section_count
//   first and second edge radius = host_len14, host_len16; edge-rounding scale = edge_scale
//   contour order = contour_used
//   specificHeat, density, conductivity = law_therm(1..3); their slopes = law_therm_aux(1..3)
//   heatLimitTemp = law_temp_limit   nodeStress = law_tab_values
//   strainAxis, rateAxis, tempAxis = law_axis_eps, law_axis_rate, law_axis_temp
//   cellCount, nodeCount = law_cell_count, law_node_count
//   tableHeader = law_header         cellNodes = law_cells
//   nodeStrain, nodeRate, nodeTemp = law_node_aux(1..3)
//   A, K_T, beta, K_eps, n, K_rate, m, model, name = law_A .. law_m, law_model, law_name
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/element_tables.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "platform/array1.hpp"
#include "platform/fixed_text.hpp"

#include <cstdint>

namespace kalvix::elements {

using platform::Array1;
using platform::FixedArray1;
using platform::FixedText;
using platform::Matrix1;

// Material names are 25 characters; names of the task, its directory and its
// files 60.
using MaterialName = FixedText<25>;
using TaskText = FixedText<60>;

// One material.  Model 1: the analytic law
//   flow stress = law_A (law_KT exp(-law_beta T)) (law_Keps e^law_n) (law_Krate r^law_m) / sqrt(3)
// of temperature T (deg C), strain e and strain rate r; model 2: a table of
// flow stress over strain x strain rate x temperature, interpolated within one
// cell; any other model code: constant viscosity 1.0.
//
// Thermal values at temperature T: c = c0 + c1 T (replaced by |4 (T -
// law_temp_limit)| + c0 from law_temp_limit on), rho = rho0 + rho1 T, k = k0 +
// k1 T, with (c0, rho0, k0) = law_therm and (c1, rho1, k1) = law_therm_aux.
//
// Table numbering (model 2), with n_e strain, n_r rate and n_t temperature
// values: node (i, j, k) is ((i-1) n_r + (j-1)) n_t + k, temperature fastest;
// cell (i, j, k) is ((i-1)(n_r-1) + (j-1))(n_t-1) + k; the corners of a cell,
// rows 1 to 8 of law_cells: (i,j,k+1) (i+1,j,k+1) (i+1,j+1,k+1) (i,j+1,k+1)
// (i,j,k) (i+1,j,k) (i+1,j+1,k) (i,j+1,k).
struct MaterialLaw {
    double law_A = 0.0;
    double law_KT = 0.0;
    double law_beta = 0.0;
    double law_Keps = 0.0;
    double law_n = 0.0;
    double law_Krate = 0.0;
    double law_m = 0.0;
    std::int8_t law_model = 0;  // 1 analytic, 2 tabulated, other: constant viscosity
    MaterialName law_name;
    FixedArray1<double, 3> law_therm;      // c0, rho0, k0 at 0 deg C
    FixedArray1<double, 3> law_therm_aux;  // their linear temperature coefficients
    double law_temp_limit = 0.0;           // 1200.0 in the current law after the task defaults
    // The tabulated law.
    Array1<double> law_tab_values;  // flow stress at each table node
    Array1<double> law_axis_eps;    // strain axis, n_e values
    Array1<double> law_axis_rate;   // strain-rate axis, n_r values
    Array1<double> law_axis_temp;   // temperature axis, n_t values
    std::int32_t law_cell_count = 0;  // (n_e - 1)(n_r - 1)(n_t - 1)
    std::int32_t law_node_count = 0;  // n_e n_r n_t
    FixedArray1<std::int32_t, 7> law_header;  // the host's header; 5, 6, 7 are n_e, n_r, n_t
    Matrix1<std::int32_t> law_cells;           // 8 x law_cell_count corner node numbers
    FixedArray1<Array1<double>, 3> law_node_aux;  // strain, rate, temperature of each node
};

// The materials: entries 1 to 8 built in, 9 onwards from "material.reo".
struct MaterialTable {
    std::int32_t count = 0;
    Array1<MaterialLaw> entries;
};

// Sizes of one direct band (frontal) solution.
struct FrontSizes {
    std::int32_t equations = 0;
    std::int32_t threshold = 0;    // row-front length above which elimination starts
    std::int32_t front = 0;        // largest front length
    std::int32_t int_buffer = 0;   // length of the integer elimination buffer
    std::int32_t real_buffer = 0;  // length of the real elimination buffer
    std::int32_t spills = 0;       // writes of the buffers to the scratch file
};

// The band solutions of the workpiece (modes 1 and 2) and of the heat task
// (mode 3): twelve 32-bit integers in the task file.
struct BandStats {
    FrontSizes mech;
    FrontSizes heat;
};
static_assert(sizeof(BandStats) == 12 * sizeof(std::int32_t));

// Point values of one section contour, one entry per contour point, filled by
// the section meshing and read by the host's 3D mesh services.
struct ContourPointValues {
    Array1<double> length;
    Array1<double> angle;
    Array1<double> dir_x;
    Array1<double> dir_y;
    Array1<double> offset;
    Array1<std::int32_t> given_mark;
};

// Task levels: below `level_prepared` a calculation call prepares the task.
inline constexpr std::int32_t level_prepared = 100;
inline constexpr std::int32_t level_step_stored = 200;
inline constexpr std::int32_t level_finished = 1000;

// Lengths in mm, temperatures in deg C, stresses in MPa, velocities in mm/s.
// The comment of each field gives, where it is stored, the task-file section
// (level) from which it is written.
struct ExtrusionTask {
    TaskText title;                    // level 10
    std::int32_t viewer_handover = 0;  // 1: the storage writer hands the solid mesh to the host viewer
    std::int32_t host_messages = 0;    // 1: reports, step messages and the stop query go to the host
    double zone_base = 0.0;                   // profile end of the model, 100.0; level 40
    FixedArray1<double, 3> zone_plane;        // upper ends of zones 1 to 3 (3: 0 in a two-zone model); level 40
    FixedArray1<double, 4> tool_plane;        // zone_plane(1) - tool_length(k), or 0; level 40
    double host_len14 = 0.0;                  // first edge radius (argument 14); level 40
    double host_len21 = 0.0;                  // argument 21; level 40
    double host_len22 = 0.0;                  // argument 22; level 40
    double host_len23 = 0.0;                  // argument 23; level 40
    double host_len16 = 0.0;                  // second edge radius (argument 16); level 40
    double section_factor = 0.0;              // source of the section problem code 100; level 40
    double section_option = 0.0;              // option of the section mesher; level 40
    double sigma_switch = 0.0;                // >= 1.0: section problems and "sigma.fem"; level 40
    double top_zone_length = 0.0;             // argument 12, also the bound of profile_length; level 40
    double middle_zone_length = 0.0;          // argument 15; level 40
    double heat_length = 0.0;                 // argument 9; level 40
    double builder_value = 0.0;               // working value of the second 3D grid builder
    FixedArray1<double, 4> tool_length;       // arguments 13, 18, 19, 20; level 40
    double profile_length = 0.0;              // modelled length of zone 1; level 40
    double z_max = 0.0;                       // largest corner z of the mesh the direct solution solves
    double z_min = 0.0;                       // smallest corner z of that mesh
    FixedArray1<double, 5> section_area;      // areas of the section grids
    double section_extent = 0.0;              // largest point distance of a section contour; level 40
    std::int16_t zone_count = 0;              // 2, or 3 for the process types 3, 4, 6; level 30
    std::int32_t contour_count = 0;           // last contour taken from the contour file; level 30
    std::int16_t section_count = 0;           // section grids; 3 or more: second 3D grid builder; level 30
    std::int32_t contour_first = 0;           // first contour taken from the contour file
    TaskText task_name;                       // binary task file and result storage name; level 10
    TaskText contour_file;                    // the host's cross-section contour file; level 30
    TaskText work_dir;                        // current directory with the separator appended; level 1000
    std::int32_t level = 0;                   // task level
    std::int32_t stop_code = 0;               // the host's stop code, 1 = stop
    std::int32_t process_type = 0;            // argument 2; level 20
    std::int8_t heat_task = 0;                // 1: the heat task runs; level 70
    double temp_billet = 0.0;                 // initial workpiece temperature (argument 7); level 70
    double temp_tool = 0.0;                   // temperature of tool-contact nodes (argument 8); level 70
    double temp_third = 0.0;                  // heat-transfer coefficient of the contact faces (argument 10); level 70
    FixedArray1<double, 3> friction;          // friction factors of the zones (argument 11); level 60
    double slide_frac = 0.0;                  // 0.05 from the start of the step loop
    double slide_rest = 0.0;                  // 1 - slide_frac
    double extrusion_velocity = 0.0;          // ram speed (argument 6); level 80
    std::int32_t material_source = 0;         // MaterialTable entry of the current law (1); level 50
    MaterialLaw law;                          // the current material; level 50
    std::int8_t mesh_level = 0;               // mesh density level 1..5; level 1000
    std::int8_t grid3d_mode = 0;              // 1, or 2 for process type 1; level 1000
    std::int8_t plane_codes = 0;              // 1: node codes 2, 3, 5, 6 marked a second time; level 1000
    std::int16_t max_steps = 0;               // the step loop ends when `step` reaches it; level 1000
    std::int16_t step = 0;                    // step counter, 1 at every call
    double mean_flow_stress = 0.0;            // mean nodal flow stress at the start of the last step
    double visc_max = 0.0;                    // largest nodal viscosity of the last rheology update
    double visc_min = 0.0;                    // smallest nodal viscosity of the last rheology update
    double div_point_min = 0.0;               // smallest volumetric strain rate at a point
    double div_point_max = 0.0;               // largest volumetric strain rate at a point
    double div_elem_min = 0.0;                // smallest element sum of the volumetric strain rate
    double div_elem_max = 0.0;                // largest element sum of the volumetric strain rate
    BandStats band_stats;                     // sizes of the direct band solutions; level 1000
    double speed_change = 0.0;                // largest relative change of node speed; level 1000
    double stress_change = 0.0;               // largest relative change of the nodal mean stress; level 1000
    double temp_change = 0.0;                 // largest temperature change of the step; level 1000
    double visc_change = 0.0;                 // relative change of the mean nodal viscosity; level 1000
    FixedArray1<double, 2> nepr_par;          // the two results of the contact velocity check; level 1000
    std::int32_t solver_type = 0;             // 1 direct, 2 iterative, other: no solution
    double surface_value = 0.0;               // copied into every surface node; level 1000
    std::int8_t integrate_flag = 0;           // handed to the element integration, unused there; level 1000
    std::int8_t host_storage = 0;             // 1: result storage, 0: binary task file; level 1000
    std::int32_t band_memory = 0;             // memory bound of the direct band solution
    std::int8_t grid3d_option = 0;            // option of the second 3D grid builder
    Array1<contour::Grid2D> sections;         // the section grids; level 90
    Array1<ContourPointValues> contour_aux;   // per-contour point values; level 30
    double axial_force = 0.0;                 // contact force on the axial faces / 1e6; level 1000
    double axial_pressure = 0.0;              // mean contact normal stress there; level 1000
    double temp_max = 0.0;                    // largest node temperature at a step's start; at 1000 of the stored field
    double temp_min = 0.0;                    // smallest node temperature, likewise
    FixedArray1<double, 8> profile_result;    // integral results, two per section; level 1000
    Array1<contour::Grid2D> preheat_grid;     // one grid, the section of the pre-heating stage
    FixedArray1<std::int8_t, 5> contour_used; // contour numbers in chain order; level 90
    Array1<contour::Contour2D> contours;      // cross-section contours; level 30
    double band_scale = 0.0;                  // divisor of the solved pressure in the band solution
    // Over the nodes of section grid 1: the coinciding node of the 3D model at
    // the planes A and B and of section grids 2 and 3 (NOD_2D).  Maps 5 to 9
    // are sized with them by the section reader and kept for the host; no
    // routine of the library fills them.
    FixedArray1<Array1<std::int32_t>, 9> section_node_map;
    double edge_scale = 0.0;                  // edge-rounding scale, 1.0 from the task defaults
};

// The library's task record, one for the life of the library.
ExtrusionTask& task_record();
// Back to the state at library load (all fields zero), for tests.
void reset_task_record();

}  // namespace kalvix::elements
