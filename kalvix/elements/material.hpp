// Material laws of the extrusion solver.
//
// The flow stress of the workpiece comes from one MaterialLaw, the `law` of the
// task.  REOLOG_DATA_INI builds the MaterialTable: eight built-in materials
// followed by those of the material database "material.reo" in the current
// directory.  At every calculation call the driver chooses the current law:
// built-in entry 1, or a tabulated law built by REOLOG_TABLE_INI from the
// flow-stress table that the host passes.  FLOW_STRESS evaluates a law at one
// material point.
//
// "material.reo" as read here (list-directed; each group starts on a new line
// and ignores the rest of its last line; a name with blanks or commas is
// quoted):
//   N                                 number of materials
//   then per material, nine groups:
//   law_model                         1 analytic, 2 tabulated (integer)
//   law_name                          up to 25 characters
//   law_A
//   law_KT law_beta
//   law_Keps law_n
//   law_Krate law_m
//   c0 c1                             specific heat and its temperature slope
//   rho0 rho1                         density and slope
//   k0 k1                             conductivity and slope
// The drawing application reads a file of the same name in another
// arrangement; the two are not interchangeable.
//
// Fatal stops, each naming the file or the routine: "material.reo" missing,
// with a negative count, shorter than its count, or with a value that does not
// read as its type; a host table shorter than its header asks for, with an
// axis of one value or an axis that does not increase.
#pragma once

#include "kalvix/elements/records.hpp"

#include <cstdint>
#include <string>

namespace kalvix::elements {

// Number of built-in materials, entries 1 to 8 of every MaterialTable.
inline constexpr std::int32_t builtin_material_count = 8;
// The material database file.
inline constexpr const char* material_file = "material.reo";
// Name of the current law built from the host's table.
inline constexpr const char* host_material_name = "Brevola material db";

// Fills entries 1 to 8 of the table (which must hold at least eight): model 1,
// the constants as single-precision values, the thermal constants 896.0,
// 2000.0, 75.0 with slopes 0.0 in every entry.
void fill_builtin_materials(MaterialTable& table);

// The MaterialTable of REOLOG_DATA_INI: the built-in materials and those of
// "material.reo".  A file that is missing, or that does not follow the layout
// above, gives false with the message naming the file in `error` and leaves
// `table` as it was (REOLOG_DATA_INI stops with the message).
bool read_material_table(MaterialTable& table, std::string& error);

// Chooses the current law of the task, after the task defaults, from the
// calculation call's material arguments: the host's header (7 integers), the
// material source (also the length of the host's table), the table, and three
// thermal values (specific heat, conductivity, density).
//   source <= 0: REOLOG_DATA_INI on `materials`, material_source 1, and the
//                current law becomes entry 1, except that law_temp_limit keeps
//                the value the task defaults set;
//   source > 0:  the name "Brevola material db", the three thermal values with
//                slopes 0, then REOLOG_TABLE_INI; the analytic constants and
//                material_source keep what they held.
void choose_current_law(ExtrusionTask& task, MaterialTable& materials, const std::int32_t* header,
                        std::int32_t source, const double* host_table, double specific_heat,
                        double conductivity, double density);

// Builds the tabulated part of `law` from the host's table and sets law_model 2.
// header: 7 integers, entries 5, 6, 7 the axis counts n_e, n_r, n_t (a count of
// 0 or less works as 2; law_header keeps the header as passed).  table:
// table_length reals, the strain, strain-rate and temperature axes, then the
// n_e n_r n_t flow stresses with temperature fastest, strain slowest.  The
// analytic constants and law_temp_limit are left alone.
// A table that host_table_fault (layout rules) refuses is a fatal stop.
void REOLOG_TABLE_INI(MaterialLaw& law, const std::int32_t* header, const std::int32_t& table_length,
                      const double* table);

// The rules a host's table is held to: `layout`, what REOLOG_TABLE_INI needs
// (at least the n_e + n_r + n_t + n_e n_r n_t values that the header's counts
// ask for, every working count 2 or more, every axis increasing); `values`,
// the calculation entry's, also every axis value a finite number and every
// flow stress a finite number above 0.
enum class HostTableRules { layout, values };

// The first thing `rules` refuse in a host's table, as a message ("the
// temperature axis of the host's table does not increase at value 2"); empty
// when they take it.  Reads only the values the header's counts cover.
std::string host_table_fault(const std::int32_t* header, std::int32_t table_length, const double* table,
                             HostTableRules rules);

// Flow stress `sigma` and viscosity `mu` (= sigma / rate) of `law` at one
// point.  Clamps, written back to the caller: rate to [0.001, 10000],
// temperature to [10, 1200]; model 2 also moves rate, strain and temperature
// 1e-4 inside the table.  Model 1 evaluates the strain bounded to [0.001, 2]
// without changing the caller's strain; sigma >= 1e-6.  Model 2 interpolates
// trilinearly in the cell of the point; sigma <= 0 becomes 1.  Any other model:
// mu = 1 and sigma is left as it was.  Always mu in [1e-4, 1e10].  The
// constants 0.001, 1e-4 and 1e-6 are single-precision values.
void FLOW_STRESS(double& rate, double& strain, double& temperature, double& sigma, double& mu,
                 const MaterialLaw& law);

}  // namespace kalvix::elements
