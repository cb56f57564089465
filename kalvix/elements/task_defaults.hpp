// Task defaults: INIELEM prepares the element library and puts the task record
// into its default state.  The calculation entry point calls it first at every
// call; the host may call it directly.
//
// Steps: ELEMENT_DATA_INI sizes the six element tables, TAB_TRI6, TAB_TETRA10,
// TAB_WEDGE15 and TAB_FACES fill them, and these fields of the task are set:
//
//   grid3d_mode 1               mesh_level 5             section_option, section_factor 0.0
//   tool_length(1..4) 0.0       tool_plane(1) 0.0        host_len14, 21, 22, 23 0.0
//   grid3d_option 0             max_steps 30             surface_value 50.0
//   step 1                      integrate_flag 1         plane_codes 0
//   host_storage 1              band_scale 1.0           band_memory 512000000
//   temp_max, temp_min 0.0      law.law_temp_limit 1200.0
//   temp_change 0.0             solver_type 2            edge_scale 1.0
//
// Every other field (level, names, host flags, geometry, sections, contours,
// the rest of the law) keeps what the previous calculation left.
#pragma once

#include "kalvix/elements/records.hpp"

namespace kalvix::elements {

// The first two steps of INIELEM alone: sizes and fills the six tables.
void build_element_tables(ElementTypeTable& wedge, ElementTypeTable& tri7, ElementTypeTable& tri15,
                          ElementTypeTable& tetra, FaceRuleTable& faces_tetra, FaceRuleTable& faces_wedge);
void build_element_tables(ElementTables& tables);

// The third step alone: the defaults of the task fields listed above.
void set_task_defaults(ExtrusionTask& task);

}  // namespace kalvix::elements
